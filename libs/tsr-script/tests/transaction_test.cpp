// The transaction of one script call: writes, bounds, ids, reads and commit.
#include "tsr_script/transaction.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "tsr_model/props.hpp"

namespace {

using namespace tsr_script;
using namespace tsr_script::transaction;
using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerKind;
using deck_model::Transform2d;
using overlay::Field;
using overlay::PoseField;

// Exercises Transaction, which gathers the writes of one script call and merges them into an
// Overlay on commit. The fixture builds a slide view with two known elements; tests push
// operations, read them back through the transaction and, in some cases, commit and inspect the
// overlay. Reads combine the committed overlay with the call's own writes, so the order of pushes
// and reads matters. Ids and random numbers derive from the script key and a counter, which is why
// two transactions made the same way must agree.
const ScriptKey kKey(ScriptKey::Owner::Slide, 5, 77);
constexpr std::uint64_t kSlide = 5;

Layer text(const char* words) {
  return Layer::new_("text",
                     LayerKind::text(deck_model::TextBlock::plain(words, deck_model::TextStyle{})),
                     Transform2d::rect(0, 0, 100, 50));
}
Layer solid() {
  return Layer::new_("solid", LayerKind::solid(Color::rgba(1, 0, 0, 1)),
                     Transform2d::rect(0, 0, 10, 10));
}

// A slide with element 1 (two text layers, the second empty) and element 2
// (one solid layer).
struct Fixture {
  // Kept as members so that the layer ids used in the slide and in the element maps are the same
  // ones for each view the fixture builds.
  Layer t1 = text("Hello"), t2 = text(""), block = solid();
  SlideView view(overlay::SlideOverlay committed = {}) const {
    deck_model::Slide slide = deck_model::Slide::new_("s");
    slide.layers = {t1, t2, block};
    tsr_deck::SlideMap map;
    tsr_deck::ElementMap e1;
    e1.id = 1;
    e1.frame = Transform2d::rect(0, 0, 100, 50);
    // Both text layers share one part, so element 1 counts as a single part with two layers.
    e1.parts.push_back({{t1.id, t2.id}, 0, e1.frame, false});
    tsr_deck::ElementMap e2;
    e2.id = 2;
    e2.frame = Transform2d::rect(0, 0, 10, 10);
    e2.parts.push_back({{block.id}, 0, e2.frame, false});
    map.elements = {e1, e2};
    return SlideView(kSlide, 0, "Title", slide, map, std::move(committed));
  }
  // The overlay passed in is what the view treats as already committed. It is not linked to any
  // Overlay object, so a test that commits must supply a matching one itself where that matters.
  Transaction call(bool frame = false, overlay::SlideOverlay committed = {}) const {
    std::vector<SlideView> views;
    views.push_back(view(std::move(committed)));
    return Transaction(kKey, frame, kSlide, std::move(views));
  }
};

// A write is identified by its element and field. Two calls with the same element replace one
// another whatever x is, and the cap test relies on this.
Op set_x(std::uint64_t element, float x) {
  return Op{Op::Set{Target::element(element), Field::pose(PoseField::X), OpValue::number(x)}};
}

TEST(Transaction, WritesNeedAView) {
  Fixture f;
  auto tx = f.call();
  // Writes to an unknown slide fail with a message, while the reads at the end of this test just
  // answer empty or false.
  EXPECT_EQ(tx.push(99, set_x(1, 3)).error(), "slide 99 is not available to this script");
  EXPECT_TRUE(tx.written().empty());
  EXPECT_EQ(tx.add_element(99, {}, {solid()}, std::nullopt).error(),
            "slide 99 is not available to this script");
  // The slide is checked before an id is drawn, unlike the layer limit, where a refused add still
  // uses one.
  EXPECT_EQ(tx.counter, 0U) << "no id taken";
  EXPECT_TRUE(tx.elements(99).empty());
  EXPECT_FALSE(tx.shown(99));
}

TEST(Transaction, OwnedLayerLimit) {
  Fixture f;
  auto tx = f.call();
  // 1999 single layers and a group of one: exactly 2000.
  for (int i = 0; i < 1998; ++i)
    ASSERT_TRUE(tx.add_element(kSlide, {}, {solid()}, std::nullopt)) << i;
  // The group counts as two layers, itself and its child. With the 1998 layers from the loop that
  // makes 2000, reached with 1999 adds and as many ids.
  Layer group = Layer::new_("g", LayerKind::group({solid()}), {});
  ASSERT_TRUE(tx.add_element(kSlide, {}, {group}, std::nullopt));
  EXPECT_EQ(tx.counter, 1999U);
  const auto failed = tx.add_element(kSlide, {}, {solid()}, std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "too many script-owned layers on the slide (at most 2000)");
  // The id is drawn before the limit is checked, so the counter moves on although nothing is
  // written.
  EXPECT_EQ(tx.counter, 2000U) << "the failed add still took an id";
  EXPECT_EQ(tx.written().size(), 1999U);
}

TEST(Transaction, WriteCap) {
  Fixture f;
  overlay::SlideOverlay committed;
  // Ids from 1000 up do not overlap with those pushed below, so each push is a new write: 4000
  // committed and 96 of this call fill the 4096.
  for (int i = 0; i < 4000; ++i) committed.ops.push_back(set_x(1000 + i, 1));
  auto tx = f.call(false, committed);
  for (int i = 0; i < 96; ++i) ASSERT_TRUE(tx.push(kSlide, set_x(10 + i, 1))) << i;
  const auto failed = tx.push(kSlide, set_x(500, 1));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "too many script writes on the slide (at most 4096)");
  EXPECT_EQ(tx.written().size(), 96U) << "the refused write changed nothing";
  // Element 10 already has an x from this call, so the count stays at 4096 and the write is let
  // through even at the cap.
  EXPECT_TRUE(tx.push(kSlide, set_x(10, 2))) << "a write that replaces one adds nothing";
  EXPECT_FALSE(tx.add_element(kSlide, {}, {solid()}, std::nullopt));
  // The overlay gets the same committed writes the view was built with. Committing adds the call's
  // 96, and the replaced write is counted once, which gives 4096.
  overlay::Overlay overlay;
  overlay.slide_mut(kSlide) = committed;
  tx.commit(overlay);
  EXPECT_EQ(overlay.op_count(), 4096U);
}

