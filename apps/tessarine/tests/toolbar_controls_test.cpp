// The toolbar's lists and its controls beyond the row's buttons (Generate,
// the preview toggle, the block style button, the inline format controls),
// the context requests of the slides, the stage and the editor, and Show
// in Folder, as tables and world tests without a window.
#include <gtest/gtest.h>

#include "tsr_agent/agent.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "shell_app.hpp"
#include "tessarine/editor/inline_format.hpp"
#include "tessarine/layout/toolbar.hpp"
#include "tessarine/layout/toolbar_controls.hpp"
#include "tessarine/lighttable/lighttable.hpp"
#include "tessarine/menu.hpp"
#include "tessarine/menu/context.hpp"
#include "tessarine/navigator/list.hpp"
#include "tessarine/platform/reveal.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tooltip.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace {

namespace toolbar = tessarine::layout::toolbar;
namespace context = tessarine::menu::context;
using tessarine::layout::Btn;
using tessarine::layout::BtnKind;
using tsr_app_commands::command::Command;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using Kind = Command::Kind;
using tsr_design::popover::MenuItem;
namespace tokens = tsr_design::tokens;

// Drives the toolbar, the context menus and Show in Folder by sending the messages and pointer
// events a user would cause, then reading what the program sends back. List tests call the
// builders directly. The others build a shell world, click or write a message, step it, and
// inspect menus, commands, components or status. Messages are read through cursors that keep their
// place, so tests empty them before an action to see its result alone. The folder tests replace
// PATH for the whole process and put it back afterwards.
std::string tip_text(const tsr_design::tooltip::Tooltip& tip) {
  return tip.shortcut.empty() ? tip.label : tip.label + "|" + tip.shortcut;
}

// The shell world with helpers for finding a control by its tooltip, clicking it and collecting
// the menus that open.
struct Controls : shell_test::ShellApp {
  // Returns the menus asked for since the last call. Calling it and dropping the result clears
  // older ones before a click.
  std::vector<tsr_design::popover::OpenMenu> menus() {
    std::vector<tsr_design::popover::OpenMenu> out;
    menu_cursor.read(*world().messages<tsr_design::popover::OpenMenu>(),
                     [&](const tsr_design::popover::OpenMenu& m) { out.push_back(m); });
    return out;
  }
  // The node whose tooltip reads `text` ("Bold|Ctrl+B").
  ecs::Entity tipped(std::string_view text) {
    // The first match in query order is returned, or the null entity when no tooltip reads so,
    // which callers check before clicking.
    for (auto [e, tip] : world().query<ecs::Entity, const tsr_design::tooltip::Tooltip>())
      if (tip_text(tip) == text) return e;
    return ecs::Entity::null();
  }
  // The step lets systems act on what the click's handler wrote. A test that must not have systems
  // run triggers the event itself.
  void click(ecs::Entity e) {
    (void)world().trigger_targets(ui::Pointer<ui::Click>{}, e);
    step();
  }
  // A bare node to hang controls on that are spawned outside the program's own toolbar.
  ecs::Entity holder() {
    const ecs::Entity e = world().spawn(ui::Node{});
    return e;
  }
  // A document of these blocks with the caret at the start of the block
  // with this id.
  void caret_in(std::vector<Block> blocks, std::uint64_t id) {
    // The whole editor is replaced, so selection and history of an earlier case do not carry over.
    editor() = tsr_blocks::Editor::create(std::move(blocks));
    const auto& all = editor().blocks();
    // The last argument is false so that the caret moves without extending a selection.
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].id == id) (void)editor().move_cursor(i, 0, false);
    // An id that is not among the blocks is caught here. A failed ASSERT leaves this helper but
    // not the test that called it.
    ASSERT_EQ(editor().blocks()[editor().cursor().block].id, id);
  }
  // Belongs to this world's message stream, so each world needs its own.
  ecs::MessageCursor<tsr_design::popover::OpenMenu> menu_cursor;
};

// Keeps the menu's order, so a test can compare the whole list and notice a second check mark.
std::vector<std::string> checked_labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items)
    if (i.checked) out.push_back(i.label);
  return out;
}

