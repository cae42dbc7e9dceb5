// Fonts of the rich-text layout: shared font bytes, handles to single faces
// in them, and the CSS font-family list. A face handle is cheap to copy and
// keeps its bytes alive; the font libraries behind it stay out of sight.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace richtext {

// Immutable font file bytes (one font or a collection), shared by every face
// and every collection copy that uses them.
using FontData = std::shared_ptr<const std::vector<std::uint8_t>>;

namespace detail {
struct Face;
}

// One face of a font file, ready for shaping.
class FontRef {
 public:
  FontRef() = default;
  explicit FontRef(std::shared_ptr<const detail::Face> face) : face_(std::move(face)) {}

  explicit operator bool() const { return face_ != nullptr; }
  const FontData& data() const;
  std::uint32_t index() const;  // face index in a collection file
  // The family the face was registered under: the override when one was
  // given, else the typographic family (name ID 16), else name ID 1.
  const std::string& family() const;
  float weight() const;  // CSS weight from the OS/2 table, 400 without one
  bool italic() const;
  std::uint32_t units_per_em() const;
  // The nominal glyph of a character, none when the face lacks it.
  std::optional<std::uint32_t> glyph(char32_t c) const;
  const detail::Face* face() const { return face_.get(); }

  friend bool operator==(const FontRef& a, const FontRef& b) { return a.face_ == b.face_; }

 private:
  std::shared_ptr<const detail::Face> face_;
};

// The thirteen generic families of CSS Fonts Level 4.
enum class Generic {
  Serif,
  SansSerif,
  Monospace,
  Cursive,
  Fantasy,
  SystemUi,
  UiSerif,
  UiSansSerif,
  UiMonospace,
  UiRounded,
  Emoji,
  Math,
  Fangsong,
};
inline constexpr int kGenericCount = 13;
std::string_view generic_name(Generic g);
std::optional<Generic> generic_from_name(std::string_view name);  // ASCII case-insensitive

// One entry of a font-family list: a family name or a generic keyword.
using FamilyEntry = std::variant<std::string, Generic>;

// Parses a CSS font-family value: comma-separated quoted strings or runs of
// bare identifiers (joined by one space); an unquoted single keyword is a
// generic family. Parsing stops at the first malformed entry: the entries
// before it are returned and `complete` is false.
struct FamilyList {
  std::vector<FamilyEntry> entries;
  bool complete = true;
};
FamilyList parse_family_list(std::string_view css);

}  // namespace richtext
