// The agent's stored choices: the provider (`Provider`), the composer mode
// (`Mode`) and every user choice of the agent (`Preferences`, stored under
// "ai"). Kept apart from `agent.hpp` so the settings store can hold the
// record without the agent interface's message and the chat headers.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/uuid.hpp"
#include "json_text/reader.hpp"
#include "tsr_agent/acp.hpp"
#include "tsr_agent/registry.hpp"
#include "tsr_cloud_client/effort.hpp"

namespace tsr_agent {

using tsr_cloud_client::Effort;

class Provider {
 public:
  enum Value : std::uint8_t { Cloud, OpenRouter, Acp };
  constexpr Provider(Value v) : value_(v) {}  // NOLINT: a provider reads as its value
  constexpr Value value() const { return value_; }
  // "cloud", "open_router", "acp": also the stored form.
  std::string_view id() const;
  static std::optional<Provider> from_id(std::string_view text);
  friend constexpr bool operator==(Provider, Provider) = default;

 private:
  Value value_;
};

class Mode {
 public:
  enum Value : std::uint8_t { Design, GenerateImage, GenerateVideo, GenerateVector, GenerateAnimatedVector };
  constexpr Mode(Value v) : value_(v) {}  // NOLINT: a mode reads as its value
  constexpr Value value() const { return value_; }
  std::string_view id() const;     // "design", "generate_image", ...
  std::string_view label() const;  // "Design", "Generate Image", ...
  std::string_view short_label() const;  // "Design", "Image", ...
  // Exactly an id; case-sensitive.
  static std::optional<Mode> from_id(std::string_view text);
  // Animated vectors take only light and medium.
  bool supports_effort(Effort effort) const;
  friend constexpr bool operator==(Mode, Mode) = default;

 private:
  Value value_;
};

struct Preferences {
  Effort design_effort = Effort::Medium;
  Effort image_effort = Effort::Medium;
  Effort vector_effort = Effort::Medium;
  std::optional<common::Uuid> image_model;
  Provider provider = Provider::Cloud;
  std::string openrouter_model;
  std::string acp_command;
  std::map<std::string, registry::InstalledAgent, std::less<>> acp_registry_agents;
  std::optional<std::string> acp_registry_selection;
  std::map<std::string, acp::Options, std::less<>> acp_options;
  bool mcp_enabled = false;
  std::optional<Effort> script_effort;
  std::string script_model;

  // The effort of a request in `mode`; videos always take light.
  Effort effort(Mode mode) const;
  // "registry:{id}@{version}" for an installed selection, else
  // "custom:" + acp_command.
  std::string acp_identity() const;
  // The options saved for `acp_identity`, else empty ones.
  acp::Options acp_options_in_use() const;
  // The installed agent's launch, else `Launch::custom(acp_command)`.
  std::expected<acp::Launch, std::string> acp_launch() const;
  // "" clears the selection; an installed id selects it; others change nothing.
  void select_acp_agent(std::string_view id);
  const registry::InstalledAgent* installed_acp_agent() const;

  // All thirteen keys in byte order.
  json_text::Value to_json() const;
  // Every key optional; any error anywhere is an error of the whole record.
  // A null or missing value reads as the defaults.
  static json_text::Result<Preferences> read(const json_text::Value& ai);
  friend bool operator==(const Preferences&, const Preferences&) = default;
};

}  // namespace tsr_agent
