#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "sync_test.hpp"
#include "tsr_sync/mirror.hpp"

namespace tsr_sync::testing {
namespace {

using tsr_blocks::journal::kOriginCommand;
using tsr_blocks::journal::next_sequence;

// The next journal entries are the user's (0) or the agent's (1).
void as_author(Document& d, bool agent) {
  const std::uint64_t group = next_sequence();
  d.store.set_journal_context(agent ? 1 : 0, kOriginCommand, group);
  d.editor.set_journal_context(agent ? 1 : 0, kOriginCommand, group);
}

const ChangeAuthor kUser{1, std::nullopt, false};

// Root maps count by name beside the keys of their children.
TEST(ChangesSince, EachEditLandsOnItsBlockOrKey) {
  struct Case {
    const char* name;
    std::function<void(Document&)> edit;
    std::map<std::uint64_t, std::string> blocks;
    std::set<std::string> keys;
    bool structure;
  };
  const Case cases[] = {
      {"typing in a block", [](Document& d) { type(d.editor, 2, 0, "x"); }, {{3, "xtwo"}}, {}, false},
      {"a slide property", [](Document& d) { d.store.set(Target::slide(4), "k", PropValue::number(1)); },
       {}, {"props", "slide:4"}, false},
      {"an item order",
       [](Document& d) {
         d.store.set(Target::slide(4), "@comments", PropValue::text("5"));
       },
       {}, {"orders", "slide:4:comments"}, false},
      {"a split adds to the block list",
       [](Document& d) {
         d.editor.move_cursor(1, 1, false);
         d.editor.split();
       },
       {{2, "o"}, {5, "ne"}}, {}, true},
      {"an asset", [](Document& d) {
         ASSERT_TRUE(d.m().record_asset("a", {"photo.png", "image/png", std::string(64, 'a'), 10}));
       },
       {}, {"assets", "assets/a"}, false},
  };
  for (const auto& c : cases) {
    auto d = document({para(2, "one"), para(3, "two")});
    const auto since = d.m().document().version();
    EXPECT_TRUE(d.m().changes_since(since).is_empty()) << c.name;
    c.edit(d);
    ASSERT_TRUE(d.flush()) << c.name;
    const auto summary = d.m().changes_since(since);
    EXPECT_FALSE(summary.is_empty()) << c.name;
    EXPECT_EQ(summary.blocks, c.blocks) << c.name;
    EXPECT_EQ(summary.keys, c.keys) << c.name;
    EXPECT_EQ(summary.structure_changed, c.structure) << c.name;
    for (const auto& [id, text] : c.blocks)
      EXPECT_EQ(summary.block_authors.at(id), std::set<ChangeAuthor>{kUser}) << c.name;
  }
}

TEST(ChangesSince, ALongBlockTextIsCutOnACharacterBoundary) {
  // "a" then 1,500 two-byte characters: byte 2,048 is inside one.
  std::string text = "a";
  for (int i = 0; i < 1500; ++i) text += "\xC3\xA9";
  ASSERT_EQ(text.size(), 3001u);
  auto d = document({para(2, "")});
  const auto since = d.m().document().version();
  type(d.editor, 1, 0, text);
  ASSERT_TRUE(d.flush());
  const auto summary = d.m().changes_since(since);
  ASSERT_TRUE(summary.blocks.contains(2));
  const std::string& listed = summary.blocks.at(2);
  EXPECT_LE(listed.size(), ChangeSummary::kMaxBlockText);
  EXPECT_EQ(listed.size(), 2047u);
  EXPECT_EQ(listed, text.substr(0, 2047));
  EXPECT_EQ(cut_utf8("ab", 1), "a");
  EXPECT_EQ(cut_utf8("\xC3\xA9", 1), "");
}

TEST(ChangesSince, TheAgentOfThisReplicaIsOneAuthorAndPeersKeepTheirAccounts) {
  auto d = document({para(2, "one")});
  const auto since = d.m().document().version();
  as_author(d, true);
  type(d.editor, 1, 3, " more");
  d.store.set(Target::slide(1), "k", PropValue::number(2));
  ASSERT_TRUE(d.flush());
  auto summary = d.m().changes_since(since);
  const ChangeAuthor agent{1, std::nullopt, true};
  EXPECT_EQ(summary.authors, std::set<ChangeAuthor>{agent});
  EXPECT_EQ(summary.block_authors.at(2), std::set<ChangeAuthor>{agent});
  EXPECT_EQ(summary.key_authors.at("slide:1"), std::set<ChangeAuthor>{agent});

  // A peer's user with an account.
  auto snapshot = d.m().snapshot();
  ASSERT_TRUE(snapshot);
  auto peer = Mirror::from_snapshot(*snapshot, 7);
  ASSERT_TRUE(peer);
  Document other;
  other.mirror.emplace(std::move(*peer));
  ASSERT_TRUE(other.m().rebuild_into(other.editor, other.store));
  other.editor.set_journal_enabled(true);
  other.store.set_journal_enabled(true);
  const auto account = common::Uuid::parse("0b7e4a6c-1d2f-4e3a-9b8c-7d6e5f4a3b2c");
  ASSERT_TRUE(account);
  other.m().set_author_account(account);
  const auto mid = other.m().document().version();
  type(other.editor, 1, 0, "x");
  ASSERT_TRUE(other.flush());
  auto blob = other.m().updates_since(mid);
  ASSERT_TRUE(blob);
  ASSERT_TRUE(d.m().pull_into(std::span<const crdt::Bytes>(&*blob, 1), d.editor, d.store));
  summary = d.m().changes_since(since);
  const ChangeAuthor user{7, account, false};
  EXPECT_EQ(summary.authors, (std::set<ChangeAuthor>{agent, user}));
  EXPECT_EQ(summary.block_authors.at(2), (std::set<ChangeAuthor>{agent, user}));
  EXPECT_EQ(summary.blocks.at(2), "xone more");
}

}  // namespace
}  // namespace tsr_sync::testing
