// The stage pointer: drags, the marquee, click selection and double clicks
// on the flat stage, and the writes a drag makes.
#include <algorithm>
#include <cmath>

#include "tessarine/code_steps.hpp"
#include "tessarine/editor/stage_text.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/inspector/layers.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/code.hpp"
#include "tessarine/stage/crop.hpp"
#include "tessarine/stage/key_picker.hpp"
#include "tessarine/stage/liquify.hpp"
#include "tessarine/stage/mask.hpp"
#include "tessarine/stage/drag.hpp"
#include "tessarine/stage/pointer.hpp"
#include "tessarine/stage/rulers.hpp"
#include "tessarine/stage/select.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync/comments.hpp"
#include "tessarine/sync/comments_ui.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/groups.hpp"
#include "turned.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::stage {

namespace {

using deck_interact::snap::Guide;
using deck_model::Vec2;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
namespace doc = tsr_document_session::document;

using detail::turned;

bool deck_default(const tsr_document_session::SessionState& session, std::string_view key) {
  return session.props.get(Target::deck(), "element." + std::string(key)).has_value();
}

// Rounds to a whole number and gives no value for zero, so an unmoved element needs no offset of
// its own. A deck default changes that: el_num reads it when the element has no value, so zero
// must then be written out. For 0.4 this returns nothing without a default and 0 with one.
std::optional<PropValue> offset_value(const tsr_document_session::SessionState& session,
                                      std::string_view key, float value) {
  const double whole = std::round(value);
  if (whole == 0 && !deck_default(session, key)) return std::nullopt;
  return PropValue::number(whole);
}

// An id that slide_element does not find is taken for a group, which keeps its ratio. For elements
// the answer also decides, in apply_resize, whether a height is written along with the width.
bool keeps_ratio(const tsr_document_session::SessionState& session, std::uint64_t id) {
  const auto* element = session.slide_element(id);
  if (element == nullptr) return true;  // a group
  using K = tsr_model::deck::ElementKind;
  const auto tag = element->kind.tag;
  return tag == K::Image || tag == K::Media || tag == K::Shape || tag == K::Chart;
}

void set_number(tsr_document_session::SessionState& session, std::uint64_t id,
                std::string_view key, std::optional<float> value) {
  std::optional<PropValue> v;
  if (value) v = PropValue::number(*value);
  session.set_props({{Target::element(id), std::string(key), v}});
}

// Resizes from the frame and items captured at the press, so calling it again for each pointer
// position does not compound earlier results. It finds where the handle should be, has stretch
// turn that into factors and an anchor, then writes a scale or a size for each item, together with
// the offset that keeps the item in its place relative to the anchor.
void apply_resize(const Drag& drag, tsr_document_session::SessionState& session, bool shift,
                  bool option, bool snapping, Vec2 point, float scale,
                  std::vector<Guide>& guides) {
  const auto& f = drag.frame;
  const std::int8_t hx = drag.grab.hx, hy = drag.grab.hy;
  const Vec2 half{f.size.x * std::fabs(f.scale.x) / 2, f.size.y * std::fabs(f.scale.y) / 2};
  const Vec2 handle =
      f.position + turned({static_cast<float>(hx) * half.x, static_cast<float>(hy) * half.y},
                          f.rotation);
  // The handle moves by the pointer's travel instead of jumping under the pointer. A press can
  // land anywhere within the grab radius, and the frame would otherwise shift by that gap on the
  // first write.
  Vec2 p = handle + (point - drag.start);
  // Snapping is skipped once the frame is turned by 0.001 radians or more. The snap distance is
  // set in screen pixels, so at scale 0.5 it covers twice as many slide units. Of the guides
  // found, only those for a direction this handle moves in are shown: a side handle, with hy 0,
  // shows vertical guides alone.
  if (std::fabs(f.rotation) < 0.001f && snapping) {
    const deck_interact::snap::SnapSettings settings{false, 0, kSnapPixels / scale, true};
    const auto snapped = deck_interact::snap::snap_point(settings, drag.snap, p.x, p.y);
    p = {snapped.x, snapped.y};
    for (const auto& g : snapped.guides) {
      const bool vertical = std::holds_alternative<Guide::Vertical>(g.value);
      if ((vertical && hx != 0) || (!vertical && hy != 0)) guides.push_back(g);
    }
  }
  auto st = stretch(f, hx, hy, option, shift, p);
  const bool single = drag.items.size() == 1;
  if (single) {
    const auto& only = drag.items.front();
    // The top and bottom handles scale a lone element that does not keep its ratio, because the
    // loop below writes no height for such an element. The factor is the pointer's distance from
    // the anchor along the frame's height, over the original distance: with half.y 100, hy 1 and
    // no option, extent is 200 and a d.y of 300 gives 1.5. At the top handle both are negative and
    // the factor stays positive. The floors of 0.5 and 0.01 keep the divisor and the scale off
    // zero.
    if (hx == 0 && !only.keeps_ratio && !st.uniform) {
      const float extent = option ? static_cast<float>(hy) * std::max(half.y, 0.5f)
                                  : static_cast<float>(hy) * std::max(half.y, 0.5f) * 2;
      const Vec2 d = turned(p - st.anchor, -f.rotation);
      const float s = extent == 0 ? 1.0f : std::max(d.y / extent, 0.01f);
      st = {s, s, st.anchor, true};
    } else if (st.uniform && only.is_group) {
      // A lone group whose stretch came out uniform is stretched again with the sense of shift
      // reversed.
      st = stretch(f, hx, hy, option, !shift, p);
    }
  }
  for (const auto& item : drag.items) {
    const Vec2 c = item.frame.position;
    // The item's centre relative to the anchor, turned into the frame's own axes so that the
    // factors act along its width and height. It has to be turned back before it is added to the
    // anchor.
    const Vec2 local = turned(c - st.anchor, -f.rotation);
    if (st.uniform && !item.is_group) {
      const float next = scaled_percent(item.scale, st.sx);
      set_number(session, item.id, "scale", next == 100 ? std::nullopt : std::optional(next));
      // The ratio comes from the percentage being stored, not from st.sx, so position and size
      // agree even where scaled_percent does not return the exact product. The new offset is the
      // old one plus the centre's movement: offset 30, centre 400 and target 460 give 90.
      const float r = next / item.scale;
      const Vec2 target = st.anchor + turned(local * r, f.rotation);
      write_offset(session, item.id, target.x + item.x - c.x, target.y + item.y - c.y);
      continue;
    }
    const Vec2 size = item.frame.size;
    std::optional<float> width, height;
    // Images, media, shapes and charts get both sizes written even when one factor is 1. Other
    // elements get a width only, and groups get whichever side changed. Sizes are whole and at
    // least 8, so 100 times 0.05 is stored as 8, not 5.
    if (st.sx != 1 || (item.keeps_ratio && !item.is_group))
      width = std::max(8.0f, std::round(size.x * st.sx));
    if ((item.keeps_ratio && !item.is_group) || (item.is_group && st.sy != 1))
      height = std::max(8.0f, std::round(size.y * st.sy));
    if (width) set_number(session, item.id, "width", width);
    if (height) set_number(session, item.id, "height", height);
    // Positions follow the sizes as rounded and clamped: a width of 100 stored as 8 gives 0.08
    // whatever factor was asked for. A zero size cannot be divided by and counts as 1. Where no
    // height is written, a lone item keeps its vertical distance from the anchor, but items of a
    // larger selection still move by st.sy so that they spread or close up together.
    const Vec2 k{width && size.x != 0 ? *width / size.x : 1.0f,
                 height && size.y != 0 ? *height / size.y : (single ? 1.0f : st.sy)};
    const Vec2 target = st.anchor + turned({local.x * k.x, local.y * k.y}, f.rotation);
    write_offset(session, item.id, target.x + item.x - c.x, target.y + item.y - c.y);
  }
}

// Turns the items about the centre of the frame by the angle that rotation_turn gives for the path
// from the press to the pointer. A lone element supplies its own rotation as the base, a larger
// selection supplies 0, and a lone group is not turned. Inside a larger selection a group has no
// rotation written and only its centre travels round, while elements both travel and turn.
void apply_rotate(const Drag& drag, tsr_document_session::SessionState& session, bool shift,
                  Vec2 point) {
  const Vec2 c = drag.frame.position;
  const bool single = drag.items.size() == 1;
  if (single && drag.items.front().is_group) return;
  const float base = single ? drag.items.front().rotation : 0.0f;
  const float a = rotation_turn(c, drag.start, point, base, shift);
  for (const auto& item : drag.items) {
    if (!item.is_group) {
      const float r = normalise_degrees(a + item.rotation);
      set_number(session, item.id, "rotation", r == 0 ? std::nullopt : std::optional(r));
    }
    const Vec2 centre = item.frame.position;
    // The angle is in degrees and turned works in radians, hence the division: 90 becomes about
    // 1.571. Items travel about the shared centre c, so one whose centre lies on c stays where it
    // is.
    const Vec2 moved = c + turned(centre - c, a / 57.29578f);
    write_offset(session, item.id, item.x + moved.x - centre.x, item.y + moved.y - centre.y);
  }
}

}  // namespace

