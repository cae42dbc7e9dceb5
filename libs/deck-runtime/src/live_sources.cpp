// Live sources: inputs, provider keys, opening on the source pools and the
// I/O pool, re-opening, polling, stepping and publishing.
#include "deck_runtime/live_sources.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "deck_runtime/platform.hpp"
#include "deck_runtime/webcam.hpp"
#include "deck_sources/capture.hpp"
#include "deck_sources/open.hpp"

namespace deck_runtime::live_sources {

using deck_comp::compositor::ExternalTexture;
using deck_model::SourceRef;

namespace {

// Turns a float into text that still reads as a float: the shortest round-trip digits, with ".0"
// added when they hold neither a point nor an exponent. 30 gives "30.0", while 1e20 stays "1e+20".
// NaN and infinities return early with fixed words.
template <class F>
std::string float_debug(F value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  const auto done = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, done.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Quotes and backslashes are escaped so that a window title or URL can't close its own quotes and
// imitate the fields after it. That matters because this text also ends up in provider keys. Other
// bytes, UTF-8 included, pass through unchanged.
std::string text_debug(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string bool_text(bool value) { return value ? "true" : "false"; }

std::string playback_debug(deck_model::VideoPlayback playback) {
  return playback == deck_model::VideoPlayback::Loop ? "Loop" : "Once";
}

// Part of the key of a live video, so a changed range leads to a different provider. A start of
// 1.5 with no end gives "VideoRange { start: 1.5, end: None }".
std::string range_debug(const deck_model::VideoRange& range) {
  return "VideoRange { start: " + float_debug(range.start) +
         ", end: " + (range.end ? "Some(" + float_debug(*range.end) + ")" : std::string("None")) + " }";
}

std::string asset_option(const std::optional<deck_model::AssetId>& asset) {
  return asset ? "Some(" + asset->debug() + ")" : std::string("None");
}

std::string kind_debug(deck_model::AssetKind kind) {
  switch (kind) {
    case deck_model::AssetKind::Image: return "Image";
    case deck_model::AssetKind::Font: return "Font";
    case deck_model::AssetKind::Gltf: return "Gltf";
    case deck_model::AssetKind::Video: return "Video";
  }
  // Reached only by a value outside the four enumerators; the switch has no default case.
  return "Image";
}

void log_unavailable(const SourceRef& source, const SourceError& error) {
  platform::log_line("source " + debug(source) + " unavailable: " + error.display());
}

// The generation comes from the caller, because poll_slide compares it with the compositor's to
// decide whether a frame has to be set again.
ExternalTexture external(const deck_sources::SourceTexture& frame, std::uint64_t generation) {
  ExternalTexture t;
  t.texture = frame.texture;
  t.view = frame.view;
  t.width = frame.width;
  t.height = frame.height;
  t.format = frame.texture.format();
  t.generation = generation;
  t.premultiplied = frame.premultiplied;
  return t;
}

// Runs an opening call on the source pool of the mode and hands its result
// back through a capacity-1 channel, waking the loop after the send.
template <class Open>
ProviderState::Resolving spawn_open(MediaMode mode, assets::AssetWake wake, Open open) {
  auto [tx, rx] = ecs::channel<OpenResult>(1);
  ecs::Task<void> task = source_pool(mode).spawn([tx = std::move(tx), wake = std::move(wake), open = std::move(open)]() mutable {
    // The sender becomes a local of the job, so it is destroyed when the job finishes. A job that
    // ends without sending thus shows up as a closed channel in intake.
    ecs::Sender<OpenResult> sender = std::move(tx);
    (void)sender.try_send(open());
    wake();
  });
  return ProviderState::Resolving{std::move(rx), std::move(task)};
}

// The opening calls of the I/O jobs, run on a source pool.
struct OpenLocation {
  deck_sources::MediaLocation location;
  MediaMode mode;
  deck_model::VideoPlayback playback;
  deck_model::VideoRange range;
  OpenResult operator()() const {
    return deck_sources::open_media_location_with_range(location, mode, playback, range);
  }
};
struct OpenBytes {
  std::string name;
  deck_sources::software::SharedBytes bytes;
  MediaMode mode;
  deck_model::VideoPlayback playback;
  deck_model::VideoRange range;
  OpenResult operator()() const {
    return deck_sources::open_video_bytes_with_range(name, std::nullopt, bytes, mode, playback, range);
  }
};

// Starts an opening call on the source pool; the receiver gets its result.
template <class Open>
std::pair<ecs::Receiver<OpenResult>, ecs::Task<void>> start_open(MediaMode mode, Open open) {
  // Unlike spawn_open there is no wake call here: the waiting coroutine is resumed by the channel,
  // and its own task was started with spawn_waking.
  auto channel = ecs::channel<OpenResult>(1);
  ecs::Task<void> task = source_pool(mode).spawn([tx = std::move(channel.first), open = std::move(open)]() mutable {
    ecs::Sender<OpenResult> sender = std::move(tx);
    (void)sender.try_send(open());
  });
  return {std::move(channel.second), std::move(task)};
}

// Awaits the opening call's result from inside an I/O job. (The jobs keep
// their coroutine bodies to plain statements: no temporaries with
// destructors span a suspension.)
ecs::Async<OpenResult> await_open(ecs::Receiver<OpenResult> result, ecs::Task<void> task) {
  // Empty when the sender went away without sending; that case becomes the error at the end.
  std::optional<OpenResult> got = co_await result.recv();
  // The result has arrived or can no longer arrive, so the handle is let go without waiting for
  // the pool job.
  task.detach();
  if (got) co_return std::move(*got);
  co_return OpenResult(std::unexpect, SourceError::failed("source open task stopped"));
}

// Asks the host where the video is, then opens that location on the source pool of the mode. A
// failed lookup ends the job before a pool task is started.
ecs::Async<OpenResult> host_request_job(MediaRequest request, MediaMode mode, deck_model::VideoPlayback playback,
                                        deck_model::VideoRange range) {
  MediaRequest::Located located = co_await request.locate();
  if (!located) co_return OpenResult(std::unexpect, located.error());
  auto started = start_open(mode, OpenLocation{*located, mode, playback, range});
  OpenResult opened = co_await await_open(std::move(started.first), std::move(started.second));
  co_return opened;
}

// The blocking part of the resolver path: the asset's name and bytes.
std::expected<OpenBytes, SourceError> read_video_asset(const deck_assets::AssetResolver& resolver,
                                                       std::uint64_t expected, deck_model::AssetId id) {
  auto asset = resolver.asset(id);
  // An unknown asset is reported as not found, while the later checks report a failure.
  if (!asset) return std::unexpected(SourceError::not_found(asset.error().display()));
  if ((*asset)->kind != deck_model::AssetKind::Video)
    return std::unexpected(
        SourceError::failed("asset " + id.display() + " is " + kind_debug((*asset)->kind) + ", expected video"));
  const std::string name = (*asset)->path;
  // Blocks until the bytes are there, which is why this function runs inside an I/O job and not on
  // the polling path.
  auto bytes = resolver.resolve_asset(id).get();
  if (!bytes) return std::unexpected(SourceError::failed(bytes.error().display()));
  // Checked after the read, since the resolver may have moved on meanwhile. Bytes fetched across a
  // generation change are not opened.
  if (resolver.generation() != expected) return std::unexpected(SourceError::failed("video request was superseded"));
  // Mode, playback and range are placeholders here; resolver_job overwrites all three before
  // opening.
  return OpenBytes{name, *bytes, MediaMode::Live, deck_model::VideoPlayback::Loop, {}};
}

// Reads the bytes on the I/O job itself, then hands them to the source pool for opening. The
// resolver is taken by value because the coroutine outlives the SourceFrame it was started from.
ecs::Async<OpenResult> resolver_job(deck_assets::AssetResolver resolver, std::uint64_t expected,
                                    deck_model::AssetId id, deck_model::VideoPlayback playback,
                                    deck_model::VideoRange range, MediaMode mode) {
  std::expected<OpenBytes, SourceError> read = read_video_asset(resolver, expected, id);
  if (!read) co_return OpenResult(std::unexpect, read.error());
  read->mode = mode;
  read->playback = playback;
  read->range = range;
  auto started = start_open(mode, std::move(*read));
  OpenResult opened = co_await await_open(std::move(started.first), std::move(started.second));
  co_return opened;
}

// A missing provider and one that is still opening both yield the default state. A ready source
// counts as showing only after its first frame.
SourceState provider_state(const Provider* provider) {
  if (!provider) return {};
  if (const SourceError* error = provider->errored()) return {SourceState::Kind::Errored, *error};
  if (const auto* ready = std::get_if<ProviderState::Ready>(&provider->state.value)) {
    (void)ready;
    return {provider->has_frame ? SourceState::Kind::Showing : SourceState::Kind::Waiting, std::nullopt};
  }
  // An idle provider has nothing left to open or poll, so it is reported as showing rather than as
  // waiting.
  if (provider->idle()) return {SourceState::Kind::Showing, std::nullopt};
  return {};
}

// Null while opening, errored or idle, so callers can use the result as their readiness test. The
// pointer dies as soon as the provider's state is replaced.
deck_sources::FrameSource* ready_source(Provider& provider) {
  auto* ready = std::get_if<ProviderState::Ready>(&provider.state.value);
  return ready ? ready->source.get() : nullptr;
}

const deck_sources::FrameSource* ready_source(const Provider& provider) {
  const auto* ready = std::get_if<ProviderState::Ready>(&provider.state.value);
  return ready ? ready->source.get() : nullptr;
}

// Negative durations become 0; a plain cast would wrap -1 to a huge unsigned value.
std::uint64_t nanos(deck_sources::Duration d) { return d.count() < 0 ? 0 : static_cast<std::uint64_t>(d.count()); }

}  // namespace

// --- shared values and texts

MediaRequest::MediaRequest(std::string revision, Locate locate)
    : revision_(std::make_shared<const std::string>(std::move(revision))),
      locate_(std::make_shared<const Locate>(std::move(locate))) {}

// Returns a marked copy and leaves the original alone. In poster mode, open_provider goes idle for
// a request without this mark and opens the video for one that has it.
MediaRequest MediaRequest::with_poster_generation() const {
  MediaRequest copy = *this;
  copy.poster_generation_ = true;
  return copy;
}

// Copies under the lock, so the caller can read the list while poll_slide appends and end_stepping
// marks entries as ended.
std::vector<Sound> SoundLog::snapshot() const {
  std::lock_guard lock(shared->mutex);
  return shared->sounds;
}

SlideDiagnosticSnapshot SlideDiagnostics::snapshot() const {
  std::lock_guard lock(shared->mutex);
  return shared->value;
}

// Points into the provider's state, so it must not be kept across a state change.
const SourceError* Provider::errored() const {
  const auto* e = std::get_if<ProviderState::Errored>(&state.value);
  return e ? &e->error : nullptr;
}

// Serves both the log and, for sources other than videos, the provider key. A field left out of
// this text would let two differing sources share one provider. Models print only their asset, and
// SlideInputs::visit never turns them into inputs.
std::string debug(const SourceRef& source) {
  return std::visit(
      [](const auto& s) -> std::string {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, SourceRef::Video>)
          return "Video { asset: " + s.asset.debug() + ", muted: " + bool_text(s.muted) +
                 ", poster: " + asset_option(s.poster) + ", playback: " + playback_debug(s.playback) +
                 ", range: " + range_debug(s.range) + ", poster_only: " + bool_text(s.poster_only) + " }";
        else if constexpr (std::is_same_v<T, SourceRef::Window>)
          return "Window { title: " + text_debug(s.title) + ", snapshot: " + bool_text(s.snapshot) + " }";
        else if constexpr (std::is_same_v<T, SourceRef::Screen>)
          return "Screen { index: " + std::to_string(s.index) + " }";
        else if constexpr (std::is_same_v<T, SourceRef::Website>)
          return "Website { url: " + text_debug(s.url) + " }";
        else if constexpr (std::is_same_v<T, SourceRef::Camera>)
          return "Camera { index: " + std::to_string(s.index) + " }";
        else if constexpr (std::is_same_v<T, SourceRef::Model>)
          return "Model { asset: " + s.asset.debug() + ", .. }";
        else
          return "TestPattern { width: " + std::to_string(s.width) + ", height: " + std::to_string(s.height) +
                 ", fps: " + float_debug(s.fps) + " }";
      },
      source.value);
}

// Decides which layers share a provider. A live video includes slide and layer, so the same asset
// on two layers plays twice, independently. In other modes a video is shared by asset and poster,
// and other sources are shared by their content and mode. Muting is left out of the video keys, so
// toggling it keeps the provider, and poll_slide applies it.
std::string provider_key(const SourceRef& source, MediaMode mode, deck_model::SlideId slide,
                         deck_model::LayerId layer) {
  if (const auto* video = std::get_if<SourceRef::Video>(&source.value)) {
    if (mode == MediaMode::Live)
      return "Video:" + video->asset.display() + ":" + slide.display() + ":" + layer.display() + ":" +
             playback_debug(video->playback) + ":" + range_debug(video->range) + ":live";
    // Playback and range are left out, so layers that differ only in those share one poster
    // provider.
    return "Video:" + video->asset.display() + ":poster:" + asset_option(video->poster);
  }
  return debug(source) + ":" + std::string(deck_sources::debug_name(mode));
}

// Posters have a pool of their own, so a run of slow poster openings can't hold up live and
// snapshot sources.
ecs::TaskPool& source_pool(MediaMode mode) {
  // Never destroyed: opening jobs may still run while the process ends.
  static ecs::TaskPool* posters = new ecs::TaskPool("deck-source-open", 2);
  static ecs::TaskPool* others = new ecs::TaskPool("deck-source-open", 2);
  return mode == MediaMode::Poster ? *posters : *others;
}

// Collects the inputs depth first in layer order, appending to out. The order carries over to
// polling and to the published statuses.
void SlideInputs::visit(const std::vector<deck_model::Layer>& layers, const deck_model::Slide& slide,
                        slides::SourcePlayback playback, std::vector<SourceInput>& out) {
  for (const deck_model::Layer& layer : layers) {
    // Tested before the children, so a hidden or fully transparent group drops its whole subtree.
    // The negated comparison also drops a NaN opacity.
    if (!layer.visible || !(layer.opacity > 0)) continue;
    if (const auto* children = layer.kind.children()) {
      visit(*children, slide, playback, out);
      continue;
    }
    const auto* source = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value);
    if (!source || std::holds_alternative<SourceRef::Model>(source->source.value)) continue;
    // The mode is part of the key, so switching a slide between posters and live playback produces
    // different keys and thereby different providers.
    const MediaMode mode = slides::mode(playback, source->source);
    out.push_back({source->source, provider_key(source->source, mode, slide.id, layer.id), layer.id, mode});
  }
}

SourceFrame::SourceFrame(deck_comp::compositor::Compositor& compositor_, const gpu::Device& device_,
                         const gpu::Queue& queue_, const slides::SourceAssets& assets_,
                         std::optional<deck_assets::AssetResolver> resolver_, const SourceRetry& retry,
                         assets::AssetWake wake_)
    : compositor(compositor_),
      device(device_),
      queue(queue_),
      assets(assets_),
      wake(std::move(wake_)),
      resolver(std::move(resolver_)),
      resolver_generation(resolver ? resolver->generation() : 0),
      retry_epoch(retry.value()) {}

// --- sync

bool LiveSources::has_inputs() const {
  // Entries without sources are normal: sync stores one for each slide, as font and effect issues
  // live there too.
  return std::ranges::any_of(inputs_, [](const auto& entry) { return !entry.second.sources.empty(); });
}

void LiveSources::sync(const std::shared_ptr<const std::vector<slides::SharedSlide>>& slides,
                       const slides::SlideMap<slides::SourcePlayback>& playback,
                       deck_comp::compositor::Compositor& compositor, const deck_text::Fonts& fonts) {
  // The slide list is compared by pointer, so a new list goes through the full sync even if its
  // slides are the same. Those slides then keep their inputs through the node reuse below.
  if (slides == slides_ && playback == playback_) return;
  slides_ = slides;
  // Must be computed before playback_ is overwritten on the next line.
  const bool playback_changed = !(playback == playback_);
  playback_ = playback;

  // Whatever is not moved back from old belongs to slides that are gone and is dropped at the end
  // of the function.
  auto old = std::move(inputs_);
  inputs_.clear();
  std::optional<deck_text::Fonts> font_copy;  // made only when a slide is rebuilt
  if (slides_)
    for (const slides::SharedSlide& slide : *slides_) {
      // Inputs are keyed by slide address, so an edited slide, being a new object, finds no node
      // and is rebuilt. After a playback change the node is discarded, because the modes and keys
      // in it may be stale. A slide listed twice finds no node the second time and simply
      // overwrites its own entry.
      auto node = old.extract(slide.get());
      if (node && !playback_changed) {
        inputs_.insert(std::move(node));
        continue;
      }
      SlideInputs built;
      const slides::SourcePlayback* value = playback_.find(slide->id);
      // A slide with no playback entry falls back to posters.
      SlideInputs::visit(slide->layers, *slide, value ? *value : slides::SourcePlayback::Posters, built.sources);
      deck_comp::diagnostics::slide_effect_issues(*slide, false, built.effect_issues);
      if (!font_copy) font_copy.emplace(fonts);
      preflight::PreflightReport report;
      preflight::layer_font_issues(slide->id, slide->layers, *font_copy, report);
      built.font_issues = std::move(report.font_issues);
      inputs_.insert_or_assign(slide.get(), std::move(built));
    }

  // Second stage: gather the keys still wanted, then prune in order. Providers go by key, frames
  // by layer and key.
  std::set<std::string> keys;
  std::map<std::pair<deck_model::SlideId, deck_model::LayerId>, std::vector<std::string>> by_layer;
  if (slides_)
    for (const slides::SharedSlide& slide : *slides_) {
      const auto found = inputs_.find(slide.get());
      if (found == inputs_.end()) continue;
      for (const SourceInput& input : found->second.sources) {
        keys.insert(input.key);
        by_layer[{slide->id, input.layer}].push_back(input.key);
      }
    }
  // A provider whose key survives is kept with its state, so editing one slide doesn't restart a
  // video whose slide, layer and settings stay the same.
  std::erase_if(providers_, [&](const auto& entry) { return !keys.contains(entry.first); });
  // A frame stays only while its layer still asks for the key that produced it. A layer that went
  // from poster to live loses its old frame here.
  std::erase_if(frames_, [&](const auto& entry) {
    const auto found = by_layer.find(entry.first);
    return found == by_layer.end() || std::ranges::find(found->second, entry.second) == found->second.end();
  });
  // Has to follow the pruning of frames_, which the predicate reads; otherwise the compositor
  // would keep pictures of removed layers.
  compositor.retain_source_frames(
      [&](deck_model::SlideId slide, deck_model::LayerId layer) { return frames_.contains({slide, layer}); });
  changed_ = true;
}

// Redoes just the font issues; sources and effect issues don't depend on the fonts, so providers
// keep running. The changed_ flag makes the next publish copy the new list.
void LiveSources::fonts_changed(const deck_text::Fonts& fonts) {
  deck_text::Fonts copy = fonts;
  if (slides_)
    for (const slides::SharedSlide& slide : *slides_) {
      const auto found = inputs_.find(slide.get());
      if (found == inputs_.end()) continue;
      preflight::PreflightReport report;
      preflight::layer_font_issues(slide->id, slide->layers, copy, report);
      found->second.font_issues = std::move(report.font_issues);
    }
  changed_ = true;
}

// --- opening

Provider LiveSources::open_provider(const SourceInput& input, const std::optional<std::string>& path,
                                    const std::optional<std::string>& revision,
                                    const std::optional<MediaRequest>& request, SourceFrame& frame,
                                    std::optional<ExternalTexture> carried) {
  // Picks the route: a video with neither path nor request goes through the resolver, one with a
  // request through the host job, and the rest, including videos with a path, through
  // open_for_surface. The inputs of that choice are recorded in the provider, since reopen_needed
  // compares them later.
  Provider p;
  // A fresh number for each opening, also when the key is reused. It identifies the provider's
  // sound and its statistics entry, so a reopened source isn't mistaken for its predecessor.
  p.open_id = ++open_counter_;
  p.retry_epoch = frame.retry_epoch;
  p.path = path;
  p.revision = revision;
  // The last picture of the replaced provider stays visible until the new one delivers a frame.
  p.texture = std::move(carried);
  if (request)
    p.request = std::pair{request->revision(), input.mode == MediaMode::Poster && request->poster_generation()};
  const MediaMode mode = input.mode;
  const auto* video = std::get_if<SourceRef::Video>(&input.source.value);
  // Comes first, so an invalid source never reaches a pool or the host.
  if (auto valid = deck_sources::validate(input.source); !valid) {
    p.state.value = ProviderState::Errored{valid.error()};
  } else if (video && !path && !request) {
    if (frame.resolver) {
      // Recorded so that reopen_needed can notice another resolver or a new generation of the same
      // one.
      p.resolver = std::pair{*frame.resolver, frame.resolver_generation};
      p.state.value = ProviderState::Opening{assets::AssetTask<OpenResult>::spawn_waking(
          resolver_job(*frame.resolver, frame.resolver_generation, video->asset, video->playback, video->range,
                       mode),
          frame.wake)};
    } else {
      p.state.value = ProviderState::Errored{SourceError::not_found("no video locator supplied by the host")};
    }
  } else if (video && !path) {
    // Without the poster mark the host's request isn't used to make a poster. The provider goes
    // idle, and the layer shows only a carried texture, if there is one.
    if (mode == MediaMode::Poster && !request->poster_generation())
      p.state.value = ProviderState::Idle{};
    else
      p.state.value = ProviderState::Opening{assets::AssetTask<OpenResult>::spawn_waking(
          host_request_job(*request, mode, video->playback, video->range), frame.wake)};
  } else {
    // Captures copies, because the call may run on a pool thread after this function has returned.
    // The locator ignores the asset id it is given, as path already belongs to this input.
    auto open = [source = input.source, path, mode] {
      return deck_sources::open_for_surface(
          source, [path](const deck_model::AssetId&) { return path; }, mode);
    };
    // Test patterns are opened in place, without a pool. The provider is then ready at once, and
    // the intake that follows in poll_slide can already poll it.
    if (std::holds_alternative<SourceRef::TestPattern>(input.source.value)) {
      OpenResult opened = open();
      if (opened) {
        p.label = (*opened)->label();
        platform::log_line("source opened: " + p.label);
        p.state.value = ProviderState::Ready{std::move(*opened)};
      } else {
        p.state.value = ProviderState::Errored{std::move(opened.error())};
      }
    } else {
      p.state.value = spawn_open(mode, frame.wake, std::move(open));
    }
  }
  // Logs failures known at this point; poll_slide logs those that intake finds later.
  if (const SourceError* error = p.errored()) log_unavailable(input.source, *error);
  return p;
}

// Compares what open_provider recorded with what it would record now. A new input to the routing
// there needs a matching check here, or a change to it goes unnoticed.
bool LiveSources::reopen_needed(const Provider& p, const SourceInput& input, const std::optional<std::string>& path,
                                const std::optional<std::string>& revision,
                                const std::optional<MediaRequest>& request, const SourceFrame& frame) const {
  if (p.path != path || p.revision != revision) return true;
  // Built by the same expression as in open_provider. Gaining or losing the poster mark therefore
  // reopens a provider even if the revision is equal.
  std::optional<std::pair<std::string, bool>> wanted;
  if (request)
    wanted = std::pair{request->revision(), input.mode == MediaMode::Poster && request->poster_generation()};
  if (wanted != p.request) return true;
  // Raising the retry value makes each provider differ once, which is how errored and idle ones
  // get another attempt.
  if (p.retry_epoch != frame.retry_epoch) return true;
  // The same condition that sends open_provider to the resolver. If it held neither path, request
  // nor resolver before and a resolver appears, p.resolver is empty and the provider reopens.
  const bool via_resolver =
      std::holds_alternative<SourceRef::Video>(input.source.value) && !path && !request && frame.resolver;
  if (via_resolver)
    return !p.resolver || !p.resolver->first.same_origin(*frame.resolver) ||
           p.resolver->second != frame.resolver_generation;
  // The resolver no longer applies, so a provider that was opened through one has to go.
  return p.resolver.has_value();
}

// --- polling

void LiveSources::intake(Provider& p, SourceFrame& frame, MediaMode mode) {
  const auto opened = [&](OpenResult result) {
    if (result) {
      p.label = (*result)->label();
      platform::log_line("source opened: " + p.label);
      p.state.value = ProviderState::Ready{std::move(*result)};
    } else {
      p.state.value = ProviderState::Errored{std::move(result.error())};
    }
  };
  if (auto* opening = std::get_if<ProviderState::Opening>(&p.state.value)) {
    auto polled = opening->task.poll();
    // A task that stopped without a result becomes an error; otherwise the provider would count as
    // not ready for good.
    if (polled.ready())
      opened(std::move(*polled.value));
    else if (polled.stopped())
      p.state.value = ProviderState::Errored{SourceError::failed("video resolution task stopped")};
  } else if (auto* resolving = std::get_if<ProviderState::Resolving>(&p.state.value)) {
    auto got = resolving->result.try_recv();
    if (got.state == ecs::RecvState::Value)
      opened(std::move(*got.value));
    else if (got.state == ecs::RecvState::Closed)
      p.state.value = ProviderState::Errored{SourceError::failed("source open task stopped")};
  }
  // Looks at the state again, so a source that became ready just above is polled in the same pass.
  if (deck_sources::FrameSource* source = ready_source(p)) {
    // No new frame is not a failure: the previous texture stays in place.
    if (auto polled = source->poll(frame.device, frame.queue)) {
      p.has_frame = true;
      // One counter serves all providers, so two of them never give out the same generation. If a
      // layer changes from a provider at 5 to one at 6, show sees the difference although it
      // compares only numbers.
      ++frame_generation_;
      p.texture = external(*polled, frame_generation_);
    }
    // Read before the state can change below, because leaving Ready destroys the source.
    p.stats = source->stats();
    // A snapshot needs a single frame. Going idle releases the source while p.texture keeps the
    // picture, and an error reported along with that frame is not looked at.
    if (mode == MediaMode::Snapshot && p.has_frame)
      p.state.value = ProviderState::Idle{};
    else if (auto error = source->error())
      p.state.value = ProviderState::Errored{std::move(*error)};
  }
  if (std::holds_alternative<ProviderState::Opening>(p.state.value) ||
      std::holds_alternative<ProviderState::Resolving>(p.state.value))
    ++frame.not_ready;
}

void LiveSources::poll_slide(const slides::SharedSlide& slide, SourceFrame& frame) {
  const auto found = inputs_.find(slide.get());
  if (found == inputs_.end()) return;
  auto& comp = frame.compositor;
  for (const SourceInput& input : found->second.sources) {
    const std::pair at{slide->id, input.layer};
    // Brings the compositor and frames_ into line with the provider. Without a texture the layer
    // is cleared in both, so publish doesn't report it as shown.
    const auto show = [&](const Provider& p) {
      if (!p.texture) {
        frames_.erase(at);
        comp.remove_source_frame(at.first, at.second);
        return;
      }
      // An unchanged generation means the compositor already has this frame.
      if (comp.source_frame_generation(at.first, at.second) != p.texture->generation)
        comp.set_source_frame(at.first, at.second, *p.texture);
      // Written even when the frame was not set again, since the key may differ from the one
      // stored before.
      frames_[at] = input.key;
    };

    // Cameras use the shared webcam frame and never get a provider. Permission is asked on each
    // poll, so once it is withdrawn the next poll removes the picture.
    if (std::holds_alternative<SourceRef::Camera>(input.source.value)) {
      const bool consent = deck_sources::capture::permission(deck_sources::capture::ConsentKind::Camera) ==
                           deck_sources::capture::Permission::Granted;
      if (frame.webcam && frame.webcam->frame && input.mode == MediaMode::Live && consent) {
        // Bit 62 keeps webcam generations apart from provider generations.
        const std::uint64_t generation = frame.webcam->generation | 0x4000000000000000ULL;
        if (comp.source_frame_generation(at.first, at.second) != generation)
          comp.set_source_frame(at.first, at.second, external(*frame.webcam->frame, generation));
        frames_[at] = input.key;
      } else {
        frames_.erase(at);
        comp.remove_source_frame(at.first, at.second);
      }
      continue;
    }
    const auto* video = std::get_if<SourceRef::Video>(&input.source.value);
    // A loaded poster image replaces the video's own poster, and no provider is opened for it.
    // While the image is missing, control falls through to the provider path.
    if (video && input.mode == MediaMode::Poster && video->poster)
      if (const auto image = comp.image_frame(*video->poster)) {
        ExternalTexture t;
        t.texture = image->texture;
        t.view = image->view;
        t.width = image->width;
        t.height = image->height;
        t.format = image->texture.format();
        t.generation = image->generation;
        // Set on each poll without comparing generations, as this number comes from the image and
        // not from frame_generation_.
        comp.set_source_frame(at.first, at.second, std::move(t));
        frames_[at] = input.key;
        continue;
      }

    // A provider is polled once per frame. If two layers show the same screen, the first one polls
    // it and the second only takes over its texture; a second poll could take away a frame or
    // count the provider twice.
    if (!frame.seen.insert(input.key).second) {
      if (const auto p = providers_.find(input.key); p != providers_.end()) show(p->second);
      continue;
    }
    std::optional<std::string> path, revision;
    std::optional<MediaRequest> request;
    if (video) {
      if (const auto it = frame.assets.paths.find(video->asset); it != frame.assets.paths.end()) path = it->second;
      if (const auto it = frame.assets.revisions.find(video->asset); it != frame.assets.revisions.end())
        revision = it->second;
      // A known path wins; the host is asked only when there is none.
      if (!path && frame.assets.resolver) request = frame.assets.resolver->request(video->asset);
    }
    auto existing = providers_.find(input.key);
    if (existing == providers_.end()) {
      existing = providers_.emplace(input.key, open_provider(input, path, revision, request, frame, std::nullopt)).first;
    } else if (reopen_needed(existing->second, input, path, revision, request, frame)) {
      // The texture is moved out before the assignment below destroys the old provider.
      std::optional<ExternalTexture> carried = std::move(existing->second.texture);
      existing->second = open_provider(input, path, revision, request, frame, std::move(carried));
    }
    Provider& p = existing->second;

    // Stepping means that the caller sets the time of a live video through step_time, instead of
    // letting it play by itself.
    const bool stepping = frame.sound_log && video && input.mode == MediaMode::Live;
    if (video)
      if (deck_sources::FrameSource* source = ready_source(p)) {
        // Applied on each poll, so a mute change needs no reopening. Stepped videos are silenced
        // here because their audio is handed over as a clip in the sound log.
        source->set_muted(video->muted || stepping || input.mode == MediaMode::Poster);
        if (stepping) {
          // The origin is the step time at which the source was first ready, so the video starts
          // at its beginning. With an origin of 12.0, a step time of 12.5 asks for 0.5; earlier
          // times are clamped to 0.
          if (!p.step_origin) p.step_origin = frame.step_time;
          p.step_accepted = source->step_to(std::max(frame.step_time - *p.step_origin, 0.0));
          // Tried on each step until a clip is available, then sound_id keeps it from being added
          // twice.
          if (!video->muted && !p.sound_id)
            if (auto clip = source->audio_clip()) {
              p.sound_id = p.open_id;
              std::lock_guard lock(frame.sound_log->shared->mutex);
              frame.sound_log->shared->sounds.push_back(Sound{std::move(*clip), p.open_id, false});
            }
        }
      }
    // Remembered before intake so that an error is logged when it appears and not again on each
    // later poll.
    const bool was_errored = p.errored() != nullptr;
    intake(p, frame, input.mode);
    if (!was_errored)
      if (const SourceError* error = p.errored()) log_unavailable(input.source, *error);
    // Counts steps that are still outstanding: the provider is opening, or its source accepted the
    // step and has not finished it. Refused steps and errored providers are not counted, so they
    // can't hold up the caller.
    if (stepping) {
      if (std::holds_alternative<ProviderState::Opening>(p.state.value) ||
          std::holds_alternative<ProviderState::Resolving>(p.state.value))
        ++frame.pending_steps;
      else if (const deck_sources::FrameSource* source = ready_source(p);
               source && p.step_accepted && (!p.step_origin || source->step_pending()))
        ++frame.pending_steps;
    }
    // Runs after intake, so a frame that arrived in this pass reaches the compositor right away.
    show(p);
  }
}

// Drops providers that were not seen, but keeps idle ones: a finished snapshot holds its picture
// there and would otherwise have to be captured again. An errored provider is dropped too and gets
// a new attempt when its layer comes back.
void LiveSources::retain_visible(const std::set<std::string>& seen) {
  std::erase_if(providers_, [&](const auto& entry) { return !seen.contains(entry.first) && !entry.second.idle(); });
}

// While stepping is active, marks sounds whose provider has gone. Once it is over, removes the
// providers that were stepped, so the next poll opens them afresh for normal playback.
void LiveSources::end_stepping(const SteppedMedia& stepped) {
  if (!stepped.active) {
    std::erase_if(providers_, [](const auto& entry) { return entry.second.step_origin.has_value(); });
    return;
  }
  std::lock_guard lock(stepped.sounds.shared->mutex);
  auto& sounds = stepped.sounds.shared->sounds;
  // Nothing is left to end, so the search through the providers is skipped.
  if (std::ranges::none_of(sounds, [](const Sound& s) { return !s.ended; })) return;
  std::set<std::uint64_t> alive;
  for (const auto& [key, p] : providers_)
    if (p.sound_id) alive.insert(*p.sound_id);
  // Ended sounds stay in the list. A reopened video has a new open_id, so the sound of its earlier
  // opening ends here as well.
  for (Sound& s : sounds)
    if (!alive.contains(s.id)) s.ended = true;
}

void LiveSources::publish(
    const SlideDiagnostics& diagnostics,
    slides::SharedCompStats::Guarded::Lock<std::vector<slides::SourceStatsEntry>>& statistics,
    const std::set<std::string>& seen, const deck_comp::compositor::Compositor& compositor) {
  // With no inputs there is nothing to report, except once after a change, when the lists of
  // removed slides still have to be emptied.
  if (!has_inputs() && !changed_) return;
  // Held to the end of the function, also while the statistics lock is taken. Code that needs both
  // must take them in this order.
  std::lock_guard lock(diagnostics.shared->mutex);
  SlideDiagnosticSnapshot& snap = diagnostics.shared->value;
  // Effect and font issues change only through sync and fonts_changed, so they are copied on
  // demand, whereas source states are rebuilt on each call.
  if (changed_) {
    changed_ = false;
    snap.effects.clear();
    snap.fonts.clear();
    if (slides_)
      for (const slides::SharedSlide& slide : *slides_)
        if (const auto found = inputs_.find(slide.get()); found != inputs_.end()) {
          snap.effects.insert(snap.effects.end(), found->second.effect_issues.begin(),
                              found->second.effect_issues.end());
          snap.fonts.insert(snap.fonts.end(), found->second.font_issues.begin(), found->second.font_issues.end());
        }
  }
  snap.sources.clear();
  if (slides_)
    for (const slides::SharedSlide& slide : *slides_) {
      const auto found = inputs_.find(slide.get());
      if (found == inputs_.end()) continue;
      for (const SourceInput& input : found->second.sources) {
        const auto p = providers_.find(input.key);
        const Provider* provider = p == providers_.end() ? nullptr : &p->second;
        const auto frame = frames_.find({slide->id, input.layer});
        SourceStatus status{.source = input.source};
        status.slide = slide->id;
        status.layer = input.layer;
        // Having a frame is not enough: it must come from this input's key.
        status.shown = frame != frames_.end() && frame->second == input.key;
        const SourceState derived = provider_state(provider);
        const bool camera = std::holds_alternative<SourceRef::Camera>(input.source.value);
        // Posters made from an image and cameras have no provider to ask, so a visible frame
        // settles their state.
        status.state = status.shown && (input.mode == MediaMode::Poster || camera)
                           ? SourceState{SourceState::Kind::Showing, std::nullopt}
                           : derived;
        if (status.shown) status.size = compositor.source_frame_size(slide->id, input.layer);
        if (provider)
          if (const deck_sources::FrameSource* source = ready_source(*provider)) {
            status.duration = source->video_duration();
            status.finished = source->finished();
            status.audio_error = source->audio_error();
          }
        status.live = input.mode == MediaMode::Live;
        // Redraws are asked for only if the source was polled in this frame and has not finished.
        // A showing live source needs them for its next frame, a waiting video poster to get its
        // first one.
        if (seen.contains(input.key) && !status.finished && provider) {
          switch (derived.kind) {
            case SourceState::Kind::Showing: status.redraw = input.mode == MediaMode::Live; break;
            case SourceState::Kind::Waiting:
              status.redraw =
                  input.mode == MediaMode::Poster && std::holds_alternative<SourceRef::Video>(input.source.value);
              break;
            case SourceState::Kind::Errored: status.redraw = false; break;
          }
        }
        snap.sources.push_back(std::move(status));
      }
    }
  // Put together before the statistics lock is taken, to keep that lock short.
  std::vector<slides::SourceStatsEntry> list;
  for (const auto& [key, p] : providers_) {
    if (!p.ready() || !p.stats) continue;
    const deck_sources::SourceStats& s = *p.stats;
    // The open_id in front gives a reopened source a new entry, so its counters start over under
    // another name instead of dropping back.
    list.push_back({std::to_string(p.open_id) + ":" + key, p.label, s.produced, s.imported, nanos(s.produce_time),
                    nanos(s.import_time), nanos(s.latency_total), nanos(s.last_latency)});
  }
  std::lock_guard stats_lock(statistics.mutex);
  statistics.value = std::move(list);
}

}  // namespace deck_runtime::live_sources
