/*
 * Turns laid-out interface nodes into instanced quads and draws them onto camera targets.
 * Extraction walks the node stack in the main world and appends shape, image and glyph instances,
 * back to front, to a view per active camera; preparation folds neighbouring instances into
 * batches; drawing uploads them and records a pass per view. Drawing is called twice a frame,
 * before and after the camera driver, and the second call reuses the buffers the first one filled.
 * A snapshot of the frame's inputs and a count of texture writes decide whether an unchanged frame
 * can be skipped.
 */
#include "render.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "glyph_atlas.hpp"
#include "gpu/activity.hpp"
#include "ui/border_gradient.hpp"
#include "ui/node.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/material.hpp"
#include "ui/text.hpp"
#include "ui/paint.hpp"
#include "window/render.hpp"

namespace ui::detail {

using ecs::Entity;
using ecs::World;

namespace {

// Stands for "no limit" while staying finite: the clip of an unclipped node and the outer edge of
// a gradient's last band.
constexpr float kFar = 1e30f;

// The number is stored as a float in params[0] of the instance, and paint_of casts it back to
// choose the fragment shader.
enum Kind : int { Fill = 0, Ring = 1, Shadow = 2, Image = 3, Gradient = 4 };

// What the instances of one node share. It keeps a reference into the view list, so that list must
// not grow while an Emitter is in use; extract creates every view before it emits a node.
struct Emitter {
  View& view;
  Affine2 global;
  // Average scale of the node's transform, handed to the shaders in params[3].
  float scale;
  Rect clip;

