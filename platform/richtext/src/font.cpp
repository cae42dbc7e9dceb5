/*
 * Turns the bytes of a font file into faces ready for shaping, and reads CSS font-family lists.
 * load_faces uses FreeType to learn each face's name, weight and slant, closes it, and builds
 * HarfBuzz objects over the same bytes. FontRef then answers from that finished face, or with
 * fixed defaults when it holds none. parse_family_list is separate: it splits a list into names
 * and generic keywords, and at the first error clears `complete` and returns the entries read
 * until then.
 */
#include "richtext/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>

#include <array>
#include <cctype>

#include "common/utf8.hpp"
#include "css_text.hpp"
#include "face.hpp"

namespace richtext {

namespace detail {

// This body runs before the members are destroyed, so the HarfBuzz objects that read the bytes are
// released while `data` still holds them.
Face::~Face() {
  if (hb_font != nullptr) hb_font_destroy(hb_font);
  if (hb_face != nullptr) hb_face_destroy(hb_face);
}

namespace {

// FreeType libraries are not safe to share between threads; registration
// only needs one briefly, so each thread keeps its own.
struct FtLibrary {
  FT_Library lib = nullptr;
  FtLibrary() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~FtLibrary() {
    if (lib != nullptr) FT_Done_FreeType(lib);
  }
};

// Null when FreeType failed to start on this thread. The library ends with its thread, so no
// FT_Face made from it may be kept longer.
FT_Library ft_library() {
  thread_local FtLibrary library;
  return library.lib;
}

std::string utf16be_to_utf8(const FT_Byte* bytes, FT_UInt length) {
  std::string out;
  for (FT_UInt i = 0; i + 1 < length; i += 2) {
    char32_t c = static_cast<char32_t>((bytes[i] << 8) | bytes[i + 1]);
    // A high surrogate joins the low one after it: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600. The length test keeps the second unit inside the buffer, and the extra step skips
    // it.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < length) {
      const char32_t low = static_cast<char32_t>((bytes[i + 2] << 8) | bytes[i + 3]);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    common::append_utf8(out, c);
  }
  return out;
}

// The name with the given id, preferring Windows Unicode English, then any
// Windows Unicode entry, then a Macintosh Roman one.
std::string sfnt_name(FT_Face face, FT_UShort name_id) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  std::string best;
  int best_rank = 0;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != name_id) continue;
    int rank = 0;
    std::string text;
    if (name.platform_id == TT_PLATFORM_MICROSOFT &&
        (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_SYMBOL_CS)) {
      rank = name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 3 : 2;
      text = utf16be_to_utf8(name.string, name.string_len);
    } else if (name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
      rank = 2;
      text = utf16be_to_utf8(name.string, name.string_len);
    } else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
      rank = 1;
      text.assign(reinterpret_cast<const char*>(name.string), name.string_len);
    }
    // Entries in other encodings keep rank 0 and can't win. The strict comparison keeps the first
    // of equal rank.
    if (rank > best_rank && !text.empty()) {
      best_rank = rank;
      best = std::move(text);
    }
  }
  return best;
}

}  // namespace

