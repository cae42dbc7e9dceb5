// The selected code block's walkthrough lines.
#include <string>

#include "dump_sections.hpp"
#include "tessarine/code_steps.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"

namespace tessarine::dump {

// Writes nothing without a Playback resource.
void describe_code_steps(const ecs::World& world, const state::Studio& studio, std::string& out) {
  const auto* playback = world.get_resource<preview::Playback>();
  if (!playback) return;
  const tsr_deck::SlideMap* map = nullptr;
  const auto* slide = studio->current_slide();
  // The engine's map is passed on only when its slide key matches the current slide's. The engine
  // may hold another slide's map, and its parts would not belong to this code block; describe then
  // gets null.
  if (const auto* engine = world.get_resource<engine::Engine>(); engine && slide && engine->current_slide &&
                                                                 engine->current_slide->second.slide == slide->key)
    map = &engine->current_slide->second;
  for (const auto& line : code_steps::describe(*studio, *playback, map)) out += line + "\n";
}

}  // namespace tessarine::dump
