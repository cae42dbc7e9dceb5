// Appearance groups: their rows, the values they show and the texts their
// edits write, over a real session; and what the converter draws after.
#include <gtest/gtest.h>

#include <map>
#include <variant>

#include "appearance_support.hpp"
#include "deck_text/fonts.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_inspector_ui/appearance.hpp"
#include "tsr_model/import.hpp"

namespace {

using namespace appearance_test;
namespace ap = tsr_inspector_ui::appearance;
using tsr_design::form::spec::SectionSpec;
using tsr_design::form::spec::Shown;
using tsr_design::form::spec::Value;

using Stored = std::map<std::string, std::string>;

// Takes in every key the element has, so a comparison also catches a write to a key the test
// didn't expect. The prefixes keep kinds apart: the number 8 reads "num:8", the text 8 just "8".
Stored stored(const Doc& doc, std::uint64_t id) {
  Stored out;
  for (const auto& key : doc.state.props.keys(Target::element(id))) {
    const auto v = doc.get(id, key);
    out[key] = (v->is_bool() ? "bool:" : v->is_number() ? "num:" : "") + v->display();
  }
  return out;
}

// A key belongs to a group only if a dot follows the group's exact name. So
// "border-gradient.color2" is not taken for "border", and "box-shadows.blur" is refused, as are
// "border-width" with no dot and "padding.top" with an unknown name. Nothing after the dot still
// counts and gives an empty part.
TEST(Appearance, FieldSplitsTheSixGroups) {
  const struct {
    const char* key;
    const char* group;  // null: not an appearance key
    const char* part;
  } cases[] = {
      {"box-shadow.blur", "box-shadow", "blur"},
      {"corner-radii.top-left", "corner-radii", "top-left"},
      {"border.enabled", "border", "enabled"},
      {"outline.enabled", "outline", "enabled"},
      {"text-shadow.color", "text-shadow", "color"},
      {"border-gradient.color2", "border-gradient", "color2"},
      {"border-gradient.", "border-gradient", ""},
      {"box-shadow", nullptr, nullptr},
      {"border-width", nullptr, nullptr},
      {"box-shadows.blur", nullptr, nullptr},
      {"padding.top", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto got = ap::field(c.key);
    // The `continue` matters: these cases have a null part as well, which must not reach the
    // comparison below.
    if (c.group == nullptr) {
      EXPECT_FALSE(got) << c.key;
      continue;
    }
    ASSERT_TRUE(got) << c.key;
    EXPECT_EQ(got->first, c.group) << c.key;
    EXPECT_EQ(got->second, c.part) << c.key;
  }
}

// Each case: what is stored first, the edits in order, and what the element
// stores after each edit.
TEST(Appearance, EditsWriteWholeTexts) {
  struct Step {
    const char* key;
    // No value asks for the part to be cleared. That removes a stored switch such as
    // "border.enabled", but leaves a shadow's blur as it was.
    std::optional<PropValue> value;
    // The element's complete store after the step, not just the key that was edited.
    Stored after;
    // What `edit` returns: whether the key was its business, not whether anything was written. A
    // spread on a text shadow is consumed and dropped, while "border.color" is handed back, false,
    // for someone else to handle.
    bool consumed = true;
  };
  // A group's parts live together in one text, so an edit reads that text, changes one part and
  // writes it all back. With "8" stored for the corners, a top left of 20 must spell out all four,
  // "20 8 8 8". Lengths come back in px, so "2pt 3pt 5px red" with a spread of 1 becomes "2px 3px
  // 5px 1px red". Switching on fills in what would not be visible: a width of 0 becomes 2 and a
  // style of none becomes solid. Switching off keeps those values.
  const struct {
    const char* name;
    ElementKind kind;
    Stored before;
    std::vector<Step> steps;
  } cases[] = {
      {"per corner from a uniform radius",
       ElementKind::Paragraph,
       {{"rounded", "8"}},
       {{"corner-radii.enabled",
         b(true),
         {{"rounded", "num:8"}, {"corner-radii", "8"}, {"corner-radii.enabled", "bool:true"}}},
        {"corner-radii.top-left",
         n(20),
         {{"rounded", "num:8"}, {"corner-radii", "20 8 8 8"}, {"corner-radii.enabled", "bool:true"}}}}},
      {"box shadow on from nothing",
       ElementKind::Paragraph,
       {},
       {{"box-shadow.enabled", b(true), {{"box-shadow", "0px 4px 8px 0px #00000066"}, {"box-shadow.enabled", "bool:true"}}},
        {"box-shadow.blur", n(12), {{"box-shadow", "0px 4px 12px 0px #00000066"}, {"box-shadow.enabled", "bool:true"}}},
        {"box-shadow.x", t("-2.25"), {{"box-shadow", "-2.25px 4px 12px 0px #00000066"}, {"box-shadow.enabled", "bool:true"}}},
        {"box-shadow.color", t("#ff0000"), {{"box-shadow", "-2.25px 4px 12px 0px #ff0000"}, {"box-shadow.enabled", "bool:true"}}}}},
      {"spread of a points shadow",
       ElementKind::Paragraph,
       {{"box-shadow", "2pt 3pt 5px red"}},
       {{"box-shadow.spread", n(1), {{"box-shadow", "2px 3px 5px 1px red"}}}}},
      {"edits that do not fit write nothing",
       ElementKind::Paragraph,
       {{"text-shadow", "1px 2px 3px #00000080"}},
       {{"text-shadow.spread", n(4), {{"text-shadow", "1px 2px 3px #00000080"}}},
        {"text-shadow.color", t("nope"), {{"text-shadow", "1px 2px 3px #00000080"}}},
        {"text-shadow.blur", t("wide"), {{"text-shadow", "1px 2px 3px #00000080"}}},
        {"text-shadow.angle", n(4), {{"text-shadow", "1px 2px 3px #00000080"}}},
        {"text-shadow.blur", std::nullopt, {{"text-shadow", "1px 2px 3px #00000080"}}},
        {"corner-radii.middle", n(4), {{"text-shadow", "1px 2px 3px #00000080"}}},
        {"border.color", t("red"), {{"text-shadow", "1px 2px 3px #00000080"}}, false},
        {"box-shadows.blur", n(1), {{"text-shadow", "1px 2px 3px #00000080"}}, false}}},
      {"border on from width 0 and style none, then off",
       ElementKind::Paragraph,
       {{"border-width", "0"}, {"border-style", "none"}},
       {{"border.enabled", b(true), {{"border-width", "num:2"}, {"border-style", "solid"}, {"border.enabled", "bool:true"}}},
        {"border.enabled", b(false), {{"border-width", "num:2"}, {"border-style", "solid"}, {"border.enabled", "bool:false"}}},
        {"border.enabled", std::nullopt, {{"border-width", "num:2"}, {"border-style", "solid"}}}}},
      {"an invalid stored shadow is rebuilt from the default",
       ElementKind::Paragraph,
       {{"box-shadow", "soft"}},
       {{"box-shadow.y", n(0.5), {{"box-shadow", "0px 0.5px 8px 0px #00000066"}}}}},
  };
  for (const auto& c : cases) {
    // A new document for each case; the steps within a case share it, so each one starts from what
    // the step before left.
    Doc doc;
    const auto id = doc.add(c.kind);
    for (const auto& [key, text] : c.before) {
      // These two keys hold numbers, the others used here hold text. Storing "8" as text would
      // make the result read "8" instead of "num:8".
      doc.set(id, key, key == "rounded" || key == "border-width" ? n(std::stod(text)) : t(text));
    }
    for (const auto& step : c.steps) {
      EXPECT_EQ(ap::edit(doc.state, id, step.key, step.value), step.consumed) << c.name << ": " << step.key;
      EXPECT_EQ(stored(doc, id), step.after) << c.name << ": " << step.key;
    }
  }
}

// A part read from a stored text counts as the element's own; a fallback counts as inherited. The
// switch is a fallback too while it isn't stored: it shows true for the box shadow, which has a
// text, and false for the text shadow, which has none. Parts a group lacks show nothing at all.
TEST(Appearance, ShowsPartsWithFallbacks) {
  Doc doc;
  const auto para = doc.add(ElementKind::Paragraph);
  // Fallbacks depend on the kind: an unset border width shows 2 for the paragraph and 4 for a
  // shape, and the rounded rectangle's corners show 32 where the paragraph's show 0.
  const auto shape = doc.add(ElementKind::Shape, "rectangle");
  const auto rounded = doc.add(ElementKind::Shape, "rounded-rectangle");
  doc.set(para, "box-shadow", t("2pt 3pt 5px red"));
  // Gives the unset border colour something to fall back on; the shapes are left without a colour
  // on purpose.
  doc.set(para, "color", t("#123456"));
  const struct {
    std::uint64_t id;
    const char* key;
    std::optional<Shown> want;
  } cases[] = {
      {para, "box-shadow.x", Shown::own(Value::Num(2))},
      {para, "box-shadow.y", Shown::own(Value::Num(3))},
      {para, "box-shadow.blur", Shown::own(Value::Num(5))},
      {para, "box-shadow.spread", Shown::own(Value::Num(0))},
      {para, "box-shadow.color", Shown::own(Value::Text("red"))},
      {para, "box-shadow.enabled", Shown::of_inherited(Value::Bool(true))},
      {para, "text-shadow.enabled", Shown::of_inherited(Value::Bool(false))},
      {para, "text-shadow.blur", Shown::of_inherited(Value::Num(3))},
      {para, "text-shadow.spread", std::nullopt},
      {para, "text-shadow.color", Shown::of_inherited(Value::Text("#00000080"))},
      {shape, "box-shadow.color", Shown::of_inherited(Value::Text("#00000066"))},
      {para, "border-width", Shown::of_inherited(Value::Num(2))},
      {shape, "border-width", Shown::of_inherited(Value::Num(4))},
      {para, "outline-offset", Shown::of_inherited(Value::Num(0))},
      {para, "outline-width", Shown::of_inherited(Value::Num(2))},
      {para, "border-style", Shown::of_inherited(Value::Text("solid"))},
      {para, "border-color", Shown::of_inherited(Value::Text("#123456"))},
      {para, "border.enabled", Shown::of_inherited(Value::Bool(false))},
      {para, "border.width", std::nullopt},
      {para, "corner-radii.top-left", Shown::of_inherited(Value::Num(0))},
      {rounded, "corner-radii.bottom-left", Shown::of_inherited(Value::Num(32))},
      {para, "corner-radii.middle", std::nullopt},
      {para, "opacity", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ap::shown(doc.state, c.id, c.key), c.want) << c.key;

  // A text shadow without a colour shows the text colour.
  doc.set(para, "text-shadow", t("1px 1px 2px"));
  // Counts as the element's own because the shadow text is stored, although the colour itself
  // comes from elsewhere.
  EXPECT_EQ(ap::shown(doc.state, para, "text-shadow.color"), Shown::own(Value::Text("#123456")));
  // Without any colour, the border shows the look's text colour as colour text.
  const auto color = ap::shown(doc.state, shape, "border-color");
  // Stops here if any layer is absent, since the checks below dereference both optionals.
  ASSERT_TRUE(color && color->value && color->value->if_text());
  // Nine characters are "#" and eight hex digits, so alpha is written out. The colour itself isn't
  // pinned, as it depends on the look.
  EXPECT_EQ(color->value->if_text()->size(), 9U) << *color->value->if_text();
  EXPECT_TRUE(color->value->if_text()->starts_with("#"));
}

// The numbers stand in the order x, y, blur, spread, and a text shadow has only the first three. A
// text that doesn't parse is replaced by the default as a whole, never in part: "1px 2px 3px 4px
// blue" loses its blue as well. Since 1, 2, 3 are also the text shadow's default numbers, only the
// colour tells those cases apart.
TEST(Appearance, ParsesShadowParts) {
  const struct {
    const char* group;
    const char* text;  // null: nothing stored
    std::vector<double> numbers;
    std::optional<std::string> color;
  } cases[] = {
      {"box-shadow", "2pt 3pt 5px red", {2, 3, 5, 0}, "red"},
      {"box-shadow", nullptr, {0, 4, 8, 0}, "#00000066"},
      {"text-shadow", nullptr, {1, 2, 3}, "#00000080"},
      {"box-shadow", "not a shadow", {0, 4, 8, 0}, "#00000066"},
      {"text-shadow", "1px 2px 3px blue", {1, 2, 3}, "blue"},
      // A spread is no part of a text shadow: the text is not a valid one.
      {"text-shadow", "1px 2px 3px 4px blue", {1, 2, 3}, "#00000080"},
  };
  for (const auto& c : cases) {
    Doc doc;
    const auto id = doc.add(ElementKind::Paragraph);
    // With nothing stored, the parts must come from the group's default.
    if (c.text != nullptr) doc.set(id, c.group, t(c.text));
    const auto parts = ap::shadow_parts(doc.state, id, c.group);
    EXPECT_EQ(parts.numbers, c.numbers) << c.group << " " << (c.text ? c.text : "none");
    EXPECT_EQ(parts.color, c.color) << c.group << " " << (c.text ? c.text : "none");
  }
  // The index is the part's position in `numbers`. The colour is kept outside that list, so it has
  // no index, and neither has an empty part.
  for (const auto* part : {"x", "y", "blur", "spread", "color", ""}) {
    const std::string p = part;
    // Spelling out the optional around 3 gives it and `std::nullopt` a common type; the
    // conditional would not compile with a bare 3.
    const std::optional<std::size_t> want =
        p == "x" ? 0 : p == "y" ? 1 : p == "blur" ? 2 : p == "spread" ? std::optional<std::size_t>(3) : std::nullopt;
    EXPECT_EQ(ap::shadow_index(part), want) << part;
  }
}

// Joins label and key, because labels repeat: "Enabled" heads several groups and only the key
// tells which.
std::vector<std::string> row_keys(const SectionSpec& s) {
  std::vector<std::string> out;
  for (const auto& r : s.rows) out.push_back(r.label + "=" + std::string(r.key.as_str()));
  return out;
}

// The first half checks which rows each kind of element gets while everything is off, the second
// which rows appear once the switches are on.
TEST(Appearance, GroupsByKindAndSwitch) {
  using V = std::vector<std::string>;
  // The four switches every kind here ends with. The corner rows in front of them vary, and an
  // ellipse has none.
  const V tail = {"Enabled=el.border.enabled", "Enabled=el.outline.enabled", "Enabled=el.text-shadow.enabled",
                  "Enabled=el.box-shadow.enabled"};
  // Takes `head` by value and appends to that copy, so `tail` stays the same for the next case.
  const auto with = [&](V head) {
    for (const auto& k : tail) head.push_back(k);
    return head;
  };
  const struct {
    const char* name;
    ElementKind kind;
    std::optional<std::string> shape;
    V want;
  } cases[] = {
      {"paragraph", ElementKind::Paragraph, std::nullopt, with({"Per Corner=el.corner-radii.enabled", "Radius=el.rounded"})},
      {"rectangle", ElementKind::Shape, "rectangle", with({"Per Corner=el.corner-radii.enabled"})},
      {"rounded rectangle", ElementKind::Shape, "rounded-rectangle",
       with({"Per Corner=el.corner-radii.enabled", "Radius=el.corner-radius"})},
      {"ellipse", ElementKind::Shape, "ellipse", tail},
  };
  for (const auto& c : cases) {
    Doc doc;
    const auto id = doc.add(c.kind, c.shape);
    // The last argument asks for the text shadow group; the call further down passes false and
    // gets no such row.
    const auto s = ap::groups(SectionSpec::new_("el-appearance", "Appearance"), doc.state, id, true);
    EXPECT_EQ(row_keys(s), c.want) << c.name;
    for (const auto& r : s.rows) {
      ASSERT_TRUE(r.group) << c.name << " " << r.label;
      EXPECT_EQ(r.group->kind, 0) << c.name << " " << r.label << ": folded while off";
      if (r.label == "Radius") {
        // The same label edits different keys: "corner-radius" on a shape, up to 1000, and
        // "rounded" on a paragraph, up to 400.
        const auto* num = r.control.if_<tsr_design::form::spec::Control::Number>();
        ASSERT_NE(num, nullptr);
        EXPECT_EQ(num->max, c.kind == ElementKind::Shape ? 1000 : 400) << c.name;
      }
    }
  }

  // Switched on, the groups open with their rows; no text shadow when left out.
  Doc doc;
  const auto id = doc.add(ElementKind::Paragraph);
  for (const auto* key : {"corner-radii.enabled", "border.enabled", "outline.enabled", "box-shadow.enabled"}) {
    // Goes through `edit` rather than storing the switch alone, so the values that switching on
    // fills in are there too.
    ap::edit(doc.state, id, key, b(true));
  }
  // Stored as a text without its switch, and the gradient's rows still appear. A radial gradient
  // brings the two centre rows, and its three colours give three pairs of stop and position though
  // the text names no positions.
  doc.set(id, "border-gradient", t("radial-gradient(#000000, #ffffff, #ff0000)"));
  const auto s = ap::groups(SectionSpec::new_("gr-group", "Group"), doc.state, id, false);
  // The order counts as well, since the vectors are compared row by row.
  const V want = {"Per Corner=el.corner-radii.enabled",  "Top Left=el.corner-radii.top-left",
                  "Top Right=el.corner-radii.top-right", "Bottom Right=el.corner-radii.bottom-right",
                  "Bottom Left=el.corner-radii.bottom-left", "Enabled=el.border.enabled",
                  "Color=el.border-color",               "Width=el.border-width",
                  "Style=el.border-style",               "Gradient=el.border-gradient.enabled",
                  "Type=el.border-gradient.kind",        "Repeating=el.border-gradient.repeat",
                  "Center X=el.border-gradient.cx",      "Center Y=el.border-gradient.cy",
                  "Stops=el.border-gradient.count",      "Stop 1=el.border-gradient.color0",
                  "Position=el.border-gradient.position0", "Stop 2=el.border-gradient.color1",
                  "Position=el.border-gradient.position1", "Stop 3=el.border-gradient.color2",
                  "Position=el.border-gradient.position2", "Enabled=el.outline.enabled",
                  "Color=el.outline-color",              "Width=el.outline-width",
                  "Style=el.outline-style",              "Offset=el.outline-offset",
                  "Enabled=el.box-shadow.enabled",       "Offset X=el.box-shadow.x",
                  "Offset Y=el.box-shadow.y",            "Blur=el.box-shadow.blur",
                  "Spread=el.box-shadow.spread",         "Color=el.box-shadow.color"};
  EXPECT_EQ(row_keys(s), want);
  std::map<std::string, int> kinds;
  // Keeps the last kind seen for each title. The gradient rows add no title of their own, as they
  // belong to the border's group. Corners stays at 0 even when switched on, while the other groups
  // go to 1.
  for (const auto& r : s.rows) kinds[std::string(r.group->title)] = r.group->kind;
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"Corners", 0}, {"Border", 1}, {"Outline", 1}, {"Box shadow", 1}}));
  EXPECT_FALSE(s.rows[0].themed) << "rows made by control are fixed";
  // Row 1 is the top left corner, which takes half a line; the last row, the box shadow's colour,
  // takes a whole one.
  EXPECT_TRUE(s.rows.back().half == false && s.rows[1].half);
}

