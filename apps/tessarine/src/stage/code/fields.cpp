// The two text fields over the code on the slide: the label field, typing a
// code label's text in place and writing it back as an inspector edit, and
// the replace field, typing what the selected code was in earlier steps.
#include <algorithm>
#include <string>

#include "tessarine/code_steps.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage/code.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_model/walkthrough/editing.hpp"
#include "tsr_model/walkthrough/read.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"

namespace tessarine::stage::code {

namespace cm = tsr_deck::code_motion;
namespace wt = tsr_model::walkthrough;
namespace tokens = tsr_design::tokens;
namespace doc = tsr_document_session::document;
using tsr_design::form::spec::FormEdit;
using tsr_model::props::PropValue;

namespace {

// Presses seen since the owning system last read its queue. Both flags can be set in one run, and
// both field systems then let Escape win.
struct Keys {
  bool enter = false;
  bool escape = false;
};

// Each field system calls this before its early returns, so its cursor moves on even while no
// field is open. Otherwise an Enter pressed earlier could close a field as soon as it opened.
// Without a keyboard queue both flags stay false.
Keys read_keys(ecs::World& world, ecs::MessageCursor<window::KeyboardInput>& cursor) {
  Keys keys;
  if (auto* queue = world.messages<window::KeyboardInput>())
    cursor.read(*queue, [&](const window::KeyboardInput& k) {
      // Releases are skipped, so one keystroke counts once.
      if (k.state != window::ButtonState::Pressed) return;
      if (k.key_code == window::KeyCode::Enter || k.key_code == window::KeyCode::NumpadEnter) keys.enter = true;
      if (k.key_code == window::KeyCode::Escape) keys.escape = true;
    });
  return keys;
}

// Gives the slide only when exactly one exists. With none or with several there is no clear parent
// for a field, so the result is empty.
std::optional<ecs::Entity> preview_slide(ecs::World& world) {
  std::optional<ecs::Entity> found;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<engine::PreviewSlide>>()) {
    if (found) return std::nullopt;
    found = e;
  }
  return found;
}

// The engine's map of the current slide while the code layers are drawn
// still: converted, not playing, no 3D view.
const tsr_deck::SlideMap* layers_map(ecs::World& world) {
  const auto* engine = world.get_resource<engine::Engine>();
  const auto* playback = world.get_resource<preview::Playback>();
  const auto* view = world.get_resource<preview3d::View3d>();
  // A missing View3d counts as "no 3D view", while a missing Engine or Playback means there is no
  // map.
  if (engine == nullptr || !engine->current_slide || playback == nullptr || playback->playing ||
      (view != nullptr && view->shown))
    return nullptr;
  // The pointer leads into the Engine resource, so it is only good while current_slide is left
  // alone. Fetch it again on each run rather than storing it.
  return &engine->current_slide->second;
}

bool holds_focus(ecs::World& world, ecs::Entity e) {
  const auto* focus = world.get_resource<ui::InputFocus>();
  return focus != nullptr && focus->get() == e;
}

// Clears the focus only if this field still holds it. When the user has already focused something
// else, closing the field must not take that focus away.
void drop_focus(ecs::World& world, ecs::Entity e) {
  if (holds_focus(world, e)) world.resource_mut<ui::InputFocus>()->get().clear();
}

// Focuses the field and selects its whole text, so the first typed character replaces it. For
// "total" the anchor is 0 and the cursor 5.
void focus_all(ecs::World& world, ecs::Entity e) {
  world.init_resource<ui::InputFocus>().set(e);
  if (auto text = world.get_mut<ui::EditableText>(e)) {
    auto& t = text->get();
    t.anchor = 0;
    t.cursor = static_cast<std::uint32_t>(t.text.size());
  }
}

// Returns a copy, which stays valid after the field is despawned. An entity without EditableText
// gives the same empty string as an emptied field.
std::string text_of(ecs::World& world, ecs::Entity e) {
  const auto* text = world.get<ui::EditableText>(e);
  return text != nullptr ? text->text : std::string();
}

// The inspector's own field for the mark's text: its edit handling reads
// the binding the key carries, so a bare "el.mark.{id}.text" would be
// dropped there.
FormEdit label_edit(std::uint64_t mark, std::string text) {
  using tsr_inspector_ui::bindings::Binding;
  FormEdit edit;
  edit.key = Binding(Binding::CodeMark{mark, "text"}).field();
  edit.value = PropValue::text(std::move(text));
  return edit;
}

// The label's box as drawn at the current state, in slide units that callers scale themselves.
// Empty when another element is shown or when the mark has no box handle at this state.
std::optional<Rect> label_rect(const state::Studio& studio, const preview::Playback& playback,
                               const tsr_deck::SlideMap& map, std::uint64_t element, std::uint64_t mark) {
  const auto on = shown(studio, playback, map);
  if (!on || on->target.element != element) return std::nullopt;
  for (const auto& handle : cm::handles_at(*on->layers, on->state))
    if (const auto* box = std::get_if<cm::BoxHandle>(&handle.kind); box && handle.mark == mark) return box->current;
  return std::nullopt;
}

// Puts the field over a label rect given in slide units. It runs on each pass while the label
// field is open, so it has to be cheap when nothing moved.
void place(ecs::World& world, ecs::Entity e, const Rect& r, float s) {
  auto node = world.get_mut<ui::Node>(e);
  if (!node) return;
  const ui::Val left = ui::Val::px(s * r[0] - 6), top = ui::Val::px(s * r[1] - 4);
  // The field reaches 6 px past the label on the left and right and 4 px above and below, with a
  // minimum size. At scale 2 a label 50 by 10 gives max(112, 120) = 120 wide and max(28, 24) = 28
  // high.
  const ui::Val width = ui::Val::px(std::max(s * r[2] + 12, 120.0F));
  const ui::Val height = ui::Val::px(std::max(s * r[3] + 8, 24.0F));
  const auto& now = node->read();
  // Compares through read() and returns before get(), so an unmoved field is not marked as changed
  // on every run.
  if (now.left == left && now.top == top && now.width == width && now.height == height) return;
  auto& n = node->get();
  n.left = left;
  n.top = top;
  n.width = width;
  n.height = height;
}

// Builds what both fields share. The caller's node brings size, padding and position, while the
// position type, border, overflow and alignment are overwritten here.
ecs::Entity spawn_field(ecs::World& world, ecs::Entity parent, ui::Node node, float radius, std::string text,
                        ui::TextFont font, std::string_view tooltip) {
  node.position_type = ui::PositionType::Absolute;
  node.border = ui::UiRect::all(ui::Val::px(1.5F));
  node.overflow = ui::Overflow::clip();
  node.align_items = ui::Align::Center;
  const auto* theme = world.get_resource<tokens::Theme>();
  const bool dark = theme != nullptr && theme->is_dark();
  const ecs::Entity e = world.spawn(std::move(node), ui::BorderRadius::px(radius), tokens::Bg{5},
                                    tokens::BorderTok{19}, tokens::ShadowTok{5}, ui::ZIndex{20},
                                    tsr_design::tooltip::Tooltip::new_(tooltip));
  world.set_parent(e, parent);
  const std::string shown = text;
  // The text components must be inserted first, because the line break setting that follows
  // dereferences TextLayout without a check.
  tokens::text(shown, std::move(font), tokens::tok(14, dark)).insert_into(world, e);
  (*world.get_mut<ui::TextLayout>(e))->linebreak = ui::LineBreak::NoWrap;
  world.insert(e, tokens::Fg{14});
  ui::EditableText editable;
  editable.text = std::move(text);
  world.insert(e, std::move(editable));
  return e;
}

}  // namespace

