/*
 * Turns font file bytes into plain sfnt data that can be registered. prepare_font looks at the
 * signature: WOFF 1 is unpacked table by table and rebuilt here, WOFF 2 is checked first and then
 * given to the woff2 library, and other data passes through unchanged. Sizes declared in a file
 * are compared with kSizeLimit and with what the data really expands to. The decompressors
 * therefore take a limit one byte above the declared size, which makes an overrun visible without
 * expanding it further.
 */
#include "deck_text/webfont.hpp"

#include <brotli/decode.h>
#include <woff2/decode.h>
#include <woff2/output.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "webfont_internal.hpp"

namespace deck_text::webfont {

namespace {

constexpr std::uint32_t kWoff1 = 0x774F4646;  // "wOFF"
constexpr std::uint32_t kWoff2 = 0x774F4632;  // "wOF2"
constexpr std::uint32_t kTtcf = 0x74746366;   // "ttcf"
constexpr std::uint32_t kGlyf = 0x676C7966;
constexpr std::uint32_t kLoca = 0x6C6F6361;

const char* const kBadHeader = "invalid web font header or table directory";
const char* const kBadWoff1 = "invalid WOFF table directory";
const char* const kDecodedTooLarge = "decoded font exceeds the size limit";

// The be and put helpers do no bounds checks. The caller must make sure that the bytes from at
// onwards exist.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}
std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v >> 24);
  out[at + 1] = static_cast<std::uint8_t>(v >> 16);
  out[at + 2] = static_cast<std::uint8_t>(v >> 8);
  out[at + 3] = static_cast<std::uint8_t>(v);
}
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v >> 8);
  out[at + 1] = static_cast<std::uint8_t>(v);
}

std::uint32_t table_checksum(std::span<const std::uint8_t> table) {
  std::uint32_t sum = 0;
  // Adds big-endian 32-bit words, with a short last word filled up with zeros, and wraps on
  // overflow. The bytes 00 00 00 01 80 give 1 + 0x80000000 = 0x80000001.
  for (std::size_t i = 0; i < table.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k)
      word = (word << 8) | (i + k < table.size() ? table[i + k] : 0U);
    sum += word;
  }
  return sum;
}

struct Table {
  std::uint32_t tag;
  std::vector<std::uint8_t> bytes;
};

// Writes an sfnt: header, table records in tag order, padded tables.
std::vector<std::uint8_t> build_sfnt(std::uint32_t flavor, const std::vector<Table>& tables) {
  // Needs at least one table, and the tables already in tag order, since records are written in
  // the order given. decode_woff1 ensures both.
  const auto count = static_cast<std::uint16_t>(tables.size());
  // Ends as the largest power of two that fits in count. For 10 tables it is 3, so search_range is
  // 8 * 16 = 128 and the last header field is 160 - 128 = 32.
  std::uint16_t entry_selector = 0;
  while ((2U << entry_selector) <= count) ++entry_selector;
  const auto search_range = static_cast<std::uint16_t>((1U << entry_selector) * 16U);
  std::size_t size = 12 + 16 * std::size_t{count};
  for (const auto& t : tables) size += (t.bytes.size() + 3) & ~std::size_t{3};
  // Filled with zeros up front, so the padding after each table needs no writing.
  std::vector<std::uint8_t> out(size, 0);
  put32(out, 0, flavor);
  put16(out, 4, count);
  put16(out, 6, search_range);
  put16(out, 8, entry_selector);
  put16(out, 10, static_cast<std::uint16_t>(count * 16U - search_range));
  std::size_t offset = 12 + 16 * std::size_t{count};
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const auto& t = tables[i];
    const std::size_t rec = 12 + 16 * i;
    put32(out, rec, t.tag);
    put32(out, rec + 4, table_checksum(t.bytes));
    put32(out, rec + 8, static_cast<std::uint32_t>(offset));
    // The record holds the true length, while offset moves on by the padded one: a 5-byte table is
    // recorded as 5 and takes up 8.
    put32(out, rec + 12, static_cast<std::uint32_t>(t.bytes.size()));
    std::copy(t.bytes.begin(), t.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
    offset += (t.bytes.size() + 3) & ~std::size_t{3};
  }
  return out;
}

