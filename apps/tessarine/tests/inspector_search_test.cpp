// The settings search: words and scores, the corpus of fixture forms and of
// a real session, ranking and the 60-row cap, the description, palette
// choices, the reveal and the flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tessarine/inspector.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/inspector/search.hpp"
#include "tessarine/session_systems.hpp"
#include "tsr_design/form/rows.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_inspector_ui/scroll.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

namespace spec = tsr_design::form::spec;
namespace search = tessarine::inspector::search;
using search::Edits;
using search::FormSource;
using tessarine::state::Studio;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_document_session::SubTab;
using tsr_document_session::document::EditorDocument;

using Words = std::vector<std::string>;

// The table compares whole word lists, so order and count matter as well as content.
// "COLOURCOLOUR" giving "colorcolor" shows that the spelling change applies at each occurrence
// inside a word, not just to whole words. Text with no letters or digits gives an empty list
// rather than one empty word, and the stray byte \xff acts as a separator instead of making the
// call fail.
TEST(SettingsSearchWords, SplitLowerAndSpelling) {
  struct Case {
    const char* text;
    Words words;
  };
  const Case cases[] = {
      {"Drop-Shadow Colour", {"drop", "shadow", "color"}},
      {"colour", {"color"}},
      {"COLOURCOLOUR", {"colorcolor"}},
      {" -- ", {}},
      {"", {}},
      {"Line 2", {"line", "2"}},
      // Letters beyond ASCII are lowercased too; other signs split words.
      {"GRÖSSE · Éclat", {"grösse", "éclat"}},
      {"Element \u25b8 Arrange", {"element", "arrange"}},
      {"\xff broken", {"broken"}},
  };
  for (const Case& c : cases) EXPECT_EQ(search::words(c.text), c.words) << c.text;
}

// The expected numbers are sums over the query words. A word starting the label's first word
// counts 50, starting a later label word 40, inside the label 30, starting a section word 20, and
// in the extra text 10. Equalling the whole label adds 100, and a query of two words that starts a
// longer label adds 20. So "shadow blur" against "Shadow Blur" is 50 + 40 + 100 = 190, and against
// "Shadow Blur Radius" 50 + 40 + 20 = 110.
TEST(SettingsSearchScore, Rules) {
  struct Case {
    const char* name;
    const char* label;
    const char* section;
    const char* extra;
    const char* query;
    // An empty optional means no match, which is different from a low score. One word that is
    // found nowhere discards the rest: "opacity" alone scores 150, but "opacity zz" has no score.
    std::optional<std::uint32_t> score;
  };
  const Case cases[] = {
      {"two words equal a two-word label", "Shadow Blur", "", "", "shadow blur", 190},
      {"two words start a three-word label", "Shadow Blur Radius", "", "", "shadow blur", 110},
      {"one word equals a one-word label", "Opacity", "", "", "opacity", 150},
      {"one word never gets the prefix bonus", "Shadow Blur", "", "", "shadow", 50},
      {"a later label word", "Drop Shadow", "", "", "shad", 40},
      {"inside the label", "Opacity", "", "", "pac", 30},
      {"a section word's start", "Width", "Sizing Limits", "", "limit", 20},
      {"only a choice label", "Align", "", "Left Centre Right", "centre", 10},
      {"one word missing", "Opacity", "", "", "opacity zz", std::nullopt},
      {"no words", "Opacity", "", "", " -- ", std::nullopt},
      {"colour finds color", "Fill Color", "", "", "colour", 40},
      {"color finds colour", "Colour", "", "", "color", 150},
  };
  // Just the query is split beforehand. The label goes in as written, so score itself has to bring
  // "Colour" to the same spelling as the query word.
  for (const Case& c : cases)
    EXPECT_EQ(search::score(c.label, c.section, c.extra, search::words(c.query)), c.score) << c.name;
}

