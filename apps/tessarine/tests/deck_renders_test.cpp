// Whole-deck renders at keyframe time zero: the export with per-slide final
// effects, covers, history slides, theme samples and the facts scripts
// read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "offscreen_fixture.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/keyframes.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;
using tessarine::engine::Engine;
using tessarine::engine::SlideImages;
using tessarine::state::Studio;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using Bytes = std::vector<std::uint8_t>;

// The colour is the same for every picture, so the tests tell pictures apart by their width and
// height.
Bytes png(std::uint32_t w, std::uint32_t h) {
  return deck_comp_test::flat_png(w, h, {20, 130, 60, 255});
}

// This suite's asset root lists one shipped theme picture. The list is read
// once per process, so the root is set before the suite's first test: CTest
// runs each test in a process of its own, and the program's other suites
// keep the tree's root.
struct AssetRoot {
  // Stays empty when the variable was not set, so the destructor can tell "unset" from a value to
  // put back.
  std::optional<std::string> before;
  fs::path folder = fs::temp_directory_path() / ("tsr-renders-root-" + std::to_string(::getpid()));
  AssetRoot() {
    fs::create_directories(folder / "themes" / "art");
    std::ofstream(folder / "themes" / "resources.json")
        << R"({"fonts": [], "images": ["themes/art/dot.png"]})";
    // Six by four pixels; the theme sample test recognises this picture by its width of 6.
    const auto bytes = png(6, 4);
    std::ofstream(folder / "themes" / "art" / "dot.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // The spatial layouts every conversion reads stay the tree's own.
    std::error_code error;
    fs::create_directory_symlink(fs::path(TSR_SOURCE_DIR) / "assets" / "themes" / "spatial",
                                 folder / "themes" / "spatial", error);
    // The old value is read before the variable is overwritten, and copied into a string because
    // the pointer from getenv may not outlive the next setenv.
    if (const char* value = std::getenv("TESSARINE_ASSETS")) before = value;
    ::setenv("TESSARINE_ASSETS", folder.c_str(), 1);
  }
  ~AssetRoot() {
    if (before) ::setenv("TESSARINE_ASSETS", before->c_str(), 1);
    else ::unsetenv("TESSARINE_ASSETS");
    std::error_code error;
    // Removing the tree deletes the link to the spatial layouts but does not follow it, so the
    // source tree's own files stay.
    fs::remove_all(folder, error);
  }
};

class DeckRenders : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, and its counterpart runs once after the last. The
  // root is static because these hooks have no test object to keep it in.
  static void SetUpTestSuite() { root = std::make_unique<AssetRoot>(); }
  static void TearDownTestSuite() { root.reset(); }
  static inline std::unique_ptr<AssetRoot> root;
};

// The path is relative, and the engine finds it in the folder of the document that the Doc below
// sets up. Embed ids are a hundred times the block's, so they stay distinct.
Block picture_block(std::uint64_t id, std::string path) {
  Block block(id, BlockKind::Paragraph, " ");
  block.embeds.push_back(
      {id * 100, 0, tsr_blocks::EmbedKind{tsr_blocks::embeds::Image{std::move(path)}}});
  return block;
}

struct Doc {
  std::vector<Block> blocks;
  Studio studio = Studio::create(tsr_model::props::Props()).value();
  fs::path folder;
  Engine engine;
  SlideImages list;

