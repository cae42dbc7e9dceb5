/*
 * Checks two kinds of state that a mirror keeps apart from the block text: the history of stage
 * selections and the asset manifest. A selection is observed before an edit, the flush ties it to
 * the undo step of that edit, and undoing the step makes it available to take once. Manifest
 * entries go through the mirror into the document's "assets" map and are validated both when
 * recorded and when read back. Commits counts local commits, which tells a call that wrote from
 * one that found nothing to do.
 */
#include <gtest/gtest.h>

#include "sync_test.hpp"
#include "tsr_sync/assets.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync/stage_history.hpp"

namespace {

using namespace tsr_sync;
using namespace tsr_sync::testing;
using stage_history::StageHistory;
using stage_history::StageSelection;

TEST(StageHistory, RepeatedObservationsAreOneEntry) {
  StageHistory history;
  const StageSelection a{5, {7, 8}, {7, 8}, std::nullopt}, b{5, {7}, {9}, 9};
  history.observe(a);
  history.observe(a);
  EXPECT_EQ(history.observations().size(), 1u);
  // Only a repeat of the latest selection is dropped. Going a, b, a therefore gives three entries,
  // although the third equals the first.
  history.observe(b);
  history.observe(a);
  EXPECT_EQ(history.observations().size(), 3u);
  const auto first = history.observations()[0].first;
  // A lookup returns the newest entry whose key is not above the one asked for. One below the
  // first key finds nothing, and the largest 64-bit value finds the last entry.
  EXPECT_EQ(history.at(first - 1), std::nullopt);
  EXPECT_EQ(history.at(first), a.encode());
  EXPECT_EQ(history.at(~std::uint64_t{0}), a.encode());
  EXPECT_EQ(history.at(history.observations()[1].first), b.encode());
  // One entry has to outlive the flush, holding the selection last observed, or the next edits
  // would have nothing to look up.
  history.finish_flush();
  ASSERT_EQ(history.observations().size(), 1u);
  EXPECT_EQ(history.observations()[0].second, a);
}

TEST(StageHistory, SelectionsDecodeOnlyFromFourElements) {
  const StageSelection full{3, {1, 2}, {4}, 6}, bare{3, {}, {}, std::nullopt};
  EXPECT_EQ(StageSelection::decode(full.encode()), full);
  EXPECT_EQ(StageSelection::decode(bare.encode()), bare);
  const crdt::Value encoded = bare.encode();
  const auto list = std::get<std::shared_ptr<crdt::ValueList>>(encoded.data);
  ASSERT_EQ(list->size(), 4u);
  EXPECT_TRUE((*list)[3].is_null()) << "no group is null";
  struct Case {
    const char* name;
    crdt::Value value;
  };
  // Each case spoils one part of a valid list: its length, its first element, an element of an
  // inner list, or the list itself. One bad inner element fails the whole decode instead of being
  // skipped.
  const Case cases[] = {
      {"three elements", crdt::Value(crdt::ValueList{std::int64_t{3}, crdt::ValueList{}, crdt::ValueList{}})},
      {"a text slide", crdt::Value(crdt::ValueList{"3", crdt::ValueList{}, crdt::ValueList{}, crdt::Null{}})},
      {"a text element", crdt::Value(crdt::ValueList{std::int64_t{3}, crdt::ValueList{"1"}, crdt::ValueList{},
                                                     crdt::Null{}})},
      {"not a list", crdt::Value(std::int64_t{3})},
  };
  for (const auto& c : cases) EXPECT_EQ(StageSelection::decode(c.value), std::nullopt) << c.name;
  // A fourth element that is no integer means no group.
  auto odd = StageSelection::decode(
      crdt::Value(crdt::ValueList{std::int64_t{3}, crdt::ValueList{}, crdt::ValueList{}, "x"}));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->group, std::nullopt);
}

TEST(StageHistory, AnUndoneStepHandsItsSelectionBackOnce) {
  auto d = document();
  const StageSelection before{1, {42}, {42}, std::nullopt};
  // The observation must come before the edit, because the lookup for a step goes back from the
  // edit to an earlier observation.
  d.m().observe_stage_selection(before);
  d.store.set(Target::element(42), "x", PropValue::number(1));
  ASSERT_TRUE(d.flush());
  EXPECT_EQ(d.m().stage_history().observations().size(), 1u);
  // The current selection is now a different one, so the value taken after the undo can only have
  // come from the step.
  d.m().observe_stage_selection({1, {}, {}, std::nullopt});
  ASSERT_EQ(d.m().undo_or_redo(false, d.editor, d.store), true);
  EXPECT_EQ(d.m().take_restored_stage(), before);
  EXPECT_EQ(d.m().take_restored_stage(), std::nullopt);
}

// The reverse order of the test above: the edit is journaled first and the selection observed
// later, so the flush finds no observation old enough for it.
TEST(StageHistory, AChangeOlderThanEveryObservationCarriesNone) {
  auto d = document();
  d.store.set(Target::element(42), "x", PropValue::number(1));
  d.m().observe_stage_selection({1, {42}, {42}, std::nullopt});
  ASSERT_TRUE(d.flush());
  ASSERT_EQ(d.m().project_history().undo.size(), 1u);
  // A step without a selection carries a bare integer as its meta value.
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(d.m().project_history().undo[0].meta.value.data));
  ASSERT_EQ(d.m().undo_or_redo(false, d.editor, d.store), true);
  EXPECT_EQ(d.m().take_restored_stage(), std::nullopt);
}

// A valid entry whose size can be varied. Tests spoil one field at a time, so a refusal points to
// that field.
assets::AssetEntry entry(std::uint64_t size = 10) {
  return {"photo.png", "image/png", std::string(64, 'a'), size};
}

