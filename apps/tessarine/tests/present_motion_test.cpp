// Presentations that move by themselves, in a world without a window or
// GPU: keyframe playback over the presented slides with the next cue's
// automatic advance, animated SVG players, and the frame-rate sampler
// over the runtime presentation. Time moves by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/framerate.hpp"
#include "tessarine/engine/present_motion.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_scene/scene.hpp"
#include "tsr_svg/animation.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "window/input.hpp"
#include "window/window.hpp"
#include "presenting_world.hpp"

namespace {

namespace doc = tsr_document_session::document;
namespace engine = tessarine::engine;
namespace kf = tsr_model::keyframes;
using tsr_model::props::Owner;

// Three slides split at the --- lines. Tests index slides 0 to 2 and compare per-slide vectors of
// three entries, such as {true, false, false}, so adding or removing a slide here breaks them.
constexpr const char* kDeck = R"md(# One

Some words

---

# Two

More words

---

# Three
)md";

// A presented deck with its own clock: Time moves only when a test calls advance or frames, so
// sampled times follow from the frame counts alone. The markdown can be replaced per test, with
// kDeck as the default.
struct World : present_test::DeckWorld {
  explicit World(const char* markdown = kDeck) : DeckWorld(markdown) {
    world.insert_resource(ecs::Time{});
    world.insert_resource(tsr_ui_schedule::Deadlines{});
  }
  std::uint64_t slide_key(std::size_t i) { return studio()->deck.slides.at(i).key; }
  // Takes the id from the source deck, so it can name both the track's owner and the target looked
  // up in the sampler's store. An index past the end throws from at().
  std::uint64_t first_element(std::size_t i) {
    return studio()->deck.slides.at(i).elements.at(0).id;
  }
  // ASSERT_TRUE returns from this helper only: a rejected track marks the test as failed and
  // prints its address, but the calling test runs on. The tests put their tracks before
  // start_presentation, which is where spans and the keyframe runtime can be seen for the first
  // time.
  void put(const Owner& owner, const kf::Track& track) {
    ASSERT_TRUE(kf::put(studio()->props, owner, track).has_value()) << track.address.encode();
  }
  // Sets the delta that the next drive or sampler run reads; it drives nothing by itself. The cast
  // to the clock's own duration may round, so accumulated times are compared with a tolerance.
  void advance(double seconds) {
    world.get_resource<ecs::Time>()->update_with_duration(
        std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(seconds)));
  }
  // Drive frames of 1/60 s.
  void frames(int n) {
    // The clock moves before each drive. The first drive on a slide starts its visit at time 0
    // whatever the delta, so n frames from a fresh start leave (n - 1)/60 s on the slide: 30
    // frames give 29/60 s.
    for (int i = 0; i < n; ++i) {
      advance(1.0 / 60);
      engine::present_drive(world);
    }
  }
};

// Sets frame and value and leaves the key's other fields at their defaults. Frames count at 30 per
// second of slide time, so frame 60 lies at 2 s.
kf::NumKey key(std::uint32_t frame, double value) {
  kf::NumKey k;
  k.frame = frame;
  k.value = value;
  return k;
}

// Wraps keys in a number track and leaves the other two members of NumberTrack empty. Under the
// default Hold the last value stays after the last key: with keys 0 to 0.2 and 60 to 1.0, the
// samples after 2 s remain 1.0.
kf::Track numbers(kf::Address address, std::vector<kf::NumKey> keys,
                  kf::Repeat repeat = kf::Repeat::Hold) {
  return kf::Track{kf::Body{kf::NumberTrack{{}, std::move(keys), {}}}, std::move(address), repeat};
}

// The optional runtime stays empty, so nothing reports motion. The span list still gets one
// default entry per slide, which keeps indexing by slide valid for a deck without tracks.
TEST(PresentingKeyframes, ADeckWithoutTracksHasNoRuntime) {
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  const auto* s = w.presenting();
  EXPECT_FALSE(s->keyframes.has_value());
  EXPECT_FALSE(s->motion_playing());
  EXPECT_FALSE(s->describe_keyframes().has_value());
  ASSERT_EQ(s->keyframe_spans.size(), s->slides.size());
  for (const auto& span : s->keyframe_spans) EXPECT_EQ(span, engine::KeyframeSpan{});
}