  explicit Doc(std::vector<Block> b) : blocks(std::move(b)) {
    static int counter = 0;
    folder = fs::temp_directory_path() /
             ("tsr-renders-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(folder / "assets");
    // The document file itself is never written. Its path matters because pictures are looked up
    // beside it, so "a/pic.png" is read from the folder that write() fills.
    studio->path = folder / "deck.tessarine";
    studio->deck = tsr_model::deck::derive(blocks);
  }
  ~Doc() {
    std::error_code error;
    fs::remove_all(folder, error);
  }
  void write(const std::string& name, const Bytes& bytes) const {
    // Creates missing parents first, since opening a stream for "a/pic.png" does not create the
    // folder "a".
    fs::create_directories((folder / name).parent_path());
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
};

// A track with a single key that keeps its default frame, so the value is already in force at time
// zero, which is where these renders look.
tsr_model::keyframes::Track number_track(tsr_model::keyframes::Address address, double value) {
  tsr_model::keyframes::NumKey key;
  key.value = value;
  return tsr_model::keyframes::Track{
      tsr_model::keyframes::Body{tsr_model::keyframes::NumberTrack{{}, {key}, {}}},
      std::move(address), tsr_model::keyframes::Repeat::Hold};
}

// Gives the hue of the first hue_saturation effect that carries one, and nothing when no effect
// does. A slide without the effect therefore fails a comparison with a number.
std::optional<float> hue_of(const deck_model::Slide& slide) {
  for (const auto& effect : slide.effects)
    if (effect.effect == "hue_saturation")
      if (const auto it = effect.params.find("hue"); it != effect.params.end())
        return it->second.as_f32();
  return std::nullopt;
}

TEST_F(DeckRenders, ACoverOfADeckWithoutSlidesIsNone) {
  Doc doc({Block(1, BlockKind::heading(1), "Only")});
  // A session before its first derivation has no slides.
  const auto derived = doc.studio->deck;
  // The blocks still hold a heading while the deck is empty, which shows that the cover depends on
  // the derived slides and not on the blocks.
  doc.studio->deck = tsr_model::deck::Deck{};
  EXPECT_FALSE(doc.engine.cover_slide(doc.studio, doc.blocks, doc.list));
  doc.studio->deck = derived;
  const auto cover = doc.engine.cover_slide(doc.studio, doc.blocks, doc.list);
  ASSERT_TRUE(cover);
  EXPECT_FALSE(cover->layers.empty());
}

// The deck has hue 90 everywhere, and a track on the second slide sets 30. A slide is named by the
// id of the separator before it, so slide(2) is the one that holds "Two", and the export has to
// read 90, 30, 90.
TEST_F(DeckRenders, ExportGivesKeyframedSlidesTheirOwnFinalEffectsAtTimeZero) {
  Doc doc({Block(1, BlockKind::heading(1), "One"), Block(2, BlockKind::Paragraph, "---"),
           Block(3, BlockKind::heading(1), "Two"), Block(4, BlockKind::Paragraph, "---"),
           Block(5, BlockKind::heading(1), "Three")});
  auto& props = doc.studio->props;
  const auto item = tsr_model::effects::add(props, Owner::deck(), "hue_saturation");
  ASSERT_TRUE(item);
  props.set(tsr_model::effects::item_target(Owner::deck(), *item), "hue", PropValue::number(90));
  ASSERT_TRUE(tsr_model::keyframes::put(
      props, Owner::slide(2),
      number_track(tsr_model::keyframes::Address::project_effect(*item, "hue"), 30)));
  const auto exported = doc.engine.export_deck(doc.studio, doc.blocks, doc.list, false);
  ASSERT_EQ(exported.deck.slides.size(), 3U);
  const std::vector<float> wanted = {90, 30, 90};
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    EXPECT_EQ(hue_of(exported.deck.slides[i]), wanted[i]) << "slide " << i;
    // Counts the effects as well as their values, because a slide that got its own stack in
    // addition to the deck's would still show a correct hue first.
    std::size_t finals = 0;
    for (const auto& effect : exported.deck.slides[i].effects)
      finals += effect.effect == "hue_saturation";
    EXPECT_EQ(finals, 1U) << "one final stack on slide " << i;
  }
}

// Searches depth first and stops at the first match. The small tolerance is needed because the
// opacity is a float worked out from a percentage, so 40 need not come out as exactly 0.4.
bool any_opacity(const std::vector<deck_model::Layer>& layers, float opacity) {
  for (const auto& layer : layers) {
    if (std::abs(layer.opacity - opacity) < 1e-4F) return true;
    if (const auto* children = layer.kind.children(); children && any_opacity(*children, opacity))
      return true;
  }
  return false;
}

TEST_F(DeckRenders, ExportPosesKeyframedElementsAtTimeZero) {
  Doc doc({Block(1, BlockKind::heading(1), "One"), Block(2, BlockKind::Paragraph, "Faded")});
  const auto exported_plain = doc.engine.export_deck(doc.studio, doc.blocks, doc.list, false);
  ASSERT_EQ(exported_plain.deck.slides.size(), 1U);
  // Shows that 0.4 occurs nowhere without the track, so finding it later can only come from the
  // keyframes.
  EXPECT_FALSE(any_opacity(exported_plain.deck.slides[0].layers, 0.4F));

  auto track = number_track(tsr_model::keyframes::Address::property("opacity"), 40);
  auto& keys = std::get<tsr_model::keyframes::NumberTrack>(track.body.value).keys;
  tsr_model::keyframes::NumKey later;
  // The second key, 100 at frame 30, gives the track somewhere to go. At time zero the element
  // must still have the first key's 40 percent.
  later.frame = 30;
  later.value = 100;
  keys.push_back(later);
  ASSERT_TRUE(tsr_model::keyframes::put(doc.studio->props, Owner::element(2), track));
  const auto exported = doc.engine.export_deck(doc.studio, doc.blocks, doc.list, false);
  ASSERT_EQ(exported.deck.slides.size(), 1U);
  EXPECT_TRUE(any_opacity(exported.deck.slides[0].layers, 0.4F)) << "the first key's value";
  // The history slides take the same pose as the export, so both have to agree on time zero.
  const auto history = doc.engine.history_slides(doc.studio, doc.blocks, doc.list);
  ASSERT_EQ(history.size(), 1U);
  EXPECT_TRUE(any_opacity(history[0].layers, 0.4F));
}

TEST_F(DeckRenders, ASlidesProjectTracksHoldOnThatSlideOnly) {
  Doc doc({Block(1, BlockKind::heading(1), "One"), Block(2, BlockKind::Paragraph, "---"),
           Block(3, BlockKind::heading(1), "Two"), Block(4, BlockKind::Paragraph, "---"),
           Block(5, BlockKind::heading(1), "Three")});
  tsr_model::keyframes::ColorKey key;
  key.color = tsr_model::keyframes::Rgba(1, 0, 0, 1);
  const tsr_model::keyframes::Track track{
      tsr_model::keyframes::Body{tsr_model::keyframes::ColorTrack{{key}}},
      tsr_model::keyframes::Address::project("theme.background"),
      tsr_model::keyframes::Repeat::Hold};
  // Rendered before the track is stored, as the reference that each slide is compared with
  // afterwards.
  const auto plain = doc.engine.history_slides(doc.studio, doc.blocks, doc.list);
  // The address names a value of the whole project while the owner is one slide, so the new
  // background may appear on that slide only.
  ASSERT_TRUE(tsr_model::keyframes::put(doc.studio->props, Owner::slide(2), track));
  const auto slides = doc.engine.history_slides(doc.studio, doc.blocks, doc.list);
  ASSERT_EQ(slides.size(), 3U);
  EXPECT_EQ(slides[0].background, plain[0].background);
  EXPECT_NE(slides[1].background, plain[1].background) << "the keyframed project value";
  EXPECT_EQ(slides[2].background, plain[2].background);
  EXPECT_EQ(slides[1].id, plain[1].id) << "the slide keeps its identity";
}

TEST_F(DeckRenders, HistorySlidesStandStillAndPosterUsesTimeZero) {
  Doc doc({Block(1, BlockKind::heading(1), "One"), Block(2, BlockKind::Paragraph, "---"),
           Block(3, BlockKind::heading(1), "Two")});
  const auto slides = doc.engine.history_slides(doc.studio, doc.blocks, doc.list);
  ASSERT_EQ(slides.size(), 2U);
  for (const auto& slide : slides)
    if (slide.has_procedural()) {
      // Slides without procedural content have no such time to check, hence the condition around
      // this line.
      EXPECT_EQ(slide.procedural_time(), 0.0F);
    }

  auto& props = doc.studio->props;
  // Both functions return nothing when no track applies, which tells a caller that the deck and
  // its effects can be used as they are.
  EXPECT_FALSE(tessarine::engine::keyframes::deck_at_zero(props, doc.studio->deck))
      << "nothing keyframed";
  EXPECT_FALSE(tessarine::engine::keyframes::final_effects_at_zero(props, 2));
  // A track for the property "x" touches no effect, and yet the slide it belongs to now gets final
  // effects of its own.
  ASSERT_TRUE(tsr_model::keyframes::put(
      props, Owner::slide(2), number_track(tsr_model::keyframes::Address::property("x"), 5)));
  EXPECT_TRUE(tessarine::engine::keyframes::deck_at_zero(props, doc.studio->deck));
  EXPECT_TRUE(tessarine::engine::keyframes::final_effects_at_zero(props, 2));
  // The first slide has no separator before it and is named by 0. The track on slide 2 must not
  // reach it.
  EXPECT_FALSE(tessarine::engine::keyframes::final_effects_at_zero(props, 0))
      << "the first slide has no tracks";
}

// Counts decodes instead of comparing pictures, since a sample that loaded its picture again would
// look just the same.
TEST_F(DeckRenders, ALoadedThemeSampleReadsAndDecodesNothingAgain) {
  Doc doc({Block(1, BlockKind::heading(1), "Sample"), Block(2, BlockKind::Paragraph, "Body")});
  auto& props = doc.studio->props;
  props.set(Target::element(2), "fill.kind", PropValue::text("image"));
  props.set(Target::element(2), "fill.image", PropValue::text("themes/art/dot.png"));
  const auto& slide = doc.studio->deck.slides.at(0);
  // Only the difference from this starting count is checked, so the test does not depend on what
  // the engine decoded before.
  const auto first = doc.engine.decoded_count();
  doc.engine.theme_sample(slide, doc.blocks, props, doc.list);
  EXPECT_EQ(doc.engine.decoded_count(), first + 1) << "the shipped picture is decoded once";
  const auto info = doc.engine.picture("themes/art/dot.png");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 6U);
  EXPECT_TRUE(doc.list.images.contains(info->asset));
  doc.engine.theme_sample(slide, doc.blocks, props, doc.list);
  EXPECT_EQ(doc.engine.decoded_count(), first + 1) << "already loaded";
}

