// Drawing script writes onto a slide: the resolver that finds the layers of
// a target (what scripts read goes through it too), and `apply_lists`, which
// changes a copy of a converted, posed slide by the lists of one slide in
// effect order. Nothing is carried from one drawing to the next.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/layer.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_script/overlay.hpp"

namespace tsr_script::overlay {

struct Resolved {
  std::vector<deck_model::LayerId> layers;
  deck_model::Transform2d frame;
  bool opacity_only = false;                 // the part entry's flag
  std::optional<deck_model::LayerId> matte;  // document elements only
};

class Resolver {
 public:
  Resolver(const Lists& lists, const tsr_deck::SlideMap& map);
  Resolver(std::vector<Owned> owned, const tsr_deck::SlideMap& map)
      : owned_(std::move(owned)), map_(map) {}

  std::optional<Resolved> resolve(const Target& target) const;
  const std::vector<Owned>& owned() const { return owned_; }

 private:
  const Owned* find_owned(std::uint64_t id) const;
  std::vector<Owned> owned_;
  const tsr_deck::SlideMap& map_;
};

void apply_lists(const Lists& lists, deck_model::Slide& slide, const tsr_deck::SlideMap& map,
                 double now);

std::optional<std::vector<deck_model::LayerId>> target_layers(const Lists& lists,
                                                              const tsr_deck::SlideMap& map,
                                                              const Target& target);
// A layer target has no pose; writes count only for exactly this target.
std::optional<ElementPose> pose_of(const Lists& lists, const tsr_deck::SlideMap& map,
                                   const Target& target, double now);
// True unless the newest visibility or removal write of exactly this target
// says otherwise.
bool visible_in(const Lists& lists, const Target& target);

// One raw field on each of the layers found anywhere in the tree.
void set_raw(deck_model::Slide& slide, const std::vector<deck_model::LayerId>& ids,
             LayerField field, const OpValue& value);
// The ids, in their given order, that exist in the slide and are not nested
// inside another of them.
std::vector<deck_model::LayerId> roots(const deck_model::Slide& slide,
                                       const std::vector<deck_model::LayerId>& ids);
// The position of the top-level layer that is the layer or holds it.
std::optional<std::size_t> top_index(const std::vector<deck_model::Layer>& layers,
                                     deck_model::LayerId id);
// The layer is a group and the id is one of its descendants.
bool contains(const deck_model::Layer& layer, deck_model::LayerId id);
// The layer anywhere in the tree, with `transform` composed with the inverse
// of every ancestor group's placement: slide space into the parent's space.
std::optional<std::pair<deck_model::Layer*, deck_model::Affine2>> find_layer(
    std::vector<deck_model::Layer>& layers, deck_model::LayerId id,
    const deck_model::Affine2& transform);
// A copy of the layer placed as if it were a top-level layer.
std::optional<deck_model::Layer> slide_space_layer(const deck_model::Slide& slide,
                                                   deck_model::LayerId id);

namespace each_layer {
// The action on the layer and, through groups, on every descendant.
void walk(deck_model::Layer& layer, const std::function<void(deck_model::Layer&)>& action);
}  // namespace each_layer

// The top-level positions of the layers, ascending, without repeats.
std::vector<std::size_t> order(const std::vector<deck_model::Layer>& layers,
                               const std::vector<deck_model::LayerId>& ids);

namespace insert_owned {
struct Anchor {
  enum class Kind : std::uint8_t { AfterLayer, AfterOwned, Top };
  Kind kind = Kind::Top;
  std::size_t index = 0;
  friend bool operator==(const Anchor&, const Anchor&) = default;
};
// Where each owned element goes, in owned order.
std::vector<Anchor> anchors(const std::vector<deck_model::Layer>& layers,
                            const std::vector<Owned>& owned);
}  // namespace insert_owned
// Inserts copies of the owned elements' layers among the top-level layers.
void insert_owned_layers(std::vector<deck_model::Layer>& layers, const std::vector<Owned>& owned);

// Affine helpers on the model's 2D maps.
deck_model::Affine2 compose(const deck_model::Affine2& a,
                            const deck_model::Affine2& b);  // a after b
std::optional<deck_model::Affine2> inverse(const deck_model::Affine2& m);

}  // namespace tsr_script::overlay
