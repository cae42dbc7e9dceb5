// The engine: picture lookup and conversion key, referenced pictures, bytes
// and decoding, the per-session image table, SVG sharpening, the theme
// loader's bookkeeping and the issues list.
#include "tessarine/engine.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "deck_model/layer.hpp"
#include "deck_runtime/live_sources.hpp"
#include "deck_sources/media.hpp"
#include "ecs/log.hpp"
#include "offscreen_fixture.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/engine/theme_loader.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/issues.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/pictures.hpp"
#include "tessarine/state.hpp"
#include "tessarine/theme_stills.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/scripts.hpp"
#include "tsr_model/themes/theme.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "tsr_svg/svg.hpp"

namespace {

namespace fs = std::filesystem;
using tessarine::engine::Engine;
using tessarine::engine::SlideImages;
using tessarine::state::Studio;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using Bytes = std::vector<std::uint8_t>;

Bytes png(std::uint32_t w, std::uint32_t h) { return deck_comp_test::flat_png(w, h, {200, 30, 60, 255}); }

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Natural size 40 by 20. The decoding and sharpening tests measure their widths and scales against
// these numbers.
const std::string kSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect width='40' height='20' fill='red'/></svg>";

// A paragraph that holds nothing but pictures: one space of text for each path, with embed i
// anchored at offset i. Embed ids start at id * 100, so block 2 with two pictures gets 200 and
// 201; blocks with neighbouring ids keep distinct embed ids as long as none holds more than 100
// pictures.
Block picture_block(std::uint64_t id, std::vector<std::string> paths) {
  Block block(id, BlockKind::Paragraph, std::string(paths.size(), ' '));
  std::uint64_t embed = id * 100;
  std::size_t offset = 0;
  for (auto& path : paths)
    block.embeds.push_back({embed++, offset++, tsr_blocks::EmbedKind{tsr_blocks::embeds::Image{std::move(path)}}});
  return block;
}

// A document over blocks, its folder a fresh temporary one.
struct Doc {
  std::vector<Block> blocks;
  Studio studio = Studio::create(tsr_model::props::Props()).value();
  fs::path folder;

  explicit Doc(std::vector<Block> b) : blocks(std::move(b)) {
    // Counts the documents of this process. Together with the process id it gives each Doc its own
    // folder, which lets a test hold two documents that both contain a "same.png".
    static int counter = 0;
    folder = fs::temp_directory_path() / ("tsr-engine-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(folder / "assets");
    // Gives lookups a folder to start from; the deck file itself is not written.
    studio->path = folder / "deck.tessarine";
    derive();
  }
  ~Doc() {
    // A destructor must not let an exception out, so removal reports into an error code that is
    // then dropped.
    std::error_code error;
    fs::remove_all(folder, error);
  }
  // The deck is computed from the blocks and does not follow them. The constructor calls this
  // once; a test that changed blocks afterwards would have to call it again.
  void derive() { studio->deck = tsr_model::deck::derive(blocks); }
  // Writes a file under the document's folder, creating the folders its name mentions. The stream
  // is a temporary, closed before the function returns, so the engine can read the whole file
  // straight away.
  void write(const std::string& name, const Bytes& bytes) const {
    fs::create_directories((folder / name).parent_path());
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
  }
};

TEST(Engine, ReduceMotionForgetsTheKeyOnlyForANewValue) {
  Engine engine;
  // A key set by hand stands in for a finished conversion, so the test can see whether it is
  // dropped without converting anything.
  engine.converted = tessarine::engine::ConversionKey{1, 2, 3, 4, 5, 6, 7};
  // A new engine starts with reduced motion off, so this call brings no change.
  engine.set_reduce_motion(false);
  EXPECT_TRUE(engine.converted.has_value()) << "the same value keeps the key";
  engine.set_reduce_motion(true);
  EXPECT_FALSE(engine.converted.has_value()) << "a new value forgets it";
  EXPECT_TRUE(engine.reduce_motion());
  EXPECT_FALSE(engine.has_animated_background()) << "no current slide yet";
  EXPECT_FALSE(engine.converted_session());
  engine.converted = tessarine::engine::ConversionKey{1, 2, 3, 4, 5, 6, 7};
  // The session is read from the sixth field of the key, hence 6. Once the key was forgotten,
  // above, there was no session to report.
  EXPECT_EQ(engine.converted_session(), tsr_document_session::SessionId{6});
}

TEST(Engine, AVideoPathResolvesToItsPoster) {
  Doc doc({Block(1, BlockKind::Paragraph, "Hello")});
  const auto poster = png(4, 3);
  // The poster is stored in the asset table under the video's name; no video file exists in the
  // folder.
  doc.studio->assets.set_video_poster("clip.mp4", "r1", poster);
  Engine engine;
  SlideImages list;
  EXPECT_FALSE(engine.picture("clip.mp4")) << "nothing loaded yet";
  engine.load_images(doc.studio, doc.blocks, list);
  const auto info = engine.picture("clip.mp4");
  ASSERT_TRUE(info) << "the video's poster answers";
  EXPECT_EQ(info->width, 4U);
  EXPECT_EQ(info->height, 3U);
  // The video's own asset id leads to the same picture as its path does, so a layer that draws the
  // video by id finds the poster.
  EXPECT_EQ(engine.asset_images().at(tsr_deck::media::video_asset("clip.mp4")).asset, info->asset);
  EXPECT_FALSE(engine.picture("other.mp4"));
}

TEST(Engine, ConvertsASlideWithItsPictures) {
  Doc doc({Block(1, BlockKind::heading(1), "Title"), picture_block(2, {"pic.png"})});
  doc.write("pic.png", png(8, 6));
  Engine engine;
  SlideImages list;
  engine.load_images(doc.studio, doc.blocks, list);
  const auto converted = engine.convert_slide(doc.studio->deck.slides.at(0), doc.blocks, doc.studio->props, true);
  EXPECT_FALSE(converted.slide.layers.empty());
  // Other warnings are allowed here. What counts is that none of them mentions the picture, which
  // would mean the conversion did not find it.
  for (const auto& warning : converted.warnings)
    EXPECT_EQ(warning.message.find("pic.png"), std::string::npos) << warning.message;
  const auto deck = engine.convert_deck_as(doc.studio->deck, doc.blocks, doc.studio->props, false, false, false);
  ASSERT_EQ(deck.deck.assets.size(), 1U);
  EXPECT_EQ(deck.deck.assets[0].path, "pic.png");
  // The id the converted deck hands out has to be the one the pixels are listed under, otherwise
  // the renderer could not match the two.
  EXPECT_TRUE(list.images.contains(deck.deck.assets[0].id));
}

TEST(Engine, FinalEffectsFindTheirPicturesInTheTable) {
  Doc doc({Block(1, BlockKind::Paragraph, "x")});
  const auto owner = tsr_model::props::Owner::deck();
  const auto id = tsr_model::effects::add(doc.studio->props, owner, "lut");
  ASSERT_TRUE(id);
  // The effect names its picture through a property of the added item, so the engine has to look
  // through effect properties, not just blocks, to find it.
  doc.studio->props.set(tsr_model::effects::item_target(owner, *id), "table",
                        tsr_model::props::PropValue::text("grade.png"));
  // Only the asset table has these bytes. No "grade.png" is written to the folder.
  doc.studio->assets.insert_named("grade.png", png(4, 4));
  Engine engine;
  SlideImages list;
  engine.load_images(doc.studio, doc.blocks, list);
  const auto info = engine.picture("grade.png");
  ASSERT_TRUE(info) << "effect pictures are referenced";
  const auto effects = engine.final_effects(doc.studio->props);
  ASSERT_EQ(effects.size(), 1U);
  bool found = false;
  // Searches all inputs by asset, so the test does not depend on the name or position under which
  // the effect passes its table.
  for (const auto& [name, asset] : effects[0].inputs) found = found || asset == info->asset;
  EXPECT_TRUE(found) << "the LUT's table is the table's picture";
}

TEST(ImagePaths, SourcesAndFilter) {
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    std::function<void(Doc&)> setup;
    std::vector<std::string> want;
  };
  // Each expected list is compared in order and with repeats, so it fixes the order in which
  // sources are gathered as well as the filter.
  const std::vector<Case> cases = {
      {"an empty document yields nothing", {Block(1, BlockKind::Paragraph, "")}, nullptr, {}},
      {"embedded twice and named by a background",
       {picture_block(1, {"a.png", "a.png"})},
       [](Doc& doc) {
         // Adds a third mention after the two embeds. The result lists it three times: image_paths
         // does not remove duplicates.
         doc.studio->props.set(tsr_model::props::Target::slide(doc.studio->deck.slides[0].key), "background_image",
                               tsr_model::props::PropValue::text("a.png"));
       },
       {"a.png", "a.png", "a.png"}},
      {"\"none\" and \"\" dropped, \"None\" and \" none\" kept",
       {picture_block(1, {"none", "", "None", " none"})},
       nullptr,
       {"None", " none"}},
      {"a numeric surface map skipped",
       {Block(1, BlockKind::Paragraph, "x")},
       [](Doc& doc) {
         // A number in a property that may name a picture is no path and is left out, while the
         // text value set next to it is kept.
         doc.studio->props.set(tsr_model::props::Target::deck(), "scene-3d.environment-map",
                               tsr_model::props::PropValue::number(3));
         doc.studio->props.set(tsr_model::props::Target::deck(), "make-3d.normal-map",
                               tsr_model::props::PropValue::text("n.png"));
       },
       {"n.png"}},
      {"posters last, by video name",
       {picture_block(1, {"z.png"})},
       [](Doc& doc) {
         // Inserted b before a, yet expected as "pa.png" and then "pb.png": the order comes from
         // the video names, not from insertion.
         doc.studio->assets.insert_poster("b.mp4", {"pb.png", "1"});
         doc.studio->assets.insert_poster("a.mp4", {"pa.png", "1"});
       },
       {"z.png", "pa.png", "pb.png"}},
  };
  for (const auto& c : cases) {
    // A fresh document for each case, as the setup changes its properties. The constructor has
    // already derived the deck, so a setup may use slides[0].
    Doc doc(c.blocks);
    if (c.setup) c.setup(doc);
    EXPECT_EQ(tessarine::engine::image_paths(doc.studio, doc.blocks), c.want) << c.name;
  }
}

// A 1 x 1 Radiance picture.
Bytes rgbe() {
  // The text header ends at the blank line, the resolution line follows, and after it comes the
  // single four-byte pixel.
  Bytes out = bytes_of("#?RGBE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n");
  out.insert(out.end(), {128, 64, 32, 129});
  return out;
}

TEST(Decoding, KindsByNameAndContent) {
  const auto svg = bytes_of(kSvg);
  struct Case {
    const char* name;
    Bytes bytes;
    bool decodes;
    std::uint32_t width;
  };
  // The extension picks the reader, in any letter case, and there is no second try with another
  // one. That is why PNG bytes under "a.svg" fail although the same bytes under "a.png" decode.
  const std::vector<Case> cases = {
      {"a.SVG", svg, true, 40},
      {"a.svg", svg, true, 40},
      {"a.svgz", svg, false, 0},  // the codecs do not read SVG text
      {"a.png", png(5, 2), true, 5},
      {"a.svg", png(5, 2), false, 0},  // not retried with the codecs
      {"a.png", bytes_of("not a picture"), false, 0},
  };
  for (const auto& c : cases) {
    const auto decoded = tessarine::engine::decode_image(c.name, c.bytes);
    EXPECT_EQ(decoded.has_value(), c.decodes) << c.name;
    // The width is compared only when decoding was both expected and successful, so a wrong
    // outcome is reported once by the line above and an empty result is not dereferenced.
    if (decoded && c.decodes) { EXPECT_EQ(decoded->width, c.width) << c.name; }
  }
  // Surface pictures are judged by their first bytes instead: the ".jpg" in the name does not keep
  // this one from being read as HDR.
  const auto hdr = tessarine::engine::surface_image(deck_model::AssetId{}, "x.jpg", rgbe());
  ASSERT_TRUE(hdr) << "\"#?RGBE\" bytes under x.jpg take the HDR path";
  EXPECT_TRUE(hdr->hdr);
  const auto plain = tessarine::engine::surface_image(deck_model::AssetId{}, "x.png", png(2, 2));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->hdr);
}

