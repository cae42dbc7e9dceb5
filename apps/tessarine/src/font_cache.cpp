/*
 * Turns web fonts into plain font data and keeps the results on disk, so that the conversion
 * needn't be repeated. prepared looks for an entry named after the source bytes, and on a miss
 * converts the font and stores it. A cache that can't be read or written costs time but gives no
 * error; errors come from the conversion alone. read_entry and write_entry must agree on the
 * header byte for byte.
 */
#include "tessarine/font_cache.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <zlib.h>

#include "deck_text/webfont.hpp"
#include "files/files.hpp"

namespace tessarine::font_cache {

namespace {

namespace fs = std::filesystem;

// An entry: the magic, the font's length (u64, little-endian), the CRC-32
// of the font (u32, little-endian), then the font.
constexpr std::string_view kMagic{"TSRFONT\x01", 8};
// Offsets used below: magic at 0, length at 8, checksum at 16, font from 20.
constexpr std::size_t kHeader = 8 + 8 + 4;

// CRC-32 runs at memory speed; a cryptographic hash of the 27 MB of fonts
// cost more than the read itself, and nothing here guards against an
// adversary, only against torn or changed files.
std::uint32_t crc(std::span<const std::uint8_t> bytes) {
  uLong sum = crc32(0L, Z_NULL, 0);
  while (!bytes.empty()) {
    // zlib takes the length as a uInt, so larger input goes in pieces of at most 1 GiB with the
    // sum carried on.
    const auto n = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1U << 30));
    sum = crc32(sum, bytes.data(), n);
    bytes = bytes.subspan(n);
  }
  return static_cast<std::uint32_t>(sum);
}

bool is_web_font(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 4) return false;
  const std::string_view signature(reinterpret_cast<const char*>(bytes.data()), 4);
  return signature == "wOFF" || signature == "wOF2";
}

// Fills from the right and pads with zeros: 0x1a3 with 8 digits gives 000001a3. Higher digits that
// don't fit are dropped.
std::string hex(std::uint64_t value, int digits) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return out;
}

std::optional<std::vector<std::uint8_t>> read_entry(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::array<char, kHeader> header{};
  if (!in.read(header.data(), header.size())) return std::nullopt;
  if (std::string_view(header.data(), kMagic.size()) != kMagic) return std::nullopt;
  std::uint64_t length = 0;
  // The last byte is the most significant, hence the downward loop. The cast stops a negative char
  // from spreading its sign over the higher bits.
  for (int i = 7; i >= 0; --i) length = length << 8 | static_cast<std::uint8_t>(header[8 + i]);
  // Checked before the allocation, so a damaged length can't demand a huge buffer.
  if (length == 0 || length > deck_text::webfont::kSizeLimit) return std::nullopt;
  std::vector<std::uint8_t> font(static_cast<std::size_t>(length));
  if (!in.read(reinterpret_cast<char*>(font.data()), static_cast<std::streamsize>(font.size()))) return std::nullopt;
  // Anything after the font means the file is not what was written.
  if (in.peek() != std::ifstream::traits_type::eof()) return std::nullopt;
  std::uint32_t sum = 0;
  for (int i = 3; i >= 0; --i) sum = sum << 8 | static_cast<std::uint8_t>(header[16 + i]);
  if (crc(font) != sum) return std::nullopt;
  return font;
}

// Writes to a temporary file in the same folder and puts it in place when complete, so readers
// don't meet a half-written entry. Failures are silent, as the caller already has its font.
void write_entry(const fs::path& folder, const fs::path& name, const std::vector<std::uint8_t>& font) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return;
  auto temp = files::TempFile::create_in(folder, ".font-", ".part");
  if (!temp) return;
  std::array<char, kHeader> header{};
  std::memcpy(header.data(), kMagic.data(), kMagic.size());
  std::uint64_t length = font.size();
  for (int i = 0; i < 8; ++i, length >>= 8) header[8 + i] = static_cast<char>(length & 0xff);
  std::uint32_t sum = crc(font);
  for (int i = 0; i < 4; ++i, sum >>= 8) header[16 + i] = static_cast<char>(sum & 0xff);
  {
    // The block closes the stream before the file is persisted, and a failed flush leaves before
    // that.
    std::ofstream out(temp->path(), std::ios::binary | std::ios::trunc);
    out.write(header.data(), header.size());
    out.write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
    if (!out.flush()) return;
  }
  // Another start may have stored the same font meanwhile; either copy is good.
  (void)temp->persist(folder / name, files::Replace::Yes);
}

}  // namespace

std::optional<fs::path> folder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // A relative path is ignored, as the XDG convention requires.
  if (xdg && *xdg == '/') return fs::path(xdg) / "tessarine" / "fonts";
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home) / ".cache" / "tessarine" / "fonts";
  return std::nullopt;
}

// Named by content, so an edited font gets a new entry. A source of 4096 bytes ends in
// -00001000.sfnt.
fs::path entry_name(const std::vector<std::uint8_t>& source) {
  return hex(crc(source), 8) + "-" + hex(source.size(), 8) + ".sfnt";
}

std::expected<deck_text::FontData, deck_text::FontRegistrationError> prepared(std::vector<std::uint8_t> source,
                                                                            const std::optional<fs::path>& cache) {
  if (!cache || !is_web_font(source)) return deck_text::webfont::prepare_font(std::move(source));
  // Must be worked out before source is moved into the conversion.
  const fs::path name = entry_name(source);
  if (auto font = read_entry(*cache / name))
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*font));
  auto converted = deck_text::webfont::prepare_font(std::move(source));
  if (converted && *converted) write_entry(*cache, name, **converted);
  return converted;
}

}  // namespace tessarine::font_cache
