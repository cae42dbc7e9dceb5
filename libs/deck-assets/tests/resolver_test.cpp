#include "deck_assets/resolver.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "deck_model/deck.hpp"
#include "files/files.hpp"

namespace deck_assets {
namespace {

namespace fs = std::filesystem;

TEST(AssetPaths, Rules) {
  struct Case {
    std::string path;
    bool valid;
  };
  const Case cases[] = {
      {"images/a.png", true},
      {"images/caf\xC3\xA9.png", true},
      {"", false},
      {"/images/a.png", false},
      {"images/", false},
      {"images//a.png", false},
      {"../a.png", false},
      {"images/./a.png", false},
      {"c:a.png", false},
      {"images\\a.png", false},
      {"a\tb.png", false},
      {"a\xC2\x85" "b.png", false},  // a C1 control character
      {std::string(1024, 'a'), true},  // exactly the limit
      {std::string(1025, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_logical_path(c.path), c.valid) << c.path.substr(0, 40);
}

class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("assets-" + files::random_alnum(8));
    fs::create_directories(root_ / "images" / "folder");
    outside_ = root_.string() + "-outside";
    std::ofstream(outside_) << "secret";
    write("images/a.png", std::string(100, 'x'));
    write("images/big.png", std::string(5000, 'y'));
    fs::create_symlink(outside_, root_ / "images" / "escape.png");
  }
  void TearDown() override {
    fs::remove_all(root_);
    fs::remove(outside_);
  }
  void write(const std::string& name, const std::string& bytes) { std::ofstream(root_ / name) << bytes; }

  fs::path root_;
  fs::path outside_;
};

TEST_F(ResolverTest, ReadsAndRefusals) {
  auto resolver = AssetResolver::create({}, root_, 1000);
  struct Case {
    std::string path;
    std::optional<ResolveError::Kind> error;
    std::string display;
  };
  const Case cases[] = {
      {"images/a.png", std::nullopt, ""},
      {"../outside", ResolveError::Kind::InvalidPath, "invalid logical asset path \"../outside\""},
      {"images/escape.png", ResolveError::Kind::InvalidPath, "invalid logical asset path \"images/escape.png\""},
      {"images/folder", ResolveError::Kind::InvalidPath, ""},
      {"images/none.png", ResolveError::Kind::MissingFile, "asset file \"images/none.png\" is missing"},
      {"images/big.png", ResolveError::Kind::TooLarge, "asset file \"images/big.png\" exceeds 1000 bytes"},
  };
  for (const auto& c : cases) {
    auto outcome = resolver.resolve_file(c.path).get();
    if (!c.error) {
      ASSERT_TRUE(outcome) << c.path << ": " << outcome.error().display();
      EXPECT_EQ((*outcome)->size(), 100u);
      continue;
    }
    ASSERT_FALSE(outcome) << c.path;
    EXPECT_EQ(outcome.error().kind(), *c.error) << c.path;
    if (!c.display.empty()) {
      EXPECT_EQ(outcome.error().display(), c.display);
    }
  }
}

TEST_F(ResolverTest, OneReadPerPathAndGeneration) {
  auto resolver = AssetResolver::create({}, root_, 1 << 20);
  auto first = resolver.resolve_file("images/a.png");
  auto second = resolver.resolve_file("images/a.png");
  ASSERT_TRUE(first.get());
  ASSERT_TRUE(second.get());
  EXPECT_EQ(first.get()->get(), second.get()->get()) << "both share the same bytes";
  EXPECT_FALSE(resolver.resolve_file("images/none.png").get());
  EXPECT_FALSE(resolver.resolve_file("images/none.png").get());
  EXPECT_EQ(resolver.reads(), 2u) << "a failed read is kept too";
  resolver.next_generation();
  EXPECT_TRUE(resolver.resolve_file("images/a.png").get());
  EXPECT_EQ(resolver.reads(), 3u) << "a new generation reads again";
}

TEST_F(ResolverTest, AssetsByIdAndCancellation) {
  const auto id = deck_model::AssetId::from_u128(deck_model::u128{7});
  const auto other = deck_model::AssetId::from_u128(deck_model::u128{8});
  std::vector<deck_model::Asset> assets = {{id, deck_model::AssetKind::Image, "images/a.png"},
                                           {id, deck_model::AssetKind::Image, "images/big.png"}};
  auto resolver = AssetResolver::create(assets, root_, 1 << 20);
  EXPECT_EQ(resolver.asset(id).value()->path, "images/a.png") << "the first record of an id";
  auto missing = resolver.resolve_asset(other).get();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ResolveError::Kind::MissingAsset);
  EXPECT_EQ((*resolver.resolve_asset(id).get())->size(), 100u);

  // A large file read while the generation changes ends as cancelled.
  write("images/huge.png", std::string(64 << 20, 'z'));
  auto pending = resolver.resolve_file("images/huge.png");
  const auto generation = resolver.generation();
  resolver.next_generation();
  EXPECT_TRUE(pending.ready());
  auto cancelled = pending.get();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().display(), "asset generation " + std::to_string(generation) + " was cancelled");
  EXPECT_TRUE(resolver.same_origin(resolver));
  EXPECT_FALSE(resolver.same_origin(AssetResolver::create({}, root_, 1)));
}

TEST_F(ResolverTest, KeepsTheRenderDeckItResolvesFor) {
  const auto id = deck_model::AssetId::from_u128(deck_model::u128{7});
  deck_model::Deck deck = deck_model::Deck::new_("talk");
  deck.slides.push_back(deck_model::Slide::new_("one"));
  deck.assets = {{id, deck_model::AssetKind::Image, "images/a.png"},
                 {id, deck_model::AssetKind::Video, "images/big.png"}};
  auto resolver = AssetResolver::create(deck, root_, 1 << 20);
  EXPECT_EQ(resolver.deck(), deck);
  EXPECT_EQ(resolver.assets(), deck.assets);
  EXPECT_EQ(resolver.asset(id).value()->path, "images/a.png") << "the first record of an id";
  EXPECT_EQ((*resolver.resolve_asset(id).get())->size(), 100u);
  // From a bare asset list the deck holds that list alone.
  auto bare = AssetResolver::create(deck.assets, root_, 1 << 20);
  EXPECT_EQ(bare.deck().assets, deck.assets);
  EXPECT_TRUE(bare.deck().slides.empty());
}

}  // namespace
}  // namespace deck_assets
