// The design tools on the demo deck: targets, the control catalogue and its
// search, edit_design's guards, batches and receipts, the edit operations
// and the extra controls; one batch through the workspace entry and its
// agent undo.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tessarine/agent/workspace.hpp"
#include "tessarine/arrange.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/document/images.hpp"
#include "tessarine/inspector/design.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_cloud_client/stream.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"

namespace {

namespace design = tessarine::inspector::design;
namespace controls = tessarine::inspector::design::controls;
namespace ws = tessarine::agent::workspace;
using nlohmann::json;
using tsr_model::deck::ElementKind;

struct DesignDoc {
  tsr_blocks::Editor editor;
  tessarine::state::Studio studio;
  ws::Tools tools;
  ws::PickedFiles picked;

  DesignDoc() : DesignDoc(tessarine::demo::blocks(), true) {}
  DesignDoc(std::vector<tsr_blocks::Block> blocks, bool demo_props)
      : editor(tsr_blocks::Editor::create(std::move(blocks))),
        studio(tessarine::state::Studio::create(demo_props ? tessarine::demo::props(editor.blocks())
                                                           : tsr_model::props::Props())
                   .value()) {
    studio.rederive(editor);
  }

  const tsr_model::deck::Slide& slide(std::size_t n) const { return studio->deck.slides.at(n); }
  // The first element of a kind, with its slide index.
  std::pair<std::size_t, std::uint64_t> first(ElementKind::Tag tag) const {
    for (const auto& s : studio->deck.slides)
      for (const auto& e : s.elements)
        if (e.kind.tag == tag) return {s.index, e.id};
    ADD_FAILURE() << "no element of kind " << int(tag);
    return {0, 0};
  }
  // A slide with at least two elements.
  const tsr_model::deck::Slide& busy_slide() const {
    for (const auto& s : studio->deck.slides)
      if (s.elements.size() >= 2) return s;
    ADD_FAILURE() << "no slide with two elements";
    return slide(0);
  }