// Follows the switch through to the drawing: the same slide is converted before the edit, after
// switching on and after switching off, and its layers are searched for the shadow.
TEST(Appearance, ConvertedSlideDrawsTheSwitchedShadow) {
  auto imported = tsr_model::import::tessarine_markdown("# Title\n\nSome words here\n");
  // Without system fonts, the layout doesn't depend on what the machine has installed.
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  tsr_deck::layout::ConvertContext context{fonts, [](std::string_view) { return std::optional<tsr_deck::ImageInfo>(); },
                                           false, false};
  Doc doc;
  // Only the props are moved out. The editor has to stay intact, because its blocks are read here
  // and again in each conversion.
  doc.state.props = std::move(imported.props);
  doc.state.deck = tsr_model::deck::derive(imported.editor.blocks());
  // A reference into the document's deck, good as long as the deck isn't derived again; the edits
  // below are followed by conversions of this same slide.
  const auto& slide = doc.state.deck.slides.at(0);
  std::uint64_t para = 0;
  for (const auto& e : slide.elements) {
    // Ids come from the import and not from `Doc::add`, so the paragraph is looked up by kind. 0
    // stands for none found.
    if (e.kind.tag == ElementKind::Paragraph) para = e.id;
  }
  ASSERT_NE(para, 0U);
  const auto draws_shadow = [&] {
    // Converts afresh on each call, so it sees the props as the latest edit left them.
    const auto out = tsr_deck::convert_slide(slide, imported.editor.blocks(), doc.state.props, context);
    bool found = false;
    // A named `std::function` captured by reference, so the lambda can call itself: the shadow's
    // layer may lie inside nested groups.
    const std::function<void(const std::vector<deck_model::Layer>&)> walk = [&](const auto& layers) {
      for (const auto& l : layers) {
        // Once true it stays true, whatever layers follow.
        found = found || l.name == "box-shadow";
        if (const auto* g = std::get_if<deck_model::LayerKind::Group>(&l.kind.value)) walk(g->layers);
      }
    };
    walk(out.slide.layers);
    return found;
  };
  EXPECT_FALSE(draws_shadow());
  ap::edit(doc.state, para, "box-shadow.enabled", b(true));
  EXPECT_TRUE(draws_shadow());
  // Switching off comes after a shadow was really drawn, so this shows that it goes away again.
  ap::edit(doc.state, para, "box-shadow.enabled", b(false));
  EXPECT_FALSE(draws_shadow());
}

}  // namespace