// The element's own value wins, then the deck's default for elements, then the fallback. An own
// value that does not read as a number gives the fallback straight away and does not go on to the
// deck's.
float el_num(const tsr_document_session::SessionState& session, std::uint64_t id,
             std::string_view key, float fallback) {
  const auto read = [](const std::optional<PropValue>& v) -> std::optional<double> {
    if (!v) return std::nullopt;
    return v->as_f64();
  };
  if (const auto own = session.props.get(Target::element(id), key)) {
    return static_cast<float>(read(own).value_or(fallback));
  }
  if (const auto deck = session.props.get(Target::deck(), "element." + std::string(key))) {
    return static_cast<float>(read(deck).value_or(fallback));
  }
  return fallback;
}

// Both coordinates go through offset_value into a single set_props call, so a drag stores whole
// slide units.
void write_offset(tsr_document_session::SessionState& session, std::uint64_t id, float x, float y) {
  session.set_props({{Target::element(id), "x", offset_value(session, "x", x)},
                     {Target::element(id), "y", offset_value(session, "y", y)}});
}

// Takes the snapshot that apply works from: offsets, scales, rotations and frames as they stand at
// the press. Returns nothing when the selection has no box. Ids without an entry in the map are
// skipped, so there can be fewer items than ids in the box.
std::optional<Drag> begin_drag(const tsr_document_session::SessionState& session,
                               const tsr_deck::SlideMap& map,
                               std::span<const std::uint64_t> selected, Vec2 point, Grab grab,
                               bool guides_shown) {
  const auto box = selection_box(session, map, selected);
  if (!box) return std::nullopt;
  Drag drag;
  // Starts inside out, so the first item's bounds replace these values and later ones widen them
  // to enclose the whole selection.
  drag.low = {1e30f, 1e30f};
  drag.high = {-1e30f, -1e30f};
  for (const std::uint64_t id : box->ids) {
    const auto* entry = map.node(id);
    if (entry == nullptr) continue;
    Item item;
    item.id = id;
    item.x = el_num(session, id, "x", 0);
    item.y = el_num(session, id, "y", 0);
    item.frame = entry->frame;
    item.scale = el_num(session, id, "scale", 100);
    item.rotation = el_num(session, id, "rotation", 0);
    item.is_group = tsr_model::groups::is_group(id);
    item.keeps_ratio = item.is_group || keeps_ratio(session, id);
    drag.items.push_back(item);
    const auto [low, high] = bounds(entry->frame);
    drag.low = {std::min(drag.low.x, low.x), std::min(drag.low.y, low.y)};
    drag.high = {std::max(drag.high.x, high.x), std::max(drag.high.y, high.y)};
  }
  const auto [xs, ys] = guide_lines(session, guides_shown);
  // The snap lines are gathered once, at the press, and stay the same for the length of the drag.
  // The dragged ids are passed along with the slide's elements and the guide lines.
  drag.snap = snap_lines(session.props, map.elements, box->ids, xs, ys);
  drag.start = point;
  drag.frame = box->frame;
  drag.grab = grab;
  return drag;
}