  std::expected<design::Outcome, std::string> outcome(std::string_view name, const json& arguments) {
    return design::run(name, arguments, studio, editor, nullptr, &picked);
  }
  std::expected<std::string, std::string> run(std::string_view name, const json& arguments) {
    auto out = outcome(name, arguments);
    if (!out) return std::unexpected(out.error());
    if (const auto* text = std::get_if<std::string>(&*out)) return *text;
    return std::unexpected("a file pick was asked for");
  }
  json inspect(const std::string& target, const std::string& query, json page = 0) {
    const auto out = run("inspect_design", {{"target", target}, {"query", query}, {"page", page}});
    if (!out) {
      ADD_FAILURE() << target << " " << query << ": " << out.error();
      return nullptr;
    }
    return json::parse(*out);
  }
  std::string error(std::string_view name, const json& arguments) {
    const auto out = run(name, arguments);
    EXPECT_FALSE(out) << name << " " << arguments.dump() << " succeeded";
    return out ? std::string() : out.error();
  }
  std::string rev(const std::string& target) { return design::revision(studio, editor, target); }
  json edit(const std::string& target, const json& edits) {
    const auto out = run("edit_design", {{"target", target}, {"revision", rev(target)}, {"edits", edits}});
    if (!out) {
      ADD_FAILURE() << target << " " << edits.dump() << ": " << out.error();
      return nullptr;
    }
    return json::parse(*out);
  }
  std::string edit_error(const std::string& target, const json& edits) {
    return error("edit_design", {{"target", target}, {"revision", rev(target)}, {"edits", edits}});
  }
  json ok_content(const json& arguments) {
    const auto call = tsr_cloud_client::cloud::ToolCall::replay("call", "edit_content", arguments.dump());
    ws::Context context{&picked, nullptr, nullptr};
    const auto out =
        tools.run(call, ws::Target{studio->id.value, slide(0).key}, ws::rev(studio, editor), studio, editor, context);
    if (!out || !out->text()) {
      ADD_FAILURE() << "edit_content " << arguments.dump() << ": " << (out ? "no text" : out.error());
      return nullptr;
    }
    return json::parse(out->text()->text);
  }
  design::Design resolve(const std::string& target) {
    auto d = design::Design::create(studio, editor, target);
    EXPECT_TRUE(d) << target << ": " << (d ? "" : d.error());
    return std::move(*d);
  }
  std::string resolve_error(const std::string& target) {
    auto d = design::Design::create(studio, editor, target);
    EXPECT_FALSE(d) << target << " resolved";
    return d ? std::string() : d.error();
  }
  std::optional<tsr_model::props::PropValue> prop(std::uint64_t element, std::string_view key) const {
    return studio->props.get(tsr_model::props::Target::element(element), key);
  }
};

constexpr const char* kUse = "Use deck, slide:ID, element:ID, elements:ID,ID, layers:ID,ID, group:ID, or image:ID";

// --- Targets

TEST(DesignTargets, StringsResolveOrFailWithTheirSentence) {
  DesignDoc doc;
  const auto& busy = doc.busy_slide();
  const auto a = busy.elements[0].id, b = busy.elements[1].id;
  const auto slide_id = doc.slide(1).key;
  std::uint64_t elsewhere = 0;
  for (const auto& s : doc.studio->deck.slides)
    if (s.index != busy.index && !s.elements.empty()) elsewhere = s.elements[0].id;
  ASSERT_NE(elsewhere, 0u);
  std::string many = "elements:";
  for (int i = 0; i < 161; ++i) many += (i ? "," : "") + std::to_string(a);

  const std::pair<std::string, std::string> refused[] = {
      {"Selection", kUse},
      {" selection", kUse},
      {"deck:1", kUse},
      {"slide:-7", "Expected a stable numeric ID"},
      {"slide:7 ", "Expected a stable numeric ID"},
      {"slide", "Expected a stable numeric ID"},
      {"elements:" + std::to_string(a) + ", " + std::to_string(b), "Invalid element ID"},
      {"element:" + std::to_string(a) + "," + std::to_string(b), "Invalid element selection"},
      {many, "Invalid element selection"},
      {"elements:" + std::to_string(a) + "," + std::to_string(elsewhere), "Select elements on one slide"},
      {"element:99999999999", "Unknown element. Use read_slides to inspect element IDs."},
      {"slide:99999999999", "Unknown slide"},
  };
  for (const auto& [target, sentence] : refused) EXPECT_EQ(doc.resolve_error(target), sentence) << target;

  EXPECT_EQ(doc.resolve("deck:").kind, design::DesignKind::Deck);
  auto plus = doc.resolve("slide:+" + std::to_string(slide_id));
  EXPECT_EQ(plus.kind, design::DesignKind::Slide);
  EXPECT_EQ(plus.studio->current, 1u);
  EXPECT_EQ(plus.target, "slide:+" + std::to_string(slide_id));
  many.resize(many.rfind(','));  // 160 ids
  auto pass = doc.resolve(many);
  EXPECT_EQ(pass.studio->element, a);
  EXPECT_EQ(pass.studio->picked.size(), 159u);
  auto pair = doc.resolve("elements:" + std::to_string(a) + "," + std::to_string(b));
  EXPECT_EQ(pair.receipt_target().first,
            "Selected elements (elements:" + std::to_string(a) + "," + std::to_string(b) + ")");
  EXPECT_EQ(pair.receipt_target().second, busy.key);
  // Resolution leaves the live session alone.
  EXPECT_FALSE(doc.studio->element);
}

TEST(DesignTargets, SelectionFollowsTheLiveSession) {
  DesignDoc doc;
  const auto& busy = doc.busy_slide();
  const auto a = busy.elements[0].id, b = busy.elements[1].id;
  doc.studio->current = 9999;
  EXPECT_EQ(doc.resolve_error("selection"), "No slide selected");
  doc.studio->current = busy.index;
  EXPECT_EQ(doc.resolve("selection").target, "slide:" + std::to_string(busy.key));
  doc.studio->element = a;
  EXPECT_EQ(doc.resolve("selection").target, "element:" + std::to_string(a));

  // An entered group wins over the elements selected inside it.
  auto& props = doc.studio->props;
  const auto group = tsr_model::groups::fresh_id(props).value();
  ASSERT_TRUE(tsr_model::groups::set_parent(props, a, group));
  ASSERT_TRUE(tsr_model::groups::set_parent(props, b, group));
  doc.studio->entered_group = group;
  auto entered = doc.resolve("selection");
  EXPECT_EQ(entered.target, "group:" + std::to_string(group));
  EXPECT_EQ(entered.kind, design::DesignKind::Group);
  EXPECT_EQ(entered.studio->entered_group, group);

  // A slide's receipt names its position and title.
  const auto slide = doc.resolve("slide:" + std::to_string(busy.key));
  EXPECT_EQ(slide.receipt_target().first,
            "Slide " + std::to_string(busy.index + 1) + " \u00b7 " + busy.title());
}

TEST(DesignTargets, SelectedLayerRowsWithAGroupMakeALayersTarget) {
  std::vector<tsr_blocks::Block> blocks{{0, tsr_blocks::BlockKind::heading(1), "Title"},
                                        {0, tsr_blocks::BlockKind::Paragraph, "One"},
                                        {0, tsr_blocks::BlockKind::Paragraph, "Two"}};
  DesignDoc doc(std::move(blocks), false);
  const auto& slide = doc.slide(0);
  ASSERT_EQ(slide.elements.size(), 3u);
  auto& props = doc.studio->props;
  const auto group = tsr_model::groups::fresh_id(props).value();
  ASSERT_TRUE(tsr_model::groups::set_parent(props, slide.elements[1].id, group));
  ASSERT_TRUE(tsr_model::groups::set_parent(props, slide.elements[2].id, group));
  doc.studio->element = slide.elements[0].id;
  doc.studio->layer_selection = {group, slide.elements[0].id};
  const auto nodes = doc.studio->selected_nodes();
  ASSERT_EQ(nodes, (std::vector<std::uint64_t>{group, slide.elements[0].id}));
  auto layers = doc.resolve("selection");
  EXPECT_EQ(layers.target, "layers:" + std::to_string(group) + "," + std::to_string(slide.elements[0].id));
  EXPECT_EQ(layers.kind, design::DesignKind::Element);
  EXPECT_EQ(layers.receipt_target().first, "Selected elements (" + layers.target + ")");
}

TEST(DesignTargets, ImageTargetsNeedAnImageEmbed) {
  DesignDoc doc;
  std::optional<std::uint64_t> table, image;
  for (const auto& block : doc.editor.blocks())
    for (const auto& embed : block.embeds) {
      if (!table && std::holds_alternative<tsr_blocks::EmbedKind::Table>(embed.kind.value)) table = embed.id;
      if (!image && std::holds_alternative<tsr_blocks::EmbedKind::Image>(embed.kind.value)) image = embed.id;
    }
  ASSERT_TRUE(table);
  EXPECT_EQ(doc.resolve_error("image:" + std::to_string(*table)), "Expected an image embed");
  EXPECT_EQ(doc.resolve_error("image:999999999999"), "Unknown image");
  if (image) {
    auto d = doc.resolve("image:" + std::to_string(*image));
    ASSERT_TRUE(d.studio->media_selection);
    EXPECT_EQ(d.studio->media_selection->embed, *image);
    EXPECT_TRUE(d.studio->element);
  }
}

// --- Catalogue

TEST(DesignCatalog, ButtonsLabelsAndIds) {
  controls::Catalog catalog;
  const auto action = tsr_design::action::Action::message(tsr_design::form::spec::FormEdit{"el.x", {}, {}});
  catalog.button("S", "base", "icon:trash Delete", action);
  catalog.button("S", "base", "icon:trash", action);
  catalog.button("S", "base", "Preview", tsr_design::action::Action());  // not a document action
  ASSERT_TRUE(catalog.find("base.delete"));
  EXPECT_EQ(catalog.find("base.delete")->label, "Delete");
  ASSERT_TRUE(catalog.find("base.icon-trash"));
  EXPECT_EQ(catalog.find("base.icon-trash")->label, "icon:trash");
  EXPECT_EQ(catalog.fields.size(), 2u);
  EXPECT_EQ(controls::slug("Background gradient (CSS)"), "background-gradient-css");
  EXPECT_EQ(controls::slug("More\u2026"), "more");
}

TEST(DesignCatalog, ElementCatalogueHasFormsAppearanceAndCss) {
  DesignDoc doc;
  const auto [slide, text] = doc.first(ElementKind::Paragraph);
  (void)slide;
  auto d = doc.resolve("element:" + std::to_string(text));
  const auto catalog = d.catalog();
  std::size_t css = 0;
  for (const auto& [id, f] : catalog.fields) css += id.starts_with("css.");
  EXPECT_EQ(css, 71u);
  ASSERT_TRUE(catalog.find("css.-tessa-skew"));
  EXPECT_EQ(catalog.find("css.-tessa-skew")->label, "Element shear / skew angle");
  ASSERT_TRUE(catalog.find("css.border-radius"));
  EXPECT_EQ(catalog.find("css.border-radius")->note, "Example: 16px 4px 32px 0px");
  const bool has_text_section = std::ranges::any_of(
      catalog.fields, [](const auto& entry) { return entry.second.section_id == "el-text"; });
  ASSERT_TRUE(has_text_section) << "a paragraph's style form has its text section";
  EXPECT_TRUE(catalog.find("el.font-features"));
  EXPECT_TRUE(catalog.find("el.font-variations"));
  // A table's forms have no text section, so no font feature rows.
  const auto [ts, table] = doc.first(ElementKind::Table);
  (void)ts;
  const auto tables = doc.resolve("element:" + std::to_string(table)).catalog();
  const bool table_text = std::ranges::any_of(
      tables.fields, [](const auto& entry) { return entry.second.section_id == "el-text"; });
  EXPECT_EQ(tables.find("el.font-features") != nullptr, table_text);
  EXPECT_TRUE(catalog.find("el.border-style"));
  EXPECT_TRUE(catalog.find("overrides.clear"));
  EXPECT_FALSE(catalog.find("insert.element"));

  // An own opacity is named on the declaration's control.
  ASSERT_TRUE(doc.studio->set_prop(tsr_model::props::Target::element(text), "opacity",
                                   tsr_model::props::PropValue::number(0.4)));
  auto again = doc.resolve("element:" + std::to_string(text)).catalog();
  ASSERT_TRUE(again.find("css.opacity"));
  EXPECT_EQ(again.find("css.opacity")->note, "Explicit element settings take precedence: opacity=0.4");
}

TEST(DesignCatalog, ExtrasByKind) {
  DesignDoc doc;
  auto deck = doc.resolve("deck").catalog();
  auto slide = doc.resolve("slide:" + std::to_string(doc.slide(0).key)).catalog();
  for (const auto& [catalog, insert] : {std::pair{&deck, false}, std::pair{&slide, true}}) {
    EXPECT_TRUE(catalog->find("overrides.clear"));
    EXPECT_EQ(catalog->find("insert.element") != nullptr, insert);
    EXPECT_EQ(catalog->find("background.asset") != nullptr, insert);
  }
  EXPECT_FALSE(deck.fields.empty());
  const auto& choices = slide.find("insert.element")->input.choices();
  ASSERT_FALSE(choices.empty());
  EXPECT_EQ(choices.front().value, "heading");
  EXPECT_EQ(choices.back().value, "chart:donut");
  const auto hbar = std::ranges::find(choices, std::string("chart:hbar"), &tsr_design::form::spec::Choice::value);
  ASSERT_NE(hbar, choices.end());
  EXPECT_EQ(hbar->label, "Horizontal Bar");
  EXPECT_EQ(design::operations::css_example("border-radius"), "16px 4px 32px 0px");
  EXPECT_FALSE(design::operations::css_example("color"));

  // A group design without an entered group has no controls at all.
  auto group = doc.resolve("deck");
  group.kind = design::DesignKind::Group;
  EXPECT_TRUE(group.catalog().fields.empty());
}

// --- Search

controls::Catalog picker_catalog() {
  controls::Catalog catalog;
  std::vector<tsr_design::form::spec::Choice> twenty;
  for (int i = 1; i <= 20; ++i)
    twenty.push_back(tsr_design::form::spec::Choice::new_("v" + std::to_string(i), "Choice " + std::to_string(i)));
  catalog.insert(controls::Field::create("el.pick", "Pick", "Look", controls::Input{twenty},
                                         controls::op::Edit{"el.pick"}));
  catalog.insert(controls::Field::create("el.long", "Long", "Look",
                                         controls::Input{std::vector{tsr_design::form::spec::Choice::new_(
                                             std::string(97, 'x'), "Long one")}},
                                         controls::op::Edit{"el.long"}));
  catalog.insert(controls::Field::create("el.opacity", "Opacity", "Colours", controls::Input{controls::NumberRange{"", 0, 1}},
                                         controls::op::Edit{"el.opacity"}));
  return catalog;
}

TEST(DesignSearch, ChoicesPageByEight) {
  const auto catalog = picker_catalog();
  const auto page = [&](std::uint64_t n) { return json::parse(catalog.search("t", "r", "choices el.pick", n).value()); };
  const std::tuple<std::uint64_t, std::string, std::size_t, json> cases[] = {
      {0, "v1", 8, 1}, {1, "v9", 8, 2}, {2, "v17", 4, nullptr}, {3, "v1", 8, 1}};
  for (const auto& [n, first, count, next] : cases) {
    const auto answer = page(n);
    EXPECT_EQ(answer["choices"].size(), count) << n;
    EXPECT_EQ(answer["choices"][0]["value"], first) << n;
    EXPECT_EQ(answer.contains("next_page") ? answer["next_page"] : json(nullptr), next) << n;
  }
  const auto filtered = json::parse(catalog.search("t", "r", "choices el.pick 7", 0).value());
  EXPECT_EQ(filtered["choices"].size(), 1u);
  EXPECT_EQ(catalog.search("t", "r", "choices el.none", 0).error(), "Unknown control");
  EXPECT_EQ(catalog.search("t", "r", "choices el.opacity", 0).error(), "This control has no picker");
  const auto long_one = json::parse(catalog.search("t", "r", "choices el.long", 0).value());
  const std::string id = long_one["choices"][0]["value"];
  EXPECT_TRUE(id.starts_with("choice:"));
  EXPECT_EQ(id.size(), 7u + 64u);
  EXPECT_EQ(controls::choice_id(std::string(96, 'x')), std::string(96, 'x'));
}

TEST(DesignSearch, QueriesWordsAndLimits) {
  const auto catalog = picker_catalog();
  // "choices" alone is a word query.
  const auto words = json::parse(catalog.search("t", "r", "choices", 0).value());
  EXPECT_TRUE(words.contains("controls"));
  EXPECT_EQ(words["target"], "t");
  EXPECT_EQ(words["revision"], "r");
  EXPECT_TRUE(catalog.search("t", "r", std::string(1024, 'a'), 0));
  EXPECT_EQ(catalog.search("t", "r", std::string(1025, 'a'), 0).error(), "Use a shorter design query");
  const auto colours = json::parse(catalog.search("t", "r", "Colours", 0).value());
  ASSERT_FALSE(colours["controls"].empty());
  EXPECT_EQ(colours["controls"][0]["id"], "el.opacity");
  EXPECT_EQ(colours["controls"][0]["accepts"], (json{{"max", 1.0}, {"min", 0.0}, {"unit", ""}}));
  const auto none = json::parse(catalog.search("t", "r", "zebra", 0).value());
  EXPECT_TRUE(none["controls"].empty());
  EXPECT_EQ(none["hint"], "Try another term or query an empty string for sections. CSS declarations belong to an element.");
  const auto pick = json::parse(catalog.search("t", "r", "pick", 0).value());
  EXPECT_EQ(pick["controls"][0]["choices"].size(), 8u);
  EXPECT_EQ(pick["controls"][0]["choice_count"], 20);
  EXPECT_EQ(controls::short_text(std::string(300, 'a')), std::string(250, 'a') + "\u2026");
  EXPECT_EQ(controls::words("Shearing Colours backdrop"), (std::vector<std::string>{"skew", "color", "background"}));
}

TEST(DesignSearch, OnTheDemoDeck) {
  DesignDoc doc;
  const std::string slide = "slide:" + std::to_string(doc.slide(0).key);
  const auto css = doc.inspect(slide, "css.opacity");
  EXPECT_EQ(css["unsupported"], "css.opacity");
  EXPECT_EQ(css["hint"],
            "This CSS declaration is unavailable on this target. Search CSS on an element to see rendered declarations.");
  const auto [s, text] = doc.first(ElementKind::Paragraph);
  (void)s;
  const auto found = doc.inspect("element:" + std::to_string(text), "css.opacity");
  EXPECT_EQ(found["controls"][0]["id"], "css.opacity");

  const auto sections = doc.inspect("deck", "", 0);
  std::vector<std::string> all;
  for (json page = 0; !page.is_null();) {
    const auto answer = doc.inspect("deck", "", page);
    for (const auto& title : answer["sections"]) all.push_back(title);
    page = answer.contains("next_page") ? answer["next_page"] : json(nullptr);
  }
  EXPECT_TRUE(std::ranges::is_sorted(all));
  EXPECT_NE(std::ranges::find(all, "Document"), all.end());
  EXPECT_EQ(sections["revision"], doc.rev("deck"));
}

// --- edit_design

TEST(DesignEdit, GuardsAndRevision) {
  DesignDoc doc;
  const auto [s, text] = doc.first(ElementKind::Paragraph);
  (void)s;
  const std::string target = "element:" + std::to_string(text);
  const auto rev = doc.rev(target);
  EXPECT_EQ(rev, doc.studio->id.debug() + "/" + std::to_string(doc.editor.revision()) + "/" +
                     std::to_string(doc.studio->props.revision()) + "/" + target);
  EXPECT_TRUE(rev.starts_with("SessionId("));
  EXPECT_EQ(doc.edit_error(target, json::array()), "Supply 1 to 32 edits");
  json many = json::array();
  for (int i = 0; i < 33; ++i) many.push_back({{"control", "css.opacity"}, {"value", 0.5}});
  EXPECT_EQ(doc.edit_error(target, many), "Supply 1 to 32 edits");
  many.erase(many.begin());
  EXPECT_TRUE(doc.run("edit_design", {{"target", target}, {"revision", rev}, {"edits", many}}));
  const std::string slide = "slide:" + std::to_string(doc.slide(0).key);
  const auto fresh = doc.rev(target);
  for (const auto& stale : {doc.rev(slide), rev})
    EXPECT_EQ(doc.error("edit_design", {{"target", target}, {"revision", stale}, {"edits", many}}),
              "Design revision or target changed. Inspect again.");
  EXPECT_NE(fresh, rev);
  EXPECT_EQ(doc.error("inspect_design", {{"query", ""}}), "Missing target");
}

TEST(DesignEdit, ABadEditAppliesNone) {
  DesignDoc doc;
  const auto [s, text] = doc.first(ElementKind::Paragraph);
  (void)s;
  const std::string target = "element:" + std::to_string(text);
  const auto before = doc.studio->props.revision();
  EXPECT_EQ(doc.edit_error(target, json::array({{{"control", "css.opacity"}, {"value", 0.5}},
                                                {{"control", "css.font-weight"}, {"value", "550"}},
                                                {{"control", "sl.nothing"}, {"value", 1}}})),
            "sl.nothing is unavailable on " + target + ". Inspect its controls again.");
  EXPECT_EQ(doc.studio->props.revision(), before);
  EXPECT_FALSE(doc.prop(text, "style"));
}

TEST(DesignEdit, ValuesAreCheckedAgainstTheirControl) {
  DesignDoc doc;
  const auto [s, text] = doc.first(ElementKind::Paragraph);
  (void)s;
  const std::string target = "element:" + std::to_string(text);
  const std::string invalid = "css.opacity: Invalid value. Inspect css.opacity for its accepted values.";
  const std::pair<json, std::string> refused[] = {
      {{{"control", "css.opacity"}, {"value", 1.01}}, invalid},
      {{{"control", "css.opacity"}, {"value", "0.5"}}, invalid},
      {{{"control", "css.opacity"}, {"value", nullptr}}, "css.opacity: This control requires a value"},
      {{{"control", "css.color"}, {"value", "none"}},
       "css.color: Invalid value. Inspect css.color for its accepted values."},
      {{{"control", "css.font-weight"}, {"value", "950"}}, "css.font-weight: Unsupported value for CSS font-weight"},
      {{{"control", "css.font-size"}, {"value", "12px; color: red"}},
       "css.font-size: Unsupported value for CSS font-size"},
      {{{"control", "css.text-decoration"}, {"value", "underline blink"}},
       "css.text-decoration: Unsupported value for CSS text-decoration"},
  };
  for (const auto& [edit, sentence] : refused) EXPECT_EQ(doc.edit_error(target, json::array({edit})), sentence);

  const auto done = doc.edit(target, json::array({{{"control", "css.opacity"}, {"value", 0.5}},
                                                  {{"control", "css.font-weight"}, {"value", 550}},
                                                  {{"control", "el.border-color"}, {"value", "none"}}}));
  EXPECT_EQ(done["outcome"], "changed");
  EXPECT_EQ(done["target"], target);
  EXPECT_EQ(done["revision"], doc.rev(target));
  ASSERT_EQ(done["updated"].size(), 3u);
  EXPECT_EQ(done["updated"][0]["previous"], nullptr);
  EXPECT_EQ(done["updated"][0]["current"], "0.5");
  EXPECT_EQ(done["updated"][0]["available"], true);
  const auto style = doc.prop(text, "style");
  ASSERT_TRUE(style);
  EXPECT_EQ(style->as_str(), "opacity: 0.5;font-weight: 550");

  // The last declaration set again to its value changes nothing.
  const auto again = doc.edit(target, json::array({{{"control", "css.font-weight"}, {"value", "550"}}}));
  EXPECT_EQ(again["outcome"], "already_satisfied");
}

TEST(DesignEdit, InsertAChartAndUndoTheBatchOnce) {
  DesignDoc doc;
  // A key, not a reference: the tool's edit derives the deck anew.
  const std::uint64_t first = doc.slide(0).key;
  const std::string target = "slide:" + std::to_string(first);
  const auto blocks = doc.editor.blocks();
  const auto call = tsr_cloud_client::cloud::ToolCall::replay(
      "call", "edit_design",
      json{{"target", target},
           {"revision", doc.rev(target)},
           {"edits", json::array({{{"control", "insert.element"}, {"value", "chart:pie"}}})}}
          .dump());
  ws::Context context{&doc.picked, nullptr, nullptr};
  const auto out = doc.tools.run(call, ws::Target{doc.studio->id.value, first}, ws::rev(doc.studio, doc.editor),
                                 doc.studio, doc.editor, context);
  ASSERT_TRUE(out) << out.error();
  ASSERT_TRUE(out->text());
  const auto answer = json::parse(out->text()->text);
  const std::string created = answer["updated"][0]["created_target"];
  ASSERT_TRUE(created.starts_with("element:"));
  const auto chart = std::stoull(created.substr(8));
  EXPECT_EQ(doc.prop(chart, "type")->as_str(), "pie");
  EXPECT_EQ(doc.editor.blocks().size(), blocks.size() + 1);

  const auto undo = tsr_cloud_client::cloud::ToolCall::replay("undo", "edit_content", R"({"action":"undo"})");
  ASSERT_TRUE(doc.tools.run(undo, ws::Target{doc.studio->id.value, first}, ws::rev(doc.studio, doc.editor),
                            doc.studio, doc.editor, context));
  EXPECT_EQ(doc.editor.blocks(), blocks);
  EXPECT_FALSE(doc.prop(chart, "type"));
}

}  // namespace

