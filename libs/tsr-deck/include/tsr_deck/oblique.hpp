// The oblique theme: its slides' primary title is extruded in brushed
// metal. Only the title's extrusion is here; the theme's stage art is not.
#pragma once

#include "deck_model/scene.hpp"

namespace tsr_deck::oblique {

// The primary title's extrusion: dark metal on "title2" slides, light metal
// on the others. Its brushed normal map is the caller's to look up.
deck_model::Extrusion title_extrusion(bool title2);

}  // namespace tsr_deck::oblique
