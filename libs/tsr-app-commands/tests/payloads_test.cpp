// Payload types: ids and their decoders, reorder scopes, script owners,
// appearances, effect targets resolved against sessions, and the
// presentation options.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "tsr_app_commands/payloads.hpp"
#include "tsr_app_commands/presentation.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/groups.hpp"

namespace {

using namespace tsr_app_commands;
using command::EffectScope;
using command::EffectTarget;
using reorder::ReorderTarget;
using tsr_model::props::Owner;

// Effect scopes are not a contiguous run: element, group and slide take 3 to 5 while deck takes
// 10, so an id cannot be worked out from a scope's position. Each row is checked in both
// directions, and a new target needs its own row.
TEST(ReorderTarget, ScopeIdsBothWays) {
  struct Case {
    std::uint64_t id;
    ReorderTarget target;
  };
  const Case cases[] = {
      {1, ReorderTarget::Slides},
      {2, ReorderTarget::Builds},
      {3, ReorderTarget::effects(EffectScope::Element)},
      {4, ReorderTarget::effects(EffectScope::Group)},
      {5, ReorderTarget::effects(EffectScope::Slide)},
      {6, ReorderTarget::Presets},
      {7, ReorderTarget::Layers},
      {8, ReorderTarget::Emphasis},
      {9, ReorderTarget::CodeSteps},
      {10, ReorderTarget::effects(EffectScope::Deck)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.target.id(), c.id) << c.target;
    EXPECT_EQ(ReorderTarget::from_id(c.id), c.target) << c.id;
  }
  // 0 and 11 are the neighbours of the valid range 1 to 10, and the last value is the largest a
  // 64-bit id can hold. All three must give an empty result rather than a default target.
  for (const std::uint64_t id : {0ull, 11ull, 18446744073709551615ull})
    EXPECT_EQ(ReorderTarget::from_id(id), std::nullopt) << id;
}

// Decoding accepts more than encoding writes: "element-+7" is read as element 7, but element 7 is
// written back as "element-7". The encoder is therefore checked on its own below the loop.
TEST(ScriptOwner, TextsBothWays) {
  struct Case {
    std::string_view text;
    std::optional<Owner> owner;
  };
  // The number must fill the rest of the text: an empty number, a lone sign, a minus or trailing
  // letters are refused. 18446744073709551615 is the largest 64-bit value and passes; one more
  // must be refused, not wrapped round to 0. "deck" has to match in full and in lower case.
  const Case cases[] = {
      {"deck", Owner::deck()},
      {"slide-12", Owner::slide(12)},
      {"element-+7", Owner::element(7)},
      {"element-18446744073709551615", Owner::element(18446744073709551615ull)},
      {"slide-", std::nullopt},
      {"slide--1", std::nullopt},
      {"slide-+", std::nullopt},
      {"slide-1x", std::nullopt},
      {"element-18446744073709551616", std::nullopt},
      {"Deck", std::nullopt},
      {"deck-1", std::nullopt},
      {"group-3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(payloads::decode_script_owner(c.text), c.owner) << c.text;
  EXPECT_EQ(payloads::script_owner_id(Owner::slide(12)), "slide-12");
  EXPECT_EQ(payloads::script_owner_id(Owner::element(7)), "element-7");
  EXPECT_EQ(payloads::script_owner_id(Owner::deck()), "deck");
}

// Two readers with different failure rules are compared here: appearance_from_id answers Light for
// a text it does not know, while appearance_decode returns nothing, so its caller can tell a bad
// id from a real "light".
TEST(Appearance, IdsTitlesAndFallback) {
  using payloads::Appearance;
  struct Case {
    std::string_view text;
    Appearance from_id;
    std::optional<Appearance> decoded;
  };
  const Case cases[] = {
      {"light", Appearance::Light, Appearance::Light}, {"dark", Appearance::Dark, Appearance::Dark},
      {"auto", Appearance::Auto, Appearance::Auto},    {"system", Appearance::Light, std::nullopt},
      {"", Appearance::Light, std::nullopt},           {"Dark", Appearance::Light, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(payloads::appearance_from_id(c.text), c.from_id) << c.text;
    EXPECT_EQ(payloads::appearance_decode(c.text), c.decoded) << c.text;
  }
  // Dark and Auto can pass only if their ids are really recognised. Light would also pass through
  // the fallback, so the "light" row above is what pins its spelling for the reader.
  for (const Appearance a : {Appearance::Light, Appearance::Dark, Appearance::Auto})
    EXPECT_EQ(payloads::appearance_from_id(payloads::id(a)), a) << payloads::id(a);
  // The title is display text and does not follow the id: Auto has the id "auto" but is shown as
  // "System Setting", and "system" is not accepted as an id.
  EXPECT_EQ(payloads::title(Appearance::Auto), "System Setting");
}

// The enum loops send each value through its id and back, which proves that the decoder undoes the
// encoder but does not fix the spelling of the ids. The grid table at the end fixes the spelling
// too.
TEST(PayloadIds, DecodersAreExactAndInverse) {
  using command::BlockAlign;
  using command::GridEdit;
  using command::ScriptOp;
  using payloads::TabCommand;
  for (const BlockAlign a : {BlockAlign::Left, BlockAlign::Center, BlockAlign::Right})
    EXPECT_EQ(command::block_align_decode(command::id(a)), a) << command::id(a);
  EXPECT_EQ(command::title(BlockAlign::Center), "Center");
  // Matching is case-sensitive, so a capitalised word is refused.
  EXPECT_EQ(command::block_align_decode("Left"), std::nullopt);
  for (const ScriptOp op :
       {ScriptOp::Open, ScriptOp::Remove, ScriptOp::SaveToLibrary, ScriptOp::Detach})
    EXPECT_EQ(command::script_op_decode(command::id(op)), op) << command::id(op);
  EXPECT_EQ(command::script_op_decode("save"), std::nullopt);
  for (const TabCommand t :
       {TabCommand::Previous, TabCommand::Next, TabCommand::MoveToNewWindow, TabCommand::MergeAll})
    EXPECT_EQ(payloads::tab_command_decode(payloads::id(t)), t) << payloads::id(t);
  // The trailing space is not trimmed; the text must match an id exactly.
  EXPECT_EQ(payloads::tab_command_decode("next "), std::nullopt);
  // One grid edit carries two texts. On a chart a row is called a category and a column a series,
  // so the title cannot be derived from the id.
  struct Grid {
    GridEdit edit;
    std::string_view id, chart_title;
  };
  const Grid grids[] = {{GridEdit::AddRow, "add-row", "Add Category"},
                        {GridEdit::RemoveRow, "remove-row", "Remove Category"},
                        {GridEdit::AddColumn, "add-column", "Add Series"},
                        {GridEdit::RemoveColumn, "remove-column", "Remove Series"}};
  for (const auto& g : grids) {
    EXPECT_EQ(command::id(g.edit), g.id);
    EXPECT_EQ(command::grid_edit_from_id(g.id), g.edit) << g.id;
    EXPECT_EQ(command::chart_title(g.edit), g.chart_title) << g.id;
  }
}

TEST(InsertKind, NamesPointIntoTheFixedTables) {
  // The table sizes are fixed on purpose: adding or removing a shape or chart kind has to be
  // followed by a change here.
  EXPECT_EQ(command::shape_names().size(), 19u);
  EXPECT_EQ(command::chart_kinds().size(), 7u);
  for (const std::string_view shape : command::shape_names()) {
    // The argument is a temporary string that is gone once this statement ends. The kind must
    // therefore refer to the matching table entry, or the checks below would read freed memory.
    const auto kind = command::InsertKind::shape(std::string(shape));
    // An assertion, not an expectation, because the next lines dereference the result.
    ASSERT_TRUE(kind) << shape;
    EXPECT_EQ(kind->name_text(), shape);
    EXPECT_EQ(kind->name, shape.data()) << "a reference to the table, not a copy";
  }
  // Each constructor searches its own table, so a chart name is no shape and a shape name is no
  // chart.
  EXPECT_FALSE(command::InsertKind::shape("bar"));
  EXPECT_FALSE(command::InsertKind::chart("star"));
  // "line" is in both tables, so equality has to compare the kind as well as the name.
  EXPECT_NE(*command::InsertKind::chart("line"), *command::InsertKind::shape("line"))
      << "same name, other kind";
}

// Title / A / B on one slide, "---" / C on a second; A and B grouped.
class Resolving : public ::testing::Test {
 protected:
  // Both sessions get the same properties and an equal deck, so the tests can tell them apart only
  // by their session id.
  void SetUp() override {
    using tsr_blocks::Block;
    using tsr_blocks::BlockKind;
    // The ids are given explicitly because the tests refer to them. The "---" paragraph starts the
    // second slide, and its id 13 serves as that slide's key.
    editor = tsr_blocks::Editor::create(
        {Block(10, BlockKind::heading(1), "Title"), Block(11, BlockKind::Paragraph, "A"),
         Block(12, BlockKind::Paragraph, "B"), Block(13, BlockKind::Paragraph, "---"),
         Block(14, BlockKind::Paragraph, "C")});
    // The parents are set before the sessions are created, since the sessions are made from these
    // properties.
    tsr_model::props::Props props;
    ASSERT_TRUE(tsr_model::groups::set_parent(props, 11, group));
    ASSERT_TRUE(tsr_model::groups::set_parent(props, 12, group));
    first.emplace(tsr_document_session::SessionState::create(props).value());
    second.emplace(tsr_document_session::SessionState::create(props).value());
    // The deck is derived here for each session, and the size check protects the tests that index
    // slides[0].
    for (auto* s : {&*first, &*second}) {
      s->deck = tsr_model::deck::derive(editor.blocks());
      ASSERT_EQ(s->deck.slides.size(), 2u);
    }
  }
  // The group bit keeps a group's id apart from block ids such as 11, while the low part tells one
  // group from another.
  const std::uint64_t group = tsr_model::groups::kGroupBit | 1;
  tsr_blocks::Editor editor;
  // Both stay empty until SetUp has properties to create them from.
  std::optional<tsr_document_session::SessionState> first, second;
};

TEST_F(Resolving, ScopesAgainstTheSelection) {
  auto& s = *first;
  // The current slide is an index, but the slide scope resolves to that slide's key, as the check
  // against slides[0].key shows.
  s.current = 0;
  s.element = 11;
  EXPECT_EQ(command::resolve(EffectScope::Element, s), Owner::element(11));
  EXPECT_EQ(command::resolve(EffectScope::Slide, s), Owner::slide(s.deck.slides[0].key));
  EXPECT_EQ(command::resolve(EffectScope::Group, s), Owner::element(group));
  EXPECT_EQ(command::resolve(EffectScope::Deck, s), Owner::deck());
  s.element = 10;  // the title is in no group
  EXPECT_EQ(command::resolve(EffectScope::Group, s), std::nullopt);
  // Without a selected element the element and group scopes have nothing to resolve to. The deck
  // scope needs no selection and still resolves at the end of the test.
  s.element.reset();
  EXPECT_EQ(command::resolve(EffectScope::Element, s), std::nullopt);
  EXPECT_EQ(command::resolve(EffectScope::Group, s), std::nullopt);
  // The session still has slide 0 current and no element selected, so the answers 14 and 13 can
  // come only from the selection passed in.
  const tsr_document_session::Selection given{13, 14, std::nullopt};
  EXPECT_EQ(command::resolve_in(EffectScope::Element, s, given), Owner::element(14));
  EXPECT_EQ(command::resolve_in(EffectScope::Slide, s, given), Owner::slide(13));
  EXPECT_EQ(EffectTarget::current(EffectScope::Deck).resolve(s), Owner::deck());
}

TEST_F(Resolving, BoundTargetsBelongToTheirSession) {
  struct Case {
    std::string_view what;
    Owner owner;
    bool exists;
  };
  const Case cases[] = {
      {"deck", Owner::deck(), true},
      {"second slide", Owner::slide(13), true},
      {"missing slide", Owner::slide(99), false},
      {"element", Owner::element(14), true},
      {"group of A and B", Owner::element(group), true},
      {"missing element", Owner::element(98), false},
      {"missing group", Owner::element(tsr_model::groups::kGroupBit | 2), false},
  };
  for (const auto& c : cases) {
    // A target can be bound to an owner that does not exist; the miss shows up as an empty result
    // when it is resolved.
    const EffectTarget target = EffectTarget::bound(first->id, c.owner);
    EXPECT_EQ(target.resolve(*first), c.exists ? std::optional(c.owner) : std::nullopt) << c.what;
    // The second session holds the same slides, elements and group, so the session id alone must
    // make it refuse.
    EXPECT_EQ(target.resolve(*second), std::nullopt) << c.what << " made in another session";
  }
}

TEST(FrameRateLimit, FromFpsAndValues) {
  using presentation::FrameRateLimit;
  struct Case {
    std::uint32_t fps;
    FrameRateLimit want;
  };
  // Only exact rates count and nothing is rounded: 23 does not become 24, nor 50 become 60. 280 is
  // 256 + 24, so a rate cut down to eight bits would wrongly pass as 24.
  const Case cases[] = {
      {24, FrameRateLimit::Fps24}, {25, FrameRateLimit::Fps25}, {30, FrameRateLimit::Fps30},
      {60, FrameRateLimit::Fps60}, {0, FrameRateLimit::Off},    {23, FrameRateLimit::Off},
      {50, FrameRateLimit::Off},   {120, FrameRateLimit::Off},  {280, FrameRateLimit::Off}};
  for (const auto& c : cases) EXPECT_EQ(presentation::from_fps(c.fps), c.want) << c.fps;
  EXPECT_EQ(presentation::fps(FrameRateLimit::Fps30), 30);
  EXPECT_EQ(presentation::debug_name(FrameRateLimit::Fps60), "Fps60");
  const auto limits = presentation::frame_rate_limits();
  // The size is asserted first because the lines below index the list. Its order matters as well:
  // Off comes first and 30 fps sits at index 3.
  ASSERT_EQ(limits.size(), 5u);
  EXPECT_EQ(limits[0].second, "Off");
  EXPECT_EQ(limits[3].first, FrameRateLimit::Fps30);
  EXPECT_EQ(limits[3].second, "30 fps");
}

TEST(PresentationOptions, EqualityComparesEveryField) {
  using presentation::PresentationOptions;
  const PresentationOptions base;
  PresentationOptions slide = base;
  // One nanosecond is the smallest possible change, so a comparison in coarser units would miss
  // it.
  slide.autoplay.slide += std::chrono::nanoseconds(1);
  PresentationOptions display = base;
  // A default-made entity here and a zero duration below must still differ from the untouched
  // options, so neither may be treated as "not set".
  display.audience_display = ecs::Entity{};
  PresentationOptions timer = base;
  timer.presenter_duration = std::chrono::nanoseconds(0);
  PresentationOptions rate = base;
  rate.frame_rate = presentation::FrameRateLimit::Fps24;
  // Each copy differs from the base in one field, so a field left out of the comparison fails on
  // its own. A new field is covered only once a copy changing it joins this list.
  for (const auto* other : {&slide, &display, &timer, &rate}) EXPECT_NE(base, *other) << *other;
  EXPECT_EQ(base, PresentationOptions{});
}

}  // namespace
