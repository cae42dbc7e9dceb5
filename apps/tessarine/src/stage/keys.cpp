// The stage's keys while it holds the keyboard: arrows nudge the
// selection, Tab walks the slide's elements, Delete and Backspace remove the
// unlocked selected ones, Ctrl+A selects all, Escape deselects and Return
// hands the keyboard to the editor.
#include <algorithm>

#include "deck_runtime/keyboard.hpp"
#include "tessarine/actions.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/code.hpp"
#include "tessarine/stage/keys.hpp"
#include "tessarine/stage/pointer.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/groups.hpp"
#include "ui/focus.hpp"
#include "window/input.hpp"

namespace tessarine::stage {

namespace {

namespace doc = tsr_document_session::document;
using window::KeyCode;

// Collects the key-down events that arrived since this cursor last read, held-key repeats
// included; releases are read past and dropped. The result is a copy, so callers can change the
// world while looping over it.
std::vector<window::KeyboardInput> presses(ecs::World& world,
                                           ecs::MessageCursor<window::KeyboardInput>& cursor) {
  std::vector<window::KeyboardInput> out;
  if (auto* queue = world.messages<window::KeyboardInput>()) {
    cursor.read(*queue, [&](const window::KeyboardInput& k) {
      if (k.state == window::ButtonState::Pressed) out.push_back(k);
    });
  }
  return out;
}

// True when either key of a left/right pair is down. A null input resource counts as nothing held,
// so callers can pass the lookup result unchecked.
bool held(const window::KeyCodeInput* keys, KeyCode a, KeyCode b) {
  return keys != nullptr && (keys->pressed(a) || keys->pressed(b));
}

// True while some UI entity holds input focus. keys() and nudge() both stand down then, so that
// typing does not also edit the slide.
bool text_focused(ecs::World& world) {
  const auto* focus = world.get_resource<ui::InputFocus>();
  return focus != nullptr && focus->get().has_value();
}

}  // namespace

bool cmd(const window::KeyCodeInput& keys) {
  return held(&keys, KeyCode::ControlLeft, KeyCode::ControlRight);
}

// Runs the stage's key bindings over this run's presses. The events are read before any early
// return, so presses made while the stage is inactive are consumed here and do not replay once it
// becomes active again.
void keys(ecs::World& world, ecs::Local<KeysState> state) {
  const auto events = presses(world, state->cursor);
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  const bool popover = popovers != nullptr && popovers->blocks_input_except("code-animations");
  // The previous run's popover state also mutes this run: a popover that closed just before a key
  // event is handled would otherwise let the same Escape deselect on the stage. The flag is stored
  // before the returns below, so it stays current on runs without key presses.
  const bool popover_before = state->popover_open;
  state->popover_open = popover;
  auto stage_mut = world.resource_mut<Stage>();
  if (!stage_mut || events.empty()) return;
  const Stage& stage = stage_mut->read();
  const auto* chrome = world.get_resource<layout::Chrome>();
  const auto entity = doc::active_document_entity(world);
  if (!entity) return;
  auto document = world.get_mut<doc::EditorDocument>(*entity);
  auto studio = world.get_mut<state::Studio>(*entity);
  if (!document || !studio) return;
  // Whether the stage should ignore the keyboard: it lacks focus, text or a popover or a sheet has
  // it, a presentation is running, or a pointer gesture or sub-mode such as crop or mask is under
  // way. It is worked out once and holds for the whole batch of events.
  const bool off = !stage.focused || studio->read()->editor_focus || text_focused(world) ||
                   popover || popover_before || (chrome != nullptr && engine::sheet_open(*chrome)) ||
                   world.contains_resource<engine::Presenting>() || stage.drag || stage.marquee ||
                   stage.guide_drag || stage.crop || stage.mask || stage.key_picker ||
                   stage.text_view;
  if (off) return;
  const auto* kb = world.get_resource<window::KeyCodeInput>();
  const bool command = kb != nullptr && cmd(*kb);
  const bool option = held(kb, KeyCode::AltLeft, KeyCode::AltRight);
  const bool shift = held(kb, KeyCode::ShiftLeft, KeyCode::ShiftRight);
  for (const auto& event : events) {
    // Looking at the session must not mark the studio as changed, so change detection is bypassed
    // here. Branches that do alter it go through get() or call set_changed() themselves; a new
    // branch has to do the same.
    auto& session = studio->bypass_change_detection().session();
    // With Ctrl or Alt down, Escape goes straight to deselecting, ahead of step editing and of a
    // waiting code arrow, both of which plain Escape deals with first.
    if ((command || option) && event.key_code == KeyCode::Escape) {
      if (session.element) {
        studio->get().select_nodes({}, false, std::nullopt);
      }
      continue;
    }
    // Needs Ctrl alone; with Shift or Alt added the chord is not taken as select-all.
    if (command && !option && !shift && event.key_code == KeyCode::KeyA) {
      world.write_message(tsr_app_commands::command::Command(
          tsr_app_commands::command::Command::Kind::SelectAll));
      continue;
    }
    // Remaining Ctrl and Alt chords stop here, so Ctrl+Backspace, for example, cannot reach the
    // delete case below.
    if (command || option) continue;
    // Step-editing keys come first; Escape still cancels a waiting arrow
    // before it ends step editing.
    if (!shift && !(event.key_code == KeyCode::Escape && code_steps::connecting(session).first))
      if (const auto action = code::key(studio->read(), event.key_code)) {
        // A key that step editing accepts is used up here and does not reach the switch. Shifted
        // keys skip this test, so Shift+Tab goes on to the element walk.
        world.write_message(tsr_app_commands::command::Command::Walkthrough(*action));
        continue;
      }
    switch (event.key_code) {
      case KeyCode::Delete:
      case KeyCode::Backspace: {
        // Auto-repeat is ignored, so holding the key down deletes once.
        if (event.repeat) break;
        const auto selected = session.selected();
        std::vector<std::uint64_t> deletable;
        for (const std::uint64_t id : selected)
          if (!tsr_model::arrange::is_locked(session.props, id)) deletable.push_back(id);
        // Nothing can go: the status explains why if locked elements are selected, while an empty
        // selection gets no message.
        if (deletable.empty()) {
          if (!selected.empty())
            session.set_status("A locked element is not deleted from the stage (unlock it first)", true);
          studio->set_changed();
          break;
        }
        // With no locked element in the selection, the ordinary delete command does the work. A
        // mixed selection is deleted here by id instead, because the locked part has to stay.
        if (deletable.size() == selected.size()) {
          world.write_message(tsr_app_commands::command::Command(
              tsr_app_commands::command::Command::Kind::DeleteElement));
          break;
        }
        // With three elements selected and one locked, two are deleted and kept is 1, which gives
        // the suffix "(1 locked element kept)".
        const std::size_t kept = selected.size() - deletable.size();
        if (const auto done = actions::delete_elements(world, deletable)) {
          studio->get().session().set_status(done->text + " (" + std::to_string(kept) + " locked " +
                                                 (kept == 1 ? "element" : "elements") + " kept)",
                                             done->error);
        }
        break;
      }
      case KeyCode::Escape:
        // A code arrow waiting for its destination keeps the one it had;
        // the selection stays.
        if (const auto said = code_steps::cancel_connect(session)) {
          session.set_status(said->first, said->second);
          studio->set_changed();
          break;
        }
        if (session.element) studio->get().select_nodes({}, false, std::nullopt);
        break;
      case KeyCode::Tab: {
        // Tab stops are the unlocked elements that the fresh slide map contains. Without a fresh
        // map there are no candidates, and Tab does nothing.
        const auto* engine = world.get_resource<engine::Engine>();
        const auto* map = engine != nullptr ? engine->fresh_map(studio->read()) : nullptr;
        std::vector<std::uint64_t> candidates;
        for (const std::uint64_t id : session.slide_elements()) {
          if (tsr_model::arrange::is_locked(session.props, id)) continue;
          if (map == nullptr || map->element(id) == nullptr) continue;
          candidates.push_back(id);
        }
        if (candidates.empty()) break;
        const auto at = session.element
                            ? std::find(candidates.begin(), candidates.end(), *session.element)
                            : candidates.end();
        // Starting point when the current element is not a candidate, or nothing is selected: Tab
        // takes the first, Shift+Tab the last.
        std::size_t next = shift ? candidates.size() - 1 : 0;
        if (at != candidates.end()) {
          const std::size_t i = static_cast<std::size_t>(at - candidates.begin());
          // Wraps at both ends. Adding the size before subtracting keeps the unsigned index from
          // going below zero: with four candidates, Shift+Tab from 0 gives (0 + 4 - 1) % 4 = 3,
          // and Tab from 3 gives 4 % 4 = 0.
          next = shift ? (i + candidates.size() - 1) % candidates.size() : (i + 1) % candidates.size();
        }
        const std::uint64_t chosen[] = {candidates[next]};
        select_ids(studio->get(), document->get().editor, chosen);
        break;
      }
      case KeyCode::Enter:
      case KeyCode::NumpadEnter:
        // The handover needs a selected element. Either flag set here is enough to turn this
        // handler off on its next run.
        if (session.element) {
          studio->get()->editor_focus = true;
          (*stage_mut)->focused = false;
        }
        break;
      default:
        break;
    }
  }
}

// Moves the selection, or the open crop, by the arrow presses of this run. It keeps its own
// cursor, so it sees the same presses as keys() without taking them from it.
void nudge(ecs::World& world, ecs::Local<NudgeState> state) {
  const auto events = presses(world, state->cursor);
  if (events.empty()) return;
  auto stage_mut = world.resource_mut<Stage>();
  if (!stage_mut) return;
  const Stage& stage = stage_mut->read();
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  const auto* playback = world.get_resource<preview::Playback>();
  // Crop, mask and the key picker are left out of this test on purpose: they are sorted out below,
  // after the distance is known.
  const bool active = stage.focused && !stage.drag && !stage.text_view && !text_focused(world) &&
                      !(popovers != nullptr && popovers->is_open()) &&
                      !world.contains_resource<engine::Presenting>() && playback != nullptr &&
                      playback->is_editing();
  if (!active) return;
  const auto* kb = world.get_resource<window::KeyCodeInput>();
  static const window::KeyCodeInput kNone{};
  const auto& keys = kb != nullptr ? *kb : kNone;
  const float step = held(kb, KeyCode::ShiftLeft, KeyCode::ShiftRight) ? 10.0f : 1.0f;
  float dx = 0, dy = 0;
  for (const auto& event : events) {
    // control_arrow has first say in mapping a press to an arrow. If it gives nothing, the raw key
    // counts, but not while Ctrl is held, so Ctrl with an arrow is no plain nudge.
    auto key = deck_runtime::keyboard::control_arrow(keys, event.key_code);
    if (!key && !cmd(keys)) key = event.key_code;
    if (!key) continue;
    // Presses add up and y grows downwards. With Shift held, two Rights and one Left give dx = 10
    // + 10 - 10 = 10; opposite presses that cancel out end at the zero test below.
    if (*key == KeyCode::ArrowDown) dy += step;
    if (*key == KeyCode::ArrowUp) dy -= step;
    if (*key == KeyCode::ArrowRight) dx += step;
    if (*key == KeyCode::ArrowLeft) dx -= step;
  }
  if (dx == 0 && dy == 0) return;
  // Marked by hand because the crop below is reached through bypass_change_detection().
  stage_mut->set_changed();
  if (stage.crop) {
    stage_mut->bypass_change_detection().crop->nudge(
        held(kb, KeyCode::AltLeft, KeyCode::AltRight), dx, dy);
    return;
  }
  // These modes swallow the arrows, so the element beneath does not move while they are open.
  if (stage.mask || stage.key_picker) return;
  const auto entity = doc::active_document_entity(world);
  if (!entity) return;
  auto studio = world.get_mut<state::Studio>(*entity);
  if (!studio) return;
  auto& session = studio->get().session();
  // move_targets turns the selection into the ids that should move together; locked ones are then
  // dropped, which may leave none.
  std::vector<std::uint64_t> targets;
  for (const std::uint64_t id :
       tsr_model::groups::move_targets(session.props, session.layer_members(), session.selected())) {
    if (!tsr_model::arrange::is_locked(session.props, id)) targets.push_back(id);
  }
  // Shifts one coordinate of the targets by d. Several targets are wrapped in a group coalesced
  // under the property name, while a single one needs no group. A missing coordinate counts as 0;
  // an x of 40 with Shift+Right becomes 50.
  const auto axis = [&](float d, const char* key) {
    if (d == 0 || targets.empty()) return;
    const bool grouped = targets.size() > 1;
    if (grouped) session.props.begin_coalesced_group(key);
    for (const std::uint64_t id : targets) {
      session.set_prop(tsr_model::props::Target::element(id), key,
                       tsr_model::props::PropValue::number(el_num(session, id, key, 0) + d));
    }
    if (grouped) session.props.end_group();
  };
  axis(dx, "x");
  axis(dy, "y");
}

}  // namespace tessarine::stage
