// The dispatcher's document edits: inserting blocks, block kinds, table and
// chart grids, clearing overrides, preset names, slides and elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell_app.hpp"
#include "tessarine/actions.hpp"
#include "tessarine/actions/edit.hpp"
#include "tessarine/actions/menus.hpp"
#include "tessarine/menu.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/tokens.hpp"
#include "window/input.hpp"
#include "tessarine/preview/playback.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_document_session/edit_selection.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/anim/emphasis.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/groups.hpp"

namespace {

using shell_test::ShellApp;
using tessarine::actions::Command;
using tsr_app_commands::command::GridEdit;
using tsr_app_commands::command::InsertKind;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::EmbedKind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using Kind = Command::Kind;

// The shell app with its deck derived from the document's blocks.
struct Derived : ShellApp {
  // Several tests read the current slide right after construction, so the deck has to be derived
  // before the first command.
  Derived() { studio().rederive(editor()); }
  // Clears the status first, so that an empty status afterwards means this command reported
  // nothing, not that an old text happened to match. The command is written as a message and
  // handled in the step that follows.
  void send(Command c) {
    studio().session().status.clear();
    world().write_message(c);
    step();
  }
  const std::string& status() { return studio().session().status; }
  // The block at the caret as the current element.
  void select_caret_block() { studio().session().element = editor().blocks()[editor().cursor().block].id; }
  // Needs the caret to be in a block whose first embed is a table or a chart; both keep their
  // cells as rows.
  const tsr_blocks::table::Rows& rows_at_caret() {
    return *editor().blocks()[editor().cursor().block].embeds.front().kind.rows();
  }
};

// Calls resize_grid directly on an editor, without the dispatcher, and compares the status text,
// its error flag and the resulting cells.
TEST(DispatchEdit, GridsGrowAndShrinkWithTheirWords) {
  using Rows = tsr_blocks::table::Rows;
  struct Case {
    const char* name;
    bool chart;
    Rows rows;
    GridEdit edit;
    // Tells "no position given" apart from position 0: without it a column is added at the end,
    // with it at the front.
    bool has_position;
    std::size_t position;
    std::string status;
    bool error;
    Rows want;
  };
  const Rows three = {{"A", "B", "C"}, {"1", "2", "3"}};
  const Rows bar = tsr_model::catalog::sample_chart("bar");
  // The expected "Series 3" below depends on the sample having two series, so a changed sample
  // fails here with a clear reason.
  ASSERT_EQ(bar.front().size(), 3u) << "a category column and two series";
  Rows bar_grown = bar;
  // The first row holds the series names, so it gets the new name; the other rows get an empty
  // cell.
  for (std::size_t r = 0; r < bar_grown.size(); ++r) bar_grown[r].push_back(r == 0 ? "Series 3" : "");
  Rows bar_row = bar;
  // The header row is part of the size, so the size equals the number of the new category: a
  // header and three categories make 4, hence "Item 4".
  bar_row.push_back({"Item " + std::to_string(bar.size()), "", ""});
  // A new column is named by the new column count wherever it goes, so "Column 4" also appears at
  // position 0. Position 99 is treated as the end. A chart's first row and first column are labels
  // and do not count towards its last category or series. Refusals set the error flag and leave
  // the cells as they were.
  const Case cases[] = {
      {"table add column", false, three, GridEdit::AddColumn, false, 0, "Added a column", false,
       {{"A", "B", "C", "Column 4"}, {"1", "2", "3", ""}}},
      {"table add column at 0", false, three, GridEdit::AddColumn, true, 0, "Added a column", false,
       {{"Column 4", "A", "B", "C"}, {"", "1", "2", "3"}}},
      {"chart add series", true, bar, GridEdit::AddColumn, false, 0, "Added a series", false, bar_grown},
      {"chart add category", true, bar, GridEdit::AddRow, false, 0, "Added a category", false, bar_row},
      {"table add row past the end", false, three, GridEdit::AddRow, true, 99, "Added a row", false,
       {{"A", "B", "C"}, {"1", "2", "3"}, {"", "", ""}}},
      {"table remove second-to-last column", false, {{"A", "B"}, {"1", "2"}}, GridEdit::RemoveColumn, false, 0,
       "Removed a column", false, {{"A"}, {"1"}}},
      {"table keeps one column", false, {{"A"}, {"1"}}, GridEdit::RemoveColumn, false, 0,
       "A table keeps one column", true, {{"A"}, {"1"}}},
      {"chart keeps one series", true, {{"", "S"}, {"x", "1"}, {"y", "2"}}, GridEdit::RemoveColumn, false, 0,
       "A chart keeps one series", true, {{"", "S"}, {"x", "1"}, {"y", "2"}}},
      {"table keeps one row", false, {{"A", "B"}}, GridEdit::RemoveRow, false, 0, "A table keeps one row", true,
       {{"A", "B"}}},
      {"chart keeps one category", true, {{"", "S"}, {"x", "1"}}, GridEdit::RemoveRow, false, 0,
       "A chart keeps one category", true, {{"", "S"}, {"x", "1"}}},
      {"ragged rows are padded", false, {{"A", "B"}, {"1"}}, GridEdit::RemoveRow, false, 0, "Removed a row", false,
       {{"A", "B"}}},
  };
  for (const auto& c : cases) {
    tsr_blocks::Editor editor = tsr_blocks::Editor::demo(1);
    // The block's text is the placeholder character that marks where the embed sits.
    Block block(0, BlockKind::Table, std::string(tsr_blocks::kPlaceholder));
    tsr_blocks::Embed embed;
    embed.kind = c.chart ? EmbedKind(EmbedKind::Chart{c.rows}) : EmbedKind(EmbedKind::Table{c.rows, {}});
    block.embeds.push_back(embed);
    editor.insert_block(1, block);
    // The id is read back from the inserted block and not from the local embed, so it is the one
    // the editor knows.
    const std::uint64_t id = editor.blocks()[1].embeds.front().id;
    const auto status = tessarine::actions::resize_grid(editor, 1, id, c.edit, c.has_position, c.position);
    // Stops here when no status comes back, since the next lines dereference it.
    ASSERT_TRUE(status) << c.name;
    EXPECT_EQ(status->text, c.status) << c.name;
    EXPECT_EQ(status->error, c.error) << c.name;
    EXPECT_EQ(*editor.blocks()[1].embeds.front().kind.rows(), c.want) << c.name;
  }
}

TEST(DispatchEdit, InsertedTableGrowsByTheGridCommandAsOneUndoStep) {
  Derived a;
  const std::size_t before = a.editor().blocks().size();
  a.send(Command::Insert(InsertKind::Table));
  EXPECT_EQ(a.status(), "Inserted Table");
  ASSERT_EQ(a.editor().blocks().size(), before + 1);
  EXPECT_TRUE(a.studio().session().editor_focus);
  // The grid command works on the current element, so the inserted block has to be selected first.
  a.select_caret_block();
  a.send(Command::Grid(GridEdit::AddColumn));
  EXPECT_EQ(a.status(), "Added a column");
  // An inserted table starts with two columns, so the added one is named "Column 3".
  EXPECT_EQ(a.rows_at_caret().front().back(), "Column 3");
  a.send(Command(Kind::Undo));
  EXPECT_EQ(a.rows_at_caret().front().size(), 2u) << "the column goes in one step";
  a.send(Command(Kind::Undo));
  EXPECT_EQ(a.editor().blocks().size(), before) << "the insertion is one step too";
}

// Sends one insertion per fresh app and checks the block, the caret and the status together,
// because the new block is found through the caret.
TEST(DispatchEdit, InsertsBuildTheirBlocks) {
  struct Case {
    InsertKind kind;
    std::string status;
    BlockKind block;
    std::string text;  // for text blocks
    std::string media;  // the media target, for media blocks
  };
  const std::string embed(tsr_blocks::kPlaceholder);
  // Text kinds come with sample text; the others are paragraphs holding just the placeholder, with
  // the content in the embed. The status uses the kind's display name, such as "Bulleted list".
  const Case cases[] = {
      {InsertKind::Heading, "Inserted Heading", BlockKind::heading(2), "Heading", ""},
      {InsertKind::Paragraph, "Inserted Paragraph", BlockKind::Paragraph, "Text", ""},
      {InsertKind::List, "Inserted Bulleted list", BlockKind::ListItem, "Item", ""},
      {InsertKind::Quote, "Inserted Quote", BlockKind::Quote, "Quote", ""},
      {InsertKind::Code, "Inserted Code", BlockKind::Code, "code", ""},
      {InsertKind::Webpage, "Inserted Web page", BlockKind::Paragraph, embed, "https://example.com/"},
      {InsertKind::Screen, "Inserted Screen", BlockKind::Paragraph, embed, "1"},
      {InsertKind::Webcam, "Inserted Webcam", BlockKind::Paragraph, embed, ""},
      {*InsertKind::shape("rectangle"), "Inserted Rectangle", BlockKind::Paragraph, embed, ""},
  };
  for (const auto& c : cases) {
    Derived a;
    a.send(Command::Insert(c.kind));
    EXPECT_EQ(a.status(), c.status) << c.status;
    const Block& block = a.editor().blocks()[a.editor().cursor().block];
    EXPECT_EQ(block.kind, c.block) << c.status;
    EXPECT_EQ(block.text, c.text) << c.status;
    // The caret goes to the end of sample text, so offset 7 after "Heading", ready for typing, but
    // stays at 0 before an embed.
    EXPECT_EQ(a.editor().cursor().offset, block.embeds.empty() ? block.text.size() : 0u) << c.status;
    // Yields null for text blocks and for embeds that are not media, and then no target is
    // compared.
    if (const auto* media =
            block.embeds.empty() ? nullptr : std::get_if<EmbedKind::Media>(&block.embeds[0].kind.value)) {
      EXPECT_EQ(media->target, c.media) << c.status;
    }
  }
  Derived a;
  const std::size_t before = a.editor().blocks().size();
  a.send(Command::Insert(InsertKind::Image));
  EXPECT_EQ(a.editor().blocks().size(), before) << "pictures come through the file handling";
}

TEST(DispatchEdit, AChartOtherThanBarsKeepsItsKindLinkedToTheInsertion) {
  Derived a;
  // Property changes are recorded for Undo just while this history is on; without it the chart's
  // type could not be reverted with the block.
  a.studio().session().props.set_history_enabled(true);
  a.send(Command::Insert(*InsertKind::chart("line")));
  EXPECT_EQ(a.status(), "Inserted Chart");
  const std::uint64_t id = a.editor().blocks()[a.editor().cursor().block].id;
  // The chart's kind is not part of the block. It is a property of the element that has the
  // block's id, so the insertion touches both the text and the properties.
  EXPECT_EQ(a.studio().session().props.get(Target::element(id), "type"), PropValue::text("line"));
  a.send(Command(Kind::Undo));
  EXPECT_FALSE(a.studio().session().props.get(Target::element(id), "type")) << "one Undo reverts both";
  EXPECT_EQ(a.status(), "");

  Derived b;
  b.send(Command::Insert(*InsertKind::chart("bar")));
  const std::uint64_t bar = b.editor().blocks()[b.editor().cursor().block].id;
  // Bars are what a chart without a type property shows, so nothing is stored for them.
  EXPECT_FALSE(b.studio().session().props.get(Target::element(bar), "type"));
}

TEST(DispatchEdit, BlockKindsApplyToTheSelection) {
  const std::pair<Kind, BlockKind> cases[] = {
      {Kind::H1, BlockKind::heading(1)}, {Kind::H6, BlockKind::heading(6)},
      {Kind::Text, BlockKind::Paragraph}, {Kind::List, BlockKind::ListItem},
      {Kind::Quote, BlockKind::Quote},   {Kind::Code, BlockKind::Code},
  };
  for (const auto& [k, want] : cases) {
    Derived a;
    a.send(Command::Insert(InsertKind::Paragraph));
    // Remembers the inserted block, so the check looks at that block and not at wherever the caret
    // is afterwards.
    const std::size_t at = a.editor().cursor().block;
    a.send(Command(k));
    EXPECT_EQ(a.editor().blocks()[at].kind, want) << tsr_app_commands::command::name(k);
  }
}

TEST(DispatchEdit, ClearOverridesKeepsNotesGroupsAndAnimation) {
  Derived a;
  auto& session = a.studio().session();
  const std::uint64_t slide = session.current_slide()->key;
  const Target target = Target::slide(slide);
  // Of these six keys just "color" and "transition" are overrides to be cleared; notes, the group,
  // the animation and the build order are content that has to survive.
  for (const char* key : {"notes", "group", "color", "animate-in.kind", "build-order", "transition"}) {
    ASSERT_TRUE(session.props.set(target, key, PropValue::text("x"))) << key;
  }
  ASSERT_TRUE(tsr_model::effects::add(session.props, tsr_model::props::Owner::slide(slide), "glow"));
  // Makes the slide the target of the command, in place of an element.
  session.inspector_slide = true;
  a.send(Command(Kind::ClearOverrides));
  EXPECT_EQ(a.status(), "Cleared 3 overrides") << "two keys and one effect entry";
  for (const char* kept : {"notes", "group", "animate-in.kind", "build-order"}) {
    EXPECT_TRUE(session.props.get(target, kept)) << kept;
  }
  EXPECT_FALSE(session.props.get(target, "color"));
  EXPECT_TRUE(tsr_model::effects::stack(session.props, tsr_model::props::Owner::slide(slide)).empty());
  a.send(Command(Kind::ClearOverrides));
  // The four kept keys are still set, but they do not count as overrides, so a second run finds
  // nothing.
  EXPECT_EQ(a.status(), "No overrides to clear");
  a.send(Command::ClearPaneOverrides(tsr_document_session::Pane::Element));
  EXPECT_EQ(a.status(), "") << "no element: no target, no status";
}

TEST(DispatchEdit, UniquePresetNames) {
  tsr_model::props::Props props;
  // A name made of blanks falls back to the default.
  EXPECT_EQ(tessarine::actions::unique_preset_name(props, "   "), "Preset");
  const tsr_model::effects::Values glow = {{"type", PropValue::text("glow")}};
  ASSERT_TRUE(tsr_model::effects::save_preset(props, "Blur", {glow}));
  ASSERT_TRUE(tsr_model::effects::save_preset(props, "Blur 2", {glow}));
  // Both "Blur" and "Blur 2" are taken, so the first free number is 3.
  EXPECT_EQ(tessarine::actions::unique_preset_name(props, "Blur"), "Blur 3");
  EXPECT_EQ(tessarine::actions::unique_preset_name(props, "blur"), "blur") << "names compare exactly";
}

TEST(DispatchEdit, SkipAndMoveSlides) {
  Derived a;
  a.send(Command::Insert(InsertKind::Heading));
  a.send(Command(Kind::NewSlide));
  // The deck is built from the blocks, so it is derived again before its slides are counted.
  a.studio().rederive(a.editor());
  ASSERT_EQ(a.studio().session().deck.slides.size(), 2u);
  // The command takes an index from 0 while the status counts from 1. Sending it twice toggles the
  // skip on and off.
  a.send(Command::SkipSlide(1));
  EXPECT_EQ(a.status(), "Slide 2 is skipped when presenting");
  a.send(Command::SkipSlide(1));
  EXPECT_EQ(a.status(), "Slide 2 is presented again");
  a.send(Command::SkipSlide(7));
  EXPECT_EQ(a.status(), "") << "out of range";
  // Slides are followed by their key, since their index is what the move changes.
  const std::uint64_t second = a.studio().session().deck.slides[1].key;
  a.send(Command::MoveSlide(1, 0));
  EXPECT_EQ(a.status(), "Moved slide 2 to 1");
  EXPECT_EQ(a.studio().session().deck.slides[0].key, second);
}

// Stepping passes over the slides the navigator does not list: hidden
// skipped slides and slides a search does not find. With no listed slide
// that way the current one stays.
TEST(DispatchEdit, SlideSteppingFollowsTheNavigatorsFilter) {
  Derived a;
  a.world().insert_resource(tessarine::preview::Playback::fresh());
  for (int i = 0; i < 3; ++i) a.send(Command(Kind::NewSlide));
  a.studio().rederive(a.editor());
  ASSERT_EQ(a.studio().session().deck.slides.size(), 4u);
  // The search looks in the notes here, and the second slide is also set to be skipped, so a slide
  // can be left out for either reason.
  const char* notes[] = {"Apple pie", "apple crumble", "apple tart", "pear"};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto slide = Target::slide(a.studio().session().deck.slides[i].key);
    (void)a.studio().session().set_prop(slide, "notes", PropValue::text(notes[i]));
  }
  (void)a.studio().session().set_prop(Target::slide(a.studio().session().deck.slides[1].key), "skip",
                                      PropValue::boolean(true));
  struct Case {
    const char* search;
    bool hide_skipped;
    std::size_t from;
    Kind kind;
    std::size_t want;
  };
  // " APPLE " with skipped slides hidden goes from 0 to 2: case and outer blanks are ignored, and
  // slide 1 matches but is hidden. "apple" from 2 stays, because the slide after it has just
  // "pear". "pie" from 3 goes back past two slides to 0.
  const Case cases[] = {
      {"", false, 0, Kind::NextSlide, 1},       {"", true, 0, Kind::NextSlide, 2},
      {"", true, 2, Kind::PrevSlide, 0},        {" APPLE ", true, 0, Kind::NextSlide, 2},
      {"apple", false, 0, Kind::NextSlide, 1},  {"apple", false, 2, Kind::NextSlide, 2},
      {"pear", false, 3, Kind::PrevSlide, 3},   {"pie", false, 3, Kind::PrevSlide, 0},
      {"", false, 3, Kind::NextSlide, 3},
  };
  // All rows share one app, so the search, the filter and the starting slide are set anew for
  // each.
  for (const auto& c : cases) {
    a.chrome().navigator_search = c.search;
    a.chrome().hide_skipped = c.hide_skipped;
    ASSERT_TRUE(a.studio().select_slide(a.editor(), c.from));
    a.send(Command(c.kind));
    EXPECT_EQ(a.studio()->current, c.want)
        << "search \"" << c.search << "\", hide skipped " << c.hide_skipped << ", from " << c.from;
  }
  // The Project Settings preview steps through every slide, filter or not;
  // on a tab without the preview the navigator's filter holds again.
  a.chrome().navigator_search.clear();
  // Hiding the skipped slide makes the two behaviours visible: a step from 0 reaches 1 when every
  // slide counts and 2 when the filter holds.
  a.chrome().hide_skipped = true;
  a.chrome().project_settings = true;
  a.chrome().project_tab = tsr_inspector_ui::project_tab::Tab::Theme;
  ASSERT_TRUE(a.studio().select_slide(a.editor(), 0));
  a.send(Command(Kind::NextSlide));
  EXPECT_EQ(a.studio()->current, 1u);
  a.chrome().project_tab = tsr_inspector_ui::project_tab::Tab::Presets;
  ASSERT_TRUE(a.studio().select_slide(a.editor(), 0));
  a.send(Command(Kind::NextSlide));
  EXPECT_EQ(a.studio()->current, 2u);
}

