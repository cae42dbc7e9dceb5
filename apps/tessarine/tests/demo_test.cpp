#include "tessarine/demo.hpp"

#include <gtest/gtest.h>
#include <png.h>

#include "tsr_blocks/editor.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"

namespace {

namespace demo = tessarine::demo;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

std::optional<std::string> text_of(const tsr_model::props::Props& store, const Target& target,
                                   std::string_view key) {
  auto value = store.get(target, key);
  if (!value || !value->as_str()) return std::nullopt;
  return std::string(*value->as_str());
}

TEST(DemoDeck, HasItsBlocksAndSlides) {
  const auto editor = tsr_blocks::Editor::create(demo::blocks());
  const auto& blocks = editor.blocks();
  EXPECT_EQ(demo::blocks().size(), 25u);
  ASSERT_EQ(blocks.size(), 26u);
  const auto deck = tsr_model::deck::derive(blocks);
  ASSERT_EQ(deck.slides.size(), 7u);
  EXPECT_EQ(deck.slides[3].title(), "Two columns");

  const auto& title = blocks[1];
  EXPECT_EQ(title.text, "Tessarine, drawn by tsr_ecs");
  ASSERT_EQ(title.spans.size(), 1u);
  EXPECT_EQ(title.text.substr(title.spans[0].range.start,
                              title.spans[0].range.end - title.spans[0].range.start),
            "tsr_ecs");
  EXPECT_EQ(title.spans[0].style, tsr_blocks::Style::Bold);

  const auto& code = blocks[20];
  EXPECT_EQ(code.kind, tsr_blocks::BlockKind::Code);
  EXPECT_TRUE(code.text.starts_with("fn main"));
  EXPECT_EQ(std::count(code.text.begin(), code.text.end(), '\n'), 4);

  const auto& table = blocks[23];
  ASSERT_EQ(table.embeds.size(), 1u);
  const auto* rows = table.embeds[0].kind.rows();
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->size(), 4u);
  EXPECT_EQ((*rows)[0][2], "Full tsr_ecs");
  EXPECT_EQ((*rows)[1][1], "Web code editor");
  EXPECT_EQ((*rows)[3][2], "SDL2 + IME");
}

TEST(DemoDeck, PropsFollowTheSlides) {
  const auto editor = tsr_blocks::Editor::create(demo::blocks());
  const auto& blocks = editor.blocks();
  const auto store = demo::props(blocks);
  std::vector<std::uint64_t> separators;
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    if (blocks[i].text == "---") separators.push_back(blocks[i].id);
  }
  ASSERT_EQ(separators.size(), 6u);
  EXPECT_EQ(text_of(store, Target::slide(blocks[0].id), "master"), "title1");
  EXPECT_EQ(text_of(store, Target::slide(separators[2]), "alignment"), "two_column");
  EXPECT_EQ(text_of(store, Target::slide(separators.back()), "transition"), "dissolve");
  EXPECT_EQ(text_of(store, Target::slide(separators[3]), "master"), "code");
  EXPECT_EQ(store.get(Target::element(blocks[20].id), "numbers"), PropValue::boolean(true));
  EXPECT_EQ(store.get(Target::deck(), "slide.transition.duration"), PropValue::number(0.6));
  EXPECT_EQ(store.get(Target::element(blocks[25].id), "emphasis.repeat"), PropValue::number(3));
  EXPECT_FALSE(store.can_undo());
  EXPECT_EQ(store.history_len(), (std::pair<std::size_t, std::size_t>{0, 0}));
}

TEST(DemoDeck, PropsWithoutSeparatorsSetOnlyTheFirstSlide) {
  auto list = demo::blocks();
  std::erase_if(list, [](const tsr_blocks::Block& b) { return b.text == "---"; });
  const auto editor = tsr_blocks::Editor::create(std::move(list));
  const auto store = demo::props(editor.blocks());
  std::set<std::uint64_t> targeted;
  for (const auto& target : store.targets()) targeted.insert(target.id);
  const std::uint64_t first = editor.blocks()[0].id;
  const std::uint64_t title = editor.blocks()[1].id;
  const std::uint64_t one_process = editor.blocks()[2].id;
  EXPECT_EQ(targeted, (std::set<std::uint64_t>{0, first, title, one_process}));
  EXPECT_EQ(text_of(store, Target::deck(), "element.animate-in"), "fade");
  EXPECT_EQ(text_of(store, Target::element(one_process), "animate-in"), "rise");
}

