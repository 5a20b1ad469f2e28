/*
 * Checks the inflater through its whole-buffer, fixed-buffer and sink interfaces. Streams are
 * written bit by bit or by the testing helpers, decoded by the fast code, and compared with the
 * known data, with the plain reference decoder, or with both. Hand-made cases pin the edges of the
 * format, while seeded random generators cover mixed, truncated and damaged streams. The
 * fixed-buffer and sink tests build on the earlier ones: where a stream should fail, they take the
 * whole-buffer verdict as the expected one.
 */
#include "png/inflate.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/reference/reference_png.h"
#include "tests/unit/png/png_test_support.h"

namespace pixvue {
namespace {

using testing::BitWriter;
using testing::Bytes;
using testing::Codes;
using testing::Copy;
using testing::Literal;
using testing::Token;

// On failure the output stays empty here, so a failed case can be compared with an empty expected
// value and a partial output never counts.
struct Result {
  InflateError error = InflateError::None;
  Bytes out;
  bool ok() const { return error == InflateError::None; }
};

Result Fast(const Bytes& in, bool zlib) {
  std::unique_ptr<std::uint8_t[]> out;
  // Starts at a value other than zero, so the check for 0 after a failure shows that the call
  // itself reset the length.
  std::size_t length = 12345;
  Result r;
  r.error = InflateBufferDetailed(in, zlib, out, length);
  if (r.ok()) {
    EXPECT_EQ(out == nullptr, length == 0) << "a block exactly when there is output";
    // An empty result is a success without a block, so the copy depends on the pointer and r.out
    // stays empty.
    if (out) r.out.assign(out.get(), out.get() + length);
  } else {
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);
  }
  return r;
}

Result Reference(const Bytes& in, bool zlib) {
  Result r;
  // The reference gives only yes or no, so each of its failures gets the same code. Comparisons
  // against it therefore use ok() and never the error value.
  if (!reference::Inflate(in.data(), in.size(), zlib, r.out))
    r.error = InflateError::BadDeflateData;
  return r;
}

// The fast inflater must agree with the plain one on the verdict and on every byte.
void ExpectSameAsReference(const Bytes& in, bool zlib, const std::string& what) {
  // The ASSERT checks below leave only this helper when they fail. The calling test goes on with
  // its next case.
  const Result fast = Fast(in, zlib);
  const Result ref = Reference(in, zlib);
  ASSERT_EQ(fast.ok(), ref.ok()) << what << ": fast says " << InflateErrorText(fast.error);
  // This also holds for failures: Fast returns no bytes then, so the reference must have left its
  // output empty too.
  ASSERT_EQ(fast.out, ref.out) << what;
}

Bytes Text(const std::string& s) {
  return {s.begin(), s.end()};
}

Bytes StoredRaw(const Bytes& data) {
  BitWriter w;
  testing::WriteStoredBlock(w, data, true);
  return w.Finish();
}

// A zlib header with the check bits made right for cmf and the other FLG bits.
Bytes ZlibWith(unsigned cmf, unsigned flagBits, const Bytes& deflate, std::uint32_t adler) {
  // Only the top three bits of FLG come from the caller: the two level bits and the preset
  // dictionary bit 0x20. The low five are left free for the check value.
  unsigned flg = flagBits & 0xE0u;
  // The two header bytes, read as a big-endian number, must be a multiple of 31. For cmf 0x78 and
  // flag bits 0x80, 0x7880 is 30848, which leaves 3, so 28 (0x1C) is added and FLG becomes 0x9C.
  // The outer modulo turns 31 into 0 when the number is already a multiple.
  flg |= (31 - (cmf * 256 + flg) % 31) % 31;
  Bytes out;
  out.push_back(static_cast<std::uint8_t>(cmf));
  out.push_back(static_cast<std::uint8_t>(flg));
  for (std::uint8_t b : deflate)
    out.push_back(b);
  // The zlib trailer holds the Adler-32 with its most significant byte first, unlike the
  // little-endian fields inside deflate data.
  testing::PutBe32(out, adler);
  return out;
}

std::vector<std::uint32_t> FixedLiteralCodes() {
  return testing::CanonicalCodes(testing::FixedLiteralLengths());
}

// ---------------------------------------------------------------------------------------
// The zlib wrapper.

TEST(InflateZlibTest, HeaderRules) {
  const Bytes data = Text("hello, zlib");
  const Bytes deflate = StoredRaw(data);
  const std::uint32_t adler = testing::PlainAdler32(data);
  struct Case {
    const char* what;
    Bytes input;
    InflateError want;
  };
  Bytes badCheck = ZlibWith(0x78, 0x80, deflate, adler);
  // Flipping the lowest bit moves the header number by one, so it is no longer a multiple of 31
  // while method and window stay valid.
  badCheck[1] ^= 1;
  // In the first header byte the low four bits are the method, which must be 8, and the high four
  // are the window field, at most 7. So 0x77 and 0x7F fail on the method and 0x88 on the window.
  // ZlibWith makes the check bits right in each of these, which leaves the named field as the only
  // reason to fail.
  const Case cases[] = {
      {"usual header 78 9C", testing::ZlibWrap(deflate, adler), InflateError::None},
      {"window field 7, level bits 0", ZlibWith(0x78, 0x00, deflate, adler), InflateError::None},
      {"window field 0", ZlibWith(0x08, 0x00, deflate, adler), InflateError::None},
      {"check bits wrong", badCheck, InflateError::BadZlibHeader},
      {"method 7", ZlibWith(0x77, 0x00, deflate, adler), InflateError::BadZlibHeader},
      {"method 15", ZlibWith(0x7F, 0x00, deflate, adler), InflateError::BadZlibHeader},
      {"window field 8", ZlibWith(0x88, 0x00, deflate, adler), InflateError::BadZlibHeader},
      {"preset dictionary", ZlibWith(0x78, 0x20, deflate, adler), InflateError::BadZlibHeader},
      {"5 bytes", {0x78, 0x9C, 0x03, 0x00, 0x00}, InflateError::BadZlibHeader},
      // Header and checksum but no deflate data: reading the first block header fails.
      {"6 bytes, no data", {0x78, 0x9C, 0x00, 0x00, 0x00, 0x01}, InflateError::BadDeflateData},
  };
  for (const Case& c : cases) {
    const Result r = Fast(c.input, true);
    // The exact error is compared here, because the reference comparison below sees only success
    // or failure.
    EXPECT_EQ(r.error, c.want) << c.what << ": got " << InflateErrorText(r.error);
    if (c.want == InflateError::None) {
      EXPECT_EQ(r.out, data) << c.what;
    }
    ExpectSameAsReference(c.input, true, c.what);
  }
}

TEST(InflateZlibTest, ChecksumComesFromTheLastFourBytes) {
  const Bytes data = Text("the checksum is read from the end of the input");
  const Bytes deflate = testing::Deflate(data, testing::BlockKind::Fixed);
  const std::uint32_t adler = testing::PlainAdler32(data);

  // The changed bit lies in the upper half of the checksum, so a comparison of the lower 16 bits
  // alone would miss it.
  const Bytes wrong = testing::ZlibWrap(deflate, adler ^ 0x00010000u);
  EXPECT_EQ(Fast(wrong, true).error, InflateError::AdlerMismatch);
  // The same deflate data without the wrapper has nothing to check.
  EXPECT_EQ(Fast(deflate, false).out, data);

  // Bytes after the real trailer: the expected value is whatever the last four are.
  Bytes extra = testing::ZlibWrap(deflate, adler);
  // One more byte shifts the last four: a trailer A B C D is now read as B C D 0.
  extra.push_back(0);
  EXPECT_EQ(Fast(extra, true).error, InflateError::AdlerMismatch);
  Bytes extraEndingInChecksum = testing::ZlibWrap(deflate, adler);
  // With the checksum appended a second time the last four bytes are right again. The first copy
  // then lies between the final block and the trailer, and it is ignored.
  testing::PutBe32(extraEndingInChecksum, adler);
  EXPECT_EQ(Fast(extraEndingInChecksum, true).out, data);

  // Raw data ends with its final block; what follows is never read.
  Bytes rawWithTail = deflate;
  // If decoding went on after the final block, 0xFF would read as a block of the invalid type 3
  // and fail.
  rawWithTail.insert(rawWithTail.end(), {0xFF, 0xFF, 0xFF});
  EXPECT_EQ(Fast(rawWithTail, false).out, data);

  const Bytes* zlibCases[] = {&wrong, &extra, &extraEndingInChecksum};
  for (const Bytes* in : zlibCases)
    ExpectSameAsReference(*in, true, "trailer case");
  ExpectSameAsReference(rawWithTail, false, "raw with tail");
}

// The trailer's bytes are not deflate data: a stream that needs them fails.
TEST(InflateZlibTest, DeflateDataStopsBeforeTheTrailer) {
  const Bytes data = Text("abcdefgh");
  Bytes deflate = testing::Deflate(data, testing::BlockKind::Fixed);
  // The last byte holds the end of the final block's codes. Without it the decoder runs out of
  // bits directly before the checksum and must not borrow the missing ones from there.
  Bytes cut(deflate.begin(), deflate.end() - 1);
  const Bytes in = testing::ZlibWrap(cut, testing::PlainAdler32(data));
  EXPECT_EQ(Fast(in, true).error, InflateError::BadDeflateData);
  ExpectSameAsReference(in, true, "stream cut before the trailer");
}

// ---------------------------------------------------------------------------------------
// Blocks.

TEST(InflateBlockTest, StoredBlocks) {
  struct Case {
    const char* what;
    Bytes raw;
    bool ok;
    Bytes want;
  };
  // Each stored block here is a header byte, then LEN and NLEN in little-endian order, where NLEN
  // is the bitwise complement of LEN: 02 00 goes with FD FF. Header byte 00 means more blocks
  // follow, 01 marks the final one, and 07 is a final block of type 3. Failing cases expect no
  // bytes, even when some were decoded before the fault, as in the case without a final block.
  const Case cases[] = {
      {"LEN 0, NLEN FFFF, then data",
       {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x02, 0x00, 0xFD, 0xFF, 'h', 'i'},
       true,
       Text("hi")},
      {"empty final stored block", {0x01, 0x00, 0x00, 0xFF, 0xFF}, true, {}},
      {"LEN 5 and NLEN 5", {0x01, 0x05, 0x00, 0x05, 0x00, 1, 2, 3, 4, 5}, false, {}},
      {"LEN past the end", {0x01, 0x05, 0x00, 0xFA, 0xFF, 1, 2, 3, 4}, false, {}},
      {"LEN and NLEN cut short", {0x01, 0x05, 0x00, 0xFA}, false, {}},
      {"no final block", {0x00, 0x01, 0x00, 0xFE, 0xFF, 'x'}, false, {}},
      {"block type 3", {0x07, 0x00, 0x00, 0x00, 0x00}, false, {}},
      {"no data at all", {}, false, {}},
  };
  for (const Case& c : cases) {
    const Result r = Fast(c.raw, false);
    EXPECT_EQ(r.ok(), c.ok) << c.what;
    EXPECT_EQ(r.out, c.want) << c.what;
    ExpectSameAsReference(c.raw, false, c.what);
  }
}

// A stored block after a block that ends inside a byte starts at the next byte.
TEST(InflateBlockTest, StoredBlockDropsTheRestOfTheCurrentByte) {
  BitWriter w;
  testing::WriteFixedBlock(w, {Literal('a')}, false);  // 3 + 8 + 7 bits
  // The first block ends after 18 bits. The three header bits of this one bring that to 21, so
  // three more are dropped and LEN starts at bit 24, the fourth byte.
  testing::WriteStoredBlock(w, Text("bc"), false);
  // Four bytes are out by now, so distance 4 reaches the "a" of the first block and the copy goes
  // on into the stored "bc". History must carry over between blocks of different kinds.
  testing::WriteFixedBlock(w, {Literal('d'), Copy(3, 4)}, true);
  const Bytes raw = w.Finish();
  EXPECT_EQ(Fast(raw, false).out, Text("abcdabc"));
  ExpectSameAsReference(raw, false, "fixed, stored, fixed");
}

TEST(InflateBlockTest, CopiesRepeatTheLastDistanceBytes) {
  BitWriter w;
  // With distance 1 the source is always the byte just written, so one literal and the longest
  // copy give 1 + 258 equal bytes.
  testing::WriteFixedBlock(w, {Literal('z'), Copy(258, 1)}, true);
  EXPECT_EQ(Fast(w.Finish(), false).out, Bytes(259, 'z'));

  // Every short distance with lengths that do and do not divide by it, plus long ones.
  std::mt19937 rng(3);
  for (unsigned distance = 1; distance <= 40; ++distance) {
    for (unsigned length : {3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 100u, 257u, 258u}) {
      std::vector<Token> tokens;
      Bytes want;
      // Exactly as many literals as the distance are written first, so the copy starts at the very
      // first byte of the output. Random values make a wrong offset visible.
      for (unsigned i = 0; i < distance; ++i) {
        const auto b = static_cast<std::uint8_t>(rng());
        tokens.push_back(Literal(b));
        want.push_back(b);
      }
      tokens.push_back(Copy(length, distance));
      // The vector grows with each push, so the source index moves on by one each time and comes
      // to read bytes that this same copy has produced. Distance 2 and length 7 after "xy" give
      // "xyxyxyx".
      for (unsigned i = 0; i < length; ++i)
        want.push_back(want[want.size() - distance]);
      // A literal after the copy shows that the output position is right afterwards, even if the
      // copy was done in steps wider than its length.
      tokens.push_back(Literal('!'));
      want.push_back('!');
      BitWriter bw;
      testing::WriteFixedBlock(bw, tokens, true);
      const Bytes raw = bw.Finish();
      ASSERT_EQ(Fast(raw, false).out, want) << "distance " << distance << " length " << length;
    }
  }
}

TEST(InflateBlockTest, DistanceMayReachTheFirstByteButNotBeyond) {
  BitWriter ok;
  // Two bytes are out, so distance 2 is the furthest allowed. The copy yields "aba", whose last
  // byte is one that the copy wrote itself.
  testing::WriteFixedBlock(ok, {Literal('a'), Literal('b'), Copy(3, 2)}, true);
  EXPECT_EQ(Fast(ok.Finish(), false).out, Text("ababa"));
  BitWriter far;
  testing::WriteFixedBlock(far, {Literal('a'), Literal('b'), Copy(3, 3)}, true);
  EXPECT_EQ(Fast(far.Finish(), false).error, InflateError::BadDeflateData);
  BitWriter none;
  // With no output yet, even the shortest distance points before the start.
  testing::WriteFixedBlock(none, {Copy(3, 1)}, true);
  EXPECT_EQ(Fast(none.Finish(), false).error, InflateError::BadDeflateData);
}

// Symbols that have codes but no meaning fail when they are met, and only then.
TEST(InflateBlockTest, InvalidSymbolsFailWhenMet) {
  const auto lit = FixedLiteralCodes();
  const auto litLen = testing::FixedLiteralLengths();
  struct Case {
    const char* what;
    unsigned literalSymbol;
    unsigned distanceSymbol;  // 99: none
  };
  // Length symbol 257 means length 3 and has no extra bits, so in the last two cases the distance
  // code follows it directly.
  const Case cases[] = {
      {"length symbol 286", 286, 99},
      {"length symbol 287", 287, 99},
      {"distance symbol 30", 257, 30},
      {"distance symbol 31", 257, 31},
  };
  for (const Case& c : cases) {
    BitWriter w;
    // One bit marks the final block, and the next two give type 1, fixed codes.
    w.Bits(1, 1);
    w.Bits(1, 2);
    w.Code(lit['a'], litLen['a']);
    w.Code(lit[c.literalSymbol], litLen[c.literalSymbol]);
    // Fixed distance codes are five bits wide and equal to their symbol, so the symbol serves as
    // the code.
    if (c.distanceSymbol != 99) w.Code(c.distanceSymbol, 5);
    // The end-of-block code completes the stream, so a decoder that let the bad symbol pass would
    // not fail merely because input ran out.
    w.Code(lit[256], litLen[256]);
    const Bytes raw = w.Finish();
    EXPECT_EQ(Fast(raw, false).error, InflateError::BadDeflateData) << c.what;
    ExpectSameAsReference(raw, false, c.what);
  }
}

// ---------------------------------------------------------------------------------------
// Dynamic block headers.

Codes SmallCodes() {
  Codes c;
  // Four symbols of two bits fill the code exactly: a is 00, b is 01, end of block is 10 and 257
  // is 11. The two one-bit distance codes stand for distances 1 and 2, enough for the Copy(3, 2)
  // used below.
  c.literalLengths.assign(257, 0);
  c.literalLengths['a'] = 2;
  c.literalLengths['b'] = 2;
  c.literalLengths[256] = 2;
  c.literalLengths.push_back(2);  // 257: length 3
  c.distanceLengths = {1, 1};
  return c;
}

Bytes DynamicWithItems(const Codes& c, const std::vector<testing::LengthItem>& items,
                       const std::vector<Token>& tokens) {
  // The items are passed apart from the codes, so a test can spell the length list in a faulty or
  // unusual way while the tokens are still encoded with the intended codes.
  BitWriter w;
  w.Bits(1, 1);
  // Type 2 is a block with dynamic codes. Like other plain fields it is written with its lowest
  // bit first.
  w.Bits(2, 2);
  testing::WriteDynamicHeader(w, c, items);
  testing::WriteTokens(w, tokens, c);
  return w.Finish();
}

TEST(InflateDynamicTest, CodeLengthListRules) {
  const Codes c = SmallCodes();
  const std::vector<Token> tokens = {Literal('a'), Literal('b'), Copy(3, 2)};
  const auto good = testing::ItemsFor(c);
  // The unaltered list has to decode first, so that the failures below can be put down to the one
  // change made in each.
  ASSERT_EQ(Fast(DynamicWithItems(c, good, tokens), false).out, Text("ababa"));

  // 16 first: nothing to repeat.
  auto first16 = good;
  first16.insert(first16.begin(), {16, 0});
  // 18 writing 11 zeros where two entries are left.
  auto past = good;
  past.pop_back();
  past.pop_back();
  past.push_back({18, 0});
  // 17 writing 10 zeros where one entry is left.
  auto past17 = good;
  past17.back() = {17, 7};
  // A repeat may run from the literal/length lengths into the distance lengths: the
  // length of symbol 257 (the last literal/length entry) repeated three times gives the
  // three distance lengths.
  Codes across = c;
  across.distanceLengths = {2, 2, 2};
  std::vector<testing::LengthItem> crossing;
  // Items 0 to 15 stand for a length itself, so each of the 258 literal/length entries is written
  // out singly. Only the repeat that follows crosses the border.
  for (unsigned s = 0; s < 258; ++s)
    crossing.push_back({across.literalLengths[s], 0});
  crossing.push_back({16, 0});
  struct Case {
    const char* what;
    Codes codes;
    std::vector<testing::LengthItem> items;
    bool ok;
  };
  const Case cases[] = {
      {"repeat 16 first", c, first16, false},
      {"18 past the end", c, past, false},
      {"17 past the end", c, past17, false},
      {"16 across into the distance lengths", across, crossing, true},
  };
  for (const Case& k : cases) {
    const Bytes raw = DynamicWithItems(k.codes, k.items, tokens);
    EXPECT_EQ(Fast(raw, false).ok(), k.ok) << k.what;
    ExpectSameAsReference(raw, false, k.what);
  }
}

// HLIT may be 288 and HDIST 32: symbols 286, 287, 30 and 31 can have codes, and a stream
// that never uses them decodes.
TEST(InflateDynamicTest, FullRangeOfHlitAndHdist) {
  Codes c;
  // With symbols 0 to 287 the literal/length list has the greatest size its 5-bit count field can
  // express, and the 32 distance entries below do the same for theirs.
  c.literalLengths.assign(288, 0);
  c.literalLengths['x'] = 2;
  c.literalLengths[256] = 2;
  // Two codes of two bits and three of three bits use 7/8 of the space: x is 00, end of block 01,
  // then 257, 286 and 287 are 100, 101 and 110. Pattern 111 stays unused, and the streams below
  // never contain it.
  c.literalLengths[257] = 3;
  c.literalLengths[286] = 3;
  c.literalLengths[287] = 3;
  c.distanceLengths.assign(32, 0);
  c.distanceLengths[0] = 2;
  c.distanceLengths[30] = 2;
  c.distanceLengths[31] = 2;
  const auto lit = testing::CanonicalCodes(c.literalLengths);
  const auto dist = testing::CanonicalCodes(c.distanceLengths);

  // Each stream is one x, a length symbol, a distance symbol and the end of the block. No extra
  // bits are written, which fits the valid pair: symbol 257 and distance symbol 0 have none.
  const auto stream = [&](unsigned lengthSymbol, unsigned distanceSymbol) {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    testing::WriteDynamicHeader(w, c, testing::ItemsFor(c));
    w.Code(lit['x'], 2);
    w.Code(lit[lengthSymbol], c.literalLengths[lengthSymbol]);
    w.Code(dist[distanceSymbol], c.distanceLengths[distanceSymbol]);
    w.Code(lit[256], 2);
    return w.Finish();
  };
  // One x and a copy of length 3 at distance 1 make four.
  EXPECT_EQ(Fast(stream(257, 0), false).out, Text("xxxx"));
  for (const auto& [ls, ds] : {std::pair{286u, 0u}, {287u, 0u}, {257u, 30u}, {257u, 31u}}) {
    const Bytes raw = stream(ls, ds);
    EXPECT_EQ(Fast(raw, false).error, InflateError::BadDeflateData) << ls << " " << ds;
    ExpectSameAsReference(raw, false, "unusable symbol");
  }
}

// Codes that break the Kraft inequality are used as the canonical bit-by-bit walk reads
// them: an over-subscribed length keeps its first codes and nothing longer is reached; an
// incomplete code fails only when a pattern without a symbol is read.
TEST(InflateDynamicTest, OverSubscribedAndIncompleteCodes) {
  struct Case {
    const char* what;
    std::vector<std::pair<unsigned, unsigned>> literalLengths;  // symbol, length
    std::vector<std::string> patterns;  // code bits as read, one string per symbol
    bool ok;
    Bytes want;
  };
  const Case cases[] = {
      // 256: "0"; a: "10", b: "11"; c would be 2 bits too but has no pattern left.
      {"over-subscribed at 2 bits",
       {{256, 1}, {'a', 2}, {'b', 2}, {'c', 2}, {'d', 3}},
       {"10", "11", "10", "0"},
       true,
       Text("aba")},
      // a: "0", 256: "10"; "11" is no code.
      {"incomplete, unused pattern", {{'a', 1}, {256, 2}}, {"0", "0", "10"}, true, Text("aa")},
      {"incomplete, pattern read", {{'a', 1}, {256, 2}}, {"0", "11", "10"}, false, {}},
      // One code of each length 1 to 11 leaves room for two of 12 bits; the third 12-bit
      // code is never reached (beyond the first level of a table-driven decoder).
      {"over-subscribed at 12 bits",
       {{256, 1},
        {'a', 2},
        {'b', 3},
        {'c', 4},
        {'d', 5},
        {'e', 6},
        {'f', 7},
        {'g', 8},
        {'h', 9},
        {'i', 10},
        {'j', 11},
        {'k', 12},
        {'l', 12},
        {'m', 12}},
       {"111111111110", "111111111111", "10", "1111111110", "0"},
       true,
       Text("klai")},
      {"incomplete at 13 bits",
       {{256, 1}, {'a', 13}},
       {"1000000000000", "1000000000001"},
       false,
       {}},
  };
  for (const Case& k : cases) {
    Codes c;
    c.literalLengths.assign(257, 0);
    for (const auto& [s, l] : k.literalLengths)
      c.literalLengths[s] = static_cast<std::uint8_t>(l);
    // These streams contain no copies, but the header must describe at least one distance entry,
    // so a single one of length 0 is given.
    c.distanceLengths = {0};
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    testing::WriteDynamicHeader(w, c, testing::ItemsFor(c));
    // The patterns go out one bit at a time in the order a decoder reads them. That allows bit
    // strings that belong to no symbol, which an encoder working from the code table could not
    // produce.
    for (const std::string& p : k.patterns) {
      for (char bit : p)
        w.Bits(bit == '1', 1);
    }
    const Bytes raw = w.Finish();
    const Result r = Fast(raw, false);
    EXPECT_EQ(r.ok(), k.ok) << k.what;
    // Output decoded before a bad pattern is not returned. In the 13-bit case the first pattern is
    // a valid 'a', yet the expected output is empty.
    EXPECT_EQ(r.out, k.want) << k.what;
    ExpectSameAsReference(raw, false, k.what);
  }
}

// Random code lengths, valid or not, with streams of the symbols they can encode. Whether
// or not the stream can end, the two inflaters agree, and a stream that was written to
// end decodes to what was written.
TEST(InflateDynamicTest, RandomCodesAgreeWithTheReference) {
  // The seed is fixed, so an iteration number in a failure message can be traced to the same codes
  // on the next run.
  std::mt19937 rng(12345);
  for (int iteration = 0; iteration < 1500; ++iteration) {
    Codes c;
    // The counts span all the header can express, 257 to 288 and 1 to 32. Nothing holds the
    // lengths to a complete code, so incomplete and over-subscribed sets come up as well.
    const unsigned hlit = 257 + rng() % 32;
    const unsigned hdist = 1 + rng() % 32;
    const unsigned maxLength = 1 + rng() % 15;
    const unsigned density = 1 + rng() % 8;
    c.literalLengths.resize(hlit);
    c.distanceLengths.resize(hdist);
    for (auto& l : c.literalLengths)
      l = (rng() % density == 0) ? 1 + rng() % maxLength : 0;
    for (auto& l : c.distanceLengths)
      l = (rng() % 2 == 0) ? 1 + rng() % maxLength : 0;
    // In half the rounds the end-of-block symbol surely gets a length. In the others it may have
    // none, which gives streams that cannot end.
    if (rng() % 2) c.literalLengths[256] = static_cast<std::uint8_t>(1 + rng() % maxLength);
    const auto lit = testing::CanonicalCodes(c.literalLengths);
    const auto dist = testing::CanonicalCodes(c.distanceLengths);
    std::vector<unsigned> literals, lengths, distances;
    for (unsigned s = 0; s < hlit; ++s) {
      // Having a length is not enough: in an over-subscribed set a symbol may have no pattern
      // left, and writing it would make the stream differ from what is expected.
      if (!testing::Encodable(c.literalLengths, lit, s)) continue;
      if (s < 256) literals.push_back(s);
      // Symbols 286 and 287, and distance symbols 30 and 31 below, may have codes but have no
      // meaning, so they are never written.
      if (s > 256 && s < 286) lengths.push_back(s);
    }
    for (unsigned s = 0; s < hdist && s < 30; ++s) {
      if (testing::Encodable(c.distanceLengths, dist, s)) distances.push_back(s);
    }
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    testing::WriteDynamicHeader(w, c, testing::ItemsFor(c));
    Bytes want;
    const unsigned symbols = rng() % 200;
    for (unsigned i = 0; i < symbols; ++i) {
      if (!lengths.empty() && !distances.empty() && !want.empty() && rng() % 3 == 0) {
        const unsigned ls = lengths[rng() % lengths.size()];
        const unsigned ds = distances[rng() % distances.size()];
        const unsigned lx = testing::kLengthExtra[ls - 257];
        const unsigned dx = testing::kDistanceExtra[ds];
        const unsigned le = lx ? rng() % (1u << lx) : 0;
        const unsigned de = dx ? rng() % (1u << dx) : 0;
        const unsigned length = testing::kLengthBase[ls - 257] + le;
        const unsigned distance = testing::kDistanceBase[ds] + de;
        // A distance past the output so far is dropped before a single bit is written, so the
        // stream and the expected bytes stay in step.
        if (distance > want.size()) continue;
        // Deflate fixes this order: length code, its extra bits, distance code, its extra bits.
        w.Code(lit[ls], c.literalLengths[ls]);
        w.Bits(le, lx);
        w.Code(dist[ds], c.distanceLengths[ds]);
        w.Bits(de, dx);
        for (unsigned k = 0; k < length; ++k)
          want.push_back(want[want.size() - distance]);
      } else if (!literals.empty()) {
        const unsigned s = literals[rng() % literals.size()];
        w.Code(lit[s], c.literalLengths[s]);
        want.push_back(static_cast<std::uint8_t>(s));
      }
    }
    // Without a usable end-of-block code the decoder runs on into the padding or the tail, so only
    // agreement with the reference can be asked for.
    const bool ends = testing::Encodable(c.literalLengths, lit, 256);
    if (ends) w.Code(lit[256], c.literalLengths[256]);
    Bytes raw = w.Finish();
    // A quarter of the streams get four random bytes at the end. After a proper end they must
    // change nothing; otherwise they are more bits to decode.
    if (rng() % 4 == 0) {
      for (int k = 0; k < 4; ++k)
        raw.push_back(static_cast<std::uint8_t>(rng()));
    }
    const Result fast = Fast(raw, false);
    const Result ref = Reference(raw, false);
    ASSERT_EQ(fast.ok(), ref.ok()) << "iteration " << iteration;
    ASSERT_EQ(fast.out, ref.out) << "iteration " << iteration;
    if (ends) {
      ASSERT_TRUE(fast.ok()) << "iteration " << iteration;
      ASSERT_EQ(fast.out, want) << "iteration " << iteration;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Whole streams.

Bytes Sample(std::size_t n, std::uint32_t seed) {
  // Text-like data with repeats near and far, and runs.
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    const unsigned kind = rng() % 4;
    // The first ten bytes or so come from here, so that the repeats below have something to refer
    // to.
    if (kind == 0 || out.size() < 10) {
      for (unsigned k = rng() % 20; k > 0; --k)
        out.push_back(static_cast<std::uint8_t>(rng()));
    } else if (kind == 1) {
      out.insert(out.end(), rng() % 300, static_cast<std::uint8_t>(rng()));
    } else {
      // Repeats reach back up to 40000 bytes, further than the 32768 that deflate can express, so
      // some of them cannot be written as a copy from that far.
      const std::size_t back = 1 + rng() % std::min<std::size_t>(out.size(), 40000);
      // Lengths run from 3 to 302, so some exceed the 258 bytes of the longest single copy.
      const std::size_t length = 3 + rng() % 300;
      for (std::size_t k = 0; k < length; ++k)
        out.push_back(out[out.size() - back]);
    }
  }
  // The last piece usually overshoots and is cut, so the result has exactly n bytes. For n = 0 the
  // loop never runs.
  out.resize(n);
  return out;
}

TEST(InflateStreamTest, RoundTripsOfManySizesAndBlockKinds) {
  const std::size_t sizes[] = {0,    1,    2,    100,   4095,  4096,   4097,
                               8191, 8192, 8193, 65535, 65536, 100000, 300000};
  const testing::BlockKind kinds[] = {testing::BlockKind::Stored, testing::BlockKind::Fixed,
                                      testing::BlockKind::Dynamic, testing::BlockKind::Mixed};
  for (std::size_t n : sizes) {
    // The size is also the seed, so all block kinds of one size encode the same data.
    const Bytes data = Sample(n, static_cast<std::uint32_t>(n));
    for (auto kind : kinds) {
      const Bytes raw = testing::Deflate(data, kind, 20000);
      const std::string what =
          "size " + std::to_string(n) + " kind " + std::to_string(static_cast<int>(kind));
      ASSERT_EQ(Fast(raw, false).out, data) << what;
      const Bytes z = testing::ZlibWrap(raw, testing::PlainAdler32(data));
      ASSERT_EQ(Fast(z, true).out, data) << what;
      // The largest size is checked only against its source data above.
      if (n <= 100000) ExpectSameAsReference(z, true, what);
    }
  }
}

// Input that ends anywhere inside the stream fails instead of reading past it; the
// verdict at every cut is the reference's.
TEST(InflateStreamTest, EveryTruncationAgreesWithTheReference) {
  const Bytes data = Sample(3000, 99);
  for (auto kind : {testing::BlockKind::Stored, testing::BlockKind::Fixed,
                    testing::BlockKind::Dynamic, testing::BlockKind::Mixed}) {
    const Bytes raw = testing::Deflate(data, kind, 700);
    const Bytes z = testing::ZlibWrap(raw, testing::PlainAdler32(data));
    for (std::size_t cut = 0; cut < raw.size(); ++cut) {
      const Bytes part(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(cut));
      // The cut never reaches the full size, so the final block is always incomplete and every
      // prefix has to fail.
      ASSERT_FALSE(Fast(part, false).ok()) << "raw cut at " << cut;
      ExpectSameAsReference(part, false, "raw cut at " + std::to_string(cut));
    }
    for (std::size_t cut = 0; cut < z.size(); ++cut) {
      // A cut here also moves the trailer: the last four bytes of the prefix are taken as the
      // checksum, whatever they are. Cuts below six bytes are too short for header and trailer
      // together.
      const Bytes part(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(cut));
      ExpectSameAsReference(part, true, "zlib cut at " + std::to_string(cut));
    }
  }
}

// Damaged streams: random bit flips, byte changes, insertions and deletions.
TEST(InflateStreamTest, DamagedStreamsAgreeWithTheReference) {
  std::mt19937 rng(2024);
  for (int iteration = 0; iteration < 3000; ++iteration) {
    const Bytes data = Sample(1 + rng() % 3000, rng());
    const auto kind = static_cast<testing::BlockKind>(rng() % 4);
    Bytes in = testing::Deflate(data, kind, 200 + rng() % 2000, rng());
    const bool zlib = rng() % 2 == 0;
    if (zlib) in = testing::ZlibWrap(in, testing::PlainAdler32(data));
    // One to three changes are made in a row, each at a position drawn from the size that the
    // earlier ones left.
    for (unsigned k = 1 + rng() % 3; k > 0; --k) {
      const std::size_t at = rng() % in.size();
      switch (rng() % 4) {
        case 0:
          in[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
          break;
        case 1:
          // The new byte may equal the old one, and damage may land where it does no harm. That is
          // why the test asks for agreement and not for failure.
          in[at] = static_cast<std::uint8_t>(rng());
          break;
        case 2:
          in.insert(in.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(rng()));
          break;
        default:
          // The last byte is never removed, because the next position is taken modulo the size,
          // which must not be zero.
          if (in.size() > 1) in.erase(in.begin() + static_cast<std::ptrdiff_t>(at));
          break;
      }
    }
    // Both verdicts are open here; a damaged zlib stream that still decodes must also have a
    // matching checksum.
    ExpectSameAsReference(in, zlib, "iteration " + std::to_string(iteration));
  }
}

// ---------------------------------------------------------------------------------------
// Inflating into a fixed buffer.

TEST(InflateIntoTest, KeepsThePrefixAndChecksTheWholeStream) {
  const Bytes data = Sample(700000, 5);
  const Bytes z = testing::Zlib(data, testing::BlockKind::Mixed, 50000);
  for (std::size_t size :
       {0u, 1u, 100u, 32767u, 32768u, 32769u, 299999u, 699999u, 700000u, 700001u}) {
    // Eight bytes beyond the span are filled with a marker value, so a write past the end shows up
    // in the loop below.
    Bytes dest(size + 8, 0xEE);
    std::uint64_t total = 0;
    const InflateError e = InflateInto(z, true, std::span(dest.data(), size), total);
    ASSERT_EQ(e, InflateError::None) << "buffer of " << size;
    // The total counts the whole stream, not the bytes kept, so it is 700000 even for a buffer of
    // size 0.
    EXPECT_EQ(total, data.size()) << "buffer of " << size;
    const std::size_t kept = std::min(size, data.size());
    EXPECT_TRUE(
        std::equal(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(kept), dest.begin()))
        << "buffer of " << size;
    // With a buffer of 700001 the check starts at byte 700000, which is inside the span: room that
    // the output does not need must stay untouched as well.
    for (std::size_t i = kept; i < dest.size(); ++i) {
      ASSERT_EQ(dest[i], 0xEE) << "byte " << i << " past the output, buffer of " << size;
    }
  }
}

// Copies from the furthest distance, 32768, at every point: right after the buffer fills
// and after every move of the window that follows it.
TEST(InflateIntoTest, LongestDistanceAfterTheBufferIsFull) {
  std::mt19937 rng(31);
  std::vector<Token> tokens;
  Bytes data;
  // Random literals fill one whole window before the first copy, since distance 32768 needs that
  // much output to exist.
  for (int i = 0; i < 32768; ++i) {
    data.push_back(static_cast<std::uint8_t>(rng()));
    tokens.push_back(Literal(data.back()));
  }
  while (data.size() < 1200000) {
    const unsigned length = 3 + rng() % 256;
    tokens.push_back(Copy(length, 32768));
    // The source lies exactly one window back, so the output repeats its first 32768 random bytes.
    // A window that is short by one byte, or moved wrongly, gives other bytes and a wrong
    // checksum.
    for (unsigned k = 0; k < length; ++k)
      data.push_back(data[data.size() - 32768]);
  }
  BitWriter w;
  testing::WriteDynamicBlock(w, tokens, testing::FitCodes(tokens), true);
  const Bytes z = testing::ZlibWrap(w.Finish(), testing::PlainAdler32(data));
  // The small buffers keep almost nothing of the output, so a fault further on shows through the
  // checksum, which covers the whole stream.
  for (std::size_t size : {0u, 1u, 32767u, 32768u, 40000u, 300001u}) {
    Bytes dest(size);
    std::uint64_t total = 0;
    ASSERT_EQ(InflateInto(z, true, dest, total), InflateError::None) << "buffer of " << size;
    EXPECT_EQ(total, data.size());
    EXPECT_TRUE(std::equal(dest.begin(), dest.end(), data.begin())) << "buffer of " << size;
  }
  EXPECT_EQ(Fast(z, true).out, data);
}

// A failure far past the buffer's end is still found, with the same reason.
TEST(InflateIntoTest, FailuresPastTheBufferAreStillFailures) {
  const Bytes data = Sample(200000, 8);
  const Bytes raw = testing::Deflate(data, testing::BlockKind::Dynamic, 30000);
  const std::uint32_t adler = testing::PlainAdler32(data);
  // 1000 stored bytes, then a copy from 1001 bytes back: past the start of the output
  // even though the buffer has long been full.
  Bytes thousand(data.begin(), data.begin() + 1000);
  BitWriter first;
  testing::WriteStoredBlock(first, thousand, false);
  // This copy is valid and reaches the very first byte, bringing the output to 1010 bytes. The
  // next one asks for distance 1021, which is 11 bytes before the start.
  testing::WriteFixedBlock(first, {Copy(10, 1000)}, false);
  testing::WriteFixedBlock(first, {Copy(10, 1021)}, true);
  const Bytes badDistance = first.Finish();
  Bytes truncated = testing::ZlibWrap(raw, adler);
  // Takes out the five bytes before the trailer and leaves the checksum in place, so the deflate
  // data ends early.
  truncated.erase(truncated.end() - 9, truncated.end() - 4);
  struct Case {
    const char* what;
    Bytes input;
    bool zlib;
  };
  const Case cases[] = {
      {"distance past the start", badDistance, false},
      {"Adler-32 mismatch", testing::ZlibWrap(raw, adler + 1), true},
      {"truncated", truncated, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<std::uint8_t[]> whole;
    std::size_t length = 0;
    // The whole-buffer call supplies the expected reason, and the check after it makes sure that
    // the case really is a failure.
    const InflateError want = InflateBufferDetailed(c.input, c.zlib, whole, length);
    ASSERT_NE(want, InflateError::None) << c.what;
    // Some sizes are smaller than the output and some larger than the 1010 bytes of the first
    // case. The buffer size must not change the reason.
    for (std::size_t size : {0u, 10u, 999u, 1000u, 40000u, 199999u}) {
      Bytes dest(size);
      std::uint64_t total = 0;
      EXPECT_EQ(InflateInto(c.input, c.zlib, dest, total), want) << c.what << ", buffer " << size;
    }
  }
}

// 256 MiB of zeros from about 130 KiB: two bits per 258-byte copy. Into a small buffer
// the whole stream is decoded and its checksum (s1 = 1, s2 = length mod 65521) checked.
TEST(InflateIntoTest, DecompressionBombIsDecodedToItsEnd) {
  Codes c;
  c.literalLengths.assign(286, 0);
  // End of block and literal 0 take two bits each and length symbol 285 takes one: 285 is 0,
  // literal 0 is 10 and end of block is 11. The single distance code is one bit for distance 1.
  c.literalLengths[0] = 2;
  c.literalLengths[256] = 2;
  c.literalLengths[285] = 1;
  c.distanceLengths = {1};
  // The division gives 1040447 copies, which at two bits each take about 254 KiB. The output is 1
  // + 1040447 * 258 = 268435327 bytes.
  const std::uint64_t copies = (256u << 20) / 258;
  const std::uint64_t length = 1 + copies * 258;
  BitWriter w;
  w.Bits(1, 1);
  w.Bits(2, 2);
  testing::WriteDynamicHeader(w, c, testing::ItemsFor(c));
  const auto lit = testing::CanonicalCodes(c.literalLengths);
  // A first zero has to be written as a literal, since a copy at distance 1 needs one byte before
  // it.
  w.Code(lit[0], 2);
  for (std::uint64_t i = 0; i < copies; ++i) {
    w.Code(lit[285], 1);
    w.Code(0, 1);
  }
  w.Code(lit[256], 2);
  const Bytes raw = w.Finish();
  // The second sum goes into the upper half. Here 268435327 mod 65521 is 61311, and the shift is
  // done in 64 bits before the value is narrowed.
  const auto adler = static_cast<std::uint32_t>((length % 65521) << 16 | 1);
  for (const bool good : {true, false}) {
    // The second round flips the lowest bit of the checksum, which can be noticed only after all
    // of the output has been summed.
    const Bytes z = testing::ZlibWrap(raw, good ? adler : adler ^ 1);
    Bytes dest(64, 0xEE);
    std::uint64_t total = 0;
    EXPECT_EQ(InflateInto(z, true, dest, total),
              good ? InflateError::None : InflateError::AdlerMismatch);
    if (good) {
      EXPECT_EQ(total, length);
    }
    // Checked in both rounds: the buffer is filled while decoding, so its zeros are there even
    // when the checksum fails at the end.
    EXPECT_EQ(dest, Bytes(64, 0));
  }
}

// ---------------------------------------------------------------------------------------
// Inflating into a sink.

// Takes whole pieces of `piece` bytes only (as rows are taken), keeping what it took.
class PieceSink final : public InflateSink {
 public:
  explicit PieceSink(std::size_t piece) : piece_(piece) {}
  std::size_t Take(const std::uint8_t* data, std::size_t length) override {
    ++offers;
    // Rounds down to whole pieces: with pieces of 7681 an offer of 20000 bytes takes 15362 and
    // leaves 4638 to be offered again. An offer shorter than one piece takes nothing. Piece size 0
    // means everything is taken.
    const std::size_t n = piece_ == 0 ? length : length / piece_ * piece_;
    taken.insert(taken.end(), data, data + n);
    return n;
  }
  Bytes taken;
  // Counts each call, including those that take nothing.
  int offers = 0;

 private:
  std::size_t piece_;
};

// Input cut at the given offsets.
class Pieces final : public InflateInput {
 public:
  // The data is held by reference and must outlive this object. The cuts must be in ascending
  // order and start at 0, because bytes before the first one are never handed out. The end of the
  // data is added as the last cut.
  Pieces(const Bytes& data, std::vector<std::size_t> cuts) : data_(data), cuts_(std::move(cuts)) {
    cuts_.push_back(data.size());
  }
  std::span<const std::uint8_t> Next() override {
    // Each call hands out the bytes between two neighbouring cuts. Equal cuts are passed over,
    // because an empty span is what the end of the input returns: cuts 0, 3, 3 over ten bytes give
    // 3 bytes, then 7, then the empty span.
    while (next_ + 1 < cuts_.size()) {
      const std::size_t from = cuts_[next_], to = cuts_[next_ + 1];
      ++next_;
      if (to > from) return std::span<const std::uint8_t>(data_.data() + from, to - from);
    }
    return {};
  }

 private:
  const Bytes& data_;
  std::vector<std::size_t> cuts_;
  std::size_t next_ = 0;
};

TEST(InflateToSinkTest, TheSinkGetsEveryByteInOrder) {
  const Bytes data = Sample(900000, 21);
  const Bytes z = testing::Zlib(data, testing::BlockKind::Mixed, 60000);
  struct Case {
    std::size_t piece, largest, expected;
  };
  // The columns are the sink's piece size, the largest piece it may wait for, and the expected
  // output length. The expected length is wrong on purpose in several rows and must not affect the
  // result.
  const Case cases[] = {
      {0, 1, data.size()},        // takes anything, expects the right amount
      {0, 1, 100},                // expects far less than comes
      {7681, 7681, data.size()},  // rows of 7680 bytes and a filter byte
      {100000, 100000, 50},       // pieces larger than the window and its room
      {1, 1, 0},
  };
  for (const Case& c : cases) {
    PieceSink sink(c.piece);
    std::uint64_t total = 0;
    ASSERT_EQ(InflateToSink(z, true, sink, c.largest, c.expected, total), InflateError::None)
        << "pieces of " << c.piece;
    EXPECT_EQ(total, data.size());
    // A tail shorter than a piece is never taken and is no error: 900000 bytes hold 117 pieces of
    // 7681, so 898677 are taken while the total still reports 900000.
    const std::size_t whole = c.piece == 0 ? data.size() : data.size() / c.piece * c.piece;
    ASSERT_EQ(sink.taken.size(), whole) << "pieces of " << c.piece;
    EXPECT_TRUE(std::equal(sink.taken.begin(), sink.taken.end(), data.begin()))
        << "pieces of " << c.piece;
    EXPECT_GT(sink.offers, 1) << "pieces of " << c.piece << ": offered as it goes";
  }
}

TEST(InflateToSinkTest, SameVerdictAsTheWholeBuffer) {
  std::mt19937 rng(4);
  for (int iteration = 0; iteration < 300; ++iteration) {
    const Bytes data = Sample(1 + rng() % 200000, rng());
    Bytes in = testing::Deflate(data, static_cast<testing::BlockKind>(rng() % 4), 30000, rng());
    const bool zlib = rng() % 2;
    if (zlib) in = testing::ZlibWrap(in, testing::PlainAdler32(data));
    if (rng() % 2) in[rng() % in.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    // May cut the input down to nothing. The data has at least one byte, so the input is not empty
    // before this and the modulo is valid.
    if (rng() % 4 == 0) in.resize(rng() % in.size());
    const Result whole = Fast(in, zlib);
    PieceSink sink(1 + rng() % 5000);
    std::uint64_t total = 0;
    // The limit of 5000 is an upper bound for the sink's piece size, which is often smaller. The
    // expected length is random and unrelated to the data.
    const InflateError e = InflateToSink(in, zlib, sink, 5000, rng() % 300000, total);
    // Both calls use the fast inflater, so the exact error has to match, not just success or
    // failure.
    ASSERT_EQ(e, whole.error) << "iteration " << iteration;
    if (e == InflateError::None) {
      ASSERT_EQ(total, whole.out.size());
      // The sink may be short of its last partial piece, so only what it took is compared.
      ASSERT_TRUE(std::equal(sink.taken.begin(), sink.taken.end(), whole.out.begin()));
    }
    // The same input in pieces of random sizes, cut anywhere (also inside the zlib
    // header, a stored block or the trailer).
    std::vector<std::size_t> cuts;
    // Each step is at least 1, up to 7 or up to 3000, so the cuts ascend strictly from 0 and the
    // loop ends. An empty input gives no cuts and therefore no pieces.
    for (std::size_t at = 0; at < in.size(); at += 1 + rng() % (rng() % 2 ? 7 : 3000)) {
      cuts.push_back(at);
    }
    Pieces pieces(in, cuts);
    // With pieces of one byte nothing is left over, so the sink's content can be compared with the
    // whole output.
    PieceSink all(1);
    ASSERT_EQ(InflateToSink(pieces, in.size(), zlib, all, 1, 0, total), whole.error)
        << "iteration " << iteration << " in pieces";
    if (whole.ok()) {
      ASSERT_EQ(all.taken, whole.out) << "iteration " << iteration << " in pieces";
    }
  }
}

TEST(InflateBufferTest, BooleanInterface) {
  const Bytes data = Text("boolean");
  const Bytes z = testing::Zlib(data);
  // Starts with a block and a length already set, to show that a call replaces what the caller
  // passed in.
  std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[4]);
  std::size_t length = 99;
  ASSERT_TRUE(InflateBuffer(z.data(), static_cast<std::uint32_t>(z.size()), true, out, length));
  EXPECT_EQ(Bytes(out.get(), out.get() + length), data);
  // The output still holds the block from the call above, so the null check after this shows that
  // a failure releases it. Read as raw data, the zlib header is taken for a deflate block header.
  EXPECT_FALSE(InflateBuffer(z.data(), static_cast<std::uint32_t>(z.size()), false, out, length));
  EXPECT_EQ(out, nullptr);
  // A null input with a length other than zero has to be refused without being read.
  EXPECT_FALSE(InflateBuffer(nullptr, 10, true, out, length));
  EXPECT_EQ(out, nullptr);
  // An empty stream succeeds with length 0 and no block, so a null output alone does not mean
  // failure; the return value decides.
  const Bytes empty = testing::Zlib({});
  EXPECT_TRUE(
      InflateBuffer(empty.data(), static_cast<std::uint32_t>(empty.size()), true, out, length));
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace pixvue
