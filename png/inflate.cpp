#include "png/inflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "png/adler32.h"

namespace pixvue {
namespace {

#if defined(PIXVUE_FUZZ_SKIP_CHECKSUMS)
constexpr bool kCheckAdler = false;  // fuzzing aid only: lets damaged checksums through
#else
constexpr bool kCheckAdler = true;
#endif

// ---------------------------------------------------------------------------------------
// Code tables.
//
// Symbols are decoded with lookup tables indexed by the next input bits. Each table entry
// says how many bits to drop and what the symbol means:
//   bits 0-7    bits to drop: the code's length, plus its extra bits for a length or a
//               distance; for a link, the main table's width
//   bit 8       a literal byte                   bits 16-23  the byte
//     bit 12    and a second literal after it    bits 24-31  that byte (both codes fit the
//               main table together; decoding both at once gives what decoding them one
//               after the other gives)
//   bit 9       the end of the block
//   bit 10      a link to a second-level table   bits 16-31  where that table starts
//   bit 11      an invalid symbol or a bit pattern that no code of at most 15 bits matches
//   otherwise   a length or distance             bits 12-15  the code's own length,
//                                                bits 16-31  the base value
// A length or distance is the base plus the extra bits, which follow the code: the bits
// between the code's length and the number dropped.

constexpr std::uint32_t kLiteral = 1u << 8;
constexpr std::uint32_t kEndOfBlock = 1u << 9;
constexpr std::uint32_t kLink = 1u << 10;
constexpr std::uint32_t kInvalid = 1u << 11;
constexpr std::uint32_t kSecondLiteral = 1u << 12;

constexpr unsigned kMaxCodeLength = 15;

inline unsigned DropBits(std::uint32_t entry) {
  return entry & 0xFFu;
}
inline unsigned EntryValue(std::uint32_t entry) {
  return entry >> 16;
}
inline std::uint8_t FirstLiteral(std::uint32_t entry) {
  return static_cast<std::uint8_t>(entry >> 16);
}
inline std::uint8_t SecondLiteral(std::uint32_t entry) {
  return static_cast<std::uint8_t>(entry >> 24);
}
inline unsigned LiteralCount(std::uint32_t entry) {
  return 1 + ((entry >> 12) & 1u);
}
// The base plus the extra bits, from the bit buffer as it was before the entry's bits
// were dropped.
inline unsigned BasePlusExtra(std::uint32_t entry, std::uint64_t before) {
  const unsigned all = DropBits(entry);
  const unsigned code = (entry >> 12) & 0xFu;
  return EntryValue(entry) +
         static_cast<unsigned>((before & ((std::uint64_t{1} << all) - 1)) >> code);
}

struct BaseAndExtra {
  std::uint16_t base;
  std::uint8_t extra;
};

// The 30 length codes and the 30 distance codes follow one rule with a step d and a first
// base f: the first d codes have no extra bits, code i >= d has (i - d) / d of them, and
// each base is the previous one plus 2^(previous extra bits). Lengths use d = 4, f = 3,
// distances d = 2, f = 1; the last length code (symbol 285) is then set to 258 with no
// extra bits.
constexpr std::array<BaseAndExtra, 30> MakeBases(unsigned step, unsigned first) {
  std::array<BaseAndExtra, 30> t{};
  unsigned base = first;
  for (unsigned i = 0; i < 30; ++i) {
    const unsigned extra = i < step ? 0 : (i - step) / step;
    t[i] = {static_cast<std::uint16_t>(base), static_cast<std::uint8_t>(extra)};
    base += 1u << extra;
  }
  return t;
}

constexpr std::array<BaseAndExtra, 30> MakeLengthBases() {
  auto t = MakeBases(4, 3);
  t[28] = {258, 0};
  return t;
}

constexpr std::array<BaseAndExtra, 30> kLengths = MakeLengthBases();
constexpr std::array<BaseAndExtra, 30> kDistances = MakeBases(2, 1);

// What a symbol means, as the table entry of its code once the code's length L is known:
// entry + L * perLength. Flags and values come first; a literal, the end of the block or an
// invalid symbol adds L to the bits to drop (perLength 1); a length or distance, whose
// entry also holds the extra bits to drop, adds L there and L to bits 12-15 (perLength
// 0x1001). Tables of these, one per alphabet, spare the table builder a branch a code.
struct Meaning {
  std::uint32_t entry;
  std::uint32_t perLength;
};
constexpr std::uint32_t kPlainCode = 1;
constexpr std::uint32_t kCodeWithExtra = (1u << 12) | 1u;

constexpr Meaning BaseMeaning(const BaseAndExtra& c) {
  return {(static_cast<std::uint32_t>(c.base) << 16) | c.extra, kCodeWithExtra};
}

// Literal/length symbols: 0-255 bytes, 256 the end of the block, 257-285 lengths; 286 and
// 287 can be given codes but fail when met.
constexpr std::array<Meaning, 288> MakeLiteralLengthMeanings() {
  std::array<Meaning, 288> t{};
  for (unsigned s = 0; s < 288; ++s) {
    if (s < 256) {
      t[s] = {kLiteral | (s << 16), kPlainCode};
    } else if (s == 256) {
      t[s] = {kEndOfBlock, kPlainCode};
    } else if (s <= 285) {
      t[s] = BaseMeaning(kLengths[s - 257]);
    } else {
      t[s] = {kInvalid, kPlainCode};
    }
  }
  return t;
}

// Distance symbols 0-29; 30 and 31 can be given codes but fail when met.
constexpr std::array<Meaning, 32> MakeDistanceMeanings() {
  std::array<Meaning, 32> t{};
  for (unsigned s = 0; s < 32; ++s)
    t[s] = s < 30 ? BaseMeaning(kDistances[s]) : Meaning{kInvalid, kPlainCode};
  return t;
}

// Code-length symbols 0-18, their own value with no extra bits (those are read apart).
constexpr std::array<Meaning, 19> MakeCodeLengthMeanings() {
  std::array<Meaning, 19> t{};
  for (unsigned s = 0; s < 19; ++s)
    t[s] = {s << 16, kCodeWithExtra};
  return t;
}

constexpr std::array<Meaning, 288> kLiteralLengthMeanings = MakeLiteralLengthMeanings();
constexpr std::array<Meaning, 32> kDistanceMeanings = MakeDistanceMeanings();
constexpr std::array<Meaning, 19> kCodeLengthMeanings = MakeCodeLengthMeanings();

// A two-level table: the main table is indexed by the next MainBits input bits; a code
// longer than that links to a second-level table indexed by the following
// 15 - MainBits bits. MaxLinks bounds the number of second-level tables (at most one per
// symbol, since each long code has one prefix).
template <unsigned MainBits, unsigned MaxLinks>
struct CodeTable {
  static constexpr unsigned kMainBits = MainBits;
  static constexpr unsigned kSubBits = kMaxCodeLength - MainBits;
  static constexpr std::size_t kSize =
      (std::size_t{1} << MainBits) + MaxLinks * (std::size_t{1} << kSubBits);
  std::uint32_t entries[kSize];
};

using LiteralLengthTable = CodeTable<11, 288>;
using DistanceTable = CodeTable<8, 32>;
using CodeLengthTable = CodeTable<7, 0>;  // code-length codes are at most 7 bits long

constexpr std::array<std::uint8_t, 256> MakeByteReversal() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned r = 0;
    for (unsigned i = 0; i < 8; ++i)
      r |= ((b >> i) & 1u) << (7 - i);
    t[b] = static_cast<std::uint8_t>(r);
  }
  return t;
}
constexpr std::array<std::uint8_t, 256> kByteReversal = MakeByteReversal();