namespace {

// The layer rows of a slide front-most first, as the move controls list them.
std::vector<std::uint64_t> layer_rows(const DesignDoc& doc, std::size_t slide) {
  std::vector<std::uint64_t> ids;
  for (const auto& e : doc.slide(slide).elements) ids.push_back(e.id);
  const tsr_model::groups::Tree tree(doc.studio->props, ids);
  return tessarine::arrange::front_rows(tree, std::nullopt);
}

TEST(DesignOperations, LayerMovesLandWhereTheyAreSent) {
  std::vector<tsr_blocks::Block> blocks{{0, tsr_blocks::BlockKind::heading(1), "Layers"}};
  for (int i = 1; i <= 5; ++i) blocks.emplace_back(0, tsr_blocks::BlockKind::Paragraph, "Layer " + std::to_string(i));
  DesignDoc doc(std::move(blocks), false);
  const std::size_t slide = 0;
  const auto before = layer_rows(doc, slide);
  ASSERT_EQ(before.size(), 6u);
  const std::string target = "slide:" + std::to_string(doc.slide(slide).key);
  const auto catalog = doc.resolve(target).catalog();
  const auto* second = catalog.find("sl.layers.move." + std::to_string(before[1]));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->current, (json{{"item", std::to_string(before[1])}, {"position", 2}}));
  EXPECT_EQ(second->input.choices().size(), before.size() + 1);
  EXPECT_EQ(second->input.choices().back().value, "end");