TEST(Decoding, OneDimensionalCubeIsRefusedWithAWarning) {
  std::vector<std::string> lines;
  // The sink collects log lines while it is in scope. It refers to lines, which is declared
  // earlier and so outlives it.
  ecs::log::ScopedSink sink([&](const ecs::log::Record& record) { lines.emplace_back(record.message); });
  const auto cube = bytes_of("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
  EXPECT_FALSE(tessarine::engine::decode_image("grade.cube", cube));
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0], "grade.cube: a 1D LUT is not supported");
  // Emptied so that the last check sees only what the second decode logs.
  lines.clear();
  // The byte 0xff cannot occur in UTF-8, so this input is refused before it is read as a table.
  EXPECT_FALSE(tessarine::engine::decode_image("grade.cube", Bytes{0xff, 0xfe, 0x00}));
  EXPECT_TRUE(lines.empty()) << "text that is not UTF-8 gives no line";
}

TEST(Decoding, ADocumentMediumNotLoadedGivesNoneEvenWithAFileBeside) {
  Doc doc({Block(1, BlockKind::Paragraph, "x")});
  doc.write("medium.png", png(3, 3));
  doc.write("assets/beside.png", png(3, 3));
  // An empty entry makes the name one of the document's own media whose bytes have not arrived.
  // From then on the name is answered from the table alone, and the file with the same name in the
  // folder is not used in its place.
  doc.studio.media.stored["medium.png"] = {};
  EXPECT_FALSE(tessarine::engine::image_file(doc.studio, "medium.png"));
  // The path would lead back to a file that does exist in the document's folder, but a path with
  // ".." in it is refused.
  EXPECT_TRUE(tessarine::engine::image_file(doc.studio, "assets/../medium.png") == std::nullopt)
      << "no climbing out";
  // A bare name is also looked for in the "assets" folder beside the deck, where this file was
  // written.
  EXPECT_TRUE(tessarine::engine::image_file(doc.studio, "beside.png")) << "the \"assets\" folder";
  doc.studio->assets.insert_named("medium.png", png(3, 3));
  EXPECT_TRUE(tessarine::engine::image_file(doc.studio, "medium.png")) << "once the table has it";
}

TEST(ImageTable, AFailedPathIsRetriedOnceTheAssetTableGainsIt) {
  Doc doc({picture_block(1, {"late.png"})});
  Engine engine;
  SlideImages list;
  engine.load_images(doc.studio, doc.blocks, list);
  // A failed load leaves an entry without a picture. The path is then known to have been tried,
  // which is different from a path never seen.
  ASSERT_TRUE(engine.images().contains("late.png"));
  EXPECT_FALSE(engine.images().at("late.png"));
  engine.load_images(doc.studio, doc.blocks, list);
  // Loading again with nothing changed adds no decode.
  EXPECT_EQ(engine.decoded_count(), 0U);
  doc.studio->assets.insert_named("late.png", png(2, 2));
  // The bytes now come from the asset table, not from disk, and their arrival is enough for the
  // failed entry to be tried again.
  engine.load_images(doc.studio, doc.blocks, list);
  EXPECT_TRUE(engine.images().at("late.png"));
  EXPECT_EQ(engine.decoded_count(), 1U);
}

TEST(ImageTable, AThemeChangeEvictsUnreferencedThemePicturesOnly) {
  Doc doc({picture_block(1, {"user.png"})});
  doc.write("user.png", png(2, 2));
  Engine engine;
  SlideImages list;
  engine.load_images(doc.studio, doc.blocks, list);
  // Stored directly, as if the loader had installed it. The id comes from image_id for the same
  // path, so the engine's table and the list agree on it.
  engine.store_image("theme-artwork:clear/wave.svg",
                     deck_comp::ImageData::srgb(engine.image_id("theme-artwork:clear/wave.svg"), 1, 1, {1, 2, 3, 4}),
                     list);
  engine.store_image("old.png", deck_comp::ImageData::srgb(engine.image_id("old.png"), 1, 1, {1, 2, 3, 4}), list);
  // One picture loaded for the document and two stored by hand.
  ASSERT_EQ(list.images.size(), 3U);
  engine.load_images(doc.studio, doc.blocks, list);
  EXPECT_TRUE(engine.images().contains("theme-artwork:clear/wave.svg")) << "no theme change yet";
  // Naming a theme counts as a theme change on the next load. Eviction goes by the name: the entry
  // under "theme-artwork:" goes, while "old.png" stays although no block refers to it either.
  doc.studio->props.set(tsr_model::props::Target::deck(), "theme.name", tsr_model::props::PropValue::text("clear"));
  engine.load_images(doc.studio, doc.blocks, list);
  EXPECT_FALSE(engine.images().contains("theme-artwork:clear/wave.svg"));
  EXPECT_FALSE(list.images.contains(engine.image_id("theme-artwork:clear/wave.svg")));
  EXPECT_TRUE(engine.images().contains("old.png")) << "a user picture stays, even unreferenced";
  EXPECT_TRUE(engine.images().contains("user.png"));
  // Three entries less the evicted artwork. The picture leaves the engine's table and the list
  // together.
  EXPECT_EQ(list.images.size(), 2U);
}

TEST(ImageTable, SessionsParkRestoreAndForget) {
  // Two documents with their own sessions and folders but the same picture path, so a table keyed
  // by path alone would mix them up.
  Doc a({picture_block(1, {"same.png"})});
  Doc b({picture_block(1, {"same.png"})});
  a.write("same.png", png(2, 2));
  b.write("same.png", png(2, 2));
  Engine engine;
  SlideImages list;
  engine.load_images(a.studio, a.blocks, list);
  // Copied now, because images() shows the table of the session loaded last and will answer for B
  // after the next load.
  const auto a_id = engine.images().at("same.png")->asset;
  engine.load_images(b.studio, b.blocks, list);
  const auto b_id = engine.images().at("same.png")->asset;
  EXPECT_NE(a_id, b_id) << "two sessions give a path two ids";
  // A's picture stays in the list while B is the loaded session, so going back to A needs no new
  // pixels.
  EXPECT_EQ(list.images.size(), 2U);
  EXPECT_EQ(engine.decoded_count(), 2U);
  engine.load_images(a.studio, a.blocks, list);
  EXPECT_EQ(engine.decoded_count(), 2U) << "A restored without decoding";
  EXPECT_EQ(engine.images().at("same.png")->asset, a_id);
  // B closes: its parked entries go in a later frame.
  const std::vector open{a.studio->id};
  // Given the sessions still open, this only names the others that the engine holds entries for.
  // Nothing is removed until forget_sessions is called with the answer.
  const auto closed = engine.closed_sessions(open);
  ASSERT_EQ(closed.size(), 1U);
  EXPECT_EQ(closed[0], b.studio->id);
  engine.forget_sessions(closed, list);
  EXPECT_FALSE(list.images.contains(b_id));
  EXPECT_TRUE(list.images.contains(a_id));
  // Asking again gives nothing, so a caller that checks each frame forgets a closed session once.
  EXPECT_TRUE(engine.closed_sessions(open).empty());
}

TEST(ImageTable, AssetTableSortsByPathThenVideos) {
  Engine engine;
  SlideImages list;
  for (const char* path : {"b.png", "a/b.png", "a", "ab.png", "failed.png"}) {
    // Wrapped in a string_view so that the text is compared; two plain char pointers would compare
    // addresses. This path is stored as a failure and must not show up in the table.
    if (std::string_view(path) == "failed.png") {
      engine.store_image(path, std::nullopt, list);
      continue;
    }
    engine.store_image(path, deck_comp::ImageData::srgb(engine.image_id(path), 1, 1, {0, 0, 0, 255}), list);
  }
  engine.videos = {"z.mp4", "c.mp4"};
  std::vector<std::string> order;
  for (const auto& asset : engine.asset_table()) order.push_back(asset.path);
  // Paths come in character order, with "a/b.png" before "ab.png" because the slash sorts before
  // "b". The videos follow in the order they were given, z before c, and the failed path is
  // absent.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "a/b.png", "ab.png", "b.png", "z.mp4", "c.mp4"}));
  EXPECT_EQ(engine.asset_table()[4].id, tsr_deck::media::video_asset("z.mp4"));
}