// The extra text is joined with single spaces in a fixed order: the help, the group title, then
// the texts of the control's choices.
TEST(SettingsSearchScore, ExtraTextByControl) {
  // A choice whose label starts with "icon:" has no readable label, so its subtitle stands in:
  // "icon:mid" is left out and "Middle" is used.
  spec::RowSpec seg = spec::RowSpec::new_("Align", "a", spec::Control::Segmented{{spec::Choice::new_("l", "Left"),
                                                                                   spec::Choice::new_("c", "icon:mid").with_subtitle("Middle")}});
  seg.help = "Where text sits";
  seg.group = spec::RowGroup{"Text", 0};
  EXPECT_EQ(search::extra_text(seg), "Where text sits Text Left Middle");
  const auto toggles = spec::RowSpec::new_(
      "Style", "s", spec::Control::Toggles{{spec::Toggle::new_("b", "B", 1, "Bold")}});
  // A toggle gives both its short label and its longer hint, so the row can be found by "bold" as
  // well as by "b".
  EXPECT_EQ(search::extra_text(toggles), "B Bold");
  const auto pair = spec::RowSpec::new_("Size", "sz", spec::Control::NumberPair{{"W", "w"}, {"H", "h"}});
  EXPECT_EQ(search::extra_text(pair), "W H");
  const auto picker = spec::RowSpec::new_(
      "Blend", "b", spec::Control::Picker{{spec::ChoiceGroup{"G", {spec::Choice::new_("m", "Multiply")}}}, {}});
  // The title "G" of the choice group is not part of the searched text; just the choice labels
  // inside it are.
  EXPECT_EQ(search::extra_text(picker), "Multiply");
  EXPECT_EQ(search::extra_text(spec::RowSpec::new_("X", "x", spec::Control::Switch{})), "");
}

// A Switch has no choice texts, so rows made here have empty extra text unless a test adds a group
// or help.
spec::RowSpec row(std::string label, std::string key) {
  return spec::RowSpec::new_(std::move(label), spec::FieldId(key), spec::Control::Switch{});
}

FormSource source(Edits edits, SubTab tab, std::vector<spec::SectionSpec> sections) {
  FormSource s;
  s.edits = edits;
  s.tab = tab;
  s.form.sections = std::move(sections);
  return s;
}

