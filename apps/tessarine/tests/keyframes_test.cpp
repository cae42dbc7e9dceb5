// The keyframe timeline as world tests, without a window: the view's
// playhead and playback, slide binding, the sharing sentence, lanes, the
// click schedule, sampling and rehearsal, the commands and the dump lines,
// over decks read from Markdown with tracks written through the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "keyframe_tracks.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/clips.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/keyframes/lanes.hpp"
#include "tessarine/keyframes/rehearsal.hpp"
#include "tessarine/keyframes/sampling.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

namespace kf = tsr_model::keyframes;
namespace kc = tessarine::keyframes::commands;
namespace doc = tsr_document_session::document;
using tessarine::keyframes::KeyframeView;
using tessarine::keyframes::KeySel;
using tessarine::state::Studio;
using tsr_model::props::Owner;
using C = kc::KeyframeCommand;

// Holds the editor together with the studio because select_slide needs both, so a test that
// changes slides must keep the pair alive.
struct Doc {
  tsr_blocks::Editor editor;
  Studio studio;
};

// Builds a document the way the tests need it, without a window. rederive reads the editor to fill
// the deck, so it has to run before the editor is moved into the result; the imported props have
// already gone into the studio by then.
Doc open(const char* markdown) {
  auto imported = tsr_model::import::tessarine_markdown(markdown);
  auto studio = Studio::create(std::move(imported.props)).value();
  studio.rederive(imported.editor);
  return Doc{std::move(imported.editor), std::move(studio)};
}

// Each key's value equals its frame, so one list of frames describes the whole track. The keys are
// stored in the order given, and the callers here pass ascending frames.
kf::Track number_track(const std::string& key, std::vector<std::uint32_t> frames) {
  kf::NumberTrack body;
  for (const auto f : frames) {
    kf::NumKey k;
    k.frame = f;
    k.value = f;
    body.keys.push_back(k);
  }
  return kf::Track{kf::Body{std::move(body)}, kf::Address::property(key), kf::Repeat::Hold};
}

using keyframe_tracks::color_track;

// A failed ASSERT in here returns from this helper only. The calling test is marked as failed but
// carries on with its next line.
void put(Studio& studio, const Owner& owner, const kf::Track& track) {
  ASSERT_TRUE(kf::put(studio->props, owner, track).has_value());
}

// Reads the derived deck, so it needs a studio that has been through rederive. at() throws if the
// first slide has no element.
std::uint64_t first_element(const Studio& studio) {
  return studio->deck.slides.at(0).elements.at(0).id;
}

// A missing track and a track without keys both come back as an empty list, so an empty result
// alone does not tell the two apart.
std::vector<std::uint32_t> frames_of(const Studio& studio, const Owner& owner,
                                     const std::string& key) {
  const auto stored = kf::track(studio->props, owner, kf::Address::property(key));
  return stored ? stored->track.frames() : std::vector<std::uint32_t>{};
}

// The rule between blank lines separates the slides. The second slide gives the slide-change test
// somewhere to go, and there are no tracks or builds until a test adds them.
constexpr const char* kTwoSlides = "# One\n\nBody text\n\n---\n\n# Two\n";

// Covers both ends of the range, 0 and 18000, and the rounding between. 2.5 must give 3, which
// rounding halves to even would turn into 2; 17999.6 rounds up to exactly the upper limit.
TEST(KeyframeView, TheWholeFrameRoundsHalvesAwayAndClamps) {
  const struct {
    double stored;
    std::uint32_t frame;
  } cases[] = {{17999.6, 18000}, {-3, 0}, {25000, 18000}, {2.5, 3}, {2.4, 2}};
  for (const auto& c : cases) {
    KeyframeView view;
    view.playhead = c.stored;
    EXPECT_EQ(view.frame(), c.frame) << c.stored;
  }
}

