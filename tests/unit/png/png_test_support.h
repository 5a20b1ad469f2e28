// Builders for test inputs: deflate streams (stored, fixed and dynamic blocks, written bit
// by bit, with any code lengths, including broken ones), the zlib wrapper, PNG scanlines
// with every filter, and PNG files chunk by chunk. Independent of png/: the length and
// distance tables are the RFC's lists, the checksums plain loops.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <queue>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pixvue::testing {

using Bytes = std::vector<std::uint8_t>;

// Bit-by-bit CRC-32 in the reflected form: the register starts as all ones, takes each byte at its
// low end and is complemented at the end. Empty input gives 0.
inline std::uint32_t PlainCrc32(const std::uint8_t* data, std::size_t length) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k)
      c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

// Both sums are reduced after each byte, so they stay below 65521 and s2 fits the upper half of
// the result. Empty input gives 1; the single byte 97 gives s1 = s2 = 98, that is 0x00620062.
inline std::uint32_t PlainAdler32(std::span<const std::uint8_t> data) {
  std::uint64_t s1 = 1, s2 = 0;
  for (std::uint8_t b : data) {
    s1 = (s1 + b) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  return static_cast<std::uint32_t>((s2 << 16) | s1);
}

inline void PutBe32(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// ---------------------------------------------------------------------------------------
// Bits and codes.

class BitWriter {
 public:
  // n bits of value, least significant first (header fields, extra bits).
  void Bits(std::uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
      Bit((value >> i) & 1u);
  }
  // A Huffman code, most significant bit first.
  void Code(std::uint32_t code, unsigned length) {
    // Testing before the decrement lets the unsigned counter run from length - 1 down to 0. A
    // length of 0 writes nothing, so a symbol without a code vanishes from the output with no
    // error.
    for (unsigned i = length; i-- > 0;)
      Bit((code >> i) & 1u);
  }
  void AlignToByte() {
    while (count_ % 8 != 0)
      Bit(0);
  }
  void Byte(std::uint8_t b) { Bits(b, 8); }
  std::size_t BitCount() const { return count_; }
  // Pads the last byte with zero bits and returns a copy. Anything written to the same writer
  // afterwards starts on a byte boundary.
  Bytes Finish() {
    AlignToByte();
    return bytes_;
  }

 private:
  // Bytes fill from the low bit upwards: the bits 1, 1, 0 on an empty writer give 0x03. A new zero
  // byte is opened only when a bit needs it, so bytes_ holds count_ / 8 bytes, rounded up.
  void Bit(unsigned b) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= static_cast<std::uint8_t>(1u << (count_ % 8));
    ++count_;
  }
  Bytes bytes_;
  std::size_t count_ = 0;
};

// Canonical codes as RFC 1951 section 3.2.2 assigns them. For an over-subscribed set of
// lengths some codes come out as values of more than their length's bits: those symbols
// cannot be written (see Encodable).
inline std::vector<std::uint32_t> CanonicalCodes(const std::vector<std::uint8_t>& lengths) {
  // The arrays cover lengths 0 to 15; a longer length would index past their end.
  std::uint32_t count[16] = {};
  for (std::uint8_t l : lengths)
    ++count[l];
  // Unused symbols must not count, or they would push up the first code of every length.
  count[0] = 0;
  std::uint32_t next[16] = {};
  std::uint32_t code = 0;
  for (unsigned bits = 1; bits < 16; ++bits) {
    // The first code of a length follows the last code of the length before, with one bit
    // appended. Lengths {2, 1, 3, 3} give first codes 0, 2 and 6 for one, two and three bits, so
    // the symbols get 10, 0, 110 and 111.
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    // Symbols are visited in ascending order, so those of equal length get consecutive codes.
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// False for a symbol outside the list, one without a code, or one whose code overflows its length.
// With three lengths of 1 the codes are 0, 1 and 2, and the third does not fit in one bit. The
// range test comes first, as it guards the indexing.
inline bool Encodable(const std::vector<std::uint8_t>& lengths,
                      const std::vector<std::uint32_t>& codes, std::size_t symbol) {
  return symbol < lengths.size() && lengths[symbol] != 0 &&
         codes[symbol] < (std::uint32_t{1} << lengths[symbol]);
}

// Huffman code lengths of at most maxLength bits for the frequencies; unused symbols get
// none, a lone used symbol gets one bit.
inline std::vector<std::uint8_t> HuffmanLengths(std::vector<std::uint64_t> freq,
                                                unsigned maxLength) {
  const std::size_t n = freq.size();
  // Each turn builds a whole tree and is repeated with flatter frequencies if the tree is too
  // deep. Repeated halving ends with every used frequency at 1 and a balanced tree, so the loop
  // ends only if maxLength bits can tell all used symbols apart.
  for (;;) {
    std::vector<std::uint8_t> lengths(n, 0);
    std::vector<std::pair<std::uint64_t, int>> leaves;
    for (std::size_t s = 0; s < n; ++s) {
      if (freq[s] > 0) leaves.push_back({freq[s], static_cast<int>(s)});
    }
    if (leaves.empty()) return lengths;
    // A single leaf is its own root and would get depth 0, which means no code at all.
    if (leaves.size() == 1) {
      lengths[static_cast<std::size_t>(leaves[0].second)] = 1;
      return lengths;
    }
    // Nodes: leaves first, then internal nodes; parent links give the depths.
    std::vector<int> parent(leaves.size() * 2, -1);
    using Item = std::pair<std::uint64_t, int>;
    // A min-heap on weight, then node number, so ties are broken the same way on every run.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    for (std::size_t i = 0; i < leaves.size(); ++i)
      heap.push({leaves[i].first, static_cast<int>(i)});
    int next = static_cast<int>(leaves.size());
    while (heap.size() > 1) {
      const Item a = heap.top();
      heap.pop();
      const Item b = heap.top();
      heap.pop();
      // The two lightest nodes go under a new internal node. For frequencies 5, 2, 1 the leaves
      // are nodes 0 to 2; 1 and 2 join as node 3, then nodes 3 and 0 as node 4, which gives
      // lengths 1, 2, 2.
      parent[static_cast<std::size_t>(a.second)] = next;
      parent[static_cast<std::size_t>(b.second)] = next;
      heap.push({a.first + b.first, next++});
    }
    unsigned longest = 0;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
      unsigned depth = 0;
      // The root's parent is still -1, so the number of links followed is the leaf's depth, which
      // is its code length.
      for (int p = parent[i]; p != -1; p = parent[static_cast<std::size_t>(p)])
        ++depth;
      lengths[static_cast<std::size_t>(leaves[i].second)] = static_cast<std::uint8_t>(depth);
      longest = std::max(longest, depth);
    }
    if (longest <= maxLength) return lengths;
    for (auto& f : freq) {
      // Rounding up keeps a used symbol at 1 or more; at 0 it would lose its code.
      if (f > 0) f = (f + 1) / 2;  // flatter frequencies give a shallower tree
    }
  }
}

// ---------------------------------------------------------------------------------------
// Deflate tokens and blocks.

struct Token {
  // This field alone tells the two kinds of token apart: the writers and FitCodes look at literal
  // only when it is 0.
  std::uint16_t length = 0;    // 0 for a literal
  std::uint16_t distance = 0;  // for a copy
  std::uint8_t literal = 0;
};

inline Token Literal(std::uint8_t b) {
  return Token{0, 0, b};
}
// The values are narrowed to 16 bits without a check; the largest pair Tokenize makes, 258 and
// 32768, fits.
inline Token Copy(unsigned length, unsigned distance) {
  return Token{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance), 0};
}

// The RFC's tables, written out.
inline constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                  15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                  67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                    4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                    9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Searching from the top finds the largest base not above the length, so 258 gets its own symbol
// 285 rather than 284 with all extra bits set. Length 20 gives index 12 (base 19), symbol 269, and
// WriteTokens adds the remaining 1 as two extra bits. The length must be at least 3, or the index
// runs below 0.
inline unsigned LengthSymbol(unsigned length) {
  unsigned i = 28;
  while (kLengthBase[i] > length)
    --i;
  return 257 + i;
}
// The same search for distances: 100 gives symbol 13 (base 97), with 3 left for its five extra
// bits. A distance of 0 would run the index below 0.
inline unsigned DistanceSymbol(unsigned distance) {
  unsigned i = 29;
  while (kDistanceBase[i] > distance)
    --i;
  return i;
}

// Symbols 286 and 287 never occur in tokens but must be in the list, because the 9-bit codes start
// after all the 8-bit ones. With 152 lengths of 8 they start at (48 + 152) * 2 = 400; without
// those two it would be 396.
inline std::vector<std::uint8_t> FixedLiteralLengths() {
  std::vector<std::uint8_t> l(288);
  for (unsigned s = 0; s < 288; ++s)
    l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  return l;
}
inline std::vector<std::uint8_t> FixedDistanceLengths() {
  // With 32 codes of five bits, each code equals its symbol number.
  return std::vector<std::uint8_t>(32, 5);
}

// Holds lengths only; the writers derive the code values with CanonicalCodes, as a decoder does
// from the header.
struct Codes {
  std::vector<std::uint8_t> literalLengths;   // 257 to 288 entries
  std::vector<std::uint8_t> distanceLengths;  // 1 to 32 entries
};

// Encodability is not checked here, so a caller with unusual lengths has to test its symbols with
// Encodable first. Passing false for endOfBlock leaves the block without its end symbol.
inline void WriteTokens(BitWriter& w, const std::vector<Token>& tokens, const Codes& c,
                        bool endOfBlock = true) {
  const auto lit = CanonicalCodes(c.literalLengths);
  const auto dist = CanonicalCodes(c.distanceLengths);
  for (const Token& t : tokens) {
    if (t.length == 0) {
      w.Code(lit[t.literal], c.literalLengths[t.literal]);
      continue;
    }
    const unsigned ls = LengthSymbol(t.length);
    w.Code(lit[ls], c.literalLengths[ls]);
    // The extra bits carry the distance from the symbol's base value, low bit first, unlike the
    // Huffman code before them.
    w.Bits(t.length - kLengthBase[ls - 257], kLengthExtra[ls - 257]);
    const unsigned ds = DistanceSymbol(t.distance);
    w.Code(dist[ds], c.distanceLengths[ds]);
    w.Bits(t.distance - kDistanceBase[ds], kDistanceExtra[ds]);
  }
  if (endOfBlock) w.Code(lit[256], c.literalLengths[256]);
}

// The length field has 16 bits, so data may hold at most 65535 bytes; Deflate splits longer parts
// before calling.
inline void WriteStoredBlock(BitWriter& w, std::span<const std::uint8_t> data, bool final) {
  w.Bits(final ? 1 : 0, 1);
  w.Bits(0, 2);
  // LEN has to start on a byte boundary, wherever the previous block and the three header bits
  // ended.
  w.AlignToByte();
  const auto len = static_cast<std::uint32_t>(data.size());
  w.Bits(len & 0xFFFF, 16);
  w.Bits(~len & 0xFFFF, 16);
  for (std::uint8_t b : data)
    w.Byte(b);
}

inline void WriteFixedBlock(BitWriter& w, const std::vector<Token>& tokens, bool final) {
  w.Bits(final ? 1 : 0, 1);
  w.Bits(1, 2);
  WriteTokens(w, tokens, Codes{FixedLiteralLengths(), FixedDistanceLengths()});
}

// One entry of a code-length list: a symbol 0-18 and its extra bits.
struct LengthItem {
  // 0 to 15 are code lengths themselves; 16 repeats the previous length, 17 and 18 repeat zero.
  unsigned symbol;
  // For 16 to 18 this is the repeat count less the symbol's smallest count: 3, 3 and 11.
  unsigned extra;
};

// Run-length codes for a list of code lengths, as encoders usually make them.
inline std::vector<LengthItem> RunLengths(const std::vector<std::uint8_t>& all) {
  std::vector<LengthItem> items;
  for (std::size_t i = 0; i < all.size();) {
    const std::uint8_t v = all[i];
    std::size_t run = 1;
    while (i + run < all.size() && all[i + run] == v)
      ++run;
    if (v == 0 && run >= 3) {
      std::size_t left = run;
      // Symbol 18 covers 11 to 138 zeros. A run of 150 becomes {18, 127} for 138 and {18, 1} for
      // the other 12.
      while (left >= 11) {
        const std::size_t n = std::min<std::size_t>(left, 138);
        items.push_back({18, static_cast<unsigned>(n - 11)});
        left -= n;
      }
      // At most 10 zeros are left here, which is the most that symbol 17 can hold; one or two are
      // written singly.
      if (left >= 3) {
        items.push_back({17, static_cast<unsigned>(left - 3)});
        left = 0;
      }
      while (left-- > 0)
        items.push_back({0, 0});
    } else if (v != 0 && run >= 4) {
      // Symbol 16 repeats the length before it, so the value itself has to come first. Eight
      // lengths of 5 become {5, 0}, {16, 3} for six more and a last {5, 0}.
      items.push_back({v, 0});
      std::size_t left = run - 1;
      while (left >= 3) {
        const std::size_t n = std::min<std::size_t>(left, 6);
        items.push_back({16, static_cast<unsigned>(n - 3)});
        left -= n;
      }
      while (left-- > 0)
        items.push_back({v, 0});
    } else {
      for (std::size_t k = 0; k < run; ++k)
        items.push_back({v, 0});
    }
    i += run;
  }
  return items;
}

// The order in which the code-length code's own lengths are sent. WriteDynamicHeader drops zeros
// only from the end of this order.
inline constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

inline unsigned ExtraBitsOf(unsigned codeLengthSymbol) {
  return codeLengthSymbol == 16 ? 2 : codeLengthSymbol == 17 ? 3 : codeLengthSymbol == 18 ? 7 : 0;
}

// A dynamic block header for the given codes, with the code-length items as given (so a
// test can write broken lists) and the code-length code built for them (or given).
inline void WriteDynamicHeader(BitWriter& w, const Codes& c, const std::vector<LengthItem>& items,
                               std::vector<std::uint8_t> codeLengthLengths = {}) {
  // An empty list asks for lengths fitted to the items, whose symbols must then be below 19. A
  // list passed in needs all 19 entries, as it is indexed by symbol.
  if (codeLengthLengths.empty()) {
    std::vector<std::uint64_t> freq(19, 0);
    for (const auto& it : items)
      ++freq[it.symbol];
    // Each of these lengths is sent in three bits, hence the limit of 7.
    codeLengthLengths = HuffmanLengths(freq, 7);
  }
  // Trailing unused entries are dropped, but at least four are always sent. If 2 is the last used
  // symbol in the order, at index 15, hclen is 16 and the field holds 12.
  unsigned hclen = 19;
  while (hclen > 4 && codeLengthLengths[kCodeLengthOrder[hclen - 1]] == 0)
    --hclen;
  // Sizes are sent less their minimum, so there must be at least 257 literal/length entries and
  // one distance entry. Bits keeps only the low five bits of a larger count.
  w.Bits(static_cast<std::uint32_t>(c.literalLengths.size() - 257), 5);
  w.Bits(static_cast<std::uint32_t>(c.distanceLengths.size() - 1), 5);
  w.Bits(hclen - 4, 4);
  for (unsigned i = 0; i < hclen; ++i)
    w.Bits(codeLengthLengths[kCodeLengthOrder[i]], 3);
  const auto codes = CanonicalCodes(codeLengthLengths);
  for (const auto& it : items) {
    w.Code(codes[it.symbol], codeLengthLengths[it.symbol]);
    w.Bits(it.extra, ExtraBitsOf(it.symbol));
  }
}

// Both lists are coded as one sequence, so a run may cross from the literal lengths into the
// distance lengths.
inline std::vector<LengthItem> ItemsFor(const Codes& c) {
  std::vector<std::uint8_t> all = c.literalLengths;
  all.insert(all.end(), c.distanceLengths.begin(), c.distanceLengths.end());
  return RunLengths(all);
}

inline void WriteDynamicBlock(BitWriter& w, const std::vector<Token>& tokens, const Codes& c,
                              bool final) {
  w.Bits(final ? 1 : 0, 1);
  w.Bits(2, 2);
  WriteDynamicHeader(w, c, ItemsFor(c));
  WriteTokens(w, tokens, c);
}

// Codes fitted to the tokens (at least 257 literal/length and one distance length).
inline Codes FitCodes(const std::vector<Token>& tokens) {
  std::vector<std::uint64_t> lit(286, 0), dist(30, 0);
  for (const Token& t : tokens) {
    if (t.length == 0) {
      ++lit[t.literal];
    } else {
      ++lit[LengthSymbol(t.length)];
      ++dist[DistanceSymbol(t.distance)];
    }
  }
  // Every block ends with symbol 256, which no token stands for. Counting it here gives it a code
  // and keeps the trimming below from going under 257 entries.
  lit[256] = 1;
  // Without any copy the distance frequencies are all 0, and the list shrinks to a single length
  // of 0.
  Codes c{HuffmanLengths(lit, 15), HuffmanLengths(dist, 15)};
  while (c.literalLengths.size() > 257 && c.literalLengths.back() == 0)
    c.literalLengths.pop_back();
  while (c.distanceLengths.size() > 1 && c.distanceLengths.back() == 0)
    c.distanceLengths.pop_back();
  return c;
}

// Greedy LZ77 over a 32 KiB window with hash chains.
inline std::vector<Token> Tokenize(std::span<const std::uint8_t> data, unsigned maxChain = 24) {
  std::vector<Token> tokens;
  const std::size_t n = data.size();
  constexpr std::size_t kHashSize = 1 << 15;
  // head holds the newest position for each hash and prev the one before it with the same hash; -1
  // ends a chain.
  std::vector<std::int64_t> head(kHashSize, -1), prev(n, -1);
  const auto hash = [&](std::size_t i) {
    // Reads three bytes, so both users check that i + 2 is inside the data.
    return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & (kHashSize - 1);
  };
  const auto insert = [&](std::size_t i) {
    if (i + 2 >= n) return;
    const std::size_t h = hash(i);
    prev[i] = head[h];
    head[h] = static_cast<std::int64_t>(i);
  };
  std::size_t i = 0;
  while (i < n) {
    std::size_t bestLength = 0, bestDistance = 0;
    if (i + 2 < n) {
      std::int64_t candidate = head[hash(i)];
      for (unsigned chain = 0; candidate >= 0 && chain < maxChain; ++chain) {
        const std::size_t c = static_cast<std::size_t>(candidate);
        const std::size_t distance = i - c;
        // Positions along a chain only get older, so once one is out of the window the rest are
        // too.
        if (distance > 32768) break;
        std::size_t length = 0;
        // The match may run past i into the bytes it is producing, which deflate allows: five
        // equal bytes become one literal and Copy(4, 1).
        while (length < 258 && i + length < n && data[c + length] == data[i + length])
          ++length;
        // Only a strictly longer match replaces the best one, so among equal lengths the nearest
        // wins.
        if (length > bestLength) {
          bestLength = length;
          bestDistance = distance;
        }
        candidate = prev[c];
      }
    }
    // Different bytes can share a hash, so a candidate may match fewer than three bytes, which no
    // length symbol can express.
    if (bestLength >= 3) {
      tokens.push_back(
          Copy(static_cast<unsigned>(bestLength), static_cast<unsigned>(bestDistance)));
      // Positions inside the copy are entered too, so that later matches can start there.
      for (std::size_t k = 0; k < bestLength; ++k)
        insert(i + k);
      i += bestLength;
    } else {
      tokens.push_back(Literal(data[i]));
      insert(i);
      ++i;
    }
  }
  return tokens;
}

// Mixed has to stay last: Deflate picks one of the first three by casting a number from 0 to 2.
enum class BlockKind { Stored, Fixed, Dynamic, Mixed };

// Raw deflate data for `data`, in blocks of about blockSize input bytes each.
inline Bytes Deflate(std::span<const std::uint8_t> data, BlockKind kind = BlockKind::Dynamic,
                     std::size_t blockSize = 1 << 16, std::uint32_t seed = 1) {
  BitWriter w;
  std::mt19937 rng(seed);
  // Without tokens the loop below would write no block, and a deflate stream needs a final one.
  if (data.empty()) {
    WriteFixedBlock(w, {}, true);
    return w.Finish();
  }
  // The whole input is tokenized once, so a copy may reach back into earlier blocks, whatever
  // their kind.
  const auto tokens = Tokenize(data);
  std::size_t t = 0, covered = 0;
  while (t < tokens.size()) {
    std::vector<Token> block;
    const std::size_t start = covered;
    // Tokens are not split, so a block can pass blockSize by up to 257 bytes. A blockSize of 0
    // would never take a token, and the outer loop would not end.
    while (t < tokens.size() && covered - start < blockSize) {
      block.push_back(tokens[t]);
      covered += tokens[t].length == 0 ? 1 : tokens[t].length;
      ++t;
    }
    const bool final = t == tokens.size();
    BlockKind k = kind;
    if (k == BlockKind::Mixed) k = static_cast<BlockKind>(rng() % 3);
    if (k == BlockKind::Stored) {
      // Stored blocks take the input bytes that the tokens cover, not the tokens. The default
      // blockSize of 65536 is already one over a stored block's limit, so the part may need
      // splitting, and only its last piece can carry the final flag.
      std::span<const std::uint8_t> part = data.subspan(start, covered - start);
      while (part.size() > 65535) {
        WriteStoredBlock(w, part.first(65535), false);
        part = part.subspan(65535);
      }
      WriteStoredBlock(w, part, final);
    } else if (k == BlockKind::Fixed) {
      WriteFixedBlock(w, block, final);
    } else {
      WriteDynamicBlock(w, block, FitCodes(block), final);
    }
  }
  return w.Finish();
}

// The checksum is written as given, so a test can pass a wrong one. The six bytes reserved are the
// two header bytes and the Adler-32.
inline Bytes ZlibWrap(std::span<const std::uint8_t> deflate, std::uint32_t adler) {
  Bytes out;
  out.reserve(deflate.size() + 6);
  out.push_back(0x78);
  out.push_back(0x9C);
  for (std::uint8_t b : deflate)
    out.push_back(b);
  PutBe32(out, adler);
  return out;
}

inline Bytes Zlib(std::span<const std::uint8_t> data, BlockKind kind = BlockKind::Dynamic,
                  std::size_t blockSize = 1 << 16) {
  return ZlibWrap(Deflate(data, kind, blockSize), PlainAdler32(data));
}

// ---------------------------------------------------------------------------------------
// PNG.

struct Format {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  unsigned depth = 8;
  unsigned colourType = 6;
  unsigned interlace = 0;

  unsigned Channels() const {
    return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
  }
  // The distance in bytes to the matching byte of the pixel to the left: 6 for 16-bit RGB, and 1
  // where several pixels share a byte.
  unsigned FilterBpp() const { return depth < 8 ? 1 : Channels() * (depth / 8); }
};

// Ties go to a, then b, then c, and a decoder must break them the same way. For a = 10, b = 20, c
// = 15, p is 15 and the differences are 5, 5 and 0, so c is chosen. Signed arithmetic is needed,
// as p can be negative.
inline unsigned PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<unsigned>(a);
  return static_cast<unsigned>(pb <= pc ? b : c);
}