TEST(ToolbarLists, ShapesChartsAndKindNames) {
  const auto shapes = toolbar::shape_inserts();
  // The number and the two ends pin the list without spelling out all nineteen shapes.
  ASSERT_EQ(shapes.size(), 19u);
  EXPECT_EQ(shapes[1].second, "Rounded Rectangle");
  EXPECT_EQ(shapes[1].first.name_text(), "rounded-rectangle");
  EXPECT_EQ(shapes.back().second, "Arrow Right");
  EXPECT_EQ(shapes.back().first.kind, tsr_app_commands::command::InsertKind::Shape);
  std::vector<std::string> charts;
  for (const auto& [kind, label] : toolbar::chart_inserts()) {
    EXPECT_EQ(kind.kind, tsr_app_commands::command::InsertKind::Chart) << label;
    // Key and label are joined so that one comparison covers the names, the labels and their
    // order.
    charts.push_back(std::string(kind.name_text()) + ":" + label);
  }
  EXPECT_EQ(charts, (std::vector<std::string>{"bar:Bar", "hbar:Horizontal Bar", "line:Line",
                                              "area:Area", "scatter:Scatter", "pie:Pie",
                                              "donut:Donut"}));

  // A heading's level is part of its name, while a list's number, a task's tick and a toggle's
  // state are dropped: numbered_list(3) is plain "Numbered list".
  const std::pair<BlockKind, const char*> names[] = {
      {BlockKind::Paragraph, "Paragraph"},         {BlockKind::heading(2), "Heading 2"},
      {BlockKind::heading(6), "Heading 6"},        {BlockKind::Quote, "Quote"},
      {BlockKind::Code, "Code"},                   {BlockKind::ListItem, "Bulleted list"},
      {BlockKind::numbered_list(3), "Numbered list"}, {BlockKind::task(true), "To-do list"},
      {BlockKind::toggle(false), "Toggle list"},   {BlockKind::Image, "Image"},
      {BlockKind::Table, "Table"}};
  for (const auto& [kind, name] : names) EXPECT_EQ(toolbar::kind_name(kind), name) << name;
}

TEST(ToolbarLists, TheBlockStyleMenuChecksTheNamedKindAlone) {
  // The row to check is found by its display name, the same text that kind_name gives.
  const auto items = toolbar::block_style_menu(std::string("Heading 2"), false);
  ASSERT_EQ(items.size(), 10u);
  std::vector<std::string> rows;
  for (const auto& i : items) rows.push_back(i.shortcut.empty() ? i.label : i.label + "|" + i.shortcut);
  // The shortcut digits follow the styles and not the heading levels: 1 and 2 are headings, 3 is
  // Paragraph, and headings 3 to 6 have none.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "Heading 1|Ctrl+Alt+Shift+1", "Heading 2|Ctrl+Alt+Shift+2", "Heading 3",
                      "Heading 4", "Heading 5", "Heading 6", "Paragraph|Ctrl+Alt+Shift+3",
                      "Bulleted list|Ctrl+Alt+Shift+4", "Quote|Ctrl+Alt+Shift+5",
                      "Code|Ctrl+Alt+Shift+6"}));
  EXPECT_EQ(checked_labels(items), std::vector<std::string>{"Heading 2"});
  // Row 7 is the bulleted list, which sends the List command.
  EXPECT_TRUE(items[7].action == tsr_design::action::Action::from(Command(Kind::List)));
  // A table is a known kind with no row in this menu, so nothing is checked, just as when no kind
  // is given.
  EXPECT_TRUE(checked_labels(toolbar::block_style_menu(std::string("Table"), false)).empty());
  EXPECT_TRUE(checked_labels(toolbar::block_style_menu(std::nullopt, false)).empty());
}