// A picture drawn at w by h in slide units. That size, times the scales of the groups around it,
// decides how sharp an SVG has to be.
deck_model::Layer picture_layer(deck_model::AssetId asset, float w, float h) {
  deck_model::Transform2d transform;
  transform.size = {w, h};
  return deck_model::Layer::new_("picture", deck_model::LayerKind::image(asset), transform);
}

TEST(SvgSharpening, GrowsOnlyAndCountsGroupScales) {
  Doc doc({picture_block(1, {"draw.svg"})});
  doc.write("draw.svg", bytes_of(kSvg));
  Engine engine;
  SlideImages list;
  engine.load_images(doc.studio, doc.blocks, list);
  const auto id = engine.images().at("draw.svg")->asset;
  // The engine keeps a record for each SVG with the scale it was last rastered at. The later
  // checks read that record next to the real pixel width.
  ASSERT_TRUE(engine.svg_pictures().contains(id));
  EXPECT_FLOAT_EQ(engine.svg_pictures().at(id).scale, 1.0F);
  // Looks the picture up on each call, since sharpening puts a new one in its place.
  const auto width = [&] { return list.images.at(id).width; };
  EXPECT_EQ(width(), 40U);

  // The scale that raster_scale asks for at a drawn width w, the height following the SVG's 2 to 1
  // shape. The infinite limit takes any cap out of the answer.
  const auto need = [&](float w) {
    return tsr_svg::raster_scale({40, 20}, {w, w / 2}, std::numeric_limits<float>::infinity());
  };
  // Runs the sharpening over a slide holding the given layers and tells whether it replaced a
  // picture. The flag starts false for each call, so a result cannot leak from one step into the
  // next.
  const auto show = [&](std::vector<deck_model::Layer> layers) {
    deck_model::Slide slide;
    slide.layers = std::move(layers);
    bool changed = false;
    engine.sharpen_svgs(std::span(&slide, 1), list, changed);
    return changed;
  };
  // A size whose need is 2: sharpened to 2.
  float at2 = 20;
  while (need(at2) < 2.0F) at2 += 1;
  // The search stops at the first width whose need is no longer below 2. This check makes sure it
  // landed on exactly 2 and did not jump over it, as the expectations below depend on that value.
  ASSERT_FLOAT_EQ(need(at2), 2.0F);
  EXPECT_TRUE(show({picture_layer(id, at2, at2 / 2)}));
  EXPECT_FLOAT_EQ(engine.svg_pictures().at(id).scale, 2.0F);
  const auto sharp = width();
  EXPECT_GT(sharp, 40U);
  // Sharpening goes one way: drawn at 10 by 5 the SVG needs less than it has, so the larger raster
  // is kept and no work is done.
  EXPECT_FALSE(show({picture_layer(id, 10, 5)})) << "a smaller need changes nothing";
  EXPECT_EQ(width(), sharp);
  // In a group scaled by -3 the need triples.
  auto group = deck_model::Layer::new_("group", deck_model::LayerKind::group({picture_layer(id, at2, at2 / 2)}),
                                       deck_model::Transform2d{});
  // The negative scale mirrors the group. Its size counts, not its sign, so the picture inside is
  // drawn at three times at2.
  group.transform.scale = {-3.0F, -3.0F};
  EXPECT_TRUE(show({group}));
  EXPECT_FLOAT_EQ(engine.svg_pictures().at(id).scale, need(at2 * 3));
  EXPECT_GT(engine.svg_pictures().at(id).scale, 4.0F);
  EXPECT_GT(width(), sharp);
}

TEST(SvgSharpening, NothingWithoutPicturesOrRecords) {
  Engine engine;
  SlideImages list;
  deck_model::Slide slide;
  // A layer whose asset has neither an SVG record nor an entry in the list: sharpening has to pass
  // over it instead of looking it up and failing.
  slide.layers.push_back(picture_layer(deck_model::AssetId{}, 100, 100));
  bool changed = false;
  engine.sharpen_svgs(std::span(&slide, 1), list, changed);
  EXPECT_FALSE(changed);
  EXPECT_TRUE(list.images.empty());
}

