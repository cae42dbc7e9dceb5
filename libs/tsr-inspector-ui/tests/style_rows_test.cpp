// The Style tab's row builders over a hand-made deck: fills, catalog rows
// and code themes, shapes, charts, bullets, and the sections of each kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "appearance_support.hpp"
#include "tsr_deck/syntax/code_theme.hpp"
#include "tsr_inspector_ui/bullets.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/host.hpp"

namespace {

namespace spec = tsr_design::form::spec;
namespace defs = tsr_inspector_ui::definitions;
namespace bullets = tsr_inspector_ui::bullets;
using appearance_test::Doc;
using appearance_test::n;
using appearance_test::t;
using tsr_inspector_ui::bindings::Scope;
using tsr_model::deck::ElementKind;

// A host whose mask section has one row, as the application's has for an
// element without a mask.
struct StyleHost final : tsr_inspector_ui::InspectorHost {
  // Borrowed, not owned: it points into the Doc passed to the constructor. The tests build a
  // StyleHost as a temporary inside a call, so the Doc only has to outlive that call, and each new
  // host sees the values set on the Doc up to then.
  const tsr_document_session::SessionState* state = nullptr;
  explicit StyleHost(const Doc& doc) : state(&doc.state) {}
  const tsr_document_session::SessionState& session() const override { return *state; }
  // No values for any form, so nothing the tests expect can come from here. What a test sets on
  // its Doc reaches the builders through session() alone.
  spec::FormValues form_values(const spec::Form&) const override { return {}; }
  // Both arguments are ignored and the section is there for every element, so each list of section
  // keys below can end in "el-mask", and its row 0 can be used to check the advanced flag.
  std::optional<spec::SectionSpec> mask_section(const tsr_model::deck::Element&, bool) const override {
    return spec::SectionSpec::new_("el-mask", "Mask").row(
        defs::row("Mask", spec::FieldId::from("el.mask"), spec::Control::Text{}));
  }
  // With nothing from the host here, the video case in EachKindGetsItsSections expects the same
  // three keys as the picture case.
  std::optional<spec::SectionSpec> media_section(const tsr_model::deck::Element&, const ElementKind&) const override {
    return std::nullopt;
  }
  spec::SectionSpec script_section(const tsr_model::props::Owner&) const override {
    return spec::SectionSpec::new_("", "");
  }
  spec::SectionSpec script_library_section() const override { return spec::SectionSpec::new_("", ""); }
  // The same answer for every kind, so differences between kinds in the tests come from the
  // builders and not from this host.
  bool supports_effect_painting(const ElementKind&) const override { return false; }
  std::string layer_name(std::uint64_t) const override { return "Group"; }
};

// Copies the labels in row order. Comparing the whole vector then pins the order and the number of
// rows as well as the names, and a failure prints both lists.
std::vector<std::string> style_labels(const std::vector<spec::RowSpec>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.label);
  return out;
}

// The same for section keys. Adding, dropping or moving a section changes the list, so the tests
// that compare it have to change too.
std::vector<std::string> style_keys(const std::vector<spec::SectionSpec>& sections) {
  std::vector<std::string> out;
  for (const auto& s : sections) out.push_back(s.key);
  return out;
}

// Compares whole labels, so "X Label Size" does not count as "Label Size"; the scatter chart case
// relies on that. Empty rows give false, which is why the lists of absent labels go together with
// checks on section keys.
bool has_label(const std::vector<spec::RowSpec>& rows, std::string_view label) {
  return std::ranges::any_of(rows, [&](const spec::RowSpec& r) { return r.label == label; });
}

// Finds the first row with this key, going through the sections in order, or gives null. The
// pointer leads into the caller's vector, so callers keep the sections in a named local for as
// long as they use the row.
const spec::RowSpec* field_row(const std::vector<spec::SectionSpec>& sections, std::string_view field) {
  for (const auto& s : sections)
    for (const auto& r : s.rows)
      if (r.key.as_str() == field) return &r;
  return nullptr;
}

