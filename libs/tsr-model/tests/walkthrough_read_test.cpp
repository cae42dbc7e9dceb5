/*
 * Checks how a whole walkthrough is read from the props store for one element, with its steps,
 * marks and versions. Stored values are limited or replaced by defaults instead of failing the
 * read, and references that no longer lead anywhere are reported through a callback. The caller of
 * read supplies a base motion that steps start from, while of takes the bare code and uses a base
 * of its own. Items are appended through a helper, so their stored order sets the step numbers
 * unless they are moved.
 */
#include "tsr_model/walkthrough/read.hpp"

#include <gtest/gtest.h>

namespace tsr_model::walkthrough {
namespace {

using props::Collection;
using props::PropValue;

constexpr std::uint64_t kReadElement = 8;
const std::string kReadCode = "fn main() {\n  run();\n}\n";

// Holds a store for one element and reads it back the way a caller with a real element would.
struct ReadDoc {
  props::Props store;

  // The current size as index appends the item, and the returned id lets a test name it after
  // moves or in messages.
  std::uint64_t add(Collection collection, std::vector<std::pair<std::string, PropValue>> values) {
    const auto owner = props::Owner::element(kReadElement);
    return *store.insert_item(owner, collection, store.items(owner, collection).size(), values);
  }
  // The base motion differs from the one that of uses, so a test can tell which of the two a step
  // started from. Warnings are added to the given list without clearing it.
  Walkthrough read_with(std::vector<std::string>& warnings, deck::ElementKind kind = deck::ElementKind::Code) const {
    deck::Element element;
    element.id = kReadElement;
    element.kind = kind;
    element.lines = {kReadCode};
    return walkthrough::read(store, element, Motion{1.0f, Effect::Fade, Effect::None},
                             [&](std::string w) { warnings.push_back(std::move(w)); });
  }
};

TEST(ReadWalkthrough, OnlyCodeElementsHaveOne) {
  ReadDoc doc;
  doc.add(Collection::Walkthrough, {{"notes", PropValue::text("x")}});
  std::vector<std::string> warnings;
  // The stored step is ignored for a paragraph: the result carries the element id but neither
  // steps nor text, and gives no warning.
  const Walkthrough other = doc.read_with(warnings, deck::ElementKind::Paragraph);
  EXPECT_EQ(other.element, kReadElement);
  EXPECT_TRUE(other.is_empty());
  EXPECT_TRUE(other.text.empty());
  ReadDoc empty;
  const Walkthrough code = empty.read_with(warnings);
  EXPECT_EQ(code.text, kReadCode);
  EXPECT_TRUE(code.is_empty());
  EXPECT_TRUE(warnings.empty());
}

TEST(ReadWalkthrough, StepDefaultsAndClamps) {
  ReadDoc doc;
  const auto first = doc.add(Collection::Walkthrough, {});
  // Nearly every value here is out of range, of the wrong type or an unknown word. Each key is
  // handled by itself, so one bad value does not spoil the others.
  doc.add(Collection::Walkthrough, {{"zoom", PropValue::number(-2)},      {"delay", PropValue::number(45)},
                                    {"duration", PropValue::number(4)},   {"dim", PropValue::number(2)},
                                    {"easing", PropValue::text("wobble")}, {"enter", PropValue::number(4)},
                                    {"exit", PropValue::text("retract")}, {"trigger", PropValue::text("after")},
                                    {"desaturate", PropValue::text("true")}, {"blur", PropValue::number(30)}});
  doc.add(Collection::Walkthrough, {{"duration", PropValue::number(0.01)}, {"zoom", PropValue::number(10)},
                                    {"enter", PropValue::text("slide")}});
  doc.add(Collection::Walkthrough, {{"duration", PropValue::number(0)}});
  // Moving the first item to the end makes stored order differ from the order of creation, so the
  // step without any keys becomes number 4.
  doc.store.move_item(props::Owner::element(kReadElement), Collection::Walkthrough, 0, 3);

  const Walkthrough w = of(doc.store, kReadElement, kReadCode);
  ASSERT_EQ(w.steps.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(w.steps[i].number, i + 1);
  EXPECT_EQ(w.steps[3].id, first);  // numbered in stored order, not by id

  const CodeStep& plain = w.steps[3];
  // With no keys stored, these are the defaults of of, and duration stays unset, while the motion
  // still has a usable length.
  EXPECT_EQ(plain.motion, (Motion{0.36f, Effect::Draw, Effect::Fade}));
  EXPECT_EQ(plain.easing, anim::Easing::of(anim::Easing::Kind::EaseOut));
  EXPECT_EQ(plain.dim, 0.6f);
  EXPECT_EQ(plain.zoom, 1.0f);
  EXPECT_EQ(plain.duration, std::nullopt);
  EXPECT_EQ(plain.trigger, Trigger::Click);

  const CodeStep& odd = w.steps[0];
  // A negative zoom reads as 1, whereas a zoom of 10 below is cut to 4.
  EXPECT_EQ(odd.zoom, 1.0f);
  EXPECT_EQ(odd.delay, 30.0f);
  EXPECT_EQ(odd.duration, 4.0f);
  // The step lasts the stored 4 seconds, but its motion is cut to 3.
  EXPECT_EQ(odd.motion, (Motion{3.0f, Effect::Draw, Effect::Draw}));  // a number is no effect
  EXPECT_EQ(odd.dim, 1.0f);
  EXPECT_EQ(odd.blur, 24.0f);
  // An unknown easing word gives ease in-out, not the ease-out that a missing key gives.
  EXPECT_EQ(odd.easing, anim::Easing::of(anim::Easing::Kind::EaseInOut));
  EXPECT_EQ(odd.trigger, Trigger::AfterPrevious);
  EXPECT_TRUE(odd.desaturate);

  // A duration of 0.01 is raised to 0.05, but 0 counts as not set and leaves the motion at its
  // default of 0.36.
  EXPECT_EQ(w.steps[1].duration, 0.05f);
  EXPECT_FLOAT_EQ(w.steps[1].motion.duration, 0.05f);
  EXPECT_EQ(w.steps[1].motion.enter, Effect::Draw);
  EXPECT_EQ(w.steps[1].zoom, 4.0f);
  EXPECT_EQ(w.steps[2].duration, std::nullopt);
  EXPECT_FLOAT_EQ(w.steps[2].motion.duration, 0.36f);
}

TEST(ReadWalkthrough, WarnsInOrder) {
  ReadDoc doc;
  const auto version = doc.add(Collection::CodeVersions, {{"name", PropValue::text("Start")},
                                                           {"text", PropValue::text("fn main() {}\n")}});
  // Step 1 refers to a version that exists and so causes no warning, which shows that the check
  // looks at ids.
  doc.add(Collection::Walkthrough, {{"version", PropValue::number(static_cast<double>(version))}});
  doc.add(Collection::Walkthrough, {{"version", PropValue::text("42")}, {"focus", PropValue::text("gone()")}});
  const auto note = doc.add(Collection::CodeMarks, {{"kind", PropValue::text("Note")}});
  // This mark has three faults, one in each anchor and one in its start step, to fix the order of
  // messages within a mark.
  doc.add(Collection::CodeMarks, {{"kind", PropValue::text("arrow")}, {"at", PropValue::text("lost")},
                                  {"to", PropValue::text("also lost")}, {"from", PropValue::text("999")}});
  doc.add(Collection::CodeMarks, {{"kind", PropValue::text("inline")}, {"at", PropValue::text("run();")},
                                  {"from", PropValue::text("998")}});
  std::vector<std::string> warnings;
  const Walkthrough w = doc.read_with(warnings);
  EXPECT_EQ(w.marks.size(), 2u);
  // The broken reference is kept as stored, so reading does not hide from the caller what the step
  // asked for.
  EXPECT_EQ(w.steps[1].version, VersionRef::version(42));
  EXPECT_EQ(w.steps[0].motion, (Motion{1.0f, Effect::Fade, Effect::None}));  // the caller's base
  // The order is part of the contract: unknown kinds first, then step focuses, then marks with
  // their anchors before their start step, and removed versions last, even though that one belongs
  // to a step.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "A walkthrough mark (" + std::to_string(note) + ") has an unknown kind.",
                          "Walkthrough step 2 focuses on \u201cgone()\u201d, which is no longer in the code.",
                          "The walkthrough\u2019s arrow on \u201clost\u201d lost its text. Repair it in Code Marks, "
                          "or re-anchor it to a selection.",
                          "The walkthrough\u2019s arrow on \u201calso lost\u201d lost its text. Repair it in Code "
                          "Marks, or re-anchor it to a selection.",
                          "The walkthrough\u2019s arrow starts on a step that was removed.",
                          "The walkthrough\u2019s inline note starts on a step that was removed.",
                          "Walkthrough step 2 shows code that was removed.",
                      }));
  EXPECT_TRUE(has_walkthrough(doc.store, kReadElement));
}

TEST(ReadWalkthrough, PanelAndVersions) {
  ReadDoc doc;
  // The panel setting lives on the element itself, not on a step, so it applies without any steps.
  doc.store.set(props::Target::element(kReadElement), "panel", PropValue::text("grow"));
  doc.add(Collection::CodeVersions, {{"text", PropValue::text("a")}});
  const Walkthrough w = of(doc.store, kReadElement, kReadCode);
  EXPECT_TRUE(w.panel_grows);
  ASSERT_EQ(w.versions.size(), 1u);
  EXPECT_EQ(w.versions[0].text, "a");
  // An unnamed version gets its name from its position, so the test need not know the id the store
  // assigned.
  EXPECT_EQ(w.version_name(w.versions[0].id), "Version 1");
  EXPECT_FALSE(w.is_empty());
}

}  // namespace
}  // namespace tsr_model::walkthrough