TEST(ToolbarControls, TheBlockStyleButtonOpensItsMenuAtItself) {
  Controls w;
  const ecs::Entity parent = w.holder();
  toolbar::spawn_block_style(w.world(), parent);
  w.step();
  const ecs::Entity button = w.tipped("Block style");
  ASSERT_FALSE(button.is_null());
  EXPECT_EQ(w.world().get<tsr_design::tooltip::Tooltip>(button)->immediate, false);
  EXPECT_EQ(w.world().get<tokens::Bg>(button)->tok, tokens::Tok(5));
  // Looks the label up anew at each call, so it shows the text as of the latest step.
  const auto label = [&] {
    for (auto [e, l, text] :
         w.world().query<ecs::Entity, const tessarine::layout::Lbl, const ui::Text>())
      if (l.kind == tessarine::layout::LblKind::BlockKind) return text.text;
    return std::string("(none)");
  };
  struct Case {
    const char* name;
    std::vector<Block> blocks;
    std::uint64_t caret;
    std::vector<std::string> checked;
    std::string label;
  };
  // The task has a name for the button but no row in the menu, so the label reads "To-do list"
  // while nothing is checked.
  const Case cases[] = {
      {"a level-2 heading",
       {Block(1, BlockKind::heading(1), "One"), Block(2, BlockKind::heading(2), "Two")},
       2,
       {"Heading 2"},
       "Heading 2"},
      {"a task", {Block(1, BlockKind::task(false), "Do")}, 1, {}, "To-do list"},
      {"a quote", {Block(1, BlockKind::Quote, "Q")}, 1, {"Quote"}, "Quote"},
  };
  for (const auto& c : cases) {
    // The caret is placed before the click because the check marks depend on the block it is in at
    // that moment.
    w.caret_in(c.blocks, c.caret);
    (void)w.menus();
    w.click(button);
    const auto opened = w.menus();
    ASSERT_EQ(opened.size(), 1u) << c.name;
    // The menu hangs from the button itself, with left edges aligned.
    EXPECT_EQ(opened[0].anchor, button) << c.name;
    EXPECT_TRUE(opened[0].align_left) << c.name;
    EXPECT_EQ(opened[0].items.size(), 10u) << c.name;
    EXPECT_EQ(checked_labels(opened[0].items), c.checked) << c.name;
    EXPECT_EQ(label(), c.label) << c.name;
  }
}

TEST(ToolbarControls, GenerateAndPreviewFollowInsertInTheLeadingGroup) {
  Controls w;
  const ecs::Entity insert = w.single<tessarine::layout::InsertButton>();
  const ecs::Entity generate = w.tipped("Generate");
  const ecs::Entity preview = w.tipped("Show or hide the slide preview");
  ASSERT_FALSE(generate.is_null());
  ASSERT_FALSE(preview.is_null());
  const auto* lead =
      w.world().get<ecs::Children>(w.single<toolbar::ToolbarLeading>());
  ASSERT_TRUE(lead);
  const auto& kids = lead->entities;
  // The children from Insert on are Insert, a gap, Generate, the divider and the preview button.
  // The check for five of them keeps the reads up to at + 4 inside the list.
  const auto at = std::find(kids.begin(), kids.end(), insert);
  ASSERT_LE(at + 5, kids.end());
  EXPECT_EQ(*(at + 2), generate) << "a gap of 8 between Insert and Generate";
  EXPECT_EQ(w.world().get<tokens::Bg>(*(at + 3))->tok, tokens::Tok(11)) << "the divider";
  EXPECT_EQ(*(at + 4), preview);
  EXPECT_TRUE(w.world().get<tsr_design::tooltip::Tooltip>(generate)->immediate);
  EXPECT_EQ(w.world().get<tsr_design::tooltip::Tooltip>(preview)->font_size, 13);

  // Generate opens its menu of four intents at its own left edge.
  EXPECT_FALSE(w.world().get<tokens::Disabled>(generate)->value);
  (void)w.menus();
  w.click(generate);
  const auto opened = w.menus();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].anchor, generate);
  EXPECT_TRUE(opened[0].align_left);
  // The separator counts as a row: three intents, the line at index 3, then the theme, which makes
  // four intents in five rows.
  ASSERT_EQ(opened[0].items.size(), 5u);
  EXPECT_EQ(opened[0].items[0].label, "Generate Image");
  // This action carries an agent message and not one of the toolbar's commands.
  EXPECT_EQ(opened[0].items[0].action,
            tsr_design::action::Action::message(tsr_agent::Action{tsr_agent::Action::Generate{tsr_agent::GenerationIntent::Image}}));
  EXPECT_TRUE(opened[0].items[3].is_separator()) << "the theme stands apart";
  EXPECT_EQ(opened[0].items[4].label, "Generate Presentation Theme");

  // The preview toggle sends TogglePreview, shows the chrome's flag and is
  // silent while disabled.
  EXPECT_EQ(*w.world().get<Btn>(preview), Btn::of(BtnKind::Preview));
  // The preview starts out shown, so the button starts out selected.
  EXPECT_TRUE(w.world().get<tokens::Selected>(preview)->value);
  (void)w.commands();
  w.click(preview);
  const auto sent = w.commands();
  // The command is searched for, so others sent in the same frame do not matter.
  EXPECT_NE(std::find(sent.begin(), sent.end(), Command(Kind::TogglePreview)), sent.end());
  // The flag is checked after one more step and the button's look after another, since the look
  // follows the flag.
  w.step();
  EXPECT_FALSE(w.chrome().preview);
  w.step();
  EXPECT_FALSE(w.world().get<tokens::Selected>(preview)->value);
  // The click below is triggered without a step, so no system runs between setting Disabled and
  // the handler reading it.
  w.world().insert(preview, tokens::Disabled{true});
  (void)w.commands();
  (void)w.world().trigger_targets(ui::Pointer<ui::Click>{}, preview);
  const auto none = w.commands();
  EXPECT_EQ(std::find(none.begin(), none.end(), Command(Kind::TogglePreview)), none.end());

  // A press on either never moves the window.
  using Request = toolbar::WindowRequest;
  ecs::MessageCursor<Request> cursor;
  // Both buttons get a primary press that hits the button itself, then a step in which a window
  // request would be written. The count at the end must be zero for the two together.
  for (const ecs::Entity e : {generate, preview}) {
    ui::Pointer<ui::Press> p;
    p.hit = e;
    p.event.button = ui::PointerButton::Primary;
    (void)w.world().trigger_targets(p, e);
    w.step();
  }
  std::size_t requests = 0;
  cursor.read(*w.world().messages<Request>(), [&](const Request&) { ++requests; });
  EXPECT_EQ(requests, 0u);
}

