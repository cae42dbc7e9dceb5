// The script world and its checkpoints.
#include "tsr_script/world.hpp"

#include <gtest/gtest.h>

namespace {

using namespace tsr_script;
using namespace tsr_script::world;
using overlay::Field;
using overlay::Op;
using overlay::OpValue;
using overlay::PoseField;
using overlay::Target;

const ScriptKey kKey(ScriptKey::Owner::Slide, 1, 2);

// A world whose state records where it was taken.
ScriptWorld marked(std::uint64_t cue, std::uint64_t step) {
  ScriptWorld w;
  // The stored number encodes the position as cue * 10 + step, so cue 2, step 1 reads back as 21.
  // Steps must stay below 10 for two positions never to collide.
  w.state[kKey]["at"] = rhai::Dynamic(static_cast<rhai::INT>(cue * 10 + step));
  w.overlay.slide_mut(1).ops.push_back(Op{Op::Set{Target::element(1), Field::pose(PoseField::X),
                                                  OpValue::number(static_cast<float>(cue))}});
  return w;
}

rhai::INT at(const ScriptWorld& w) { return w.state.at(kKey).at("at").as_int(); }

TEST(Checkpoints, RestoreWithoutCheckpointsEmptiesTheWorld) {
  Checkpoints c;
  ScriptWorld w = marked(1, 1);
  w.running.push_back(Running{events::Event(), std::nullopt, kKey, 1, 0});
  EXPECT_TRUE(w.busy(0));
  // With no checkpoints at all the restore still succeeds: it returns mark 0 and clears the
  // overlay, the state and the running list. This differs from the "all earlier" case below, where
  // checkpoints exist but none qualifies.
  EXPECT_EQ(c.restore_to(1, 0, w, 5), 0U);
  EXPECT_TRUE(w.overlay.empty());
  EXPECT_TRUE(w.state.empty());
  EXPECT_TRUE(w.running.empty());
  EXPECT_FALSE(w.busy(0)) << "the empty world is not busy";
}

TEST(Checkpoints, RestoreFindsTheFirstAtOrAfter) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> taken;
    std::pair<std::uint64_t, std::uint64_t> to;
    std::optional<rhai::INT> restored;  // none: nothing restored
    // The checkpoint that was used and those after it are dropped. In "exact", (2, 1) is the
    // second of four, so just (2, 0) is left; when nothing is found, both stay.
    std::size_t left;
  };
  const Case cases[] = {
      {"exact", {{2, 0}, {2, 1}, {2, 2}, {3, 0}}, {2, 1}, 21, 1},
      {"the next one", {{2, 0}, {3, 0}}, {2, 1}, 30, 1},
      {"all earlier", {{2, 0}, {2, 1}}, {3, 0}, std::nullopt, 2},
  };
  for (const auto& c : cases) {
    Checkpoints cps;
    for (std::size_t i = 0; i < c.taken.size(); ++i)
      cps.push(c.taken[i].first, c.taken[i].second, marked(c.taken[i].first, c.taken[i].second),
               100 + i, 1.0);
    // Position (9, 9) gives 99, which no case takes as a checkpoint. Reading 99 afterwards
    // therefore proves the world was left untouched.
    ScriptWorld w = marked(9, 9);
    const auto mark = cps.restore_to(c.to.first, c.to.second, w, 1.0);
    EXPECT_EQ(mark.has_value(), c.restored.has_value()) << c.name;
    EXPECT_EQ(at(w), c.restored.value_or(99)) << c.name;
    EXPECT_EQ(cps.len(), c.left) << c.name;
  }
  Checkpoints cps;
  cps.push(2, 0, marked(2, 0), 7, 0);
  cps.push(2, 1, marked(2, 1), 8, 0);
  ScriptWorld w;
  EXPECT_EQ(cps.restore_to(2, 1, w, 0), 8U) << "the checkpoint's scene mark";
  EXPECT_EQ(cps.list()[0].cue, 2U);
  EXPECT_EQ(cps.list()[0].step, 0U);
}

TEST(Checkpoints, TimeResumesWhereItWas) {
  ScriptWorld w;
  // The tween runs from 0 to 10 over 2 seconds starting at 0.0, so at time 1.0 its value is 5.
  w.overlay.slide_mut(1).ops.push_back(Op{Op::Tween{
      Target::element(1), Field::pose(PoseField::X), OpValue::number(0), OpValue::number(10), 0.0,
      2.0F, tsr_model::anim::Easing::of(tsr_model::anim::Easing::Kind::Linear)}});
  w.running.push_back(Running{events::Event(), std::nullopt, kKey, 1, 0.5});
  w.delayed.push_back(Delayed{events::Event(), std::nullopt, kKey, 1, 3.0, nullptr});
  Checkpoints cps;
  cps.push(0, 1, w, 0, 1.0);  // taken half way through the tween
  ScriptWorld now = w;
  // Taken at 1.0 and restored at 61.0, the stored times move by 60: the start 0.5 becomes 60.5 and
  // the due time 3.0 becomes 63.0.
  ASSERT_TRUE(cps.restore_to(0, 1, now, 61.0));
  const auto value = overlay::written(now.overlay.get(1)->ops[0], 61.0)->value;
  EXPECT_EQ(value, OpValue::number(5)) << "still half way";
  EXPECT_DOUBLE_EQ(now.running[0].start, 60.5);
  EXPECT_DOUBLE_EQ(now.delayed[0].due, 63.0);
  EXPECT_TRUE(now.busy(61.0));
}

TEST(Checkpoints, CopiesShareUnchangedSlides) {
  ScriptWorld w = marked(1, 0);
  w.overlay.slide_mut(2).ops = w.overlay.get(1)->ops;
  Checkpoints cps;
  cps.push(1, 0, w, 0, 0);
  // Changing slide 2 after the push must separate it from the checkpoint, which keeps its one op,
  // while the untouched slide 1 remains shared.
  w.overlay.slide_mut(2).ops.clear();
  EXPECT_TRUE(cps.list()[0].world.overlay.shares(w.overlay, 1));
  EXPECT_FALSE(cps.list()[0].world.overlay.shares(w.overlay, 2));
  EXPECT_EQ(cps.list()[0].world.overlay.get(2)->ops.size(), 1U);
  cps.reset(w);
  EXPECT_EQ(cps.len(), 0U);
  EXPECT_TRUE(w.overlay.empty());
}

}  // namespace