  // Appends one instance, and callers then fill in the fields their kind needs. The returned
  // reference dies at the next call, because push_back may move the vector's storage.
  Instance& shape(Vec2 offset, Vec2 half, const ResolvedBorderRadius& r, Kind kind, const Color& c) {
    // The offset is in the node's own space and passes through the node's transform: under a scale
    // of 2, an offset of 10 moves the shape 20 target pixels.
    const Affine2 t = global * Affine2::from_translation(offset);
    Instance in{};
    const float affine[4] = {t.a, t.b, t.c, t.d};
    const float oh[4] = {t.tx, t.ty, half.x, half.y};
    const float radii[4] = {r.top_left, r.top_right, r.bottom_right, r.bottom_left};
    const float color[4] = {c.r, c.g, c.b, c.a};
    // Slot 1 depends on the kind: for a ring it is the side, with -1 meaning the whole ring, and
    // for an image it is the sRGB flag. Slot 2 carries half the blur of a shadow.
    const float params[4] = {static_cast<float>(kind), -1, 0, scale};
    const float clip_rect[4] = {clip.min.x, clip.min.y, clip.max.x, clip.max.y};
    std::memcpy(in.affine, affine, sizeof affine);
    std::memcpy(in.offset_half, oh, sizeof oh);
    std::memcpy(in.radii, radii, sizeof radii);
    std::memcpy(in.color, color, sizeof color);
    std::memcpy(in.params, params, sizeof params);
    std::memcpy(in.clip, clip_rect, sizeof clip_rect);
    // The three lists grow together, so index i means the same instance in each. An empty texture
    // is replaced by the white one at draw time, and -1 means no material.
    view.instances.push_back(in);
    view.textures.emplace_back();
    view.materials.push_back(-1);
    return view.instances.back();
  }
};

// A square corner stays square however far the box grows. Growing by 4 turns a radius of 8 into 12
// and leaves 0 at 0; growing by -5 turns 3 into 0.
ResolvedBorderRadius grown(const ResolvedBorderRadius& r, float d) {
  auto g = [d](float v) { return v > 0 ? std::max(v + d, 0.0f) : 0.0f; };
  return {g(r.top_left), g(r.top_right), g(r.bottom_right), g(r.bottom_left)};
}

// Each corner loses the larger of the two insets that meet there, down to zero: a top left radius
// of 10 with left 4 and top 6 leaves 4.
ResolvedBorderRadius inset(const ResolvedBorderRadius& r, float l, float t, float rt, float b) {
  return {std::max(r.top_left - std::max(l, t), 0.0f), std::max(r.top_right - std::max(rt, t), 0.0f),
          std::max(r.bottom_right - std::max(rt, b), 0.0f), std::max(r.bottom_left - std::max(l, b), 0.0f)};
}

// Converts a length to physical pixels. Px and Rem are logical and take the scale, while
// percentages and viewport units are shares of sizes that are already physical. With a scale of 2
// and a rem of 20, Px 10 gives 20 and Rem 1.5 gives 60; 50 percent of a base of 200 gives 100 at
// any scale.
float resolve_px(Val v, float base, float scale, float rem, Vec2 viewport) {
  switch (v.unit) {
    case Val::Unit::Auto: return 0;
    case Val::Unit::Px: return v.value * scale;
    case Val::Unit::Percent: return v.value / 100 * base;
    case Val::Unit::Vw: return v.value / 100 * viewport.x;
    case Val::Unit::Vh: return v.value / 100 * viewport.y;
    case Val::Unit::VMin: return v.value / 100 * viewport.min_element();
    case Val::Unit::VMax: return v.value / 100 * std::max(viewport.x, viewport.y);
    case Val::Unit::Rem: return v.value * rem * scale;
  }
  return 0;
}

bool is_srgb(gpu::TextureFormat f) {
  return f == gpu::TextureFormat::Rgba8UnormSrgb || f == gpu::TextureFormat::Bgra8UnormSrgb;
}

// The order of the blocks is the paint order: shadows, background, gradient, image, material,
// border, outline. Moving a block changes what covers what.
void emit_node(World& main, Entity e, View& view, const ComputedNode& cn, const UiGlobalTransform& gt,
               const Rect& clip, float rem) {
  // Layout stores the inverse, so 0.5 here means two physical pixels per logical one.
  const float scale = 1.0f / cn.inverse_scale_factor;
  // The square root of the area factor gives one scale for an uneven transform: 2 across and 8
  // down give 4. A collapsed transform gives 0 and is replaced by 1 below.
  const float det = std::sqrt(std::abs(gt.affine.determinant()));
  Emitter out{view, gt.affine, det > 0 ? det : 1.0f, clip};
  // Shapes are placed around the node's centre, so local coordinates run from -half to +half
  // rather than from the top left corner.
  const Vec2 half = cn.size / 2;
  const Vec2 viewport{static_cast<float>(view.target.physical_width), static_cast<float>(view.target.physical_height)};
  const ResolvedBorderRadius& r = cn.border_radius;

  if (const auto* shadow = main.get<BoxShadow>(e)) {
    // Walked from last to first, so the first layer in the list is painted last and lies on top of
    // the others.
    for (auto it = shadow->layers.rbegin(); it != shadow->layers.rend(); ++it) {
      if (it->color.a <= 0) continue;
      const Vec2 offset{resolve_px(it->x_offset, cn.size.x, scale, rem, viewport),
                        resolve_px(it->y_offset, cn.size.y, scale, rem, viewport)};
      // Percentages for spread and blur are taken from the node's width, also where they act
      // vertically.
      const float spread = resolve_px(it->spread_radius, cn.size.x, scale, rem, viewport);
      const float blur = std::max(resolve_px(it->blur_radius, cn.size.x, scale, rem, viewport), 0.0f);
      // A negative spread shrinks the box. A half size of 10 with a spread of -12 clamps to 0, and
      // the next line drops the layer.
      const Vec2 sh = (half + Vec2::splat(spread)).max({0, 0});
      if (sh.x <= 0 || sh.y <= 0) continue;
      Instance& in = out.shape(offset, sh, grown(r, spread), Shadow, it->color);
      // The shader gets half the blur radius: a blur of 8 is stored as 4.
      in.params[2] = blur / 2;
      // The node's own box as seen from the shadow's centre. The shadow moved by the offset, so
      // the node lies at minus that offset: a shadow shifted by (4, 6) sees its node at (-4, -6).
      const float own[4] = {-offset.x, -offset.y, half.x, half.y};
      const float own_radii[4] = {r.top_left, r.top_right, r.bottom_right, r.bottom_left};
      std::memcpy(in.extra, own, sizeof own);
      std::memcpy(in.extra_radii, own_radii, sizeof own_radii);
    }
  }
  if (const auto* bg = main.get<BackgroundColor>(e); bg && bg->color.a > 0) out.shape({}, half, r, Fill, bg->color);
  // The centre is resolved from the top left corner and then moved to centred coordinates, so 50
  // percent of a 200 wide node gives 100 - 100 = 0.
  if (const auto* gradient = main.get<RadialGradient>(e); gradient && !gradient->stops.empty()) {
    // One band per pair of stops, plus the held colours inside the first
    // and outside the last; each band covers [inner, outer) of the radius.
    const Vec2 centre{resolve_px(gradient->center_x, cn.size.x, scale, rem, viewport) - half.x,
                      resolve_px(gradient->center_y, cn.size.y, scale, rem, viewport) - half.y};
    // The floor keeps a zero radius from collapsing the bands between stops: stops at 0 and 1
    // still give the band from 0 to 0.001.
    const float radius = std::max(resolve_px(gradient->radius, cn.size.x, scale, rem, viewport), 1e-3f);
    const auto& stops = gradient->stops;
    // Emits nothing for an empty or reversed band, or for one that is transparent at both ends.
    // The quad covers the whole node, and the end colour travels in the widths field, which a
    // gradient does not need for a border.
    const auto band = [&](const Color& from, const Color& to, float inner, float outer) {
      if (outer <= inner || (from.a <= 0 && to.a <= 0)) return;
      Instance& in = out.shape({}, half, r, Gradient, from);
      const float end[4] = {to.r, to.g, to.b, to.a};
      const float ring[4] = {centre.x, centre.y, inner, outer};
      std::memcpy(in.widths, end, sizeof end);
      std::memcpy(in.extra, ring, sizeof ring);
    };
    // With a radius of 100 and stops at 0.25 and 0.75, this held band is 0 to 25, the loop adds 25
    // to 75, and the last call runs from 75 outwards. A first stop at 0 makes this band empty.
    band(stops.front().color, stops.front().color, 0, std::max(stops.front().position, 0.0f) * radius);
    // A stop placed before its predecessor gives an outer edge no larger than the inner one, and
    // band drops it. With a single stop the loop does not run, and the two held bands cover the
    // node.
    for (std::size_t i = 0; i + 1 < stops.size(); ++i)
      band(stops[i].color, stops[i + 1].color, std::max(stops[i].position, 0.0f) * radius,
           std::max(stops[i + 1].position, stops[i].position) * radius);
    band(stops.back().color, stops.back().color, std::max(stops.back().position, 0.0f) * radius, kFar);
  }
  if (const auto* image = main.get<ImageNode>(e); image && image->texture.impl && image->color.a > 0) {
    const BorderRect& b = cn.border;
    const BorderRect& p = cn.padding;
    // The image fills the content box, which is the node less its border and padding.
    const float l = b.left + p.left, t = b.top + p.top, rt = b.right + p.right, bt = b.bottom + p.bottom;
    const Vec2 content{cn.size.x - l - rt, cn.size.y - t - bt};
    if (content.x > 0 && content.y > 0) {
      // Unequal insets move the centre by half their difference: left 10 and right 4 push the
      // image 3 to the right.
      Instance& in = out.shape({(l - rt) / 2, (t - bt) / 2}, content / 2, inset(r, l, t, rt, bt), Image, image->color);
      const float tw = static_cast<float>(image->texture.width()), th = static_cast<float>(image->texture.height());
      Rect uv{{0, 0}, {1, 1}};
      // The source rectangle is in texels and becomes a share of the texture: x from 32 to 64 in a
      // texture 128 wide gives 0.25 to 0.5.
      if (image->rect) uv = {{image->rect->min.x / tw, image->rect->min.y / th}, {image->rect->max.x / tw, image->rect->max.y / th}};
      // Swapping the two ends mirrors the sampling while the quad stays where it is.
      if (image->flip_x) std::swap(uv.min.x, uv.max.x);
      if (image->flip_y) std::swap(uv.min.y, uv.max.y);
      const float extra[4] = {uv.min.x, uv.min.y, uv.max.x, uv.max.y};
      std::memcpy(in.extra, extra, sizeof extra);
      // paint_of reads this flag to choose between the two image shaders.
      in.params[1] = is_srgb(image->texture.format()) ? 1.0f : 0.0f;
      // The last entry belongs to the instance just appended, so this has to happen before another
      // shape call.
      view.textures.back() = image->texture;
    }
  }
  if (const auto* material = main.get<MaterialNode>(e); material && material->texture.impl) {
    const BorderRect& b = cn.border;
    const BorderRect& p = cn.padding;
    const float l = b.left + p.left, t = b.top + p.top, rt = b.right + p.right, bt = b.bottom + p.bottom;
    const Vec2 content{cn.size.x - l - rt, cn.size.y - t - bt};
    if (content.x > 0 && content.y > 0) {
      Instance& in = out.shape({(l - rt) / 2, (t - bt) / 2}, content / 2, inset(r, l, t, rt, bt), Image, Color::white());
      const float extra[4] = {0, 0, 1, 1};
      std::memcpy(in.extra, extra, sizeof extra);
      view.textures.back() = material->texture;
      // Takes the list's size as the index of the entry pushed on the next line, so the two lines
      // must keep this order.
      view.materials.back() = static_cast<std::int32_t>(view.material_draws.size());
      view.material_draws.push_back({material->material, material->uniform});
    }
  }
  const BorderRect& b = cn.border;
  const auto* bc = main.get<BorderColor>(e);
  // Lives as long as the function because bc may point into it.
  std::optional<BorderColor> turned;
  // A border gradient with stops replaces the plain border colour. Just its first gradient is
  // used.
  if (const auto* bg = main.get<BorderGradient>(e); bg && !bg->gradients.empty() && !bg->gradients[0].stops.empty()) {
    const ConicGradient& g = bg->gradients[0];
    const Vec2 centre{resolve_px(g.center_x, cn.size.x, scale, rem, viewport),
                      resolve_px(g.center_y, cn.size.y, scale, rem, viewport)};
    // Each side's middle as the centre sees it, clockwise from straight up.
    const auto seen = [&](Vec2 p) { return g.at(std::atan2(p.x - centre.x, centre.y - p.y)); };
    // Each side gets a single flat colour. With the centre in the middle of a 200 by 100 node, the
    // top's middle is at angle 0 and the right side's at a quarter turn.
    turned = BorderColor{seen({half.x, 0}), seen({cn.size.x, half.y}), seen({half.x, cn.size.y}), seen({0, half.y})};
    bc = &*turned;
  }
  if (bc && (b.left > 0 || b.right > 0 || b.top > 0 || b.bottom > 0)) {
    // Widths run left, top, right, bottom, while the side numbers below run top, right, bottom,
    // left. The two orders must not be mixed up.
    const float widths[4] = {b.left, b.top, b.right, b.bottom};
    const Color sides[4] = {bc->top, bc->right, bc->bottom, bc->left};
    const bool same = bc->top == bc->right && bc->top == bc->bottom && bc->top == bc->left;
    // Four equal colours take one turn with side -1, which draws the ring in one instance.
    // Otherwise sides 0 to 3 each get their own instance, and transparent ones are skipped.
    for (int side = same ? -1 : 0; side < (same ? 0 : 4); ++side) {
      const Color& c = same ? bc->top : sides[side];
      if (c.a <= 0) continue;
      Instance& in = out.shape({}, half, r, Ring, c);
      std::memcpy(in.widths, widths, sizeof widths);
      in.params[1] = static_cast<float>(side);
    }
  }
  if (const auto* outline = main.get<Outline>(e); outline && cn.outline_width > 0 && outline->color.a > 0) {
    // The quad reaches the outline's outer edge. An offset of 2 and a width of 3 grow it by 5 on
    // each side, and the ring of 3 leaves a gap of 2 around the node.
    const float grow = cn.outline_offset + cn.outline_width;
    Instance& in = out.shape({}, half + Vec2::splat(grow), grown(r, grow), Ring, outline->color);
    const float w[4] = {cn.outline_width, cn.outline_width, cn.outline_width, cn.outline_width};
    std::memcpy(in.widths, w, sizeof w);
  }
}

// A field's selection behind its text, the preedit's underline and, when
// focused, the caret bar in the text colour.
void emit_field(World& main, const EditableText& f, const TextLayoutInfo& info, Emitter& out, Vec2 origin,
                Color ink, bool focused, bool before_text) {
  // Takes a rectangle relative to the text origin and turns it into the centre and half size that
  // shape expects.
  auto box = [&](const Rect& r, const Color& c) {
    out.shape(origin + r.center(), r.size() / 2, {}, Fill, c);
  };
  const float scale = info.scale_factor;
  const auto p = static_cast<std::uint32_t>(f.preedit.size());
  // The preedit sits in the laid-out text at the cursor, so offsets from the cursor on move past
  // it. With the cursor at 3 and a preedit of 2 bytes, offset 2 stays 2 and offset 3 becomes 5.
  auto shown = [&](std::uint32_t o) { return o < f.cursor ? o : o + p; };
  // emit_text calls this function twice: the first call puts the selection under the glyphs, the
  // second puts the underline and caret over them.
  if (before_text) {
    if (f.has_selection()) {
      const auto [a, b] = f.selection();
      for (const RangeBox& r : info.range_boxes(shown(a), shown(b))) box(r.rect, Color::srgba(0.25f, 0.5f, 1.0f, 0.45f));
    }
    return;
  }
  if (p > 0) {
    for (const RangeBox& r : info.range_boxes(f.cursor, f.cursor + p)) {
      // Whole pixels, so that a thin line stays solid.
      const float y = std::round(origin.y + info.lines[r.line].baseline + 2 * scale) - origin.y;
      // The origin was taken out of y after rounding because box adds it back. The thickness is
      // the rounded scale but at least one pixel: a scale of 1.25 gives 1.
      box({{r.rect.min.x, y}, {r.rect.max.x, y + std::max(1.0f, std::round(scale))}}, ink);
    }
  }
  if (focused && f.mode != EditMode::DisplayOnly) {
    const Rect c = f.caret;
    // A whole number of pixels, at least one: a scale of 0.5 gives 1, a scale of 1 gives 2 and a
    // scale of 2 gives 3.
    const float wbar = std::max(1.0f, std::round(1.5f * scale));
    box({{std::round(c.min.x), c.min.y}, {std::round(c.min.x) + wbar, c.max.y}}, ink);
  }
  (void)main;
}

// Paints from back to front: selection, span backgrounds, glyphs, underlines and strikethroughs,
// then preedit underline and caret. An entity without a text layout emits nothing.
void emit_text(World& main, Entity e, View& view, const ComputedNode& cn, const UiGlobalTransform& gt,
               const Rect& clip, GlyphAtlas& atlas) {
  const auto* info = main.get<TextLayoutInfo>(e);
  if (!info) return;
  const std::vector<Color> colours = text_span_colors(main, e);
  const float det = std::sqrt(std::abs(gt.affine.determinant()));
  const auto* field = main.get<EditableText>(e);
  Rect bounds = clip;
  if (field) {
    // A field's text scrolls inside its padding box and is cut at its edges.
    const Vec2 half = cn.size / 2;
    const Rect padding_box{{-half.x + cn.border.left, -half.y + cn.border.top},
                           {half.x - cn.border.right, half.y - cn.border.bottom}};
    // The clip is in target pixels and the padding box in the node's space, so the box is
    // transformed before the two are intersected.
    bounds = clip.intersect(gt.affine.transform_rect(padding_box));
    if (bounds.is_empty()) return;
  }
  Emitter out{view, gt.affine, det > 0 ? det : 1.0f, bounds};
  // Top left corner of the content box in centred coordinates, less the field's scroll. A 200 by
  // 40 node with a border of 2 and padding of 8 gives (-90, -10) before scrolling.
  const Vec2 origin = Vec2{cn.border.left + cn.padding.left, cn.border.top + cn.padding.top} - cn.size / 2 -
                      (field ? field_scroll(main, e) : Vec2{});
  const auto* focus = main.get_resource<InputFocus>();
  const bool focused = focus && focus->get() && *focus->get() == e;
  if (field) emit_field(main, *field, *info, out, origin, colours.front(), focused, true);
  // Unturned, unscaled text lands on whole target pixels, as rasterised.
  const Affine2& t = gt.affine;
  const bool axis_aligned = t.b == 0 && t.c == 0 && t.a == 1 && t.d == 1;
  // Turns atlas texels into the 0 to 1 range the texture coordinates use.
  const float inv = 1.0f / static_cast<float>(atlas.size());
  const std::vector<SpanPaint> paint = text_span_paint(main, e);
  // A span without paint gets the default one, so a short list cannot be read past its end.
  auto span_paint = [&](std::size_t span) { return span < paint.size() ? paint[span] : SpanPaint{}; };
  auto bar = [&](float x0, float y0, float x1, float y1, const Color& c) {
    out.shape(origin + Vec2{(x0 + x1) / 2, (y0 + y1) / 2}, Vec2{(x1 - x0) / 2, (y1 - y0) / 2}, {}, Fill, c);
  };
  // The backgrounds of all runs come before the first glyph, so that one run's background cannot
  // cover a neighbour's glyph that reaches over its edge.
  for (const GlyphRun& run : info->runs) {
    const SpanPaint sp = span_paint(run.span);
    if (sp.background.a > 0 && run.right > run.left) bar(run.left, run.top, run.right, run.bottom, sp.background);
  }
  for (const GlyphRun& run : info->runs) {
    const Color tint = run.span < colours.size() ? colours[run.span] : Color::white();
    if (tint.a <= 0) continue;
    for (const PositionedGlyph& pg : run.glyphs) {
      // The lookup goes through the atlas during extraction; extract_system uploads the atlas's
      // dirty regions afterwards, before the frame is drawn.
      const auto g = atlas.glyph(run.font, pg.id, run.size, run.variations);
      if (!g || g->empty) continue;
      // The glyph's top counts upwards from the baseline while y runs downwards, hence the minus:
      // a baseline at 30 and a top of 12 put the bitmap's upper edge at 18.
      Vec2 top_left = origin + pg.position + Vec2{static_cast<float>(g->left), static_cast<float>(-g->top)};
      // The position is rounded in target space and the difference is applied locally: a target x
      // of 10.3 moves by -0.3. That works because the transform is a pure translation here, so
      // both spaces measure alike.
      if (axis_aligned) {
        const Vec2 p = t.transform_point(top_left);
        top_left = top_left + Vec2{std::round(p.x) - p.x, std::round(p.y) - p.y};
      }
      const Vec2 half{static_cast<float>(g->width) / 2, static_cast<float>(g->height) / 2};
      // A colour glyph brings its own colours, so it takes just the alpha of the tint. Other
      // glyphs take the whole tint.
      Instance& in = out.shape(top_left + half, half, {}, Image, g->colour ? Color::white(tint.a) : tint);
      const float uv[4] = {static_cast<float>(g->x) * inv, static_cast<float>(g->y) * inv,
                           static_cast<float>(g->x + g->width) * inv, static_cast<float>(g->y + g->height) * inv};
      std::memcpy(in.extra, uv, sizeof uv);
      // The atlas texture is not an sRGB format, so its glyphs use the plain image shader.
      in.params[1] = 0;
      view.textures.back() = atlas.texture;
    }
  }
  // A separate loop after the glyphs, so the lines run over the letters. Runs without width or
  // with a transparent colour get none.
  for (const GlyphRun& run : info->runs) {
    const SpanPaint sp = span_paint(run.span);
    if (sp.color.a <= 0 || !(run.right > run.left)) continue;
    if (sp.underline) bar(run.left, run.underline_y, run.right, run.underline_y + run.underline_size, sp.color);
    if (sp.strikethrough) bar(run.left, run.strikeout_y, run.right, run.strikeout_y + run.strikeout_size, sp.color);
  }
  if (field) emit_field(main, *field, *info, out, origin, colours.front(), focused, false);
}

}  // namespace

// Rebuilds the views and their instances from nothing on each call. Without an atlas, shapes are
// still emitted and text is left out.
void extract(World& main, ExtractedUi& out, GlyphAtlas* atlas) {
  out.views.clear();
  out.batches.clear();
  out.material_shaders.clear();
  if (const auto* materials = main.get_resource<UiMaterials>()) out.material_shaders = materials->fragments;
  // Maps a camera to the position of its view. A camera skipped below has no entry, and the nodes
  // that target it are skipped too.
  std::unordered_map<Entity, std::size_t, ecs::EntityHash> index;
  for (auto [e, camera, info] : main.query<Entity, const window::Camera, const window::CameraTargetInfo>()) {
    if (!camera.is_active || !info.valid()) continue;
    index[e] = out.views.size();
    View v;
    v.camera = e;
    v.order = camera.order;
    v.clear = camera.clear_color;
    v.target = info;
    out.views.push_back(std::move(v));
  }
  const auto* stack = main.get_resource<UiStack>();
  // The views are kept even without a stack, so drawing can still clear their windows.
  if (!stack) return;
  const float rem = main.get_resource<RootFontSize>() ? main.get_resource<RootFontSize>()->px : 20.0f;
  // Instances are appended in stack order and drawn in the same order, so later entities cover
  // earlier ones.
  for (Entity e : stack->entities) {
    const auto* cn = main.get<ComputedNode>(e);
    const auto* gt = main.get<UiGlobalTransform>(e);
    const auto* target = main.get<ComputedUiTargetCamera>(e);
    if (!target) continue;
    const auto it = index.find(target->camera);
    if (it == index.end()) continue;
    // Set before the checks for size and visibility, so a texture target whose nodes are all
    // hidden still gets its pass and its clear.
    out.views[it->second].has_nodes = true;
    if (!cn || !gt || cn->is_empty()) continue;
    if (const auto* v = main.get<InheritedVisibility>(e); v && !v->visible) continue;
    Rect clip{{-kFar, -kFar}, {kFar, kFar}};
    if (const auto* c = main.get<CalculatedClip>(e)) {
      if (c->clipped_out) continue;
      clip = c->bounds;
    }
    emit_node(main, e, out.views[it->second], *cn, *gt, clip, rem);
    if (atlas) emit_text(main, e, out.views[it->second], *cn, *gt, clip, *atlas);
  }
}

namespace {

// The entry point that paints an instance.
Paint paint_of(const Instance& in) {
  // The kind went in as a small whole number, which a float holds exactly, so the cast gives back
  // the same value.
  switch (static_cast<int>(in.params[0])) {
    case Ring: return Paint::Ring;
    case Shadow: return Paint::Shadow;
    // Slot 1 is read as the sRGB flag in this case alone, because a ring keeps its side number
    // there.
    case Image: return in.params[1] > 0.5f ? Paint::ImageSrgb : Paint::Image;
    case Gradient: return Paint::Gradient;
    default: return Paint::Fill;
  }
}

}  // namespace

// Joins an instance to the batch before it when texture and paint match, and never reorders, since
// overlap depends on the order. Two fills, two glyphs from one atlas and another fill become
// batches of 2, 2 and 1.
void prepare(ExtractedUi& ui) {
  ui.batches.assign(ui.views.size(), {});
  for (std::size_t v = 0; v < ui.views.size(); ++v) {
    const View& view = ui.views[v];
    auto& batches = ui.batches[v];
    for (std::uint32_t i = 0; i < view.instances.size(); ++i) {
      const gpu::Texture& t = view.textures[i];
      const std::int32_t material = i < view.materials.size() ? view.materials[i] : -1;
      const Paint paint = paint_of(view.instances[i]);
      // A material instance is not merged, and the shape after it starts a new batch, because the
      // material draw replaces the pipeline and the bindings.
      if (material < 0 && !batches.empty() && batches.back().material < 0 && batches.back().texture.impl == t.impl &&
          batches.back().paint == paint) {
        ++batches.back().count;
      } else {
        // The first index counts within the view; draw binds the instance buffer at the view's own
        // start to match.
        batches.push_back({t, i, 1, material, paint});
      }
    }
  }
}

namespace {

// GPU objects kept in the render world from frame to frame. The shared ones are made once by init,
// and pipelines when a format and paint first need them.
struct UiPipelines {
  static constexpr const char* ecs_type_name = "ui::UiPipelines";
  // Set when init fails. Later draws then return at once, without trying again or repeating the
  // message.
  bool failed = false;
  // Filled at the end of init, so a valid module also marks that the whole setup succeeded.
  gpu::ShaderModule vs;
  std::array<gpu::ShaderModule, kPaints> fs;
  gpu::BindGroupLayout view_layout, image_layout;
  gpu::PipelineLayout layout;
  gpu::Sampler sampler;
  // Bound for shapes that have no texture, so that fills and images can share one binding layout.
  gpu::Texture white;
  std::map<std::pair<int, Paint>, gpu::RenderPipeline> pipelines;  // by target format
  gpu::BindGroupLayout material_layout;
  gpu::PipelineLayout material_pipeline_layout;
  std::map<std::pair<std::string, int>, gpu::RenderPipeline> material_pipelines;
  gpu::Buffer instances;
  std::uint64_t instance_capacity = 0;
  gpu::Buffer views;
  std::uint64_t view_capacity = 0;
  // The buffers hold this frame's overlay views.
  bool overlays_ready = false;
  // What the last frame drew from, and the texture writes once it was
  // submitted: a frame that finds both unchanged would draw the same pixels.
  std::optional<std::vector<std::uint8_t>> drawn_inputs;
  std::uint64_t writes_after_draw = 0;
};

// Everything the passes of a frame read besides texture contents: each
// view's camera, order, clear, target and instances, the textures and
// materials they draw with, and the windows' frames.
std::vector<std::uint8_t> frame_inputs(const ExtractedUi& ui, const window::WindowFrames* frames) {
  std::vector<std::uint8_t> out;
  // Copies raw bytes, so textures compare by address and floats by bit pattern. A 0.0 that turns
  // into -0.0 counts as a change and costs no more than one extra draw.
  const auto put = [&out](const auto& value) {
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), raw, raw + sizeof value);
  };
  for (const View& v : ui.views) {
    put(v.camera.bits());
    put(v.order);
    put(v.clear.kind);
    put(v.clear.color);
    put(v.target.physical_width);
    put(v.target.physical_height);
    put(v.target.scale_factor);
    put(v.target.window.bits());
    put(v.target.texture.impl.get());
    put(v.has_nodes);
    // The count goes in ahead of the data, so that the end of one list cannot pass for the start
    // of the next.
    put(v.instances.size());
    const auto* instances = reinterpret_cast<const std::uint8_t*>(v.instances.data());
    out.insert(out.end(), instances, instances + v.instances.size() * sizeof(Instance));
    for (const gpu::Texture& t : v.textures) put(t.impl.get());
    for (const std::int32_t m : v.materials) put(m);
    for (const MaterialDraw& m : v.material_draws) {
      out.insert(out.end(), m.name.begin(), m.name.end());
      put(m.name.size());
      put(m.uniform);
    }
  }
  if (frames) {
    std::vector<std::pair<std::uint64_t, const void*>> windows;
    for (const auto& [window, frame] : frames->frames) windows.emplace_back(window.bits(), frame.impl.get());
    // Sorting keeps the bytes independent of the order in which the map hands out its windows.
    std::ranges::sort(windows);
    for (const auto& w : windows) put(w);
  }
  return out;
}