// session.code_label is the request and the LabelField entity is the open widget. Each run either
// looks after an open field or tries to open one for a pending request, never both, so moving from
// one label to another takes two runs.
void label_field(ecs::World& world, ecs::Local<LabelFieldMemory> memory) {
  const Keys keys = read_keys(world, memory->keys);
  const auto entity = doc::active_document_entity(world);
  if (!entity) return;
  auto studio_mut = world.get_mut<state::Studio>(*entity);
  if (!studio_mut) return;
  // Looking at the session on every run must not mark Studio as changed. The places below that
  // reset code_label therefore call set_changed themselves.
  state::Studio& studio = studio_mut->bypass_change_detection();
  auto& session = studio.session();
  const auto* playback = world.get_resource<preview::Playback>();
  const auto* stage = world.get_resource<Stage>();
  const float s = stage != nullptr ? std::max(stage->scale, 0.001F) : Stage{}.scale;
  const auto* map = layers_map(world);

  // The field is copied out and the loop left before any work is done, since the code below may
  // despawn the entity.
  std::optional<std::pair<ecs::Entity, LabelField>> open;
  for (const auto& [e, field] : world.query<ecs::Entity, const LabelField>()) {
    open = std::pair{e, field};
    break;
  }
  if (open) {
    auto& [e, field] = *open;
    const bool focused_now = holds_focus(world, e);
    // False once the request was reset or names another mark. The field then closes.
    const bool asked = session.code_label == std::pair{field.element, field.mark};
    // The field stays open while no key ended it, the request still names it, and it has focus or
    // was never given any. Without that last case a new field would close on its first run, before
    // it was focused.
    if (!keys.escape && !keys.enter && (focused_now || !field.focused) && asked) {
      if (!field.focused) {
        focus_all(world, e);
        (*world.get_mut<LabelField>(e))->focused = true;
      }
      // Keeps the field over the label as the scale or layout changes. With no still code layers
      // it stays where it was.
      if (map != nullptr && playback != nullptr)
        if (const auto r = label_rect(studio, *playback, *map, field.element, field.mark)) place(world, e, *r, s);
      return;
    }
    std::string text = text_of(world, e);
    // Enter, lost focus and a withdrawn request all keep the typed text; only Escape drops it.
    // Unchanged text sends no edit, so opening and closing a label leaves the document alone.
    if (!keys.escape && text != field.text && world.messages<FormEdit>())
      world.write_message(label_edit(field.mark, std::move(text)));
    drop_focus(world, e);
    world.despawn(e);
    // A request that already names another label is left in place, and a later run opens its
    // field.
    if (asked) {
      session.code_label.reset();
      studio_mut->set_changed();
    }
    return;
  }
  if (!session.code_label) return;
  const auto [element, mark] = *session.code_label;
  const auto clear = [&] {
    session.code_label.reset();
    studio_mut->set_changed();
  };
  // A request is dropped when its element is no longer the current code or its mark is gone.
  // Otherwise it would stay pending with nothing to open on.
  const auto target = code_steps::current(session);
  if (!target || target->element != element) return clear();
  const auto w = wt::of(session.props, element, target->text);
  const auto found = std::ranges::find(w.marks, mark, &wt::Mark::id);
  if (found == w.marks.end()) return clear();
  const auto preview = preview_slide(world);
  std::optional<Rect> r;
  if (map != nullptr && playback != nullptr) r = label_rect(studio, *playback, *map, element, mark);
  // The label may not be drawn yet, for instance while the slide is still being converted. Up to
  // 30 runs wait and ask for a redraw so that another run follows; the 31st gives up and drops the
  // request.
  if (!r || !preview) {
    if (++memory->frames > 30) {
      memory->frames = 0;
      return clear();
    }
    if (world.messages<ecs::RequestRedraw>()) world.write_message(ecs::RequestRedraw{});
    return;
  }
  // The next request gets the full wait again.
  memory->frames = 0;
  ui::Node node;
  node.padding = ui::UiRect{ui::Val::px(6), ui::Val::px(6), ui::Val::px(2), ui::Val::px(2)};
  const ecs::Entity e = spawn_field(world, *preview, std::move(node), 5, found->text, tokens::ty::body(),
                                    "Label text \u00b7 Enter keeps it, Escape leaves it as it was");
  // Keeps the starting text for the comparison on closing. The false flag makes the next run focus
  // the field, which is why a redraw is requested below.
  world.insert(e, LabelField{element, mark, found->text, false});
  place(world, e, *r, s);
  if (world.messages<ecs::RequestRedraw>()) world.write_message(ecs::RequestRedraw{});
}

