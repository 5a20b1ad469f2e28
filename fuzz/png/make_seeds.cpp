// Writes seed inputs for the PNG fuzz targets into a folder of the build:
//   make_seeds OUT_DIR [PNGSUITE_DIR]
// OUT_DIR/inflate            an options byte, then a raw or zlib stream
// OUT_DIR/decode_png         PNG files of every format and chunk arrangement
// OUT_DIR/against_reference  a selector byte (0 raw, 1 zlib, 2 PNG), then the data
// Streams and files come from the unit tests' builders; with PngSuite present, its files'
// image data and the files themselves are added (to the build folder only).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/png/png_test_support.h"

namespace {

namespace fs = std::filesystem;
using pixvue::testing::Bytes;
namespace t = pixvue::testing;

int gCount = 0;

void Write(const fs::path& dir, const std::string& name, std::uint8_t prefix, const Bytes& body,
           bool withPrefix = true) {
  std::ofstream out(dir / name, std::ios::binary);
  if (withPrefix) out.put(static_cast<char>(prefix));
  out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
  ++gCount;
}

Bytes Sample(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < n) {
    const unsigned kind = rng() % 3;
    if (kind == 0 || out.size() < 4) {
      out.push_back(static_cast<std::uint8_t>(rng()));
    } else if (kind == 1) {
      out.insert(out.end(), rng() % 40, static_cast<std::uint8_t>(rng() % 4));
    } else {
      const std::size_t back = 1 + rng() % out.size();
      for (unsigned k = 3 + rng() % 30; k > 0; --k)
        out.push_back(out[out.size() - back]);
    }
  }
  out.resize(n);
  return out;
}

// Streams that reach the inflater's corners.
std::vector<std::pair<std::string, Bytes>> Streams() {
  std::vector<std::pair<std::string, Bytes>> s;
  const t::BlockKind kinds[] = {t::BlockKind::Stored, t::BlockKind::Fixed, t::BlockKind::Dynamic,
                                t::BlockKind::Mixed};
  for (std::size_t n : {0u, 1u, 20u, 300u, 3000u}) {
    for (auto kind : kinds) {
      s.push_back({"sample" + std::to_string(n) + "_" + std::to_string(static_cast<int>(kind)),
                   t::Deflate(Sample(n, static_cast<std::uint32_t>(n)), kind, 700)});
    }
  }
  {  // a long copy of one byte
    t::BitWriter w;
    t::WriteFixedBlock(w, {t::Literal('a'), t::Copy(258, 1), t::Copy(100, 3)}, true);
    s.push_back({"copies", w.Finish()});
  }
  {  // every literal/length and distance code present (HLIT 288, HDIST 32)
    t::Codes c;
    c.literalLengths.assign(288, 9);
    c.distanceLengths.assign(32, 5);
    t::BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    t::WriteDynamicHeader(w, c, t::ItemsFor(c));
    t::WriteTokens(w, {t::Literal(1), t::Literal(2), t::Copy(5, 2)}, c);
    s.push_back({"full_alphabets", w.Finish()});
  }
  {  // over-subscribed and incomplete codes
    t::Codes c;
    c.literalLengths.assign(257, 0);
    c.literalLengths[256] = 1;
    c.literalLengths['x'] = 2;
    c.literalLengths['y'] = 2;
    c.literalLengths['z'] = 2;
    c.distanceLengths = {0};
    t::BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    t::WriteDynamicHeader(w, c, t::ItemsFor(c));
    w.Bits(0b01, 2);
    w.Bits(0, 1);
    s.push_back({"oversubscribed", w.Finish()});
  }
  {  // a small bomb: 100 KB from a few hundred bytes
    t::Codes c;
    c.literalLengths.assign(286, 0);
    c.literalLengths[0] = 2;
    c.literalLengths[256] = 2;
    c.literalLengths[285] = 1;
    c.distanceLengths = {1};
    const auto lit = t::CanonicalCodes(c.literalLengths);
    t::BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    t::WriteDynamicHeader(w, c, t::ItemsFor(c));
    w.Code(lit[0], 2);
    for (int i = 0; i < 400; ++i) {
      w.Code(lit[285], 1);
      w.Code(0, 1);
    }
    w.Code(lit[256], 2);
    s.push_back({"bomb", w.Finish()});
  }
  return s;
}

