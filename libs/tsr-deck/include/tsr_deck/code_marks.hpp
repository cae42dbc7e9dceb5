// Annotation marks on a code panel: the orthogonal connector router, the
// drawing primitives of every mark kind in one walkthrough state (labels
// placed by scored candidates, highlights, arrows routed around the code
// and stroked with heads, brackets, badges, inline notes and strikes) and
// the mark context the panel drawing builds once per drawing. Nothing here
// fails: a mark that cannot be placed in a state has no geometry there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_model/effect.hpp"
#include "deck_model/layer.hpp"
#include "deck_model/math.hpp"
#include "deck_model/shape.hpp"
#include "tsr_deck/code_motion.hpp"
#include "tsr_deck/code_panel.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace deck_text {
class Fonts;
}

namespace tsr_deck::layout::code::route {

using deck_model::Vec2;

struct Port {
  Vec2 at{};
  Vec2 dir{};  // leaving a source; the box side's outward normal at a target
  float cost = 0.0F;
  friend bool operator==(const Port&, const Port&) = default;
};

// A grid over the routed area with the cells obstacles cover; one per
// routing request.
class Router {
 public:
  Router(const Rect& area, std::span<const Rect> obstacles, float cell);

  std::pair<std::int32_t, std::int32_t> cell_of(Vec2 p) const;
  // From a source port's point to a target port's point; none when either
  // list is empty or no goal is reached.
  std::optional<std::vector<Vec2>> route(std::span<const Port> sources,
                                         std::span<const Port> targets) const;

  bool blocked(std::int32_t col, std::int32_t row) const {
    return blocked_[static_cast<std::size_t>(col + cols * row)] != 0;
  }
  bool near(std::int32_t col, std::int32_t row) const {
    return near_[static_cast<std::size_t>(col + cols * row)] != 0;
  }

  // What the last `route` did: states taken off the open list and the
  // total cost of the chosen goal.
  struct Stats {
    std::size_t taken = 0;
    float total = 0.0F;
  };
  const Stats& stats() const { return stats_; }

  Vec2 origin{};
  float cell = 2.0F;
  std::int32_t cols = 1, rows = 1;

 private:
  std::vector<std::uint8_t> blocked_, near_;
  mutable Stats stats_;
};

// The cell path turned into a short axis-parallel polyline that ends
// exactly at the two ports.
std::vector<Vec2> orthogonal(const Port& source, std::span<const Vec2> centres, const Port& target);

}  // namespace tsr_deck::layout::code::route

namespace tsr_deck::layout::code::marks {

using deck_model::Vec2;
using route::Port;

struct Prim {
  std::string name;
  std::vector<deck_model::EffectInstance> effects;
  std::optional<std::vector<deck_model::PathEl>> ride;  // in the primitive's own coordinates
  deck_model::LayerKind kind;
  Rect frame{};
  bool dashed = false;
  std::array<float, 2> dash{};  // on and off lengths
  float rotation = 0.0F;        // radians
  bool behind_text = false;
  bool labelled = false;
  bool code_layer = false;
  std::uint8_t part = 0;  // 0 area, 1 stroke, 2 head or tail, 3 text
};

struct Geo {
  std::vector<Prim> prims;
  std::vector<code_motion::HandleKind> handles;
  Vec2 pin{};
  std::optional<Rect> label_box;
};

// A band label the slide layout placed below the code.
struct BandLabel {
  std::uint64_t mark = 0;
  Rect rect{};
  deck_model::TextBlock block;
};

struct Colours {
  deck_model::Color ink{}, tint{};
};

struct LabelOut {
  std::vector<Prim> prims;
  Rect box{};
  code_motion::HandleKind handle;
};

// How a label candidate is put down.
struct At {
  enum Kind : std::uint8_t { Start, End, Fixed };
  Kind kind = Start;
  // Start: y finite centres on y, NaN puts the label above the anchor, an
  // infinity below it. Fixed: the top-left, and w, h (measured when w ≤ 0).
  float x = 0.0F, y = 0.0F, w = 0.0F, h = 0.0F;
  float penalty = 0.0F;
};

struct MarkCx {
  const Layout* layout = nullptr;
  const std::vector<StateAt>* states = nullptr;
  std::vector<std::vector<Rect>> obstacles;  // per state
  Rect panel{};
  std::vector<BandLabel> band;

