// Every file of the shared PngSuite corpus decodes or fails as its expected.tsv says: the
// verdict, the failing rule, the size and the SHA-256 of the R, G, B, A pixels.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "png/png_decoder.h"
#include "tests/conformance/png/sha256.h"
#include "tests/reference/reference_png.h"

namespace pixvue {
namespace {

namespace fs = std::filesystem;

// Every column stays as text, so numbers are compared as strings: a width of 32 matches only the
// cell "32", not "032" or "32 ".
struct Row {
  std::string file, verdict, rule, width, height, sha256;
};

fs::path SuiteDir() {
  return fs::path(PIXVUE_SHARED_DIR) / "pngsuite";
}

// An unreadable table gives an empty list, which the caller must treat as a failure. A line with
// too few columns leaves the remaining fields empty.
std::vector<Row> ReadExpected(const fs::path& tsv) {
  std::vector<Row> rows;
  std::ifstream in(tsv);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Row r;
    std::getline(fields, r.file, '\t');
    std::getline(fields, r.verdict, '\t');
    std::getline(fields, r.rule, '\t');
    std::getline(fields, r.width, '\t');
    std::getline(fields, r.height, '\t');
    std::getline(fields, r.sha256, '\t');
    if (!r.file.empty()) rows.push_back(r);
  }
  return rows;
}

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The failure class each rule of the table names, by the rule's first words.
struct RuleClass {
  const char* prefix;
  PngError error;
  const char* chunk;  // nullptr: not checked
};
// The prefix must start the rule, so "16-bit depth" is not taken for "bit depth". An empty chunk
// requires the status to name no chunk; with nullptr the expected name comes from the rule's own
// text.
constexpr RuleClass kRules[] = {
    {"signature", PngError::BadSignature, ""},
    {"16-bit depth", PngError::SixteenBit, "IHDR"},
    {"bit depth", PngError::BadBitDepth, "IHDR"},
    {"colour type", PngError::BadColourType, "IHDR"},
    {"CRC mismatch in ", PngError::CrcMismatch, nullptr},
    {"IEND without image data", PngError::NoImageData, "IEND"},
    {"PLTE in non-palette image", PngError::BadPalette, "PLTE"},
};

// Checks the hash helper on its own, so that a mismatch in the corpus test points at the pixels.
// 200 bytes take more than one 64-byte SHA-256 block, which the two shorter inputs do not.
TEST(PngSuiteTest, HashOfKnownInputs) {
  const std::string abc = "abc";
  const std::vector<std::uint8_t> bytes(abc.begin(), abc.end()), many(200, 'a');
  EXPECT_EQ(testing::Sha256Hex({}),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(testing::Sha256Hex(bytes),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(testing::Sha256Hex(many),
            "c2a908d98f5df987ade41b5fce213067efbcc21ef2240212a41e54b5e7c28ae5");
}

// Each file goes through both decoder entry points and the reference model, and all three must
// agree with the table. EXPECT failures let the loop go on to the next file; an ASSERT failure
// ends the whole test.
TEST(PngSuiteTest, EveryFileAsExpected) {
  const fs::path tsv = SuiteDir() / "expected.tsv";
  if (!fs::exists(tsv)) GTEST_SKIP() << "PngSuite not found at " << SuiteDir().string();
  const std::vector<Row> rows = ReadExpected(tsv);
  ASSERT_FALSE(rows.empty()) << tsv.string() << " has no rows";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const std::vector<std::uint8_t> data = ReadFile(SuiteDir() / row.file);
    ASSERT_FALSE(data.empty()) << "cannot read " << row.file;
    DecodedImage image;
    const PngStatus status = DecodePngDetailed(data, image);
    DecodedImage viaBool;
    const bool ok = DecodePng(data.data(), static_cast<std::uint32_t>(data.size()), viaBool);
    EXPECT_EQ(ok, status.ok());
    reference::Image ref;
    const bool refOk = reference::DecodePng(data.data(), data.size(), ref);

    if (row.verdict == "decode") {
      // Stops here on failure, because the lines below read the pixel buffer.
      ASSERT_TRUE(status.ok()) << PngStatusText(status);
      EXPECT_EQ(std::to_string(image.Width), row.width);
      EXPECT_EQ(std::to_string(image.Height), row.height);
      const std::span<const std::uint8_t> pixels(image.Pixels.get(), image.PixelBytes());
      EXPECT_EQ(testing::Sha256Hex(pixels), row.sha256);
      EXPECT_TRUE(refOk);
      EXPECT_EQ(testing::Sha256Hex(ref.pixels), row.sha256) << "reference model";
      continue;
    }
    // Any verdict other than the two known words fails, so a misspelt row cannot pass unnoticed.
    ASSERT_EQ(row.verdict, "reject");
    EXPECT_FALSE(status.ok()) << "decoded, but the table says: " << row.rule;
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_FALSE(refOk) << "reference model";
    // A rule that matches no prefix is checked only for being refused, not for its error class.
    for (const RuleClass& rule : kRules) {
      if (row.rule.rfind(rule.prefix, 0) != 0) continue;
      EXPECT_EQ(status.Error, rule.error)
          << "rule \"" << row.rule << "\", got " << PngStatusText(status);
      // For "CRC mismatch in IDAT" the prefix is 16 characters long, so the four characters from
      // position 16, "IDAT", are the expected chunk.
      if (rule.chunk != nullptr) {
        EXPECT_STREQ(status.Chunk, rule.chunk);
      } else {
        // A rule such as "CRC mismatch in IDAT": the chunk is named after the prefix.
        EXPECT_EQ(std::string(status.Chunk), row.rule.substr(std::string(rule.prefix).size(), 4));
      }
      break;
    }
  }
}

}  // namespace
}  // namespace pixvue
