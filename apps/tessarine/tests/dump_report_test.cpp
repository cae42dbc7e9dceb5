// The state dump's report over worlds without a GPU: the header, the
// windows lines, the demo deck's slides and blocks, the current element,
// form values, an open menu and the UI section.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../src/dump/dump_sections.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/run_status.hpp"
#include "tessarine/windows/tabs.hpp"
#include "text_lines.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/space.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/project_tab.hpp"
#include "tsr_model/groups.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "window/window.hpp"

namespace {

using ecs::Entity;
using ecs::World;
using tessarine::dump::dump;

using text_lines::lines_of;
// Compares whole lines, so a missing trailing space or an extra word fails the check. Use
// line_starting() where the failure output should show the line that was found.
bool has_line(const std::string& report, std::string_view want) {
  for (const auto& l : lines_of(report))
    if (l == want) return true;
  return false;
}
// Returns the first line that has the prefix at position 0; rfind() with a start of 0 looks
// nowhere further along the line. Without a match it returns a sentence, so a failed EXPECT_EQ
// prints something readable. The tab order test compares against that sentence word for word, so
// changing the wording breaks it.
std::string line_starting(const std::string& report, std::string_view prefix) {
  for (const auto& l : lines_of(report))
    if (l.rfind(prefix, 0) == 0) return l;
  return "(no line starts with " + std::string(prefix) + ")";
}

// A window spawned without a number gets no DocumentWindow component, and the report then calls it
// "not a document window". The default document is a null entity, for callers that don't need one.
Entity spawn_window(World& world, const char* title, bool primary,
                    std::optional<std::uint32_t> number, Entity document = {}) {
  window::Window w;
  w.title = title;
  // The scale factor stays at its default, so the header reads "1280x800 @1x".
  w.resolution.set_physical(1280, 800);
  const Entity e = world.spawn(w);
  if (primary) world.insert(e, window::PrimaryWindow{});
  if (number) world.insert(e, tessarine::windows::DocumentWindow{document, *number});
  return e;
}

// The demo deck as the active document: 26 blocks, 7 slides.
Entity demo_document(World& world) {
  // The order of steps matters here: the props are made from the editor's blocks and rederive()
  // reads the editor, so both must run before the editor is moved into the world. The studio then
  // goes on the same entity as the EditorDocument, which is how the tests reach both through one
  // handle.
  auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
  auto studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks()));
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so can't be
  // used in a function that returns an Entity.
  EXPECT_TRUE(studio.has_value());
  studio->rederive(editor);
  const Entity doc = world.spawn(tsr_document_session::document::EditorDocument{std::move(editor)});
  world.insert(doc, std::move(*studio));
  EXPECT_TRUE(tsr_document_session::document::activate_document(world, doc));
  return doc;
}

// Hands out a reference into the world's component, so edits through it show in the next dump
// without inserting anything again.
tsr_blocks::Editor& editor_of(World& world, Entity doc) {
  return world.get_mut<tsr_document_session::document::EditorDocument>(doc)->get().editor;
}

TEST(DumpReport, TheDemoDeckInItsWindow) {
  World world;
  // The document comes first because the window's DocumentWindow component stores its entity.
  const Entity doc = demo_document(world);
  spawn_window(world, "Tessarine", true, 1, doc);
  const std::string report = dump(world, "step-01", 20);
  const auto lines = lines_of(report);
  // Stops the test before lines[0] to lines[2] are read from a shorter report.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "# Tessarine dump \"step-01\" (frame 20)");
  EXPECT_EQ(lines[1], "window 1280x800 @1x");
  EXPECT_EQ(lines[2], "windows 1: #1 \"Tessarine\" (active · document \"Untitled\")");
  EXPECT_TRUE(has_line(report, "slide 1/7 \"Tessarine, drawn by tsr_ecs\"")) << report;
  // Titles in this list are cut after 24 characters and end in an ellipsis: "Tessarine, drawn by
  // tsr_" is 24 long, while "What this spike shows" with 21 stays whole. The "slide 1/7" line
  // above carries the full title.
  EXPECT_EQ(line_starting(report, "slides "),
            "slides \"Tessarine, drawn by tsr_…\" | \"What this spike shows\" | \"Builds, with "
            "more option…\" | "
            "\"Two columns\" | \"Code\" | \"A table\" | \"Thank you\"")
      << report;
  EXPECT_TRUE(has_line(report, "element none"));
  EXPECT_TRUE(has_line(report, "## blocks (26; > is the caret's)"));
  EXPECT_TRUE(has_line(report, "## ui (rect = x,y wxh in logical px)"));
  EXPECT_TRUE(has_line(report, "keyboard nothing"));
  EXPECT_TRUE(has_line(report, "slide textures 0 · 0 MB"));
  EXPECT_TRUE(has_line(report, "presenting no · popover closed"));
  EXPECT_TRUE(has_line(report, "hud none · present ui 0")) << "no presenting UI outside a show";
  EXPECT_TRUE(has_line(report, "issues 0"));
  EXPECT_TRUE(has_line(report, "## form values (0)"));
  // The open menu's heading is left out altogether when no menu is open, unlike the form values
  // section, which keeps its heading with a count of 0.
  EXPECT_EQ(report.find("## open menu"), std::string::npos);
  EXPECT_EQ(report.back(), '\n');
}