TEST(ToolbarControls, TheInlineControlsAreChipsThenIconButtons) {
  Controls w;
  const ecs::Entity parent = w.holder();
  toolbar::spawn_inline_controls(w.world(), parent);
  w.step();
  const auto* children = w.world().get<ecs::Children>(parent);
  ASSERT_TRUE(children);
  // The expected row of controls from left to right. The width is 26 except for the font size
  // control, which needs 32.
  struct Want {
    const char* tip;
    std::optional<Command> command;  // none: an editor format control
    bool underline = false, strikethrough = false;
    float width = 26;
  };
  // The same choose-image command serves several targets, so its argument has to say that the
  // image goes inline.
  tsr_app_commands::command::ImageFor inline_image;
  inline_image.kind = tsr_app_commands::command::ImageFor::Inline;
  const Want wants[] = {{"Bold|Ctrl+B", Command(Kind::Bold)},
                        {"Italic|Ctrl+I", Command(Kind::Italic)},
                        {"Underline", Command(Kind::Underline), true, false},
                        {"Strikethrough", Command(Kind::Strikethrough), false, true},
                        {"Text color", std::nullopt},
                        {"Text background color", std::nullopt},
                        {"Font size", std::nullopt, false, false, 32},
                        {"Inline code", Command(Kind::InlineCode)},
                        {"Add or edit link", Command(Kind::InlineLink)},
                        {"Insert inline image", Command::ChooseImage(inline_image)},
                        {"Insert line break", Command(Kind::LineBreak)}};
  // Checked before the loop, which uses one index for the children and the table.
  ASSERT_EQ(children->entities.size(), std::size(wants));
  for (std::size_t i = 0; i < std::size(wants); ++i) {
    const auto& want = wants[i];
    const ecs::Entity b = children->entities[i];
    const auto* tip = w.world().get<tsr_design::tooltip::Tooltip>(b);
    ASSERT_TRUE(tip) << want.tip;
    EXPECT_EQ(tip_text(*tip), want.tip);
    EXPECT_EQ(w.world().get<tokens::Bg>(b)->tok, tokens::Tok(5)) << want.tip;
    EXPECT_EQ(w.world().get<tokens::HoverBg>(b)->tok, tokens::Tok(6)) << want.tip;
    const auto& node = w.node(b);
    EXPECT_EQ(node.width, ui::Val::px(want.width)) << want.tip;
    EXPECT_EQ(node.height, ui::Val::px(24)) << want.tip;
    EXPECT_EQ(*w.world().get<ui::BorderRadius>(b), ui::BorderRadius::px(6)) << want.tip;
    const auto* kids = w.world().get<ecs::Children>(b);
    ASSERT_TRUE(kids && !kids->entities.empty()) << want.tip;
    // Controls without a command carry a FormatControl instead of a Btn. The flag tells the
    // editor's set from the stage's, and these are the editor's.
    if (!want.command) {
      const auto* control = w.world().get<tessarine::editor::inline_format::FormatControl>(b);
      ASSERT_TRUE(control) << want.tip;
      EXPECT_FALSE(control->on_stage) << want.tip;
      continue;
    }
    EXPECT_EQ(*w.world().get<Btn>(b), Btn::send(*want.command)) << want.tip;
    // The first four are text chips. Their glyph points back to its button, and just Underline and
    // Strikethrough draw their own decoration on it.
    if (i < 4) {
      const ecs::Entity glyph = kids->entities.front();
      ASSERT_TRUE(w.world().get<tessarine::layout::GlyphOf>(glyph)) << want.tip;
      EXPECT_EQ(w.world().get<tessarine::layout::GlyphOf>(glyph)->button, b) << want.tip;
      EXPECT_EQ(w.world().get<ui::Underline>(glyph) != nullptr, want.underline) << want.tip;
      EXPECT_EQ(w.world().get<ui::Strikethrough>(glyph) != nullptr, want.strikethrough)
          << want.tip;
    }
    (void)w.commands();
    if (want.command->kind() == Kind::InlineLink) {
      // The document has no selection yet, so the link button must stay silent on this first
      // click.
      w.click(b);
      const auto none = w.commands();
      EXPECT_EQ(std::find(none.begin(), none.end(), *want.command), none.end())
          << "without a selection or a link there is nothing to link";
      // Selecting "Hello", offsets 0 to 5, gives the link something to cover, and the step lets
      // the button take note before the common click below. This document stays in place for the
      // remaining controls.
      w.caret_in({Block(1, BlockKind::Paragraph, "Hello")}, 1);
      (void)w.editor().move_cursor(0, 5, true);
      w.step();
    }
    w.click(b);
    const auto sent = w.commands();
    EXPECT_NE(std::find(sent.begin(), sent.end(), *want.command), sent.end()) << want.tip;
  }
}