// session.code_replace holds an element and an optional text. An empty optional means the user
// still has to type; a filled one is the answer. This system opens a field for the first state and
// moves it to the second on Enter.
void replace_field(ecs::World& world, ecs::Local<ReplaceFieldMemory> memory) {
  const Keys keys = read_keys(world, memory->keys);
  const auto entity = doc::active_document_entity(world);
  if (!entity) return;
  auto studio_mut = world.get_mut<state::Studio>(*entity);
  const auto* document = world.get<doc::EditorDocument>(*entity);
  if (!studio_mut || document == nullptr) return;
  state::Studio& studio = studio_mut->bypass_change_detection();
  auto& session = studio.session();
  const auto awaiting = [&](std::uint64_t element) {
    return session.code_replace && session.code_replace->first == element && !session.code_replace->second;
  };

  std::optional<std::pair<ecs::Entity, ReplaceField>> open;
  for (const auto& [e, field] : world.query<ecs::Entity, const ReplaceField>()) {
    open = std::pair{e, field};
    break;
  }
  if (open) {
    auto& [e, field] = *open;
    const bool focused_now = holds_focus(world, e);
    // Losing focus cancels here, unlike in the label field, where it keeps the text. The request
    // is reset only while it still waits, so an answer already given survives.
    if (keys.escape || (field.focused && !focused_now)) {
      if (awaiting(field.element)) {
        session.code_replace.reset();
        studio_mut->set_changed();
      }
    } else if (awaiting(field.element)) {
      if (!keys.enter) {
        if (!field.focused) {
          focus_all(world, e);
          (*world.get_mut<ReplaceField>(e))->focused = true;
        }
        return;
      }
      // The text is stored before the command is written, so it is in the session when the command
      // is handled. An emptied field stores an empty string, which still counts as an answer.
      session.code_replace = std::pair{field.element, std::optional<std::string>(text_of(world, e))};
      studio_mut->set_changed();
      world.write_message(tsr_app_commands::command::Command::Walkthrough(CodeCommand::Kind::ReplaceEarlier));
    }
    // Also reached when the request no longer waits for this element; the field then closes
    // without sending anything.
    drop_focus(world, e);
    world.despawn(e);
    return;
  }
  const auto target = code_steps::current(session);
  if (!target || !awaiting(target->element)) return;
  const auto preview = preview_slide(world);
  // The request stays set, so a later run can still open the field.
  if (!preview) return;
  const auto* stage = world.get_resource<Stage>();
  const float s = stage != nullptr ? std::max(stage->scale, 0.001F) : Stage{}.scale;
  // Fallback position in slide units. The places tried are below the selection if it is on this
  // step, then the element's top left, then this point.
  Vec2 at{80, 80};
  const auto* map = layers_map(world);
  const auto* playback = world.get_resource<preview::Playback>();
  bool placed = false;
  if (map != nullptr && playback != nullptr)
    if (const auto on = shown(studio, *playback, *map); on && on->target.element == target->element)
      if (const auto bounds = selection_bounds(studio, document->editor, *on->layers, on->state);
          bounds && bounds->second) {
        // Leaves 8 slide units under the selection: a top of 100 and a height of 20 give 128.
        at = {bounds->first[0], bounds->first[1] + bounds->first[3] + 8};
        placed = true;
      }
  if (!placed && map != nullptr)
    if (const auto* element = map->element(target->element)) {
      const auto corners = element->corners();
      at = {corners[0].x, corners[0].y};
      // Takes the smallest x and y over the corners, so a turned element still yields the top left
      // of its extent.
      for (const auto& c : corners) at = {std::min(at.x, c.x), std::min(at.y, c.y)};
    }
  ui::Node node;
  node.left = ui::Val::px(std::max(s * at.x, 4.0F));
  node.top = ui::Val::px(std::max(s * at.y, 4.0F));
  node.width = ui::Val::px(260);
  node.height = ui::Val::px(28);
  node.padding = ui::UiRect{ui::Val::px(8), ui::Val::px(8), ui::Val::px(2), ui::Val::px(2)};
  const ecs::Entity e =
      spawn_field(world, *preview, std::move(node), 6, std::string(wt::placeholder(target->language)),
                  tokens::ty::mono(), "What the selected code was in the earlier steps \u00b7 Enter replaces, Escape cancels");
  world.insert(e, ReplaceField{target->element, false});
  if (world.messages<ecs::RequestRedraw>()) world.write_message(ecs::RequestRedraw{});
}

// Closes label fields from outside the system: commit keeps changed text as Enter does, and false
// discards it as Escape does.
void finish_label(ecs::World& world, bool commit) {
  std::vector<std::tuple<ecs::Entity, LabelField, std::string>> fields;
  // Fields are gathered first, because the later passes read from, write to and despawn in the
  // world, which must not happen inside the query.
  for (const auto& [e, field] : world.query<ecs::Entity, const LabelField>()) fields.emplace_back(e, field, "");
  for (auto& [e, field, text] : fields) text = text_of(world, e);
  for (auto& [e, field, text] : fields) {
    if (commit && text != field.text && world.messages<FormEdit>())
      world.write_message(label_edit(field.mark, std::move(text)));
    drop_focus(world, e);
    if (world.is_alive(e)) world.despawn(e);
  }
  // Checks through read() first, so Studio is marked as changed only when a request is really
  // cleared.
  if (const auto entity = doc::active_document_entity(world))
    if (auto studio = world.get_mut<state::Studio>(*entity); studio && studio->read()->code_label)
      studio->get()->code_label.reset();
}

}  // namespace tessarine::stage::code
