// Starting a presentation: the active document converted whole, its slides
// given presentation ids, the runtime's presentation and the engine's
// presented slides inserted, the backdrop over the editor and the scene.
#include <algorithm>
#include <map>

#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/hud.hpp"
#include "tessarine/engine/keyframes.hpp"
#include "tessarine/engine/media.hpp"
#include "tessarine/engine/present_motion.hpp"
#include "tessarine/engine/autoplay.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/stills.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/presentation.hpp"
#include "tsr_deck/post.hpp"
#include "tsr_deck/reduced.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_scene/materials.hpp"
#include "tsr_scene/scene.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"

namespace tessarine::engine {

namespace {

namespace doc = tsr_document_session::document;

// The 16 big-endian bytes of `text` followed by zero bytes, as a number.
deck_model::u128 tag(std::string_view text) {
  deck_model::u128 n = 0;
  // The loop runs 16 times whatever the text's length, so a short text ends up in the high bytes
  // and text past 16 characters is ignored. "tsr-present" has 11 characters and fills the top 11
  // bytes, leaving the low 5 zero.
  for (std::size_t i = 0; i < 16; ++i) {
    n <<= 8;
    // The cast stops a character above 0x7F from being sign-extended over the bytes already
    // placed.
    if (i < text.size()) n |= static_cast<unsigned char>(text[i]);
  }
  return n;
}

// The slide as it stands at step 0 and time 0, before its first build has begun.
// PresentedSlide::initial() computes it anew on each call, so it follows the slide, map and steps
// held at that moment.
deck_model::Slide posed_at_start(const deck_model::Slide& slide, const tsr_deck::SlideMap& map,
                                 std::span<const tsr_model::anim::Step> steps) {
  const auto state = tsr_deck::pose::BuildState::at(steps, 0, 0.0F);
  return tsr_deck::pose::pose_builds(slide, map, state, true);
}

// Works on a copy of the slide that is not posed at a build step. It serves the runtime's previews
// and the overview, where procedural content must stand still, hence the fixed time 0.
deck_model::Slide completed_of(const deck_model::Slide& slide, const tsr_deck::SlideMap& map,
                               std::span<const tsr_model::anim::Step> steps) {
  deck_model::Slide done = slide;
  tsr_deck::pose::apply_walkthroughs(done, map, steps);
  done.set_procedural_time(0.0F);
  return done;
}

// A layer with children is judged by its children alone, at any depth. Other layers count only
// when their source is a video that is not muted, so an empty list gives false.
bool has_unmuted_video(const std::vector<deck_model::Layer>& layers) {
  return std::ranges::any_of(layers, [](const deck_model::Layer& layer) {
    if (const auto* children = layer.kind.children()) return has_unmuted_video(*children);
    const auto* source = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value);
    const auto* video = source ? std::get_if<deck_model::SourceRef::Video>(&source->source.value) : nullptr;
    return video != nullptr && !video->muted;
  });
}

// Carries the prepared state from presentation() to insert_presentation(). The starters adjust its
// fields in between, and nothing in it reaches the world until it is inserted.
struct Built {
  deck_runtime::present::Presentation presentation;
  Presenting presenting;
  tsr_deck::scene::Dressing dressing;
  tsr_deck::post::PostLook post;
};

// The shared part of presenting and recording: none without a presentable
// slide.
std::optional<Built> presentation(Engine& engine, const state::Studio& studio,
                                  std::span<const tsr_blocks::Block> blocks, std::size_t start, bool presenter) {
  const auto& props = studio->props;
  const auto& deck = studio->deck;
  const auto at_zero = keyframes::deck_at_zero(props, deck);
  // Refers to the keyframed properties at time zero when there are some, else to the studio's own.
  // at_zero must outlive this reference, and the conversion, the steps, the post look and the
  // camera effects below all read the same set.
  const auto& used = at_zero ? *at_zero : props;
  const bool reduce = engine.reduce_motion();
  auto converted = engine.convert_deck_as(deck, blocks, used, false, reduce, false);

  // Borrows pointers into the converted deck and its maps. They are good only until the deck is
  // changed and moved below, which is why PresentedSlide takes copies.
  struct Remembered {
    const deck_model::Slide* slide;
    const tsr_deck::SlideMap* map;
    std::size_t index;
  };
  std::map<deck_model::SlideId, Remembered> by_id;
  for (std::size_t i = 0; i < converted.maps.size(); ++i) {
    const auto& map = converted.maps[i];
    const auto* slide = converted.deck.slide(map.render_slide);
    // A map may name a render slide that does not exist, as for a skipped slide. The position i
    // still counts it, so the index stays that of the document's slide.
    if (slide == nullptr) continue;
    by_id.emplace(slide->id, Remembered{slide, &map, i});
  }
  Built built;
  auto& slides = built.presenting.slides;
  // Going through the cues rather than the slides puts the presented slides in playing order. A
  // cue without a usable slide is left out here but stays in the converted deck, so positions in
  // the two lists can differ.
  for (const auto& cue : converted.deck.cues) {
    const auto it = by_id.find(cue.slide);
    if (it == by_id.end() || it->second.index >= deck.slides.size()) continue;
    const auto& [slide, map, index] = it->second;
    // Several cues may name the same slide; the first one makes the presented slide and later ones
    // add nothing.
    if (std::ranges::any_of(slides, [&](const PresentedSlide& s) { return s.index == index; })) continue;
    auto [steps, durations] = presented_steps(used, deck.slides[index], reduce);
    PresentedSlide presented;
    presented.id = presentation_id(slide->id);
    presented.slide = *slide;
    presented.slide.id = presented.id;
    // Must come after the new id is set, so that the completed copy carries it too, and before the
    // steps are moved away two lines further on.
    presented.completed = completed_of(presented.slide, *map, steps);
    presented.index = index;
    presented.map = *map;
    presented.steps = std::move(steps);
    presented.durations = std::move(durations);
    slides.push_back(std::move(presented));
  }
  // With no presented slide the position below would underflow; the callers report this as a
  // failed start.
  if (slides.empty()) return std::nullopt;
  start_keyframes(built.presenting, engine, studio, blocks);

  // The runtime starts every slide before its first build.
  for (auto& slide : converted.deck.slides) {
    // The id is changed first because the presented slides are looked up by their presentation id.
    // A slide without a presented entry keeps its converted content under the new id.
    slide.id = presentation_id(slide.id);
    const auto it = std::ranges::find(slides, slide.id, &PresentedSlide::id);
    if (it != slides.end()) slide = it->initial();
  }
  // The cues must follow the slides to the new ids, otherwise they would name slides the deck no
  // longer has.
  for (auto& cue : converted.deck.cues) cue.slide = presentation_id(cue.slide);

  // Takes the first presented slide at or after the requested document slide, else the last. With
  // document indexes 0, 2 and 3, a start of 1 gives position 1, and a start of 5 gives position 2.
  std::size_t position = slides.size() - 1;
  for (std::size_t i = 0; i < slides.size(); ++i) {
    if (slides[i].index >= start) {
      position = i;
      break;
    }
  }
  // The runtime's cue of that slide.
  std::size_t cue = 0;
  // The position in the presented slides is not a cue number. With cues A, A, B the presented
  // slides are A and B, so position 1 is cue 2.
  for (std::size_t i = 0; i < converted.deck.cues.size(); ++i) {
    if (converted.deck.cues[i].slide == slides[position].id) {
      cue = i;
      break;
    }
  }
  built.post = tsr_deck::post::post_look(used);
  // Moves the deck out of the conversion, which ends the use of the pointers in by_id. The
  // dressing is a separate member and is still read below.
  auto p = deck_runtime::present::Presentation::starting_at(std::move(converted.deck), cue);
  p.post = tsr_scene::post_processing(used, built.post);
  p.camera_effects = tsr_scene::camera_effects(used, built.post.dof).effects;
  p.camera_effects.final_effects = final_camera_effects(engine, used);
  p.has_scene = !converted.dressing.is_empty();
  p.presenter = presenter;
  // Keyed by presentation id, as the runtime's slides are, and showing the completed form rather
  // than the start before the builds.
  for (const auto& s : slides) p.previews.insert_or_assign(s.id, s.completed);
  built.presentation = std::move(p);

  auto& presenting = built.presenting;
  presenting.position = position;
  presenting.overview_cursor = position;
  presenting.webcam = false;
  presenting.has_scene = !converted.dressing.is_empty();
  // Needs the finished list of slides, since the flags are computed from it.
  presenting.refresh_flags();
  // Moved last, after both has_scene flags have been read from it.
  built.dressing = std::move(converted.dressing);
  return built;
}

void insert_presentation(ecs::World& world, Engine& engine, Built built) {
  auto& input = world.init_resource<deck_runtime::present::PresentInput>();
  // Clears requests left in the resource by an earlier presentation, which would otherwise move
  // the new one on at once.
  input.next = 0;
  input.previous = 0;
  // Keys and clicks are read by `present_drive`.
  input.suspended = true;
  world.insert_resource(tsr_scene::Look::new_(built.post));
  if (!built.dressing.is_empty()) {
    tsr_scene::TextMeshes meshes;
    {
      // The fonts are held just for this block and let go before the scene is spawned.
      auto fonts = engine.fonts();
      meshes = tsr_scene::text_meshes(fonts.fonts, built.dressing);
    }
    tsr_scene::spawn(world, built.dressing, std::move(meshes), {tsr_scene::SceneOwner::Presentation},
                     std::nullopt);
  }
  // The post look and the dressing have been used by now; these two moves leave the bundle spent.
  world.insert_resource(std::move(built.presentation));
  world.insert_resource(std::move(built.presenting));
}

// Borrowed pointers into the world, owning nothing; they are meant for the span of one start.
struct Active {
  ecs::Entity entity;
  Engine* engine;
  state::Studio* studio;
  const doc::EditorDocument* document;
};

// None unless the active document is alive and has its studio, its editor document and the engine.
// The studio is reached past change detection, so starting a presentation does not by itself mark
// the document's state as changed.
std::optional<Active> active(ecs::World& world) {
  const auto entity = doc::active_document_entity(world);
  if (!entity || !world.is_alive(*entity)) return std::nullopt;
  auto* engine = world.get_resource<Engine>();
  auto studio = world.get_mut<state::Studio>(*entity);
  const auto* document = world.get<doc::EditorDocument>(*entity);
  if (engine == nullptr || !studio || document == nullptr) return std::nullopt;
  return Active{*entity, engine, &studio->bypass_change_detection(), document};
}

void load_pictures(ecs::World& world, Active& a) {
  // Makes sure the resource exists before it is borrowed on the next line. Both starters load the
  // pictures before they convert the deck.
  world.init_resource<SlideImages>();
  auto images = world.resource_mut<SlideImages>();
  a.engine->load_images(*a.studio, a.document->editor.blocks(), images->get());
}

void sharpen(ecs::World& world, Engine& engine, const Presenting& presenting) {
  std::vector<deck_model::Slide> shown;
  for (const auto& s : presenting.slides) {
    // Both forms are collected because both can be shown: the slide while it plays, the completed
    // one in previews and the overview. The copies leave the presentation itself untouched.
    shown.push_back(s.slide);
    shown.push_back(s.completed);
  }
  bool changed = false;
  world.init_resource<SlideImages>();
  auto images = world.resource_mut<SlideImages>();
  // Change detection is bypassed so that a pass that sharpens nothing does not mark the images as
  // changed; the mark is set by hand below.
  engine.sharpen_svgs(shown, images->bypass_change_detection(), changed);
  if (changed) images->set_changed();
}

// The index in `Monitors` of the display an entity names; none when it is
// not connected (or names nothing).
std::optional<std::size_t> display_monitor(ecs::World& world, std::optional<ecs::Entity> display) {
  const auto* monitors = world.get_resource<window::Monitors>();
  if (!display || monitors == nullptr || !world.is_alive(*display)) return std::nullopt;
  const auto* monitor = world.get<window::Monitor>(*display);
  if (monitor == nullptr) return std::nullopt;
  // The entity's monitor is matched by value against the list, because windows and the presenter
  // view are placed by list index.
  const auto it = std::ranges::find(monitors->list, *monitor);
  if (it == monitors->list.end()) return std::nullopt;
  return static_cast<std::size_t>(it - monitors->list.begin());
}

// The monitor a window is on, as far as its position tells: the one it is
// centred on, the one holding its corner, else the primary display.
std::size_t window_monitor(const window::Window& w, const window::Monitors* monitors) {
  const auto& position = w.position;
  if (position.kind == window::WindowPosition::Kind::Centered) return position.monitor;
  if (position.kind == window::WindowPosition::Kind::At && monitors != nullptr)
    for (std::size_t i = 0; i < monitors->list.size(); ++i) {
      const auto& m = monitors->list[i];
      // The far edges are exclusive, so monitors side by side do not overlap: with 1920 wide
      // monitors at 0 and 1920, a corner at x 1920 is on the second. The casts keep the sums
      // signed for monitors left of or above the origin.
      if (position.x >= m.x && position.y >= m.y && position.x < m.x + static_cast<std::int32_t>(m.width) &&
          position.y < m.y + static_cast<std::int32_t>(m.height))
        return i;
    }
  return 0;
}

}  // namespace

