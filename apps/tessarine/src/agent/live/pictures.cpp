// The live room's slide pictures: content keys, the kept and relay-held
// sets, and the "remote-pictures" worker thread that renders them.
#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "deck_model/hash.hpp"
#include "tessarine/agent/live.hpp"
#include "tsr_export_render/render.hpp"

namespace tessarine::agent::live {

namespace pictures {

// Renders slides to JPEG on a detached worker thread and keeps two bounded lists of picture keys.
// Jobs enter through one channel and results leave through another, each tagged with the key its
// slide came with, and the optional wake callback runs once a result is queued. A renderer that
// was built stays in use until a job brings an image list, so images must arrive with or before
// the slides that need them. Both lists hold their newest entry at the back and drop from the
// front when over their limit.
std::uint64_t key(const deck_model::Slide& slide) { return deck_model::hash::live_picture_key(slide); }

namespace {

// Feeds the low bytes of value to the hasher, lowest first, whatever the machine's byte order: 640
// in 4 bytes goes in as 80 02 00 00 hex. bytes must not exceed 8, the size of the buffer.
void put_le(deck_model::hash::SipHasher13& hasher, std::uint64_t value, int bytes) {
  std::uint8_t out[8];
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
  hasher.write(std::span<const std::uint8_t>(out, static_cast<std::size_t>(bytes)));
}

}  // namespace

// Identifies an image list by its length, order, buffer addresses and sizes, without reading any
// pixels. Equal pixels in a new buffer therefore give a different signature.
std::uint64_t image_signature(const std::vector<deck_comp::ImageData>& images) {
  deck_model::hash::SipHasher13 hasher;
  put_le(hasher, images.size(), 8);
  for (const auto& image : images) {
    put_le(hasher, reinterpret_cast<std::uintptr_t>(image.bytes.get()), 8);
    put_le(hasher, image.width, 4);
    put_le(hasher, image.height, 4);
  }
  // Never 0, which stands for "no image set handed over yet".
  return hasher.finish() | 1;
}

// Turns an oversized picture into an error. Exactly kMaxBytes still passes, and an earlier error
// goes through unchanged.
Rendered checked(Rendered rendered) {
  if (rendered && rendered->size() > kMaxBytes) return std::unexpected(std::string(kTooLarge));
  return rendered;
}

// Blocks for one job, then drains whatever else is queued into it. With A plus images, then B,
// then C waiting, the outcome is C's slides with A's images. Empty means the channel gave no job,
// which ends the worker.
std::optional<Job> next_job(Receiver<Job>& jobs) {
  auto merged = jobs.recv();
  if (!merged) return std::nullopt;
  // A presenter who steps faster than pictures render costs only the
  // newest view; an image list handed over in between still counts.
  while (auto newer = jobs.try_recv()) {
    merged->slides = std::move(newer->slides);
    if (newer->images) merged->images = std::move(newer->images);
  }
  return merged;
}

void run(Receiver<Job> jobs, Sender<Result> results, Wake wake, MakeDraw make) {
  if (!make) make = export_renderer();
  std::vector<deck_comp::ImageData> images;
  std::optional<Draw> draw;
  for (;;) {
    auto job = next_job(jobs);
    if (!job) return;
    if (job->images) {
      images = std::move(*job->images);
      // The old renderer was made from the previous images, so it has to go before any slide of
      // this job is drawn.
      draw.reset();
    }
    for (auto& [k, slide] : job->slides) {
      Rendered result = std::unexpected(std::string());
      // Built on the first slide that needs it. If making it fails, that slide is answered with
      // the error and the next slide tries again.
      if (!draw) {
        auto made = make(images);
        if (made) {
          draw = std::move(*made);
        } else {
          result = std::unexpected(made.error());
        }
      }
      if (draw) result = checked((*draw)(slide));
      if (!results.send({k, std::move(result)})) return;
      // Called after the send, so whoever is woken can already find the result in the channel.
      if (wake && *wake) (*wake)();
    }
  }
}

MakeDraw export_renderer() {
  return [](const std::vector<deck_comp::ImageData>& images) -> std::expected<Draw, std::string> {
    auto renderer = tsr_export_render::render::Renderer::create(images);
    if (!renderer) return std::unexpected(renderer.error());
    auto shared = std::make_shared<tsr_export_render::render::Renderer>(std::move(*renderer));
    // The returned Draw shares ownership of the renderer, which lives as long as some copy of the
    // Draw does.
    return Draw([shared](const deck_model::Slide& slide) { return shared->jpeg(slide, kWidth, kHeight, kQuality); });
  };
}

Worker Worker::spawn(Wake wake, MakeDraw make) {
  auto [job_tx, job_rx] = unbounded<Job>();
  auto [result_tx, result_rx] = unbounded<Result>();
  auto inputs = std::make_shared<std::pair<Receiver<Job>, Sender<Result>>>(std::move(job_rx), std::move(result_tx));
  try {
    std::thread thread([inputs, wake = std::move(wake), make = std::move(make)]() mutable {
      // Linux allows 15 characters in a thread name and this one uses all 15; a longer name would
      // be refused.
      pthread_setname_np(pthread_self(), "remote-pictures");
      run(std::move(inputs->first), std::move(inputs->second), std::move(wake), std::move(make));
    });
    // Nothing joins the thread. It ends when run finds no further job or can no longer send a
    // result.
    thread.detach();
  } catch (const std::system_error&) {
    // Without a thread the jobs are never answered; the room works on
    // without pictures.
  }
  return Worker{std::move(job_tx), std::move(result_rx)};
}

}  // namespace pictures

// The pointer leads into ready, so a later keep can invalidate it. Null means no picture is kept
// for the key.
const pictures::Bytes* Pictures::ready_bytes(std::uint64_t key) const {
  for (const auto& [k, bytes] : ready)
    if (k == key) return &bytes;
  return nullptr;
}

// A key seen again moves to the newest end instead of appearing twice: a, b, c becomes b, c, a
// after marking a.
void Pictures::mark_received(std::uint64_t key) {
  std::erase(received, key);
  received.push_back(key);
  while (received.size() > pictures::kReceived) received.pop_front();
}

void Pictures::keep(std::uint64_t key, pictures::Bytes bytes) {
  std::erase_if(ready, [&](const auto& entry) { return entry.first == key; });
  ready.emplace_back(key, std::move(bytes));
  while (ready.size() > pictures::kReady) ready.erase(ready.begin());
}

void Pictures::want(std::vector<std::pair<std::uint64_t, deck_model::Slide>>& wanted) const {
  std::erase_if(wanted, [&](const auto& entry) { return ready_bytes(entry.first) != nullptr; });
}

bool Pictures::holds(std::uint64_t key) const { return std::ranges::find(received, key) != received.end(); }

// Clears the worker and the progress state but leaves ready and received as they are. Zero for
// images cannot equal a value from image_signature.
void Pictures::forget() {
  worker.reset();
  current.reset();
  next.reset();
  generation = 0;
  images = 0;
}

}  // namespace tessarine::agent::live