// Applies filter `type` to an unfiltered row (prev: the unfiltered row above, or zeros).
inline Bytes FilterRow(unsigned type, const Bytes& row, const Bytes& prev, unsigned bpp) {
  Bytes out(row.size());
  for (std::size_t i = 0; i < row.size(); ++i) {
    // The first bpp bytes have no left neighbour and count it as 0. prev must be at least as long
    // as row.
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = prev[i];
    const int c = i >= bpp ? prev[i - bpp] : 0;
    int predictor = 0;
    if (type == 1) predictor = a;
    if (type == 2) predictor = b;
    if (type == 3) predictor = (a + b) / 2;
    if (type == 4) predictor = static_cast<int>(PaethPredictor(a, b, c));
    // The difference wraps modulo 256: 5 less a predictor of 10 is stored as 251. A type above 4
    // leaves the predictor at 0, so the row goes out unchanged.
    out[i] = static_cast<std::uint8_t>(row[i] - predictor);
  }
  return out;
}

// The first column and row of an interlace pass, then the steps between its columns and rows.
struct PassGeometry {
  std::uint32_t x0, y0, dx, dy;
};
inline constexpr PassGeometry kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The inflated image data for samples given row-major (width * height * channels values
// at the format's depth). filterOf(pass, row) picks each row's filter type (any byte).
template <class FilterOf>
Bytes ScanlinesFiltered(const Format& f, const std::vector<std::uint16_t>& samples,
                        FilterOf filterOf) {
  Bytes out;
  const unsigned ch = f.Channels();
  const unsigned passes = f.interlace ? 7 : 1;
  for (unsigned p = 0; p < passes; ++p) {
    const PassGeometry g = f.interlace ? kAdam7[p] : PassGeometry{0, 0, 1, 1};
    // Counts the columns x0, x0 + dx and so on that lie inside the width. For width 33 with x0 = 4
    // and dx = 8 that is 33 / 8 = 4, and the remainder 1 does not reach column 4, so none is
    // added.
    const std::uint32_t pw = f.width / g.dx + (g.x0 < f.width % g.dx ? 1 : 0);
    const std::uint32_t ph = f.height / g.dy + (g.y0 < f.height % g.dy ? 1 : 0);
    // An empty pass adds nothing to the stream, not even filter bytes.
    if (pw == 0 || ph == 0) continue;
    const std::size_t rowBytes = (static_cast<std::size_t>(pw) * ch * f.depth + 7) / 8;
    // Each pass is filtered as a picture of its own, with zeros above its first row.
    Bytes prev(rowBytes, 0);
    for (std::uint32_t j = 0; j < ph; ++j) {
      Bytes row(rowBytes, 0);
      const std::size_t y = g.y0 + static_cast<std::size_t>(j) * g.dy;
      std::size_t bit = 0;
      for (std::uint32_t i = 0; i < pw; ++i) {
        const std::size_t x = g.x0 + static_cast<std::size_t>(i) * g.dx;
        for (unsigned c = 0; c < ch; ++c) {
          const unsigned v = samples[(y * f.width + x) * ch + c];
          if (f.depth == 16) {
            row[bit / 8] = static_cast<std::uint8_t>(v >> 8);
            row[bit / 8 + 1] = static_cast<std::uint8_t>(v);
          } else if (f.depth == 8) {
            row[bit / 8] = static_cast<std::uint8_t>(v);
          } else {
            // The leftmost pixel takes the highest bits: at depth 2 the second pixel is shifted by
            // 8 - 2 - 2 = 4. A sample too large for the depth would spill into its neighbour's
            // bits.
            row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - f.depth - bit % 8));
          }
          bit += f.depth;
        }
      }
      const unsigned type = filterOf(p, j);
      out.push_back(static_cast<std::uint8_t>(type));
      const Bytes filtered = FilterRow(type, row, prev, f.FilterBpp());
      out.insert(out.end(), filtered.begin(), filtered.end());
      // Prediction works from the unfiltered row, which is what a decoder has restored by then.
      prev = row;
    }
  }
  return out;
}

