/*
 * Pins down the catalog of options, choice lists, colours and effects that is read from a built-in
 * JSON document and extended in code. The tests go from the document as a whole to single options,
 * lists and titles, and check that tables which repeat each other's ids or colours still agree.
 * Small documents written in the tests show what the reader fills in and what it refuses. The
 * tests share one catalog object, built on first use, and look things up in it without changing
 * it.
 */
#include "tsr_model/catalog.hpp"
#include "tsr_model/keyframes/track.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <thread>

namespace tsr_model::catalog {
// GoogleTest finds this through the argument's namespace, so it has to stand in the namespace of
// NamedColor. With it a failed comparison shows names and hex values instead of raw bytes.
void PrintTo(const NamedColor& c, std::ostream* out) { *out << c.name << " " << c.hex; }
}  // namespace tsr_model::catalog

namespace {

using namespace tsr_model::catalog;

// Keeps the order of the list, which the comparison with an option's values relies on.
std::vector<std::string> ids(std::span<const EnumItem> items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.id);
  return out;
}

TEST(Catalog, BuiltInDocumentReads) {
  // A broken document must fail here, not when the program first asks.
  auto read = read_document(document_text());
  // Stops here on failure, since reading the value of a failed result is not allowed; the reader's
  // message is printed instead.
  ASSERT_TRUE(read.has_value()) << read.error();
  // Reading the text again must give the same content as the shared catalog, options added in code
  // included.
  EXPECT_EQ(*read, catalog());
}

TEST(Catalog, ScopesHoldTheDocumentsOptionsThenTheOnesAddedInCode) {
  struct Case {
    std::string_view scope;
    std::size_t in_document;
    // Their order matters: each one is checked at its own position after the document's options.
    std::vector<std::string_view> added;  // in the order they follow the document's
  };
  const Case cases[] = {
      {"slide",
       24,
       {"autoscale", "hide-webcam-overlay", "flat", "camera-fov", "z-reflection",
        "z-reflection.mode", "z-reflection.strength"}},
      {"element", 32, {"width", "height", "z", "depth", "locked", "placement", "fit", "mask"}},
      {"code", 4, {"language", "panel"}},
      {"list", 8, {"entry-stagger", "nested-with-parent"}},
      {"quote", 1, {}},
      {"table", 7, {}},
      {"image", 3, {}},
      {"shape", 14, {"shape"}},
      {"model", 7, {}},
      {"appWindow", 4, {}},
      {"chart", 34, {}},
  };
  const auto& c = catalog();
  // A scope missing from the table above makes the counts differ, so a new scope can't go
  // unchecked.
  EXPECT_EQ(c.scopes.size(), std::size(cases));
  std::size_t added = 0;
  for (const auto& want : cases) {
    auto options = c.options(want.scope);
    // The loops below index up to exactly this size, so a wrong count has to end the test first.
    ASSERT_EQ(options.size(), want.in_document + want.added.size()) << want.scope;
    // Every option of the document is described; the ones added in code are not.
    for (std::size_t i = 0; i < want.in_document; ++i) {
      EXPECT_FALSE(options[i].doc.empty()) << want.scope << " " << options[i].key;
    }
    for (std::size_t i = 0; i < want.added.size(); ++i) {
      // The added options begin right after the document's: in "slide" the first is at index 24
      // and the last at 30.
      const auto& def = options[want.in_document + i];
      EXPECT_EQ(def.key, want.added[i]) << want.scope;
      EXPECT_TRUE(def.doc.empty()) << def.key;
      EXPECT_TRUE(def.aliases.empty()) << def.key;
    }
    added += want.added.size();
  }
  // 7 for "slide", 8 for "element", 2 each for "code" and "list", and 1 for "shape".
  EXPECT_EQ(added, 20u);
}

