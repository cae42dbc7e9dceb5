// Material textures: sources by path, copies by (path, use), and the frame
// system that makes the copies once their source image is in.
#include "tsr_scene/textures.hpp"

#include <cstdio>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "deck_comp/decode.hpp"

namespace tsr_scene::textures {

using render3d::Assets;
using render3d::Handle;
using render3d::Image;
using render3d::ImageFormat;

namespace {

// The largest side of a material picture, as the compositor's pictures.
constexpr std::uint32_t kMaxSide = 16384;

// Picks the sRGB or linear twin of an 8-bit format. The pixel bytes stay the same and only their
// interpretation changes; other formats, such as half float, are returned as they are.
ImageFormat counterpart(ImageFormat format, bool colour) {
  switch (format) {
    case ImageFormat::Rgba8Unorm:
    case ImageFormat::Rgba8UnormSrgb: return colour ? ImageFormat::Rgba8UnormSrgb : ImageFormat::Rgba8Unorm;
    default: return format;
  }
}

}  // namespace

std::optional<render3d::ImageSampler> Use::sampler(const Use& /*use*/, bool repeat) {
  // An empty result means no special sampler is asked for; fill_copies() then falls back to the
  // default one.
  if (!repeat) return std::nullopt;
  render3d::ImageSampler s;
  s.address_mode_u = gpu::AddressMode::Repeat;
  s.address_mode_v = gpu::AddressMode::Repeat;
  s.mag_filter = s.min_filter = s.mipmap_filter = gpu::FilterMode::Linear;
  return s;
}

// State shared by the copies of a Textures through one shared pointer and guarded by the lock.
// Sources are keyed by path alone, so a file is loaded once for its different uses, while copies
// are keyed by path and use.
struct Textures::Inner {
  struct Source {
    Handle<Image> image;
    Use use;
  };
  struct Pending {
    // The target is a reserved handle already given to callers; it has no image until
    // fill_copies() inserts one.
    Handle<Image> source, target;
    Use use;
  };
  std::mutex lock;
  std::map<std::string, Source, std::less<>> sources;
  std::map<std::pair<std::string, Use>, Handle<Image>> copies;
  std::vector<Pending> pending;
};

Textures::Textures(render3d::AssetServer server, render3d::HandleProvider<Image> provider)
    : server_(std::move(server)), provider_(std::move(provider)), inner_(std::make_shared<Inner>()) {}

// Returns a handle at once, even while the file is still loading. A request that matches the
// source's use without repeating gets the source itself; others get a copy that is filled in
// later.
Handle<Image> Textures::get(std::string_view path, bool colour, bool repeat) const {
  const Use use{colour, repeat};
  const std::lock_guard guard(inner_->lock);
  Inner::Source source{};
  const auto it = inner_->sources.find(path);
  // A source that failed or is not loaded counts as missing, so the next request for its path
  // starts a new load.
  const bool live = it != inner_->sources.end() && server_.load_state(it->second.image) != render3d::LoadState::Failed &&
                    server_.load_state(it->second.image) != render3d::LoadState::NotLoaded;
  if (live) {
    source = it->second;
  } else {
    // The request that starts the load decides the source's format and sampler; later requests
    // with a different use go through a copy.
    render3d::ImageLoaderSettings settings{colour, Use::sampler(use, repeat)};
    source.image = server_.load_image(provider_, std::string(path), settings);
    source.use = use;
    inner_->sources.insert_or_assign(std::string(path), source);
  }
  // Repeating textures take the copy path even when the use matches, because their mip levels are
  // made there.
  if (!repeat && source.use == use) return source.image;
  const auto key = std::make_pair(std::string(path), use);
  // Repeated requests for the same path and use share one handle, and the copy is queued once.
  if (const auto c = inner_->copies.find(key); c != inner_->copies.end()) return c->second;
  const Handle<Image> target = provider_.reserve();
  inner_->copies.emplace(key, target);
  inner_->pending.push_back({source.image, target, use});
  return target;
}

void Textures::fill_copies(Assets<Image>& images) const {
  const std::lock_guard guard(inner_->lock);
  // A source whose image was removed is loaded again on its next request.
  std::erase_if(inner_->sources, [&](const auto& entry) {
    return server_.load_state(entry.second.image) == render3d::LoadState::Loaded && !images.contains(entry.second.image);
  });
  if (inner_->pending.empty()) return;
  std::vector<Inner::Pending> kept;
  // Each request ends in one of three ways: the source is in and the copy is made, the load has
  // failed and is reported, or it is still loading and is kept for a later frame.
  for (auto& p : inner_->pending) {
    if (const Image* source = images.get(p.source)) {
      Image copy = *source;
      copy.format = counterpart(copy.format, p.use.colour);
      copy.sampler = Use::sampler(p.use, p.use.repeat).value_or(render3d::ImageSampler{});
      if (p.use.repeat) with_mips(copy);
      images.insert(p.target, std::move(copy));
    } else if (server_.load_state(p.source) == render3d::LoadState::Failed ||
               server_.load_state(p.source) == render3d::LoadState::NotLoaded) {
      // The request is not kept, so its message is printed once.
      const auto path = server_.path(p.source).value_or("");
      std::fprintf(stderr, "texture \"%s\": %s\n", path.c_str(), server_.load_error(p.source).value_or("").c_str());
    } else {
      kept.push_back(p);
    }
  }
  inner_->pending = std::move(kept);
}

std::size_t Textures::pending() const {
  const std::lock_guard guard(inner_->lock);
  return inner_->pending.size();
}

void fill_copies(ecs::World& world) {
  const auto* store = world.get_resource<Textures>();
  if (!store || store->pending() == 0) return;
  // Copying the store is cheap because the copies share their state, and it avoids holding a
  // pointer into the world while the images are borrowed for writing.
  const Textures copy = *store;
  if (auto images = world.resource_mut<Assets<Image>>()) copy.fill_copies(images->get());
}

// Appends smaller levels to the pixel data, halving each side down to 1 by 1. A 4 by 2 image gets
// levels of 4x2, 2x1 and 1x1: three levels in 44 bytes.
void with_mips(Image& image) {
  if (image.format != ImageFormat::Rgba8Unorm && image.format != ImageFormat::Rgba8UnormSrgb) return;
  if (image.mip_level_count > 1 || image.texture.impl) return;
  // The data must hold exactly one tightly packed level, as the offsets below depend on it.
  if (image.data.empty() || image.data.size() != std::size_t{image.width} * image.height * 4) return;
  std::uint32_t w = image.width, h = image.height, levels = 1;
  std::size_t at = 0;  // the previous level's first byte
  while (w > 1 || h > 1) {
    const std::uint32_t nw = std::max<std::uint32_t>(w / 2, 1), nh = std::max<std::uint32_t>(h / 2, 1);
    const std::size_t next = image.data.size();
    image.data.resize(next + std::size_t{nw} * nh * 4);
    // Reads by offset because the resize above may have moved the data. The clamp repeats the last
    // row or column once a side has shrunk to 1.
    const auto px = [&](std::uint32_t x, std::uint32_t y, int c) {
      return static_cast<unsigned>(image.data[at + (std::size_t{std::min(y, h - 1)} * w + std::min(x, w - 1)) * 4 + c]);
    };
    for (std::uint32_t y = 0; y < nh; ++y)
      for (std::uint32_t x = 0; x < nw; ++x)
        for (int c = 0; c < 4; ++c) {
          // Averages a 2 by 2 block per channel. Adding 2 before dividing by 4 rounds to nearest,
          // so a sum of 6 gives 2 instead of 1.
          const unsigned sum = px(2 * x, 2 * y, c) + px(2 * x + 1, 2 * y, c) + px(2 * x, 2 * y + 1, c) +
                               px(2 * x + 1, 2 * y + 1, c);
          image.data[next + (std::size_t{y} * nw + x) * 4 + c] = static_cast<std::uint8_t>((sum + 2) / 4);
        }
    at = next;
    ++levels;
    w = nw;
    h = nh;
  }
  image.mip_level_count = levels;
}

std::expected<Image, std::string> load_picture(std::span<const std::uint8_t> bytes,
                                               const render3d::ImageLoaderSettings& settings) {
  auto decoded = deck_comp::decode_picture(deck_model::AssetId{}, bytes, kMaxSide);
  if (!decoded) return std::unexpected(decoded.error());
  Image image;
  image.width = decoded->width;
  image.height = decoded->height;
  // HDR pictures are stored as half floats whatever the colour setting says; the sRGB choice
  // applies to 8-bit pictures.
  image.format = decoded->hdr ? ImageFormat::Rgba16Float
                              : (settings.is_srgb ? ImageFormat::Rgba8UnormSrgb : ImageFormat::Rgba8Unorm);
  if (decoded->bytes) image.data = *decoded->bytes;
  if (settings.sampler) image.sampler = *settings.sampler;
  return image;
}

void TexturesPlugin::build(ecs::App& app) {
  app.add_systems(ecs::Update, ecs::system("tsr_scene::textures::fill_copies", fill_copies));
}

// Needs the asset server and the image store to exist already. Without them no Textures resource
// is inserted; fill_copies() then returns early and scenes are spawned without a texture store.
void TexturesPlugin::finish(ecs::App& app) {
  auto* server = app.world().get_resource<render3d::AssetServer>();
  const auto* images = app.world().get_resource<Assets<Image>>();
  if (!server || !images) return;
  server->register_image_loader({"png", "jpg", "jpeg", "webp"}, load_picture);
  app.world().insert_resource(Textures(*server, images->handle_provider()));
}

}  // namespace tsr_scene::textures