// Tries both sides of each limit: sizes 1 to 536,870,912 (512 * 1,048,576) and ids of 1 to 1,024
// bytes pass. Each refusal gives the same error text, so the case name is what identifies the
// broken field.
TEST(AssetsManifest, EntriesAreValidated) {
  struct Case {
    const char* name;
    std::string id;
    assets::AssetEntry entry;
    bool valid;
  };
  auto with = [](auto change) {
    auto e = entry();
    change(e);
    return e;
  };
  const Case cases[] = {
      {"plain", "a", entry(), true},
      {"size 1", "a", entry(1), true},
      {"size 512 MiB", "a", entry(536'870'912), true},
      {"size 0", "a", entry(0), false},
      {"size 512 MiB and one", "a", entry(536'870'913), false},
      {"upper-case hash", "a", with([](auto& e) { e.hash = std::string(64, 'A'); }), false},
      {"short hash", "a", with([](auto& e) { e.hash = std::string(63, 'a'); }), false},
      {"line break in the MIME type", "a", with([](auto& e) { e.mime = "image/png\n"; }), false},
      {"empty file name", "a", with([](auto& e) { e.filename.clear(); }), false},
      {"empty id", "", entry(), false},
      {"1,024-byte id", std::string(1024, 'i'), entry(), true},
      {"1,025-byte id", std::string(1025, 'i'), entry(), false},
  };
  for (const auto& c : cases) {
    auto r = c.entry.validate(c.id);
    EXPECT_EQ(r.has_value(), c.valid) << c.name;
    if (!r) {
      EXPECT_EQ(r.error().display(), "invalid collaboration document: invalid asset manifest entry") << c.name;
    }
  }
}

TEST(AssetsManifest, RecordingIsIdempotentAndRefusesConflicts) {
  auto d = document();
  // Declared after the document, so it is destroyed first and unsubscribes while the document
  // still exists.
  Commits commits(d.m().document());
  ASSERT_TRUE(d.m().record_asset("a", entry()));
  ASSERT_TRUE(d.m().record_asset("a", entry()));
  // Two equal recordings leave one commit, because the second finds its entry already stored.
  EXPECT_EQ(commits.origins(), (std::vector<std::string>{"asset:manifest"}));
  // The same id with size 11 instead of 10 is another identity. It is refused and the stored entry
  // stays as it was.
  auto conflict = d.m().record_asset("a", entry(11));
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().display(), "invalid collaboration document: conflicting asset identity");
  EXPECT_EQ(d.m().asset_manifest().at("a"), entry());
  EXPECT_FALSE(d.m().record_asset("b", entry(0)));
  EXPECT_EQ(d.m().undo_counts().first, 0u) << "the manifest is no undo step";

  // A stored entry that does not validate is rejected and blocks the id.
  auto bad = entry();
  bad.hash = std::string(64, 'F');
  // write_asset takes the entry without validating it, which lets the test store a hash that
  // record_asset would refuse.
  ASSERT_TRUE(d.m().write_asset("upper", bad));
  d.m().document().commit("asset:manifest");
  auto checked = d.m().asset_manifest_checked();
  EXPECT_EQ(checked.rejected, (std::set<std::string>{"upper"}));
  EXPECT_FALSE(d.m().asset_manifest().contains("upper"));
  // Even a valid entry cannot take over the id of a rejected one, so recording never overwrites
  // what is stored there.
  EXPECT_EQ(d.m().record_asset("upper", entry()).error(), Error::invalid("conflicting asset identity"));

  // An entry is a child container of the "assets" map. Its fields are written directly here, and
  // the hash is repaired at the same time, so the negative size is the one remaining reason for
  // the rejection.
  auto stored = d.m().document().map("assets").get("upper");
  ASSERT_TRUE(stored && stored->container());
  const crdt::ContainerId child = *stored->container();
  ASSERT_TRUE(d.m().document().map_at(child).set("size", crdt::Value(std::int64_t{-4})));
  ASSERT_TRUE(d.m().document().map_at(child).set("hash", crdt::Value(std::string(64, 'a'))));
  d.m().document().commit("asset:manifest");
  EXPECT_TRUE(d.m().asset_manifest_checked().rejected.contains("upper")) << "a negative size";
}

TEST(AssetsManifest, ForgettingClearsInOneCommit) {
  auto d = document();
  Commits commits(d.m().document());
  ASSERT_TRUE(d.m().forget_assets());
  // Clearing a manifest that is already empty succeeds without a commit.
  EXPECT_TRUE(commits.list.empty());
  auto empty = d.m().asset_manifest_checked();
  EXPECT_TRUE(empty.entries.empty() && empty.rejected.empty());
  ASSERT_TRUE(d.m().record_asset("a", entry()));
  ASSERT_TRUE(d.m().record_asset("b", entry(3)));
  // Drops the two commits of the recordings, so that the list below holds just what forget_assets
  // makes: one commit for both entries.
  commits.list.clear();
  ASSERT_TRUE(d.m().forget_assets());
  EXPECT_EQ(commits.origins(), (std::vector<std::string>{"asset:manifest"}));
  EXPECT_TRUE(d.m().asset_manifest().empty());
}

TEST(AssetsManifest, RestoredEntriesTravelInAPush) {
  auto d = document();
  // The entry goes in as a Change of the push, with no call of record_asset.
  ASSERT_TRUE(d.m().push("user:restore", false, {Change{AssetChange{"a", entry()}}}));
  EXPECT_EQ(d.m().asset_manifest().at("a"), entry());
}

}  // namespace
