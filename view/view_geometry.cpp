#include "view/view_geometry.h"

#include <bit>
#include <limits>
#include <utility>

namespace pixvue {

namespace {

// An unsigned 128-bit integer as two halves: not every compiler has one.
struct Wide {
  std::uint64_t High = 0;
  std::uint64_t Low = 0;
};

bool IsZero(const Wide& x) {
  return x.High == 0 && x.Low == 0;
}

int BitLength(const Wide& x) {
  return x.High != 0 ? 64 + std::bit_width(x.High) : std::bit_width(x.Low);
}

// Shifts by 0 to 127 places.
Wide ShiftLeft(const Wide& x, int n) {
  if (n == 0) return x;
  if (n >= 64) return {x.Low << (n - 64), 0};
  return {(x.High << n) | (x.Low >> (64 - n)), x.Low << n};
}

Wide ShiftRight(const Wide& x, int n) {
  if (n == 0) return x;
  if (n >= 64) return {0, x.High >> (n - 64)};
  return {x.High >> n, (x.Low >> n) | (x.High << (64 - n))};
}

bool Bit(const Wide& x, int n) {
  return ((n >= 64 ? x.High >> (n - 64) : x.Low >> n) & 1) != 0;
}

// Whether any of the bits below bit n (0 to 128) is set.
bool AnyBitBelow(const Wide& x, int n) {
  if (n == 0) return false;
  if (n < 64) return (x.Low & (~std::uint64_t{0} >> (64 - n))) != 0;
  if (x.Low != 0) return true;
  return n > 64 && (x.High & (~std::uint64_t{0} >> (128 - n))) != 0;
}

Wide Add(const Wide& a, const Wide& b) {
  const std::uint64_t low = a.Low + b.Low;
  return {a.High + b.High + (low < a.Low ? 1 : 0), low};
}

// a - b, for a >= b.
Wide Subtract(const Wide& a, const Wide& b) {
  return {a.High - b.High - (a.Low < b.Low ? 1 : 0), a.Low - b.Low};
}

Wide Product(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kHalf = 0xFFFFFFFFu;
  const std::uint64_t ll = (a & kHalf) * (b & kHalf);
  const std::uint64_t lh = (a & kHalf) * (b >> 32);
  const std::uint64_t hl = (a >> 32) * (b & kHalf);
  const std::uint64_t hh = (a >> 32) * (b >> 32);
  const std::uint64_t middle = (ll >> 32) + (lh & kHalf) + (hl & kHalf);
  return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & kHalf)};
}

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

// (high x 2^64 + low) / divisor for a divisor with its top bit set and high below it, so
// that the quotient fits 64 bits; the remainder goes to remainder. Long division in
// base 2^32, each digit estimated from the divisor's top half and corrected (Knuth's
// algorithm D).
std::uint64_t DivideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                         std::uint64_t& remainder) {
  constexpr std::uint64_t kBase = std::uint64_t{1} << 32;
  const std::uint64_t divisor_high = divisor >> 32;
  const std::uint64_t divisor_low = divisor & (kBase - 1);
  const std::uint64_t low_high = low >> 32;
  const std::uint64_t low_low = low & (kBase - 1);
  // A digit estimate is at most 2 too large; rest < kBase keeps the products in 64 bits.
  auto digit = [&](std::uint64_t dividend, std::uint64_t next) {
    std::uint64_t q = dividend / divisor_high;
    std::uint64_t rest = dividend - q * divisor_high;
    while (q >= kBase || q * divisor_low > (rest << 32) + next) {
      --q;
      rest += divisor_high;
      if (rest >= kBase) break;
    }
    return q;
  };
  const std::uint64_t q1 = digit(high, low_high);
  // The partial remainder is below the divisor; the arithmetic wraps to it exactly.
  const std::uint64_t middle = (high << 32) + low_high - q1 * divisor;
  const std::uint64_t q0 = digit(middle, low_low);
  remainder = (middle << 32) + low_low - q0 * divisor;
  return (q1 << 32) + q0;
}

}  // namespace