TEST(Catalog, OptionsCarryTheirTypesChoicesAndDefaults) {
  struct Case {
    std::string_view scope, key, type;
    // Defaults are kept as text even for numbers and booleans. No default is distinct from an
    // empty one.
    std::optional<std::string_view> default_;
    // The initialisers let a row leave out its choices and aliases, and the comparison then
    // demands that the option has none.
    std::vector<std::string> values = {};
    std::vector<std::string> aliases = {};
  };
  const Case cases[] = {
      {"slide", "size", "int", "100", {}, {"slide_font_size"}},
      {"slide",
       "valign",
       "enum",
       std::nullopt,
       {"top", "center", "bottom"},
       {"vertical-align", "vertical_align"}},
      {"slide", "style", "css", std::nullopt, {}, {"options"}},
      {"slide", "background_image", "backgroundImage", std::nullopt},
      {"slide", "z-reflection.strength", "float", "28"},
      {"slide", "z-reflection.mode", "enum", "x", {"x", "z", "frosted"}},
      {"slide", "camera-fov", "float", std::nullopt},
      {"element", "width", "float", std::nullopt},  // added in code
      {"element", "placement", "enum", "flow", {"flow", "free"}},
      {"element", "fit", "enum", std::nullopt, {"fill", "fit", "stretch"}},
      // The default is not among the choices, and stays so.
      {"element",
       "block_alignment",
       "enum",
       "default",
       {"left", "center", "right"},
       {"block_align"}},
      {"element", "rounded", "rounded", std::nullopt},
      {"element", "spacing", "int", std::nullopt, {}, {"letter-spacing"}},
      {"shape", "width", "float", std::nullopt},  // the shape scope's own
      {"shape", "head-size", "float", "45", {}, {"head_size"}},
      {"code", "panel", "enum", "reserve", {"reserve", "grow"}},
      {"code",
       "language",
       "enum",
       std::nullopt,
       {"rust", "swift", "javascript", "python", "go", "c", "java", "shell", "json", "markup",
        "css", "plain"}},
      {"list", "duration", "float", "0.25", {}, {"animation_duration"}},
      {"list", "entry-stagger", "float", "0"},
      {"table", "header", "bool", "true"},
      {"image", "muted", "bool", "true", {}, {"mute"}},
      {"model", "animation", "string", std::nullopt, {}, {"clip"}},
      {"appWindow", "width", "float", "960"},
      {"chart", "grid", "enum", "y", {"none", "x", "y", "both"}},
      {"chart", "corner-radius", "float", "0", {}, {"corner_radius"}},
  };
  for (const auto& want : cases) {
    // The lookup gives a null pointer for an unknown option, so it must be checked before the
    // members are read.
    const OptionDef* def = catalog().option(want.scope, want.key);
    ASSERT_NE(def, nullptr) << want.scope << " " << want.key;
    EXPECT_EQ(def->key, want.key);
    EXPECT_EQ(def->type, want.type) << want.key;
    // Compares presence as well as text: an option that gains a default fails a row that expects
    // none.
    EXPECT_EQ(def->default_, want.default_) << want.key;
    EXPECT_EQ(def->values, want.values) << want.key;
    EXPECT_EQ(def->aliases, want.aliases) << want.key;
  }
}

TEST(Catalog, OptionLookupIsExact) {
  struct Case {
    std::string_view scope, key;
  };
  // Neither aliases, other capitals nor stray spaces are resolved here, so callers must pass the
  // scope and key exactly as the catalog spells them.
  const Case missing[] = {
      {"slide", "slide_font_size"},  // an alias, not a key
      {"slide", "Size"},
      {"slide", " size"},
      {"Slide", "size"},
      {"nope", "size"},
      {"quote", ""},
  };
  for (const auto& c : missing)
    EXPECT_EQ(catalog().option(c.scope, c.key), nullptr) << c.scope << " " << c.key;
  // An unknown scope gives an empty list, so callers can loop over the result without a check.
  EXPECT_TRUE(catalog().options("nope").empty());
  EXPECT_EQ(catalog().option("slide", "size")->doc, "Font size in percent");
}

TEST(Catalog, DescriptionsKeepTheirPunctuation) {
  // Semicolons, bars and brackets are part of the description and mustn't be taken for separators.
  EXPECT_EQ(catalog().option("element", "rounded")->doc,
            "Rounded corners: a radius, or (radius;circular|smooth;corners)");
  // The ellipsis is a single character beyond ASCII and has to come through the reader unchanged.
  EXPECT_EQ(catalog().option("slide", "background-animation")->doc,
            "This slide's own animated background (stipple-field, living-light, \u2026, or none)");
  // The quotes are escaped inside the JSON string and must arrive without their backslashes.
  EXPECT_EQ(catalog().option("chart", "sort")->doc,
            "Sort column and direction, e.g. \"Revenue desc\"");
}

