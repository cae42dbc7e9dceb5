// The theme loader's frame: the engine's `sync_theme` for the active
// document, with what only the world can do around it.
#include <string>
#include <vector>

#include "deck_runtime/fonts.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/font_picker.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tessarine/theme_stills.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/text.hpp"

namespace tessarine::engine::theme_loader {

namespace {

// Whether the 3D scene's files are wanted: while the project sheet is open,
// when it shows its 3D scene; otherwise while the stage's 3D view or the
// slide scripts wait for them; and always for a pending movie or while the
// theme stills are made. A pending presentation asks for them in the engine.
bool wants_scene(const ecs::World& world) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  bool wanted = false;
  if (chrome != nullptr && chrome->project_settings) {
    wanted = chrome->project_scene();
  } else if (const auto* playback = world.get_resource<preview::Playback>()) {
    wanted = playback->spatial_view || playback->wait_for_scripts;
  }
  if (const auto* exporting = world.get_resource<export_::Export>(); exporting && exporting->movie_pending())
    wanted = true;
  if (const auto* stills = world.get_resource<theme_stills::Stills>();
      stills && stills->stage != theme_stills::Stage::Finished)
    wanted = true;
  return wanted;
}

}  // namespace

void sample_fonts(ecs::World& world, ecs::Local<std::vector<std::string>> seen) {
  const auto* visible = world.get_resource<font_picker::VisibleFontSamples>();
  auto* engine = world.get_resource<Engine>();
  if (visible == nullptr || engine == nullptr || visible->names == *seen) return;
  *seen = visible->names;
  if (engine->theme_assets().sample_fonts(visible->names)) world.write_message(ecs::RequestRedraw{});
}

void sync(ecs::World& world) {
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity) || !world.contains_resource<Engine>()) return;
  const auto* document = world.get<doc::EditorDocument>(*entity);
  auto studio = world.get_mut<state::Studio>(*entity);
  if (document == nullptr || !studio) return;
  const bool with_scene = wants_scene(world);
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
