// The vocabulary of script writes: replacement, values at a time, texts,
// and the per-slide and presentation stores.
#include "tsr_script/overlay.hpp"

#include <gtest/gtest.h>

#include "deck_model/layer.hpp"

namespace {

using namespace tsr_script::overlay;
using deck_model::Color;

// Writes one pose field as a plain number, the shortest way to get an op with a chosen target and
// aspect.
Op set(Target t, PoseField f, float v) {
  return Op{Op::Set{t, Field::pose(f), OpValue::number(v)}};
}
// The easing is linear, so expected values follow from the elapsed share of the duration alone.
// Start and duration are in seconds.
Op tween(Target t, PoseField f, float from, float to, double start, float duration) {
  return Op{Op::Tween{t, Field::pose(f), OpValue::number(from), OpValue::number(to), start,
                      duration,
                      tsr_model::anim::Easing::of(tsr_model::anim::Easing::Kind::Linear)}};
}
// The two keys differ only in their last number, so kA sorts before kB; the tests of frame lists
// rely on that order.
const ScriptKey kA(ScriptKey::Owner::Slide, 1, 10);
const ScriptKey kB(ScriptKey::Owner::Slide, 1, 20);

// Each case pushes its ops one by one and compares the whole list, because push decides both what
// survives and where it stands.
TEST(Overlay, PushReplacesTheSameAspectOnly) {
  const auto e = Target::element(7);
  struct Case {
    const char* name;
    std::vector<Op> pushed;
    std::vector<Op> want;
  };
  const auto effect = deck_model::EffectInstance("gaussian_blur");
  const Op text1{Op::SetText{e, "a"}}, text2{Op::SetText{e, "b"}};
  const Op fill{Op::SetPaint{e, Paint::Fill, Color::rgba(1, 0, 0, 1)}};
  const Op color{Op::SetPaint{e, Paint::Color, Color::rgba(0, 1, 0, 1)}};
  const Op fill2{Op::SetPaint{e, Paint::Fill, Color::rgba(0, 0, 1, 1)}};
  const Op remove{Op::Remove{e}}, shown{Op::SetVisible{e, true}};
  // The flag set to true means to the back. Both directions are one aspect, so the later one
  // replaces the other.
  const Op front{Op::Reorder{e, false}}, back{Op::Reorder{e, true}};
  const Op bg1{Op::SetBackground{Color::rgba(0, 0, 0, 1)}},
      bg2{Op::SetBackground{Color::rgba(1, 1, 1, 1)}};
  const Op add{Op::AddEffect{e, effect}};
  // The first argument is the element's id, and nullopt stands for the slide. Prop1 and prop2
  // therefore collide, while slide_prop has the same key but stays.
  const Op prop1{Op::SetProp{7, "blend", OpValue::text("multiply")}};
  const Op prop2{Op::SetProp{7, "blend", OpValue::text("screen")}};
  const Op slide_prop{Op::SetProp{std::nullopt, "blend", OpValue::text("screen")}};
  // A new write drops the earlier one for the same target and aspect and goes to the end, not into
  // the old place: x 1, y 2, x 3 leaves y 2, x 3. Set and tween of one field count as the same
  // aspect; an element and its part do not. Added effects pile up, since adding the same one twice
  // is meaningful.
  const Case cases[] = {
      {"x 10 then x 20",
       {set(e, PoseField::X, 10), set(e, PoseField::X, 20)},
       {set(e, PoseField::X, 20)}},
      {"x then y stay",
       {set(e, PoseField::X, 10), set(e, PoseField::Y, 20)},
       {set(e, PoseField::X, 10), set(e, PoseField::Y, 20)}},
      {"the replaced write leaves the middle",
       {set(e, PoseField::X, 1), set(e, PoseField::Y, 2), set(e, PoseField::X, 3)},
       {set(e, PoseField::Y, 2), set(e, PoseField::X, 3)}},
      {"tween then set",
       {tween(e, PoseField::Opacity, 0, 1, 0, 2), set(e, PoseField::Opacity, 0.5F)},
       {set(e, PoseField::Opacity, 0.5F)}},
      {"set then tween",
       {set(e, PoseField::Opacity, 0.5F), tween(e, PoseField::Opacity, 0, 1, 0, 2)},
       {tween(e, PoseField::Opacity, 0, 1, 0, 2)}},
      {"element and its part differ",
       {set(e, PoseField::X, 1), set(Target::part(7, 0), PoseField::X, 2)},
       {set(e, PoseField::X, 1), set(Target::part(7, 0), PoseField::X, 2)}},
      {"two added effects stay", {add, add}, {add, add}},
      {"texts", {text1, text2}, {text2}},
      {"paint slots", {fill, color, fill2}, {color, fill2}},
      {"remove and visible both stay", {remove, shown}, {remove, shown}},
      {"reorder either side", {front, back}, {back}},
      {"any background", {bg1, bg2}, {bg2}},
      {"property by element and key", {prop1, slide_prop, prop2}, {slide_prop, prop2}},
  };
  for (const auto& c : cases) {
    OpList list;
    for (const auto& op : c.pushed) push(list, op);
    EXPECT_EQ(list, c.want) << c.name;
  }
}

TEST(Overlay, ValuesAtATime) {
  const auto e = Target::element(1);
  // With no duration the tween is over at its own start: it is not moving at 5.0 and already gives
  // the end value, with no division by zero on the way.
  const Op zero = tween(e, PoseField::X, 0, 10, 5.0, 0);
  EXPECT_FALSE(zero.moving(5.0));
  EXPECT_EQ(written(zero, 5.0)->value, OpValue::number(10));

  // It runs from 2 s to 6 s. At 4 s half the time has passed, which gives 5 of 10, and at 6 s
  // exactly it no longer counts as moving.
  const Op half = tween(e, PoseField::X, 0, 10, 2.0, 4);
  EXPECT_TRUE(half.moving(4.0));
  EXPECT_EQ(written(half, 4.0)->value, OpValue::number(5));
  EXPECT_EQ(written(half, 0.0)->value, OpValue::number(0)) << "before the start";
  EXPECT_EQ(written(half, 100.0)->value, OpValue::number(10)) << "after the end";
  EXPECT_FALSE(half.moving(6.0));

  // Texts have no value in between, so the first one holds for the whole duration and the second
  // takes over exactly at the end, 2.0.
  const Op texts{Op::Tween{e, Field::layer(LayerField::Blend), OpValue::text("a"),
                           OpValue::text("b"), 0, 2,
                           tsr_model::anim::Easing::of(tsr_model::anim::Easing::Kind::Linear)}};
  EXPECT_EQ(written(texts, 1.999)->value, OpValue::text("a"));
  EXPECT_EQ(written(texts, 2.0)->value, OpValue::text("b"));
  // A text write has no field value to report, so the result is empty, whatever the time.
  EXPECT_FALSE(written(Op{Op::SetText{e, "x"}}, 0));
}

TEST(Overlay, Lerp) {
  struct Case {
    const char* name;
    OpValue a, b;
    float t;
    OpValue want;
  };
  // A number paired with a vector is spread over both axes: 2 becomes (2, 2), and halfway to (4,
  // 6) lies (3, 4). Other mixed kinds, and bools, keep the first value until t reaches 1. Colours
  // blend per channel, alpha included.
  const Case cases[] = {
      {"numbers", OpValue::number(2), OpValue::number(4), 0.5F, OpValue::number(3)},
      {"number and vector", OpValue::number(2), OpValue::vec2(4, 6), 0.5F, OpValue::vec2(3, 4)},
      {"vector and number", OpValue::vec2(4, 6), OpValue::number(2), 0.5F, OpValue::vec2(3, 4)},
      {"colours", OpValue::color(Color::rgba(0, 0, 0, 0)),
       OpValue::color(Color::rgba(1, 0.5F, 0, 1)), 0.5F,
       OpValue::color(Color::rgba(0.5F, 0.25F, 0, 0.5F))},
      {"colour and number jump", OpValue::color(Color::rgba(0, 0, 0, 0)), OpValue::number(1), 0.5F,
       OpValue::color(Color::rgba(0, 0, 0, 0))},
      {"bools at the end", OpValue::boolean(false), OpValue::boolean(true), 1.0F,
       OpValue::boolean(true)},
      {"bools before the end", OpValue::boolean(false), OpValue::boolean(true), 0.99F,
       OpValue::boolean(false)},
  };
  for (const auto& c : cases) EXPECT_EQ(OpValue::lerp(c.a, c.b, c.t), c.want) << c.name;
}

TEST(Overlay, TextsAndNames) {
  struct Case {
    std::string got, want;
  };
  // A group holding two layers, which counts as three in the added element's text, because the
  // group itself is one of them.
  const auto group = deck_model::Layer::new_(
      "g",
      deck_model::LayerKind::group(
          {deck_model::Layer::new_("a", deck_model::LayerKind::adjustment(), {}),
           deck_model::Layer::new_("b", deck_model::LayerKind::adjustment(), {})}),
      {});
  const auto layer = deck_model::LayerId::from_u128(
      (deck_model::u128{0x0123456789abcdefULL} << 64) | 0x0011223344556677ULL);
  // Colour channels are clamped and then rounded to a byte: 0.5 becomes 80, 2 becomes ff and -1
  // becomes 00. Alpha is written only when below 1, so 1.5 clamps to 1 and is left out. Numbers
  // keep at most three decimals without trailing zeros, so 0.0005 reads 0.001 and 2.0004 reads 2.
  // A deck key drops its owner id, so 99 does not show.
  const Case cases[] = {
      {hex(Color::rgba(1, 0.5F, 0, 1)), "#ff8000"},
      {hex(Color::rgba(1, 0.5F, 0, 0.5F)), "#ff800080"},
      {hex(Color::rgba(2, -1, 0, 1.5F)), "#ff0000"},
      {OpValue::number(0.12345F).display(), "0.123"},
      {OpValue::number(-2.5F).display(), "-2.5"},
      {OpValue::number(1000000).display(), "1000000"},
      {OpValue::vec2(1, 0.0005F).display(), "(1, 0.001)"},
      {OpValue::text("a\"b\n").display(), "\"a\\\"b\\n\""},
      {OpValue::blend(deck_model::BlendMode::SoftLight).display(), "soft-light"},
      {ScriptKey().display(), "deck:0"},
      {ScriptKey(ScriptKey::Owner::Deck, 99, 3).display(), "deck:3"},
      {ScriptKey(ScriptKey::Owner::Element, 5, 6).display(), "element:5:6"},
      {set(Target::part(4, 2), PoseField::Y, 1.5F).display(), "element 4 part 2: y 1.5"},
      {tween(Target::element(4), PoseField::X, 0, 10, 0, 0.25F).display(),
       "element 4: x 0 → 10 over 0.25s"},
      {Op{Op::Remove{Target::layer(layer)}}.display(), "layer " + layer.display() + ": removed"},
      {Op{Op::Reorder{Target::element(1), true}}.display(), "element 1: to the back"},
      {Op{Op::SetBackground{Color::rgba(0, 0, 0, 1)}}.display(), "slide: background #000000"},
      {Op{Op::SetProp{std::nullopt, "notes", OpValue::text("hi")}}.display(),
       "slide: notes = \"hi\""},
      {Op{Op::SetProp{3, "blend", OpValue::boolean(true)}}.display(), "element 3: blend = true"},
      {Op{Op::SetEffectParam{Target::element(1), "glow", "radius",
                             deck_model::ParamValue::number(2.0004F)}}
           .display(),
       "element 1: effect glow radius 2"},
      {Op{Op::AddElement{9, {}, {group}, std::nullopt}}.display(), "added element 9 (3 layers)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

  // Blank and unknown names give no value instead of a default mode.
  EXPECT_EQ(parse_blend("  "), std::nullopt);
  EXPECT_EQ(parse_blend(""), std::nullopt);
  EXPECT_EQ(parse_blend("multiply"), deck_model::BlendMode::Multiply);
  EXPECT_EQ(parse_blend("sparkle"), std::nullopt);
  EXPECT_EQ(parse_pose_field("x"), PoseField::X);
  // Field names have to match exactly: neither case nor a leading space is forgiven.
  EXPECT_EQ(parse_pose_field("X"), std::nullopt);
  EXPECT_EQ(parse_pose_field(" x"), std::nullopt);
  EXPECT_EQ(parse_pose_field("opacity"), PoseField::Opacity);
  EXPECT_LT(kA, kB);
  // The owner kind outweighs the numbers: a deck key with 50 still sorts before a slide key with
  // 1. This order also decides whose frame writes are read last.
  EXPECT_LT(ScriptKey(ScriptKey::Owner::Deck, 0, 50), ScriptKey(ScriptKey::Owner::Slide, 0, 1))
      << "kind first";
}

TEST(Overlay, SlideStores) {
  SlideOverlay s;
  EXPECT_TRUE(s.is_empty());
  // Indexing alone inserts an empty list under the key. Such an entry must not make the slide
  // count as written.
  s.frames[kA];
  s.frames[kB];
  EXPECT_TRUE(s.is_empty()) << "only empty frame lists";
  EXPECT_EQ(s.op_count(), 0U);
  s.ops.push_back(set(Target::element(1), PoseField::X, 1));
  // The tween runs from 0 to 1 s, so the store is moving at 0.5 and at rest at 1.0. The op count
  // adds the plain ops and those in the frame lists.
  s.frames[kA].push_back(tween(Target::element(1), PoseField::Y, 0, 1, 0, 1));
  EXPECT_FALSE(s.is_empty());
  EXPECT_EQ(s.op_count(), 2U);
  EXPECT_TRUE(s.moving(0.5));
  EXPECT_FALSE(s.moving(1.0));
  // The result points into the store itself, as the address checks show, so it must not outlive s.
  // The plain ops come first, then the frame lists by key, with kB's included although it is
  // empty.
  const auto lists = s.lists();
  ASSERT_EQ(lists.size(), 3U);
  EXPECT_EQ(lists[0], &s.ops);
  EXPECT_EQ(lists[1], &s.frames.at(kA));
  EXPECT_EQ(lists[2], &s.frames.at(kB));

  Overlay o;
  o.slide_mut(1) = s;
  // Slide 2 gets nothing but an empty frame list, so drop_empty removes it and only slide 1
  // remains.
  o.slide_mut(2).frames[kA];
  EXPECT_EQ(o.op_count(), 2U);
  o.drop_empty();
  EXPECT_EQ(o.slide_ids(), std::vector<std::uint64_t>{1});
  // The tween's start moves from 0 to 10, so it now runs from 10 to 11.
  o.shift_time(10);
  EXPECT_TRUE(o.moving(10.5));
  EXPECT_FALSE(o.moving(11.0)) << "the shifted tween ends at 11";
  // Clearing removes the key's entry altogether, not just its ops.
  o.clear_frame(kA);
  EXPECT_FALSE(o.get(1)->frames.contains(kA));
  // Reading a slide that was never written gives null and does not create it, unlike slide_mut, so
  // callers have to check the pointer.
  EXPECT_EQ(o.get(3), nullptr);
}

TEST(Overlay, CopiesShareUnchangedSlides) {
  Overlay o;
  o.slide_mut(1).ops.push_back(set(Target::element(1), PoseField::X, 1));
  o.slide_mut(2).ops.push_back(set(Target::element(2), PoseField::X, 2));
  // Copying the overlay copies no slide: both sides hold the same slide stores until one of them
  // asks for a slide through slide_mut.
  const Overlay copy = o;
  EXPECT_TRUE(copy.shares(o, 1));
  EXPECT_TRUE(copy.shares(o, 2));
  // Asking for slide 2 to write to it gives o its own store first, so the copy still has one op
  // there.
  o.slide_mut(2).ops.push_back(set(Target::element(2), PoseField::Y, 3));
  EXPECT_TRUE(copy.shares(o, 1)) << "slide 1 was not written";
  EXPECT_FALSE(copy.shares(o, 2));
  EXPECT_EQ(copy.get(2)->ops.size(), 1U) << "the copy keeps its own writes";
  EXPECT_NE(copy, o);
  // Undoing the write makes the contents equal again although slide 2 is still stored twice;
  // equality must not depend on sharing.
  o.slide_mut(2).ops.pop_back();
  EXPECT_EQ(copy, o) << "compared by value";
  // Moving time copies only slides that hold a tween.
  Overlay timed = o;
  timed.slide_mut(3).ops.push_back(tween(Target::element(3), PoseField::X, 0, 1, 0, 1));
  const Overlay before = timed;
  // Slide 3's tween has a start time to move, so that slide is detached from the earlier copy.
  // Slide 1 holds only a plain set, which has no time, and stays shared.
  timed.shift_time(5);
  EXPECT_TRUE(timed.shares(before, 1));
  EXPECT_FALSE(timed.shares(before, 3));
}

TEST(Overlay, FrameWritesOfTheGreaterKeyComeLast) {
  // Readers walk the lists in order and the later write wins.
  SlideOverlay s;
  s.ops.push_back(set(Target::element(1), PoseField::X, 1));
  // The greater key is inserted first on purpose: the order of reading has to come from the keys,
  // not from insertion.
  s.frames[kB].push_back(set(Target::element(1), PoseField::X, 3));
  s.frames[kA].push_back(set(Target::element(1), PoseField::X, 2));
  float last = 0;
  // The ops are visited as 1, 2, 3: plain ops, then kA, then kB. Overwriting last each time does
  // what a reader does, so 3 wins. All three values are numbers, which std::get<float> requires.
  all(s.lists(), [&](const Op& op) { last = std::get<float>(written(op, 0)->value.value); });
  EXPECT_EQ(last, 3.0F);
}

TEST(Overlay, OwnedElements) {
  const auto a = deck_model::Layer::new_("a", deck_model::LayerKind::adjustment(), {});
  const auto b = deck_model::Layer::new_("b", deck_model::LayerKind::adjustment(), {});
  OpList ops;
  push(ops, Op{Op::AddElement{1, deck_model::Transform2d::rect(0, 0, 10, 10), {a}, std::nullopt}});
  // The layers are given as b, a, the reverse of how they were made, so the check further down
  // shows that their order is kept.
  push(ops,
       Op{Op::AddElement{2, deck_model::Transform2d::rect(0, 0, 20, 20), {b, a}, std::nullopt}});
  OpList later;
  // The removal sits in a separate, later list, so the lists have to be read together and in order
  // to cancel the element added in the first one.
  push(later, Op{Op::Remove{Target::element(1)}});
  // An added element that is removed later moves from the owned ones to the removed ids, leaving
  // only element 2 owned.
  const auto set_of = owned({&ops, &later});
  EXPECT_EQ(set_of.removed, std::set<std::uint64_t>{1});
  ASSERT_EQ(set_of.owned.size(), 1U);
  EXPECT_EQ(set_of.owned[0].id, 2U);
  // This form lists only the elements that remain, each with the ids of its layers in drawing list
  // order.
  const auto listed = owned_elements({&ops, &later});
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0].layers, (std::vector{b.id, a.id}));
  // Only an op that adds an element brings layers with it, so the removal counts 0.
  EXPECT_EQ(ops[1].owned_layers(), 2U);
  EXPECT_EQ(later[0].owned_layers(), 0U);
}

}  // namespace
