// The Curves and Clips tabs' arithmetic: visible frames, insert frames,
// ranges, insets, clip packing, row heights and clip texts; over a studio,
// the plotted lanes, handle drags and the modifiers sidebar's edits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/clips.hpp"
#include "tessarine/keyframes/dock.hpp"
#include "tessarine/keyframes/dock/curves.hpp"
#include "tessarine/keyframes/dock/gesture.hpp"
#include "tessarine/keyframes/dock/modifiers.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/keyframes/sample.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace {

namespace kf = tsr_model::keyframes;
namespace curves = tessarine::keyframes::dock::curves;
namespace clips = tessarine::keyframes::dock::clips;
using tessarine::keyframes::KeyframeView;
using tessarine::keyframes::KeySel;
using C = tessarine::keyframes::commands::KeyframeCommand;

// Builds a track on "x" with the keys in the order given. Nothing here sorts them, so callers list
// frames in ascending order. A test that wants another property replaces the address afterwards.
kf::Track number_track(std::vector<std::pair<std::uint32_t, double>> keys) {
  kf::Track t{kf::Body{kf::NumberTrack{}}, kf::Address::property("x")};
  for (const auto& [f, v] : keys) {
    kf::NumKey key;
    key.frame = f;
    key.value = v;
    std::get<kf::NumberTrack>(t.body.value).keys.push_back(key);
  }
  return t;
}

TEST(KeyframeCurves, VisibleFramesAndInsertFrames) {
  KeyframeView view;
  view.zoom = 6;
  // Frame 0 sits 10 px from the left edge, so at 6 px a frame the last visible frame of an 810 px
  // plot is (810 - 10) / 6 = 133.33, and frame 60 lies at 10 + 360 = 370.
  EXPECT_NEAR(curves::last_frame(view, 810), 133.333, 1e-3);
  EXPECT_FLOAT_EQ(tessarine::keyframes::dock::frame_x(view, 60), 370);
  // The way back from pixels to frames rounds and clamps: 2.5 goes up to 3, 20000 is cut to 18000,
  // and a point left of frame 0 gives 0.
  EXPECT_EQ(curves::insert_frame(view, 10 + 2.5F * 6), 3u);
  EXPECT_EQ(curves::insert_frame(view, 10 + 20000.0F * 6), 18000u);
  EXPECT_EQ(curves::insert_frame(view, -50), 0u);
  // The inset is a third of the plot height up to 12 px: 30 gives 10, 36 just reaches 12, and 300
  // stays there.
  EXPECT_FLOAT_EQ(curves::inset(30), 10);
  EXPECT_FLOAT_EQ(curves::inset(36), 12);
  EXPECT_FLOAT_EQ(curves::inset(300), 12);
}

TEST(KeyframeCurves, Ranges) {
  // A flat curve has no height of its own, so its range is widened by 1 on both sides, 5 becoming
  // 4..6. A range of zero height would leave nothing to divide by when values are turned into
  // pixels.
  EXPECT_EQ(curves::range(kf::sample::Compiled(number_track({{0, 5}, {30, 5}})), 0, 100), (curves::Range{4, 6}));
  EXPECT_EQ(curves::range(kf::sample::Compiled(number_track({{0, 0}, {30, 100}})), 0, 30), (curves::Range{0, 100}));
  // A held text track has no numbers to measure, so the range falls back to 0..1.
  kf::Track text{kf::Body{kf::HeldTrack{{kf::HeldKey{0, kf::Held::text("a")}}}}, kf::Address::property("x")};
  EXPECT_EQ(curves::range(kf::sample::Compiled(text), 0, 100), (curves::Range{0, 1}));
}