// Three separate endings, each with its own document and view: the last key, nothing to play at
// all, and the end of the last click while rehearsing.
TEST(KeyframeView, PlaybackEndsAtTheLastKeyOrTheLastClick) {
  {
    Doc d = open(kTwoSlides);
    put(d.studio, Owner::element(first_element(d.studio)), number_track("x", {0, 90}));
    KeyframeView view;
    view.playhead = 85;
    kc::run(C::Play{}, view, d.studio);
    ASSERT_TRUE(view.playing);
    // Playback runs at 30 frames a second, so a third of a second is 10 frames. 85 + 10 would be
    // 95, past the last key at 90, so the playhead is held at 90 and playing is cleared in the
    // same tick.
    EXPECT_TRUE(tessarine::keyframes::tick_by(view, d.studio, 1.0 / 3.0));
    EXPECT_EQ(view.playhead, 90.0);
    EXPECT_FALSE(view.playing);
  }
  {
    Doc d = open(kTwoSlides);
    KeyframeView view;
    view.playhead = 12;
    // Sets the flag directly instead of running Play, so that tick_by itself meets a playing view
    // over a slide without keys. It must return false and leave the playhead at 12.
    view.playing = true;
    EXPECT_FALSE(tessarine::keyframes::tick_by(view, d.studio, 1.0 / 3.0));
    EXPECT_FALSE(view.playing) << "nothing to play: stops at once";
    EXPECT_EQ(view.playhead, 12.0);
  }
  {
    // One click at 30 that lasts three seconds ends at 120.
    Doc d = open("# One\n\n:: animate-in: \"(3;fade)\"\nBuilt\n");
    // The last key at 60 lies well before the end of the click at 120, so a playhead that reaches
    // 120 shows that rehearsal, not the track, set the end.
    put(d.studio, Owner::element(first_element(d.studio)), number_track("x", {0, 60}));
    ASSERT_EQ(tessarine::keyframes::rehearsal::end_frame(d.studio), 120U);
    KeyframeView view;
    view.rehearse = true;
    view.playhead = 50;
    kc::run(C::Play{}, view, d.studio);
    // Half a second is 15 frames, so the playhead goes 50, 65, 80, 95, 110 and then stops at 120
    // instead of 125. The limit of 20 ticks keeps the test from hanging if playback never stops.
    for (int i = 0; i < 20 && view.playing; ++i) tessarine::keyframes::tick_by(view, d.studio, 0.5);
    EXPECT_EQ(view.playhead, 120.0);
  }
}

TEST(KeyframeView, ASlideChangeResetsPlayheadAndSelectionButKeepsZoomAndClipboards) {
  Doc d = open(kTwoSlides);
  const Owner owner = Owner::element(first_element(d.studio));
  put(d.studio, owner, number_track("x", {0, 30}));
  KeyframeView view;
  // Binds the first slide before any view state is set. The second call, after select_slide, is
  // then a real change of slide, and whatever is lost by that point was lost through the change.
  tessarine::keyframes::bind_slide(view, d.studio);
  view.playhead = 40;
  view.zoom = 12;
  // Copy works on the selection, so this has to come before it. Selecting a key also selects its
  // lane, which is why selected_lane is checked after the slide change.
  view.select(KeySel{owner, kf::Address::property("x"), 30}, false);
  kc::run(C::Copy{}, view, d.studio);
  // Copying a whole track fills a second clipboard, separate from the copied keys. The command
  // names its owner and address itself.
  kc::run(C::CopyTrack{owner, kf::Address::property("x")}, view, d.studio);
  ASSERT_TRUE(view.clip && view.copied_track);
  // Slide indexes start at 0, so this is the slide titled Two.
  ASSERT_TRUE(d.studio.select_slide(d.editor, 1));
  tessarine::keyframes::bind_slide(view, d.studio);
  EXPECT_EQ(view.frame(), 0U);
  EXPECT_TRUE(view.selection.empty());
  EXPECT_FALSE(view.selected_lane);
  EXPECT_EQ(view.zoom, 12.0F);
  EXPECT_TRUE(view.clip && view.copied_track);
}

// With extend set, select works as a toggle: the second call takes the key out again. The lane
// stays selected even though no key in it is. Element 7 need not exist, since select is given no
// document to look in.
TEST(KeyframeView, SelectingAKeyTwiceWithExtendRemovesItAndKeepsItsLane) {
  KeyframeView view;
  const KeySel key{Owner::element(7), kf::Address::property("x"), 30};
  view.select(key, true);
  view.select(key, true);
  EXPECT_TRUE(view.selection.empty());
  ASSERT_TRUE(view.selected_lane);
  EXPECT_EQ(view.selected_lane->first, key.owner);
}