std::vector<std::pair<std::string, Bytes>> Pngs() {
  std::vector<std::pair<std::string, Bytes>> files;
  const std::pair<unsigned, unsigned> formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {3, 1}, {3, 2},
                                                   {3, 4}, {3, 8}, {4, 8}, {2, 8}, {6, 8}};
  std::mt19937 rng(9);
  for (const auto& [type, depth] : formats) {
    for (unsigned interlace : {0u, 1u}) {
      t::Format f{static_cast<std::uint32_t>(5 + rng() % 6),
                  static_cast<std::uint32_t>(3 + rng() % 6), depth, type, interlace};
      std::vector<std::uint16_t> samples(static_cast<std::size_t>(f.width) * f.height *
                                         f.Channels());
      for (auto& v : samples)
        v = static_cast<std::uint16_t>(rng() % (1u << depth));
      const Bytes scan =
          t::ScanlinesFiltered(f, samples, [&](unsigned, std::uint32_t) { return rng() % 5; });
      std::vector<std::pair<std::string, Bytes>> chunks;
      if (type == 3) chunks.push_back({"PLTE", Bytes(3 * (1u << depth) - 3, 0x55)});
      if (type == 3) chunks.push_back({"tRNS", {1, 2}});
      if (type == 0) chunks.push_back({"tRNS", {0, 1}});
      if (type == 2) chunks.push_back({"tRNS", {1, 2, 3}});
      const std::string name =
          "t" + std::to_string(type) + "d" + std::to_string(depth) + (interlace ? "i" : "n");
      files.push_back({name, t::SimplePng(f, scan, chunks)});
      // The same with the image data in three IDATs, a chunk between them, and CgBI.
      const Bytes z = t::Zlib(scan);
      t::PngBuilder b;
      b.Ihdr(f);
      for (const auto& [ct, cd] : chunks)
        b.Chunk(ct.c_str(), cd);
      b.Idat(std::span(z.data(), z.size() / 3)).Chunk("tEXt", {'k', 0, 'v'});
      b.Idat(std::span(z.data() + z.size() / 3, z.size() - z.size() / 3)).Idat({}).Iend();
      files.push_back({name + "_split", b.Build()});
      t::PngBuilder cg;
      cg.Chunk("CgBI", {0x50, 0, 0x20, 6}).Ihdr(f);
      for (const auto& [ct, cd] : chunks)
        cg.Chunk(ct.c_str(), cd);
      cg.Idat(t::Deflate(scan)).Iend();
      files.push_back({name + "_cgbi", cg.Build()});
    }
  }
  return files;
}

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The concatenated IDAT data of a PNG file (no checks: seeds need not be valid).
Bytes ImageData(const Bytes& file) {
  Bytes out;
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    const std::size_t length = (std::size_t{file[at]} << 24) | (std::size_t{file[at + 1]} << 16) |
                               (std::size_t{file[at + 2]} << 8) | file[at + 3];
    if (length > file.size() - at - 12) break;
    if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0) {
      out.insert(out.end(), file.begin() + static_cast<long>(at + 8),
                 file.begin() + static_cast<long>(at + 8 + length));
    }
    at += 12 + length;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_seeds OUT_DIR [PNGSUITE_DIR]\n");
    return 2;
  }
  const fs::path out = argv[1];
  const fs::path inflate = out / "inflate", png = out / "decode_png",
                 reference = out / "against_reference";
  for (const fs::path& d : {inflate, png, reference})
    fs::create_directories(d);

  for (const auto& [name, raw] : Streams()) {
    Write(inflate, name + "_raw", 0x00, raw);
    Write(inflate, name + "_raw_pieces", 0x3C, raw);
    Write(reference, name + "_raw", 0, raw);
    // The same data in the zlib wrapper, with a checksum that may or may not match.
    const Bytes z = t::ZlibWrap(raw, 1);
    Write(inflate, name + "_zlib", 0xD3, z);
    Write(reference, name + "_zlib", 1, z);
  }
  for (const auto& [name, file] : Pngs()) {
    Write(png, name, 0, file, false);
    Write(reference, name, 2, file);
  }
  if (argc > 2 && fs::is_directory(argv[2])) {
    for (const auto& e : fs::directory_iterator(argv[2])) {
      if (e.path().extension() != ".png") continue;
      const Bytes file = ReadFile(e.path());
      const std::string name = "pngsuite_" + e.path().stem().string();
      Write(reference, name, 2, file);
      const Bytes data = ImageData(file);
      if (!data.empty()) {
        Write(inflate, name, 0x01, data);
        Write(reference, name + "_idat", 1, data);
      }
    }
  }
  std::printf("make_seeds: %d seeds in %s\n", gCount, out.string().c_str());
  return 0;
}
