// Recording a movie from the presentation: the engine's clock stands still
// and steps one movie frame at a time, every counted frame is read back from
// the GPU, and frames go in index order to the encoder thread.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "deck_runtime/platform.hpp"
#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/app.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/stills.hpp"
#include "tessarine/export/lengths.hpp"
#include "tessarine/export/movie.hpp"
#include "tessarine/export/plan.hpp"
#include "tessarine/export/plugin.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace tessarine::export_::movie {

namespace {

namespace session = tsr_document_session::document;
using Clock = MovieCapture::Clock;
using tsr_app_commands::command::Command;

// Surfaces that never settle are taken anyway after this many app frames.
constexpr std::uint32_t kSettleFrames = 600;
// Statistics of a frame are looked for this many app frames.
constexpr std::uint32_t kStatsFrames = 16;
// Measured on the wall clock since the last counted frame, not on the movie's clock, which stands
// still during the wait. The log line in `record` spells out the 20 s as text, so the two have to
// change together.
constexpr double kVideoWaitSeconds = 20.0;
// The recording screen shows one movie frame in this many; the window is
// not redrawn for the others, which are rendered offscreen only.
constexpr std::uint64_t kShownEvery = 8;

// The presentation cameras drawing into the capture texture (or not).
void activate_cameras(ecs::World& world, bool active) {
  // Entities are gathered first and changed after the query has been walked, so no camera is
  // mutated while the query is still iterating. Cameras already in the wanted state are left
  // alone.
  std::vector<ecs::Entity> cameras;
  for (const auto& [e, camera, marker] :
       world.query<ecs::Entity, const window::Camera, const deck_runtime::present::PresentCamera>()) {
    (void)marker;
    if (camera.is_active != active) cameras.push_back(e);
  }
  for (const ecs::Entity e : cameras)
    if (auto camera = world.get_mut<window::Camera>(e)) (*camera)->is_active = active;
}

// The overlay covers the window and nothing draws interface into a
// texture while recording, so held frames skip the interface's layout too.
void hold_windows(ecs::World& world, bool held) {
  const auto* hold = world.get_resource<window::HoldWindowFrames>();
  // A missing resource counts as "not held": releasing then does nothing, while holding inserts
  // it. `record` calls this in each recording pass, so the resource is replaced just when the
  // state flips.
  if (hold ? hold->held == held : !held) return;
  world.insert_resource(window::HoldWindowFrames{held, held});
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::uint32_t app_frame(const ecs::World& world) {
  const auto* frames = world.get_resource<ecs::FrameCount>();
  return frames ? frames->value : 0;
}

double clock_seconds(const ecs::World& world) {
  const auto* time = world.get_resource<ecs::Time>();
  return time ? time->elapsed_secs() : 0.0;
}

// Skips the write when the strategy is already in force.
void set_time(ecs::World& world, ecs::TimeUpdateStrategy strategy) {
  const auto* held = world.get_resource<ecs::TimeUpdateStrategy>();
  if (held && *held == strategy) return;
  world.insert_resource(strategy);
}

// Gives a window only when exactly one carries the primary marker; with none, or with two, the
// caller gets nothing and leaves the present mode alone.
std::optional<ecs::Entity> only_primary_window(ecs::World& world) {
  std::optional<ecs::Entity> found;
  std::size_t count = 0;
  for (const auto& [e, w, p] : world.query<ecs::Entity, const window::Window, const window::PrimaryWindow>()) {
    (void)w;
    (void)p;
    found = e;
    ++count;
  }
  return count == 1 ? found : std::nullopt;
}

// Raises a flag and leaves the resource in place. That is why `end` tests whether `Presenting`
// exists, and not this flag, to see that the presentation is gone.
void stop_presenting(ecs::World& world) {
  if (auto* presenting = world.get_resource<engine::Presenting>()) presenting->ended = true;
}

// A start-up refusal: the status line and the document's failed result.
void end_early(ecs::World& world, ecs::Entity document, const std::string& message) {
  if (auto studio = world.get_mut<state::Studio>(document)) (*studio)->session().set_status(message, true);
  if (auto slot = world.get_mut<DocumentExport>(document))
    (*slot)->end(message, true, true, std::chrono::steady_clock::now());
}

// Only the root carries `Overlay`, the marker by which `end` finds what to despawn; the progress
// line and the Cancel button are hung under it. `ProgressLine` lets `progress` find the text again
// without a stored entity.
void spawn_overlay(ecs::World& world, const gpu::Texture& texture) {
  ui::ImageNode shown;
  shown.texture = texture;
  const ecs::Entity overlay = engine::spawn_capture_overlay(world, std::move(shown)).root;
  world.insert(overlay, Overlay{});
  // Primary text on the backdrop token, so it reads in either theme.
  namespace tokens = tsr_design::tokens;
  const ecs::Entity line = world.spawn(ui::Node{}, ProgressLine{}, tokens::Fg{tokens::Tok(14)});
  tokens::text("Exporting movie\u2026", tokens::ty::body(), tokens::tok(tokens::Tok(14), false))
      .insert_into(world, line);
  if (auto layout = world.get_mut<ui::TextLayout>(line)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.set_parent(line, overlay);
  namespace buttons = tsr_design::form::controls::buttons;
  const ecs::Entity cancel = buttons::spawn_message_button(world, overlay, Command(Command::Kind::ExportCancel),
                                                           "Cancel", buttons::ButtonStyle::Outlined());
  world.insert(cancel, tsr_design::tooltip::Tooltip::new_("Stop the export: no file is written"));
}

// The probe entity carries the number of the app frame in which the picture was asked for, which
// is the key `MovieCapture` files it under. A picture that comes back after the recording was
// removed finds no resource and is dropped.
void arrived(ecs::Trigger<window::ScreenshotCaptured>& trigger, ecs::World& world) {
  const auto* probe = world.get<Probe>(trigger->entity);
  if (probe == nullptr) return;
  const std::uint32_t frame = probe->frame;
  if (auto* capture = world.get_resource<MovieCapture>())
    capture->arrived(frame, std::move(trigger->image.rgba));
}

std::optional<gpu::Texture> target_texture(ecs::World& world, const MovieCapture& capture) {
  const auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  if (!images) return std::nullopt;
  return render3d::render_target_texture(*images, capture.target);
}

}  // namespace

// Destroying a joinable `std::thread` terminates the program, and joining here would block the app
// until the file is written, so the thread is let go. A capture that was moved from holds a thread
// that is no longer joinable and is skipped.
MovieCapture::~MovieCapture() {
  // The encoder finishes the file on its own; its outcome reaches the job
  // through the shared slot.
  if (encoder && encoder->joinable()) encoder->detach();
}

// Gives an accepted app frame the next movie index and joins it with its picture, whichever comes
// first. With `counted` at 5 and app frame 120, a picture already in `early` moves to `ready[5]`;
// otherwise `expected[120]` becomes {5, now_frame} and `arrived` files the picture later. Indexes
// are handed out here alone, so they have no gaps, which `send_ready` depends on.
void MovieCapture::count(std::uint32_t frame, std::uint32_t now_frame, Clock::time_point now) {
  const std::uint64_t index = counted++;
  if (auto it = early.find(frame); it != early.end()) {
    ready[index] = std::move(it->second);
    early.erase(it);
  } else {
    expected[frame] = {index, now_frame};
  }
  awaiting.reset();
  waited = 0;
  last_counted = now;
  std::vector<SoundEvent> events;
  // Sounds are tied to the counted frame, not to the app frame they began in, so retakes of one
  // moment do not shift them. `sounds_seen` is a position in the log, which works as long as
  // entries are appended and not removed.
  const auto log = sound_log.snapshot();
  for (std::size_t i = sounds_seen; i < log.size(); ++i)
    events.push_back(SoundEvent{SoundEvent::Start{log[i].clip, log[i].id}});
  sounds_seen = log.size();
  // The whole log is scanned, since a sound started many frames ago may end now; `stopped` keeps
  // each id to a single Stop. Stops are listed after starts, so a sound that began and ended
  // between two counted frames still reaches the encoder in a usable order.
  for (const auto& sound : log)
    if (sound.ended && stopped.insert(sound.id).second) events.push_back(SoundEvent{SoundEvent::Stop{sound.id}});
  if (!events.empty()) sounds[index] = std::move(events);
}

// A picture has three possible fates: its frame is already counted and it becomes ready, its frame
// is still being judged and it waits in `early`, or its frame was rejected and the bytes are
// dropped.
void MovieCapture::arrived(std::uint32_t frame, std::vector<std::uint8_t> bytes) {
  if (auto it = expected.find(frame); it != expected.end()) {
    ready[it->second.first] = std::move(bytes);
    expected.erase(it);
  } else if (awaiting == frame) {
    early[frame] = std::move(bytes);
  }
}

// Hands pictures over strictly by index, although the GPU may return them out of order. With
// `sent` at 3 and pictures 4 and 5 ready, nothing moves until 3 arrives; then all three go in one
// call, if the channel has room.
void MovieCapture::send_ready() {
  while (sender && !ready.empty() && ready.begin()->first == sent) {
    const std::uint64_t index = ready.begin()->first;
    Take take{std::move(ready.begin()->second), {}};
    ready.erase(ready.begin());
    if (auto it = sounds.find(index); it != sounds.end()) {
      take.sounds = std::move(it->second);
      sounds.erase(it);
    }
    const SendResult result = sender->try_send(take);
    if (result == SendResult::Sent) {
      ++sent;
      continue;
    }
    // `try_send` leaves the take untouched when the channel is full, so picture and sounds go back
    // under the same index for the next app frame. When the channel is closed the take is dropped:
    // the encoder is gone, and `end` stops the recording once `encoder_finished` is raised.
    if (result == SendResult::Full) {
      ready[index] = std::move(take.pixels);
      if (!take.sounds.empty()) sounds[index] = std::move(take.sounds);
    }
    return;
  }
}

// The estimate can fall short, so the total shown is the larger of the two numbers: 130 frames
// sent against an estimate of 120 reads "frame 130 of about 130".
std::string progress_text(const MovieCapture& capture) {
  if (capture.phase == MovieCapture::Phase::Waiting) return "Preparing the presentation\u2026";
  if (capture.progress->cancelled()) return "Cancelling\u2026";
  return "Exporting movie\u2026 frame " + std::to_string(capture.sent) + " of about " +
         std::to_string(std::max(capture.sent, capture.estimate)) + " \u00B7 " + std::to_string(capture.width) +
         " \u00D7 " + std::to_string(capture.height) + ", " + std::to_string(capture.fps) + " fps";
}

// Turns a pending destination into a running recording. The request is taken out of `Export`
// before anything can fail, so a refusal is reported once and not repeated in each app frame.
// `MovieCapture` is inserted near the end, when nothing can refuse any more; until then the other
// systems of the recording see no resource and do nothing.
void begin(ecs::World& world) {
  auto* exporting = world.get_resource<Export>();
  if (exporting == nullptr || !exporting->movie_destination) return;
  std::filesystem::path destination = *exporting->movie_destination;
  world.resource_mut<Export>()->get().movie_destination.reset();
  const auto document = session::active_document_entity(world);
  if (!document) return;
  if (world.get_resource<engine::Presenting>() != nullptr)
    return end_early(world, *document, "Stop presenting to export a movie");
  auto* engine = world.get_resource<engine::Engine>();
  if (engine == nullptr)
    return end_early(world, *document, "Export needs the engine: not available with the stand-in renderer");
  const auto* doc = world.get<session::EditorDocument>(*document);
  const auto* studio = world.get<state::Studio>(*document);
  if (!doc || !studio) return;
  const auto& blocks = doc->editor.blocks();
  engine->theme_assets().prepare(*studio, blocks, true);
  if (const auto failed = engine->theme_assets().failed_resource())
    return end_early(world, *document, "Could not load movie resource " + *failed);
  // Theme resources are still loading: the request is put back as it was and this system tries
  // again in a later app frame. Nothing has been started yet, so there is nothing to undo.
  if (engine->theme_assets().waiting()) {
    world.resource_mut<Export>()->get().movie_destination = std::move(destination);
    return;
  }
  const plan::Options options = world.get_resource<Export>()->options;
  const auto selection = options.selection(skipped(*studio), (*studio)->deck.slides.size(), (*studio)->current);
  if (!selection) return end_early(world, *document, selection.error());
  if (selection->empty()) return end_early(world, *document, "Export failed: no slide to record");
  destination = with_extension(destination, "mp4");
  const auto [width, height] = options.pixels();
  const std::uint32_t fps = options.movie_fps;
  const auto& lengths = world.init_resource<lengths::VideoLengths>();
  const std::uint64_t estimate = movie_estimate(*studio, *selection, options, engine->reduce_motion(), lengths);

  // The result is a code: 2 means there is no slide to record, 1 means the movie gets a sound
  // track, and other values mean a silent one. From here on the presentation is under way, so each
  // later refusal must also call `stop_presenting`.
  const int started = engine::start_recording(world, selection->front());
  if (started == 2) return end_early(world, *document, "Export failed: no slide to record");
  const bool has_sound = started == 1;
  auto writer = deck_movie::MovieWriter::create_with_sound(destination, width, height, fps, has_sound);
  if (!writer) {
    stop_presenting(world);
    return end_early(world, *document, "Export failed: " + writer.error());
  }

  MovieCapture capture;
  auto& images = world.init_resource<render3d::Assets<render3d::Image>>();
  if (const auto* device = world.get_resource<window::RenderDevice>(); device && device->device.core) {
    if (auto made = render3d::Image::render_target(device->device, width, height)) capture.target = images.add(std::move(*made));
  }
  if (capture.target.is_null()) {
    // No GPU in this world: an image nothing draws into, so the recording
    // still runs its course (and its frames never come back).
    render3d::Image image;
    image.width = width;
    image.height = height;
    // Without pictures the counted frames stay in `expected`, and `end` turns that into a failure
    // after `kSettleFrames` app frames.
    capture.target = images.add(std::move(image));
  }
  capture.width = width;
  capture.height = height;
  capture.fps = fps;
  capture.estimate = estimate;
  capture.slide_seconds = options.movie_slide_seconds;
  capture.build_seconds = options.movie_build_seconds;
  capture.progress->set_total(estimate);
  // The job, the capture and the encoder all refer to the same progress and outcome. This lets the
  // job receive the result even though `end` removes the capture while the encoder may still be
  // writing.
  Job job(Delivery{Delivery::File{destination}, "video/mp4"}, capture.progress, capture.outcome, true);
  // The channel's capacity bounds how many raw pictures can queue for the encoder. The receiving
  // end moves into the thread; the sending end stays in the capture, and dropping it is what tells
  // the encoder that no more frames come.
  auto [sender, receiver] = frame_channel(kInFlight);
  auto thread = spawn_encoder(Encoder{std::move(*writer), std::move(receiver), width, height, fps, has_sound,
                                      destination, capture.progress, capture.outcome, capture.encoder_finished});
  if (!thread) {
    stop_presenting(world);
    return end_early(world, *document, "Export failed: " + thread.error());
  }
  capture.encoder = std::move(*thread);
  capture.sender.emplace(std::move(sender));

  // Media follow the stepped clock from here on. The fresh log keeps sounds from before the
  // recording out of the movie.
  auto& stepped = world.init_resource<deck_runtime::live_sources::SteppedMedia>();
  stepped.active = true;
  stepped.time = clock_seconds(world);
  stepped.sounds = deck_runtime::live_sources::SoundLog{};
  capture.sound_log = stepped.sounds;

  // The settings are saved before the lines below overwrite them. An absent event loop setting
  // stays empty in the capture, so that `end` can remove the resource again instead of inventing a
  // value.
  if (const auto* time = world.get_resource<ecs::TimeUpdateStrategy>()) capture.saved_time = *time;
  if (const auto* loop = world.get_resource<ecs::EventLoopSettings>()) capture.saved_loop = *loop;
  const auto primary = only_primary_window(world);
  if (primary)
    if (const auto* w = world.get<window::Window>(*primary)) capture.saved_present_mode = w->present_mode;
  // A step of zero freezes the clock until `record` grants a movie frame. Continuous updates keep
  // the app running without input, and presenting without vsync keeps the recording from being
  // paced by the display.
  set_time(world, ecs::TimeUpdateStrategy::manual_duration(ecs::Duration{0}));
  world.insert_resource(ecs::EventLoopSettings{ecs::UpdateMode::continuous(), ecs::UpdateMode::continuous()});
  if (primary)
    if (auto w = world.get_mut<window::Window>(*primary)) (*w)->present_mode = gpu::PresentMode::AutoNoVsync;
  world.init_resource<tsr_design::popover::PopoverState>().hold("movie", true);
  spawn_overlay(world, target_texture(world, capture).value_or(gpu::Texture{}));

  deck_runtime::platform::log_line("DECK_MOVIE start " + std::to_string(width) + "x" + std::to_string(height) + " " +
                                   std::to_string(fps) + " fps, about " + std::to_string(estimate) + " frames, " +
                                   std::to_string(selection->size()) + " slides, " +
                                   (has_sound ? "with sound" : "no sound"));
  capture.started = Clock::now();
  capture.last_counted = capture.started;
  // The local capture is moved from here on; what is still needed below comes from `job` and the
  // world.
  world.insert_resource(std::move(capture));
  if (auto slot = world.get_mut<DocumentExport>(*document)) (*slot)->job.emplace(std::move(job));
  if (auto chrome = world.resource_mut<layout::Chrome>()) (*chrome)->set_export_sheet(false);
  if (auto live = world.get_mut<state::Studio>(*document)) (*live)->session().set_status("Exporting movie\u2026", false);
}

// Points the presentation's cameras at the capture texture. It runs in each app frame because
// cameras may appear while slides change; those already on this texture, compared by identity, are
// skipped. The scale factor of 1 makes one layout unit one movie pixel, whatever the window's
// scale is.
void aim(ecs::World& world) {
  auto* capture = world.get_resource<MovieCapture>();
  if (capture == nullptr) return;
  // Switched off by `end` for the render of a frame that takes no picture;
  // on again here so that visibility and culling always see the camera.
  activate_cameras(world, true);
  const auto texture = target_texture(world, *capture);
  if (!texture) return;
  std::vector<ecs::Entity> cameras;
  for (const auto& [e, camera, marker] :
       world.query<ecs::Entity, const window::Camera, const deck_runtime::present::PresentCamera>()) {
    (void)marker;
    const auto* target = std::get_if<window::TextureTarget>(&camera.target.value);
    if (target == nullptr || target->texture.impl != texture->impl) cameras.push_back(e);
  }
  for (const ecs::Entity e : cameras)
    if (auto camera = world.get_mut<window::Camera>(e)) (*camera)->target = window::RenderTarget::texture(*texture, 1.0F);
}

// Runs the presentation for one granted movie frame. `record` sets the clock's step to 1/fps and
// raises `step`; the clock moves once, and this method, in the next app frame, takes the flag and
// sets the step back to zero. Without that reset the clock would move on in each app frame spent
// waiting for surfaces or pictures.
void drive(ecs::World& world) {
  auto* capture = world.get_resource<MovieCapture>();
  if (capture == nullptr) return;
  if (auto* stepped = world.get_resource<deck_runtime::live_sources::SteppedMedia>()) {
    const double now = clock_seconds(world);
    if (stepped->time != now) world.resource_mut<deck_runtime::live_sources::SteppedMedia>()->get().time = now;
  }
  auto* presentation = world.get_resource<deck_runtime::present::Presentation>();
  auto* presenting = world.get_resource<engine::Presenting>();
  if (!presentation || !presenting || !capture->step) return;
  capture->step = false;
  set_time(world, ecs::TimeUpdateStrategy::manual_duration(ecs::Duration{0}));
  bool video = false;
  // The position may lie past the last slide, in which case no video counts as playing.
  if (presenting->position < presenting->slides.size()) {
    const deck_model::SlideId id = presenting->slides[presenting->position].id;
    const auto* diagnostics = world.get_resource<deck_runtime::live_sources::SlideDiagnostics>();
    for (const auto& [e, surface, marker] :
         world.query<ecs::Entity, const deck_runtime::slides::SlideSurface, const deck_runtime::present::PresentSurface>()) {
      (void)e;
      if (marker.slide == id && diagnostics) video = timing::video_playing(surface, diagnostics->snapshot());
    }
  }
  const auto moment = timing::moment(*presentation, *presenting, video, clock_seconds(world));
  const auto decision =
      capture->driver.decide(moment, 1.0F / static_cast<float>(capture->fps), capture->slide_seconds, capture->build_seconds);
  // An advance is left as a pending forward step. This system is ordered before `present_drive`,
  // so the step is in place when that system runs in the same app frame.
  if (decision == timing::Decision::Advance) ++presenting->forward_pending;
  if (decision == timing::Decision::Finish) capture->phase = MovieCapture::Phase::Ended;
}

// Decides which rendered app frames become movie frames. At best one movie frame costs two app
// frames: the first asks for a picture, the next judges it, counts it and grants the clock step,
// and the one after that asks for the picture of the new moment. Anything unsettled adds app
// frames while the clock stands still, so slowness does not show in the movie.
void record(ecs::World& world) {
  auto* capture = world.get_resource<MovieCapture>();
  if (capture == nullptr) return;
  // Comes before the phase checks because pictures still return after the presentation has ended,
  // and `end` waits for all counted frames to be sent.
  capture->send_ready();
  if (capture->phase == MovieCapture::Phase::Waiting) {
    const auto* presentation = world.get_resource<deck_runtime::present::Presentation>();
    if (!presentation || !presentation->is_running()) return;
    capture->phase = MovieCapture::Phase::Recording;
    deck_runtime::platform::log_line(
        "DECK_MOVIE recording after " +
        fixed(std::chrono::duration<double>(Clock::now() - capture->started).count(), 2) + " s");
  }
  if (capture->phase == MovieCapture::Phase::Ended) {
    hold_windows(world, false);
    return;
  }
  const std::uint32_t now_frame = app_frame(world);
  // Held unless this frame takes a movie frame the screen is to show.
  hold_windows(world, true);

  // The picture asked for in app frame `f` is judged afterwards, by the statistics of that same
  // frame. Missing statistics are waited for; past `kStatsFrames` the picture is given up and a
  // new one is asked for further down.
  if (capture->awaiting) {
    const std::uint32_t f = *capture->awaiting;
    const auto* shared = world.get_resource<deck_runtime::slides::SharedCompStats>();
    const auto stats = shared ? shared->pending_after(f) : std::nullopt;
    bool take = false;
    if (!stats) {
      if (now_frame - f < kStatsFrames) {
        ++capture->waited;
        return;
      }
    } else if (stats->pending_jobs > 0) {
      // Jobs still pending mean the picture is incomplete, so it is rejected and taken again.
      // `waited` runs on across retakes and is cleared by `count`, so it covers the whole time
      // spent on this movie frame, not on one try.
      if (capture->waited > kSettleFrames) {
        deck_runtime::platform::log_line("DECK_MOVIE frame " + std::to_string(capture->counted) +
                                         " taken unsettled after " + std::to_string(capture->waited) + " app frames");
        take = true;
      }
    } else if (stats->pending_sources > 0 && !capture->videos_ignored) {
      if (std::chrono::duration<double>(Clock::now() - capture->last_counted).count() > kVideoWaitSeconds) {
        deck_runtime::platform::log_line("DECK_MOVIE frame " + std::to_string(capture->counted) +
                                         ": no video frame after 20 s, videos are not waited for from here on");
        // This holds for the rest of the recording: one video that delivers nothing costs the wait
        // once instead of once per frame.
        capture->videos_ignored = true;
        take = true;
      }
    } else {
      take = true;
    }
    if (take) {
      // Counting a picture from an earlier app frame is right because the clock has not moved
      // since: it shows the same moment as now. `owed` notes that the clock must step before
      // another picture is asked for.
      capture->count(f, now_frame, Clock::now());
      capture->owed = true;
    } else {
      // A picture of the rejected frame may already be here, so it is discarded; one that comes
      // later matches neither `expected` nor `awaiting` and is dropped by `arrived`.
      capture->early.erase(f);
      capture->awaiting.reset();
    }
  }

  // A new picture needs exactly one presentation camera and settled surfaces. Once `waited` passes
  // `kSettleFrames` it is asked for regardless, so a surface that keeps changing cannot stall the
  // export.
  if (!capture->owed && !capture->awaiting) {
    if (capture->waited <= kSettleFrames &&
        (engine::present_cameras(world) != 1 || !engine::surfaces_settled(world, engine::visible_present_surfaces(world)))) {
      ++capture->waited;
      return;
    }
    capture = world.get_resource<MovieCapture>();
    capture->awaiting = now_frame;
    ++capture->waited;
    // Movie frames 0, 8, 16 and so on release the window for this app frame; a retake of such a
    // frame releases it again.
    if (capture->counted % kShownEvery == 0) hold_windows(world, false);
    const auto texture = target_texture(world, *capture);
    const ecs::Entity probe = world.spawn(window::Screenshot::texture(texture.value_or(gpu::Texture{})), Probe{now_frame});
    world.observe(probe, arrived);
  }

  capture = world.get_resource<MovieCapture>();
  if (capture->owed) {
    // Back-pressure: with `kInFlight` frames under way the clock is not stepped. `owed` stays set,
    // so the step is tried again in the next app frame, after `send_ready` has had another chance
    // to empty the backlog.
    if (capture->in_flight() >= kInFlight) return;
    capture->step = true;
    capture->owed = false;
    set_time(world, ecs::TimeUpdateStrategy::manual_duration(std::chrono::duration_cast<ecs::Duration>(
                        std::chrono::duration<double>(1.0 / static_cast<double>(capture->fps)))));
  }
}

// Looks for a reason to stop and, if there is one, undoes what `begin` changed. It runs right
// after `record`, so it sees this app frame's `awaiting` and `sent`.
void end(ecs::World& world) {
  auto* capture = world.get_resource<MovieCapture>();
  if (capture == nullptr) return;
  std::optional<std::string> message;
  bool ending = false;
  const bool presenting = world.get_resource<engine::Presenting>() != nullptr;
  const std::uint32_t now_frame = app_frame(world);
  // No message is set here: the encoder stores its own outcome, both when it stops by itself and
  // when it notices the cancellation.
  if (capture->encoder_finished->load() || capture->progress->cancelled()) {
    ending = true;
  } else if (!presenting && capture->phase != MovieCapture::Phase::Waiting) {
    ending = true;
    message = "the presentation ended before the movie";
  } else if (std::ranges::any_of(capture->expected,
                                 [&](const auto& kv) { return now_frame - kv.second.second > kSettleFrames; })) {
    ending = true;
    message = "a frame did not come back from the GPU";
  } else if (capture->phase == MovieCapture::Phase::Ended && capture->counted == capture->sent) {
    ending = true;
  }
  if (!ending) {
    // Only a frame that takes a picture needs the camera to draw it: the
    // others (judging the last take, waiting for surfaces) would render the
    // same moment again.
    if (capture->phase == MovieCapture::Phase::Recording && capture->awaiting != now_frame)
      activate_cameras(world, false);
    return;
  }
  if (message) {
    // The failure must be stored before the cancellation: the encoder answers a cancel with a
    // "cancelled" outcome, and the first outcome stored is the one that stays.
    capture->outcome->store_first(Outcome::failure(*message));
    capture->progress->cancel();
  }
  // Read before the sender is dropped, since the encoder may finish at any moment after that and a
  // complete recording would then be logged as stopped.
  const bool normal = !message && capture->phase == MovieCapture::Phase::Ended && !capture->progress->cancelled() &&
                      !capture->encoder_finished->load();
  // Ends the stream. Takes already queued are still encoded unless the export was cancelled.
  capture->sender.reset();
  const double seconds = std::chrono::duration<double>(Clock::now() - capture->started).count();
  deck_runtime::platform::log_line("DECK_MOVIE end: " + std::to_string(capture->counted) + " frames counted, " +
                                   std::to_string(capture->sent) + " sent in " + fixed(seconds, 2) + " s (" +
                                   fixed(static_cast<double>(capture->sent) / std::max(seconds, 0.001), 1) +
                                   " frames/s)" + (normal ? "" : ", stopped"));
  stop_presenting(world);
  hold_windows(world, false);
  if (auto* stepped = world.get_resource<deck_runtime::live_sources::SteppedMedia>()) {
    stepped->active = false;
    stepped->sounds = deck_runtime::live_sources::SoundLog{};
  }
  world.insert_resource(capture->saved_time);
  if (capture->saved_loop) world.insert_resource(*capture->saved_loop);
  else world.remove_resource<ecs::EventLoopSettings>();
  // The primary window is looked up again, as it may have closed during the recording.
  if (capture->saved_present_mode)
    if (const auto primary = only_primary_window(world))
      if (auto w = world.get_mut<window::Window>(*primary)) (*w)->present_mode = *capture->saved_present_mode;
  std::vector<ecs::Entity> overlays;
  for (const auto& [e, o] : world.query<ecs::Entity, const Overlay>()) {
    (void)o;
    overlays.push_back(e);
  }
  for (const ecs::Entity e : overlays) world.despawn(e);
  if (auto* popovers = world.get_resource<tsr_design::popover::PopoverState>()) popovers->hold("movie", false);
  // Comes last because the restoring above reads the saved settings from the capture. Its
  // destructor lets the encoder thread run on.
  world.remove_resource<MovieCapture>();
}

// Compares before writing, so a line whose text is unchanged is not touched.
void progress(ecs::World& world) {
  const auto* capture = world.get_resource<MovieCapture>();
  if (capture == nullptr) return;
  const std::string text = progress_text(*capture);
  std::vector<ecs::Entity> lines;
  for (const auto& [e, t, l] : world.query<ecs::Entity, const ui::Text, const ProgressLine>()) {
    (void)l;
    if (t.text != text) lines.push_back(e);
  }
  for (const ecs::Entity e : lines)
    if (auto t = world.get_mut<ui::Text>(e)) (*t)->text = text;
}

// The order matters. `drive` goes ahead of the presentation so that its decision counts in the
// same app frame, and `aim` follows it so that cameras made in this frame are redirected before
// rendering. `record` and `end` run in `Last`, when the frame's state is complete.
void systems(ecs::App& app) {
  using tsr_ui_schedule::UiPhase;
  app.add_systems(ecs::Update, ecs::system("tessarine::export::movie::begin", &begin)
                                   .after("tessarine::export::start")
                                   .in_set(tsr_ui_schedule::set(UiPhase::Commands)));
  app.add_systems(ecs::Update, ecs::system("tessarine::export::movie::drive", &drive)
                                   .before(deck_runtime::present::PresentSystems::set())
                                   .before("tessarine::engine::present_drive"));
  app.add_systems(ecs::Update, ecs::system("tessarine::export::movie::aim", &aim)
                                   .after(deck_runtime::present::PresentSystems::set())
                                   .after("tessarine::engine::present_drive"));
  app.add_systems(ecs::Update, ecs::system("tessarine::export::movie::progress", &progress));
  app.add_systems(ecs::Last, ecs::chain(ecs::system("tessarine::export::movie::record", &record),
                                        ecs::system("tessarine::export::movie::end", &end)));
}

}  // namespace tessarine::export_::movie