TEST(KeyframeSharing, TheSentenceCountsTracksAndListsThree) {
  Doc one = open(kTwoSlides);
  const Owner owner = Owner::element(first_element(one.studio));
  EXPECT_FALSE(tessarine::keyframes::sharing_blocked(one.studio));
  put(one.studio, owner, number_track("x", {0, 30}));
  const auto single = tessarine::keyframes::sharing_blocked(one.studio);
  ASSERT_TRUE(single);
  // The sentence uses the singular for one track and shows the title Position X rather than the
  // stored key x.
  EXPECT_NE(single->find("(1 track: Position X on "), std::string::npos) << *single;

  // Four more tracks on the same element make five in all. Three are named in the sentence, which
  // leaves the 2 in its closing count.
  for (const char* key : {"y", "opacity", "rotation", "scale"})
    put(one.studio, owner, number_track(key, {0, 30}));
  const auto five = tessarine::keyframes::sharing_blocked(one.studio);
  ASSERT_TRUE(five);
  // rfind with position 0 can match only at the very start, so this checks the beginning of the
  // sentence.
  EXPECT_EQ(five->rfind("Shared playback cannot reproduce keyframes yet (5 tracks: ", 0), 0U)
      << *five;
  EXPECT_NE(
      five->find(
          " and 2 more). Export the deck as a movie to keep the motion, or remove the keyframes."),
      std::string::npos)
      << *five;
}

// Lanes are grouped by owner, and an owner appears only once it has a track of its own. The title
// element never gets one here, so it is missing from every result.
TEST(KeyframeLanes, AGroupedElementSitsDeeperAndItsGroupFollowsOnlyWithOwnTracks) {
  Doc d = open("# Title\n\nInside\n");
  auto& props = d.studio->props;
  const auto& elements = d.studio->deck.slides.at(0).elements;
  ASSERT_EQ(elements.size(), 2U);
  const std::uint64_t inside = elements.at(1).id;
  const auto group = tsr_model::groups::fresh_id(props).value();
  // Both elements join the same group, but only the second one will be given a track.
  ASSERT_TRUE(tsr_model::groups::set_parent(props, inside, group));
  ASSERT_TRUE(tsr_model::groups::set_parent(props, elements.at(0).id, group));
  put(d.studio, Owner::element(inside), number_track("x", {0, 30}));
  KeyframeView view;
  auto groups = tessarine::keyframes::lanes::groups(d.studio, view);
  ASSERT_EQ(groups.size(), 1U);
  EXPECT_EQ(groups[0].owner, Owner::element(inside));
  // The depth comes from the nesting, not from what is listed: the member is at 2 although its
  // group has no entry yet. Once the group is listed it sits at 1.
  EXPECT_EQ(groups[0].depth, 2U);

  // A group is addressed as an element through its own id, so its tracks are stored and read the
  // same way as any element's.
  put(d.studio, Owner::element(group), number_track("opacity", {0, 30}));
  put(d.studio, Owner::slide(d.studio->deck.slides[0].key), number_track("x", {0, 30}));
  groups = tessarine::keyframes::lanes::groups(d.studio, view);
  ASSERT_EQ(groups.size(), 3U);
  EXPECT_EQ(groups[0].owner.kind, Owner::Slide);
  EXPECT_EQ(groups[0].title, "Slide 1");
  EXPECT_EQ(groups[1].owner, Owner::element(inside)) << "members before their group";
  EXPECT_EQ(groups[2].owner, Owner::element(group));
  EXPECT_EQ(groups[2].depth, 1U);

  // The search ignores case and the spaces around the text. It matches Position X on the slide and
  // on the inner element, while the group's only lane, opacity, does not match, so the group drops
  // out and two entries remain.
  view.search = " POS ";
  groups = tessarine::keyframes::lanes::groups(d.studio, view);
  ASSERT_EQ(groups.size(), 2U);
  EXPECT_EQ(groups[0].lanes.at(0).title, "Position X");
  view.search = "nothing like it";
  EXPECT_TRUE(tessarine::keyframes::lanes::groups(d.studio, view).empty());
}

