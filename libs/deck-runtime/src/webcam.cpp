// The webcam feed: the main world's request and status, the render world's
// capture system and the blit into the user interface's image.
#include "deck_runtime/webcam.hpp"

#include <span>

#include "deck_sources/open.hpp"
#include "ecs/render.hpp"
#include "window/render.hpp"

namespace deck_runtime::webcam::detail {
std::span<const std::uint32_t> webcam_blit_vs_spirv();
std::span<const std::uint32_t> webcam_blit_fs_spirv();
}  // namespace deck_runtime::webcam::detail

namespace deck_runtime::webcam {

using deck_sources::CameraBackground;

// --- status

WebcamStatus WebcamStatus::errored(deck_sources::SourceError error) {
  WebcamStatus s;
  s.kind = Kind::Errored;
  s.error = std::move(error);
  return s;
}

WebcamStatus WebcamStatus::running(std::uint32_t width, std::uint32_t height) {
  WebcamStatus s;
  s.kind = Kind::Running;
  s.width = width;
  s.height = height;
  return s;
}

WebcamStatus WebcamStatus::background_error(std::string text) {
  WebcamStatus s;
  s.kind = Kind::BackgroundError;
  s.text = std::move(text);
  return s;
}

std::string WebcamStatus::debug() const {
  switch (kind) {
    case Kind::Errored:
      return "Errored(" + (error ? error->display() : std::string()) + ")";
    case Kind::Off:
      return "Off";
    case Kind::Starting:
      return "Starting";
    case Kind::Running:
      return "Running(" + std::to_string(width) + "x" + std::to_string(height) + ")";
    case Kind::BackgroundError:
      return "BackgroundError(" + text + ")";
  }
  return "Off";
}

// --- the main world's request

render3d::Image target_image() {
  render3d::Image image;
  image.width = kImageWidth;
  image.height = kImageHeight;
  image.format = render3d::ImageFormat::Rgba8UnormSrgb;
  return image;
}

void WebcamFeed::configure(render3d::Assets<render3d::Image>& images,
                           const std::optional<std::string>& camera_id,
                           const CameraBackground& background) {
  if (!request || request->camera_id != camera_id) {
    // The feed made the old image and is its only owner.
    if (request) images.remove(request->image);
    auto feedback = std::make_shared<SharedFeedback>();
    feedback->value = Feedback{WebcamStatus::starting(), background};
    request = Request{camera_id, images.add(target_image()), std::move(feedback)};
    return;
  }
  std::lock_guard lock(request->feedback->mutex);
  Feedback& f = request->feedback->value;
  if (f.background == background) return;
  const bool keeps = f.status.kind == WebcamStatus::Kind::Errored ||
                     (f.status.kind == WebcamStatus::Kind::Running &&
                      CameraBackground::adjusts_blur(f.background, background));
  if (!keeps) f.status = WebcamStatus::starting();
  f.background = background;
}

WebcamStatus WebcamFeed::status() const {
  if (!request) return WebcamStatus::off();
  std::lock_guard lock(request->feedback->mutex);
  return request->feedback->value.status;
}

void WebcamFeed::stop() {
  if (!request) return;
  released.push_back(request->image);
  request.reset();
}

std::optional<render3d::Handle<render3d::Image>> WebcamFeed::image() const {
  if (!request) return std::nullopt;
  return request->image;
}

// --- the blitter

struct Capture::Blitter {
  gpu::RenderPipeline pipeline;
  gpu::BindGroupLayout layout;
  gpu::Sampler sampler;
  // The last source's group: the camera uploads into one texture, so steady
  // frames reuse it.
  std::shared_ptr<gpu::TextureView::Impl> bound_view;
  gpu::BindGroup group;