// Spacing of the per-view uniforms, of which the first 16 bytes are used. Dynamic uniform offsets
// must be aligned, hence the gap: view 3 starts at byte 768.
constexpr std::uint64_t kViewStride = 256;

// Stops at the first error and returns it. The vertex module is still unset then, so the setup
// does not count as done.
gpu::Result<void> init(UiPipelines& p, const gpu::Device& device, const gpu::Queue& queue) {
  auto vs = device.create_shader_module({"ui node", ui_vs_spirv()});
  if (!vs) return std::unexpected(vs.error());
  // The order must follow the values of Paint, because pipeline_for uses the paint as an index
  // into these modules.
  const std::span<const std::uint32_t> fragments[kPaints] = {ui_fs_fill_spirv(),  ui_fs_ring_spirv(),
                                                             ui_fs_shadow_spirv(), ui_fs_image_spirv(),
                                                             ui_fs_image_srgb_spirv(), ui_fs_gradient_spirv()};
  for (std::size_t i = 0; i < kPaints; ++i) {
    auto fs = device.create_shader_module({"ui node", fragments[i]});
    if (!fs) return std::unexpected(fs.error());
    p.fs[i] = *fs;
  }
  gpu::BindGroupLayoutDescriptor view_d{"ui view", {}};
  // The binding takes a dynamic offset, so one bind group serves all views and draw passes each
  // view's offset.
  view_d.entries.push_back({0, gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment,
                            gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform, true, 16}, std::nullopt,
                            std::nullopt, std::nullopt});
  auto view_layout = device.create_bind_group_layout(view_d);
  if (!view_layout) return std::unexpected(view_layout.error());
  gpu::BindGroupLayoutDescriptor image_d{"ui image", {}};
  image_d.entries.push_back({0, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt, gpu::TextureBindingLayout{},
                             std::nullopt});
  image_d.entries.push_back({1, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{}, std::nullopt,
                             std::nullopt});
  auto image_layout = device.create_bind_group_layout(image_d);
  if (!image_layout) return std::unexpected(image_layout.error());
  auto layout = device.create_pipeline_layout({"ui node", {*view_layout, *image_layout}});
  if (!layout) return std::unexpected(layout.error());
  gpu::BindGroupLayoutDescriptor material_d{"ui material", {}};
  const std::uint32_t drawn = gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment;
  material_d.entries.push_back({0, drawn | gpu::ShaderStage::Compute,
                                gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform, false, 16}, std::nullopt,
                                std::nullopt, std::nullopt});
  material_d.entries.push_back({1, drawn, std::nullopt, std::nullopt, gpu::TextureBindingLayout{}, std::nullopt});
  material_d.entries.push_back({2, drawn, std::nullopt, gpu::SamplerBindingLayout{}, std::nullopt, std::nullopt});
  auto material_layout = device.create_bind_group_layout(material_d);
  if (!material_layout) return std::unexpected(material_layout.error());
  // Group 0 is the same view layout as for shapes, which lets materials share the vertex shader
  // and the view bind group.
  auto material_pipeline_layout = device.create_pipeline_layout({"ui material", {*view_layout, *material_layout}});
  if (!material_pipeline_layout) return std::unexpected(material_pipeline_layout.error());
  p.material_layout = *material_layout;
  p.material_pipeline_layout = *material_pipeline_layout;
  gpu::SamplerDescriptor sd;
  sd.label = "ui image";
  sd.mag_filter = gpu::FilterMode::Linear;
  sd.min_filter = gpu::FilterMode::Linear;
  auto sampler = device.create_sampler(sd);
  if (!sampler) return std::unexpected(sampler.error());
  gpu::TextureDescriptor wd;
  wd.label = "ui white";
  wd.format = gpu::TextureFormat::Rgba8Unorm;
  wd.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst;
  auto white = device.create_texture(wd);
  if (!white) return std::unexpected(white.error());
  // One opaque white texel, which leaves a colour multiplied by it unchanged.
  const std::uint8_t texel[4] = {255, 255, 255, 255};
  if (auto w = queue.write_texture({*white}, texel, {0, 4, 1}, {1, 1, 1}); !w) return std::unexpected(w.error());
  // Stored after the last step that can fail.
  p.vs = *vs;
  p.view_layout = *view_layout;
  p.image_layout = *image_layout;
  p.layout = *layout;
  p.sampler = *sampler;
  p.white = *white;
  return {};
}