// The result is an index into the lanes passed in. A selected lane decides first; without one, a
// number lane is chosen only if it is the single one there.
TEST(KeyframeLanes, TheActiveNumericLaneIsTheOnlyNumberLaneOrTheSelectedOne) {
  using tessarine::keyframes::lanes::Lane;
  // Builds lanes by hand, so the choice can be tested without a document or a lane listing.
  const auto lane = [](kf::Track track) {
    return Lane{Owner::element(1), kf::Stored{1, std::move(track), false}, "t", std::nullopt};
  };
  const auto held =
      kf::Track{kf::Body{kf::HeldTrack{}}, kf::Address::property("visibility"), kf::Repeat::Hold};
  const std::vector<Lane> mixed{lane(color_track("fill")), lane(number_track("x", {0})),
                                lane(held)};
  const std::vector<Lane> two{lane(number_track("x", {0})), lane(number_track("y", {0}))};
  KeyframeView view;
  EXPECT_EQ(tessarine::keyframes::lanes::active_numeric(mixed, view), 1U);
  // Two number lanes and no selection are ambiguous, so neither is chosen.
  EXPECT_EQ(tessarine::keyframes::lanes::active_numeric(two, view), std::nullopt);
  // Here x is still the only number lane, but the selected colour lane must not be passed over in
  // favour of it.
  view.selected_lane = tessarine::keyframes::Lane{Owner::element(1), kf::Address::property("fill")};
  EXPECT_EQ(tessarine::keyframes::lanes::active_numeric(mixed, view), std::nullopt)
      << "a colour lane is selected";
  view.selected_lane = tessarine::keyframes::Lane{Owner::element(1), kf::Address::property("y")};
  EXPECT_EQ(tessarine::keyframes::lanes::active_numeric(two, view), 1U);
}

TEST(KeyframeSchedule, ClicksStartAfterTheArrivalOrAtOnceAndPauseTwoSeconds) {
  Doc d = open(kTwoSlides);
  namespace anim = tsr_model::anim;
  // Makes a step with a single build on element 5, an id that the opened slide does not have,
  // which is what the label check below relies on.
  const auto step = [](float seconds, anim::Trigger trigger) {
    anim::Build build;
    build.element = 5;
    build.anim.duration = seconds;
    build.anim.trigger = trigger;
    anim::Step s;
    s.builds.push_back(build);
    return s;
  };
  const auto one = [](std::uint64_t) -> std::size_t { return 1; };
  const std::vector<anim::Step> clicked{step(1.5F, anim::Trigger::OnClick),
                                        step(1, anim::Trigger::OnClick)};
  // The first click starts at 30 and lasts 1.5 s, or 45 frames, so it ends at 75. The two-second
  // pause adds 60 frames, which puts the second click at 135.
  const auto clicks = tessarine::keyframes::dock::clips::scheduled_clicks(*d.studio, clicked, one);
  ASSERT_EQ(clicks.size(), 2U);
  EXPECT_EQ(clicks[0].start, 30U);
  EXPECT_EQ(clicks[0].frames, 45U);
  EXPECT_EQ(clicks[1].start, 135U);
  EXPECT_EQ(clicks[0].label, "Click 1 \u00b7 Group") << "no element 5 on the slide";
  // A step that follows the transition without waiting for a click starts at frame 0, without the
  // 30 frames that come before a first click.
  const std::vector<anim::Step> alone{step(1, anim::Trigger::AfterTransition)};
  EXPECT_EQ(tessarine::keyframes::dock::clips::scheduled_clicks(*d.studio, alone, one).at(0).start,
            0U);
}

TEST(KeyframeSampling, TransitionTracksCountForPlaybackButNotForMotion) {
  Doc d = open(kTwoSlides);
  const auto& slide = d.studio->deck.slides.at(0);
  auto track = number_track("x", {0, 45});
  // Keeps the keys at 0 and 45 but moves the track from the slide's property x to its arrival
  // transition. The address alone decides that it does not count as motion.
  track.address = kf::Address::transition(kf::TransitionScope::Arrival, "duration");
  put(d.studio, Owner::slide(slide.key), track);
  EXPECT_EQ(tessarine::keyframes::sampling::last_frame(*d.studio), 45U);
  EXPECT_EQ(tessarine::keyframes::sampling::motion_seconds(*d.studio, slide), 0.0F);
  // An ordinary element track does count as motion: its last key at 90 gives 90 / 30 = 3 seconds.
  put(d.studio, Owner::element(slide.elements.at(0).id), number_track("x", {0, 90}));
  EXPECT_EQ(tessarine::keyframes::sampling::motion_seconds(*d.studio, slide), 3.0F);
  EXPECT_TRUE(d.studio.has_keyframes());
}