TEST(PresentingKeyframes, AFreshRuntimeDescribesItself) {
  World w;
  w.put(Owner::element(w.first_element(0)),
        numbers(kf::Address::property("opacity"), {key(0, 0.2), key(60, 1.0)}));
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  const auto* s = w.presenting();
  ASSERT_TRUE(s->keyframes.has_value());
  // No frame has been driven yet, so the visit prints as a dash and the counters are zero. The
  // whole text is compared, so any change to its wording or number format must be made here too.
  EXPECT_EQ(s->describe_keyframes(),
            "keyframes visit - · 0.00 s · 0 conversions · 0 frames unchanged");
  ASSERT_EQ(s->keyframe_spans.size(), 3U);
  // Spans are known right after the start, before any sampling: the last key's frame is recorded
  // for slide one and nothing for a slide without tracks.
  EXPECT_EQ(s->keyframe_spans[0].last_frame, std::optional<std::uint32_t>(60));
  EXPECT_FALSE(s->keyframe_spans[0].repeats);
  EXPECT_FALSE(s->keyframe_spans[1].last_frame.has_value()) << "slide two has no tracks";
}

// Follows one track through its life: converting while values change, then only counting unchanged
// frames once the sample is clamped at the last key, at which point the presentation stops asking
// for frames.
TEST(PresentingKeyframes, TracksEndingAtFrameSixtyReconvertForTwoSecondsThenStayStill) {
  World w;
  w.put(Owner::element(w.first_element(0)),
        numbers(kf::Address::property("opacity"), {key(0, 0.2), key(60, 1.0)}));
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  w.run_player();
  w.frames(60);
  // A reference into the live presentation, so the counters read through it after later frames are
  // current. It holds only while this presentation and its runtime exist.
  const auto& r = *w.presenting()->keyframes;
  EXPECT_TRUE(w.presenting()->motion_playing()) << "one second in";
  EXPECT_TRUE(engine::motion_busy(w.world, *w.presenting())) << "keyframe frames keep coming";
  EXPECT_EQ(r.visit, std::optional<std::size_t>(0));
  // Now 130 frames in total, which is 129/60 = 2.15 s and so past frame 60 at 2 s.
  w.frames(70);
  const std::uint64_t converted = r.conversions;
  // Frames at 1/60 s move the sample half a keyframe frame each: every frame
  // up to frame 60 (2 s) changes the values.
  EXPECT_GE(converted, 115U);
  // Half-frame steps from 0 to 60 inclusive make 121 distinct samples. The range of 115 to 125
  // leaves room for rounding of the time steps.
  EXPECT_LE(converted, 125U);
  EXPECT_FALSE(w.presenting()->motion_playing()) << "past the last key";
  const std::uint64_t still = r.unchanged;
  w.frames(30);
  EXPECT_EQ(r.conversions, converted) << "clamped at the last frame";
  // Each of the 30 further frames is still sampled and counted, but as unchanged, so the two
  // counters together tell a still slide from one that is not driven.
  EXPECT_EQ(r.unchanged, still + 30);
  // The version the presentation holds equals the number of conversions, so none was skipped on
  // the way from the runtime to the slides.
  EXPECT_EQ(w.presenting()->keyframes_version, converted)
      << "the presentation saw every conversion";
  ASSERT_TRUE(
      r.sampler->store().get(tsr_model::props::Target::element(w.first_element(0)), "opacity"));
  EXPECT_DOUBLE_EQ(*r.sampler->store()
                        .get(tsr_model::props::Target::element(w.first_element(0)), "opacity")
                        ->as_f64(),
                   1.0);
  EXPECT_FALSE(engine::motion_busy(w.world, *w.presenting())) << "the pacer may settle";
}