TEST(DispatchEdit, ProjectSettingsOpensFromEveryWayAndCoversContentEdits) {
  Derived a;
  // Every way to it is enabled: the menus, the palette and the toolbar.
  std::vector<std::pair<std::string, bool>> disabled;
  tessarine::menu::MenuState menu;
  disabled.emplace_back("menu item", !menu.item("Project Settings…", Kind::ProjectSettings).enabled);
  // Collects each place that offers the command together with its disabled flag, so that all of
  // them are judged in one loop below.
  for (const auto& group : tessarine::actions::menus::palette_groups(&a.studio(), a.chrome(), false))
    for (const auto& choice : group.choices)
      if (choice.action == tsr_design::action::Action::from(Command(Kind::ProjectSettings)))
        disabled.emplace_back("palette " + group.title, choice.disabled);
  for (const auto& [e, b] : a.world().query<ecs::Entity, const tessarine::layout::Btn>())
    if (b.kind == tessarine::layout::BtnKind::ProjectSettings) {
      // The component may be missing, which means the button is enabled.
      const auto* off = a.world().get<tsr_design::tokens::Disabled>(e);
      disabled.emplace_back("toolbar button", off && off->value);
    }
  // Without this count a place that vanished would go unnoticed, because the loop would just check
  // fewer entries.
  ASSERT_EQ(disabled.size(), 4u) << "the menu item, two palette rows and the toolbar button";
  for (const auto& [where, off] : disabled) EXPECT_FALSE(off) << where;

  // Ctrl+3 opens the sheet; while it is open content edits are covered and
  // the view commands pass.
  for (const auto& [code, state] : std::vector<std::pair<window::KeyCode, window::ButtonState>>{
           {window::KeyCode::ControlLeft, window::ButtonState::Pressed},
           {window::KeyCode::Digit3, window::ButtonState::Pressed},
           {window::KeyCode::Digit3, window::ButtonState::Released},
           {window::KeyCode::ControlLeft, window::ButtonState::Released}}) {
    window::KeyboardInput e;
    e.key_code = code;
    e.state = state;
    // Key input names the window it was typed in; here it is the app's primary window.
    e.window = a.primary;
    a.world().write_message(e);
  }
  // The keys first have to be turned into a command, which then has to be handled; two steps leave
  // room for both.
  a.step();
  a.step();
  ASSERT_TRUE(a.chrome().project_settings);
  EXPECT_TRUE(a.chrome().covers(Command(Kind::Bold)));
  EXPECT_FALSE(a.chrome().covers(Command(Kind::ZoomIn)));
  const std::size_t before = a.editor().blocks().size();
  a.send(Command(Kind::NewSlide));
  // The block count shows that the covered command was dropped and not merely silent.
  EXPECT_EQ(a.editor().blocks().size(), before) << "New Slide waits for the sheet";
  // The command again is Apply.
  a.send(Command(Kind::ProjectSettings));
  EXPECT_FALSE(a.chrome().project_settings);
  a.send(Command(Kind::NewSlide));
  // A new slide adds two blocks. The count also shows that the earlier, covered New Slide was not
  // kept and run after closing.
  EXPECT_EQ(a.editor().blocks().size(), before + 2);
}