TEST(KeyframeCurves, StraightHandlesOfASelectedLinearKey) {
  KeyframeView view;
  view.zoom = 6;
  const tessarine::keyframes::Lane lane{tsr_model::props::Owner::slide(1), kf::Address::property("x")};
  const auto track = number_track({{0, 0}, {30, 90}});
  // The lane is neither focused nor selected at this point, so the same call gives nothing until a
  // key joins the selection.
  EXPECT_TRUE(curves::handles(view, lane, track, {0, 90}, 100).empty());
  // Selecting the key at frame 0 alone is enough to get both handles of the segment that leaves
  // it, including the one that belongs to the key at 30.
  view.selection.insert({lane.first, lane.second, 0});
  const auto hs = curves::handles(view, lane, track, {0, 90}, 100);
  ASSERT_EQ(hs.size(), 2u);
  EXPECT_TRUE(hs[0].outgoing);
  // Handles of a linear segment lie on the line at a third from either end: 30 frames and 90
  // values give an offset of (10, 30).
  EXPECT_NEAR(hs[0].offset.first, 10, 1e-9);
  EXPECT_NEAR(hs[0].offset.second, 30, 1e-9);
  EXPECT_FALSE(hs[1].outgoing);
  // The incoming handle is measured back from the key at 30, so (-10, -30) puts it at frame 20 and
  // value 60, still on the line.
  EXPECT_NEAR(hs[1].offset.first, -10, 1e-9);
  EXPECT_NEAR(hs[1].offset.second, -30, 1e-9);
  EXPECT_EQ(curves::mode_label(track, 0, hs[0].bezier), "straight");
}

TEST(KeyframeClips, PackingAndRows) {
  clips::Click click;
  const auto a = clips::Clip::new_(click, 0, "a", 0, 0);
  // A thirtieth of a second is one frame, so the two clips start one frame apart.
  const auto b = clips::Clip::new_(click, 0, "b", 1.0 / 30, 0);
  // Clips without length are still drawn 14 px wide. At 6 px a frame the second would start inside
  // the first, so it takes a row of its own; at 20 px a frame they fit side by side.
  EXPECT_EQ(clips::pack({a, b}, 6).size(), 2u);
  EXPECT_EQ(clips::pack({a, b}, 20).size(), 1u);
  EXPECT_FLOAT_EQ(clips::row_height(0, true), 24);
  // A sub-row takes 24 px and the key strip adds 14, so two sub-rows come to 2 × 24 + 14 = 62.
  // With keys alone the row is held at 24 rather than the strip's 14.
  EXPECT_FLOAT_EQ(clips::row_height(2, true), 62);
  EXPECT_EQ(clips::frame_text(a), "frame 0");
  // Start and length are in seconds at 30 frames a second, so one second spans frames 0 to 30.
  EXPECT_EQ(clips::frame_text(clips::Clip::new_(click, 0, "c", 0, 1)), "frames 0\u201330");
  // A negative length is raised to 0, so a clip never ends before it starts.
  EXPECT_EQ(clips::Clip::new_(click, 0, "n", 0, -2).length, 0);
  EXPECT_EQ(clips::short_name(3), "Arrival");
}

TEST(KeyframeClips, WheelOverRows) {
  KeyframeView view;
  float y = -1;
  EXPECT_FALSE(clips::scroll_rows(view, 0, -1, true, true, 100, y));   // Shift or Control held
  // The sideways movement of 5 outweighs the vertical 1, so the wheel is left to others.
  EXPECT_FALSE(clips::scroll_rows(view, 5, -1, true, false, 100, y));  // horizontal
  EXPECT_FALSE(clips::scroll_rows(view, 0, -1, true, false, 0, y));    // nothing to scroll
  EXPECT_EQ(view.clip_scroll, 0);
  EXPECT_TRUE(clips::scroll_rows(view, 0, -1, true, false, 100, y));
  // One wheel line scrolls 24 px, the height of one sub-row.
  EXPECT_FLOAT_EQ(view.clip_scroll, 24);
  // Ten more lines would reach 24 + 240 = 264, which is cut to the limit of 100 passed in.
  EXPECT_TRUE(clips::scroll_rows(view, 0, -10, true, false, 100, y));
  EXPECT_FLOAT_EQ(y, 100);
}

