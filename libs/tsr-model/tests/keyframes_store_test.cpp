/*
 * Checks how keyframe tracks are kept as items of a property store, each with an encoded address
 * and a payload. The put function validates a track before writing it and replaces one with the
 * same address; tracks, track and owners read back what is there. Some tests write raw items past
 * put to show how reading, problems and check_store treat broken or duplicate ones. The rest cover
 * clean-up after an effect is removed, the count of what an export without motion leaves out, and
 * the merge of theme tracks with an owner's own.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "props_support.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_model/themes/theme.hpp"
#include "test_support/paths.hpp"

namespace tsr_model::keyframes {
namespace {

using props::Collection;
using props::Owner;
using props::Props;
using props::testing::text;

Track number_track(Address address, double value = 1) {
  NumKey k;
  k.value = value;
  return Track{Body{NumberTrack{{}, {k}, {}}}, std::move(address), Repeat::Hold};
}

// Writes an item without put's checks and returns its id. An empty address or payload leaves that
// property out altogether instead of storing an empty text, which is how a test makes an
// incomplete track.
std::uint64_t raw_item(Props& store, const Owner& owner, std::string address, std::string payload) {
  std::vector<std::pair<std::string, props::PropValue>> values;
  if (!address.empty()) values.emplace_back("address", text(std::move(address)));
  if (!payload.empty()) values.emplace_back("payload", text(std::move(payload)));
  const std::size_t end = store.items(owner, Collection::Keyframes).size();
  return *store.insert_item(owner, Collection::Keyframes, end, values);
}

TEST(TrackStore, PutListsFindsAndReplaces) {
  Props store;
  const Owner slide = Owner::slide(3);
  const auto opacity = Address::property("opacity");
  const auto first = put(store, slide, number_track(opacity, 1));
  ASSERT_TRUE(first) << first.error().display();
  const auto second = put(store, slide, number_track(Address::property("x"), 2));
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);

  // Storing the same address again replaces the payload in place.
  const auto again = put(store, slide, number_track(opacity, 7));
  // The same item id comes back, so anything that refers to the track by id stays valid after the
  // replacement.
  EXPECT_EQ(again, first);
  const auto listed = tracks(store, slide);
  ASSERT_EQ(listed.size(), 2u);
  // The replaced track keeps its place at the front of the list.
  EXPECT_EQ(listed[0].item, *first);
  EXPECT_EQ(listed[0].track, number_track(opacity, 7));
  EXPECT_EQ(track(store, slide, Address::property("x"))->item, *second);
  EXPECT_EQ(store.get(item(slide, *first), "address"), text("p:opacity"));

  EXPECT_TRUE(has_any(store));
  EXPECT_EQ(owners(store), std::vector<Owner>{slide});
  EXPECT_TRUE(remove(store, slide, opacity));
  // The result tells whether something was removed, so a second call for the same address gives
  // false and is not an error.
  EXPECT_FALSE(remove(store, slide, opacity));
  EXPECT_EQ(tracks(store, slide).size(), 1u);
}

TEST(TrackStore, PutRefusesUnfitTracksWithoutWriting) {
  struct Case {
    Owner owner;
    Track track;
    std::string want;
  };
  Track empty = number_track(Address::property("x"));
  // The owner is a slide, which may hold a property track, so the missing key is the sole reason
  // for refusal.
  std::get<NumberTrack>(empty.body.value).keys.clear();
  const Case cases[] = {
      {Owner::element(4), number_track(Address::project("opacity")),
       "an element cannot hold this track"},
      {Owner::deck(), number_track(Address::transition(TransitionScope::Arrival, "duration")),
       "the deck cannot hold this track"},
      {Owner::element(4), number_track(Address::transition(TransitionScope::Arrival, "duration")),
       "an element cannot hold this track"},
      {Owner::slide(1), empty, "a track needs at least one key"},
  };
  for (const auto& c : cases) {
    // Each case has its own store, so has_any shows whether this one refused put left something
    // behind.
    Props store;
    const auto got = put(store, c.owner, c.track);
    ASSERT_FALSE(got) << c.want;
    EXPECT_EQ(got.error().display(), c.want);
    EXPECT_FALSE(has_any(store)) << c.want;
  }
  // The arrival track that the deck and the element refused is accepted on a slide, so it was the
  // owner that did not fit and not the track.
  Props store;
  EXPECT_TRUE(put(store, Owner::slide(1),
                  number_track(Address::transition(TransitionScope::Arrival, "duration"))));
}

TEST(TrackStore, ReadNamesWhatIsMissing) {
  Props store;
  const Owner owner = Owner::element(2);
  const auto good = number_track(Address::property("x")).to_payload();
  struct Case {
    std::string address, payload, want;
  };
  const Case cases[] = {
      {"", good, "a track has no address"},
      {"p:x", "", "malformed keyframe track: a track has no payload"},
      {"q:x", good, "`q:x` is not a track address"},
  };
  // The broken items pile up in one store and are read by id, so each error belongs to the item
  // just added.
  for (const auto& c : cases) {
    const auto id = raw_item(store, owner, c.address, c.payload);
    const auto got = read(store, owner, id);
    ASSERT_FALSE(got) << c.want;
    EXPECT_EQ(got.error().display(), c.want);
  }
  // Unlike read, tracks does not report broken items; it skips them, so one bad item cannot hide
  // good tracks.
  EXPECT_TRUE(tracks(store, owner).empty());
}

TEST(TrackStore, DuplicatesListTheFirstAndAreReported) {
  Props store;
  const Owner slide = Owner::slide(3);
  const auto a =
      raw_item(store, slide, "p:x", number_track(Address::property("x"), 1).to_payload());
  const auto b =
      raw_item(store, slide, "p:x", number_track(Address::property("x"), 2).to_payload());
  ASSERT_EQ(tracks(store, slide).size(), 1u);
  EXPECT_EQ(tracks(store, slide)[0].item, a);
  // The later item is the one reported, and its message names the first, which is the one that
  // plays.
  EXPECT_EQ(problems(store),
            (std::vector<Problem>{{slide, b, "p:x duplicates track " + std::to_string(a)}}));

  // Removal takes away the first match and no more. The duplicate then becomes the track for that
  // address, and with nothing left to clash with, the store passes its check.
  EXPECT_TRUE(remove(store, slide, Address::property("x")));
  ASSERT_EQ(tracks(store, slide).size(), 1u);
  EXPECT_EQ(tracks(store, slide)[0].item, b);
  EXPECT_TRUE(check_store(store));
}

TEST(TrackStore, CheckNamesTheFirstProblemsTrack) {
  Props store;
  const auto good = number_track(Address::property("x")).to_payload();
  // The item is inserted with the fixed id 12 so that the expected message below can name it. It
  // has a payload but no address.
  store.insert_item_with_id(Owner::slide(3), Collection::Keyframes, 12, 0,
                            {{"payload", text(good)}});
  raw_item(store, Owner::element(5), "d:x", number_track(Address::project("x")).to_payload());
  const auto found = problems(store);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].message, "d:x does not belong on this owner");
  // Both problems are listed by problems, but check_store turns just the first into its error and
  // adds the item id and owner to the text.
  EXPECT_EQ(check_store(store),
            std::unexpected(std::string("a track has no address (track 12 of Slide(3))")));
}

TEST(TrackStore, OwnersAreSorted) {
  Props store;
  for (const Owner o : {Owner::element(2), Owner::slide(9), Owner::deck(), Owner::slide(1)}) {
    raw_item(store, o, "p:x", "{}");
  }
  // The kind is compared before the number: the deck comes first, then slides by id, then
  // elements, so element 2 follows slide 9.
  EXPECT_EQ(owners(store), (std::vector<Owner>{Owner::deck(), Owner::slide(1), Owner::slide(9),
                                               Owner::element(2)}));
  EXPECT_FALSE(has_any(Props{}));
}

TEST(TrackStore, EffectCleanUpRemovesOnlyThatEffectsTracks) {
  Props store;
  const Owner slide = Owner::slide(1);
  const Owner deck = Owner::deck();
  ASSERT_TRUE(put(store, slide, number_track(Address::item(Collection::Effects, 7, "amount"))));
  ASSERT_TRUE(put(store, slide, number_track(Address::item(Collection::Effects, 8, "amount"))));
  ASSERT_TRUE(put(store, slide, number_track(Address::project_effect(7, "amount"))));
  ASSERT_TRUE(put(store, slide, number_track(Address::property("shadow.x"))));
  ASSERT_TRUE(put(store, slide, number_track(Address::property("blur"))));
  // Slide effect 7 loses its item track, while the deck's effect 7, addressed as dfx:7, stays
  // although the same slide holds that track. Id 1 stands for an effect whose settings are plain
  // properties, here shadow.x, so that property's track goes.
  remove_effect_tracks(store, slide, 7);
  remove_effect_tracks(store, slide, 1);
  std::vector<std::string> left;
  for (const auto& s : tracks(store, slide)) left.push_back(s.track.address.encode());
  EXPECT_EQ(left, (std::vector<std::string>{"i:effects:8:amount", "dfx:7:amount", "p:blur"}));

  // With the deck as owner the id means the deck's effect, so its track is removed from the slide
  // that holds it. On the slide, id 2 covers the blur property.
  remove_effect_tracks(store, deck, 7);
  remove_effect_tracks(store, slide, 2);
  left.clear();
  for (const auto& s : tracks(store, slide)) left.push_back(s.track.address.encode());
  EXPECT_EQ(left, (std::vector<std::string>{"i:effects:8:amount"}));
}

TEST(TrackStore, OmissionNotice) {
  struct Case {
    Omitted omitted;
    std::optional<std::string> want;
  };
  // The fields are pictures, tracks and effects. With no tracks there is no notice, whatever the
  // other two hold. Parts with a zero count are left out, and each noun takes its plural from its
  // own count.
  const Case cases[] = {
      {{{"a.png"}, 0, 2}, std::nullopt},
      {{{}, 1, 0}, "omits motion: 1 keyframe track"},
      {{{"a.png", "b.png"}, 3, 1},
       "omits motion: 3 keyframe tracks, 2 pictures and 1 effect only keys use"},
      {{{}, 2, 2}, "omits motion: 2 keyframe tracks, 2 effects only keys use"},
      {{{"a.png"}, 2, 0}, "omits motion: 2 keyframe tracks, 1 picture only keys use"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.omitted.notice(), c.want) << c.want.value_or("(none)");
}

TEST(TrackStore, OmittedCountsWhatOnlyKeysUse) {
  Props store;
  // The effect is switched off in the document and on by a key at frame 10, so it counts as used
  // by keys alone.
  const Owner slide = Owner::slide(1);
  const auto effect = *store.insert_item(slide, Collection::Effects, 0,
                                         {{"enabled", props::PropValue::boolean(false)}});
  const auto held = [](Address address, std::vector<HeldKey> keys) {
    return Track{Body{HeldTrack{std::move(keys), false}}, std::move(address), Repeat::Hold};
  };
  ASSERT_TRUE(put(store, slide,
                  held(Address::item(Collection::Effects, effect, "enabled"),
                       {HeldKey{0, Held::boolean(false)}, HeldKey{10, Held::boolean(true)}})));
  ASSERT_TRUE(put(store, slide,
                  held(Address::property("image"),
                       {HeldKey{0, Held::text("b.png")}, HeldKey{5, Held::text("a.png")},
                        HeldKey{9, Held::text("b.png")}, HeldKey{12, Held::text("x")}})));
  const PictureRule pictures = [](std::string_view text,
                                  std::string_view key) -> std::optional<std::string> {
    // The rule decides which texts name pictures, by key as well as by ending. The value "x" below
    // is rejected by it.
    if (key == "image" && text.ends_with(".png")) return std::string(text);
    return std::nullopt;
  };
  EXPECT_EQ(referenced_texts(store, pictures).size(), 3u);
  // The given list holds the pictures that are kept anyway, so a.png does not count. Two keys name
  // b.png, but it is listed once; both tracks and the one effect are counted.
  const auto got = omitted(store, {"a.png"}, pictures);
  EXPECT_EQ(got, (Omitted{{"b.png"}, 2, 1}));
}

// The fixture catalog's "missing" theme has no manifest file; the test
// installs one with a "fade" animation.
class ThemeTracks : public ::testing::Test {
 protected:
  // The variable belongs to the whole process, so it is set for each test of this fixture and
  // removed afterwards; tests outside it then do not see the fixture catalog.
  void SetUp() override { ::setenv("TESSARINE_ASSETS", test_support::paths::in_source("libs/tsr-model/tests/assets").c_str(), 1); }
  void TearDown() override { ::unsetenv("TESSARINE_ASSETS"); }
};

TEST_F(ThemeTracks, OwnTracksOverrideTheThemesTracks) {
  const themes::Theme* theme = themes::theme("missing");
  ASSERT_NE(theme, nullptr);
  const std::string fade = number_track(Address::property("opacity"), 40).to_payload();
  // An animation is a list of pairs of address and payload. The payload is JSON itself and is
  // pasted in unquoted, and the address is the bare property name, without the prefix that stored
  // tracks use.
  const auto installed = theme->install(R"({"animations": {"fade": [["opacity", )" + fade + "]]}}");
  ASSERT_TRUE(installed) << installed.error();

  Props store;
  const Owner element = Owner::element(6);
  // Choosing the theme is not enough to make something play: the element must also name one of its
  // animations.
  ASSERT_TRUE(themes::choose(store, "missing"));
  EXPECT_TRUE(theme_tracks(store, element).empty()) << "no animation selected";
  EXPECT_FALSE(owner_has_playback(store, element));
  store.set(props::Target::from(element), "theme-animation", text("fade"));
  // The selection belongs to the element, so the deck still gets nothing.
  EXPECT_TRUE(theme_tracks(store, Owner::deck()).empty());

  const auto opacity = Address::property("opacity");
  ASSERT_EQ(playback_tracks(store, element), std::vector<Track>{number_track(opacity, 40)});
  EXPECT_TRUE(owner_has_playback(store, element));
  const auto themed = track_with_theme(store, element, opacity);
  ASSERT_TRUE(themed);
  EXPECT_TRUE(themed->from_theme);

  // The element's own track has the same address as the theme's and takes its place. One track
  // plays, not two, and from_theme tells a caller which of them it got.
  ASSERT_TRUE(put(store, element, number_track(opacity, 3)));
  const auto played = tracks_with_theme(store, element);
  ASSERT_EQ(played.size(), 1u);
  EXPECT_FALSE(played[0].from_theme);
  EXPECT_EQ(played[0].track, number_track(opacity, 3));
}

TEST(TrackStore, FramesAndSeconds) {
  // The rate is 30 frames a second. The comparison accepts results within four units in the last
  // place, so the rounding of 0.1 does not matter.
  EXPECT_DOUBLE_EQ(frames_to_seconds(45), 1.5);
  EXPECT_DOUBLE_EQ(seconds_to_frames(0.1), 3.0000000000000004);
}

}  // namespace
}  // namespace tsr_model::keyframes