TEST(Transaction, StableIds) {
  Fixture f;
  auto a = f.call();
  auto b = f.call();
  const auto first = a.add_element(kSlide, {}, {solid(), solid()}, std::nullopt);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, *b.add_element(kSlide, {}, {solid(), solid()}, std::nullopt))
      << "the same in every run";
  // Layer ids are computed from the element's id and the layer's position, so they repeat from run
  // to run as well.
  const auto& added = a.written()[0].second->as<Op::AddElement>()->layers;
  EXPECT_EQ(added[0].id, Transaction::layer_id(*first, 0));
  EXPECT_EQ(added[1].id, Transaction::layer_id(*first, 1));
  const auto effect = a.alloc_effect_id();
  EXPECT_EQ(effect, b.alloc_effect_id());
  const auto next = a.add_element(kSlide, {}, {solid()}, std::nullopt);
  // The adds and the effect draw from one counter: the first add took 0, the effect 1, the second
  // add 2. Setting the counter to 2 in a new transaction gives the same id, so it depends on the
  // key and the counter, not on what was written before.
  auto c = f.call();
  c.counter = 2;
  EXPECT_EQ(*next, *c.add_element(kSlide, {}, {solid()}, std::nullopt))
      << "the effect id took counter value 1";
  EXPECT_EQ(Transaction::seed(kKey, 0), f.call().random_state);
}

TEST(Transaction, RandomNumbers) {
  Fixture f;
  auto a = f.call();
  auto b = f.call();
  float top = 0;
  // Both transactions start from the same seed and step together, so equality must hold at each
  // draw, not just at the first.
  for (int i = 0; i < 20000; ++i) {
    const float x = a.random();
    ASSERT_EQ(x, b.random());
    ASSERT_GE(x, 0.0F);
    top = std::max(top, x);
  }
  EXPECT_LT(top, 1.0F);
  // Unsigned arithmetic wraps, so this is the value that reaches 0 when the constant is added. It
  // pins the lowest result, exactly 0, which the range allows while 1 stays excluded.
  a.random_state = ~0ULL - 0x9E3779B97F4A7C15ULL + 1;  // the next state is 0
  EXPECT_EQ(a.random(), 0.0F);
}