// Finds a section by its exact key, or gives null. As with field_row, the result points into the
// vector and must not be used after it is gone.
const spec::SectionSpec* section_of(const std::vector<spec::SectionSpec>& sections, std::string_view key) {
  const auto it = std::ranges::find(sections, key, &spec::SectionSpec::key);
  return it == sections.end() ? nullptr : &*it;
}

TEST(FillRows, EachKindGivesItsRows) {
  struct Case {
    std::string_view kind;
    std::vector<std::string> labels;
  };
  // A kind nobody knows, such as "bogus", is no error: it leaves just the "Fill" row. The known
  // kinds keep that row first and put their own after it.
  const Case cases[] = {
      {"", {"Fill"}},
      {"bogus", {"Fill"}},
      {"color", {"Fill", "Fill Color"}},
      {"gradient", {"Fill", "Start", "End", "Angle", "Gradient"}},
      {"image", {"Fill", "Image", "Image Size", "Image Repeat"}},
  };
  for (const auto& c : cases) EXPECT_EQ(style_labels(defs::fill_rows(Scope::Element, c.kind)), c.labels) << c.kind;
  const auto image = defs::fill_rows(Scope::Element, "image");
  // The rows here are Fill, Image, Image Size and Image Repeat, so index 2 is the size and index 3
  // the repeat. Only the size is expected to be advanced, so a change of order breaks these two
  // checks as well as the label list.
  EXPECT_TRUE(image[2].advanced);
  EXPECT_FALSE(image[3].advanced);
  // A solid fill and a gradient's start edit the same colour.
  EXPECT_EQ(defs::fill_rows(Scope::Element, "color")[1].key.as_str(), "el.fill.color");
  EXPECT_EQ(defs::fill_rows(Scope::Element, "gradient")[1].key.as_str(), "el.fill.color");
  // The scope only changes the prefix of the key, "sl." for a slide and "el." for an element; the
  // rest of the path stays the same.
  EXPECT_EQ(defs::fill_rows(Scope::Slide, "color")[1].key.as_str(), "sl.fill.color");
  // No chosen theme, so no shader picker.
  Doc doc;
  EXPECT_TRUE(defs::theme_paint_rows(StyleHost(doc), Scope::Element, "fill.shader", "fill.shader-speed").empty());
}