// WOFF 2.0 UIntBase128: at most five bytes, no leading zeros, fits 32 bits.
bool read_base128(std::span<const std::uint8_t> b, std::size_t& at, std::uint32_t& value) {
  // Seven bits per byte, highest first, with the top bit set on all but the last: 81 00 reads as
  // 128. On failure value is untouched, though at may have moved.
  std::uint32_t acc = 0;
  for (int i = 0; i < 5; ++i) {
    if (at >= b.size()) return false;
    const std::uint8_t byte = b[at++];
    if (i == 0 && byte == 0x80) return false;
    // If one of the top seven bits is set, the next shift would push it out of 32 bits.
    if ((acc & 0xFE000000U) != 0) return false;
    acc = (acc << 7) | (byte & 0x7FU);
    if ((byte & 0x80) == 0) {
      value = acc;
      return true;
    }
  }
  return false;
}

// The tags of the WOFF 2.0 known-table list that matter here.
std::uint32_t known_tag(unsigned index) {
  if (index == 10) return kGlyf;
  if (index == 11) return kLoca;
  // 0 is enough for other tables, because check_woff2 only asks whether a tag is glyf or loca.
  return 0;
}

}  // namespace

// Returns at most limit bytes. Reaching the limit is not an error here, so the caller has to
// compare the size with what it expected.
std::expected<std::vector<std::uint8_t>, std::string> inflate_bounded(
    std::span<const std::uint8_t> input, std::uint64_t limit) {
  // The zeroed struct selects zlib's default allocators. Once inflateInit succeeds, every way out
  // must go through inflateEnd.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::unexpected(std::string("zlib initialisation failed"));
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 16384> chunk{};
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  int rc = Z_OK;
  while (out.size() < limit) {
    // Offering no more than the remaining room keeps the output from ever passing limit.
    const std::uint64_t room = std::min<std::uint64_t>(chunk.size(), limit - out.size());
    z.next_out = chunk.data();
    z.avail_out = static_cast<uInt>(room);
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk.begin(),
               chunk.begin() + static_cast<std::ptrdiff_t>(room - z.avail_out));
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) {
      std::string message = z.msg != nullptr ? z.msg : "corrupt deflate stream";
      // There is always output room at this point, so a call without progress means that the input
      // ran out.
      if (rc == Z_BUF_ERROR) message = "unexpected end of deflate stream";
      inflateEnd(&z);
      return std::unexpected(message);
    }
  }
  inflateEnd(&z);
  return out;
}

// Decompresses only to count. Each round overwrites the same chunk, so memory for output stays at
// 64 KiB however large the stream is. Like inflate_bounded, it stops quietly at limit.
std::expected<std::uint64_t, std::string> brotli_count(std::span<const std::uint8_t> input,
                                                       std::uint64_t limit) {
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return std::unexpected(std::string("Brotli initialisation failed"));
  std::array<std::uint8_t, 65536> chunk{};
  std::size_t avail_in = input.size();
  const std::uint8_t* next_in = input.data();
  std::uint64_t produced = 0;
  while (produced < limit) {
    std::size_t avail_out =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), limit - produced));
    const std::size_t room = avail_out;
    std::uint8_t* next_out = chunk.data();
    const auto rc = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out,
                                                  &next_out, nullptr);
    // avail_out is what the decoder left unused. A request for more output is the one result that
    // goes round the loop again.
    produced += room - avail_out;
    if (rc == BROTLI_DECODER_RESULT_SUCCESS) break;
    if (rc == BROTLI_DECODER_RESULT_ERROR)
      return std::unexpected(
          std::string(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get()))));
    if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
      return std::unexpected(std::string("unexpected end of Brotli stream"));
  }
  return produced;
}

