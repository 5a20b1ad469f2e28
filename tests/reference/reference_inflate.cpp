// The inflater as the plain algorithm: a bit buffer holding the rest of the current byte,
// canonical code tables of counts and symbols walked one bit at a time, an output block
// that grows by doubling from 4096 bytes.
#include <cstring>
#include <memory>
#include <new>

#include "tests/reference/reference_png.h"

namespace pixvue::reference {
namespace {

#if defined(PIXVUE_FUZZ_SKIP_CHECKSUMS)
constexpr bool kCheckAdler = false;
#else
constexpr bool kCheckAdler = true;
#endif

struct HuffmanTable {
  std::uint16_t counts[16];
  std::uint16_t symbols[288];
};

// counts[L] = symbols with a code of L bits (counts[0] forced to 0); symbols in canonical
// order: by length, then by symbol value.
void Build(HuffmanTable& t, const std::uint8_t* lengths, unsigned n) {
  std::memset(&t, 0, sizeof t);
  for (unsigned s = 0; s < n; ++s)
    ++t.counts[lengths[s]];
  // Length 0 marks an unused symbol; counting those would shift the start positions in next.
  t.counts[0] = 0;
  std::uint16_t next[16];
  next[0] = 0;
  // next[l] is where the symbols of length l begin. Lengths 2, 1, 3, 3 give starts 0, 1, 2 for
  // lengths 1, 2, 3, and symbols becomes 1, 0, 2, 3.
  for (unsigned l = 1; l < 16; ++l)
    next[l] = next[l - 1] + t.counts[l - 1];
  for (unsigned s = 0; s < n; ++s) {
    if (lengths[s] != 0) t.symbols[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
  }
}

// Working data of one Inflate call. Input from cursor up to end is unread; bitBuffer holds the
// bitsLeft unread bits of the byte before cursor. Dynamic blocks rebuild literals and distances;
// the fixed tables are built once per call.
struct State {
  const std::uint8_t* input;
  std::size_t cursor;
  std::size_t end;
  unsigned bitBuffer = 0;
  unsigned bitsLeft = 0;
  std::vector<std::uint8_t>* out;
  std::uint8_t lengthExtra[30], distanceExtra[30];
  std::uint16_t lengthBase[30], distanceBase[30];
  HuffmanTable fixedLiterals, fixedDistances, literals, distances;
};

// Takes the lowest bit first and fetches a byte only when the buffer is empty, so at most 7 bits
// are left between calls; Stored depends on that.
bool Bit(State& s, unsigned& bit) {
  if (s.bitsLeft == 0) {
    if (s.cursor >= s.end) return false;
    s.bitBuffer = s.input[s.cursor++];
    s.bitsLeft = 8;
  }
  bit = s.bitBuffer & 1u;
  s.bitBuffer >>= 1;
  --s.bitsLeft;
  return true;
}

// The first bit read is the lowest: bits 1, 0, 1, 1 give 13. With n = 0 it reads nothing and
// yields 0.
bool Bits(State& s, unsigned n, unsigned& value) {
  value = 0;
  for (unsigned i = 0; i < n; ++i) {
    unsigned bit = 0;
    if (!Bit(s, bit)) return false;
    value |= bit << i;
  }
  return true;
}

// Code bits come highest first, unlike in Bits. At each length, code is the offset from that
// length's first code and index the position of its first symbol. With lengths 2, 1, 3, 3, bits 1,
// 1, 0 end at code 0 and index 2, which is symbol 2. False when 15 bits match nothing, as with an
// empty table.
bool Decode(State& s, const HuffmanTable& t, unsigned& symbol) {
  int code = 0;
  int index = 0;
  for (unsigned l = 1; l <= 15; ++l) {
    unsigned bit = 0;
    if (!Bit(s, bit)) return false;
    code = code * 2 + static_cast<int>(bit);
    if (code < t.counts[l]) {
      symbol = t.symbols[index + code];
      return true;
    }
    code -= t.counts[l];
    index += t.counts[l];
  }
  return false;
}

// Each base is the previous one plus the 2^extra values that one spans. For lengths (step 4, first
// 3), entry 8 has base 11 and 1 extra bit, so entry 9 starts at 13.
void MakeBases(unsigned step, unsigned first, std::uint8_t* extra, std::uint16_t* base) {
  unsigned b = first;
  for (unsigned i = 0; i < 30; ++i) {
    extra[i] = static_cast<std::uint8_t>(i < step ? 0 : (i - step) / step);
    base[i] = static_cast<std::uint16_t>(b);
    b += 1u << extra[i];
  }
}

bool Stored(State& s) {
  // A stored block's length field starts on a byte boundary, so the rest of the current byte is
  // dropped.
  s.bitBuffer = 0;
  s.bitsLeft = 0;
  if (s.cursor + 4 > s.end) return false;
  const unsigned len = s.input[s.cursor] | (s.input[s.cursor + 1] << 8);
  const unsigned nlen = s.input[s.cursor + 2] | (s.input[s.cursor + 3] << 8);
  if (len != (~nlen & 0xFFFFu)) return false;
  s.cursor += 4;
  if (s.cursor + len > s.end) return false;
  s.out->insert(s.out->end(), s.input + s.cursor, s.input + s.cursor + len);
  s.cursor += len;
  return true;
}

// Appends to the output until symbol 256 ends the block. Matches may reach back into earlier
// blocks, as out spans the whole call.
bool Codes(State& s, const HuffmanTable& literals, const HuffmanTable& distances) {
  std::vector<std::uint8_t>& out = *s.out;
  while (s.cursor < s.end || s.bitsLeft > 0) {
    unsigned symbol = 0;
    if (!Decode(s, literals, symbol)) return false;
    if (symbol < 256) {
      out.push_back(static_cast<std::uint8_t>(symbol));
    } else if (symbol == 256) {
      return true;
    } else if (symbol <= 285) {
      unsigned extra = 0;
      if (!Bits(s, s.lengthExtra[symbol - 257], extra)) return false;
      const unsigned length = s.lengthBase[symbol - 257] + extra;
      unsigned d = 0;
      if (!Decode(s, distances, d)) return false;
      if (d >= 30) return false;
      if (!Bits(s, s.distanceExtra[d], extra)) return false;
      const std::size_t distance = s.distanceBase[d] + extra;
      if (distance > out.size()) return false;
      // Byte by byte, because source and target may overlap: distance 1 with length 5 repeats the
      // last byte five times. Each push moves the source along.
      for (unsigned i = 0; i < length; ++i)
        out.push_back(out[out.size() - distance]);
    } else {
      return false;
    }
  }
  return false;  // the input ended before the end of the block
}

bool Dynamic(State& s) {
  static const std::uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
  unsigned hlit = 0, hdist = 0, hclen = 0;
  if (!Bits(s, 5, hlit) || !Bits(s, 5, hdist) || !Bits(s, 4, hclen)) return false;
  hlit += 257;
  hdist += 1;
  hclen += 4;
  std::uint8_t codeLengths[19] = {};
  for (unsigned i = 0; i < hclen; ++i) {
    unsigned v = 0;
    if (!Bits(s, 3, v)) return false;
    codeLengths[kOrder[i]] = static_cast<std::uint8_t>(v);
  }
  HuffmanTable lengthCode;
  Build(lengthCode, codeLengths, 19);
  // hlit is at most 288 and hdist at most 32, so 320 entries suffice.
  std::uint8_t lengths[320];
  unsigned n = 0;
  // Both sets of lengths form one sequence, so a repeat may run from the literals into the
  // distances.
  const unsigned total = hlit + hdist;
  while (n < total) {
    unsigned symbol = 0;
    if (!Decode(s, lengthCode, symbol)) return false;
    if (symbol < 16) {
      lengths[n++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    unsigned v = 0, repeat = 0;
    std::uint8_t value = 0;
    if (symbol == 16) {
      if (n == 0) return false;
      if (!Bits(s, 2, v)) return false;
      value = lengths[n - 1];
      repeat = 3 + v;
    } else if (symbol == 17) {
      if (!Bits(s, 3, v)) return false;
      repeat = 3 + v;
    } else {
      if (!Bits(s, 7, v)) return false;
      repeat = 11 + v;
    }
    // Checked before writing, which keeps n within total.
    if (n + repeat > total) return false;
    while (repeat-- > 0)
      lengths[n++] = value;
  }
  Build(s.literals, lengths, hlit);
  Build(s.distances, lengths + hlit, hdist);
  return Codes(s, s.literals, s.distances);
}

// Runs blocks until one marked final succeeds. Type 3 matches no branch, so ok stays false.
bool Run(State& s) {
  for (;;) {
    unsigned final = 0, type = 0;
    if (!Bit(s, final) || !Bits(s, 2, type)) return false;
    bool ok = false;
    if (type == 0) {
      ok = Stored(s);
    } else if (type == 1) {
      ok = Codes(s, s.fixedLiterals, s.fixedDistances);
    } else if (type == 2) {
      ok = Dynamic(s);
    }
    if (!ok) return false;
    if (final) return true;
  }
}

}  // namespace

// Takes two table steps of four bits for each byte, low half first. Empty input gives 0.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t length) {
  static const std::uint32_t kTable[16] = {0x00000000, 0x1DB71064, 0x3B6E20C8, 0x26D930AC,
                                           0x76DC4190, 0x6B6B51F4, 0x4DB26158, 0x5005713C,
                                           0xEDB88320, 0xF00F9344, 0xD6D6A3E8, 0xCB61B38C,
                                           0x9B64C2B0, 0x86D3D2D4, 0xA00AE278, 0xBDBDF21C};
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    crc = (crc >> 4) ^ kTable[crc & 15u];
    crc = (crc >> 4) ^ kTable[crc & 15u];
  }
  return ~crc;
}

std::uint32_t Adler32(const std::uint8_t* data, std::size_t length) {
  std::uint32_t s1 = 1, s2 = 0;
  while (length > 0) {
    // 5552 bytes is the longest run for which s2 cannot overflow 32 bits before the modulo, even
    // if every byte is 255.
    const std::size_t run = length < 5552 ? length : 5552;
    for (std::size_t i = 0; i < run; ++i) {
      s1 += data[i];
      s2 += s1;
    }
    s1 %= 65521;
    s2 %= 65521;
    data += run;
    length -= run;
  }
  return s2 * 65536u + s1;
}

// Sets the input bounds and fixed tables, then lets Run append to output. Failure leaves output
// empty, whatever had been decoded.
bool Inflate(const std::uint8_t* input, std::size_t inputLength, bool zlibWrapped,
             std::vector<std::uint8_t>& output) {
  output.clear();
  std::unique_ptr<State> s(new (std::nothrow) State);
  if (!s) return false;
  s->input = input;
  s->out = &output;
  std::uint32_t expected = 0;
  if (zlibWrapped) {
    if (inputLength < 6) return false;
    const unsigned cmf = input[0], flg = input[1];
    // The header 0x78 0x9C passes: 30876 is 996 times 31.
    if ((cmf * 256 + flg) % 31 != 0) return false;
    if ((cmf & 15u) != 8) return false;
    if ((cmf >> 4) > 7) return false;
    if (flg & 0x20u) return false;
    const std::uint8_t* t = input + inputLength - 4;
    expected = (static_cast<std::uint32_t>(t[0]) << 24) | (static_cast<std::uint32_t>(t[1]) << 16) |
               (static_cast<std::uint32_t>(t[2]) << 8) | t[3];
    s->cursor = 2;
    s->end = inputLength - 4;
  } else {
    s->cursor = 0;
    s->end = inputLength;
  }
  MakeBases(4, 3, s->lengthExtra, s->lengthBase);
  // The rule would give entry 28 six extra bits and base 259; deflate fixes it at length 258 with
  // none.
  s->lengthExtra[28] = 0;
  s->lengthBase[28] = 258;
  MakeBases(2, 1, s->distanceExtra, s->distanceBase);
  std::uint8_t lengths[288];
  for (unsigned i = 0; i < 288; ++i)
    lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  Build(s->fixedLiterals, lengths, 288);
  // Symbols 30 and 31 only complete the 5-bit code; Codes refuses them.
  for (unsigned i = 0; i < 32; ++i)
    lengths[i] = 5;
  Build(s->fixedDistances, lengths, 32);

  bool ok = false;
  try {
    ok = Run(*s);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (ok && zlibWrapped && kCheckAdler && Adler32(output.data(), output.size()) != expected) {
    ok = false;
  }
  if (!ok) output.clear();
  return ok;
}

}  // namespace pixvue::reference