TEST(FillRows, ListOptionsFollowTheLayout) {
  struct Case {
    std::string_view layout, key;
    bool applies;
  };
  // Layout names are case-sensitive: "Cards" gets no columns, while "cards" does get a "Columns"
  // row in ListRowsFollowTheLayout. An option can also belong to one item layout and not another,
  // as "item-background" applies to "stairs" but not to "cloud".
  const Case cases[] = {
      {"", "layout", true},          {"", "columns", false},         {"cloud", "columns", true},
      {"cloud", "item-background", false}, {"stairs", "columns", false}, {"stairs", "item-background", true},
      {"spotlight", "active", true}, {"cards", "active", false},     {"Cards", "columns", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(defs::list_option_applies(c.layout, c.key), c.applies) << c.layout << " " << c.key;
}

TEST(Bullets, KeysCharactersAndControl) {
  // The top level has no number in its key, and the nested levels add theirs after a dot, so level
  // 3 gives "el.bullet-marker.3".
  EXPECT_EQ(bullets::key(0).as_str(), "el.bullet-marker");
  EXPECT_EQ(bullets::key(3).as_str(), "el.bullet-marker.3");
  // Goes the other way, but from the property name without the "el." prefix that key() puts on.
  EXPECT_EQ(bullets::level_of("bullet-marker.2"), 2u);
  // Level 3 is the deepest, so a 4 is no level at all and is not clamped to 3.
  EXPECT_EQ(bullets::level_of("bullet-marker.4"), std::nullopt);
  const auto chars = bullets::characters();
  EXPECT_EQ(chars.title, "Characters");
  // The size is asserted because indexes 0 and 8 are read next; with fewer choices the test has to
  // stop here.
  ASSERT_EQ(chars.choices.size(), 9u);
  EXPECT_EQ(chars.choices[0].label, "•  Bullet");
  // The value is the bare character, while a label such as the first one also carries a name after
  // the character.
  EXPECT_EQ(chars.choices[8].value, "✅");
  const auto control = bullets::control();
  const auto* combo = control.if_<spec::Control::ComboBox>();
  ASSERT_TRUE(combo);
  EXPECT_EQ(combo->prefix, "bullet-image:");
  EXPECT_EQ(combo->groups.size(), 1u);
}

TEST(CatalogRows, ControlsFollowTheOptionTypes) {
  // Three values make segments, more a picker; unknown keys are skipped.
  static constexpr std::string_view kImage[] = {"playback", "nonsense", "muted"};
  const auto image = defs::catalog_rows("image", kImage);
  // Three keys give two rows, since "nonsense" leaves no gap: "muted" moves up to index 1. The
  // rows keep the order of the keys asked for.
  ASSERT_EQ(style_labels(image), (std::vector<std::string>{"Playback", "Muted"}));
  const auto* seg = image[0].control.if_<spec::Control::Segmented>();
  ASSERT_TRUE(seg);
  EXPECT_EQ(seg->choices.size(), 3u);
  EXPECT_EQ(seg->choices[0].label, "Loop");
  EXPECT_TRUE(image[1].control.if_<spec::Control::Switch>());
  static constexpr std::string_view kSlide[] = {"master", "duration"};
  const auto slide = defs::catalog_rows("slide", kSlide);
  // at() throws when the row is missing, which fails the test with a message, where operator[]
  // would read past the end.
  const auto* picker = slide.at(0).control.if_<spec::Control::Picker>();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->placeholder, "Default");
  const auto* number = slide.at(1).control.if_<spec::Control::Number>();
  ASSERT_TRUE(number);
  EXPECT_EQ(number->decimals, 2);
  // A table's padding is two rows; its labels and help are its own.
  static constexpr std::string_view kTable[] = {"expand", "padding"};
  const auto table = defs::catalog_rows("table", kTable);
  // Two keys, three rows: one for "expand" and two for "padding". A row's index is therefore not
  // the index of its key once "padding" has been passed.
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].label, "Full Width");
  EXPECT_EQ(table[0].help, "Stretch the table to the slide's width.");
  static constexpr std::string_view kList[] = {"layout", "columns", "item-background-opacity", "active"};
  const auto list = defs::catalog_rows("list", kList);
  // Labels need not resemble the keys: "item-background-opacity" becomes "Item Opacity" and
  // "active" becomes "Spotlight".
  ASSERT_EQ(style_labels(list), (std::vector<std::string>{"Layout", "Columns", "Item Opacity", "Spotlight"}));
  // The placeholder agrees with what an unset layout does: ListRowsFollowTheLayout expects the
  // same rows for it as for "bullets".
  EXPECT_EQ(list[0].control.if_<spec::Control::Picker>()->placeholder, "Bullets");
  // Columns are whole numbers, whereas the slide's duration above keeps two decimals, so the
  // precision belongs to the option and not to the Number control.
  EXPECT_EQ(list[1].control.if_<spec::Control::Number>()->decimals, 0);
  EXPECT_EQ(list[2].control.if_<spec::Control::Number>()->unit, "%");
  EXPECT_TRUE(list[2].advanced);
  EXPECT_FALSE(list[3].advanced);
}