// Waits for every read of the loader to finish, then installs.
tessarine::engine::theme_loader::SyncOutcome settle(tessarine::engine::theme_loader::ThemeAssets& assets,
                                                   Engine& engine) {
  // Gathers the errors of all passes, because each outcome only speaks for the reads installed in
  // that pass. Only the errors field is filled in; callers should not read the others.
  tessarine::engine::theme_loader::SyncOutcome all;
  // Up to 500 passes with 10 milliseconds between them, so about five seconds before the wait is
  // given up as a failure.
  for (int i = 0; i < 500; ++i) {
    auto guard = engine.fonts();
    auto outcome = tessarine::engine::theme_loader::install_finished(assets, guard.fonts, nullptr, nullptr);
    all.errors.insert(all.errors.end(), outcome.errors.begin(), outcome.errors.end());
    if (!outcome.still_loading) return all;
    // Released before the sleep. Without this the font lock would be held until the end of the
    // loop body, and anyone else needing the fonts would wait through the pause.
    guard.lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "reads did not finish";
  return all;
}

TEST(ThemeLoader, AMissingFileFailsWithItsSentence) {
  namespace tl = tessarine::engine::theme_loader;
  const auto empty = fs::temp_directory_path() / ("tsr-engine-empty-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  const char* before = std::getenv("TESSARINE_ASSETS");
  // Copied, because the text that getenv points to may change or go away once setenv runs.
  const std::string kept = before ? before : "";
  ::setenv("TESSARINE_ASSETS", empty.c_str(), 1);
  Engine engine;
  tl::ThemeAssets& assets = engine.theme_assets();
  const std::string manifest = "themes/clear/manifest.json";
  // Fills in by hand what prepare would: the name is wanted and its read has been requested. That
  // keeps the test to this single file.
  assets.wanted = {manifest};
  assets.assets.emplace(manifest, tl::request(manifest));
  EXPECT_TRUE(assets.waiting() || std::holds_alternative<tl::Loading>(assets.assets.at(manifest)));
  // The read has to finish while the variable still points at the empty folder, so this comes
  // before the root is put back.
  const auto outcome = settle(assets, engine);
  // Restored before the checks, since a failing ASSERT returns at once and would leave the empty
  // root in place for later tests.
  if (before) ::setenv("TESSARINE_ASSETS", kept.c_str(), 1); else ::unsetenv("TESSARINE_ASSETS");
  fs::remove_all(empty);
  ASSERT_EQ(outcome.errors.size(), 1U);
  // The reason is taken from the system's own text for a missing file, so the expectation holds on
  // platforms that word it differently.
  EXPECT_EQ(outcome.errors[0], "Could not load " + manifest + ": " +
                                   std::make_error_code(std::errc::no_such_file_or_directory).message());
  EXPECT_EQ(assets.failed_resource(), manifest);
  EXPECT_FALSE(assets.waiting());
  EXPECT_FALSE(engine.theme_ready());
}

TEST(ThemeLoader, FallbackFontsNeverBlock) {
  namespace tl = tessarine::engine::theme_loader;
  Engine engine;
  tl::ThemeAssets& assets = engine.theme_assets();
  const std::string cjk(deck_text::path(deck_text::FallbackFont::Cjk));
  const std::string emoji(deck_text::path(deck_text::FallbackFont::Emoji));
  EXPECT_EQ(tl::fallback_at(cjk), 0);
  EXPECT_EQ(tl::fallback_at(emoji), 1);
  // The result is the position among the two fallback fonts, and 2, one past the last, means the
  // file is not a fallback.
  EXPECT_EQ(tl::fallback_at("fonts/Inter-Regular.ttf"), 2);
  assets.wanted = {cjk, emoji};
  // Both fallbacks are wanted and both have failed. For an ordinary file that means a failed
  // theme, as in the test above, but here the loader neither waits nor reports them and the theme
  // is ready.
  assets.assets.emplace(cjk, tl::Failed{});
  assets.assets.emplace(emoji, tl::Failed{});
  EXPECT_FALSE(assets.waiting());
  EXPECT_FALSE(assets.failed_resource());
  EXPECT_TRUE(engine.theme_ready());
}

TEST(ThemeLoader, AFamilyWithAGenericLoadsThatFamilysFilesOnly) {
  Doc doc({Block(1, BlockKind::Paragraph, "x")});
  // The value is a list in the CSS manner: a family to load and a generic name that stands for no
  // file of its own.
  doc.studio->props.set(tsr_model::props::Target::deck(), "body-font",
                        tsr_model::props::PropValue::text("Martian Mono, sans-serif"));
  Engine engine;
  auto& assets = engine.theme_assets();
  assets.prepare(doc.studio, doc.blocks, false);
  std::vector<std::string> fonts;
  for (const auto& name : assets.wanted)
    if (name.starts_with("fonts/")) fonts.push_back(name);
  // Exactly two weights of the one family, in name order. A file loaded for the generic name, or
  // for a default family beside it, would make this list longer.
  EXPECT_EQ(fonts, (std::vector<std::string>{"fonts/MartianMono-Medium.ttf", "fonts/MartianMono-Regular.ttf"}));
  // Whatever the reads give (the font files may not be installed), only
  // that family's files were read.
  const auto outcome = settle(assets, engine);
  for (const auto& error : outcome.errors) EXPECT_NE(error.find("MartianMono-"), std::string::npos) << error;
  for (const auto& [name, asset] : assets.assets)
    if (name.starts_with("fonts/")) { EXPECT_NE(name.find("MartianMono-"), std::string::npos) << name; }
}

TEST(ThemeLoader, TheThreeDViewOfASpatialDeckWantsItsSceneFiles) {
  Doc doc({Block(1, BlockKind::Paragraph, "x")});
  auto& props = doc.studio->props;
  // The arrangement and the scene are set apart: the first brings in a layout script, the second a
  // recipe that is wanted only with the 3D view.
  props.set(tsr_model::props::Target::deck(), "theme.arrangement", tsr_model::props::PropValue::text("ribbon"));
  props.set(tsr_model::props::Target::deck(), "theme.scene", tsr_model::props::PropValue::text("stars"));
  Engine engine;
  auto& assets = engine.theme_assets();
  // The last argument tells whether the 3D view is needed. It is false here, then true, then false
  // again below.
  assets.prepare(doc.studio, doc.blocks, false);
  EXPECT_TRUE(assets.wanted.contains("themes/spatial/ribbon.rhai")) << "the layout script";
  EXPECT_FALSE(assets.wanted.contains("themes/spatial/recipes/stars.json")) << "no 3D view yet";
  assets.prepare(doc.studio, doc.blocks, true);
  EXPECT_TRUE(assets.wanted.contains("themes/spatial/recipes/stars.json"));
  // Unlike the font test, this one expects the reads to succeed, so the theme files have to be in
  // the asset root.
  const auto outcome = settle(assets, engine);
  EXPECT_TRUE(outcome.errors.empty()) << ::testing::PrintToString(outcome.errors);
  for (const auto* name : {"themes/spatial/ribbon.rhai", "themes/spatial/recipes/stars.json"})
    EXPECT_TRUE(std::holds_alternative<tessarine::engine::theme_loader::Installed>(assets.assets.at(name))) << name;
  assets.prepare(doc.studio, doc.blocks, false);
  // What has been read is kept in assets even when a later prepare no longer asks for it, so
  // turning the view on again needs no new read.
  EXPECT_TRUE(assets.assets.contains("themes/spatial/recipes/stars.json")) << "turning the view off unloads nothing";
}

// The loader's frame asks for the scene files while something shows or
// records the 3D scene: the project sheet decides while it is open, else the
// stage's 3D view or slide scripts waiting; a pending movie and the theme
// stills always do.
TEST(ThemeLoader, TheFrameWantsSceneFilesWhileSomethingShowsTheScene) {
  namespace doc = tsr_document_session::document;
  using tsr_model::props::PropValue;
  using tsr_model::props::Target;
  const std::string recipe = "themes/spatial/recipes/stars.json";
  struct Case {
    const char* what;
    // The setups capture nothing, so they convert to plain function pointers.
    void (*setup)(ecs::World&);
    bool want;
  };
  const Case cases[] = {
      {"nothing shows it", [](ecs::World&) {}, false},
      {"the stage's 3D view",
       [](ecs::World& w) { w.get_resource<tessarine::preview::Playback>()->spatial_view = true; }, true},
      {"slide scripts waiting",
       [](ecs::World& w) { w.get_resource<tessarine::preview::Playback>()->wait_for_scripts = true; }, true},
      {"the open sheet shows its scene",
       [](ecs::World& w) { w.get_resource<tessarine::layout::Chrome>()->project_settings = true; }, true},
      {"the open sheet without its 3D view decides over the stage",
       [](ecs::World& w) {
         // The stage's 3D view is switched on as well, which alone would ask for the files. The
         // open sheet without its own 3D view overrules it, so nothing is wanted.
         auto& chrome = *w.get_resource<tessarine::layout::Chrome>();
         chrome.project_settings = true;
         chrome.project_3d = false;
         w.get_resource<tessarine::preview::Playback>()->spatial_view = true;
       },
       false},
      {"a pending movie",
       [](ecs::World& w) { w.get_resource<tessarine::export_::Export>()->movie_destination = "/tmp/movie.mp4"; },
       true},
      {"theme stills being made", [](ecs::World& w) { w.insert_resource(tessarine::theme_stills::Stills{}); }, true},
      {"theme stills finished",
       [](ecs::World& w) {
         // The resource stays in the world after the work is done. Its stage, not its presence,
         // tells whether the files are still needed.
         tessarine::theme_stills::Stills stills;
         stills.stage = tessarine::theme_stills::Stage::Finished;
         w.insert_resource(std::move(stills));
       },
       false},
  };
  for (const auto& c : cases) {
    // Each case gets a new world, because what one setup switches on would otherwise count for the
    // next.
    ecs::World world;
    world.insert_resource(Engine());
    // These resources must be in place before the setup runs: the setups take them from the world
    // and write through the pointer without a check.
    world.insert_resource(tessarine::layout::Chrome{});
    world.insert_resource(tessarine::preview::Playback::fresh());
    world.insert_resource(tessarine::export_::Export{});
    world.add_message<ecs::RequestRedraw>();
    std::vector<Block> blocks{Block(1, BlockKind::Paragraph, "x")};
    auto studio = Studio::create(tsr_model::props::Props()).value();
    studio->props.set(Target::deck(), "theme.arrangement", PropValue::text("ribbon"));
    studio->props.set(Target::deck(), "theme.scene", PropValue::text("stars"));
    auto editor = tsr_blocks::Editor::create(std::move(blocks));
    // Derived from the editor's blocks while the editor is still here; the next line moves it into
    // the document.
    studio->deck = tsr_model::deck::derive(editor.blocks());
    const ecs::Entity e = world.spawn(doc::EditorDocument{std::move(editor)});
    world.insert(e, std::move(studio));
    // The loader's frame works on the active document, so this has to come before sync.
    ASSERT_TRUE(doc::activate_document(world, e));
    c.setup(world);
    tessarine::engine::theme_loader::sync(world);
    const auto& wanted = world.get_resource<Engine>()->theme_assets().wanted;
    // Wanted in all cases, also those that want no recipe. It shows that sync did run for this
    // deck, so an absent recipe is a decision and not a skipped frame.
    EXPECT_TRUE(wanted.contains("themes/spatial/ribbon.rhai")) << c.what << ": the layout script always";
    EXPECT_EQ(wanted.contains(recipe), c.want) << c.what;
  }
}

TEST(ThemeLoader, ADeferredPresentationDropsWhenAFileFails) {
  Doc doc({Block(1, BlockKind::Paragraph, "x")});
  Engine engine;
  using tsr_app_commands::command::Command;
  // Returns true when the command was put aside until the theme is loaded, and false when the
  // caller can start right away.
  EXPECT_TRUE(engine.defer_presentation(doc.studio, doc.blocks, Command(Command::Kind::Present)))
      << "the loader has not run for this version yet";
  // The first pass for this document finds nothing to wait for and hands the stored command back
  // to be started.
  auto outcome = engine.sync_theme(doc.studio, doc.blocks, false, nullptr, nullptr);
  ASSERT_TRUE(outcome.start) << "nothing wanted: it starts";
  EXPECT_EQ(outcome.start->kind(), Command::Kind::Present);
  EXPECT_FALSE(engine.defer_presentation(doc.studio, doc.blocks, Command(Command::Kind::Present))) << "ready now";
}

// Points the asset root at an empty folder while it lives.
struct EmptyAssetRoot {
  fs::path folder = fs::temp_directory_path() / ("tsr-engine-root-" + std::to_string(::getpid()));
  // Empty when the variable was not set, which is kept apart from being set to an empty text. The
  // destructor unsets it in the first case and writes the old text back in the second.
  std::optional<std::string> before;
  EmptyAssetRoot() {
    fs::create_directories(folder);
    if (const char* value = std::getenv("TESSARINE_ASSETS")) before = value;
    ::setenv("TESSARINE_ASSETS", folder.c_str(), 1);
  }
  ~EmptyAssetRoot() {
    if (before) ::setenv("TESSARINE_ASSETS", before->c_str(), 1); else ::unsetenv("TESSARINE_ASSETS");
    std::error_code error;
    fs::remove_all(folder, error);
  }
};

TEST(ThemeLoader, AMissingManifestSetsTheStatusAndDropsTheDeferredPresentation) {
  using tsr_app_commands::command::Command;
  Doc doc({Block(1, BlockKind::Paragraph, "x")});
  doc.studio->props.set(tsr_model::props::Target::deck(), "theme.name", tsr_model::props::PropValue::text("clear"));
  // The catalogue is read once per process, from the real asset root.
  ASSERT_NE(tsr_model::themes::chosen(doc.studio->props), nullptr);
  Engine engine;
  // Created after the catalogue has been read, since the test needs the real theme "clear" to be
  // known but its files not to be found. Declared after the engine, it is also destroyed before
  // it, which restores the variable first.
  EmptyAssetRoot root;
  // This call already works out what the theme needs, as the next check shows: the manifest is
  // wanted before any sync has run.
  EXPECT_TRUE(engine.defer_presentation(doc.studio, doc.blocks, Command(Command::Kind::Present)));
  const std::string manifest = "themes/clear/manifest.json";
  EXPECT_TRUE(engine.theme_assets().wanted.contains(manifest));
  std::optional<Command> started;
  std::vector<std::string> errors;
  // Polls like the app's frames do, for about five seconds at most. Errors are gathered over all
  // passes, and a start from any pass is remembered so that a presentation started too early is
  // noticed.
  for (int i = 0; i < 500; ++i) {
    auto outcome = engine.sync_theme(doc.studio, doc.blocks, false, nullptr, nullptr);
    errors.insert(errors.end(), outcome.errors.begin(), outcome.errors.end());
    if (outcome.start) started = outcome.start;
    if (!outcome.still_loading) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(started) << "a failed wanted file drops the presentation";
  // The stored command is gone too, so a later sync cannot start the presentation long after it
  // was asked for.
  EXPECT_FALSE(engine.theme_assets().pending);
  EXPECT_TRUE(engine.theme_assets().failed_resource());
  EXPECT_FALSE(engine.theme_ready());
  EXPECT_TRUE(std::holds_alternative<tessarine::engine::theme_loader::Failed>(engine.theme_assets().assets.at(manifest)));
  EXPECT_TRUE(doc.studio->status_error);
  // Errors are set in name order; the manifest's is among them with the
  // system's text.
  const std::string want =
      "Could not load " + manifest + ": " + std::make_error_code(std::errc::no_such_file_or_directory).message();
  // Exactly one: the failure is reported in the pass that finds it and not again in those that
  // follow.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), want), 1);
  // Other files of the theme fail as well and the status holds one sentence, so only its beginning
  // is checked.
  EXPECT_TRUE(doc.studio->status.starts_with("Could not load ")) << doc.studio->status;
}

TEST(Issues, DocumentCheckPlacement) {
  struct Case {
    const char* path;
    std::size_t slides;
    std::optional<std::size_t> want;
  };
  // The number in a leading "slides[N]" is the slide's position. An unreadable number, another
  // beginning or a position past the end falls back to slide 0, so the finding is still listed
  // somewhere: "slides[99]" with five slides gives 0. With no slides at all there is no place to
  // give.
  const std::vector<Case> cases = {
      {"slides[3]", 5, 3},       {"slides[3].layers[0]", 5, 3}, {"slides[+2]", 5, 2}, {"slides[x]", 5, 0},
      {"deck.slides[3]", 5, 0}, {"slides[99]", 5, 0},          {"slides[3]", 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tessarine::issues::finding_slide(c.path, c.slides), c.want) << c.path;
}

TEST(Issues, MessagesAndScripts) {
  // Cut at the line break and freed of its "error: " prefix, which leaves the part that fits on
  // one line of the list.
  EXPECT_EQ(tessarine::issues::first_line("error: bad token\nat line 2"), "bad token");
  EXPECT_EQ(tessarine::issues::first_line("oops\r\nmore"), "oops");
  // The description is trimmed before it is quoted. A message that is empty or says "No problems"
  // gives no issue at all, as the next two checks show.
  EXPECT_EQ(tessarine::issues::script_message(" Intro ", "boom"), "Script \u201cIntro\u201d: boom");
  EXPECT_FALSE(tessarine::issues::script_message("Intro", "No problems"));
  EXPECT_FALSE(tessarine::issues::script_message("Intro", ""));
  EXPECT_EQ(tessarine::issues::script_message("", "x"), "Script \u201c\u201d: x");
}

TEST(Issues, ABrokenThemeShaderIsPlacedOnItsSlideWithItsFirstLine) {
  deck_model::Deck deck;
  deck.slides.push_back(deck_model::Slide::new_("one"));
  deck.slides.push_back(deck_model::Slide::new_("two"));
  deck_model::Procedural procedural;
  // The source breaks off inside its parameter list, so it cannot compile whatever the device.
  procedural.generator.value = deck_model::Generator::Shader{deck_model::SharedText("fn broken( {"), {0, 0, 0, 0}};
  deck.slides[1].layers.push_back(deck_model::Layer::new_("pattern", deck_model::LayerKind::procedural(procedural),
                                                          deck_model::Transform2d::rect(0, 0, 10, 10)));
  // The maps tie render slides to model slides. The broken layer sits on the second render slide,
  // so the warning has to come out with the second model slide's key and position.
  std::vector<tsr_deck::SlideMap> maps(2);
  maps[0].render_slide = deck.slides[0].id;
  maps[1].render_slide = deck.slides[1].id;
  std::vector<tsr_model::deck::Slide> slides(2);
  // Keys far from the positions 0 and 1, so that mixing up the two would show in the checks below.
  slides[0].key = 40;
  slides[1].key = 41;
  slides[1].index = 1;
  Engine engine;
  // Held until the test ends, because preflight works on the fonts inside it.
  auto guard = engine.fonts();
  const auto warnings = tessarine::issues::preflight(deck, maps, slides, guard.fonts);
  std::vector<tsr_deck::Warning> shaders;
  // Preflight may warn about other things too; only the shader's warnings are counted.
  for (const auto& w : warnings)
    if (w.message.starts_with("Theme shader could not be rendered (")) shaders.push_back(w);
  ASSERT_EQ(shaders.size(), 1U) << ::testing::PrintToString(warnings.size());
  EXPECT_EQ(shaders[0].slide, 41U);
  EXPECT_EQ(shaders[0].slide_position, 1U);
  // The compiler's own "error: " would otherwise stand right after the opening bracket. Together
  // with the check for line breaks this shows that the text went through the same shortening as
  // first_line.
  EXPECT_EQ(shaders[0].message.find("(error: "), std::string::npos) << "a leading \"error: \" is cut: " << shaders[0].message;
  EXPECT_EQ(shaders[0].message.find('\n'), std::string::npos) << shaders[0].message;
  EXPECT_TRUE(shaders[0].message.ends_with(")")) << shaders[0].message;
}

// Two render slides, the second with element 7 drawing `layer`.
struct LiveSourceDeck {
  // Fixed ids, so a status can name the slide and layer without looking them up.
  deck_model::SlideId first = deck_model::SlideId::from_u128(11);
  deck_model::SlideId second = deck_model::SlideId::from_u128(12);
  deck_model::LayerId layer = deck_model::LayerId::from_u128(21);
  std::vector<tsr_deck::SlideMap> maps = std::vector<tsr_deck::SlideMap>(2);
  std::vector<tsr_model::deck::Slide> slides = std::vector<tsr_model::deck::Slide>(2);
  LiveSourceDeck() {
    maps[0].render_slide = first;
    maps[1].render_slide = second;
    // Element 7 owns the layer through its one part. This link is what turns a failing layer into
    // a warning on an element.
    auto& entry = maps[1].elements.emplace_back();
    entry.id = 7;
    entry.parts.emplace_back().layers = {layer};
    slides[0].key = 40;
    slides[1].key = 41;
    slides[1].index = 1;
  }
  // A source in the errored state on the given slide. Without a layer the status is tied to the
  // slide alone, and its warning then names no element.
  deck_runtime::live_sources::SourceStatus errored(deck_model::SlideId slide, std::optional<deck_model::LayerId> on,
                                                   deck_model::SourceRef source, deck_sources::SourceError error) const {
    deck_runtime::live_sources::SourceStatus status{.source = std::move(source), .slide = slide};
    if (on) status.layer = *on;
    status.state.kind = deck_runtime::live_sources::SourceState::Kind::Errored;
    status.state.error = std::move(error);
    return status;
  }
};

TEST(Issues, LiveSourcesWithErrorsAreWarnedWhereTheyShow) {
  const LiveSourceDeck d;
  const auto video = deck_model::SourceRef::video(deck_model::AssetId::from_u128(5));
  deck_runtime::live_sources::SlideDiagnosticSnapshot snapshot;
  snapshot.sources.push_back(d.errored(d.first, std::nullopt, video, deck_sources::SourceError::not_found("clip.mp4")));
  // Carries two errors, one in its state and one for its sound. The expected list has just the
  // sound's message, so that one takes the place of the other.
  auto audio = d.errored(d.second, d.layer, video, deck_sources::SourceError::failed("ignored"));
  audio.audio_error = deck_sources::SourceError::failed("no output device");
  snapshot.sources.push_back(audio);
  snapshot.sources.push_back(audio);  // listed once
  auto waiting = d.errored(d.second, d.layer, video, deck_sources::SourceError::failed("x"));
  // Back to the default state, which is not an error: a source that is still starting gives no
  // warning.
  waiting.state = {};
  snapshot.sources.push_back(waiting);
  // Slide 99 is in none of the maps, so there is no model slide to put the warning on and it is
  // left out.
  snapshot.sources.push_back(d.errored(deck_model::SlideId::from_u128(99), std::nullopt, video,
                                       deck_sources::SourceError::failed("nowhere")));
  snapshot.sources.push_back(d.errored(d.second, d.layer, video, deck_sources::SourceError::denied("no access")));

  const auto warnings = tessarine::issues::runtime(snapshot, d.maps, d.slides);
  struct Want {
    std::uint64_t slide;
    std::optional<std::uint64_t> element;
    std::string message;
  };
  // Six statuses go in and three warnings come out, in the order of the snapshot: the repeated
  // one, the waiting one and the one on the unknown slide are gone.
  const Want want[] = {
      {40, std::nullopt, "video not found (clip.mp4): a placeholder shows instead"},
      {41, 7, "video audio: no output device"},
      {41, 7, "video was refused by the system (no access): a placeholder shows instead"},
  };
  ASSERT_EQ(warnings.size(), std::size(want)) << ::testing::PrintToString(warnings.size());
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(warnings[i].slide, want[i].slide) << i;
    EXPECT_EQ(warnings[i].element, want[i].element) << i;
    EXPECT_EQ(warnings[i].message, want[i].message) << i;
  }
  EXPECT_TRUE(tessarine::issues::runtime({}, d.maps, d.slides).empty());
}

// The system checks at most twice a second, fills the engine's live-source
// warnings and touches the engine only when they change.
TEST(Issues, RuntimeIssuesFollowTheDiagnosticsTwiceASecond) {
  namespace doc = tsr_document_session::document;
  using std::chrono::milliseconds;
  const LiveSourceDeck d;
  ecs::World world;
  // Shared between the test and the world, so the test moves the time that the system reads and
  // needs no real waiting.
  auto clock = std::make_shared<ecs::ManualClock>();
  world.insert_resource(tsr_ui_schedule::DeadlineClock{clock});
  Engine engine;
  // Set before the engine is moved into the world. The maps are needed to place the source's
  // warning on element 7.
  engine.deck_maps = d.maps;
  world.insert_resource(std::move(engine));
  deck_runtime::live_sources::SlideDiagnostics diagnostics;
  // The world gets a copy, but both copies point to the same shared state. What the test writes
  // through its own one below is what the system reads.
  world.insert_resource(diagnostics);
  auto studio = Studio::create(tsr_model::props::Props()).value();
  // The slides are put in directly instead of being derived, so their keys match the maps made by
  // LiveSourceDeck.
  studio->deck.slides = d.slides;
  const ecs::Entity e = world.spawn(doc::EditorDocument{tsr_blocks::Editor::create({Block(1, BlockKind::Paragraph, "x")})});
  world.insert(e, std::move(studio));
  ASSERT_TRUE(doc::activate_document(world, e));
  {
    // The snapshot sits behind a mutex. The block ends the lock before the first frame runs, as
    // the system reads the same snapshot.
    const std::lock_guard lock(diagnostics.shared->mutex);
    diagnostics.shared->value.sources.push_back(
        d.errored(d.second, d.layer, deck_model::SourceRef::video(deck_model::AssetId::from_u128(5)),
                  deck_sources::SourceError::failed("decoder")));
  }
  // Plays the part of the system's local state, the time it remembers between frames. It lives
  // outside the lambda so that it carries over from call to call.
  std::optional<ecs::Instant> last;
  // Moves the clock, runs the system once and returns how many warnings the engine then holds. The
  // arguments are steps, not times: 0, 400 and 100 reach the half second exactly at the third
  // frame.
  const auto frame = [&](milliseconds later) {
    clock->advance(later);
    tessarine::engine::runtime_issues(world, ecs::Local<std::optional<ecs::Instant>>(last));
    return world.get_resource<Engine>()->source_issues.size();
  };
  EXPECT_EQ(frame(milliseconds(0)), 0U) << "the first frame starts the wait";
  EXPECT_EQ(frame(milliseconds(400)), 0U) << "not half a second yet";
  EXPECT_EQ(frame(milliseconds(100)), 1U);
  const auto& issue = world.get_resource<Engine>()->source_issues.front();
  EXPECT_EQ(issue.message, "video failed (decoder): a placeholder shows instead");
  EXPECT_EQ(issue.element, std::optional<std::uint64_t>(7));
  EXPECT_EQ(world.get_resource<Engine>()->issues(std::nullopt).size(), 1U) << "listed with the deck's issues";

  const auto changed = [&] { return world.resource_ticks(ecs::type_id<Engine>())->changed; };
  // The change tick is raised after this is noted. A write to the engine in the next frame would
  // then carry a newer tick and be told apart from the earlier one.
  const ecs::Tick before = changed();
  (void)world.increment_change_tick();
  // 600 milliseconds is past the wait, so the system does check here. It finds the same warnings
  // and leaves the engine alone.
  EXPECT_EQ(frame(milliseconds(600)), 1U);
  EXPECT_EQ(changed(), before) << "the same warnings leave the engine untouched";

  {
    const std::lock_guard lock(diagnostics.shared->mutex);
    diagnostics.shared->value.sources.clear();
  }
  // The source is already gone, but 200 milliseconds after the last check the old warning still
  // stands. The 300 that follow complete the half second and clear it.
  EXPECT_EQ(frame(milliseconds(200)), 1U) << "checked again only after half a second";
  EXPECT_EQ(frame(milliseconds(300)), 0U);
}

TEST(Issues, ScriptsWhoseLibraryScriptIsGone) {
  Doc doc({Block(1, BlockKind::Paragraph, "x")});
  tsr_model::scripts::NewScript linked;
  // The spaces around the name are there to be trimmed: the expected message quotes it without
  // them.
  linked.description = "  Intro  ";
  linked.source = "fn run(ctx) { let x = 1; }";
  auto& props = doc.studio->props;
  const auto slide = doc.studio->deck.slides[0];
  const auto owner = tsr_model::props::Owner::slide(slide.key);
  const auto id = tsr_model::scripts::add(props, owner, linked);
  ASSERT_TRUE(id);
  EXPECT_TRUE(tessarine::issues::scripts(*doc.studio, doc.studio->deck.slides).empty()) << "its own source";
  // Linked to a library script that is not there.
  props.set(tsr_model::props::Target::item_of(owner, tsr_model::props::Collection::Scripts, *id), "library",
            tsr_model::props::id_value(999));
  // A second script with a broken link, switched off below. Its link is as dead as the first
  // one's, so the single warning shows that disabled scripts are left out.
  const auto off = tsr_model::scripts::add(props, owner, linked);
  ASSERT_TRUE(off);
  props.set(tsr_model::props::Target::item_of(owner, tsr_model::props::Collection::Scripts, *off), "library",
            tsr_model::props::id_value(998));
  ASSERT_TRUE(tsr_model::scripts::set_enabled(props, owner, *off, false));
  const auto warnings = tessarine::issues::scripts(*doc.studio, doc.studio->deck.slides);
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].message, "Script \u201cIntro\u201d: its library script is gone");
  // The script belongs to the slide, so no element is named.
  EXPECT_FALSE(warnings[0].element);
}

// A script the check finds fault with is an issue of its slide, on its
// element when it belongs to one, in the words the script sheet shows.
TEST(Issues, ScriptsThatFailTheirCheck) {
  // Each "---" opens a slide, and the paragraph after it is that slide's content: four blocks make
  // two slides.
  Doc doc({Block(1, BlockKind::Paragraph, "---"), Block(2, BlockKind::Paragraph, "Hello"),
           Block(3, BlockKind::Paragraph, "---"), Block(4, BlockKind::Paragraph, "World")});
  auto& props = doc.studio->props;
  const auto& slides = doc.studio->deck.slides;
  ASSERT_EQ(slides.size(), 2U);
  ASSERT_FALSE(slides[1].elements.empty());
  struct Case {
    tsr_model::props::Owner owner;
    const char* description;
    const char* source;
  };
  // Taken from the derived deck, as element ids are not chosen by the test.
  const std::uint64_t element = slides[1].elements[0].id;
  // One script that passes, one that does not parse, and one that parses but lacks the function
  // the runner calls. The first must leave no trace in the result.
  const Case cases[] = {
      {tsr_model::props::Owner::slide(slides[0].key), "Fine", "fn run(ctx) { ctx.log(\"hi\"); }"},
      {tsr_model::props::Owner::slide(slides[0].key), "Broken", "fn run(ctx) { let = ; }"},
      {tsr_model::props::Owner::element(element), "No run", "fn frame(ctx) {}"},
  };
  for (const auto& c : cases) {
    tsr_model::scripts::NewScript script;
    script.description = c.description;
    script.source = c.source;
    ASSERT_TRUE(tsr_model::scripts::add(props, c.owner, script)) << c.description;
  }
  const auto warnings = tessarine::issues::scripts(*doc.studio, slides);
  // Whole warnings are compared: element, message, slide position and slide key. The slide's own
  // script names no element, while the element's script names both its element and the slide it is
  // on.
  const std::vector<tsr_deck::Warning> want = {
      {std::nullopt, "Script \u201cBroken\u201d: line 1: Expecting name of a variable", 0, slides[0].key},
      {element, "Script \u201cNo run\u201d: the script needs fn run(ctx)", 1, slides[1].key},
  };
  EXPECT_EQ(warnings, want) << ::testing::PrintToString(warnings.size());
}

TEST(Issues, MediaBadgesAndPlatforms) {
  using tsr_blocks::MediaKind;
  struct Case {
    MediaKind kind;
    const char* badge;
    const char* platforms;
  };
  const std::vector<Case> cases = {
      {MediaKind::Video, "Plays here", "macOS \u00b7 Windows \u00b7 Linux \u00b7 web"},
      {MediaKind::Model, "Plays here", "macOS \u00b7 Windows \u00b7 Linux"},
      {MediaKind::Webcam, "Uses the presentation webcam", "macOS \u00b7 iPadOS \u00b7 Windows \u00b7 Linux \u00b7 web"},
      {MediaKind::Window, "Asks for permission when shown", "macOS"},
      {MediaKind::Screen, "Asks for permission when shown", "macOS \u00b7 web"},
      {MediaKind::WebPage, "Not available here", "macOS, opt-in build"},
  };
  // The texts are shown to the user as they stand, so they are compared in full, separators
  // included.
  for (const auto& c : cases) {
    EXPECT_EQ(tessarine::issues::media_badge(c.kind), c.badge) << tsr_blocks::label(c.kind);
    EXPECT_EQ(tessarine::issues::media_platforms(c.kind), c.platforms) << tsr_blocks::label(c.kind);
  }
}

TEST(Issues, DedupAndStableSortBySlide) {
  using tsr_deck::Warning;
  Engine engine;
  // Listed out of slide order on purpose. The one on slide 20 is an older finding about the slide
  // that is current below.
  engine.deck_issues = {Warning{std::nullopt, "late", 2, 30}, Warning{7, "same", 0, 10},
                        Warning{std::nullopt, "stale", 1, 20}};
  // Fresh findings for the current slide. The first is equal to one of the deck's and must be
  // listed once.
  engine.slide_issues = {Warning{7, "same", 0, 10}, Warning{std::nullopt, "fresh", 1, 20}};
  // The same text as the deck's "same", but on another slide and without an element, so it is no
  // duplicate.
  engine.source_issues = {Warning{std::nullopt, "same", 1, 20}, Warning{std::nullopt, "first", 0, 10}};
  std::vector<std::string> got;
  // With slide 20 current, the deck's own findings for it give way to the fresh ones. What is left
  // is late, same, fresh, same and first; a stable sort by position then puts "same" before
  // "first" on slide 0 and "fresh" before "same" on slide 1, as they were gathered.
  for (const auto& w : engine.issues(20)) got.push_back(w.message + "@" + std::to_string(w.slide_position));
  EXPECT_EQ(got, (std::vector<std::string>{"same@0", "first@0", "fresh@1", "same@1", "late@2"}));
  EXPECT_EQ(engine.issue_count(20), 5U);
  EXPECT_EQ(engine.issue_count(std::nullopt), 6U) << "the stale one comes back without a current slide";
}

// Window pictures: decoded off the main thread only when shown, within a
// budget (here room for two 64 x 64 pictures), the least recently shown
// let go first.
class WindowPictures : public ::testing::Test {
 protected:
  // Four bytes for each pixel: 16384.
  static constexpr std::uint64_t kPicture = 64 * 64 * 4;
  // 40960 bytes. Two pictures take 32768 and fit, a third would need 49152; the spare half picture
  // keeps the tests away from the exact limit.
  static constexpr std::uint64_t kBudget = 2 * kPicture + kPicture / 2;
  static constexpr int kSlides = 5;

  // Five slides with a heading and a picture each. Ids go in steps of ten: slide 1 has its
  // separator at 13, heading at 11 and picture block at 12, so no id occurs twice. The first slide
  // needs no separator.
  static std::vector<Block> slides() {
    std::vector<Block> blocks;
    for (int i = 0; i < kSlides; ++i) {
      const auto id = static_cast<std::uint64_t>(10 * i + 1);
      if (i > 0) blocks.emplace_back(id + 2, BlockKind::Paragraph, "---");
      blocks.emplace_back(id, BlockKind::heading(1), "Slide " + std::to_string(i));
      blocks.push_back(picture_block(id + 1, {"pic" + std::to_string(i) + ".png"}));
    }
    return blocks;
  }

  void SetUp() override {
    ASSERT_EQ(doc.studio->deck.slides.size(), static_cast<std::size_t>(kSlides));
    // The red channel is 40 times the slide number, 0 to 160, so the first byte of a decoded
    // picture tells whose it is.
    for (int i = 0; i < kSlides; ++i)
      doc.write("pic" + std::to_string(i) + ".png",
                deck_comp_test::flat_png(64, 64, {static_cast<std::uint8_t>(40 * i), 30, 60, 255}));
    // Must come before load_images, which then reads no more than the sizes and leaves decoding to
    // show_pictures.
    engine.use_window_pictures(kBudget);
    engine.load_images(doc.studio, doc.blocks, list);
  }

  // Dereferences the lookup unchecked, so it is for paths that load_images has already seen.
  deck_model::AssetId id(int i) const { return engine.picture("pic" + std::to_string(i) + ".png")->asset; }

  // Shows the slides (the first one's pictures held whatever the budget)
  // until nothing is decoding.
  void show(std::vector<int> shown) {
    std::vector<deck_model::Slide> converted;
    for (int i : shown)
      converted.push_back(engine.convert_slide(doc.studio->deck.slides.at(static_cast<std::size_t>(i)), doc.blocks,
                                               doc.studio->props, true).slide);
    // The addresses are taken after converted has stopped growing; taken earlier, they would be
    // left dangling when the vector moves its slides.
    std::vector<const deck_model::Slide*> pointers;
    for (const auto& slide : converted) pointers.push_back(&slide);
    engine.show_pictures(pointers, 1, list);
    // Decoding goes on in the background, and finished pictures reach the list in a later call for
    // the same slides. So the call is repeated until nothing is pending.
    while (engine.pictures_decoding() > 0) {
      std::this_thread::yield();
      engine.show_pictures(pointers, 1, list);
    }
  }

  // Adds up the pixels really present in the list. An entry whose pixels were let go counts as
  // zero here while held_bytes still counts its texture, so the two agree only before a release.
  std::uint64_t listed_bytes() const {
    std::uint64_t total = 0;
    for (const auto& [asset, image] : list.images) total += image.bytes ? image.bytes->size() : 0;
    return total;
  }

  // Declared first and so destroyed last: the engine is gone before the folder it reads from is
  // removed.
  Doc doc{slides()};
  Engine engine;
  SlideImages list;
};

TEST_F(WindowPictures, NothingIsDecodedUntilShownAndSizesComeFromTheHeaders) {
  EXPECT_TRUE(list.images.empty());
  EXPECT_EQ(engine.decoded_count(), 0U);
  for (int i = 0; i < kSlides; ++i) {
    // The conversion needs width and height to lay a slide out, so these are answered without any
    // pixels.
    const auto info = engine.picture("pic" + std::to_string(i) + ".png");
    ASSERT_TRUE(info) << i;
    EXPECT_EQ(info->width, 64U);
    EXPECT_EQ(info->height, 64U);
  }
  ASSERT_NE(engine.window_pictures(), nullptr);
  EXPECT_EQ(engine.window_pictures()->held_bytes(), 0U);
}

TEST_F(WindowPictures, HeldBytesStayWithinTheBudgetAsEachSlideIsShown) {
  for (int i = 0; i < kSlides; ++i) {
    show({i});
    EXPECT_TRUE(list.images.contains(id(i))) << "slide " << i << " shows its picture";
    const auto held = engine.window_pictures()->held_bytes();
    EXPECT_LE(held, kBudget) << "after slide " << i;
    // Comparing the engine's own count with the bytes found in the list would show a picture
    // dropped from one and not from the other.
    EXPECT_EQ(held, listed_bytes()) << "the table counts exactly what the list holds, after slide " << i;
    // One picture after the first slide, then two for good: each further slide pushes out one.
    EXPECT_EQ(list.images.size(), static_cast<std::size_t>(std::min(i + 1, 2)));
  }
}

TEST_F(WindowPictures, TheLeastRecentlyShownGoesFirstAndComesBackWhenShownAgain) {
  // Leaves the pictures of slides 3 and 4 held, with 4 the more recent.
  for (int i = 0; i < kSlides; ++i) show({i});
  show({3});  // seen again: now more recent than 4
  show({0});  // 0 was let go long ago and is decoded again; 4 makes room
  EXPECT_TRUE(list.images.contains(id(0)));
  EXPECT_TRUE(list.images.contains(id(3)));
  // Had the order of decoding decided instead of the last showing, 3 would have gone and 4 stayed.
  EXPECT_FALSE(list.images.contains(id(4)));
  const auto& image = list.images.at(id(0));
  ASSERT_TRUE(image.bytes);
  ASSERT_EQ(image.bytes->size(), kPicture);
  // All slides differ in red, so a zero here shows that the bytes belong to slide 0 and not to a
  // reused entry.
  EXPECT_EQ((*image.bytes)[0], 0) << "slide 0's own red";
  EXPECT_EQ((*image.bytes)[1], 30);
  EXPECT_LE(engine.window_pictures()->held_bytes(), kBudget);
}

TEST_F(WindowPictures, ThumbnailsTakeOnlyTheRoomLeftAndWaitRatherThanTakeTurns) {
  // The current slide 0, then three visible thumbnails: one of them fits.
  show({0, 1, 2, 3});
  // Slide 0 is the one that has to be held. Its picture and that of slide 1 take 32768 of the
  // 40960 bytes, so the other two must wait. Letting them push out slide 1 would start a decode in
  // each frame, with the pictures replacing one another for ever.
  EXPECT_TRUE(list.images.contains(id(0)));
  EXPECT_TRUE(list.images.contains(id(1)));
  EXPECT_FALSE(list.images.contains(id(2)));
  EXPECT_FALSE(list.images.contains(id(3)));
  // The same frame again decodes nothing new and lets nothing go.
  const auto before = list.images;
  // Equal list sizes before and after, with nothing left decoding, show that the state has
  // settled.
  show({0, 1, 2, 3});
  EXPECT_EQ(list.images.size(), before.size());
  EXPECT_EQ(engine.pictures_decoding(), 0U);
  EXPECT_LE(engine.window_pictures()->held_bytes(), kBudget);
}

TEST_F(WindowPictures, UploadedPixelsAreLetGoAndDecodedAgainForAWholeDeckRender) {
  using Uploaded = std::vector<std::pair<deck_model::AssetId, std::weak_ptr<const std::vector<std::uint8_t>>>>;
  show({0});
  const auto asset = id(0);
  // A weak pointer, so that the test itself does not keep the pixels alive and can later see that
  // they are really freed.
  const std::weak_ptr<const std::vector<std::uint8_t>> uploaded = list.images.at(asset).bytes;
  // A picture handed over as pixels, with no file behind it. It is there to show what must not be
  // let go.
  engine.store_image("given.png", deck_comp::ImageData::srgb(engine.image_id("given.png"), 1, 1, {1, 2, 3, 255}),
                     list);
  const auto given = engine.image_id("given.png");
  ASSERT_TRUE(list.images.contains(given));

  // Other pixels of the id than those uploaded are not let go.
  const auto other = std::make_shared<const std::vector<std::uint8_t>>(kPicture);
  // The buffer has the right size but is not the one in the list. A report can arrive after a
  // picture was replaced, and the new pixels may not be on the device yet, so the pointer has to
  // match.
  EXPECT_FALSE(engine.release_uploaded(Uploaded{{asset, other}}, list));
  EXPECT_TRUE(list.images.at(asset).bytes);

  // The uploaded ones are; a picture with no file to decode again from
  // keeps its pixels, and an id not in the list is passed over.
  const Uploaded reported{{asset, uploaded}, {given, list.images.at(given).bytes}, {id(3), uploaded}};
  // True because at least one picture was let go, though two of the three reported stay as they
  // are.
  EXPECT_TRUE(engine.release_uploaded(reported, list));
  const auto& entry = list.images.at(asset);
  // The entry itself remains with its size, only without pixels, so the id still stands for a
  // picture that is on the device.
  EXPECT_FALSE(entry.bytes);
  EXPECT_EQ(entry.width, 64U);
  EXPECT_EQ(entry.height, 64U);
  EXPECT_TRUE(uploaded.expired()) << "nothing else keeps the pixels";
  EXPECT_TRUE(list.images.at(given).bytes);
  EXPECT_FALSE(list.images.contains(id(3)));
  // 16384 bytes, as before the release: freeing the CPU copy makes no room in the budget.
  EXPECT_EQ(engine.window_pictures()->held_bytes(), kPicture) << "its texture still counts";

  // Shown again, the texture serves: nothing decodes.
  show({0});
  EXPECT_FALSE(list.images.at(asset).bytes);
  // A whole-deck render needs the pixels on the CPU: decoded again, and
  // making room for the others lets go of none of the deck's pictures.
  engine.load_images(doc.studio, doc.blocks, list, Engine::Pixels::Now);
  // Five pictures take 81920 bytes, twice the budget. For this call the budget gives way, as a
  // render that lacks one of them would be wrong.
  for (int i = 0; i < kSlides; ++i) {
    ASSERT_TRUE(list.images.contains(id(i))) << i;
    const auto& again = list.images.at(id(i));
    ASSERT_TRUE(again.bytes) << i;
    ASSERT_EQ(again.bytes->size(), kPicture) << i;
    EXPECT_EQ((*again.bytes)[0], 40 * i) << "slide " << i << "'s own picture";
  }
}

TEST_F(WindowPictures, WholeDeckRendersDecodeEveryPictureAtOnce) {
  // After two slides were shown, the budget full: none of theirs is let go
  // to make room for the rest.
  show({0});
  show({1});
  engine.load_images(doc.studio, doc.blocks, list, Engine::Pixels::Now);
  for (int i = 0; i < kSlides; ++i) EXPECT_TRUE(list.images.contains(id(i))) << i;
  // Over the budget but still counted exactly, so that the next shown slide knows how much to let
  // go.
  EXPECT_EQ(engine.window_pictures()->held_bytes(), listed_bytes());
  // The next shown slide brings the window back within its budget.
  show({2});
  EXPECT_TRUE(list.images.contains(id(2)));
  EXPECT_LE(engine.window_pictures()->held_bytes(), kBudget);
}

TEST_F(WindowPictures, AWholeDeckExportDecodesNothingAndHandsTheRenderJobsForEveryPicture) {
  show({0});
  // Noted before the export, to compare with afterwards.
  const auto held = engine.window_pictures()->held_bytes();
  const auto listed = list.images.size();
  const auto exported = engine.export_deck(doc.studio, doc.blocks, list, false);
  EXPECT_EQ(exported.deck.slides.size(), static_cast<std::size_t>(kSlides));
  EXPECT_EQ(engine.window_pictures()->held_bytes(), held) << "nothing decoded for the export";
  EXPECT_EQ(engine.pictures_decoding(), 0U);
  EXPECT_EQ(list.images.size(), listed);
  const auto pictures = engine.deck_pictures(list);
  // Nothing is handed over as pixels, not even slide 0's picture, which is decoded at this moment.
  // The render gets the same kind of job for each picture.
  EXPECT_TRUE(pictures.held.empty()) << "window pictures go as jobs, shown ones too";
  ASSERT_EQ(pictures.jobs.size(), static_cast<std::size_t>(kSlides));
  for (int i = 0; i < kSlides; ++i) {
    // Looked up by asset id, so the order of the jobs does not matter.
    const auto job = std::ranges::find(pictures.jobs, id(i), &tessarine::pictures::DecodeJob::asset);
    ASSERT_NE(job, pictures.jobs.end()) << i;
    // The test does the render's part and runs the job itself. A job therefore has to carry all
    // that decoding needs, without the engine.
    const auto decoded = tessarine::pictures::decode_job(*job);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ((*decoded->bytes)[0], 40 * i) << "slide " << i << "'s own picture";
  }
}

TEST_F(WindowPictures, ACoverDecodesTheFirstSlidesPicturesAlone) {
  const auto cover = engine.cover_slide(doc.studio, doc.blocks, list);
  ASSERT_TRUE(cover);
  ASSERT_TRUE(list.images.contains(id(0)));
  // The pixels are there when cover_slide returns; nothing waits for a background decode here.
  EXPECT_TRUE(list.images.at(id(0)).bytes);
  for (int i = 1; i < kSlides; ++i) EXPECT_FALSE(list.images.contains(id(i))) << i;
  EXPECT_EQ(engine.window_pictures()->held_bytes(), kPicture);
}

// Thumbnails of large pictures draw reduced copies, held in the same
// budget: here room for two reduced copies and not for one full picture.
class ThumbnailPictures : public ::testing::Test {
 protected:
  struct Picture {
    std::uint32_t width, height;
    std::uint32_t reduced_width, reduced_height;  // the same when not reduced
  };
  // One picture wider than 640, one small enough to be used as it is, and one of another shape.
  // 2000 by 1000 becomes 640 by 320, the longer side brought to 640 and the aspect kept.
  static constexpr std::array<Picture, 3> kPictures{{{1280, 720, 640, 360}, {320, 200, 320, 200}, {2000, 1000, 640, 320}}};
  // 2099200 bytes. The three thumbnails need 921600, 256000 and 819200, which is 1996800 and fits.
  // The full 1280 by 720 picture alone takes 3686400 and does not.
  static constexpr std::uint64_t kBudget = 2 * 640 * 360 * 4 + 320 * 200 * 4;

  // The same numbering of blocks as in the fixture above, with other picture names.
  static std::vector<Block> slides() {
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < kPictures.size(); ++i) {
      const auto id = static_cast<std::uint64_t>(10 * i + 1);
      if (i > 0) blocks.emplace_back(id + 2, BlockKind::Paragraph, "---");
      blocks.emplace_back(id, BlockKind::heading(1), "Slide " + std::to_string(i));
      blocks.push_back(picture_block(id + 1, {"big" + std::to_string(i) + ".png"}));
    }
    return blocks;
  }

  void SetUp() override {
    for (std::size_t i = 0; i < kPictures.size(); ++i)
      doc.write("big" + std::to_string(i) + ".png",
                deck_comp_test::flat_png(kPictures[i].width, kPictures[i].height,
                                         {static_cast<std::uint8_t>(60 * i + 30), 90, 150, 255}));
    engine.use_window_pictures(kBudget);
    engine.load_images(doc.studio, doc.blocks, list);
  }

  deck_model::AssetId id(std::size_t i) const { return engine.picture("big" + std::to_string(i) + ".png")->asset; }
  deck_model::Slide converted(std::size_t i) {
    return engine.convert_slide(doc.studio->deck.slides.at(i), doc.blocks, doc.studio->props, true).slide;
  }
  // The one picture a slide draws. None at all, or more than one, gives an empty result, so a test
  // does not silently look at the wrong picture.
  static std::optional<deck_model::AssetId> image_of(const deck_model::Slide& slide) {
    std::vector<deck_model::AssetId> drawn;
    tessarine::pictures::drawn_pictures(slide, drawn);
    if (drawn.size() != 1) return std::nullopt;
    return drawn.front();
  }
  // The first must slides get their pictures whatever the budget; the rest share the room that is
  // left. Zero makes all of them plain thumbnails.
  void show(const std::vector<deck_model::Slide>& slides, std::size_t must) {
    std::vector<const deck_model::Slide*> pointers;
    for (const auto& slide : slides) pointers.push_back(&slide);
    engine.show_pictures(pointers, must, list);
    while (engine.pictures_decoding() > 0) {
      std::this_thread::yield();
      engine.show_pictures(pointers, must, list);
    }
  }

  Doc doc{slides()};
  Engine engine;
  SlideImages list;
};