// Writes the drag's result for the current pointer position and returns the guides to show, of
// which a rotation has none. The whole travel since the press is applied to the press-time values
// on each call, so rounding does not build up from frame to frame.
std::vector<Guide> apply(const Drag& drag, tsr_document_session::SessionState& session, bool shift,
                         bool option, bool snapping, Vec2 point, float scale) {
  std::vector<Guide> guides;
  switch (drag.grab.kind) {
    case Grab::Kind::Move: {
      const auto moved = move_travel(drag.snap, drag.low, drag.high, point - drag.start, shift,
                                     snapping, scale);
      for (const auto& item : drag.items)
        write_offset(session, item.id, item.x + moved.x, item.y + moved.y);
      guides = moved.guides;
      break;
    }
    case Grab::Kind::Resize:
      apply_resize(drag, session, shift, option, snapping, point, scale, guides);
      break;
    case Grab::Kind::Rotate:
      apply_rotate(drag, session, shift, point);
      break;
  }
  return guides;
}

// A list with ids goes through the editor, so its text selection and the stage's are set in one
// call. An empty list goes to select_nodes instead, which is handed the current element when there
// is one and nothing otherwise.
void select_ids(state::Studio& studio, tsr_blocks::Editor& editor,
                std::span<const std::uint64_t> ids) {
  const auto current = studio->element;
  if (ids.empty()) {
    if (current) {
      const std::uint64_t only[] = {*current};
      studio.select_nodes(only, true, current);
    } else {
      studio.select_nodes({}, false, std::nullopt);
    }
    return;
  }
  std::vector<std::uint64_t> ordered(ids.begin(), ids.end());
  if (current) {
    // Brings the current element to the front and keeps the others in order, so adding to a
    // selection does not change which one leads: 5, 7, 9 with 9 current becomes 9, 5, 7.
    if (auto it = std::find(ordered.begin(), ordered.end(), *current); it != ordered.end())
      std::rotate(ordered.begin(), it, it + 1);
  }
  (void)studio.select_elements_in_editor(editor, ordered);
}

namespace {

std::optional<ui::Rect> rect_of(ecs::World& world, ecs::Entity e) {
  const auto* node = world.get<ui::ComputedNode>(e);
  const auto* transform = world.get<ui::UiGlobalTransform>(e);
  if (node == nullptr || transform == nullptr) return std::nullopt;
  return logical_rect(*node, *transform);
}

// Gives the rectangle only when exactly one entity carries the marker. None, several, or one
// without a computed layout give nothing, and callers treat that as having no area to work with.
template <class M>
std::optional<ui::Rect> single(ecs::World& world) {
  std::optional<ui::Rect> found;
  int count = 0;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<M>>()) {
    found = rect_of(world, e);
    ++count;
  }
  return count == 1 ? found : std::nullopt;
}

template <class M>
bool over_any(ecs::World& world, ui::Vec2 point) {
  for (const auto& [node, transform] :
       world.query<const ui::ComputedNode, const ui::UiGlobalTransform, ecs::With<M>>()) {
    const ui::Rect r = logical_rect(node, transform);
    // A node without width or height is not on screen and must not catch the pointer.
    if (r.width() <= 0 || r.height() <= 0) continue;
    if (r.contains(point)) return true;
  }
  return false;
}

bool key_just(ecs::World& world, window::KeyCode key) {
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  return keys != nullptr && keys->just_pressed(key);
}

// Escape pressed with no text field focused and no popover open.
bool escape_leaves(ecs::World& world) {
  const auto* focus = world.get_resource<ui::InputFocus>();
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  return key_just(world, window::KeyCode::Escape) && !(focus != nullptr && focus->get()) &&
         !(popovers != nullptr && popovers->is_open());
}

bool key_held(ecs::World& world, window::KeyCode a, window::KeyCode b) {
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  return keys != nullptr && (keys->pressed(a) || keys->pressed(b));
}