TEST(CatalogRows, CodeThemesSplitByBrightness) {
  const auto control = defs::code_theme_picker();
  const auto* picker = control.if_<spec::Control::Picker>();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->placeholder, "Theme");
  ASSERT_EQ(picker->groups.size(), 2u);
  EXPECT_EQ(picker->groups[0].title, "Dark");
  // Exact counts, 11 dark and 5 light themes. Adding or removing a built-in theme, or changing its
  // background enough to move it to the other group, means updating these numbers.
  EXPECT_EQ(picker->groups[0].choices.size(), 11u);
  EXPECT_EQ(picker->groups[1].choices.size(), 5u);
  EXPECT_EQ(picker->groups[0].choices[0].label, "Base16 Eighties Dark");
  // As many swatches as code_theme_palette gives colours, which is checked further down with a
  // theme made by hand.
  EXPECT_EQ(picker->groups[0].choices[0].swatches.size(), 5u);
  tsr_deck::syntax::CodeTheme theme;
  // Channels run from 0 to 1 and are scaled to 255 with rounding: 1 gives FF, 0.5 gives 127.5 and
  // so 80 in hex, and 0 gives 00. The fourth component does not appear in the text.
  theme.background = {1, 0.5F, 0, 1};
  // The blue of 2 is out of range on purpose. It is clamped to 1 and comes out as FF, so the
  // second palette entry, the keyword colour, is "#0000FF" and not an overflowed pair of digits.
  theme.colors[static_cast<std::size_t>(tsr_deck::syntax::Token::Keyword)] = {0, 0, 2, 1};
  const auto palette = defs::code_theme_palette(theme);
  ASSERT_EQ(palette.size(), 5u);
  EXPECT_EQ(palette[0], "#FF8000");
  EXPECT_EQ(palette[1], "#0000FF");
  // Without a chosen theme the code section keeps the built-in groups.
  Doc doc;
  const auto code = doc.add(ElementKind::Code);
  const auto sections = defs::style_sections(StyleHost(doc), code, ElementKind::Code);
  const auto* theme_row = field_row(sections, "el.theme");
  ASSERT_TRUE(theme_row);
  EXPECT_EQ(theme_row->control.if_<spec::Control::Picker>()->groups.size(), 2u);
  EXPECT_EQ(style_labels(sections.at(0).rows),
            (std::vector<std::string>{"Language", "Theme", "Line Numbers", "Label", "Plain", "Steps Panel",
                                      "Font Size"}));
  const auto* language = field_row(sections, "el.language")->control.if_<spec::Control::Picker>();
  ASSERT_TRUE(language);
  EXPECT_EQ(language->placeholder, "Auto");
}

TEST(ShapeSection, ParametersFollowTheShape) {
  struct Case {
    std::string shape;
    std::optional<std::string> path;
    std::vector<std::string> present, absent;
  };
  // Labels in neither list are not checked. A custom shape shows the path rows together with the
  // parameters of several named shapes. A path also counts on a named shape: three spaces are
  // treated as no path, while "M0 0 L10 10" gives a rectangle the "SVG Path" and "Morph" rows. A
  // rounded rectangle has no "Radius" row.
  const Case cases[] = {
      {"rectangle", std::nullopt, {"Stroke Drawn", "Dash Offset", "Text Color"},
       {"Radius", "Corners", "Points", "Hole", "Head", "Shaft", "SVG Path"}},
      {"rounded-rectangle", std::nullopt, {}, {"Radius"}},
      {"star", std::nullopt, {"Points"}, {"Corners"}},
      {"polygon", std::nullopt, {"Corners"}, {"Points"}},
      {"ring", std::nullopt, {"Hole"}, {"Head"}},
      {"arrow-right", std::nullopt, {"Head", "Shaft"}, {"Hole"}},
      {"custom", std::nullopt, {"SVG Path", "Morph Target", "Morph", "Radius", "Corners", "Hole", "Head", "Shaft"}, {}},
      {"rectangle", "   ", {}, {"SVG Path"}},
      {"rectangle", "M0 0 L10 10", {"SVG Path", "Morph"}, {}},
  };
  for (const auto& c : cases) {
    Doc doc;
    const auto shape = doc.add(ElementKind::Shape, c.shape);
    // The property stays unset unless the case gives a path, so unset and blank are two separate
    // cases.
    if (c.path) doc.set(shape, "path", t(*c.path));
    const auto section = defs::shape_section(StyleHost(doc), shape);
    EXPECT_EQ(section.key, "el-shape");
    for (const auto& label : c.present) EXPECT_TRUE(has_label(section.rows, label)) << c.shape << " " << label;
    for (const auto& label : c.absent) EXPECT_FALSE(has_label(section.rows, label)) << c.shape << " " << label;
    if (c.shape == "star") {
      const auto it = std::ranges::find(section.rows, std::string("Points"), &spec::RowSpec::label);
      const auto* number = it->control.if_<spec::Control::Number>();
      ASSERT_TRUE(number);
      EXPECT_EQ(number->min, 3);
      EXPECT_EQ(number->max, 48);
    }
    if (c.shape == "ring") {
      const auto it = std::ranges::find(section.rows, std::string("Hole"), &spec::RowSpec::label);
      const auto* slider = it->control.if_<spec::Control::Slider>();
      ASSERT_TRUE(slider);
      // The hole is edited in percent, from 2 to 98, so the slider reaches neither a full disc nor
      // a ring of no width.
      EXPECT_EQ(slider->unit, "%");
      EXPECT_EQ(slider->min, 2);
      EXPECT_EQ(slider->max, 98);
    }
  }
}

