// Helpers for the font tests: sfnt table access, a WOFF 1.0 writer, a
// collection writer and the fonts the build placed under its asset root.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "../src/builtin_fonts.hpp"
#include "deck_text/fonts.hpp"
#include "deck_text/webfont.hpp"
#include "test_support/paths.hpp"

namespace deck_text::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes to_bytes(std::span<const std::uint8_t> s) { return {s.begin(), s.end()}; }

inline std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}
inline void put32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
inline void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The tables of an sfnt at `base` (0 for a plain font file), by tag.
inline std::map<std::uint32_t, Bytes> tables_of(std::span<const std::uint8_t> font,
                                                std::size_t base = 0) {
  std::map<std::uint32_t, Bytes> out;
  const unsigned count = (font[base + 4] << 8) | font[base + 5];
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t rec = base + 12 + 16 * i;
    const std::uint32_t offset = be32(font, rec + 8), length = be32(font, rec + 12);
    out[be32(font, rec)] = Bytes(font.begin() + offset, font.begin() + offset + length);
  }
  return out;
}

inline Bytes zlib(std::span<const std::uint8_t> data, int level = 6) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level);
  out.resize(size);
  return out;
}

struct WoffTable {
  std::uint32_t tag;
  Bytes stored;  // compressed or raw
  std::uint32_t orig_length;
};

// A WOFF 1.0 file with the given tables in the given order; the header's
// length is the real one unless `length_delta` moves it.
inline Bytes woff1(std::uint32_t flavor, const std::vector<WoffTable>& tables,
                   std::uint32_t total_sfnt_size, int length_delta = 0) {
  Bytes b;
  put32(b, 0x774F4646);
  put32(b, flavor);
  put32(b, 0);  // length, set below
  put16(b, static_cast<std::uint16_t>(tables.size()));
  put16(b, 0);
  put32(b, total_sfnt_size);
  put16(b, 1);
  put16(b, 0);
  for (int i = 0; i < 5; ++i) put32(b, 0);
  std::size_t offset = 44 + 20 * tables.size();
  for (const auto& t : tables) {
    put32(b, t.tag);
    put32(b, static_cast<std::uint32_t>(offset));
    put32(b, static_cast<std::uint32_t>(t.stored.size()));
    put32(b, t.orig_length);
    put32(b, 0);
    offset += (t.stored.size() + 3) & ~std::size_t{3};
  }
  for (const auto& t : tables) {
    b.insert(b.end(), t.stored.begin(), t.stored.end());
    while (b.size() % 4 != 0) b.push_back(0);
  }
  set32(b, 8, static_cast<std::uint32_t>(static_cast<int>(b.size()) + length_delta));
  return b;
}

inline std::uint32_t sfnt_size(const std::map<std::uint32_t, Bytes>& tables) {
  std::size_t size = 12 + 16 * tables.size();
  for (const auto& [tag, t] : tables) size += (t.size() + 3) & ~std::size_t{3};
  return static_cast<std::uint32_t>(size);
}

// A WOFF 1.0 copy of a font, every table compressed.
inline Bytes woff1_of(std::span<const std::uint8_t> font) {
  const auto tables = tables_of(font);
  std::vector<WoffTable> list;
  for (const auto& [tag, t] : tables) {
    Bytes z = zlib(t);
    if (z.size() >= t.size()) z = t;
    list.push_back({tag, z, static_cast<std::uint32_t>(t.size())});
  }
  return woff1(be32(font, 0), list, sfnt_size(tables));
}

// A collection file holding the given fonts, tables copied per face.
inline Bytes collection_of(const std::vector<std::span<const std::uint8_t>>& fonts) {
  Bytes b;
  put32(b, 0x74746366);
  put32(b, 0x00010000);
  put32(b, static_cast<std::uint32_t>(fonts.size()));
  const std::size_t offsets_at = b.size();
  for (std::size_t i = 0; i < fonts.size(); ++i) put32(b, 0);
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const auto tables = tables_of(fonts[i]);
    set32(b, offsets_at + 4 * i, static_cast<std::uint32_t>(b.size()));
    const std::size_t dir = b.size();
    b.insert(b.end(), fonts[i].begin(), fonts[i].begin() + 12);
    b.resize(dir + 12 + 16 * tables.size());
    std::size_t rec = dir + 12;
    for (const auto& [tag, t] : tables) {
      set32(b, rec, tag);
      set32(b, rec + 4, 0);
      set32(b, rec + 8, static_cast<std::uint32_t>(b.size()));
      set32(b, rec + 12, static_cast<std::uint32_t>(t.size()));
      b.insert(b.end(), t.begin(), t.end());
      while (b.size() % 4 != 0) b.push_back(0);
      rec += 16;
    }
  }
  return b;
}

inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fallback font from the build tree's asset root.
inline Bytes fallback_file(FallbackFont font) {
  return read_file(std::string(TSR_BUILD_ASSETS) + "/" + std::string(path(font)));
}

// Prepared bytes of a web font the test knows to be good.
inline FontData webfont_data(Bytes bytes) {
  auto r = webfont::prepare_font(std::move(bytes));
  return r ? *r : FontData{};
}

}  // namespace deck_text::testing