TEST(SettingsSearchCorpus, FixtureForms) {
  auto folded = row("Hidden", "el.hidden").with_advanced();
  // A group of kind 0 is folded, so it adds a fold key of its own to the path that a reveal has to
  // open.
  folded.group = spec::RowGroup{"Extras", 0};
  auto promoted = row("Shown", "el.shown");  // advanced, but promoted by its value
  // The stack row makes no entry under its own label "Effects". Its add picker and the rows of its
  // items are listed in its place.
  auto stack_row = spec::RowSpec::new_("Effects", "el.fx", spec::Control::Stack{});
  // This reference points into stack_row itself, so the item and the add picker must be filled in
  // before stack_row is handed to the section below.
  auto& stack = std::get<spec::Control::Stack>(stack_row.control.v).spec;
  // The id "0" ends up in the entry's key and fold path, while the title "Blur" is what the trail
  // shows.
  auto item = spec::StackItem::new_("0", "Blur");
  item.rows.push_back(row("Radius", "el.fx.0.radius"));
  stack.items.push_back(item);
  stack.add = spec::AddPicker{"Add Effect", {spec::ChoiceGroup{"", {spec::Choice::new_("blur", "Blur")}}}, "el.fx.add"};
  // A Label row has nothing to edit and gives no entry, which is why "Note" is missing from the
  // expected labels.
  auto label_row = spec::RowSpec::new_("Note", "el.note", spec::Control::Label{});
  const auto sec = spec::SectionSpec::new_("el-look", "Look")
                       .row(row("Opacity", "el.opacity"))
                       .row(folded)
                       .row(promoted)
                       .row(label_row)
                       .row(stack_row);
  // This section has the same key and the same Edits value as the first one, so it is dropped
  // whole and its row "Other" does not appear, although that row is found nowhere else.
  const auto again = spec::SectionSpec::new_("el-look", "Look").row(row("Other", "el.other"));
  // The section key is equal here too, but the Edits value is part of an entry's key, so this one
  // becomes "Slide/el-look" and stays.
  const auto slide = spec::SectionSpec::new_("el-look", "Look").row(row("Opacity", "sl.opacity"));
  // The order of the sources decides which copy of a repeated section is kept: the first one, here
  // from the Style tab.
  const auto entries = search::corpus_of({source(Edits::Element, SubTab::Style, {sec}),
                                          source(Edits::Element, SubTab::Arrange, {again}),
                                          source(Edits::Slide, SubTab::Arrange, {slide})});
  std::vector<std::string> labels;
  for (const auto& e : entries) labels.push_back(e.label);
  // The repeated element section is taken once; the slide's is its own.
  EXPECT_EQ(labels, (Words{"Opacity", "Hidden", "Shown", "Add Effect", "Radius", "Opacity"}));
  // Stops the test before the indexes up to 5 below could read past the end.
  ASSERT_EQ(entries.size(), 6U);
  EXPECT_EQ(entries[0].trail, "Element \u25B8 Style \u25B8 Look");
  EXPECT_EQ(entries[0].key, "Element/el-look");
  // The path lists the folds to open from the outside in. A plain row needs just its section.
  EXPECT_EQ(entries[0].place.path, Words{"el-look"});
  EXPECT_EQ(entries[0].place.anchor, tsr_design::form::row_anchor(row("Opacity", "el.opacity")));
  ASSERT_NE(entries[0].row.label_action, std::nullopt);
  EXPECT_NE(entries[0].row.label_action->get<search::RevealSetting>(), nullptr);
  // More first, then the folded group; the copy is plain and heading-only.
  EXPECT_EQ(entries[1].place.path, (Words{"el-look", tsr_design::form::more_key("el-look"), "el-look/group/Extras"}));
  // The copy shown among the results loses the advanced mark and its group goes from kind 0 to
  // kind 2, so a result is not folded away a second time inside the results.
  EXPECT_FALSE(entries[1].row.advanced);
  ASSERT_TRUE(entries[1].row.group);
  EXPECT_EQ(entries[1].row.group->kind, 2);
  EXPECT_EQ(entries[1].title, "Hidden");  // unique in its place
  EXPECT_EQ(entries[1].extra, "Extras");
  EXPECT_EQ(entries[2].place.path, Words{"el-look"});
  // The stack's add picker and its item's rows.
  EXPECT_EQ(entries[3].place.anchor, "el-look");
  EXPECT_EQ(entries[3].key, "Element/el-look");
  EXPECT_EQ(entries[4].trail, "Element \u25B8 Style \u25B8 Look \u25B8 Blur");
  // The item's rows get a longer key than their section, made of the stack's label and the item's
  // id, so they form a result group of their own.
  EXPECT_EQ(entries[4].key, "Element/el-look/Effects/0");
  EXPECT_EQ(entries[4].place.path, (Words{"el-look", "Effects/0"}));
  // The slide's Arrange tab is called "Layout" in the trail, unlike the element's.
  EXPECT_EQ(entries[5].trail, "Slide \u25B8 Layout \u25B8 Look");
}

// The heading is added to the title just when two entries in the same place share a label.
// "Hidden" in the test above has a group as well but keeps its plain title.
TEST(SettingsSearchCorpus, EqualLabelsInOnePlaceKeepTheirHeadings) {
  auto a = row("Size", "a");
  a.group = spec::RowGroup{"Title", 2};
  auto b = row("Size", "b");
  b.group = spec::RowGroup{"Body", 2};
  const auto entries =
      search::corpus_of({source(Edits::Element, SubTab::Style, {spec::SectionSpec::new_("t", "Text").row(a).row(b)})});
  ASSERT_EQ(entries.size(), 2U);
  EXPECT_EQ(entries[0].title, "Size (Title)");
  EXPECT_EQ(entries[1].title, "Size (Body)");
  // Kind 2 is not folded: no group key in the path.
  EXPECT_EQ(entries[0].place.path, Words{"t"});
}

