// On-stage text editing: the panel header's pieces and rules, and the draft
// as a world test: typing stays in the draft until Apply writes it back as
// one undo step, Cancel and Escape drop it, a press outside the panel or a
// lost editing context ends it, and blocks or areas that do not fit open
// none.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell_app.hpp"
#include "ui_base.hpp"
#include "tessarine/editor/plugin.hpp"
#include "tessarine/editor/stage_text.hpp"
#include "tessarine/editor/stage_text_flush.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_design/action.hpp"
#include "tsr_design/reorder.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "window/input.hpp"

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_blocks::Style;
namespace stage_text = tessarine::editor::stage_text;

// Enough for styles that consist of their tag alone. A link also carries a string, so the tests
// build it with Style::link.
Style style(Style::Tag tag) {
  Style s;
  s.tag = tag;
  return s;
}

TEST(StageText, TooltipsNameTheShortcutOfTheirSystem) {
  // Label and shortcut are joined by a bar. The comparison goes index by index, so the order of
  // the buttons, bold, italic, underline, is fixed here as well.
  const std::vector<std::string> off = {"Bold selection|Ctrl+B", "Italic selection|Ctrl+I",
                                        "Underline selection|Ctrl+U"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(stage_text::tooltip(stage_text::kStyleButtons[i], false), off[i]);
  }
  EXPECT_EQ(stage_text::tooltip(stage_text::kStyleButtons[0], true), "Bold selection|\u2318B");
}

TEST(StageText, TheMessageIsAPayloadWithItsVariantInItsDebugText) {
  const auto cancel =
      tsr_design::action::Action::message(stage_text::Edit::finish(stage_text::Finish::Cancel));
  EXPECT_EQ(cancel.payload()->debug(), "Finish(Cancel)");
  const auto bold =
      tsr_design::action::Action::message(stage_text::Edit::style(style(Style::Bold)));
  EXPECT_EQ(bold.payload()->debug(), "Style(Bold)");
  // Two separately built messages are equal when their contents are equal, so the comparison looks
  // into the payload and not at its identity. For links the string counts too, not just the tag.
  EXPECT_TRUE(bold ==
              tsr_design::action::Action::message(stage_text::Edit::style(style(Style::Bold))));
  EXPECT_FALSE(bold ==
               tsr_design::action::Action::message(stage_text::Edit::style(style(Style::Italic))));
  EXPECT_FALSE(stage_text::Edit::style(Style::link("a")) ==
               stage_text::Edit::style(Style::link("b")));
}

