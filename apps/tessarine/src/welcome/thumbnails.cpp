// Recent-document covers: the first slide of each recent document rendered
// once per document version into a 320 x 180 JPEG in the cache folder, read
// back while the document's modification time is unchanged. The work runs
// on the I/O pool, one cover at a time.
#include <fcntl.h>
#include <sys/stat.h>

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/utf8.hpp"
#include "deck_runtime/assets.hpp"
#include "ecs/task.hpp"
#include "files/files.hpp"
#include "render3d/assets.hpp"
#include "tessarine/document/markdown.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tessarine/state.hpp"
#include "tessarine/welcome.hpp"
#include "texture.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_export_render/render.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/file.hpp"
#include "tsr_storage/store.hpp"
#include "ui/paint.hpp"
#include "window/render.hpp"
#include "window/window.hpp"

namespace tessarine::welcome::thumbnails {

namespace {

namespace fs = std::filesystem;

// Produces the cover pictures for the recent-document cards. `load` takes one entity with a
// `Cover` at a time, runs `cached_cover` for its path on the I/O pool and polls the task on later
// frames; success puts an image node and a `Preview` on the entity, and either outcome removes the
// `Cover`. `cached_cover` reuses a stored JPEG whose modification time equals the document's, and
// otherwise reads the document, renders its first slide and stores the result under that same
// time. Errors travel as text and end in the debug log. The pool's task receives only a copied
// path and never touches the world.
struct Stamp {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// `stat` follows symbolic links, so a linked document gives the time of the file it points to.
std::expected<Stamp, std::string> modified(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(std::error_code(errno, std::system_category()).message());
  return Stamp{info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

// Lowers ASCII letters only and drops the dot: "Talk.TESSARINE" gives "tessarine", and a name
// without an extension gives an empty string.
std::string lower_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// Used both for cached files and for freshly rendered ones. A damaged cache file comes back as an
// error, which `cached_cover` answers by rendering again.
std::expected<Picture, std::string> decode(std::span<const std::uint8_t> bytes) {
  auto image = deck_runtime::assets::decode_image(deck_model::AssetId{}, bytes);
  if (!image) return std::unexpected(image.error());
  if (image->hdr || !image->bytes) return std::unexpected(std::string("not an 8-bit picture"));
  return Picture{image->width, image->height, *image->bytes};
}

std::optional<std::vector<std::uint8_t>> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The document as editor blocks and a studio holding its properties and
// pictures.
struct Read {
  tsr_blocks::Editor editor;
  state::Studio studio;
  // Kept open after reading because `render_cover` fetches the pictures it needs from it. Empty
  // for documents that were read as text.
  std::optional<tsr_storage::native::Store> store;
};

std::expected<Read, std::string> read_document(const fs::path& path) {
  tsr_model::file::Document document;
  std::optional<tsr_storage::native::Store> store;
  // This format is opened read-only and only its metadata is parsed here; the pictures stay in the
  // store until they are asked for. Any other extension is read whole as text, then taken as
  // Markdown or as the text form of a deck.
  if (lower_extension(path) == "tessarine") {
    auto opened = tsr_storage::native::Store::open_read_only(path);
    if (!opened) return std::unexpected(opened.error().display());
    auto json = opened->editor_json();
    if (!json) return std::unexpected(json.error().display());
    auto parsed = tsr_model::file::read_metadata(*json);
    if (!parsed) return std::unexpected(parsed.error());
    document = std::move(*parsed);
    store.emplace(std::move(*opened));
  } else {
    auto bytes = read_all(path);
    if (!bytes) return std::unexpected(std::error_code(errno ? errno : EIO, std::system_category()).message());
    const std::string text(bytes->begin(), bytes->end());
    // Checked before either text parser sees the content, so a binary file with an unexpected
    // extension ends here with a plain message.
    if (!common::is_valid_utf8(text)) return std::unexpected(std::string("the file does not contain UTF-8 text"));
    if (document::markdown::is_markdown(path.string())) {
      auto md = document::markdown::Markdown::read(platform::Picked::file(path), text);
      document.document = std::move(md.editor);
      document.props = std::move(md.props);
      document.assets = std::move(md.pictures);
    } else {
      auto parsed = tsr_model::file::read(text);
      if (!parsed) return std::unexpected(parsed.error());
      document = std::move(*parsed);
    }
  }
  auto studio = state::Studio::create(std::move(document.props));
  if (!studio) return std::unexpected(studio.error());
  (*studio)->assets = std::move(document.assets);
  return Read{std::move(document.document), std::move(*studio), std::move(store)};
}

std::expected<std::vector<std::uint8_t>, std::string> render_cover(Read& read) {
  const auto& blocks = read.editor.blocks();
  auto deck = tsr_model::deck::derive(blocks);
  if (deck.slides.empty()) return std::unexpected(std::string("no slides"));
  // Cuts the deck down to its first slide before the studio gets it. The test above guarantees
  // there is one, so `resize` never has to add an empty slide.
  deck.slides.resize(1);
  read.studio->deck = std::move(deck);
  if (read.store) {
    // Fetches only pictures the studio does not hold yet. One that cannot be read within the limit
    // is skipped, and the cover is still attempted without it.
    for (const std::string& name : engine::image_paths(read.studio, blocks)) {
      if (read.studio->assets.contains(name)) continue;
      auto bytes = read.store->read_asset(name, kPictureLimit);
      if (bytes) (void)read.studio->assets.insert_named(name, std::move(*bytes));
    }
  }
  engine::Engine engine;
  engine::SlideImages list;
  const auto slide = engine.cover_slide(read.studio, blocks, list);
  if (!slide) return std::unexpected(std::string("no first slide"));
  std::vector<deck_comp::ImageData> images;
  images.reserve(list.images.size());
  for (const auto& [id, image] : list.images) images.push_back(image);
  auto renderer = tsr_export_render::render::Renderer::create(images);
  if (!renderer) return std::unexpected(renderer.error());
  return renderer->jpeg(*slide, kWidth, kHeight, kQuality);
}

// Writes to a temporary file, sets its time, and only then moves it to the final name. The time
// has to be set before the move: otherwise a finished cover could be found under its final name
// with a time that does not match the document. A temporary file in the same folder also keeps the
// move within one file system.
std::expected<void, std::string> store(const fs::path& folder, const fs::path& target, std::span<const std::uint8_t> bytes,
                                       Stamp stamp) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    fs::create_directories(folder.parent_path(), error);
    // The folder is made readable by its owner only. EEXIST is accepted because another process
    // may have created it since the check above.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(std::error_code(errno, std::system_category()).message());
  }
  auto temp = files::TempFile::create_in(folder, ".cover-", ".jpg");
  if (!temp) return std::unexpected(temp.error().message());
  {
    // The inner scope closes the stream before the time is set, as a later write would move the
    // modification time off the stamp.
    std::ofstream out(temp->path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return std::unexpected(std::string("the cover could not be written"));
  }
  // The access time is left alone and the modification time becomes the document's own, which is
  // the value `cached_cover` later compares.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(stamp.seconds), static_cast<long>(stamp.nanoseconds)}};
  if (::utimensat(AT_FDCWD, temp->path().c_str(), times, 0) != 0)
    return std::unexpected(std::error_code(errno, std::system_category()).message());
  if (auto moved = temp->persist(target, files::Replace::Yes); !moved) return std::unexpected(moved.error().message());
  return {};
}

// The one cover under way: the picture area it is for and its task.
struct Pending {
  ecs::Entity entity{};
  // Kept for the log message when the cover fails.
  std::filesystem::path path;
  ecs::Task<std::expected<Picture, std::string>> task;
};

// A world resource that `load` inserts on its first run. An empty `pending` means the next cover
// may start.
struct CoverTask {
  static constexpr const char* ecs_type_name = "tessarine::welcome::thumbnails::CoverTask";
  std::optional<Pending> pending;
};

}  // namespace

// A relative XDG_CACHE_HOME is ignored, as the XDG base directory rules ask, and HOME is tried
// next. With neither there is no folder, and covers are rendered each time without being stored.
std::optional<fs::path> cache_folder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg == '/') return fs::path(xdg) / "tessarine" / "Recent Thumbnails";
  const char* home = std::getenv("HOME");
  if (home && *home) return fs::path(home) / ".cache" / "tessarine" / "Recent Thumbnails";
  return std::nullopt;
}

// The name is the SHA-256 of the path's bytes in hex: 64 digits and ".jpg", 68 characters. It
// depends on the path and not on the content, so an edited document overwrites its old cover,
// while a moved one gets a new file.
std::string cache_name(const fs::path& document) {
  const std::string& bytes = document.native();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2 + 4);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out + ".jpg";
}