// One owner's hold on the window cursor: a CSS cursor name, or none to
// release it. Written only when it changes.
void hold_cursor(ecs::World& world, std::string_view owner, std::optional<std::string_view> shape) {
  const auto* current = world.get_resource<tsr_design::tooltip::CursorOverride>();
  std::optional<std::string_view> held;
  if (current != nullptr)
    for (const auto& [by, cursor] : current->holds)
      if (by == owner) held = cursor;
  if (held == shape) return;
  auto& holds = world.init_resource<tsr_design::tooltip::CursorOverride>();
  if (shape) {
    holds.hold(std::string(owner), std::string(*shape));
  } else {
    holds.release(std::string(owner));
  }
}

void stage_cursor(ecs::World& world, std::optional<std::string_view> shape) { hold_cursor(world, "stage", shape); }

constexpr std::string_view kPlacementCursor = "comment-placement";

double seconds(const Instant t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

}  // namespace

// Gathers one frame of pointer state. A scripted pointer replaces the real devices completely,
// modifiers included, and its press is worked out as the change from up to down, which is why the
// caller passes the previous frame's state. With real devices, missing input resources read as
// nothing pressed.
Input read_input(ecs::World& world, const Stage& stage, bool was_pressed) {
  Input in;
  const auto* keys = world.get_resource<window::KeyCodeInput>();
  const auto held = [&](window::KeyCode a, window::KeyCode b) {
    return keys != nullptr && (keys->pressed(a) || keys->pressed(b));
  };
  if (stage.scripted_pointer) {
    const auto& s = *stage.scripted_pointer;
    in.cursor = s.position;
    in.pressed = s.pressed;
    in.press = s.pressed && !was_pressed;
    in.shift = s.shift;
    in.option = s.option;
    return in;
  }
  std::optional<ui::Vec2> inside;
  for (const auto& w : world.query<const window::Window, ecs::With<window::PrimaryWindow>>()) {
    if (!w.cursor_position) continue;
    // The window reports physical pixels while layout uses logical ones, so the position is
    // checked against the physical size first and divided by the scale factor after: 600 at a
    // factor of 2 becomes 300.
    const auto [px, py] = *w.cursor_position;
    if (px < 0 || py < 0 || px > static_cast<float>(w.resolution.physical_width) ||
        py > static_cast<float>(w.resolution.physical_height))
      continue;
    inside = ui::Vec2{px / w.resolution.scale(), py / w.resolution.scale()};
  }
  in.cursor = stage.gesture_pointer(inside);
  const auto* buttons = world.get_resource<window::MouseButtons>();
  in.pressed = buttons != nullptr && buttons->pressed(window::MouseButton::Left);
  in.press = buttons != nullptr && buttons->just_pressed(window::MouseButton::Left);
  in.shift = held(window::KeyCode::ShiftLeft, window::KeyCode::ShiftRight);
  in.option = held(window::KeyCode::AltLeft, window::KeyCode::AltRight);
  return in;
}