TEST(DemoDeck, AnUnmatchedPrefixTargetsElementZero) {
  std::vector<tsr_blocks::Block> list = {
      tsr_blocks::Block(0, tsr_blocks::BlockKind::Paragraph, "Other text")};
  const auto editor = tsr_blocks::Editor::create(std::move(list));
  const auto store = demo::props(editor.blocks());
  EXPECT_EQ(text_of(store, Target::element(0), "animate-in"),
            "rise");  // the last write to element 0 wins
  EXPECT_EQ(text_of(store, Target::element(0), "animate-in.easing"), "spring(300,14)");
}

TEST(ThemePreview, HasFiveSlidesWithMasters) {
  const auto list = demo::theme_preview_blocks();
  ASSERT_EQ(list.size(), 17u);
  const auto editor = tsr_blocks::Editor::create(list);
  const auto store = demo::theme_preview_props(editor.blocks(), "oblique");
  const auto deck = tsr_model::deck::derive(editor.blocks());
  ASSERT_EQ(deck.slides.size(), 5u);
  const std::vector<std::string> want = {"title1", "title2", "regular1", "regular2", "code"};
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(text_of(store, Target::slide(deck.slides[i].key), "master"), want[i]) << i;
  }
  EXPECT_EQ(text_of(store, Target::deck(), "theme.name"), "oblique");
  EXPECT_FALSE(store.can_undo());
  EXPECT_EQ(list[7].spans.size(), 1u);
  EXPECT_EQ(list[9].spans.at(0).style, tsr_blocks::Style::Code);
  EXPECT_EQ(std::count(list[16].text.begin(), list[16].text.end(), '\n'), 7);

  // The empty name keeps the built-in look; a longer deck gets masters on its
  // first five slides only.
  auto longer = list;
  longer.push_back(tsr_blocks::Block(0, tsr_blocks::BlockKind::Paragraph, "---"));
  longer.push_back(tsr_blocks::Block(0, tsr_blocks::BlockKind::Paragraph, "Six"));
  const auto long_editor = tsr_blocks::Editor::create(longer);
  const auto long_store = demo::theme_preview_props(long_editor.blocks(), "");
  const auto long_deck = tsr_model::deck::derive(long_editor.blocks());
  ASSERT_EQ(long_deck.slides.size(), 6u);
  EXPECT_FALSE(long_store.get(Target::slide(long_deck.slides[5].key), "master").has_value());
  EXPECT_EQ(text_of(long_store, Target::slide(long_deck.slides[4].key), "master"), "code");
  EXPECT_FALSE(long_store.get(Target::deck(), "theme.name").has_value());
}

TEST(StudioSample, TheFirstFlagWins) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> file;
    std::string theme_line;
  };
  const Case cases[] = {
      {{"t", "--counterform", "--oblique"}, "theme-study.md", "theme-name: counterform"},
      {{"t", "--oblique", "--splice"}, "theme-study.md", "theme-name: splice"},
      {{"t", "--halfspace"}, "theme-study.md", "theme-name: halfspace"},
      {{"t", "--oblique"}, "oblique.md", "theme-name: oblique"},
      {{"t", "--penumbra"}, "penumbra.md", "theme-name: penumbra"},
      {{"t", "--nebula"}, "nebula.md", "theme-name: nebula"},
      {{"t", "--pelagic", "--studio-3d"}, "pelagic.md", "theme-name: pelagic"},
      {{"t", "--studio-3d"}, "studio-3d.md", "theme-heading-font: Archivo Black"},
      {{"t", "--fast"}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto got = demo::studio_sample(c.args);
    ASSERT_EQ(got.has_value(), c.file.has_value()) << c.args[1];
    if (!got) continue;
    EXPECT_EQ(got->first, *c.file) << c.args[1];
    EXPECT_TRUE(got->second.starts_with(";; deck defaults and theme (spike keys): " + c.theme_line))
        << c.args[1] << ": " << got->second.substr(0, 80);
  }
}