TEST(ChartSections, RowsFollowTheChartType) {
  struct Case {
    std::string type;
    std::vector<std::string> present, absent;
    std::string axes_title;
  };
  // Area is the only type here with all of "Stacked", "Smooth" and "Points"; line loses the
  // stacking, and hbar swaps the curve options for "Radius". A donut has no axis rows, so its
  // third section changes title.
  const Case cases[] = {
      {"area", {"Stacked", "Smooth", "Points"}, {"Radius"}, "Axes & Legend"},
      {"line", {"Smooth", "Points"}, {"Stacked", "Radius"}, "Axes & Legend"},
      {"hbar", {"Stacked", "Radius"}, {"Smooth", "Points"}, "Axes & Legend"},
      {"scatter", {"Grid", "Axes", "Range", "X Label Size"}, {"Stacked", "Smooth", "Points", "Radius", "Label Size"},
       "Axes & Legend"},
      {"sparkline", {"Grid"}, {"Stacked", "Smooth", "Points", "Radius"}, "Axes & Legend"},
      {"donut", {"Label Size", "Legend"}, {"Grid", "Axes", "Range", "X Title", "Title Size"}, "Legend & Frame"},
  };
  for (const auto& c : cases) {
    // A new Doc for each case, so a type set for one cannot carry over to the next.
    Doc doc;
    const auto chart = doc.add(ElementKind::Chart);
    doc.set(chart, "type", t(c.type));
    const auto sections = defs::chart_sections(StyleHost(doc), chart);
    // The keys are the same for every type, even where the third title differs. The assert also
    // guards the indexes 0 to 2 used below.
    ASSERT_EQ(style_keys(sections), (std::vector<std::string>{"el-chart", "el-chart-data", "el-chart-axes"}));
    EXPECT_TRUE(sections[0].open);
    EXPECT_FALSE(sections[1].open);
    EXPECT_FALSE(sections[2].open);
    EXPECT_EQ(sections[2].title, c.axes_title) << c.type;
    std::vector<spec::RowSpec> rows;
    // The rows of all three sections are pooled, so the cases tell whether a row exists and not
    // which section holds it.
    for (const auto& s : sections) rows.insert(rows.end(), s.rows.begin(), s.rows.end());
    for (const auto& label : c.present) EXPECT_TRUE(has_label(rows, label)) << c.type << " " << label;
    for (const auto& label : c.absent) EXPECT_FALSE(has_label(rows, label)) << c.type << " " << label;
  }
}

