// Structured values: part keys over padding, item lists, dash patterns,
// font features and light panels, the texts their edits store, and the row
// pairs that edit them.
#include <gtest/gtest.h>

#include "appearance_support.hpp"
#include "tsr_inspector_ui/structured.hpp"
#include "tsr_model/groups.hpp"

namespace {

using namespace appearance_test;
namespace st = tsr_inspector_ui::structured;
using tsr_design::form::spec::Control;
using tsr_design::form::spec::Shown;
using tsr_design::form::spec::Value;
using tsr_inspector_ui::bindings::Scope;

// Exercises properties that are stored as one text but edited through part keys. A key is split
// into a base property and a part; shown reads that part from the owner's text, an inherited text
// or a default, and edit rewrites the whole text with the part changed. A text that cannot be
// parsed shows as mixed, and the rows still offer it as plain text. The later tests check those
// row pairs: part controls first, raw text after. Steps on one document build on each other. Group
// ids carry kGroupBit, and properties can be set on this one without adding an element.
constexpr std::uint64_t kGroup = tsr_model::groups::kGroupBit | 5;

// The base is matched as a whole known name, not cut at the first dot: "scene-3d.panels" contains
// a dot itself, and so may the part, as in "0.color". A base without a dot after it is not a part
// key, while "padding." is one with an empty part.
TEST(Structured, FieldSplitsBaseKeys) {
  const struct {
    const char* key;
    const char* base;  // null: not structured
    const char* part;
  } cases[] = {
      {"padding.top", "padding", "top"},
      {"scene-3d.panels.0.color", "scene-3d.panels", "0.color"},
      {"padding.", "padding", ""},
      {"values.add", "values", "add"},
      {"highlight.remove", "highlight", "remove"},
      {"stroke-dasharray.preset", "stroke-dasharray", "preset"},
      {"font-features.tnum", "font-features", "tnum"},
      {"padding", nullptr, nullptr},
      {"paddings.top", nullptr, nullptr},
      {"box-shadow.blur", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto got = st::field(c.key);
    // Keys without structure are finished here, because the checks below dereference the result.
    if (c.base == nullptr) {
      EXPECT_FALSE(got) << c.key;
      continue;
    }
    ASSERT_TRUE(got) << c.key;
    EXPECT_EQ(got->first, c.base) << c.key;
    EXPECT_EQ(got->second, c.part) << c.key;
  }
}

// The flag says whether the sides are linked, which holds for a text of one number. Two numbers
// are vertical and horizontal: over four sides "24 36" becomes 24, 36, 24, 36 in the order top,
// right, bottom, left. Three numbers are refused, and so are units, infinity and more numbers than
// sides.
TEST(Structured, PaddingTexts) {
  using P = std::optional<std::pair<std::vector<double>, bool>>;
  const struct {
    const char* text;
    std::size_t sides;
    P want;
  } cases[] = {
      {"24", 4, P{{{24, 24, 24, 24}, true}}},
      {"24 36", 4, P{{{24, 36, 24, 36}, false}}},
      {"24 36", 2, P{{{24, 36}, false}}},
      {"1 2 3 4", 4, P{{{1, 2, 3, 4}, false}}},
      {"-2", 2, P{{{-2, -2}, true}}},
      {"1 2 3", 4, std::nullopt},
      {"1 2 3 4", 2, std::nullopt},
      {"", 4, std::nullopt},
      {"4px", 4, std::nullopt},
      {"inf", 2, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(st::parse_padding(c.text, c.sides), c.want) << c.text;
  EXPECT_EQ(st::compose_padding({12.5, 8, 12.5, 8}, false), "12.5 8 12.5 8");
  // Linked sides are written as one number, and numbers keep at most two decimals: a third becomes
  // 0.33.
  EXPECT_EQ(st::compose_padding({1.0 / 3.0}, true), "0.33");
  // The same text can fit one scope and not another: elements have two padding sides, groups four.
  // Properties outside this check, such as values, accept any text.
  EXPECT_FALSE(st::representable("el", "padding", "1 2 3 4"));
  EXPECT_TRUE(st::representable("gr", "padding", "1 2 3 4"));
  EXPECT_TRUE(st::representable("el", "values", "anything"));
}

TEST(Structured, PaddingOfTablesAndGroups) {
  Doc doc;
  const auto table = doc.add(ElementKind::Table);
  const auto para = doc.add(ElementKind::Paragraph);
  // The layout is what gives this group structured padding; the bare group further down has none
  // and shows nothing.
  doc.set(kGroup, "layout", t("column"));
  const auto shown = [&](std::uint64_t id, const char* key) { return st::shown(doc.state, id, key); };

  EXPECT_EQ(shown(table, "padding.vertical"), Shown::of_inherited(Value::Num(8)));
  EXPECT_EQ(shown(table, "padding.horizontal"), Shown::of_inherited(Value::Num(14)));
  EXPECT_EQ(shown(table, "padding.top"), std::nullopt);
  EXPECT_TRUE(st::edit(doc.state, table, "padding.horizontal", n(20)));
  // Editing one side of an inherited padding stores both, so the untouched vertical side is
  // written with its default of 8.
  EXPECT_EQ(doc.get(table, "padding"), t("8 20"));

  doc.set(kGroup, "padding", t("10 20"));
  EXPECT_EQ(shown(kGroup, "padding.link"), Shown::own(Value::Bool(false)));
  EXPECT_EQ(shown(kGroup, "padding.top"), Shown::own(Value::Num(10)));
  EXPECT_EQ(shown(kGroup, "padding.right"), Shown::own(Value::Num(20)));
  EXPECT_EQ(shown(kGroup, "padding.left"), Shown::own(Value::Num(20)));
  st::edit(doc.state, kGroup, "padding.link", b(true));
  // Linking keeps the top side, 10, for all four; the 20 of left and right is lost.
  EXPECT_EQ(doc.get(kGroup, "padding"), t("10"));
  st::edit(doc.state, kGroup, "padding.left", n(5));
  // While the sides are linked, an edit to one sets them all, so the text stays a single number.
  EXPECT_EQ(doc.get(kGroup, "padding"), t("5"));
  st::edit(doc.state, kGroup, "padding.link", b(false));
  // Four equal numbers are written out because a single number would read back as linked.
  EXPECT_EQ(doc.get(kGroup, "padding"), t("5 5 5 5"));
  doc.set(kGroup, "padding", t("1 2 3"));
  // Three numbers cannot be assigned to sides, so the part shows as mixed instead of a made-up
  // number.
  EXPECT_EQ(shown(kGroup, "padding.top"), Shown::make_mixed());
  // A reset does not need to read the text, so it also clears one that cannot be parsed.
  st::edit(doc.state, kGroup, "padding.top", std::nullopt);
  EXPECT_EQ(doc.get(kGroup, "padding"), std::nullopt) << "a reset removes the whole value";

  // Owners without structured padding: nothing shown, nothing written.
  const auto bare = tsr_model::groups::kGroupBit | 9;
  EXPECT_EQ(shown(bare, "padding.top"), std::nullopt);
  // True means the key was recognised as a part key, even though this owner stores nothing. The
  // plain "padding" key below is not a part key and returns false, which leaves it to the caller.
  EXPECT_TRUE(st::edit(doc.state, bare, "padding.top", n(3)));
  EXPECT_TRUE(st::edit(doc.state, para, "padding.vertical", n(3)));
  EXPECT_EQ(doc.get(bare, "padding"), std::nullopt);
  EXPECT_EQ(doc.get(para, "padding"), std::nullopt);
  EXPECT_FALSE(st::edit(doc.state, para, "padding", n(3)));
}

// Switches edit single entries of the feature list and leave the others in place, in their order.
TEST(Structured, FontFeatures) {
  Doc doc;
  const auto id = doc.add(ElementKind::Paragraph);
  doc.set(id, "font-features", t("'tnum', 'liga' 0"));
  const struct {
    // liga reads as on although its entry is 0, because its switch is "No Ligatures": on means the
    // feature is disabled. kern has no switch, so it shows nothing.
    const char* key;
    std::optional<Shown> want;
  } cases[] = {
      {"font-features.tnum", Shown::own(Value::Bool(true))},
      {"font-features.liga", Shown::own(Value::Bool(true))},
      {"font-features.onum", Shown::of_inherited(Value::Bool(false))},
      {"font-features.kern", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(st::shown(doc.state, id, c.key), c.want) << c.key;
  st::edit(doc.state, id, "font-features.tnum", b(false));
  // Switching a feature off removes its entry instead of writing 0.
  EXPECT_EQ(doc.get(id, "font-features"), t("'liga' 0"));
  st::edit(doc.state, id, "font-features.smcp", b(true));
  EXPECT_EQ(doc.get(id, "font-features"), t("'liga' 0, 'smcp' 1"));
  st::edit(doc.state, id, "font-features.smcp", std::nullopt);
  EXPECT_EQ(doc.get(id, "font-features"), t("'liga' 0"));
  // Releasing "No Ligatures" removes the last entry, and with it the whole property, so no empty
  // text is left behind.
  st::edit(doc.state, id, "font-features.liga", b(false));
  EXPECT_EQ(doc.get(id, "font-features"), std::nullopt);

  // Without quotes the tag does not parse. The switch shows mixed, and an edit must not replace
  // text it could not read.
  doc.set(id, "font-features", t("tnum"));
  EXPECT_EQ(st::shown(doc.state, id, "font-features.tnum"), Shown::make_mixed());
  st::edit(doc.state, id, "font-features.tnum", b(true));
  EXPECT_EQ(doc.get(id, "font-features"), t("tnum")) << "an unreadable text is left alone";

  const struct {
    const char* text;
    // A count of 0 is a valid empty list, as for "normal" or blanks; no count means the text was
    // refused. A tag needs four characters, and a comma must be followed by another entry.
    std::optional<std::size_t> count;
  } texts[] = {{"normal", 0}, {"  ", 0}, {"\"smcp\" on, 'liga' off, 'ss01' 3", 3}, {"'tnu'", std::nullopt},
               {"'tnum' 70000", std::nullopt}, {"'tnum' x", std::nullopt}, {"'tnum',", std::nullopt}};
  for (const auto& c : texts) {
    const auto parsed = st::parse_features(c.text);
    EXPECT_EQ(parsed ? std::optional(parsed->size()) : std::nullopt, c.count) << c.text;
  }
}

// A preset is recognised by its numbers and px units, with commas or spaces between them. Missing
// or upper-case units make it custom, while an absent, empty or "none" text is solid.
TEST(Structured, DashPresets) {
  const struct {
    std::optional<std::string_view> text;
    std::string_view want;
  } cases[] = {{std::nullopt, "solid"}, {"", "solid"},         {"none", "solid"},
               {"4px, 8px", "dotted"},  {"24px  12px", "dashed"}, {"24PX 12PX", "custom"},
               {"24 12", "custom"},     {"48px,16px", "long-dash"}, {"24px 8px 4px 8px", "dash-dot"}};
  for (const auto& c : cases) EXPECT_EQ(st::dash_preset(c.text), c.want) << c.text.value_or("(none)");

  Doc doc;
  const auto id = doc.add(ElementKind::Shape, "rectangle");
  doc.set(id, "stroke-dasharray", t("4px, 8px"));
  EXPECT_EQ(st::shown(doc.state, id, "stroke-dasharray.preset"), Shown::own(Value::Text("dotted")));
  st::edit(doc.state, id, "stroke-dasharray.preset", t("custom"));
  // Leaving a preset for "custom" must change the pattern, since 4px 8px would read back as
  // dotted. The starting pattern matches none of the presets.
  EXPECT_EQ(doc.get(id, "stroke-dasharray"), t("16px 6px 4px 6px"));
  doc.set(id, "stroke-dasharray", t("1px 2px"));
  st::edit(doc.state, id, "stroke-dasharray.preset", t("custom"));
  EXPECT_EQ(doc.get(id, "stroke-dasharray"), t("1px 2px")) << "a custom pattern is kept";
  st::edit(doc.state, id, "stroke-dasharray.preset", t("dashed"));
  EXPECT_EQ(doc.get(id, "stroke-dasharray"), t("24px 12px"));
  st::edit(doc.state, id, "stroke-dasharray.preset", t("zigzag"));
  // An unknown preset name is ignored and the stored pattern stays.
  EXPECT_EQ(doc.get(id, "stroke-dasharray"), t("24px 12px"));
  st::edit(doc.state, id, "stroke-dasharray.preset", t("solid"));
  // Solid is the absence of a pattern, so the property is removed.
  EXPECT_EQ(doc.get(id, "stroke-dasharray"), std::nullopt);
}

TEST(Structured, ChartItemLists) {
  Doc doc;
  const auto chart = doc.add_chart({{"Month", "Revenue", "Cost"}, {"Jan", "10", "5"}});
  const auto para = doc.add(ElementKind::Paragraph);
  // A column can be listed by name or by number. Here "2" is the second column, Revenue, so both
  // entries mean the same column.
  doc.set(chart, "values", t("Revenue, 2"));
  // The steps run on one document, in order. Names are compared without regard to case, so
  // "revenue" is not added twice. Removing goes by the entry's text: "REVENUE" drops the named
  // entry but leaves "2". Blank names are ignored, and removing the last entry removes the
  // property.
  const struct {
    const char* key;
    const char* value;
    std::optional<PropValue> want;
  } steps[] = {
      {"values.add", "revenue", t("Revenue, 2")},
      {"values.add", "Cost", t("Revenue, 2, Cost")},
      {"values.remove", "REVENUE", t("2, Cost")},
      {"values.add", "  ", t("2, Cost")},
      {"values.remove", "cost", t("2")},
      {"values.remove", "2", std::nullopt},
  };
  for (const auto& s : steps) {
    EXPECT_TRUE(st::edit(doc.state, chart, s.key, t(s.value)));
    EXPECT_EQ(doc.get(chart, "values"), s.want) << s.key << " " << s.value;
  }
  // The add key is an action and has no value to show.
  EXPECT_EQ(st::shown(doc.state, chart, "values.add"), std::nullopt);
  EXPECT_TRUE(st::edit(doc.state, para, "highlight.add", t("North")));
  EXPECT_EQ(doc.get(para, "highlight"), std::nullopt) << "only charts keep item lists";
  EXPECT_EQ(st::parse_list(" a, ,b ,"), (std::vector<std::string>{"a", "b"}));
}

TEST(Structured, LightPanels) {
  using Part = std::optional<std::pair<std::size_t, std::optional<std::size_t>>>;
  // A part is a panel index and a field, given as its position among the seven values of a panel:
  // azimuth is 0, intensity 6. The summary belongs to the panel as a whole and has no position. A
  // leading plus is accepted, a minus is not, and an index without a field is refused.
  const struct {
    const char* part;
    Part want;
  } parts[] = {{"+3.azimuth", Part{{3, 0}}}, {"2.intensity", Part{{2, 6}}}, {"0.summary", Part{{0, std::nullopt}}},
               {"-1.azimuth", std::nullopt}, {"3", std::nullopt},         {"3.size", std::nullopt},
               {".width", std::nullopt},     {"+.width", std::nullopt}};
  for (const auto& c : parts) EXPECT_EQ(st::panel_part(c.part), c.want) << c.part;

  // Inherited panels are copied whole on the first edit, clamped.
  Doc doc;
  doc.state.props.set(Target::deck(), "theme.studio.panels",
                      t("10 20 30 40 0 #FFFFFF 2 | -20 10 50 60 5 #FF0000 1.5"));
  EXPECT_EQ(st::shown(doc.state, kGroup, "scene-3d.panels.1.width"), Shown::of_inherited(Value::Num(50)));
  EXPECT_EQ(st::shown(doc.state, kGroup, "scene-3d.panels.1.color"), Shown::of_inherited(Value::Text("#FF0000")));
  EXPECT_EQ(st::shown(doc.state, kGroup, "scene-3d.panels.2.width"), std::nullopt);
  st::edit(doc.state, kGroup, "scene-3d.panels.1.width", n(200));
  // The group had no panels of its own, so both of the deck's are copied before the width changes;
  // storing one alone would lose the other. The requested 200 is held to 170.
  EXPECT_EQ(doc.get(kGroup, "scene-3d.panels"), t("10 20 30 40 0 #FFFFFF 2 | -20 10 170 60 5 #FF0000 1.5"));
  // Colours are stored in upper case. The invalid colour and the missing width that follow are
  // ignored, so a missing value does not clear the list as it does for padding.
  st::edit(doc.state, kGroup, "scene-3d.panels.0.color", t("#ff0000"));
  st::edit(doc.state, kGroup, "scene-3d.panels.0.color", t("nope"));
  st::edit(doc.state, kGroup, "scene-3d.panels.0.width", n(60.25));
  st::edit(doc.state, kGroup, "scene-3d.panels.0.width", std::nullopt);
  EXPECT_EQ(doc.get(kGroup, "scene-3d.panels").value_or(t("")).display(),
            "10 20 60.25 40 0 #FF0000 2 | -20 10 170 60 5 #FF0000 1.5");
  // The summary rounds for display: the stored width of 60.25 shows as 60.
  EXPECT_EQ(st::shown(doc.state, kGroup, "scene-3d.panels.0.summary"), Shown::own(Value::Text("60×40° · 10°, 20° · ×2")));

  Doc fresh;
  const auto g = kGroup;
  // "none" is a value of its own, an explicitly empty list, and a panel can be added to it.
  fresh.set(g, "scene-3d.panels", t("none"));
  st::edit(fresh.state, g, "scene-3d.panels.add", t("softbox"));
  EXPECT_EQ(fresh.get(g, "scene-3d.panels"), t("0 30 60 40 0 #FFFFFF 3"));
  EXPECT_EQ(st::shown(fresh.state, g, "scene-3d.panels.0.summary"), Shown::own(Value::Text("60×40° · 0°, 30° · ×3")));
  st::edit(fresh.state, g, "scene-3d.panels.add", t("nonesuch"));
  // Index 3 is past the single panel, so nothing is removed; the unknown preset above adds nothing
  // either.
  st::edit(fresh.state, g, "scene-3d.panels.remove", n(3));
  EXPECT_EQ(fresh.get(g, "scene-3d.panels"), t("0 30 60 40 0 #FFFFFF 3"));
  st::edit(fresh.state, g, "scene-3d.panels.remove", n(0));
  // Removing the last panel stores "none" and keeps the property. Without it, inherited panels
  // would show up again.
  EXPECT_EQ(fresh.get(g, "scene-3d.panels"), t("none"));
  for (int i = 0; i < 7; ++i) st::edit(fresh.state, g, "scene-3d.panels.add", t("rim"));
  const auto six = fresh.get(g, "scene-3d.panels")->display();
  EXPECT_EQ(st::parse_panels(six).size(), 6U) << "a seventh panel does nothing";

  // The seventh value is missing, so the list cannot be read: parts show mixed, and adding a panel
  // leaves the text untouched.
  fresh.set(g, "scene-3d.panels", t("0 30 60 40 0 #FFFFFF"));
  EXPECT_EQ(st::shown(fresh.state, g, "scene-3d.panels.0.width"), Shown::make_mixed());
  st::edit(fresh.state, g, "scene-3d.panels.add", t("softbox"));
  EXPECT_EQ(fresh.get(g, "scene-3d.panels"), t("0 30 60 40 0 #FFFFFF"));
  EXPECT_FALSE(st::representable("gr", "scene-3d.panels", "0 30 60 40 0 #FFFFFF"));
  // Alpha is left out and channels are held to 0..1: 0.5 becomes 80, -1 becomes 00.
  EXPECT_EQ(st::hex({0.5F, 1.0F, -1.0F, 0.0F}), "#80FF00");
}

TEST(StructuredRows, SidesByScope) {
  const struct {
    Scope scope;
    std::vector<std::string> labels;
    const char* first_key;
  } cases[] = {{Scope::Group, {"T", "R", "B", "L"}, "gr.padding.top"},
               {Scope::Element, {"V", "H"}, "el.padding.vertical"}};
  for (const auto& c : cases) {
    const auto rows = st::padding_rows(c.scope, "help");
    // The pointer refers into rows, which therefore has to stay alive through the checks below.
    const auto* sides = rows[0].control.if_<Control::Sides>();
    ASSERT_NE(sides, nullptr);
    std::vector<std::string> labels;
    for (const auto& [label, key] : sides->sides) labels.push_back(label);
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(sides->sides[0].second.as_str(), c.first_key);
    // The help passed in goes to the raw text row; the sides row has its own wording for each
    // scope.
    EXPECT_EQ(rows[0].help, c.scope == Scope::Group ? "Space between the box's edge and its children, per side."
                                                    : "Space around each cell's text: vertical and horizontal.");
    EXPECT_EQ(rows[1].label, "Padding Text");
    EXPECT_TRUE(rows[1].explain && rows[1].advanced);
    EXPECT_EQ(rows[1].help, "help");
  }
}

// Lists what the add menu offers as "group:value", not what is already chosen. A row without chips
// gives a marker text, so the comparison fails readably instead of using a null pointer.
std::vector<std::string> offered(const st::RowPair& rows) {
  std::vector<std::string> out;
  const auto* chips = rows[0].control.if_<Control::Chips>();
  if (chips == nullptr) return {"no chips"};
  for (const auto& g : chips->add.groups) {
    for (const auto& c : g.choices) out.push_back(g.title + ":" + c.value);
  }
  return out;
}

TEST(StructuredRows, ChartListsOfferWhatIsNotChosen) {
  Doc doc;
  const auto chart = doc.add_chart({{"Month", "Revenue", "Cost"}, {"Jan", "10", "5"}});
  doc.set(chart, "values", t("Revenue, 2"));
  const auto values = st::chart_list_rows(doc.state, chart, "values");
  // Revenue is taken twice over, by name and by number, and the first column, Month, holds the
  // categories, so Cost is what remains.
  EXPECT_EQ(offered(values), (std::vector<std::string>{"Columns:Cost"}));
  const auto* chips = values[0].control.if_<Control::Chips>();
  ASSERT_EQ(chips->choices.size(), 2U);
  EXPECT_EQ(chips->choices[1].value, "2");
  // The chip keeps the stored "2" as its value, so removal finds the right entry, but shows the
  // name of the column it points to.
  EXPECT_EQ(chips->choices[1].label, "Revenue");
  EXPECT_EQ(chips->key.as_str(), "el.values.remove");
  EXPECT_EQ(chips->add.key.as_str(), "el.values.add");
  EXPECT_EQ(values[1].label, "Values Text");

  // Q1 appears in two data rows but is offered once. The highlighted "north" matches the series
  // North despite its case, so that series is not offered again.
  const auto sales = doc.add_chart({{"Quarter", "North", "South"}, {"Q1", "1", "2"}, {"Q2", "3", "4"}, {"Q1", "5", "6"}});
  doc.set(sales, "highlight", t("north"));
  EXPECT_EQ(offered(st::chart_list_rows(doc.state, sales, "highlight")),
            (std::vector<std::string>{"Series:South", "Categories:Q1", "Categories:Q2"}));

  // For an id that is not in the document, both rows of the pair are the same blank text row, so a
  // caller still gets two usable rows.
  const auto missing = st::chart_list_rows(doc.state, 4242, "values");
  EXPECT_EQ(missing[0], missing[1]);
  EXPECT_EQ(missing[0].label, "");
  EXPECT_TRUE(missing[0].control.if_<Control::Text>());
}

TEST(StructuredRows, PanelStack) {
  // Returns a pointer into the given rows, so callers keep the rows in a named variable; a
  // temporary would leave it dangling.
  const auto stack_of = [](const st::RowPair& rows) { const auto* s = rows[0].control.if_<Control::Stack>(); return s ? &s->spec : nullptr; };
  Doc doc;
  const std::string rim = "160 10 10 60 0 #DCEBFF 4";
  // Five and six panels lie on either side of the limit.
  for (const std::size_t count : {5U, 6U}) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += (i ? " | " : "") + rim;
    doc.set(kGroup, "scene-3d.panels", t(text));
    const auto rows = st::panel_rows(doc.state, kGroup);
    const auto* stack = stack_of(rows);
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->items.size(), count);
    ASSERT_TRUE(stack->add);
    // At the limit the menu stays, with all its choices disabled, instead of disappearing.
    for (const auto& c : stack->add->groups.at(0).choices) EXPECT_EQ(c.disabled, count == 6) << count << " " << c.value;
    // Labels count panels from 1 and keys from 0: "Panel 2" reads the summary of panel 1.
    EXPECT_EQ(stack->items[1].label, "Panel 2");
    EXPECT_EQ(stack->items[1].rows.size(), 7U);
    EXPECT_EQ(stack->items[1].summary.as_str(), "gr.scene-3d.panels.1.summary");
    EXPECT_EQ(rows[1].group, (tsr_design::form::spec::RowGroup{"Light Panels", 2}));
  }
  doc.set(kGroup, "scene-3d.panels", t("1 2 3"));
  const auto broken_rows = st::panel_rows(doc.state, kGroup);
  const auto* broken = stack_of(broken_rows);
  // An unreadable text offers no add menu, in line with the edit that refuses to add to it. The
  // message points to the text row instead.
  EXPECT_FALSE(broken->add);
  EXPECT_EQ(broken->empty, "The panels' text cannot be shown as panels: edit it below.");
}

TEST(StructuredRows, FeaturesAndDashes) {
  const auto features = st::feature_rows();
  const auto* figures = features[0].control.if_<Control::Toggles>();
  const auto* letters = features[1].control.if_<Control::Toggles>();
  ASSERT_TRUE(figures && letters);
  EXPECT_EQ(figures->toggles.size(), 3U);
  ASSERT_EQ(letters->toggles.size(), 2U);
  // The label is the reverse of the feature it edits, which is why liga 0 reads as switched on.
  EXPECT_EQ(letters->toggles[1].label, "No Ligatures");
  EXPECT_EQ(letters->toggles[1].key.as_str(), "el.font-features.liga");
  const auto dashes = st::dash_rows();
  const auto* picker = dashes[0].control.if_<Control::Picker>();
  ASSERT_TRUE(picker);
  // Five presets, solid included, and the custom choice, which comes last.
  EXPECT_EQ(picker->groups.at(0).choices.size(), 6U);
  EXPECT_EQ(picker->groups.at(0).choices.back().label, "Custom…");
  // The second row edits the whole property as text, so its key has no part.
  EXPECT_EQ(dashes[1].key.as_str(), "el.stroke-dasharray");
}

}  // namespace