TEST(DispatchEdit, EffectStackCommandsAndPresets) {
  using tsr_app_commands::command::EffectOperation;
  using tsr_app_commands::command::EffectScope;
  using tsr_app_commands::command::EffectTarget;
  namespace effects = tsr_model::effects;
  Derived a;
  auto& session = a.studio().session();
  const auto owner = tsr_model::props::Owner::slide(session.current_slide()->key);
  const auto glow = effects::add(session.props, owner, "glow");
  ASSERT_TRUE(glow);
  // Names the current slide without fixing which one it is; the lookup happens when the command is
  // handled.
  const auto slide = EffectTarget::current(EffectScope::Slide);
  session.inspector_slide = true;

  // The copy gets an entry of its own, so the original can later be removed by its id while the
  // copy stays.
  a.send(Command::Effect(slide, EffectOperation::Duplicate, *glow));
  EXPECT_TRUE(a.status().starts_with("Duplicated ")) << a.status();
  EXPECT_EQ(effects::stack(session.props, owner).size(), 2u);

  a.send(Command::SaveEffectStack(slide));
  EXPECT_TRUE(a.status().starts_with("Saved the stack as the preset \u201C")) << a.status();
  ASSERT_EQ(effects::presets(session.props).size(), 1u);
  a.send(Command::SaveEffectStack(slide));
  // Held as a copy, so the deleted preset's id and name can still be used in the checks below.
  const auto presets = effects::presets(session.props);
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[1].name, presets[0].name + " 2") << "a second save takes the next free name";

  a.send(Command::Effect(slide, EffectOperation::Remove, *glow));
  EXPECT_TRUE(a.status().starts_with("Removed ")) << a.status();
  // Two entries less the original leave the duplicate.
  EXPECT_EQ(effects::stack(session.props, owner).size(), 1u);

  a.send(Command::DeletePreset(presets[0].id));
  EXPECT_EQ(a.status(), "Deleted preset \u201C" + presets[0].name + "\u201D");
  // Deleting by an id that no longer exists is ignored without a message.
  a.send(Command::DeletePreset(presets[0].id));
  EXPECT_EQ(a.status(), "") << "a preset already gone";
}

