/*
 * Lays out whole slides and checks which layers each element kind produces, in what order and
 * where they stand. The slide helper gathers blocks, elements and properties, runs the real layout
 * and then finds an element's layers through the slide map. Most tests share a fixture with two
 * lists, a table, code and a picture, and call the layout themselves so they can change properties
 * first. The last test skips the layout and asks for table build parts directly.
 */
#include "tsr_deck/kind_layers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "deck_text/fonts.hpp"
#include "tsr_deck/element_kinds.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/slide_layout.hpp"

namespace tsr_deck::layout {
namespace {

using deck_model::Layer;
using deck_model::LayerKind;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }
PropValue n(double v) { return PropValue::number(v); }

constexpr std::uint64_t kSlide = 7;
const deck_model::AssetId kPhoto = deck_model::AssetId::from_u128(21);

// One slide of elements, each over blocks of its own.
struct Slide {
  Props props;
  std::vector<Block> blocks;
  tsr_model::deck::Slide slide;
  // System fonts are off, so measured text does not depend on what is installed on the machine.
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  std::map<std::string, ImageInfo, std::less<>> images{{"photo.png", {kPhoto, 800, 400}}};
  // The context is built from the fonts, which must be declared before it. The lookup captures
  // this object and reads the images on each call, so a changed map counts at the next run. The
  // slide must stay where it was built, as a copy would still look into the first one's images.
  ConvertContext context{fonts,
                         [this](std::string_view name) -> std::optional<ImageInfo> {
                           const auto found = images.find(name);
                           return found == images.end() ? std::nullopt
                                                        : std::optional(found->second);
                         },
                         false, false};
  LaidOutSlide out;

  Slide() { slide.key = kSlide; }

  // Appends an element over new blocks of its own. The returned reference points into a vector and
  // can dangle after the next add, so callers keep the id and finish other changes first.
  Element& add(ElementKind::Tag kind, std::vector<std::pair<BlockKind, std::string>> items,
               std::vector<std::uint8_t> levels = {}) {
    Element e;
    e.id = 100 + slide.elements.size();
    e.kind.tag = kind;
    e.blocks.start = blocks.size();
    for (auto& [block_kind, text] : items) {
      // Ids stay distinct across the slide because both terms only grow: the first element gets
      // 1000, 1001 and so on, and a second one after three blocks starts at 1010 + 3 = 1013.
      blocks.emplace_back(e.id * 10 + blocks.size(), block_kind, text);
      e.lines.push_back(text);
    }
    e.blocks.end = blocks.size();
    e.levels = std::move(levels);
    slide.elements.push_back(std::move(e));
    return slide.elements.back();
  }
  void set(std::uint64_t id, std::string_view key, PropValue value) {
    props.set(Target::element(id), key, std::move(value));
  }
  void theme(std::string_view key, PropValue value) { props.set(Target::deck(), key, std::move(value)); }
  // Replaces the previous output, so layer references and map iterators taken before a run must
  // not be used after it.
  void run() { out = layout::slide(slide, blocks, props, context); }

