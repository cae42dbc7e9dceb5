// The font collection of the rich-text layout: families of faces registered
// from bytes, optionally the system's installed fonts (through fontconfig,
// loaded only when first asked for), generic families and per-script fallback
// families. Copying a collection copies its tables and shares the font bytes.
// A collection is used by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "richtext/font.hpp"

namespace richtext {

using FamilyId = std::uint32_t;

enum class SystemFonts { Enabled, Disabled };

// A four-letter ISO 15924 script tag such as "Hani".
using ScriptTag = std::array<char, 4>;
ScriptTag script_tag(std::string_view four_letters);

// The faces one registration added to one family.
struct Registered {
  FamilyId family = 0;
  std::vector<FontRef> faces;
};

class FontCollection {
 public:
  explicit FontCollection(SystemFonts system = SystemFonts::Enabled);
  FontCollection(const FontCollection& other);
  FontCollection& operator=(const FontCollection& other);
  FontCollection(FontCollection&&) noexcept;
  FontCollection& operator=(FontCollection&&) noexcept;
  ~FontCollection();

  // Adds every usable face in the bytes (a font or a collection file), under
  // `family` when given instead of the names in the file. Returns one entry
  // per family that received faces, in the order the faces came; empty when
  // the bytes hold no usable face.
  std::vector<Registered> register_fonts(FontData data,
                                         std::optional<std::string_view> family = std::nullopt);

  std::optional<std::string> family_name(FamilyId id) const;
  // Every family with faces, registered ones first in registration order,
  // then the system's (when enabled) by folded name; each once, ignoring
  // ASCII case. Listing loads no system faces.
  std::vector<std::string> family_names() const;
  // Finds a family by name, ASCII case-insensitively; system families are
  // loaded here on first use.
  std::optional<FamilyId> family_by_name(std::string_view name);
  std::vector<FontRef> family_faces(FamilyId id) const;

  std::vector<FamilyId> generic_families(Generic g);
  void set_generic_families(Generic g, std::vector<FamilyId> families);
  void append_generic_families(Generic g, std::span<const FamilyId> families);

  std::vector<FamilyId> fallback_families(ScriptTag script) const;
  void append_fallback_families(ScriptTag script, std::span<const FamilyId> families);

  // The face of a family that best matches a weight and style (CSS font
  // matching: style first, then the nearest weight in the CSS order).
  std::optional<FontRef> match(FamilyId id, float weight, bool italic) const;
  // Every face that matches as well as the best one, in registration order:
  // a family split into subset files (one face per script range) covers
  // what each of its files covers.
  std::vector<FontRef> matches(FamilyId id, float weight, bool italic) const;

  // A system font covering the character, when system fonts are enabled.
  std::optional<FamilyId> system_fallback(char32_t c);

  // Whether a family-list entry names a known family, or a generic family
  // that has at least one.
  bool resolves(const FamilyEntry& entry);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace richtext