// Under reduced motion the slide's clock runs on but the sample stays at frame 0. The result is
// the first key's value, 0.2, and not the value at the end of the track.
TEST(PresentingKeyframes, ReducedMotionSamplesFrameZero) {
  World w;
  const auto element = w.first_element(0);
  w.put(Owner::element(element),
        numbers(kf::Address::property("opacity"), {key(0, 0.2), key(60, 1.0)}));
  w.world.get_resource<engine::Engine>()->set_reduce_motion(true);
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  w.run_player();
  w.frames(90);
  const auto& r = *w.presenting()->keyframes;
  // The first of the 90 frames converts once; the other 89 give the same values and add no
  // conversion.
  EXPECT_EQ(r.conversions, 1U) << "one sample, at frame 0, then nothing changes";
  EXPECT_NEAR(r.seconds, 89.0 / 60, 1e-6) << "the time on the slide still counts";
  const auto value = r.sampler->store().get(tsr_model::props::Target::element(element), "opacity");
  ASSERT_TRUE(value);
  EXPECT_DOUBLE_EQ(*value->as_f64(), 0.2);
  engine::present_frames(w.world);
  EXPECT_FALSE(engine::motion_busy(w.world, *w.presenting()))
      << "no keyframe frames under reduced motion";
}

// The value of the auto-advance track on a slide becomes the trigger of the following cue: 5 gives
// a 5 s timer, 0 gives a click. The trigger is written only when the edge, a pair of slide index
// and sampled frame, differs from the last one.
TEST(PresentingKeyframes, AnAutoAdvanceTrackSetsTheNextCuesTrigger) {
  struct Case {
    double value;
    bool automatic;
  };
  for (const Case c : {Case{5.0, true}, Case{0.0, false}}) {
    World w;
    w.put(Owner::slide(w.slide_key(0)),
          numbers(kf::Address::property("auto-advance"), {key(0, c.value)}));
    ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
    w.runtime()->deck.cues[1].trigger = deck_model::CueTrigger::timer(9.0F);
    w.run_player();
    w.frames(1);
    // Copied and not referenced, because the live edge is compared with it after more frames.
    const auto edge = w.presenting()->keyframes->edge;
    EXPECT_EQ(edge,
              (std::optional<std::pair<std::size_t, double>>(std::pair{std::size_t{0}, 0.0})));
    // Overwrites the trigger with a value the track never gives. If any of the next three frames
    // wrote the trigger again, the 9 s would be gone.
    w.runtime()->player->set_cue_trigger(1, deck_model::CueTrigger::timer(9.0F));
    w.frames(3);
    // The only key is at frame 0, so the edge sample stays clamped at 0 while the slide's time
    // runs on, and the pair does not change.
    EXPECT_EQ(w.presenting()->keyframes->edge, edge);
    const auto* cue = w.runtime()->player->cue(1);
    ASSERT_NE(cue, nullptr);
    EXPECT_EQ(cue->trigger, deck_model::CueTrigger::timer(9.0F))
        << "the edge is set once per slide and frame: a held track sets it no more";
    // Forgetting the edge makes the next frame count as a new one, so the track's value must now
    // replace the 9 s timer.
    w.presenting()->keyframes->edge.reset();
    w.frames(1);
    // The cue is fetched again after the frame and not read through the earlier pointer, since the
    // frame may change the player's cues.
    cue = w.runtime()->player->cue(1);
    ASSERT_NE(cue, nullptr);
    const auto* timer = std::get_if<deck_model::CueTrigger::Timer>(&cue->trigger.value);
    if (c.automatic) {
      ASSERT_NE(timer, nullptr) << "value " << c.value;
      EXPECT_FLOAT_EQ(timer->seconds, 5.0F);
      // From here the player is updated directly with times just below and just above the 5 s
      // timer, without the world's clock.
      auto& player = *w.runtime()->player;
      (void)player.update(4.9);
      EXPECT_EQ(player.current(), 0U) << "not yet";
      (void)player.update(5.1);
      EXPECT_EQ(player.current(), 1U) << "advanced after 5 s";
    } else {
      // A value of 0 must become a click and not a timer of zero seconds, which would leave the
      // slide at once.
      EXPECT_TRUE(std::holds_alternative<deck_model::CueTrigger::Click>(cue->trigger.value))
          << "0 turns the automatic advance off";
    }
  }
}