// Runs one frame of the stage pointer. Stages are tried in a fixed order, and the first that
// claims the pointer returns: placing a comment, panning, the editing modes, code gestures, a drag
// or marquee under way, and last a new press or hover. A new stage must go in at the right place,
// because later ones assume the earlier ones did not apply.
void pointer(ecs::World& world, ecs::Local<PointerState> state) {
  auto stage_mut = world.resource_mut<Stage>();
  if (!stage_mut) return;
  // Reaching the stage, studio and editor this way does not mark them as changed. Each path that
  // alters one must therefore mark it itself, through changed() or set_changed(), or systems that
  // watch for changes will not notice.
  Stage& stage = stage_mut->bypass_change_detection();
  // Taken afresh: opening an on-stage editor may create resources, which
  // moves the slot whose ticks the first borrow points at.
  const auto changed = [&world] {
    if (auto now = world.resource_mut<Stage>()) now->set_changed();
  };
  const Input in = read_input(world, stage, state->was_pressed);
  // Must be stored before the early returns below, or a scripted button held through them would
  // count as a new press later.
  state->was_pressed = in.pressed;
  if (!in.pressed) state->panning = false;

  const auto entity = doc::active_document_entity(world);
  if (!entity) return;
  auto document = world.get_mut<doc::EditorDocument>(*entity);
  auto studio_mut = world.get_mut<state::Studio>(*entity);
  if (!document || !studio_mut) return;
  state::Studio& studio = studio_mut->bypass_change_detection();
  tsr_blocks::Editor& editor = document->bypass_change_detection().editor;
  auto& session = studio.session();

  // A gesture belongs to the document, slide and text it began on.
  const auto* slide = session.current_slide();
  // The slide's key is raised by one so that 0 can stand for having no slide and still differ from
  // a slide whose key is 0.
  const std::tuple<std::uint64_t, std::uint64_t, std::uint64_t> key{
      session.id.value, slide != nullptr ? slide->key + 1 : 0, editor.revision()};
  // A press while a drag or marquee is still held means its release went by unseen, for instance
  // while the cursor was off the window and the function returned early. The old gesture is
  // dropped before the new one begins.
  const bool stale_press = in.press && (stage.drag || stage.marquee);
  if (state->key != key || stale_press) {
    // A drag that moved has an open property group. Any path that drops such a drag must end or
    // cancel the group first, or later edits would fall into it.
    if (stage.drag && stage.drag->moved) session.props.end_group();
    if (stage.drag || stage.marquee || !stage.guides.empty()) changed();
    stage.drag.reset();
    stage.guides.clear();
    stage.marquee.reset();
    state->key = key;
  }
  // Placing a comment ends with Escape, a hidden preview or a presentation,
  // and by itself when the review finds it no longer fits the document.
  auto* review = world.get_resource<sync::comments::Review>();
  bool placing = false;
  if (review != nullptr) {
    const auto* chrome_now = world.get_resource<layout::Chrome>();
    if (key_just(world, window::KeyCode::Escape) || (chrome_now != nullptr && !chrome_now->preview) ||
        world.contains_resource<engine::Presenting>())
      review->cancel_placement();
    placing = review->placing(studio);
    if (!placing) hold_cursor(world, kPlacementCursor, std::nullopt);
  }
  // A solo build preview ends when the user leaves it or the selection
  // changes under it.
  if (auto playback_mut = world.resource_mut<preview::Playback>(); playback_mut && playback_mut->read().solo) {
    const preview::Solo solo = *playback_mut->read().solo;
    const auto area_now = single<layout::PreviewArea>(world);
    const bool leave =
        escape_leaves(world) || (in.press && in.cursor && area_now && !area_now->contains(*in.cursor));
    std::vector<std::uint64_t> selection = session.selected();
    const auto& watch = state->solo_watch;
    // The first frame of a solo preview records the selection, and later frames compare against
    // it. A different element or phase counts as a new preview and is recorded afresh, so the
    // selection change that came with it does not stop it.
    const bool watched = watch && watch->element == solo.element && watch->phase == solo.phase;
    if (leave || (watched && watch->selection != selection)) {
      (*playback_mut)->stop_solo();
      state->solo_watch.reset();
    } else if (!watched) {
      state->solo_watch = SoloWatch{solo.element, solo.phase, std::move(selection)};
    }
  } else {
    state->solo_watch.reset();
  }
  // While text is being edited on the slide the pointer belongs to that editor. The stage only
  // gives up its cursor.
  if (stage.text_view) {
    stage_cursor(world, std::nullopt);
    return;
  }
  if (stage.liquify) {
    const auto* chrome_now = world.get_resource<layout::Chrome>();
    const auto* playback_now = world.get_resource<preview::Playback>();
    const bool leave = escape_leaves(world);
    // The mode ends when it no longer fits the studio's state, when playback is missing or has
    // left editing, when the preview is hidden, or on Escape.
    if (!liquify::aligned(*stage.liquify, studio) || playback_now == nullptr || !playback_now->is_editing() ||
        (chrome_now != nullptr && !chrome_now->preview) || leave) {
      stage.liquify.reset();
      changed();
    }
  }
  // Comes after the check above so that the cursor hold goes in the same frame the mode ends. The
  // list is searched first so that release is called only when there is a hold to drop.
  if (!stage.liquify)
    if (auto* holds = world.get_resource<tsr_design::tooltip::CursorOverride>())
      if (std::any_of(holds->holds.begin(), holds->holds.end(), [](const auto& h) { return h.first == "liquify"; }))
        holds->release("liquify");
  const auto area = single<layout::PreviewArea>(world);
  // A drag or marquee is left as it is here and carries on once the cursor is back.
  if (!area || !in.cursor) {
    stage_cursor(world, std::nullopt);
    return;
  }
  const ui::Vec2 cursor = *in.cursor;

  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  const auto* chrome = world.get_resource<layout::Chrome>();
  const bool blocked = (popovers != nullptr && popovers->blocks_input_except("code-animations")) ||
                       world.contains_resource<engine::Presenting>() ||
                       (chrome != nullptr && engine::sheet_open(*chrome)) ||
                       over_any<inspector::layers::Details>(world, cursor);
  // A comment pin takes its own presses.
  const bool over_controls =
      over_any<layout::StageControls>(world, cursor) || over_any<layout::Timeline>(world, cursor) ||
      over_any<rulers::Ruler>(world, cursor) || over_any<code::CodeHud>(world, cursor) ||
      over_any<sync::comments::ui::BlockStage>(world, cursor);
  const bool inside = area->contains(cursor);
  // Decides where something new may start. A drag or marquee already under way is followed without
  // it, so it can cross controls or leave the preview area.
  const bool usable = inside && !blocked && !over_controls;

  // A comment's point: a press on the slide picks it and opens the
  // comment's text input there.
  if (placing) {
    const auto slide_now = single<engine::PreviewSlide>(world);
    if (usable && slide_now && slide_now->width() > 1) {
      stage_cursor(world, std::nullopt);
      hold_cursor(world, kPlacementCursor, "cell");
      if (!in.press) return;
      // Converts to the slide's 1920 by 1080 units: on a slide 960 pixels wide, 300 pixels from
      // the left is 600. The area can be larger than the slide, so a press beside it is clamped to
      // the nearest edge.
      const ui::Vec2 p = (cursor - slide_now->min) * (1920.0f / slide_now->width());
      if (const auto placement = review->pick_point(std::clamp(p.x, 0.0f, 1920.0f), std::clamp(p.y, 0.0f, 1080.0f))) {
        const auto view = tessarine::editor::stage_text::begin_comment(
            world, *entity, {area->min.x, area->min.y, area->max.x, area->max.y}, *placement, {cursor.x, cursor.y});
        if (view) {
          stage.text_view = view;
          stage.focused = false;
          session.editor_focus = true;
          world.init_resource<ui::InputFocus>().clear();
          studio_mut->set_changed();
        }
      }
      changed();
      hold_cursor(world, kPlacementCursor, std::nullopt);
      return;
    }
    hold_cursor(world, kPlacementCursor, std::nullopt);
  }

  // Space-bar pan of a zoomed stage.
  if (blocked) state->panning = false;
  if (in.press && inside && !over_controls && stage.zoomed() && !stage.guide_drag &&
      key_held(world, window::KeyCode::Space, window::KeyCode::Space)) {
    state->panning = true;
    state->pan_from = cursor;
  }
  if (state->panning) {
    stage_cursor(world, "grabbing");
    // Adds this frame's movement alone and then moves the reference point, so the same travel is
    // not counted twice. Releasing the button clears panning near the top of the function.
    if (cursor != state->pan_from) {
      stage.pan = stage.pan + (cursor - state->pan_from);
      state->pan_from = cursor;
      changed();
    }
    return;
  }

  if (in.press) {
    // Each press that gets this far settles who has the keyboard: one inside the preview area
    // gives it to the stage, one elsewhere takes it away.
    const bool focus = inside && !blocked;
    if (focus != stage.focused) changed();
    stage.focused = focus;
    if (focus) {
      session.editor_focus = false;
      // A text selection across blocks gives way to the stage's.
      const auto anchor = editor.anchor();
      if (anchor && anchor->block != editor.cursor().block) {
        (void)editor.move_cursor(editor.cursor().block, editor.cursor().offset, false);
        document->set_changed();
      }
    }
  }
  if (stage.guide_drag) return;
  const auto slide_rect = single<engine::PreviewSlide>(world);
  if (!slide_rect || slide_rect->width() < 1) return;
  // Pixels per slide unit, used by all the distance checks below: a slide 960 pixels wide gives
  // 0.5. Widths under 1 have been turned away, which keeps the divisions by scale sound.
  const float scale = slide_rect->width() / 1920.0f;
  const ui::Vec2 at = (cursor - slide_rect->min) / scale;
  const Vec2 point{at.x, at.y};
  const bool on_slide = slide_rect->contains(cursor);

  const auto* engine = world.get_resource<engine::Engine>();
  const auto* playback = world.get_resource<preview::Playback>();
  // The map can be null, so editing includes that check and code that runs with editing true may
  // use the map freely. Code outside it has to test for null first.
  const tsr_deck::SlideMap* map = engine != nullptr ? engine->fresh_map(studio) : nullptr;
  const bool editing = map != nullptr && playback != nullptr && playback->is_editing();
  const bool escape = key_just(world, window::KeyCode::Escape);
  const bool cmd = key_held(world, window::KeyCode::ControlLeft, window::KeyCode::ControlRight);

  // Crop, liquify, the key picker and the mask each own the pointer while they are on, and return
  // whether or not they used it. Each compares its state with a copy taken beforehand, so the
  // stage is marked only on a real difference and not on every frame.
  if (stage.crop) {
    const crop::CropMode before = *stage.crop;
    auto& holds = world.init_resource<tsr_design::tooltip::CursorOverride>();
    crop::pointer(stage, in.pressed, in.press, usable, in.shift, holds, point, scale);
    if (!(*stage.crop == before)) changed();
    return;
  }
  if (stage.liquify) {
    const liquify::Mode before = *stage.liquify;
    // Liquify also receives the studio and can write properties, so the revision is compared as
    // well and the studio marked when it has moved on.
    const auto revision = session.props.revision();
    auto& holds = world.init_resource<tsr_design::tooltip::CursorOverride>();
    liquify::pointer(*stage.liquify, studio, in.pressed, in.press, usable, map, holds, point);
    if (!(*stage.liquify == before)) changed();
    if (session.props.revision() != revision) studio_mut->set_changed();
    return;
  }
  if (stage.key_picker) {
    const auto click = stage.key_picker->click;
    auto& holds = world.init_resource<tsr_design::tooltip::CursorOverride>();
    key_picker::pointer(*stage.key_picker, in.press && usable, usable ? map : nullptr, holds, point);
    if (stage.key_picker->click != click) changed();
    return;
  }
  if (stage.mask) {
    const mask::Mode before = *stage.mask;
    auto& holds = world.init_resource<tsr_design::tooltip::CursorOverride>();
    mask::pointer(*stage.mask, in.pressed, in.press, usable, map, holds, point, scale);
    if (!(*stage.mask == before)) changed();
    return;
  }

  // A code arrow waiting for its destination: Escape keeps the old one,
  // the pointer aims it and a click on the code sets it.
  if (session.code_connect && playback != nullptr) {
    if (escape) {
      if (auto said = code_steps::cancel_connect(session)) session.set_status(said->first, said->second);
      stage.code_aim.reset();
      stage_cursor(world, std::nullopt);
      studio_mut->set_changed();
      changed();
      return;
    }
    const bool widen = key_held(world, window::KeyCode::AltLeft, window::KeyCode::AltRight);
    std::optional<code_steps::Aiming> aimed;
    // Aiming needs both a usable position and a map, so a set result proves that the map can be
    // used in the click below. When nothing is aimed at, the pointer goes on to the ordinary
    // handling.
    if (usable && map != nullptr) aimed = code_steps::aim(session, *playback, *map, widen, point.x, point.y);
    if (stage.code_aim != aimed) {
      stage.code_aim = aimed;
      changed();
    }
    if (aimed) {
      stage_cursor(world, "crosshair");
      if (in.press)
        if (auto said = code_steps::stage_click(session, *playback, *map, widen, point.x, point.y)) {
          session.set_status(said->first, said->second);
          stage.code_aim.reset();
          studio_mut->set_changed();
          changed();
        }
      return;
    }
  } else if (stage.code_aim) {
    stage.code_aim.reset();
    changed();
  }
  // Code gestures: a drag under way ends on release even when step editing
  // has ended meanwhile.
  if (playback != nullptr && map != nullptr && (stage.code_drag || (usable && code_steps::editing(session)))) {
    // The code handler can touch the stage, the session and the text all at once. Their revisions,
    // cursor, anchor and status are noted first and compared afterwards, so that only what changed
    // is marked. A text change marks the studio too.
    const std::optional<code::CodeDrag> before = stage.code_drag;
    const auto revision = session.props.revision();
    const auto editor_revision = editor.revision();
    const auto cursor_before = editor.cursor();
    const auto anchor_before = editor.anchor();
    const auto status_before = session.status;
    std::vector<code::CodeCommand> sent;
    auto& holds = world.init_resource<tsr_design::tooltip::CursorOverride>();
    const double now = seconds(ZoomClock::now(world));
    const bool took = code::pointer(stage, studio, editor, *playback, *map, {point, scale, now},
                                    {in.press, in.pressed, !playback->animating()}, holds, sent);
    for (const auto& command : sent)
      world.write_message(tsr_app_commands::command::Command::Walkthrough(command));
    if (stage.code_drag != before) changed();
    if (session.props.revision() != revision || session.status != status_before) studio_mut->set_changed();
    if (editor.revision() != editor_revision || !(editor.cursor() == cursor_before) ||
        !(editor.anchor() == anchor_before)) {
      document->set_changed();
      studio_mut->set_changed();
    }
    // If the gesture was not taken, the same input goes on to elements and the marquee.
    if (took) return;
  }

  if (stage.drag) {
    Drag& drag = *stage.drag;
    // Groups are left out of this check because slide_element knows elements only, and a group
    // would look as if it had vanished.
    const bool vanished = std::any_of(drag.items.begin(), drag.items.end(), [&](const Item& i) {
      return !i.is_group && session.slide_element(i.id) == nullptr;
    });
    if (vanished || escape) {
      stage_cursor(world, std::nullopt);
      // Escape or a lost element cancels the group, where an ordinary release ends it.
      if (drag.moved) session.props.cancel_group();
      stage.drag.reset();
      stage.guides.clear();
      studio_mut->set_changed();
      changed();
      return;
    }
    if (in.pressed) {
      // The group opens only once the pointer has passed the drag threshold, so a plain click
      // writes no properties. After that the drag counts as moved even if the pointer comes back
      // to its start.
      if (!drag.moved && travelled(drag.start, point, scale)) {
        session.props.begin_group();
        drag.moved = true;
      }
      if (drag.moved) {
        // Snapping follows the chrome's setting, on when there is no chrome, and holding Control
        // suspends it for as long as the key is down.
        const bool snapping = (chrome == nullptr || chrome->snap) && !cmd;
        auto guides = apply(drag, session, in.shift, in.option, snapping, point, scale);
        if (guides != stage.guides) stage.guides = std::move(guides);
        studio_mut->set_changed();
        changed();
        stage_cursor(world, drag.grab.cursor(true));
      }
      return;
    }
    if (drag.moved) session.props.end_group();
    stage_cursor(world, std::nullopt);
    // Copied out because drag refers to the value that the reset below destroys.
    const auto pressed_element = drag.pressed_element;
    const bool moved = drag.moved;
    stage.drag.reset();
    stage.guides.clear();
    changed();
    // Only a double click sets pressed_element, so this is its second press released without
    // dragging. The element must still be in both the map and the session, since its corners and
    // its blocks are read below.
    if (!moved && pressed_element && map != nullptr && map->element(*pressed_element) != nullptr &&
        session.slide_element(*pressed_element) != nullptr) {
      const std::uint64_t only[] = {*pressed_element};
      select_ids(studio, editor, only);
      studio_mut->set_changed();
      // A picture or live source crops; anything else is edited as text.
      const auto* clicked = session.slide_element(*pressed_element);
      if (editing && clicked != nullptr && tsr_model::framing::frames(clicked->kind)) {
        stage.crop_requested = true;
        return;
      }
      stage.focused = false;
      // A heading or paragraph is edited in place over the slide; anything
      // else is edited in the text at the element.
      std::optional<ecs::Entity> text_view;
      const std::size_t index = session.slide_element(*pressed_element)->blocks.start;
      // The block found at the element's start must carry the element's own id; otherwise the
      // index points at something else and no editor is opened over the slide. Shift and option
      // also skip the in-place editor.
      if (!in.shift && !in.option && index < editor.blocks().size() &&
          editor.blocks()[index].id == *pressed_element) {
        const auto frame = map->element(*pressed_element)->corners();
        std::array<tessarine::editor::stage_text::Point, 4> corners{};
        for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = {frame[i].x, frame[i].y};
        const tsr_blocks::Block source = editor.blocks()[index];
        text_view = tessarine::editor::stage_text::begin(
            world, *entity, source, corners, {area->min.x, area->min.y, area->max.x, area->max.y},
            {slide_rect->min.x, slide_rect->min.y, slide_rect->max.x, slide_rect->max.y});
      }
      if (text_view) {
        stage.text_view = text_view;
        world.init_resource<ui::InputFocus>().clear();
      }
      // Either way the keyboard is the block editor's, not the stage's.
      session.editor_focus = true;
    }
    return;
  }

  if (stage.marquee) {
    if (escape) {
      stage.marquee.reset();
      changed();
      return;
    }
    if (in.pressed) {
      if (stage.marquee->current != at) {
        stage.marquee->current = at;
        changed();
      }
      return;
    }
    const Marquee done = *stage.marquee;
    // Taken out before the selection changes. It holds what was selected when a shift marquee
    // began, and is empty for a plain one.
    std::vector<std::uint64_t> base = std::move(state->marquee_base);
    stage.marquee.reset();
    changed();
    if (map == nullptr) return;
    const Vec2 start{done.start.x, done.start.y};
    // A marquee that hardly moved is treated as a click on empty stage: base goes through as it
    // is, which clears a plain selection and keeps a shift one. Otherwise locked elements are
    // skipped, and ids already in base are not added twice.
    if (travelled(start, point, scale)) {
      for (const std::uint64_t id : in_marquee(map->elements, start, point)) {
        if (tsr_model::arrange::is_locked(session.props, id)) continue;
        if (std::find(base.begin(), base.end(), id) == base.end()) base.push_back(id);
      }
    }
    select_ids(studio, editor, base);
    studio_mut->set_changed();
    return;
  }

  if (map == nullptr || !usable) {
    stage_cursor(world, std::nullopt);
    return;
  }
  const bool editable = playback != nullptr && shows_overflow(*playback, chrome, false);
  // Presses beside the slide count only while content overflowing it is shown.
  const bool slide_ok = on_slide || editable;
  const auto selected = session.selected();
  std::optional<Grab> grab;
  // Handles are looked up before elements, and a grab is acted on first below, so a handle lying
  // over another element still works.
  if (editing) {
    if (const auto box = selection_box(session, *map, selected)) grab = grab_at(box->frame, point, scale);
  }
  const tsr_deck::ElementMap* hit_entry = nullptr;
  std::optional<std::uint64_t> member;
  const bool previewing = playback != nullptr && playback->transition;
  if (slide_ok && !previewing) {
    hit_entry = hit(*map, session, point.x, point.y);
    if (hit_entry != nullptr) member = session.stage_hit_member(hit_entry->id);
    // An element that maps to no selectable member counts as empty stage, so a press on it can
    // begin a marquee.
    if (!member) hit_entry = nullptr;
  }
  const bool guides_shown = chrome == nullptr || chrome->guides;
  if (!in.press) {
    // Hovering shows what a press would grab.
    std::optional<std::string_view> shape;
    if (!in.pressed) {
      if (grab) {
        shape = grab->cursor(false);
      } else if (editing && member &&
                 std::find(selected.begin(), selected.end(), *member) != selected.end()) {
        shape = Grab::move().cursor(false);
      }
    }
    stage_cursor(world, shape);
    return;
  }
  if (grab) {
    // The button can go down and up within one frame, which gives a press with pressed already
    // false. A drag begun then would have no release to wait for.
    if (in.pressed) {
      stage.drag = begin_drag(session, *map, selected, point, *grab, guides_shown);
      changed();
    }
    return;
  }
  if (hit_entry != nullptr) {
    const std::uint64_t e = hit_entry->id;
    const std::uint64_t m = *member;
    const double now = seconds(ZoomClock::now(world));
    // Double clicks are matched on the element hit, while selection uses the member it stands for,
    // so two different elements of one group do not make a double click.
    const bool twice = is_double_click(state->last_click, e, now, cursor);
    const auto slide_ids = session.slide_elements();
    if (in.shift) {
      // A shift click is not remembered as the first half of a double click. One that quickly
      // follows a plain click on the same element does nothing, so the element just selected is
      // not dropped again.
      state->last_click.reset();
      if (twice) return;
      const auto group = tsr_model::groups::expand(session.props, session.layer_members(),
                                                   std::span<const std::uint64_t>(&m, 1));
      std::vector<std::uint64_t> next = selected;
      // The group is toggled as a whole: if the clicked member was selected, all its ids are
      // removed, otherwise those missing are appended.
      const bool was = std::find(selected.begin(), selected.end(), m) != selected.end();
      if (was) {
        std::erase_if(next, [&](std::uint64_t id) {
          return std::find(group.begin(), group.end(), id) != group.end();
        });
      } else {
        for (const std::uint64_t id : group)
          if (std::find(next.begin(), next.end(), id) == next.end()) next.push_back(id);
      }
      select_ids(studio, editor, next);
      studio_mut->set_changed();
      return;
    }
    state->last_click = Click{e, now, cursor};
    // A press on something already selected leaves the selection alone, so that several elements
    // can be dragged together.
    if (std::find(selected.begin(), selected.end(), m) == selected.end()) {
      const std::uint64_t only[] = {m};
      select_ids(studio, editor, only);
      studio_mut->set_changed();
    }
    if (editing && in.pressed) {
      // The selection is read again because select_ids may just have changed it, and the copy
      // taken earlier would drag the old elements.
      stage.drag = begin_drag(session, *map, session.selected(), point, Grab::move(), guides_shown);
      // Whether the second press edits or drags is not known yet. The element is noted here, and
      // the release opens it if the pointer has not moved.
      if (stage.drag && twice) stage.drag->pressed_element = e;
      changed();
    } else if (twice) {
      session.editor_focus = true;
      stage.focused = false;
      changed();
    }
    return;
  }
  if (!slide_ok || previewing) return;
  if (in.pressed) {
    stage.marquee = Marquee{at, at};
    // With shift the present selection is kept as the base that the marquee adds to; without it
    // the marquee starts from nothing.
    state->marquee_base = in.shift ? selected : std::vector<std::uint64_t>{};
    changed();
  } else if (!in.shift) {
    select_ids(studio, editor, {});
    studio_mut->set_changed();
  }
}

}  // namespace tessarine::stage