TEST(StyleSections, EachKindGetsItsSections) {
  struct Case {
    const char* name;
    ElementKind kind;
    std::vector<std::string> sections;
  };
  const Case cases[] = {
      {"paragraph", ElementKind::Paragraph, {"el-text", "el-appearance", "el-effects", "el-mask"}},
      {"quote", ElementKind::Quote, {"el-kind-quote", "el-text", "el-appearance", "el-effects", "el-mask"}},
      {"list", ElementKind::List, {"el-kind-list", "el-text", "el-appearance", "el-effects", "el-mask"}},
      {"table", ElementKind::Table, {"el-kind-table", "el-appearance", "el-effects", "el-mask"}},
      {"picture", ElementKind::Image, {"el-appearance", "el-effects", "el-mask"}},
      {"video", ElementKind::media_of(tsr_blocks::MediaKind::Video), {"el-appearance", "el-effects", "el-mask"}},
      {"shape", ElementKind::Shape, {"el-shape", "el-appearance", "el-effects", "el-mask"}},
      {"chart", ElementKind::Chart,
       {"el-chart", "el-chart-data", "el-chart-axes", "el-appearance", "el-effects", "el-mask"}},
  };
  for (const auto& c : cases) {
    Doc doc;
    const auto id = doc.add(c.kind);
    const auto sections = defs::style_sections(StyleHost(doc), id, c.kind);
    EXPECT_EQ(style_keys(sections), c.sections) << c.name;
    // The Appearance section is open only when it comes first.
    const auto* appearance = section_of(sections, "el-appearance");
    ASSERT_TRUE(appearance) << c.name;
    // For a picture, "el-appearance" is the first key and the section is open; for a paragraph
    // "el-text" comes before it, so it is closed. front() is valid here because the assert above
    // has found a section.
    EXPECT_EQ(appearance->open, sections.front().key == "el-appearance") << c.name;
    // A list's effects start closed and its mask rows are advanced; an
    // element without a mask gets its one-row mask section closed.
    const auto* effects = section_of(sections, "el-effects");
    EXPECT_EQ(effects->open, c.kind.tag != ElementKind::List) << c.name;
    const auto* mask = section_of(sections, "el-mask");
    EXPECT_FALSE(mask->open) << c.name;
    EXPECT_EQ(mask->rows.at(0).advanced, c.kind.tag == ElementKind::List) << c.name;
    // Text flow rows for headlines, paragraphs and quotes only.
    const bool flow = c.kind.supports_text_flow();
    // Comparing the null check with the flag tests both directions in one line: the row must be
    // there when the kind supports text flow and must be missing when it does not.
    EXPECT_EQ(field_row(sections, "el.column-count") != nullptr, flow) << c.name;
    EXPECT_EQ(field_row(sections, "el.text-language") != nullptr, flow) << c.name;
    // The font row follows is_text() and not the text flow test, so the two conditions are checked
    // apart.
    EXPECT_EQ(field_row(sections, "el.font") != nullptr, c.kind.is_text()) << c.name;
  }
}

TEST(StyleSections, ListRowsFollowTheLayout) {
  struct Case {
    std::optional<std::string> layout;
    std::vector<std::string> labels;
  };
  const std::vector<std::string> bullet_rows = {"Layout", "Bullet", "Nested Character 1", "Nested Character 2",
                                                "Nested Character 3"};
  // An unset layout and "bullets" share one list. Each other layout replaces the bullet rows
  // altogether, and only "Layout" stays in first place.
  const Case cases[] = {
      {std::nullopt, bullet_rows},
      {"bullets", bullet_rows},
      {"numbered", {"Layout", "Counter"}},
      {"spotlight", {"Layout", "Spotlight", "Item Fill", "Item Opacity"}},
      {"cards", {"Layout", "Columns", "Item Fill", "Item Opacity"}},
      {"stairs", {"Layout", "Item Fill", "Item Opacity"}},
  };
  for (const auto& c : cases) {
    Doc doc;
    const auto list = doc.add(ElementKind::List);
    if (c.layout) doc.set(list, "layout", t(*c.layout));
    const auto sections = defs::style_sections(StyleHost(doc), list, ElementKind::List);
    // Section 0 is "el-kind-list", which EachKindGetsItsSections puts ahead of the text section.
    EXPECT_EQ(style_labels(sections.at(0).rows), c.labels) << c.layout.value_or("unset");
  }
  Doc doc;
  const auto list = doc.add(ElementKind::List);
  const auto sections = defs::style_sections(StyleHost(doc), list, ElementKind::List);
  const auto* nested = field_row(sections, "el.bullet-marker.1");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->label_width, 124.0F);
  EXPECT_TRUE(nested->advanced);
  EXPECT_EQ(field_row(sections, "el.bullet-marker")->help, "Type a character, select a marker, or drop an image.");
}