inline Bytes Scanlines(const Format& f, const std::vector<std::uint16_t>& samples,
                       unsigned filter = 0) {
  return ScanlinesFiltered(f, samples, [filter](unsigned, std::uint32_t) { return filter; });
}

// Appends to one buffer and returns itself for chaining. Neither the order nor the presence of
// chunks is checked, so malformed files can be built too.
class PngBuilder {
 public:
  PngBuilder() : bytes_{137, 80, 78, 71, 13, 10, 26, 10} {}

  PngBuilder& Chunk(const char* type, std::span<const std::uint8_t> data) {
    // The CRC covers the type and the data but not the length field, so the two are joined first.
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    return ChunkWithCrc(type, data, PlainCrc32(typed.data(), typed.size()));
  }
  PngBuilder& Chunk(const char* type, std::initializer_list<std::uint8_t> data) {
    const Bytes b(data);
    return Chunk(type, b);
  }
  // Takes the CRC as given, which allows a chunk with a wrong one.
  PngBuilder& ChunkWithCrc(const char* type, std::span<const std::uint8_t> data,
                           std::uint32_t crc) {
    PutBe32(bytes_, static_cast<std::uint32_t>(data.size()));
    bytes_.insert(bytes_.end(), type, type + 4);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    PutBe32(bytes_, crc);
    return *this;
  }
  // The data is 13 bytes, so with length, type and CRC the chunk takes 25. After the 8-byte
  // signature the next chunk therefore starts at offset 33.
  PngBuilder& Ihdr(const Format& f, unsigned compression = 0, unsigned filter = 0) {
    Bytes b;
    PutBe32(b, f.width);
    PutBe32(b, f.height);
    b.push_back(static_cast<std::uint8_t>(f.depth));
    b.push_back(static_cast<std::uint8_t>(f.colourType));
    b.push_back(static_cast<std::uint8_t>(compression));
    b.push_back(static_cast<std::uint8_t>(filter));
    b.push_back(static_cast<std::uint8_t>(f.interlace));
    return Chunk("IHDR", b);
  }
  PngBuilder& Idat(std::span<const std::uint8_t> data) { return Chunk("IDAT", data); }
  PngBuilder& Iend() { return Chunk("IEND", Bytes{}); }
  // Appends the bytes with no length, type or CRC around them.
  PngBuilder& Raw(std::span<const std::uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  // The reference is into the builder, so a caller that chains on a temporary has to copy the
  // bytes within the same expression.
  const Bytes& Build() const { return bytes_; }

 private:
  Bytes bytes_;
};

// A whole file: IHDR, the extra chunks, the scanlines compressed in one IDAT, IEND.
inline Bytes SimplePng(const Format& f, const Bytes& scanlines,
                       const std::vector<std::pair<std::string, Bytes>>& before = {}) {
  PngBuilder b;
  b.Ihdr(f);
  // The extra chunks go between IHDR and IDAT in the order given, which is where PLTE and tRNS
  // have to be.
  for (const auto& [type, data] : before)
    b.Chunk(type.c_str(), data);
  b.Idat(Zlib(scanlines));
  b.Iend();
  return b.Build();
}

}  // namespace pixvue::testing