// A built-in shadow or blur lives in plain properties of the element. Duplicating it or saving it
// as a preset has to translate those into the value names of an ordinary effect.
TEST(DispatchEdit, BuiltInShadowAndBlurDuplicateAndSaveAsOrdinaryEffects) {
  using tsr_app_commands::command::EffectOperation;
  using tsr_app_commands::command::EffectTarget;
  namespace effects = tsr_model::effects;
  using Values = effects::Values;
  struct Case {
    const char* choice;
    // The fixed id under which the built-in appears in the effect stack.
    std::uint64_t entry;
    // The built-in's own properties on the element, and the values an
    // ordinary effect made from it carries.
    std::vector<std::pair<const char*, PropValue>> own;
    Values copied;
  };
  // The shadow's color comes back in lower case, and its offsets as offsetX and offsetY. The
  // opacity of 0.5 is not among the properties set here, yet the copy must carry it. The blur's
  // radius property becomes "sigma".
  const Case cases[] = {
      {"shadow",
       effects::kShadow,
       {{"shadow.color", PropValue::text("#FF8000")},
        {"shadow.x", PropValue::number(2)},
        {"shadow.y", PropValue::number(3)},
        {"shadow.blur", PropValue::number(10)},
        {"shadow.spread", PropValue::number(4)}},
       {{"type", PropValue::text("drop_shadow")},
        {"color", PropValue::text("#ff8000")},
        {"opacity", PropValue::number(0.5F)},
        {"offsetX", PropValue::number(2)},
        {"offsetY", PropValue::number(3)},
        {"blur", PropValue::number(10)},
        {"spread", PropValue::number(4)}}},
      {"blur",
       effects::kBlur,
       {{"blur", PropValue::number(7)}},
       {{"type", PropValue::text("gaussian_blur")}, {"sigma", PropValue::number(7)}}},
  };
  // Compares the values whatever their order, by sorting copies by key; the originals stay
  // untouched for the order check on the preset.
  const auto sorted = [](Values v) {
    std::ranges::sort(v, {}, &Values::value_type::first);
    return v;
  };
  for (const auto& c : cases) {
    Derived a;
    a.send(Command::Insert(InsertKind::Paragraph));
    a.studio().rederive(a.editor());
    auto& session = a.studio().session();
    ASSERT_FALSE(session.current_slide()->elements.empty());
    // The inserted paragraph is the last element of the slide.
    const std::uint64_t element = session.current_slide()->elements.back().id;
    session.element = element;
    session.picked.clear();
    const auto owner = tsr_model::props::Owner::element(element);
    ASSERT_EQ(effects::pick(session.props, owner, c.choice), std::vector<std::uint64_t>{c.entry}) << c.choice;
    // Set after the pick, so these values replace what picking the built-in may have written for
    // the same keys.
    for (const auto& [key, value] : c.own) session.props.set(Target::element(element), key, value);
    // Bound to this session and element, unlike a target that follows the current selection.
    const auto target = EffectTarget::bound(session.id, owner);

    a.send(Command::Effect(target, EffectOperation::Duplicate, c.entry));
    EXPECT_TRUE(a.status().starts_with("Duplicated ")) << c.choice << ": " << a.status();
    const auto stack = effects::stack(session.props, owner);
    ASSERT_EQ(stack.size(), 2u) << c.choice;
    EXPECT_EQ(stack[0].id, c.entry) << c.choice << ": the built-in stays, its copy after it";
    // The built-in remains in the stack, so the copy is found as the entry that is not built in.
    const auto copy = std::ranges::find_if(stack, [](const effects::Entry& e) { return !e.builtin(); });
    ASSERT_NE(copy, stack.end()) << c.choice;
    // The expected values list the type first, so the front one is the effect kind.
    EXPECT_EQ(PropValue::text(copy->kind), c.copied.front().second) << c.choice;
    EXPECT_EQ(sorted(effects::item_values(session.props, owner, copy->id)), sorted(c.copied)) << c.choice;

    // Saves from the built-in entry itself, not from its copy, so the translation is tested a
    // second time.
    a.send(Command::Effect(target, EffectOperation::SavePreset, c.entry));
    EXPECT_TRUE(a.status().starts_with("Saved ")) << c.choice << ": " << a.status();
    const auto presets = effects::presets(session.props);
    ASSERT_EQ(presets.size(), 1u) << c.choice;
    ASSERT_EQ(presets[0].entries.size(), 1u) << c.choice;
    ASSERT_FALSE(presets[0].entries[0].empty());
    // Sorting hides the order, so the place of the type at the front of a saved entry is checked
    // on its own.
    EXPECT_EQ(presets[0].entries[0].front().first, "type") << c.choice;
    EXPECT_EQ(sorted(presets[0].entries[0]), sorted(c.copied)) << c.choice;
  }
}

