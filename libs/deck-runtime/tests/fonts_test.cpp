// Deck fonts of a viewer host: fetched one at a time, registered in one pass
// into a font system of the deck's own, replaced only when bytes change.
#include "deck_runtime/fonts.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "deck_model/deck.hpp"
#include "deck_runtime/assets.hpp"
#include "ecs/render.hpp"
#include "test_support/paths.hpp"

namespace {

using namespace deck_runtime;
using deck_model::AssetId;
using deck_model::AssetKind;
using fonts::DeckFontLoader;
using fonts::DeckFonts;
using fonts::FontReadiness;

// A directory of its own for each test, deleted with all its contents when the object goes out of
// scope. Keep it alive for as long as a resolver may still read from its path.
struct Folder {
  Folder() {
    // mkdtemp replaces the six X characters in the buffer it is given, so the template has to be a
    // mutable string and not a literal.
    std::string name = (std::filesystem::temp_directory_path() / "deck-fonts-XXXXXX").string();
    path = mkdtemp(name.data());
  }
  ~Folder() { std::filesystem::remove_all(path); }
  // Copies a built theme font; false when the build has none.
  bool font(const std::string& face, const std::string& name) const {
    const auto from = std::filesystem::path(TSR_BUILD_ASSETS) / "fonts" / face;
    // With an error_code the copy reports a missing source file instead of throwing, and the
    // caller can turn the false result into a skip.
    std::error_code ec;
    std::filesystem::copy_file(from, path / name, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary) << bytes;
  }
  std::filesystem::path path;
};

// This has to be a macro: FAIL and GTEST_SKIP return from the function they stand in, so they must
// expand in the test body to end the test. Under CI missing fonts fail the test, so the gap does
// not go unnoticed.
#define REQUIRE_FONT(ok)                                                       \
  do {                                                                         \
    if (!(ok)) {                                                               \
      if (std::getenv("CI")) FAIL() << "the build's theme fonts are missing"; \
      GTEST_SKIP() << "the build's theme fonts are missing";                   \
    }                                                                          \
  } while (false)

// An app with the deck asset plugin whose frames the test runs by hand. It remembers the font
// system after every frame, which lets a test count replacements.
struct Host {
  ecs::App app;
  std::vector<const void*> systems;  // every distinct deck font system seen, in order
  Host() {
    app.add_plugins(ecs::RenderPlugin{});
    app.add_plugins(assets::DeckAssetsPlugin{});
  }
  void show(const deck_model::Deck& deck, const Folder& folder) {
    app.world().insert_resource(
        assets::DeckAssets{deck_assets::AssetResolver::create(deck, folder.path, 1U << 28)});
  }
  DeckFontLoader& loader() { return *app.world().get_resource<DeckFontLoader>(); }
  DeckFonts& fonts() { return *app.world().get_resource<DeckFonts>(); }
  // Returns a copy, yet next_generation() and reads() called on it act on what the host uses:
  // copies of a resolver share their state.
  deck_assets::AssetResolver resolver() { return *app.world().get_resource<assets::DeckAssets>()->resolver; }
  // An entry is added only when the pointer differs from the last one seen. A null pointer before
  // the first registration counts too, so null followed by one deck system gives a size of 2.
  void update() {
    app.update();
    const void* now = fonts().fonts.get();
    if (systems.empty() || systems.back() != now) systems.push_back(now);
  }
  // Frames until nothing is queued or in flight; the most fetches in flight
  // is one by construction, so the queue length is recorded instead.
  void settle() {
    // The update comes before the check because a deck that was just shown has queued nothing yet
    // and would look settled. Fetched fonts that still wait for registration also count as
    // unsettled.
    for (int frame = 0; frame < 4000; ++frame) {
      update();
      if (!loader().task && loader().queue.empty() && loader().fetched.empty()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the font loader did not settle";
  }
};

deck_model::Asset font_asset(AssetId id, std::string path) { return {id, AssetKind::Font, std::move(path)}; }

TEST(DeckFonts, ADeckWithoutFontAssetsHasNoFontSystemOfItsOwn) {
  Folder folder;
  Host host;
  host.show(deck_model::Deck::new_("plain"), folder);
  host.settle();
  EXPECT_FALSE(host.fonts().has_custom_fonts());
  EXPECT_TRUE(host.loader().statuses.empty());
  // The three bytes are no font at all, which does not matter here: without a deck font system the
  // call has nothing to join.
  DeckFonts none;
  none.add_host_font(std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3}),
                     std::string("Theme"), std::nullopt);
  EXPECT_FALSE(none.has_custom_fonts()) << "a host font is dropped without a deck font system";
  deck_text::Fonts fresh = none.new_layout();
  EXPECT_TRUE(fresh.has_family("Fira Sans"));
}

TEST(DeckFonts, ThreeFontsFetchOneByOneThenRegisterOnceAndOnlyNewBytesReplace) {
  Folder folder;
  REQUIRE_FONT(folder.font("Inter-Regular.ttf", "a.ttf") && folder.font("Archivo-Regular.ttf", "b.ttf") &&
               folder.font("EBGaramond-Regular.ttf", "c.ttf"));
  // The file carries the WOFF2 signature followed by 60 zero bytes, so it is found and read but
  // cannot be decoded. That makes the failure a decoding error and not a missing file.
  folder.write("broken.woff2", std::string("wOF2") + std::string(60, '\0'));
  auto deck = deck_model::Deck::new_("fonts");
  const AssetId a = AssetId::new_(), b = AssetId::new_(), c = AssetId::new_(), broken = AssetId::new_();
  deck.assets = {font_asset(a, "a.ttf"), font_asset(b, "b.ttf"), font_asset(c, "c.ttf"),
                 font_asset(broken, "broken.woff2")};
  Host host;
  host.show(deck, folder);
  host.update();
  ASSERT_EQ(host.loader().statuses.size(), 4U);
  EXPECT_TRUE(host.loader().task.has_value());
  EXPECT_EQ(host.loader().queue.size(), 3U) << "one fetch at a time";
  host.settle();
  // The entries are null from the first frame and the system holding all three good fonts.
  // Registering each font as it arrived would have given four.
  ASSERT_EQ(host.systems.size(), 2U) << "one replacement after the fetches";
  EXPECT_EQ(host.systems[0], nullptr);
  EXPECT_TRUE(host.fonts().has_custom_fonts());
  for (const AssetId id : {a, b, c})
    EXPECT_EQ(host.loader().statuses.at(id).readiness.kind, FontReadiness::Kind::Loaded) << id.display();
  EXPECT_EQ(host.loader().statuses.at(a).readiness.families, std::vector<std::string>{"Inter"});
  const auto& failed = host.loader().statuses.at(broken).readiness;
  ASSERT_EQ(failed.kind, FontReadiness::Kind::Failed);
  // Finding the text at position 0 makes this a prefix test; the decoder's own wording after it is
  // left open.
  EXPECT_EQ(failed.error.rfind("could not decode web font: ", 0), 0U) << failed.error;
  EXPECT_TRUE(host.fonts().new_layout().has_family("Archivo"));
  const auto reads = host.resolver().reads();

  // The same files again: fetched again, nothing replaced.
  host.resolver().next_generation();
  host.settle();
  // All four files are read again, the broken one included, so a failed font gets another try with
  // each generation.
  EXPECT_EQ(host.resolver().reads(), reads + 4);
  EXPECT_EQ(host.systems.size(), 2U) << "identical bytes replace nothing";

  // A font that leaves the deck leaves the font system at the rebuild,
  // before any fetch.
  auto fewer = deck;
  fewer.assets = {font_asset(a, "a.ttf"), font_asset(c, "c.ttf")};
  host.show(fewer, folder);
  host.update();
  ASSERT_EQ(host.systems.size(), 3U);
  EXPECT_TRUE(host.loader().task.has_value()) << "the first fetch has only just started";
  // The bytes of a and c are still held from the earlier fetches, so the smaller system can be
  // built in this very frame.
  EXPECT_EQ(host.loader().loaded.size(), 2U);
  EXPECT_FALSE(host.fonts().new_layout().has_family("Archivo"));

  // A host font joins the deck font system as a new system.
  const void* before = host.fonts().fonts.get();
  std::ifstream file(folder.path / "b.ttf", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  // b.ttf is still in the folder although the deck no longer lists it, so its bytes can serve as a
  // host font under another family name.
  host.fonts().add_host_font(std::make_shared<const std::vector<std::uint8_t>>(bytes), std::string("Theme Face"),
                             std::nullopt);
  EXPECT_NE(host.fonts().fonts.get(), before);
  EXPECT_TRUE(host.fonts().new_layout().has_family("Theme Face"));
}

}  // namespace