  float unit() const { return layout->unit; }
  Colours colours(const tsr_model::walkthrough::Mark& mark) const;
  float stroke() const;

  std::optional<Geo> geometry(const tsr_model::walkthrough::Mark& mark, std::size_t state,
                              std::size_t badge, tsr_model::walkthrough::Resolver& resolver,
                              deck_text::Fonts& fonts, const std::vector<Rect>& placed,
                              const std::map<std::uint64_t, Rect>& attach) const;
  Rect tight(std::size_t state, const Rect& r) const;
  bool far(const Rect& a, const Rect& b) const;
  // Always at least two points when both lists have ports.
  std::vector<Vec2> route(std::size_t state, std::span<const Port> sources,
                          std::span<const Port> targets, std::span<const Rect> extra) const;
  std::optional<LabelOut> label(const tsr_model::walkthrough::Mark& mark, std::size_t state,
                                const Rect& anchor, const Colours& colours, deck_text::Fonts& fonts,
                                const std::vector<Rect>& placed) const;
  // The box a candidate gives a label of that block with that padding.
  Rect label_box(deck_text::Fonts& fonts, const deck_model::TextBlock& block, const At& at,
                 const Rect& anchor, float pad_x, float pad_y) const;
  static std::vector<Prim> connector(const Layout& layout, std::span<const Vec2> points,
                                     const tsr_model::walkthrough::Mark& mark,
                                     deck_model::Color colour, bool heads, std::string_view style);
};

std::vector<Port> ports(const Rect& box, float gap, float vertical_cost);
Prim prim(std::string name, deck_model::LayerKind kind, const Rect& frame, std::uint8_t part);
Prim path_prim(std::string name, std::vector<deck_model::PathEl> elements,
               std::optional<deck_model::Color> fill, std::optional<deck_model::Stroke> stroke,
               std::uint8_t part, float padding);
deck_model::LayerKind rect_shape(const Rect& r, deck_model::Color fill, float radius);
std::optional<Rect> bounds(std::span<const Rect> rects);
float overlap_area(const Rect& a, const Rect& b);
Prim highlight(std::string_view style, const Rect& box, std::size_t index, const Colours& colours,
               float sw, float r, float u);
Prim strike(std::string_view style, const Rect& box, std::size_t index, deck_model::Color ink,
            float sw, float u);
// The point half way along the path by length.
Vec2 midpoint(std::span<const Vec2> points);
// The walkthrough's marks, those with a `to-mark` after all others.
std::vector<const tsr_model::walkthrough::Mark*> mark_order(
    const tsr_model::walkthrough::Walkthrough& walkthrough);
// Mark id to its 1-based place among the badges.
std::map<std::uint64_t, std::size_t> badge_numbers(
    const tsr_model::walkthrough::Walkthrough& walkthrough);
// The pseudo-random wobble of the sketch style, in [-1, 1].
float wobble(std::uint64_t mark, std::uint64_t k);

// One span of states over which a mark's primitives stay put, with the
// geometry of its first state.
struct Span {
  std::size_t first = 0, last = 0;
  Geo geo;
};
// States join the open span while they follow it directly and their
// primitives pair with its by name, kind and rotation, under 0.25 apart.
std::vector<Span> spans(const std::vector<std::pair<std::size_t, Geo>>& states);
bool same_prims(const std::vector<Prim>& a, const std::vector<Prim>& b);

// A mark layer record, ready to emit.
struct MarkLayer {
  std::string name;
  Prim prim;
  code_motion::Mark role;
};
// The layer records and handles of one mark's spans.
void mark_layers(const tsr_model::walkthrough::Mark& mark, const std::vector<Span>& spans,
                 std::vector<MarkLayer>& layers, std::vector<code_motion::MarkHandle>& handles);

}  // namespace tsr_deck::layout::code::marks