TEST(ToolbarControls, AFormatChipKeepsTheControlsMessageAndTooltip) {
  Controls w;
  namespace buttons = tsr_design::form::controls::buttons;
  const ecs::Entity parent = w.holder();
  // Built at size 30, so the width of 32 checked below can only come from the chip call.
  const ecs::Entity b = buttons::spawn_button(w.world(), parent,
                                              tsr_design::action::Action::from(Command(Kind::Bold)),
                                              "icon:code Inline code", buttons::ButtonStyle::Icon(30));
  // Copies of the values and not pointers to them, so they still hold the old state once the chip
  // call has changed the button.
  const auto before = *w.world().get<tsr_design::tooltip::Tooltip>(b);
  const auto gap = w.node(b).column_gap;
  toolbar::format_chip(w.world(), b, 32);
  EXPECT_EQ(*w.world().get<tsr_design::tooltip::Tooltip>(b), before);
  EXPECT_TRUE(w.world().get<buttons::FormButton>(b)->action ==
              tsr_design::action::Action::from(Command(Kind::Bold)));
  // Size, padding and background change. The column gap keeps the value the button was built with,
  // like its message and tooltip.
  EXPECT_EQ(w.node(b).width, ui::Val::px(32));
  EXPECT_EQ(w.node(b).height, ui::Val::px(24));
  EXPECT_EQ(w.node(b).padding, ui::UiRect::all(ui::Val::zero()));
  EXPECT_EQ(w.node(b).column_gap, gap);
  EXPECT_EQ(w.world().get<tokens::Bg>(b)->tok, tokens::Tok(5));
}

// --- Context requests.