// The low `length` bits of code (length 1 to 15) in reverse order.
inline unsigned ReverseBits(unsigned code, unsigned length) {
  const unsigned r16 = (static_cast<unsigned>(kByteReversal[code & 0xFFu]) << 8) |
                       kByteReversal[(code >> 8) & 0xFFu];
  return r16 >> (16 - length);
}

// The entry for a symbol whose code takes `length` bits of the table it is in.
inline std::uint32_t MakeEntry(Meaning m, unsigned length) {
  return m.entry + length * m.perLength;
}

// Builds the table of the canonical code given by one length per symbol (0 = no code).
//
// The decoding rule is the canonical walk, one bit at a time: code = 0, index = 0; for each
// length L = 1, 2, ...: code = 2 * code + next bit; if code < counts[L] the symbol is
// sorted[index + code], else code -= counts[L] and index += counts[L]; no symbol within 15
// bits fails. No check for an over-subscribed or incomplete code is made, so the table
// must give what this walk gives for every bit pattern, whatever the counts.
//
// Let V be the first L bits read, as a number with the first bit most significant, and
// F(1) = 0, F(L + 1) = 2 * (F(L) + counts[L]). The walk reaches length L exactly when
// V >= F(L), and stops there when V < F(L) + counts[L]. So the patterns of length L are
// V = F(L) + j for j < counts[L], as long as V < 2^L; once V reaches 2^L (an
// over-subscribed code) no pattern of this or any longer length is reached. Every pattern
// that none of these covers is a walk that fails.
template <class Table>
void BuildTable(Table& table, const std::uint8_t* lengths, unsigned symbolCount,
                const Meaning* meanings) {
  constexpr unsigned kMainBits = Table::kMainBits;
  constexpr unsigned kSubBits = Table::kSubBits;
  constexpr std::uint32_t kMainSize = 1u << kMainBits;
  constexpr std::uint32_t kSubSize = 1u << kSubBits;

  // Four histograms, so that runs of equal lengths do not wait on one counter in memory.
  std::uint16_t partial[4][kMaxCodeLength + 1] = {};
  unsigned s4 = 0;
  for (; s4 + 4 <= symbolCount; s4 += 4) {
    ++partial[0][lengths[s4]];
    ++partial[1][lengths[s4 + 1]];
    ++partial[2][lengths[s4 + 2]];
    ++partial[3][lengths[s4 + 3]];
  }
  for (; s4 < symbolCount; ++s4)
    ++partial[0][lengths[s4]];
  std::uint16_t counts[kMaxCodeLength + 1] = {};
  for (unsigned l = 1; l <= kMaxCodeLength; ++l) {
    counts[l] =
        static_cast<std::uint16_t>(partial[0][l] + partial[1][l] + partial[2][l] + partial[3][l]);
  }
  std::uint16_t slot[kMaxCodeLength + 2] = {};
  for (unsigned l = 1; l <= kMaxCodeLength; ++l)
    slot[l + 1] = slot[l] + counts[l];
  std::uint16_t sorted[288];
  for (unsigned s = 0; s < symbolCount; ++s) {
    if (lengths[s] != 0) sorted[slot[lengths[s]]++] = static_cast<std::uint16_t>(s);
  }

  // The main table is filled one code length at a time: while codes of length l are placed,
  // only its first 2^l entries are in use, each code's entry written once; the part in use
  // is then doubled by copying it (the codes of length l repeat every 2^l entries). Patterns
  // that no code reaches keep the first entry's kInvalid.
  std::uint32_t* const e = table.entries;
  e[0] = kInvalid;
  std::uint32_t filled = 1;  // entries in use
  // The copies go in fixed steps of 32 bytes: a copy of a length known only here became a
  // string instruction whose start-up cost is most of a small table's build.
  const auto growTo = [e, &filled](std::uint32_t size) {
    for (; filled < size && filled < 8; filled *= 2) {
      for (std::uint32_t k = 0; k < filled; ++k)
        e[filled + k] = e[k];
    }
    for (; filled < size; filled *= 2) {
      for (std::uint32_t k = 0; k < filled; k += 8)
        std::memcpy(e + filled + k, e + k, 8 * sizeof(std::uint32_t));
    }
  };
  std::size_t nextSub = kMainSize;
  unsigned linked = kMainSize;  // the prefix whose second-level table is being filled

  std::uint32_t first = 0;  // F(L)
  unsigned index = 0;
  for (unsigned l = 1; l <= kMaxCodeLength; ++l) {
    if (l > 1) first = 2 * (first + counts[l - 1]);
    if (first >= (1u << l)) break;  // nothing of this length or longer is reached
    growTo(l <= kMainBits ? 1u << l : kMainSize);
    for (unsigned j = 0; j < counts[l]; ++j) {
      const std::uint32_t v = first + j;
      if (v >= (1u << l)) break;
      const Meaning meaning = meanings[sorted[index + j]];
      const unsigned r = ReverseBits(v, l);  // the pattern as the bit reader sees it
      if (l <= kMainBits) {
        e[r] = MakeEntry(meaning, l);
      } else {
        // Long codes that share their first kMainBits bits come one after another in this
        // order (the prefixes never decrease), so a new prefix starts a new table.
        const unsigned prefix = r & (kMainSize - 1);
        if (prefix != linked) {
          if (nextSub + kSubSize > Table::kSize) continue;  // cannot happen: see MaxLinks
          for (std::uint32_t k = 0; k < kSubSize; ++k)
            e[nextSub + k] = kInvalid;
          e[prefix] = kLink | kMainBits | (static_cast<std::uint32_t>(nextSub) << 16);
          linked = prefix;
          nextSub += kSubSize;
        }
        std::uint32_t* const sub = e + EntryValue(e[prefix]);
        const unsigned rest = r >> kMainBits;
        const unsigned subLength = l - kMainBits;
        const std::uint32_t entry = MakeEntry(meaning, subLength);
        for (std::uint32_t k = rest; k < kSubSize; k += 1u << subLength)
          sub[k] = entry;
      }
    }
    index += counts[l];
  }
  growTo(kMainSize);
}

