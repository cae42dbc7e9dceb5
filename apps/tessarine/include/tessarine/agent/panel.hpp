// The agent panel's side of the settings window: the two AI pages mounted
// into the window's tabs, and `tsr_agent::settings::SettingsView`, the copy
// of the agent preferences and the account that those pages read, kept in
// step with the settings and the agent session.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>
#include <algorithm>
#include <chrono>

#include "ecs/ecs.hpp"
#include "tsr_agent/agent.hpp"
#include "tsr_agent/settings.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/menu.hpp"
#include "ui/focus.hpp"
#include "window/input.hpp"

namespace tessarine::agent::session {
struct State;
struct Session;
struct Selection;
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

// The four efforts in order, those not in `available` disabled.
std::vector<tsr_design::form::spec::Choice> effort_choices(std::span<const tsr_cloud_client::Effort> available);
// "Automatic", then `effort_choices`.
std::vector<tsr_design::form::spec::Choice> script_effort_choices(
    std::span<const tsr_cloud_client::Effort> available);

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

// Each frame in BeforePanels: the composer's form edits applied to the
// idle session's choices (ACP picks also saved per agent), Ctrl+Return in
// the prompt and Return in the account page's code field.
struct EditsMemory {
  ecs::MessageCursor<tsr_design::form::spec::FormEdit> edits;
  ecs::MessageCursor<window::KeyboardInput> keys;
};
void edits(ecs::World& world, ecs::Local<EditsMemory> memory);
// One composer form edit applied to the selection and, for ACP picks, to
// the preferences; false when it changed nothing.
bool apply_edit(session::Selection& selection, tsr_agent::Preferences& preferences, std::string_view key,
                std::string_view value);

// ---- Slash commands and the completion popup

struct SlashEffect {
  struct Action {
    tsr_agent::Action action;
  };
  struct Mode {
    tsr_agent::Mode mode;
  };
  struct Prompt {
    std::string_view text;
  };
  std::variant<Action, Mode, Prompt> value;
};
struct SlashCommand {
  std::string_view name, section, badge, label, description;
  SlashEffect effect;
};
// The nine commands in display order; an index names a command.
const std::vector<SlashCommand>& slash_commands();

// The completion state the prompt's keys and the popup share.
struct Slash {
  static constexpr const char* ecs_type_name = "tessarine::agent::panel::native::Slash";
  // The prompt text the popup was closed on with Escape.
  std::optional<std::string> dismissed;
  // The highlighted row; readers clamp it to the list shown.
  std::size_t selected = 0;
};
// Marks the popup's root.
struct SlashPopup {
  static constexpr const char* ecs_type_name = "tessarine::agent::panel::native::SlashPopup";
};

// The commands matching a prompt that starts with "/" and holds no white
// space after it, in table order; none otherwise.
std::optional<std::vector<std::size_t>> commands_for(std::string_view text);

// What the popup lists for a prompt text: commands, or names to mention.
struct Completions {
  std::optional<std::vector<std::size_t>> commands;
  std::vector<std::string> mentions;
  std::size_t rows() const { return std::max(commands ? commands->size() : 0, mentions.size()); }
  friend bool operator==(const Completions&, const Completions&) = default;
};
// The lists for `text`; empty when the popup was dismissed on this text.
Completions completions(ecs::World& world, std::string_view text, const Slash& slash);

// The names "@" completes for the prompt's last word in a shared-chat
// session: "agent", the installed ACP agent's name, then the chat's
// members; a name typed out in full is not offered again. At most 8.
inline constexpr std::size_t kMentionsShown = 8;
std::vector<std::string> mention_choices(std::string_view text, const session::Session* session,
                                         const state::Studio* studio, const tsr_agent::Preferences& preferences);
// Completes the prompt's trailing "@" word with the name and a space.
void insert_mention(ecs::World& world, ecs::Entity prompt, std::string_view name);

// Carries out command `index` for the prompt field: empties it, then sends
// the command's action, switches the mode as the mode menu would, or
// leaves its canned prompt in the field.
void run_command(ecs::World& world, std::size_t index, ecs::Entity prompt);

struct CompletionMenu {
  struct Shown {
    std::string text;
    std::size_t selected = 0;
    std::vector<std::string> mentions;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  std::string last_prompt;
  std::optional<Shown> shown;
};
// Each frame after `fill`: the popup above the composer box in line with
// the prompt text and `Slash`, rebuilt only when what it shows changes.
void slash_popup(ecs::World& world, ecs::Local<CompletionMenu> memory);

// ---- Prompt keys and the attach menu

// The prompt field's key observer: Return sends, refines or runs the
// highlighted command, Shift+Return breaks the line, Up and Down move the
// highlight, Escape closes the popup.
void prompt_keys(ecs::Trigger<ui::FocusedInput<window::KeyboardInput>>& trigger, ecs::World& world);
// The composer's "+" button, whose menu offers what the mode can attach.
void attach_button(ecs::World& world, ecs::Entity parent);
// The attach menu's items for the active session; empty in modes without one.
std::vector<tsr_design::popover::MenuItem> attach_menu(ecs::World& world);

// ---- The working animation and the composer's focus shimmer

// The spark's turn after `seconds` of the frame clock: a smooth quarter
// turn every 1.4 s, 0 with reduced motion; radians.
float spark_angle(double seconds, bool reduced);
// The shimmer's start angle after `seconds` of real time: 1.8 radians a
// second within [0, 2π), 0 with reduced motion.
float shimmer_angle(double seconds, bool reduced);
// Whole seconds since the run started ("75s"), "0s" without a run.
std::string elapsed_text(std::optional<std::chrono::steady_clock::time_point> started,
                         std::chrono::steady_clock::time_point now);
// Each frame after `slash_popup`: the working block's spark and seconds.
void animate(ecs::World& world);
// Each frame after `animate`: the turning border while the prompt has focus.
void shimmer(ecs::World& world);
}  // namespace native

}  // namespace tessarine::agent::panel
