/*
 * Turns one deck slide into render layers plus a map from its elements to those layers. slide()
 * resolves the look and frame, arranges the blocks through autoscale, sorts the built elements
 * into paint order, then draws each into its own Acc and moves the finished layers in between the
 * background and the furniture. Within an element the steps have a fixed order (decorations,
 * pieces, shadows and extrusion, skew and pose, code clip, map entry), because each works on the
 * layers the earlier ones left. Warnings gather in one list on the way and are deduplicated at the
 * end.
 */
#include "tsr_deck/slide_layout.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <unordered_set>

#include "deck_model/hash.hpp"
#include "slide_values.hpp"
#include "text.hpp"
#include "tsr_deck/accumulator.hpp"
#include "tsr_deck/autoscale.hpp"
#include "tsr_deck/background.hpp"
#include "tsr_deck/columns.hpp"
#include "tsr_deck/content_layers.hpp"
#include "tsr_deck/decorations.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/element_kinds.hpp"
#include "tsr_deck/framing.hpp"
#include "tsr_deck/furniture.hpp"
#include "tsr_deck/kind_layers.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_deck/oblique.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::layout {

namespace sv = slide_values;

namespace {

// Radians in one degree. Style skews are given in degrees and layer skews in radians, so 90
// becomes about 1.571.
constexpr float kDegree = 0.017453292F;

struct Reflection {
  float strength = 0.0F;
  deck_model::ReflectionMode mode = deck_model::ReflectionMode::X;
};

// With the flag off, strength stays 0, which finish_layers takes as no reflection; the mode is
// then read but has no effect.
Reflection slide_reflection(const Props& props, std::uint64_t slide) {
  Reflection out;
  if (sv::flag(sv::value(props, slide, "z-reflection")).value_or(false)) {
    const auto strength = sv::number(sv::value(props, slide, "z-reflection.strength"));
    // A missing or non-finite strength becomes 28, which ends as 0.28. The finite check has to
    // come before the clamp, which cannot bound a NaN. A stored 150 ends as 1.0.
    const double v = strength && std::isfinite(*strength) ? *strength : 28.0;
    out.strength = static_cast<float>(std::clamp(v, 0.0, 100.0) / 100.0);
  }
  const auto mode = sv::text(sv::value(props, slide, "z-reflection.mode"));
  // An unset or unknown mode falls through to X.
  out.mode = mode == "frosted" ? deck_model::ReflectionMode::Frosted
             : mode == "z"     ? deck_model::ReflectionMode::Z
                               : deck_model::ReflectionMode::X;
  return out;
}

// The element's make-3D extrusion; a surface map that did not load is
// reported, and the extrusion goes on without it.
std::optional<deck_model::Extrusion> element_extrusion(const Built& built, const Props& props,
                                                       ConvertContext& context,
                                                       std::vector<LayoutWarning>& warnings) {
  const auto& element = *built.element;
  auto extrusion = make_3d::resolve(props, element.id, element.kind, element.kind.media, built.style.text.color,
                                    context.image_size, built.style.radius);
  if (!extrusion) return extrusion;
  const auto& finish = extrusion->material.finish;
  // Pairs each map's key with whether the finish actually holds that map, so both maps share one
  // check.
  for (const auto& [key, loaded] : {std::pair{"make-3d.normal-map", finish.normal_map.has_value()},
                                    std::pair{"make-3d.roughness-map", finish.roughness_map.has_value()}}) {
    if (loaded) continue;
    const auto stored = props.get(tsr_model::props::Target::element(element.id), key);
    // An unset key or a value that is not text means no map was asked for, as do an empty path and
    // "none" below, so none of these gives a warning.
    if (!stored || !stored->as_str()) continue;
    const std::string path(*stored->as_str());
    if (!path.empty() && path != "none")
      warnings.emplace_back(element.id, "Surface map '" + path + "' could not be loaded.");
  }
  return extrusion;
}

// The extruded title's extrusion: the look's display extrusion, else the
// oblique theme's brushed metal with its brushed map when the picture table
// has it.
deck_model::Extrusion title_extrusion(const Props& props, const look::Look& look, ConvertContext& context) {
  if (auto display = look::display_extrusion(props, look.master)) return *display;
  auto out = oblique::title_extrusion(look.master == "title2");
  // Without the setting, an image lookup or an entry for the path, the extrusion keeps the finish
  // it came with.
  if (const auto map = tsr_model::resolve::deck_value(props, "theme.oblique.brushed-map"); map && context.image_size) {
    if (const auto found = context.image_size(map->display())) out.material.finish.normal_map = found->asset;
  }
  return out;
}

// Text layers and list markers ("b" layers other than the box "bg") take
// the extrusion.
void extrude_text_layers(Acc& acc, const deck_model::Extrusion& extrusion) {
  // Assigning replaces whatever extrusion a layer was given while it was drawn, so this runs after
  // all pieces are in the accumulator.
  for (auto& layer : acc.layers) {
    const bool text = std::holds_alternative<deck_model::LayerKind::Text>(layer.kind.value);
    const bool marker = std::holds_alternative<deck_model::LayerKind::Shape>(layer.kind.value) &&
                        layer.name.starts_with("b") && layer.name != "bg";
    if (text || marker) layer.extrusion = extrusion;
  }
}

// A node the arrangement has no rect for gets a 1 by 1 box at the origin, so callers never see a
// zero size or have to handle a missing entry.
NodeRect rect_of(const Arranged& arranged, flexgrid::NodeId node) {
  const auto found = arranged.rects.find(node);
  return found == arranged.rects.end() ? NodeRect{0, 0, 1, 1} : found->second;
}

// Centre, offset, uniform scale and rotation of one element. All its layers and its map frames go
// through the same pose about the same centre, so the parts keep their places relative to each
// other.
struct Pose {
  float cx = 0, cy = 0, dx = 0, dy = 0, s = 1, r = 0;
  deck_model::Transform2d apply(const deck_model::Transform2d& t) const {
    return pose::transform_about(t, cx, cy, dx, dy, s, s, r);
  }
};

// The element's text shadow, first of every text layer's effects.
void text_shadows(Acc& acc, const ElStyle& style, const decoration::ValueSource& value) {
  // Only an explicit false turns the shadow off; an unset or non-boolean value leaves it to
  // text-shadow itself.
  if (const auto enabled = value("text-shadow.enabled"); enabled && enabled->as_bool() == false) return;
  const auto text = value("text-shadow");
  if (!text) return;
  const std::string shown = text->display();
  for (auto& layer : acc.layers) {
    const auto* block = std::get_if<deck_model::LayerKind::Text>(&layer.kind.value);
    if (block == nullptr) continue;
    // The first run's colour stands for the whole block; a block without runs falls back to the
    // element's text colour.
    const auto color = block->text.runs.empty() ? style.text.color : block->text.runs.front().style.color;
    if (auto shadow = effects::text_shadow(shown, color, layer.id)) {
      layer.effects.insert(layer.effects.begin(), std::move(*shadow));
    }
  }
}

// Flat rendering, skews and the element's pose on every layer.
void finish_layers(Acc& acc, const ElStyle& style, const Pose& pose, const SlideOptions& options,
                   const Reflection& reflection) {
  const float ky = style.skew, kx = style.slant;
  // Share of the layer's width used to offset the vertical shift that a skew causes: half for
  // alignment 0, minus half for 2, nothing otherwise.
  const float k = style.block_align == 0 ? 0.5F : style.block_align == 2 ? -0.5F : 0.0F;
  for (auto& layer : acc.layers) {
    const bool is_text = std::holds_alternative<deck_model::LayerKind::Text>(layer.kind.value);
    // Only extruded layers take the reflection, so the extrusions must be assigned before this
    // function runs.
    if (reflection.strength > 0.0F && layer.extrusion) {
      layer.z_reflection = reflection.strength;
      layer.reflection_mode = reflection.mode;
    }
    // Flat output drops the effects and blend mode of text layers only; shapes and media keep
    // theirs.
    if (options.flat && is_text) {
      layer.effects.clear();
      layer.blend = deck_model::BlendMode::Normal;
    }
    if (ky != 0.0F && is_text) {
      const float angle = ky * kDegree;
      layer.transform.skew.y = angle;
      // Moves the skewed text by the rise over part of its width. For a skew of 5 degrees, a width
      // of 400 and k of 0.5 the shift is tan(5°) × 400 × 0.5, about 17.5.
      layer.transform.position.y += std::tan(angle) * layer.transform.size.x * k;
    }
    // Unlike the vertical skew, the slant is set on every layer, replacing any horizontal skew it
    // had. It must be set before the pose, which transforms the layer as it then stands.
    layer.transform.skew.x = kx * kDegree;
    layer.transform = pose.apply(layer.transform);
  }
}

// A code panel whose cameras move draws its code layers through a matte of
// the panel's box: they are gathered into one "code-clip" group, where the
// first of them stood.
void clip_code(Acc& acc, const code_motion::WalkthroughLayers& record, const ElStyle& style, const Pose& pose) {
  if (!record.clip) return;
  const auto& [group_id, box] = *record.clip;
  const auto in_clip = [&](const deck_model::Layer& layer) { return std::ranges::find(record.ids, layer.id) != record.ids.end(); };
  const auto first = std::ranges::find_if(acc.layers, in_clip);
  // Leaves before anything is moved when none of the recorded ids is among the layers, so no empty
  // group is made.
  if (first == acc.layers.end()) return;
  // No layer before the first clipped one is taken, so this index still marks the same place in
  // the kept list. With layers bg, c1, n, c2 and c1 and c2 clipped, it is 1 and the result is bg,
  // group, n.
  const auto at = static_cast<std::size_t>(first - acc.layers.begin());
  std::vector<deck_model::Layer> taken;
  std::vector<deck_model::Layer> kept;
  // Splits the layers in one pass; both lists keep their relative order, and with it the painting
  // order.
  for (auto& layer : acc.layers) (in_clip(layer) ? taken : kept).push_back(std::move(layer));
  // The code layers already carry the element's pose when they get here, so the matte's box is
  // posed the same way to stay aligned with them. Its sides are at least 1.
  auto matte = deck_model::Layer::new_("code-clip-matte",
                                       deck_model::LayerKind::shape(deck_model::Shape{
                                           deck_model::ShapeGeometry::rect(style.radius),
                                           deck_model::Color{1, 1, 1, 1}, std::nullopt}),
                                       pose.apply(rect_layer({box[0], box[1], std::max(box[2], 1.0F), std::max(box[3], 1.0F)})))
                   .with_id(deck_model::LayerId::from_u128(deck_model::hash::stable_id(acc.prefix + ":code-clip-matte")));
  matte.matte = deck_model::Matte{deck_model::MatteSource::Alpha, false};
  // The matte goes in last, after all the layers it cuts.
  taken.push_back(std::move(matte));
  // The group covers the full 1920 by 1080 slide and gets no pose of its own; posing it would
  // apply the pose to its children a second time.
  auto group = deck_model::Layer::new_("code-clip", deck_model::LayerKind::group(std::move(taken)),
                                       rect_layer({0.0F, 0.0F, 1920.0F, 1080.0F}))
                   .with_id(group_id);
  kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(std::min(at, kept.size())), std::move(group));
  acc.layers = std::move(kept);
}