// Builds the pipeline on first use and returns the cached one afterwards. The target format is
// part of the key because a pipeline is tied to it.
gpu::Result<gpu::RenderPipeline> pipeline_for(UiPipelines& p, const gpu::Device& device, gpu::TextureFormat format,
                                              Paint paint) {
  const std::pair key{static_cast<int>(format), paint};
  if (auto it = p.pipelines.find(key); it != p.pipelines.end()) return it->second;
  gpu::RenderPipelineDescriptor d;
  d.label = "ui node";
  d.layout = p.layout;
  d.vertex.module = p.vs;
  gpu::VertexBufferLayout vb;
  vb.array_stride = sizeof(Instance);
  vb.step_mode = gpu::VertexStepMode::Instance;
  // Nine groups of four floats at 16 byte steps, 144 bytes in total. The fields of Instance and
  // the shader's inputs must keep this layout, and material_pipeline_for repeats it.
  for (std::uint32_t i = 0; i < 9; ++i) vb.attributes.push_back({gpu::VertexFormat::Float32x4, 16ull * i, i});
  d.vertex.buffers.push_back(vb);
  // Four strip vertices make one quad per instance; no vertex data exists apart from the
  // instances.
  d.primitive.topology = gpu::PrimitiveTopology::TriangleStrip;
  // This blend mode expects shaders to output colour already multiplied by alpha.
  d.fragment = gpu::FragmentState{p.fs[static_cast<std::size_t>(paint)], "main", {{format, gpu::BlendState::premultiplied_alpha_blending(), gpu::ColorWrite::All}}};
  auto made = device.create_render_pipeline(d);
  if (!made) return std::unexpected(made.error());
  p.pipelines.emplace(key, *made);
  return *made;
}