TEST(StyleSections, TextRowsFollowOwnValues) {
  struct Case {
    const char* name;
    std::string_view key;
    std::optional<tsr_model::props::PropValue> value;
    bool slant_from, highlight_shape;
  };
  // "Slant" details depend on a number other than zero: 10 shows the anchor row, while 0 and the
  // text "steep" do not. For the highlight it is enough that the element has its own value, so
  // even "none" brings the shape rows.
  const Case cases[] = {
      {"nothing set", "", std::nullopt, false, false},
      {"slant 10", "slant", n(10), true, false},
      {"slant 0", "slant", n(0), false, false},
      {"slant not a number", "slant", t("steep"), false, false},
      {"own highlight", "highlight", t("#ffff00"), false, true},
      {"highlight none", "highlight", t("none"), false, true},
  };
  for (const auto& c : cases) {
    Doc doc;
    const auto para = doc.add(ElementKind::Paragraph);
    if (c.value) doc.set(para, c.key, c.value);
    const auto sections = defs::style_sections(StyleHost(doc), para, ElementKind::Paragraph);
    const auto* from = field_row(sections, "el.slant-anchor");
    EXPECT_EQ(from != nullptr, c.slant_from) << c.name;
    // EXPECT_EQ does not stop the test, and in most cases there is no row, so the pointer is
    // tested before it is used.
    if (from) {
      EXPECT_EQ(from->popup, (std::pair{spec::FieldId::from("el.slant"), std::string_view("Slant details")}));
    }
    EXPECT_EQ(field_row(sections, "el.highlight-radius") != nullptr, c.highlight_shape) << c.name;
    EXPECT_EQ(field_row(sections, "el.highlight-skew") != nullptr, c.highlight_shape) << c.name;
  }
  Doc doc;
  const auto para = doc.add(ElementKind::Paragraph);
  const auto sections = defs::style_sections(StyleHost(doc), para, ElementKind::Paragraph);
  const auto& text = sections.at(0);
  EXPECT_EQ(text.title, "Text Style");
  EXPECT_EQ(text.rows.front().group, (spec::RowGroup{"Typeface", 2}));
  EXPECT_EQ(field_row(sections, "el.spacing")->group, (spec::RowGroup{"Spacing & flow", 2}));
  EXPECT_EQ(field_row(sections, "el.text-language")->group, (spec::RowGroup{"Spacing & flow", 2}));
  // The families come with the font picker.
  const auto* font = field_row(sections, "el.font")->control.if_<spec::Control::Picker>();
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->groups.empty());
  EXPECT_EQ(font->placeholder, "Theme");
  const auto* toggles = field_row(sections, "el.bold")->control.if_<spec::Control::Toggles>();
  ASSERT_TRUE(toggles);
  // Four properties share the one row whose key is "el.bold". field_row only looks at row keys, so
  // strikethrough is looked up inside the control.
  ASSERT_EQ(toggles->toggles.size(), 4u);
  EXPECT_EQ(toggles->toggles[3].key.as_str(), "el.strikethrough");
}

