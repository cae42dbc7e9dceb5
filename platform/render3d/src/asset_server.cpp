// The asset server: per-handle records behind one lock, file reads and
// decoding on the I/O pool, finished images handed over when polled.
#include "render3d/asset_server.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "asset_server_internal.hpp"
#include "ecs/task.hpp"

namespace render3d {

namespace fs = std::filesystem;

namespace {

bool inside(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::expected<std::vector<std::uint8_t>, std::string> read_bytes(const fs::path& file) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) return std::unexpected(std::string("is a directory"));
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    const bool exists = fs::exists(file, ec);
    return std::unexpected(std::string(exists ? "cannot be read" : "No such file or directory"));
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(std::string("cannot be read"));
  return bytes;
}

}  // namespace

ImageLoader AssetServer::Inner::loader_for(std::string_view extension) const {
  const auto it = loaders.find(lower(std::string(extension)));
  return it == loaders.end() ? ImageLoader{} : it->second;
}

std::expected<std::vector<std::uint8_t>, std::string> read_asset(const AssetServer::Inner& inner,
                                                                 std::string_view path) {
  if (path.starts_with(kEmbeddedScheme)) {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    {
      const std::lock_guard guard(inner.lock);
      const auto it = inner.embedded.find(path);
      if (it != inner.embedded.end()) bytes = it->second;
    }
    if (!bytes) return std::unexpected(std::string("no embedded file of this name"));
    return *bytes;
  }
  const auto file = resolve_asset_path(inner.root, path);
  if (!file) return std::unexpected(file.error());
  return read_bytes(*file);
}

std::expected<fs::path, std::string> resolve_asset_path(const fs::path& root, std::string_view path) {
  const fs::path relative{std::string(path)};
  if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
    return std::unexpected(std::string("absolute paths are not allowed"));
  if (path.empty()) return std::unexpected(std::string("the path is empty"));
  for (const auto& part : relative)
    if (part == "..") return std::unexpected(std::string("the path leaves the asset root"));
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) return std::unexpected(ec.message());
  const fs::path full = fs::weakly_canonical(base / relative, ec);
  if (ec) return std::unexpected(ec.message());
  if (!inside(base, full)) return std::unexpected(std::string("the path leaves the asset root"));
  return full;
}

AssetServer::AssetServer(fs::path root) : inner_(std::make_shared<Inner>()) { inner_->root = std::move(root); }

const fs::path& AssetServer::root() const { return inner_->root; }

void AssetServer::register_image_loader(std::vector<std::string> extensions, ImageLoader loader) {
  const std::lock_guard guard(inner_->lock);
  for (auto& e : extensions) inner_->loaders[lower(std::move(e))] = loader;
}

