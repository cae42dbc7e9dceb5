// The inside of a face handle: its bytes, what registration read from the
// file, and the HarfBuzz objects that shape with it.
#pragma once

#include <hb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "richtext/font.hpp"

namespace richtext::detail {

struct Face {
  FontData data;
  std::uint32_t index = 0;
  std::string family;
  float weight = 400.0F;
  bool italic = false;
  std::uint32_t upem = 1000;
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;  // at units-per-em scale: positions are font units

  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face();
};

// Every usable face of a font or collection file, named `family` when given;
// empty when there is none.
std::vector<std::shared_ptr<const Face>> load_faces(const FontData& data,
                                                    std::optional<std::string_view> family = {});

}  // namespace richtext::detail
