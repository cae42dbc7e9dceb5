// The feature demo deck, the Make 3D deck and the theme preview sample, built
// from literal texts.
#include "tessarine/demo.hpp"

#include <array>

#include "json_text/error.hpp"
#include "json_text/value.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tessarine::demo {

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// The kernel the application is drawn by.
constexpr std::string_view kEngine = "tsr_ecs";

Block block(BlockKind kind, std::string text) { return Block(0, kind, std::move(text)); }
Block heading(std::uint8_t level, std::string text) {
  return block(BlockKind::heading(level), std::move(text));
}
Block paragraph(std::string text) { return block(BlockKind::Paragraph, std::move(text)); }
Block separator() { return paragraph("---"); }

Block embedded(BlockKind kind, tsr_blocks::EmbedKind embed) {
  Block b = block(kind, std::string(tsr_blocks::kPlaceholder));
  b.embeds.push_back(tsr_blocks::Embed{0, 0, std::move(embed)});
  return b;
}

// A span over the first occurrence of word, if the text has it.
void style_word(Block& b, std::string_view word, tsr_blocks::Style style) {
  const auto at = b.text.find(word);
  if (at == std::string::npos) return;
  b.spans.push_back(tsr_blocks::Span{{at, at + word.size()}, std::move(style)});
}

// The first block whose text starts with prefix; 0 when none does.
std::uint64_t element_id(std::span<const Block> blocks, std::string_view prefix) {
  for (const auto& b : blocks) {
    if (std::string_view(b.text).starts_with(prefix)) return b.id;
  }
  return 0;
}

// The store as its JSON form reads back: the values without their history.
Props without_history(const Props& store) {
  auto read = Props::from_json(store.to_json());
  return read ? std::move(*read) : Props();
}

PropValue text(std::string_view value) { return PropValue::text(std::string(value)); }
PropValue number(double value) { return PropValue::number(value); }

struct Row {
  std::string_view key;
  PropValue value;
};

void set_all(Props& store, const Target& target, std::initializer_list<Row> rows) {
  for (const auto& row : rows) store.set(target, row.key, row.value);
}

}  // namespace

std::vector<Block> blocks() {
  std::vector<Block> list;
  list.push_back(heading(1, "Tessarine, drawn by " + std::string(kEngine)));
  list.push_back(paragraph(
      "One process, one renderer: block editor, inspectors and slides in the same world."));
  list.push_back(separator());
  list.push_back(heading(2, "What this spike shows"));
  list.push_back(block(BlockKind::ListItem, "A block editor with Vim, embedded as a panel"));
  list.push_back(
      block(BlockKind::ListItem, "Element, slide and deck inspectors from one design system"));
  list.push_back(
      block(BlockKind::ListItem, "Builds with easing, delay, triggers, stagger and emphasis"));
  list.push_back(
      block(BlockKind::ListItem, "Slide properties stored by block id, outside the text"));
  list.push_back(separator());
  list.push_back(heading(2, "Builds, with more options"));
  list.push_back(paragraph("This line rises word by word on a spring."));
  list.push_back(paragraph("This one drops in after it, then pulses."));
  list.push_back(block(BlockKind::Quote, "Easing is half of the animation."));
  list.push_back(separator());
  list.push_back(heading(2, "Two columns"));
  list.push_back(
      paragraph("Left: the editor owns the text. Properties live in a store keyed by block id."));
  list.push_back(paragraph("Right: the inspector writes the store; the preview reads both."));
  list.push_back(separator());
  list.push_back(heading(2, "Code"));
  list.push_back(block(BlockKind::Code,
                       "fn main() {\n"
                       "    App::new()\n"
                       "        .add_plugins((DefaultPlugins, DesignSystemPlugin))\n"
                       "        .run();\n"
                       "}"));
  list.push_back(separator());
  list.push_back(heading(2, "A table"));
  tsr_blocks::embeds::Table table;
  table.rows = {
      {"Area", "Web plan", "Full " + std::string(kEngine)},
      {"Editor", "Web code editor", "Own (this spike)"},
      {"Composition", "Two renderers", "One"},
      {"Text input", "Browser", "SDL2 + IME"},
  };
  list.push_back(embedded(BlockKind::Table, std::move(table)));
  list.push_back(separator());
  list.push_back(heading(1, "Thank you"));
  style_word(list.front(), kEngine, tsr_blocks::Style::Bold);
  return list;
}