  const auto moved = doc.edit(target, json::array({{{"control", second->id}, {"value", std::to_string(before[4])}}}));
  EXPECT_EQ(moved["outcome"], "changed");
  const auto after = layer_rows(doc, slide);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[3], before[1]) << "item 2 moved before item 5 lands at position 4";

  const auto last = doc.edit(target, json::array({{{"control", "sl.layers.move." + std::to_string(before[1])},
                                                   {"value", "end"}}}));
  EXPECT_EQ(last["outcome"], "changed");
  EXPECT_EQ(layer_rows(doc, slide).back(), before[1]);
  EXPECT_EQ(doc.edit_error(target, json::array({{{"control", "sl.layers.move." + std::to_string(before[1])},
                                                 {"value", "nowhere"}}})),
            "sl.layers.move." + std::to_string(before[1]) + ": Invalid value. Inspect sl.layers.move." +
                std::to_string(before[1]) + " for its accepted values.");

  // Hide is offered for a visible layer and hides it.
  const std::string hide = "sl.layers." + std::to_string(before[0]) + ".hide";
  ASSERT_TRUE(doc.resolve(target).catalog().find(hide));
  (void)doc.edit(target, json::array({{{"control", hide}, {"value", nullptr}}}));
  EXPECT_FALSE(tsr_model::arrange::is_visible(doc.studio->props, before[0]));
  EXPECT_TRUE(doc.resolve(target).catalog().find("sl.layers." + std::to_string(before[0]) + ".show"));
}

