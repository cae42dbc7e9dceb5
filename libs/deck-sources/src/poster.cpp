/*
 * Produces one still per video and serves it as a source that uploads once. extract looks in a
 * memory cache, whose cells let callers with the same key share one extraction; fill then tries
 * the disk cache, the software decoder and last FFmpeg with any format, and scales the frame down
 * to the requested edge. PosterSource::open wraps the result and may queue a PNG of it, which
 * take_completed_posters collects. The queue and the memory cache are process-wide, each behind
 * its own mutex.
 */
#include "deck_sources/poster.hpp"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>

#include "blake3/blake3.hpp"
#include "deck_sources/software.hpp"
#include "files/files.hpp"
#include "temp_video.hpp"
#include "util.hpp"

namespace deck_sources {

namespace {
std::mutex& completed_mutex() {
  static std::mutex m;
  return m;
}
std::deque<CompletedPoster>& completed_queue() {
  static std::deque<CompletedPoster> q;
  return q;
}
}  // namespace

// At most 64 posters wait here. One with a known id replaces the earlier one and goes to the back;
// a 65th id pushes out the oldest.
void completed_poster(CompletedPoster poster) {
  std::lock_guard lock(completed_mutex());
  auto& q = completed_queue();
  std::erase_if(q, [&](const CompletedPoster& p) { return p.id == poster.id; });
  if (q.size() >= 64) q.pop_front();
  q.push_back(std::move(poster));
}

std::vector<CompletedPoster> take_completed_posters() {
  std::lock_guard lock(completed_mutex());
  auto& q = completed_queue();
  std::vector<CompletedPoster> out(std::make_move_iterator(q.begin()), std::make_move_iterator(q.end()));
  q.clear();
  return out;
}

namespace poster {

namespace {

std::uint32_t clamp_edge(std::uint32_t edge) { return std::clamp<std::uint32_t>(edge, 1, kMaxEdge); }

// One poster, made or in the making. mutex guards filled and result and is held throughout the
// extraction.
struct Cell {
  std::mutex mutex;
  bool filled = false;
  // Errors are stored too, so a failed video is not decoded again while its entry stays in the
  // cache.
  std::optional<SourceResult<SharedPicture>> result;
  // Atomic because trim_cache reads it without the cell's mutex; 0 until a poster is stored.
  std::atomic<std::size_t> bytes{0};
};

// Deque order is recency of use, with the next entry to be dropped at the front.
struct Entry {
  std::string key;
  std::shared_ptr<Cell> cell;
};

std::mutex& cache_mutex() {
  static std::mutex m;
  return m;
}
std::deque<Entry>& cache() {
  static std::deque<Entry> c;
  return c;
}

constexpr std::size_t kMaxEntries = 128;
// Counts pixel bytes: a 1024x576 poster takes 2,359,296, so 28 of them fit into 67,108,864.
constexpr std::size_t kMaxBytes = 64u << 20;

void trim_cache() {
  std::lock_guard lock(cache_mutex());
  auto& c = cache();
  const auto total = [&] {
    std::size_t sum = 0;
    for (const auto& e : c) sum += e.cell->bytes.load();
    return sum;
  };
  while (!c.empty() && (c.size() > kMaxEntries || total() > kMaxBytes)) c.pop_front();
}

std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<software::Picture> decode_png(const std::vector<std::uint8_t>& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  software::Picture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

// Best effort: a failure leaves the poster off the disk and is not reported to the caller.
void write_cache(const std::filesystem::path& folder, const std::string& key, const software::TimedPicture& picture) {
  auto bytes = png(picture.picture);
  if (!bytes) return;
  // Every folder made here is private to the user.
  std::filesystem::path made;
  for (const auto& part : folder) {
    made /= part;
    ::mkdir(made.c_str(), 0700);
  }
  const auto write = [&](const std::string& name, std::span<const std::uint8_t> data) {
    // The data goes to a temporary file in the same folder, which gets its final name only after
    // the write. The inner scope closes the stream, flushing its buffer, before persist runs.
    auto file = files::TempFile::create_in(folder, key + "." + std::to_string(::getpid()) + ".", ".tmp");
    if (!file) return;
    {
      std::ofstream out(file->path(), std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
      if (!out) return;
    }
    (void)file->persist(folder / name, files::Replace::Yes);
  };
  write(key + ".png", *bytes);
  const std::string time = detail::shortest(picture.time);
  write(key + ".time", std::span(reinterpret_cast<const std::uint8_t*>(time.data()), time.size()));
}

SourceResult<software::TimedPicture> decode_with(const software::Input& input, software::Accept accept) {
  auto session = software::Session::open(input, 1, accept);
  if (!session) return std::unexpected(session.error());
  double target = 0.0;
  // Aims a tenth into the video but at most one second: 4 s gives 0.4, a minute gives 1.0. With no
  // known duration the target stays 0 and the first frame at or after 0 is taken.
  if (const auto d = session->duration()) target = std::min(*d * 0.1, 1.0);
  if (target > 0) {
    // After a failed seek the session is opened afresh and read from the start up to the target.
    if (auto sought = session->seek(target); !sought) {
      session = software::Session::open(input, 1, accept);
      if (!session) return std::unexpected(session.error());
    }
  }
  std::atomic<bool> stop{false};
  // stop is never set here, so this deadline bounds a long read. It is checked between frames, and
  // the last frame decoded by then is used.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::optional<software::TimedPicture> latest;
  while (std::chrono::steady_clock::now() < deadline) {
    auto next = session->next(stop);
    if (!next) return std::unexpected(next.error());
    if (!*next) break;
    // Read before the frame is moved from. A video that ends short of target yields its last
    // frame.
    const bool reached = (*next)->time >= target;
    latest = std::move(**next);
    if (reached) break;
  }
  if (!latest) return std::unexpected(SourceError::failed("video has no poster frame"));
  return std::move(*latest);
}

// "clip.webm" gives "webm"; "clip" and "clip." give the fallback.
std::string valid_extension(const std::string& name, const std::string& fallback) {
  const auto dot = name.rfind('.');
  const auto slash = name.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == name.size())
    return fallback;
  const std::string ext = name.substr(dot + 1);
  for (unsigned char c : ext)
    if (!std::isalnum(c) || c >= 0x80) return fallback;
  return ext;
}

// FFmpeg reading any format, for videos the software path refuses.
SourceResult<software::TimedPicture> system_poster(const software::Input& input) {
  if (const auto* memory = input.as_memory()) {
    static const std::vector<std::uint8_t> none;
    // file must stay in scope until decode_with returns, as the copy is read by path.
    auto file = detail::write_temp_video(memory->bytes ? *memory->bytes : none, valid_extension(memory->name, "mov"));
    if (!file) return std::unexpected(file.error());
    return decode_with(software::Input::path_of((*file)->path().string()), software::Accept::Any);
  }
  return decode_with(software::Input::path_of(input.path()), software::Accept::Any);
}

// Runs under the cell's mutex. If both decoders fail, the error of the second is returned.
SourceResult<SharedPicture> fill(const software::Input& input, const std::string& key, std::uint32_t edge) {
  const auto folder = directory();
  if (folder) {
    if (auto bytes = read_file(*folder / (key + ".png"))) {
      // A damaged or oversized cached picture counts as a miss; unreadable time text below only
      // leaves the time at 0.
      if (auto picture = decode_png(*bytes); picture && picture->width <= edge && picture->height <= edge) {
        double time = 0.0;
        if (auto text = read_file(*folder / (key + ".time"))) {
          const std::string s(text->begin(), text->end());
          char* end = nullptr;
          const double v = std::strtod(s.c_str(), &end);
          if (end != s.c_str() && std::isfinite(v)) time = v;
        }
        return std::make_shared<const software::TimedPicture>(software::TimedPicture{std::move(*picture), time});
      }
    }
  }
  auto picture = decode(input);
  if (!picture) {
    auto system = system_poster(input);
    if (!system) return std::unexpected(system.error());
    picture = std::move(system);
  }
  // fit reads width * height * 4 bytes without checking, so the buffer has to match first.
  if (picture->picture.pixels.size() != std::size_t{picture->picture.width} * picture->picture.height * 4)
    return std::unexpected(SourceError::failed("invalid poster frame"));
  if (std::max(picture->picture.width, picture->picture.height) > edge) picture->picture = fit(picture->picture, edge);
  if (folder) write_cache(*folder, key, *picture);
  return std::make_shared<const software::TimedPicture>(std::move(*picture));
}

}  // namespace

// Hashes the input's revision with the edge, so a new revision or another size gets its own entry.
// The hex form also serves as the file name on disk.
SourceResult<std::string> key(const software::Input& input, std::uint32_t edge) {
  auto revision = input.revision();
  if (!revision) return std::unexpected(revision.error());
  blake3::Hasher hasher;
  hasher.update("poster-v2:" + *revision + ":" + std::to_string(edge));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (auto b : hasher.finalize()) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// A relative XDG_CACHE_HOME is passed over in favour of HOME. With neither, posters are cached in
// memory only.
std::optional<std::filesystem::path> directory() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "tessarine" / "video-posters" / "v2";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".cache" / "tessarine" / "video-posters" / "v2";
  return std::nullopt;
}

SourceResult<SharedPicture> extract(const software::Input& input, std::uint32_t edge) {
  // Clamped before the key is built, so edges above kMaxEdge share one entry.
  edge = clamp_edge(edge);
  auto k = key(input, edge);
  if (!k) return std::unexpected(k.error());
  std::shared_ptr<Cell> cell;
  {
    std::lock_guard lock(cache_mutex());
    auto& c = cache();
    const auto it = std::find_if(c.begin(), c.end(), [&](const Entry& e) { return e.key == *k; });
    if (it != c.end()) {
      Entry entry = std::move(*it);
      c.erase(it);
      c.push_back(std::move(entry));
    } else {
      c.push_back(Entry{*k, std::make_shared<Cell>()});
    }
    // This copy keeps the cell alive if it is evicted while being filled. The cache lock ends
    // here, so a slow decode does not hold up other keys.
    cell = c.back().cell;
  }
  SourceResult<SharedPicture> result = std::unexpected(SourceError::failed("video has no poster frame"));
  {
    std::lock_guard lock(cell->mutex);  // concurrent callers wait for the one extraction
    if (!cell->filled) {
      cell->result = fill(input, *k, edge);
      cell->filled = true;
      if (*cell->result) cell->bytes = (**cell->result)->picture.pixels.size();
    }
    result = *cell->result;
  }
  // Runs once the byte count is known and after the cell's lock is released, so the two mutexes
  // are never held together.
  trim_cache();
  return result;
}

SourceResult<software::TimedPicture> decode(const software::Input& input) {
  return decode_with(input, software::Accept::Listed);
}

SourceResult<std::vector<std::uint8_t>> png(const software::Picture& picture) {
  // libpng will read width * height * 4 bytes from the buffer, so its size is checked first.
  if (picture.width == 0 || picture.height == 0 ||
      picture.pixels.size() != std::size_t{picture.width} * picture.height * 4)
    return std::unexpected(SourceError::failed("invalid poster pixels"));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer this call only works out the size needed; the second one writes.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0, nullptr))
    return std::unexpected(SourceError::failed(image.message));
  std::vector<std::uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.pixels.data(), 0, nullptr))
    return std::unexpected(SourceError::failed(image.message));
  out.resize(size);
  return out;
}