TEST(Catalog, EveryOptionHasAKnownTypeAndOnlyEnumsHaveChoices) {
  // A closed list: an option with a new type fails until the type is added here too.
  const std::set<std::string> types = {
      "enum",   "bool", "int",        "float",     "string",
      "color",  "css",  "transition", "animation", "backgroundImage",
      "shadow", "fill", "rounded"};
  for (const auto& [scope, options] : catalog().scopes) {
    // Starts empty for each scope, because a key may appear in several scopes; "width" is in
    // "element", "shape" and "appWindow". The views point into the catalog, which outlives the
    // set.
    std::set<std::string_view> keys;
    for (const auto& def : options) {
      EXPECT_TRUE(types.contains(def.type)) << scope << " " << def.key << " " << def.type;
      // Comparing the two conditions covers both directions: an enum without choices fails, and so
      // does any other type that has them.
      EXPECT_EQ(def.type == "enum", !def.values.empty()) << scope << " " << def.key;
      EXPECT_TRUE(keys.insert(def.key).second) << "repeated key " << scope << " " << def.key;
    }
  }
}

TEST(Catalog, ChoiceListsHaveTheirItems) {
  struct Case {
    std::string_view list;
    std::size_t count;
    std::string_view first_id, first_title;
  };
  const Case cases[] = {
      {"transitionTypes", 17, "default", "Default"},
      {"templates", 5, "title1", "Title 1"},
      {"layouts", 6, "vertical", "Vertical"},
      {"chartTypes", 7, "bar", "Bar"},
      {"palettes", 4, "theme", "Theme"},
      {"legendPositions", 5, "off", "Off"},
      {"grids", 4, "none", "None"},
      {"axes", 4, "x", "X only"},
      {"tableThemes", 2, "normal", "Normal"},
      {"tableBuilds", 3, "all", "All at once"},
      {"blockAlignments", 3, "left", "Left"},
      {"verticalAlignments", 3, "top", "Top"},
      {"visibilities", 3, "visible", "Visible"},
      {"imagePlayback", 3, "loop", "Loop"},
      {"imageStart", 2, "auto", "Auto"},
      {"backgroundModes", 3, "fill", "Fill"},
      {"moveDirections", 4, "left", "Left"},
      {"scaleDirections", 2, "bigger", "Bigger"},
      {"listAnimationTypes", 2, "one_by_one", "One by one"},
      {"listLayouts", 11, "bullets", "Bullets"},
      {"textCases", 3, "upper", "Uppercase"},
      {"slantAnchors", 3, "left", "Left"},
      {"animationTypes", 23, "default", "Default"},
      {"shapes", 19, "rectangle", "Rectangle"},
  };
  // Together with the named rows this catches a list that was added to the catalog but not to the
  // table.
  EXPECT_EQ(catalog().enums.size(), std::size(cases));
  for (const auto& want : cases) {
    auto items = catalog().items(want.list);
    // Guards the access to the first item below, which an empty list wouldn't have.
    ASSERT_EQ(items.size(), want.count) << want.list;
    EXPECT_EQ(items[0].id, want.first_id) << want.list;
    EXPECT_EQ(items[0].title, want.first_title) << want.list;
    // The same list seen as pairs of id and title, in the same order and without the other
    // members.
    auto choices = catalog().choices(want.list);
    ASSERT_EQ(choices.size(), want.count) << want.list;
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(choices[i], std::pair(items[i].id, items[i].title)) << want.list;
    }
  }
  EXPECT_TRUE(catalog().items("nope").empty());
  EXPECT_TRUE(catalog().choices("nope").empty());
  // List names are case-sensitive, and an unknown one gives an empty list just as an unknown scope
  // does.
  EXPECT_TRUE(catalog().items("Shapes").empty());
}

