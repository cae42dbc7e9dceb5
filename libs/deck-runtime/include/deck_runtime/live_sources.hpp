// Live sources: the video, window, screen, website, camera and test-pattern
// layers of the slides being composited, turned into source frames of the
// slide compositor. Layers that show the same thing share one opened
// source (a provider, under its key); providers open in the background and
// are polled once per frame; what they show, and why not, is published for
// the issues list. Everything here runs on the render thread except the
// shared values (`SlideDiagnostics`, `SourceRetry`, `SoundLog`), which the
// main world reads or writes under their own locks.
//
// Calling order within one frame: `fonts_changed` (after a font rebuild
// only), `sync`, then a `SourceFrame` and `poll_slide` for every live slide
// in compositing order, then `retain_visible`, `end_stepping`, `publish`.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "deck_assets/resolver.hpp"
#include "deck_comp/compositor.hpp"
#include "deck_comp/diagnostics.hpp"
#include "deck_model/deck.hpp"
#include "deck_runtime/asset_task.hpp"
#include "deck_runtime/preflight.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_sources/media.hpp"
#include "deck_sources/source.hpp"
#include "ecs/task.hpp"

namespace deck_runtime::webcam {
struct WebcamFrame;
}

namespace deck_runtime::live_sources {

using deck_sources::MediaMode;
using deck_sources::SourceError;
using OpenResult = deck_sources::SourceResult<deck_sources::BoxedSource>;

// The host's request for a document video: a revision text naming the
// stored video and its version, and a factory of futures that find it.
class MediaRequest {
 public:
  using Located = deck_sources::SourceResult<deck_sources::MediaLocation>;
  // Called from the I/O pool; must be thread-safe.
  using Locate = std::function<ecs::Async<Located>()>;

  MediaRequest(std::string revision, Locate locate);
  MediaRequest with_poster_generation() const;
  const std::string& revision() const { return *revision_; }
  bool poster_generation() const { return poster_generation_; }
  ecs::Async<Located> locate() const { return (*locate_)(); }

 private:
  std::shared_ptr<const std::string> revision_;
  std::shared_ptr<const Locate> locate_;
  bool poster_generation_ = false;
};

// The host's lookup from a video asset to its request; thread-safe.
class MediaResolver {
 public:
  using Lookup = std::function<std::optional<MediaRequest>(deck_model::AssetId)>;
  explicit MediaResolver(Lookup lookup) : lookup_(std::make_shared<const Lookup>(std::move(lookup))) {}
  std::optional<MediaRequest> request(deck_model::AssetId asset) const { return (*lookup_)(asset); }

 private:
  std::shared_ptr<const Lookup> lookup_;
};

// Raising the counter makes every provider opened under an older value open
// again at its next poll. Copies share the counter.
struct SourceRetry {
  static constexpr const char* ecs_type_name = "deck_runtime::live_sources::SourceRetry";
  std::shared_ptr<std::atomic<std::uint64_t>> counter = std::make_shared<std::atomic<std::uint64_t>>(0);
  void retry() const { counter->fetch_add(1, std::memory_order_seq_cst); }
  std::uint64_t value() const { return counter->load(std::memory_order_relaxed); }
};

struct Sound {
  deck_sources::audio::AudioClip clip;
  std::uint64_t id = 0;  // the open id of the provider that logged it
  bool ended = false;
};

// The sounds of a movie export; copies share the list.
struct SoundLog {
  struct Shared {
    std::mutex mutex;
    std::vector<Sound> sounds;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::vector<Sound> snapshot() const;
};

// Main-world resource, copied into the render world every frame.
struct SteppedMedia {
  static constexpr const char* ecs_type_name = "deck_runtime::live_sources::SteppedMedia";
  bool active = false;
  double time = 0.0;  // seconds of movie time
  SoundLog sounds;
};

struct SourceState {
  enum class Kind : std::uint8_t { Errored, Waiting, Showing };
  Kind kind = Kind::Waiting;
  std::optional<SourceError> error;  // Errored
  friend bool operator==(const SourceState&, const SourceState&) = default;
};

struct SourceStatus {
  std::optional<double> duration{};
  std::optional<SourceError> audio_error{};
  SourceState state{};
  deck_model::SourceRef source;
  deck_model::SlideId slide{};
  deck_model::LayerId layer{};
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size{};  // when shown
  bool shown = false;
  bool live = false;
  bool finished = false;
  bool redraw = false;  // further frames must be drawn
};

struct SlideDiagnosticSnapshot {
  std::vector<SourceStatus> sources;
  deck_comp::diagnostics::Issues effects;
  std::vector<preflight::FontIssue> fonts;
};

// Shared by both worlds; copies share the snapshot. Its lock is always taken
// before the source statistics lock.
struct SlideDiagnostics {
  static constexpr const char* ecs_type_name = "deck_runtime::live_sources::SlideDiagnostics";
  struct Shared {
    std::mutex mutex;
    SlideDiagnosticSnapshot value;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  SlideDiagnosticSnapshot snapshot() const;
};

// "{:?}"-style text of a source: `Window { title: "…", snapshot: false }`.
std::string debug(const deck_model::SourceRef& source);
// The key under which layers share one provider.
std::string provider_key(const deck_model::SourceRef& source, MediaMode mode, deck_model::SlideId slide,
                         deck_model::LayerId layer);

struct SourceInput {
  deck_model::SourceRef source;
  std::string key;
  deck_model::LayerId layer;
  MediaMode mode = MediaMode::Poster;
};

struct SlideInputs {
  std::vector<SourceInput> sources;
  deck_comp::diagnostics::Issues effect_issues;
  std::vector<preflight::FontIssue> font_issues;