// Must be called while the accumulator still holds its layers, since the group lookup searches
// them. The rects passed in are unposed; the pose is applied here so that the map matches the
// drawn layers.
ElementMap element_entry(const Acc& acc, const Built& built, const NodeRect& rect,
                         const Pose& pose) {
  const auto& element = *built.element;
  ElementMap entry;
  entry.id = element.id;
  entry.first_block = element.blocks.start;
  entry.is_table = element.rows.has_value();
  if (entry.is_table) entry.corner_radius = built.style.radius;
  entry.frame = pose.apply(rect_layer(rect));
  for (const auto& [index, part] : acc.parts) {
    entry.parts.push_back(
        {part.layers, static_cast<std::uint32_t>(index), pose.apply(rect_layer(part.rect)), false});
  }
  // Layers that belong to no numbered part form one extra entry that spans the whole element; its
  // index 0 is only a filler, told apart by the true flag.
  if (!acc.loose.empty()) entry.parts.push_back({acc.loose, 0, entry.frame, true});
  // Shape or chart parts joined into one extruded group: the group is the
  // element's own layer, the one its looks and planes take.
  for (const auto* name : {"extruded-shape", "extruded-chart"}) {
    const auto id = acc.id(name);
    if (std::ranges::any_of(acc.layers, [&](const deck_model::Layer& layer) { return layer.id == id; }))
      entry.group_layer = id;
  }
  return entry;
}

}  // namespace