// Joins literals in the main literal/length table: where the code of a literal leaves
// room in the table's bits for the whole code of a second literal, the entry holds both.
// The second code is the entry found at the bits that follow the first, provided its
// length fits in them. Entries are visited from the top, so that every entry read is still
// a single one.
void JoinLiteralPairs(LiteralLengthTable& table) {
  constexpr unsigned kBits = LiteralLengthTable::kMainBits;
  std::uint32_t* const e = table.entries;
  for (std::uint32_t i = 1u << kBits; i-- > 0;) {
    const std::uint32_t first = e[i];
    if ((first & kLiteral) == 0) continue;
    const unsigned used = DropBits(first);
    if (used >= kBits) continue;
    const std::uint32_t second = e[i >> used];
    if ((second & kLiteral) == 0 || (second & kSecondLiteral) != 0) continue;
    if (DropBits(second) > kBits - used) continue;
    e[i] = kLiteral | kSecondLiteral | (static_cast<std::uint32_t>(FirstLiteral(first)) << 16) |
           (static_cast<std::uint32_t>(FirstLiteral(second)) << 24) | (used + DropBits(second));
  }
}

// ---------------------------------------------------------------------------------------
// Bits.
//
// Bits are taken least significant first. Reading a bit fails only when no input byte and
// no buffered bit is left. The reader here buffers up to 63 bits ahead; past the end of the
// deflate data it supplies zero bytes and counts them. A decode step may look at those
// padding bits, but if it takes one, the step has read past the end and the whole call
// fails, exactly as reading one bit at a time would have failed there.

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, 8);
  } else {
    v = 0;
    for (int i = 7; i >= 0; --i)
      v = (v << 8) | p[i];
  }
  return v;
}

// The input, as pieces in order, and where its deflate data stops.
class Source {
 public:
  Source(InflateInput& input, std::uint64_t length) : input_(input), length_(length) {}

  // Reads n bytes (a header) from the current place; false if the input ends first.
  bool Read(std::uint8_t* out, std::size_t n) {
    while (n > 0) {
      if (rest_.empty() && !Pull()) return false;
      const std::size_t k = rest_.size() < n ? rest_.size() : n;
      std::memcpy(out, rest_.data(), k);
      Advance(k);
      out += k;
      n -= k;
    }
    return true;
  }

  // The deflate data ends `stop` bytes from the start of the input.
  void StopAt(std::uint64_t stop) { stop_ = stop; }

  // Deflate data not handed out yet.
  std::uint64_t Left() const { return stop_ > at_ ? stop_ - at_ : 0; }

  // The next piece of deflate data, or an empty span at its end.
  std::span<const std::uint8_t> NextPiece() {
    if (rest_.empty() && !Pull()) return {};
    const std::uint64_t left = stop_ > at_ ? stop_ - at_ : 0;
    const std::size_t k = left < rest_.size() ? static_cast<std::size_t>(left) : rest_.size();
    const std::span<const std::uint8_t> piece = rest_.first(k);
    Advance(k);
    return piece;
  }

  // The last n bytes of the input (the trailer), wherever the deflate data stopped.
  bool ReadLast(std::uint8_t* out, std::size_t n) {
    stop_ = length_;
    while (at_ < length_ - n) {
      if (rest_.empty() && !Pull()) return false;
      const std::uint64_t skip = length_ - n - at_;
      Advance(skip < rest_.size() ? static_cast<std::size_t>(skip) : rest_.size());
    }
    return Read(out, n);
  }

 private:
  bool Pull() {
    if (at_ >= length_) return false;
    rest_ = input_.Next();
    if (rest_.size() > length_ - at_) rest_ = rest_.first(static_cast<std::size_t>(length_ - at_));
    return !rest_.empty();
  }
  void Advance(std::size_t k) {
    rest_ = rest_.subspan(k);
    at_ += k;
  }

  InflateInput& input_;
  std::uint64_t length_;
  std::uint64_t stop_ = 0;
  std::uint64_t at_ = 0;  // offset in the input of rest_'s first byte
  std::span<const std::uint8_t> rest_;
};

// One piece of input given whole.
class WholeInput final : public InflateInput {
 public:
  explicit WholeInput(std::span<const std::uint8_t> data) : data_(data) {}
  std::span<const std::uint8_t> Next() override { return std::exchange(data_, {}); }

 private:
  std::span<const std::uint8_t> data_;
};

struct BitReader {
  const std::uint8_t* in;  // the current piece of deflate data
  const std::uint8_t* end;
  Source* source;
  std::uint64_t buffer = 0;  // bits at and above `count` are either zero or the next input bits
  unsigned count = 0;        // bits in the buffer
  unsigned padding = 0;      // zero bytes supplied past the end (they sit at the buffer's top)

  // Deflate data not read yet (not counting the bit buffer).
  std::uint64_t Left() const { return static_cast<std::uint64_t>(end - in) + source->Left(); }

