// Property edits while the keyframe timeline is shown: keys at the
// playhead, new tracks, the question, and base values.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/keyframes/route.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/keyframes/edit.hpp"
#include "tsr_model/keyframes/store.hpp"

namespace {

using namespace tsr_document_session;
namespace route = tsr_document_session::keyframes::route;
namespace kf = tsr_model::keyframes;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// The id of the "---" block doubles as the key of the slide it opens; SetUp asserts this, so block
// ids and these constants must change together.
constexpr std::uint64_t kSlide = 13;    // the second slide's key
constexpr std::uint64_t kElement = 14;  // "C" on it
constexpr std::uint64_t kOther = 15;    // "D" on it

// Members are public because the setup lambdas in SingleEdits reach them through a plain Routing&,
// which protected access from the derived test class would not allow.
class Routing : public ::testing::Test {
 public:
  // Leaves a session on the second slide with the timeline shown, the playhead at frame 30 and no
  // tracks. SingleEdits also calls it once per case, so it must rebuild everything: emplace
  // discards the previous session with its keys and base values.
  void SetUp() override {
    using tsr_blocks::Block;
    using tsr_blocks::BlockKind;
    // The "---" paragraph splits the deck: "Title" is on slide index 0, while "C" and "D" are on
    // index 1, the slide made current below.
    const auto editor = tsr_blocks::Editor::create({Block(10, BlockKind::heading(1), "Title"),
                                                    Block(13, BlockKind::Paragraph, "---"),
                                                    Block(14, BlockKind::Paragraph, "C"),
                                                    Block(15, BlockKind::Paragraph, "D")});
    s.emplace(SessionState::create(tsr_model::props::Props{}).value());
    s->deck = tsr_model::deck::derive(editor.blocks());
    ASSERT_EQ(s->deck.slides.size(), 2u);
    s->current = 1;
    ASSERT_EQ(s->current_slide()->key, kSlide);
    s->keyframes.active = true;
    s->keyframes.frame = 30;
  }

  // A track for the element's property with one key at `frame`.
  void key(std::string_view prop, std::uint32_t frame, double value, std::uint64_t element = kElement) {
    // The frame is given explicitly instead of being taken from the playhead, so a setup can put a
    // key at 0 while the playhead stays at 30. A failed ASSERT here returns from this helper only;
    // the calling test goes on.
    auto resolved = route::resolve(*s, Target::element(element), prop);
    ASSERT_TRUE(resolved);
    ASSERT_EQ(route::write_key_at(*s, *resolved, std::nullopt, PropValue::number(value), frame), route::kKeyed);
  }
  std::optional<kf::Track> track(const Owner& owner, const kf::Address& address) const {
    auto stored = kf::track(s->props, owner, address);
    if (!stored) return std::nullopt;
    return stored->track;
  }
  // A missing track reads as an empty list, so comparing with {} also covers "no track was made".
  std::vector<std::uint32_t> frames(std::string_view prop, std::uint64_t element = kElement) const {
    const auto t = track(Owner::element(element), kf::Address::property(std::string(prop)));
    return t ? t->frames() : std::vector<std::uint32_t>{};
  }
  // This samples the track at the frame and does not prove that a key sits there; tests check
  // frames() as well when that matters.
  std::optional<double> key_at(std::string_view prop, std::uint32_t frame) const {
    const auto t = track(Owner::element(kElement), kf::Address::property(std::string(prop)));
    if (!t) return std::nullopt;
    return t->sample_base(frame).as_f64();
  }
  // An empty result means no base value is stored, which is what an edit that became a key, or is
  // still waiting on a question, must leave behind.
  std::optional<PropValue> base(std::string_view prop, std::uint64_t element = kElement) const {
    return s->props.get(Target::element(element), prop);
  }