Outcome cached_cover(const fs::path& document, const std::optional<fs::path>& folder) {
  // Taken before the document is read. If the document is saved while its cover is being rendered,
  // the cover carries the older time and the next call renders it again.
  const auto stamp = modified(document);
  if (!stamp) return {std::unexpected(stamp.error()), false};
  std::optional<fs::path> target;
  if (folder) {
    target = *folder / cache_name(document);
    // The times must be equal, not merely newer, so putting back an older copy of the document
    // also replaces the cover. A cached file that cannot be read or decoded falls through to
    // rendering.
    if (const auto cached = modified(*target); cached && *cached == *stamp) {
      if (auto bytes = read_all(*target))
        if (auto picture = decode(*bytes)) return {std::move(*picture), false};
    }
  }
  auto read = read_document(document);
  if (!read) return {std::unexpected(read.error()), false};
  auto jpeg = render_cover(*read);
  if (!jpeg) return {std::unexpected(jpeg.error()), false};
  if (target) {
    // A cover that cannot be stored is still shown; the failure is only logged.
    if (auto stored = store(*folder, *target, *jpeg, *stamp); !stored)
      ecs::log::debug("Could not cache recent thumbnail: " + stored.error());
  }
  return {decode(*jpeg), true};
}

std::expected<Picture, std::string> cached_cover(const fs::path& document) {
  return cached_cover(document, cache_folder()).picture;
}