  // The element's layers in drawing order.
  std::vector<const Layer*> of(std::uint64_t element) const {
    // The map says which layers belong to the element, while the slide's own list gives the
    // drawing order. Only top-level layers are searched, so a layer inside a group layer would not
    // be found.
    std::set<deck_model::LayerId> ids;
    for (const auto& entry : out.map.elements) {
      if (entry.id != element) continue;
      for (const auto& part : entry.parts) ids.insert(part.layers.begin(), part.layers.end());
    }
    std::vector<const Layer*> found;
    for (const auto& layer : out.slide.layers) {
      if (ids.contains(layer.id)) found.push_back(&layer);
    }
    return found;
  }
  std::vector<std::string> names(std::uint64_t element) const {
    std::vector<std::string> out_names;
    for (const auto* layer : of(element)) out_names.push_back(layer->name);
    return out_names;
  }
  const Layer& layer(std::uint64_t element, std::string_view name) const {
    for (const auto* layer : of(element)) {
      if (layer->name == name) return *layer;
    }
    // The failure is recorded without ending the test, and the static layer gives the caller
    // something valid to refer to.
    ADD_FAILURE() << "no layer " << name;
    static const Layer none{};
    return none;
  }
};

// A layer's position is its centre, so an edge lies half the size away from it.
float left(const Layer& l) { return l.transform.position.x - l.transform.size.x / 2; }
float top(const Layer& l) { return l.transform.position.y - l.transform.size.y / 2; }
float right(const Layer& l) { return l.transform.position.x + l.transform.size.x / 2; }
float bottom(const Layer& l) { return l.transform.position.y + l.transform.size.y / 2; }
float width(const Layer& l) { return l.transform.size.x; }
float height(const Layer& l) { return l.transform.size.y; }
// Only for text layers; std::get throws for any other kind.
std::string text_of(const Layer& l) { return std::get<LayerKind::Text>(l.kind.value).text.text(); }
template <class Kind>
bool is(const Layer& l) {
  return std::holds_alternative<Kind>(l.kind.value);
}

// Every kind on one slide, as a deck shows them together.
struct KindSlide : ::testing::Test {
  Slide s;
  std::uint64_t list = 0, tasks = 0, table = 0, code = 0, picture = 0;

