/*
 * Checks the stored form of code marks in both directions and the range of states in which a mark
 * is visible. Reading starts from defaults that depend on the mark's kind, then limits or ignores
 * unsuitable values, and writing leaves out what those defaults would restore. The two sides must
 * agree, since a changed default alters how marks with missing keys read. Visibility is stored as
 * step ids but computed as state numbers, where state 0 comes before the first step.
 */
#include "tsr_model/walkthrough/marks.hpp"

#include <gtest/gtest.h>

namespace tsr_model::walkthrough {
namespace {

using props::PropValue;

constexpr std::uint64_t kElement = 3;

// Each instance owns a fresh store with a single mark, so one case cannot affect another.
struct MarkItem {
  props::Props store;
  std::uint64_t id = 0;

  explicit MarkItem(std::vector<std::pair<std::string, PropValue>> values) {
    id = *store.insert_item(props::Owner::element(kElement), props::Collection::CodeMarks, 0, values);
  }
  std::optional<Mark> read() const { return read_mark(store, kElement, id); }
};

TEST(Marks, ReadsKeysWithDefaultsAndClamps) {
  // Kinds are matched by exact case. An unknown or missing kind gives no mark at all, because
  // there would be no defaults to fill it from.
  EXPECT_EQ(MarkItem({{"kind", PropValue::text("Highlight")}}).read(), std::nullopt);
  EXPECT_EQ(MarkItem({}).read(), std::nullopt);

  // An alias selects the label kind, and an unknown style falls back to that kind's own style
  // rather than rejecting the mark.
  const auto label = MarkItem({{"kind", PropValue::text("callout")}, {"style", PropValue::text("glow")}}).read();
  ASSERT_TRUE(label);
  EXPECT_EQ(label->kind, MarkKind::Label);
  EXPECT_EQ(label->connector, Connector::Line);
  EXPECT_EQ(label->style, "ink");
  EXPECT_EQ(label->enter, Effect::Fade);

  // The value is checked by a function, so that one table can cover fields of different types.
  struct Case {
    std::string key;
    PropValue value;
    std::function<bool(const Mark&)> check;
  };
  // Step references must be whole and not negative, so 12.5 is no reference, yet to-mark drops the
  // fraction and reads 4.7 as 4. Numbers outside their range are moved to the nearest limit: a gap
  // of 100 becomes 12 and a gap of 0 becomes 0.25. A gap that is text takes the default 1.5
  // instead. Words of unknown spelling or case also take defaults.
  const Case cases[] = {
      {"from", PropValue::number(12), [](const Mark& m) { return m.from == 12u; }},
      {"from", PropValue::text("+12"), [](const Mark& m) { return m.from == 12u; }},
      {"from", PropValue::number(12.5), [](const Mark& m) { return !m.from; }},
      {"from", PropValue::number(-3), [](const Mark& m) { return !m.from; }},
      {"from", PropValue::text("start"), [](const Mark& m) { return !m.from; }},
      {"until", PropValue::text("same"), [](const Mark& m) { return m.until.kind == Until::Same; }},
      {"until", PropValue::text("later"), [](const Mark& m) { return m.until.kind == Until::Same; }},
      {"until", PropValue::text("end"), [](const Mark& m) { return m.until.kind == Until::End; }},
      {"until", PropValue::text("8"), [](const Mark& m) { return m.until == Until{Until::Step, 8}; }},
      {"gap", PropValue::number(0), [](const Mark& m) { return m.gap == 0.25f; }},
      {"gap", PropValue::number(100), [](const Mark& m) { return m.gap == 12.0f; }},
      {"gap", PropValue::text("wide"), [](const Mark& m) { return m.gap == 1.5f; }},
      {"delay", PropValue::number(45), [](const Mark& m) { return m.delay == 30.0f; }},
      {"duration", PropValue::number(-1), [](const Mark& m) { return m.duration == 0.0f; }},
      {"dashed", PropValue::number(1), [](const Mark& m) { return m.dashed; }},
      {"dashed", PropValue::text("yes"), [](const Mark& m) { return !m.dashed; }},
      {"color", PropValue::text(""), [](const Mark& m) { return !m.color; }},
      {"color", PropValue::number(5), [](const Mark& m) { return !m.color; }},
      {"color", PropValue::text("#f00"), [](const Mark& m) { return m.color == "#f00"; }},
      {"side", PropValue::text("Left"), [](const Mark& m) { return m.side == Side::Right; }},
      {"to-mark", PropValue::text("4.7"), [](const Mark& m) { return m.to_mark == 4u; }},
      {"to-dy", PropValue::number(2), [](const Mark& m) { return m.to_offset == std::pair(0.0f, 2.0f); }},
      {"head", PropValue::text("both"), [](const Mark& m) { return m.head == Head::Both; }},
      {"enter", PropValue::text("typing"), [](const Mark& m) { return m.enter == Effect::Type; }},
      {"placement", PropValue::text("Free"), [](const Mark& m) { return m.placement == Placement::Auto; }},
  };
  for (const Case& c : cases) {
    // The kind is fixed to arrow, so the defaults expected in the table are those of arrows and
    // may differ for other kinds.
    const auto mark = MarkItem({{"kind", PropValue::text("arrow")}, {c.key, c.value}}).read();
    ASSERT_TRUE(mark);
    EXPECT_TRUE(c.check(*mark)) << c.key << " = " << c.value.display();
  }
}

TEST(Marks, NewMarksStoreOnlyWhatDiffersFromTheirKind) {
  props::Props store;
  const Anchor at{std::nullopt, "run()", 4, AnchorKind::Text};
  const auto badge = add_mark(store, kElement, MarkKind::Badge, at, 77, "1");
  ASSERT_TRUE(badge);
  // A missing at-kind means plain text and a missing at-version means the element's own code, so
  // neither is written here.
  EXPECT_EQ(store.keys(mark_target(kElement, *badge)),
            (std::vector<std::string>{"at", "at-hint", "from", "kind", "text", "until"}));
  EXPECT_EQ(store.get(mark_target(kElement, *badge), "until"), PropValue::text("end"));

  const auto highlight = add_mark(store, kElement, MarkKind::Highlight, at, std::nullopt, "");
  ASSERT_TRUE(highlight);
  // An empty text is not stored, but a missing start step is, as the word "start".
  EXPECT_EQ(store.keys(mark_target(kElement, *highlight)), (std::vector<std::string>{"at", "at-hint", "from", "kind"}));
  EXPECT_EQ(store.get(mark_target(kElement, *highlight), "from"), PropValue::text("start"));

  // Values are changed from the kind's defaults before writing, so the round trip shows that
  // overrides survive while untouched fields such as until come back by default.
  Mark bracket = mark_with_defaults(MarkKind::Bracket, at, std::nullopt, "");
  bracket.side = Side::Left;
  bracket.gap = 3;
  bracket.exit = Effect::Pop;
  const auto id = write_mark(store, kElement, bracket);
  ASSERT_TRUE(id);
  auto back = read_mark(store, kElement, *id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->side, Side::Left);
  EXPECT_EQ(back->gap, 3.0f);
  EXPECT_EQ(back->exit, Effect::Pop);
  EXPECT_EQ(back->at, at);
  EXPECT_EQ(back->until.kind, Until::End);

  // A side is not stored for a highlight, even when set, unlike for the bracket above.
  Mark highlight_left = mark_with_defaults(MarkKind::Highlight, at, std::nullopt, "");
  highlight_left.side = Side::Left;
  const auto hl = write_mark(store, kElement, highlight_left);
  EXPECT_FALSE(store.get(mark_target(kElement, *hl), "side"));
}

TEST(Marks, StoresAndComputesStates) {
  props::Props store;
  Walkthrough w;
  w.element = kElement;
  // Ids are 101 to 103 while state numbers are 1 to 3, so mixing up the two would fail the cases
  // below.
  for (std::uint64_t i = 1; i <= 3; ++i) {
    CodeStep s;
    s.id = 100 + i, s.number = i;
    w.steps.push_back(s);
  }
  const auto mark = *add_mark(store, kElement, MarkKind::Highlight, Anchor{std::nullopt, "x", 0, AnchorKind::Text},
                              std::nullopt, "");
  const auto t = mark_target(kElement, mark);
  struct Case { std::uint64_t first, last; std::string from; std::optional<std::string> until; std::pair<std::uint64_t, std::uint64_t> states; };
  // A last state past the final step is stored as "end", so 2 to 99 covers 2 to 3. A last state
  // before the first shrinks to one state, so 3 to 1 becomes 3 to 3, and single states need no
  // until key.
  const Case cases[] = {
      {0, 0, "start", std::nullopt, {0, 0}},
      {2, 99, "102", "end", {2, 3}},
      {3, 1, "103", std::nullopt, {3, 3}},
      {0, 3, "start", "103", {0, 3}},
  };
  // All cases rewrite the same mark, so a key left from the previous case would show: the third
  // case requires the "end" of the second to be cleared.
  for (const Case& c : cases) {
    set_mark_states(store, w, mark, c.first, c.last);
    EXPECT_EQ(text(store, t, "from"), c.from);
    const auto until = store.get(t, "until");
    EXPECT_EQ(until ? std::optional(until->display()) : std::nullopt, c.until);
    EXPECT_EQ(w.mark_states(*read_mark(store, kElement, mark)), c.states) << c.first << ".." << c.last;
  }
  Walkthrough none;
  Mark to_end;
  to_end.until = {Until::End, 0};
  EXPECT_EQ(none.mark_states(to_end), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
  // Step 5 does not exist here. The result has its first state after its last, which is an empty
  // range, so callers must not assume that the pair is ordered.
  to_end.from = 5;
  EXPECT_EQ(none.mark_states(to_end), (std::pair<std::uint64_t, std::uint64_t>{1, 0}));
}

}  // namespace
}  // namespace tsr_model::walkthrough