Props props(std::span<const Block> blocks) {
  Props store;
  const auto element = [&](std::string_view prefix) {
    return Target::element(element_id(blocks, prefix));
  };
  std::vector<std::uint64_t> separators;  // after the first block
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    if (blocks[i].text == "---") separators.push_back(blocks[i].id);
  }
  const Target first_slide = Target::slide(blocks.empty() ? 0 : blocks.front().id);

  set_all(store, Target::deck(),
          {{"slide.transition", text("fade")},
           {"slide.transition.duration", number(0.6)},
           {"element.animate-in", text("fade")}});
  set_all(store, first_slide, {{"master", text("title1")}, {"valign", text("center")}});
  set_all(store, element("Tessarine, drawn"),
          {{"animate-in", text("spring-pop")},
           {"animate-in.easing", text("spring(300,14)")},
           {"animate-in.duration", number(0.9)}});
  set_all(store, element("One process"),
          {{"animate-in", text("rise")},
           {"animate-in.trigger", text("after-previous")},
           {"animate-in.direction", text("bottom")}});

  if (separators.size() >= 1) {
    set_all(store, Target::slide(separators[0]),
            {{"transition", text("push")}, {"transition.direction", text("left")}});
    set_all(store, element("A block editor"),
            {{"animate-in", text("move")},
             {"animate-in.direction", text("left")},
             {"animate-in.stagger", text("item")},
             {"animate-in.stagger-delay", number(0.12)},
             {"animate-in.easing", text("back")}});
  }
  if (separators.size() >= 2) {
    set_all(store, Target::slide(separators[1]), {{"transition", text("zoom")}});
    set_all(store, element("This line rises"),
            {{"animate-in", text("word-rise")},
             {"animate-in.direction", text("bottom")},
             {"animate-in.stagger", text("word")},
             {"animate-in.stagger-delay", number(0.08)},
             {"animate-in.easing", text("spring(170,26)")},
             {"color", text("#007AFF")}});
    set_all(store, element("This one drops"),
            {{"animate-in", text("drop")},
             {"animate-in.easing", text("bounce")},
             {"animate-in.duration", number(0.9)},
             {"animate-in.trigger", text("after-previous")},
             {"emphasis", text("pulse")},
             {"emphasis.repeat", number(2)},
             {"emphasis.trigger", text("after-previous")}});
    set_all(store, element("Easing is half"),
            {{"animate-in", text("highlight-sweep")}, {"highlight", text("#FFCC00")}});
  }
  if (separators.size() >= 3) {
    set_all(store, Target::slide(separators[2]), {{"alignment", text("two_column")}});
    set_all(store, element("Left: the editor"), {{"column", number(0)}});
    set_all(store, element("Right: the inspector"),
            {{"column", number(1)},
             {"fill.kind", text("color")},
             {"fill.color", text("#E8F1FF")},
             {"rounded", number(24)}});
  }
  if (separators.size() >= 4) {
    set_all(store, Target::slide(separators[3]), {{"master", text("code")}});
    set_all(store, element("fn main"), {{"numbers", PropValue::boolean(true)}});
  }
  if (!separators.empty()) {
    set_all(
        store, Target::slide(separators.back()),
        {{"master", text("title2")}, {"valign", text("center")}, {"transition", text("dissolve")}});
    set_all(store, element("Thank you"),
            {{"emphasis", text("heartbeat")}, {"emphasis.repeat", number(3)}});
  }
  return without_history(store);
}

