// The render world's half of slide surfaces: surface targets made on the
// GPU, and compositing the frame's jobs into them with waiting jobs and
// the serial handshake.
#include <algorithm>

#include "deck_runtime/asset_task.hpp"
#include "deck_runtime/assets.hpp"
#include "deck_runtime/final_fx.hpp"
#include "deck_runtime/fonts.hpp"
#include "deck_runtime/live_sources.hpp"
#include "deck_runtime/media_sample.hpp"
#include "deck_runtime/model_views.hpp"
#include "deck_runtime/webcam.hpp"
#include "deck_text/vector_raster.hpp"
#include "render3d/custom.hpp"
#include "render3d/plugin.hpp"
#include "slides_internal.hpp"
#include "window/render.hpp"

namespace deck_runtime::slides {

namespace {

// Render-world resource: the GPU textures of surface images. A target image
// made in a main frame is created after that frame's draws, so its first
// job waits one frame; the texture is handed to the main world's image at
// the next extraction so the scene samples the very texture composited into.
struct SurfaceTargets {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::SurfaceTargets";
  // Keyed by image id; an entry lasts as long as the image is among the main world's assets.
  std::unordered_map<std::uint64_t, gpu::Texture> ready;
  // Image id, width and height of targets still to be made, rebuilt at every extraction.
  std::vector<std::tuple<std::uint64_t, std::uint32_t, std::uint32_t>> requested;
};

// The main world's frame number as of the extraction, under which composite_slides files its
// waiting counts for pending_after to find.
struct RenderFrameCount {
  static constexpr const char* ecs_type_name = "deck_runtime::slides::RenderFrameCount";
  std::uint32_t value = 0;
};

// Densities are compared by their bits, so any change of value, however small, makes
// composite_slides feed the slide again.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

void extract_slides(ecs::World& main, ecs::World& render) {
  const ecs::Tick last = render.get_resource<ecs::MainWorld>()->last_run;
  auto copy = [&]<class R>(R*) {
    // Copied only when changed since the last extraction or when the render world has none yet.
    // Copying every time would mark SlideImages as changed on each frame, and composite_slides
    // would walk all pictures again.
    const auto* ticks = main.resource_ticks(ecs::type_id<R>());
    if (ticks && (ticks->changed > last || !render.contains_resource<R>()))
      render.insert_resource(R(*main.get_resource<R>()));
  };
  copy(static_cast<SlideFrame*>(nullptr));
  copy(static_cast<SlideImages*>(nullptr));
  copy(static_cast<SourceAssets*>(nullptr));
  // Stepping changes every exported frame: copied each frame.
  if (const auto* stepped = main.get_resource<live_sources::SteppedMedia>()) render.insert_resource(*stepped);
  if (const auto* frames = main.get_resource<ecs::FrameCount>())
    render.insert_resource(RenderFrameCount{frames->value});
  auto& targets = render.init_resource<SurfaceTargets>();
  auto* images = main.get_resource<render3d::Assets<render3d::Image>>();
  if (!images) return;
  // Lets go of the textures of images that swap_composited_images has removed from the assets.
  std::erase_if(targets.ready, [&](const auto& kv) {
    return !images->get(render3d::Handle<render3d::Image>{kv.first});
  });
  targets.requested.clear();
  for (auto [e, surface] : main.query<ecs::Entity, const SlideSurface>()) {
    (void)e;
    const render3d::Image* image = images->get(surface.image);
    if (!image) continue;
    const auto it = targets.ready.find(surface.image.id);
    // Three cases: the image already has a texture, which is noted as ready; the render world has
    // made one, which is handed over; or neither exists, and the size is put on the request list.
    if (image->texture.impl) {
      if (it == targets.ready.end()) targets.ready.emplace(surface.image.id, image->texture);
    } else if (it != targets.ready.end()) {
      images->get_mut(surface.image)->texture = it->second;
    } else {
      targets.requested.emplace_back(surface.image.id, image->width, image->height);
    }
  }
}

}  // namespace

void prepare_surface_targets(ecs::World& render) {
  auto* targets = render.get_resource<SurfaceTargets>();
  const auto* rd = render.get_resource<window::RenderDevice>();
  if (!targets || !rd) return;
  for (const auto& [id, w, h] : targets->requested) {
    // Surfaces that share an image may have requested it more than once, and only the first
    // request makes a texture.
    if (targets->ready.contains(id)) continue;
    gpu::TextureDescriptor d;
    d.label = "deck-comp surface target";
    d.size = {w, h, 1};
    d.format = gpu::TextureFormat::Rgba8UnormSrgb;
    d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding |
              gpu::TextureUsage::CopySrc | gpu::TextureUsage::CopyDst;
    if (auto t = rd->device.create_texture(d))
      targets->ready.emplace(id, *t);
    else
      ecs::log::error("deck_runtime: surface target: " + t.error().message);
  }
  // Cleared even after a failed creation: the image still has no texture, so the next extraction
  // requests it again.
  targets->requested.clear();
}

void init_compositor(ecs::World& render) {
  const auto* rd = render.get_resource<window::RenderDevice>();
  // Does nothing when a compositor is already there. If creation fails no state is inserted, and
  // composite_slides then returns early on every frame.
  if (!rd || render.contains_resource<CompositorState>()) return;
  auto comp = deck_comp::compositor::Compositor::create(rd->device, rd->queue,
                                                        gpu::TextureFormat::Rgba8UnormSrgb);
  if (!comp) {
    ecs::log::error("deck_runtime: compositor: " + comp.error().message);
    return;
  }
  CompositorState state;
  state.compositor = std::make_shared<deck_comp::compositor::Compositor>(std::move(*comp));
  // System fonts on, as the converter has them: text that no loaded font
  // covers is laid out again here with the installed font that does.
  state.text = std::make_shared<deck_text::VectorRasterizer>(deck_text::Fonts());
  state.text->render_budget = deck_text::kPlayerRenderBudget;
  state.sources = std::make_shared<live_sources::LiveSources>();
  state.sampler = std::make_shared<media_sample::Sampler>();
  render.insert_resource(std::move(state));
}

// Brings fonts and pictures up to date, picks the frame's jobs, draws them into the surface
// targets and then publishes the results to the main world. Fonts and pictures have to come before
// the jobs, which draw with them.
void composite_slides(ecs::World& render) {
  auto* state = render.get_resource<CompositorState>();
  const auto* rd = render.get_resource<window::RenderDevice>();
  const auto* frame = render.get_resource<SlideFrame>();
  const auto* shared = render.get_resource<SharedCompStats>();
  if (!state || !rd || !frame || !shared) return;
  auto& comp = *state->compositor;
  auto& text = *state->text;
  const ecs::Tick last = render.last_change_tick();
  // Deck fonts: a rebuild means every slide's text is fed again.
  if (const auto* deck_fonts = render.get_resource<fonts::DeckFonts>())
    if (const auto* ticks = render.resource_ticks(ecs::type_id<fonts::DeckFonts>());
        ticks && ticks->changed > last && (ticks->added <= last || deck_fonts->has_custom_fonts())) {
      // Clearing `fed` makes the job loop feed every slide again with the new fonts. Fonts that
      // were only just added count only if some are custom, since init_compositor has already
      // built the rasterizer with a default set.
      text.replace_fonts(deck_fonts->new_layout());
      state->fed.clear();
      if (state->sources) state->sources->fonts_changed(text.fonts());
    }
  comp.begin_frame_with_queue(rd->queue);
  text.begin_frame();

  // Pictures, only when one of their lists changed: the decoded deck
  // pictures first, then the host's list; the first picture of an id wins.
  const auto changed = [&](ecs::TypeId type) {
    const auto* ticks = render.resource_ticks(type);
    return ticks && ticks->changed > last;
  };
  if (changed(ecs::type_id<SlideImages>()) ||
      changed(ecs::type_id<assets::ResolvedSlideImages>())) {
    std::vector<const deck_comp::ImageData*> pictures;
    if (const auto* resolved = render.get_resource<assets::ResolvedSlideImages>())
      for (const auto& [asset, image] : resolved->images) pictures.push_back(&image);
    if (const auto* list = render.get_resource<SlideImages>())
      for (const auto& image : list->images) pictures.push_back(&image);
    const std::uint32_t max_side = rd->device.limits().max_texture_dimension_2d;
    std::unordered_set<deck_model::AssetId> seen;
    // Compares which owner the bytes belong to, not their address: a freed buffer's address can be
    // used again, while the weak pointer still tells the old owner from a new one.
    const auto same_owner = [](const std::weak_ptr<const std::vector<std::uint8_t>>& a,
                               const std::shared_ptr<const std::vector<std::uint8_t>>& b) {
      return !a.owner_before(b) && !b.owner_before(a);
    };
    std::vector<std::pair<deck_model::AssetId, std::weak_ptr<const std::vector<std::uint8_t>>>> uploaded;
    for (const auto* picture : pictures) {
      const auto& image = *picture;
      const auto it = state->images.find(image.asset);
      const bool same_size = it != state->images.end() && it->second.width == image.width &&
                             it->second.height == image.height && it->second.hdr == image.hdr;
      // A picture with a size but no bytes stands for one uploaded earlier. If the stored size or
      // HDR flag differs it is not marked as seen, and the old upload is removed below unless
      // another entry claims the id.
      if (!image.bytes && image.width > 0) {
        // The host let go of pixels it saw uploaded: the texture stays.
        if (same_size) seen.insert(image.asset);
        continue;
      }
      // Validity is tested before the id is claimed, so an invalid picture does not block a later
      // valid one with the same id.
      if (!image.valid(max_side) || !seen.insert(image.asset).second) continue;
      if (same_size && same_owner(it->second.bytes, image.bytes)) continue;
      if (auto ok = comp.upload(rd->device, rd->queue, image); !ok)
        ecs::log::warn("deck_runtime: picture upload: " + ok.error().message);
      else
        uploaded.emplace_back(image.asset, image.bytes);
      // Only which pixels were uploaded is kept, not the pixels.
      state->images.insert_or_assign(image.asset,
                                     CompositorState::UploadedImage{image.bytes, image.width, image.height, image.hdr});
    }
    // The main world's side can take this list to learn which pixels were uploaded; it holds weak
    // pointers and so keeps no pixels alive.
    if (!uploaded.empty()) {
      std::lock_guard lock(shared->uploaded_images->mutex);
      auto& list = shared->uploaded_images->value;
      // A host that never takes them holds no more than its live pictures.
      std::erase_if(list, [](const auto& entry) { return entry.second.expired(); });
      list.insert(list.end(), std::make_move_iterator(uploaded.begin()), std::make_move_iterator(uploaded.end()));
    }
    // A picture that is in neither list any more is removed from the compositor and from the
    // record together.
    std::erase_if(state->images, [&](const auto& kv) {
      if (seen.contains(kv.first)) return false;
      comp.remove_image(kv.first);
      return true;
    });
  }

  if (const auto* samples = render.get_resource<media_sample::MediaSamples>(); samples && state->sampler)
    state->sampler->process(*samples, comp, *frame, rd->device, rd->queue);

  std::vector<Job> jobs = frame->jobs;
  // Visible slides go first, so their text is fed before that of hidden ones; the stable partition
  // keeps the order within both groups.
  if (jobs.size() >= 2)
    std::stable_partition(jobs.begin(), jobs.end(),
                          [&](const Job& j) { return frame->visible.contains(j.slide->id); });
  // A job left over from an earlier frame joins in unless this frame brings a job for the same
  // slide id. It is dropped when its exact slide object is no longer among the frame's slides,
  // because an edited slide makes it stale.
  for (auto& [id, job] : state->waiting) {
    const bool has =
        std::any_of(jobs.begin(), jobs.end(), [&](const Job& j) { return j.slide->id == id; });
    if (has) continue;
    if (std::find(frame->slides->begin(), frame->slides->end(), job.slide) != frame->slides->end())
      jobs.push_back(job);
  }
  state->waiting.clear();

  // The live list is compared by pointer, so this runs only when the frame carries a new list.
  // Slides not on it lose their text, compositor data, target and fed record, and their jobs are
  // dropped too, or the loop below would create it all again.
  if (frame->live != state->retained) {
    state->retained = frame->live;
    const std::unordered_set<deck_model::SlideId> keep(frame->live->begin(), frame->live->end());
    text.retain([&](deck_model::SlideId id) { return keep.contains(id); });
    comp.retain_slides([&](deck_model::SlideId id) { return keep.contains(id); });
    std::erase_if(state->targets, [&](const auto& kv) { return !keep.contains(kv.first); });
    std::erase_if(state->fed, [&](const auto& kv) { return !keep.contains(kv.first); });
    std::erase_if(jobs, [&](const Job& j) { return !keep.contains(j.slide->id); });
  }

  // Live sources: inputs from the frame's slides, then a context for polling.
  static const SourceAssets no_assets;
  const auto* source_assets = render.get_resource<SourceAssets>();
  const auto* source_retry = render.get_resource<live_sources::SourceRetry>();
  const auto* deck_assets = render.get_resource<assets::DeckAssets>();
  const auto* wake_for_sources = render.get_resource<assets::AssetWake>();
  auto& sources = *state->sources;
  // Sources are matched to the frame's slides before the job loop polls them.
  sources.sync(frame->slides, frame->playback, comp, text.fonts());
  live_sources::SourceFrame context(comp, rd->device, rd->queue, source_assets ? *source_assets : no_assets,
                                    deck_assets ? deck_assets->resolver : std::nullopt,
                                    source_retry ? *source_retry : live_sources::SourceRetry{},
                                    wake_for_sources ? *wake_for_sources : assets::AssetWake{});
  if (const auto* webcam = render.get_resource<webcam::WebcamFrame>(); webcam && webcam->frame)
    context.webcam = webcam;
  const auto* stepped = render.get_resource<live_sources::SteppedMedia>();
  // During stepping the sources get the step's time and a log for its sounds; the log's presence
  // also selects the waiting count reported further down.
  if (stepped && stepped->active) {
    context.step_time = stepped->time;
    context.sound_log = &stepped->sounds;
  }

  auto* targets = render.get_resource<SurfaceTargets>();
  std::optional<gpu::CommandEncoder> encoder;
  std::vector<std::uint64_t> composited;
  std::vector<Job> retry;
  for (const Job& job : jobs) {
    const deck_model::SlideId id = job.slide->id;
    // Only visible slides poll their sources; a hidden slide's job still composites.
    if (frame->visible.contains(id)) sources.poll_slide(job.slide, context);
    if (const auto* models = render.get_resource<model_views::ModelFrames>()) model_views::bind(comp, id, *models);
    const gpu::Texture* texture = nullptr;
    if (targets)
      if (auto it = targets->ready.find(job.target); it != targets->ready.end())
        texture = &it->second;
    // No target texture yet: the job waits, prepare_surface_targets makes the texture after this
    // frame's draws, and the next frame takes the job up again.
    if (!texture) {
      state->waiting.insert_or_assign(id, job);
      continue;
    }
    const auto fed = state->fed.find(id);
    // Text is fed again when the slide object or the density differs from the last complete feed;
    // otherwise the earlier feed still holds.
    if (fed == state->fed.end() || fed->second.first != job.slide ||
        fed->second.second != bits(job.density)) {
      if (deck_text::feed_slide(text, comp, *job.slide, job.density)) {
        state->fed.insert_or_assign(id, std::pair{job.slide, bits(job.density)});
      } else {
        // An incomplete feed is not recorded, so the slide is fed again next frame. The job is
        // still composited now with what there is, but its target is not reported as composited
        // below.
        state->fed.erase(id);
        retry.push_back(job);
      }
    }
    // A different texture, as after a density change, holds none of the slide's earlier drawing,
    // so the slide is invalidated before it is composited into it.
    if (auto t = state->targets.find(id);
        t == state->targets.end() || t->second.impl != texture->impl) {
      comp.invalidate(id);
      state->targets.insert_or_assign(id, *texture);
    }
    // Made for the first job that has a texture; a frame without one creates no encoder and
    // submits nothing.
    if (!encoder) encoder = rd->device.create_command_encoder({"deck-comp slides"});
    std::optional<deck_comp::compositor::Eye> eye;
    if (const SlideEye* e = frame->eyes.find(id))
      eye = deck_comp::compositor::Eye{e->x, e->y, e->distance};
    auto view = texture->create_view();
    if (!view) continue;
    comp.composite_shared_from_view(rd->device, *encoder, job.slide,
                                    {*view, texture->format(), texture->width(), texture->height()},
                                    eye, job.density);
    // Only completely fed slides are reported, which keeps swap_composited_images from switching
    // to a picture with missing text.
    if (state->fed.contains(id)) composited.push_back(job.target);
  }
  // Incomplete jobs join those without a texture; both are taken up next frame and hold back the
  // serial below.
  for (const Job& job : retry) state->waiting.insert_or_assign(job.slide->id, job);
  comp.finish_frame(rd->queue);
  const auto& cs = comp.stats();
  if (encoder && cs.gpu_work()) {
    if (auto buffer = encoder->finish()) rd->queue.submit({*buffer});
  }

  {
    // Published after the submit, so by the time the main world switches a surface to this image
    // its drawing is already in the queue.
    std::lock_guard lock(shared->composited_images->mutex);
    shared->composited_images->value.insert(composited.begin(), composited.end());
  }
  if (const auto* frames = render.get_resource<RenderFrameCount>())
    shared->push_waiting(frames->value,
                         Waiting{state->waiting.size(), context.sound_log ? context.pending_steps : context.not_ready});
  sources.retain_visible(context.seen);
  sources.end_stepping(stepped ? *stepped : live_sources::SteppedMedia{});
  if (const auto* diagnostics = render.get_resource<live_sources::SlideDiagnostics>())
    sources.publish(*diagnostics, *shared->source_stats, context.seen, comp);
  const auto* cache = render.get_resource<render3d::PipelineCache>();
  // A frame also counts as unfinished while render pipelines are still waiting, even with no slide
  // job left over.
  const bool pending = (cache && cache->waiting() > 0) || !state->waiting.empty();
  const auto* wake = render.get_resource<assets::AssetWake>();
  // The release store makes the results above visible to redraw_until_composited, which stops
  // asking for frames once it reads this serial.
  if (!pending)
    shared->composited_serial->store(frame->serial, std::memory_order_release);
  else if (shared->composited_serial->load(std::memory_order_relaxed) == frame->serial && wake)
    (*wake)();  // the main world asks for no more frames: ask for one here
  {
    // The `text_` fields describe the latest frame alone, while the `_total` and `frames` counters
    // add up over all frames.
    std::lock_guard lock(shared->render_work->mutex);
    RenderWork& w = shared->render_work->value;
    w.text_pixels = text.pixels_rendered;
    w.text_rasters = text.rasters_rendered;
    w.text_reuses = text.cache_hits;
    w.text_deferred = text.stale_reuses;
    w.frames += 1;
    if (cs.gpu_work()) w.gpu_frames += 1;
    w.composited_total += cs.counters[0];
    w.dispatches_total += cs.counters[4];
    w.rasters_total += text.rasters_rendered;
    if (text.rasters_rendered > 0) w.raster_frames += 1;
    w.raster_pixels_total += text.pixels_rendered;
    const auto idle = comp.pool().idle();
    w.pool_idle = static_cast<std::uint32_t>(idle.textures);
    w.pool_idle_bytes = idle.bytes;
    w.pool_created = static_cast<std::uint32_t>(comp.pool().created());
    const auto [held, held_bytes] = text.held();
    w.held = held;
    w.held_bytes = held_bytes;
    w.last_stats = cs.counters;
  }
  // Asks for another frame while the texture pool is settling, since a still scene would otherwise
  // draw none to let it finish.
  if (comp.pool().settling() && wake) (*wake)();
}

void add_render_side(ecs::App& app, ecs::SubApp& render, const SharedCompStats& shared) {
  // The copy points to the same mutexes, lists and serial as the main world's, which is how
  // results travel back.
  render.world().insert_resource(shared);
  // These three are taken only if they exist when this is called; extract_slides does not copy
  // them later.
  if (const auto* d = app.world().get_resource<live_sources::SlideDiagnostics>()) render.world().insert_resource(*d);
  if (const auto* r = app.world().get_resource<live_sources::SourceRetry>()) render.world().insert_resource(*r);
  if (const auto* m = app.world().get_resource<media_sample::MediaSamples>()) render.world().insert_resource(*m);
  render.world().insert_resource(
      assets::AssetWake::new_(app.world().get_resource<ecs::EventLoopProxy>()));
  render.world().init_resource<SurfaceTargets>();
  render.add_extractor(extract_slides);
  render.add_systems(ecs::RenderStartup,
                     ecs::system("deck_runtime::slides::init_compositor", init_compositor));
  // Runs before the camera driver, so the scene samples this frame's slides and not those of the
  // frame before.
  render.add_systems(ecs::Render,
                     ecs::system("deck_runtime::slides::composite_slides", composite_slides)
                         .in_set(ecs::RenderSet::render())
                         .before("ecs::camera_driver"));
  // In the cleanup set, so targets are created only after the frame's compositing.
  render.add_systems(ecs::Render, ecs::system("deck_runtime::slides::prepare_surface_targets",
                                              prepare_surface_targets)
                                      .in_set(ecs::RenderSet::cleanup()));
  final_fx::add_final_effects(app, render);
}

}  // namespace deck_runtime::slides