// The project settings line: the sheet's state and tab, the preview's
// switches on the tabs that show it, and the studio's inspector pane.
TEST(DumpReport, ProjectSettingsLine) {
  using tsr_inspector_ui::project_tab::Tab;
  // A closed sheet leaves out its tab and the preview switches but still names the pane. The Stats
  // row sets both switches to true and still expects "off", because the line reports what that
  // tab's preview shows and not the stored flags. slide_pane decides two words at once: false
  // gives "pane element" with "subtab style", true gives "pane slide" with "subtab layout".
  const struct {
    bool open;
    Tab tab;
    bool scene, background, slide_pane;
    const char* line;
  } cases[] = {
      {false, Tab::Theme, true, true, false, "project settings closed \u00b7 pane element \u00b7 subtab style"},
      {true, Tab::Theme, true, true, false,
       "project settings open on Theme (the deck's form: the dk.* values below; the navigator is inert) \u00b7 "
       "preview 3d on \u00b7 animated background on \u00b7 pane element \u00b7 subtab style"},
      {true, Tab::Overrides, false, true, true,
       "project settings open on Overrides (the deck's form: the dk.* values below; the navigator is inert) \u00b7 "
       "preview 3d off \u00b7 animated background on \u00b7 pane slide \u00b7 subtab layout"},
      {true, Tab::Stats, true, true, false,
       "project settings open on Stats (the deck's form: the dk.* values below; the navigator is inert) \u00b7 "
       "preview 3d off \u00b7 animated background off \u00b7 pane element \u00b7 subtab style"},
  };
  // Each case builds its own world, so the chrome and session flags of one row can't leak into the
  // next.
  for (const auto& c : cases) {
    World world;
    const Entity doc = demo_document(world);
    // init_resource() returns a reference to the resource held by the world, so the assignments
    // below take effect in place.
    auto& chrome = world.init_resource<tessarine::layout::Chrome>();
    chrome.project_settings = c.open;
    chrome.project_tab = c.tab;
    chrome.project_3d = c.scene;
    chrome.project_animate_background = c.background;
    (*world.get_mut<tessarine::state::Studio>(doc))->session().inspector_slide = c.slide_pane;
    const std::string report = dump(world, "step-01", 20);
    EXPECT_EQ(line_starting(report, "project settings "), c.line);
  }
}

TEST(DumpReport, BlocksShowTheCaretAndTheSelection) {
  World world;
  const Entity doc = demo_document(world);
  auto& editor = editor_of(world, doc);
  // Zero doubles as "not found". That works because block 0 is the "---" paragraph, so the heading
  // can't be there, and the ASSERT_NE below catches a failed search.
  std::size_t two = 0;
  for (std::size_t i = 0; i < editor.blocks().size(); ++i)
    if (editor.blocks()[i].text == "Two columns") two = i;
  ASSERT_NE(two, 0u);
  // "Two columns" is 11 characters long, so offset 11 is its end. Typing one character there moves
  // the caret to 12, the number the expected line carries.
  editor.move_cursor(two, 11, false);
  editor.insert_text("!");
  std::string report = dump(world, "expect_dump", 21);
  // Block numbers are right-aligned to three columns. The string starts with two spaces, which
  // suits one digit ("  5"); from 10 on, one space is erased to keep the width (" 12"). The deck
  // has 26 blocks, so three digits don't occur.
  std::string want = "  " + std::to_string(two) + " Heading \"Two columns!\" > caret 12";
  if (two >= 10) want.erase(0, 1);
  EXPECT_TRUE(has_line(report, want)) << report;
  EXPECT_NE(report.find("\"Two columns!\" > caret 12"), std::string::npos);
  EXPECT_TRUE(has_line(report, "  0 Paragraph \"---\" "))
      << "a block without marker ends in a space";

  // A selection from this block into the next: the anchor's block is
  // marked alone, after the space every line has before its marker.
  editor.move_cursor(two, 2, false);
  // The last argument extends the selection: the anchor stays at offset 2 of the heading while the
  // caret goes to offset 4 of the next block. The dump then marks the heading with the anchor and
  // the following block with the caret.
  editor.move_cursor(two + 1, 4, true);
  report = dump(world, "expect_dump", 22);
  // Two spaces stand before the marker here, against one before a caret. The newline in the
  // searched text proves that no caret mark follows on this line.
  EXPECT_NE(report.find("\"Two columns!\"  > selection from 2\n"), std::string::npos) << report;
  EXPECT_NE(report.find("keyed by bl…\" > caret 4\n"), std::string::npos) << report;
  // Within one block both marks are on its line.
  editor.move_cursor(two, 3, true);
  // The caret returned to the heading with the anchor still at 2, so the line carries both marks,
  // the caret's first.
  report = dump(world, "expect_dump", 23);
  EXPECT_NE(report.find("\"Two columns!\" > caret 3 > selection from 2\n"), std::string::npos)
      << report;
}