// Does one step per call: polls the task under way, finishes it, or starts the next one. Finishing
// and starting fall in separate frames, so each path asks for a redraw to keep the queue moving.
void load(ecs::World& world) {
  if (!world.contains_resource<CoverTask>()) world.insert_resource(CoverTask{});
  auto* slot = world.get_resource<CoverTask>();
  if (slot->pending) {
    auto poll = slot->pending->task.poll();
    if (poll.state == ecs::PollState::Pending) {
      world.write_message(ecs::RequestRedraw{});
      return;
    }
    Pending done = std::move(*slot->pending);
    slot->pending.reset();
    std::expected<Picture, std::string> result =
        poll.state == ecs::PollState::Ready ? std::move(*poll.value)
                                            : std::expected<Picture, std::string>(std::unexpected(std::string("the task stopped")));
    // `refresh_recents` may have rebuilt the row while the task ran. The entity is then gone, and
    // the result is dropped.
    if (world.is_alive(done.entity) && world.get<Cover>(done.entity) != nullptr) {
      if (result) {
        render3d::Image image = render3d::Image::from_rgba8(result->width, result->height, std::move(result->bytes), true);
        // The upload has to come first, because the image is moved away on the next line.
        const auto texture = upload(world, image, "recent document cover");
        if (auto* images = world.get_resource<render3d::Assets<render3d::Image>>()) (void)images->add(std::move(image));
        ui::ImageNode node;
        if (texture) node.texture = *texture;
        world.insert(done.entity, std::move(node));
        world.insert(done.entity, Preview{});
      } else {
        ecs::log::debug("Preview for " + done.path.string() + ": " + result.error());
      }
      // Also done after a failure; otherwise the same document would be picked again on every pass
      // and hold up the ones behind it.
      world.remove<Cover>(done.entity);
    }
    world.write_message(ecs::RequestRedraw{});
    return;
  }
  const auto* covers = world.storage_if<Cover>();
  if (covers == nullptr) return;
  for (std::size_t i = 0; i < covers->entities.size(); ++i) {
    const ecs::Entity e = covers->entities[i];
    if (!world.is_alive(e)) continue;
    const fs::path path = covers->values[i].path;
    std::function<void()> wake;
    if (const auto* proxy = world.get_resource<ecs::EventLoopProxy>()) wake = [proxy = *proxy] { (void)proxy.wake(); };
    auto task = ecs::io_task_pool().spawn([path]() { return cached_cover(path); }, std::move(wake));
    world.get_resource<CoverTask>()->pending = Pending{e, path, std::move(task)};
    world.write_message(ecs::RequestRedraw{});
    return;
  }
}

// Covers are drawn with a grey colour in the dark theme and with white otherwise. Only nodes whose
// colour differs are written, so a theme switch updates them once.
void tint(ecs::World& world) {
  const auto* theme = world.get_resource<tsr_design::tokens::Theme>();
  const bool dark = theme != nullptr && theme->is_dark();
  const ui::Color wanted = dark ? ui::Color::srgb(0.7216F, 0.7216F, 0.7216F) : ui::Color::white();
  const auto* previews = world.storage_if<Preview>();
  if (previews == nullptr) return;
  const std::vector<ecs::Entity> all = previews->entities;
  for (const ecs::Entity e : all) {
    const auto* image = world.get<ui::ImageNode>(e);
    if (image == nullptr || image->color == wanted) continue;
    if (auto m = world.get_mut<ui::ImageNode>(e)) m->get().color = wanted;
  }
}

}  // namespace tessarine::welcome::thumbnails

namespace tessarine::welcome {

std::optional<gpu::Texture> upload(ecs::World& world, const render3d::Image& image, const std::string& label) {
  const auto* rd = world.get_resource<window::RenderDevice>();
  // A texture cannot have a zero side, so an empty picture is turned away before the device is
  // asked.
  if (rd == nullptr || image.width == 0 || image.height == 0) return std::nullopt;
  gpu::TextureDescriptor d;
  d.label = label;
  d.size = {image.width, image.height, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  d.usage = gpu::TextureUsage::CopyDst | gpu::TextureUsage::TextureBinding;
  auto texture = rd->device.create_texture(d);
  if (!texture) return std::nullopt;
  // Rows are tightly packed at four bytes a pixel, so a cover 320 wide has 1280 bytes per row. The
  // image data must therefore be 8-bit RGBA.
  if (!rd->queue.write_texture({*texture}, image.data, {0, image.width * 4, image.height}, {image.width, image.height, 1}))
    return std::nullopt;
  return *texture;
}

}  // namespace tessarine::welcome