TEST(StageText, AClickOnTheBorderKeepsTheDraftOnePixelOutsideAppliesIt) {
  const stage_text::Rect panel{100, 50, 300, 200};
  struct Case {
    float x, y;
    bool outside;
  };
  // All four edges belong to the panel: 300 is still inside and 301 is not. Only the points beyond
  // an edge count as a press outside.
  const Case cases[] = {{100, 50, false}, {300, 200, false}, {200, 120, false}, {99, 120, true},
                        {301, 120, true}, {200, 49, true},   {200, 201, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(stage_text::pressed_outside(std::pair{c.x, c.y}, panel), c.outside)
        << c.x << "," << c.y;
  }
  // Without a press, or without a panel to be outside of, the answer is false, so neither case can
  // end a draft.
  EXPECT_FALSE(stage_text::pressed_outside(std::nullopt, panel));
  EXPECT_FALSE(stage_text::pressed_outside(std::pair{0.0f, 0.0f}, std::nullopt));
}

TEST(StageText, AStyleButtonIsSelectedOnlyInsideOneSpanOfItsStyle) {
  Block block(0, BlockKind::Paragraph, "some bold text");
  // The range 5 to 9 is the word "bold". The selections below start at 6: up to 9 they stay inside
  // the span, up to 11 they run past its end.
  block.spans.push_back({{5, 9}, style(Style::Bold)});
  Editor draft = Editor::create({block});
  const std::size_t b = draft.first_editable_block();
  draft.move_cursor(b, 6, false);
  EXPECT_FALSE(stage_text::covers_selection(draft, style(Style::Bold))) << "collapsed";
  draft.move_cursor(b, 9, true);
  EXPECT_TRUE(stage_text::covers_selection(draft, style(Style::Bold)));
  EXPECT_FALSE(stage_text::covers_selection(draft, style(Style::Italic)));
  draft.move_cursor(b, 11, true);
  EXPECT_FALSE(stage_text::covers_selection(draft, style(Style::Bold))) << "past the span";
  // Pressing B twice leaves the selection as it was.
  draft.move_cursor(b, 0, false);
  draft.move_cursor(b, 4, true);
  // The selection is now "some", which has no style, while the span on "bold" is still there.
  // Comparing all spans also shows that toggling twice leaves that neighbour alone.
  const auto before = draft.blocks()[b].spans;
  draft.toggle_style(style(Style::Bold));
  EXPECT_TRUE(stage_text::covers_selection(draft, style(Style::Bold)));
  draft.toggle_style(style(Style::Bold));
  EXPECT_EQ(draft.blocks()[b].spans, before);
}

TEST(StageText, CommentTextJoinsItsBlocks) {
  const std::vector<Block> blocks = {Block(0, BlockKind::Paragraph, "one"),
                                     Block(0, BlockKind::Paragraph, "two")};
  // The line break stands between the blocks only; none follows the last one.
  EXPECT_EQ(stage_text::comment_text(blocks), "one\ntwo");
}

TEST(StageText, WritingBackNeedsTheUnchangedSourceBlock) {
  Editor document = Editor::create(
      {Block(0, BlockKind::Paragraph, "title"), Block(0, BlockKind::Paragraph, "body")});
  const std::size_t i = document.first_editable_block() + 1;
  // The copy is the reference for every call below: write_back compares it with the edited block
  // to see whether there is anything to write, and with the document to see whether the source is
  // still the same.
  const Block copy = document.blocks()[i];
  Block edited = copy;
  edited.text = "new body";
  EXPECT_EQ(stage_text::write_back(document, copy, copy), stage_text::WriteBack::Unchanged);
  EXPECT_EQ(stage_text::write_back(document, copy, edited), stage_text::WriteBack::Written);
  EXPECT_EQ(document.blocks()[i].text, "new body");
  // Undo brings the source back to "body", so the refusal further down comes from the inserted "!"
  // and not from this first write.
  ASSERT_TRUE(document.undo());
  EXPECT_EQ(document.blocks()[i].text, "body");
  // Someone else changed the block meanwhile.
  document.move_cursor(i, 4, false);
  document.insert_text("!");
  EXPECT_EQ(stage_text::write_back(document, copy, edited), stage_text::WriteBack::SourceChanged);
  EXPECT_EQ(document.blocks()[i].text, "body!");
}

// ---- The draft in a world

namespace editor = tessarine::editor;
using stage_text::Point;
using stage_text::Rect;

// A shell app with the block editor and a document of a heading, a paragraph and a list item. It
// remembers the document's own view, so the tests can check that the keys return to it once a
// draft ends.
class Drafts : public shell_test::ShellApp {
 public:
  Drafts() {
    app.add_plugins(editor::BlockEditorPlugin{});
    step();
    Editor doc = Editor::create({Block(0, BlockKind::heading(1), "Tessarine"),
                                 Block(0, BlockKind::Paragraph, "Body text"),
                                 Block(0, BlockKind::ListItem, "An item")});
    // The new document replaces one that already has a revision. Raising it above the old value
    // keeps the revision rising across the swap, so the replacement reads as a change.
    doc.raise_revision(editor().revision() + 1);
    editor() = std::move(doc);
    step();
    main_area = single<tessarine::layout::EditorArea>();
    // lay_out takes a size and then a centre, not a corner: 552 wide around x 452 covers 176 to
    // 728. The area gets its size before the next step, and the active view is read only after
    // that step.
    lay_out(main_area, 552, 281, 176 + 276, 485 + 140);
    step();
    main_view = active();
  }

  std::optional<ecs::Entity> active() {
    return world().get_resource<editor::host::ActiveEditor>()->view;
  }
  // Returns a copy, counted from the first editable block, so a block kept from before an edit can
  // be compared with the one after it.
  Block block(std::size_t i) { return editor().blocks()[editor().first_editable_block() + i]; }
  // Returns null when no draft is open. Tests ask again after each step instead of keeping the
  // pointer, since a step may remove the draft.
  const stage_text::Draft* draft() {
    for (ecs::Entity e : world().query<ecs::Entity, ecs::With<stage_text::Draft>>())
      return world().get<stage_text::Draft>(e);
    return nullptr;
  }
  // Opens a draft of block i with its panel over (300, 100) .. (700, 260),
  // laid out as the layout would.
  ecs::Entity open(std::size_t i) {
    const auto v = stage_text::mount(world(), document, block(i), kPanel);
    if (!v) return ecs::Entity::null();
    // The panel is mounted directly here, so the fixture itself records the view on the stage;
    // closed() later checks that ending the draft cleared it.
    stage().text_view = *v;
    lay_out(draft()->panel, 400, 160, 500, 180);
    // The text area covers y 140 to 260 of the panel's 100 to 260, which leaves a strip of 40 px
    // above it.
    lay_out(single<stage_text::DraftArea>(), 400, 120, 500, 200);
    step();
    step();
    return *v;
  }
  void key(window::KeyCode code, window::Key logical, std::optional<std::string> text = {}) {
    // Each key gets a frame of its own, so a test can look at the state after every single key.
    ui_base::tap_key(world(), primary, code, std::move(logical), std::move(text));
    step();
  }
  void type(std::string_view text) {
    // Goes byte by byte, so it suits ASCII text only. The key code is left unidentified: the
    // character arrives through the logical key and the text.
    for (char c : text)
      key(window::KeyCode::Unidentified, window::Key::character(std::string(1, c)),
          std::string(1, c));
  }
  void enter() { key(window::KeyCode::Enter, window::Key::named("Enter")); }
  void escape() { key(window::KeyCode::Escape, window::Key::named("Escape")); }
  void scripted(float x, float y, bool pressed) {
    // The pointer state stays on the stage until the next call, so a press has to be followed by a
    // call that releases it.
    stage().scripted_pointer = tessarine::stage::ScriptedPointer{{x, y}, pressed};
    step();
  }
  // A draft has ended completely only when four things hold: the draft is gone, its panel is gone,
  // the stage no longer names its view, and the document's view is active again.
  bool closed() {
    return draft() == nullptr && marked<stage_text::StageTextPanel>().empty() &&
           !world().get_resource<tessarine::stage::Stage>()->text_view && active() == main_view;
  }

  static constexpr stage_text::Rect kPanel{300, 100, 700, 260};
  ecs::Entity main_area;
  std::optional<ecs::Entity> main_view;
};

TEST(StageTextWorld, TypingStaysInTheDraftUntilEnterAppliesItAsOneUndoStep) {
  Drafts t;
  const Block before = t.block(0);
  const ecs::Entity v = t.open(0);
  ASSERT_FALSE(v.is_null());
  EXPECT_EQ(t.active(), v) << "the draft takes the keys";
  EXPECT_TRUE(t.world().get<editor::View>(v)->on_stage);
  t.type(" now");
  EXPECT_EQ(t.draft()->editor.blocks().front().text, "Tessarine now");
  EXPECT_EQ(t.block(0).text, "Tessarine") << "nothing reaches the document while it is open";
  // The draft's rows show its own copy; the document's view keeps the
  // document's text.
  const auto& rows = t.world().get<editor::View>(v)->rows;
  // The draft keeps the id of its source block, so the same id finds a row in both views. That
  // makes it possible to show that the two rows hold different text.
  ASSERT_TRUE(rows.contains(before.id));
  EXPECT_EQ(t.world().get<tsr_editor_ui::render::Row>(rows.at(before.id))->block.text,
            "Tessarine now");
  const auto& main_rows = t.world().get<editor::View>(*t.main_view)->rows;
  ASSERT_TRUE(main_rows.contains(before.id));
  EXPECT_EQ(t.world().get<tsr_editor_ui::render::Row>(main_rows.at(before.id))->block.text,
            "Tessarine");

  t.enter();
  EXPECT_EQ(t.block(0).text, "Tessarine now");
  EXPECT_EQ(t.block(0).id, before.id) << "the element keeps its id";
  EXPECT_TRUE(t.closed());
  EXPECT_TRUE(t.studio().session().editor_focus) << "Apply gives the block editor the keys";
  // Four characters were typed in four frames, yet a single undo has to bring back the whole
  // block, not just its text.
  ASSERT_TRUE(t.editor().undo());
  EXPECT_EQ(t.block(0), before) << "one Undo restores the old block";
}

TEST(StageTextWorld, AnUnchangedApplyAddsNoUndoStep) {
  Drafts t;
  const auto top = t.editor().undo_top();
  const auto revision = t.editor().revision();
  ASSERT_FALSE(t.open(1).is_null());
  // Typing and deleting leaves steps in the draft's own history but no difference in the text.
  // Apply must go by the content, so the document's undo top and revision both stay as they were.
  t.type("x");
  t.key(window::KeyCode::Backspace, window::Key::named("Backspace"));
  EXPECT_EQ(t.draft()->editor.blocks().front().text, "Body text");
  t.enter();
  EXPECT_TRUE(t.closed());
  EXPECT_EQ(t.editor().undo_top(), top);
  EXPECT_EQ(t.editor().revision(), revision);
}

TEST(StageTextWorld, CancelAndALostContextFinishTheDraft) {
  struct Case {
    const char* name;
    void (*act)(Drafts&);
    bool written;
  };
  // Three ways to end a draft drop its text: Escape, Cancel, and Escape in the same frame as the
  // light table opening. There the context is lost as well, which alone would apply the draft, so
  // Escape takes precedence.
  const Case cases[] = {
      {"Escape", [](Drafts& t) { t.escape(); }, false},
      {"the Cancel button",
       [](Drafts& t) {
         t.world().write_message(stage_text::Edit::finish(stage_text::Finish::Cancel));
         t.step();
       },
       false},
      {"the Apply button",
       [](Drafts& t) {
         t.world().write_message(stage_text::Edit::finish(stage_text::Finish::Apply));
         t.step();
       },
       true},
      {"the light table opens",
       [](Drafts& t) {
         t.chrome().light_table = true;
         t.step();
       },
       true},
      {"the light table opens with Escape in the frame",
       [](Drafts& t) {
         t.chrome().light_table = true;
         t.escape();
       },
       false},
      {"another slide",
       [](Drafts& t) {
         t.studio().session().current = 1;
         t.step();
       },
       true},
      {"a presentation starts",
       [](Drafts& t) {
         t.world().insert_resource(tessarine::engine::Presenting{});
         t.step();
       },
       true},
      {"the window goes to the background",
       [](Drafts& t) {
         // Called directly in place of a window event. The step that follows lets the frame's
         // systems run before the result is read.
         stage_text::finish_all(t.world());
         t.step();
       },
       true},
  };
  for (const Case& c : cases) {
    Drafts t;
    ASSERT_FALSE(t.open(1).is_null()) << c.name;
    // Without a change, an applied draft and a dropped one would leave the same text. The "!"
    // tells them apart: "Body text!" or "Body text".
    t.type("!");
    c.act(t);
    EXPECT_EQ(t.draft(), nullptr) << c.name;
    EXPECT_TRUE(t.marked<stage_text::StageTextPanel>().empty()) << c.name;
    EXPECT_EQ(t.block(1).text, c.written ? "Body text!" : "Body text") << c.name;
  }
}

TEST(StageTextWorld, APressOutsideThePanelAppliesAndOneInsideDoesNot) {
  Drafts t;
  ASSERT_FALSE(t.open(1).is_null());
  t.type("!");
  // The corner is still part of the panel, as its edges are inclusive. The release after it makes
  // the one at x 701, a single pixel further right, a new press.
  t.scripted(700, 260, true);  // on the panel's corner
  t.scripted(700, 260, false);
  ASSERT_NE(t.draft(), nullptr) << "a press on the panel keeps it open";
  t.scripted(701, 260, true);
  EXPECT_TRUE(t.closed());
  EXPECT_EQ(t.block(1).text, "Body text!");
}

TEST(StageTextWorld, ASourceEditedMeanwhileIsNotOverwritten) {
  Drafts t;
  ASSERT_FALSE(t.open(1).is_null());
  t.type("!");
  const std::size_t i = t.editor().first_editable_block() + 1;
  // Edits the document directly underneath the open draft, so the source no longer equals the copy
  // that the draft was opened with.
  t.editor().move_cursor(i, 0, false);
  t.editor().insert_text(">");
  t.enter();
  EXPECT_TRUE(t.closed());
  // The draft closes all the same and its "!" is lost. The other edit survives, and the session's
  // status tells the user why nothing was written.
  EXPECT_EQ(t.block(1).text, ">Body text");
  EXPECT_EQ(t.studio().session().status, stage_text::kSourceChanged);
  EXPECT_TRUE(t.studio().session().status_error);
}

TEST(StageTextWorld, StylesApplyInTheDraftAndItsButtonsShowThem) {
  Drafts t;
  ASSERT_FALSE(t.open(1).is_null());
  const auto buttons = t.marked<stage_text::FormatButton>();
  ASSERT_EQ(buttons.size(), 3u);
  // The caret is collapsed right after opening, and a style button needs a selection to act on.
  EXPECT_TRUE(t.world().get<tsr_design::tokens::Disabled>(buttons[0])->value)
      << "no selection, no style";
  t.key(window::KeyCode::Home, window::Key::named("Home"));
  // Shift+End selects the text.
  window::KeyboardInput shift;
  shift.key_code = window::KeyCode::ShiftLeft;
  shift.logical_key = window::Key::named("Shift");
  shift.window = t.primary;
  // Shift is only queued here and goes down in the same frame as End, because key() does the
  // stepping. Its release is queued after that frame; sent earlier, End would just move the caret.
  t.world().write_message(shift);
  t.key(window::KeyCode::End, window::Key::named("End"));
  shift.state = window::ButtonState::Released;
  t.world().write_message(shift);
  ASSERT_TRUE(t.draft()->editor.selection()) << "Shift+End selects";
  t.world().write_message(stage_text::Edit::style(style(Style::Bold)));
  t.step();
  t.step();
  EXPECT_FALSE(t.draft()->editor.blocks().front().spans.empty());
  EXPECT_TRUE(t.block(1).spans.empty()) << "the document is untouched";
  // With a selection all three buttons are enabled, but only Bold is shown as selected.
  for (const ecs::Entity b : buttons) {
    const auto& button = *t.world().get<stage_text::FormatButton>(b);
    EXPECT_FALSE(t.world().get<tsr_design::tokens::Disabled>(b)->value);
    EXPECT_EQ(t.world().get<tsr_design::tokens::Selected>(b)->value,
              button.style.tag == Style::Bold);
  }
  t.enter();
  EXPECT_FALSE(t.block(1).spans.empty()) << "Apply writes the style";
}

TEST(StageTextWorld, BlocksAndAreasThatDoNotFitOpenNoDraft) {
  struct Case {
    const char* name;
    std::size_t block;
    bool picture;
    float area_w, area_h;
    bool opens;
  };
  // The smallest area is inclusive: 228 x 106 opens a draft, and one less in either direction does
  // not. Of the block kinds, the heading and the paragraph open and the list item does not.
  const Case cases[] = {
      {"a heading", 0, false, 900, 500, true},
      {"a paragraph", 1, false, 900, 500, true},
      {"a list item", 2, false, 900, 500, false},
      {"a paragraph with a picture", 1, true, 900, 500, false},
      {"an area of 228 x 106", 0, false, 228, 106, true},
      {"an area of 227 x 106", 0, false, 227, 106, false},
      {"an area of 228 x 105", 0, false, 228, 105, false},
  };
  for (const Case& c : cases) {
    Drafts t;
    Block source = t.block(c.block);
    // The picture goes into the local copy only. The block handed to begin() decides, so the
    // document needs no picture of its own.
    if (c.picture) source.embeds.emplace_back();
    const std::array<Point, 4> corners = {Point{110, 400}, Point{1810, 400}, Point{1810, 525},
                                          Point{110, 525}};
    const Rect area{100, 60, 100 + c.area_w, 60 + c.area_h};
    const auto view = stage_text::begin(t.world(), t.document, source, corners, area, area);
    EXPECT_EQ(view.has_value(), c.opens) << c.name;
    EXPECT_EQ(t.marked<stage_text::StageTextPanel>().size(), c.opens ? 1u : 0u) << c.name;
    // A refused draft must leave the keys where they were, with the document's view.
    EXPECT_EQ(t.active(), c.opens ? view : t.main_view) << c.name;
  }
}

TEST(StageTextWorld, CommandsThatReadTheTextApplyTheDraftFirst) {
  using Kind = tsr_app_commands::command::Command::Kind;
  using tsr_app_commands::command::Command;
  struct Case {
    const char* name;
    std::optional<Kind> command;
    bool applied;
  };
  // Commands that need the finished text end the draft first; those that can act on the draft
  // leave it open. Underline is in the first group although Bold is in the second. The last entry
  // has no command and sends a reorder message instead.
  const Case cases[] = {
      {"Find", Kind::Find, true},
      {"Export Sheet", Kind::ExportSheet, true},
      {"Underline", Kind::Underline, true},
      {"Insert Slide", Kind::InsertSlide, true},
      {"Bold acts on the draft", Kind::Bold, false},
      {"Undo stays in the draft", Kind::Undo, false},
      {"Copy", Kind::Copy, false},
      {"a slide list reorder", std::nullopt, true},
  };
  for (const Case& c : cases) {
    Drafts t;
    ASSERT_FALSE(t.open(1).is_null()) << c.name;
    t.type("!");
    if (c.command) {
      t.world().write_message(Command(*c.command));
    } else {
      tsr_design::reorder::Reordered moved;
      moved.list = tsr_app_commands::reorder::ReorderTarget(
                       tsr_app_commands::reorder::ReorderTarget::Slides)
                       .id();
      // Moves the first slide onto its own place, so the order stays the same and the message
      // alone has to apply the draft.
      moved.from = 0;
      moved.to = 0;
      t.world().write_message(moved);
    }
    t.step();
    // The two checks go together: either the draft is gone and its "!" is in the document, or it
    // is still open and the document is unchanged.
    EXPECT_EQ(t.draft() == nullptr, c.applied) << c.name;
    EXPECT_EQ(t.block(1).text == "Body text!", c.applied) << c.name;
    if (c.command) {
      EXPECT_EQ(stage_text::needs_flush(Command(*c.command)), c.applied) << c.name;
    }
  }
}

TEST(StageTextWorld, UndoAndRedoFromTheMenuOrTheKeysActOnTheDraft) {
  using Kind = tsr_app_commands::command::Command::Kind;
  using tsr_app_commands::command::Command;
  using window::KeyCode;
  struct Case {
    const char* name;
    bool keys;  // Ctrl+Z and Ctrl+Shift+Z, else the Edit menu's commands
  };
  const Case cases[] = {{"the Edit menu", false}, {"the chords", true}};
  for (const Case& c : cases) {
    Drafts t;
    ASSERT_FALSE(t.open(1).is_null()) << c.name;
    // Taken before typing, so the later comparison shows that undo used the draft's history and
    // left the document's alone.
    const auto top = t.editor().undo_top();
    t.type("!");
    const auto send = [&](Kind kind) {
      if (!c.keys) {
        t.world().write_message(Command(kind));
        t.step();
        return;
      }
      // The modifiers are queued before Z and go down in the same frame. Redo adds Shift to Ctrl.
      std::vector<KeyCode> held{KeyCode::ControlLeft};
      if (kind == Kind::Redo) held.push_back(KeyCode::ShiftLeft);
      window::KeyboardInput e;
      e.window = t.primary;
      for (KeyCode k : held) {
        e.key_code = k;
        t.world().write_message(e);
      }
      // Z is sent as a lower-case "z" for both chords, so only the held Shift separates redo from
      // undo.
      t.key(KeyCode::KeyZ, window::Key::character("z"));
      e.state = window::ButtonState::Released;
      // Releasing the modifiers keeps them from staying down into the next call, where a Shift
      // left over from a redo would change what the chord means.
      for (KeyCode k : held) {
        e.key_code = k;
        t.world().write_message(e);
      }
      t.step();
    };
    send(Kind::Undo);
    ASSERT_NE(t.draft(), nullptr) << c.name << ": the draft stays open";
    EXPECT_EQ(t.draft()->editor.blocks().front().text, "Body text") << c.name;
    EXPECT_EQ(t.editor().undo_top(), top) << c.name << ": the document's history is untouched";
    send(Kind::Redo);
    EXPECT_EQ(t.draft()->editor.blocks().front().text, "Body text!") << c.name;
    EXPECT_EQ(t.block(1).text, "Body text") << c.name;
  }
}

TEST(StageTextWorld, TheMenusItalicActsOnTheDraft) {
  using Kind = tsr_app_commands::command::Command::Kind;
  using tsr_app_commands::command::Command;
  Drafts t;
  ASSERT_FALSE(t.open(1).is_null());
  t.type("!");
  // Home, then Shift+End: the whole text is selected.
  t.key(window::KeyCode::Home, window::Key::named("Home"));
  window::KeyboardInput shift;
  shift.key_code = window::KeyCode::ShiftLeft;
  shift.logical_key = window::Key::named("Shift");
  shift.window = t.primary;
  t.world().write_message(shift);
  t.key(window::KeyCode::End, window::Key::named("End"));
  shift.state = window::ButtonState::Released;
  t.world().write_message(shift);
  // Queued behind the release of Shift, so both are handled in the next frame, after End has made
  // the selection.
  t.world().write_message(Command(Kind::Italic));
  t.step();
  // One span is expected for the whole text, the typed "!" included. The assertion also guards the
  // access to the first span below.
  ASSERT_EQ(t.draft()->editor.blocks().front().spans.size(), 1u);
  EXPECT_EQ(t.draft()->editor.blocks().front().spans.front().style.tag, Style::Italic);
  EXPECT_TRUE(t.block(1).spans.empty()) << "the document is untouched";
  EXPECT_EQ(t.block(1).text, "Body text");
}

TEST(StageTextWorld, LeavingTheWindowAppliesTheDraftAtOnce) {
  Drafts t;
  ASSERT_FALSE(t.open(1).is_null());
  t.type("!");
  // No step follows: the text has to be in the document, and the panel gone, by the time the call
  // returns. A version that waited for the next frame would fail here.
  stage_text::leave(t.world());
  EXPECT_EQ(t.block(1).text, "Body text!");
  EXPECT_EQ(t.draft(), nullptr);
  EXPECT_TRUE(t.marked<stage_text::StageTextPanel>().empty());
}

}  // namespace