  bool NextPiece() {
    const std::span<const std::uint8_t> piece = source->NextPiece();
    if (piece.empty()) return false;
    in = piece.data();
    end = in + piece.size();
    return true;
  }

  // 56 to 63 bits in the buffer afterwards.
  void Refill() {
    if (end - in >= 8) {
      buffer |= Load64(in) << count;
      in += (63 - count) >> 3;
      count |= 56;
      return;
    }
    while (count < 56) {
      if (in < end || (padding == 0 && NextPiece())) {
        buffer |= static_cast<std::uint64_t>(*in++) << count;
      } else {
        ++padding;
      }
      count += 8;
    }
  }
  // True when a padding bit has been taken: the input ended before this point.
  bool Overrun() const { return count < 8u * padding; }
  std::uint32_t Peek(unsigned n) const {
    return static_cast<std::uint32_t>(buffer & ((std::uint64_t{1} << n) - 1));
  }
  void Drop(unsigned n) {
    buffer >>= n;
    count -= n;
  }
  // Reads an n-bit value (n <= 16); false when the input ends first.
  bool Take(unsigned n, std::uint32_t& value) {
    if (count < n) Refill();
    value = Peek(n);
    Drop(n);
    return !Overrun();
  }
};

// Looks up the next code (at least 15 bits must be in the buffer), drops its bits (with its
// extra bits) and returns its entry; `before` receives the buffer as it was after any
// main-table bits of a link, for BasePlusExtra.
template <class Table>
inline std::uint32_t Decode(const Table& table, std::uint64_t& buffer, unsigned& count,
                            std::uint64_t& before) {
  std::uint32_t e = table.entries[buffer & ((1u << Table::kMainBits) - 1)];
  if (e & kLink) {
    buffer >>= Table::kMainBits;
    count -= Table::kMainBits;
    e = table.entries[EntryValue(e) + (buffer & ((1u << Table::kSubBits) - 1))];
  }
  before = buffer;
  buffer >>= DropBits(e);
  count -= DropBits(e);
  return e;
}

// ---------------------------------------------------------------------------------------
// Output.
//
// Three ways to hold the output: one growing block (the whole output is returned), the
// caller's fixed buffer, and after that buffer is full a sliding window that keeps the
// last 32 KiB, the furthest a distance reaches. Bytes that leave the buffer or the window
// are added to the running Adler-32 first.

constexpr std::size_t kWindow = 32768;
constexpr std::size_t kWindowRoom = 256 * 1024;
// Free bytes the fast decoding loop needs: one longest copy, with the up to 15 bytes that
// the word-wise copies write beyond its end.
constexpr std::size_t kFastRoom = 258 + 16;

enum class Room { Enough, Some, NoMemory };

class Output {
 public:
  enum class Mode { Growing, Fixed, Window, Stream };

  Output(Mode mode, bool sumAdler) : mode_(mode), sumAdler_(sumAdler) {}

  void UseFixed(std::uint8_t* data, std::size_t size) {
    base = data;
    limit = size;
  }

  // Stream mode: a buffer of `size` bytes to start with, grown to `fullSize` (at least
  // kWindow + the sink's largest piece + kFastRoom) if the output outgrows it. The caller's
  // `local` buffer of `localSize` bytes serves when it is large enough.
  Room UseSink(InflateSink* sink, std::size_t size, std::size_t fullSize, std::uint8_t* local,
               std::size_t localSize) {
    sink_ = sink;
    fullSize_ = fullSize;
    if (size <= localSize) {
      base = local;
      limit = localSize;
      return Room::Enough;
    }
    block_.reset(new (std::nothrow) std::uint8_t[size]);
    if (!block_) return Room::NoMemory;
    base = block_.get();
    limit = size;
    return Room::Enough;
  }

  // Stream mode: offers the sink the bytes it has not taken.
  void Offer() { taken_ += sink_->Take(base + taken_, pos - taken_); }

  std::uint8_t* base = nullptr;
  std::size_t pos = 0;
  std::size_t limit = 0;
  std::uint64_t dropped = 0;  // bytes produced before base[0]

  std::uint64_t Total() const { return dropped + pos; }

  // Makes room for the fast loop where that costs nothing: grows a growing block and
  // moves the window, but leaves a fixed buffer (when it is full, the window is only set up
  // once a byte really has to go past it).
  Room Prepare() {
    if (limit - pos >= kFastRoom || mode_ == Mode::Fixed) return Room::Enough;
    return MakeRoom(kFastRoom);
  }

  // Tries to make `want` bytes free after pos. Some: fewer (but at least one) are free.
  Room MakeRoom(std::size_t want) {
    if (limit - pos >= want) return Room::Enough;
    switch (mode_) {
      case Mode::Growing:
        return Grow(want);
      case Mode::Fixed:
        if (limit > pos) return Room::Some;
        return EnterWindow(want);
      case Mode::Window:
        Slide();
        return limit - pos >= want ? Room::Enough : Room::Some;
      case Mode::Stream:
        return Flush(want);
    }
    return Room::NoMemory;
  }

  void SumUpTo(std::size_t end) {
    if (sumAdler_ && end > summed_) {
      adler_ = Adler32Update(adler_, base + summed_, end - summed_);
      summed_ = end;
    }
  }

  std::uint32_t FinalAdler() {
    SumUpTo(pos);
    return adler_;
  }

  // Growing mode: hands the block over.
  std::unique_ptr<std::uint8_t[]> TakeBlock() { return std::move(block_); }

 private:
  Room Grow(std::size_t want) {
    std::size_t capacity = limit < 4096 ? 4096 : limit;
    while (capacity - pos < want) {
      if (capacity > static_cast<std::size_t>(-1) / 2) return Room::NoMemory;
      capacity *= 2;
    }
    std::unique_ptr<std::uint8_t[]> bigger(new (std::nothrow) std::uint8_t[capacity]);
    if (!bigger) return Room::NoMemory;
    if (pos > 0) std::memcpy(bigger.get(), base, pos);
    block_ = std::move(bigger);
    base = block_.get();
    limit = capacity;
    return Room::Enough;
  }

  // Forgets the first n bytes of base (after they are summed).
  void Forget(std::size_t n) {
    if (sumAdler_) {
      if (summed_ < n) SumUpTo(n);
      summed_ -= n;
    }
    dropped += n;
  }