std::vector<std::shared_ptr<const Face>> load_faces(const FontData& data,
                                                    std::optional<std::string_view> family) {
  std::vector<std::shared_ptr<const Face>> faces;
  FT_Library lib = ft_library();
  if (lib == nullptr || !data || data->empty()) return faces;
  FT_Face probe = nullptr;
  // Index -1 opens no particular face; it serves to learn how many the file has.
  if (FT_New_Memory_Face(lib, data->data(), static_cast<FT_Long>(data->size()), -1, &probe) != 0)
    return faces;
  const FT_Long count = probe->num_faces;
  FT_Done_Face(probe);

  // One blob for all faces of the file; it borrows the shared bytes, which
  // every face keeps alive.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data->data()),
                                   static_cast<unsigned>(data->size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  for (FT_Long i = 0; i < count; ++i) {
    FT_Face ft = nullptr;
    // A face that fails to open is skipped and the rest of the file is still read.
    if (FT_New_Memory_Face(lib, data->data(), static_cast<FT_Long>(data->size()), i, &ft) != 0)
      continue;
    const bool usable = ft->num_glyphs > 0 && (FT_IS_SCALABLE(ft) || FT_HAS_FIXED_SIZES(ft));
    if (!usable) {
      FT_Done_Face(ft);
      continue;
    }
    auto face = std::make_shared<Face>();
    face->data = data;
    // The position in the file, not in the result: if face 1 is skipped, face 2 keeps index 2. The
    // system font loader matches on this number.
    face->index = static_cast<std::uint32_t>(i);
    // The typographic family comes before the older family name, which often has the weight in it
    // and would split one family into several. An empty name, the caller's included, falls through
    // to the next source.
    face->family = family ? std::string(*family) : sfnt_name(ft, TT_NAME_ID_TYPOGRAPHIC_FAMILY);
    if (face->family.empty()) face->family = sfnt_name(ft, TT_NAME_ID_FONT_FAMILY);
    if (face->family.empty() && ft->family_name != nullptr) face->family = ft->family_name;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    // FreeType marks an absent OS/2 table with version 0xFFFF. Without a weight from 1 to 1000 the
    // bold flag decides between 700 and the default 400.
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass >= 1 &&
        os2->usWeightClass <= 1000) {
      face->weight = static_cast<float>(os2->usWeightClass);
    } else if ((ft->style_flags & FT_STYLE_FLAG_BOLD) != 0) {
      face->weight = 700.0F;
    }
    // Bit 0x200 of fsSelection marks an oblique face, which counts as italic here.
    face->italic = (ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ||
                   (os2 != nullptr && os2->version != 0xFFFF && (os2->fsSelection & 0x200) != 0);
    face->upem = ft->units_per_EM;
    // `os2` points into the FreeType face, so it is not to be used after this.
    FT_Done_Face(ft);
    // A face without a name could not be looked up, so it is dropped before any HarfBuzz object
    // exists.
    if (face->family.empty()) continue;

    face->hb_face = hb_face_create(blob, static_cast<unsigned>(i));
    // FreeType gives bitmap-only fonts (colour emoji strikes) no em size, but
    // their advances are still in the head table's units: an em of 1000
    // would scale them too wide.
    if (face->upem == 0) face->upem = hb_face_get_upem(face->hb_face);
    if (face->upem == 0) face->upem = 1000;
    // The em size has to be set before the face is made immutable, as HarfBuzz ignores setters
    // after that.
    hb_face_set_upem(face->hb_face, face->upem);
    hb_face_make_immutable(face->hb_face);
    face->hb_font = hb_font_create(face->hb_face);
    hb_ot_font_set_funcs(face->hb_font);
    // With the scale equal to the em size, an advance of 500 units is reported as 500; callers
    // scale it to the text size.
    hb_font_set_scale(face->hb_font, static_cast<int>(face->upem), static_cast<int>(face->upem));
    hb_font_make_immutable(face->hb_font);
    faces.push_back(std::move(face));
  }
  // Gives up just this function's reference; each hb_face holds its own on the blob.
  hb_blob_destroy(blob);
  return faces;
}

}  // namespace detail

namespace {
// The accessors return references, so an empty FontRef needs objects that outlive the call.
const std::string kEmpty;
const FontData kNoData;
}  // namespace

const FontData& FontRef::data() const { return face_ ? face_->data : kNoData; }
std::uint32_t FontRef::index() const { return face_ ? face_->index : 0; }
const std::string& FontRef::family() const { return face_ ? face_->family : kEmpty; }
float FontRef::weight() const { return face_ ? face_->weight : 400.0F; }
bool FontRef::italic() const { return face_ && face_->italic; }
std::uint32_t FontRef::units_per_em() const { return face_ ? face_->upem : 1000; }

// Looks up the character map alone, without shaping. Nullopt means either no face or no glyph for
// the character.
std::optional<std::uint32_t> FontRef::glyph(char32_t c) const {
  if (!face_) return std::nullopt;
  hb_codepoint_t id = 0;
  if (!hb_font_get_nominal_glyph(face_->hb_font, c, &id)) return std::nullopt;
  return id;
}