TEST(SettingsSearchRank, OrderGroupsAndCap) {
  // For the query "blur" these rows score 50 and 150, and "Blurry Thing" scores 50. The group's
  // best score, 150, is what places it.
  const auto two = spec::SectionSpec::new_("a", "A").row(row("Blur Size", "1")).row(row("Blur", "2"));
  const auto other = spec::SectionSpec::new_("b", "B").row(row("Blurry Thing", "3"));
  // The weaker section is passed first, so finding "Element/a" in front proves that groups are
  // sorted by score and do not simply follow the corpus.
  const auto entries = search::corpus_of({source(Edits::Element, SubTab::Style, {other, two})});
  // The best entry ("Blur", 150) puts its group first; rows keep inspector order.
  const auto groups = search::matches(entries, search::words("blur"));
  ASSERT_EQ(groups.size(), 2U);
  EXPECT_EQ(groups[0].first, "Element/a");
  ASSERT_EQ(groups[0].second.size(), 2U);
  EXPECT_EQ(groups[0].second[0]->label, "Blur Size");
  EXPECT_TRUE(search::matches(entries, search::words(" -- ")).empty());

  spec::SectionSpec many = spec::SectionSpec::new_("m", "Many");
  // Each call to row consumes the section and returns it, hence the move and the assignment back.
  // 65 rows are five more than the cap.
  for (int i = 0; i < 65; ++i) many = std::move(many).row(row("Width " + std::to_string(i), "w" + std::to_string(i)));
  const auto big = search::corpus_of({source(Edits::Element, SubTab::Style, {many})});
  const auto results = search::rank(big, "width ");
  EXPECT_EQ(results.query, "width");
  // The total is counted before the cap, so the user can be told that more rows matched than are
  // shown.
  EXPECT_EQ(results.total, 65U);
  EXPECT_EQ(results.shown.size(), 60U);
  EXPECT_EQ(search::rank(big, "width"), results);  // a trailing space changes nothing
  search::InspectorSearch state{"width", 0, false};
  const std::string line = search::describe_state(&state, &results, true);
  // The description names the first six results, Width 0 to Width 5, and then an ellipsis. The
  // highlighted index 0 is printed as 1.
  EXPECT_NE(line.find("inspector search \"width\" \u00B7 65 results (60 shown) (Element \u25B8 Style \u25B8 Many: Width 0 \u00B7 "),
            std::string::npos)
      << line;
  EXPECT_NE(line.find("Many: Width 5 \u00B7 \u2026) \u00B7 highlighted 1 \"Width 0\" \u00B7 focused"), std::string::npos) << line;
  // Each named result has one colon, between its trail and its title, and the rest of the line has
  // none, so six colons mean exactly six named results.
  EXPECT_EQ(std::count(line.begin(), line.end(), ':'), 6);
}

// With an empty query the focus flag decides between "closed" and "open". With a query, missing
// results leave the count out, while an empty result set says "no results".
TEST(SettingsSearchDescribe, States) {
  const search::SearchResults none;
  search::InspectorSearch blank;
  EXPECT_EQ(search::describe_state(nullptr, nullptr, false), "inspector search closed");
  EXPECT_EQ(search::describe_state(&blank, &none, false), "inspector search closed");
  EXPECT_EQ(search::describe_state(&blank, &none, true), "inspector search open \u00B7 empty");
  search::InspectorSearch typed{"zzz", 0, false};
  EXPECT_EQ(search::describe_state(&typed, nullptr, false), "inspector search \"zzz\"");
  EXPECT_EQ(search::describe_state(&typed, &none, false), "inspector search \"zzz\" \u00B7 no results");
  EXPECT_EQ(typed.describe_kept(), "inspector search \"zzz\"");
  // A query of blanks counts as no query, so there is nothing to keep.
  EXPECT_EQ(search::InspectorSearch{"  "}.describe_kept(), std::nullopt);
  search::InspectorSearch quote{"a\"b", 0, false};
  EXPECT_EQ(quote.describe_kept(), "inspector search \"a\\\"b\"");
}