// Makes extended values from exact intermediate results.
struct ExtendedRounding {
  // magnitude x 2^exponent, negated when negative, rounded to 64 significant bits with
  // halves to even. An inexact intermediate result may stand for its discarded part by
  // a set bit 0 (a "sticky" bit), provided the result is at least 66 bits long: bit 0
  // then lies below the rounding bit and tells only that the value is not a tie.
  static ExtendedReal Round(bool negative, const Wide& magnitude, std::int64_t exponent) {
    if (IsZero(magnitude)) return {};
    const int length = BitLength(magnitude);
    if (length <= 64) {
      const int shift = 64 - length;
      return Make(negative, magnitude.Low << shift, exponent - shift);
    }
    int dropped = length - 64;
    std::uint64_t significand = ShiftRight(magnitude, dropped).Low;
    const bool half = Bit(magnitude, dropped - 1);
    if (half && (AnyBitBelow(magnitude, dropped - 1) || (significand & 1) != 0)) {
      if (++significand == 0) {  // carried out of the top: 2^64 is 2^63 x 2
        significand = kTopBit;
        ++dropped;
      }
    }
    return Make(negative, significand, exponent + dropped);
  }

  static ExtendedReal Make(bool negative, std::uint64_t significand, std::int64_t exponent) {
    return {negative, significand, static_cast<std::int32_t>(exponent)};
  }

  static bool MagnitudeLess(const ExtendedReal& a, const ExtendedReal& b) {
    if (a.significand_ == 0 || b.significand_ == 0) return a.significand_ < b.significand_;
    if (a.exponent_ != b.exponent_) return a.exponent_ < b.exponent_;
    return a.significand_ < b.significand_;
  }

  static ExtendedReal Sum(const ExtendedReal& a, const ExtendedReal& b) {
    if (a.significand_ == 0) return b;
    if (b.significand_ == 0) return a;
    const ExtendedReal* big = &a;
    const ExtendedReal* small = &b;
    if (MagnitudeLess(a, b)) std::swap(big, small);
    // Both significands from bit 62 up, so that the sum has room; the smaller one moved
    // down to the larger one's exponent. Bits it loses below bit 0 (only when the gap
    // is over 62, and then the result has at least 125 bits) become a sticky bit.
    const Wide x = ShiftLeft({0, big->significand_}, 62);
    Wide y = ShiftLeft({0, small->significand_}, 62);
    const std::int64_t gap = static_cast<std::int64_t>(big->exponent_) - small->exponent_;
    if (gap >= 126) {
      y = {0, 1};
    } else {
      const bool lost = AnyBitBelow(y, static_cast<int>(gap));
      y = ShiftRight(y, static_cast<int>(gap));
      if (lost) y.Low |= 1;
    }
    const Wide sum = big->negative_ == small->negative_ ? Add(x, y) : Subtract(x, y);
    return Round(big->negative_, sum, static_cast<std::int64_t>(big->exponent_) - 62);
  }

  static ExtendedReal Quotient(const ExtendedReal& a, const ExtendedReal& b) {
    if (a.significand_ == 0) return {};
    // The quotient of the significands with 66 bits after the point: both lie in
    // [2^63, 2^64), so their quotient lies between 1/2 and 2 and this one has 66 or 67
    // bits. A remainder left over becomes a sticky bit.
    const std::uint64_t divisor = b.significand_;
    // The top bits, floor(a * 4 / divisor), one at a time.
    std::uint64_t remainder = a.significand_;
    std::uint64_t top = 0;
    for (int i = 0; i < 3; ++i) {
      const bool carry = i > 0 && (remainder & kTopBit) != 0;
      if (i > 0) remainder <<= 1;
      top <<= 1;
      if (carry || remainder >= divisor) {
        remainder -= divisor;  // the true difference is below the divisor, so it fits
        top |= 1;
      }
    }
    // The other 64 at once.
    const std::uint64_t low = DivideWide(remainder, 0, divisor, remainder);
    Wide quotient{top, low};
    if (remainder != 0) quotient.Low |= 1;
    return Round(a.negative_ != b.negative_, quotient,
                 static_cast<std::int64_t>(a.exponent_) - b.exponent_ - 66);
  }
};

ExtendedReal::ExtendedReal(std::int64_t integer) {
  if (integer == 0) return;
  negative_ = integer < 0;
  const std::uint64_t magnitude = negative_ ? std::uint64_t{0} - static_cast<std::uint64_t>(integer)
                                            : static_cast<std::uint64_t>(integer);
  const int shift = std::countl_zero(magnitude);
  significand_ = magnitude << shift;
  exponent_ = -shift;
}

ExtendedReal operator+(const ExtendedReal& a, const ExtendedReal& b) {
  return ExtendedRounding::Sum(a, b);
}

ExtendedReal operator-(const ExtendedReal& a, const ExtendedReal& b) {
  return ExtendedRounding::Sum(a, -b);
}

ExtendedReal operator*(const ExtendedReal& a, const ExtendedReal& b) {
  if (a.significand_ == 0 || b.significand_ == 0) return {};
  return ExtendedRounding::Round(a.negative_ != b.negative_,
                                 Product(a.significand_, b.significand_),
                                 static_cast<std::int64_t>(a.exponent_) + b.exponent_);
}