deck_model::Slide PresentedSlide::initial() const { return posed_at_start(slide, map, steps); }

// A position past the end gives a default id rather than reading outside the list.
deck_model::SlideId Presenting::slide_id() const {
  return position < slides.size() ? slides[position].id : deck_model::SlideId{};
}

std::size_t Presenting::slide_number(std::size_t i) const {
  // Numbers follow the document, not the presented order, so skipped slides leave gaps: a slide
  // with index 3 is number 4 even when it is shown third.
  return i < slides.size() ? slides[i].index + 1 : i + 1;
}

// Turns a document index into a position in `slides`, which is not the runtime's cue number. None
// when that slide is not presented.
std::optional<std::size_t> Presenting::cue_for_slide(std::size_t index) const {
  for (std::size_t i = 0; i < slides.size(); ++i) {
    if (slides[i].index == index) return i;
  }
  return std::nullopt;
}

std::pair<std::uint32_t, std::uint32_t> Presenting::builds() const {
  if (position >= slides.size()) return {0, 0};
  const auto total = static_cast<std::uint32_t>(slides[position].steps.size());
  // The clock's step is capped at the number of builds, so the first number never exceeds the
  // second.
  return {std::min(clock.step, total), total};
}

bool Presenting::step_playing() const {
  if (position >= slides.size()) return false;
  std::size_t index = 0;
  // Going forward, the clock's step counts the build in progress, so step 2 plays durations[1] and
  // step 0 plays nothing. Going backward, the build being undone is the one at the step itself. A
  // time equal to the duration counts as finished.
  if (clock.backward()) {
    index = clock.step;
  } else {
    if (clock.step == 0) return false;
    index = clock.step - 1;
  }
  const auto& durations = slides[position].durations;
  return index < durations.size() && clock.time < durations[index];
}

