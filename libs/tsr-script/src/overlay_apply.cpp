// Drawing script writes onto a copy of a converted slide.
#include "tsr_script/overlay_apply.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "tsr_deck/mask.hpp"

namespace tsr_script::overlay {

namespace {

// Draws the writes held in script lists onto a slide, changing that slide in place.
// SlideOverlay::apply is the way in; with no ops it leaves the slide alone, otherwise apply_lists
// does the work. A Resolver turns each target into layer ids and a frame, taken from the slide map
// or from the script-added elements. Those elements' layers must be inserted first, because poses
// and other writes look layers up by id in the slide. Pose writes are then gathered per target and
// applied as one change, and the remaining ops run in list order. pose_of and visible_in answer
// questions from the same lists without touching a slide.
constexpr float kDegToRad = 0.017453292F;
constexpr float kRadToDeg = 57.29578F;
// A frame side no larger than this counts as zero in apply_pose, which then uses a ratio of 1
// instead of dividing by it.
constexpr float kEpsilon = 1.1920929e-07F;

bool is_identity(const deck_model::Affine2& m) { return m == deck_model::Affine2{}; }

// Leaves the translation out, so it suits offsets and axis vectors; points need transform_point.
// With axes (2, 0) and (0, 3), the vector (1, 1) becomes (2, 3).
deck_model::Vec2 linear(const deck_model::Affine2& m, deck_model::Vec2 v) {
  return {m.x_axis.x * v.x + m.y_axis.x * v.y, m.x_axis.y * v.x + m.y_axis.y * v.y};
}

// A pose field written as a number: numbers as they are, bools as 1 or 0.
std::optional<float> pose_number(const OpValue& value) {
  if (const auto* n = std::get_if<float>(&value.value)) return *n;
  if (const auto* b = std::get_if<bool>(&value.value)) return *b ? 1.0F : 0.0F;
  // Text, pairs, colours and blend modes have no number here, and the callers skip such a write.
  return std::nullopt;
}

// The pose a frame starts from: its centre, its scaled size and its turn.
struct Start {
  deck_model::Vec2 centre;
  // Width and height are never negative for a frame of positive size, and rotation is in degrees,
  // unlike the radians kept in Transform2d.
  float width = 0, height = 0, rotation = 0;
};

// The centre is the middle of the unscaled box sent through the frame's own affine. The scale
// loses its sign, so a mirrored frame of size 100 and scale -2 reports a width of 200.
Start start_of(const deck_model::Transform2d& frame) {
  const auto m = frame.affine();
  return {m.transform_point({frame.size.x / 2, frame.size.y / 2}),
          std::abs(frame.scale.x) * frame.size.x, std::abs(frame.scale.y) * frame.size.y,
          frame.rotation * kRadToDeg};
}

// The last two values are scale and opacity. They start at 1 because apply_pose uses them as
// factors on what the layers already have.
ElementPose pose_from(const Start& s) {
  return {s.centre.x, s.centre.y, s.width, s.height, s.rotation, 1, 1};
}

// An empty string counts as blank, since all_of holds on an empty range. The range from tab to
// carriage return also covers newline, vertical tab and form feed.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

// ---- affine maps ----------------------------------------------------------

deck_model::Affine2 compose(const deck_model::Affine2& a, const deck_model::Affine2& b) {
  // The result applies b first and then a, so the order of the arguments matters.
  deck_model::Affine2 out;
  out.x_axis = linear(a, b.x_axis);
  out.y_axis = linear(a, b.y_axis);
  // The origin of b is a point, so it takes the translation of a as well; the axes above are
  // directions and must not.
  out.translation = a.transform_point(b.translation);
  return out;
}

std::optional<deck_model::Affine2> inverse(const deck_model::Affine2& m) {
  // Worked out in double so that the difference of two close float products keeps its digits.
  const double det =
      static_cast<double>(m.x_axis.x) * m.y_axis.y - static_cast<double>(m.y_axis.x) * m.x_axis.y;
  // A map that flattens the plane cannot be undone. find_layer passes the empty result on, and the
  // layer inside is then left as it is.
  if (!std::isfinite(det) || std::abs(det) < 1e-12) return std::nullopt;
  deck_model::Affine2 out;
  out.x_axis = {static_cast<float>(m.y_axis.y / det), static_cast<float>(-m.x_axis.y / det)};
  out.y_axis = {static_cast<float>(-m.y_axis.x / det), static_cast<float>(m.x_axis.x / det)};
  // Undoing v -> Lv + t gives L⁻¹v - L⁻¹t, so the translation must go through the inverted axes
  // before its sign is turned. A scale of 2 with translation (10, 0) inverts to a scale of 0.5
  // with (-5, 0).
  const auto t = linear(out, m.translation);
  out.translation = {-t.x, -t.y};
  return out;
}

// ---- resolving targets ----------------------------------------------------

Resolver::Resolver(const Lists& lists, const tsr_deck::SlideMap& map)
    : owned_(overlay::owned(lists).owned), map_(map) {}

// The pointer leads into owned_, so it must not outlive the Resolver.
const Owned* Resolver::find_owned(std::uint64_t id) const {
  for (const auto& o : owned_)
    if (o.id == id) return &o;
  return nullptr;
}

// The slide map is asked before the script-added elements, so a converted element wins if both
// hold the same id. An empty result means the target is unknown, and callers skip it.
std::optional<Resolved> Resolver::resolve(const Target& target) const {
  const auto owned_top = [](const Owned& o) {
    Resolved r;
    for (const auto& layer : *o.layers) r.layers.push_back(layer.id);
    r.frame = o.frame;
    return r;
  };
  // A layer target is taken as given, without checking that the layer exists. Its zero frame is
  // only a filler: pose_of and apply_lists both sort out layer targets before a frame is used.
  if (const auto* l = std::get_if<Target::Layer>(&target.value))
    return Resolved{{l->id}, deck_model::Transform2d::rect(0, 0, 0, 0), false, std::nullopt};
  if (const auto* p = std::get_if<Target::Part>(&target.value)) {
    if (const auto* element = map_.element(p->element)) {
      for (const auto& part : element->parts)
        if (part.index == p->index)
          return Resolved{part.layers, part.frame, part.is_static, std::nullopt};
      // Once the map knows the element, an index it lacks ends the search; script-added elements
      // are not tried.
      return std::nullopt;
    }
    // A script-added element has a single part, index 0, which stands for the whole element.
    if (const auto* o = find_owned(p->element); o && p->index == 0) return owned_top(*o);
    return std::nullopt;
  }
  const auto id = std::get<Target::Element>(target.value).id;
  // Only a mapped element carries a matte id. It is derived from the element id alone, so
  // apply_pose still has to check that such a layer is there. Parts carry none, and moving a part
  // leaves the matte in place.
  if (const auto* element = map_.element(id))
    return Resolved{element->layers(), element->frame, false, tsr_deck::mask::matte_id(id)};
  if (const auto* o = find_owned(id)) return owned_top(*o);
  return std::nullopt;
}

std::optional<std::vector<deck_model::LayerId>> target_layers(const Lists& lists,
                                                              const tsr_deck::SlideMap& map,
                                                              const Target& target) {
  const auto r = Resolver(lists, map).resolve(target);
  if (!r) return std::nullopt;
  return r->layers;
}

std::optional<ElementPose> pose_of(const Lists& lists, const tsr_deck::SlideMap& map,
                                   const Target& target, double now) {
  // A bare layer has no frame to measure from, so it has no pose.
  if (std::holds_alternative<Target::Layer>(target.value)) return std::nullopt;
  const auto r = Resolver(lists, map).resolve(target);
  if (!r) return std::nullopt;
  ElementPose pose = pose_from(start_of(r->frame));
  // Writes are replayed in list order over the starting pose, so a later write to a field lands on
  // an earlier one. Targets must match exactly: a write to a part does not show in the pose of its
  // element.
  all(lists, [&](const Op& op) {
    const auto w = written(op, now);
    if (!w || !(w->target == target)) return;
    const auto* field = w->field.as_pose();
    const auto n = pose_number(w->value);
    if (field && n) pose.set(*field, *n);
  });
  return pose;
}

bool visible_in(const Lists& lists, const Target& target) {
  // Only the ops are read, not the layers' own flags, and the last matching op decides. A remove
  // followed by a set-visible of true gives true.
  bool visible = true;
  all(lists, [&](const Op& op) {
    if (const auto* r = op.as<Op::Remove>(); r && r->target == target) visible = false;
    if (const auto* v = op.as<Op::SetVisible>(); v && v->target == target) visible = v->visible;
  });
  return visible;
}

// ---- the layer tree ---------------------------------------------------------

std::optional<std::size_t> top_index(const std::vector<deck_model::Layer>& layers,
                                     deck_model::LayerId id) {
  // Finds the top-level layer that is the wanted one or holds it at some depth.
  for (std::size_t i = 0; i < layers.size(); ++i)
    if (layers[i].id == id || contains(layers[i], id)) return i;
  return std::nullopt;
}

// Does not count the layer itself, so callers compare its own id separately.
bool contains(const deck_model::Layer& layer, deck_model::LayerId id) {
  const auto* children = layer.kind.children();
  if (!children) return false;
  return std::any_of(children->begin(), children->end(), [&](const deck_model::Layer& child) {
    return child.id == id || contains(child, id);
  });
}

std::vector<deck_model::LayerId> roots(const deck_model::Slide& slide,
                                       const std::vector<deck_model::LayerId>& ids) {
  const std::set<deck_model::LayerId> wanted(ids.begin(), ids.end());
  std::set<deck_model::LayerId> found;
  const std::function<void(const std::vector<deck_model::Layer>&)> walk = [&](const auto& layers) {
    for (const auto& layer : layers) {
      // Stops at the outermost wanted layer, so nothing below it is listed again. For a group and
      // its own child the result is just the group; otherwise a fade of 0.5 on both would show the
      // child at 0.25.
      if (wanted.contains(layer.id)) {
        found.insert(layer.id);
        continue;
      }
      if (const auto* children = layer.kind.children()) walk(*children);
    }
  };
  walk(slide.layers);
  std::vector<deck_model::LayerId> out;
  // Keeps the order of ids rather than that of the tree, and drops ids the slide does not have.
  for (const auto& id : ids)
    if (found.contains(id)) out.push_back(id);
  return out;
}

std::optional<std::pair<deck_model::Layer*, deck_model::Affine2>> find_layer(
    std::vector<deck_model::Layer>& layers, deck_model::LayerId id,
    const deck_model::Affine2& transform) {
  for (auto& layer : layers) {
    // The returned map leads from slide space into the space the layer's transform is written in.
    // For a top-level layer it is the map passed in.
    if (layer.id == id) return std::pair{&layer, transform};
    if (auto* children = layer.kind.children()) {
      // Branches without the layer are passed over before inverting, so a flat group elsewhere
      // does not end the search.
      if (!contains(layer, id)) continue;
      const auto inv = inverse(layer.transform.affine());
      if (!inv) return std::nullopt;  // a group squashed flat has no inside to move in
      // The slide-space map runs first and the group's inverse after it. Inside a group moved by
      // (100, 0), the slide point (150, 0) becomes (50, 0).
      return find_layer(*children, id, compose(*inv, transform));
    }
  }
  return std::nullopt;
}

std::optional<deck_model::Layer> slide_space_layer(const deck_model::Slide& slide,
                                                   deck_model::LayerId id) {
  struct Found {
    const deck_model::Layer* layer;
    deck_model::Affine2 m;
  };
  // Builds the map the other way round from find_layer: from the layer's parent space out to the
  // slide, so group transforms are composed without inverting.
  const std::function<std::optional<Found>(const std::vector<deck_model::Layer>&,
                                           const deck_model::Affine2&)>
      find = [&](const auto& layers, const deck_model::Affine2& m) -> std::optional<Found> {
    for (const auto& layer : layers) {
      if (layer.id == id) return Found{&layer, m};
      if (const auto* children = layer.kind.children())
        if (auto f = find(*children, compose(m, layer.transform.affine()))) return f;
    }
    return std::nullopt;
  };
  const auto found = find(slide.layers, deck_model::Affine2{});
  if (!found) return std::nullopt;
  deck_model::Layer copy = *found->layer;
  const auto& m = found->m;
  // A layer with no moved group around it is copied exactly, without a trip through atan2 and
  // hypot.
  if (!is_identity(m)) {
    copy.transform.position = m.transform_point(copy.transform.position);
    // The groups' turn is read from where their x axis points, and their stretch from the axis
    // lengths. An x axis of (0, 2) adds a quarter turn and doubles the width, while the layer's
    // own scale stays as stored.
    copy.transform.rotation += std::atan2(m.x_axis.y, m.x_axis.x);
    copy.transform.size = {copy.transform.size.x * std::hypot(m.x_axis.x, m.x_axis.y),
                           copy.transform.size.y * std::hypot(m.y_axis.x, m.y_axis.y)};
  }
  return copy;
}

void each_layer::walk(deck_model::Layer& layer,
                      const std::function<void(deck_model::Layer&)>& action) {
  // The parent is handled before its children, which are fetched only after the action has run.
  action(layer);
  if (auto* children = layer.kind.children())
    for (auto& child : *children) walk(child, action);
}

std::vector<std::size_t> order(const std::vector<deck_model::Layer>& layers,
                               const std::vector<deck_model::LayerId>& ids) {
  // The set drops repeats, as when two ids sit in one group, and keeps positions rising, which the
  // binary search in reorder depends on.
  std::set<std::size_t> positions;
  for (const auto& id : ids)
    if (const auto i = top_index(layers, id)) positions.insert(*i);
  return {positions.begin(), positions.end()};
}

// ---- raw fields ---------------------------------------------------------------

void set_raw(deck_model::Slide& slide, const std::vector<deck_model::LayerId>& ids,
             LayerField field, const OpValue& value) {
  // At most one of these pointers is set, as the value holds one type. A field that does not take
  // that type is left unchanged.
  const auto* n = std::get_if<float>(&value.value);
  const auto* v = std::get_if<deck_model::Vec2>(&value.value);
  const auto* b = std::get_if<bool>(&value.value);
  const auto* s = std::get_if<std::string>(&value.value);
  const auto* m = std::get_if<deck_model::BlendMode>(&value.value);
  for (const auto& id : ids) {
    auto* layer = slide.find_layer_mut(id);
    if (!layer) continue;
    auto& t = layer->transform;
    // One number fills both components, so 2 gives (2, 2).
    const auto pair = [&](deck_model::Vec2& out) {
      if (n) out = {*n, *n};
      if (v) out = *v;
    };
    switch (field) {
      case LayerField::Position:
        pair(t.position);
        break;
      case LayerField::Size:
        pair(t.size);
        break;
      case LayerField::Anchor:
        pair(t.anchor);
        break;
      case LayerField::Scale:
        pair(t.scale);
        break;
      case LayerField::Rotation:
        // Scripts give angles in degrees and the transform keeps radians: 90 becomes about 1.5708.
        // A bool counts as 1 or 0 degrees, in line with pose_number.
        if (n) t.rotation = *n * kDegToRad;
        if (b) t.rotation = (*b ? 1.0F : 0.0F) * kDegToRad;
        break;
      case LayerField::Skew:
        if (n) t.skew = {*n * kDegToRad, *n * kDegToRad};
        if (v) t.skew = {v->x * kDegToRad, v->y * kDegToRad};
        break;
      case LayerField::Opacity:
        // Replaces the layer's opacity, unlike a pose fade, which multiplies it. A value of 1.5 is
        // held to 1.
        if (n) layer->opacity = std::clamp(*n, 0.0F, 1.0F);
        if (b) layer->opacity = *b ? 1.0F : 0.0F;
        break;
      case LayerField::Blend:
        // A blank or unknown name leaves the blend mode as it was.
        if (s && !blank(*s))
          if (const auto mode = deck_model::blend_mode_from_name(*s)) layer->blend = *mode;
        if (m) layer->blend = *m;
        break;
    }
  }
}

// ---- script-added elements ------------------------------------------------

std::vector<insert_owned::Anchor> insert_owned::anchors(
    const std::vector<deck_model::Layer>& layers, const std::vector<Owned>& owned) {
  std::vector<Anchor> out;
  for (std::size_t j = 0; j < owned.size(); ++j) {
    Anchor anchor;
    // An element without an anchor, or whose anchor is not found, keeps the default-built Anchor.
    if (const auto& id = owned[j].anchor) {
      if (const auto i = top_index(layers, *id)) {
        anchor = {Anchor::Kind::AfterLayer, *i};
      } else {
        // Only elements before j are searched, so one anchored to itself or to a later element
        // finds no match here.
        for (std::size_t k = 0; k < j; ++k)
          if (top_index(*owned[k].layers, *id)) {
            anchor = {Anchor::Kind::AfterOwned, k};
            break;
          }
      }
    }
    out.push_back(anchor);
  }
  return out;
}

void insert_owned_layers(std::vector<deck_model::Layer>& layers, const std::vector<Owned>& owned) {
  if (owned.empty()) return;
  // The indexes refer to the layers as they stand now, so they must be worked out before the loop
  // below moves the layers out.
  const auto anchors = insert_owned::anchors(layers, owned);
  using Kind = insert_owned::Anchor::Kind;
  // Indexes are added in rising order, so elements sharing an anchor keep their list order.
  std::map<std::size_t, std::vector<std::size_t>> after_layer, after_owned;
  std::vector<std::size_t> top;
  for (std::size_t j = 0; j < anchors.size(); ++j) {
    switch (anchors[j].kind) {
      case Kind::AfterLayer:
        after_layer[anchors[j].index].push_back(j);
        break;
      case Kind::AfterOwned:
        after_owned[anchors[j].index].push_back(j);
        break;
      case Kind::Top:
        top.push_back(j);
        break;
    }
  }
  std::vector<deck_model::Layer> out;
  // Anchors only point at earlier elements, so emitting never loops.
  const std::function<void(std::size_t)> emit = [&](std::size_t k) {
    for (const auto& layer : *owned[k].layers) out.push_back(layer);
    // Elements anchored to k come straight after it, before its siblings. If 0 and 2 follow slide
    // layer 0 and 1 follows element 0, the order is layer 0, then elements 0, 1, 2.
    if (const auto it = after_owned.find(k); it != after_owned.end())
      for (const auto j : it->second) emit(j);
  };
  for (std::size_t i = 0; i < layers.size(); ++i) {
    out.push_back(std::move(layers[i]));
    if (const auto it = after_layer.find(i); it != after_layer.end())
      for (const auto j : it->second) emit(j);
  }
  for (const auto j : top) emit(j);
  layers = std::move(out);
}

// ---- drawing --------------------------------------------------------------

namespace {

using PoseMap = std::map<Target, std::vector<std::pair<PoseField, float>>>;

void apply_pose(deck_model::Slide& slide, const Resolver& resolver, const Target& target,
                const std::vector<std::pair<PoseField, float>>& writes) {
  const auto r = resolver.resolve(target);
  if (!r) return;
  const Start s = start_of(r->frame);
  ElementPose pose = pose_from(s);
  // Fields nobody wrote keep their starting value, so they add no change below.
  for (const auto& [field, value] : writes) pose.set(field, value);

  const deck_model::Vec2 d{pose.x - s.centre.x, pose.y - s.centre.y};
  // Written sizes become ratios to the starting size: a width of 300 on a frame of 200 gives 1.5,
  // and a pose scale of 2 then makes it 3.
  const float sx = std::abs(s.width) > kEpsilon ? pose.width / s.width : 1.0F;
  const float sy = std::abs(s.height) > kEpsilon ? pose.height / s.height : 1.0F;
  const float sx2 = sx * pose.scale, sy2 = sy * pose.scale;
  const float turn = (pose.rotation - s.rotation) * kDegToRad;
  const float fade = std::clamp(pose.opacity, 0.0F, 1.0F);

  // Moving a group already carries its children, so only outermost layers are changed.
  std::vector<deck_model::LayerId> ids = roots(slide, r->layers);
  // An opacity-only part can still fade, but its position, size and turn writes have no effect.
  const bool moves =
      !r->opacity_only && (d.x != 0 || d.y != 0 || sx2 != 1 || sy2 != 1 || turn != 0);
  // The matte has to follow the element it belongs to, and does so only when it is a shape layer.
  // It is moved but not faded.
  if (moves && r->matte) {
    const auto* matte = slide.find_layer(*r->matte);
    if (matte && std::holds_alternative<deck_model::LayerKind::Shape>(matte->kind.value))
      ids.push_back(*r->matte);
  }
  for (const auto& id : ids) {
    auto found = find_layer(slide.layers, id, deck_model::Affine2{});
    if (!found) continue;
    auto& [layer, to_parent] = *found;
    const bool is_matte = r->matte && id == *r->matte;
    // Multiplies what is there, so fades stack: 0.5 on a part and 0.5 on its element leave a layer
    // that both resolve to at 0.25.
    if (pose.opacity != 1 && !is_matte) layer->opacity *= fade;
    if (moves) {
      // The centre is a point and takes the whole map, while the shift is an offset and takes only
      // its linear part.
      const auto pivot = to_parent.transform_point(s.centre);
      const auto move = linear(to_parent, d);
      layer->transform = tsr_deck::pose::transform_about(layer->transform, pivot.x, pivot.y, move.x,
                                                         move.y, sx2, sy2, turn);
    }
  }
}

void set_text(deck_model::Slide& slide, const Resolved& r, const std::string& text) {
  bool first = true;
  for (const auto& id : r.layers) {
    auto* layer = slide.find_layer_mut(id);
    if (!layer) continue;
    auto* t = std::get_if<deck_model::LayerKind::Text>(&layer->kind.value);
    // The new text borrows the style of the first run, so a layer without runs is skipped and does
    // not use up the text.
    if (!t || t->text.runs.empty()) continue;
    deck_model::TextRun run = t->text.runs.front();
    // The whole text goes into the first usable layer and the others are emptied, so no old words
    // stay beside the new ones.
    run.text = first ? text : std::string();
    t->text.runs = {std::move(run)};
    first = false;
  }
}

// A paint that does not fit the layer's kind changes nothing, which lets apply_op call this on
// whole subtrees.
void set_paint(deck_model::Layer& layer, Paint paint, const deck_model::Color& color) {
  auto& kind = layer.kind.value;
  switch (paint) {
    case Paint::Color:
      if (auto* t = std::get_if<deck_model::LayerKind::Text>(&kind))
        for (auto& run : t->text.runs) run.style.color = color;
      break;
    case Paint::Fill:
      if (auto* solid = std::get_if<deck_model::LayerKind::Solid>(&kind)) solid->color = color;
      if (auto* shape = std::get_if<deck_model::LayerKind::Shape>(&kind)) shape->shape.fill = color;
      break;
    case Paint::BorderColor:
      // An existing stroke keeps its other settings and changes colour; a shape without one gets a
      // new stroke.
      if (auto* shape = std::get_if<deck_model::LayerKind::Shape>(&kind)) {
        if (shape->shape.stroke)
          shape->shape.stroke->color = color;
        else
          shape->shape.stroke = deck_model::Stroke{4.0F, color};
      }
      break;
  }
}

void reorder(deck_model::Slide& slide, const Resolved& r, bool back) {
  // Whole top-level layers move, so a target inside a group takes the group along.
  const auto positions = order(slide.layers, r.layers);
  if (positions.empty()) return;
  std::vector<deck_model::Layer> moved, rest;
  for (std::size_t i = 0; i < slide.layers.size(); ++i)
    (std::binary_search(positions.begin(), positions.end(), i) ? moved : rest)
        .push_back(std::move(slide.layers[i]));
  std::vector<deck_model::Layer> out;
  // Both halves keep their inner order. With layers 0 to 3 and targets 1 and 3, going back gives
  // 1, 3, 0, 2 and going to the front gives 0, 2, 1, 3.
  auto& first = back ? moved : rest;
  auto& second = back ? rest : moved;
  for (auto& l : first) out.push_back(std::move(l));
  for (auto& l : second) out.push_back(std::move(l));
  slide.layers = std::move(out);
}

void apply_op(deck_model::Slide& slide, const Resolver& resolver, const Op& op, double now) {
  if (const auto w = written(op, now)) {
    const auto* field = std::get_if<LayerField>(&w->field.value);
    if (!field) return;  // pose fields are drawn with the pose map
    if (const auto r = resolver.resolve(w->target)) set_raw(slide, r->layers, *field, w->value);
    return;
  }
  if (const auto* bg = op.as<Op::SetBackground>()) {
    slide.background = bg->color;
    return;
  }
  const Target* target = op.target();
  if (!target) return;  // added elements and properties are not drawn here
  const auto r = resolver.resolve(*target);
  if (!r) return;
  if (const auto* t = op.as<Op::SetText>()) {
    set_text(slide, *r, t->text);
  } else if (const auto* p = op.as<Op::SetPaint>()) {
    // No roots call is needed, as painting a nested layer twice gives the same colour.
    for (const auto& id : r->layers)
      if (auto* layer = slide.find_layer_mut(id))
        each_layer::walk(*layer, [&](deck_model::Layer& l) { set_paint(l, p->paint, p->color); });
  } else if (const auto* v = op.as<Op::SetVisible>()) {
    // The pointer is used unchecked because roots returns only ids it met in this slide's tree.
    for (const auto& id : roots(slide, r->layers)) slide.find_layer_mut(id)->visible = v->visible;
  } else if (const auto* e = op.as<Op::SetEffectParam>()) {
    for (const auto& id : roots(slide, r->layers)) {
      auto* layer = slide.find_layer_mut(id);
      const auto it = std::find_if(
          layer->effects.begin(), layer->effects.end(),
          [&](const deck_model::EffectInstance& fx) { return fx.effect == e->effect; });
      // Setting a parameter does not create the effect; layers without it are passed over.
      if (it == layer->effects.end()) continue;
      // Only a bool under this name switches the effect itself. Other kinds are stored as ordinary
      // parameters.
      if (e->param == "enabled" && e->value.kind() == deck_model::ParamValue::Kind::Bool)
        it->enabled = std::get<bool>(e->value.value);
      else
        it->params.insert_or_assign(e->param, e->value);
    }
  } else if (const auto* a = op.as<Op::AddEffect>()) {
    for (const auto& id : roots(slide, r->layers)) {
      auto* layer = slide.find_layer_mut(id);
      deck_model::EffectInstance copy = a->effect;
      // Mixing in the layer id gives each layer's copy its own id, and the same one on every draw.
      // Effect id 8 on layers 1 and 2 becomes 9 and 10.
      copy.id = deck_model::EffectId::from_u128(a->effect.id.as_u128() ^ layer->id.as_u128());
      layer->effects.push_back(std::move(copy));
    }
  } else if (op.as<Op::Remove>()) {
    // Hides the layers instead of erasing them, so later ops still find them and their positions
    // hold.
    for (const auto& id : roots(slide, r->layers)) slide.find_layer_mut(id)->visible = false;
  } else if (const auto* o = op.as<Op::Reorder>()) {
    reorder(slide, *r, o->back);
  }
}

}  // namespace

void apply_lists(const Lists& lists, deck_model::Slide& slide, const tsr_deck::SlideMap& map,
                 double now) {
  // 1 and 2: script-added elements, removed ones left out everywhere.
  const Resolver resolver(lists, map);
  insert_owned_layers(slide.layers, resolver.owned());

  // 3: poses, parts before elements.
  PoseMap poses;
  // Pose writes are collected per target so that each target gets one combined change, measured
  // from its starting frame.
  all(lists, [&](const Op& op) {
    const auto w = written(op, now);
    if (!w || std::holds_alternative<Target::Layer>(w->target.value)) return;
    const auto* field = w->field.as_pose();
    const auto n = pose_number(w->value);
    if (field && n) poses[w->target].emplace_back(*field, *n);
  });
  // The element pass starts from the transforms this pass leaves, so moving an element carries
  // parts that were already moved.
  for (const auto& [target, writes] : poses)
    if (std::holds_alternative<Target::Part>(target.value))
      apply_pose(slide, resolver, target, writes);
  for (const auto& [target, writes] : poses)
    if (std::holds_alternative<Target::Element>(target.value))
      apply_pose(slide, resolver, target, writes);

  // 4: every other write in list order.
  all(lists, [&](const Op& op) { apply_op(slide, resolver, op, now); });
}

void SlideOverlay::apply(deck_model::Slide& slide, const tsr_deck::SlideMap& map,
                         double now) const {
  const auto l = lists();
  if (overlay::op_count(l) == 0) return;
  apply_lists(l, slide, map, now);
}

}  // namespace tsr_script::overlay
