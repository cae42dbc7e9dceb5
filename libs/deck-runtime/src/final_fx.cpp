// Whole-frame final effects on the cameras of the 3D renderer.
#include "deck_runtime/final_fx.hpp"

#include <algorithm>
#include <cmath>

#include "deck_comp/compositor.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/render.hpp"
#include "render3d/plugin.hpp"
#include "window/render.hpp"

namespace deck_runtime::final_fx {

FinalEffects FinalEffects::new_(EffectList effects, float width, float height) {
  FinalEffects out;
  out.effects = std::make_shared<const EffectList>(std::move(effects));
  out.width = width;
  out.height = height;
  return out;
}

bool FinalEffects::is_empty() const {
  return std::ranges::none_of(*effects, [](const auto& e) { return e.enabled; });
}

void FinalEffects::set_timeline(float time) {
  if (std::ranges::none_of(*effects, [](const auto& e) { return e.runs_on_timeline(); })) return;
  // A fresh array: whoever still holds the old one keeps its old times.
  auto unique = std::make_shared<EffectList>(*effects);
  for (auto& effect : *unique) effect.set_timeline(time);
  effects = std::move(unique);
}

bool operator==(const FinalEffects& a, const FinalEffects& b) {
  const bool same = a.effects == b.effects || *a.effects == *b.effects;
  return same && a.width == b.width && a.height == b.height;
}

float frame_density(std::uint32_t width, std::uint32_t height, const FinalEffects& effects) {
  float ref_w = effects.width;
  float ref_h = effects.height;
  if (!(std::min(ref_w, ref_h) > 0.0F)) {
    ref_w = 1920.0F;
    ref_h = 1080.0F;
  }
  const float density =
      std::min(static_cast<float>(width) / ref_w, static_cast<float>(height) / ref_h);
  return std::max(density, 0.001F);
}

void apply_final_effects(ecs::World& render) {
  auto* state = render.get_resource<slides::CompositorState>();
  const auto* rd = render.get_resource<window::RenderDevice>();
  auto* views = render.get_resource<render3d::PostProcessViews>();
  const auto* mirrors = render.get_resource<ecs::RenderEntities>();
  if (!state || !state->compositor || !rd || !views || !mirrors) return;
  for (auto& view : views->views) {
    const auto mirror = mirrors->find(view.camera);
    if (!mirror) continue;
    const FinalEffects* fx = render.get<FinalEffects>(*mirror);
    if (!fx || fx->is_empty() || !view.source.impl || !view.destination.impl) continue;
    const std::uint32_t w = view.source.width();
    const std::uint32_t h = view.source.height();
    if (w == 0 || h == 0) continue;
    // Read-back effects submit what was recorded before them; every earlier
    // pass of this frame (slides, the main pass, earlier effects) was
    // submitted by its own system, so nothing is left to flush here.
    auto source = view.source.create_view();
    auto destination = view.destination.create_view();
    if (!source || !destination) continue;
    gpu::CommandEncoder encoder = rd->device.create_command_encoder({"deck final effects"});
    auto& comp = *state->compositor;
    const deck_comp::compositor::Target target{*destination, view.destination.format(), w, h};
    if (!comp.apply_final(rd->device, encoder, *fx->effects, *source, target,
                          frame_density(w, h, *fx)))
      continue;                                            // the encoder is dropped unsubmitted
    (void)render.resource_mut<slides::CompositorState>();  // marks it changed
    comp.finish_frame(rd->queue);
    auto commands = encoder.finish();
    if (!commands) {
      ecs::log::error("deck_runtime: final effects: " + commands.error().message);
      continue;
    }
    rd->queue.submit({*commands});
    view.swap();
  }
}

namespace {

// Like `ecs::extract_component`, but a stack without an enabled effect is
// not copied, and its mirror loses the copy it had.
void extract_final_effects(ecs::World& main, ecs::World& render) {
  const ecs::Tick last = render.get_resource<ecs::MainWorld>()->last_run;
  auto& mirrors = render.init_resource<ecs::RenderEntities>();
  if (const auto* s = main.storage_if<FinalEffects>())
    for (std::size_t i = 0; i < s->entities.size(); ++i)
      if (s->ticks[i].changed > last && !s->values[i].is_empty())
        render.insert(mirrors.mirror(render, s->entities[i]), FinalEffects(s->values[i]));
  std::vector<ecs::Entity> lost;
  for (auto [e, owner] :
       render.query<ecs::Entity, const ecs::MainEntity, ecs::With<FinalEffects>>()) {
    const FinalEffects* now = main.get<FinalEffects>(owner.id);
    if (!now || now->is_empty()) lost.push_back(e);
  }
  for (const ecs::Entity e : lost) (void)render.remove<FinalEffects>(e);
}

}  // namespace

void add_final_effects(ecs::App& app, ecs::SubApp& render) {
  app.world().init_resource<render3d::PostProcessRequests>().wants.push_back(
      [](const ecs::World& world, ecs::Entity camera) {
        const FinalEffects* fx = world.get<FinalEffects>(camera);
        return fx != nullptr && !fx->is_empty();
      });
  render.add_extractor(extract_final_effects);
  // The main pass leaves the tone-mapped picture in the slot; FXAA smooths
  // what the effects made.
  render.add_systems(ecs::Core3d,
                     ecs::system("deck_runtime::final_fx::apply_final_effects", apply_final_effects)
                         .in_set(ecs::Core3dSet::post_process())
                         .before("render3d::fxaa"));
}

}  // namespace deck_runtime::final_fx