TEST(DispatchEdit, DraggingASlideMovesIt) {
  Derived a;
  a.send(Command(Kind::NewSlide));
  a.studio().rederive(a.editor());
  ASSERT_EQ(a.studio().session().deck.slides.size(), 2u);
  const std::uint64_t first = a.studio().session().deck.slides[0].key;
  tsr_design::reorder::Reordered moved;
  // List 1 is the list of slides; the number tells the receiver which list was reordered.
  moved.list = 1;
  moved.from = 0;
  // The target is a gap counted before the item is taken out. Moving from 0 to gap 2 of two slides
  // therefore lands at index 1, which the status calls slide 2.
  moved.to = 2;
  a.world().write_message(moved);
  a.step();
  EXPECT_EQ(a.status(), "Moved slide 1 to 2");
  EXPECT_EQ(a.studio().session().deck.slides[1].key, first);

  a.chrome().project_settings = true;
  // This drag would move the slide back to the front, so an unchanged order proves that it was
  // ignored.
  moved.from = 1;
  moved.to = 0;
  a.world().write_message(moved);
  a.step();
  EXPECT_EQ(a.studio().session().deck.slides[1].key, first) << "not while Project Settings is open";
}

TEST(DispatchEdit, AListDragEditsWhatItsFormShowed) {
  namespace anim = tsr_model::anim;
  Derived a;
  a.send(Command::Insert(InsertKind::Paragraph));
  a.send(Command::Insert(InsertKind::Quote));
  a.studio().rederive(a.editor());
  auto& session = a.studio().session();
  const auto& elements = session.current_slide()->elements;
  ASSERT_GE(elements.size(), 2u);
  // The form shows the second to last element while the session has the last one selected. Having
  // two different elements shows which of them a drag edits.
  const std::uint64_t shown = elements[elements.size() - 2].id;
  const std::uint64_t own = elements.back().id;
  // Both elements get the same two effects in the same order, so a changed order shows which
  // element was edited.
  for (std::uint64_t id : {shown, own}) {
    ASSERT_TRUE(anim::add_emphasis(session.props, id, "pulse"));
    ASSERT_TRUE(anim::add_emphasis(session.props, id, "shake"));
  }
  session.element = own;
  // Reads the effect names in their stored order, which is what a drag changes.
  const auto effects = [&](std::uint64_t id) {
    std::vector<std::string> out;
    for (const auto& e : anim::emphasis_entries(session.props, id)) out.push_back(e.effect);
    return out;
  };
  const std::vector<std::string> kept = {"pulse", "shake"};
  const std::vector<std::string> swapped = {"shake", "pulse"};
  const tsr_document_session::Selection primary{session.current_slide()->key, shown, std::nullopt};
  struct Case {
    const char* name;
    std::optional<tsr_design::form::context::FormScope> scope;
    std::vector<std::string> shown, own;
  };
  // The cases run one after another on the same app, so each row states the order after all drags
  // so far. The first swaps the shown element's effects. The second carries the id of another
  // session and changes nothing. The third has no scope and falls back to the selected element.
  const Case cases[] = {
      {"the form's element", tsr_inspector_ui::edit_scope(session, primary, {shown}), swapped, kept},
      {"another document's form",
       tsr_design::form::context::FormScope::new_(tsr_document_session::EditSelection{
           primary, std::nullopt, {shown}, tsr_document_session::SessionId{session.id.value + 1}}),
       swapped, kept},
      {"no form: the session's own", std::nullopt, swapped, swapped},
  };
  for (const auto& c : cases) {
    tsr_design::reorder::Reordered moved;
    moved.scope = c.scope;
    moved.list = 8;
    moved.from = 0;
    // With two entries, moving the first to gap 2 puts it last, which swaps them.
    moved.to = 2;
    a.world().write_message(moved);
    a.step();
    EXPECT_EQ(effects(shown), c.shown) << c.name;
    EXPECT_EQ(effects(own), c.own) << c.name;
  }
}

