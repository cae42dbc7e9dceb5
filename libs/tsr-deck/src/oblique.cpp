#include "tsr_deck/oblique.hpp"

#include "tsr_deck/make_3d.hpp"

namespace tsr_deck::oblique {

deck_model::Extrusion title_extrusion(bool title2) {
  deck_model::Extrusion out;
  auto& material = out.material;
  material = make_3d::preset("brushed-aluminium");
  material.finish.base_color = deck_model::Color::hex(title2 ? 0x323330 : 0xD7D3CD);
  material.finish.normal_map.reset();
  material.finish.anisotropy = 0.76F;
  material.finish.grain_angle = 88.0F;
  material.finish.tile_size = 1170.0F;
  material.finish.normal_strength = 1.12F;
  material.roughness = title2 ? 0.39F : 0.35F;
  material.highlights = title2 ? 0.68F : 0.85F;
  material.metallic = 0.71F;
  material.grain = 0.70F;
  out.depth = 29.0F;
  out.bevel = 2.6F;
  out.tilt = {-0.045378558F, -0.013962634F};
  out.roll = 0.0F;
  out.tint = deck_model::Color::rgba(1.0F, 1.0F, 1.0F, 1.0F);
  out.corners = 0.0F;
  out.offset_z = 42.0F;
  return out;
}

}  // namespace tsr_deck::oblique
