// Inside the PDF writer: one embeddable face at one variation, with what the
// document has used of it so far.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "richtext/font.hpp"

namespace tsr_export_render::pdf {

struct EmbeddedFont {
  richtext::FontData data;
  std::uint32_t index = 0;
  std::vector<std::pair<std::uint32_t, float>> pins;  // every axis: tag, user value
  bool cff = false;                                   // CFF outlines, else glyf
  std::string postscript_name;
  // Per writer: the object of the Type0 font once the document uses it, the
  // glyphs drawn and the text each glyph stands for in the ToUnicode map.
  std::optional<std::uint32_t> object;
  std::string resource;                      // "F1", ...
  std::map<std::uint32_t, std::u32string> used;  // glyph id to its mapped text (may be empty)
};

}  // namespace tsr_export_render::pdf