// Tracks in the departure scope are kept apart from the slide's own: they fill edge_spans and act
// on cue 1, the cue that leaves slide 0.
TEST(PresentingKeyframes, ADepartureTrackSetsTheNextCuesTransition) {
  World w;
  w.put(Owner::slide(w.slide_key(0)),
        numbers(kf::Address::transition(kf::TransitionScope::Departure, "transition.duration"),
                {key(0, 1.0), key(30, 2.5)}));
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  const auto& r = *w.presenting()->keyframes;
  EXPECT_TRUE(r.edge_spans[0].ends);
  EXPECT_EQ(r.edge_spans[0].last_frame, 30U);
  EXPECT_FALSE(r.spans[0].ends) << "transition tracks leave the slide's own span alone";
  w.run_player();
  w.frames(1);
  // One frame samples key 0, so the next cue's transition already has the track's 1 s before the
  // slide is left.
  EXPECT_FLOAT_EQ(w.runtime()->player->cue(1)->transition.duration, 1.0F);
  w.frames(70);
  EXPECT_FLOAT_EQ(w.runtime()->player->cue(1)->transition.duration, 2.5F)
      << "the edge at the track's end";
  // After 71 frames the slide's time is 70/60 s, or keyframe frame 35. The edge records 30,
  // because the sample is clamped to the end of the track before it is compared.
  EXPECT_EQ(r.edge,
            (std::optional<std::pair<std::size_t, double>>(std::pair{std::size_t{0}, 30.0})));
}

// A look track changes the world's shared Look resource and not the slide's layers. The deck's own
// look therefore has to be put back when the slide is left, or the next slide would keep the
// sampled drift.
TEST(PresentingKeyframes, LookTracksMoveTheLookAndLeavingTheSlideGivesItBack) {
  World w;
  w.put(Owner::slide(w.slide_key(0)),
        numbers(kf::Address::project("look.drift"), {key(0, 0), key(30, 100)}));
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  const auto* r = &*w.presenting()->keyframes;
  // One flag per slide marks where look tracks exist; only slide one has any.
  EXPECT_EQ(r->looks, (std::vector<bool>{true, false, false}));
  w.run_player();
  w.frames(31);
  // 31 frames are 0.5 s, so frame 15 between keys 0 and 30 samples 50. The track counts in percent
  // and Look in fractions, so 50 arrives as 0.5.
  EXPECT_NEAR(w.world.get_resource<tsr_scene::Look>()->drift, 0.5F, 1e-5)
      << "half a second: frame 15 of 30";
  w.frames(40);
  const auto* look = w.world.get_resource<tsr_scene::Look>();
  ASSERT_NE(look, nullptr);
  EXPECT_FLOAT_EQ(look->drift, 1.0F) << "the sampled drift, held after its last key";
  EXPECT_TRUE(r->look_applied);
  // The jump happens in the player. The next driven frame carries it to the presentation's
  // position and gives the look back in that same frame.
  w.runtime()->player->jump_to(1, 1.0);
  w.frames(1);
  EXPECT_EQ(w.presenting()->position, 1U);
  EXPECT_FLOAT_EQ(w.world.get_resource<tsr_scene::Look>()->drift, 0.0F)
      << "the deck's own look again";
  EXPECT_FALSE(r->look_applied);
}

// Slide time belongs to a visit: it stands still in the overview, goes on from where it stopped,
// and is dropped on arrival at another slide.
TEST(PresentingKeyframes, ANewVisitStartsTheSlidesTimeAgain) {
  World w;
  w.put(Owner::element(w.first_element(0)),
        numbers(kf::Address::property("opacity"), {key(0, 0.2), key(60, 1.0)}));
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  w.run_player();
  w.frames(30);
  auto* s = w.presenting();
  EXPECT_NEAR(s->keyframes->seconds, 29.0 / 60, 1e-6) << "the first frame starts the visit at 0";
  ASSERT_TRUE(s->slide_time.has_value());
  s->toggle_overview();
  w.frames(10);
  // Ten frames were driven with the overview open and added nothing to the 29/60 s.
  EXPECT_NEAR(s->keyframes->seconds, 29.0 / 60, 1e-6) << "the overview stops the slide's time";
  s->toggle_overview();
  engine::arrive_at(*s, 1);
  // Arriving clears the visit itself and not just its seconds, so the next driven frame can begin
  // a new one at 0.
  EXPECT_FALSE(s->keyframes->visit.has_value());
  EXPECT_FALSE(s->slide_time.has_value());
}

// ---- Animated SVG pictures

