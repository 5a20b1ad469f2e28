// The value that travels along every link, and the conversions between its kinds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pixvue {

struct ArrayAccess;
struct ComponentLink;

// The kinds of value. A tag byte holds one of these, plus kForwardRequest when the
// value is to be delivered again through TData::Forward.
enum class DataTag : std::uint8_t {
  Null = 0,
  Integer = 1,
  String = 2,
  Real = 7,
  Array = 13,
  NoData = 21,  // a data point's "nothing to give": the reader falls back
};

inline constexpr std::uint8_t kForwardRequest = 128;

struct TData {
  std::uint8_t Tag = 0;             // a DataTag, possibly with kForwardRequest
  std::int32_t Integer = 0;         // payload of an Integer
  const ArrayAccess* Array = nullptr;  // payload of an Array (the integer's place in the record)
  std::string Text;                 // payload of a String: ANSI bytes, owned
  double Real = 0.0;                // payload of a Real
  const ComponentLink* Forward = nullptr;  // where a forward request goes next
  TData* Next = nullptr;            // a further value chained behind this one; not owned

  // The tag without the forward request bit.
  DataTag Kind() const { return static_cast<DataTag>(Tag & ~kForwardRequest); }
  bool Is(DataTag kind) const { return Tag == static_cast<std::uint8_t>(kind); }
  bool HasForwardRequest() const { return (Tag & kForwardRequest) != 0; }
};

// Value constructors: each sets the tag and the payload and clears Forward and Next.
void MakeNull(TData& value);
void MakeInteger(TData& value, std::int32_t integer);
void MakeString(TData& value, std::string_view text);
void MakeReal(TData& value, double real);
void MakeArray(TData& value, const ArrayAccess& array);

TData NullValue();
TData IntegerValue(std::int32_t integer);
TData StringValue(std::string_view text);
TData RealValue(double real);
TData ArrayValue(const ArrayAccess& array);

// Conversions. A value of any kind not named by a rule converts like Null.
//   ToString: Integer in decimal; String as it is; Real in plain decimal notation,
//     15 significant digits, halves to even, never an exponent; otherwise "".
//   ToInteger: Integer as it is; String's leading [sign]digits, wrapping modulo 2^32;
//     Real rounded half to even, low 32 bits; otherwise 0.
//   ToIndex: like ToInteger, but "" and texts that parse to 0 without starting with the
//     digit 0 give -1, as does every other kind.
//   IsTrue: false only for the Integer 0.
std::string ToString(const TData& value);
std::int32_t ToInteger(const TData& value);
std::int32_t ToIndex(const TData& value);
bool IsTrue(const TData& value);

// The pieces of the conversions, for callers that hold a bare number or text.
std::string RealToString(double real);
std::int32_t TextToInteger(std::string_view text);
std::int32_t RealToInteger(double real);

}  // namespace pixvue