TEST(DesignOperations, AligningWithoutTheEngineWaitsForIt) {
  DesignDoc doc;
  const auto& busy = doc.busy_slide();
  const std::string target =
      "elements:" + std::to_string(busy.elements[0].id) + "," + std::to_string(busy.elements[1].id);
  const auto catalog = doc.resolve(target).catalog();
  const controls::Field* align = nullptr;
  for (const auto& [id, f] : catalog.fields)
    if (const auto* invoke = std::get_if<controls::op::Invoke>(&f.operation))
      if (const auto* c = invoke->action.get<tsr_app_commands::command::Command>();
          c && c->kind() == tsr_app_commands::command::Command::Kind::AlignElements && !align)
        align = &f;
  ASSERT_TRUE(align) << "the arrange form offers alignment";
  EXPECT_EQ(doc.edit_error(target, json::array({{{"control", align->id}, {"value", nullptr}}})),
            align->id + ": The layout engine is loading");
  EXPECT_EQ(doc.edit_error(target, json::array({{{"control", align->id}, {"value", true}}})),
            align->id + ": Invalid value. Inspect " + align->id + " for its accepted values.");
}

}  // namespace

namespace {

TEST(DesignOperations, FilePickersRoundTripThroughAPick) {
  DesignDoc doc;
  const std::string target = "slide:" + std::to_string(doc.slide(0).key);
  const auto catalog = doc.resolve(target).catalog();
  const controls::Field* choose = nullptr;
  for (const auto& [id, f] : catalog.fields)
    if (design::operations::picker(f) == tessarine::platform::Ask::Image && !choose) choose = &f;
  ASSERT_TRUE(choose) << "the slide style offers a background picture button";
  const auto edits = [&](json value) {
    return json{{"target", target},
                {"revision", doc.rev(target)},
                {"edits", json::array({{{"control", "sl.notes"}, {"value", "Picked"}},
                                       {{"control", choose->id}, {"value", value}}})}};
  };
  EXPECT_EQ(doc.error("edit_design", edits("photo.png")), "A file picker takes null");
  const auto ask = doc.outcome("edit_design", edits(nullptr));
  ASSERT_TRUE(ask) << ask.error();
  EXPECT_EQ(std::get<design::PickRequest>(*ask), (design::PickRequest{1, tessarine::platform::Ask::Image}));
  const auto slide = tsr_model::props::Target::slide(doc.slide(0).key);
  EXPECT_FALSE(doc.studio->props.get(slide, "notes")) << "a pick request commits nothing";

  doc.picked[1] = tessarine::platform::Picked{"photo.png", std::nullopt, tessarine::demo::make_3d_picture(), {}};
  const auto done = doc.outcome("edit_design", edits(nullptr));
  ASSERT_TRUE(done) << done.error();
  ASSERT_TRUE(std::holds_alternative<std::string>(*done));
  const auto background = doc.studio->props.get(slide, "background_image");
  ASSERT_TRUE(background && background->as_str());
  EXPECT_TRUE(doc.studio->assets.contains(std::string(*background->as_str())));
  EXPECT_EQ(doc.studio->props.get(slide, "notes")->as_str(), "Picked");

  // The stored picture is offered as a background, and replaces a picture.
  const std::string asset(*background->as_str());
  const auto slide_catalog = doc.resolve(target).catalog();
  const auto* offered = slide_catalog.find("background.asset");
  ASSERT_TRUE(offered);
  EXPECT_NE(std::ranges::find(offered->input.choices(), asset, &tsr_design::form::spec::Choice::value),
            offered->input.choices().end());
  // A picture of the deck's own, inserted from the stored asset.
  const auto inserted = doc.ok_content(
      {{"action", "insert"}, {"kind", "image"}, {"slide_id", doc.slide(0).key}, {"asset_id", asset}});
  const std::uint64_t image = inserted["block_ids"][0];
  const std::string picture = "element:" + std::to_string(image);
  ASSERT_TRUE(doc.resolve(picture).catalog().find("media.replace"));
  EXPECT_EQ(doc.edit_error(picture, json::array({{{"control", "media.replace"}, {"value", "nope.png"}}})),
            "media.replace: Invalid value. Inspect media.replace for its accepted values.");
  auto bytes = tessarine::demo::make_3d_picture();
  bytes.push_back(0);  // another picture's bytes, so another asset id
  const auto other = tessarine::document::store_image(doc.studio, "other.png", bytes);
  ASSERT_TRUE(other) << other.error();
  const auto replaced = doc.edit(picture, json::array({{{"control", "media.replace"}, {"value", other->id}}}));
  EXPECT_EQ(replaced["outcome"], "changed");
  const auto found = doc.studio->deck.element(image);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->second->path, other->id);
}

}  // namespace