TEST(DispatchEdit, DeletingEveryMemberOfAGroupRemovesTheGroup) {
  Derived a;
  a.send(Command::Insert(InsertKind::Paragraph));
  a.send(Command::Insert(InsertKind::Quote));
  a.studio().rederive(a.editor());
  auto& session = a.studio().session();
  session.props.set_history_enabled(true);
  const auto& elements = session.current_slide()->elements;
  ASSERT_GE(elements.size(), 2u);
  const std::uint64_t first = elements[elements.size() - 2].id;
  const std::uint64_t second = elements.back().id;
  const std::vector<std::uint64_t> pair = {first, second};
  const auto made = tsr_model::groups::group(session.props, session.slide_elements(), pair);
  // Checks both layers of the result: that the call succeeded, and that it made a group. The id is
  // then two dereferences away.
  ASSERT_TRUE(made && *made);
  const std::uint64_t group = **made;
  // Gives the group a property of its own, whose removal and return can be observed.
  ASSERT_TRUE(session.props.set(Target::element(group), "layer-name", PropValue::text("Pair")));
  // The slide's first element is masked by one that goes.
  const std::uint64_t kept = elements.front().id;
  // The masked element has to be one that survives the deletion.
  ASSERT_NE(kept, first);
  ASSERT_TRUE(session.props.set(Target::element(kept), "mask", PropValue::text("element")));
  // The mask refers to its element by id, written as text, so deleting that element would leave a
  // dangling reference.
  ASSERT_TRUE(session.props.set(Target::element(kept), "mask.element", PropValue::text(std::to_string(second))));
  session.element = first;
  // The selection is the current element together with the picked ones, here both members of the
  // group.
  session.picked = {second};
  a.send(Command(Kind::DeleteElement));
  EXPECT_EQ(a.status(), "Deleted 2 elements");
  EXPECT_TRUE(session.props.keys(Target::element(group)).empty()) << "the emptied group's properties go";
  EXPECT_FALSE(session.props.get(Target::element(kept), "mask")) << "a mask made of a deleted element goes";
  EXPECT_FALSE(session.props.get(Target::element(kept), "mask.element"));
  a.send(Command(Kind::Undo));
  EXPECT_EQ(session.props.get(Target::element(group), "layer-name"), PropValue::text("Pair"))
      << "one Undo brings the elements and their group back";
  EXPECT_EQ(session.props.get(Target::element(kept), "mask"), PropValue::text("element"));
  // The deck itself must list the element again after the Undo, not just the property store.
  EXPECT_TRUE(session.deck.element(first));
}