  Room EnterWindow(std::size_t want) {
    std::unique_ptr<std::uint8_t[]> window(new (std::nothrow) std::uint8_t[kWindow + kWindowRoom]);
    if (!window) return Room::NoMemory;
    const std::size_t keep = pos < kWindow ? pos : kWindow;
    Forget(pos - keep);
    if (keep > 0) std::memcpy(window.get(), base + pos - keep, keep);
    block_ = std::move(window);
    base = block_.get();
    pos = keep;
    limit = kWindow + kWindowRoom;
    mode_ = Mode::Window;
    return limit - pos >= want ? Room::Enough : Room::Some;
  }

  // Offers the sink what it has not taken, then forgets what is neither within a
  // distance's reach nor still waiting for the sink.
  Room Flush(std::size_t want) {
    Offer();
    std::size_t forget = pos > kWindow ? pos - kWindow : 0;
    if (taken_ < forget) forget = taken_;
    if (forget > 0) {
      Forget(forget);
      std::memmove(base, base + forget, pos - forget);
      pos -= forget;
      taken_ -= forget;
    }
    if (limit - pos >= want) return Room::Enough;
    if (limit < fullSize_) {
      std::unique_ptr<std::uint8_t[]> bigger(new (std::nothrow) std::uint8_t[fullSize_]);
      if (!bigger) return Room::NoMemory;
      std::memcpy(bigger.get(), base, pos);
      block_ = std::move(bigger);
      base = block_.get();
      limit = fullSize_;
      if (limit - pos >= want) return Room::Enough;
    }
    return limit > pos ? Room::Some : Room::NoMemory;  // the full size is never too small
  }

  void Slide() {
    if (pos <= kWindow) return;
    const std::size_t n = pos - kWindow;
    Forget(n);
    std::memmove(base, base + n, kWindow);
    pos = kWindow;
  }

  Mode mode_;
  bool sumAdler_;
  InflateSink* sink_ = nullptr;
  std::size_t taken_ = 0;  // stream mode: base[0, taken_) has been taken by the sink
  std::size_t fullSize_ = 0;
  std::unique_ptr<std::uint8_t[]> block_;
  std::uint32_t adler_ = 1;
  std::size_t summed_ = 0;  // base[0, summed_) is in adler_
};

// ---------------------------------------------------------------------------------------
// Copies.

inline void Copy8(std::uint8_t* to, const std::uint8_t* from) {
  std::memcpy(to, from, 8);
}
inline void Copy16(std::uint8_t* to, const std::uint8_t* from) {
  std::memcpy(to, from, 16);
}

// Copies length bytes from distance bytes back, forward, so that a distance shorter than
// the length repeats the last distance bytes. May write up to 15 bytes past the end.
inline void CopyMatch(std::uint8_t* to, std::size_t distance, unsigned length) {
  const std::uint8_t* from = to - distance;
  std::uint8_t* const stop = to + length;
  if (distance >= 16) {
    do {
      Copy16(to, from);
      to += 16;
      from += 16;
    } while (to < stop);
  } else if (distance >= 8) {
    do {
      Copy8(to, from);
      to += 8;
      from += 8;
    } while (to < stop);
  } else if (distance == 1) {
    std::memset(to, *from, length);
  } else {
    // The output repeats with period `distance`: make its first eight bytes one at a time,
    // then store that word at every multiple of the period that is at most 8.
    for (int i = 0; i < 8; ++i)
      to[i] = from[i];
    const std::size_t step = distance * (8 / distance);
    for (std::uint8_t* p = to + step; p < stop; p += step)
      Copy8(p, to);
  }
}

// ---------------------------------------------------------------------------------------
// The decoder.

constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

// The tables of a block with dynamic codes.
struct Tables {
  LiteralLengthTable literals;
  DistanceTable distances;
  CodeLengthTable codeLengths;
};

// The fixed codes' tables (literal pairs joined), made once for the process: small
// streams are often a single fixed block, for which building the tables would cost more
// than decoding it.
struct FixedTables {
  LiteralLengthTable literals;
  DistanceTable distances;
};

const FixedTables& Fixed() {
  static const FixedTables* const tables = [] {
    static FixedTables t;
    std::uint8_t lengths[288];
    for (unsigned s = 0; s < 144; ++s)
      lengths[s] = 8;
    for (unsigned s = 144; s < 256; ++s)
      lengths[s] = 9;
    for (unsigned s = 256; s < 280; ++s)
      lengths[s] = 7;
    for (unsigned s = 280; s < 288; ++s)
      lengths[s] = 8;
    BuildTable(t.literals, lengths, 288, kLiteralLengthMeanings.data());
    JoinLiteralPairs(t.literals);
    for (unsigned s = 0; s < 32; ++s)
      lengths[s] = 5;
    BuildTable(t.distances, lengths, 32, kDistanceMeanings.data());
    return &t;
  }();
  return *tables;
}

enum class Step { Continue, EndOfBlock, Fail, NoMemory };

// Joining literal pairs costs a pass over the main table; it pays off only when a fair
// amount of data may follow (a guess from the input left).
constexpr std::uint64_t kPairsWorthIt = 16384;

class Inflater {
 public:
  Inflater(BitReader& bits, Output& out) : bits_(bits), out_(out) {}

  InflateError Run() {
    for (;;) {
      std::uint32_t final = 0, type = 0;
      if (!bits_.Take(1, final) || !bits_.Take(2, type)) return InflateError::BadDeflateData;
      InflateError r = InflateError::None;
      switch (type) {
        case 0:
          r = Stored();
          break;
        case 1:
          literals_ = &Fixed().literals;
          distances_ = &Fixed().distances;
          r = Codes();
          break;
        case 2:
          r = DynamicHeader();
          if (r == InflateError::None) r = Codes();
          break;
        default:
          return InflateError::BadDeflateData;  // block type 3
      }
      if (r != InflateError::None) return r;
      out_.SumUpTo(out_.pos);
      if (final) return InflateError::None;
    }
  }

