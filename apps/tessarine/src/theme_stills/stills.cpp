// The theme stills mode: one presentation per still, rendered into its own
// target, settled, read back and written over the flat preview files.
#include "tessarine/theme_stills.hpp"

#include <cstdio>
#include <unordered_set>

#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/stills.hpp"
#include "tessarine/export/timing.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/themes/theme.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace tessarine::theme_stills {

namespace {

namespace session = tsr_document_session::document;

// Stills are drawn at the large preview size, so the large file is saved without scaling and only
// the thumbnail is resampled.
constexpr std::uint32_t kWidth = theme_previews::kLargeWidth;
constexpr std::uint32_t kHeight = theme_previews::kLargeHeight;
// A presentation gone for longer than this fails its still.
constexpr std::uint32_t kVanishedFrames = 30;
// Consecutive settled frames before the picture is taken.
constexpr std::uint32_t kSettledFrames = 7;
// The picture is taken regardless after this many settle frames.
constexpr std::uint32_t kSettleLimit = 1801;
// Frames a missing compositor record is waited for.
constexpr std::uint32_t kStatsFrames = 15;
// Frames the pixels are waited for.
constexpr std::uint32_t kPixelFrames = 600;

std::uint32_t app_frame(const ecs::World& world) {
  const auto* frames = world.get_resource<ecs::FrameCount>();
  return frames ? frames->value : 0;
}

double clock_seconds(const ecs::World& world) {
  const auto* time = world.get_resource<ecs::Time>();
  return time ? time->elapsed_secs() : 0.0;
}

// Reads the current still, so index must be within stills; once the last still is done this must
// not be called.
std::string prefix(const Stills& s) {
  const auto& [theme, slide] = s.stills[s.index];
  return theme + ", slide " + std::to_string(slide);
}

std::optional<gpu::Texture> target_texture(ecs::World& world, const Stills& s) {
  const auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  if (!images || !s.target) return std::nullopt;
  return render3d::render_target_texture(*images, *s.target);
}

// The presentation's moment; none while either resource is missing or the
// show has not drawn its first frame (it waits for its pipelines first).
std::optional<export_::timing::PlayMoment> moment(ecs::World& world) {
  const auto* presentation = world.get_resource<deck_runtime::present::Presentation>();
  const auto* presenting = world.get_resource<engine::Presenting>();
  if (!presentation || !presenting || !presentation->is_running() || !presentation->last_frame) return std::nullopt;
  return export_::timing::moment(*presentation, *presenting, false, clock_seconds(world));
}

bool transitioning(ecs::World& world) {
  const auto* presentation = world.get_resource<deck_runtime::present::Presentation>();
  return presentation && presentation->last_frame && presentation->last_frame->transitioning;
}

// Removes the image from the asset store as well as clearing the handle. A second call does
// nothing.
void drop_target(ecs::World& world, Stills& s) {
  if (!s.target) return;
  if (auto* images = world.get_resource<render3d::Assets<render3d::Image>>()) images->remove(*s.target);
  s.target.reset();
}

// The image has to be dropped before Stills::fail runs, because that clears the handle needed to
// find it in the store.
void fail(ecs::World& world, std::string message) {
  auto* s = world.get_resource<Stills>();
  if (!s) return;
  drop_target(world, *s);
  s->fail(std::move(message));
}

// The probe carries the frame its picture was asked for, which lets Stills::arrived tell the
// current request from an abandoned one.
void arrived(ecs::Trigger<window::ScreenshotCaptured>& trigger, ecs::World& world) {
  const auto* probe = world.get<Probe>(trigger->entity);
  if (probe == nullptr) return;
  const std::uint32_t frame = probe->frame;
  if (auto* s = world.get_resource<Stills>()) s->arrived(frame, std::move(trigger->image.rgba));
}

// Runs once a frame while the stage is Load, and each plain return means trying again next frame.
// The document must exist, carry the right theme and have its assets ready before a target is made
// and the presentation started; only then does the stage move to Settling.
void begin_load(ecs::World& world) {
  auto* s = world.get_resource<Stills>();
  const auto document = session::active_document_entity(world);
  if (!document) return;
  const auto* doc = world.get<session::EditorDocument>(*document);
  auto studio = world.get_mut<state::Studio>(*document);
  if (!doc || !studio) return;
  const std::string theme = s->stills[s->index].first;
  const auto chosen = (**studio)->props.get(tsr_model::props::Target::deck(), "theme.name");
  // After a theme change the function stops for this frame. Its system is ordered after
  // derive_deck, so going straight on would present before that system had run on the new props.
  if (!chosen || !chosen->as_str() || *chosen->as_str() != theme) {
    (void)tsr_model::themes::choose((**studio)->props, theme);
    (**studio).session().props_edited();
    return;
  }
  auto* engine = world.get_resource<engine::Engine>();
  if (!engine) return fail(world, prefix(*s) + ": the engine is not available");
  engine->theme_assets().prepare(**studio, doc->editor.blocks(), true);
  // Checked before waiting, so that a failed resource ends this still with a message rather than
  // being treated as one that is still loading.
  if (const auto failed = engine->theme_assets().failed_resource())
    return fail(world, prefix(*s) + ": Could not load movie resource " + *failed);
  if (engine->theme_assets().waiting()) return;

  auto& images = world.init_resource<render3d::Assets<render3d::Image>>();
  render3d::Handle<render3d::Image> target;
  if (const auto* device = world.get_resource<window::RenderDevice>(); device && device->device.core) {
    if (auto made = render3d::Image::render_target(device->device, kWidth, kHeight)) target = images.add(std::move(*made));
  }
  if (target.is_null()) {
    // No GPU in this world: an image nothing draws into, whose pixels never
    // come back.
    render3d::Image image;
    image.width = kWidth;
    image.height = kHeight;
    target = images.add(std::move(image));
  }
  const std::size_t slide = s->stills[s->index].second;
  // The target is not yet stored in Stills at this point, so on failure it must be removed by
  // hand; drop_target inside fail would not find it.
  if (engine::start_recording(world, slide) == 2) {
    world.resource_mut<render3d::Assets<render3d::Image>>()->get().remove(target);
    return fail(world, prefix(*world.get_resource<Stills>()) + ": nothing to present");
  }
  // Looked up again because start_recording was given the whole world, and the earlier pointer
  // should not be relied on after that.
  s = world.get_resource<Stills>();
  s->target = target;
  s->stage = Stage::Settling;
  s->settle_frames = 0;
  s->settled_frames = 0;
  const auto texture = target_texture(world, *s);
  // The node marked with Shot shows the same texture that aim points the cameras at, so the window
  // displays the still while it forms. Without a texture the node is given an empty one.
  for (auto [e, image, shot] : world.query<ecs::Entity, ui::ImageNode, const Shot>()) {
    (void)e;
    (void)shot;
    image->texture = texture.value_or(gpu::Texture{});
  }
}

// One forward step a frame until the slide is fully built.
void drive_builds(ecs::World& world) {
  if (transitioning(world)) return;
  const auto m = moment(world);
  if (!m || m->stepping || m->builds_left == 0) return;
  auto* presenting = world.get_resource<engine::Presenting>();
  // At most one step is queued. The next waits until this one has been taken and builds_left has
  // been read afresh, so a slide with three builds gets three steps and no surplus one.
  if (presenting->forward_pending == 0) ++presenting->forward_pending;
}

// Works over several frames. While Presenting exists it only asks for the end and stays in this
// stage; once the resource is gone, the index moves on. The next still therefore never starts on
// top of the old presentation.
void advance(ecs::World& world) {
  if (auto* presenting = world.get_resource<engine::Presenting>()) {
    presenting->ended = true;
    return;
  }
  auto* s = world.get_resource<Stills>();
  ++s->index;
  if (s->index < s->stills.size()) {
    s->stage = Stage::Load;
    return;
  }
  s->stage = Stage::Finished;
  const std::string line =
      "wrote " + std::to_string(s->written) + " spatial theme previews to " + s->folder.string() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  // A single failed still makes the exit code 1, even if the others were written. The count
  // printed above is of stills, each of which is two files.
  world.write_message(s->failures.empty() ? ecs::AppExit::success() : ecs::AppExit::error(1));
}

// Called once a frame from capture. It counts how long the slide has been steady, then asks for
// the picture and hands over to readback.
void settling(ecs::World& world) {
  auto* s = world.get_resource<Stills>();
  ++s->settle_frames;
  const bool present = world.get_resource<deck_runtime::present::Presentation>() != nullptr &&
                       world.get_resource<engine::Presenting>() != nullptr;
  if (!present) {
    // settle_frames counts from the load, so a presentation has 30 frames to appear. After that,
    // its absence fails the still on the same frame.
    if (s->settle_frames > kVanishedFrames) fail(world, prefix(*s) + ": the presentation ended before its image");
    return;
  }
  const auto m = moment(world);
  // All of these must hold in one frame. Exactly one camera is required, so neither a show without
  // cameras nor one with several counts as settled.
  const bool settled = m && !m->entering && !m->stepping && m->builds_left == 0 && engine::present_cameras(world) == 1 &&
                       engine::surfaces_settled(world, engine::visible_present_surfaces(world));
  s = world.get_resource<Stills>();
  // One unsettled frame starts the count again. The request goes out when the count passes 7, so
  // on the eighth settled frame in a row, or on settle frame 1801 whether settled or not, about 30
  // seconds at 60 frames a second.
  s->settled_frames = settled ? s->settled_frames + 1 : 0;
  if (s->settled_frames <= kSettledFrames && s->settle_frames < kSettleLimit) return;
  s->requested = true;
  s->request_frame = app_frame(world);
  // Clearing old pixels first keeps an earlier picture from being taken for the answer to this
  // request.
  s->pixels.reset();
  s->readback_frames = 0;
  s->stage = Stage::Readback;
  const std::uint32_t frame = s->request_frame;
  const auto texture = target_texture(world, *s);
  // The frame number travels with the probe entity, and arrived reads it back from there when the
  // screenshot comes in.
  const ecs::Entity probe = world.spawn(window::Screenshot::texture(texture.value_or(gpu::Texture{})), Probe{frame});
  world.observe(probe, arrived);
}

// Waits on two separate things: the compositor's record of the requested frame, which tells
// whether work was still pending, and the pixels themselves, which reach Stills through arrived.
void readback(ecs::World& world) {
  auto* s = world.get_resource<Stills>();
  ++s->readback_frames;
  if (!s->requested) {
    s->stage = Stage::Settling;
    return;
  }
  const auto* shared = world.get_resource<deck_runtime::slides::SharedCompStats>();
  const auto record = shared ? shared->pending_after(s->request_frame) : std::nullopt;
  const std::uint32_t since = app_frame(world) - s->request_frame;
  // Pending jobs mean the picture was taken too early, so it is thrown away and settling starts
  // over. Past the settle limit such a picture is accepted as it is. A record that stays missing
  // also leads back: for a request at frame 100, that happens at frame 116. settle_frames is not
  // reset, so repeated attempts count towards the same limit.
  if ((record && record->pending_jobs > 0 && s->settle_frames < kSettleLimit) || (!record && since > kStatsFrames)) {
    s->pixels.reset();
    s->requested = false;
    s->settled_frames = 0;
    s->stage = Stage::Settling;
    return;
  }
  // An empty buffer is treated as pixels that have not arrived, so it runs into the same time
  // limit.
  if (!s->pixels || s->pixels->empty()) {
    if (s->readback_frames > kPixelFrames) fail(world, prefix(*s) + ": the image did not come back from the GPU");
    return;
  }
  const std::vector<std::uint8_t> bytes = std::move(*s->pixels);
  s->pixels.reset();
  if (auto saved = s->save(bytes); !saved) return fail(world, saved.error());
  ++s->written;
  // The target can go once the files are written, since the next still makes its own in
  // begin_load.
  drop_target(world, *s);
  s->stage = Stage::Advance;
}

}  // namespace

