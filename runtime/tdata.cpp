/*
 * Builds tagged values and converts between their kinds. The Make functions reset a record through
 * SetKind and then fill the one payload that the tag names; the Value functions do the same on a
 * fresh record. ToString, ToInteger and ToIndex switch on the kind with the forward bit masked
 * off, so a value waiting to be forwarded converts as usual, and they leave the number and text
 * work to RealToString, TextToInteger and RealToInteger.
 */
#include "runtime/tdata.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "runtime/link.h"

namespace pixvue {

namespace {

// Payloads of other kinds keep their old contents, so a payload field means something only when
// the tag names it.
void SetKind(TData& value, DataTag kind) {
  value.Tag = static_cast<std::uint8_t>(kind);
  value.Forward = nullptr;
  value.Next = nullptr;
}

}  // namespace

void MakeNull(TData& value) { SetKind(value, DataTag::Null); }

void MakeInteger(TData& value, std::int32_t integer) {
  SetKind(value, DataTag::Integer);
  value.Integer = integer;
}

void MakeString(TData& value, std::string_view text) {
  SetKind(value, DataTag::String);
  value.Text.assign(text);
}

void MakeReal(TData& value, double real) {
  SetKind(value, DataTag::Real);
  value.Real = real;
}

void MakeArray(TData& value, const ArrayAccess& array) {
  SetKind(value, DataTag::Array);
  // Only the address is stored, so the array access must outlive the value and its copies.
  value.Array = &array;
}

TData NullValue() { return TData{}; }

TData IntegerValue(std::int32_t integer) {
  TData v;
  MakeInteger(v, integer);
  return v;
}

TData StringValue(std::string_view text) {
  TData v;
  MakeString(v, text);
  return v;
}

TData RealValue(double real) {
  TData v;
  MakeReal(v, real);
  return v;
}

TData ArrayValue(const ArrayAccess& array) {
  TData v;
  MakeArray(v, array);
  return v;
}

std::string RealToString(double real) {
  if (std::isnan(real)) return "NAN";
  if (std::isinf(real)) return real < 0 ? "-INF" : "INF";
  // Also catches negative zero, which therefore prints without a sign.
  if (real == 0.0) return "0";

  // Exactly rounded to 15 significant digits (to_chars rounds the exact binary value,
  // halves to even): d.dddddddddddddde[+-]x.
  char sci[40];
  // Precision 14 gives one digit before the point and 14 after. The sign is left out here and
  // added back below.
  const auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(real),
                                 std::chars_format::scientific, 14);
  const std::string_view s(sci, static_cast<std::size_t>(res.ptr - sci));
  std::string digits;
  digits.push_back(s[0]);
  digits.append(s.substr(2, 14));
  int exponent = 0;
  const std::string_view exp_text = s.substr(s.find('e') + 1);
  // from_chars accepts a minus but not a plus, so a plus is skipped first.
  std::from_chars(exp_text.data() + (exp_text[0] == '+' ? 1 : 0), exp_text.data() + exp_text.size(),
                  exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out;
  if (real < 0) out.push_back('-');
  // 1234.5 has digits 12345 and exponent 3, so point is 4 of 5 digits and the text splits inside
  // them. 0.05 has digit 5 and point -1, giving "0." then one zero then 5. 1200 has digits 12 and
  // point 4, so two zeros are appended.
  const int point = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());
  if (point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits);
  } else if (point >= count) {
    out.append(digits);
    out.append(static_cast<std::size_t>(point - count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(point), std::string::npos);
  }
  return out;
}

std::int32_t TextToInteger(std::string_view text) {
  // Parsing stops at the first character that is not a digit, and leading blanks are not skipped:
  // "12ab" gives 12, " 5" gives 0. "4294967297" wraps to 1.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t magnitude = 0;  // unsigned: wraps modulo 2^32 by definition
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  if (negative) magnitude = 0u - magnitude;
  return static_cast<std::int32_t>(magnitude);
}

std::int32_t RealToInteger(double real) {
  if (!std::isfinite(real)) return 0;
  // nearbyint rounds halves to even under the default rounding mode; fmod of an
  // integral double by 2^32 is exact, so the low 32 bits come out right at any size.
  double low = std::fmod(std::nearbyint(real), 4294967296.0);
  // fmod keeps the sign of its input, and converting a negative double to unsigned is undefined.
  // Adding 2^32 brings -1 to 4294967295, which the final cast turns back into -1.
  if (low < 0) low += 4294967296.0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
}

std::string ToString(const TData& value) {
  switch (value.Kind()) {
    case DataTag::Integer:
      return std::to_string(value.Integer);
    case DataTag::String:
      return value.Text;
    case DataTag::Real:
      return RealToString(value.Real);
    default:
      return std::string();
  }
}

std::int32_t ToInteger(const TData& value) {
  switch (value.Kind()) {
    case DataTag::Integer:
      return value.Integer;
    case DataTag::String:
      return TextToInteger(value.Text);
    case DataTag::Real:
      return RealToInteger(value.Real);
    default:
      return 0;
  }
}

std::int32_t ToIndex(const TData& value) {
  switch (value.Kind()) {
    case DataTag::Integer:
      return value.Integer;
    case DataTag::Real:
      return RealToInteger(value.Real);
    case DataTag::String: {
      if (value.Text.empty()) return -1;
      const std::int32_t parsed = TextToInteger(value.Text);
      // Tells a real zero from text that is no number: "0" and "0x" give 0, while "abc" and "-0"
      // give -1. A number that wraps to zero, such as "4294967296", also gives -1.
      if (parsed == 0 && value.Text[0] != '0') return -1;
      return parsed;
    }
    default:
      return -1;
  }
}

bool IsTrue(const TData& value) {
  // Null, an empty string and a Real 0.0 therefore all count as true.
  return !(value.Kind() == DataTag::Integer && value.Integer == 0);
}

}  // namespace pixvue