namespace {

// Indexed by the enum's value in both directions, so the order must follow Generic.
constexpr std::array<std::string_view, kGenericCount> kGenericNames = {
    "serif",         "sans-serif",   "monospace",  "cursive", "fantasy", "system-ui", "ui-serif",
    "ui-sans-serif", "ui-monospace", "ui-rounded", "emoji",   "math",    "fangsong",
};

using css_text::iequals;

using css_text::is_space;

// A CSS identifier, loosely: no quotes, commas or other punctuation that
// would end a declaration, and no leading digit.
bool is_ident(std::string_view word) {
  if (word.empty()) return false;
  const auto first = static_cast<unsigned char>(word[0]);
  if (std::isdigit(first) != 0) return false;
  if (word[0] == '-' && word.size() > 1 && std::isdigit(static_cast<unsigned char>(word[1])) != 0)
    return false;
  for (const char ch : word) {
    const auto u = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up are accepted, which lets unquoted UTF-8 names through.
    if (u >= 0x80 || std::isalnum(u) != 0 || ch == '-' || ch == '_') continue;
    return false;
  }
  return true;
}

}  // namespace

std::string_view generic_name(Generic g) { return kGenericNames[static_cast<std::size_t>(g)]; }

std::optional<Generic> generic_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kGenericNames.size(); ++i) {
    if (iequals(name, kGenericNames[i])) return static_cast<Generic>(i);
  }
  return std::nullopt;
}

FamilyList parse_family_list(std::string_view css) {
  FamilyList list;
  std::size_t i = 0;
  const auto skip_space = [&] {
    while (i < css.size() && is_space(css[i])) ++i;
  };
  skip_space();
  // Blank input gives an empty list and does not count as an error.
  if (i == css.size()) return list;
  while (true) {
    skip_space();
    if (i == css.size()) {
      list.complete = false;  // a trailing comma
      return list;
    }
    if (css[i] == '"' || css[i] == '\'') {
      // Commas and spaces inside quotes belong to the name, and a quoted "serif" is a family name,
      // never the generic.
      const char quote = css[i++];
      std::string name;
      bool closed = false;
      while (i < css.size()) {
        const char c = css[i++];
        if (c == quote) {
          closed = true;
          break;
        }
        // The character after a backslash is taken as it is, so an escaped quote does not end the
        // name.
        if (c == '\\' && i < css.size()) {
          name += css[i++];
          continue;
        }
        name += c;
      }
      if (!closed) {
        list.complete = false;
        return list;
      }
      list.entries.emplace_back(std::move(name));
    } else {
      // Unquoted words are collected up to the comma and joined by single spaces, so extra spacing
      // between them does not change the name.
      std::vector<std::string_view> words;
      while (i < css.size() && css[i] != ',') {
        const std::size_t start = i;
        while (i < css.size() && css[i] != ',' && !is_space(css[i])) ++i;
        const std::string_view word = css.substr(start, i - start);
        if (!is_ident(word)) {
          list.complete = false;
          return list;
        }
        words.push_back(word);
        skip_space();
      }
      // No words means a comma stood where a name was due: "a,,b" returns just "a", marked
      // incomplete.
      if (words.empty()) {
        list.complete = false;
        return list;
      }
      // A keyword counts only when it stands alone; "serif two" is an ordinary name.
      const auto generic = words.size() == 1 ? generic_from_name(words[0]) : std::nullopt;
      if (generic) {
        list.entries.emplace_back(*generic);
      } else {
        std::string name;
        for (const auto word : words) {
          if (!name.empty()) name += ' ';
          name += word;
        }
        list.entries.emplace_back(std::move(name));
      }
    }
    skip_space();
    if (i == css.size()) return list;
    // Only a comma may follow an entry, so text after a closing quote ends the parse with that
    // entry kept.
    if (css[i] != ',') {
      list.complete = false;
      return list;
    }
    ++i;
  }
}

}  // namespace richtext
