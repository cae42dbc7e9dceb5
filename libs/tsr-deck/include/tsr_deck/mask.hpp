// Masks of elements and groups, drawn as mattes: a matte is the last child
// of a group layer whose coverage (or brightness) decides where the group's
// other children show. A masked element's layers move into a "masked"
// wrapper group that ends in its matte; a masked group gets the matte
// appended to its own layer. A mask may be another element, whose layers
// then leave the slide and are seen only through the elements it masks.
// Problems leave the element or group unmasked and add a warning. Also the
// path data stretched into a box that custom masks and shapes share.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "deck_model/effect.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/layer.hpp"
#include "deck_model/shape.hpp"
#include "deck_model/transform.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/framing.hpp"

namespace deck_model {
struct Slide;
}
namespace tsr_model::props {
class Props;
}
namespace tsr_model::deck {
struct Slide;
}

namespace tsr_deck::mask {

using tsr_model::framing::Mask;

// SVG path data scaled so its bounding box fills W × H exactly (aspect not
// kept). With `allow_flat` a path of no extent in one direction is kept and
// placed at the middle of that axis.
std::optional<std::vector<deck_model::PathEl>> fitted_path(std::string_view text, bool allow_flat,
                                                           float w, float h);

// The element's or group's mask through the converter's style values.
std::optional<Mask> resolved(const tsr_model::props::Props& props,
                             const tsr_model::deck::Slide& slide, std::uint64_t id);
// The stable id of "tsr-matte:{id}".
deck_model::LayerId matte_id(std::uint64_t id);
// The wrapper of a masked element: by its "key" when it has one, else by id.
deck_model::LayerId group_id_for(const tsr_model::props::Props& props, std::uint64_t element);
// The mask's shape fitted to a w × h box; none for gradient and element
// masks and for custom paths that cannot be drawn.
std::optional<deck_model::ShapeGeometry> geometry(const Mask& mask, float w, float h);
// A blur of half the feather on the matte; none for no feather.
std::vector<deck_model::EffectInstance> feather(std::string_view id_text, float amount);
// The matte of a shape, path or gradient mask over the frame; none when it
// cannot be drawn.
std::optional<deck_model::Layer> shape_matte(std::uint64_t id, const deck_model::Transform2d& frame,
                                             const Mask& mask);
// The matte of an element mask: a group of the matte element's layers.
deck_model::Layer element_matte(std::uint64_t id, const Mask& mask,
                                std::vector<deck_model::Layer> content,
                                const deck_model::Transform2d& transform);
// Copies of the source element's top-level layers, drawn plainly.
std::vector<deck_model::Layer> matte_content(std::span<const deck_model::Layer> layers,
                                             const ElementMap& source);

// Masks the slide's elements.
void apply(deck_model::Slide& slide, const SlideMap& map, const tsr_model::props::Props& props,
           const tsr_model::deck::Slide& view, std::vector<Warning>& warnings);

// The layers of the elements that serve as group mattes, by element id,
// copied before any masking moves them.
using Sources = std::map<std::uint64_t, std::vector<deck_model::Layer>>;
Sources group_matte_sources(std::span<const deck_model::Layer> layers, const SlideMap& map,
                            const tsr_model::props::Props& props,
                            const tsr_model::deck::Slide& view);
// Masks the slide's groups whose group layers exist, in ascending id order.
void apply_groups(deck_model::Slide& slide, const SlideMap& map,
                  const tsr_model::props::Props& props, const tsr_model::deck::Slide& view,
                  const Sources& sources, std::vector<Warning>& warnings);

// The axis-aligned box around the group's members on the slide (at least
// 1 × 1), else the group's own frame.
std::optional<deck_model::Transform2d> group_frame(const SlideMap& map,
                                                   const tsr_model::props::Props& props,
                                                   std::uint64_t group);
// The group whose matte (last child, with a matte setting) has that id.
std::optional<deck_model::LayerId> wrapper_for(std::span<const deck_model::Layer> layers,
                                               deck_model::LayerId matte);

}  // namespace tsr_deck::mask