  static gpu::Result<Blitter> create(const gpu::Device& device, gpu::TextureFormat format) {
    auto vs = device.create_shader_module({"deck webcam blit", detail::webcam_blit_vs_spirv()});
    if (!vs) return std::unexpected(vs.error());
    auto fs = device.create_shader_module({"deck webcam blit", detail::webcam_blit_fs_spirv()});
    if (!fs) return std::unexpected(fs.error());
    gpu::BindGroupLayoutDescriptor ld{"deck webcam blit", {}};
    ld.entries.push_back({0, gpu::ShaderStage::Fragment, std::nullopt, std::nullopt,
                          gpu::TextureBindingLayout{}, std::nullopt});
    ld.entries.push_back({1, gpu::ShaderStage::Fragment, std::nullopt, gpu::SamplerBindingLayout{},
                          std::nullopt, std::nullopt});
    auto layout = device.create_bind_group_layout(ld);
    if (!layout) return std::unexpected(layout.error());
    auto pipeline_layout = device.create_pipeline_layout({"deck webcam blit", {*layout}});
    if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
    gpu::SamplerDescriptor sd;
    sd.label = "deck webcam blit";
    sd.mag_filter = gpu::FilterMode::Linear;
    sd.min_filter = gpu::FilterMode::Linear;
    auto sampler = device.create_sampler(sd);
    if (!sampler) return std::unexpected(sampler.error());
    gpu::RenderPipelineDescriptor pd;
    pd.label = "deck webcam blit";
    pd.layout = *pipeline_layout;
    pd.vertex.module = *vs;
    pd.fragment = gpu::FragmentState{*fs, "main", {{format, std::nullopt, gpu::ColorWrite::All}}};
    auto pipeline = device.create_render_pipeline(pd);
    if (!pipeline) return std::unexpected(pipeline.error());
    Blitter b;
    b.pipeline = *pipeline;
    b.layout = *layout;
    b.sampler = *sampler;
    return b;
  }
};

gpu::Result<void> Capture::blit(const gpu::Device& device, gpu::CommandEncoder& encoder,
                                const gpu::TextureView& source_view,
                                const gpu::TextureView& target_view) {
  if (!blitter_) {
    auto made = Blitter::create(device, gpu::TextureFormat::Rgba8UnormSrgb);
    if (!made) return std::unexpected(made.error());
    blitter_ = std::make_shared<Blitter>(std::move(*made));
  }
  Blitter& b = *blitter_;
  if (b.bound_view != source_view.impl || !b.group.impl) {
    gpu::BindGroupDescriptor gd;
    gd.label = "deck webcam blit";
    gd.layout = b.layout;
    gd.entries.push_back({0, std::nullopt, std::nullopt, source_view});
    gd.entries.push_back({1, std::nullopt, b.sampler, std::nullopt});
    auto group = device.create_bind_group(gd);
    if (!group) return std::unexpected(group.error());
    b.group = *group;
    b.bound_view = source_view.impl;
  }
  gpu::RenderPassDescriptor rp;
  rp.label = "deck webcam blit";
  rp.color_attachments.push_back(
      {target_view, std::nullopt, gpu::LoadOp::Clear, gpu::StoreOp::Store, gpu::Color{0, 0, 0, 0}});
  auto pass = encoder.begin_render_pass(rp);
  pass.set_pipeline(b.pipeline);
  pass.set_bind_group(0, b.group);
  pass.draw(3);
  pass.end();
  return {};
}

// --- the capture system

namespace {

void set_status(const Request& request, WebcamStatus status) {
  std::lock_guard lock(request.feedback->mutex);
  request.feedback->value.status = std::move(status);
}

// Clears the frame, marking the resource changed only when it held one.
void clear_frame(ecs::World& render) {
  auto* frame = render.get_resource<WebcamFrame>();
  if (!frame || !frame->frame) return;
  render.resource_mut<WebcamFrame>()->get().frame.reset();
}

gpu::Result<gpu::Texture> make_target(const gpu::Device& device) {
  gpu::TextureDescriptor d;
  d.label = "deck webcam image";
  d.size = {kImageWidth, kImageHeight, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::TextureBinding |
            gpu::TextureUsage::CopySrc | gpu::TextureUsage::CopyDst;
  return device.create_texture(d);
}

// Copies the feed, and passes the image's texture between the worlds: a
// texture the main world's image owns is drawn into; one the capture made
// is handed to the main world's image so the interface shows it.
void extract_webcam(ecs::World& main, ecs::World& render) {
  const auto* feed = main.get_resource<WebcamFeed>();
  if (!feed) return;
  WebcamFeed copy;
  copy.request = feed->request;
  render.insert_resource(std::move(copy));
  auto* capture = render.get_resource<Capture>();
  auto* images = main.get_resource<render3d::Assets<render3d::Image>>();
  if (!capture || !images || !feed->request) return;
  const auto handle = feed->request->image;
  const render3d::Image* image = images->get(handle);
  if (!image) return;
  if (image->texture.impl) {
    if (capture->target_image_id != handle.id || !capture->target ||
        capture->target->impl != image->texture.impl) {
      capture->target = image->texture;
      capture->target_image_id = handle.id;
    }
  } else if (capture->target && capture->target_image_id == handle.id) {
    images->get_mut(handle)->texture = *capture->target;
  }
}

void release_webcam_images(ecs::World& world) {
  auto* feed = world.get_resource<WebcamFeed>();
  if (!feed || feed->released.empty()) return;
  if (auto* images = world.get_resource<render3d::Assets<render3d::Image>>())
    for (const auto handle : feed->released) images->remove(handle);
  feed->released.clear();
}

}  // namespace

void draw(ecs::World& render) {
  auto* capture = render.get_resource<Capture>();
  const auto* feed = render.get_resource<WebcamFeed>();
  if (!capture) return;
  if (!feed || !feed->request) {
    if (capture->image) {
      clear_frame(render);
      capture->image.reset();
      capture->source.reset();
      capture->target.reset();
      capture->target_image_id = 0;
    }
    return;
  }
  const Request& request = *feed->request;
  if (capture->image != request.image.id) {
    clear_frame(render);
    capture->image = request.image.id;
    capture->source.reset();
    const auto* opener = render.get_resource<WebcamOpener>();
    auto opened = opener && opener->open ? opener->open(request.camera_id)
                                         : deck_sources::open_camera_device(request.camera_id);
    if (opened)
      capture->source = std::move(*opened);
    else
      set_status(request, WebcamStatus::errored(opened.error()));
  }
  if (!capture->source) return;
  const auto* rd = render.get_resource<window::RenderDevice>();
  if (!rd) return;
  if (!capture->target || capture->target_image_id != request.image.id) {
    auto made = make_target(rd->device);
    if (!made) {
      ecs::log::error("deck_runtime: webcam image: " + made.error().message);
      return;
    }
    capture->target = *made;
    capture->target_image_id = request.image.id;
  }

  const CameraBackground background = [&] {
    std::lock_guard lock(request.feedback->mutex);
    return request.feedback->value.background;
  }();
  capture->source->set_camera_background(background);
  const auto polled = capture->source->poll(rd->device, rd->queue);
  if (auto error = capture->source->error()) {
    capture->source.reset();
    clear_frame(render);
    set_status(request, WebcamStatus::errored(std::move(*error)));
    return;
  }

  std::lock_guard lock(request.feedback->mutex);
  Feedback& f = request.feedback->value;
  if (!(f.background == background) && !CameraBackground::adjusts_blur(background, f.background)) {
    clear_frame(render);  // made with the old background
    return;
  }
  if (auto failed = capture->source->camera_background_error()) {
    clear_frame(render);
    f.status = WebcamStatus::background_error(std::move(*failed));
    return;
  }
  if (polled) {
    auto target_view = capture->target->create_view();
    if (!target_view) {
      ecs::log::error("deck_runtime: webcam image: " + target_view.error().message);
      return;
    }
    gpu::CommandEncoder encoder = rd->device.create_command_encoder({"deck webcam"});
    if (auto ok = capture->blit(rd->device, encoder, polled->view, *target_view); !ok) {
      ecs::log::error("deck_runtime: webcam blit: " + ok.error().message);
      return;
    }
    auto commands = encoder.finish();
    if (!commands) {
      ecs::log::error("deck_runtime: webcam blit: " + commands.error().message);
      return;
    }
    rd->queue.submit({*commands});
    f.status = WebcamStatus::running(polled->width, polled->height);
    capture->frames += 1;
    auto frame = render.resource_mut<WebcamFrame>();
    if (frame) {
      frame->get().generation = capture->frames;
      frame->get().frame = *polled;
    }
    return;
  }
  if (f.status.kind == WebcamStatus::Kind::Starting) clear_frame(render);
}

void WebcamPlugin::build(ecs::App& app) {
  app.init_resource<WebcamFeed>();
  app.add_systems(
      ecs::Last, ecs::system("deck_runtime::webcam::release_webcam_images", release_webcam_images));
  ecs::SubApp* render = ecs::render_app(app);
  if (!render) return;
  render->world().init_resource<WebcamFrame>();
  render->world().init_resource<Capture>();
  render->world().insert_resource(WebcamOpener{opener_});
  render->add_extractor(extract_webcam);
  // Camera layers composite after the capture, so they see this frame's picture.
  render->add_systems(ecs::Render, ecs::system("deck_runtime::webcam::draw", draw)
                                       .in_set(CaptureWebcam::set())
                                       .in_set(ecs::RenderSet::render())
                                       .before("ecs::camera_driver")
                                       .before("deck_runtime::slides::composite_slides"));
}

}  // namespace deck_runtime::webcam