struct OpenedAt {
  // Collects menus opened at a point, which travel as a different message from those anchored to a
  // control. Like menus(), it returns just what is new since the last call.
  std::vector<tsr_design::popover::OpenMenuAt> read(ecs::World& world) {
    std::vector<tsr_design::popover::OpenMenuAt> out;
    cursor.read(*world.messages<tsr_design::popover::OpenMenuAt>(),
                [&](const tsr_design::popover::OpenMenuAt& m) { out.push_back(m); });
    return out;
  }
  ecs::MessageCursor<tsr_design::popover::OpenMenuAt> cursor;
};

// A separator appears as "-" in the result, so expected lists can name it.
std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.label);
  return out;
}

TEST(ContextRequests, ASlideIsSelectedBeforeItsMenuOpens) {
  Controls w;
  OpenedAt opened;
  auto& pending = w.world().resource_mut<context::Pending>()->get();
  // A refused request leaves nothing pending, so no menu can open later from it. Index 7 is
  // refused because seven slides run from 0 to 6.
  EXPECT_FALSE(context::request_slide(pending, w.studio(), w.editor(), true, 2, {5, 6}))
      << "Project Settings open";
  EXPECT_FALSE(pending.pending());
  EXPECT_FALSE(context::request_slide(pending, w.studio(), w.editor(), false, 7, {5, 6}))
      << "past the last of seven slides";
  EXPECT_FALSE(pending.pending());
  ASSERT_TRUE(context::request_slide(pending, w.studio(), w.editor(), false, 3, {5, 6}));
  // The selection changes inside the request, before any step, so the menu is built with the slide
  // already current.
  EXPECT_EQ(w.studio()->current, 3u);
  EXPECT_EQ(pending.context, (context::Context{context::Kind::Slide, 0, 3}));
  // The request just records what to open. The menu message comes out of the world's own steps, so
  // two are run before looking.
  w.step();
  w.step();
  const auto menus = opened.read(w.world());
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].position, (std::array<float, 2>{5, 6}));
  const auto duplicate = std::find_if(menus[0].items.begin(), menus[0].items.end(),
                                      [](const MenuItem& i) { return i.label == "Duplicate Slide"; });
  ASSERT_NE(duplicate, menus[0].items.end());
  // The command carries index 3, so the menu acts on the clicked slide.
  EXPECT_TRUE(duplicate->action == tsr_design::action::Action::from(Command::DuplicateSlide(3)))
      << "the clicked slide's items";
}

TEST(ContextRequests, ARightClickOnAThumbnailOrALightTableCellOpensThatSlidesMenu) {
  struct Case {
    const char* name;
    bool cell;  // a light table cell, else a navigator thumbnail
    // The slides' keys run from 100 in slide order, so 104 is slide 4, and 999 belongs to none of
    // them.
    std::uint64_t key;
    bool project_settings;
    std::optional<std::size_t> slide;  // whose menu opens
  };
  const Case cases[] = {
      {"a thumbnail", false, 104, false, 4},
      {"a light table cell", true, 102, false, 2},
      {"the current slide's thumbnail", false, 100, false, 0},
      {"a slide that is gone", false, 999, false, std::nullopt},
      {"with Project Settings open", true, 104, true, std::nullopt},
  };
  for (const auto& c : cases) {
    Controls w;
    OpenedAt opened;
    w.studio()->derived_revision = w.editor().revision();  // the slides stay as built
    w.chrome().project_settings = c.project_settings;
    tessarine::navigator::SlideTarget target;
    // A target names its session and a slide key. The field beside it in the cell or thumbnail is
    // 0 in all cases, so slide 4 can only have been found by its key.
    target.session = w.studio()->id;
    target.key = c.key;
    const ecs::Entity row =
        c.cell ? w.world().spawn(ui::Node{}, tessarine::lighttable::LightCell{target, 0})
               : w.world().spawn(ui::Node{}, tessarine::navigator::Thumb{target, 0});
    // The click lands on a child of the row, as it does on a thumbnail's picture, so the handler
    // has to climb to the parent to find the target.
    const ecs::Entity inner = w.world().spawn(ui::Node{});
    w.world().set_parent(inner, row);
    w.step();
    w.world().write_message(tsr_design::context::ContextClick{inner, {40, 50}});
    w.step();
    w.step();
    const auto menus = opened.read(w.world());
    // The current slide must stay at 0 as well: a click that opens no menu may not change the
    // selection.
    if (!c.slide) {
      EXPECT_TRUE(menus.empty()) << c.name;
      EXPECT_EQ(w.studio()->current, 0u) << c.name;
      continue;
    }
    EXPECT_EQ(w.studio()->current, *c.slide) << c.name;
    ASSERT_EQ(menus.size(), 1u) << c.name;
    EXPECT_EQ(menus[0].position, (std::array<float, 2>{40, 50})) << c.name;
    const auto duplicate =
        std::find_if(menus[0].items.begin(), menus[0].items.end(),
                     [](const MenuItem& i) { return i.label == "Duplicate Slide"; });
    ASSERT_NE(duplicate, menus[0].items.end()) << c.name;
    EXPECT_TRUE(duplicate->action ==
                tsr_design::action::Action::from(Command::DuplicateSlide(*c.slide)))
        << c.name;
  }
}