// Runs before the woff2 library sees the data. It walks the table directory, adds up the declared
// lengths, and then decompresses the stream once to confirm that it yields no more than they
// promise.
std::expected<void, std::string> check_woff2(std::span<const std::uint8_t> input) {
  // Header.
  if (input.size() < 48) return std::unexpected(std::string("WOFF2 header is truncated"));
  if (be32(input, 0) != kWoff2) return std::unexpected(std::string("WOFF2 signature is wrong"));
  if (be16(input, 14) != 0)
    return std::unexpected(std::string("WOFF2 header reserved field is not zero"));
  const std::uint16_t num_tables = be16(input, 12);
  const std::uint32_t total_sfnt = be32(input, 16);
  const std::uint32_t total_compressed = be32(input, 20);
  if (total_sfnt > kSizeLimit || total_compressed > kSizeLimit)
    return std::unexpected(std::string("web font exceeds the size limit"));

  // Table directory.
  std::size_t at = 48;
  // 64-bit sums cannot wrap: there are at most 65535 tables of less than 4 GiB each.
  std::uint64_t stream_sum = 0, orig_sum = 0;
  for (unsigned i = 0; i < num_tables; ++i) {
    if (at >= input.size())
      return std::unexpected(std::string("WOFF2 table directory is truncated"));
    const std::uint8_t flags = input[at++];
    std::uint32_t tag = known_tag(flags & 0x3FU);
    // The low six bits index the known tags; 63 means that the tag itself follows in four bytes.
    if ((flags & 0x3FU) == 0x3F) {
      if (at + 4 > input.size())
        return std::unexpected(std::string("WOFF2 table directory is truncated"));
      tag = be32(input, at);
      at += 4;
    }
    const unsigned version = (flags >> 6) & 3U;
    const bool glyf_or_loca = tag == kGlyf || tag == kLoca;
    // The meaning of version 0 flips for glyf and loca: there it marks transformed data, for other
    // tables plain data. Flags 0x0A are a transformed glyf, and 0xCA, version 3, an untransformed
    // one.
    const bool transformed = glyf_or_loca ? version == 0 : version != 0;
    std::uint32_t orig = 0;
    if (!read_base128(input, at, orig))
      return std::unexpected(std::string("invalid WOFF2 table directory"));
    // Only a transformed table carries a second length; otherwise the stream holds orig bytes.
    std::uint32_t stream = orig;
    if (transformed && !read_base128(input, at, stream))
      return std::unexpected(std::string("invalid WOFF2 table directory"));
    // A transformed loca is rebuilt from glyf; it has no stream of its own.
    stream_sum += stream;
    orig_sum += orig;
  }
  // Widened to 64 bits so that adding the compressed length cannot wrap and slip past the
  // comparison.
  const std::uint64_t end = at;
  if (end + total_compressed > input.size())
    return std::unexpected(std::string("WOFF2 compressed data extends past the end of the file"));
  if (stream_sum > kSizeLimit || orig_sum > kSizeLimit)
    return std::unexpected(std::string(kDecodedTooLarge));

  // With 1000 bytes declared, counting stops at 1001, which is enough to prove the stream too
  // long.
  const auto produced = brotli_count(input.subspan(at, total_compressed), stream_sum + 1);
  if (!produced) return std::unexpected(produced.error());
  if (*produced > stream_sum)
    return std::unexpected(std::string("WOFF2 data decompresses to more than its tables declare"));
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> decode_woff1(
    std::span<const std::uint8_t> input, std::uint32_t total_sfnt_size) {
  // be16 reads bytes 12 and 13. The directory check that follows covers the other header and
  // record reads.
  if (input.size() <= 13) return std::unexpected(std::string(kBadWoff1));
  const std::uint16_t num_tables = be16(input, 12);
  const std::uint64_t dir_end = 44 + 20 * std::uint64_t{num_tables};
  if (input.size() < dir_end) return std::unexpected(std::string(kBadWoff1));
  std::vector<Table> tables;
  // Rebuilds the sfnt size as the directory is read: 12 for the header, 16 per record, then each
  // padded table. One table of 5 bytes gives 12 + 16 + 8 = 36, which must equal total_sfnt_size.
  std::uint64_t running = 12 + 16 * std::uint64_t{num_tables};
  std::uint32_t previous = 0;
  for (unsigned i = 0; i < num_tables; ++i) {
    const std::size_t e = 44 + 20 * std::size_t{i};
    const std::uint32_t tag = be32(input, e);
    const std::uint64_t offset = be32(input, e + 4);
    const std::uint64_t comp = be32(input, e + 8);
    const std::uint64_t orig = be32(input, e + 12);
    // Strictly rising tags rule out duplicates and give build_sfnt the order it relies on.
    if (i > 0 && tag <= previous) return std::unexpected(std::string(kBadWoff1));
    previous = tag;
    if (offset < dir_end || comp > orig || orig > kSizeLimit)
      return std::unexpected(std::string(kBadWoff1));
    running += (orig + 3) & ~std::uint64_t{3};
    // Tested before the table is unpacked, so the output held in memory stays within the declared
    // total.
    if (running > total_sfnt_size) return std::unexpected(std::string(kBadWoff1));
    if (offset + comp > input.size()) return std::unexpected(std::string(kBadWoff1));
    const auto stored = input.subspan(offset, comp);
    Table table{tag, {}};
    // Equal lengths mean that the table is stored uncompressed; a compressed one must be shorter.
    if (comp == orig) {
      table.bytes.assign(stored.begin(), stored.end());
    } else {
      // The extra byte separates an exact fit from an overrun: for orig 100, a result of 101 fails
      // the comparison below just as 99 does.
      auto inflated = inflate_bounded(stored, orig + 1);
      if (!inflated) return std::unexpected(inflated.error());
      if (inflated->size() != orig) return std::unexpected(std::string(kBadWoff1));
      table.bytes = std::move(*inflated);
    }
    tables.push_back(std::move(table));
  }
  if (num_tables == 0 || running != total_sfnt_size) return std::unexpected(std::string(kBadWoff1));
  return build_sfnt(be32(input, 4), tables);
}

std::expected<FontData, FontRegistrationError> prepare_font(std::vector<std::uint8_t> bytes) {
  const std::span<const std::uint8_t> in(bytes);
  const auto fail = [](std::string message) {
    return std::unexpected(FontRegistrationError::web_font(std::move(message)));
  };
  // Input shorter than four bytes gets signature 0 and takes the pass-through path, where nothing
  // more is checked.
  const std::uint32_t signature = in.size() >= 4 ? be32(in, 0) : 0;
  if (signature != kWoff1 && signature != kWoff2)
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  // Covers the header fields read below, the last of which ends at byte 20.
  if (in.size() < 20) return fail(kBadHeader);
  const std::uint32_t length = be32(in, 8);
  const std::uint32_t total_sfnt = be32(in, 16);
  // An sfnt header alone takes 12 bytes, so a smaller total cannot be a font. The stated length
  // must match the input exactly, which turns down both cut files and trailing data.
  if (total_sfnt < 12 || total_sfnt > kSizeLimit || length != in.size()) return fail(kBadHeader);

  std::vector<std::uint8_t> decoded;
  if (signature == kWoff2) {
    if (be32(in, 4) == kTtcf) return fail("WOFF2 font collections are unsupported");
    if (auto checked = check_woff2(in); !checked) return fail(checked.error());
    std::string out;
    woff2::WOFF2StringOut sink(&out);
    // The sink's cap is one byte above kSizeLimit, so a result of exactly that size is left for
    // the final size check to reject.
    sink.SetMaxSize(static_cast<std::size_t>(kSizeLimit) + 1);
    if (!woff2::ConvertWOFF2ToTTF(in.data(), in.size(), &sink))
      return fail("WOFF2 font data could not be decoded");
    // Cuts the string to the size that the sink reports as written.
    out.resize(sink.Size());
    decoded.assign(out.begin(), out.end());
  } else {
    auto result = decode_woff1(in, total_sfnt);
    if (!result) return fail(result.error());
    decoded = std::move(*result);
  }
  if (decoded.size() > kSizeLimit) return fail(kDecodedTooLarge);
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(decoded));
}

}  // namespace deck_text::webfont
