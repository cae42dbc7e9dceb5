/*
 * Checks that web fonts are unpacked into plain font bytes, that malformed ones are refused with
 * the right message, and that other bytes pass through. Helpers assemble WOFF and WOFF2 files by
 * hand, so a test can make a single field disagree with the rest. Most of these go through
 * webfont::prepare_font, whose result is either the font bytes or an error. The size tests also
 * call the bounded decoders directly, and the last test registers a real font in three formats.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <woff2/encode.h>

#include "../src/webfont_internal.hpp"
#include "deck_text/webfont.hpp"
#include "font_testing.hpp"

namespace deck_text {
namespace {

using namespace testing;

// Tags are four ASCII letters packed with the first in the high byte, so comparing the numbers
// gives alphabetical order: cmap, head, name.
constexpr std::uint32_t kCmap = 0x636D6170, kHead = 0x68656164, kName = 0x6E616D65;

// The size variable goes in as the buffer's capacity and comes back as the number of bytes
// written, hence the final resize.
Bytes brotli(const Bytes& data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  Bytes out(size);
  BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(), data.data(),
                        &size, out.data());
  out.resize(size);
  return out;
}

// Writes seven bits per byte, highest group first, with the top bit set on every byte but the
// last. For example, 1000 = 7 * 128 + 104 becomes 0x87 0x68. The do-while makes zero still take
// one byte.
void base128(Bytes& b, std::uint32_t v) {
  Bytes digits;
  do {
    digits.insert(digits.begin(), static_cast<std::uint8_t>(v & 0x7F));
    v >>= 7;
  } while (v != 0);
  for (std::size_t i = 0; i + 1 < digits.size(); ++i) digits[i] |= 0x80;
  b.insert(b.end(), digits.begin(), digits.end());
}

// Values are written as given, with no check that they agree with the compressed data, which is
// how the tests declare false sizes.
struct Woff2Fields {
  std::uint32_t flavor = 0x00010000;
  std::uint32_t total_sfnt = 1000;
  std::vector<std::uint32_t> orig_lengths;  // untransformed cmap-like tables
  Bytes compressed;
  std::optional<std::uint32_t> total_compressed;  // the real size by default
};

// A WOFF 2.0 file built by hand: header, directory, compressed block.
Bytes woff2(const Woff2Fields& s) {
  Bytes b;
  put32(b, 0x774F4632);
  put32(b, s.flavor);
  put32(b, 0);
  put16(b, static_cast<std::uint16_t>(s.orig_lengths.size()));
  put16(b, 0);
  put32(b, s.total_sfnt);
  put32(b, s.total_compressed.value_or(static_cast<std::uint32_t>(s.compressed.size())));
  put16(b, 1);
  put16(b, 0);
  for (int i = 0; i < 5; ++i) put32(b, 0);
  // The index doubles as the flags byte, whose low six bits name a known table. Keep the list to
  // ten entries: indexes 10 and 11 are glyf and loca, for which zero transform bits mean the data
  // is transformed.
  for (std::size_t i = 0; i < s.orig_lengths.size(); ++i) {
    b.push_back(static_cast<std::uint8_t>(i));  // known tags cmap, head, ...: no transform
    base128(b, s.orig_lengths[i]);
  }
  b.insert(b.end(), s.compressed.begin(), s.compressed.end());
  // The length field at byte 8 was written as zero, because the full size is known only now.
  set32(b, 8, static_cast<std::uint32_t>(b.size()));
  return b;
}

// A font that is accepted yields a text matching no expected message, so a missing failure shows
// up as an ordinary mismatch.
std::string message_of(Bytes bytes) {
  auto r = webfont::prepare_font(std::move(bytes));
  if (r) return "(accepted)";
  return r.error().display();
}

TEST(WebFont, EachFailureHasItsMessage) {
  const std::string prefix = "could not decode web font: ";
  Bytes short_woff{'w', 'O', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // 12 bytes is the size of an sfnt header alone, the smallest total that passes the header check.
  // This file therefore gets as far as the table directory and fails there.
  const Bytes empty_woff = woff1(0x00010000, {}, 12);
  const Bytes long_field = woff1(0x00010000, {}, 12, +1);
  Bytes short_woff2 = woff2({.flavor = 0x00010000,
                             .total_sfnt = 1000,
                             .orig_lengths = {},
                             .compressed = {},
                             .total_compressed = {}});
  // A WOFF2 header takes 48 bytes. The length field is set to 30 to agree with the cut file, so
  // the short header is what gets reported, not a wrong length.
  short_woff2.resize(30);
  set32(short_woff2, 8, 30);
  Bytes reserved = woff2({.flavor = 0x00010000,
                          .total_sfnt = 1000,
                          .orig_lengths = {4},
                          .compressed = brotli(Bytes(4, 1)),
                          .total_compressed = {}});
  // Bytes 14 and 15 hold the reserved field, right after the table count in bytes 12 and 13.
  reserved[15] = 1;
  Bytes no_directory = woff2({.flavor = 0x00010000,
                              .total_sfnt = 1000,
                              .orig_lengths = {},
                              .compressed = {},
                              .total_compressed = {}});
  no_directory[13] = 3;  // three tables, none listed
  struct Case {
    const char* what;
    Bytes bytes;
    std::string message;
  };
  // The size limit is 1 << 28 bytes, and these cases sit one byte above it. In the table lengths
  // case each table is below the limit and only their sum, 2^27 + 1 + 2^27, exceeds it.
  const Case cases[] = {
      {"WOFF signature and 10 bytes", short_woff, "invalid web font header or table directory"},
      {"length one past the file", long_field, "invalid web font header or table directory"},
      {"WOFF2 collection",
       woff2({.flavor = 0x74746366,
              .total_sfnt = 1000,
              .orig_lengths = {4},
              .compressed = brotli(Bytes(4, 1)),
              .total_compressed = {}}),
       "WOFF2 font collections are unsupported"},
      {"compressed size over the limit",
       woff2({.flavor = 0x00010000,
              .total_sfnt = 1000,
              .orig_lengths = {4},
              .compressed = brotli(Bytes(4, 1)),
              .total_compressed = (1U << 28) + 1}),
       "web font exceeds the size limit"},
      {"compressed block past the end",
       woff2({.flavor = 0x00010000,
              .total_sfnt = 1000,
              .orig_lengths = {4},
              .compressed = brotli(Bytes(4, 1)),
              .total_compressed = 500}),
       "WOFF2 compressed data extends past the end of the file"},
      {"table lengths over the limit",
       woff2({.flavor = 0x00010000,
              .total_sfnt = 1000,
              .orig_lengths = {(1U << 27) + 1, 1U << 27},
              .compressed = brotli(Bytes(4, 1)),
              .total_compressed = {}}),
       "decoded font exceeds the size limit"},
      {"stream longer than its tables",
       woff2({.flavor = 0x00010000,
              .total_sfnt = 1000,
              .orig_lengths = {10},
              .compressed = brotli(Bytes(1000, 7)),
              .total_compressed = {}}),
       "WOFF2 data decompresses to more than its tables declare"},
      {"WOFF with no tables", empty_woff, "invalid WOFF table directory"},
      {"total sfnt size below 12", woff1(0x00010000, {}, 11),
       "invalid web font header or table directory"},
      {"total sfnt size over the limit", woff1(0x00010000, {}, (1U << 28) + 1),
       "invalid web font header or table directory"},
      // Our own header and directory parser reports these.
      {"WOFF2 header cut short", short_woff2, "WOFF2 header is truncated"},
      {"WOFF2 reserved field set", reserved, "WOFF2 header reserved field is not zero"},
      {"WOFF2 directory cut short", no_directory, "WOFF2 table directory is truncated"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(c.bytes), prefix + c.message) << c.what;
}

TEST(WebFont, OtherBytesPassThroughUnchanged) {
  const Bytes fira = to_bytes(builtin::fira_sans_regular());
  // Three bytes of the WOFF signature are not enough to be taken for a web font, and empty input
  // is no error either.
  for (const Bytes& bytes : {fira, Bytes{}, Bytes{'w', 'O', 'F'}, Bytes{1, 2, 3, 4, 5}}) {
    auto r = webfont::prepare_font(bytes);
    ASSERT_TRUE(r);
    EXPECT_EQ(**r, bytes);
  }
}

TEST(WebFont, WoffDirectoryViolations) {
  const Bytes head(54, 3), cmap(20, 4);
  const auto z = [](const Bytes& t) { return zlib(t); };
  // The unpacked size: a 12-byte header, two 16-byte directory records, then head's 54 bytes
  // padded to 56 for four-byte alignment, and cmap's 20. That makes 120.
  const std::uint32_t two = 12 + 32 + 56 + 20;
  Bytes longer = cmap;
  longer.push_back(0);
  Bytes shorter(cmap.begin(), cmap.end() - 1);
  struct Case {
    const char* what;
    std::vector<WoffTable> tables;
    std::uint32_t total;
    bool ok;
  };
  // Each bad case breaks one rule and keeps the others. The repeated tag, for instance, still
  // declares a correct total of 84, so only the tag order can refuse it. The long and short
  // streams decode to 21 and 19 bytes where 20 are declared.
  const Case cases[] = {
      {"ascending tags", {{kCmap, z(cmap), 20}, {kHead, head, 54}}, two, true},
      {"descending tags", {{kHead, head, 54}, {kCmap, z(cmap), 20}}, two, false},
      {"same tag twice", {{kCmap, z(cmap), 20}, {kCmap, z(cmap), 20}}, 12 + 32 + 20 + 20, false},
      {"sizes do not add up", {{kCmap, z(cmap), 20}, {kHead, head, 54}}, two + 4, false},
      {"stream one byte long", {{kCmap, z(longer), 20}}, 12 + 16 + 20, false},
      {"stream one byte short", {{kCmap, z(shorter), 20}}, 12 + 16 + 20, false},
      {"stored longer than original", {{kCmap, Bytes(30, 1), 20}}, 12 + 16 + 20, false},
  };
  for (const auto& c : cases) {
    const auto r = webfont::prepare_font(woff1(0x00010000, c.tables, c.total));
    EXPECT_EQ(r.has_value(), c.ok) << c.what;
    if (!r) {
      // message() is the bare reason, without the prefix that display() puts in front of it.
      EXPECT_EQ(r.error().message(), "invalid WOFF table directory") << c.what;
    }
  }
  // A table stored as it stands is copied unchanged.
  const auto r =
      webfont::prepare_font(woff1(0x00010000, {{kCmap, z(cmap), 20}, {kHead, head, 54}}, two));
  ASSERT_TRUE(r);
  const auto tables = tables_of(**r);
  // The head table was stored at its full 54 bytes, which marks it as uncompressed, whereas cmap
  // had to be inflated.
  EXPECT_EQ(tables.at(kHead), head);
  EXPECT_EQ(tables.at(kCmap), cmap);
}

TEST(WebFont, CompressionBombsStopAfterTheDeclaredSizePlusOne) {
  // 16 MiB of zeros shrinks to a small stream, so the declared table size is what has to bound the
  // output.
  const Bytes zeros(16 << 20, 0);
  const Bytes deflated = zlib(zeros, 9);
  // One byte past the declared 1000 is enough to prove the stream too long, so decoding stops at
  // 1001 instead of producing all 16 MiB.
  const auto inflated = webfont::inflate_bounded(deflated, 1001);
  ASSERT_TRUE(inflated);
  EXPECT_EQ(inflated->size(), 1001U);
  EXPECT_EQ(message_of(woff1(0x00010000, {{kName, deflated, 1000}}, 12 + 16 + 1000)),
            "could not decode web font: invalid WOFF table directory");

  const Bytes squeezed = brotli(zeros);
  const auto counted = webfont::brotli_count(squeezed, 1001);
  ASSERT_TRUE(counted);
  EXPECT_EQ(*counted, 1001U);
  EXPECT_EQ(message_of(woff2({.flavor = 0x00010000,
                              .total_sfnt = 1000,
                              .orig_lengths = {1000},
                              .compressed = squeezed,
                              .total_compressed = {}})),
            "could not decode web font: WOFF2 data decompresses to more than its tables declare");
}

TEST(WebFont, TtfWoffAndWoff2CopiesGiveTheSameFamily) {
  const auto ttf = builtin::fira_mono_medium();
  // As with the Brotli helper, size starts as the capacity of the buffer and returns as the real
  // length.
  Bytes woff2_copy(woff2::MaxWOFF2CompressedSize(ttf.data(), ttf.size()));
  std::size_t size = woff2_copy.size();
  woff2::WOFF2Params params;
  params.brotli_quality = 1;
  ASSERT_TRUE(woff2::ConvertTTFToWOFF2(ttf.data(), ttf.size(), woff2_copy.data(), &size, params));
  woff2_copy.resize(size);

  for (const Bytes& bytes : {to_bytes(ttf), woff1_of(ttf), woff2_copy}) {
    // A fresh collection for each copy keeps the names from depending on a copy registered
    // earlier.
    Fonts fonts(SystemFonts::Disabled);
    const auto names = fonts.register_font(bytes);
    ASSERT_TRUE(names) << names.error().display();
    EXPECT_EQ(*names, std::vector<std::string>{"Fira Mono"});
  }
  // The WOFF copy decodes to the very tables of the file.
  const auto decoded = webfont::prepare_font(woff1_of(ttf));
  ASSERT_TRUE(decoded);
  // Tables are compared by tag, so their placement in the file does not matter. WOFF only
  // compresses table bytes, which is why an exact match can be expected here; WOFF2 may rebuild
  // glyf and loca.
  EXPECT_EQ(tables_of(**decoded), tables_of(ttf));
}

}  // namespace
}  // namespace deck_text