 private:
  // A stored block: the rest of the current byte is dropped; LEN and NLEN (16 bits each,
  // little-endian) follow, LEN must be the complement of NLEN, then LEN bytes are copied.
  InflateError Stored() {
    bits_.Drop(bits_.count & 7u);
    std::uint32_t len = 0, nlen = 0;
    if (!bits_.Take(16, len) || !bits_.Take(16, nlen)) return InflateError::BadDeflateData;
    if (len != (~nlen & 0xFFFFu)) return InflateError::BadDeflateData;
    std::size_t left = len;
    // The whole bytes still in the bit buffer come first, then the input itself.
    while (left > 0 && bits_.count >= 8 * (bits_.padding + 1)) {
      if (!Put(static_cast<std::uint8_t>(bits_.buffer))) return InflateError::OutOfMemory;
      bits_.Drop(8);
      --left;
    }
    if (left == 0) return InflateError::None;
    if (bits_.padding > 0) return InflateError::BadDeflateData;  // the input ended
    bits_.buffer = 0;  // it held only bytes about to be copied
    while (left > 0) {
      if (bits_.in == bits_.end && !bits_.NextPiece()) return InflateError::BadDeflateData;
      if (out_.MakeRoom(left) == Room::NoMemory) return InflateError::OutOfMemory;
      std::size_t n = out_.limit - out_.pos;
      if (n > left) n = left;
      const auto available = static_cast<std::size_t>(bits_.end - bits_.in);
      if (n > available) n = available;
      std::memcpy(out_.base + out_.pos, bits_.in, n);
      out_.pos += n;
      bits_.in += n;
      left -= n;
    }
    return InflateError::None;
  }