void Presenting::toggle_overview() {
  overview = !overview;
  // Set on closing as well as on opening, so the cursor starts from the current slide each time.
  overview_cursor = position;
}

bool Presenting::audio_muted() const {
  // An explicit choice wins over the slides. Without one, sound is on just for a slide that holds
  // an unmuted video.
  if (muted) return *muted;
  if (position >= slides.size()) return true;
  const auto& layers = slides[position].slide.layers;
  return layers.empty() || !has_unmuted_video(layers);
}

std::vector<deck_model::Slide> Presenting::overview_slides() const {
  std::vector<deck_model::Slide> out;
  out.reserve(slides.size());
  for (const auto& s : slides) {
    out.push_back(s.completed);
    // A different id keeps the overview's copies apart from the same slides being presented.
    out.back().id = overview_id(s.id);
  }
  return out;
}

void Presenting::refresh_flags() {
  // The per-slide flags are rebuilt in the order of `slides`, one entry each, so they must be
  // refreshed when the slides or the animated SVGs change. The generation rises on each call, even
  // if no flag differs.
  procedural.clear();
  for (const auto& s : slides) procedural.push_back(s.slide.has_procedural());
  animated = std::ranges::any_of(procedural, [](bool b) { return b; });
  shows_animated_svg.clear();
  for (const auto& s : slides)
    shows_animated_svg.push_back(!animated_svgs.empty() &&
                                 shows_asset(s.slide.layers, animated_svgs));
  generation += 1;
}