TEST(Catalog, EnumOptionsOfferTheirListsChoices) {
  // Where an option's choices are a list's ids, the two must not drift apart.
  struct Case {
    std::string_view scope, key, list;
  };
  const Case cases[] = {
      {"slide", "master", "templates"},
      {"slide", "alignment", "layouts"},
      {"slide", "valign", "verticalAlignments"},
      {"element", "block_alignment", "blockAlignments"},
      {"element", "visibility", "visibilities"},
      {"element", "case", "textCases"},
      {"element", "slant-anchor", "slantAnchors"},
      {"list", "layout", "listLayouts"},
      {"table", "theme", "tableThemes"},
      {"table", "build", "tableBuilds"},
      {"image", "playback", "imagePlayback"},
      {"image", "start", "imageStart"},
      {"shape", "shape", "shapes"},
      {"chart", "type", "chartTypes"},
      {"chart", "palette", "palettes"},
      {"chart", "table-style", "tableThemes"},
      {"chart", "legend", "legendPositions"},
      {"chart", "grid", "grids"},
      {"chart", "axes", "axes"},
  };
  for (const auto& c : cases) {
    // Whole vectors are compared, so a choice that was added, dropped or moved on one side only is
    // enough to fail.
    EXPECT_EQ(catalog().option(c.scope, c.key)->values, ids(catalog().items(c.list)))
        << c.scope << " " << c.key;
  }
}

TEST(Catalog, AnimationTypesCarryGroupsAndParameters) {
  struct Case {
    std::string_view id, title, group;
    // Names the kind of parameter in the catalog's own terms, such as "moveDirection";
    // effect_parameter reports the same animation's parameter as "direction".
    std::optional<std::string_view> parameter;
  };
  const Case cases[] = {
      {"move", "Move", "element", "moveDirection"},
      {"scale", "Scale", "element", "scaleDirection"},
      {"fade", "Fade", "element", std::nullopt},
      {"liquid-metal", "Liquid Metal", "element", std::nullopt},
      {"chart-build", "Build Chart", "chart", std::nullopt},
      {"chart-grow", "Grow from Baseline", "chart", std::nullopt},
      {"text-fly-in", "Fly In", "text", "moveDirection"},
      {"text-pop", "Pop", "text", std::nullopt},
  };
  for (const auto& want : cases) {
    auto items = catalog().items("animationTypes");
    auto it = std::ranges::find(items, want.id, &EnumItem::id);
    // An id that isn't found would leave the iterator at the end, where it can't be read.
    ASSERT_NE(it, items.end()) << want.id;
    EXPECT_EQ(it->title, want.title);
    EXPECT_EQ(it->group, want.group) << want.id;
    EXPECT_EQ(it->parameter, want.parameter) << want.id;
    // Default sizes belong to shapes; these animation types must leave theirs unset.
    EXPECT_FALSE(it->defaultWidth) << want.id;
  }
  std::map<std::string, int> groups;
  // An item without a group would be counted under the empty name and so break the comparison
  // below.
  for (const auto& item : catalog().items("animationTypes")) ++groups[item.group.value_or("")];
  // The groups add up to 14 + 4 + 5 = 23, the length expected of "animationTypes" above.
  EXPECT_EQ(groups, (std::map<std::string, int>{{"element", 14}, {"chart", 4}, {"text", 5}}));
}