// The slide's own value wins, then the master's, then the deck's. An unset gap stays empty so that
// the caller can choose its default, while a set one is held to 0 to 800: -20 gives 0 and 1000
// gives 800.
std::optional<float> master_gap(const Props& props, std::uint64_t slide_id, std::string_view master,
                                std::string_view key) {
  auto n = sv::number(sv::value(props, slide_id, key));
  if (!n) n = sv::number(look::master_or_deck(props, master, key));
  if (!n) return std::nullopt;
  return std::clamp(static_cast<float>(*n), 0.0F, 800.0F);
}

SlideFrame slide_frame(const Props& props, const tsr_model::deck::Slide& slide,
                       const look::Look& look) {
  const auto id = slide.key;
  const auto valign = sv::text(sv::value(props, id, "valign"));
  const bool distribute = sv::flag(sv::value(props, id, "distribute")).value_or(false);
  const auto size = sv::number(sv::value(props, id, "size")).value_or(100.0);
  const auto inset_top =
      static_cast<float>(sv::number(sv::value(props, id, "inset-top")).value_or(0.0));
  const auto inset_bottom =
      static_cast<float>(sv::number(sv::value(props, id, "inset-bottom")).value_or(0.0));
  SlideFrame out;
  auto& f = out.frame;
  f.alignment = sv::text(sv::value(props, id, "alignment")).value_or("vertical");
  // Zero stands for any alignment that is not one of the named column layouts.
  const std::size_t count = f.alignment == "two_column"     ? 2
                            : f.alignment == "three_column" ? 3
                            : f.alignment == "four_column"  ? 4
                                                            : 0;
  f.columns = columns_of(props, id, look.master, count).widths;
  f.element_gap = master_gap(props, id, look.master, "element-gap");
  const auto pad = look.padding;
  f.pad_left = pad ? pad->left : 110.0F;
  f.pad_right = pad ? pad->right : 110.0F;
  // The slide's insets add to the padding, whether it comes from the look or is the default: an
  // inset-top of 30 on the default 90 gives 120.
  f.pad_top = (pad ? pad->top : 90.0F) + inset_top;
  f.pad_bottom = (pad ? pad->bottom : 90.0F) + inset_bottom;
  f.column_gap = master_gap(props, id, look.master, "column-gap").value_or(60.0F);
  f.safe = false;
  // The look's title-master flag: centred content and blocks.
  const bool title_master = look.centred;
  // Distribute beats valign, and the centred look decides only when valign is neither "center" nor
  // "bottom".
  f.justify = distribute           ? 7
              : valign == "center" ? 4
              : valign == "bottom" ? 3
              : title_master       ? 4
                                   : 2;
  f.title_master = title_master ? 1 : 0;
  // Size is a percentage, so 80 lays the slide out at 0.8; unset means 1.0.
  out.layout_scale = static_cast<float>(size / 100.0);
  return out;
}

