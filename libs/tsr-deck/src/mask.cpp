// Masks of elements and groups turned into matte layers.
#include "tsr_deck/mask.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "deck_model/deck.hpp"
#include "deck_model/hash.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/gradient.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_deck/shape_paths.hpp"
#include "tsr_deck/style.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::groups {

// apply_groups finds a group's layer by this id, so the layer must have been built with the same
// id.
deck_model::LayerId layer_id(std::uint64_t group) {
  return deck_model::LayerId::from_u128(
      deck_model::hash::stable_id("tsr-group:" + std::to_string(group)));
}

}  // namespace tsr_deck::groups

namespace tsr_deck::mask {
namespace {

using deck_model::Layer;
using deck_model::LayerId;
using deck_model::LayerKind;
using deck_model::Transform2d;
using tsr_model::framing::MaskShape;
using tsr_model::props::Props;

// Full alpha, so a shape filled with it gives complete coverage to an alpha matte.
constexpr deck_model::Color kWhite{1.0F, 1.0F, 1.0F, 1.0F};

LayerId layer_id_of(const std::string& text) {
  return LayerId::from_u128(deck_model::hash::stable_id(text));
}

// Seeds both the matte's id and, with a suffix, the id of its feather effect, which keeps the two
// distinct but tied to one element.
std::string matte_text(std::uint64_t id) { return "tsr-matte:" + std::to_string(id); }

// The element's "key" when it shows as text.
std::optional<std::string> key_of(const Props& props, std::uint64_t element) {
  const auto value = layout::ev(props, element, "key");
  if (!value) return std::nullopt;
  auto shown = value->display();
  // An empty key counts as no key; otherwise every element with an empty key would get the same
  // wrapper id.
  if (shown.empty()) return std::nullopt;
  return shown;
}

bool contains(const std::vector<LayerId>& ids, LayerId id) {
  return std::ranges::find(ids, id) != ids.end();
}

Warning warning(const tsr_model::deck::Slide& view, std::optional<std::uint64_t> element,
                std::string message) {
  return {element, std::move(message), view.index, view.key};
}

Layer group_layer(std::string name, std::vector<Layer> children, const Transform2d& transform,
                  LayerId id) {
  return Layer::new_(std::move(name), LayerKind::group(std::move(children)), transform).with_id(id);
}

// The layer with the id, searched depth first through groups, and its
// top-left corner on the slide.
Layer* find_group_layer(std::vector<Layer>& layers, LayerId id, deck_model::Vec2 origin,
                        deck_model::Vec2& corner) {
  for (auto& layer : layers) {
    // Positions are centres measured from the parent's top-left corner. A group at (100, 100)
    // sized 40 by 20 has its corner at (80, 90); a child at (10, 10) sized 20 by 20 then also
    // starts at (80, 90).
    const deck_model::Vec2 own{
        origin.x + layer.transform.position.x - layer.transform.size.x / 2.0F,
        origin.y + layer.transform.position.y - layer.transform.size.y / 2.0F};
    if (layer.id == id) {
      corner = own;
      return &layer;
    }
    if (auto* children = layer.kind.children()) {
      if (auto* found = find_group_layer(*children, id, own, corner)) return found;
    }
  }
  return nullptr;
}

void remove_marked(std::vector<Layer>& layers, const std::vector<LayerId>& marked) {
  std::erase_if(layers, [&](const Layer& layer) { return contains(marked, layer.id); });
  for (auto& layer : layers) {
    // Mattes hold copies of source layers under their original ids. Descending here would delete
    // those copies along with the visible originals.
    if (layer.matte) continue;
    if (auto* children = layer.kind.children()) remove_marked(*children, marked);
  }
}

}  // namespace

std::optional<Mask> resolved(const Props& props, const tsr_model::deck::Slide& slide,
                             std::uint64_t id) {
  return tsr_model::framing::mask_from(
      id, [&](std::string_view key) { return element_style_value(props, &slide, id, key); });
}

LayerId matte_id(std::uint64_t id) { return layer_id_of(matte_text(id)); }

// Elements with the same key get the same wrapper id whatever their number: key "logo" hashes
// "tsr-mask:key:logo", while element 7 without a key hashes "tsr-mask:7". apply_groups recomputes
// this id to find a wrapper made by apply.
LayerId group_id_for(const Props& props, std::uint64_t element) {
  if (const auto key = key_of(props, element)) return layer_id_of("tsr-mask:key:" + *key);
  return layer_id_of("tsr-mask:" + std::to_string(element));
}

// Returns nothing when a path or named shape gives no outline, and for the two kinds that are not
// outlines; shape_matte passes that failure on to its caller.
std::optional<deck_model::ShapeGeometry> geometry(const Mask& mask, float w, float h) {
  using deck_model::ShapeGeometry;
  switch (mask.shape.kind) {
    case MaskShape::Rectangle:
      return ShapeGeometry::rect(0.0F);
    case MaskShape::Rounded:
      // The radius stops at half the shorter side: for 100 by 40, a radius of 30 becomes 20.
      return ShapeGeometry::rect(std::min(mask.radius, std::min(w, h) / 2.0F));
    case MaskShape::Ellipse:
      return ShapeGeometry::ellipse();
    case MaskShape::Shape:
      return shape_paths::geometry(mask.shape.text, w, h, shape_paths::Options{});
    case MaskShape::Path: {
      // A blank path means the full rectangle, not an invalid mask, so it raises no warning.
      if (mask.shape.text.find_first_not_of(" \t\n\r\f\v") == std::string::npos)
        return ShapeGeometry::rect(0.0F);
      auto path = fitted_path(mask.shape.text, false, w, h);
      if (!path) return std::nullopt;
      return ShapeGeometry::path(std::move(*path));
    }
    // Gradients are filled in by shape_matte and element sources by element_matte, so neither has
    // an outline here.
    case MaskShape::Gradient:
    case MaskShape::Element:
      break;
  }
  return std::nullopt;
}

std::vector<deck_model::EffectInstance> feather(std::string_view id_text, float amount) {
  // Written as a negated comparison so that NaN, like zero and negative amounts, yields no effect.
  if (!(amount > 0.0F)) return {};
  // The blur's sigma is half the feather amount, so a feather of 10 gives a sigma of 5.
  deck_model::EffectInstance blur("gaussian_blur",
                                  {{"sigma", deck_model::ParamValue::number(amount * 0.5F)}});
  blur.id = deck_model::EffectId::from_u128(
      deck_model::hash::stable_id(std::string(id_text) + ":feather"));
  return {std::move(blur)};
}

// Builds the matte in the same space as the given frame: apply passes slide coordinates, while
// apply_groups first shifts the frame into the group's own space.
std::optional<Layer> shape_matte(std::uint64_t id, const Transform2d& frame, const Mask& mask) {
  const auto r = tsr_model::framing::mask_rect(mask, frame.size.x, frame.size.y);
  Transform2d placed = frame;
  placed.size = {r.x1 - r.x0, r.y1 - r.y0};
  // The mask rectangle is local to the frame, so its centre goes through the frame's affine map to
  // follow rotation and scale. In a 200 by 100 frame, a mask over the left half is 100 by 100 with
  // its local centre at (50, 50), not at the frame's (100, 50).
  placed.position = frame.affine().transform_point({(r.x0 + r.x1) / 2.0F, (r.y0 + r.y1) / 2.0F});
  // The adjustment kind is only a placeholder; both branches below replace it before the layer is
  // returned.
  auto layer = Layer::new_("mask", LayerKind::adjustment(), placed).with_id(matte_id(id));
  if (mask.shape.kind == MaskShape::Gradient) {
    auto gradient = gradient::parse(mask.shape.text);
    if (!gradient) return std::nullopt;
    layer.kind.value.emplace<LayerKind::Gradient>().gradient = std::move(*gradient);
  } else {
    auto shape = geometry(mask, placed.size.x, placed.size.y);
    if (!shape) return std::nullopt;
    // In place: building the kind first and moving it makes g++ 12 warn
    // about the variant's storage.
    layer.kind.value.emplace<LayerKind::Shape>().shape = {std::move(*shape), kWhite, std::nullopt};
  }
  // A shape's coverage is the matte even when the mask asks for brightness.
  layer.matte = deck_model::Matte{deck_model::MatteSource::Alpha, mask.invert};
  layer.effects = feather(matte_text(id), mask.feather);
  return layer;
}

// The transform sets the origin for the copied content, which keeps its slide coordinates. It must
// therefore cover the slide as seen from the layer that will hold the matte.
Layer element_matte(std::uint64_t id, const Mask& mask, std::vector<Layer> content,
                    const Transform2d& transform) {
  auto layer = group_layer("mask", std::move(content), transform, matte_id(id));
  layer.matte = deck_model::Matte{
      mask.luminance ? deck_model::MatteSource::Luma : deck_model::MatteSource::Alpha, mask.invert};
  layer.effects = feather(matte_text(id), mask.feather);
  return layer;
}

// Looks only at the top level of the given layers, so the source's layers must not have been moved
// into a group or removed yet. Labels and placeholders of media are skipped so that they do not
// shape the mask.
std::vector<Layer> matte_content(std::span<const Layer> layers, const ElementMap& source) {
  const auto ids = source.layers();
  std::vector<Layer> out;
  for (const auto& layer : layers) {
    if (!contains(ids, layer.id) || layer.name == "media-label" ||
        layer.name == "media-placeholder")
      continue;
    // The copy keeps its id, which remove_marked takes into account by not entering mattes.
    auto copy = layer;
    copy.blend = deck_model::BlendMode::Normal;
    copy.z_reflection = 0.0F;
    out.push_back(std::move(copy));
  }
  return out;
}

// Works in three stages: collect the masks and their source elements, wrap each masked element's
// layers together with a matte, then remove the sources' visible layers. Only layers at the
// slide's top level are wrapped or removed.
void apply(deck_model::Slide& slide, const SlideMap& map, const Props& props,
           const tsr_model::deck::Slide& view, std::vector<Warning>& warnings) {
  std::vector<std::pair<const ElementMap*, Mask>> masked;
  for (const auto& entry : map.elements) {
    if (auto mask = resolved(props, view, entry.id)) masked.emplace_back(&entry, std::move(*mask));
  }
  if (masked.empty()) return;
  std::vector<std::uint64_t> sources;
  for (const auto& [entry, mask] : masked) {
    // Each source is recorded once however many elements use it, and only if the map has it, which
    // lets the final stage dereference the lookup without a check.
    if (mask.shape.kind == MaskShape::Element && map.element(mask.shape.element) != nullptr &&
        std::ranges::find(sources, mask.shape.element) == sources.end())
      sources.push_back(mask.shape.element);
  }
  // Mattes copy from this snapshot, so the moving and wrapping below cannot alter what a source
  // supplies.
  const std::vector<Layer> before = slide.layers;
  // A slide-sized wrapper has its top-left corner at the origin, so members keep their slide
  // coordinates when they become its children.
  const auto whole = Transform2d::rect(0, 0, slide.size.x, slide.size.y);

  for (const auto& [entry, mask] : masked) {
    const auto e = entry->id;
    if (std::ranges::find(sources, e) != sources.end()) {
      warnings.push_back(
          warning(view, e, "the element is another element's mask: its own mask is not applied"));
      continue;
    }
    std::optional<Layer> matte;
    if (mask.shape.kind == MaskShape::Element) {
      const auto* source = map.element(mask.shape.element);
      if (source == nullptr) {
        warnings.push_back(
            warning(view, e, "the mask's element is not on this slide: the element is not masked"));
        continue;
      }
      matte = element_matte(e, mask, matte_content(before, *source), whole);
    } else {
      matte = shape_matte(e, entry->frame, mask);
      if (!matte) {
        warnings.push_back(warning(view, e,
                                   mask.shape.kind == MaskShape::Gradient
                                       ? "the gradient mask is invalid"
                                       : "the custom mask path is invalid or has empty bounds"));
        continue;
      }
    }

    const auto ids = entry->layers();
    const auto first =
        std::ranges::find_if(slide.layers, [&](const Layer& l) { return contains(ids, l.id); });
    // An element with no layer at the top level has nothing to wrap. Past this point members has
    // at least one entry, which front() and the lender rely on.
    if (first == slide.layers.end()) continue;
    // This index survives the removal because nothing before the first member is erased. With
    // layers A, m1, B, m2 it is 1; A and B remain, and the insertion gives A, wrapper, B.
    const auto at = static_cast<std::size_t>(first - slide.layers.begin());
    std::vector<Layer> members;
    std::erase_if(slide.layers, [&](Layer& l) {
      if (!contains(ids, l.id)) return false;
      // The id is compared before the move, and members are gathered in their paint order, so
      // their stacking inside the wrapper is unchanged.
      members.push_back(std::move(l));
      return true;
    });

    auto wrapper = group_layer("masked", {}, whole, group_id_for(props, e));
    // The wrapper takes over the blend mode and the members are reset to normal below, so blending
    // with the slide happens once, after masking.
    wrapper.blend = members.front().blend;
    const auto key = key_of(props, e);
    const std::string prefix = key ? "tsr-el:key:" + *key : "tsr-el:" + std::to_string(e);
    // Recognises a member's rounding effect by recomputing its id from the prefix and the layer
    // name. That effect stays on the member, so this text must match the one used where the effect
    // was created.
    const auto is_rounding = [&](const Layer& member, const deck_model::EffectInstance& effect) {
      const auto id = deck_model::hash::stable_id(prefix + ":" + member.name + ":round");
      return effect.id == deck_model::EffectId::from_u128(id);
    };
    // The member with the most effects lends them to the wrapper, so a
    // shadow or blur is drawn once around the masked whole.
    std::size_t most = 0;
    const Layer* lender = nullptr;
    for (const auto& member : members) {
      const auto count = static_cast<std::size_t>(std::ranges::count_if(
          member.effects, [&](const auto& effect) { return !is_rounding(member, effect); }));
      // A tie goes to the later member: counts of 2, 1 and 2 make the third one the lender.
      if (lender == nullptr || count >= most) {
        most = count;
        lender = &member;
      }
    }
    // This copy must come before the next loop strips the members, and before members grows, since
    // lender points into it.
    for (const auto& effect : lender->effects)
      if (!is_rounding(*lender, effect)) wrapper.effects.push_back(effect);
    for (auto& member : members) {
      member.blend = deck_model::BlendMode::Normal;
      // Strips the other members' effects too, not just the lender's, so only the lender's set is
      // drawn.
      std::erase_if(member.effects,
                    [&](const auto& effect) { return !is_rounding(member, effect); });
    }
    // The matte must be the last child, because wrapper_for recognises a wrapper by its last
    // child.
    members.push_back(std::move(*matte));
    *wrapper.kind.children() = std::move(members);
    slide.layers.insert(
        slide.layers.begin() + static_cast<std::ptrdiff_t>(std::min(at, slide.layers.size())),
        std::move(wrapper));
  }

  std::vector<LayerId> hidden;
  for (const auto source : sources) {
    for (const auto id : map.element(source)->layers()) hidden.push_back(id);
  }
  std::erase_if(slide.layers, [&](const Layer& l) { return contains(hidden, l.id); });
}

// Copies the sources' content for apply_groups, keyed by source element. The layers passed in must
// still hold those sources at the top level, so the call has to come before apply removes them or
// grouping nests them.
Sources group_matte_sources(std::span<const Layer> layers, const SlideMap& map, const Props& props,
                            const tsr_model::deck::Slide& view) {
  std::vector<std::uint64_t> candidates;
  for (const auto& entry : map.elements) {
    for (const auto group : tsr_model::groups::ancestors(props, entry.id))
      candidates.push_back(group);
  }
  // Groups contribute their own ancestors as well, so an outer group is considered even when no
  // element lists it.
  for (const auto& entry : map.groups) {
    candidates.push_back(entry.id);
    for (const auto group : tsr_model::groups::ancestors(props, entry.id))
      candidates.push_back(group);
  }
  Sources out;
  for (const auto g : candidates) {
    const auto mask = resolved(props, view, g);
    if (!mask || mask->shape.kind != MaskShape::Element) continue;
    const auto s = mask->shape.element;
    const auto* source = map.element(s);
    // Candidates repeat, once per enclosed entry, and groups can share a source; this test keeps
    // the first copy and avoids making another.
    if (source == nullptr || out.contains(s)) continue;
    out.emplace(s, matte_content(layers, *source));
  }
  return out;
}

void apply_groups(deck_model::Slide& slide, const SlideMap& map, const Props& props,
                  const tsr_model::deck::Slide& view, const Sources& sources,
                  std::vector<Warning>& warnings) {
  // A set visits each group once and in ascending id order, so the warnings come out in a fixed
  // order.
  std::set<std::uint64_t> ids;
  for (const auto& entry : map.groups) ids.insert(entry.id);
  std::vector<LayerId> marked;
  for (const auto g : ids) {
    const auto mask = resolved(props, view, g);
    if (!mask) continue;
    deck_model::Vec2 corner{};
    Layer* own = find_group_layer(slide.layers, groups::layer_id(g), {0.0F, 0.0F}, corner);
    if (own == nullptr || !own->kind.is_group()) continue;
    std::optional<Layer> matte;
    if (mask->shape.kind == MaskShape::Element) {
      const auto s = mask->shape.element;
      const auto found = sources.find(s);
      if (found == sources.end()) {
        warnings.push_back(
            warning(view, std::nullopt, "the group's mask source is not on this slide"));
        continue;
      }
      // Marks the source's own layers and also the wrapper apply may have put around them. Removal
      // waits until all groups have been handled.
      if (const auto* source = map.element(s)) {
        for (const auto id : source->layers()) marked.push_back(id);
        marked.push_back(group_id_for(props, s));
      }
      matte = element_matte(g, *mask, found->second,
                            Transform2d::rect(-corner.x, -corner.y, slide.size.x, slide.size.y));
    } else {
      auto frame = group_frame(map, props, g);
      if (!frame) continue;
      // The frame is in slide coordinates and needs the same shift into the group's space.
      frame->position = {frame->position.x - corner.x, frame->position.y - corner.y};
      matte = shape_matte(g, *frame, *mask);
      if (!matte) {
        warnings.push_back(
            warning(view, std::nullopt,
                    mask->shape.kind == MaskShape::Gradient
                        ? "the group's gradient mask is invalid"
                        : "the group's custom mask path is invalid or has empty bounds"));
        continue;
      }
    }
    own->kind.children()->push_back(std::move(*matte));
  }
  if (!marked.empty()) remove_marked(slide.layers, marked);
}

// Bounds the corners of the elements inside the group, which takes rotated frames into account.
// The group's own mapped frame is used only when no element lies inside it.
std::optional<Transform2d> group_frame(const SlideMap& map, const Props& props,
                                       std::uint64_t group) {
  bool any = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const auto& entry : map.elements) {
    const auto enclosing = tsr_model::groups::ancestors(props, entry.id);
    if (std::ranges::find(enclosing, group) == enclosing.end()) continue;
    for (const auto p : entry.frame.corners()) {
      // The first corner seeds the bounds; starting from zero would stretch the box to the slide's
      // origin.
      if (!any) {
        x0 = x1 = p.x;
        y0 = y1 = p.y;
        any = true;
      }
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x),
      y1 = std::max(y1, p.y);
    }
  }
  // Each side is at least 1, so elements lined up at x = 10 still give a box of width 1.
  if (any) return Transform2d::rect(x0, y0, std::max(x1 - x0, 1.0F), std::max(y1 - y0, 1.0F));
  if (const auto* entry = map.group(group)) return entry->frame;
  return std::nullopt;
}

// Searches depth first and tests a layer before its children. The last child must have the id and
// also carry a matte, so an ordinary layer with that id does not count.
std::optional<LayerId> wrapper_for(std::span<const Layer> layers, LayerId matte) {
  for (const auto& layer : layers) {
    const auto* children = layer.kind.children();
    if (children == nullptr) continue;
    if (!children->empty() && children->back().id == matte && children->back().matte)
      return layer.id;
    if (auto found = wrapper_for(*children, matte)) return found;
  }
  return std::nullopt;
}

}  // namespace tsr_deck::mask