// Shrinks the longer side to edge and keeps the shape; smaller pictures come back unchanged.
// 1920x1080 at 1024 gives 1080 * 1024 / 1920 = 576 rows, while a 4000x1 strip would round to 0
// rows and is held at 1.
software::Picture fit(const software::Picture& picture, std::uint32_t edge) {
  const std::uint32_t w = picture.width, h = picture.height;
  if (w == 0 || h == 0 || std::max(w, h) <= edge) return picture;
  std::uint32_t nw = edge, nh = edge;
  if (w >= h) {
    nh = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(double(h) * edge / w)));
  } else {
    nw = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(double(w) * edge / h)));
  }
  software::Picture out;
  out.width = nw;
  out.height = nh;
  out.pixels.resize(std::size_t{nw} * nh * 4);
  // Box filter: each output pixel averages the source pixels it covers.
  for (std::uint32_t y = 0; y < nh; ++y) {
    const std::uint32_t y0 = static_cast<std::uint32_t>(std::uint64_t{y} * h / nh);
    // From 1080 to 576 rows, output row 0 covers source row 0, and row 1 covers rows 1 and 2. At
    // least one row is taken, so n is never 0.
    const std::uint32_t y1 = std::max(y0 + 1, static_cast<std::uint32_t>(std::uint64_t{y + 1} * h / nh));
    for (std::uint32_t x = 0; x < nw; ++x) {
      const std::uint32_t x0 = static_cast<std::uint32_t>(std::uint64_t{x} * w / nw);
      const std::uint32_t x1 = std::max(x0 + 1, static_cast<std::uint32_t>(std::uint64_t{x + 1} * w / nw));
      std::uint64_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t sy = y0; sy < y1; ++sy)
        for (std::uint32_t sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += picture.pixels[(std::size_t{sy} * w + sx) * 4 + c];
      const std::uint64_t n = std::uint64_t{y1 - y0} * (x1 - x0);
      // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 3.
      for (int c = 0; c < 4; ++c)
        out.pixels[(std::size_t{y} * nw + x) * 4 + c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
    }
  }
  return out;
}

