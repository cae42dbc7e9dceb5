// A document of a test world given the sample shared chat (Alice, the
// user, and Bob), and the state of a run in a chat.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ecs/ecs.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/chat.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_sync_ui/chat.hpp"

namespace shared_chat_fixture {

// The document's collaboration state set up, then the "shared" scene.
inline tsr_sync_ui::chat::SharedChat& share(ecs::World& world, ecs::Entity document) {
  auto editor = world.get_mut<tsr_document_session::document::EditorDocument>(document);
  auto studio = world.get_mut<tessarine::state::Studio>(document);
  EXPECT_TRUE(tessarine::sync::initialize_studio(editor->get().editor, studio->get()));
  EXPECT_EQ(tessarine::agent::session::script_scene(world, "shared"), std::nullopt);
  return *tessarine::sync::chat::get_mut(studio->bypass_change_detection());
}

// "working", "done", "stopped", "error", or empty for an unknown run.
inline std::string run_state(tsr_sync_ui::chat::SharedChat& chat, const common::Uuid& run) {
  auto& doc = chat.document().document();
  auto map = tsr_sync::chat::as_map(doc, doc.map("runs").get(run.to_string()));
  return map ? tsr_sync::chat::string(*map, "state").value_or("") : "";
}

}  // namespace shared_chat_fixture