namespace {

TEST(DesignOperations, TablesTakeOneMarkdownTableAndMerges) {
  DesignDoc doc;
  const auto [ts, table] = doc.first(ElementKind::Table);
  (void)ts;
  const auto inserted = doc.edit("slide:" + std::to_string(doc.slide(0).key),
                                 json::array({{{"control", "insert.element"}, {"value", "chart:bar"}}}));
  const std::string chart_target = inserted["updated"][0]["created_target"];
  const auto chart = std::stoull(chart_target.substr(8));
  const std::string target = "element:" + std::to_string(table);
  const auto tables = doc.resolve(target).catalog();
  for (const auto* id : {"data.rows", "data.table-markdown", "data.cell-merges"}) EXPECT_TRUE(tables.find(id)) << id;
  const auto charts = doc.resolve("element:" + std::to_string(chart)).catalog();
  EXPECT_TRUE(charts.find("data.rows"));
  EXPECT_FALSE(charts.find("data.table-markdown"));
  EXPECT_FALSE(charts.find("data.cell-merges"));

  const std::string one = "| A | B |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n";
  EXPECT_EQ(doc.edit_error(target, json::array({{{"control", "data.table-markdown"}, {"value", one + "\n" + one}}})),
            "data.table-markdown: Supply exactly one Markdown table");
  EXPECT_EQ(doc.edit_error(target, json::array({{{"control", "data.table-markdown"}, {"value", "Just words"}}})),
            "data.table-markdown: Supply one Markdown table with its header");
  const auto done = doc.edit(target, json::array({{{"control", "data.table-markdown"}, {"value", one}},
                                                  {{"control", "data.cell-merges"}, {"value", "1,1:1,2 | 2,1:3,1"}}}));
  EXPECT_EQ(done["outcome"], "changed");
  EXPECT_EQ(done["updated"][1]["current"], "1,1:1,2 | 2,1:3,1");
  EXPECT_EQ(doc.resolve(target).catalog().find("data.rows")->current, 3);

  // Two selected elements can be grouped; the receipt names the new group.
  const auto& busy = doc.busy_slide();
  const std::string pair =
      "elements:" + std::to_string(busy.elements[0].id) + "," + std::to_string(busy.elements[1].id);
  const auto grouped = doc.edit(pair, json::array({{{"control", "elements.group"}, {"value", nullptr}}}));
  const std::string created = grouped["updated"][0]["created_target"];
  EXPECT_TRUE(created.starts_with("group:")) << grouped.dump();
  EXPECT_FALSE(doc.resolve("element:" + std::to_string(busy.elements[0].id)).catalog().find("elements.group"));
}

}  // namespace