void AssetServer::add_embedded(std::string path, std::vector<std::uint8_t> bytes) {
  const std::lock_guard guard(inner_->lock);
  inner_->embedded[std::move(path)] = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

void AssetServer::set_wake(std::function<void()> wake) {
  const std::lock_guard guard(inner_->lock);
  inner_->wake = std::move(wake);
}

Handle<Image> AssetServer::load_image(const HandleProvider<Image>& ids, std::string path, ImageLoaderSettings settings) {
  const Handle<Image> handle = ids.reserve();
  ImageLoader loader;
  {
    const std::lock_guard guard(inner_->lock);
    inner_->records.emplace(handle.id, Inner::Record{path, settings, LoadState::Loading, std::nullopt});
    const std::string extension = lower(fs::path(path).extension().string());
    const auto it = inner_->loaders.find(extension.empty() ? extension : extension.substr(1));
    if (it != inner_->loaders.end()) loader = it->second;
    ++inner_->running;
  }
  std::weak_ptr<Inner> weak = inner_;
  auto job = [weak, path, settings, loader, id = handle.id] {
    const auto inner = weak.lock();
    if (!inner) return;
    std::expected<Image, std::string> image = [&]() -> std::expected<Image, std::string> {
      if (!path.starts_with(kEmbeddedScheme)) {
        const auto file = resolve_asset_path(inner->root, path);
        if (!file) return std::unexpected(file.error());
      }
      if (!loader) return std::unexpected(std::string("no image loader for this kind of file"));
      const auto bytes = read_asset(*inner, path);
      if (!bytes) return std::unexpected(bytes.error());
      return loader(*bytes, settings);
    }();
    std::function<void()> wake;
    {
      const std::lock_guard guard(inner->lock);
      inner->finished.push_back(Inner::Finished{id, std::move(image)});
      wake = inner->wake;
    }
    if (wake) wake();
  };
  ecs::io_task_pool().spawn(std::move(job)).detach();
  return handle;
}

LoadState AssetServer::load_state(Handle<Image> handle) const {
  const std::lock_guard guard(inner_->lock);
  const auto it = inner_->records.find(handle.id);
  return it == inner_->records.end() ? LoadState::NotLoaded : it->second.state;
}

std::optional<std::string> AssetServer::load_error(Handle<Image> handle) const {
  const std::lock_guard guard(inner_->lock);
  const auto it = inner_->records.find(handle.id);
  return it == inner_->records.end() ? std::nullopt : it->second.error;
}

std::optional<std::string> AssetServer::path(Handle<Image> handle) const {
  const std::lock_guard guard(inner_->lock);
  const auto it = inner_->records.find(handle.id);
  if (it == inner_->records.end()) return std::nullopt;
  return it->second.path;
}

std::optional<ImageLoaderSettings> AssetServer::settings(Handle<Image> handle) const {
  const std::lock_guard guard(inner_->lock);
  const auto it = inner_->records.find(handle.id);
  if (it == inner_->records.end()) return std::nullopt;
  return it->second.settings;
}

std::optional<Handle<Image>> AssetServer::live_handle(const Assets<Image>& images, Handle<Image> id) const {
  const std::lock_guard guard(inner_->lock);
  const auto it = inner_->records.find(id.id);
  if (it == inner_->records.end()) return std::nullopt;
  if (it->second.state == LoadState::Loading) return id;
  if (it->second.state == LoadState::Loaded && images.contains(id)) return id;
  return std::nullopt;
}

std::size_t AssetServer::in_flight() const {
  const std::lock_guard guard(inner_->lock);
  return inner_->running + inner_->gltf_running;
}

std::size_t AssetServer::poll(Assets<Image>& images) {
  std::vector<Inner::Finished> done;
  {
    const std::lock_guard guard(inner_->lock);
    done.swap(inner_->finished);
    inner_->running -= std::min(inner_->running, done.size());
    for (auto& f : done) {
      auto& record = inner_->records[f.id];
      if (f.image) {
        record.state = LoadState::Loaded;
        record.error.reset();
      } else {
        record.state = LoadState::Failed;
        record.error = f.image.error();
      }
    }
  }
  for (auto& f : done)
    if (f.image) images.insert(Handle<Image>{f.id}, std::move(*f.image));
  return done.size();
}

void poll_loads(ecs::World& world) {
  auto* server = world.get_resource<AssetServer>();
  auto* images = world.get_resource<Assets<Image>>();
  if (!server || !images) return;
  if (server->in_flight() == 0) return;
  // Only mark the image assets changed when something arrived.
  AssetServer copy = *server;
  std::size_t arrived = 0;
  if (auto assets = world.resource_mut<Assets<Image>>()) arrived = copy.poll(assets->bypass_change_detection());
  if (arrived > 0)
    if (auto assets = world.resource_mut<Assets<Image>>()) assets->set_changed();
}

void AssetServerPlugin::build(ecs::App& app) {
  if (!app.world().contains_resource<AssetServer>()) app.world().insert_resource(AssetServer(root));
  if (!app.world().contains_resource<Assets<Image>>()) app.world().init_resource<Assets<Image>>();
  app.add_systems(ecs::First, ecs::system("render3d::poll_loads", poll_loads));
}

}  // namespace render3d
