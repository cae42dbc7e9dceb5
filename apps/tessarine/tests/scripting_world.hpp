// A presented deck with scripts, in a world without a window system or GPU:
// the script host and the scene bridge beside the presenting world, the
// presentation camera and the current slide's surface placed as the runtime
// places them, and one frame run as the application orders its systems.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "deck_model/placement.hpp"
#include "deck_runtime/keyboard.hpp"
#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "presenting_world.hpp"
#include "render3d/camera.hpp"
#include "render3d/scene.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/scripting/bridge.hpp"
#include "tessarine/scripting/host.hpp"
#include "tsr_model/scripts.hpp"

namespace script_test {

namespace engine = tessarine::engine;
namespace host = tessarine::scripting::host;
namespace bridge = tessarine::scripting::bridge;
using tsr_model::scripts::Trigger;

struct ScriptWorld : present_test::DeckWorld {
  explicit ScriptWorld(const char* markdown) : DeckWorld(markdown) {
    world.insert_main_thread_resource(host::ScriptHost{});
    world.insert_resource(bridge::ScriptScene{});
    world.init_resource<deck_runtime::present::PresentInput>();
  }

  std::uint64_t slide_key(std::size_t index) { return studio()->deck.slides.at(index).key; }
  std::uint64_t element_id(std::size_t slide, std::size_t element) {
    return studio()->deck.slides.at(slide).elements.at(element).id;
  }
  void attach(tsr_model::props::Owner owner, tsr_model::scripts::TriggerSpec trigger, std::string name,
              std::string source) {
    tsr_model::scripts::NewScript script{trigger, std::move(name), std::move(source), std::nullopt};
    ASSERT_TRUE(tsr_model::scripts::add(studio()->props, owner, script).has_value());
  }
  void attach_slide(std::size_t slide, Trigger trigger, std::string name, std::string source) {
    attach(tsr_model::props::Owner::slide(slide_key(slide)), tsr_model::scripts::TriggerSpec(trigger),
           std::move(name), std::move(source));
  }

  // Presents from the first slide in a 1280 × 800 window at scale 1: the
  // slide fills 1280 × 720 from y 40, seen by a camera at the origin.
  void start() {
    world.get_mut<window::Window>(window)->get().resolution.set_physical(1280, 800);
    ASSERT_TRUE(engine::start_presentation(world, 0, nullptr));
    const float fov = 0.7853982F;
    camera = world.spawn(window::Camera{}, deck_runtime::present::PresentCamera{},
                render3d::Projection{render3d::PerspectiveProjection{fov, 16.0F / 9.0F, 0.1F, 1000.0F}},
                render3d::Transform{}, render3d::GlobalTransform{});
    const auto* s = presenting();
    for (std::size_t i = 0; i < s->slides.size(); ++i) {
      const auto& slide = runtime()->deck.slides[i];
      const auto placed = deck_runtime::editor::placement_transform(
          deck_model::screen_placement({}, slide.size, fov * 57.29578F));
      surfaces.push_back(world.spawn(deck_runtime::present::PresentSurface{s->slides[i].id},
                                     deck_runtime::slides::SlideSurface{slide, {}, 1.0F}, placed,
                                     render3d::GlobalTransform{placed.matrix()}));
    }
    engine::present_camera(world);
    run_player();
  }

  // One frame: the bridge's snapshot, the presenting driver, the bridge's
  // apply; the runtime takes the asked steps without transitions.
  void frame() {
    bridge::snapshot(world);
    engine::present_drive(world);
    bridge::apply(world);
    auto* p = runtime();
    auto& in = *world.get_resource<deck_runtime::present::PresentInput>();
    for (; in.next > 0; --in.next)
      p->player->jump_to(std::min(p->player->current() + 1, p->deck.cues.size() - 1), 0.0);
    for (; in.previous > 0; --in.previous)
      p->player->jump_to(p->player->current() == 0 ? 0 : p->player->current() - 1, 0.0);
    auto& keys = *world.get_resource<window::KeyCodeInput>();
    keys.clear();
    keys.release_all();
    world.get_resource<window::MouseButtons>()->clear();
  }
  void key(window::KeyCode code) {
    world.get_resource<window::KeyCodeInput>()->press(code);
    frame();
  }
  // The pointer at window point (x, y), pressed or released this frame.
  void pointer(float x, float y, bool press) {
    world.get_mut<window::Window>(window)->get().cursor_position = std::pair{x, y};
    auto& mouse = *world.get_resource<window::MouseButtons>();
    if (press) {
      mouse.press(window::MouseButton::Left);
    } else {
      mouse.release(window::MouseButton::Left);
    }
    frame();
  }

  host::Session* session() {
    auto* h = world.get_resource<host::ScriptHost>();
    return h != nullptr && h->session ? &*h->session : nullptr;
  }
  // The runner's log lines that end with `text`.
  std::size_t logged(std::string_view text) {
    std::size_t n = 0;
    if (auto* s = session())
      for (const auto& line : s->runner.log())
        if (line.ends_with(text)) n += 1;
    return n;
  }

  std::vector<ecs::Entity> surfaces;
  ecs::Entity camera;
};

}  // namespace script_test
