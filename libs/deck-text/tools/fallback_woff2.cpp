// Build tool: writes one face of a font or collection file as WOFF 2.0.
//   fallback_woff2 <input> <family> <output>
// The face is the first whose family is <family>; a face of a collection is
// first rebuilt as a font file of its own, since WOFF 2.0 collections are
// refused when fonts are registered. Brotli runs at a middle quality: the
// files grow by a sixth over the best setting but convert in about a second
// instead of a minute.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <woff2/encode.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The sfnt at `base` copied out with its tables placed after its directory.
bool extract(const Bytes& file, std::size_t base, Bytes& out) {
  if (base + 12 > file.size()) return false;
  const unsigned count = (file[base + 4] << 8) | file[base + 5];
  const std::size_t dir = 12 + 16 * std::size_t{count};
  if (base + dir > file.size()) return false;
  out.assign(file.begin() + static_cast<std::ptrdiff_t>(base),
             file.begin() + static_cast<std::ptrdiff_t>(base + dir));
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t rec = 12 + 16 * std::size_t{i};
    const std::uint32_t offset = be32(out, rec + 8), length = be32(out, rec + 12);
    if (std::uint64_t{offset} + length > file.size()) return false;
    set32(out, rec + 8, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), file.begin() + offset, file.begin() + offset + length);
    while (out.size() % 4 != 0) out.push_back(0);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fallback_woff2 <input> <family> <output>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 12) {
    std::fprintf(stderr, "fallback_woff2: cannot read %s\n", argv[1]);
    return 1;
  }

  FT_Library lib = nullptr;
  FT_Init_FreeType(&lib);
  long index = -1;
  for (long i = 0, faces = 1; i < faces; ++i) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, file.data(), static_cast<FT_Long>(file.size()), i, &face) != 0)
      break;
    faces = face->num_faces;
    const bool match = face->family_name != nullptr && std::string(face->family_name) == argv[2];
    FT_Done_Face(face);
    if (match) {
      index = i;
      break;
    }
  }
  FT_Done_FreeType(lib);
  if (index < 0) {
    std::fprintf(stderr, "fallback_woff2: no face of %s in %s\n", argv[2], argv[1]);
    return 1;
  }

  Bytes font;
  const bool collection = be32(file, 0) == 0x74746366;  // "ttcf"
  const std::size_t base = collection ? be32(file, 12 + 4 * static_cast<std::size_t>(index)) : 0;
  if (!extract(file, base, font)) {
    std::fprintf(stderr, "fallback_woff2: malformed font file %s\n", argv[1]);
    return 1;
  }

  Bytes out(woff2::MaxWOFF2CompressedSize(font.data(), font.size()));
  std::size_t size = out.size();
  woff2::WOFF2Params params;
  params.brotli_quality = 5;
  // libwoff2 reports its sizes on stderr; the build has no use for them.
  const int saved = dup(2);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 2);
  const bool ok = woff2::ConvertTTFToWOFF2(font.data(), font.size(), out.data(), &size, params);
  if (saved >= 0) dup2(saved, 2);
  if (null >= 0) close(null);
  if (saved >= 0) close(saved);
  if (!ok) {
    std::fprintf(stderr, "fallback_woff2: WOFF2 compression of %s failed\n", argv[1]);
    return 1;
  }
  const std::string tmp = std::string(argv[3]) + ".tmp";
  std::ofstream(tmp, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                             static_cast<std::streamsize>(size));
  return std::rename(tmp.c_str(), argv[3]) == 0 ? 0 : 1;
}
