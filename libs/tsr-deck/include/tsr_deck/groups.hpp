// Groups on a converted slide: the layer a group draws as (named so that
// masks and the group pass agree on it), the pass that folds each group's
// member layers into that layer with the group's box, 3D transform,
// opacity, blend and backdrop blur, and the photo studio (reflection
// environment and lights) a group or a whole slide lights its 3D members
// with.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "deck_model/ids.hpp"
#include "deck_model/scene.hpp"
#include "deck_model/transform.hpp"
#include "tsr_deck/image_info.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/props/value.hpp"

namespace deck_model {
struct Slide;
}
namespace tsr_model::props {
class Props;
}
namespace tsr_model::deck {
struct Slide;
}

namespace tsr_deck::groups {

// The stable id of "tsr-group:{group}".
deck_model::LayerId layer_id(std::uint64_t group);

// A picture by path, as the converter's picture lookup answers.
using ImageLookup = std::function<std::optional<ImageInfo>(std::string_view path)>;

// The group's own "scene-3d.{key}", else the deck's "theme.studio.{key}".
std::optional<tsr_model::props::PropValue> studio_value(const tsr_model::props::Props& props,
                                                        std::optional<std::uint64_t> group, std::string_view key);
// Seven words a panel, panels split at "|", at most six; "none" in any case
// is no panels. None when the text breaks a rule.
std::optional<std::array<std::optional<deck_model::ReflectionPanel>, 6>> panels(std::string_view text);
// The studio of a group (or of the slide without one); never warns.
deck_model::GroupScene scene_settings(const tsr_model::props::Props& props, std::optional<std::uint64_t> group);
// `scene_settings` with its panorama looked up; a panorama not found and
// panel text that does not parse each add a warning at the slide and
// `element`.
deck_model::GroupScene resolved_rig(const tsr_model::props::Props& props, std::optional<std::uint64_t> group,
                                    const tsr_model::deck::Slide& slide, std::optional<std::uint64_t> element,
                                    const ImageLookup& images, std::vector<Warning>& warnings);

// The slide map's entry of a group picked as one element.
ElementMap map_entry(std::uint64_t group, const deck_model::Transform2d& rect);

// Folds every group's member layers (inner groups first) into one group
// layer; gives a slide with 3D members outside any studio group the deck's
// studio when the deck sets one.
void apply(deck_model::Slide& slide, SlideMap& map, const tsr_model::props::Props& props,
           const tsr_model::deck::Slide& view, const ImageLookup& images, std::vector<Warning>& warnings);

}  // namespace tsr_deck::groups
