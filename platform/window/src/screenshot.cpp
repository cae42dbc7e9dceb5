// Screenshot requests travel to the render world through a channel both
// worlds share; the pictures come back the same way and are delivered at
// the start of the next frame.
#include <png.h>

#include <mutex>

#include "gpu/activity.hpp"
#include "gpu/readback.hpp"
#include "screenshot_render.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"

namespace window {

std::expected<void, std::string> save_png(const Image& image, const std::filesystem::path& path) {
  if (image.width == 0 || image.height == 0 || image.rgba.size() != std::size_t{image.width} * image.height * 4)
    return std::unexpected("cannot write " + path.string() + ": the picture is empty");
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = image.width;
  out.height = image.height;
  out.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&out, path.c_str(), 0, image.rgba.data(), 0, nullptr)) {
    std::string message = "cannot write " + path.string() + ": " + out.message;
    png_image_free(&out);
    return std::unexpected(message);
  }
  return {};
}

std::expected<Image, std::string> load_png(const std::filesystem::path& path) {
  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&in, path.c_str()))
    return std::unexpected("cannot read " + path.string() + ": " + in.message);
  in.format = PNG_FORMAT_RGBA;
  Image image{in.width, in.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(in))};
  if (!png_image_finish_read(&in, nullptr, image.rgba.data(), 0, nullptr)) {
    std::string message = "cannot read " + path.string() + ": " + in.message;
    png_image_free(&in);
    return std::unexpected(message);
  }
  return image;
}

