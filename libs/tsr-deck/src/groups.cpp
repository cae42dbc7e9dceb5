/*
 * Folds the layers of grouped slide elements into one group layer per group, in place in the
 * slide's layer list. apply walks the groups, collects each one's member layers by id, puts the
 * container's box in front of them in the list, shifts them into the group's own coordinates and
 * then sets depth, opacity, blend, blur and effects on the new layer. A parent finds a nested
 * group by the id of its finished layer, so nested groups have to be folded first. Problems are
 * added to the warnings and the work goes on. A final pass decides whether extruded layers outside
 * a 3D scene need a studio for the whole slide.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "tsr_deck/container.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_deck/mask.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_deck/style.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::groups {
namespace {

using deck_model::Layer;
using deck_model::LayerId;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Member effects that reach outside the members' bounds stay inside this.
constexpr float kMargin = 160.0F;
// Radians per degree.
constexpr float kDegree = 0.017453292F;

// Starts inside out, with minimum at plus infinity and maximum at minus infinity, so the first
// finite point sets both. Until then empty() holds and rect() gives a zero rectangle instead of an
// infinite one. A single point is not empty; it has zero size.
struct Bounds {
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0;
  float x1 = -std::numeric_limits<float>::infinity(), y1 = x1;
  void add(deck_model::Vec2 p) {
    // One infinite coordinate would stretch the box without end, so the whole point is dropped.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  bool empty() const { return !(x1 >= x0 && y1 >= y0); }
  deck_model::Transform2d rect() const {
    return empty() ? deck_model::Transform2d::rect(0, 0, 0, 0) : deck_model::Transform2d::rect(x0, y0, x1 - x0, y1 - y0);
  }
};

// A missing value, one that is not a number and one that is not finite all come back as nullopt,
// so callers need a single fallback.
std::optional<double> finite(const std::optional<PropValue>& value) {
  const auto n = value ? value->as_f64() : std::nullopt;
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return n;
}

// The group's own value, its style's, else the theme's "group.{key}".
std::optional<PropValue> css_value(const Props& props, std::string_view master, std::uint64_t group,
                                   std::string_view key) {
  if (auto value = element_style_value(props, nullptr, group, key)) return value;
  return look::master_or_deck(props, master, "group." + std::string(key));
}

// Reads the flat 3D properties through css_value, so a group can inherit them from its style or
// the theme. Rotations turn from degrees into radians: 90 becomes about 1.571. A perspective of
// zero or less counts as unset.
std::optional<deck_model::flat::FlatTransform> flat_of(const Props& props, std::string_view master,
                                                       std::uint64_t group) {
  const auto value = [&](std::string_view key) { return css_value(props, master, group, key); };
  const auto positive = [&](std::string_view key) -> std::optional<float> {
    const auto n = finite(value(key));
    if (!n || !(*n > 0)) return std::nullopt;
    return static_cast<float>(*n);
  };
  const auto text_is = [&](std::string_view key, std::string_view expected) {
    const auto v = value(key);
    const auto text = v ? v->as_str() : std::nullopt;
    return text && *text == expected;
  };
  deck_model::flat::FlatTransform out;
  out.rotation.x = static_cast<float>(finite(value("rotate-x")).value_or(0.0)) * kDegree;
  out.rotation.y = static_cast<float>(finite(value("rotate-y")).value_or(0.0)) * kDegree;
  out.depth = static_cast<float>(finite(value("translate-z")).value_or(0.0));
  out.perspective = positive("transform-perspective");
  out.child_perspective = positive("perspective");
  out.preserve_3d = text_is("transform-style", "preserve-3d");
  out.hide_backface = text_is("backface-visibility", "hidden");
  // Explicit defaults, such as a rotation of 0, give the same result as no properties: the group
  // gets no flat transform.
  if (out == deck_model::flat::FlatTransform{}) return std::nullopt;
  return out;
}

// True when the layer, or one nested in it, is extruded without a scene_3d on the way down. The
// scene test comes first and stops the descent, so whatever a scene contains is not counted.
bool independent(const Layer& layer) {
  if (layer.scene_3d) return false;
  if (layer.extrusion) return true;
  const auto* children = layer.kind.children();
  return children != nullptr && std::ranges::any_of(*children, independent);
}

// Reads the element's own value only. css_value, by contrast, falls back to the style and the
// theme.
std::optional<PropValue> own(const Props& props, std::uint64_t group, std::string_view key) {
  return props.get(Target::element(group), key);
}

}  // namespace

// The part uses the same layer_id(group) that apply gives the group layer, so the entry and the
// layer refer to each other by id.
ElementMap map_entry(std::uint64_t group, const deck_model::Transform2d& rect) {
  ElementMap entry;
  entry.id = group;
  entry.frame = rect;
  entry.parts.push_back({{layer_id(group)}, 0, rect, true});
  return entry;
}

// The slide's layers and the map's element entries must exist before the call, since members are
// looked up there. Layers are moved rather than copied, and ids of folded members are then found
// inside the group layer, no longer at the top level.
void apply(deck_model::Slide& slide, SlideMap& map, const Props& props, const tsr_model::deck::Slide& view,
           const ImageLookup& images, std::vector<Warning>& warnings) {
  const auto ids = view.group_member_ids(props);
  const tsr_model::groups::Tree tree(props, ids);
  const bool depth_on = spatial::shows_depth(props, view.key);
  const auto master = look::master(props, view.key);
  const auto colour = map.elements.empty() ? deck_model::Color::rgba(1, 1, 1, 1) : look::for_slide(props, view).text;

  std::vector<std::uint64_t> order;
  for (const auto node : tree.nodes(std::nullopt)) {
    if (tsr_model::groups::is_group(node)) order.push_back(node);
  }
  // Reversed so that a nested group already has its layer when its parent looks for
  // layer_id(child) below.
  std::ranges::reverse(order);

  auto& layers = slide.layers;
  for (const auto g : order) {
    const auto leaves = tree.leaves(g);
    // Warnings about blending are attached to the first leaf element, or to no element if the
    // group has no leaves.
    const std::optional<std::uint64_t> leaf = leaves.empty() ? std::nullopt : std::optional(leaves.front());
    const auto warn = [&](std::optional<std::uint64_t> at, std::string message) {
      warnings.push_back({at, std::move(message), view.index, view.key});
    };

    std::vector<LayerId> members;
    for (const auto child : tree.children(g)) {
      if (tsr_model::groups::is_group(child)) {
        members.push_back(layer_id(child));
        continue;
      }
      if (const auto* entry = map.element(child)) {
        for (const auto id : entry->layers()) members.push_back(id);
        // A turned member's layers stand in its plane, which moves with it.
        if (entry->extra_layer) members.push_back(*entry->extra_layer);
      }
      // Added for each child element without checking that such a layer exists. An id that matches
      // no layer has no effect, because the list only serves to test the layers that are there.
      members.push_back(mask::group_id_for(props, child));
    }

    std::vector<Layer> box;
    std::optional<container::Container> found;
    const auto* frame = map.group(g);
    if (frame != nullptr) found = container::read(props, g, colour);
    if (found && found->draws_box()) {
      std::optional<ImageInfo> image;
      if (const auto path = found->image_path()) {
        image = images ? images(*path) : std::nullopt;
        // An image with no width or no height is treated like an unknown one: it is dropped and
        // warned about, while the box is still built.
        if (image && (image->width == 0 || image->height == 0)) image.reset();
        if (!image) warn(g, "fill image '" + *path + "' is not in the asset table");
      }
      box = container::box_layers(*found, g, frame->frame, image);
    }
    const bool has_box = found && found->draws_box();

    const auto is_member = [&](const Layer& layer) { return std::ranges::find(members, layer.id) != members.end(); };
    // The position is kept as an index because the list is rebuilt below, which ends the life of
    // the iterator. No member stands before it, so it stays valid afterwards: from A, m1, B, m2
    // the index is 1, the rest is A, B, and the result is A, group, B.
    const auto first = std::ranges::find_if(layers, is_member);
    // With neither members nor a box there is nothing to wrap, and the group gets no map entry
    // either.
    if (first == layers.end() && box.empty()) continue;
    const auto at = static_cast<std::size_t>(first - layers.begin());

    // The box comes first in the content, then the members in their order on the slide.
    std::vector<Layer> content = std::move(box);
    std::vector<Layer> rest;
    for (auto& layer : layers) (is_member(layer) ? content : rest).push_back(std::move(layer));
    layers = std::move(rest);

    Bounds bounds;
    for (const auto& layer : content) {
      for (const auto corner : layer.transform.corners()) bounds.add(corner);
    }
    const auto rect = bounds.rect();
    // The entry holds the bare bounds without kMargin. It is added only when the map has none, so
    // an existing frame is left alone.
    if (!has_box && map.group(g) == nullptr) map.groups.push_back(map_entry(g, rect));
    // position is the centre of the rectangle, hence the half size. Members spanning x 400 to 700
    // give an origin of 400 - 160 = 240; a member centred at 550 moves to 310, the middle of a
    // group 300 + 320 = 620 wide.
    const deck_model::Vec2 origin{rect.position.x - rect.size.x / 2.0F - kMargin,
                                  rect.position.y - rect.size.y / 2.0F - kMargin};
    for (auto& layer : content) {
      layer.transform.position.x -= origin.x;
      layer.transform.position.y -= origin.y;
    }

    std::optional<deck_model::GroupScene> rig;
    if (tsr_model::groups::scene_enabled(props, g)) rig = resolved_rig(props, g, view, leaf, images, warnings);
    const bool blends = std::ranges::any_of(content, [](const Layer& layer) {
      return layer.blend != deck_model::BlendMode::Normal || layer.backdrop_blur.has_value();
    });
    float z_reflection = 0.0F;
    auto reflection_mode = deck_model::ReflectionMode::X;
    if (blends) {
      if (rig) {
        warn(leaf, "A member blends with its backdrop, so this group uses 2D stacking. Apply the blend to the group "
                   "to share depth.");
      }
    } else if (rig) {
      // The first reflecting member supplies the value and mode for the whole group. All members
      // are then set to zero, so the reflection belongs to the group layer alone. Members keep
      // their own values when there is no rig or when one of them blends.
      const auto reflecting = std::ranges::find_if(content, [](const Layer& layer) { return layer.z_reflection > 0; });
      if (reflecting != content.end()) {
        z_reflection = reflecting->z_reflection;
        reflection_mode = reflecting->reflection_mode;
        for (auto& layer : content) layer.z_reflection = 0.0F;
      }
    }

    // This moves content away, so each step that reads or changes the members has to come before
    // it.
    auto group = Layer::new_("group", deck_model::LayerKind::group(std::move(content)),
                             deck_model::Transform2d::rect(origin.x, origin.y, rect.size.x + 2 * kMargin,
                                                           rect.size.y + 2 * kMargin))
                     .with_id(layer_id(g));
    group.world_depth = depth_on ? tsr_model::arrange::depth_of(props, Target::element(g)) : 0.0F;
    group.flat = flat_of(props, master, g);
    group.scene_3d = rig;
    group.z_reflection = z_reflection;
    group.reflection_mode = reflection_mode;

    float opacity = 1.0F;
    // The property is a percentage: 40 gives 0.4, and 130 is held at 1.
    if (const auto n = finite(own(props, g, "opacity"))) opacity = std::clamp(static_cast<float>(*n / 100.0), 0.0F, 1.0F);
    // A hidden group is dimmed to a quarter instead of being removed. Inside a hidden parent it is
    // not dimmed again, since the two factors would multiply to 0.0625.
    if (!tsr_model::arrange::is_visible(props, g)) {
      const auto parent = tree.parent_of(g);
      if (!parent || tsr_model::arrange::is_visible(props, *parent)) opacity *= 0.25F;
    }
    group.opacity = opacity;

    const auto blend_value = own(props, g, "blend");
    const auto blend = layout::blend_mode(blend_value ? blend_value->display() : std::string());
    if (const auto* mode = std::get_if<layout::Blend::Mode>(&blend.value)) {
      group.blend = mode->mode;
    } else {
      warn(leaf, "group blend mode '" + std::get<layout::Blend::Other>(blend.value).name +
                     "' is not available; drawn as Normal");
    }

    // Zero and negative values mean no blur, and the radius stops at 100.
    if (const auto n = finite(own(props, g, "backdrop-blur")); n && *n > 0) {
      deck_model::BackdropBlur blur;
      blur.radius = std::min(static_cast<float>(*n), 100.0F);
      if (const auto r = own(props, g, "rounded")) blur.corner_radius = layout::radius_of(*r).value_or(0.0F);
      if (frame != nullptr) {
        const auto corners = frame->frame.corners();
        // The region is moved by the same origin as the members, because the blur belongs to the
        // group layer. Without a frame it stays unset.
        blur.region = std::array<float, 4>{corners[0].x - origin.x, corners[0].y - origin.y, frame->frame.size.x,
                                           frame->frame.size.y};
      }
      if (found) blur.corner_radii = found->corner_radii;
      group.backdrop_blur = blur;
    }

    {
      const auto own_target = Target::element(g);
      const tsr_deck::effects::ValueReader read = [&](std::string_view key) { return props.get(own_target, key); };
      // An absent lookup function and an unknown path both yield nullopt.
      const tsr_deck::effects::ImageResolver image = [&](std::string_view path) -> std::optional<deck_model::AssetId> {
        const auto found_image = images ? images(path) : std::nullopt;
        if (!found_image) return std::nullopt;
        return found_image->asset;
      };
      std::vector<std::string> texts;
      const auto list = tsr_deck::effects::resolve(props, tsr_model::props::Owner::element(g), read, image, texts);
      const auto scope = group.id.display();
      for (const auto& fx : list) group.effects.push_back(fx.instance(scope));
      for (const auto& text : texts) warn(g, "group: " + text);
    }

    // The min keeps the index inside the shortened list. For a group that has only a box, the
    // index is the list's end, so the group goes last.
    layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(std::min(at, layers.size())), std::move(group));
  }

  static constexpr std::string_view kStudioKeys[] = {
      "theme.studio.environment", "theme.studio.environment-map", "theme.studio.panels",
      "theme.studio.environment-rotation", "theme.studio.key-color", "theme.studio.fill-color",
      "theme.studio.light-angle",
  };
  // Tested after folding, so members that now sit inside a group with a scene no longer count. The
  // slide gets a studio only if such a layer remains and the deck sets at least one of the keys
  // above.
  if (!std::ranges::any_of(layers, independent)) return;
  const bool studio = std::ranges::any_of(kStudioKeys, [&](std::string_view key) {
    return tsr_model::resolve::deck_value(props, key).has_value();
  });
  if (studio) slide.surface_studio = resolved_rig(props, std::nullopt, view, std::nullopt, images, warnings);
}

}  // namespace tsr_deck::groups
