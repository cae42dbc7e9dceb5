// The theme loader's frame: the engine's `sync_theme` for the active
// document, with what only the world can do around it.
#include <vector>

#include "deck_runtime/fonts.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/text.hpp"

namespace tessarine::engine::theme_loader {

void sync(ecs::World& world) {
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity) || !world.contains_resource<Engine>()) return;
  const auto* document = world.get<doc::EditorDocument>(*entity);
  auto studio = world.get_mut<state::Studio>(*entity);
  if (document == nullptr || !studio) return;
  // The 3D scene's files are wanted while the project sheet shows its scene;
  // the playback's spatial view asks for them once it exists.
  const auto* chrome = world.get_resource<layout::Chrome>();
  const bool with_scene = chrome != nullptr && chrome->project_scene();
  auto* engine = world.get_resource<Engine>();
  auto outcome = engine->sync_theme(studio->bypass_change_detection(), document->editor.blocks(),
                                    with_scene, world.get_resource<ui::UiFonts>(),
                                    world.get_resource<deck_runtime::fonts::DeckFonts>());
  // A new manifest or a failure changes what the preview shows.
  if (outcome.manifest_installed || !outcome.errors.empty()) studio->set_changed();
  if (outcome.fonts_changed) {
    if (auto fonts = world.resource_mut<deck_runtime::fonts::DeckFonts>()) fonts->set_changed();
    std::vector<ecs::Entity> texts;
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<ui::TextFont>>()) texts.push_back(e);
    for (ecs::Entity e : texts)
      if (auto font = world.get_mut<ui::TextFont>(e)) font->set_changed();
  }
  if (outcome.completed || outcome.still_loading) world.write_message(ecs::RequestRedraw{});
  if (outcome.start) world.write_message(std::move(*outcome.start));
}

}  // namespace tessarine::engine::theme_loader