std::string spinning_svg() {
  // The 2 s duration is what the playback tests calculate with: after about 2.5 s a loop is back
  // near 0.5, while a single run stands at 2.0. The picture is 100 by 50, half the size of the
  // layer that shows it.
  return "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>"
         "<rect width='100' height='50' fill='#ff0000'>"
         "<animate attributeName='opacity' from='0' to='1' dur='2s' "
         "repeatCount='indefinite'/></rect></svg>";
}

// Calls SvgPlayback::apply without a world. Playback and images live across frames while the slide
// is built anew each time, and the ids of slide, layer and picture must agree between the map, the
// slide and the player lookup.
struct Players {
  engine::svg_playback::SvgPlayback playback;
  engine::PresentedSlide presented;
  tessarine::state::Studio studio;
  engine::svg_playback::SlideImages images;
  deck_model::AssetId picture = deck_model::AssetId::from_u128(77);
  deck_model::LayerId layer = deck_model::LayerId::from_u128(5);

  Players() {
    auto animation = tsr_svg::animation::Animation::read(spinning_svg());
    EXPECT_TRUE(animation.has_value());
    playback.animations.emplace(picture,
                                std::make_shared<const tsr_svg::animation::Animation>(*animation));
    // Rasterises inside apply, so a frame's image is there when the call returns and render counts
    // do not depend on thread timing.
    playback.synchronous = true;
    presented.id = deck_model::SlideId::from_u128(9);
    tsr_deck::ElementMap element;
    element.id = 40;
    // Ties the layer to element 40. Properties are set on the element, and this entry is how the
    // player of the layer finds them.
    element.parts.push_back(tsr_deck::PartMap{{layer}, 0, {}, false});
    presented.map.elements.push_back(element);
  }
  static deck_model::Layer image_layer(deck_model::LayerId id, deck_model::AssetId asset) {
    deck_model::Layer l;
    l.id = id;
    l.kind.value = deck_model::LayerKind::Image{asset};
    l.transform = deck_model::Transform2d::rect(0, 0, 200, 100);
    return l;
  }
  // The picture sits inside a group, so apply has to go down into nested layers and take the
  // group's scale into account when it chooses the raster size.
  deck_model::Slide slide(float group_scale_x = 1.0F) const {
    deck_model::Slide s;
    s.id = presented.id;
    deck_model::Layer group;
    group.id = deck_model::LayerId::from_u128(4);
    group.kind.value = deck_model::LayerKind::Group{{image_layer(layer, picture)}};
    group.transform = deck_model::Transform2d::rect(0, 0, 200, 100);
    group.transform.scale = {group_scale_x, 1.0F};
    s.layers.push_back(group);
    return s;
  }
  // One frame: the asset the picture layer shows afterwards.
  deck_model::AssetId frame(double dt, float group_scale_x = 1.0F) {
    // Starts from the original picture on each call, since apply replaces the asset in the slide
    // it is given. Working on a kept slide would feed the frame image back in as the source.
    auto s = slide(group_scale_x);
    bool changed = false;
    playback.apply(s, presented, studio, images, changed, dt);
    const auto& group = std::get<deck_model::LayerKind::Group>(s.layers[0].kind.value);
    return std::get<deck_model::LayerKind::Image>(group.layers[0].kind.value).asset;
  }
  // Players are keyed by slide and layer together. The first frame creates the entry; before that,
  // at() throws.
  engine::svg_playback::Frame& player() { return playback.frames.at({presented.id, layer}); }
};

TEST(PresentingSvg, ALayerShowsItsFrameImageUnderAStableId) {
  Players p;
  const auto shown = p.frame(1.0 / 60);
  const auto id = engine::svg_playback::frame_image(p.presented.id, p.layer);
  EXPECT_EQ(shown, id) << "the layer draws the rasterised frame";
  // The id depends on slide and layer only, not on the time shown, so successive frames replace
  // one image under the same id.
  EXPECT_EQ(id, engine::svg_playback::frame_image(deck_model::SlideId::from_u128(9),
                                                  deck_model::LayerId::from_u128(5)));
  EXPECT_NE(id,
            engine::svg_playback::frame_image(p.presented.id, deck_model::LayerId::from_u128(6)));
  ASSERT_TRUE(p.images.images.contains(id));
  EXPECT_GT(p.images.images.at(id).width, 1U);
}