TEST(KeyframeRehearsal, TheLineFollowsThePlayheadOverTheClicks) {
  Doc d = open(
      "# One\n\n:: animate-in: \"(2;fade)\"\nFirst\n\n:: animate-in: \"(1.5;fade)\"\nSecond\n");
  // The first click runs from 30 for 2 s, to 90, and after the 60-frame pause the second starts at
  // 150. It lasts 1.5 s, or 45 frames, which gives the end at 195 in the lines below.
  const auto clicks = tessarine::keyframes::dock::clips::schedule(d.studio);
  ASSERT_EQ(clicks.size(), 2U);
  ASSERT_EQ(clicks[0].start, 30U);
  ASSERT_EQ(clicks[1].start, 150U);
  KeyframeView view;
  // Frame 100 falls in the pause after the first click, 10 comes before any click, and 160 is 10
  // frames, or 0.33 s, into the second. The frames are not in ascending order, so the line has to
  // follow from the playhead alone and not from earlier calls.
  const struct {
    double frame;
    const char* line;
  } cases[] = {
      {100,
       "keyframes rehearsal on \u00b7 clicks at 30 150 \u00b7 1 of 2 played \u00b7 click 1 "
       "finished \u00b7 ends at 195"},
      {10,
       "keyframes rehearsal on \u00b7 clicks at 30 150 \u00b7 0 of 2 played \u00b7 nothing built "
       "yet \u00b7 ends at 195"},
      {160,
       "keyframes rehearsal on \u00b7 clicks at 30 150 \u00b7 2 of 2 played \u00b7 click 2 "
       "playing, 0.33 s in \u00b7 ends "
       "at 195"},
  };
  for (const auto& c : cases) {
    view.playhead = c.frame;
    EXPECT_EQ(tessarine::keyframes::rehearsal::describe(d.studio, view), c.line);
  }
  Doc none = open(kTwoSlides);
  EXPECT_EQ(tessarine::keyframes::rehearsal::describe(none.studio, view),
            "keyframes rehearsal on \u00b7 no builds");
}

TEST(KeyframeRehearsal, ItDrivesTheIdlePreviewAndTurningItOffResetsThePreview) {
  Doc d = open(
      "# One\n\n:: animate-in: \"(2;fade)\"\nFirst\n\n:: animate-in: \"(1.5;fade)\"\nSecond\n");
  auto playback = tessarine::preview::Playback::fresh();
  playback.builds_enabled = true;
  // Loads the current slide's builds into the preview. The assertion on two steps makes sure there
  // is something for the rehearsal to drive.
  playback.refresh_builds(d.studio->id, *d.studio->current_slide(), d.studio->props);
  ASSERT_EQ(playback.steps.size(), 2U);
  KeyframeView view;
  view.open = true;
  view.rehearse = true;
  view.playhead = 100;
  // Frame 100 is past the click at 30 and before the one at 150, so the clock must stand at step
  // 1. The preview is paused because the timeline's playhead now sets its position.
  tessarine::keyframes::rehearsal::apply_to(view, d.studio, playback);
  EXPECT_TRUE(playback.paused);
  EXPECT_EQ(playback.clock.step, 1U);
  EXPECT_FALSE(playback.is_editing());
  // Copied before the next call, since the reset is recognised by this number going up.
  const auto generation = playback.generation;
  view.rehearse = false;
  // The same function also undoes its work: called with rehearse off, it releases the pause it had
  // set and resets the preview.
  tessarine::keyframes::rehearsal::apply_to(view, d.studio, playback);
  EXPECT_FALSE(playback.paused);
  EXPECT_GT(playback.generation, generation) << "reset to the slide's start";
}

TEST(KeyframeCommands, FitSpansTheLastKeyAndAtLeastTenSeconds) {
  Doc d = open(kTwoSlides);
  const Owner owner = Owner::element(first_element(d.studio));
  put(d.studio, owner, number_track("x", {0, 90}));
  KeyframeView view;
  view.scroll = 40;
  kc::run(C::Fit{}, view, d.studio);
  // The last key at 90 is below the ten-second minimum of 300 frames, so 300 is used. With 10
  // frames added, 310 frames share the 800 pixels.
  EXPECT_FLOAT_EQ(view.zoom, 800.0F / 310.0F);
  EXPECT_EQ(view.scroll, 0.0F);
  // Replaces the earlier x track, since owner and address are the same. The last key at 600 is now
  // beyond the minimum, so the span is 600 + 10 = 610.
  put(d.studio, owner, number_track("x", {0, 600}));
  kc::run(C::Fit{}, view, d.studio);
  EXPECT_FLOAT_EQ(view.zoom, 800.0F / 610.0F);
  // A step far too large for the scale, to show that the zoom stops at its upper limit of 48.
  kc::run(C::ZoomBy{100}, view, d.studio);
  EXPECT_EQ(view.zoom, 48.0F);
}

