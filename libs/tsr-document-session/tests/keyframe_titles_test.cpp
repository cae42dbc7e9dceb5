/*
 * Checks the words shown for keyframe lanes. property_title turns a property key into a title by
 * itself, while lane_title also takes the session and an owner, puts a prefix for the kind of
 * address in front and adds a subtitle when an effect is gone or switched off. Since lane_title
 * looks effects up in the session's store on each call, the same address can change its title
 * after an effect is added. The first two tests walk tables; the last one edits the store between
 * lookups.
 */
#include <gtest/gtest.h>

#include <string>

#include "tsr_document_session/keyframes/titles.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/effects.hpp"

namespace {

using tsr_document_session::SessionState;
using tsr_document_session::keyframes::LaneTitle;
using tsr_document_session::keyframes::lane_title;
using tsr_document_session::keyframes::property_title;
using tsr_model::keyframes::Address;
using tsr_model::keyframes::TransitionScope;
using tsr_model::props::Collection;
using tsr_model::props::Owner;

SessionState session() { return SessionState::create(tsr_model::props::Props{}).value(); }

// By the rule, dots become " · ", dashes and underscores become spaces, and each word gets a
// capital: "a.b-c.d_e" gives "A · B C · D E". Fixed titles win over it, as "make-3d.rotation-y"
// shows: the rule alone would give "Make 3d · Rotation Y".
TEST(PropertyTitle, FixedTitlesAndTheRule) {
  const struct {
    const char* key;
    const char* title;
  } cases[] = {
      {"x", "Position X"},
      {"blur", "Blur Radius"},
      {"auto-advance", "Auto-advance"},
      {"make-3d.rotation-y", "Rotation Y"},
      {"make-3d.enabled", "Make 3d \u00b7 Enabled"},
      {"fill_color", "Fill Color"},
      {"a.b-c.d_e", "A \u00b7 B C \u00b7 D E"},
  };
  for (const auto& c : cases) EXPECT_EQ(property_title(c.key), c.title) << c.key;
}

TEST(LaneTitle, ByAddressKind) {
  // The store is empty, so effects 31 and 5 are not found: their titles fall back to the bare id
  // and the subtitle says they were removed. Emphasis 12 gets no such subtitle.
  const SessionState s = session();
  const Owner slide = Owner::slide(4);
  const struct {
    Address address;
    LaneTitle title;
  } cases[] = {
      {Address::property("opacity"), {"Opacity", std::nullopt}},
      {Address::transition(TransitionScope::Departure, "transition.duration"),
       {"Transition (departure) \u00b7 Duration", std::nullopt}},
      {Address::transition(TransitionScope::Arrival, "transition.transition.easing"),
       {"Transition (arrival) \u00b7 Easing", std::nullopt}},
      {Address::project("opacity"), {"Project \u00b7 Opacity", std::nullopt}},
      {Address::item(Collection::Emphasis, 12, "scale_to"), {"Emphasis 12 \u00b7 Scale To", std::nullopt}},
      {Address::item(Collection::Effects, 31, "radius"), {"Effect 31 \u00b7 Radius", "This effect was removed"}},
      {Address::project_effect(5, "radius"),
       {"Final Image \u00b7 Effect 5 \u00b7 Radius", "This effect was removed"}},
  };
  for (const auto& c : cases) EXPECT_EQ(lane_title(s, slide, c.address), c.title) << c.address.encode();
}

TEST(LaneTitle, EffectsOfOneKindCountAndSwitchedOffOnesSayWhy) {
  SessionState s = session();
  const Owner owner = Owner::element(9);
  const auto first = *tsr_model::effects::add(s.props, owner, "drop_shadow");
  const auto lane = [&](std::uint64_t item, const char* key) {
    return lane_title(s, owner, Address::item(Collection::Effects, item, key));
  };
  // A lone effect of its kind has no number; the number appears only once a second drop shadow
  // joins the same owner, and then the first one is renamed too.
  EXPECT_EQ(lane(first, "offsetX"), (LaneTitle{"Drop Shadow \u00b7 Offset X", std::nullopt}));

  const auto second = *tsr_model::effects::add(s.props, owner, "drop_shadow");
  EXPECT_EQ(lane(first, "offsetX").title, "Drop Shadow 1 \u00b7 Offset X");
  EXPECT_EQ(lane(second, "offsetX").title, "Drop Shadow 2 \u00b7 Offset X");
  // A key the inspector has no row for is shown title-cased.
  EXPECT_EQ(lane(second, "no_such").title, "Drop Shadow 2 \u00b7 No Such");

  ASSERT_TRUE(tsr_model::effects::set_enabled(s.props, owner, second, false));
  EXPECT_EQ(lane(second, "offsetX").subtitle, "This effect is switched off");
  // The lane of "enabled" itself stays without the note, although its effect is the one switched
  // off.
  EXPECT_EQ(lane(second, "enabled").subtitle, std::nullopt);
  EXPECT_EQ(lane(first, "offsetX").subtitle, std::nullopt);

  // Deck-wide final-image effects keep the effect's subtitle.
  const auto deck_fx = *tsr_model::effects::add(s.props, Owner::deck(), "drop_shadow");
  ASSERT_TRUE(tsr_model::effects::set_enabled(s.props, Owner::deck(), deck_fx, false));
  // The effect is looked up on the deck even though the owner passed is a slide. It has no number,
  // because the two drop shadows on element 9 are not counted with it. "blur" reads "Blur" here,
  // not the "Blur Radius" that property_title gives.
  EXPECT_EQ(lane_title(s, Owner::slide(1), Address::project_effect(deck_fx, "blur")),
            (LaneTitle{"Final Image \u00b7 Drop Shadow \u00b7 Blur", "This effect is switched off"}));
}

}  // namespace