// The same second is drawn at 30, 120 and 240 calls. Rasterising is tied to animation time and not
// to calls, so 240 calls still give at most 31 renders: 30 steps and the first picture at time 0.
TEST(PresentingSvg, DrawingFasterThanThirtyFramesASecondRasterisesNoMoreOften) {
  for (const double fps : {30.0, 120.0, 240.0}) {
    Players p;
    for (int i = 0; i < static_cast<int>(fps); ++i) p.frame(1.0 / fps);
    EXPECT_LE(p.playback.renders, 31U) << fps << " fps over one second";
    EXPECT_GE(p.playback.renders, 25U) << fps << " fps over one second";
  }
}

// The playback value is compared exactly, with case: only "once" stops at the end, and other
// spellings fall back to looping.
TEST(PresentingSvg, OnceHoldsTheEndAndAnyOtherSpellingLoops) {
  struct Case {
    const char* value;
    bool once;
  };
  for (const Case c : {Case{"once", true}, Case{"Once", false}, Case{"ONCE", false}}) {
    Players p;
    p.studio->props.set(tsr_model::props::Target::element(40), "playback",
                        tsr_model::props::PropValue::text(c.value));
    for (int i = 0; i < 150; ++i) p.frame(1.0 / 60);  // 2.5 s of a 2 s animation
    const double shown = p.player().shown_time;
    if (c.once) {
      EXPECT_DOUBLE_EQ(shown, 2.0) << c.value << ": stops at the duration";
      const auto renders = p.playback.renders;
      for (int i = 0; i < 30; ++i) p.frame(1.0 / 60);
      // Once clamped at 2.0 s the time to show no longer changes, so 30 more frames add no render.
      EXPECT_EQ(p.playback.renders, renders)
          << c.value << ": nothing rasterised after the last step";
    } else {
      // A 2 s loop after roughly 2.5 s is near 0.5 s; the limit of 0.6 leaves room for the 1/30 s
      // steps.
      EXPECT_LT(shown, 0.6) << c.value << ": loops";
    }
  }
}

// A negative scale mirrors the group but needs the same number of pixels, so -2 and 2 must choose
// the same raster scale. A frame with no elapsed time is enough to set it.
TEST(PresentingSvg, TheSignOfAGroupsScaleIsIgnored) {
  Players mirrored;
  Players plain;
  mirrored.frame(0.0, -2.0F);
  plain.frame(0.0, 2.0F);
  EXPECT_EQ(mirrored.player().shown_scale, plain.player().shown_scale);
  Players unscaled;
  unscaled.frame(0.0, 1.0F);
  EXPECT_GT(plain.player().shown_scale, unscaled.player().shown_scale) << "the scale itself counts";
}

TEST(PresentingSvg, ARevisitedSlideAndANewPictureRestartAtZero) {
  Players p;
  for (int i = 0; i < 45; ++i) p.frame(1.0 / 60);
  EXPECT_GT(p.player().shown_time, 0.5);
  // Restart resets the player's time and shown flag but keeps its entry, so player() still finds
  // it.
  p.playback.restart(p.presented.id);
  EXPECT_EQ(p.player().elapsed, 0.0);
  EXPECT_FALSE(p.player().shown);
  p.frame(1.0 / 60);
  // The frame's own 1/60 s is not added on the first picture after a restart, so playback begins
  // exactly at 0.
  EXPECT_EQ(p.player().shown_time, 0.0) << "from time 0";

  for (int i = 0; i < 45; ++i) p.frame(1.0 / 60);
  const auto other = deck_model::AssetId::from_u128(78);
  // The same animation under a second id: only the asset's identity changes, which shows that the
  // restart follows from the id and not from the content.
  p.playback.animations.emplace(other, p.playback.animations.at(p.picture));
  p.picture = other;
  p.frame(1.0 / 60);
  EXPECT_EQ(p.player().source, other);
  EXPECT_EQ(p.player().shown_time, 0.0) << "a replaced picture starts again";

  // Leaving the slide lets its players go, with their images.
  bool changed = false;
  // Keeping slide 10 drops the players of every other slide, here slide 9, and removes their frame
  // images too, so pictures do not pile up over a long deck. The flag reports that the images
  // changed.
  p.playback.retain_slide(deck_model::SlideId::from_u128(10), p.images, changed);
  EXPECT_TRUE(changed);
  EXPECT_TRUE(p.playback.frames.empty());
  EXPECT_FALSE(
      p.images.images.contains(engine::svg_playback::frame_image(p.presented.id, p.layer)));
}