TEST(KeyframeCommands, AMoveOntoAStayingKeyIsRefusedUnlessItReplaces) {
  Doc d = open(kTwoSlides);
  const Owner owner = Owner::element(first_element(d.studio));
  const auto x = kf::Address::property("x");
  put(d.studio, owner, number_track("x", {10, 20, 30}));
  KeyframeView view;
  kc::run(C::SelectKeys{{KeySel{owner, x, 10}, KeySel{owner, x, 20}}}, view, d.studio);
  const auto revision = d.studio->props.revision();
  // The selected keys 10 and 20 would go to 20 and 30. Frame 20 is free because its own key moves
  // as well, but the key at 30 is not selected and stays, so the whole move is refused and the
  // revision does not change.
  kc::run(C::MoveSelected{10, false}, view, d.studio);
  EXPECT_EQ(d.studio->status, "Could not move the keys: frame 30 already has a key");
  EXPECT_TRUE(d.studio->status_error);
  EXPECT_EQ(d.studio->props.revision(), revision);
  // With replacing allowed, the moved key takes the place of the one at 30. Three keys become two,
  // and the selection follows the moved keys to their new frames.
  kc::run(C::MoveSelected{10, true}, view, d.studio);
  EXPECT_EQ(frames_of(d.studio, owner, "x"), (std::vector<std::uint32_t>{20, 30}));
  EXPECT_EQ(view.selection, (std::set<KeySel>{KeySel{owner, x, 20}, KeySel{owner, x, 30}}));
}

TEST(KeyframeCommands, AMoveOverThreeTracksIsOneUndoStepOrNothing) {
  Doc d = open(kTwoSlides);
  const Owner owner = Owner::element(first_element(d.studio));
  for (const char* key : {"x", "y", "opacity"}) put(d.studio, owner, number_track(key, {10, 40}));
  KeyframeView view;
  kc::run(C::SelectAll{}, view, d.studio);
  // Three tracks with two keys each.
  ASSERT_EQ(view.selection.size(), 6U);
  auto& props = d.studio->props;
  kc::run(C::MoveSelected{5, false}, view, d.studio);
  for (const char* key : {"x", "y", "opacity"})
    EXPECT_EQ(frames_of(d.studio, owner, key), (std::vector<std::uint32_t>{15, 45})) << key;
  // A single undo must bring back all three tracks; a separate step for each track would leave two
  // of them moved.
  ASSERT_TRUE(props.undo());
  for (const char* key : {"x", "y", "opacity"})
    EXPECT_EQ(frames_of(d.studio, owner, key), (std::vector<std::uint32_t>{10, 40}))
        << "one undo step: " << key;
  // The redo puts the keys back at 15 and 45, and the refused move below starts from there.
  ASSERT_TRUE(props.redo());

  // The third track in selection order refuses: none moves.
  put(d.studio, owner, number_track("y", {15, 45, 60}));
  kc::run(C::SelectAll{}, view, d.studio);
  // Leaves the key at 60 unselected, so it becomes the staying key that y's key at 45 hits when it
  // moves by 15. The tracks x and opacity have no such conflict and could have moved on their own.
  std::erase_if(view.selection, [](const KeySel& k) { return k.frame == 60; });
  const auto revision = props.revision();
  kc::run(C::MoveSelected{15, false}, view, d.studio);
  EXPECT_EQ(props.revision(), revision);
  EXPECT_EQ(frames_of(d.studio, owner, "x"), (std::vector<std::uint32_t>{15, 45}));
  EXPECT_EQ(d.studio->status, "Could not move the keys: frame 60 already has a key");
}

TEST(KeyframeCommands, CopiedKeysPasteAtThePlayheadAndBecomeTheSelection) {
  Doc d = open(kTwoSlides);
  const Owner owner = Owner::element(first_element(d.studio));
  const auto x = kf::Address::property("x");
  put(d.studio, owner, number_track("x", {0, 30, 45}));
  KeyframeView view;
  // Nothing has been copied yet, so the paste reports that in the status.
  kc::run(C::Paste{false}, view, d.studio);
  EXPECT_EQ(d.studio->status, "Could not paste: Nothing copied");
  kc::run(C::SelectKeys{{KeySel{owner, x, 30}, KeySel{owner, x, 45}}}, view, d.studio);
  kc::run(C::Copy{}, view, d.studio);
  kc::run(C::GoTo{100}, view, d.studio);
  // The earliest copied key, 30, lands on the playhead at 100, and the other keeps its distance of
  // 15 frames and lands at 115. The originals stay, and the selection changes to the pasted keys.
  kc::run(C::Paste{false}, view, d.studio);
  EXPECT_EQ(view.selection, (std::set<KeySel>{KeySel{owner, x, 100}, KeySel{owner, x, 115}}));
  EXPECT_EQ(frames_of(d.studio, owner, "x"), (std::vector<std::uint32_t>{0, 30, 45, 100, 115}));
}