// A studio on a one-slide deck whose first element carries the tracks.
struct StudioCase {
  // The order matters here: the studio is created from the imported props, then rederive builds
  // the deck from the editor, and only after that is there an element id to take as owner. Only
  // the props are moved from, so the editor can still be used.
  StudioCase() {
    auto imported = tsr_model::import::tessarine_markdown("# Curves\n\nBody\n");
    studio.emplace(tessarine::state::Studio::create(std::move(imported.props)).value());
    studio->rederive(imported.editor);
    owner = tsr_model::props::Owner::element((*studio)->deck.slides.at(0).elements.at(0).id);
    view.open = true;
    view.tab = tessarine::keyframes::Tab::Curves;
  }
  // A failed assertion here returns from this helper only. The test is marked as failed but
  // carries on with its next line.
  void put(kf::Track track) { ASSERT_TRUE(kf::put((*studio)->props, owner, std::move(track))); }
  void put_number(const std::string& property, std::vector<std::pair<std::uint32_t, double>> keys) {
    auto t = number_track(std::move(keys));
    t.address = kf::Address::property(property);
    put(std::move(t));
  }
  // Returns a copy, so a change to it takes effect only through put(). The lookup is not checked,
  // so the property must have been put before.
  kf::Track stored(const std::string& property) {
    return kf::track((*studio)->props, owner, kf::Address::property(property))->track;
  }
  tessarine::keyframes::Lane lane(const std::string& property) { return {owner, kf::Address::property(property)}; }
  // The plotted lanes as encoded addresses in plot order, worked out afresh from the studio and
  // the view at each call.
  std::vector<std::string> shown() {
    std::vector<std::string> out;
    for (const auto& l : curves::shown_lanes(*studio, view)) out.push_back(l.address().encode());
    return out;
  }

  // An optional, so that the constructor body can fill it once the import is done.
  std::optional<tessarine::state::Studio> studio;
  tsr_model::props::Owner owner;
  KeyframeView view;
};

TEST(KeyframeCurvesLanes, SixAtMostWithTheFocusedLaneSwappedInAndNeverAColourLane) {
  const char* const names[] = {"x", "y", "width", "height", "rotation", "opacity", "scale", "blur"};
  StudioCase c;
  for (const char* n : names) c.put_number(n, {{0, 0}, {10, 1}});
  // Both colour keys leave the colour empty; the lane is kept out by its kind, not by its values.
  kf::Track colour{kf::Body{kf::ColorTrack{{kf::ColorKey{0, std::nullopt}, kf::ColorKey{10, std::nullopt}}}},
                   kf::Address::property("fill")};
  c.put(colour);
  const auto all = c.shown();
  ASSERT_EQ(all.size(), 6u) << "eight number lanes and no selection: the first six";
  for (const auto& a : all) EXPECT_EQ(a.find("fill"), std::string::npos) << a;

  // A key of all nine lanes is selected, so the selection cannot narrow the plot below the limit
  // and the colour lane is asked for by name.
  for (const char* n : names) c.view.selection.insert({c.owner, kf::Address::property(n), 0});
  c.view.selection.insert({c.owner, kf::Address::property("fill"), 0});
  const auto selected = c.shown();
  ASSERT_EQ(selected.size(), 6u);
  for (const auto& a : selected) EXPECT_EQ(a.find("fill"), std::string::npos) << "colour never plots: " << a;
  // The lane that comes last, focused, takes the sixth place.
  std::vector<std::string> order;
  {
    // The expected order is read from the dock's own lane list instead of from the names above, as
    // the two need not agree. The selection is cleared on a copy, so the view under test keeps its
    // own.
    tessarine::keyframes::KeyframeView none = c.view;
    none.selection.clear();
    for (const auto& g : tessarine::keyframes::lanes::groups(*c.studio, none))
      for (const auto& l : g.lanes)
        if (std::holds_alternative<kf::NumberTrack>(l.stored.track.body.value)) order.push_back(l.address().encode());
  }
  ASSERT_EQ(order.size(), 8u);
  // The last address is matched back to its name because lane() takes a property name.
  for (const char* n : names)
    if (kf::Address::property(n).encode() == order.back()) c.view.selected_lane = c.lane(n);
  const auto focused = c.shown();
  ASSERT_EQ(focused.size(), 6u);
  // The first five lanes keep their places; the lane that was sixth gives way to the focused one.
  EXPECT_EQ(focused[5], order.back());
  EXPECT_EQ(std::vector<std::string>(focused.begin(), focused.begin() + 5),
            std::vector<std::string>(order.begin(), order.begin() + 5));

  // Without focus or selection: every number lane up to six, three here.
  StudioCase few;
  for (const char* n : {"x", "y", "width"}) few.put_number(n, {{0, 0}, {10, 1}});
  few.put(colour);
  EXPECT_EQ(few.shown().size(), 3u);
}