TEST_F(ThumbnailPictures, ThumbnailsOfLargePicturesDrawReducedCopiesWithinTheBudget) {
  std::vector<deck_model::Slide> thumbs;
  for (std::size_t i = 0; i < kPictures.size(); ++i) {
    SCOPED_TRACE(i);
    // Gives a version of the slide that draws the reduced copy where there is one. It works on a
    // slide of its own, which is why converting the same slide again, below, still finds the full
    // picture.
    thumbs.push_back(engine.thumbnail_slide(converted(i)));
    const auto drawn = image_of(thumbs.back());
    ASSERT_TRUE(drawn);
    // Only the width is compared, which is enough here because each reduced size in the table is
    // also narrower.
    const bool reduced = kPictures[i].reduced_width != kPictures[i].width;
    // The reduced copy has an id of its own, derived from the full picture's, so both can be in
    // the list at once.
    EXPECT_EQ(*drawn, reduced ? tessarine::pictures::reduced_id(id(i)) : id(i));
    EXPECT_EQ(image_of(converted(i)), id(i)) << "the slide itself keeps the full picture";
  }
  // Three thumbnails, none shown on the stage: full pictures would not fit
  // two at once; their reduced copies all do.
  show(thumbs, 0);
  for (std::size_t i = 0; i < kPictures.size(); ++i) {
    SCOPED_TRACE(i);
    const auto asset = *image_of(thumbs[i]);
    ASSERT_TRUE(list.images.contains(asset));
    const auto& image = list.images.at(asset);
    EXPECT_EQ(image.width, kPictures[i].reduced_width);
    EXPECT_EQ(image.height, kPictures[i].reduced_height);
    ASSERT_TRUE(image.bytes);
    EXPECT_EQ(image.bytes->size(), std::size_t{image.width} * image.height * 4);
    EXPECT_EQ((*image.bytes)[0], 60 * i + 30) << "the picture's own colour";
    EXPECT_EQ((*image.bytes)[2], 150);
    // The small picture is its own thumbnail, so its full-size entry is expected; for the other
    // two it would be waste.
    if (asset != id(i)) {
      EXPECT_FALSE(list.images.contains(id(i))) << "no full-size copy for a thumbnail";
    }
  }
  EXPECT_LE(engine.window_pictures()->held_bytes(), kBudget);

  // Shown on the stage, slide 0's full picture is held beside the
  // thumbnails' copies, the least recently shown let go for it.
  std::vector<deck_model::Slide> frame{converted(0)};
  // The stage's slide stands first, because show counts the slides that must be held from the
  // front. The same picture is then wanted twice, in full for the stage and reduced for its
  // thumbnail.
  frame.insert(frame.end(), thumbs.begin(), thumbs.end());
  show(frame, 1);
  ASSERT_TRUE(list.images.contains(id(0)));
  // The full picture alone is larger than the whole budget, so it is held only because its slide
  // must be shown.
  EXPECT_EQ(list.images.at(id(0)).width, 1280U);

  // A picture forgotten (its entry replaced) takes its reduced copy along.
  const auto reduced = tessarine::pictures::reduced_id(id(2));
  list.images.erase(id(2));
  // Replaces the entry with a failed one, so nothing is left from which a copy could be made. The
  // next shown frame then clears the reduced copy out.
  engine.store_image("big2.png", std::nullopt, list);
  show(thumbs, 0);
  EXPECT_FALSE(list.images.contains(reduced));
}