// With no animations loaded, even half a second of time must leave the slide equal to its copy,
// create no player and report no change.
TEST(PresentingSvg, WithoutAnimationsApplyChangesNothing) {
  Players p;
  p.playback.animations.clear();
  auto s = p.slide();
  const auto before = s;
  bool changed = false;
  p.playback.apply(s, p.presented, p.studio, p.images, changed, 0.5);
  EXPECT_EQ(s, before);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(p.playback.frames.empty());
}

TEST(PresentingSvg, ABackgroundRenderShowsOnALaterFrame) {
  Players p;
  p.playback.synchronous = false;
  EXPECT_EQ(p.frame(0.0), p.picture) << "the still picture until a frame is ready";
  // Waits for the worker in real time, at most 400 times 5 ms, or about 2 s. The frames pass no
  // time, so the animation stays at 0 and each call only collects the result.
  for (int i = 0; i < 400 && !p.player().shown; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    p.frame(0.0);
  }
  ASSERT_TRUE(p.player().shown);
  EXPECT_EQ(p.frame(0.0), engine::svg_playback::frame_image(p.presented.id, p.layer));
  // Many calls were made while the task was running, and none of them may start a second one for
  // the same time.
  EXPECT_EQ(p.playback.renders, 1U) << "one task for an unchanged time";
}