// Tries each theme on fresh props and keeps those whose arrangement is spatial, with slides 0 and
// 2 side by side so that the theme changes once per pair. One spatial theme among three gives two
// stills; none at all gives nullopt, so a Stills made here has at least one entry.
std::optional<Stills> Stills::create(const std::filesystem::path& folder, std::span<const std::string> themes) {
  Stills s;
  s.folder = folder;
  for (const auto& theme : themes) {
    tsr_model::props::Props store;
    (void)tsr_model::themes::choose(store, theme);
    if (!tsr_deck::spatial::arrangement(store).is_spatial()) continue;
    s.stills.emplace_back(theme, 0);
    s.stills.emplace_back(theme, 2);
  }
  if (s.stills.empty()) return std::nullopt;
  return s;
}

std::optional<Stills> Stills::create(const std::filesystem::path& folder) {
  std::vector<std::string> ids;
  for (const auto& theme : tsr_model::themes::catalog()) ids.push_back(theme.id());
  return create(folder, ids);
}

// The props start out with the theme of the first still, or the unnamed default if there are none.
// begin_load switches them for later stills.
tsr_model::file::Document Stills::document() const {
  tsr_model::file::Document d;
  d.document = tsr_blocks::Editor::create(demo::theme_preview_blocks());
  d.props = demo::theme_preview_props(d.document.blocks(), stills.empty() ? std::string() : stills.front().first);
  d.assets = {};
  return d;
}