// The material's pipeline for the target format; none for a material
// nobody registered.
std::optional<gpu::Result<gpu::RenderPipeline>> material_pipeline_for(UiPipelines& p, const gpu::Device& device,
                                                                      const ExtractedUi& ui, const std::string& name,
                                                                      gpu::TextureFormat format) {
  const auto key = std::pair{name, static_cast<int>(format)};
  // Checked before the registered shaders, so a material's shader is compiled once for each target
  // format.
  if (auto it = p.material_pipelines.find(key); it != p.material_pipelines.end()) return it->second;
  const auto shader = ui.material_shaders.find(name);
  // An empty optional tells draw to skip this material, whereas an error ends the whole call.
  if (shader == ui.material_shaders.end() || !shader->second) return std::nullopt;
  auto fs = device.create_shader_module({name, *shader->second});
  if (!fs) return std::unexpected(fs.error());
  gpu::RenderPipelineDescriptor d;
  d.label = name;
  d.layout = p.material_pipeline_layout;
  d.vertex.module = p.vs;
  gpu::VertexBufferLayout vb;
  vb.array_stride = sizeof(Instance);
  vb.step_mode = gpu::VertexStepMode::Instance;
  for (std::uint32_t i = 0; i < 9; ++i) vb.attributes.push_back({gpu::VertexFormat::Float32x4, 16ull * i, i});
  d.vertex.buffers.push_back(vb);
  d.primitive.topology = gpu::PrimitiveTopology::TriangleStrip;
  d.fragment = gpu::FragmentState{*fs, "main", {{format, gpu::BlendState::premultiplied_alpha_blending(), gpu::ColorWrite::All}}};
  auto made = device.create_render_pipeline(d);
  if (!made) return std::unexpected(made.error());
  p.material_pipelines.emplace(key, *made);
  return *made;
}