ExtendedReal operator/(const ExtendedReal& a, const ExtendedReal& b) {
  return ExtendedRounding::Quotient(a, b);
}

bool operator<(const ExtendedReal& a, const ExtendedReal& b) {
  // Zero is never negative, so a sign that differs decides alone.
  if (a.negative_ != b.negative_) return a.negative_;
  return a.negative_ ? ExtendedRounding::MagnitudeLess(b, a)
                     : ExtendedRounding::MagnitudeLess(a, b);
}

ExtendedReal ExtendedReal::operator-() const {
  if (significand_ == 0) return *this;
  return {!negative_, significand_, exponent_};
}

ExtendedReal ExtendedReal::Halved() const {
  if (significand_ == 0) return *this;
  return {negative_, significand_, exponent_ - 1};
}

ExtendedReal ExtendedReal::RoundedToDouble() const {
  // A double keeps the top 53 of the 64 bits.
  constexpr int kDropped = 64 - 53;
  std::uint64_t kept = significand_ >> kDropped;
  const bool half = ((significand_ >> (kDropped - 1)) & 1) != 0;
  const bool below = (significand_ & ((std::uint64_t{1} << (kDropped - 1)) - 1)) != 0;
  std::int32_t exponent = exponent_;
  if (half && (below || (kept & 1) != 0)) {
    if (++kept >> 53 != 0) {
      kept >>= 1;
      ++exponent;
    }
  }
  if (kept == 0) return {};
  return {negative_, kept << kDropped, exponent};
}

std::int64_t ExtendedReal::Nearest() const {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  if (significand_ == 0) return 0;
  std::uint64_t magnitude = 0;
  if (exponent_ >= 0) {
    magnitude = ~std::uint64_t{0};  // at least 2^63: beyond the range
  } else if (exponent_ >= -64) {
    const int dropped = -exponent_;
    magnitude = dropped == 64 ? 0 : significand_ >> dropped;
    const bool half = ((significand_ >> (dropped - 1)) & 1) != 0;
    const bool below = dropped > 1 && (significand_ & (~std::uint64_t{0} >> (65 - dropped))) != 0;
    if (half && (below || (magnitude & 1) != 0)) ++magnitude;
  }  // else below 1/2: 0
  const std::int64_t limited = magnitude > static_cast<std::uint64_t>(kLargest)
                                   ? kLargest
                                   : static_cast<std::int64_t>(magnitude);
  return negative_ ? -limited : limited;
}

std::uint8_t ModeFromValue(std::int32_t value) {
  const auto low = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFu);
  return low > 5 ? static_cast<std::uint8_t>(ViewMode::None) : low;
}

Offset CenterOffset(std::int32_t view_width, std::int32_t view_height, std::int32_t width,
                    std::int32_t height) {
  // In 64 bits, so that no difference of two 32-bit sizes overflows; the halves fit.
  const std::int64_t x = (static_cast<std::int64_t>(view_width) - width) / 2;
  const std::int64_t y = (static_cast<std::int64_t>(view_height) - height) / 2;
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

EdgeRect ScaledRect(std::int32_t view_width, std::int32_t view_height, const EdgeRect& client,
                    std::int32_t width, std::int32_t height, bool cover) {
  if (width == 0 || height == 0) return client;
  const ExtendedReal big_w(view_width);
  const ExtendedReal big_h(view_height);
  // The quotient in extended precision, kept as a double: rounded twice.
  const ExtendedReal k = (ExtendedReal(height) / ExtendedReal(width)).RoundedToDouble();
  const ExtendedReal w_times_k = big_w * k;
  const bool wide = big_h < w_times_k;
  EdgeRect r = client;
  if (cover == wide) {
    const std::int64_t top = (big_h - w_times_k).Halved().Nearest();
    r.Top = top;
    r.Bottom = view_height - top;
  } else {
    const std::int64_t left = (big_w - big_h / k).Halved().Nearest();
    r.Left = left;
    r.Right = view_width - left;
  }
  return r;
}

TileCount MosaicTiles(std::int32_t view_width, std::int32_t view_height, std::int32_t width,
                      std::int32_t height) {
  // Integer division, as "div": truncating toward zero (a view of negative size gives
  // one column or row).
  return {view_width / width + 1, view_height / height + 1};
}

std::int64_t ZoomedSide(std::int32_t source, std::int32_t zoom) {
  return (ExtendedReal(source) / ExtendedReal(100) * ExtendedReal(zoom)).Nearest();
}

}  // namespace pixvue
