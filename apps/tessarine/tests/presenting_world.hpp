// One imported deck as the active document in a 1280 × 800 primary window,
// with the resources a presentation reads: the world the presenting tests
// start their shows in.
#pragma once

#include <gtest/gtest.h>
#include <utility>
#include "deck_runtime/present.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/import.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace present_test {

// Builds a world by hand that holds what a show reads: the engine, a fresh playback, the input
// state, one imported deck and a primary window. The constructor imports the markdown, spawns the
// document, derives its studio from the editor and activates it. Tests then reach the studio and
// the two show resources through accessors that look them up on each call. Once a Presentation is
// in the world, run_player() gives it a player.
struct DeckWorld {
  ecs::World world;
  ecs::Entity document;
  ecs::Entity window;

  explicit DeckWorld(const char* markdown) {
    namespace doc = tsr_document_session::document;
    world.insert_resource(tessarine::engine::Engine());
    world.insert_resource(tessarine::preview::Playback::fresh());
    world.insert_resource(window::KeyCodeInput{});
    world.insert_resource(window::MouseButtons{});
    auto imported = tsr_model::import::tessarine_markdown(markdown);
    auto studio = tessarine::state::Studio::create(std::move(imported.props)).value();
    document = world.spawn(doc::EditorDocument{std::move(imported.editor)});
    world.insert(document, std::move(studio));
    // The studio is derived from the editor held by the entity, so both components must be
    // attached before this call.
    world.get_mut<tessarine::state::Studio>(document)->bypass_change_detection().rederive(
        world.get<doc::EditorDocument>(document)->editor);
    EXPECT_TRUE(doc::activate_document(world, document));
    window::Window w;
    w.resolution = window::WindowResolution::logical(1280, 800);
    window = world.spawn(w, window::PrimaryWindow{});
  }

  tessarine::state::Studio& studio() {
    return world.get_mut<tessarine::state::Studio>(document)->bypass_change_detection();
  }
  // Null while the world holds no such resource, so a test can check both that a show started and
  // that it ended.
  tessarine::engine::Presenting* presenting() {
    return world.get_resource<tessarine::engine::Presenting>();
  }
  deck_runtime::present::Presentation* runtime() {
    return world.get_resource<deck_runtime::present::Presentation>();
  }
  // The runtime's player, as the runtime makes it once its show is ready.
  void run_player() {
    auto* p = runtime();
    // A failed assertion leaves this helper only; the calling test carries on without a player.
    ASSERT_NE(p, nullptr);
    auto player = deck_runtime::player::Player::new_(p->deck, 0.0);
    // A new player is left where it starts for cue 0; other cues need the jump.
    if (p->start_cue != 0) player.jump_to(p->start_cue, 0.0);
    p->player = std::move(player);
    p->started_at = 0.0;
  }
};

}  // namespace present_test
