// The composer's picks applied to the session's choices, and Ctrl+Return
// in the prompt, which always submits (the prompt's own handler leaves it
// alone). Return in the account page's code field is that field's own
// observer's (`tsr_agent::settings`), which also yields to an input method.
#include "internal.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/settings.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_design/keyboard.hpp"
#include "ui/focus.hpp"

namespace tessarine::agent::panel::native {

namespace {

namespace spec = tsr_design::form::spec;
using tsr_agent::Action;
using Effort = tsr_cloud_client::Effort;
// Applies picks made in the composer to the active session and submits the prompt on Ctrl+Return.
// edits copies the waiting form edits out of the queue, and apply_edit tries each on copies of the
// selection and the preferences. Only a pick that changed something is written back, with the
// preferences saved just when they differ. Key presses are handled after the picks, so a submit in
// the same run finds them already applied.
constexpr std::string_view kComposer = "ai.composer.";

// The ACP pick stored in the selection and, when it differs from what is
// saved for the agent, in the preferences.
bool store_acp(session::Selection& selection, tsr_agent::Preferences& preferences,
               const tsr_agent::acp::Options& options) {
  // Options are kept per agent identity, so switching agents does not overwrite what was saved for
  // another one.
  const std::string identity = preferences.acp_identity();
  const auto before = selection.acp;
  selection.acp = std::tuple{identity, options.model, options.effort};
  bool changed = before != selection.acp;
  const auto saved = preferences.acp_options.find(identity);
  // An agent with nothing saved counts as different, so its first pick is stored even if it equals
  // the selection.
  if (saved == preferences.acp_options.end() || !(saved->second == options)) {
    preferences.acp_options.insert_or_assign(identity, options);
    changed = true;
  }
  return changed;
}

// The focus resource may still name an entity that has been despawned, so it is checked for life
// before accepts looks at it.
bool focused_with(ecs::World& world, auto accepts) {
  const auto* focus = world.get_resource<ui::InputFocus>();
  const auto entity = focus ? focus->get() : std::nullopt;
  return entity && world.is_alive(*entity) && accepts(*entity);
}

}  // namespace

// Changes the two arguments in place and returns whether anything differs afterwards. False tells
// edits to drop its copies, which is also the answer for an unknown key.
bool apply_edit(session::Selection& selection, tsr_agent::Preferences& preferences, std::string_view key,
                std::string_view value) {
  if (!key.starts_with(kComposer)) return false;
  // For "ai.composer.mode" this leaves "mode".
  const std::string_view name = key.substr(kComposer.size());
  if (name == "mode") {
    const auto mode = tsr_agent::Mode::from_id(value);
    // An id that names no mode is ignored, leaving the current mode in place.
    if (!mode || *mode == selection.mode) return false;
    selection.set_mode(*mode);
    return true;
  }
  if (name == "size" || name == "video-aspect") {
    if (selection.output == value) return false;
    selection.output = std::string(value);
    return true;
  }
  if (name == "model") {
    // The output is part of the comparison because it is reset below. Picking the model already in
    // use still counts as a change if an output had been chosen.
    const auto before = std::tuple{selection.image_model, selection.custom_model, selection.output};
    // A value that parses as a UUID names a custom model; any other value selects the default one
    // and clears the custom id, so the two fields stay in agreement.
    if (const auto id = common::Uuid::parse(value)) {
      selection.image_model = session::ImageModel::Custom;
      selection.custom_model = *id;
    } else {
      selection.image_model = session::ImageModel::Default;
      selection.custom_model.reset();
    }
    selection.output.reset();
    return before != std::tuple{selection.image_model, selection.custom_model, selection.output};
  }
  if (name == "effort") {
    const auto before = std::pair{selection.effort, selection.output};
    selection.effort = Effort::from_id(value);
    // As with the model, a new effort drops the chosen output. The script effort further down
    // leaves it alone.
    selection.output.reset();
    return before != std::pair{selection.effort, selection.output};
  }
  if (name == "script-effort") {
    const auto before = selection.script_effort;
    selection.script_effort = Effort::from_id(value);
    return before != selection.script_effort;
  }
  if (name == "acp-model" || name == "acp-effort") {
    // Starts from the options now in force, so a pick of one half keeps the other.
    tsr_agent::acp::Options options = selection.acp_options(preferences);
    if (name == "acp-effort") {
      options.effort = std::string(value);
    } else if (options.model != value) {
      options.model = std::string(value);
      // The effort belonged to the previous model. Picking the same model again skips this branch
      // and keeps it.
      options.effort.clear();
    }
    return store_acp(selection, preferences, options);
  }
  return false;
}

void edits(ecs::World& world, ecs::Local<EditsMemory> memory) {
  // The edits are copied out first, so the queue is no longer being read when the loop below takes
  // the world's resources for writing.
  std::vector<spec::FormEdit> picked;
  if (const auto* queue = world.messages<spec::FormEdit>())
    memory->edits.read(*queue, [&](const spec::FormEdit& e) {
      if (e.key.as_str().starts_with(kComposer)) picked.push_back(e);
    });
  for (const spec::FormEdit& edit : picked) {
    // Fetched again for each edit, so a later pick builds on the selection the earlier one stored.
    auto state = world.resource_mut<session::State>();
    auto* settings = world.get_resource<settings::Settings>();
    if (!state || !edit.value) continue;
    // Looking up the session must not mark the state as changed, since many picks end without a
    // change. The write below goes through get() for that reason.
    session::Session* s = state->bypass_change_detection().active();
    // A pick while the agent works is dropped: the run keeps the choices it started with.
    if (s == nullptr || !s->phase.idle()) continue;
    // Without a settings resource the pick is judged against default preferences, and only the
    // selection is stored.
    const tsr_agent::Preferences before = settings ? settings->ai() : tsr_agent::Preferences{};
    tsr_agent::Preferences preferences = before;
    session::Selection selection = s->selection;
    if (!apply_edit(selection, preferences, edit.key.as_str(), edit.value->display())) continue;
    state->get().active()->selection = std::move(selection);
    // A pick such as the mode touches only the selection, and then the settings are not marked as
    // changed.
    if (settings != nullptr && !(preferences == before))
      world.resource_mut<settings::Settings>()->get().ai_mut() = std::move(preferences);
  }

  for (const auto& press : tsr_design::keyboard::read_presses(world, memory->keys)) {
    if (press.event.key_code != window::KeyCode::Enter || !press.modifiers.command()) continue;
    // The key counts only while a prompt has the focus. During the edit of a shared-chat message
    // it saves that edit instead of submitting.
    if (focused_with(world, [&](ecs::Entity e) { return world.get<tsr_agent::composer::Prompt>(e) != nullptr; }))
      world.write_message(editing_shared(world) ? Action{Action::SaveChatEdit{}} : Action{Action::Submit{}});
  }
}

}  // namespace tessarine::agent::panel::native