TEST(Catalog, ShapesHaveSizesAndOptionKeys) {
  struct Case {
    std::string_view id, title;
    float width, height;
    std::vector<std::string> extra_keys;
  };
  const Case cases[] = {
      {"rectangle", "Rectangle", 400, 250, {}},
      {"rounded-rectangle", "Rounded Rectangle", 400, 250, {"corner-radius"}},
      {"circle", "Circle", 300, 300, {}},
      {"triangle", "Triangle", 350, 300, {}},
      {"polygon", "Polygon", 300, 300, {"corners"}},
      {"star", "Star", 350, 350, {"corners"}},
      {"line", "Line", 400, 8, {}},
      {"chevron", "Chevron", 400, 200, {}},
      {"bubble", "Bubble", 400, 260, {}},
      {"ring", "Ring", 300, 300, {"inner-radius"}},
      {"check", "Check", 300, 260, {}},
      {"cross", "Cross", 300, 300, {}},
      {"heart", "Heart", 300, 280, {}},
      {"lightning", "Lightning", 250, 350, {}},
      {"cloud", "Cloud", 400, 260, {}},
      {"arrow-up", "Arrow Up", 160, 400, {"head-size", "stem-length"}},
      {"arrow-down", "Arrow Down", 160, 400, {"head-size", "stem-length"}},
      {"arrow-left", "Arrow Left", 400, 160, {"head-size", "stem-length"}},
      {"arrow-right", "Arrow Right", 400, 160, {"head-size", "stem-length"}},
  };
  // These keys come first for each shape, in this order; a shape's extra keys follow them.
  const std::vector<std::string> common = {"fill",  "border-color", "border-width",
                                           "width", "height",       "alpha",
                                           "text",  "font-size",    "text-color"};
  auto shapes = catalog().items("shapes");
  // Shapes are matched to rows by position, so the lengths must agree before the loop and the
  // order is checked along with the content.
  ASSERT_EQ(shapes.size(), std::size(cases));
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const auto& want = cases[i];
    const auto& got = shapes[i];
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.title, want.title);
    EXPECT_EQ(got.defaultWidth, want.width) << want.id;
    EXPECT_EQ(got.defaultHeight, want.height) << want.id;
    // A copy, so that one shape's extra keys don't leak into the next.
    auto keys = common;
    keys.insert(keys.end(), want.extra_keys.begin(), want.extra_keys.end());
    EXPECT_EQ(got.optionKeys, keys) << want.id;
    for (const auto& key : got.optionKeys) {
      // A key listed for a shape must exist as an option of the "shape" scope, or it would name a
      // setting that can't be looked up.
      EXPECT_NE(catalog().option("shape", key), nullptr) << want.id << " names " << key;
    }
  }
}

TEST(Catalog, NamedColoursAreTheFifteenInOrder) {
  const std::vector<NamedColor> want = {
      {"white", "#ffffff"},  {"black", "#000000"}, {"red", "#ff3b30"},    {"orange", "#ff9500"},
      {"yellow", "#ffcc00"}, {"green", "#34c759"}, {"mint", "#00c7be"},   {"teal", "#30b0c7"},
      {"cyan", "#32ade6"},   {"blue", "#007aff"},  {"indigo", "#5856d6"}, {"purple", "#af52de"},
      {"pink", "#ff2d55"},   {"brown", "#a2845e"}, {"gray", "#8e8e93"},
  };
  // Order counts as well as content, because the check against the colour parser further down
  // pairs the two tables by index.
  EXPECT_EQ(catalog().colors, want);
}