TEST(KeyframeCurvesHandles, DragThresholdsAndTheOffsetSent) {
  StudioCase c;
  c.put_number("x", {{0, 0}, {30, 90}});
  c.view.zoom = 6;
  const KeySel key{c.owner, kf::Address::property("x"), 0};
  // The pointer movement in pixels, whether it is enough to send a command, and the offset that
  // command should then carry.
  struct Case {
    float dx, dy;
    bool sends;
    double dt, dv;
  };
  // From the straight handle (10, 30): 0.5 value per px, up is more.
  const Case cases[] = {{2, 0, false, 0, 0}, {0, -2, false, 0, 0}, {4, 0, true, 10 + 4.0 / 6, 30},
                        {12, -10, true, 12, 35}};
  // At 6 px a frame, (12, -10) adds 12 / 6 = 2 frames and 10 × 0.5 = 5 values to (10, 30), giving
  // (12, 35). Moves of 2 px stay below the threshold and 4 px is past it.
  for (const Case& k : cases) {
    // A fresh copy per case, so neither the gesture nor the preview carries over into the next
    // one.
    KeyframeView view = c.view;
    namespace g = tessarine::keyframes::dock::gesture;
    tessarine::keyframes::dock::gesture::Gesture::HandleDrag drag;
    drag.key = key;
    drag.start = {100, 100};
    drag.offset = {10, 30};
    drag.value_per_px = 0.5F;
    drag.outgoing = true;
    view.gesture = tessarine::keyframes::dock::gesture::Gesture{drag};
    // One memory serves both the held and the released step, since they are two frames of the same
    // drag.
    g::Memory memory;
    g::Input held;
    held.pointer = g::Point{100 + k.dx, 100 + k.dy};
    held.held = true;
    (void)g::step(view, *c.studio, held, memory);
    EXPECT_EQ(view.preview.has_value(), k.sends) << k.dx << "," << k.dy << ": the preview follows past the threshold";
    // The release happens where the pointer already is, so the command must match what the preview
    // last showed.
    g::Input up = held;
    up.held = false;
    up.released = true;
    const auto out = g::step(view, *c.studio, up, memory);
    // The gesture ends on release whether or not it sent anything.
    EXPECT_FALSE(view.gesture);
    if (!k.sends) {
      EXPECT_TRUE(out.commands.empty()) << k.dx << "," << k.dy;
      // A drag that never passed the threshold must leave no preview behind either.
      EXPECT_FALSE(view.preview);
      continue;
    }
    ASSERT_EQ(out.commands.size(), 1u) << k.dx << "," << k.dy;
    const auto* set = std::get_if<C::SetHandle>(&out.commands[0].value);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->key, key);
    EXPECT_TRUE(set->outgoing);
    EXPECT_NEAR(set->offset.dt, k.dt, 1e-6);
    EXPECT_NEAR(set->offset.dv, k.dv, 1e-6);
  }
}

