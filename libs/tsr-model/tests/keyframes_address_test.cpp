/*
 * Pins the text form of track addresses, what an address means for a given owner, its label, and
 * the wording of track errors. Parsing and encoding are checked as a pair: a text parses to an
 * address, the address encodes to one canonical text, and that text parses back to the same
 * address. The resolution and label tests build their addresses with the factory functions
 * instead, so they do not depend on the parser. The tests share no state and can run in any order.
 */
#include "tsr_model/keyframes/address.hpp"

#include <gtest/gtest.h>

namespace tsr_model::keyframes {
namespace {

using props::Collection;
using props::Owner;
using props::Target;

TEST(Address, ParsesEveryFormAndEncodesItBack) {
  struct Case {
    std::string_view text;
    Address want;
    std::string_view encoded;  // empty: the text itself
  };
  // Numbers may carry a plus sign or leading zeros on input but lose them on output, so
  // "dfx:+07:strength" comes back as "dfx:7:strength". 18446744073709551615 is the largest
  // unsigned 64-bit value, so an id must not pass through a signed or floating type on the way.
  const Case cases[] = {
      {"p:opacity", Address::property("opacity"), ""},
      {"p:mask.element", Address::property("mask.element"), ""},
      {"i:effects:3:opacity", Address::item(Collection::Effects, 3, "opacity"), ""},
      {"i:effects:+3:opacity", Address::item(Collection::Effects, 3, "opacity"), "i:effects:3:opacity"},
      {"i:code-marks:18446744073709551615:x", Address::item(Collection::CodeMarks, 18446744073709551615u, "x"), ""},
      {"d:theme.accent", Address::project("theme.accent"), ""},
      {"dfx:7:strength", Address::project_effect(7, "strength"), ""},
      {"dfx:+07:strength", Address::project_effect(7, "strength"), "dfx:7:strength"},
      {"t:arrival:duration", Address::transition(TransitionScope::Arrival, "duration"), ""},
      {"t:departure:kind", Address::transition(TransitionScope::Departure, "kind"), ""},
      {"p:\xC3\xA9t\xC3\xA9", Address::property("\xC3\xA9t\xC3\xA9"), ""},
  };
  for (const auto& c : cases) {
    const auto got = Address::parse(c.text);
    // Fatal on failure, because the lines below dereference the result.
    ASSERT_TRUE(got) << c.text << ": " << got.error().display();
    EXPECT_EQ(*got, c.want) << c.text;
    const std::string encoded = got->encode();
    EXPECT_EQ(encoded, c.encoded.empty() ? c.text : c.encoded);
    EXPECT_EQ(Address::parse(encoded), c.want) << encoded;
  }
}

TEST(Address, RefusesWithTheWholeInput) {
  // Prefixes, collection names and scope words must match exactly, including case.
  // 18446744073709551616 is one past the largest id accepted above and must be refused, not
  // wrapped to 0. The literals before "b" are split because a hex escape would otherwise take the
  // b as another hex digit.
  const std::string_view refused[] = {
      "p:",        "p:a b",       "p:a:b",          "x:opacity",         "opacity",
      "p:a\tb",    "p:a\xE2\x80\xA8" "b",  // a line separator
      "p:a\xC2\xA0" "b",                    // a no-break space
      "i:keyframes:3:opacity", "i:effects:3", "i:effects:3:",  "i:effects:x:opacity", "i:effect:3:opacity",
      "i:effects:3:a:b",       "i:effects:-3:opacity",        "i:effects:18446744073709551616:o",
      "i:effects:+:opacity",   "dfx:3",       "dfx:a:b",       "t:arrive:duration", "t:arrival",
      "t:Arrival:duration",    "D:opacity",   "",
  };
  for (auto text : refused) {
    const auto got = Address::parse(text);
    ASSERT_FALSE(got) << text;
    EXPECT_EQ(got.error().kind(), TrackError::Kind::Message) << text;
    // The message quotes the input unchanged, control characters included; for the empty text it
    // starts with two adjacent backticks.
    EXPECT_EQ(got.error().display(), "`" + std::string(text) + "` is not a track address");
  }
  EXPECT_EQ(Address::parse("p:a b").error().display(), "`p:a b` is not a track address");
}

TEST(Address, ResolvesForOwners) {
  using Base = std::optional<std::pair<Target, std::string>>;
  const Owner deck = Owner::deck(), slide = Owner::slide(7), element = Owner::element(9);
  const Address property = Address::property("opacity");
  // A property address takes its target from the owner it is resolved for, so the same address
  // gives element 9 here and the deck below.
  EXPECT_EQ(property.base(element), (Base{{Target::element(9), "opacity"}}));
  EXPECT_EQ(property.base(deck), (Base{{Target::deck(), "opacity"}}));
  const Address item = Address::item(Collection::Effects, 3, "blur");
  EXPECT_EQ(item.base(slide), (Base{{Target::item_of(slide, Collection::Effects, 3), "blur"}}));
  // These three forms have a meaning for a slide alone; for an element or the deck, base() returns
  // an empty optional.
  for (const Address& slide_only : {Address::project("accent"), Address::project_effect(4, "gain"),
                                    Address::transition(TransitionScope::Arrival, "duration")}) {
    EXPECT_TRUE(slide_only.base(slide)) << slide_only.encode();
    EXPECT_FALSE(slide_only.base(element)) << slide_only.encode();
    EXPECT_FALSE(slide_only.base(deck)) << slide_only.encode();
  }
  // Asked for slide 7, both project forms still land on the deck, the effect as item 4 of the
  // deck's own list. A transition stays on the slide, and its scope does not show in the result.
  EXPECT_EQ(Address::project("accent").base(slide), (Base{{Target::deck(), "accent"}}));
  EXPECT_EQ(Address::project_effect(4, "gain").base(slide),
            (Base{{Target::item_of(deck, Collection::Effects, 4), "gain"}}));
  EXPECT_EQ(Address::transition(TransitionScope::Arrival, "duration").base(slide),
            (Base{{Target::slide(7), "duration"}}));
}

TEST(Address, LabelsAndQueries) {
  struct Case {
    Address address;
    std::string_view label;
  };
  // Underscores and hyphens both become spaces and each word gets a capital. The bytes C2 B7 are
  // the UTF-8 middle dot that separates the parts.
  const Case cases[] = {
      {Address::property("drop_shadow"), "Drop Shadow"},
      {Address::item(Collection::CodeMarks, 3, "line-start"), "Code Marks 3 \xC2\xB7 Line Start"},
      {Address::project("accent-color"), "Project \xC2\xB7 Accent Color"},
      {Address::project_effect(3, "opacity"), "Final Image \xC2\xB7 Effect 3 \xC2\xB7 Opacity"},
      {Address::transition(TransitionScope::Departure, "duration"), "Transition (departure) \xC2\xB7 Duration"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.address.label(), c.label) << c.address.encode();

  EXPECT_EQ(Address::item(Collection::Effects, 3, "blur").name(), "blur");
  EXPECT_TRUE(Address::project("a").is_project());
  EXPECT_TRUE(Address::project_effect(1, "a").is_project());
  EXPECT_FALSE(Address::property("a").is_project());
  EXPECT_FALSE(Address::transition(TransitionScope::Arrival, "a").is_project());
  EXPECT_TRUE(Address::property("mask.element").references_elements());
  EXPECT_TRUE(Address::item(Collection::Effects, 1, "trigger.target").references_elements());
  // One extra letter must turn the answer off, so matching "element" as a mere prefix would be
  // wrong.
  EXPECT_FALSE(Address::property("mask.elements").references_elements());
}

TEST(TrackError, DisplayTexts) {
  EXPECT_EQ(TrackError::malformed("not an object").display(), "malformed keyframe track: not an object");
  EXPECT_EQ(TrackError::newer_version(4).display(),
            "keyframe track of a newer Tessarine (payload version 4; this one reads up to 3)");
  EXPECT_EQ(TrackError::message("a track cannot animate another track").display(),
            "a track cannot animate another track");
  EXPECT_EQ(invalid("a track needs at least one key").display(), "a track needs at least one key");
  // invalid() and TrackError::message() both display their text unchanged, so kind() is what tells
  // them apart.
  EXPECT_EQ(invalid("x").kind(), TrackError::Kind::Invalid);
}

}  // namespace
}  // namespace tsr_model::keyframes