void invalidate(const software::Input& input, std::uint32_t edge) {
  auto k = key(input, edge);
  if (!k) return;
  {
    std::lock_guard lock(cache_mutex());
    std::erase_if(cache(), [&](const Entry& e) { return e.key == *k; });
  }
  if (const auto folder = directory()) {
    // This overload does not throw, and a missing file is no error.
    std::error_code ec;
    std::filesystem::remove(*folder / (*k + ".png"), ec);
    std::filesystem::remove(*folder / (*k + ".time"), ec);
  }
}

SourceResult<std::unique_ptr<PosterSource>> PosterSource::open(const software::Input& input, std::uint32_t edge) {
  auto picture = extract(input, edge);
  if (!picture) return std::unexpected(picture.error());
  // A path input is announced under its path and revision, a location under the identity it
  // carries; other inputs are not announced. This happens on cache hits too, and a failed PNG
  // encode only skips the announcement.
  std::optional<std::pair<std::string, std::string>> identity;
  if (std::holds_alternative<std::string>(input.value)) {
    if (auto revision = input.revision()) identity.emplace(input.path(), *revision);
  } else if (const auto* l = std::get_if<MediaLocation>(&input.value); l && l->poster_identity) {
    identity = l->poster_identity;
  }
  if (identity) {
    if (auto bytes = png((*picture)->picture))
      completed_poster(CompletedPoster{identity->first, identity->second, std::move(*bytes)});
  }
  return std::make_unique<PosterSource>(std::move(*picture));
}

std::string PosterSource::label() const {
  char time[64];
  std::snprintf(time, sizeof time, "%.3f", picture_->time);
  return "video poster " + std::to_string(picture_->picture.width) + "x" + std::to_string(picture_->picture.height) +
         " @ " + time + "s";
}

std::optional<SourceTexture> PosterSource::poll(const gpu::Device& device, const gpu::Queue& queue) {
  if (uploaded_) return std::nullopt;
  // Set before the upload, so a failed one leaves its error in error_ and is not tried again.
  uploaded_ = true;
  auto texture = software::upload(picture_->picture, upload_, device, queue, 1);
  if (!texture) {
    error_ = texture.error();
    return std::nullopt;
  }
  imported_ = true;
  return std::move(*texture);
}

SourceStats PosterSource::stats() const {
  SourceStats s;
  // The still counts as produced from the start, but as imported only after its upload succeeds.
  s.produced = 1;
  s.imported = imported_ ? 1 : 0;
  return s;
}

}  // namespace poster
}  // namespace deck_sources