tsr_model::file::Document make_3d() {
  tsr_model::file::Document document;
  const auto picture = make_3d_picture();
  const std::string asset = document.assets.add(picture, "png");

  std::vector<Block> list;
  list.push_back(heading(1, "Make 3D"));
  list.push_back(embedded(BlockKind::Image, tsr_blocks::embeds::Image{asset}));
  list.push_back(embedded(BlockKind::Table, tsr_blocks::embeds::Chart{{{"Category", "Share"},
                                                                       {"Cyan", "36"},
                                                                       {"Violet", "28"},
                                                                       {"Coral", "22"},
                                                                       {"Amber", "14"}}}));
  document.document = tsr_blocks::Editor::create(std::move(list));
  const auto& made = document.document.blocks();
  // The leading separator, then the three elements.
  const Target s1 = Target::slide(made[0].id);
  const Target e1 = Target::element(made[1].id);
  const Target e2 = Target::element(made[2].id);
  const Target e3 = Target::element(made[3].id);
  Props& store = document.props;
  set_all(store, s1, {{"alignment", text("two_column")}, {"background", text("#151C2C")}});
  for (const auto& e : {e1, e2, e3}) store.set(e, "make-3d.enabled", PropValue::boolean(true));
  set_all(store, e1,
          {{"size", number(160)},
           {"color", text("#D6E9FF")},
           {"block_alignment", text("center")},
           {"make-3d.depth", number(37)},
           {"make-3d.material", text("metal")}});
  set_all(store, e2,
          {{"block_alignment", text("center")},
           {"width", number(710)},
           {"height", number(445)},
           {"y", number(105)},
           {"crop.left", number(23)},
           {"crop.bottom", number(18)},
           {"make-3d.depth", number(56)},
           {"make-3d.bevel", number(9)}});
  set_all(store, e3,
          {{"type", text("donut")},
           {"legend", text("off")},
           {"palette", text("#39C7D5;#9D8BFF;#FA775F;#F5B84F")},
           {"width", number(670)},
           {"height", number(620)},
           {"block_alignment", text("center")},
           {"animate-in", text("chart-sweep")},
           {"animate-in.duration", number(2.4)},
           {"animate-in.easing", text("linear")},
           {"make-3d.depth", number(84)},
           {"make-3d.bevel", number(5)}});
  return document;
}

std::vector<Block> theme_preview_blocks() {
  std::vector<Block> list;
  list.push_back(heading(1, "Designing at the Speed of Thought"));
  list.push_back(heading(3, "A Tessarine theme preview"));
  list.push_back(separator());
  list.push_back(heading(2, "Chapter Two"));
  list.push_back(heading(3, "Type, colour and composition"));
  list.push_back(separator());
  list.push_back(heading(2, "What a theme controls"));
  list.push_back(
      paragraph("A theme restyles the same markdown from top to bottom — typography, colour, "
                "spacing and background all come "
                "from CSS."));
  list.push_back(block(BlockKind::ListItem, "Headlines, body copy and lists"));
  list.push_back(block(BlockKind::ListItem, "Tables, quotes and inline code"));
  list.push_back(block(BlockKind::ListItem, "Slide backgrounds and accents"));
  list.push_back(separator());
  list.push_back(block(BlockKind::Quote, "Simplicity is the ultimate sophistication."));
  list.push_back(paragraph("Calvenna"));
  list.push_back(separator());
  list.push_back(heading(2, "A little Swift"));
  list.push_back(block(BlockKind::Code,
                       "struct Slide: Identifiable {\n"
                       "    let id: String\n"
                       "    var blocks: [Block]\n"
                       "\n"
                       "    func rendered(with theme: Theme) -> [Styled] {\n"
                       "        blocks.map { theme.style($0) }\n"
                       "    }\n"
                       "}"));
  style_word(list[7], "CSS", tsr_blocks::Style::Bold);
  style_word(list[8], "lists", tsr_blocks::Style::Italic);
  style_word(list[9], "inline code", tsr_blocks::Style::Code);
  return list;
}

Props theme_preview_props(std::span<const Block> blocks, std::string_view theme) {
  static constexpr std::array<std::string_view, 5> kMasters = {"title1", "title2", "regular1",
                                                               "regular2", "code"};
  Props store;
  const auto deck = tsr_model::deck::derive(blocks);
  for (std::size_t i = 0; i < deck.slides.size() && i < kMasters.size(); ++i) {
    store.set(Target::slide(deck.slides[i].key), "master", text(kMasters[i]));
  }
  tsr_model::themes::choose(store,
                            theme.empty() ? std::nullopt : std::optional<std::string_view>(theme));
  return without_history(store);
}

}  // namespace tessarine::demo
