/*
 * Checks how stored tracks become property values at a frame. The entries function picks the
 * tracks that can play for a set of owners and reports the rest as issues, and a Sampler built on
 * the same choice writes values into its own copy of the document. Callers ask for values at a
 * frame, test them with changed and then apply them, while the document keeps its authored values.
 * The edge function is tested separately: it merges the transition tracks of the slide being left
 * and the slide being entered.
 */
#include <gtest/gtest.h>

#include <limits>

#include "props_support.hpp"
#include "tsr_model/keyframes/sampler.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace tsr_model::keyframes::sample {
namespace {

using props::Collection;
using props::Owner;
using props::Props;
using props::PropValue;
using props::Target;
using props::testing::num;
using props::testing::text;

NumKey num_key(std::uint32_t frame, double value, bool inherit = false) {
  NumKey k;
  k.frame = frame;
  k.value = value;
  k.inherit = inherit;
  return k;
}

Track number_track(Address address, std::vector<NumKey> keys) {
  return Track{Body{NumberTrack{{}, std::move(keys), {}}}, std::move(address), Repeat::Hold};
}

// Appends the track as a bare item without going through put, so a test can store a track that put
// would refuse. The assertion inside returns from this helper alone, not from the calling test.
void raw_item(Props& store, const Owner& owner, const Track& track) {
  const std::size_t end = store.items(owner, Collection::Keyframes).size();
  ASSERT_TRUE(store.insert_item(
      owner, Collection::Keyframes, end,
      {{"address", text(track.address.encode())}, {"payload", text(track.to_payload())}}));
}

TEST(TrackSampler, WritesFramesIntoItsStoreAndDetectsChanges) {
  Props document;
  const Owner element = Owner::element(4);
  document.set(Target::from(element), "x", num(-1));
  // The authored x is -1, the track gives 10 from frame 0, and its key at 30 inherits. These three
  // states can be told apart in the checks below.
  ASSERT_TRUE(put(document, element,
                  number_track(Address::property("x"), {num_key(0, 10), num_key(30, 20, true)})));
  const std::vector<Owner> owners{element};
  Sampler sampler(document, owners, std::nullopt, false);
  ASSERT_EQ(sampler.entries().size(), 1u);

  const auto at15 = sampler.values(15);
  EXPECT_EQ(at15, std::vector<Value>{num(10)});
  // Nothing has been applied yet, so any values count as a change. After apply the same values
  // compare equal, which lets a caller skip a frame that would look the same.
  EXPECT_TRUE(sampler.changed(at15));
  sampler.apply(document, at15);
  EXPECT_FALSE(sampler.changed(sampler.values(15)));
  EXPECT_EQ(sampler.store().get(Target::from(element), "x"), num(10));

  // The inheriting key removes the property, so it falls back.
  const auto at30 = sampler.values(30);
  // An inheriting key yields Removed, an instruction to clear the property, and not an empty list:
  // there is still one value per entry.
  EXPECT_EQ(at30, std::vector<Value>{Removed{}});
  sampler.apply(document, at30);
  EXPECT_EQ(sampler.store().get(Target::from(element), "x"), std::nullopt);
  EXPECT_EQ(document.get(Target::from(element), "x"), num(-1)) << "the document is untouched";

  // Forgetting drops the memory of what was last applied, so values that were just written count
  // as changed again.
  sampler.forget();
  EXPECT_TRUE(sampler.changed(at30));
  sampler.apply(document, at30);
  // Retargeting starts from the document again: x goes from removed back to the authored -1, and
  // the last applied values are forgotten too.
  sampler.retarget(document, owners, std::nullopt, false);
  EXPECT_TRUE(sampler.changed(at30));
  EXPECT_EQ(sampler.store().get(Target::from(element), "x"), num(-1))
      << "retargeting puts authored values back";
}

TEST(TrackSampler, TracksThatCannotPlayBecomeIssues) {
  Props document;
  const Owner element = Owner::element(4);
  // No emphasis item was inserted, so the address points at an item that does not exist. The
  // second track fails for a different reason: an element cannot own a transition.
  const auto gone = Address::item(Collection::Emphasis, 5, "opacity");
  raw_item(document, element, number_track(gone, {num_key(0, 1)}));
  const auto misplaced = Address::transition(TransitionScope::Arrival, "duration");
  raw_item(document, element, number_track(misplaced, {num_key(0, 1)}));
  const std::vector<Owner> owners{element};
  // Tracks that cannot play do not make the call fail. Each one leaves an issue naming its owner,
  // the reason and its address, in stored order.
  const auto [found, issues] = entries(document, owners, TransitionScope::Arrival, false);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(issues,
            (std::vector<Issue>{{element, "the emphasis item 5 is gone", gone},
                                {element, "this track does not belong on its owner", misplaced}}));
}

TEST(TrackSampler, ScopesPinsAndProjectTracks) {
  Props document;
  const Owner slide = Owner::slide(2);
  ASSERT_TRUE(put(document, slide,
                  number_track(Address::transition(TransitionScope::Arrival, "duration"),
                               {num_key(0, 1), num_key(10, 2)})));
  ASSERT_TRUE(put(document, slide,
                  number_track(Address::project("zoom"), {num_key(0, 3), num_key(10, 6, true)})));
  const std::vector<Owner> owners{slide};
  // Without a scope the transition track is left out, and with the last argument false so is the
  // project track.
  EXPECT_TRUE(entries(document, owners, std::nullopt, false).first.empty());
  const auto [arrival, issues] = entries(document, owners, TransitionScope::Arrival, true);
  ASSERT_EQ(arrival.size(), 2u);
  EXPECT_TRUE(arrival[0].pinned);
  // The keys run from 1 at frame 0 to 2 at frame 10, so an unpinned entry would give 2 here.
  EXPECT_EQ(arrival[0].value(10), Value(num(1))) << "pinned entries sample frame 0";
  // The inheriting key at frame 10 would normally yield Removed. With keep set it yields
  // Unchanged, so the deck's property is not cleared from a slide's track.
  EXPECT_TRUE(arrival[1].keep);
  EXPECT_EQ(arrival[1].value(10), Value(Unchanged{}))
      << "a project track leaves the property as it is";
  EXPECT_EQ(entries(document, owners, TransitionScope::Departure, false).first.size(), 0u);

  const auto [copy, none] = sampled(document, owners, 0);
  // The slide owns the track, but the address sends its value to the deck. Only the returned copy
  // receives it.
  EXPECT_EQ(copy.get(Target::deck(), "zoom"), num(3));
  EXPECT_EQ(document.get(Target::deck(), "zoom"), std::nullopt);
}

TEST(TrackSampler, AppliesStartFromTheAuthoredValues) {
  // The property store refuses numbers that are not finite, so a document
  // never makes the sampler copy it afresh at every apply.
  Props document;
  const Owner element = Owner::element(1);
  ASSERT_FALSE(
      document.set(Target::from(element), "x", num(std::numeric_limits<double>::infinity())));
  document.set(Target::from(element), "y", num(2));
  // Entries follow stored order, x before y, and apply matches values to them by position. That is
  // what makes the short list further down reach x alone.
  ASSERT_TRUE(put(document, element,
                  number_track(Address::property("x"), {num_key(0, 5), num_key(10, 5, true)})));
  ASSERT_TRUE(put(document, element, number_track(Address::property("y"), {num_key(0, 7)})));
  const std::vector<Owner> owners{element};
  Sampler sampler(document, owners, std::nullopt, false);
  EXPECT_FALSE(sampler.rebuilds());
  sampler.apply(document, sampler.values(0));
  EXPECT_EQ(sampler.store().get(Target::from(element), "x"), num(5));
  EXPECT_EQ(sampler.store().get(Target::from(element), "y"), num(7));
  // Fewer values than entries: the rest keep their authored values.
  sampler.apply(document, {Value(Removed{})});
  EXPECT_EQ(sampler.store().get(Target::from(element), "x"), std::nullopt);
  // The earlier apply wrote 7 to y. Getting 2 here shows that apply does not build on the previous
  // result but goes back to the authored value first.
  EXPECT_EQ(sampler.store().get(Target::from(element), "y"), num(2));
}

TEST(TransitionEdge, DepartureWinsAndNothingIsLeftOut) {
  Props document;
  const auto arrival = [](std::string key, double v) {
    return number_track(Address::transition(TransitionScope::Arrival, std::move(key)),
                        {num_key(0, v)});
  };
  const auto departure = [](std::string key, std::vector<NumKey> keys) {
    return number_track(Address::transition(TransitionScope::Departure, std::move(key)),
                        std::move(keys));
  };
  ASSERT_TRUE(put(document, Owner::slide(2), arrival("duration", 1)));
  ASSERT_TRUE(put(document, Owner::slide(2), arrival("angle", 4)));
  ASSERT_TRUE(
      put(document, Owner::slide(1), departure("duration", {num_key(0, 3), num_key(10, 7)})));
  ASSERT_TRUE(put(document, Owner::slide(1), departure("angle", {num_key(0, 1, true)})));

  const auto arriving_only = edge(document, std::nullopt, 2);
  // The result is sorted by key, so angle comes before duration although duration was stored
  // first.
  EXPECT_EQ(arriving_only.values, (std::vector<std::pair<std::string, PropValue>>{
                                      {"angle", num(4)}, {"duration", num(1)}}));
  // At frame 5 of the departure, duration is 3 + (7 - 3) * 5 / 10 = 5, which beats the arrival's
  // 1. The departure's angle inherits, and that also wins: angle is dropped instead of falling
  // back to the arrival's 4.
  const auto plan = edge(document, std::pair{std::uint64_t{1}, 5.0}, 2);
  EXPECT_EQ(plan.values, (std::vector<std::pair<std::string, PropValue>>{{"duration", num(5)}}));

  Props scratch = document.scratch();
  // The merged values are written to the slide being entered, even though the winning track
  // belongs to slide 1.
  plan.apply(scratch, 2);
  EXPECT_EQ(scratch.get(Target::slide(2), "duration"), num(5));
  EXPECT_TRUE(edge(document, std::nullopt, 9).is_empty());
}

}  // namespace
}  // namespace tsr_model::keyframes::sample