// Three checks are covered: the file's extension, in any case, the presence of the asset, and an
// animation in its content. spin.png holds the animated bytes and is still left out because of its
// name.
TEST(PresentingSvg, LoadingKeepsTheReadableAnimatedPicturesOnly) {
  tessarine::state::Studio studio;
  const auto bytes = [](const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  studio->assets.insert_named("spin.SVG", bytes(spinning_svg()));
  studio->assets.insert_named("still.svg",
                              bytes("<svg xmlns='http://www.w3.org/2000/svg' width='10' "
                                    "height='10'><rect width='10' height='10'/></svg>"));
  studio->assets.insert_named("spin.png", bytes(spinning_svg()));
  // Five spaces give each of the five embeds a text position of its own, at offsets 0 to 4.
  tsr_blocks::Block block(1, tsr_blocks::BlockKind::Paragraph, "     ");
  std::uint64_t id = 100;
  std::size_t offset = 0;
  for (const char* path : {"spin.SVG", "still.svg", "missing.svg", "spin.png"})
    block.embeds.push_back(
        {id++, offset++, tsr_blocks::EmbedKind{tsr_blocks::embeds::Image{path}}});
  // An inline image names the same file as the first embed. Both lead to one asset id, so it is
  // loaded once and the count below stays at 1.
  block.embeds.push_back(
      {id++, offset++, tsr_blocks::EmbedKind{tsr_blocks::embeds::InlineImage{"spin.SVG"}}});
  const std::vector<tsr_blocks::Block> blocks{block};
  const engine::Engine machine;
  const auto playback = engine::svg_playback::SvgPlayback::load(machine, studio, blocks);
  ASSERT_EQ(playback.animations.size(), 1U)
      << "a still SVG, a missing file and another kind are left out";
  EXPECT_TRUE(playback.animations.contains(machine.image_id("spin.SVG")));
  EXPECT_TRUE(playback.frames.empty());
  // Loaded playback renders in the background by default; only the tests that need an immediate
  // result switch this on.
  EXPECT_FALSE(playback.synchronous);
  EXPECT_EQ(engine::svg_playback::animated_svgs(machine, studio, blocks),
            (std::set<deck_model::AssetId>{machine.image_id("spin.SVG")}));
}

// Players are planted by hand, since the deck has no animated pictures. Going to slide two and
// back must reset the player of slide one, while slide three, never visited, keeps its 3 s.
TEST(PresentingSvg, ArrivingAtASlideRestartsItsPlayers) {
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  auto* s = w.presenting();
  const auto layer = deck_model::LayerId::from_u128(3);
  auto& frame = s->svg_playback.frames[{s->slides[0].id, layer}];
  frame.elapsed = 3.0;
  frame.shown = true;
  auto& other = s->svg_playback.frames[{s->slides[2].id, layer}];
  other.elapsed = 3.0;
  engine::arrive_at(*s, 1);
  engine::arrive_at(*s, 0);
  const auto& again = s->svg_playback.frames.at({s->slides[0].id, layer});
  EXPECT_EQ(again.elapsed, 0.0) << "back on slide one: from 0";
  EXPECT_FALSE(again.shown);
  EXPECT_EQ(s->svg_playback.frames.at({s->slides[2].id, layer}).elapsed, 3.0)
      << "other slides untouched";
}

TEST(PresentingSvg, ASlideShowingAnAnimatedPictureKeepsFramesComing) {
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  auto* s = w.presenting();
  EXPECT_FALSE(engine::shows_animated_svg(*s));
  // The first slide's converted layers show some picture only when embedded;
  // plant one.
  const auto asset = deck_model::AssetId::from_u128(99);
  s->slides[0].slide.layers.push_back(
      Players::image_layer(deck_model::LayerId::from_u128(3), asset));
  // Both halves are needed: a layer that shows the asset and the asset in the animated set. They
  // are planted after the start, so refresh_flags has to work out the per-slide flags again before
  // they are read.
  s->animated_svgs.insert(asset);
  s->refresh_flags();
  EXPECT_TRUE(engine::shows_animated_svg(*s));
  EXPECT_EQ(s->shows_animated_svg, (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(engine::motion_busy(w.world, *s));
}

// ---- The frame-rate sampler over the runtime presentation

TEST(PresentingFrameRate, TheSamplerLowersTheRuntimesQualityAndStartsAgainWithANewPresentation) {
  using Q = deck_runtime::camera_fx::RenderQuality;
  World w;
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  w.run_player();
  engine::framerate::PresentationSampler memory;
  w.advance(2.0);  // the player started more than 1 s ago
  // Sixty frames of 30 ms, nearly twice the 16.7 ms a frame may take at 60 fps, are enough to
  // lower the level.
  for (int i = 0; i < 60; ++i) {
    w.advance(0.030);
    engine::framerate::adapt_with(w.world, memory);
  }
  EXPECT_EQ(w.runtime()->quality.level, Q::Reduced) << "30 ms frames at 60 fps";

  // Ended and started again between two runs of the sampler.
  auto* s = w.presenting();
  s->ended = true;
  // Driving an ended presentation removes it from the world. The pointer s is no longer valid
  // after this, so later lines ask for the presentation again.
  engine::present_drive(w.world);
  ASSERT_EQ(w.presenting(), nullptr);
  w.world.increment_change_tick();  // a frame passes
  ASSERT_TRUE(engine::start_presentation(w.world, 0, nullptr));
  w.run_player();
  // Plants a lowered level in the sampler's memory, so that Full below can only come from the
  // reset for the new presentation.
  memory.sampler.quality.level = Q::Reduced;
  w.advance(0.030);
  engine::framerate::adapt_with(w.world, memory);
  EXPECT_EQ(memory.sampler.quality.level, Q::Full) << "a new presentation starts at Full";
  EXPECT_EQ(w.runtime()->quality.level, Q::Full);
}

// Quality must not drop in a recording because frames take long to make. The load is the 30 ms per
// frame that lowers the level in the test above, for twice as many frames, and the sampler must
// not count even one.
TEST(PresentingFrameRate, TheSamplerNeverRunsWhileRecording) {
  using Q = deck_runtime::camera_fx::RenderQuality;
  World w;
  ASSERT_EQ(engine::start_recording(w.world, 0), 0);
  w.run_player();
  engine::framerate::PresentationSampler memory;
  w.advance(2.0);
  for (int i = 0; i < 120; ++i) {
    w.advance(0.030);
    engine::framerate::adapt_with(w.world, memory);
    ASSERT_EQ(memory.sampler.frames, 0U) << "frame " << i;
  }
  EXPECT_EQ(w.runtime()->quality.level, Q::Full);
}

}  // namespace
