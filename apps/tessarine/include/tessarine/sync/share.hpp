// The share flow in the editor: opening and closing the share sheet for the
// document in front, turning its actions into cloud requests that run in the
// background, applying their answers to the document (binding it, ending
// collaboration, the roster), copying links, and the front document's
// summary for the sheet.
#pragma once

#include <optional>

#include "common/uuid.hpp"
#include "ecs/ecs.hpp"

namespace tessarine::sync::share {

inline constexpr const char* kNotSaved = "Save this document before starting collaboration.";
inline constexpr const char* kSignIn = "Sign in under Settings \u2192 Account to collaborate.";
inline constexpr const char* kNoEmail = "Enter an email address.";
inline constexpr const char* kContacting = "Contacting Vandrel Cloud\u2026";
inline constexpr const char* kInterrupted = "The collaboration request was interrupted.";
inline constexpr const char* kStarted = "Collaboration started.";
inline constexpr const char* kEnded = "Collaboration ended. Your local copy is available.";
inline constexpr const char* kNoEditorOrigin = "This build has no Vandrel web editor address.";

// The signed-in collaboration account (`Credentials`), none when signed out.
std::optional<common::Uuid> account_id(const ecs::World& world);
// Applies finished requests; `account` is `account_id`'s answer.
void receive(ecs::World& world, std::optional<common::Uuid> account);
struct ActionsState;
void actions(ecs::World& world, ecs::Local<ActionsState> state);
void active_document(ecs::World& world);

// The sheet's plugin and the three systems, in the Commands phase after the
// command dispatcher and before the sheet's widgets.
class SharePlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::sync::share::SharePlugin"; }
};

}  // namespace tessarine::sync::share
