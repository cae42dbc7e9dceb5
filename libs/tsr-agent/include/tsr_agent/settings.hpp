// The agent's two settings pages, "AI Models" and "Account", and the view
// they read. The pages never read the preferences or the agent session:
// `SettingsView` is a copy the application refreshes, and the pages' own
// systems only show, hide and enable what was spawned once. Edits of the
// page's form fields ("ai.default.…") are applied by `apply_preference`;
// the buttons send `tsr_agent::Action`s, which the agent session performs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uuid.hpp"
#include "ecs/ecs.hpp"
#include "tsr_agent/agent.hpp"
#include "tsr_agent/preferences.hpp"
#include "tsr_cloud_client/account.hpp"
#include "tsr_design/form/spec.hpp"

namespace tsr_agent::settings {

// Longest text a text preference keeps (characters); the ACP command's own.
inline constexpr std::size_t kTextPreferenceChars = 200;
inline constexpr std::size_t kAcpCommandChars = 2048;
inline constexpr std::uint32_t kKeyFieldChars = 2048;
inline constexpr std::uint32_t kAccountNameChars = 100;

inline constexpr std::string_view kMcpField = "ai.default.mcp-enabled";

struct SettingsView {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::SettingsView";
  Preferences preferences;
  std::string openrouter_status;
  std::string account_text = "Sign in with your Vandrel account.";
  std::optional<std::pair<common::Uuid, std::string>> account;
  bool signed_in = false;
  bool cloud_ready = false;
  bool busy = false;
  friend bool operator==(const SettingsView&, const SettingsView&) = default;
};

struct ActiveModelsTab {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::ActiveModelsTab";
  std::uint8_t index = 0;
};
struct SelectModelsTab {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::SelectModelsTab";
  std::uint8_t index = 0;
  friend bool operator==(const SelectModelsTab&, const SelectModelsTab&) = default;
};
std::ostream& operator<<(std::ostream& os, const SelectModelsTab& select);

struct ModelsTab {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::ModelsTab";
  std::uint8_t index = 0;
};
struct ModelsTabButton {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::ModelsTabButton";
  std::uint8_t index = 0;
};
struct ProviderFields {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::ProviderFields";
  Provider provider = Provider::Cloud;
};
struct ModelValues {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::ModelValues";
};
// The key entry field; its text is drawn masked.
struct OpenRouterKey {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::OpenRouterKey";
};
struct OpenRouterStatus {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::OpenRouterStatus";
};

// ---- The Account page's markers
struct AccountText {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::AccountText";
};
struct AccountButton {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::AccountButton";
  Action action;
};
struct CodeForm {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::CodeForm";
};
// 0 the e-mail address, 1 the code.
struct CodeField {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::CodeField";
  static constexpr std::uint8_t kEmail = 0, kCode = 1;
  std::uint8_t kind = kEmail;
};
struct AccountNameForm {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::AccountNameForm";
};
// The account and the name last written into the name field.
struct AccountName {
  static constexpr const char* ecs_type_name = "tsr_agent::settings::AccountName";
  std::optional<std::pair<common::Uuid, std::string>> filled;
};

// The set of the pages' systems (UI phase Shell).
struct SettingsWidgets {
  static ecs::SystemSet set() { return "SettingsWidgets"; }
};

using Content = std::function<void(ecs::World&, ecs::Entity)>;
// Spawns the MCP pane under a parent for a field id.
using McpPane = std::function<void(ecs::World&, ecs::Entity, std::string_view)>;

// ---- Building the pages
void mount_models(ecs::World& world, ecs::Entity parent, const Content& acp_fields,
                  const std::optional<McpPane>& mcp_pane);
void mount_agent_settings(ecs::World& world, ecs::Entity parent, const Content& acp_fields);
void mount_generation_settings(ecs::World& world, ecs::Entity parent);
void mount_openrouter_key(ecs::World& world, ecs::Entity parent);
ecs::Entity provider_fields(ecs::World& world, ecs::Entity parent, Provider provider, const Content& content);
ecs::Entity labeled(ecs::World& world, ecs::Entity parent, std::string label, const Content& content);
void picker(ecs::World& world, ecs::Entity parent, std::string_view field, std::string prompt,
            std::vector<tsr_design::form::spec::Choice> choices);
tsr_design::form::spec::ChoiceGroup group(std::vector<tsr_design::form::spec::Choice> choices);

void mount_account(ecs::World& world, ecs::Entity parent);
void mount_email_code(ecs::World& world, ecs::Entity parent);
void mount_account_name(ecs::World& world, ecs::Entity parent);
std::string_view availability();
// The signed-in account's address (or "Signed in") and the session's
// latest account message, one a line; `availability` when both are empty.
std::string account_details(const std::optional<tsr_cloud_client::cloud::Account>& account,
                            std::string_view message);

// ---- Edits and the shown values
// Applies one "ai.default.…" edit; other ids are ignored.
void apply_preference(Preferences& preferences, const tsr_design::form::spec::FormEdit& edit);
// The value each field of the AI Models page shows.
tsr_design::form::spec::FormValues shown_values(const Preferences& preferences);

// ---- The pages' systems
struct ValuesMemory {
  bool seen = false;
};
struct TabsMemory {
  ecs::MessageCursor<SelectModelsTab> selects;
};
void model_values(ecs::World& world, ecs::Local<ValuesMemory> memory);
void provider_fields_ui(ecs::World& world);
void models_tab_ui(ecs::World& world, ecs::Local<TabsMemory> memory);
void show_account_forms(ecs::World& world);

// `SettingsView`, `ActiveModelsTab`, the `SelectModelsTab` message and the
// four page systems in `SettingsWidgets`.
class AgentSettingsPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_agent::settings::AgentSettingsPlugin"; }
};

}  // namespace tsr_agent::settings
