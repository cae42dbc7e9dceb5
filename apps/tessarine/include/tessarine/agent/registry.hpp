// The ACP agent section's work in the application: carrying out the
// section's requests (loading the ACP Registry, installing and selecting
// agents, opening links) and the model controls (asking the chosen agent
// for its models and reasoning efforts in the background, caching the
// answers for the run, filling the composer's ACP chips and the "Model
// choices" line). The widgets are `tsr_agent::registry_ui`'s.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_agent/acp_session.hpp"
#include "tsr_agent/preferences.hpp"
#include "tsr_agent/registry_install.hpp"
#include "tsr_agent/registry_ui.hpp"

namespace tessarine::agent::registry {

// The chosen agent's launch: the selected installed agent's, else the
// custom command's.
std::expected<tsr_agent::acp::Launch, std::string> acp_launch(const tsr_agent::Preferences& preferences);

namespace ui {

// Where the section's jobs go and how long they may take: the public
// registry, the agents folder beside the preferences and the standard
// waits; tests point it at a loopback registry and shorten the waits.
struct Jobs {
  static constexpr const char* ecs_type_name = "tessarine::agent::registry::ui::Jobs";
  tsr_agent::registry::InstallOptions install;
  tsr_agent::registry::AgentsFolder agents;
  tsr_agent::acp::Timeouts discovery;
  std::function<std::expected<void, std::string>(std::string_view)> open_url;
  Jobs();
};

struct RequestsMemory {
  ecs::MessageCursor<tsr_agent::registry_ui::Request> requests;
};
// Each frame: the finished registry job applied, then this frame's requests.
void requests(ecs::World& world, ecs::Local<RequestsMemory> memory);

// (agent identity, chosen model): what an agent offers can depend on the model.
using DiscoveryKey = std::pair<std::string, std::string>;
using Discovered = std::expected<tsr_agent::acp::Configuration, std::string>;
struct ModelDiscovery {
  std::vector<std::pair<DiscoveryKey, tsr_agent::acp::Configuration>> cache;
  std::optional<std::pair<DiscoveryKey, tsr_agent::registry_ui::Pending<Discovered>>> running;
  std::optional<std::pair<DiscoveryKey, std::string>> failure;
  // What a launch command is built from; a reinstall at the same version
  // keeps the identity but not the program.
  struct LaunchSource {
    tsr_agent::Provider provider;
    std::string identity;
    std::optional<tsr_agent::registry::InstalledLaunch> installed;
    friend bool operator==(const LaunchSource&, const LaunchSource&) = default;
  };
  // The launch command last built and what it was built from: a package
  // agent's looks for its runner on disk, which is not done every frame.
  std::optional<std::pair<LaunchSource, std::optional<tsr_agent::acp::Launch>>> launch;
  ecs::MessageCursor<tsr_agent::registry_ui::ModelRequest> refreshes;
};
// Each frame after `requests`: discovery started and collected, the ACP
// chips and the "Model choices" line in step with it.
void model_controls(ecs::World& world, ecs::Local<ModelDiscovery> memory);

// The label of the first choice over all groups whose value is `value`;
// the value itself when none is.
std::string label_of(const std::vector<tsr_design::form::spec::ChoiceGroup>& groups, std::string_view value);

// `RegistryUiPlugin`, `Jobs`, and `requests` then `model_controls` in
// Shell before the panel's `sync_settings_view`.
void install(ecs::App& app);

}  // namespace ui
}  // namespace tessarine::agent::registry