TEST(KeyframeCurvesHandles, ADraggedAutomaticKeyTurnsFreeAndAnAlignedOneStays) {
  using M = deck_anim::handles::CurveHandleMode;
  struct Case {
    M mode;
    const char* before;
    const char* after;
  };
  const Case cases[] = {{M::Automatic, "automatic", "free"}, {M::Aligned, "aligned", "aligned"}};
  for (const Case& k : cases) {
    auto t = number_track({{0, 0}, {30, 90}, {60, 0}});
    // The key needs Bézier interpolation first, so that there are handles for the mode set on the
    // next line to govern.
    ASSERT_TRUE(t.set_interpolation(30, deck_anim::types::KeyframeInterpolation::bezier({10, 30}, {-10, -30})));
    ASSERT_TRUE(t.set_handle_mode(30, k.mode, true, std::nullopt));
    EXPECT_EQ(curves::mode_label(t, 30, true), k.before);
    // Dragging gives the handle a place of its own, which an automatic handle cannot have, so the
    // key turns free. Aligned only ties the two sides together and survives the drag.
    ASSERT_TRUE(t.drag_handle(30, true, 4, 12));
    EXPECT_EQ(curves::mode_label(t, 30, true), k.after);
  }
  // A lane neither focused nor holding selected keys shows no handles,
  // Bézier or not.
  KeyframeView view;
  auto t = number_track({{0, 0}, {30, 90}});
  ASSERT_TRUE(t.set_interpolation(0, deck_anim::types::KeyframeInterpolation::bezier({10, 30}, {-10, -30})));
  const tessarine::keyframes::Lane lane{tsr_model::props::Owner::slide(1), kf::Address::property("x")};
  EXPECT_TRUE(curves::handles(view, lane, t, {0, 90}, 100).empty());
  // Focus alone is enough here: the selection is still empty.
  view.selected_lane = lane;
  EXPECT_EQ(curves::handles(view, lane, t, {0, 90}, 100).size(), 2u) << "focused: its Bézier segment's handles";
}

namespace modifiers = tessarine::keyframes::dock::modifiers;
namespace spec = tsr_design::form::spec;
namespace mod = tsr_model::keyframes::modifiers;

