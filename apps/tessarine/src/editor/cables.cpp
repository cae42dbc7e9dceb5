/*
 * Draws a curve from the end of a block's text in the editor to its element on the previewed
 * slide, on an overlay image that fills the shell. A run of draw checks its conditions in order
 * and makes the overlay transparent at the first that fails. Otherwise it collects the curves and
 * the overlay's pixel size into a Geometry, and rasterises only if that differs from the one kept
 * in State. The pixels are white with the line in the alpha channel, so the colour comes from the
 * image's tint and a change of theme needs no new raster.
 */
#include "tessarine/editor/cables.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tessarine/editor/view.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/render.hpp"

namespace tessarine::editor::cables {

namespace {

constexpr float kSlideWidth = 1920, kSlideHeight = 1080;

// A laid-out node's logical rectangle; an empty one when it has none or no
// area.
ui::Rect rect_of(const ecs::World& world, std::optional<ecs::Entity> e) {
  const auto* node = e ? world.get<ui::ComputedNode>(*e) : nullptr;
  const auto* transform = e ? world.get<ui::UiGlobalTransform>(*e) : nullptr;
  if (!node || !transform) return {};
  return stage::logical_rect(*node, *transform);
}

template <typename Marker>
std::optional<ecs::Entity> first_with(ecs::World& world) {
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Marker>>()) return e;
  return std::nullopt;
}

void tint(ecs::World& world, ecs::Entity overlay, ui::Color color) {
  if (auto image = world.get_mut<ui::ImageNode>(overlay); image && !(image->read().color == color))
    image->get().color = color;
}

std::optional<gpu::Texture> upload(ecs::World& world, const Geometry& g, const std::vector<std::uint8_t>& rgba) {
  const auto* rd = world.get_resource<window::RenderDevice>();
  if (!rd) return std::nullopt;
  gpu::TextureDescriptor d;
  d.label = "editor cables";
  d.size = {g.width, g.height, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  d.usage = gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
  auto texture = rd->device.create_texture(d);
  if (!texture) return std::nullopt;
  // The rows must be packed at width * 4 bytes, as rasterise returns them. The sRGB format
  // converts the colour channels but leaves alpha linear, so the line's coverage arrives
  // unchanged.
  if (!rd->queue.write_texture({*texture}, rgba, {0, g.width * 4, g.height}, {g.width, g.height, 1}))
    return std::nullopt;
  return *texture;
}

}  // namespace

// The point 4 to the right of the text, at half its height. The text size is held to its rectangle
// and the point to 1 inside the view's right edge: text from 100 that is 120 wide starts at 224,
// but in a view ending at 200 it starts at 199. A start outside the view gives none.
std::optional<ui::Vec2> start_of(const ui::Rect& text, ui::Vec2 size, const ui::Rect& view) {
  const ui::Vec2 start{std::min(text.min.x + std::min(size.x, text.width()) + 4, view.max.x - 1),
                       text.min.y + std::min(size.y, text.height()) * 0.5f};
  if (!view.contains(start)) return std::nullopt;
  return start;
}

// The end must lie in the clip and strictly above the start, as y grows downwards; rasterise
// counts on that for a positive height. Both points become relative to the overlay's corner, where
// the image begins.
std::optional<Cable> cable(ui::Vec2 start, ui::Vec2 end, const ui::Rect& clip, ui::Vec2 origin) {
  if (!clip.contains(end) || !(end.y < start.y)) return std::nullopt;
  return Cable{start - origin, end - origin};
}

// Returns width * height * 4 bytes, or an empty vector for a zero size or a surface cairo could
// not make, which draw takes as failure.
std::vector<std::uint8_t> rasterise(const Geometry& g) {
  if (g.width == 0 || g.height == 0) return {};
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(g.width), static_cast<int>(g.height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return {};
  }
  cairo_t* cr = cairo_create(surface);
  // Cables are in logical units and the surface in physical pixels: at scale 2 the line of width 2
  // covers 4 pixels.
  cairo_scale(cr, g.scale, g.scale);
  cairo_set_source_rgba(cr, 1, 1, 1, 1);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  cairo_set_line_width(cr, 2);
  cairo_set_miter_limit(cr, 4);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (const Cable& c : g.cables) {
    // Up out of the text, a little bulge to the right, into the slide
    // point from below.
    const double d = c.start.y - c.end.y;
    // The bulge grows with the height and stops at 16. For d = 200 it is 12, with the control
    // points 96 above the start and 96 below the end.
    const double h = std::min(0.06 * d, 16.0);
    cairo_move_to(cr, c.start.x, c.start.y);
    cairo_curve_to(cr, c.start.x + h, c.start.y - 0.48 * d, c.end.x + h, c.end.y + 0.48 * d, c.end.x, c.end.y);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  // Cairo asks for a flush before its pixels are read directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Filled with 255 for white; the loop then replaces just the alpha byte, which is 0 where no
  // line was drawn.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(g.width) * g.height * 4, 255);
  // Cairo's pixels are native-endian 32-bit words with the alpha on top.
  for (std::uint32_t y = 0; y < g.height; ++y) {
    const unsigned char* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (std::uint32_t x = 0; x < g.width; ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, row + static_cast<std::size_t>(x) * 4, sizeof pixel);
      out[(static_cast<std::size_t>(y) * g.width + x) * 4 + 3] = static_cast<std::uint8_t>(pixel >> 24);
    }
  }
  cairo_surface_destroy(surface);
  return out;
}

// Pickable::ignore lets the pointer through to what lies below this layer. The image starts
// colourless, so nothing shows until draw tints it.
ecs::Entity overlay(ecs::World& world, ecs::Entity parent) {
  ui::Node node;
  node.position_type = ui::PositionType::Absolute;
  node.left = ui::Val::px(0);
  node.top = ui::Val::px(0);
  node.width = ui::Val::percent(100);
  node.height = ui::Val::percent(100);
  ui::ImageNode image;
  image.color = ui::Color::none();
  const ecs::Entity e = world.spawn(std::move(node), CableOverlay{}, std::move(image), ui::Pickable::ignore(),
                                    ui::GlobalZIndex{1000});
  if (!parent.is_null()) world.set_parent(e, parent);
  return e;
}

void draw(ecs::World& world, ecs::Local<State> state) {
  namespace doc = tsr_document_session::document;
  // Made on the first run that finds a shell; until then draw returns and tries again next time.
  auto overlay_entity = first_with<CableOverlay>(world);
  if (!overlay_entity) {
    const auto shell = first_with<layout::ShellRoot>(world);
    if (!shell) return;
    overlay_entity = overlay(world, *shell);
  }
  const ecs::Entity o = *overlay_entity;
  // Hiding touches just the tint. Texture and kept geometry remain, so coming back to the same
  // geometry costs no raster.
  const auto hide = [&] { tint(world, o, ui::Color::none()); };

  // 1–3. The preview shows an editing slide with its cables switched on.
  const auto* chrome = world.get_resource<layout::Chrome>();
  const auto* playback = world.get_resource<preview::Playback>();
  const auto* engine = world.get_resource<engine::Engine>();
  if (!chrome || !chrome->preview || !chrome->editor_cables || engine::sheet_open(*chrome) ||
      world.contains_resource<engine::Presenting>() || !playback || !playback->is_editing() ||
      playback->content_transition || !engine)
    return hide();
  // 4. The active document's current slide, freshly mapped.
  const auto document = doc::active_document_entity(world);
  const auto* studio = document ? world.get<state::Studio>(*document) : nullptr;
  const tsr_deck::SlideMap* map = studio ? engine->fresh_map(*studio) : nullptr;
  if (!map) return hide();
  // 5. The first view of that document.
  std::optional<ecs::Entity> view;
  for (auto [e, of] : world.query<ecs::Entity, const ViewDocument>())
    if (of.document == *document && world.has<ViewportOf>(e) && world.has<View>(e)) {
      view = e;
      break;
    }
  if (!view) return hide();
  const View& v = *world.get<View>(*view);
  // A saved version in the view: its text is not what the stage maps.
  if (v.version) return hide();
  // 6, 7. The rectangles everything is placed in.
  const ui::Rect view_rect = rect_of(world, v.root);
  const ui::Rect area_rect = rect_of(world, first_with<layout::PreviewArea>(world));
  const ui::Rect slide_rect = rect_of(world, first_with<engine::PreviewSlide>(world));
  const ui::Rect overlay_rect = rect_of(world, o);
  // This also stops an overlay that layout has not yet given an area.
  if (view_rect.is_empty() || area_rect.is_empty() || slide_rect.is_empty() || overlay_rect.is_empty())
    return hide();
  const ui::Rect clip = area_rect.intersect(slide_rect);
  const ui::Vec2 origin = overlay_rect.min;

  // Collecting: one anchor per element, at the middle of its left edge,
  // joined to the end of its own block's text.
  const auto* view3d = world.get_resource<preview3d::View3d>();
  const bool three_d = view3d && view3d->shown;
  Geometry next;
  for (const tsr_deck::ElementMap& element : map->elements) {
    const float depth = three_d ? view3d->depth_of(element.id) : 0.0f;
    const deck_model::Vec2 point = element.frame.affine().transform_point({0, element.frame.size.y / 2});
    const auto row = v.rows.find(element.id);
    if (row == v.rows.end()) continue;
    const auto* r = world.get<tsr_editor_ui::render::Row>(row->second);
    if (!r) continue;
    const ui::Rect text_rect = rect_of(world, r->text);
    const auto* info = world.get<ui::TextLayoutInfo>(r->text);
    if (text_rect.is_empty() || !info) continue;
    // Brings the text layout to logical units: 240 at factor 2 is 120. The floor of 0.1 prevents a
    // division by zero.
    const float s = std::max(info->scale_factor, 0.1f);
    const auto start = start_of(text_rect, {info->size.x / s, info->size.y / s}, view_rect);
    if (!start) continue;
    ui::Vec2 end;
    if (three_d) {
      const auto at = view3d->to_screen_at(point.x, point.y, depth);
      if (!at) continue;
      end = ui::Vec2{at->x, at->y} + slide_rect.min;
    } else {
      // Scales slide units to the rectangle on screen: x 960 on a slide drawn 640 wide from 100
      // gives 100 + 320 = 420.
      end = slide_rect.min + ui::Vec2{point.x * slide_rect.width() / kSlideWidth,
                                      point.y * slide_rect.height() / kSlideHeight};
    }
    if (const auto c = cable(*start, end, clip, origin)) next.cables.push_back(*c);
  }
  // Not null here: without a computed node overlay_rect would have been empty and draw would have
  // returned.
  const auto* node = world.get<ui::ComputedNode>(o);
  next.width = static_cast<std::uint32_t>(std::max(node->size.x, 0.0f));
  next.height = static_cast<std::uint32_t>(std::max(node->size.y, 0.0f));
  next.scale = node->inverse_scale_factor > 0 ? 1.0f / node->inverse_scale_factor : 1.0f;

  // Drawing, only when the geometry changed.
  if (!(state->kept && *state->kept == next)) {
    const auto pixels = rasterise(next);
    ++state->rasterised;
    if (pixels.empty()) {
      // Forgetting the kept geometry makes the next run that gets this far try again.
      state->kept.reset();
      return hide();
    }
    if (const auto texture = upload(world, next, pixels)) {
      state->texture = texture;
      world.get_mut<ui::ImageNode>(o)->get().texture = *texture;
    }
    state->kept = next;
    world.write_message(ecs::RequestRedraw{});
  }
  const auto* theme = world.get_resource<tsr_design::tokens::Theme>();
  // The alpha of 0.5 weakens the whole line evenly. The light theme serves when there is no Theme
  // resource.
  ui::Color color = (theme ? *theme : tsr_design::tokens::Theme::light()).color(19);
  color.a = 0.5f;
  tint(world, o, color);
}

}  // namespace tessarine::editor::cables