  // Reads `total` code lengths with the code-length code into lengths; false for data that
  // does not give them. The bit buffer is kept in locals while it runs: stores of the length
  // bytes could otherwise alias the reader's fields, and every step would wait on memory.
  // A step takes at most 14 bits (a 7-bit code and 7 extra bits), so the buffer is refilled
  // only below that.
  bool CodeLengths(const CodeLengthTable& table, std::uint8_t* lengths, unsigned total) {
    std::uint64_t buffer = bits_.buffer;
    unsigned count = bits_.count;
    const std::uint8_t* in = bits_.in;
    unsigned paddingBits = 8u * bits_.padding;
    const auto store = [&] {
      bits_.buffer = buffer;
      bits_.count = count;
      bits_.in = in;
    };
    const auto take = [&](unsigned n) {
      const auto v = static_cast<unsigned>(buffer & ((std::uint64_t{1} << n) - 1));
      buffer >>= n;
      count -= n;
      return v;
    };
    unsigned n = 0;
    while (n < total) {
      if (count < 14) {
        if (bits_.end - in >= 8) {
          buffer |= Load64(in) << count;
          in += (63 - count) >> 3;
          count |= 56;
        } else {
          store();
          bits_.Refill();
          buffer = bits_.buffer;
          count = bits_.count;
          in = bits_.in;
          paddingBits = 8u * bits_.padding;
        }
      }
      const std::uint32_t e = table.entries[buffer & ((1u << CodeLengthTable::kMainBits) - 1)];
      buffer >>= DropBits(e);
      count -= DropBits(e);
      if (count < paddingBits || (e & kInvalid)) return false;
      const unsigned symbol = EntryValue(e);
      if (symbol < 16) {
        lengths[n++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t value = 0;
      unsigned repeat = 0;
      if (symbol == 16) {
        if (n == 0) return false;
        value = lengths[n - 1];
        repeat = 3 + take(2);
      } else if (symbol == 17) {
        repeat = 3 + take(3);
      } else {
        repeat = 11 + take(7);
      }
      if (count < paddingBits || n + repeat > total) return false;
      std::memset(lengths + n, value, repeat);
      n += repeat;
    }
    store();
    return true;
  }

  // HLIT (5 bits + 257, up to 288), HDIST (5 bits + 1, up to 32), HCLEN (4 bits + 4) and the
  // code-length code lengths in their fixed order; then HLIT + HDIST lengths, where 16
  // repeats the previous length 3-6 times, 17 gives 3-10 zeros and 18 gives 11-138 zeros.
  // Repeats may run from the literal/length lengths into the distance lengths; a 16 with
  // no previous length, or a repeat past the end of the list, fails.
  InflateError DynamicHeader() {
    std::uint32_t hlit = 0, hdist = 0, hclen = 0;
    if (!bits_.Take(5, hlit) || !bits_.Take(5, hdist) || !bits_.Take(4, hclen)) {
      return InflateError::BadDeflateData;
    }
    hlit += 257;
    hdist += 1;
    hclen += 4;
    std::uint8_t codeLengthLengths[19] = {};
    for (unsigned i = 0; i < hclen; ++i) {
      std::uint32_t v = 0;
      if (!bits_.Take(3, v)) return InflateError::BadDeflateData;
      codeLengthLengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(v);
    }
    Tables& tables = tables_;
    BuildTable(tables.codeLengths, codeLengthLengths, 19, kCodeLengthMeanings.data());

    std::uint8_t lengths[288 + 32];
    const unsigned total = hlit + hdist;
    if (!CodeLengths(tables.codeLengths, lengths, total)) return InflateError::BadDeflateData;
    BuildTable(tables.literals, lengths, hlit, kLiteralLengthMeanings.data());
    if (bits_.Left() >= kPairsWorthIt) JoinLiteralPairs(tables.literals);
    BuildTable(tables.distances, lengths + hlit, hdist, kDistanceMeanings.data());
    literals_ = &tables.literals;
    distances_ = &tables.distances;
    return InflateError::None;
  }

  // The data of a block with fixed or dynamic codes, up to its end-of-block symbol.
  InflateError Codes() {
    for (;;) {
      if (out_.Prepare() == Room::NoMemory) return InflateError::OutOfMemory;
      Step s = FastLoop();
      if (s == Step::Continue) s = SlowStep();
      switch (s) {
        case Step::Continue:
          break;
        case Step::EndOfBlock:
          return InflateError::None;
        case Step::Fail:
          return InflateError::BadDeflateData;
        case Step::NoMemory:
          return InflateError::OutOfMemory;
      }
    }
  }

  // Decodes while at least 16 input bytes and kFastRoom output bytes are left, so that no
  // step can run out of either: a step refills at most twice, taking at most 7 bytes each
  // time. Returns Continue when one of them runs low.
  //
  // At the top of the loop the buffer holds at least 56 bits and e is the main-table entry
  // of the next code, looked up early so that the lookup overlaps the previous copy.
  Step FastLoop() {
    constexpr unsigned kLitBits = LiteralLengthTable::kMainBits;
    constexpr unsigned kLitMask = (1u << kLitBits) - 1;
    constexpr unsigned kDistBits = DistanceTable::kMainBits;
    constexpr unsigned kDistMask = (1u << kDistBits) - 1;
    const std::uint32_t* const lit = literals_->entries;
    const std::uint32_t* const dist = distances_->entries;
    const std::uint8_t* in = bits_.in;
    if (bits_.end - in < 16 || out_.limit - out_.pos < kFastRoom) return Step::Continue;
    const std::uint8_t* const inLast = bits_.end - 16;
    std::uint64_t buffer = bits_.buffer;
    unsigned count = bits_.count;
    std::uint8_t* const base = out_.base;
    std::uint8_t* out = base + out_.pos;
    std::uint8_t* const outLast = base + (out_.limit - kFastRoom);
    const std::uint64_t dropped = out_.dropped;
    Step result = Step::Continue;

    const auto refill = [&] {
      buffer |= Load64(in) << count;
      in += (63 - count) >> 3;
      count |= 56;
    };
    const auto drop = [&](unsigned n) {
      buffer >>= n;
      count -= n;
    };
    const auto literals = [&](std::uint32_t e) {
      drop(DropBits(e));
      out[0] = FirstLiteral(e);
      out[1] = SecondLiteral(e);  // a byte past the output unless the entry holds two
      out += LiteralCount(e);
    };

    refill();
    std::uint32_t e = lit[buffer & kLitMask];
    while (in <= inLast && out <= outLast) {
      // Literal entries of the main table take at most 11 bits each: three of them leave
      // at least 23 bits, enough to look up the next code.
      if (e & kLiteral) {
        literals(e);
        e = lit[buffer & kLitMask];
        if (e & kLiteral) {
          literals(e);
          e = lit[buffer & kLitMask];
          if (e & kLiteral) {
            literals(e);
            refill();
            e = lit[buffer & kLitMask];
            continue;
          }
        }
        refill();  // the lookup's bits are still at the bottom of the buffer
      }
      if (e & kLink) {
        drop(kLitBits);
        e = lit[EntryValue(e) + (buffer & ((1u << LiteralLengthTable::kSubBits) - 1))];
      }
      std::uint64_t before = buffer;
      drop(DropBits(e));
      if (e & kLiteral) {
        *out++ = FirstLiteral(e);  // a code longer than the main table: one literal
        refill();
        e = lit[buffer & kLitMask];
        continue;
      }
      if (e & (kEndOfBlock | kInvalid)) {
        result = (e & kEndOfBlock) ? Step::EndOfBlock : Step::Fail;
        break;
      }
      // A length (at most 20 bits with its extra bits), then a distance (at most 28).
      const unsigned length = BasePlusExtra(e, before);
      std::uint32_t d = dist[buffer & kDistMask];
      if (d & kLink) {
        drop(kDistBits);
        d = dist[EntryValue(d) + (buffer & ((1u << DistanceTable::kSubBits) - 1))];
      }
      before = buffer;
      drop(DropBits(d));
      if (d & kInvalid) {
        result = Step::Fail;
        break;
      }
      const std::size_t distance = BasePlusExtra(d, before);
      if (distance > dropped + static_cast<std::size_t>(out - base)) {
        result = Step::Fail;  // refers back past the start of the output
        break;
      }
      refill();
      e = lit[buffer & kLitMask];
      CopyMatch(out, distance, length);
      out += length;
    }
    bits_.in = in;
    bits_.buffer = buffer;
    bits_.count = count;
    out_.pos = static_cast<std::size_t>(out - base);
    return result;
  }

  bool Put(std::uint8_t byte) {
    if (out_.pos == out_.limit && out_.MakeRoom(1) == Room::NoMemory) return false;
    out_.base[out_.pos++] = byte;
    return true;
  }

  // One symbol, checking everything: used near the end of the input and of a fixed output
  // buffer. The longest step takes 48 bits, so one refill covers it.
  Step SlowStep() {
    bits_.Refill();
    std::uint64_t before = 0;
    const std::uint32_t e = Decode(*literals_, bits_.buffer, bits_.count, before);
    if (e & kLiteral) {
      if (bits_.Overrun()) return Step::Fail;
      if (!Put(FirstLiteral(e))) return Step::NoMemory;
      if ((e & kSecondLiteral) && !Put(SecondLiteral(e))) return Step::NoMemory;
      return Step::Continue;
    }
    if (e & (kEndOfBlock | kInvalid)) {
      return (e & kEndOfBlock) && !bits_.Overrun() ? Step::EndOfBlock : Step::Fail;
    }
    const unsigned length = BasePlusExtra(e, before);
    const std::uint32_t d = Decode(*distances_, bits_.buffer, bits_.count, before);
    if (d & kInvalid) return Step::Fail;
    const std::size_t distance = BasePlusExtra(d, before);
    if (bits_.Overrun() || distance > out_.Total()) return Step::Fail;
    // Word-wise when there is room for the copy and what CopyMatch writes past it (the
    // distance then lies within the buffer, as in the fast loop), else byte by byte.
    if (out_.MakeRoom(std::size_t{length} + 16) == Room::Enough) {
      CopyMatch(out_.base + out_.pos, distance, length);
      out_.pos += length;
      return Step::Continue;
    }
    for (unsigned i = 0; i < length; ++i) {
      if (out_.pos == out_.limit && out_.MakeRoom(1) == Room::NoMemory) return Step::NoMemory;
      out_.base[out_.pos] = out_.base[out_.pos - distance];
      ++out_.pos;
    }
    return Step::Continue;
  }

  BitReader& bits_;
  Output& out_;
  Tables tables_;  // left unset until a dynamic block fills them
  const LiteralLengthTable* literals_ = nullptr;
  const DistanceTable* distances_ = nullptr;
};

// The zlib wrapper: CMF (method in the low four bits, 8 = deflate; window in the high four,
// at most 7 = 32 KiB) and FLG (bit 5 a preset dictionary; CMF * 256 + FLG a multiple of 31),
// the deflate data, and the Adler-32 of the output in the last four bytes, big-endian,
// wherever the final block ends. Raw data is deflate data only.
InflateError Inflate(InflateInput& input, std::uint64_t length, bool zlibWrapped, Output& out) {
  Source source(input, length);
  if (zlibWrapped) {
    std::uint8_t header[2];
    if (length < 6 || !source.Read(header, 2)) return InflateError::BadZlibHeader;
    const unsigned cmf = header[0];
    const unsigned flg = header[1];
    if ((cmf * 256 + flg) % 31 != 0 || (cmf & 15u) != 8 || (cmf >> 4) > 7 || (flg & 0x20u)) {
      return InflateError::BadZlibHeader;
    }
    source.StopAt(length - 4);
  } else {
    source.StopAt(length);
  }
  BitReader bits{nullptr, nullptr, &source};
  const InflateError r = Inflater(bits, out).Run();
  if (r != InflateError::None) return r;
  if (zlibWrapped && kCheckAdler) {
    std::uint8_t t[4];
    if (!source.ReadLast(t, 4)) return InflateError::BadDeflateData;  // input shorter than said
    const std::uint32_t expected = (static_cast<std::uint32_t>(t[0]) << 24) |
                                   (static_cast<std::uint32_t>(t[1]) << 16) |
                                   (static_cast<std::uint32_t>(t[2]) << 8) | t[3];
    if (out.FinalAdler() != expected) return InflateError::AdlerMismatch;
  }
  return InflateError::None;
}

InflateError Inflate(std::span<const std::uint8_t> input, bool zlibWrapped, Output& out) {
  WholeInput whole(input);
  return Inflate(whole, input.size(), zlibWrapped, out);
}

}  // namespace

const char* InflateErrorText(InflateError error) {
  switch (error) {
    case InflateError::None:
      return "no error";
    case InflateError::BadZlibHeader:
      return "bad zlib header";
    case InflateError::BadDeflateData:
      return "damaged deflate data";
    case InflateError::AdlerMismatch:
      return "Adler-32 mismatch";
    case InflateError::OutOfMemory:
      return "out of memory";
  }
  return "unknown inflate error";
}

InflateError InflateBufferDetailed(std::span<const std::uint8_t> input, bool zlibWrapped,
                                   std::unique_ptr<std::uint8_t[]>& output,
                                   std::size_t& outputLength) {
  output.reset();
  outputLength = 0;
  Output out(Output::Mode::Growing, zlibWrapped && kCheckAdler);
  const InflateError r = Inflate(input, zlibWrapped, out);
  if (r != InflateError::None) return r;
  const std::size_t length = out.pos;
  if (length == 0) return InflateError::None;
  std::unique_ptr<std::uint8_t[]> block = out.TakeBlock();
  if (out.limit != length) {
    // Hand over a block of exactly the output's size when one can be had.
    std::unique_ptr<std::uint8_t[]> exact(new (std::nothrow) std::uint8_t[length]);
    if (exact) {
      std::memcpy(exact.get(), block.get(), length);
      block = std::move(exact);
    }
  }
  output = std::move(block);
  outputLength = length;
  return InflateError::None;
}

bool InflateBuffer(const std::uint8_t* input, std::uint32_t inputLength, bool zlibWrapped,
                   std::unique_ptr<std::uint8_t[]>& output, std::size_t& outputLength) {
  if (input == nullptr && inputLength != 0) {
    output.reset();
    outputLength = 0;
    return false;
  }
  return InflateBufferDetailed(std::span<const std::uint8_t>(input, inputLength), zlibWrapped,
                               output, outputLength) == InflateError::None;
}

InflateError InflateToSink(InflateInput& input, std::uint64_t inputLength, bool zlibWrapped,
                           InflateSink& sink, std::size_t largestPiece, std::size_t expectedLength,
                           std::uint64_t& totalLength) {
  return InflateToSink(input, inputLength, zlibWrapped, sink, largestPiece, expectedLength,
                       256 * 1024, totalLength);
}

InflateError InflateToSink(InflateInput& input, std::uint64_t inputLength, bool zlibWrapped,
                           InflateSink& sink, std::size_t largestPiece, std::size_t expectedLength,
                           std::size_t step, std::uint64_t& totalLength) {
  totalLength = 0;
  const std::size_t kStreamRoom = std::max<std::size_t>(step, kFastRoom * 4);
  if (largestPiece > static_cast<std::size_t>(-1) / 2 - kWindow - kStreamRoom) {
    return InflateError::OutOfMemory;
  }
  const std::size_t fullSize = kWindow + largestPiece + kStreamRoom;
  const std::size_t size =
      expectedLength < fullSize - 2 * kFastRoom ? expectedLength + 2 * kFastRoom : fullSize;
  Output out(Output::Mode::Stream, zlibWrapped && kCheckAdler);
  // Small outputs (icons) need no allocation at all.
  std::uint8_t local[16384];
  if (out.UseSink(&sink, size, fullSize, local, sizeof local) == Room::NoMemory) {
    return InflateError::OutOfMemory;
  }
  const InflateError r = Inflate(input, inputLength, zlibWrapped, out);
  if (r != InflateError::None) return r;
  out.Offer();
  totalLength = out.Total();
  return InflateError::None;
}

InflateError InflateToSink(std::span<const std::uint8_t> input, bool zlibWrapped, InflateSink& sink,
                           std::size_t largestPiece, std::size_t expectedLength,
                           std::uint64_t& totalLength) {
  WholeInput whole(input);
  return InflateToSink(whole, input.size(), zlibWrapped, sink, largestPiece, expectedLength,
                       totalLength);
}

InflateError InflateInto(std::span<const std::uint8_t> input, bool zlibWrapped,
                         std::span<std::uint8_t> dest, std::uint64_t& totalLength) {
  totalLength = 0;
  Output out(Output::Mode::Fixed, zlibWrapped && kCheckAdler);
  out.UseFixed(dest.data(), dest.size());
  const InflateError r = Inflate(input, zlibWrapped, out);
  if (r == InflateError::None) totalLength = out.Total();
  return r;
}

}  // namespace pixvue