TEST(ContextRequests, TheEditorsSpotDecidesItsMenu) {
  Controls w;
  OpenedAt opened;
  w.caret_in({Block(1, BlockKind::Paragraph, "Hello world")}, 1);
  // A row with a label of its own and a command that does nothing, so its place in the menu is
  // easy to recognise.
  const std::vector<MenuItem> merges{MenuItem::new_(Command(Kind::None), "Merge Right", "")};
  struct Case {
    const char* name;
    bool select;
    // Holds the table cell's extra items, if there are any, and whether the spot is an embedded
    // object.
    context::EditorSpot spot;
    std::uint8_t sub;
    std::vector<std::string> first;
  };
  // The number recorded is 0 for a selection, 1 for a caret, 2 for a table cell and 3 for an
  // embedded object. A cell's own items come before the usual editing rows.
  const Case cases[] = {
      {"a selection", true, {}, 0, {"Cut", "Copy", "Paste", "-"}},
      {"a caret", false, {}, 1, {"Paste", "Select All", "-", "Insert"}},
      {"a table cell", false, {merges, false}, 2, {"Merge Right", "Cut", "Copy", "Paste", "Select All"}},
      {"an embedded object", false, {std::nullopt, true}, 3, {"Cut", "Copy", "-"}},
  };
  for (const auto& c : cases) {
    // The cases share one editor, so the caret goes back to the start first. Otherwise the
    // selection of the first case would turn the caret case into another selection.
    const std::size_t block = w.editor().cursor().block;
    (void)w.editor().move_cursor(block, 0, false);
    if (c.select) (void)w.editor().move_cursor(block, 5, true);
    auto& pending = w.world().resource_mut<context::Pending>()->get();
    context::request_editor(pending, w.editor(), c.spot, {40, 50});
    // Checked before any step: the sort of menu is settled when the request is made.
    EXPECT_EQ(pending.context, (context::Context{context::Kind::EditorText, c.sub, 0})) << c.name;
    w.step();
    w.step();
    const auto menus = opened.read(w.world());
    ASSERT_EQ(menus.size(), 1u) << c.name;
    auto rows = labels(menus[0].items);
    // Only the leading rows are compared. Taking the smaller size keeps a menu that is too short
    // from being filled up with empty labels.
    rows.resize(std::min(rows.size(), c.first.size()));
    EXPECT_EQ(rows, c.first) << c.name;
  }
}

TEST(ContextRequests, TheStageRecordsAnElementOrItsBackground) {
  context::Pending pending;
  // The flag says whether an element was hit. Asking again with false replaces the waiting request
  // instead of adding a second one.
  context::request_stage(pending, true, {1, 2});
  EXPECT_EQ(pending.context.kind, context::Kind::Element);
  EXPECT_EQ(pending.delay, 1);
  context::request_stage(pending, false, {1, 2});
  EXPECT_EQ(pending.context.kind, context::Kind::Stage);
}

// --- Show in Folder.

class ShowInFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::path(::testing::TempDir()) / "tsr-show-in-folder";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "docs");
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  }
  void TearDown() override { ::setenv("PATH", old_path.c_str(), 1); }
  // A stand-in opener that notes its arguments and exits with `code`.
  void opener(int code) {
    const auto path = dir / "bin" / "xdg-open";
    // One line is written for each argument, which shows a path that was split in two. The
    // temporary stream closes at the end of the statement, so the script is complete before
    // anything runs it.
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir / "args").string()
                        << "'\nexit " << code << "\n";
    // A script needs the execute bit to be started. PATH is then replaced and not extended, so a
    // real opener on the machine cannot be found in its place.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    ::setenv("PATH", (dir / "bin").c_str(), 1);
  }
  // Steps until `done` holds (at most 10 s), then a few frames more so a
  // late status would show.
  void settle(Controls& w, const std::function<bool()>& done) {
    // The opener is a process of its own, so its end is polled for between frames: 1000 rounds of
    // 10 ms.
    for (int i = 0; i < 1000 && !done(); ++i) {
      w.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(done()) << "the opener never finished";
    for (int i = 0; i < 20; ++i) {
      w.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // A missing file reads as empty text.
  std::string args() {
    std::ifstream in(dir / "args");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir;
  std::string old_path;
};

TEST_F(ShowInFolder, TheFolderOfTheDocumentOpens) {
  Controls w;
  opener(0);
  // The document itself is never created; its folder is all that has to exist. The name has a
  // space and an apostrophe, which would upset a command line built by hand.
  w.studio()->path = dir / "docs" / "My talk's deck.tessarine";
  w.world().write_message(Command(Kind::RevealInFinder));
  // The shell creates the file before printf fills it, so its existence alone is not the end. The
  // extra frames in settle leave time for the text to arrive before it is read.
  settle(w, [&] { return std::filesystem::exists(dir / "args"); });
  EXPECT_EQ(args(), (dir / "docs").string() + "\n") << "one argument: the folder";
  EXPECT_EQ(w.studio()->status_error, false);
  EXPECT_NE(w.studio()->status, tessarine::platform::reveal::kFailed);
}

TEST_F(ShowInFolder, AFailingOrMissingOpenerIsReportedAndNoFileRevealsNothing) {
  struct Case {
    const char* name;
    std::optional<int> exit;  // none: no opener on the path
    bool has_file;
    bool reported;
  };
  const Case cases[] = {{"the opener fails", 3, true, true},
                        {"no opener", std::nullopt, true, true},
                        {"no file", 0, false, false}};
  for (const auto& c : cases) {
    Controls w;
    // The cases share the folder, so the notes and the script of the one before must go, or they
    // would count for this one.
    std::filesystem::remove(dir / "args");
    std::filesystem::remove(dir / "bin" / "xdg-open");
    if (c.exit) {
      opener(*c.exit);
    } else {
      ::setenv("PATH", (dir / "bin").c_str(), 1);
    }
    if (c.has_file) w.studio()->path = dir / "docs" / "a.tessarine";
    w.world().write_message(Command(Kind::RevealInFinder));
    // Where no report is expected the condition holds at once, and the extra frames are what would
    // catch a wrong status.
    settle(w, [&] { return !c.reported || w.studio()->status_error; });
    // An opener that fails still notes its arguments first. The optional is tested for holding a
    // value, so an exit code of 0 counts as having an opener.
    EXPECT_EQ(std::filesystem::exists(dir / "args"), c.exit && c.has_file) << c.name;
    EXPECT_EQ(w.studio()->status == tessarine::platform::reveal::kFailed, c.reported) << c.name;
    EXPECT_EQ(w.studio()->status_error, c.reported) << c.name;
  }
}

TEST(ShowInFolderPaths, TheFolderIsTheAbsoluteParent) {
  namespace reveal = tessarine::platform::reveal;
  // The step up through ".." is folded away, so the opener gets a plain folder path.
  EXPECT_EQ(reveal::folder_of("/a/b/../c/deck.tessarine"), std::filesystem::path("/a/c"));
  EXPECT_EQ(reveal::folder_of("deck.tessarine"), std::filesystem::current_path());
  // Joined to the current folder, the path starts with a slash and no longer with the dash of the
  // folder's name.
  EXPECT_EQ(reveal::folder_of("-x/deck.tessarine"), std::filesystem::current_path() / "-x")
      << "never an option to the opener";
}

}  // namespace