TEST(DispatchEdit, GridAtActsOnlyOnTheTableItWasMadeFor) {
  Derived a;
  a.send(Command::Insert(InsertKind::Table));
  const Block& table = a.editor().blocks()[a.editor().cursor().block];
  // Besides the edit, the payload names the session, block, embed and text revision it was made
  // for. Each refused copy below changes one of these.
  tsr_app_commands::command::payload::GridAt at;
  at.session = a.studio().session().id;
  at.block = table.id;
  at.embed = table.embeds.front().id;
  at.revision = a.editor().revision();
  at.edit = GridEdit::AddRow;
  at.index = 0;
  auto stale = at;
  stale.session = tsr_document_session::SessionId::fresh().value();
  a.send(Command::GridAt(stale));
  EXPECT_EQ(a.rows_at_caret().size(), 2u) << "another document's table";
  stale = at;
  // A revision that differs from the editor's means the index may point at another row, so the
  // command has to be dropped.
  stale.revision += 1;
  a.send(Command::GridAt(stale));
  EXPECT_EQ(a.rows_at_caret().size(), 2u) << "made for another state of the text";
  // The untouched original still fits, which also shows that the refused commands did not change
  // the text's revision.
  a.send(Command::GridAt(at));
  EXPECT_EQ(a.status(), "Added a row");
  ASSERT_EQ(a.rows_at_caret().size(), 3u);
  EXPECT_EQ(a.rows_at_caret()[0], (std::vector<std::string>{"", ""})) << "inserted at the given row";
}

