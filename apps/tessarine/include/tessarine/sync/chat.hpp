// The shared chat of each shared document: `tick` keeps one chat per
// document, replica and signed-in account in the document's Sync, drives it
// every frame with whether the user is reading it, and the accessors give
// the agent session and panel the chat. Main thread only.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/uuid.hpp"

namespace ecs {
class World;
}
namespace tessarine::state {
class Studio;
}
namespace tsr_sync_ui::chat {
class SharedChat;
}

namespace tessarine::sync::chat {

inline constexpr std::string_view kNotInitialized = "The editor has not initialized its document yet";

// The chat's for reading; none without a Sync or a chat.
const tsr_sync_ui::chat::SharedChat* get(const state::Studio& studio);
tsr_sync_ui::chat::SharedChat* get_mut(state::Studio& studio);
// False without a Sync; true for a shared document, or one holding an
// in-memory chat.
bool shared(const state::Studio& studio);
// Installs the scripted sample chat for the document's replica in place of
// any chat.
std::expected<void, std::string> script_scene(state::Studio& studio);

// "{shared documents}/Chat Outbox/{account}/{document}/{replica}".
std::filesystem::path outbox_folder(const std::filesystem::path& shared_documents, const common::Uuid& account,
                                    const common::Uuid& document, const common::Uuid& replica);

// Update, between the Inspector and Shell phases.
void tick(ecs::World& world);

}  // namespace tessarine::sync::chat