  // Optional so that SetUp can build the session through the fallible create() and replace it for
  // each table row.
  std::optional<SessionState> s;
};

// Walks the routing decision for one edit, "x" = 5 at frame 30. A key at the playhead or Auto-key
// on gives a key; a track with keys only elsewhere and Auto-key off gives a question; a hidden
// timeline, no track without Auto-key, or the chosen base property leaves the edit to the caller.
TEST_F(Routing, SingleEdits) {
  struct Case {
    const char* name;
    std::function<void(Routing&)> setup;
    std::uint8_t result;
    std::optional<double> base;            // "x" of the element afterwards
    std::vector<std::uint32_t> frames;     // the element's "x" track afterwards
    // Empty skips the check, because a track with its only key at 0 can still have a value at 30.
    std::optional<double> key;             // its key at the playhead
  };
  const std::vector<Case> cases{
      {"timeline hidden", [](Routing& t) { t.s->keyframes.active = false; }, route::kNotTaken, 5, {}, {}},
      {"Auto-key off, no track", [](Routing&) {}, route::kNotTaken, 5, {}, {}},
      {"Auto-key on, no track", [](Routing& t) { t.s->keyframes.auto_key = true; }, route::kKeyed, {}, {30}, 5},
      {"key at the playhead", [](Routing& t) { t.key("x", 30, 1); }, route::kKeyed, {}, {30}, 5},
      {"key at the playhead, Auto-key on",
       [](Routing& t) {
         t.key("x", 30, 1);
         t.s->keyframes.auto_key = true;
       },
       route::kKeyed, {}, {30}, 5},
      {"track elsewhere, Auto-key on",
       [](Routing& t) {
         // With one key at 0 and Auto-key on, the edit at 30 adds a second key and keeps the
         // first, hence the frames {0, 30}.
         t.key("x", 0, 1);
         t.s->keyframes.auto_key = true;
       },
       route::kKeyed, {}, {0, 30}, 5},
      {"track elsewhere, Auto-key off", [](Routing& t) { t.key("x", 0, 1); }, route::kAsked, {}, {0}, {}},
      {"the chosen base property",
       [](Routing& t) {
         t.key("x", 0, 1);
         // Naming the target and property here exempts this one property from the question that
         // the same track raises in the row above: the edit goes to the base value and the track
         // keeps only frame 0.
         t.s->keyframes.base = {Target::element(kElement), "x"};
       },
       route::kNotTaken, 5, {0}, {}},
  };
  for (const auto& c : cases) {
    // gtest runs SetUp once per test, not per row; without this call the tracks and flags of one
    // row would decide the next.
    SetUp();
    c.setup(*this);
    EXPECT_EQ(route::route(*s, Target::element(kElement), "x", PropValue::number(5)), c.result) << c.name;
    // What set_prop would do with a result the router left to it.
    if (c.result == route::kNotTaken) s->set_prop_base(Target::element(kElement), "x", PropValue::number(5));
    const auto b = base("x");
    EXPECT_EQ(b ? b->as_f64() : std::nullopt, c.base) << c.name;
    EXPECT_EQ(frames("x"), c.frames) << c.name;
    if (c.key) {
      EXPECT_EQ(key_at("x", 30), c.key) << c.name;
    }
  }
}

// Checks the public setters on top of the router: while the timeline is shown with Auto-key on, 7
// becomes a key at 30 and no base value appears; once it is hidden, the same call stores 8 as the
// base. A keyed edit still counts as success.
TEST_F(Routing, SetPropOffersEveryEditToRoutingFirst) {
  s->keyframes.auto_key = true;
  EXPECT_TRUE(s->set_prop(Target::element(kElement), "x", PropValue::number(7)));
  EXPECT_EQ(base("x"), std::nullopt);
  EXPECT_EQ(frames("x"), (std::vector<std::uint32_t>{30}));
  s->keyframes.active = false;
  EXPECT_TRUE(s->set_prop(Target::element(kElement), "x", PropValue::number(8)));
  EXPECT_EQ(base("x"), PropValue::number(8));
  EXPECT_TRUE(s->set_props({{Target::element(kElement), "y", PropValue::number(2)}}));
  EXPECT_EQ(base("y"), PropValue::number(2));
}

TEST_F(Routing, QuestionsNameTheLanesAndCollectEditsOfOneFrame) {
  key("x", 0, 1);
  key("opacity", 0, 1);
  EXPECT_EQ(route::route(*s, Target::element(kElement), "x", PropValue::number(5)), route::kAsked);
  ASSERT_TRUE(s->keyframes.ask);
  EXPECT_EQ(s->keyframes.ask->message, "Position X away from its keys");
  EXPECT_EQ(s->keyframes.ask->frame, 30u);
  // The outer optional says whether an edit is waiting for this property, the inner one holds its
  // value. Both layers are spelled out so that "nothing waiting" cannot be mistaken for an empty
  // value.
  EXPECT_EQ(route::pending_value(*s, Target::element(kElement), "x"), std::optional(std::optional(PropValue::number(5))));

  // An edit that is only asked about returns false, since nothing has been stored yet. It joins
  // the open question because the playhead is still at 30, and the message changes from "its keys"
  // to "their keys".
  EXPECT_FALSE(s->set_prop(Target::element(kElement), "opacity", PropValue::number(0.5)));
  EXPECT_EQ(s->keyframes.ask->message, "Position X and Opacity away from their keys");
  EXPECT_EQ(s->keyframes.ask->edits.size(), 2u);
  // The same property again changes its waiting value, not the list.
  EXPECT_EQ(route::route(*s, Target::element(kElement), "x", PropValue::number(6)), route::kAsked);
  EXPECT_EQ(s->keyframes.ask->edits.size(), 2u);
  EXPECT_EQ(route::pending_value(*s, Target::element(kElement), "x"), std::optional(std::optional(PropValue::number(6))));
  // While the question is open neither the base value nor the track has changed.
  EXPECT_EQ(base("x"), std::nullopt);
  EXPECT_EQ(frames("x"), (std::vector<std::uint32_t>{0}));

  // Another frame starts a new question; the old one no longer shows.
  s->keyframes.frame = 40;
  // Waiting values belong to the frame of their question: the edit of "x" was asked at 30, so at
  // 40 it no longer answers.
  EXPECT_EQ(route::pending_value(*s, Target::element(kElement), "x"), std::nullopt);
  EXPECT_EQ(route::route(*s, Target::element(kElement), "opacity", PropValue::number(0.2)), route::kAsked);
  EXPECT_EQ(s->keyframes.ask->message, "Opacity away from its keys");
  // The new question starts from an empty list, so the two edits from frame 30 are not carried
  // over.
  EXPECT_EQ(s->keyframes.ask->edits.size(), 1u);
}

TEST_F(Routing, AKeyedAndAPlainEditOfOneBatchUndoTogether) {
  key("x", 30, 1);
  // Counts undo steps by undoing a copy of the session until nothing is left, so the real history
  // stays intact for the checks that follow.
  const auto undo_depth = [&] {
    std::size_t n = 0;
    SessionState copy = *s;
    while (copy.props.can_undo() && copy.props.undo()) ++n;
    return n;
  };
  const std::size_t before = undo_depth();
  // The two edits take different routes in one batch: kElement has a key at 30 and gets a new key
  // value, while kOther has no track and, with Auto-key off, gets a base value. Both must still
  // add a single undo step.
  EXPECT_TRUE(s->set_props({{Target::element(kElement), "x", PropValue::number(5)},
                            {Target::element(kOther), "x", PropValue::number(9)}}));
  EXPECT_EQ(key_at("x", 30), 5);
  EXPECT_EQ(base("x", kOther), PropValue::number(9));
  EXPECT_EQ(undo_depth(), before + 1);
  s->props.undo();
  EXPECT_EQ(key_at("x", 30), 1);
  EXPECT_EQ(base("x", kOther), std::nullopt);
}

TEST_F(Routing, LanesOfSlidesDecksAndEffects) {
  s->keyframes.auto_key = true;
  s->keyframes.scope = kf::TransitionScope::Departure;
  EXPECT_EQ(route::route(*s, Target::slide(kSlide), "transition.duration", PropValue::number(0.4)), route::kKeyed);
  // The scope set above becomes part of the address, so the key is stored under the departure side
  // of the slide's transition.
  EXPECT_TRUE(track(Owner::slide(kSlide), kf::Address::transition(kf::TransitionScope::Departure, "transition.duration")));
  EXPECT_EQ(s->props.get(Target::slide(kSlide), "transition.duration"), std::nullopt);

  // Deck-wide edits are keyed on the current slide only with project lanes on.
  EXPECT_EQ(route::resolve(*s, Target::deck(), "opacity"), std::nullopt);
  s->keyframes.project = true;
  const auto deck = route::resolve(*s, Target::deck(), "opacity");
  ASSERT_TRUE(deck);
  // The target is the deck but the owner is slide 13; the project address is what sets this lane
  // apart from the slide's own "opacity".
  EXPECT_EQ(deck->owner, Owner::slide(kSlide));
  EXPECT_EQ(deck->address, kf::Address::project("opacity"));

  const Owner element = Owner::element(kElement);
  const auto ascii = *tsr_model::effects::add(s->props, element, "ascii");
  const auto text = route::effect_coverage(*s, element, ascii, "systemFont");
  // Coverage holds either a kind or a reason. A known parameter that cannot be keyed and an
  // unknown one give different reasons, so the two stay distinguishable.
  EXPECT_EQ(text.reason(), "This effect parameter is edited as a single value.");
  EXPECT_EQ(route::effect_coverage(*s, element, ascii, "nothing").reason(), "This effect has no such parameter.");
  EXPECT_EQ(route::effect_coverage(*s, element, ascii, "enabled").kind()->tag, kf::Kind::Held);
  const Target item = Target::item_of(element, tsr_model::props::Collection::Effects, ascii);
  // Even with Auto-key on, a parameter without a lane is left to the caller as a plain edit and is
  // not refused.
  EXPECT_EQ(route::route(*s, item, "systemFont", PropValue::text("Mono")), route::kNotTaken);

  const auto shadow = *tsr_model::effects::add(s->props, element, "drop_shadow");
  const auto blur = route::effect_coverage(*s, element, shadow, "blur").kind();
  ASSERT_TRUE(blur);
  EXPECT_EQ(blur->limits, kf::Limits::bounded(0, 500));
  EXPECT_EQ(route::effect_coverage(*s, element, shadow, "color").kind()->tag, kf::Kind::Color);

  // A number is no colour: refused on the status line, nothing stored.
  const Target fx = Target::item_of(element, tsr_model::props::Collection::Effects, shadow);
  // Taken before the refused edit, so that an equal revision afterwards proves the store was not
  // written.
  const auto revision = s->props.revision();
  EXPECT_EQ(route::route(*s, fx, "color", PropValue::number(3)), route::kFailed);
  EXPECT_TRUE(s->status_error);
  EXPECT_EQ(s->status, "Effects " + std::to_string(shadow) + " \u00b7 Color does not take that value");
  EXPECT_EQ(s->props.revision(), revision);
}

TEST_F(Routing, PutAloneMakesNewKeyFramesAnUndoStepAndValuesAPlainSet) {
  key("x", 0, 1);
  const auto resolved = *route::resolve(*s, Target::element(kElement), "x");
  // A local copy of the track: set_key changes only this copy, and the session sees the new key
  // once put stores it.
  auto t = *route::track_of(*s, resolved);
  ASSERT_TRUE(t.set_key(20, kf::edit::KeyValue::number(2)));
  EXPECT_EQ(route::put(*s, resolved.owner, t), route::kKeyed);
  EXPECT_EQ(frames("x"), (std::vector<std::uint32_t>{0, 20}));
  // Adding frame 20 changes the set of key frames, and that step carries an undo group. Changing
  // the value at the existing frame 20 below does not.
  const auto group = s->props.last_undo_group();
  ASSERT_TRUE(group);

  ASSERT_TRUE(t.set_key(20, kf::edit::KeyValue::number(3)));
  EXPECT_EQ(route::put(*s, resolved.owner, t), route::kKeyed);
  EXPECT_EQ(key_at("x", 20), 3);
  EXPECT_EQ(s->props.last_undo_group(), std::nullopt);  // the latest step is a plain set
  // The two puts undo one at a time: first the value goes from 3 back to 2, then frame 20
  // disappears and only the key at 0 remains.
  s->props.undo();
  EXPECT_EQ(key_at("x", 20), 2);
  s->props.undo();
  EXPECT_EQ(frames("x"), (std::vector<std::uint32_t>{0}));
}

}  // namespace