deck_model::SlideId presentation_id(deck_model::SlideId editor) {
  // XOR with a fixed tag keeps different ids different and gives the same result each time, so
  // slides and cues can be converted separately and still match. Applying it twice gives the
  // editor's id back.
  return deck_model::SlideId::from_u128(editor.as_u128() ^ tag("tsr-present"));
}

deck_model::SlideId overview_id(deck_model::SlideId presented) {
  return deck_model::SlideId::from_u128(presented.as_u128() ^ tag("tsr-overview"));
}

std::pair<std::vector<tsr_model::anim::Step>, std::vector<float>> presented_steps(
    const tsr_model::props::Props& props, const tsr_model::deck::Slide& slide, bool reduce_motion) {
  auto steps = tsr_deck::steps(props, slide);
  // Reduced before the durations are taken, so that both lists describe the same steps, index by
  // index.
  if (reduce_motion) steps = tsr_deck::reduced::steps(std::move(steps));
  std::vector<float> durations;
  durations.reserve(steps.size());
  // The converter keeps no part counts per slide: every build counts one.
  for (const auto& step : steps)
    durations.push_back(tsr_model::anim::Step::duration(step, [](std::uint64_t) { return std::size_t{1}; }));
  return {std::move(steps), std::move(durations)};
}

bool start_presentation(ecs::World& world, std::size_t start,
                        const tsr_app_commands::presentation::PresentationOptions* options) {
  auto a = active(world);
  // Nothing is presented when this fails or when no slide can be; the callers get false before the
  // window is touched.
  if (!a) return false;
  load_pictures(world, *a);
  std::optional<ecs::Entity> primary;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<window::PrimaryWindow>>()) {
    primary = e;
    break;
  }
  const auto* window = primary ? world.get<window::Window>(*primary) : nullptr;
  const bool fullscreen = window != nullptr && platform::native::is_fullscreen(*window);
  const std::size_t displays = [&] {
    const auto* monitors = world.get_resource<window::Monitors>();
    return monitors ? monitors->list.size() : std::size_t{1};
  }();
  // Without options the studio decides from the number of displays, counted as one when no
  // monitors are known.
  const bool presenter = options ? options->presenter : (*a->studio)->presenter_on(displays);
  auto built = presentation(*a->engine, *a->studio, a->document->editor.blocks(), start, presenter);
  if (!built) return false;
  sharpen(world, *a->engine, built->presenting);
  start_svg_playback(built->presenting, *a->engine, *a->studio, a->document->editor.blocks());
  auto& presenting = built->presenting;
  // Read before the window is changed below, so it keeps the state the presentation started from.
  presenting.was_fullscreen = fullscreen;
  Autoplay autoplay;
  if (options) {
    // Sound allowed means no explicit choice, which leaves audio_muted() to decide slide by slide;
    // otherwise it is muted throughout.
    presenting.muted = options->play_sound ? std::nullopt : std::optional<bool>(true);
    presenting.frame_rate = static_cast<std::uint8_t>(options->frame_rate);
    presenting.webcam = options->webcam;
    // The slide delay is copied just when autoplay is enabled, while the build delay and looping
    // are taken over either way.
    if (options->autoplay.enabled) autoplay.slide_delay = options->autoplay.slide;
    autoplay.build_delay = options->autoplay.build;
    autoplay.loops = options->autoplay.looping;
    autoplay.loop_to = 0;
    if (options->presenter_duration)
      built->presentation.planned_duration = std::chrono::duration<double>(*options->presenter_duration);
    const auto* monitors = world.get_resource<window::Monitors>();
    const auto audience = display_monitor(world, options->audience_display);
    built->presentation.presenter_monitor = display_monitor(world, options->presenter_display);
    // A presenter display that is gone: another connected one than the
    // audience's.
    if (options->presenter_display && !built->presentation.presenter_monitor && monitors)
      for (std::size_t i = 0; i < monitors->list.size(); ++i)
        if (i != audience.value_or(0)) {
          // An unknown audience display counts as monitor 0, so with two monitors the presenter
          // view goes to 1. If the audience has the sole monitor, none is chosen.
          built->presentation.presenter_monitor = i;
          break;
        }
    if (primary) {
      if (auto w = world.get_mut<window::Window>(*primary)) {
        // Saved before the mode and position are changed below, as they could not be recovered
        // afterwards.
        presenting.saved_window = SavedWindow{w->read().mode, w->read().position};
        const std::size_t on = window_monitor(w->read(), monitors);
        if (options->fullscreen) {
          // Full screen covers the monitor the window is on: move it there
          // first.
          if (audience) {
            if (on != *audience) w->get().position = window::WindowPosition::centered(*audience);
            platform::native::set_fullscreen(*w, true);
          } else if (!fullscreen) {
            platform::native::set_fullscreen(*w, true);
          }
        } else {
          // Leaves full screen before the window is moved, the reverse of the full screen case.
          platform::native::set_fullscreen(*w, false);
          if (audience && on != *audience) w->get().position = window::WindowPosition::centered(*audience);
        }
      }
    }
  }
  // Moves the bundle away, so the `presenting` reference above must not be used past this point.
  insert_presentation(world, *a->engine, std::move(*built));
  // Inserted without options too, so that settings from an earlier presentation do not carry over.
  world.insert_resource(std::move(autoplay));
  hud::spawn(world);

  // Black over the editor; the presentation camera draws after the UI.
  ui::Node node;
  node.width = ui::Val::vw(100);
  node.height = ui::Val::vh(100);
  node.position_type = ui::PositionType::Absolute;
  world.spawn(node, ui::BackgroundColor{ui::Color::black()}, ui::GlobalZIndex{10000}, PresentBackdrop{});
  return true;
}

// Returns 2 when there is nothing to record, 1 when a presented slide has an unmuted video and 0
// when none has. Slides before the starting one count towards the sound as well.
int start_recording(ecs::World& world, std::size_t start) {
  auto a = active(world);
  if (!a) return 2;
  load_pictures(world, *a);
  auto built = presentation(*a->engine, *a->studio, a->document->editor.blocks(), start, false);
  if (!built) return 2;
  sharpen(world, *a->engine, built->presenting);
  start_svg_playback(built->presenting, *a->engine, *a->studio, a->document->editor.blocks());
  built->presenting.recording = (*a->studio)->current;
  // A recording keeps its own timing.
  (void)world.remove_resource<Autoplay>();
  built->presentation.full_playback = true;
  // Has to be worked out before the slides are moved into the world.
  const bool sound = std::ranges::any_of(built->presenting.slides, [](const PresentedSlide& s) {
    return has_unmuted_video(s.slide.layers);
  });
  insert_presentation(world, *a->engine, std::move(*built));
  return sound ? 1 : 0;
}

}  // namespace tessarine::engine