TEST(StyleSections, AppearanceAndMake3dRows) {
  // Builds the sections afresh on each call, so it shows what was last set on the Doc. The rows
  // are returned by value because the sections they sit in end with the call; a missing section
  // gives no rows.
  const auto appearance_rows = [](Doc& doc, std::uint64_t id, const ElementKind& kind) {
    const auto sections = defs::style_sections(StyleHost(doc), id, kind);
    const auto* s = section_of(sections, "el-appearance");
    return s ? s->rows : std::vector<spec::RowSpec>{};
  };
  // Matches the key, where has_label matches the visible label.
  const auto has_field = [](const std::vector<spec::RowSpec>& rows, std::string_view field) {
    return std::ranges::any_of(rows, [&](const spec::RowSpec& r) { return r.key.as_str() == field; });
  };
  // Code, tables and live sources get no Make 3D; videos and text do.
  struct Kind {
    const char* name;
    ElementKind kind;
    bool make_3d;
  };
  const Kind kinds[] = {
      {"code", ElementKind::Code, false},
      {"table", ElementKind::Table, false},
      {"webcam", ElementKind::media_of(tsr_blocks::MediaKind::Webcam), false},
      {"video", ElementKind::media_of(tsr_blocks::MediaKind::Video), true},
      {"paragraph", ElementKind::Paragraph, true},
  };
  for (const auto& k : kinds) {
    Doc doc;
    const auto id = doc.add(k.kind);
    const auto rows = appearance_rows(doc, id, k.kind);
    EXPECT_EQ(has_field(rows, "el.make-3d.enabled"), k.make_3d) << k.name;
  }
  // Off: one folded "Enabled" row.
  Doc doc;
  const auto shape = doc.add(ElementKind::Shape, std::string("rectangle"));
  auto rows = appearance_rows(doc, shape, ElementKind::Shape);
  ASSERT_EQ(rows.back().key.as_str(), "el.make-3d.enabled");
  EXPECT_EQ(rows.back().group, (spec::RowGroup{"Make 3D", 0}));
  // An unfilled shape's own colour row, which a colour fill replaces.
  const auto color = std::ranges::find(rows, std::string("el.fill"), [](const auto& r) { return std::string(r.key.as_str()); });
  // The search is for the whole key, so "el.fill.color" would not be taken for "el.fill". The
  // iterator is read next, so a missing row has to stop the test.
  ASSERT_NE(color, rows.end());
  EXPECT_EQ(color->caption, "Unset, uses the theme's accent.");
  EXPECT_EQ(rows.at(3).group, (spec::RowGroup{"Fill", 0}));
  // This stays set for the rest of the test, as do the later changes to the same shape; each step
  // builds on the ones before it.
  doc.set(shape, "fill.kind", t("color"));
  EXPECT_FALSE(has_field(appearance_rows(doc, shape, ElementKind::Shape), "el.fill"));

  // On: the group opens; "custom" adds the rotations after "View"; the
  // brushed materials add "Grain".
  doc.set(shape, "make-3d.enabled", appearance_test::b(true));
  // Replacing the rows ends the use of the iterator into the old ones, so everything about the
  // fill row is checked before this point.
  rows = appearance_rows(doc, shape, ElementKind::Shape);
  EXPECT_TRUE(has_field(rows, "el.make-3d.depth"));
  EXPECT_FALSE(has_field(rows, "el.make-3d.rotation-x"));
  EXPECT_FALSE(has_field(rows, "el.make-3d.grain"));
  EXPECT_FALSE(has_field(rows, "el.make-3d.position-z"));
  EXPECT_EQ(rows.back().key.as_str(), "ui.make-3d-actions");
  // The second number of the group is 0 while Make 3D is off and 1 once it is on. The group stays
  // last in the section in both states.
  EXPECT_EQ(rows.back().group, (spec::RowGroup{"Make 3D", 1}));
  doc.set(shape, "make-3d.view", t("custom"));
  rows = appearance_rows(doc, shape, ElementKind::Shape);
  const auto view = std::ranges::find(rows, std::string("el.make-3d.view"), [](const auto& r) { return std::string(r.key.as_str()); });
  ASSERT_NE(view, rows.end());
  // The offsets 1 to 3 pin the three rotations directly after "View", so a row put between them
  // breaks this check.
  EXPECT_EQ((view + 1)->label, "Rotate X");
  EXPECT_EQ((view + 3)->label, "Rotate Z");
  for (const auto& [material, grain] :
       std::vector<std::pair<std::string, bool>>{{"metal", false}, {"brushed", true}, {"brushed-aluminium", true}}) {
    // Each pass overwrites the material on the same shape, so "Grain" has to appear with the
    // current value and not stay from an earlier one.
    doc.set(shape, "make-3d.material", t(material));
    EXPECT_EQ(has_field(appearance_rows(doc, shape, ElementKind::Shape), "el.make-3d.grain"), grain) << material;
  }
  // Pictures and media get no text shadow.
  const auto picture = doc.add(ElementKind::Image);
  EXPECT_FALSE(has_field(appearance_rows(doc, picture, ElementKind::Image), "el.text-shadow.enabled"));
  EXPECT_TRUE(has_field(appearance_rows(doc, shape, ElementKind::Shape), "el.text-shadow.enabled"));
}

}  // namespace
