// The key picker: starting it from PickKeyColor, the click on the media,
// the sample request and its answer, and the preview without effects.
#include "tessarine/stage/key_picker.hpp"

#include <algorithm>
#include <cstdio>

#include "deck_model/deck.hpp"
#include "deck_model/layer.hpp"
#include "deck_runtime/media_sample.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/effects.hpp"
#include "ui/focus.hpp"
#include "window/input.hpp"

namespace tessarine::stage::key_picker {

namespace {

namespace doc = tsr_document_session::document;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;
using tsr_model::props::PropValue;

// Both the type check in aligned() and the final write of the key go through this target, so the
// effect that was checked is the one changed.
tsr_model::props::Target item_of(const Mode& mode) {
  return tsr_model::effects::item_target(tsr_model::props::Owner::element(mode.element), mode.item);
}

bool playing_video(const deck_model::Layer& layer) {
  const auto* source = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value);
  return source != nullptr && std::holds_alternative<deck_model::SourceRef::Video>(source->source.value);
}

}  // namespace

bool supports(const tsr_model::deck::ElementKind& kind) {
  using K = tsr_model::deck::ElementKind;
  return kind.tag == K::Image || (kind.tag == K::Media && kind.media == tsr_blocks::MediaKind::Video);
}

// A pick holds only while session, slide, revision and selected element are those it started with,
// and the item is still a delta_keyer. Any new derived revision therefore ends it. handle()
// applies this test before storing a new mode and again on each run while one is active.
bool aligned(const Mode& mode, const state::Studio& studio) {
  const auto& session = *studio.operator->();
  const auto* slide = session.current_slide();
  const auto* element = session.current_element();
  if (session.id.value != mode.session || slide == nullptr || slide->key != mode.slide ||
      session.derived_revision != mode.revision || element == nullptr || element->id != mode.element ||
      !supports(element->kind))
    return false;
  const auto type = session.props.get(item_of(mode), "type");
  return type && type->as_str() == std::optional<std::string_view>("delta_keyer");
}

// Only records the click; handle() later turns it into a sample request. The cursor override is
// released as soon as the point leaves the element or the element is not on the map.
void pointer(Mode& mode, bool press, const tsr_deck::SlideMap* map, tsr_design::tooltip::CursorOverride& cursor,
             deck_model::Vec2 point) {
  const auto* entry = map != nullptr ? map->element(mode.element) : nullptr;
  if (entry == nullptr || !entry->contains(point.x, point.y)) {
    cursor.release("screen-colour");
    return;
  }
  cursor.hold("screen-colour", "crosshair");
  // The flat stage: the pointer's slide point is the click's.
  if (press && !mode.reply) mode.click = point;
}

// With the effects cleared, the media shows its own colours, including the area a key would have
// removed.
void preview(deck_model::Slide& slide, const Mode& mode) {
  if (auto* layer = slide.find_layer_mut(mode.layer)) layer->effects.clear();
}

std::string key_text(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Seven characters and the terminator fill the buffer exactly: (0, 177, 64) becomes #00B140.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", r, g, b);
  return buf;
}

namespace {

// Resetting the mode also drops its waiting click and reply. References into the mode are dead
// afterwards, so callers must read what they need first.
void end(Stage& stage, tsr_design::tooltip::CursorOverride& cursor) {
  stage.key_picker.reset();
  cursor.release("screen-colour");
}

}  // namespace