// Reports at once, and keeps the message so that advance can set the exit code. Moving to Advance
// rather than Finished lets the remaining stills go on after one fails. Only the handle is cleared
// here; the image itself is removed by the fail that takes the world.
void Stills::fail(std::string message) {
  const std::string line = "theme previews: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  failures.push_back(std::move(message));
  target.reset();
  stage = Stage::Advance;
}

std::expected<theme_previews::Picture, std::string> picture_from(const std::vector<std::uint8_t>& bytes) {
  const std::size_t full = std::size_t{kWidth} * kHeight * 4;
  if (bytes.size() < full)
    return std::unexpected(std::to_string(bytes.size()) + " bytes came back for " + std::to_string(kWidth) +
                           " \u00D7 " + std::to_string(kHeight) + " pixels");
  // Rows may come back padded, so the row length is worked out from the total. If a picture of 150
  // by 100 arrived as 64000 bytes, the pitch would be 640 against 600 bytes of pixels, and 40
  // bytes would be skipped per row. This relies on every row, the last included, having the same
  // padding.
  const std::size_t pitch = bytes.size() / kHeight;
  theme_previews::Picture picture{kWidth, kHeight, std::vector<std::uint8_t>(full)};
  for (std::uint32_t y = 0; y < kHeight; ++y)
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(y * pitch), std::size_t{kWidth} * 4,
                picture.bytes.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * kWidth * 4));
  return picture;
}

