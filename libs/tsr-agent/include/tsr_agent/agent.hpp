// The agent's shared vocabulary: generation requests from elsewhere
// (`GenerationIntent`) and the agent interface's message (`Action`), with
// the provider, mode and preferences of `preferences.hpp`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "common/uuid.hpp"
#include "tsr_agent/preferences.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_sync/chat.hpp"

namespace tsr_agent {

enum class GenerationIntent : std::uint8_t { Image, Video, Diagram, Theme };
// The mode the intent is carried out in and the prompt's opening words.
std::pair<Mode, std::string_view> intent_composer(GenerationIntent intent);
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
  struct Authorize {};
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
                   OpenConversation, DeleteConversation, Generate, Authorize, Insert, ShowResult, Refine, Dismiss,
                   AttachSelection, AttachImage, AttachFile, RemoveAttachment, CopyMessage, DeleteMessage,
                   EditSelectedImage, SaveOpenRouterKey, ClearOpenRouterKey, AcpAllow, AcpAlwaysAllow, AcpDeny,
                   EndScripting>;
  Kind kind;

  // The variant name, then any payload in parentheses ("RemoveAttachment(1)").
  std::string debug() const;
  friend bool operator==(const Action& a, const Action& b);
};
std::ostream& operator<<(std::ostream& os, const Action& action);

// A sign-in callback the desktop handed over: the "tessarine://auth/…" URL
// the browser opened, for the agent session to complete the sign-in with.
struct AuthCallback {
  static constexpr const char* ecs_type_name = "tsr_agent::AuthCallback";
  std::string url;
  friend bool operator==(const AuthCallback&, const AuthCallback&) = default;
};

}  // namespace tsr_agent