// Works in three steps whose order matters: end a pick that no longer holds, then advance the
// remaining one from click to request to answer, then start picks from new commands. A started
// pick is thus first checked and advanced on the next run.
void handle(ecs::World& world, ecs::Local<HandleState> state) {
  std::vector<Command> commands;
  // Commands are read before the early returns, so those arriving without a stage or document are
  // consumed and do not start a pick later.
  if (auto* queue = world.messages<Command>())
    state->cursor.read(*queue, [&](const Command& c) {
      if (c.kind() == Kind::PickKeyColor) commands.push_back(c);
    });
  auto stage_mut = world.resource_mut<Stage>();
  const auto entity = doc::active_document_entity(world);
  if (!stage_mut || !entity) return;
  if (commands.empty() && !stage_mut->read().key_picker) return;
  auto studio_mut = world.get_mut<state::Studio>(*entity);
  if (!studio_mut) return;
  // Polling a waiting reply should not count as a change, so detection is bypassed here and
  // changes are flagged at the end if touched was set.
  Stage& stage = stage_mut->bypass_change_detection();
  state::Studio& studio = studio_mut->bypass_change_detection();
  auto& session = studio.session();
  auto& cursor = world.init_resource<tsr_design::tooltip::CursorOverride>();
  const auto* engine = world.get_resource<engine::Engine>();
  const auto* chrome = world.get_resource<layout::Chrome>();
  const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>();
  const auto* focus = world.get_resource<ui::InputFocus>();
  const auto* playback = world.get_resource<preview::Playback>();
  const auto* samples = world.get_resource<deck_runtime::media_sample::MediaSamples>();
  const bool editing = playback != nullptr && playback->is_editing();
  const bool blocked = world.contains_resource<engine::Presenting>() ||
                       (chrome != nullptr && engine::sheet_open(*chrome)) ||
                       stage.crop || stage.mask || stage.text_view;
  // The reply is polled only when this function runs, so more frames are requested while one is
  // pending.
  const auto wake = [&] {
    if (auto* w = world.get_resource<tsr_design::wake::Wake>()) w->frames(2);
  };
  bool touched = false;

  if (stage.key_picker) {
    const Mode& mode = *stage.key_picker;
    // An open popover or a focused input has first claim on Escape, and the pick then stays
    // active.
    const bool escape = [&] {
      const auto* keys = world.get_resource<window::KeyCodeInput>();
      return keys != nullptr && keys->just_pressed(window::KeyCode::Escape) &&
             !(popovers != nullptr && popovers->is_open()) && !(focus != nullptr && focus->get().has_value());
    }();
    const bool hidden = chrome != nullptr && !chrome->preview;
    if (escape) {
      end(stage, cursor);
      session.set_status("Screen colour pick cancelled", false);
      touched = true;
    } else if (mode.cancel || !aligned(mode, studio) || session.editor_focus || blocked || hidden || !editing) {
      end(stage, cursor);
      touched = true;
    }
  }
  // Tested again because the block above may just have ended the pick.
  if (stage.key_picker) {
    Mode& mode = *stage.key_picker;
    if (mode.click) {
      const deck_model::Vec2 at = *mode.click;
      // Clearing the click before requesting makes one press yield at most one request. If no
      // request can be made, the mode stays ready for another click.
      mode.click.reset();
      touched = true;
      if (samples != nullptr && engine != nullptr && engine->current_slide)
        mode.reply = std::make_shared<ecs::Receiver<Sample>>(
            samples->request(engine->current_slide->first.id, mode.layer, at.x, at.y));
      wake();
    } else if (mode.reply) {
      auto got = mode.reply->try_recv();
      // Empty means the answer is still on its way. A closed channel or an answer without a pixel
      // drops the reply but keeps the mode, so the user can click again.
      if (got.state == ecs::RecvState::Empty) {
        wake();
      } else if (got.state == ecs::RecvState::Closed || !got.value || !*got.value) {
        mode.reply.reset();
        session.set_status("No media pixel there. Try a visible green area.", true);
        touched = true;
      } else {
        const auto [r, g, b] = **got.value;
        mode.reply.reset();
        touched = true;
        // Green must be strictly the largest channel: (90, 200, 90) is accepted, while (120, 120,
        // 40) is refused and the pick continues.
        if (std::max(r, b) >= g) {
          session.set_status("Click a green area of the media", true);
        } else {
          session.set_status("Picked the screen colour", false);
          // Must come before end(), which destroys the mode that item_of reads.
          session.set_prop(item_of(mode), "key", PropValue::text(key_text(r, g, b)));
          end(stage, cursor);
        }
      }
    }
  }

  for (const auto& c : commands) {
    if (blocked) break;
    const auto* p = c.get<tsr_app_commands::command::payload::PickKeyColor>();
    // Skips commands for a session or element that is no longer current, and those arriving in the
    // middle of a drag.
    if (p == nullptr || p->session != session.id || session.element != p->element || stage.drag ||
        stage.guide_drag)
      continue;
    touched = true;
    if (!editing) {
      session.set_status("Stop slide playback to pick a screen colour", true);
      continue;
    }
    const tsr_deck::SlideMap* map = engine != nullptr ? engine->fresh_map(studio) : nullptr;
    const auto* entry = map != nullptr ? map->element(p->element) : nullptr;
    if (entry == nullptr) continue;
    std::optional<deck_model::LayerId> layer;
    // An element can have several layers; the first image or video layer is the one sampled.
    if (engine->current_slide)
      for (const auto& id : entry->layers()) {
        const auto* l = engine->current_slide->first.find_layer(id);
        if (l != nullptr && (std::holds_alternative<deck_model::LayerKind::Image>(l->kind.value) || playing_video(*l))) {
          layer = id;
          break;
        }
      }
    if (!layer) {
      session.set_status("The selected media is unavailable", true);
      continue;
    }
    Mode mode;
    mode.session = p->session.value;
    mode.slide = map->slide;
    mode.revision = session.derived_revision;
    mode.element = p->element;
    mode.item = p->item;
    mode.layer = *layer;
    // Checked before the mode is stored, so a request for an unsuitable item leaves a running pick
    // untouched.
    if (!aligned(mode, studio)) continue;
    stage.key_picker = std::move(mode);
    // A hidden preview would end the pick on the next run, so it is opened here.
    if (auto chrome_mut = world.resource_mut<layout::Chrome>(); chrome_mut && !chrome_mut->read().preview)
      (*chrome_mut)->preview = true;
    stage.focused = true;
    // Editor focus would likewise end the pick, and a focused input would keep Escape from
    // cancelling it.
    session.editor_focus = false;
    if (auto input = world.resource_mut<ui::InputFocus>(); input && input->read().get()) (*input)->clear();
    session.set_status("Click the green screen on the stage \u00b7 Esc cancels", false);
  }
  if (touched) {
    studio_mut->set_changed();
    stage_mut->set_changed();
  }
}

}  // namespace tessarine::stage::key_picker