TEST(Transaction, Spawns) {
  Fixture f;
  auto tx = f.call();
  for (int i = 0; i < 256; ++i) {
    const auto id = tx.alloc_spawn_id();
    ASSERT_TRUE(id) << i;
    EXPECT_EQ(*id, api::scene::kSpawnedBase + static_cast<std::uint64_t>(i));
    // Allocating an id and recording the spawn are separate steps. The write applies the operation
    // to the snapshot and puts it on the list, so each id is followed by its write before the next
    // is asked for.
    tx.scene_write({api::scene::SceneOp::SpawnMesh{*id, {}, {1, 1, 1}, "m", {}, {}}});
  }
  EXPECT_EQ(tx.scene.spawned, 256U);
  EXPECT_EQ(tx.alloc_spawn_id().error(),
            "too many spawned meshes and lights (at most 256 per presentation)");
  EXPECT_EQ(tx.scene_ops.size(), 256U);
}

TEST(Transaction, LogKeepsTheFirstLines) {
  Fixture f;
  auto tx = f.call();
  for (int i = 0; i < 250; ++i) tx.log("line " + std::to_string(i));
  ASSERT_EQ(tx.log_lines.size(), 200U);
  EXPECT_EQ(tx.log_lines.back(), "line 199");
}

TEST(Transaction, CommitKeepsPersistentAndReplacesFrameWrites) {
  Fixture f;
  overlay::Overlay overlay;
  auto run = f.call(false);
  // An ordinary run's write lands in the slide's lasting operations.
  ASSERT_TRUE(run.push(kSlide, set_x(1, 10)));
  run.commit(overlay);
  auto frame = f.call(true);
  ASSERT_TRUE(frame.push(kSlide, set_x(2, 20)));
  // A frame call can write both ways. Its plain push goes to the frame list under the script's
  // key, while push_persistent joins the lasting operations, where x = 30 takes the place of the
  // earlier 10 on element 1.
  ASSERT_TRUE(frame.push_persistent(kSlide, set_x(1, 30)));
  frame.commit(overlay);
  ASSERT_NE(overlay.get(kSlide), nullptr);
  EXPECT_EQ(overlay.get(kSlide)->ops, OpList{set_x(1, 30)});
  EXPECT_EQ(overlay.get(kSlide)->frames.at(kKey), OpList{set_x(2, 20)});
  // A run that writes nothing leaves the frame writes; a frame call clears them.
  auto quiet_run = f.call(false, *overlay.get(kSlide));
  quiet_run.commit(overlay);
  EXPECT_TRUE(overlay.get(kSlide)->frames.contains(kKey));
  // Same overlay and just as empty as the run before it, but a frame call replaces the frame
  // writes of its key, and replacing them with nothing removes the entry.
  auto quiet_frame = f.call(true, *overlay.get(kSlide));
  quiet_frame.commit(overlay);
  EXPECT_FALSE(overlay.get(kSlide)->frames.contains(kKey));

  // With nothing left the slide leaves the overlay.
  overlay::Overlay only_frames;
  auto f1 = f.call(true);
  ASSERT_TRUE(f1.push(kSlide, set_x(2, 1)));
  f1.commit(only_frames);
  EXPECT_EQ(only_frames.size(), 1U);
  // The second frame writes nothing, so the first one's write is cleared, and the slide had no
  // lasting operations to keep it in the overlay.
  auto f2 = f.call(true);
  f2.commit(only_frames);
  EXPECT_TRUE(only_frames.empty());
}

