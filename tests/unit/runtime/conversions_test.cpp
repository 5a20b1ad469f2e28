/*
 * Pins down how tagged runtime values turn into text, 32-bit integers, indexes and truth values,
 * and how the in-place makers reset a record that is used again. Tables pair an input with its
 * expected result, and the same text or real goes through both ToInteger and ToIndex to show where
 * they part: with nothing to convert, the first gives 0 and the second -1. Null and NoData records
 * convert alike in these tests.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "runtime/tdata.h"

namespace pixvue {
namespace {

struct RealCase {
  double real;
  const char* text;
};

TEST(ToStringTest, RealsArePlainDecimalWithFifteenSignificantDigits) {
  const RealCase cases[] = {
      {100.0, "100"},
      {0.5, "0.5"},
      {-2.25, "-2.25"},
      {1e20, "100000000000000000000"},
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {0.1, "0.1"},            // 0.1000000000000000055... cut at 15 digits
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {0.000125, "0.000125"},  // below 1: leading zero and point, no exponent
      {1e-7, "0.0000001"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1234567890123460"},  // 10^15 and up: written out, zero-padded
      {1e15, "1000000000000000"},
      // Exact halves at the 15th digit go to the even neighbour.
      {1234567890123445.0, "1234567890123440"},
      {1234567890123455.0, "1234567890123460"},
      {0.30000000000000004, "0.3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToString(RealValue(c.real)), c.text) << "real " << c.real;
  }
  // Rounding to 15 significant digits leaves a single 1, and the other 300 places are filled with
  // zeros instead of an exponent.
  EXPECT_EQ(ToString(RealValue(-1e300)), "-1" + std::string(300, '0'));
  // The smallest double, 4.940656458412465441...e-324, in full.
  EXPECT_EQ(ToString(RealValue(5e-324)), "0." + std::string(323, '0') + "494065645841247");
}

TEST(ToStringTest, OtherKinds) {
  EXPECT_EQ(ToString(IntegerValue(0)), "0");
  EXPECT_EQ(ToString(IntegerValue(-42)), "-42");
  EXPECT_EQ(ToString(IntegerValue(INT32_MIN)), "-2147483648");
  EXPECT_EQ(ToString(IntegerValue(INT32_MAX)), "2147483647");
  EXPECT_EQ(ToString(StringValue("x y")), "x y");
  EXPECT_EQ(ToString(NullValue()), "");
  TData nodata;
  nodata.Tag = static_cast<std::uint8_t>(DataTag::NoData);
  EXPECT_EQ(ToString(nodata), "");
  TData odd;
  odd.Tag = 99;  // no such kind: like Null
  odd.Text = "ignored";
  EXPECT_EQ(ToString(odd), "");
}

// Expected results of ToInteger and ToIndex for one text. They differ only where the integer is 0
// and the text does not start with the digit 0: "4294967296" wraps to 0 but starts with 4, so its
// index is -1.
struct TextCase {
  const char* text;
  std::int32_t integer;
  std::int32_t index;
};

TEST(ToIntegerTest, TextsParseLeadingDigitsAndWrap) {
  const TextCase cases[] = {
      {"12ab", 12, 12},
      {"ab", 0, -1},
      {"+7", 7, 7},
      {"-5", -5, -5},
      {" 5", 0, -1},  // blanks are not skipped
      {"", 0, -1},
      {"0", 0, 0},
      {"00x", 0, 0},
      {"-0", 0, -1},  // 0 counts as an index only when the text starts with the digit 0
      {"+", 0, -1},
      {"-", 0, -1},
      {"2147483647", INT32_MAX, INT32_MAX},
      {"2147483648", INT32_MIN, INT32_MIN},      // wraps modulo 2^32
      {"4294967296", 0, -1},
      {"4294967297", 1, 1},
      {"-2147483649", INT32_MAX, INT32_MAX},
      {"99999999999999999999", 1661992959, 1661992959},  // 10^20 - 1 mod 2^32
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToInteger(StringValue(c.text)), c.integer) << '"' << c.text << '"';
    EXPECT_EQ(ToIndex(StringValue(c.text)), c.index) << '"' << c.text << '"';
  }
}

TEST(ToIntegerTest, RealsRoundHalfToEvenAndKeepTheLow32Bits) {
  // Rounding comes first, then the low 32 bits are read as a signed number: 4294967295 is
  // 0xFFFFFFFF and gives -1, and -4294967297 is -1 less a whole 2^32, so it gives -1 too.
  const struct {
    double real;
    std::int32_t integer;
  } cases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {2.4999999999999996, 2},
      {1e10, static_cast<std::int32_t>(1410065408)},  // 10^10 mod 2^32
      {4294967296.0, 0},
      {4294967295.0, -1},
      {-4294967297.0, -1},
      {9007199254740993.0, 0},   // 2^53 (the nearest double), low bits 0
      {1e300, 0},                // a multiple of 2^32
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToInteger(RealValue(c.real)), c.integer) << "real " << c.real;
    // A real has no "not an index" result: even NaN gives 0, and a -1 here is a converted value,
    // as for 4294967295.0.
    EXPECT_EQ(ToIndex(RealValue(c.real)), c.integer) << "real " << c.real;
  }
}

TEST(ToIntegerTest, OtherKinds) {
  EXPECT_EQ(ToInteger(IntegerValue(-9)), -9);
  EXPECT_EQ(ToInteger(NullValue()), 0);
  EXPECT_EQ(ToIndex(IntegerValue(-9)), -9);
  EXPECT_EQ(ToIndex(NullValue()), -1);
  TData nodata;
  nodata.Tag = static_cast<std::uint8_t>(DataTag::NoData);
  EXPECT_EQ(ToInteger(nodata), 0);
  EXPECT_EQ(ToIndex(nodata), -1);
}

// Truth depends on the kind before the value. The text "0" converts to the integer 0 and still
// counts as true, so IsTrue(v) cannot be replaced by ToInteger(v) != 0.
TEST(IsTrueTest, OnlyTheIntegerZeroIsFalse) {
  EXPECT_TRUE(IsTrue(NullValue()));
  EXPECT_FALSE(IsTrue(IntegerValue(0)));
  EXPECT_TRUE(IsTrue(IntegerValue(1)));
  EXPECT_TRUE(IsTrue(IntegerValue(-1)));
  EXPECT_TRUE(IsTrue(StringValue("0")));
  EXPECT_TRUE(IsTrue(StringValue("")));
  EXPECT_TRUE(IsTrue(RealValue(0.0)));
}

TEST(ConstructorsTest, ClearForwardAndNext) {
  TData other;
  TData v;
  v.Next = &other;
  // The record starts with a pending forward request and a chain. MakeInteger must replace the
  // whole tag and drop Next, or the reused record would still lead to other.
  v.Tag = static_cast<std::uint8_t>(DataTag::String) | kForwardRequest;
  MakeInteger(v, 5);
  EXPECT_TRUE(v.Is(DataTag::Integer));
  EXPECT_EQ(v.Next, nullptr);
  EXPECT_EQ(v.Forward, nullptr);
  // Chained again before each maker, because the call before has already cleared Next and the
  // check would otherwise pass without the maker doing anything.
  v.Next = &other;
  MakeString(v, "s");
  EXPECT_EQ(v.Text, "s");
  EXPECT_EQ(v.Next, nullptr);
  v.Next = &other;
  MakeNull(v);
  EXPECT_TRUE(v.Is(DataTag::Null));
  EXPECT_EQ(v.Next, nullptr);
}

}  // namespace
}  // namespace pixvue
