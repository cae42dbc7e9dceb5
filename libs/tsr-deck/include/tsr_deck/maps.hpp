// The link between what the author wrote and what a slide draws: for every
// element and group of a converted slide, the layers it produced split into
// build parts, with the element's frame on the slide. Hit testing, overlays
// and build posing read it. Also the slide's conversion warnings, the render
// slide id and the posing of a transform about a pivot that both share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "deck_model/boxed.hpp"
#include "deck_model/color.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/plane.hpp"
#include "deck_model/transform.hpp"
#include "tsr_deck/code_motion.hpp"

namespace tsr_deck {

// The render slide of a document slide: the stable id of "tsr-slide:{id}".
deck_model::SlideId slide_id(std::uint64_t document_slide);

struct PartMap {
  std::vector<deck_model::LayerId> layers;
  std::uint32_t index = 0;  // 0: the element as a whole
  deck_model::Transform2d frame;
  // The element-level entry: keeps its transform and takes no build looks.
  bool is_static = false;
  friend bool operator==(const PartMap&, const PartMap&) = default;
};

// Where an element's box is drawn when it lies in a projected (3D) context:
// box-local points to the slide, the layer rooting the 3D space it is
// depth-sorted in, and whether it faces the viewer.
struct PlaneFrame {
  enum class Facing : std::uint8_t { Facing, FacingAway, NoFrame };
  deck_model::flat::PlaneProjection projection;
  std::optional<deck_model::LayerId> root;
  Facing facing = Facing::NoFrame;
  bool has_frame() const { return facing != Facing::NoFrame; }
  friend bool operator==(const PlaneFrame&, const PlaneFrame&) = default;
};

struct ElementMap {
  std::uint64_t id = 0;                // element (block) id or group id
  std::optional<float> corner_radius;  // tables only
  std::vector<PartMap> parts;
  deck_model::Transform2d frame;
  std::optional<deck_model::LayerId> group_layer;
  std::optional<deck_model::LayerId> extra_layer;  // the element's 3D plane
  PlaneFrame plane;
  // Carried for the slide map's readers.
  std::size_t first_block = 0;
  bool is_table = false;
  // A code panel's walkthrough record, placed on the slide.
  std::optional<deck_model::Boxed<code_motion::WalkthroughLayers>> walkthrough;

  // Every part's layers in part order, then the group layer.
  std::vector<deck_model::LayerId> layers() const;
  // Top-left, top-right, bottom-right, bottom-left on the slide.
  std::array<deck_model::Vec2, 4> corners() const;
  // Inside the box, edges included: through the plane frame when there is
  // one (never when it faces away), else through the box's inverse.
  bool contains(float x, float y) const;
  friend bool operator==(const ElementMap&, const ElementMap&) = default;
};

struct SlideMap {
  std::vector<ElementMap> elements;  // paint order
  std::vector<ElementMap> groups;
  std::uint64_t slide = 0;  // the document slide
  deck_model::SlideId render_slide;
  deck_model::Color accent;

  const ElementMap* element(std::uint64_t id) const;
  const ElementMap* group(std::uint64_t id) const;
  const ElementMap* node(std::uint64_t id) const;
  // Elements only: groups are not searched.
  const ElementMap* element_of(deck_model::LayerId layer) const;
  // The topmost element containing the point.
  const ElementMap* hit(float x, float y) const;
  // The topmost element that passes `keep` and contains the point; among
  // those sharing its 3D root below it, the nearest at the point.
  const ElementMap* hit_where(const std::function<bool(const ElementMap&)>& keep, float x, float y) const;
  friend bool operator==(const SlideMap&, const SlideMap&) = default;
};

// A conversion problem of one slide, optionally of one element.
struct Warning {
  std::optional<std::uint64_t> element;
  std::string message;
  std::size_t slide_position = 0;  // from 0
  std::uint64_t slide = 0;         // the document slide
  // "slide N: message", N counting from 1.
  std::string display() const;
  friend bool operator==(const Warning&, const Warning&) = default;
};

}  // namespace tsr_deck

namespace tsr_deck::pose {

// The position p moves to (dx, dy) + c + R(angle) ((p - c) scaled by sx,
// sy); the angle is added to the rotation and the scale multiplied.
deck_model::Transform2d transform_about(deck_model::Transform2d transform, float cx, float cy,
                                        float dx, float dy, float sx, float sy, float angle);

}  // namespace tsr_deck::pose
