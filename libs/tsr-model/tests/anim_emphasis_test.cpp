/*
 * Pins down how the emphasis effects of one element are listed, turned into animations, added,
 * moved and removed. An effect can sit in the element's plain "emphasis" property, the legacy
 * entry, or in an item of its Emphasis collection, and emphasis_entries joins both into one list
 * with the legacy entry first. Positions given to move_emphasis count along that list, while
 * removal goes by item id, with nullopt for the legacy entry. Each test builds its own Props, so
 * no state passes between them.
 */
#include "tsr_model/anim/emphasis.hpp"

#include <gtest/gtest.h>

#include "props_support.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::anim {
namespace {

using props::Collection;
using props::Owner;
using props::Props;
using props::Target;
using props::testing::num;
using props::testing::text;

constexpr std::uint64_t kEl = 5;
const Target kOwn = Target::element(kEl);

// Inserting at the current collection size appends, so call order is list order. A nullopt type
// gives an item with no "type" value at all, which differs from an empty one. The result is
// dereferenced unchecked, so the insert must succeed.
std::uint64_t add_item(Props& p, std::optional<std::string> type) {
  std::vector<std::pair<std::string, props::PropValue>> values;
  if (type) values.emplace_back("type", text(*type));
  const std::size_t end = p.items(Owner::element(kEl), Collection::Emphasis).size();
  return *p.insert_item(Owner::element(kEl), Collection::Emphasis, end, values);
}

std::vector<std::string> effects(const Props& p) {
  std::vector<std::string> out;
  for (const auto& e : emphasis_entries(p, kEl)) out.push_back(e.effect);
  return out;
}

TEST(AnimEmphasis, EntriesKeepLegacyFirstAndDropNonEntries) {
  Props p;
  p.set(kOwn, "emphasis", text("glow"));
  const auto a = add_item(p, "spin");
  // Three kinds of item give no entry: one without a type, one set to "off" and one with an empty
  // type. The items around them keep their ids.
  add_item(p, std::nullopt);
  add_item(p, "off");
  add_item(p, "");
  const auto b = add_item(p, "pulse");
  EXPECT_EQ(emphasis_entries(p, kEl),
            (std::vector<EmphasisEntry>{{std::nullopt, "glow"}, {a, "spin"}, {b, "pulse"}}));
  p.set(kOwn, "emphasis", text("off"));
  EXPECT_EQ(effects(p), (std::vector<std::string>{"spin", "pulse"}));
}

TEST(AnimEmphasis, OneAnimationPerProperty) {
  Props p;
  // Pulse and heartbeat both animate scale, so the earlier pulse wins and heartbeat yields no
  // animation. Shake uses another property and stays, which leaves two of three.
  const auto pulse = add_item(p, "pulse");
  add_item(p, "heartbeat");
  add_item(p, "shake");
  p.set(emphasis_target(kEl, pulse), "duration", num(2));
  p.set(kOwn, "emphasis.trigger", text("after-previous"));
  p.set(emphasis_target(kEl, pulse), "trigger", text("with-previous"));
  const auto anims = emphasis_animations(p, kEl, std::nullopt, std::nullopt);
  ASSERT_EQ(anims.size(), 2U);
  EXPECT_EQ(anims[0].effect, "pulse");
  EXPECT_EQ(anims[0].duration, 2.0F) << "the item's own setting";
  EXPECT_EQ(anims[0].trigger, Trigger::AfterPrevious) << "the trigger is shared, kept on the element";
  EXPECT_EQ(anims[1].effect, "shake");
  EXPECT_EQ(anims[1].duration, 0.8F);

  Props themed;
  const Scope body = Scope::make("regular1", "paragraph", 0);
  EXPECT_TRUE(emphasis_animations(themed, kEl, body, std::nullopt).empty());
  themed.set(Target::deck(), "theme.body.animate-emphasis", text("glow"));
  const auto fallback = emphasis_animations(themed, kEl, body, std::nullopt);
  ASSERT_EQ(fallback.size(), 1U);
  EXPECT_EQ(fallback[0].effect, "glow");
  EXPECT_EQ(Anim::read_on(themed, kEl, Phase::Emphasis, body, std::nullopt)->effect, "glow");
}

TEST(AnimEmphasis, ConflictsAndAdding) {
  Props p;
  p.set(kOwn, "emphasis", text("default"));
  EXPECT_EQ(emphasis_conflict(p, kEl, "heartbeat"), "Scale") << "default counts as pulse";
  EXPECT_EQ(add_emphasis(p, kEl, "heartbeat"), std::nullopt);
  EXPECT_EQ(add_emphasis(p, kEl, "sparkle"), std::nullopt) << "not an emphasis effect";
  // "default" now resolves to spin instead of pulse, so the occupied property changes from scale
  // to rotation: heartbeat becomes free and wiggle is blocked.
  p.set(Target::deck(), "element.emphasis", text("spin"));
  EXPECT_EQ(emphasis_conflict(p, kEl, "heartbeat"), std::nullopt);
  EXPECT_EQ(emphasis_conflict(p, kEl, "wiggle"), "Rotation");

  // Closes the undo step of the setup writes, so that the undo below has just the add to take
  // back.
  p.break_coalescing();
  const auto id = add_emphasis(p, kEl, "glow");
  ASSERT_TRUE(id);
  // The list keeps the stored name "default" and does not resolve it to spin.
  EXPECT_EQ(effects(p), (std::vector<std::string>{"default", "glow"}));
  EXPECT_FALSE(p.get(kOwn, "emphasis")) << "the legacy entry became an item";
  EXPECT_EQ(emphasis_entries(p, kEl).back().item, id);
  p.undo();  // one step takes back the whole edit, and only it
  EXPECT_EQ(p.get(kOwn, "emphasis"), text("default"));
  EXPECT_TRUE(p.items(Owner::element(kEl), Collection::Emphasis).empty());
  EXPECT_EQ(p.get(Target::deck(), "element.emphasis"), text("spin"));
}

TEST(AnimEmphasis, MovingMaterializesTheLegacyEntry) {
  Props p;
  p.set(kOwn, "emphasis", text("pulse"));
  p.set(kOwn, "emphasis.duration", num(2));
  p.set(kOwn, "emphasis.trigger", text("after-previous"));
  add_item(p, "off");
  add_item(p, "shake");
  // The trigger is missing here because it is a shared setting, so a move does not carry it into
  // the item.
  EXPECT_EQ(legacy_emphasis_fields(p, kEl), (std::vector<std::pair<std::string, props::PropValue>>{{"duration", num(2)}}));
  EXPECT_FALSE(move_emphasis(p, kEl, 1, 1));
  EXPECT_FALSE(move_emphasis(p, kEl, 0, 2)) << "two entries";
  EXPECT_EQ(p.get(kOwn, "emphasis"), text("pulse")) << "a refused move changes nothing";

  // Positions skip the "off" item: pulse is 0 and shake is 1, although shake is the second item in
  // the collection.
  ASSERT_TRUE(move_emphasis(p, kEl, 0, 1));
  EXPECT_EQ(effects(p), (std::vector<std::string>{"shake", "pulse"}));
  const auto entries = emphasis_entries(p, kEl);
  ASSERT_TRUE(entries[1].item);
  EXPECT_EQ(p.get(emphasis_target(kEl, *entries[1].item), "duration"), num(2));
  EXPECT_FALSE(p.get(kOwn, "emphasis"));
  EXPECT_FALSE(p.get(kOwn, "emphasis.duration"));
  EXPECT_EQ(p.get(kOwn, "emphasis.trigger"), text("after-previous")) << "shared settings stay";
  EXPECT_EQ(p.items(Owner::element(kEl), Collection::Emphasis).size(), 3U) << "the off item stays in place";

  ASSERT_TRUE(move_emphasis(p, kEl, 1, 0));
  EXPECT_EQ(effects(p), (std::vector<std::string>{"pulse", "shake"}));
}

TEST(AnimEmphasis, Removing) {
  Props p;
  p.set(kOwn, "emphasis", text("pulse"));
  p.set(kOwn, "emphasis.duration", num(2));
  p.set(kOwn, "emphasis.stagger", text("word"));
  const auto spin = add_item(p, "spin");
  p.set(emphasis_target(kEl, spin), "duration", num(3));
  // Removing an item must clear its own properties too, or its duration would stay behind under an
  // unused id.
  remove_emphasis(p, kEl, spin);
  EXPECT_EQ(effects(p), (std::vector<std::string>{"pulse"}));
  EXPECT_TRUE(p.keys(emphasis_target(kEl, spin)).empty());
  // Removing the legacy entry clears its duration but keeps the shared stagger.
  remove_emphasis(p, kEl, std::nullopt);
  EXPECT_TRUE(effects(p).empty());
  EXPECT_FALSE(p.get(kOwn, "emphasis.duration"));
  EXPECT_EQ(p.get(kOwn, "emphasis.stagger"), text("word"));
  EXPECT_TRUE(shared_emphasis_field("stagger-delay"));
  EXPECT_FALSE(shared_emphasis_field("duration"));
}

}  // namespace
}  // namespace tsr_model::anim