// Sorts the elements by their place among the leaves of the slide's group tree, since slide()
// emits layers in this order.
void paint_order(std::vector<Built>& built, const Props& props,
                 const tsr_model::deck::Slide& slide) {
  const auto ids = slide.group_member_ids(props);
  const tsr_model::groups::Tree tree(props, ids);
  std::map<std::uint64_t, std::ptrdiff_t> index;
  const auto leaves = tree.leaves(std::nullopt);
  // If an id occurs twice among the leaves, its first place counts.
  for (std::size_t i = 0; i < leaves.size(); ++i)
    index.try_emplace(leaves[i], static_cast<std::ptrdiff_t>(i));
  const auto key = [&](const Built& b) {
    const auto found = index.find(b.element->id);
    // Elements outside the tree sort before all others. With leaves 7, 3, 9 and elements 3, 5, 7
    // the keys are 1, -1, 0, giving 5, 7, 3.
    return found == index.end() ? std::ptrdiff_t{-1} : found->second;
  };
  // The sort is stable so that elements with equal keys, such as several outside the tree, keep
  // their arranged order.
  std::ranges::stable_sort(built, {}, key);
}

LaidOutSlide slide(const tsr_model::deck::Slide& slide, std::span<const tsr_blocks::Block> blocks,
                   const Props& props, ConvertContext& context, SlideOptions options) {
  const auto id = slide.key;
  const auto look = look::for_slide(props, slide);
  const auto settings = slide_frame(props, slide, look);
  const auto reflection = slide_reflection(props, id);
  // The callback lays out the whole slide at the scale it is given, so it must not depend on an
  // earlier run; the result holds the rects, pieces and warnings used below.
  auto arranged = autoscale(settings.layout_scale, autoscale_enabled(props, id), [&](float scale) {
    return arrange(slide, blocks, props, look, settings.frame, context, scale);
  });
  // Has to come before the element loop, which appends layers and map entries in this order.
  paint_order(arranged.built, props, slide);
  std::vector<LayoutWarning> collected = std::move(arranged.warnings);

  LaidOutSlide out;
  auto& render = out.slide;
  render = deck_model::Slide::new_(slide.title());
  render.id = slide_id(id);
  render.size = {1920.0F, 1080.0F};
  render.background = look.background;
  render.hide_webcam_overlay =
      sv::flag(sv::value(props, id, "hide-webcam-overlay")).value_or(false);
  out.map.slide = id;
  out.map.render_slide = render.id;
  out.map.accent = look.accent;

  for (auto& layer : background_layers(props, slide, look, context, collected)) {
    render.layers.push_back(std::move(layer));
  }
  {
    const effects::ImageResolver image = [&](std::string_view path) -> std::optional<deck_model::AssetId> {
      if (!context.image_size) return std::nullopt;
      const auto found = context.image_size(path);
      if (!found) return std::nullopt;
      return found->asset;
    };
    std::vector<std::string> texts;
    render.effects = effects::slide_effects(props, id, image, texts);
    // These messages concern the slide as a whole, so they carry no element.
    for (auto& text : texts) collected.emplace_back(std::nullopt, std::move(text));
  }

  // Laid-out containers get entries; the group pass after the layout folds
  // every group's layers into its own layer.
  for (const auto& container : arranged.containers) {
    ElementMap entry;
    entry.id = container.id;
    entry.frame = rect_layer(rect_of(arranged, container.node));
    out.map.groups.push_back(std::move(entry));
  }

  for (const auto& built : arranged.built) {
    const auto& style = built.style;
    auto rect = rect_of(arranged, built.node);
    // A code panel's label band hangs below the element's drawn box.
    for (const auto& piece : built.pieces) {
      const auto* code = std::get_if<Piece::Code>(&piece.value);
      if (!code) continue;
      // The height is measured from the element's top: top 200 and bottom 920 give 720. This comes
      // before decorate, so the decorations get the extended box.
      if (const auto bottom = code->layout->panel_bottom(arranged.rects)) rect[3] = std::max(*bottom - rect[1], 1.0F);
    }
    auto acc = Acc::open(style, built.element->id);
    const auto extrusion = element_extrusion(built, props, context, collected);
    std::optional<code_motion::WalkthroughLayers> walkthrough;
    decorate(acc, built, rect, props, look, context, collected);
    quote_marks(acc, built, arranged.rects, context.fonts);
    const auto& range = built.element->blocks;
    // Both ends are cut to the number of blocks, so a stale range cannot reach past them: 4 to 9
    // with 6 blocks gives 2 blocks from 4. The range must not end before it starts, as the count
    // is an unsigned difference.
    const auto element_blocks =
        blocks.subspan(std::min(range.start, blocks.size()),
                       std::min(range.end, blocks.size()) - std::min(range.start, blocks.size()));
    // A flow of columns, fragments or vertical lines holds all the blocks.
    const bool joined =
        deck_model::is_vertical(style.flow.writing_mode) || style.flow.is_fragmented();
    KindLayers kinds(built, arranged.rects, props, look.accent, context.fonts, extrusion);
    for (const auto& piece : built.pieces) {
      // The kind's own drawing gets the first try at each piece; only those it declines reach the
      // visitor.
      if (kinds.draw(acc, piece)) continue;
      std::visit(
          [&](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, Piece::Line>) {
              const auto piece_rect = rect_of(arranged, p.node);
              line_layers(acc, p, piece_rect, style.block_align, context.fonts);
              // The author line gets its text but no inline images.
              if (p.id == "author") return;
              // Normally a line looks for images only in its own block. When blocks are joined, or
              // the index lies past the end, it searches all of the element's blocks.
              const auto own = joined || p.index >= element_blocks.size()
                                   ? element_blocks
                                   : element_blocks.subspan(p.index, 1);
              inline_image_layers(acc, p, piece_rect, inline_images(own), context, look.accent,
                                  built.element->id, collected);
            } else if constexpr (std::is_same_v<P, Piece::Shape>) {
              shape_layers(acc, p, rect_of(arranged, p.node), context, built.element->id, collected, extrusion);
            } else if constexpr (std::is_same_v<P, Piece::Code>) {
              walkthrough = p.layout->draw(acc, arranged.rects, context.fonts);
              // Placed flat: the element's own pose goes on its layers.
              walkthrough->place = code_motion::Place::identity();
              if (!walkthrough->panel_heights.empty()) {
                // Finds the box and its frame among the layers decorate has already added, and
                // records the unposed rect with each.
                for (const auto& layer : acc.layers) {
                  if (layer.id == acc.id("bg") || layer.id == acc.id("frame")) {
                    walkthrough->panel_layers.emplace_back(layer.id, rect);
                  }
                }
              }
            } else if constexpr (std::is_same_v<P, Piece::Media>) {
              media_layers(acc, p, rect_of(arranged, p.node), props, *built.element, context.show_hidden,
                           context.fonts, extrusion);
            }
          },
          piece.value);
    }
    const NodeRect frame{rect[0], rect[1], std::max(rect[2], 1.0F), std::max(rect[3], 1.0F)};
    // The pivot is the centre of the box: a rect at 100, 200 sized 400 by 100 turns and scales
    // about 300, 250.
    const Pose pose{frame[0] + frame[2] / 2.0F,
                    frame[1] + frame[3] / 2.0F,
                    style.x,
                    style.y,
                    style.scale,
                    style.rotation};
    if (!options.flat) {
      text_shadows(acc, style, element_lookup(props, *built.element, look));
      // An element's own extrusion wins over the title's. The title extrusion also stays off when
      // make-3D was added to the element, even if that resolved to nothing.
      if (extrusion && built.element->kind.is_text()) {
        extrude_text_layers(acc, *extrusion);
      } else if (look.extruded_title == built.element->id && !make_3d::added(props, built.element->id)) {
        const auto title = title_extrusion(props, look, context);
        for (auto& layer : acc.layers)
          if (std::holds_alternative<deck_model::LayerKind::Text>(layer.kind.value)) layer.extrusion = title;
      }
    }
    // Posing comes before clipping because finish_layers reaches top-level layers only; code
    // already inside the group would miss the pose.
    finish_layers(acc, style, pose, options, reflection);
    if (walkthrough) clip_code(acc, *walkthrough, style, pose);
    out.map.elements.push_back(element_entry(acc, built, frame, pose));
    if (walkthrough) out.map.elements.back().walkthrough = std::move(*walkthrough);
    // Moving empties the layers, so the map entry above has to be made first.
    for (auto& layer : acc.layers) render.layers.push_back(std::move(layer));
  }

  code_master_check(slide, look, collected);
  for (auto& layer : furniture_layers(props, slide, blocks, look, context.fonts, collected)) {
    render.layers.push_back(std::move(layer));
  }
  css_warnings(props, slide, collected);

  // A warning says what the slide lacks: the same text from another element,
  // group or arrangement pass adds nothing, so each is kept once, where it
  // first came.
  out.warnings.reserve(collected.size());
  std::unordered_set<std::string> seen;
  for (auto& [element, message] : collected) {
    // The set stores its own copy of the text, so the message can still be moved into the result
    // below.
    if (!seen.insert(message).second) continue;
    out.warnings.push_back({element, std::move(message), slide.index, id});
  }
  return out;
}

}  // namespace tsr_deck::layout