// Two of the three pictures are called "pic.png" in different folders. Their full paths stay
// usable, but the short name is dropped because it could mean either, while "solo.png" occurs once
// and works without its folder.
TEST_F(DeckRenders, ScriptFactsKeepBothPathsOfAnAmbiguousFileName) {
  Doc doc({Block(1, BlockKind::heading(1), "Pictures"), picture_block(2, "a/pic.png"),
           picture_block(3, "b/pic.png"), picture_block(4, "c/solo.png"),
           Block(5, BlockKind::Paragraph, "---"), Block(6, BlockKind::heading(1), "End")});
  doc.write("a/pic.png", png(2, 2));
  doc.write("b/pic.png", png(3, 3));
  doc.write("c/solo.png", png(4, 4));
  // Has to come before the facts are asked for, because they describe the pictures the engine has
  // loaded.
  doc.engine.load_images(doc.studio, doc.blocks, doc.list);
  const auto facts = doc.engine.script_deck_info(doc.studio, doc.blocks, doc.studio->deck);
  ASSERT_NE(facts.pictures, nullptr);
  const auto& pictures = *facts.pictures;
  EXPECT_TRUE(pictures.contains("a/pic.png"));
  EXPECT_TRUE(pictures.contains("b/pic.png"));
  EXPECT_FALSE(pictures.contains("pic.png")) << "two paths share the name";
  ASSERT_TRUE(pictures.contains("solo.png")) << "a name met once stands for its picture";
  // The widths 2, 3 and 4 are all different, so a 4 proves that the short name leads to the right
  // picture.
  EXPECT_EQ(pictures.at("solo.png").width, 4U);
  EXPECT_EQ(facts.titles, (std::vector<std::string>{"Pictures", "End"}));
  EXPECT_EQ(facts.slides, 2U);
  EXPECT_EQ(facts.size, (std::pair<std::uint32_t, std::uint32_t>{1920, 1080}));
  EXPECT_EQ(facts.theme, "");

  // A second document with a studio of its own, asked through the first one's engine. The picture
  // table that comes back is present but empty, so a reader of the facts needs no null check in
  // this case.
  Doc other({Block(1, BlockKind::Paragraph, "x")});
  const auto foreign = doc.engine.script_deck_info(other.studio, other.blocks, other.studio->deck);
  ASSERT_NE(foreign.pictures, nullptr);
  EXPECT_TRUE(foreign.pictures->empty()) << "the picture table belongs to another session";
}

}  // namespace
