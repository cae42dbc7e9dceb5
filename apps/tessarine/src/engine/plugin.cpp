// The engine bridge in the application: its resource, the order of its
// frame work and the redraws it asks for.
#include "deck_runtime/present_systems.hpp"
#include "tessarine/engine/framerate.hpp"
#include "tessarine/engine/media.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage/code.hpp"
#include "tessarine/stage/guides.hpp"
#include "tessarine/stage/outline.hpp"
#include "tessarine/stage/preview3d.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::engine {

bool editor_stage_shown(ecs::OptRes<Presenting> presenting) {
  return !presenting || presenting.is_added();
}

void keep_drawing(ecs::World& world, ecs::Local<KeepDrawingMemo> memory) {
  const bool presenting = world.contains_resource<Presenting>();
  const bool presented = memory->presented;
  memory->presented = presenting;
  // Presenting paces its own frames.
  if (presenting) return;
  if (presented) {
    world.write_message(ecs::RequestRedraw{});
    if (auto wake = world.resource_mut<tsr_design::wake::Wake>()) wake->get().frames(6);
  }
  const auto* playback = world.get_resource<preview::Playback>();
  if (playback == nullptr) return;
  const bool background = playback->background().first && !playback->frozen_background;
  const auto* engine = world.get_resource<Engine>();
  const bool procedural = background && engine != nullptr && engine->has_animated_background();
  if (playback->animating() || playback->content_transition || procedural)
    world.write_message(ecs::RequestRedraw{});
}

void EngineUiPlugin::build(ecs::App& app) {
  using tsr_ui_schedule::UiPhase;
  const auto render_preview = tsr_ui_schedule::set(UiPhase::RenderPreview);
  // The font picker's visible shipped families start their reads first.
  app.add_systems(ecs::Update, ecs::system("tessarine::engine::theme_loader::sample_fonts", &theme_loader::sample_fonts)
                                   .in_set(render_preview)
                                   .before("tessarine::engine::theme_loader::sync"));
  app.add_systems(ecs::Update,
                  ecs::system("tessarine::engine::theme_loader::sync", &theme_loader::sync)
                      .in_set(render_preview)
                      .before("tessarine::engine::convert_current"));
  if (!app.world().contains_resource<Engine>()) app.insert_resource(Engine());
  // The window decodes the pictures it shows, off the main thread, within
  // the same budget as the headless table.
  if (auto engine = app.world().resource_mut<Engine>(); engine && !engine->get().window_pictures())
    engine->get().use_window_pictures(pictures::kPictureBudgetBytes);
  // The 3D preview's view mapping starts empty: every mapping answers none
  // until a 3D view fills it.
  if (!app.world().contains_resource<preview3d::View3d>()) app.insert_resource(preview3d::View3d{});
  if (!app.world().contains_resource<preview3d::State>()) app.insert_resource(preview3d::State{});
  // Each document window keeps a playback of its own; the animate-background
  // and reduced-motion flags are carried across windows.
  if (!app.world().contains_resource<preview::Playback>())
    app.insert_resource(preview::Playback::fresh());
  windows::state::window_resource_carrying<preview::Playback>(app, &preview::Playback::fresh,
                                                              &preview::Playback::carry_app_fields);
  // The chain's places that exist: pictures of closed documents, posters and
  // media, the live sources' issues, the current slide, the preview's shown
  // slide and its flat backdrop, then the selection and hover outlines and
  // the guides over it, the code walkthrough's overlay and fields, and last
  // the 3D preview and its overlays.
  app.add_systems(
      ecs::Update,
      ecs::chain(ecs::system("tessarine::engine::forget_closed_images", &forget_closed_images),
                 media_systems(),
                 ecs::system("tessarine::engine::runtime_issues", &runtime_issues),
                 ecs::system("tessarine::engine::convert_current",
                             static_cast<void (*)(ecs::World&)>(&convert_current)),
                 ecs::system("tessarine::engine::show_window_pictures", &show_window_pictures),
                 ecs::system("tessarine::engine::update_preview", &update_preview)
                     .run_if(&editor_stage_shown),
                 ecs::system("tessarine::engine::flat_backdrops", &flat_backdrops)
                     .run_if(&editor_stage_shown),
                 ecs::system("tessarine::engine::update_outline", &update_outline),
                 ecs::system("tessarine::engine::update_hover_outline", &update_hover_outline),
                 ecs::system("tessarine::engine::update_guides", &update_guides),
                 ecs::system("tessarine::stage::code::overlay", &stage::code::overlay),
                 ecs::system("tessarine::stage::code::label_field", &stage::code::label_field),
                 ecs::system("tessarine::stage::code::replace_field", &stage::code::replace_field),
                 ecs::system("tessarine::preview3d::update", &preview3d::update),
                 ecs::system("tessarine::preview3d::overlays", &preview3d::overlays))
          .in_set(render_preview));
  app.add_systems(ecs::Last, ecs::system("tessarine::engine::keep_drawing", &keep_drawing));
  app.add_systems(ecs::Last, ecs::system("tessarine::engine::framerate::apply", &framerate::apply));
  // Presenting: the driver and the camera run in the presenting UI's chain
  // (`hud::PresentationUiPlugin`); the frame pacer after the update.
  app.add_systems(ecs::PostUpdate, ecs::system("tessarine::engine::present_frames", &present_frames));
  app.add_systems(ecs::Update, ecs::system("tessarine::engine::framerate::adapt_presentation",
                                           &framerate::adapt_presentation)
                                   .before(deck_runtime::present::PresentSystems::set()));
}

}  // namespace tessarine::engine
