// The world of the engine-in-the-window tests: the engine and one document
// per call of `open`, the last one active, its deck derived.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"

namespace preview_test {

namespace doc = tsr_document_session::document;
using tessarine::engine::Engine;
using tessarine::state::Studio;

// A world with the engine and one document per call of `open`, the last
// one active, its deck derived.
struct World {
  ecs::World world;
  World() { world.insert_resource(Engine()); }

  ecs::Entity open() { return open(tessarine::demo::blocks()); }
  ecs::Entity open(std::vector<tsr_blocks::Block> blocks) {
    auto studio = Studio::create(tessarine::demo::props(blocks)).value();
    const ecs::Entity e =
        world.spawn(doc::EditorDocument{tsr_blocks::Editor::create(std::move(blocks))});
    world.insert(e, std::move(studio));
    derive(e);
    EXPECT_TRUE(doc::activate_document(world, e));
    return e;
  }
  void derive(ecs::Entity e) {
    world.get_mut<Studio>(e)->bypass_change_detection().rederive(
        world.get<doc::EditorDocument>(e)->editor);
  }
  Engine& engine() { return *world.get_resource<Engine>(); }
  Studio& studio(ecs::Entity e) { return world.get_mut<Studio>(e)->bypass_change_detection(); }
  tsr_blocks::Editor& editor(ecs::Entity e) {
    return world.get_mut<doc::EditorDocument>(e)->bypass_change_detection().editor;
  }

  // One frame of the conversion; true when it converted. A converted slide
  // is marked so that a later conversion shows as a slide without the mark.
  bool frame() {
    tessarine::engine::convert_current(world);
    auto& slide = engine().current_slide;
    if (!slide) return false;
    const bool fresh = slide->first.name != "marked";
    slide->first.name = "marked";
    return fresh;
  }
};


}  // namespace preview_test