namespace {

struct Request {
  ecs::Entity screenshot{};
  ecs::Entity window{};  // or the texture below
  gpu::Texture texture{};
};

struct Channel {
  std::mutex mutex;
  std::vector<Request> requests;
  std::vector<ScreenshotCaptured> results;
  std::vector<ecs::Entity> failed;  // logged in the render world; despawned unseen
};

struct ScreenshotChannel {
  static constexpr const char* ecs_type_name = "window::ScreenshotChannel";
  std::shared_ptr<Channel> channel = std::make_shared<Channel>();
};

// On a screenshot whose request has been sent.
struct Requested {
  static constexpr const char* ecs_type_name = "window::ScreenshotRequested";
};

void send_requests(ecs::World& world) {
  auto& channel = *world.get_resource<ScreenshotChannel>()->channel;
  // Without a device nothing is drawn, so nothing can be captured.
  const bool drawing = world.contains_resource<RenderDevice>();
  std::vector<std::pair<ecs::Entity, Request>> sent;
  for (auto [e, shot] : world.query<ecs::Entity, const Screenshot, ecs::Without<Requested>>()) {
    Request r{e, {}, {}};
    if (!drawing) {
      ecs::log::error("screenshot: there is no GPU device, so nothing is drawn");
      sent.emplace_back(e, Request{});
      continue;
    }
    if (const auto* ref = std::get_if<WindowRef>(&shot.target.value)) {
      const auto w = resolve(world, *ref);
      if (!w) {
        ecs::log::error("screenshot of a window that does not exist");
        sent.emplace_back(e, Request{});  // despawned below
        continue;
      }
      r.window = *w;
    } else {
      r.texture = std::get<TextureTarget>(shot.target.value).texture;
    }
    sent.emplace_back(e, std::move(r));
  }
  std::lock_guard lock(channel.mutex);
  for (auto& [e, r] : sent) {
    if (r.screenshot.is_null()) {
      world.despawn(e);
      continue;
    }
    world.insert(e, Requested{});
    channel.requests.push_back(std::move(r));
  }
}

// The last picture read back, with its texture's write count before the
// read: a texture written by nothing since gives the same picture without
// another copy and wait (a movie reads its frame texture again while a slide
// stands still).
struct LastCapture {
  static constexpr const char* ecs_type_name = "window::LastScreenshotCapture";
  gpu::Texture texture{};
  std::uint64_t writes = 0;
  std::vector<std::uint8_t> rgba;
};

gpu::Result<std::vector<std::uint8_t>> read_back(const RenderDevice& device, LastCapture& last,
                                                 const gpu::Texture& texture) {
  const auto writes = gpu::texture_writes(device.queue, texture);
  if (writes && last.texture.impl == texture.impl && last.writes == *writes) return last.rgba;
  auto bytes = gpu::read_texture(device.device, device.queue, texture);
  if (bytes && writes) last = LastCapture{texture, *writes, *bytes};
  return bytes;
}

void capture(ecs::World& render) {
  auto* device = render.get_resource<RenderDevice>();
  auto* shared = render.get_resource<ScreenshotChannel>();
  if (!device || !shared) return;
  auto& last = render.init_resource<LastCapture>();
  // A texture no one else holds cannot be asked for again.
  if (last.texture.impl.use_count() == 1) last = LastCapture{};
  std::vector<Request> requests;
  {
    std::lock_guard lock(shared->channel->mutex);
    requests.swap(shared->channel->requests);
  }
  const auto* frames = render.get_resource<WindowFrames>();
  for (Request& r : requests) {
    gpu::Texture texture = r.texture;
    if (!r.window.is_null() && frames) {
      if (auto it = frames->frames.find(r.window); it != frames->frames.end()) texture = it->second;
    }
    auto fail = [&](const std::string& why) {
      ecs::log::error("screenshot: " + why);
      std::lock_guard lock(shared->channel->mutex);
      shared->channel->failed.push_back(r.screenshot);
    };
    if (!texture.impl) {
      fail("nothing was drawn for its target");
      continue;
    }
    auto bytes = read_back(*device, last, texture);
    if (!bytes) {
      fail(bytes.error().message);
      continue;
    }
    const gpu::TextureFormat f = texture.format();
    if (f == gpu::TextureFormat::Bgra8Unorm || f == gpu::TextureFormat::Bgra8UnormSrgb)
      for (std::size_t i = 0; i + 3 < bytes->size(); i += 4) std::swap((*bytes)[i], (*bytes)[i + 2]);
    ScreenshotCaptured done{r.screenshot, Image{texture.width(), texture.height(), std::move(*bytes)}};
    std::lock_guard lock(shared->channel->mutex);
    shared->channel->results.push_back(std::move(done));
  }
}

void deliver(ecs::World& world) {
  auto& channel = *world.get_resource<ScreenshotChannel>()->channel;
  std::vector<ScreenshotCaptured> results;
  std::vector<ecs::Entity> failed;
  {
    std::lock_guard lock(channel.mutex);
    results.swap(channel.results);
    failed.swap(channel.failed);
  }
  for (const ecs::Entity e : failed)
    if (world.is_alive(e)) world.despawn(e);
  for (ScreenshotCaptured& r : results) {
    const ecs::Entity e = r.entity;
    if (!world.is_alive(e)) continue;
    world.trigger_targets(std::move(r), e);
    world.despawn(e);
  }
}

}  // namespace

namespace detail {

void add_screenshots(ecs::App& app) {
  if (app.world().contains_resource<ScreenshotChannel>()) return;
  app.insert_resource(ScreenshotChannel{});
  app.add_systems(ecs::First, "window::deliver_screenshots", deliver);
  app.add_systems(ecs::Last, "window::send_screenshot_requests", send_requests);
}

void add_screenshot_capture(ecs::App& app) {
  ecs::SubApp* render = ecs::render_app(app);
  const auto* channel = app.world().get_resource<ScreenshotChannel>();
  if (!render || !channel || render->world().contains_resource<ScreenshotChannel>()) return;
  render->world().insert_resource(*channel);
  render->configure_sets(ecs::Render, ecs::SetConfigs(RenderSystems::present()).in_set(ecs::RenderSet::cleanup()));
  render->add_systems(ecs::Render, ecs::system("window::capture_screenshots", capture)
                                       .in_set(ecs::RenderSet::cleanup())
                                       .before(RenderSystems::present()));
}

}  // namespace detail
}  // namespace window