// Reads the main world and writes to the render world. The order within matters: the atlas starts
// its frame, extraction looks glyphs up, and then the changed parts of the atlas are uploaded.
void extract_system(World& render) {
  auto* main = render.get_resource<ecs::MainWorld>();
  if (!main || !render.contains_resource<window::RenderDevice>()) return;
  if (const auto* hold = main->world->get_resource<window::HoldWindowFrames>(); hold && hold->held && hold->interface) {
    // Nothing of the interface is drawn this frame.
    auto& ui = render.init_resource<ExtractedUi>();
    // Emptied rather than left alone, because the views of the last frame would otherwise be drawn
    // again.
    ui.views.clear();
    ui.batches.clear();
    return;
  }
  const auto& rd = *render.get_resource<window::RenderDevice>();
  GlyphAtlas& atlas = render.init_resource<GlyphAtlas>();
  // Made on first use. If creation fails, the error is logged and the next frame tries again.
  if (!atlas.texture.impl) {
    gpu::TextureDescriptor d;
    d.label = "ui glyph atlas";
    d.size = {atlas.size(), atlas.size(), 1};
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst;
    if (auto made = rd.device.create_texture(d)) {
      atlas.texture = *made;
      // A new texture holds none of the atlas's pixels yet, so everything has to be uploaded.
      atlas.mark_dirty();
    } else {
      ecs::log::error("ui: " + made.error().message);
    }
  }
  atlas.begin_frame();
  extract(*main->world, render.init_resource<ExtractedUi>(), &atlas);
  if (atlas.texture.impl && atlas.dirty()) {
    const std::span<const std::uint8_t> px = atlas.pixels();
    const std::uint32_t row = atlas.size() * 4;
    for (const GlyphAtlas::Region& r : atlas.dirty_regions()) {
      // Byte position of the region's first pixel. In an atlas 1024 wide, a region at (16, 2)
      // starts at (2 * 1024 + 16) * 4 = 8256. The row length stays that of the whole atlas, since
      // the pixels are read in place.
      const std::uint64_t offset = (std::uint64_t{r.y} * atlas.size() + r.x) * 4;
      if (auto w = rd.queue.write_texture({atlas.texture, 0, {r.x, r.y, 0}}, px, {offset, row, r.height},
                                          {r.width, r.height, 1});
          !w)
        ecs::log::error("ui: " + w.error().message);
    }
    atlas.clear_dirty();
  }
  // draw runs in the render world, so the clear colour is copied there.
  if (const auto* clear = main->world->get_resource<window::ClearColor>()) render.insert_resource(*clear);
}

void prepare_system(World& render) {
  if (auto* ui = render.get_resource<ExtractedUi>()) prepare(*ui);
}