// Both files come from the same picture, the large one first. If the thumbnail then fails, the
// large file stays on disk although the still counts as failed.
std::expected<void, std::string> Stills::save(const std::vector<std::uint8_t>& bytes) const {
  auto picture = picture_from(bytes);
  if (!picture) return std::unexpected(prefix(*this) + ": " + picture.error());
  const auto& [theme, slide] = stills[index];
  const auto [thumb, large] = theme_previews::paths(folder, theme, slide);
  if (auto done = theme_previews::write_webp(large, *picture); !done) return std::unexpected(done.error());
  const auto small = theme_previews::lanczos3(*picture, theme_previews::kThumbWidth, theme_previews::kThumbHeight);
  if (auto done = theme_previews::write_png(thumb, small); !done) return std::unexpected(done.error());
  return {};
}

void Stills::arrived(std::uint32_t frame, std::vector<std::uint8_t> bytes) {
  // Drops pictures nobody is waiting for. If the request of frame 100 was given up and a new one
  // made at frame 130, bytes tagged 100 are ignored, as are any that come in between, while
  // requested is false.
  if (!requested || frame != request_frame) return;
  pixels = std::move(bytes);
}

void start(ecs::World& world) {
  world.init_resource<tsr_design::popover::PopoverState>().hold("theme-previews", true);
  const auto [overlay, shot] = engine::spawn_capture_overlay(world, ui::ImageNode{});
  world.insert(shot, tsr_design::tokens::ShadowTok{3});
  // This marker is how begin_load finds the node again to give it each new target's texture.
  world.insert(shot, Shot{});
  // Body text in the primary text colour, on one line.
  const ecs::Entity status = world.spawn(ui::Node{});
  world.set_parent(status, overlay);
  namespace tokens = tsr_design::tokens;
  tokens::text("Rendering the theme previews\u2026", tokens::ty::body(), tokens::tok(tokens::Tok(15), false))
      .insert_into(world, status);
  if (auto layout = world.get_mut<ui::TextLayout>(status)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  world.insert(status, tokens::Fg{tokens::Tok(15)});
}

// Handles the stages that must act before the presentation runs in a frame: starting a still,
// stepping its builds and moving on. Counting settled frames and reading pixels is left to capture
// at the end of the frame. Settling is therefore served by both, and Readback by capture alone.
void load(ecs::World& world) {
  auto* s = world.get_resource<Stills>();
  if (!s || s->index >= s->stills.size()) return;
  switch (s->stage) {
    case Stage::Load: return begin_load(world);
    case Stage::Settling: {
      if (world.get_resource<deck_runtime::present::Presentation>() && world.get_resource<engine::Presenting>())
        drive_builds(world);
      return;
    }
    case Stage::Advance: return advance(world);
    case Stage::Readback:
    case Stage::Finished: return;
  }
}

// Runs every frame after the presentation systems, so a camera they have just added or pointed
// elsewhere is brought back to the target. Without a target or its texture, the cameras are left
// alone.
void aim(ecs::World& world) {
  auto* s = world.get_resource<Stills>();
  if (!s || !s->target) return;
  const auto texture = target_texture(world, *s);
  if (!texture) return;
  std::vector<ecs::Entity> cameras;
  for (const auto& [e, camera, marker] :
       world.query<ecs::Entity, const window::Camera, const deck_runtime::present::PresentCamera>()) {
    (void)marker;
    // The pointer is null when the camera draws to something other than a texture, and such a
    // camera is redirected too. Cameras already on target are passed over, and the changes wait
    // until the query has finished.
    const auto* target = std::get_if<window::TextureTarget>(&camera.target.value);
    if (target == nullptr || target->texture.impl != texture->impl || target->scale_factor != 1.0F)
      cameras.push_back(e);
  }
  for (const ecs::Entity e : cameras)
    if (auto camera = world.get_mut<window::Camera>(e)) (*camera)->target = window::RenderTarget::texture(*texture, 1.0F);
}

// Runs in Last, so it judges the frame after the Update systems have done their work. The index
// check protects the lookups of the current still further down.
void capture(ecs::World& world) {
  auto* s = world.get_resource<Stills>();
  if (!s || s->index >= s->stills.size()) return;
  if (s->stage == Stage::Settling) return settling(world);
  if (s->stage == Stage::Readback) return readback(world);
}

void plugin(ecs::App& app) {
  // Progress is counted in frames, so they must keep coming without any input. Both update modes
  // are continuous for that reason; an idle event loop would stall the settling and the time
  // limits.
  app.insert_resource(ecs::EventLoopSettings{ecs::UpdateMode::continuous(), ecs::UpdateMode::continuous()});
  app.add_systems(ecs::Startup, ecs::system("tessarine::theme_stills::start", &start));
  // Being placed before the presentation systems, a forward step queued by drive_builds is there
  // for them in the same frame.
  app.add_systems(ecs::Update, ecs::system("tessarine::theme_stills::load", &load)
                                   .after("tessarine::state::derive_deck")
                                   .before(deck_runtime::present::PresentSystems::set()));
  app.add_systems(ecs::Update,
                  ecs::system("tessarine::theme_stills::aim", &aim).after(deck_runtime::present::PresentSystems::set()));
  app.add_systems(ecs::Last, ecs::system("tessarine::theme_stills::capture", &capture));
}

}  // namespace tessarine::theme_stills
