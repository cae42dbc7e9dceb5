// Crop mode: entering, the pointer and arrow keys, applying, the preview's
// ghost, the dump's texts and Remove Mask, which runs in the same handler.
#include "tessarine/stage/crop.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "deck_model/deck.hpp"
#include "deck_model/hash.hpp"
#include "deck_model/layer.hpp"
#include "deck_runtime/live_sources.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage/outline.hpp"
#include "tessarine/stage/pointer.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck.hpp"
#include "turned.hpp"
#include "ui/focus.hpp"
#include "window/input.hpp"

namespace tessarine::stage {

namespace {

using deck_model::Transform2d;
using deck_model::Vec2;
using tsr_model::framing::Box;
using tsr_model::framing::CropEdit;

using detail::turned;

Vec2 centre_of(const Box& b) { return {(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2}; }
Vec2 size_of(const Box& b) { return {b.max.x - b.min.x, b.max.y - b.min.y}; }

// The rectangle of the picture layer's own frame placed on the slide.
Transform2d placed(const Transform2d& transform, const Box& rect) {
  Transform2d out = transform;
  const Vec2 c = centre_of(rect);
  // The centre goes through the unchanged transform, whose size and anchor still describe the
  // layer. The result is then anchored at its middle, so that its position is this mapped centre;
  // rotation and scale carry over.
  out.position = transform.affine().transform_point(c);
  out.size = size_of(rect);
  out.anchor = {0.5f, 0.5f};
  return out;
}

// The slide point in the box's own frame (0, 0)-(size); none for a
// degenerate box.
std::optional<Vec2> local_of(const Transform2d& t, Vec2 p) {
  const auto a = t.affine();
  const float det = a.x_axis.x * a.y_axis.y - a.y_axis.x * a.x_axis.y;
  // Written as a negated test so that a NaN determinant is refused along with one near zero.
  if (!(std::fabs(det) > 1e-12f)) return std::nullopt;
  const Vec2 d = p - a.translation;
  // The inverse of the two by two matrix applied to the offset, written out.
  return Vec2{(d.x * a.y_axis.y - a.y_axis.x * d.y) / det, (a.x_axis.x * d.y - d.x * a.x_axis.y) / det};
}

// The pointer's travel turned into the picture's own unscaled frame.
Vec2 into_picture(const Transform2d& t, Vec2 d) {
  // The turn is undone before the scale, the reverse of how the picture is placed. With no
  // rotation and a scale of 2, a travel of 10 becomes 5. The sign of the scale is dropped, as in
  // handle_point, and the floor of 0.001 prevents a division by zero.
  const Vec2 r = turned(d, -t.rotation);
  return {r.x / std::max(std::fabs(t.scale.x), 0.001f), r.y / std::max(std::fabs(t.scale.y), 0.001f)};
}

// Corners come before edges because grab_at takes the first handle in reach: on a small window
// where they crowd together, the corner wins.
constexpr std::int8_t kHandleOrder[8][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1},
                                            {0, -1},  {-1, 0}, {1, 0},  {0, 1}};

std::string_view grab_cursor(const crop::CropGrab& g, bool dragging) {
  if (g.kind == crop::CropGrab::Kind::Picture) return dragging ? "grabbing" : "grab";
  if (g.hx == 0) return "ns-resize";
  if (g.hy == 0) return "ew-resize";
  return g.hx == g.hy ? "nwse-resize" : "nesw-resize";
}

std::string fixed(double v, int decimals) {
  // Text output stays readable for a value that is not finite: it prints as zero.
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string out(buf);
  // Drops the sign of a number that rounded to zero: -0.3 with no decimals prints as "-0" and
  // becomes "0", while "-1.2" keeps its sign because of the 1.
  if (out.starts_with("-") && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

}  // namespace

// hx and hy are -1, 0 or 1 and pick a side or the middle of the window. The centre goes through
// the full transform, but the half sizes use the absolute scale, so on a mirrored picture the
// handle with hx 1 still sits on the right before the rotation.
Vec2 crop::CropMode::handle_point(std::int8_t hx, std::int8_t hy) const {
  const Vec2 c = transform.affine().transform_point({edit.centre().x, edit.centre().y});
  const auto s = edit.size();
  const Vec2 half{s.x / 2 * std::fabs(transform.scale.x), s.y / 2 * std::fabs(transform.scale.y)};
  return c + turned({half.x * static_cast<float>(hx), half.y * static_cast<float>(hy)},
                    transform.rotation);
}

// The box of the whole picture as if uncropped; window() is the part that stays visible. Both come
// from the same transform, so they share rotation and scale and differ only in centre and size.
Transform2d crop::CropMode::full() const { return placed(transform, edit.image); }
Transform2d crop::CropMode::window() const { return placed(transform, edit.visible); }

std::optional<crop::CropGrab> crop::CropMode::grab_at(Vec2 point, float scale) const {
  // The reach is set in screen pixels and divided by the stage's scale to get slide units, so
  // handles are equally easy to hit at any zoom: at a scale of 0.5 the radius doubles on the
  // slide.
  const float radius = crop::kHandlePixels / std::max(scale, 0.001f);
  for (const auto& [hx, hy] : kHandleOrder) {
    const Vec2 h = handle_point(hx, hy);
    if (std::hypot(point.x - h.x, point.y - h.y) <= radius)
      return CropGrab{CropGrab::Kind::Handle, hx, hy};
  }
  // The handles were tried first, since their reach extends both inside and outside the window.
  // The inside test runs in the window's own frame, so it holds for a turned picture too.
  const Transform2d w = window();
  const auto local = local_of(w, point);
  if (local && local->x >= 0 && local->y >= 0 && local->x <= w.size.x && local->y <= w.size.y)
    return CropGrab{};
  return std::nullopt;
}

void crop::CropMode::nudge(bool resize, float dx, float dy) {
  // A drag computes each edit afresh from press_edit, so a nudge made during it would be lost at
  // the next pointer step.
  if (dragging()) return;
  if (!resize) {
    const Vec2 d = into_picture(transform, {dx, dy});
    edit = edit.pan(d.x, d.y);
    return;
  }
  // Panning turns the arrow's travel into the picture's frame, but resizing does not: here the
  // arrows act along the picture's own sides, whatever its rotation.
  const float x = dx / std::max(std::fabs(transform.scale.x), 0.001f);
  const float y = dy / std::max(std::fabs(transform.scale.y), 0.001f);
  // A horizontal arrow moves the right edge and a vertical one the bottom edge; the opposite edges
  // are not the ones dragged.
  edit = edit.drag_handle(dx != 0 ? 1 : 0, dy != 0 ? 1 : 0, x, y, crop::kMinimum);
}

namespace crop {

namespace doc = tsr_document_session::document;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// The stored keys that decide where the picture sits and how it is cut. begin() keeps this list
// and stale() compares it with a new one, so the keys named here decide which edits end a running
// crop. A new property that moves or reframes a picture belongs in the list.
std::vector<std::pair<std::string, PropValue>> geometry(const tsr_document_session::SessionState& session,
                                                        std::uint64_t element) {
  static constexpr std::string_view kKeys[] = {"width",     "height",     "x",   "y",     "scale", "rotation",
                                               "placement", "visibility", "fit", "fit.x", "fit.y"};
  std::vector<std::pair<std::string, PropValue>> out;
  const auto* entries = session.props.entries(Target::element(element));
  if (entries == nullptr) return out;
  for (const auto& [key, value] : *entries) {
    const bool listed = std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
    if (listed || key.starts_with("crop.")) out.emplace_back(key, value);
  }
  return out;
}

// Depth first search that also adds up where the groups around the layer begin. A group adds its
// position less half its size: at (500, 300) with size 200 by 100 it adds (400, 250). The sum
// turns a position inside the group into one on the slide.
std::optional<std::pair<const deck_model::Layer*, Vec2>> local_layer(std::span<const deck_model::Layer> layers,
                                                                     deck_model::LayerId id, Vec2 offset) {
  for (const auto& layer : layers) {
    if (layer.id == id) return std::pair{&layer, offset};
    if (const auto* children = layer.kind.children()) {
      const Vec2 inner = offset + layer.transform.position - layer.transform.size * 0.5f;
      if (auto found = local_layer(*children, id, inner)) return found;
    }
  }
  return std::nullopt;
}

// The first layer of the element that holds an image or a live source. Ids that are not on this
// slide are passed over, and nullopt means that there is nothing to crop.
std::optional<deck_model::LayerId> picture_layer(const tsr_deck::ElementMap& entry,
                                                 const deck_model::Slide& slide) {
  for (const auto& id : entry.layers()) {
    const auto* layer = slide.find_layer(id);
    if (layer == nullptr) continue;
    using LK = deck_model::LayerKind;
    if (std::holds_alternative<LK::Image>(layer->kind.value) ||
        std::holds_alternative<LK::Source>(layer->kind.value))
      return id;
  }
  return std::nullopt;
}

// Measures the picture as it is drawn now and builds the state of a crop from it. It changes
// nothing in the studio or the engine, so a failure leaves no trace; the error is the text that
// handle() shows as status.
std::expected<CropMode, std::string> begin(const state::Studio& studio, const engine::Engine& engine,
                                           const deck_runtime::live_sources::SlideDiagnostics* sources,
                                           std::uint64_t element) {
  const auto& session = *studio.operator->();
  const auto* el = session.slide_element(element);
  if (el == nullptr) return std::unexpected(std::string("Select a picture to crop it"));
  if (!tsr_model::framing::frames(el->kind))
    return std::unexpected(std::string("Select a picture or a live source to crop it"));
  // The map and the slide must describe the same drawing, since layer ids from the one are looked
  // up in the other. Hence the displayed map here, where handle() takes the fresh one for writing.
  const tsr_deck::SlideMap* map = engine.displayed_map(studio);
  if (map == nullptr || !engine.current_slide) return std::unexpected(std::string("The slide is not drawn yet"));
  const deck_model::Slide& drawn = engine.current_slide->first;
  const auto* entry = map->element(element);
  const auto layer_id = entry != nullptr ? picture_layer(*entry, drawn) : std::nullopt;
  if (!layer_id)
    return std::unexpected(std::string("The picture is not on the slide (a missing file, or a hidden element)"));
  const deck_model::Layer* layer = drawn.find_layer(*layer_id);
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pixels;
  using LK = deck_model::LayerKind;
  // A live source has no asset to measure, so its size comes from the diagnostics of the running
  // sources. Without them, or before the source reports a size, pixels stays empty and the crop is
  // refused below.
  if (std::holds_alternative<LK::Source>(layer->kind.value)) {
    if (sources != nullptr)
      for (const auto& s : sources->snapshot().sources)
        if (s.layer == *layer_id && s.size) pixels = s.size;
  } else if (const auto* image = std::get_if<LK::Image>(&layer->kind.value)) {
    pixels = engine.image_size(image->asset);
  }
  if (!pixels || pixels->first == 0 || pixels->second == 0)
    return std::unexpected(std::string("Nothing to crop yet: the source has not shown a frame"));
  deck_model::Framing framing;
  if (layer->framing) {
    framing = *layer->framing;
  } else {
    // A layer without framing is treated as the whole image stretched over the layer's box.
    framing.fit = deck_model::FitMode::Stretch;
  }
  const auto fp = framing.place({static_cast<float>(pixels->first), static_cast<float>(pixels->second)},
                                layer->transform.size);
  // The drawn rectangle and the share of the image it shows together fix the whole picture: if
  // 0.25 to 0.75 of the width fills 0 to 100, the picture spans -50 to 150.
  const CropEdit edit = CropEdit::start({{fp.dest_min.x, fp.dest_min.y}, {fp.dest_max.x, fp.dest_max.y}},
                                        {{fp.uv_min.x, fp.uv_min.y}, {fp.uv_max.x, fp.uv_max.y}});
  const auto found = local_layer(drawn.layers, *layer_id, {0, 0});
  CropMode mode;
  mode.geometry = geometry(session, element);
  mode.element = element;
  mode.layer = *layer_id;
  // Three copies with different jobs: initial tells whether anything changed, edit is the current
  // state, and press_edit is the base that a drag measures from.
  mode.initial = mode.edit = mode.press_edit = edit;
  mode.transform = layer->transform;
  // Inside a group the layer's position is relative to the group; the offset makes it a slide
  // position, which pointer(), window() and full() work with.
  if (found) mode.transform.position = mode.transform.position + found->second;
  // This is the frame of the element, not of its picture layer. commit() needs the difference
  // between the two, and stale() watches this one for movement.
  mode.placement = entry->frame;
  return mode;
}

// Two tests, because either can change without the other: the stored keys, and the frame the map
// gives the element, which may shift when something else on the slide does.
bool stale(const CropMode& mode, const tsr_document_session::SessionState& session,
           const tsr_deck::SlideMap* map) {
  if (geometry(session, mode.element) != mode.geometry) return true;
  const auto* entry = map != nullptr ? map->element(mode.element) : nullptr;
  // Without a map or an entry there is no frame to compare, and that does not count as a change;
  // otherwise a crop would end whenever the fresh map is missing for a moment.
  if (entry == nullptr) return false;
  const Transform2d& a = mode.placement;
  const Transform2d& b = entry->frame;
  const Vec2 moved = b.position - a.position;
  // Sizes are compared after scaling, so a change of scale is noticed as well. Differences below
  // half a unit are taken as rounding.
  const Vec2 sa{a.size.x * std::fabs(a.scale.x), a.size.y * std::fabs(a.scale.y)};
  const Vec2 sb{b.size.x * std::fabs(b.scale.x), b.size.y * std::fabs(b.scale.y)};
  return std::hypot(moved.x, moved.y) >= 0.5f || std::hypot(sb.x - sa.x, sb.y - sa.y) >= 0.5f ||
         std::fabs(b.rotation - a.rotation) >= 0.0001f;
}

// Writes the crop, the new size and the new offset as one group. It returns false and writes
// nothing when the element is not on the map, when picture and window are as they were at the
// start, or when the mode is stale.
bool commit(state::Studio& studio, const tsr_deck::SlideMap& map, const CropMode& mode, const CropEdit& edit) {
  auto& session = studio.session();
  const auto* entry = map.element(mode.element);
  if (entry == nullptr || (edit.image == mode.initial.image && edit.visible == mode.initial.visible) ||
      stale(mode, session, &map))
    return false;
  // Offset and centre are read before the writes below, because the new offset is the old one plus
  // the travel of the centre.
  const float x = el_num(session, mode.element, "x", 0);
  const float y = el_num(session, mode.element, "y", 0);
  const Vec2 centre = entry->frame.position;
  session.props.begin_group();
  (void)tsr_model::framing::write_crop(session.props, mode.element, edit.insets());
  const auto window = edit.size();
  // Whatever the element's frame has beyond its picture layer is kept: with a frame 420 wide, a
  // layer 400 wide and a window of 300, the new width is 320. The result does not go below 8.
  const float width = std::max(window.x - mode.transform.size.x + mode.placement.size.x, 8.0f);
  const float height = std::max(window.y - mode.transform.size.y + mode.placement.size.y, 8.0f);
  const auto two = [](float v) { return std::round(static_cast<double>(v) * 100.0) / 100.0; };
  session.set_prop(Target::element(mode.element), "width", PropValue::number(two(width)));
  session.set_prop(Target::element(mode.element), "height", PropValue::number(two(height)));
  // The element's centre follows the window's centre; the slide map has no
  // growth vectors, so the size change adds nothing to the offset.
  const Vec2 to = mode.transform.affine().transform_point({edit.centre().x, edit.centre().y});
  // The centre cancels out in the call below, leaving the old offset plus the travel: an x of 10
  // and a window centre 30 further right give 40.
  const Vec2 target = centre + (to - mode.transform.position);
  write_offset(session, mode.element, target.x + x - centre.x, target.y + y - centre.y);
  session.props.end_group();
  session.props_edited();
  return true;
}

void end(Stage& stage, state::Studio& studio, const tsr_deck::SlideMap* map, bool apply,
         tsr_design::tooltip::CursorOverride& cursor) {
  if (!stage.crop) return;
  // The mode is taken out of the stage first, so crop mode is over whichever way this ends, also
  // when nothing gets written.
  const CropMode mode = std::move(*stage.crop);
  stage.crop.reset();
  cursor.release("stage");
  auto& session = studio.session();
  if (!apply) {
    session.set_status("Crop cancelled", false);
    return;
  }
  if (stale(mode, session, map)) {
    session.set_status("Crop cancelled: the picture changed", false);
    return;
  }
  // Without a map there is no frame to measure from, so nothing is written and the status says the
  // crop is unchanged.
  const bool wrote = map != nullptr && commit(studio, *map, mode, mode.edit);
  session.set_status(wrote ? "Cropped" : "Crop unchanged", false);
}

// Runs one step of the pointer. Whether it is over the stage matters only while no drag is
// running, so a drag goes on when the pointer leaves the stage and ends when the button is
// released.
void pointer(Stage& stage, bool held, bool press, bool over, bool shift,
             tsr_design::tooltip::CursorOverride& cursor, Vec2 point, float scale) {
  if (!stage.crop) return;
  CropMode& mode = *stage.crop;
  if (!mode.dragging()) {
    if (!over) {
      if (!press) cursor.release("stage");
      return;
    }
    const auto grab = mode.grab_at(point, scale);
    if (press) {
      if (!grab) {
        // A press beside the picture means the user is done. The studio is not at hand here to
        // write to, so the wish is noted and handle() carries it out.
        mode.apply_requested = true;
      } else {
        mode.grab = grab;
        mode.press_point = point;
        // Keeps the edit as it is at the press; the drag steps below start from it and not from
        // the latest one.
        mode.press_edit = mode.edit;
      }
    }
    // A button already held down when the pointer arrives did not start a drag here, so no grab
    // cursor is shown for it.
    if ((held && !mode.dragging()) || !grab) {
      cursor.release("stage");
      return;
    }
    cursor.hold("stage", std::string(grab_cursor(*grab, mode.dragging())));
    return;
  }
  if (!held) {
    // Releasing ends the drag but keeps the edit; the document is written when the crop is
    // applied.
    mode.grab.reset();
    cursor.release("stage");
    return;
  }
  // The travel is counted from the press, not from the last step. Limits met on the way therefore
  // do not add up, and moving the pointer back undoes the drag.
  const Vec2 d = into_picture(mode.transform, point - mode.press_point);
  const CropGrab g = *mode.grab;
  CropEdit next = mode.press_edit;
  if (g.kind == CropGrab::Kind::Picture) {
    next = mode.press_edit.pan(d.x, d.y);
  } else if (shift) {
    next = mode.press_edit.drag_handle_proportionally(g.hx, g.hy, d.x, d.y, kMinimum);
  } else {
    next = mode.press_edit.drag_handle(g.hx, g.hy, d.x, d.y, kMinimum);
  }
  if (!(next == mode.edit)) mode.edit = next;
  cursor.hold("stage", std::string(grab_cursor(g, true)));
}

namespace {

// Whether the layer lies under a matte: it carries one, or a group around
// it carries one or has a direct child that does.
bool masked_source(const deck_model::Layer& layer, deck_model::LayerId id, bool masked) {
  if (layer.id == id) return masked || layer.matte.has_value();
  const auto* children = layer.kind.children();
  if (children == nullptr) return false;
  bool inner = masked || layer.matte.has_value();
  // The flag is complete before any child is entered, so a matte on a later sibling also counts
  // for an earlier one.
  for (const auto& child : *children) inner = inner || child.matte.has_value();
  for (const auto& child : *children)
    if (masked_source(child, id, inner)) return true;
  return false;
}

// Points into the list that holds the layer. An insertion into that list, or into one around it,
// makes this stale.
struct Found {
  std::vector<deck_model::Layer>* list = nullptr;
  std::size_t index = 0;
  Vec2 offset{};
};

// The same walk as local_layer, but over layers that can be changed, and it returns the list and
// index so that preview() can insert beside the layer.
std::optional<Found> find(std::vector<deck_model::Layer>& layers, deck_model::LayerId id, Vec2 offset) {
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].id == id) return Found{&layers, i, offset};
    if (auto* children = layers[i].kind.children()) {
      const Vec2 inner = offset + layers[i].transform.position - layers[i].transform.size * 0.5f;
      if (auto found = find(*children, id, inner)) return found;
    }
  }
  return std::nullopt;
}

}  // namespace

// Changes the given slide in place: the picture layer is cut down to the window, and a faint copy
// of the whole picture is put before it, so that the parts being cut away stay visible. Without
// the layer the slide is left as it is.
void preview(deck_model::Slide& slide, const CropMode& mode) {
  // Must be found before the picture's matte is removed below, or a picture masked by its own
  // matte would no longer be recognised as masked.
  std::optional<std::size_t> top;
  for (std::size_t i = 0; i < slide.layers.size() && !top; ++i)
    if (masked_source(slide.layers[i], mode.layer, false)) top = i;
  const auto found = find(slide.layers, mode.layer, {0, 0});
  if (!found) return;
  deck_model::Layer& picture = (*found->list)[found->index];
  // Copied before the picture is altered, so the ghost starts from the layer's original opacity
  // and content.
  deck_model::Layer ghost = picture;
  // The id is derived from the element, so the ghost has the same one each time the preview is
  // rebuilt and does not share the picture's.
  ghost.id = deck_model::LayerId::from_u128(
      deck_model::hash::stable_id("tsr-crop-ghost:" + std::to_string(mode.element)));
  ghost.name = "crop-ghost";
  ghost.opacity *= 0.3f;
  ghost.effects.clear();
  ghost.matte.reset();
  ghost.transform = mode.full();
  deck_model::Framing whole;
  whole.fit = deck_model::FitMode::Stretch;
  ghost.framing = whole;

  picture.matte.reset();
  picture.transform = mode.window();
  // window() answers in slide units, but the layer lives in its group, so the group's offset is
  // taken off again.
  picture.transform.position = picture.transform.position - found->offset;
  deck_model::Framing cut = whole;
  // The picture is stretched over the window and cut by the current insets, so the visible part
  // keeps its place on top of the ghost.
  cut.crop = mode.edit.insets();
  picture.framing = cut;

  if (top) {
    // For a masked picture the ghost goes in front of the whole top-level layer in the list,
    // outside the groups where the matte applies. It keeps its slide position there.
    slide.layers.insert(slide.layers.begin() + static_cast<std::ptrdiff_t>(*top), std::move(ghost));
  } else {
    // Without a mask the ghost sits beside the picture in the same list, so its position must be
    // relative to the same group.
    ghost.transform.position = ghost.transform.position - found->offset;
    // Inserting moves the layers in the list, so the reference to the picture must not be used
    // after this.
    found->list->insert(found->list->begin() + static_cast<std::ptrdiff_t>(found->index), std::move(ghost));
  }
}

// One line for the dump. Sizes are given after scaling, and insets as percentages in the order
// left, top, right, bottom: 0.125 prints as 12.5.
std::string describe(const std::optional<CropMode>& mode) {
  if (!mode) return "crop mode off";
  const Transform2d w = mode->window();
  const Transform2d f = mode->full();
  const auto sized = [](const Transform2d& t) {
    return fixed(t.size.x * std::fabs(t.scale.x), 0) + "x" + fixed(t.size.y * std::fabs(t.scale.y), 0);
  };
  const auto insets = mode->edit.insets();
  const bool same = mode->edit == mode->initial;
  return "crop mode on " + std::to_string(mode->element) + ": rectangle centre " + fixed(w.position.x, 0) + "," +
         fixed(w.position.y, 0) + " size " + sized(w) + " \u00b7 picture centre " + fixed(f.position.x, 0) + "," +
         fixed(f.position.y, 0) + " size " + sized(f) + " \u00b7 insets left " + fixed(insets[0] * 100, 1) +
         " top " + fixed(insets[1] * 100, 1) + " right " + fixed(insets[2] * 100, 1) + " bottom " +
         fixed(insets[3] * 100, 1) + " \u00b7 " + (same ? "unchanged" : "changed");
}

namespace {

// Asks for the mask keys through element_style_value instead of reading the element's stored
// properties directly.
std::optional<tsr_model::framing::Mask> shown_mask(const tsr_document_session::SessionState& session,
                                                   std::uint64_t element) {
  return tsr_model::framing::mask_from(
      element, [&](std::string_view key) { return session.element_style_value(element, key); });
}

// Looks among the current slide's elements for those that use this one as their matte.
std::vector<std::uint64_t> users_of(const tsr_document_session::SessionState& session, std::uint64_t element) {
  const auto ids = session.slide_elements();
  return tsr_model::framing::matte_users(session.props, ids, element);
}

}  // namespace

// An element that is not on the slide gives no lines. Otherwise there is a mask line in either
// case, while the fit line appears just for kinds that have a fit, and the last line for an
// element that others use as matte.
std::vector<std::string> describe_element(const state::Studio& studio, std::uint64_t element) {
  const auto& session = *studio.operator->();
  std::vector<std::string> out;
  const auto* el = session.slide_element(element);
  if (el == nullptr) return out;
  if (const auto fit = tsr_model::framing::fit_of(session.props, element, el->kind)) {
    const auto [fx, fy] = tsr_model::framing::focus_of(session.props, element);
    const auto c = tsr_model::framing::crop_of(session.props, element);
    out.push_back("picture fit " + std::string(tsr_model::framing::id(*fit)) + " \u00b7 focus " +
                  fixed(fx * 100, 0) + "," + fixed(fy * 100, 0) + " \u00b7 crop left " + fixed(c[0] * 100, 2) +
                  " top " + fixed(c[1] * 100, 2) + " right " + fixed(c[2] * 100, 2) + " bottom " +
                  fixed(c[3] * 100, 2));
  }
  const auto mask = shown_mask(session, element);
  if (!mask) {
    out.emplace_back("mask none");
  } else {
    // A built-in shape is named by its mask id; a mask made from another element is named by that
    // element and by which of its channels is used.
    std::string label = session.mask_id(element);
    if (mask->shape.kind == tsr_model::framing::MaskShape::Element)
      label = "element " + std::to_string(mask->shape.element) + " (" +
              (mask->luminance ? "brightness" : "alpha") + ")";
    out.push_back("mask " + label + " \u00b7 inset " + fixed(mask->inset, 0) + " \u00b7 feather " +
                  fixed(mask->feather, 0) + " \u00b7 radius " + fixed(mask->radius, 0) +
                  (mask->invert ? " \u00b7 inverted" : ""));
    const auto& e = mask->edges;
    // The edges get a line when at least one of them is set, which keeps the usual dump short.
    if (e[0] != 0 || e[1] != 0 || e[2] != 0 || e[3] != 0)
      out.push_back("mask edges left " + fixed(e[0] * 100, 2) + " top " + fixed(e[1] * 100, 2) + " right " +
                    fixed(e[2] * 100, 2) + " bottom " + fixed(e[3] * 100, 2));
  }
  if (const auto users = users_of(session, element); !users.empty()) {
    std::string list;
    for (const auto id : users) list += (list.empty() ? "" : ", ") + std::to_string(id);
    out.push_back("matte of [" + list + "] (not drawn itself)");
  }
  return out;
}

// The short form of describe_element. The fit is listed when the element stores one itself, so a
// default fit does not show up here.
std::vector<std::string> flags(const state::Studio& studio, std::uint64_t element) {
  const auto& session = *studio.operator->();
  std::vector<std::string> out;
  if (const auto fit = session.props.get(Target::element(element), "fit")) out.push_back("fit=" + fit->display());
  if (tsr_model::framing::has_crop(session.props, element)) out.emplace_back("cropped");
  if (shown_mask(session, element)) out.push_back("mask=" + session.mask_id(element));
  if (const auto users = users_of(session, element); !users.empty()) {
    std::string list;
    for (const auto id : users) list += (list.empty() ? "" : ",") + std::to_string(id);
    out.push_back("matte-of=" + list);
  }
  return out;
}

namespace {

// handle() takes just these kinds from the queue. A new command needs an entry here as well as a
// case in its switch, or it is dropped without notice.
bool is_crop_command(Kind k) {
  return k == Kind::Crop || k == Kind::CropApply || k == Kind::CropCancel || k == Kind::ResetCrop ||
         k == Kind::RemoveMask;
}

bool key_just(ecs::World& world, window::KeyCode key) {
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  return keys != nullptr && keys->just_pressed(key);
}

// The selection's nodes that show a mask or hold mask keys lose them.
void remove_mask(tsr_document_session::SessionState& session) {
  std::vector<std::uint64_t> masked;
  // Both tests are needed: a mask can be shown without keys on the element, and keys can be stored
  // while no mask is shown.
  for (const std::uint64_t id : session.selected_nodes())
    if (session.mask_id(id) != "none" || session.props.has_any(Target::element(id), "mask")) masked.push_back(id);
  if (masked.empty()) {
    session.set_status("The selection has no mask", true);
    return;
  }
  session.props.begin_group();
  for (const std::uint64_t id : masked) {
    session.props.clear_prefix(Target::element(id), "mask");
    // A theme or deck default would still mask it.
    if (session.mask_id(id) != "none") (void)session.props.set(Target::element(id), "mask", PropValue::text("none"));
  }
  session.props.end_group();
  session.props_edited();
  session.set_status("Removed the mask", false);
}

}  // namespace

// Gathers work first and runs it at the end: commands held back earlier, new ones, then the keys
// and the conditions that end a crop. All of them go through the same loop, so a crop is begun and
// ended in one place however it was asked for.
void handle(ecs::World& world, ecs::Local<HandleState> state) {
  const auto entity = doc::active_document_entity(world);
  const auto* front = entity ? world.get<state::Studio>(*entity) : nullptr;
  const std::uint64_t session_id = front != nullptr ? (*front)->id.value : 0;
  std::vector<Retry> work;
  // Commands held back for another session are dropped by the clear below, so they cannot act on a
  // document the user has switched to since.
  for (auto& r : state->pending)
    if (r.session == session_id) work.push_back(std::move(r));
  state->pending.clear();
  // The queue is read before the early returns, so commands sent while no document is open are
  // used up and do not run later.
  if (auto* queue = world.messages<Command>())
    state->cursor.read(*queue, [&](const Command& c) {
      if (is_crop_command(c.kind())) work.push_back({c, 0, session_id});
    });
  auto stage_mut = world.resource_mut<Stage>();
  if (!stage_mut || front == nullptr) return;
  auto studio_mut = world.get_mut<state::Studio>(*entity);
  if (!studio_mut) return;
  const Stage& seen = stage_mut->read();
  if (work.empty() && !seen.crop && !seen.crop_requested) return;
  // Change detection is bypassed because this runs also when nothing happens; the marks are set at
  // the end if something was touched.
  Stage& stage = stage_mut->bypass_change_detection();
  state::Studio& studio = studio_mut->bypass_change_detection();
  auto& session = studio.session();
  auto& cursor = world.init_resource<tsr_design::tooltip::CursorOverride>();
  const auto* engine = world.get_resource<engine::Engine>();
  const auto* chrome = world.get_resource<layout::Chrome>();
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  const auto* focus = world.get_resource<ui::InputFocus>();
  const auto* sources = world.get_resource<deck_runtime::live_sources::SlideDiagnostics>();
  const bool presenting = world.contains_resource<engine::Presenting>();
  // Null while the deck has not caught up with the document. Crop and Reset Crop wait for it
  // below, since geometry from an older drawing would be written to the wrong place.
  const tsr_deck::SlideMap* map = engine != nullptr ? engine->fresh_map(studio) : nullptr;
  const bool text_field = focus != nullptr && focus->get().has_value();
  const bool popover = popovers != nullptr && popovers->is_open();
  const auto add = [&](Kind k) { work.push_back({Command(k), 0, session_id}); };
  bool touched = false;

  // Escape and Return belong to a text field, a popover or the editor first, and end the crop when
  // none of these has the keyboard.
  if (!text_field && !popover && stage.crop && !session.editor_focus) {
    if (key_just(world, window::KeyCode::Escape)) {
      add(Kind::CropCancel);
    } else if (key_just(world, window::KeyCode::Enter) || key_just(world, window::KeyCode::NumpadEnter)) {
      add(Kind::CropApply);
    }
  }
  if (stage.crop_requested) {
    stage.crop_requested = false;
    add(Kind::Crop);
  }
  // Checked before the reasons to apply, so that a picture changed by something else is not
  // overwritten with a crop measured on its old geometry.
  if (stage.crop && (stage.crop->cancel_requested || stale(*stage.crop, session, map))) {
    const bool asked = stage.crop->cancel_requested;
    stage.crop.reset();
    cursor.release("stage");
    session.set_status(asked ? "Crop cancelled" : "Crop cancelled: the picture changed", false);
    // An Apply or Cancel in the list was meant for the crop that has just ended. A Crop command
    // stays and can start a new one.
    std::erase_if(work, [](const Retry& r) {
      return r.command.kind() == Kind::CropApply || r.command.kind() == Kind::CropCancel;
    });
    touched = true;
  }
  if (stage.crop) {
    const auto selected = session.selected();
    const bool sheets = chrome != nullptr && engine::sheet_open(*chrome);
    // Turning to something else, such as another selection, a sheet, the presentation or the
    // editor, applies the crop instead of throwing the work away.
    if (stage.crop->apply_requested || session.element != stage.crop->element || selected.size() > 1 || sheets ||
        presenting || session.editor_focus) {
      add(Kind::CropApply);
    } else {
      const tsr_deck::SlideMap* shown = engine != nullptr ? engine->displayed_map(studio) : nullptr;
      const auto* entry = shown != nullptr ? shown->element(stage.crop->element) : nullptr;
      const auto layer = entry != nullptr && engine->current_slide
                             ? picture_layer(*entry, engine->current_slide->first)
                             : std::nullopt;
      // When the picture is no longer drawn, or another layer draws it, the edit has nothing to
      // refer to and is cancelled.
      if (!layer || !(*layer == stage.crop->layer)) add(Kind::CropCancel);
    }
  }

  for (const auto& r : work) {
    const Kind k = r.command.kind();
    // A sheet holds back the commands it covers, but Apply and Cancel must pass: the opening of
    // the sheet is itself one of the reasons for Apply above.
    if (chrome != nullptr && chrome->covers(r.command) && k != Kind::CropApply && k != Kind::CropCancel) continue;
    touched = true;
    // Tries 0 to 3 are put off, so a command waits at most four times; after that it runs without
    // the fresh map. The wake asks for more frames, since an idle app might not come back here by
    // itself.
    if ((k == Kind::Crop || k == Kind::ResetCrop) && !stage.crop && map == nullptr && r.tries <= 3) {
      state->pending.push_back({r.command, static_cast<std::uint8_t>(r.tries + 1), r.session});
      if (auto* wake = world.get_resource<tsr_design::wake::Wake>()) wake->frames(2);
      continue;
    }
    switch (k) {
      case Kind::Crop: {
        // The command works as a toggle: given during a crop, it applies it.
        if (stage.crop) {
          end(stage, studio, map, true, cursor);
          break;
        }
        if (!session.element) {
          session.set_status("Select a picture to crop it", true);
          break;
        }
        const std::uint64_t id = *session.element;
        if (engine == nullptr) break;
        // Made before anything on the stage is changed, so a refusal leaves a running drag and the
        // selection alone.
        auto mode = begin(studio, *engine, sources, id);
        if (!mode) {
          session.set_status(mode.error(), true);
          break;
        }
        stage.crop = std::move(*mode);
        // A drag that has moved has a property group open. It must be closed before the drag is
        // discarded, or later edits would fall into it.
        if (stage.drag && stage.drag->moved) session.props.end_group();
        stage.drag.reset();
        stage.marquee.reset();
        stage.guides.clear();
        stage.focused = true;
        const std::uint64_t only[] = {id};
        // The picture becomes the sole selection and the editor loses the focus, because more than
        // one selected node or a focused editor would make the next run apply the crop at once.
        studio.select_nodes(only, true, id);
        session.editor_focus = false;
        session.set_status("Crop: Shift-drag locks aspect \u00b7 arrows pan \u00b7 Return applies \u00b7 Esc cancels",
                           false);
        break;
      }
      case Kind::CropApply:
        end(stage, studio, map, true, cursor);
        break;
      case Kind::CropCancel:
        end(stage, studio, map, false, cursor);
        break;
      case Kind::ResetCrop: {
        if (stage.crop) {
          // During a crop this just resets the window; nothing is written until the crop is
          // applied. The grab is dropped with it, as a running drag would bring back the edit from
          // its press.
          stage.crop->edit = CropEdit::whole(stage.crop->edit.image);
          stage.crop->grab.reset();
          break;
        }
        if (!session.element) break;
        const std::uint64_t id = *session.element;
        // Outside crop mode a mode is built for this one step, so that commit() can also restore
        // the size and centre of the element and the picture does not jump.
        std::optional<CropMode> temporary;
        if (engine != nullptr)
          if (auto made = begin(studio, *engine, sources, id);
              made && tsr_model::framing::has_crop(session.props, id))
            temporary = std::move(*made);
        if (temporary && map != nullptr) {
          (void)commit(studio, *map, *temporary, CropEdit::whole(temporary->edit.image));
          session.set_status("Removed the crop", false);
        } else if (tsr_model::framing::has_crop(session.props, id)) {
          if (tsr_model::framing::write_crop(session.props, id, {0, 0, 0, 0})) session.props_edited();
          session.set_status("Removed the crop", false);
        } else {
          session.set_status("The picture is not cropped", true);
        }
        break;
      }
      case Kind::RemoveMask:
        remove_mask(session);
        break;
      default:
        break;
    }
  }
  // Set once for all commands, so that a run without effect does not cause a redraw.
  if (touched) {
    studio_mut->set_changed();
    stage_mut->set_changed();
  }
}

namespace {

// Draws one outline over the preview. The transform is in slide units and scale turns it into the
// preview's pixels, while the line width is already in pixels and does not grow with the zoom.
void spawn_frame(ecs::World& world, ecs::Entity parent, const Transform2d& t, float scale, float width,
                 std::uint8_t token, bool handles) {
  namespace tokens = tsr_design::tokens;
  const float w = scale * t.size.x * std::fabs(t.scale.x);
  const float h = scale * t.size.y * std::fabs(t.scale.y);
  auto [node, transform, pickable] =
      engine::outline_node(scale * t.position.x - w / 2, scale * t.position.y - h / 2, w, h, t.rotation);
  const ecs::Entity e =
      world.spawn(node, transform, pickable, ui::Outline{ui::Val::px(width), ui::Val::px(0), ui::Color::none()},
                  tokens::OutlineTok{tokens::Tok(token)}, CropOutline{});
  // The handles below are children of this frame, so they are placed in its own unturned box and
  // follow its rotation.
  world.set_parent(e, parent);
  if (!handles) return;
  static constexpr std::int8_t kOrder[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                               {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
  for (const auto& [hx, hy] : kOrder) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    // The sign picks start, middle or end, and 4.5 is half the handle's size: for a frame 200 wide
    // the lefts are -4.5, 95.5 and 195.5. The order of these handles has no effect on grabbing,
    // which goes by kHandleOrder.
    n.left = ui::Val::px(w * (static_cast<float>(hx) / 2 + 0.5f) - 4.5f);
    n.top = ui::Val::px(h * (static_cast<float>(hy) / 2 + 0.5f) - 4.5f);
    n.width = ui::Val::px(9);
    n.height = ui::Val::px(9);
    n.border = ui::UiRect::all(ui::Val::px(1.5f));
    // The handles ignore picking, so presses pass through to the stage, where grab_at finds them
    // by position. The CropOutline tag is what overlay() looks for when it clears them.
    const ecs::Entity handle = world.spawn(n, ui::BorderRadius::px(1.5f), tokens::Bg{tokens::Tok(60)},
                                           tokens::BorderTok{tokens::Tok(19)}, ui::Pickable::ignore(),
                                           CropOutline{});
    world.set_parent(handle, e);
  }
}

}  // namespace

// Keeps the frames in step with the crop by comparing a key of all that they depend on. They are
// rebuilt when the key changes and otherwise left alone.
void overlay(ecs::World& world, ecs::Local<OverlayState> state) {
  std::vector<ecs::Entity> previews;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<engine::PreviewSlide>>()) previews.push_back(e);
  // The frames need one clear parent, so nothing is done while there is no preview slide or more
  // than one.
  if (previews.size() != 1) return;
  const auto* stage = world.get_resource<Stage>();
  const auto* view = world.get_resource<preview3d::View3d>();
  std::optional<OverlayKey> key;
  // The frames are flat, so in the 3D view the key stays empty, which removes those already drawn.
  if (stage != nullptr && stage->crop && !(view != nullptr && view->shown)) {
    const auto& e = stage->crop->edit;
    const auto& t = stage->crop->transform;
    key = OverlayKey{{e.image.min.x, e.image.min.y, e.image.max.x, e.image.max.y},
                     {e.visible.min.x, e.visible.min.y, e.visible.max.x, e.visible.max.y},
                     t.position,
                     t.rotation,
                     stage->scale};
  }
  std::vector<ecs::Entity> drawn;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<CropOutline>>()) drawn.push_back(e);
  // An equal key is not enough while cropping: the nodes may have gone along with a rebuilt
  // preview, and then they have to be drawn again.
  if (key == state->drawn && (!key || !drawn.empty())) return;
  state->drawn = key;
  for (ecs::Entity e : drawn)
    if (world.is_alive(e)) world.despawn(e);
  if (!key) return;
  // The whole picture gets a thin frame without handles, since it is the window that can be
  // resized; the window's frame is thicker and carries them.
  spawn_frame(world, previews.front(), stage->crop->full(), stage->scale, 1.0f, 16, false);
  spawn_frame(world, previews.front(), stage->crop->window(), stage->scale, 1.5f, 19, true);
}

}  // namespace crop

}  // namespace tessarine::stage