// Views of cameras above order 0 are overlays: they are drawn in a second
// call, after the 3D cameras, from the buffers the first call filled.
gpu::Result<void> draw(World& render, UiPipelines& p, const window::RenderDevice& rd, ExtractedUi& ui, bool overlays) {
  const gpu::Device& device = rd.device;
  const auto* frames = render.get_resource<window::WindowFrames>();
  const gpu::Color default_clear =
      render.get_resource<window::ClearColor>() ? render.get_resource<window::ClearColor>()->color : window::ClearColor{}.color;

  // Sorts indices rather than views, because targets, batches and buffer offsets all go by the
  // view's original position. Cameras of equal order are sorted by entity index.
  std::vector<std::size_t> order(ui.views.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (ui.views[a].order != ui.views[b].order) return ui.views[a].order < ui.views[b].order;
    return ui.views[a].camera.index < ui.views[b].camera.index;
  });
  // A view draws into its own texture or into its window's current frame. The entry stays empty
  // when windows are held or have no frame, and the view is then skipped.
  std::vector<gpu::Texture> targets(ui.views.size());
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < ui.views.size(); ++i) {
    const View& v = ui.views[i];
    if (v.target.texture.impl) {
      targets[i] = v.target.texture;
    } else if (frames && !frames->held) {
      if (auto it = frames->frames.find(v.target.window); it != frames->frames.end()) targets[i] = it->second;
    }
    // Counts overlay views too, because the first call uploads the instances for both.
    total += v.instances.size();
  }
  const auto drawn_now = [&](const View& v) { return (v.order > 0) == overlays; };
  const bool any_overlay = std::ranges::any_of(ui.views, [](const View& v) { return v.order > 0; });
  if (overlays && (!any_overlay || !p.overlays_ready)) return {};
  // An unchanged frame is not drawn again: its targets still hold its
  // pixels. With overlays the frame is drawn in parts around the 3D
  // cameras, which write the same targets, so it is kept or drawn whole
  // (`window::FrameParts`): this call's commands wait for the decision.
  // Held windows keep an image this frame does not draw.
  auto* parts = render.get_resource<window::FrameParts>();
  std::optional<std::vector<std::uint8_t>> inputs;
  bool in_parts = false;
  bool unchanged = false;
  if (!overlays) {
    const bool held = frames && frames->held;
    // Inputs are gathered just when the frame may be kept: no window is held, and overlays are
    // absent or have FrameParts to coordinate the two calls.
    if (!held && (!any_overlay || parts)) inputs = frame_inputs(ui, frames);
    in_parts = any_overlay && inputs.has_value();
    unchanged = inputs && p.drawn_inputs == inputs;
    if (!in_parts) {
      if (parts) parts->forget();
      // Equal inputs are not enough, because they identify textures by address. The write count
      // shows whether contents changed since the last draw.
      if (unchanged && gpu::texture_writes(rd.queue) == p.writes_after_draw) return {};
      // Forgotten before drawing starts, so that an error further down leaves nothing to match and
      // the next frame is drawn.
      p.drawn_inputs.reset();
    }
  } else if (parts && parts->holding() && parts->keep(rd.queue, true)) {
    parts->end_frame(rd.queue);
    return {};
  }
  // Where each view's instances begin in the shared buffer: views with 3, 5 and 2 instances start
  // at 0, 3 and 8. The overlay call computes this again although it copies nothing.
  std::vector<std::uint64_t> first(ui.views.size());
  std::vector<std::uint8_t> bytes(total * sizeof(Instance));
  std::vector<std::uint8_t> view_bytes(ui.views.size() * kViewStride);
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < ui.views.size(); ++i) {
    const View& v = ui.views[i];
    first[i] = at;
    if (!v.instances.empty() && !overlays)
      std::memcpy(bytes.data() + at * sizeof(Instance), v.instances.data(), v.instances.size() * sizeof(Instance));
    at += v.instances.size();
    const float size[4] = {static_cast<float>(v.target.physical_width), static_cast<float>(v.target.physical_height), 0, 0};
    std::memcpy(view_bytes.data() + i * kViewStride, size, sizeof size);
  }
  // The overlay call draws from what the first call uploaded this frame.
  if (!overlays) {
    // Goes back to true after both uploads succeed. If one fails, the overlay call returns early
    // instead of drawing from old contents.
    p.overlays_ready = false;
    // At least one instance in size, so there is a buffer to bind even when nothing is drawn.
    if (auto ok = ensure_buffer(device, p.instances, p.instance_capacity,
                                std::max<std::uint64_t>(total, 1) * sizeof(Instance), gpu::BufferUsage::Vertex,
                                "ui instances");
        !ok)
      return ok;
    if (auto ok = ensure_buffer(device, p.views, p.view_capacity, std::max<std::size_t>(ui.views.size(), 1) * kViewStride,
                                gpu::BufferUsage::Uniform, "ui views");
        !ok)
      return ok;
    if (!bytes.empty())
      if (auto w = rd.queue.write_buffer(p.instances, 0, bytes); !w) return w;
    if (!view_bytes.empty())
      if (auto w = rd.queue.write_buffer(p.views, 0, view_bytes); !w) return w;
    p.overlays_ready = any_overlay;
  }
  auto view_group = device.create_bind_group({"ui view", p.view_layout, {{0, gpu::BufferBinding{p.views, 0, 16}, {}, {}}}});
  if (!view_group) return std::unexpected(view_group.error());

  // Bind groups made during this call, by texture address, so batches that share a texture share a
  // group.
  std::unordered_map<const void*, gpu::BindGroup> images;
  auto image_group = [&](const gpu::Texture& t) -> gpu::Result<gpu::BindGroup> {
    const gpu::Texture& tex = t.impl ? t : p.white;
    if (auto it = images.find(tex.impl.get()); it != images.end()) return it->second;
    auto view = tex.create_view();
    if (!view) return std::unexpected(view.error());
    auto group = device.create_bind_group({"ui image", p.image_layout, {{0, {}, {}, *view}, {1, {}, p.sampler, {}}}});
    if (!group) return std::unexpected(group.error());
    images.emplace(tex.impl.get(), *group);
    return *group;
  };

  gpu::CommandEncoder encoder = device.create_command_encoder({"ui"});
  // Targets already visited in this call. The first view on a target may clear it; later ones load
  // it and paint on top.
  std::unordered_set<const void*> cleared;
  std::size_t passes = 0;
  for (std::size_t i : order) {
    const View& v = ui.views[i];
    const gpu::Texture& target = targets[i];
    if (!target.impl || !drawn_now(v)) continue;
    // A texture no node lays out on belongs to whatever else draws into it;
    // a window keeps its pass, which the window's own clear rests on.
    if (!v.has_nodes && v.target.texture.impl) continue;
    auto target_view = target.create_view();
    if (!target_view) return std::unexpected(target_view.error());
    gpu::RenderPassColorAttachment color{*target_view, {}, gpu::LoadOp::Load, gpu::StoreOp::Store, {}};
    // The insert comes first in the condition so that it runs for every view. A target whose first
    // view asks for no clear is recorded too, and no later view in this call clears it.
    if (cleared.insert(target.impl.get()).second && !overlays && v.clear.kind != window::ClearColorConfig::Kind::None) {
      color.load_op = gpu::LoadOp::Clear;
      color.clear_value = v.clear.kind == window::ClearColorConfig::Kind::Custom ? v.clear.color : default_clear;
    }
    gpu::RenderPassEncoder pass = encoder.begin_render_pass({"ui", {color}, {}});
    ++passes;
    // Uses the view's original index, not its place in the sorted order, to match how the uniforms
    // were laid out.
    const std::uint32_t offset = static_cast<std::uint32_t>(i * kViewStride);
    pass.set_vertex_buffer(0, p.instances, first[i] * sizeof(Instance));
    // The shapes' pipeline set last, or none since a material's.
    std::optional<Paint> set;
    for (const Batch& batch : ui.batches[i]) {
      if (batch.material >= 0) {
        const MaterialDraw& m = v.material_draws[static_cast<std::size_t>(batch.material)];
        auto material = material_pipeline_for(p, device, ui, m.name, target.format());
        if (!material) continue;
        if (!*material) return std::unexpected(material->error());
        // Each material draw gets its own buffer, so that several in one pass can carry different
        // values.
        auto uniform = device.create_buffer({"ui material uniform", 16, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
        if (!uniform) return std::unexpected(uniform.error());
        const auto* raw = reinterpret_cast<const std::uint8_t*>(m.uniform.data());
        if (auto w = rd.queue.write_buffer(*uniform, 0, std::span<const std::uint8_t>(raw, 16)); !w) return w;
        auto texture_view = batch.texture.create_view();
        if (!texture_view) return std::unexpected(texture_view.error());
        auto group = device.create_bind_group(
            {"ui material", p.material_layout,
             {{0, gpu::BufferBinding{*uniform, 0, 16}, {}, {}}, {1, {}, {}, *texture_view}, {2, {}, p.sampler, {}}}});
        if (!group) return std::unexpected(group.error());
        pass.set_pipeline(**material);
        pass.set_bind_group(0, *view_group, std::span<const std::uint32_t>(&offset, 1));
        pass.set_bind_group(1, *group);
        pass.draw(4, 1, 0, batch.first);
        // The material replaced the pipeline, so the next shape batch has to set its own again.
        set.reset();
        continue;
      }
      // An empty value differs from every paint, so the first shape batch of a pass always sets
      // its pipeline.
      if (set != batch.paint) {
        auto pipeline = pipeline_for(p, device, target.format(), batch.paint);
        if (!pipeline) return std::unexpected(pipeline.error());
        pass.set_pipeline(*pipeline);
        pass.set_bind_group(0, *view_group, std::span<const std::uint32_t>(&offset, 1));
        set = batch.paint;
      }
      auto group = image_group(batch.texture);
      if (!group) return std::unexpected(group.error());
      pass.set_bind_group(1, *group);
      pass.draw(4, batch.count, 0, batch.first);
    }
    pass.end();
  }
  // Windows no camera drew into still show the clear colour.
  if (frames && !frames->held && !overlays) {
    for (const auto& [window, frame] : frames->frames) {
      // Holds each target that had a pass above, also those whose view chose not to clear, so
      // their contents are left alone.
      if (cleared.contains(frame.impl.get())) continue;
      auto fv = frame.create_view();
      if (!fv) return std::unexpected(fv.error());
      // The pass draws nothing; its load operation does the clearing.
      encoder.begin_render_pass({"ui clear", {{*fv, {}, gpu::LoadOp::Clear, gpu::StoreOp::Store, default_clear}}, {}}).end();
      ++passes;
    }
  }
  auto commands = encoder.finish();
  if (!commands) return std::unexpected(commands.error());
  if (in_parts) {
    std::vector<gpu::Texture> sampled;
    for (std::size_t i = 0; i < ui.views.size(); ++i) {
      if (!drawn_now(ui.views[i])) continue;
      for (const Batch& batch : ui.batches[i])
        if (batch.texture.impl) sampled.push_back(batch.texture);
    }
    // Handed over instead of submitted, because the overlay call settles whether the whole frame
    // is kept or drawn. The textures this part samples go along with the commands.
    parts->hold(std::move(*commands), unchanged, std::move(sampled));
    p.drawn_inputs = std::move(inputs);
    return {};
  }
  if (overlays && parts && parts->holding()) {
    parts->submit(rd.queue, std::move(*commands));
    parts->end_frame(rd.queue);
    return {};
  }
  // Read before submitting: a texture written meanwhile by another thread
  // (after this frame sampled it, or before) then makes the count differ
  // from what this frame accounts for, and the next frame is drawn.
  const std::uint64_t writes_before = gpu::texture_writes(rd.queue);
  rd.queue.submit({*commands});
  if (inputs) {
    p.drawn_inputs = std::move(inputs);
    // A submission with passes is expected to add one to the count. From 40 before, the next frame
    // must find 41 to be skipped; 42 means another write happened, and it is drawn.
    p.writes_after_draw = writes_before + (passes > 0 ? 1 : 0);
  }
  return {};
}

// Shared by both draw systems, with the setup done on first use. An error from draw is logged and
// the next frame tries again, unlike a failed init.
void draw_views(World& render, bool overlays) {
  const auto* rd = render.get_resource<window::RenderDevice>();
  auto* ui = render.get_resource<ExtractedUi>();
  if (!rd || !ui) return;
  UiPipelines& p = render.init_resource<UiPipelines>();
  if (p.failed) return;
  if (!p.vs.impl) {
    if (auto ok = init(p, rd->device, rd->queue); !ok) {
      p.failed = true;
      ecs::log::error("ui: " + ok.error().message);
      return;
    }
  }
  if (auto ok = draw(render, p, *rd, *ui, overlays); !ok) ecs::log::error("ui: " + ok.error().message);
}

void draw_system(World& render) { draw_views(render, false); }
void draw_overlay_system(World& render) { draw_views(render, true); }

}  // namespace

// Does nothing when the app has no render part.
void add_render(ecs::App& app) {
  ecs::SubApp* render = ecs::render_app(app);
  if (!render) return;
  render->add_systems(ecs::ExtractSchedule, ecs::system("ui::extract_nodes", extract_system));
  render->add_systems(ecs::Render, ecs::system("ui::prepare_nodes", prepare_system).in_set(ecs::RenderSet::prepare()));
  // Runs ahead of the camera driver, so that what the 3D cameras draw comes after these passes and
  // their clears.
  render->add_systems(ecs::Render, ecs::system("ui::draw_nodes", draw_system)
                                       .in_set(ecs::RenderSet::render())
                                       .before("ecs::camera_driver"));
  // Has to follow the camera driver: overlays belong on top of the 3D image, and their buffers
  // come from the earlier draw system.
  render->add_systems(ecs::Render, ecs::system("ui::draw_overlay_nodes", draw_overlay_system)
                                       .in_set(ecs::RenderSet::render())
                                       .after("ecs::camera_driver"));
}

}  // namespace ui::detail