// A session over a small deck with the inspector plugin and one element
// form and one slide form node.
class SearchWorld : public ::testing::Test {
 protected:
  // The Studio is derived from the editor's blocks before an element is chosen. The last update
  // lets the plugins run once, so that tests start from a settled session.
  void SetUp() override {
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    app.add_plugins(tessarine::state::DocumentSessionPlugin{});
    app.add_plugins(tessarine::inspector::InspectorPlugin{});
    app.world().insert_resource(tessarine::layout::Chrome{});
    doc = app.world().spawn(EditorDocument{tsr_blocks::Editor::create(
        {Block(10, BlockKind::heading(1), "Title"), Block(11, BlockKind::Paragraph, "A"),
         Block(20, BlockKind::Paragraph, "---"), Block(21, BlockKind::Paragraph, "Alone")})});
    app.world().insert(doc, Studio::create(tsr_model::props::Props()).value());
    // A fatal failure in SetUp keeps the test body from running, so no test works on a document
    // that is not active.
    ASSERT_TRUE(tsr_document_session::document::activate_document(app.world(), doc));
    studio().rederive(app.world().get<EditorDocument>(doc)->editor);
    // 11 is the id of the paragraph "A", which gives the element forms something to describe.
    studio()->element = 11;
    // The flag tells the two forms apart: false for the element's, true for the slide's. Each has
    // its own folds and view, so a test can see which of them a reveal touched.
    element_form = app.world().spawn(tessarine::layout::InspectorForm{false});
    app.world().insert(element_form, spec::FoldState{});
    app.world().insert(element_form, tsr_inspector_ui::scroll::InspectorView{});
    slide_form = app.world().spawn(tessarine::layout::InspectorForm{true});
    app.world().insert(slide_form, spec::FoldState{});
    app.world().insert(slide_form, tsr_inspector_ui::scroll::InspectorView{});
    app.update();
  }
  // The component is looked up on each call, so tests need not hold a reference across an update.
  Studio& studio() { return app.world().get_mut<Studio>(doc)->get(); }
  const tsr_inspector_ui::scroll::InspectorView& view(ecs::Entity e) {
    return *app.world().get<tsr_inspector_ui::scroll::InspectorView>(e);
  }

  ecs::App app;
  ecs::Entity doc{};
  ecs::Entity element_form{}, slide_form{};
};

TEST_F(SearchWorld, SessionCorpusAndPalette) {
  const auto entries = search::corpus(studio());
  // front() and back() on an empty vector are undefined, so this check has to be fatal.
  ASSERT_FALSE(entries.empty());
  // Element forms come before the slide's, Layout first among the slide's.
  EXPECT_EQ(entries.front().place.edits, Edits::Element);
  EXPECT_EQ(entries.back().place.edits, Edits::Slide);
  const auto locked = std::ranges::find(entries, std::string("Locked"), &search::Entry::label);
  ASSERT_NE(locked, entries.end());
  EXPECT_EQ(locked->trail, "Element \u25B8 Arrange \u25B8 Order & Visibility");
  EXPECT_FALSE(locked->scope.empty());
  const auto choices = search::palette_choices(studio());
  ASSERT_FALSE(choices.empty());
  const auto choice = std::ranges::find(choices, std::string("Setting: Locked"), &spec::Choice::label);
  ASSERT_NE(choice, choices.end());
  // The value joins the entry's key, anchor and label, which keeps equal labels in different
  // places apart.
  EXPECT_EQ(choice->value, "setting:Element/el-arrange/" + locked->place.anchor + "/Locked");
  // The palette's subtitle leaves out the tab: "Arrange" is in the trail but not here.
  EXPECT_EQ(choice->subtitle, "Element \u25B8 Order & Visibility");
  ASSERT_TRUE(choice->action);
  const auto* reveal = choice->action->get<search::RevealSetting>();
  ASSERT_NE(reveal, nullptr);
  EXPECT_EQ(reveal->place, locked->place);
}