TEST(Transaction, ReadsSeeTheCallsOwnWrites) {
  Fixture f;
  auto tx = f.call();
  EXPECT_EQ(tx.text_of(kSlide, Target::element(1)), "Hello")
      << "the empty second layer adds no line break";
  // No text at all is nullopt, which differs from an empty string: element 2 has just a solid
  // layer.
  EXPECT_EQ(tx.text_of(kSlide, Target::element(2)), std::nullopt);
  EXPECT_EQ(tx.find(kSlide, "ell"), 1U);
  EXPECT_EQ(tx.color_of(kSlide, Target::element(2), Paint::Fill), Color::rgba(1, 0, 0, 1));
  EXPECT_EQ(tx.kind_of(kSlide, 2), "solid");
  // A kind noted in the view takes precedence over the one worked out from the layers.
  tx.views[0].kinds[2] = "shape";
  EXPECT_EQ(tx.kind_of(kSlide, 2), "shape");
  EXPECT_EQ(tx.z_of(kSlide, 1), 1U);
  EXPECT_TRUE(tx.views[0].has_shown()) << "reads build the shown slide";

  // Dropping the cached slide here is what lets the next read see Bye; a cache kept across a push
  // would still answer Hello.
  ASSERT_TRUE(tx.push(kSlide, Op{Op::SetText{Target::element(1), "Bye"}}));
  EXPECT_FALSE(tx.views[0].has_shown()) << "a write empties the cache";
  EXPECT_EQ(tx.text_of(kSlide, Target::element(1)), "Bye");
  ASSERT_TRUE(tx.push(kSlide, Op{Op::SetVisible{Target::element(2), false}}));
  EXPECT_FALSE(tx.visible(kSlide, Target::element(2)));
  EXPECT_FALSE(tx.visible_now(kSlide, Target::element(2)));
  EXPECT_TRUE(tx.visible_now(kSlide, Target::element(1)));
  ASSERT_TRUE(tx.push(kSlide, set_x(1, 400)));
  EXPECT_EQ(tx.element_pose(kSlide, Target::element(1))->x, 400);

  const auto id =
      tx.add_element(kSlide, Transform2d::rect(0, 0, 10, 10), {text("added")}, std::nullopt);
  ASSERT_TRUE(id);
  // Elements added by the call come after those of the document.
  EXPECT_EQ(tx.elements(kSlide), (std::vector<std::uint64_t>{1, 2, *id}));
  EXPECT_TRUE(tx.is_owned(kSlide, *id));
  EXPECT_FALSE(tx.is_owned(kSlide, 1));
  EXPECT_EQ(tx.parts_of(kSlide, *id), 1U);
  EXPECT_EQ(tx.parts_of(kSlide, 1), 1U);
  EXPECT_EQ(tx.parts_of(kSlide, 3), 0U);
  EXPECT_EQ(tx.text_of(kSlide, Target::element(*id)), "added");

  // The copy takes the element as it now stands, with this call's text, so it reads Bye and not
  // Hello.
  const auto copy = tx.clone_element(kSlide, 1);
  ASSERT_TRUE(copy);
  EXPECT_EQ(tx.text_of(kSlide, Target::element(*copy)), "Bye");
  EXPECT_EQ(tx.clone_element(kSlide, 9).error(), "there is no element 9 on the slide");
}

TEST(Transaction, Properties) {
  Fixture f;
  // Stands in for the properties stored with the document. The transaction reads from it where the
  // call has written nothing, and the call's own write hides it.
  auto store = std::make_shared<tsr_model::props::Props>();
  store->set(tsr_model::props::Target::element(1), "blend",
             tsr_model::props::PropValue::text("screen"));
  auto tx = f.call();
  tx.props = store;
  EXPECT_EQ(tx.prop(kSlide, 1, "blend"), tsr_model::props::PropValue::text("screen"))
      << "the document's value";
  ASSERT_TRUE(tx.set_prop(kSlide, 1, "blend", OpValue::text("multiply")));
  EXPECT_EQ(tx.prop(kSlide, 1, "blend"), tsr_model::props::PropValue::text("multiply"))
      << "the call's own write";
  const auto id = tx.add_element(kSlide, {}, {solid()}, std::nullopt);
  // Script-added elements have no properties in the document, so set_prop refuses them with a
  // message of their own, different from the one for an id that does not exist.
  EXPECT_EQ(tx.set_prop(kSlide, *id, "blend", OpValue::text("x")).error(),
            "set_prop works on the document's elements; element " + std::to_string(*id) +
                " was added by a script");
  EXPECT_EQ(tx.set_prop(kSlide, 8, "blend", OpValue::text("x")).error(),
            "there is no element 8 on slide 5");
  EXPECT_EQ(tx.set_prop(kSlide, std::nullopt, "transition.duration", OpValue::number(1)).error(),
            "'transition.duration' takes effect between slides, which scripts do not change (prop "
            "reads it; to move "
            "on, use ctx.advance() or ctx.go_to(n))");
  // Compares the first 36 characters, which end in the middle of the word element, so the test
  // does not depend on the rest of the message.
  EXPECT_EQ(tx.set_prop(kSlide, 1, "blund", OpValue::number(1)).error().substr(0, 36),
            "'blund' is not a property of an elem");
  EXPECT_EQ(tx.set_prop(99, std::nullopt, "notes", OpValue::text("n")).error(),
            "slide 99 is not available to this script");
  // Without a property store the read answers nullopt and does not fail.
  auto bare = f.call();
  EXPECT_EQ(bare.prop(kSlide, 1, "blend"), std::nullopt) << "no document";
}

}  // namespace