  // Visible layers with opacity above 0, groups walked in place; model
  // sources have their own path.
  static void visit(const std::vector<deck_model::Layer>& layers, const deck_model::Slide& slide,
                    slides::SourcePlayback playback, std::vector<SourceInput>& out);
};

// The two pools of opening work, "deck-source-open", two threads each: one
// for posters, one for everything else. Made on first use.
ecs::TaskPool& source_pool(MediaMode mode);

struct ProviderState {
  struct Errored {
    SourceError error;
  };
  struct Opening {  // the host-request or resolver path on the I/O pool
    assets::AssetTask<OpenResult> task;
  };
  struct Resolving {  // an open on a source pool
    ecs::Receiver<OpenResult> result;
    ecs::Task<void> task;
  };
  struct Ready {
    deck_sources::BoxedSource source;
  };
  struct Idle {};
  std::variant<Errored, Opening, Resolving, Ready, Idle> value;
};

struct Provider {
  std::optional<double> step_origin;
  std::optional<std::uint64_t> sound_id;
  ProviderState state;
  std::optional<std::string> path;
  std::optional<std::string> revision;
  std::optional<deck_comp::compositor::ExternalTexture> texture;
  std::optional<deck_sources::SourceStats> stats;
  std::optional<std::pair<std::string, bool>> request;  // revision, poster flag
  std::optional<std::pair<deck_assets::AssetResolver, std::uint64_t>> resolver;
  std::uint64_t open_id = 0;
  std::uint64_t retry_epoch = 0;
  bool has_frame = false;
  bool step_accepted = true;
  std::string label;  // the opened source's label

  bool ready() const { return std::holds_alternative<ProviderState::Ready>(state.value); }
  bool idle() const { return std::holds_alternative<ProviderState::Idle>(state.value); }
  const SourceError* errored() const;
};

// The frame context of one composite pass.
struct SourceFrame {
  SourceFrame(deck_comp::compositor::Compositor& compositor, const gpu::Device& device, const gpu::Queue& queue,
              const slides::SourceAssets& assets, std::optional<deck_assets::AssetResolver> resolver,
              const SourceRetry& retry, assets::AssetWake wake);

  deck_comp::compositor::Compositor& compositor;
  const gpu::Device& device;
  const gpu::Queue& queue;
  const slides::SourceAssets& assets;
  assets::AssetWake wake;
  std::set<std::string> seen;
  std::optional<deck_assets::AssetResolver> resolver;
  std::uint64_t resolver_generation = 0;
  std::uint64_t retry_epoch = 0;
  const webcam::WebcamFrame* webcam = nullptr;  // only while it holds a frame
  double step_time = 0.0;
  const SoundLog* sound_log = nullptr;  // present only while stepping
  std::uint64_t pending_steps = 0;
  std::uint64_t not_ready = 0;  // polled sources still opening
};

class LiveSources {
 public:
  // Rebuilds the inputs of new slide records (all of them when the
  // playback map changed) and closes what no input needs any more.
  void sync(const std::shared_ptr<const std::vector<slides::SharedSlide>>& slides,
            const slides::SlideMap<slides::SourcePlayback>& playback, deck_comp::compositor::Compositor& compositor,
            const deck_text::Fonts& fonts);
  void fonts_changed(const deck_text::Fonts& fonts);
  void poll_slide(const slides::SharedSlide& slide, SourceFrame& frame);
  // Closes every provider no slide polled this frame, unless it is idle.
  void retain_visible(const std::set<std::string>& seen);
  void end_stepping(const SteppedMedia& stepped);
  void publish(const SlideDiagnostics& diagnostics, slides::SharedCompStats::Guarded::Lock<
                                                        std::vector<slides::SourceStatsEntry>>& statistics,
               const std::set<std::string>& seen, const deck_comp::compositor::Compositor& compositor);

  const std::map<std::string, Provider>& providers() const { return providers_; }
  const std::map<std::pair<deck_model::SlideId, deck_model::LayerId>, std::string>& frames() const {
    return frames_;
  }
  bool has_inputs() const;

 private:
  Provider open_provider(const SourceInput& input, const std::optional<std::string>& path,
                         const std::optional<std::string>& revision, const std::optional<MediaRequest>& request,
                         SourceFrame& frame, std::optional<deck_comp::compositor::ExternalTexture> carried);
  bool reopen_needed(const Provider& provider, const SourceInput& input, const std::optional<std::string>& path,
                     const std::optional<std::string>& revision, const std::optional<MediaRequest>& request,
                     const SourceFrame& frame) const;
  void intake(Provider& provider, SourceFrame& frame, MediaMode mode);

  std::shared_ptr<const std::vector<slides::SharedSlide>> slides_;
  slides::SlideMap<slides::SourcePlayback> playback_;
  std::unordered_map<const deck_model::Slide*, SlideInputs> inputs_;
  std::map<std::string, Provider> providers_;
  std::map<std::pair<deck_model::SlideId, deck_model::LayerId>, std::string> frames_;
  std::uint64_t frame_generation_ = 0;
  std::uint64_t open_counter_ = 0;
  bool changed_ = false;
};

}  // namespace deck_runtime::live_sources