  void SetUp() override {
    // The levels run 0, 1, 0, so the tests can see a row indented and the next one return.
    list = s.add(ElementKind::List,
                 {{BlockKind::ListItem, "fruit"}, {BlockKind::ListItem, "apple"}, {BlockKind::ListItem, "pear"}},
                 {0, 1, 0})
               .id;
    tasks = s.add(ElementKind::List, {{BlockKind::task(true), "done"}, {BlockKind::task(false), "open"}}, {0, 0}).id;
    // With this theme value a horizontal rule is drawn only under the header row.
    s.theme("theme.table.rules", t("header"));
    auto& grid = s.add(ElementKind::Table, {{BlockKind::Table, ""}});
    // The cell texts come from these rows, not from the block, whose text is empty. The blank cell
    // in the middle is there to show that its column rule is kept.
    grid.rows = tsr_blocks::table::Rows{{"A", "B", "C"}, {"1", "", "3"}, {"4", "5", "6"}};
    table = grid.id;
    s.set(table, "header", PropValue::boolean(true));
    s.set(table, "vertical-rules", PropValue::boolean(true));
    code = s.add(ElementKind::Code, {{BlockKind::Code, "a\nb\nc\nd\ne\nf"}}).id;
    s.set(code, "numbers", PropValue::boolean(true));
    auto& image = s.add(ElementKind::Image, {{BlockKind::Image, ""}});
    image.path = "photo.png";
    picture = image.id;
  }
};

TEST_F(KindSlide, ListsDrawTheirMarkersBeforeTheirText) {
  s.run();
  // Marker and text layers share the row number and alternate, each marker coming directly before
  // its text.
  EXPECT_EQ(s.names(list), (std::vector<std::string>{"b0", "l0", "b1", "l1", "b2", "l2"}));
  const auto& b0 = s.layer(list, "b0");
  const auto& b1 = s.layer(list, "b1");
  ASSERT_TRUE(is<LayerKind::Text>(b0));
  EXPECT_EQ(text_of(b0), "\u2022");
  EXPECT_EQ(text_of(b1), "\u2013") << "the second level's bullet";
  EXPECT_LT(right(b0), left(s.layer(list, "l0"))) << "the marker stands before its text";
  EXPECT_GT(left(b1), left(b0)) << "the nested row is indented";
  EXPECT_FLOAT_EQ(left(s.layer(list, "b2")), left(b0)) << "back at the first level";
  EXPECT_GT(top(b1), top(b0));
}

TEST_F(KindSlide, TasksDrawCheckBoxesAndTicksOnlyWhenChecked) {
  s.run();
  // The tick is a layer of its own between box and text, so an open task has one layer less.
  EXPECT_EQ(s.names(tasks), (std::vector<std::string>{"b0", "b0-check", "l0", "b1", "l1"}));
  const auto& box = s.layer(tasks, "b0");
  ASSERT_TRUE(is<LayerKind::Shape>(box));
  EXPECT_FLOAT_EQ(width(box), height(box)) << "a square";
  // The tick uses the same rectangle as the box, so the two cannot drift apart.
  EXPECT_EQ(s.layer(tasks, "b0-check").transform, box.transform);
  const auto& done = std::get<LayerKind::Text>(s.layer(tasks, "l0").kind.value).text;
  EXPECT_TRUE(done.runs.at(0).style.strikethrough) << "checked text is struck";
  const auto& open = std::get<LayerKind::Text>(s.layer(tasks, "l1").kind.value).text;
  EXPECT_FALSE(open.runs.at(0).style.strikethrough);
}

TEST_F(KindSlide, TablesFillRuleAndWriteTheirCells) {
  s.run();
  // Row fill, cells with their column rules, then the rule under the row;
  // the empty cell writes nothing but keeps its rule.
  EXPECT_EQ(s.names(table),
            (std::vector<std::string>{"r0", "r0c0", "rule0c0", "r0c1", "rule0c1", "r0c2", "rule0", "r1c0",
                                      "rule1c0", "rule1c1", "r1c2", "r2c0", "rule2c0", "r2c1", "rule2c1",
                                      "r2c2"}));
  const auto look = look::for_slide(s.props, s.slide);
  const auto& fill = s.layer(table, "r0");
  ASSERT_TRUE(is<LayerKind::Solid>(fill));
  EXPECT_EQ(std::get<LayerKind::Solid>(fill.kind.value).color, look::with_alpha(look.accent, 0.18F));

  const auto& rule = s.layer(table, "rule0");
  ASSERT_TRUE(is<LayerKind::Solid>(rule));
  EXPECT_NEAR((top(rule) + bottom(rule)) / 2.0F, bottom(fill), 0.01F) << "centred on the row's bottom";
  EXPECT_FLOAT_EQ(left(rule), left(fill));
  EXPECT_FLOAT_EQ(width(rule), width(fill));

  const auto& a = s.layer(table, "r0c0");
  const auto& column_rule = s.layer(table, "rule0c0");
  EXPECT_FLOAT_EQ(width(column_rule), 2.0F);
  // The column rule lies in the gap between two cells: after the end of its own cell's text and
  // before the next cell's text begins.
  EXPECT_GE(left(column_rule), right(a)) << "at the cell's end side";
  EXPECT_LT(right(column_rule), left(s.layer(table, "r0c1")) + 0.01F);
  EXPECT_EQ(text_of(s.layer(table, "r2c1")), "5");
  EXPECT_GE(top(s.layer(table, "r1c0")), bottom(fill)) << "the next row below the header";
}

// A table that builds reveals its cells, fills and rules row by row, or
// column by column.
TEST_F(KindSlide, TableLayersJoinTheirBuildParts) {
  // By rows a layer's part is its row, by columns its column. The cell r2c1 is therefore part 2 in
  // the first case and part 1 in the second, and the rule of a cell moves along with it.
  struct Case {
    const char* build;
    std::map<std::string, std::uint32_t> parts;
  } cases[] = {
      {"rows", {{"r0", 0}, {"r0c2", 0}, {"rule0", 0}, {"r2c1", 2}, {"rule1c0", 1}}},
      {"columns", {{"r0c2", 2}, {"r2c1", 1}, {"rule1c0", 0}, {"r1c2", 2}}},
  };
  for (const auto& c : cases) {
    // The part numbers need an entrance animation and staggering by item as well as the build
    // direction.
    s.set(table, "animate-in", t("fade"));
    s.set(table, "animate-in.stagger", t("item"));
    s.set(table, "build", t(c.build));
    s.run();
    // Looked up again for each case, because the run has replaced the map.
    const auto entry = std::ranges::find(s.out.map.elements, table, &ElementMap::id);
    ASSERT_NE(entry, s.out.map.elements.end());
    for (const auto& [name, want] : c.parts) {
      const auto id = s.layer(table, name).id;
      // A part can hold several layers, so the search goes through the layer ids inside each part.
      const auto part = std::ranges::find_if(entry->parts, [&](const auto& p) {
        return std::ranges::find(p.layers, id) != p.layers.end();
      });
      ASSERT_NE(part, entry->parts.end()) << c.build << " " << name;
      EXPECT_EQ(part->index, want) << c.build << " " << name;
      // A static part would be visible from the start and take no part in the build.
      EXPECT_FALSE(part->is_static) << c.build << " " << name;
    }
  }
}

TEST_F(KindSlide, CodeNumbersStandBesideTheCode) {
  s.run();
  EXPECT_EQ(s.names(code), (std::vector<std::string>{"bg", "n0", "l0"})) << "on the code panel";
  // All numbers form one text layer with line breaks. Sharing its top edge with the code keeps the
  // two columns level.
  EXPECT_EQ(text_of(s.layer(code, "n0")), "1\n2\n3\n4\n5\n6");
  EXPECT_LT(right(s.layer(code, "n0")), left(s.layer(code, "l0")));
  EXPECT_NEAR(top(s.layer(code, "n0")), top(s.layer(code, "l0")), 0.01F);
}

TEST_F(KindSlide, PicturesDrawTheImageOrHoldItsPlace) {
  s.run();
  EXPECT_EQ(s.names(picture), std::vector<std::string>{"img"});
  const auto& img = s.layer(picture, "img");
  ASSERT_TRUE(is<LayerKind::Image>(img));
  EXPECT_EQ(std::get<LayerKind::Image>(img.kind.value).asset, kPhoto);
  // The picture is 800 by 400, so its layer must keep the proportion 2 to 1.
  EXPECT_NEAR(width(img) / height(img), 2.0F, 0.01F);
  s.set(picture, "fit", t("stretch"));
  s.run();
  // Fetched anew, as the second run replaced the layers the first reference points to.
  const auto& framed = s.layer(picture, "img");
  ASSERT_TRUE(framed.framing.has_value()) << "the element's framing";
  EXPECT_EQ(framed.framing->fit, deck_model::FitMode::Stretch);

  // Without the picture the lookup finds nothing, so a tinted box takes its place with the file
  // name as a label.
  s.images.clear();
  s.run();
  EXPECT_EQ(s.names(picture), (std::vector<std::string>{"img", "img-label"}));
  const auto& box = s.layer(picture, "img");
  ASSERT_TRUE(is<LayerKind::Shape>(box));
  const auto look = look::for_slide(s.props, s.slide);
  EXPECT_EQ(std::get<LayerKind::Shape>(box.kind.value).shape.fill, look::with_alpha(look.accent, 0.12F));
  EXPECT_EQ(text_of(s.layer(picture, "img-label")), "photo.png");
}

// A shifted marker follows the item's baseline: its offset moves it by
// exactly that much.
TEST(KindLayers, MarkerOffsetsMoveTheMarker) {
  std::map<double, float> tops;
  float ratio = 0.0F;
  // Measuring at -10 and at 10 and taking the difference cancels the marker's normal position,
  // which the test then need not know.
  for (const double offset : {-10.0, 10.0}) {
    Slide s;
    const auto id = s.add(ElementKind::List, {{BlockKind::ListItem, "one"}}, {0}).id;
    s.theme("theme.list.bullet-offset", n(offset));
    s.run();
    tops[offset] = top(s.layer(id, "b0"));
    const auto& line = std::get<LayerKind::Text>(s.layer(id, "l0").kind.value).text;
    const auto look = look::for_slide(s.props, s.slide);
    // Turns units of the base size into slide units: if the text were drawn at half the base size,
    // the 20 units between the two offsets would move the marker by 10.
    ratio = line.runs.at(0).style.size / look_base_size(s.props, look.master, ElementKind::List);
  }
  // The offset counts in the list's base size.
  EXPECT_NEAR(tops[10.0] - tops[-10.0], 20.0F * ratio, 0.01F);
}

// A bullet picture centres on the middle of the item's lower-case letters;
// toggles show a filled arrow, no box.
TEST(KindLayers, BulletPicturesAndToggles) {
  Slide s;
  // Set for the whole deck, so it reaches the toggles as well; they must still draw their arrows.
  s.theme("element.bullet-image", t("dot.png"));
  s.images["dot.png"] = ImageInfo{deck_model::AssetId::from_u128(5), 100, 100};
  const auto bullets = s.add(ElementKind::List, {{BlockKind::ListItem, "one"}}, {0}).id;
  const auto toggles =
      s.add(ElementKind::List, {{BlockKind::toggle(true), "open"}, {BlockKind::toggle(false), "shut"}}, {0, 0}).id;
  s.run();
  EXPECT_EQ(s.names(bullets), (std::vector<std::string>{"b0", "l0"}));
  const auto& dot = s.layer(bullets, "b0");
  ASSERT_TRUE(is<LayerKind::Image>(dot));
  EXPECT_EQ(std::get<LayerKind::Image>(dot.kind.value).asset, deck_model::AssetId::from_u128(5));
  const auto& line = s.layer(bullets, "l0");
  const auto& block = std::get<LayerKind::Text>(line.kind.value).text;
  // Lays the text out again at the layer's own width, so the first line has the metrics it has on
  // the slide.
  const auto laid = s.fonts.layout(block, width(line));
  const auto first = laid.lines().at(0);
  // The baseline in slide coordinates is the layer's top, plus the line's offset in the text, plus
  // the baseline within the line. The picture's centre lies 0.27 of the font size above it, which
  // is 27 units at size 100.
  const float baseline = top(line) + first.offset[1] + first.line->baseline;
  EXPECT_NEAR((top(dot) + bottom(dot)) / 2.0F, baseline - 0.27F * block.runs.at(0).style.size, 0.01F);

  EXPECT_EQ(s.names(toggles), (std::vector<std::string>{"b0", "l0", "b1", "l1"}));
  for (const auto* name : {"b0", "b1"}) {
    const auto& arrow = s.layer(toggles, name);
    ASSERT_TRUE(is<LayerKind::Shape>(arrow)) << name;
    const auto& shape = std::get<LayerKind::Shape>(arrow.kind.value).shape;
    EXPECT_TRUE(shape.fill.has_value()) << name;
    EXPECT_FALSE(shape.stroke.has_value()) << name;
  }
  EXPECT_NE(std::get<LayerKind::Shape>(s.layer(toggles, "b0").kind.value).shape.geometry,
            std::get<LayerKind::Shape>(s.layer(toggles, "b1").kind.value).shape.geometry)
      << "open and shut arrows point different ways";
}

// Asks for the part number of single cells without laying anything out, which is why the node
// rectangles can stay empty.
TEST(KindLayers, TablePartsFollowTheBuild) {
  struct Case {
    const char* name;
    std::string stagger, builds;
    bool merged;
    // Without staggering each cell is part 0, and an empty build setting means by rows. The merge
    // covers both columns of rows 0 and 1, so row 1 has no cell to reveal. Row 2 then moves up to
    // part 1, which leaves no empty step in the build.
    std::size_t row, column, want;
  } cases[] = {
      {"no build", "none", "", false, 2, 1, 0},
      {"by rows", "item", "", false, 2, 1, 2},
      {"by columns", "item", "columns", false, 2, 1, 1},
      {"merged rows are renumbered", "item", "", true, 2, 0, 1},
      {"a row a merge hides counts as 0", "item", "", true, 1, 0, 0},
  };
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  const Props props;
  const std::map<flexgrid::NodeId, NodeRect> rects;
  for (const auto& c : cases) {
    Element element;
    const tsr_blocks::table::Rows rows{{"a", "b"}, {"c", "d"}, {"e", "f"}};
    element.rows = rows;
    if (c.merged) {
      ASSERT_TRUE(element.formatting.set_merges(rows, {tsr_blocks::table::CellMerge{0, 0, 2, 2}}));
    }
    Built built;
    // Only a pointer is stored, so the element has to live as long as the layers built from it.
    built.element = &element;
    built.style.stagger = c.stagger;
    built.style.builds = c.builds;
    Acc acc;
    acc.stagger = c.stagger;
    const KindLayers kinds(built, rects, props, {}, fonts);
    EXPECT_EQ(kinds.table_part(acc, c.row, c.column), c.want) << c.name;
  }
}

}  // namespace
}  // namespace tsr_deck::layout