TEST(ReducedPictures, SizesKeepTheAspectAndAveragesWeighTheirAlpha) {
  struct Case {
    std::uint32_t w, h, rw, rh;
  };
  // The longer side is brought down to 640, whichever it is, and smaller pictures are left as they
  // are. For 8000 by 1 the height would come to 0.08 and is kept at 1, as a picture without rows
  // could not be drawn.
  for (const Case c : {Case{1280, 720, 640, 360}, Case{320, 200, 320, 200}, Case{720, 1280, 360, 640},
                       Case{8000, 1, 640, 1}, Case{641, 641, 640, 640}, Case{640, 100, 640, 100}}) {
    EXPECT_EQ(tessarine::pictures::reduced_size(c.w, c.h), std::pair(c.rw, c.rh)) << c.w << " x " << c.h;
  }
  // Left half opaque red; right half transparent blue over opaque green.
  std::vector<std::uint8_t> px;
  const auto put = [&](std::array<std::uint8_t, 4> p) { px.insert(px.end(), p.begin(), p.end()); };
  // Two equal rows, so each output pixel averages a 2 by 2 block with two pixels of each kind.
  for (int row = 0; row < 2; ++row) {
    put({255, 0, 0, 255});
    put({255, 0, 0, 255});
    put({0, 0, 255, 0});
    put({0, 255, 0, 255});
  }
  const auto asset = deck_model::AssetId::new_();
  const auto image = deck_comp::ImageData::srgb(deck_model::AssetId::new_(), 4, 2, std::move(px));
  const auto small = tessarine::pictures::reduce_image(image, 2, 1, asset);
  EXPECT_EQ(small.asset, asset);
  EXPECT_EQ(small.width, 2U);
  EXPECT_EQ(small.height, 1U);
  ASSERT_TRUE(small.bytes);
  // The right block's alpha is (0 + 255 + 0 + 255) / 4 = 127.5, rounded to 128. Its colour is
  // weighted by alpha, so the blue counts nothing and the green stays 255; a plain average would
  // give a dull blue-green and a dark fringe around cut-out pictures.
  EXPECT_EQ(*small.bytes, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 128}))
      << "the transparent blue lends no colour";
}

}  // namespace