TEST(DumpReport, WindowsLines) {
  // One window to spawn: primary makes it the active one, and an absent number makes it a window
  // without a document.
  struct Window {
    const char* title;
    bool primary;
    std::optional<std::uint32_t> number;
  };
  // The wanted lines are written without their newlines; the loop below adds one to each before
  // comparing.
  struct Case {
    const char* name;
    std::vector<Window> windows;
    std::vector<std::string> want;
  };
  // The last row spawns its windows out of order on purpose. Document windows come first, by
  // number, then the others by title, so Second, Zeta, First, Alpha is reported as #1, #2,
  // "Alpha", "Zeta". The line about what a window keeps open appears for the inactive document
  // window #2 and not for the active one.
  const Case cases[] = {
      {"no window at all", {}, {"windows 0: no document window"}},
      {"only a settings window",
       {{"Settings", false, std::nullopt}},
       {"windows 1: \"Settings\" (not a document window) · no document window"}},
      {"a document window whose document has no session",
       {{"Lost", true, 3}},
       {"windows 1: #3 \"Lost\" (active · document \"?\")"}},
      {"document windows by number, whatever the world's order",
       {{"Second", false, 2},
        {"Zeta", false, std::nullopt},
        {"First", true, 1},
        {"Alpha", false, std::nullopt}},
       {"windows 4: #1 \"First\" (active · document \"Untitled\") · #2 \"Second\" (inactive · "
        "document \"Untitled\") · "
        "\"Alpha\" (not a document window) · \"Zeta\" (not a document window)",
        "window #2 keeps nothing open"}},
  };
  for (const auto& c : cases) {
    World world;
    const Entity doc = demo_document(world);
    // The title "Lost" is also the switch for this case: that window gets a null entity as its
    // document, which the report shows as "?". Renaming it in the table alone would give it the
    // demo document.
    for (const auto& w : c.windows)
      spawn_window(world, w.title, w.primary, w.number,
                   std::string_view(w.title) == "Lost" ? Entity{} : doc);
    std::string got;
    // Calls the windows part directly, so the expected text needs no report header. The whole
    // string is compared, which means an additional line fails the case too.
    tessarine::dump::describe_windows(world, got);
    std::string want;
    for (const auto& l : c.want) want += l + "\n";
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST(DumpReport, WindowStatesTabsBackgroundJobsAndAttention) {
  namespace windows = tessarine::windows;
  namespace run_status = tessarine::windows::run_status;
  // The three switches are independent: extras turns on everything tied to window #2, tab_space
  // adds the node that reserves room for the tab bar, and autosave sets the flag for scripted
  // runs.
  struct Case {
    const char* name;
    bool extras;  // activation, tabs, an export and statuses
    bool tab_space;
    bool autosave;
    std::vector<std::string> want;
  };
  // The background line needs a cause: an export in the first two rows, autosaving in the third.
  // The last row has neither and loses the line. Rows three and four do have the tab bar's space,
  // yet no tab line, since its room is reported as part of a tab group's line.
  const Case cases[] = {
      {"a switch under way with a tab group, an export and attention",
       true,
       true,
       false,
       {"windows 3: #1 \"First\" (active · document \"Untitled\") · #2 \"Second\" (inactive · activating · "
        "dimmed · document \"Untitled\") · \"Settings\" (not a document window)",
        "native tabs #1 #2 ? (#2 shown) · room for the tab bar 28 pt",
        "window #2 background · export handing over · document saved · status export running",
        "window #2 keeps nothing open", "attention asked for #2 (Export done · scripted, no bounce)"}},
      {"no tab-bar space gives no room", true, false, false,
       {"windows 3: #1 \"First\" (active · document \"Untitled\") · #2 \"Second\" (inactive · activating · "
        "dimmed · document \"Untitled\") · \"Settings\" (not a document window)",
        "native tabs #1 #2 ? (#2 shown) · room for the tab bar 0 pt",
        "window #2 background · export handing over · document saved · status export running",
        "window #2 keeps nothing open", "attention asked for #2 (Export done · scripted, no bounce)"}},
      {"an autosaving scripted run alone gives the background line", false, true, true,
       {"windows 3: #1 \"First\" (active · document \"Untitled\") · #2 \"Second\" (inactive · document "
        "\"Untitled\") · \"Settings\" (not a document window)",
        "window #2 background · document saved", "window #2 keeps nothing open"}},
      {"nothing running: no tabs, background or attention line", false, true, false,
       {"windows 3: #1 \"First\" (active · document \"Untitled\") · #2 \"Second\" (inactive · document "
        "\"Untitled\") · \"Settings\" (not a document window)",
        "window #2 keeps nothing open"}},
  };
  for (const auto& c : cases) {
    World world;
    const Entity doc = demo_document(world);
    const Entity first = spawn_window(world, "First", true, 1, doc);
    const Entity second = spawn_window(world, "Second", false, 2, doc);
    const Entity settings = spawn_window(world, "Settings", false, std::nullopt);
    // The marker component identifies the node and its height gives the reported room: px(28)
    // reads as "28 pt". Without such a node the tab line says 0 pt.
    if (c.tab_space) {
      ui::Node space;
      space.height = ui::Val::px(28);
      world.spawn(space, tessarine::layout::TabBarSpace{});
    }
    windows::tabs::NativeTabs tabs;
    run_status::Attention attention;
    if (c.extras) {
      windows::Activation activation;
      // The pending window is reported as "activating" and the listed ones as "dimmed"; the second
      // window is both, so its entry carries both words.
      activation.pending_window = second;
      activation.dimmed_windows = {second};
      world.insert_resource(std::move(activation));
      // The group holds the settings window as well. It has no document number, so the tab line
      // prints "?" in its place: "#1 #2 ? (#2 shown)".
      tabs.groups.push_back({{first, second, settings}, second});
      // A hand-over in the export slot is what makes the line say "export handing over". The slot
      // sits on the document entity, while the status below is keyed by the window.
      tessarine::export_::DocumentExport slot;
      slot.hand_over = tessarine::export_::HandOver{"", tessarine::platform::Dialog{nullptr}};
      world.insert(doc, std::move(slot));
      run_status::RunStatuses statuses;
      statuses.statuses.push_back({second, {run_status::AgentState::None, run_status::ExportState::Running}});
      world.insert_resource(std::move(statuses));
      // Attention refers to the window by its number, 2, and not by its entity, unlike the
      // activation, the tab group and the run status above.
      attention.add({2, "Export done", run_status::Bounce::Scripted});
    }
    // An empty tab list and an empty attention list write nothing.
    world.insert_resource(std::move(tabs));
    world.insert_resource(std::move(attention));
    // The resource is inserted just for the autosave case; the other cases run without a Files
    // resource.
    if (c.autosave) {
      tessarine::document::Files files;
      files.autosave_in_scripted_runs = true;
      world.insert_resource(std::move(files));
    }
    std::string got;
    tessarine::dump::describe_windows(world, got);
    std::string want;
    for (const auto& l : c.want) want += l + "\n";
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST(DumpReport, WithoutAPrimaryWindowThereIsNoWindowLine) {
  World world;
  demo_document(world);
  const auto lines = lines_of(dump(world, "x", 1));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "windows 0: no document window");
}

TEST(DumpReport, TheCurrentElementAndTheStatus) {
  World world;
  const Entity doc = demo_document(world);
  auto& studio = world.get_mut<tessarine::state::Studio>(doc)->get();
  // If the title is not found the index stays 0, and the expectation on the "Two columns" line
  // below then fails.
  std::size_t index = 0;
  for (std::size_t i = 0; i < studio->deck.slides.size(); ++i)
    if (studio->deck.slides[i].title() == "Two columns") index = i;
  studio->current = index;
  const auto* slide = studio->current_slide();
  ASSERT_TRUE(slide && !slide->elements.empty());
  // The first element of this slide is its headline. Setting its id as the current element is
  // enough for the report to list it as selected too.
  const std::uint64_t id = slide->elements.front().id;
  studio->element = id;
  // The second argument marks the status as an error, which adds "(error)" to the line. The quotes
  // inside the message come out escaped, so the quoted text still has clear ends.
  studio->set_status("Saved \"deck\"", true);
  const std::string report = dump(world, "x", 1);
  // The studio counts slides from 0 and the report from 1.
  EXPECT_TRUE(has_line(report, "slide " + std::to_string(index + 1) + "/7 \"Two columns\""))
      << report;
  EXPECT_TRUE(has_line(report, "element " + std::to_string(id) +
                                   " Headline \"Two columns\" · selected [" + std::to_string(id) +
                                   "]"))
      << report;
  EXPECT_TRUE(has_line(report, "status \"Saved \\\"deck\\\"\" (error)")) << report;
}

TEST(DumpReport, ASpatialDeckDescribesItsSpace) {
  World world;
  const Entity doc = demo_document(world);
  // Checked before the arrangement is set: a deck without a space must not mention one at all.
  EXPECT_EQ(dump(world, "x", 1).find("flat slides"), std::string::npos);
  auto& studio = world.get_mut<tessarine::state::Studio>(doc)->get();
  // This one deck property turns the flat deck into a spatial one; tsr_deck::space() gives a value
  // from then on.
  studio->props.set(tsr_model::props::Target::deck(), "theme.arrangement",
                    tsr_model::props::PropValue::text("ribbon"));
  const auto space = tsr_deck::space(studio->deck, studio->props);
  ASSERT_TRUE(space);
  const std::string report = dump(world, "x", 1);
  // The expected text comes from the same describe() call on the same props, so the test pins
  // where the line stands and not its wording.
  const std::string dressing = space->dressing.describe(tsr_deck::scene::parts(studio->props));
  EXPECT_NE(report.find("keyboard nothing\n"), std::string::npos);
  // Joining both lines in one search proves that the space's line follows the windows line
  // directly, with nothing between them.
  EXPECT_NE(report.find("windows 0: no document window\n" + dressing + "\n"), std::string::npos)
      << "the space comes before the slide textures: " << report;
}

TEST(DumpReport, GroupsOfTheCurrentSlide) {
  World world;
  const Entity doc = demo_document(world);
  auto& studio = world.get_mut<tessarine::state::Studio>(doc)->get();
  std::size_t index = 0;
  for (std::size_t i = 0; i < studio->deck.slides.size(); ++i)
    if (studio->deck.slides[i].title() == "Builds, with more options") index = i;
  studio->current = index;
  const auto& slide = studio->deck.slides[index];
  // The next lines address the elements by position: the heading, two items and a quote. A change
  // to that demo slide has to stop the test here.
  ASSERT_EQ(slide.elements.size(), 4u);
  const std::uint64_t heading = slide.elements[0].id, first = slide.elements[1].id,
                      second = slide.elements[2].id, quote = slide.elements[3].id;
  auto& props = studio->props;
  // Grouping works on the list of member ids and writes into the props. The list is read again
  // after the first call, because the second one groups the new folder itself with the quote.
  auto ids = slide.group_member_ids(props);
  const auto folder =
      tsr_model::groups::group(props, ids, std::vector<std::uint64_t>{first, second});
  // Two levels are checked: the call must have succeeded, and it must have made a group. Hence the
  // double dereference for the ids below.
  ASSERT_TRUE(folder && *folder);
  ids = slide.group_member_ids(props);
  const auto column =
      tsr_model::groups::group(props, ids, std::vector<std::uint64_t>{**folder, quote});
  ASSERT_TRUE(column && *column);
  const std::uint64_t a = **folder, b = **column;
  using tsr_model::props::PropValue;
  using tsr_model::props::Target;
  // The "layout" property is what turns a plain folder into a container. The five settings go on
  // the outer group b and none on a, so whatever the inner group's line says about being locked or
  // hidden is inherited.
  props.set(Target::element(b), "layout", PropValue::text("column"));
  props.set(Target::element(b), "gap", PropValue::text("12"));
  props.set(Target::element(b), "layer-name", PropValue::text("Steps"));
  props.set(Target::element(b), "locked", PropValue::text("true"));
  props.set(Target::element(b), "visibility", PropValue::text("hidden"));
  (void)heading;

  std::string out;
  // The outer line lists three children although b was made from two members: the container lays
  // out the elements inside the folder, so the folder's two ids stand in its place. The inner line
  // names its parent with "in=" and, having no layer name, is called "Group".
  tessarine::dump::describe_groups(world, studio, out);
  const std::string b_id = std::to_string(b), a_id = std::to_string(a);
  EXPECT_EQ(
      out,
      "groups 2 (a container's box as drawn, with the children it lays out; a folder's bounds):\n"
      "  group " +
          b_id + " \"Steps\" column · not drawn · children [" + std::to_string(first) + ", " +
          std::to_string(second) + ", " + std::to_string(quote) +
          "] · gap=12 locked hidden\n"
          "  group " +
          a_id + " \"Group\" folder · not drawn · members [" + std::to_string(first) + ", " +
          std::to_string(second) + "] · in=" + b_id + " locked hidden\n");

  // The first slide has no groups, and then even the heading is left out.
  studio->current = 0;
  out.clear();
  tessarine::dump::describe_groups(world, studio, out);
  EXPECT_EQ(out, "") << "a slide without groups writes nothing";
}

TEST(DumpReport, TheStackAndTheElementFrameFollowTheConvertedSlide) {
  World world;
  const Entity doc = demo_document(world);
  auto& studio = world.get_mut<tessarine::state::Studio>(doc)->get();
  const auto& slide = studio->deck.slides[0];
  ASSERT_EQ(slide.elements.size(), 2u);
  const std::uint64_t title = slide.elements[0].id, body = slide.elements[1].id;
  // These three properties become the tags at the end of the body's row: z=3, locked and
  // fit=cover. The title has none, so its row ends in a space after the rotation.
  studio->props.set(tsr_model::props::Target::element(body), "z",
                    tsr_model::props::PropValue::number(3));
  studio->props.set(tsr_model::props::Target::element(body), "locked",
                    tsr_model::props::PropValue::text("true"));
  // The picture fit is a crop flag: it follows "locked".
  studio->props.set(tsr_model::props::Target::element(body), "fit",
                    tsr_model::props::PropValue::text("cover"));

  tsr_deck::SlideMap map;
  // The key ties the map to the studio's current slide. The stack is written just while the two
  // match, as the last step of this test shows.
  map.slide = slide.key;
  tsr_deck::ElementMap first;
  first.id = title;
  // The stack shows sizes as drawn: 1600 × 0.5 gives 800, and 120 × 2 gives 240 with the sign of
  // the mirroring scale dropped. The rotation is stored in radians, so 0.1 prints as 5.7°.
  first.frame.position = {960, 200};
  first.frame.size = {1600, 120};
  first.frame.scale = {0.5f, -2};
  first.frame.rotation = 0.1f;
  tsr_deck::ElementMap second;
  second.id = body;
  // Coordinates print without decimals, and the half here comes out as 960, not 961.
  second.frame.position = {960.5f, 600};
  second.frame.size = {1200, 300};
  // The order in the map is the drawing order, back to front, and the rows keep it.
  map.elements = {first, second};
  tessarine::engine::Engine engine;
  // Only the map matters for this report; the converted slide beside it can stay empty.
  engine.current_slide = std::pair{deck_model::Slide{}, map};
  world.insert_resource(std::move(engine));

  std::string report = dump(world, "x", 1);
  EXPECT_NE(report.find("element none\nstack 2 (back to front; centre, size as drawn):\n"
                        "  " +
                        std::to_string(title) +
                        " \"Tessarine, drawn by tsr_ecs\" centre 960,200 size 800x240 "
                        "rotation 5.7° \n"
                        "  " +
                        std::to_string(body) +
                        " \"One process, one renderer: b…\" centre 960,600 size 1200x300 "
                        "rotation 0.0° z=3 locked fit=cover\n"),
            std::string::npos)
      << report;

  studio->element = title;
  report = dump(world, "x", 1);
  // Unlike the stack row, this line keeps size and scale apart: the unscaled 1600x120, then both
  // factors with their signs.
  EXPECT_NE(
      report.find("element frame centre 960,200 size 1600x120 scale 0.50x-2.00 rotation 5.7°\n"),
      std::string::npos)
      << report;
  EXPECT_NE(report.find(" rotation 5.7° selected\n"), std::string::npos)
      << "the selected row is tagged";

  // The issues: the engine's warnings, numbered by slide from 1.
  tsr_deck::Warning warning;
  warning.message = "Picture \"a.png\" not found";
  // Positions count from 0, so 2 is reported as slide 3.
  warning.slide_position = 2;
  warning.slide = studio->deck.slides[2].key;
  // The engine was moved into the world above, so the change has to go through the resource; the
  // local variable no longer holds it.
  world.get_resource<tessarine::engine::Engine>()->deck_issues = {warning};
  report = dump(world, "x", 1);
  EXPECT_NE(report.find("\nissues 1\n  - slide 3: Picture \"a.png\" not found\n"),
            std::string::npos)
      << report;

  // A map of another slide is not the current slide's.
  studio->current = 1;
  report = dump(world, "x", 1);
  EXPECT_EQ(report.find("stack "), std::string::npos) << report;
}

TEST(DumpReport, ChartAndShapeElementsAddTheirLines) {
  using tsr_blocks::Block;
  using tsr_blocks::BlockKind;
  // Builds a paragraph whose whole text is the placeholder character, with one embed attached.
  // That character is what the element line shows as its text. Multiplying the id by 100 keeps the
  // embed ids, 100 and 200, apart from the block ids 1 and 2.
  auto with_embed = [](std::uint64_t id, tsr_blocks::EmbedKind embed) {
    Block b(id, BlockKind::Paragraph, std::string(tsr_blocks::kPlaceholder));
    b.embeds.push_back(tsr_blocks::Embed{id * 100, 0, std::move(embed)});
    return b;
  };
  auto editor = tsr_blocks::Editor::create(
      std::vector<Block>{with_embed(1, tsr_blocks::EmbedKind::Chart{}),
                         with_embed(2, tsr_blocks::EmbedKind::Shape{"circle"})});
  auto studio = tessarine::state::Studio::create(tsr_model::props::Props{});
  ASSERT_TRUE(studio);
  // As in demo_document(), the studio must read the editor before it is moved into the world.
  studio->rederive(editor);
  World world;
  const Entity doc = world.spawn(tsr_document_session::document::EditorDocument{std::move(editor)});
  world.insert(doc, std::move(*studio));
  ASSERT_TRUE(tsr_document_session::document::activate_document(world, doc));
  auto& s = world.get_mut<tessarine::state::Studio>(doc)->get();
  // No divider separates the two blocks, so both elements land on one slide and can be selected in
  // turn below.
  ASSERT_EQ(s->deck.slides.size(), 1u);
  ASSERT_EQ(s->deck.slides[0].elements.size(), 2u);

  // The derived elements carry the ids of their blocks, so 1 is the chart and 2 the shape.
  s->element = 1;
  std::string report = dump(world, "x", 1);
  // The chart's line must follow the element line directly. An empty chart still reports a kind,
  // bar, and one build part, with empty lists for its series and categories.
  EXPECT_NE(report.find("\nelement 1 Chart \"\uFFFC\" · selected [1]\n"
                        "chart bar · series [] · categories [] · build parts 1\n"),
            std::string::npos)
      << report;
  s->element = 2;
  report = dump(world, "x", 1);
  EXPECT_NE(report.find("\nelement 2 Shape \"\uFFFC\" · selected [2]\nshape circle\n"),
            std::string::npos)
      << report;
}

TEST(DumpReport, KeyboardFocusOnAField) {
  World world;
  demo_document(world);
  // Cursor and anchor on the same offset mean a plain caret; as soon as they differ, the report
  // shows a selection instead.
  ui::EditableText field;
  field.text = "Hello world";
  field.cursor = 5;
  field.anchor = 5;
  const Entity e = world.spawn(field, tsr_design::form::Bound{"sl.title"});
  world.insert_resource(ui::InputFocus{e});
  EXPECT_TRUE(has_line(dump(world, "x", 1), "keyboard a text field (sl.title) · caret 5"));
  // "Hello world" is 11 characters long, so offsets 5 to 11 cover " world". The anchor is now
  // behind the cursor, and the range still starts at the lower offset.
  world.get_mut<ui::EditableText>(e)->get().anchor = 11;
  EXPECT_TRUE(has_line(dump(world, "x", 1),
                       "keyboard a text field (sl.title) · selection 5..11 \" world\""));
}

TEST(DumpReport, KeyboardWithoutAFocusedField) {
  struct Case {
    bool text_view;
    bool editor;
    bool stage;
    const char* want;
  };
  // Each row drops the strongest claim of the row before: the stage's text editor wins over the
  // editor, the editor over the stage, and with none of them nothing has the keyboard.
  for (const Case c : {Case{true, true, true, "keyboard the stage text editor"},
                       Case{false, true, true, "keyboard the editor"},
                       Case{false, false, true, "keyboard the stage"},
                       Case{false, false, false, "keyboard nothing"}}) {
    World world;
    const Entity doc = demo_document(world);
    world.get_mut<tessarine::state::Studio>(doc)->get()->editor_focus = c.editor;
    tessarine::stage::Stage stage;
    stage.focused = c.stage;
    // A bare entity is enough here, because the report asks whether there is a text view and not
    // what it contains.
    if (c.text_view) stage.text_view = world.spawn();
    world.insert_resource(std::move(stage));
    const std::string report = dump(world, "x", 1);
    EXPECT_TRUE(has_line(report, c.want)) << c.want << "\n" << line_starting(report, "keyboard ");
  }
}

TEST(DumpReport, TabOrderNamesEachStop) {
  World world;
  demo_document(world);
  const Entity scope = world.spawn(tsr_design::tab::TabScope{});
  const Entity title = world.spawn(ui::EditableText{}, tsr_design::form::Bound{"sl.title"});
  const Entity plain = world.spawn(ui::EditableText{});
  ui::EditableText read_only;
  // A read-only field shows text but is no tab stop, so sl.notes must be missing from the list
  // below.
  read_only.mode = ui::EditMode::ReadOnly;
  const Entity shown = world.spawn(read_only, tsr_design::form::Bound{"sl.notes"});
  const Entity opacity = world.spawn(ui::EditableText{}, tsr_design::form::Bound{"el.opacity"});
  // The fields become children of the scope in this order, and the expected stops follow it.
  for (const Entity e : {title, plain, shown, opacity}) world.set_parent(e, scope);
  EXPECT_EQ(line_starting(dump(world, "x", 1), "tab order"), "(no line starts with tab order)")
      << "no order without focus";
  // Focus on one field of the scope is enough to list all its stops. The focused field itself has
  // no form key and is listed as "unnamed".
  world.insert_resource(ui::InputFocus{plain});
  EXPECT_TRUE(has_line(dump(world, "x", 1), "tab order [sl.title, unnamed, el.opacity]"))
      << dump(world, "x", 1);

  // A focused field outside any form or scope has no order.
  world.insert_resource(ui::InputFocus{world.spawn(ui::EditableText{})});
  EXPECT_EQ(line_starting(dump(world, "x", 1), "tab order"), "(no line starts with tab order)");
}

TEST(DumpReport, BuildsTimelineFollowsThePlayback) {
  namespace preview = tessarine::preview;
  // The timeline needs a playback with builds enabled, otherwise it is hidden. With both, the
  // steps decide between "shown" and the note that the slide has no builds.
  struct Case {
    bool playback;
    bool builds;
    bool steps;
    const char* want;
  };
  for (const Case c : {Case{false, true, true, "hidden"}, Case{true, false, true, "hidden"},
                       Case{true, true, true, "shown"},
                       Case{true, true, false, "on (no builds on this slide)"}}) {
    World world;
    demo_document(world);
    world.insert_resource(tessarine::layout::Chrome{});
    if (c.playback) {
      auto playback = preview::Playback::fresh();
      playback.builds_enabled = c.builds;
      // A default step is enough, since the line depends on whether there are steps and not on
      // what they do.
      if (c.steps) playback.steps.emplace_back();
      world.insert_resource(std::move(playback));
    }
    const std::string line = line_starting(dump(world, "x", 1), "panes ");
    const std::string want = std::string(" \u00b7 builds timeline ") + c.want;
    // Compares the end of the line, where the timeline's state stands. The length is checked
    // first, because the subtraction is unsigned and would wrap around on a shorter line.
    EXPECT_TRUE(line.size() >= want.size() && line.compare(line.size() - want.size(), want.size(), want) == 0)
        << line << " / " << c.want;
  }
}

TEST(DumpReport, FormValuesAreSortedWithoutDuplicates) {
  World world;
  demo_document(world);
  namespace spec = tsr_design::form::spec;
  // Builds one form: the root carries the values by key, and each field is a child that carries
  // just its key. The dump has to bring the two together to print a value.
  auto form = [&](std::vector<std::pair<const char*, spec::Shown>> fields) {
    spec::InstanceValues values;
    for (auto& [key, shown] : fields) values.values.set(key, shown);
    const Entity root = world.spawn(values);
    for (auto& [key, shown] : fields)
      world.set_parent(world.spawn(tsr_design::form::Bound{key}), root);
  };
  form({{"sl.title", spec::Shown::own(spec::Value::Text("Intro"))},
        {"el.opacity", spec::Shown::of_inherited(spec::Value::Text("1"))}});
  // The second form repeats sl.title with the same value. Together the forms have three fields but
  // two distinct keys, hence the 2 in the heading. The keys come out sorted, and an inherited
  // value is marked inside its quotes.
  form({{"sl.title", spec::Shown::own(spec::Value::Text("Intro"))}});
  const std::string report = dump(world, "x", 1);
  EXPECT_NE(
      report.find("\n## form values (2)\nel.opacity = \"1 (inherited)\"\nsl.title = \"Intro\"\n"),
      std::string::npos)
      << report;
}

TEST(DumpReport, OpenMenuRows) {
  using tsr_design::popover::MenuItem;
  MenuItem cut;
  cut.label = "Cut";
  cut.shortcut = "Ctrl+X";
  MenuItem more;
  more.label = "More";
  MenuItem ticked;
  ticked.label = "Snap";
  ticked.checked = true;
  ticked.disabled = true;
  // The item is copied into the list, so its label and both flags have to be set before this line.
  more.children = {ticked};
  MenuItem separator;
  // A label of a single dash stands for a separator and is drawn as three.
  separator.label = "-";
  std::string out;
  // The 0 is the nesting depth: top rows start at the margin and each level below is indented by
  // two spaces. Labels, shortcuts and marks are kept apart by two spaces, and a submenu's rows
  // follow their parent.
  tessarine::dump::open_menu::rows({cut, separator, more}, 0, out);
  EXPECT_EQ(out, "Cut  Ctrl+X\n---\nMore  ▸\n  Snap  [x]  disabled\n");
}

}  // namespace