TEST(Catalog, TitlesFallBackToTitleCase) {
  struct Case {
    std::string_view list, value, want;
  };
  // A value found in its list gets that list's title, so "x" in "grids" is "Vertical". Otherwise
  // the title is made from the value: underscores and hyphens become spaces and each word gets a
  // capital, which turns "two_words-here" into "Two Words Here". An empty value stays empty.
  const Case cases[] = {
      {"animationTypes", "chart-grow", "Grow from Baseline"},
      {"shapes", "rounded-rectangle", "Rounded Rectangle"},
      {"templates", "title1", "Title 1"},
      {"templates", "nope", "Nope"},
      {"templates", "Title1", "Title1"},  // ids compare exactly
      {"unknownList", "two_words-here", "Two Words Here"},
      {"grids", "x", "Vertical"},
      {"grids", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(catalog().title(c.list, c.value), c.want) << c.list << " " << c.value;
}

TEST(Catalog, EffectTablesAreInOrder) {
  struct Case {
    std::span<const NewEffect> table;
    std::size_t count;
    std::string_view first, last;
  };
  const Case cases[] = {
      {BUILD_EFFECTS, 14, "rise", "scramble"},
      {EMPHASIS_EFFECTS, 13, "pulse", "jump-letters"},
      {TRANSITION_EFFECTS, 9, "push", "blinds"},
  };
  for (const auto& c : cases) {
    // The first and last entries are read next, and fixed positions after the loop, so the lengths
    // have to hold.
    ASSERT_EQ(c.table.size(), c.count) << c.first;
    EXPECT_EQ(c.table.front().id, c.first);
    EXPECT_EQ(c.table.back().id, c.last);
  }
  // Spot checks by position: one title, one group from each of two tables, and one parameter.
  EXPECT_EQ(BUILD_EFFECTS[1].title, "Drop and Bounce");
  EXPECT_EQ(BUILD_EFFECTS[10].group, "text");
  EXPECT_EQ(EMPHASIS_EFFECTS[11].group, "3d-text");
  EXPECT_EQ(TRANSITION_EFFECTS[6].parameter, "direction");
}

TEST(Catalog, EffectTitles) {
  struct Case {
    std::string_view id, want;
  };
  // The same id can occur in several tables, so the order of the search decides the title. The
  // effect tables come first, then "animationTypes", then "transitionTypes", and an id found in
  // none of them is put in title case.
  const Case cases[] = {
      {"wipe", "Wipe"},  // the build table, before the transition table
      {"drop", "Drop and Bounce"},
      {"rotate-letters", "Rotate Letters"},
      {"page-curl", "Page Curl"},
      {"fade", "Fade"},  // "animationTypes", before "Fade Over" of "transitionTypes"
      {"chart-grow", "Grow from Baseline"},
      {"glitch", "Glitch"},  // "transitionTypes"
      {"drip", "Pixel Drip"},
      {"none", "No Transition"},
      {"x_ray", "X Ray"},  // nowhere: title case
      {"Fade", "Fade"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(effect_title(c.id), c.want) << c.id;
}

TEST(Catalog, EffectParameters) {
  struct Case {
    std::string_view id, want;
  };
  // An empty answer covers both an effect without a parameter and an unknown id. The names differ
  // from the catalog's: "move" gives "direction" where its item says "moveDirection", and
  // "chart-grow" gives "origin" although its item names no parameter. Ids are case-sensitive, so
  // "Move" finds nothing.
  const Case cases[] = {
      {"rise", "direction"},
      {"rotate", "origin"},
      {"iris", ""},  // tables, empty included
      {"heartbeat", "origin"},
      {"cube", "direction"},
      {"zoom", ""},
      {"scale", "scale"},
      {"move", "direction"},
      {"text-fly-in", "direction"},
      {"chart-grow", "origin"},
      {"chart-sweep", "origin"},
      {"chart-build", ""},
      {"fade", ""},
      {"x_ray", ""},
      {"Move", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(effect_parameter(c.id), c.want) << c.id;
}

TEST(Catalog, SampleCharts) {
  struct Case {
    std::string_view kind;
    // The row count includes the header, so the 6 rows of "scatter" hold 5 points.
    std::size_t rows, cells;
    std::string_view header;
  };
  // A kind that isn't recognised gets the same quarterly table as "bar". That includes the empty
  // kind and "Pie", which differs from "pie" by its capital.
  const Case cases[] = {
      {"scatter", 6, 3, "Hours"}, {"pie", 5, 2, "Segment"},  {"donut", 5, 2, "Segment"},
      {"bar", 5, 3, "Quarter"},   {"hbar", 5, 3, "Quarter"}, {"line", 5, 3, "Quarter"},
      {"area", 5, 3, "Quarter"},  {"", 5, 3, "Quarter"},     {"Pie", 5, 3, "Quarter"},
  };
  for (const auto& c : cases) {
    auto rows = sample_chart(c.kind);
    ASSERT_EQ(rows.size(), c.rows) << c.kind;
    // All rows, the header among them, must be equally wide, so that each value has a column.
    for (const auto& row : rows) EXPECT_EQ(row.size(), c.cells) << c.kind;
    EXPECT_EQ(rows[0][0], c.header) << c.kind;
  }
  // Numbers are kept as text, like the cells of a table typed in by hand.
  EXPECT_EQ(sample_chart("scatter")[5], (std::vector<std::string>{"5", "31", "29"}));
  EXPECT_EQ(sample_chart("donut")[4], (std::vector<std::string>{"Other", "13"}));
  EXPECT_EQ(sample_chart("bar")[0],
            (std::vector<std::string>{"Quarter", "Product A", "Product B"}));
  EXPECT_EQ(sample_chart("bar")[4], (std::vector<std::string>{"Q4", "24", "18"}));
}

TEST(Catalog, ReadingADocument) {
  // Members nothing reads are skipped; a missing scope is created for the
  // options added in code; optional members default to empty.
  auto read = read_document(R"({"version": 3,
      "scopes": {"quote": [{"key": "author", "type": "string", "note": "x"}]},
      "enums": {"grids": [{"id": "x", "title": "Vertical", "tag": "g"}]},
      "colors": [{"name": "red", "hex": "#ff0000"}]})");
  ASSERT_TRUE(read.has_value()) << read.error();
  // Using at() makes a missing scope or option fail loudly, where the map's [] would create an
  // empty scope.
  const auto& author = read->scopes.at("quote").at(0);
  EXPECT_TRUE(author.aliases.empty());
  EXPECT_TRUE(author.values.empty());
  EXPECT_FALSE(author.default_);
  // The document has no "slide" scope, so these 7 are exactly the options added in code; the 2 of
  // "code" come about in the same way.
  EXPECT_EQ(read->options("slide").size(), 7u);
  EXPECT_EQ(read->options("code").size(), 2u);
  EXPECT_EQ(read->options("code")[1].key, "panel");
  // Nothing is added to "chart" in code, so without the document's help it has no options.
  EXPECT_EQ(read->options("chart").size(), 0u);
  EXPECT_EQ(read->title("grids", "x"), "Vertical");
}

TEST(Catalog, ADocumentThatDoesNotReadIsRefusedWhole) {
  struct Case {
    std::string_view document, message;
  };
  // Covers a missing top-level member, a missing member deep inside a scope, a value of the wrong
  // type and an empty text. Each one must refuse the document instead of returning what could be
  // read up to that point.
  const Case cases[] = {
      {R"({"scopes": {}, "enums": {}})", "catalog.json: missing field `colors`"},
      {R"({"scopes": {"slide": [{"key": "a"}]}, "enums": {}, "colors": []})",
       "catalog.json: missing field `type`"},
      {R"({"scopes": {}, "enums": {}, "colors": [{"name": "red", "hex": 1}]})",
       "catalog.json: invalid type: integer `1`, expected a string"},
      {"", "catalog.json: EOF while parsing a value"},
  };
  for (const auto& c : cases) {
    auto read = read_document(c.document);
    ASSERT_FALSE(read.has_value()) << c.document;
    // Only the start is compared, which leaves the reader free to add detail, such as a position,
    // after the message.
    EXPECT_TRUE(read.error().starts_with(c.message)) << read.error();
  }
}

TEST(Catalog, FirstUseFromManyThreadsBuildsOneCatalog) {
  // Sized before the threads start, so the slots never move while a thread holds a reference to
  // one.
  std::vector<const Catalog*> seen(4, nullptr);
  std::vector<std::thread> threads;
  // Each thread writes to its own slot, so the test needs no lock; what is shared between them is
  // the call to catalog().
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &catalog(); });
  // The slots may be read only after all threads have finished.
  for (auto& t : threads) t.join();
  // Equal addresses prove that the callers got the same object, where equal content could also
  // come from copies.
  for (const auto* c : seen) EXPECT_EQ(c, &catalog());
}

}  // namespace

namespace tsr_model::catalog {
namespace {

// The colour parser of keyframe tracks carries its own table of names; it
// must say what the catalog says.
TEST(Catalog, NamedColoursMatchTheColourParser) {
  const auto& colors = catalog().colors;
  const auto parser = keyframes::named_colors();
  // The loop indexes both tables by the catalog's length, so a shorter parser table has to stop
  // the test here.
  ASSERT_EQ(colors.size(), parser.size());
  for (std::size_t i = 0; i < colors.size(); ++i) {
    // Pairing by index means both tables must list the colours in the same order; the position is
    // printed because the names themselves may differ.
    EXPECT_EQ(colors[i].name, parser[i].name) << i;
    EXPECT_EQ(colors[i].hex, parser[i].hex) << colors[i].name;
  }
}

}  // namespace
}  // namespace tsr_model::catalog