TEST_F(SearchWorld, TheLastRevealOfAFrameOpensItsFoldsAndAsksForTheRow) {
  // A query is set beforehand so that the empty one after the update shows that the reveal closed
  // the search.
  app.world().resource_mut<search::InspectorSearch>()->get().query = "loc";
  search::Place first{"el-look", "Opacity", "row:a", {"el-look"}, Edits::Element, SubTab::Style};
  search::Place last{"el-arrange", "Locked", "row:el.locked:Locked", {"el-arrange", "el-arrange/more"},
                     Edits::Element, SubTab::Arrange};
  // The fold starts explicitly closed, so finding it open later is the work of the reveal and not
  // a default.
  app.world().get_mut<spec::FoldState>(element_form)->get().open["el-arrange"] = false;
  app.world().write_message(search::RevealSetting{first});
  app.world().write_message(search::RevealSetting{last});
  app.update();
  EXPECT_EQ(app.world().get_resource<search::InspectorSearch>()->query, "");
  const auto& folds = app.world().get<spec::FoldState>(element_form)->open;
  EXPECT_TRUE(folds.at("el-arrange"));
  EXPECT_TRUE(folds.at("el-arrange/more"));
  // The earlier request leaves no trace: its fold was not even entered in the map.
  EXPECT_FALSE(folds.contains("el-look"));
  EXPECT_EQ(studio()->subtab, SubTab::Arrange);
  EXPECT_FALSE(studio()->inspector_slide);
  // The inspector's reveal takes the request after layout; it asked for a flash.
  const auto* mode = app.world().get_resource<tessarine::inspector::panel::DockMode>();
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->value, tessarine::inspector::panel::DockMode::Inspector);
}

// The element's subtab and the slide's tab are separate state. Revealing a slide field moves
// slide_tab from 0 to 1 and leaves the element's subtab on Style.
TEST_F(SearchWorld, ASlideFieldSetsTheSlideTabAndAsksForLayout) {
  studio()->set_subtab(SubTab::Style);
  studio()->slide_tab = 0;
  app.world().write_message(search::RevealSetting{
      search::Place{"sl-layout", "Template", "row:sl.template:Template", {"sl-layout"}, Edits::Slide, SubTab::Arrange}});
  // Run the Inspector phase alone so the request is seen before the
  // inspector's own reveal consumes it.
  ecs::MessageCursor<search::RevealSetting> cursor;
  // The system is called directly with a fresh cursor, which has read nothing yet and so sees the
  // message just written.
  search::reveal(app.world(), ecs::Local<ecs::MessageCursor<search::RevealSetting>>(cursor));
  EXPECT_EQ(studio()->slide_tab, 1);
  EXPECT_EQ(studio()->subtab, SubTab::Style);
  EXPECT_TRUE(studio()->inspector_slide);
  const auto& request = view(slide_form).reveal;
  ASSERT_TRUE(request);
  EXPECT_EQ(request->tab, "layout");
  EXPECT_EQ(request->key, "row:sl.template:Template");
  EXPECT_TRUE(request->flash);
  // The request goes to the form of the matching kind alone; the element's form gets none.
  EXPECT_FALSE(view(element_form).reveal);
}

TEST_F(SearchWorld, AFlashLastsNineTenthsOfASecondInSteps) {
  // Each update advances the clock by 1 ms. Counted in real time the flash would take 900 frames,
  // but a step counts as at least 1/120 s, about 8.33 ms, and 900 / 8.33 is 108.
  app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(std::chrono::milliseconds(1)));
  const ecs::Entity plain = app.world().spawn(search::Flash{});
  const ecs::Entity result = app.world().spawn(search::Flash{});
  app.world().insert(result, search::SearchResult{0});
  int frames = 0;
  // The limit of 1000 frames turns a flash that is never removed into a failed check instead of an
  // endless loop.
  while (app.world().has<search::Flash>(plain) && frames < 1000) {
    app.update();
    ++frames;
    if (frames == 1) {
      ASSERT_NE(app.world().get<tsr_design::tokens::Bg>(plain), nullptr);
      EXPECT_EQ(app.world().get<tsr_design::tokens::Bg>(plain)->tok.id, 24);
    }
  }
  // 0.9 s in steps of at least 1/120 s: 108 frames, not 900.
  EXPECT_GE(frames, 107);
  // One frame of slack on either side of 108 allows for rounding in the summed steps.
  EXPECT_LE(frames, 109);
  EXPECT_FALSE(app.world().has<search::Flash>(result));
  EXPECT_EQ(app.world().get<tsr_design::tokens::Bg>(plain)->tok.id, 63);
  // When the flash ends, an ordinary row goes to token 63, but the search result ends on 24, the
  // token the plain row showed while flashing.
  EXPECT_EQ(app.world().get<tsr_design::tokens::Bg>(result)->tok.id, 24);
}

}  // namespace