TEST(StudioSample, ImportsWithTheirSlideCounts) {
  struct Case {
    std::string flag;
    std::size_t slides;
    std::string_view first_master;  // empty: none set
  };
  const Case cases[] = {
      {"--counterform", 5, ""},  {"--oblique", 5, "title1"}, {"--penumbra", 4, "title1"},
      {"--nebula", 6, "title1"}, {"--pelagic", 6, "title1"}, {"--studio-3d", 5, ""},
  };
  for (const auto& c : cases) {
    auto sample = demo::studio_sample(std::vector<std::string>{"t", c.flag});
    ASSERT_TRUE(sample) << c.flag;
    const auto imported = tsr_model::import::tessarine_markdown(sample->second);
    const auto deck = tsr_model::deck::derive(imported.editor.blocks());
    EXPECT_EQ(deck.slides.size(), c.slides) << c.flag;
    EXPECT_TRUE(imported.warnings.empty()) << c.flag << ": " << imported.warnings.front();
    if (!c.first_master.empty()) {
      EXPECT_EQ(text_of(imported.props, Target::slide(deck.slides[0].key), "master"),
                c.first_master)
          << c.flag;
    }
  }
  // The studio deck's slides each hold a rounded panel, a heading and a
  // caption, grouped in one scene.
  auto studio = demo::studio_sample(std::vector<std::string>{"t", "--studio-3d"});
  ASSERT_TRUE(studio);
  const auto imported_3d = tsr_model::import::tessarine_markdown(studio->second);
  const auto deck_3d = tsr_model::deck::derive(imported_3d.editor.blocks());
  for (const auto& slide : deck_3d.slides) {
    ASSERT_EQ(slide.elements.size(), 3u) << slide.index;
    EXPECT_EQ(slide.elements[0].kind, tsr_model::deck::ElementKind::Shape) << slide.index;
    EXPECT_EQ(slide.elements[1].lines.at(0), "RELIEF") << slide.index;
    EXPECT_EQ(text_of(imported_3d.props, Target::slide(slide.key), "background"), "#151A22")
        << slide.index;
    EXPECT_TRUE(imported_3d.props.get(Target::element(slide.elements[2].id), "group").has_value())
        << slide.index;
  }
  EXPECT_EQ(deck_3d.slides[4].elements[2].lines.at(0), "LIGHT STUDY  /  NEON ON ALUMINIUM");

  auto study = demo::studio_sample(std::vector<std::string>{"t", "--counterform"});
  ASSERT_TRUE(study);
  const auto imported = tsr_model::import::tessarine_markdown(study->second);
  EXPECT_EQ(text_of(imported.props, Target::deck(), "theme.name"), "counterform");
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  EXPECT_EQ(text_of(imported.props, Target::slide(deck.slides[1].key), "alignment"), "two_column");
}

TEST(Make3d, OneSlideWithItsPictureInTheAssets) {
  const auto document = demo::make_3d();
  const auto& blocks = document.document.blocks();
  ASSERT_EQ(blocks.size(), 4u);
  const auto deck = tsr_model::deck::derive(blocks);
  EXPECT_EQ(deck.slides.size(), 1u);
  EXPECT_EQ(blocks[1].text, "Make 3D");
  ASSERT_EQ(blocks[2].embeds.size(), 1u);
  const auto* image = std::get_if<tsr_blocks::embeds::Image>(&blocks[2].embeds[0].kind.value);
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(document.assets.contains(image->path));
  EXPECT_TRUE(image->path.ends_with(".png"));
  ASSERT_EQ(blocks[3].embeds.size(), 1u);
  EXPECT_TRUE(blocks[3].embeds[0].kind.is<tsr_blocks::embeds::Chart>());
  EXPECT_EQ(text_of(document.props, Target::element(blocks[3].id), "type"), "donut");
  EXPECT_EQ(document.props.get(Target::element(blocks[2].id), "make-3d.depth"),
            PropValue::number(56));
  EXPECT_EQ(text_of(document.props, Target::slide(blocks[0].id), "background"), "#151C2C");

  // The picture decodes as a 520 × 290 RGB PNG.
  const auto bytes = document.assets.get(image->path);
  ASSERT_TRUE(bytes);
  png_image decoded{};
  decoded.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_memory(&decoded, bytes->data(), bytes->size()), 0);
  EXPECT_EQ(decoded.width, 520u);
  EXPECT_EQ(decoded.height, 290u);
  EXPECT_EQ(decoded.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
  png_image_free(&decoded);
}

}  // namespace