TEST(KeyframeCommands, AnUnchangedRepeatModeAddsNoUndoStep) {
  Doc d = open(kTwoSlides);
  const Owner owner = Owner::element(first_element(d.studio));
  put(d.studio, owner, number_track("x", {0, 30}));
  KeyframeView view;
  auto& props = d.studio->props;
  // The first number of the pair is the one that grows by one with each recorded step, so it shows
  // whether a command wrote anything to the history.
  const auto before = props.history_len().first;
  // The track already repeats with Hold, so this asks for no change and must not leave an empty
  // step for the user to undo.
  kc::run(C::RepeatTrack{owner, kf::Address::property("x"), kf::Repeat::Hold}, view, d.studio);
  EXPECT_EQ(props.history_len().first, before);
  kc::run(C::RepeatTrack{owner, kf::Address::property("x"), kf::Repeat::Cycle}, view, d.studio);
  EXPECT_EQ(props.history_len().first, before + 1);
  EXPECT_EQ(kf::track(props, owner, kf::Address::property("x"))->track.repeat, kf::Repeat::Cycle);
}

TEST(KeyframeCommands, ADiamondAddsTheMissingKeyThenRemovesBoth) {
  Doc d = open(kTwoSlides);
  const std::uint64_t id = first_element(d.studio);
  const Owner owner = Owner::element(id);
  put(d.studio, owner, number_track("x", {0, 30}));
  KeyframeView view;
  const std::vector<kc::DiamondTarget> targets{
      {tsr_model::props::Target::element(id), "x", tsr_model::props::PropValue::number(0)},
      {tsr_model::props::Target::element(id), "y", tsr_model::props::PropValue::number(12)}};
  // The playhead is at 0, where x has a key and y has none. As long as one target lacks a key, the
  // command only adds what is missing.
  kc::run(C::Diamond{targets}, view, d.studio);
  EXPECT_EQ(frames_of(d.studio, owner, "x"), (std::vector<std::uint32_t>{0, 30}))
      << "the existing key stays";
  EXPECT_EQ(frames_of(d.studio, owner, "y"), (std::vector<std::uint32_t>{0}));
  // Now both targets have a key at 0, so the same command removes them. x keeps its key at 30.
  kc::run(C::Diamond{targets}, view, d.studio);
  EXPECT_EQ(frames_of(d.studio, owner, "x"), (std::vector<std::uint32_t>{30}));
  EXPECT_TRUE(frames_of(d.studio, owner, "y").empty()) << "its last key gone, the track goes";
}

TEST(KeyframeCommands, CancellingTheQuestionWritesNothing) {
  Doc d = open(kTwoSlides);
  const std::uint64_t id = first_element(d.studio);
  // Puts the open question straight into the session, so the test does not depend on the edit that
  // would raise it.
  d.studio->keyframes.ask = tsr_document_session::keyframes::Ask{
      {{tsr_model::props::Target::element(id), "x", tsr_model::props::PropValue::number(5)}},
      "Position X",
      0};
  KeyframeView view;
  const auto revision = d.studio->props.revision();
  // Cancelling must clear the question as well as leave the props alone; the unchanged revision
  // shows that nothing was stored.
  kc::run(C::Ask{kc::AskChoice::Cancel}, view, d.studio);
  EXPECT_FALSE(d.studio->keyframes.ask);
  EXPECT_EQ(d.studio->props.revision(), revision);
}

TEST(KeyframeCommands, TheyAreFiftySixNamedVariantsComparedByValue) {
  // Adding or removing a command changes this count, so the number has to be updated along with
  // it.
  EXPECT_EQ(kc::kVariants, 56U);
  EXPECT_EQ(C(C::DragCancel{}).name(), "DragCancel");
  EXPECT_EQ(C(C::GoTo{2.5}), C(C::GoTo{2.5}));
  EXPECT_NE(C(C::GoTo{2.5}), C(C::GoTo{3}));
  EXPECT_EQ(C(C::Step{-5}).debug(), "Step { frames: -5 }");
  EXPECT_EQ(tessarine::keyframes::tab_from_id("curves"), tessarine::keyframes::Tab::Curves);
  // Tab ids are matched with their exact case, and an unknown id gives no value instead of a
  // default tab.
  EXPECT_EQ(tessarine::keyframes::tab_from_id("Curves"), std::nullopt);
}