namespace {

TEST(DesignOperations, GridButtonsResizeAChartsTable) {
  DesignDoc doc;
  const auto inserted = doc.edit("slide:" + std::to_string(doc.slide(0).key),
                                 json::array({{{"control", "insert.element"}, {"value", "chart:line"}}}));
  const std::string target = inserted["updated"][0]["created_target"];
  const auto catalog = doc.resolve(target).catalog();
  std::string add_row;
  for (const auto& [id, f] : catalog.fields)
    if (const auto* invoke = std::get_if<controls::op::Invoke>(&f.operation))
      if (const auto* c = invoke->action.get<tsr_app_commands::command::Command>())
        if (const auto* edit = c->get<tsr_app_commands::command::GridEdit>();
            edit && *edit == tsr_app_commands::command::GridEdit::AddRow && add_row.empty())
          add_row = id;
  ASSERT_FALSE(add_row.empty()) << "the chart data section offers an add-row button";
  const auto rows = catalog.find("data.rows")->current.get<std::size_t>();
  const auto done = doc.edit(target, json::array({{{"control", add_row}, {"value", nullptr}}}));
  EXPECT_EQ(done["outcome"], "changed");
  EXPECT_EQ(doc.resolve(target).catalog().find("data.rows")->current, rows + 1);
}

}  // namespace

namespace {

TEST(DesignEdit, DeckSwitchesEditTheDeck) {
  DesignDoc doc;
  const auto catalog = doc.resolve("deck").catalog();
  const controls::Field* toggle = nullptr;
  for (const auto& [id, f] : catalog.fields)
    if (!toggle && id.starts_with("dk.") && std::holds_alternative<controls::Input::Boolean>(f.input.v) &&
        std::holds_alternative<controls::op::Edit>(f.operation) && f.current.is_boolean())
      toggle = &f;
  ASSERT_TRUE(toggle) << "the deck overrides have a switch";
  const bool was = toggle->current.get<bool>();
  const auto done = doc.edit("deck", json::array({{{"control", toggle->id}, {"value", !was}}}));
  EXPECT_EQ(done["outcome"], "changed") << toggle->id;
  EXPECT_EQ(done["updated"][0]["current"], !was) << toggle->id;
  EXPECT_EQ(done["target_label"], "Deck");
  EXPECT_EQ(done["slide_id"], nullptr);
}

}  // namespace