TEST(DispatchEdit, InlineStylesAndLineBreaksEditAtTheCaret) {
  Derived a;
  a.send(Command::Insert(InsertKind::Paragraph));
  const std::size_t at = a.editor().cursor().block;
  // Cleared so that the check after Bold shows that the command itself gives the focus to the
  // text.
  a.studio().session().editor_focus = false;
  (void)a.editor().move_cursor(at, 0, false);
  (void)a.editor().move_cursor(at, 4, true);
  // The selection runs from offset 0 to 4, the whole of the sample word "Text", so one span is
  // expected.
  a.send(Command(Kind::Bold));
  ASSERT_EQ(a.editor().blocks()[at].spans.size(), 1u);
  EXPECT_EQ(a.editor().blocks()[at].spans[0].style, tsr_blocks::Style::Bold);
  EXPECT_TRUE(a.studio().session().editor_focus);
  (void)a.editor().move_cursor(at, 2, false);
  a.send(Command(Kind::LineBreak));
  // The break goes in at offset 2 as a newline within the same block; it does not split the
  // paragraph in two.
  EXPECT_EQ(a.editor().blocks()[at].text, "Te\nxt");
}

TEST(DispatchEdit, UngroupAndDuplicateTheSelection) {
  Derived a;
  a.send(Command::Insert(InsertKind::Paragraph));
  a.send(Command::Insert(InsertKind::Quote));
  a.studio().rederive(a.editor());
  auto& session = a.studio().session();
  const auto& elements = session.current_slide()->elements;
  ASSERT_GE(elements.size(), 2u);
  const std::uint64_t first = elements[elements.size() - 2].id;
  const std::uint64_t second = elements.back().id;
  // Stored as a number, because elements refers to the live list, which the duplication changes.
  const std::size_t count = elements.size();

  session.element = first;
  // With nothing else picked, the command sees a single element and says so in its status.
  session.picked.clear();
  a.send(Command(Kind::Duplicate));
  EXPECT_EQ(a.status(), "Duplicated the element");
  EXPECT_EQ(session.current_slide()->elements.size(), count + 1);

  const std::vector<std::uint64_t> pair = {first, second};
  const auto made = tsr_model::groups::group(session.props, session.slide_elements(), pair);
  ASSERT_TRUE(made && *made);
  session.element = first;
  // Marks the group as the one being worked in while one of its members is selected; Ungroup then
  // dissolves that group.
  session.entered_group = **made;
  a.send(Command(Kind::Ungroup));
  EXPECT_EQ(a.status(), "Ungrouped 2 elements");
  EXPECT_FALSE(tsr_model::groups::group_of(session.props, first));
  // The entered group no longer exists after ungrouping, so it is cleared by hand before testing
  // the case without one.
  session.entered_group.reset();
  a.send(Command(Kind::Ungroup));
  EXPECT_EQ(a.status(), "") << "no current group";
}

}  // namespace
