// The agent's shared vocabulary and settings: the provider (`Provider`), the
// composer mode (`Mode`), generation requests from elsewhere
// (`GenerationIntent`), the agent interface's message (`Action`) and every
// user choice of the agent (`Preferences`, stored under "ai").
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/uuid.hpp"
#include "json_text/reader.hpp"
#include "tsr_agent/acp.hpp"
#include "tsr_agent/registry.hpp"
#include "tsr_cloud_client/effort.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_sync/chat.hpp"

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

enum class GenerationIntent : std::uint8_t { Image, Video, Diagram, Theme };
// The mode the intent is carried out in and the prompt's opening words.
std::pair<Mode, std::string_view> composer(GenerationIntent intent);
std::ostream& operator<<(std::ostream& os, GenerationIntent intent);

// The message of the agent interface's buttons, menus and choices; rides in
// a design-system action (`tsr_design::action::Action::message`), which
// prints it with `operator<<` and compares it with `==`.
struct Action {
  static constexpr const char* ecs_type_name = "tsr_agent::Action";
  struct SignIn {};
  struct CreateAccount {};
  struct VerifyEmailCode {};
  struct SignOut {};
  struct Refresh {};
  struct SaveAccountName {};
  struct DeleteAccount {};
  struct Submit {};
  struct OpenSharedChat {
    tsr_document_session::SessionId session;
    std::optional<common::Uuid> collaborator;
    friend bool operator==(const OpenSharedChat&, const OpenSharedChat&) = default;
  };
  struct EditChatMessage {
    tsr_sync::chat::ChatScope scope;
    common::Uuid message;
    friend bool operator==(const EditChatMessage&, const EditChatMessage&) = default;
  };
  struct SaveChatEdit {};
  struct CancelChatEdit {};
  struct Stop {};
  struct Reset {};
  struct OpenConversation {
    std::optional<common::Uuid> conversation;
    friend bool operator==(const OpenConversation&, const OpenConversation&) = default;
  };
  struct DeleteConversation {};
  struct Generate {
    GenerationIntent intent;
    friend bool operator==(const Generate&, const Generate&) = default;
  };
  struct Insert {};
  struct ShowResult {};
  struct Refine {};
  struct Dismiss {};
  struct AttachSelection {};
  struct AttachImage {};
  struct AttachFile {};
  struct RemoveAttachment {
    std::size_t index;
    friend bool operator==(const RemoveAttachment&, const RemoveAttachment&) = default;
  };
  struct CopyMessage {
    std::uint64_t message;
    friend bool operator==(const CopyMessage&, const CopyMessage&) = default;
  };
  struct DeleteMessage {
    std::uint64_t message;
    friend bool operator==(const DeleteMessage&, const DeleteMessage&) = default;
  };
  struct EditSelectedImage {};
  struct SaveOpenRouterKey {};
  struct ClearOpenRouterKey {};
  struct AcpAllow {};
  struct AcpAlwaysAllow {};
  struct AcpDeny {};
  struct EndScripting {};

  using Kind =
      std::variant<SignIn, CreateAccount, VerifyEmailCode, SignOut, Refresh, SaveAccountName, DeleteAccount,
                   Submit, OpenSharedChat, EditChatMessage, SaveChatEdit, CancelChatEdit, Stop, Reset,
                   OpenConversation, DeleteConversation, Generate, Insert, ShowResult, Refine, Dismiss,
                   AttachSelection, AttachImage, AttachFile, RemoveAttachment, CopyMessage, DeleteMessage,
                   EditSelectedImage, SaveOpenRouterKey, ClearOpenRouterKey, AcpAllow, AcpAlwaysAllow, AcpDeny,
                   EndScripting>;
  Kind kind;

  // The variant name, then any payload in parentheses ("RemoveAttachment(1)").
  std::string debug() const;
  friend bool operator==(const Action& a, const Action& b);
};
std::ostream& operator<<(std::ostream& os, const Action& action);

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