TEST(KeyframeCurvesModifiers, TheSidebarAddsEditsAndIgnoresWhatDoesNotFit) {
  StudioCase c;
  c.view.modifiers = true;
  const modifiers::ModifierAction add_function{modifiers::ModifierAction::Add{mod::ModifierEffect::function()}};
  const modifiers::ModifierAction add_noise{modifiers::ModifierAction::Add{mod::ModifierEffect::noise()}};
  {
    const auto [form, values] = modifiers::form(*c.studio, c.view);
    EXPECT_EQ(form.empty, "Select a numeric property.");
    EXPECT_FALSE(modifiers::apply_action(*c.studio, c.view, add_function)) << "no numeric lane: nothing to add to";
  }
  c.put_number("x", {{0, 0}, {30, 90}});
  c.view.selected_lane = c.lane("x");
  // Reads the stored track again at each call and returns a copy of its modifiers, so the checks
  // below see what was really written.
  const auto mods = [&] { return std::get<kf::NumberTrack>(c.stored("x").body.value).modifiers; };
  ASSERT_TRUE(modifiers::apply_action(*c.studio, c.view, add_function));
  ASSERT_EQ(mods().size(), 1u);
  const mod::Modifier first = mods()[0];
  EXPECT_EQ(first.id, 1u);
  EXPECT_TRUE(first.enabled);
  EXPECT_EQ(first.blend, mod::Blend::Add);
  // Points into the local copy, so it stays valid while the stored track is changed further down.
  const auto* wave = std::get_if<mod::ModifierEffect::Function>(&first.effect.value());
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->waveform, mod::Waveform::Sine);
  // The default amplitude of 1 is also what the edit that stores nothing relies on near the end of
  // the test.
  EXPECT_EQ(wave->amplitude, 1);
  EXPECT_EQ(wave->frequency, 1);

  // Ids 1 and 3 give 4.
  {
    auto t = c.stored("x");
    // Written past the sidebar to leave a gap at id 2.
    std::get<kf::NumberTrack>(t.body.value).modifiers.push_back(mod::Modifier{3, true, mod::Blend::Add,
                                                                              mod::ModifierEffect::noise()});
    c.put(t);
  }
  ASSERT_TRUE(modifiers::apply_action(*c.studio, c.view, add_noise));
  ASSERT_EQ(mods().size(), 3u);
  // A new id is one more than the highest in use. Filling the gap would give 2 and counting the
  // modifiers would give 3, which is already taken.
  EXPECT_EQ(mods()[2].id, 4u);
  {
    // The curve's own section, then three modifiers: the first two closed.
    const auto [form, values] = modifiers::form(*c.studio, c.view);
    ASSERT_EQ(form.sections.size(), 4u);
    EXPECT_FALSE(form.sections[1].open);
    EXPECT_FALSE(form.sections[2].open);
    // Only the newest modifier starts open.
    EXPECT_TRUE(form.sections[3].open);
  }
  // Looked up again for each edit, so the scope names the track item as it is stored at that
  // moment.
  const auto scope = [&] {
    const auto stored = kf::track((*c.studio)->props, c.owner, kf::Address::property("x"));
    return modifiers::CurveScope{(*c.studio)->id.value, c.owner, kf::Address::property("x"), stored->item};
  };
  const auto edit = [&](const std::string& key, tsr_model::props::PropValue v) {
    spec::FormEdit e;
    // The key goes on with the modifier's id and the field. The id is not a position: "3/seed"
    // reaches the modifier at index 1, which is why noise(1) is read after it.
    e.key = "curve-modifier/" + key;
    e.value = std::move(v);
    e.scope = spec::FormScope::new_(scope());
    return modifiers::apply_edit(*c.studio, e);
  };
  using V = tsr_model::props::PropValue;
  const auto noise = [&](std::size_t i) { return std::get<mod::ModifierEffect::Noise>(mods()[i].effect.value()); };
  EXPECT_FALSE(edit("3/phase", V::number(45))) << "noise has no phase";
  EXPECT_FALSE(edit("1/seed", V::number(7))) << "a function has no seed";
  // A seed is a whole number from 0 up, so 5.9 is cut to 5 and -3 further down becomes 0.
  EXPECT_TRUE(edit("3/seed", V::number(5.9)));
  EXPECT_EQ(noise(1).seed, 5u);
  EXPECT_FALSE(edit("3/seed", V::text("8"))) << "only a number sets a number";
  EXPECT_TRUE(edit("3/seed", V::number(-3)));
  EXPECT_EQ(noise(1).seed, 0u);
  EXPECT_TRUE(edit("3/strength", V::number(2.5)));
  EXPECT_EQ(noise(1).strength, 2.5);
  // The blend comes as the text of its code. "3" is Multiply, while "4" names no blend and leaves
  // the stored one alone.
  EXPECT_TRUE(edit("1/blend", V::text("3")));
  EXPECT_EQ(mods()[0].blend, mod::Blend::Multiply);
  EXPECT_FALSE(edit("1/blend", V::text("4")));
  EXPECT_EQ(mods()[0].blend, mod::Blend::Multiply);
  EXPECT_FALSE(edit("9/amplitude", V::number(2))) << "no modifier 9";
  // An equal value stores nothing: no new undo step.
  const auto history = (*c.studio)->props.history_len();
  EXPECT_FALSE(edit("1/amplitude", V::number(1)));
  EXPECT_EQ((*c.studio)->props.history_len(), history);
  EXPECT_TRUE(edit("1/amplitude", V::number(2)));
  EXPECT_NE((*c.studio)->props.history_len(), history);

  // Remove takes the one named.
  ASSERT_TRUE(modifiers::apply_action(*c.studio, c.view,
                                      modifiers::ModifierAction{modifiers::ModifierAction::Remove{scope(), 3}}));
  ASSERT_EQ(mods().size(), 2u);
  EXPECT_EQ(mods()[0].id, 1u);
  EXPECT_EQ(mods()[1].id, 4u) << "the others keep their ids";
  // With every modifier removed, the next is 1 again.
  for (const std::uint32_t id : {1u, 4u})
    ASSERT_TRUE(modifiers::apply_action(*c.studio, c.view,
                                        modifiers::ModifierAction{modifiers::ModifierAction::Remove{scope(), id}}));
  ASSERT_TRUE(mods().empty());
  ASSERT_TRUE(modifiers::apply_action(*c.studio, c.view, add_function));
  ASSERT_EQ(mods().size(), 1u);
  EXPECT_EQ(mods()[0].id, 1u);
}

}  // namespace