TEST(KeyframeDump, TheFirstLineAndALaneLine) {
  Doc d = open("# One\n\n:: fill: \"#ffffff\"\n[Shape](rectangle)\n");
  const auto& slide = d.studio->deck.slides.at(0);
  const Owner owner = Owner::element(slide.elements.back().id);
  KeyframeView view;
  // With the dock closed and no tracks, the description is this one line.
  EXPECT_EQ(
      tessarine::keyframes::describe(view, d.studio),
      (std::vector<std::string>{
          "keyframes off \u00b7 frame 0 \u00b7 paused \u00b7 auto-key off \u00b7 dock open 260px "
          "\u00b7 page keyframes \u00b7 zoom 6.0 px/frame \u00b7 scroll 0 \u00b7 transition "
          "side arrival"}));
  put(d.studio, owner, color_track("fill"));
  view.open = true;
  // Goes into the selection directly, so no lane is selected along with it. The selected key is
  // the one marked with an asterisk in the lane line.
  view.selection.insert(KeySel{owner, kf::Address::property("fill"), 90});
  const auto lines = tessarine::keyframes::describe(view, d.studio);
  ASSERT_EQ(lines.size(), 3U);
  // Nothing in this test runs the sampling, so the line says no even though the view is open. The
  // colour at the playhead still appears in the lane line.
  EXPECT_EQ(lines[1], "keyframes sampled no \u00b7 0 issues \u00b7 selection 1 keys");
  EXPECT_NE(lines[2].find("  lane " + tsr_model::props::debug_text(owner) + " \""),
            std::string::npos)
      << lines[2];
  EXPECT_NE(lines[2].find(" p:fill \u00b7 color \u00b7 keys 0 90* \u00b7 at playhead #FF0000"),
            std::string::npos)
      << lines[2];
}

// The plugin in a world: the application command opens the dock, the
// overlay samples the playhead, and closing drops it in the same frame.
TEST(KeyframePlugin, TheToggleSamplesThePlayheadAndClosingDropsTheOverlayAtOnce) {
  ecs::App app;
  app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
  app.add_message<ecs::RequestRedraw>();
  app.add_plugins(tessarine::keyframes::KeyframePlugin{});
  auto imported =
      tsr_model::import::tessarine_markdown("# One\n\n:: fill: \"#ffffff\"\n[Shape](rectangle)\n");
  auto studio = Studio::create(std::move(imported.props)).value();
  studio.rederive(imported.editor);
  // The owner has to be read here, because the studio is moved into the world below.
  const Owner owner = Owner::element(studio->deck.slides.at(0).elements.back().id);
  put(studio, owner, color_track("fill"));
  const ecs::Entity e = app.world().spawn(doc::EditorDocument{std::move(imported.editor)});
  app.world().insert(e, std::move(studio));
  ASSERT_TRUE(doc::activate_document(app.world(), e));
  // A first frame with the dock still closed, which must neither sample nor route edits into keys.
  app.update();
  const auto& s = *app.world().get<Studio>(e);
  EXPECT_FALSE(s->sampled);
  EXPECT_FALSE(s->keyframes.active);

  // Messages are written before the update that is meant to handle them, so each change is checked
  // after exactly one frame.
  app.world().write_message(
      tsr_app_commands::command::Command(tsr_app_commands::command::Command::Kind::Keyframes));
  app.update();
  ASSERT_TRUE(app.world().get<Studio>(e)->session().sampled);
  EXPECT_TRUE(app.world().get<Studio>(e)->session().keyframes.active)
      << "edits now route into keys";
  // The stored fill is white, so red can only come from the overlay sampled at frame 0.
  // render_props is the view of the props that includes it.
  const auto fill = app.world().get<Studio>(e)->session().render_props().get(
      tsr_model::props::Target::element(owner.id), "fill");
  ASSERT_TRUE(fill);
  EXPECT_EQ(fill->display(), "#FF0000");

  app.world().write_message(C(C::SetMode{false}));
  // One update has to be enough both to close the view and to drop the overlay; if the overlay
  // went a frame later, the preview would still show the sampled colour once after closing.
  app.update();
  EXPECT_FALSE(app.world().get<Studio>(e)->session().sampled);
  EXPECT_FALSE(app.world().get_resource<KeyframeView>()->open);
}

}  // namespace
