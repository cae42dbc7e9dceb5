// The agent panel's side of the settings window: the two AI pages mounted
// into the window's tabs, and `tsr_agent::settings::SettingsView`, the copy
// of the agent preferences and the account that those pages read, kept in
// step with the settings and the agent session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ecs/ecs.hpp"
#include "tsr_agent/agent.hpp"
#include "tsr_agent/settings.hpp"

namespace tessarine::agent::session {
struct State;
struct Session;
}
namespace tessarine::settings {
struct Settings;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::agent::panel {

// The view the pages would show for these settings and this state.
tsr_agent::settings::SettingsView settings_view(const tsr_agent::Preferences& preferences,
                                                const session::State& state);
// Each frame before the pages' systems: the view replaced only when a
// shown value differs.
void sync_settings_view(ecs::World& world);

// The settings window's "AI Models" page (with the MCP pane) and its
// "Account" page.
void mount_models(ecs::World& world, ecs::Entity parent);
void mount_account(ecs::World& world, ecs::Entity parent);

// `AgentSettingsPlugin` and `sync_settings_view`.
void install_settings(ecs::App& app);

}  // namespace tessarine::agent::panel

// ---- The dock's agent page

namespace tessarine::agent::panel {

// The panel's systems, the settings pages and the window-scoped
// `tsr_agent::transcript::Expanded`; called once by `AgentPlugin`.
void install(ecs::App& app);
// Each frame in Shell: one body per new `AgentPanel` node.
void mount(ecs::World& world);

// What the composer shows for one frame's session, as `fill` decides it.
struct Snapshot {
  std::size_t phase = 0;  // the index of `session::Phase::value`
  tsr_agent::Mode mode = tsr_agent::Mode::Design;
  bool can_send = false;
  bool has_prompt = false;
  bool busy = false;
  bool signed_in = false;
  bool needs_cloud = false;
  bool scripting = false;
  bool conversation = false;  // the session has a selected conversation
  bool attach_selection = false;
  bool use_selected_image = false;
  bool selected_picture = false;  // the slide has a selected picture
  bool shared = false;   // the conversation is the document's shared chat
  bool editing = false;  // one of the user's chat messages is being edited
  std::optional<std::pair<std::string, bool>> approval;
};
struct ButtonState {
  bool shown = false, disabled = false, selected = false;
  friend bool operator==(const ButtonState&, const ButtonState&) = default;
};
ButtonState button_state(const tsr_agent::Action& action, const Snapshot& s);
// 19 when a prompt can be sent now, else 13.
std::uint8_t send_token(const Snapshot& s);
// The composer's line for the session's phase ("Working", "Ready to insert · …").
std::string phase_text(const session::State& state, const tsr_agent::Preferences& preferences,
                       const session::Session& session);
// One line for the dump: how many bodies, the prompt, the shown buttons.
std::string describe(ecs::World& world);

namespace native {
struct ConversationTitle {
  static constexpr const char* ecs_type_name = "tessarine::agent::panel::native::ConversationTitle";
};
// Carries the current conversation's id under "ai.conversation-history".
struct HistoryButton {
  static constexpr const char* ecs_type_name = "tessarine::agent::panel::native::HistoryButton";
};
// Replaces the text only when it differs, so unchanged texts cause no layout.
void set_text(ecs::World& world, ecs::Entity e, std::string_view want);
// The header hook: history button with the title, new and delete.
void mount_header(ecs::World& world, ecs::Entity row);
// Each frame after `mount`: the panel in line with the agent state.
struct FillMemory {
  std::string transcript_key, transcript_content, attachment_key;
  // The shared chat shown: ((document session, chat revision + 1 or 0), editing).
  std::optional<std::pair<std::pair<std::uint64_t, std::uint64_t>, bool>> shared_key;
  bool values_done = false;
};
// The composer's footer line for a shared-chat session ("Use @agent to ask
// your agent", ...); none is needed without a chat.
std::string shared_notice(state::Studio& studio, bool signed_in, bool editing);
// The messages a shared chat's transcript shows: the last 200 at most.
inline constexpr std::size_t kSharedShown = 200;
void fill(ecs::World& world, ecs::Local<FillMemory> memory);
}  // namespace native

}  // namespace tessarine::agent::panel
