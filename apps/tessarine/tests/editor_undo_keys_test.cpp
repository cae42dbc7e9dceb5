// Ctrl+Z and Ctrl+Shift+Z in a headless world with the editor, the stage and
// the dispatcher: after a stage edit and a text edit the chords step back
// and forth through the document's one history, newest first, whether the
// editor or the stage has the keyboard, just as the Edit menu's items do.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell_app.hpp"
#include "tessarine/editor/plugin.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/layout.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_model/props.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui_base.hpp"
#include "window/input.hpp"

namespace {

namespace editor = tessarine::editor;
using tsr_app_commands::command::Command;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using Kind = Command::Kind;
using window::KeyCode;

constexpr std::uint64_t kElement = 4242;

class UndoWorld : public shell_test::ShellApp {
 public:
  UndoWorld() {
    app.add_plugins(editor::BlockEditorPlugin{});
    step();
    tsr_blocks::Editor doc = tsr_blocks::Editor::create({Block(1, BlockKind{}, "Two columns")});
    doc.raise_revision(editor().revision() + 1);
    editor() = std::move(doc);
    step();
    const ecs::Entity area = single<tessarine::layout::EditorArea>();
    lay_out(area, 552, 281, 176 + 276, 485 + 140);
    step();
  }

  std::string text() { return editor().blocks()[1].text; }
  std::optional<PropValue> x() { return studio().session().props.get(Target::element(kElement), "x"); }

  // What a stage drag leaves behind: one property group, then the session
  // told of it.
  void drag_to(double x) {
    auto& session = studio().session();
    (void)session.props.begin_group();
    (void)session.props.set(Target::element(kElement), "x", PropValue::number(x));
    session.props.end_group();
    session.props_edited();
    step();
  }
  void give_keys_to_editor() {
    studio().session().editor_focus = true;
    stage().focused = false;
    step();
  }
  void give_keys_to_stage() {
    studio().session().editor_focus = false;
    stage().focused = true;
    step();
  }
  void tap(KeyCode code, window::Key logical, std::optional<std::string> text = std::nullopt) {
    ui_base::tap_key(world(), primary, code, std::move(logical), std::move(text));
    step();
  }
  // Modifiers down, the letter pressed and released, modifiers up, as the
  // window system reports a chord.
  void chord(std::vector<KeyCode> modifiers, KeyCode code, std::string letter) {
    const auto send = [&](KeyCode k, window::Key logical, window::ButtonState state) {
      window::KeyboardInput e;
      e.key_code = k;
      e.logical_key = std::move(logical);
      e.state = state;
      e.window = primary;
      world().write_message(e);
    };
    for (KeyCode m : modifiers) send(m, window::Key::named("Control"), window::ButtonState::Pressed);
    send(code, window::Key::character(letter), window::ButtonState::Pressed);
    send(code, window::Key::character(letter), window::ButtonState::Released);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
      send(*m, window::Key::named("Control"), window::ButtonState::Released);
    step();
  }
  void undo_key() { chord({KeyCode::ControlLeft}, KeyCode::KeyZ, "z"); }
  void redo_key() { chord({KeyCode::ControlLeft, KeyCode::ShiftLeft}, KeyCode::KeyZ, "Z"); }
};

TEST(UndoKeys, StepThroughStageAndTextEditsFromEitherFocus) {
  struct Case {
    const char* name;
    void (UndoWorld::*focus)();
  };
  const Case cases[] = {
      {"the editor has the keys", &UndoWorld::give_keys_to_editor},
      {"the stage has the keys", &UndoWorld::give_keys_to_stage},
  };
  for (const Case& c : cases) {
    UndoWorld t;
    t.give_keys_to_editor();
    t.tap(KeyCode::End, window::Key::named("End"));
    t.tap(KeyCode::Unidentified, window::Key::character("!"), "!");
    ASSERT_EQ(t.text(), "Two columns!") << c.name;
    t.drag_to(110);
    (t.*c.focus)();
    ASSERT_EQ(t.x(), PropValue::number(110)) << c.name;

    t.undo_key();
    EXPECT_EQ(t.x(), std::nullopt) << c.name << ": the drag is undone first";
    EXPECT_EQ(t.text(), "Two columns!") << c.name << ": the older text edit stays";
    t.undo_key();
    EXPECT_EQ(t.text(), "Two columns") << c.name << ": then the text edit";
    t.redo_key();
    EXPECT_EQ(t.text(), "Two columns!") << c.name;
    t.redo_key();
    EXPECT_EQ(t.x(), PropValue::number(110)) << c.name << ": moved again";
  }
}

TEST(UndoKeys, TheChordSendsTheMenusCommandOnce) {
  // Counting the commands proves there is one path: the editor no longer
  // undoes on its own beside the table's command.
  UndoWorld t;
  t.give_keys_to_editor();
  (void)t.commands();
  std::vector<Kind> sent;
  const auto seen = [&] {
    for (const Command& c : t.commands())
      if (c.kind() == Kind::Undo || c.kind() == Kind::Redo) sent.push_back(c.kind());
  };
  t.undo_key();
  seen();
  t.redo_key();
  seen();
  t.chord({KeyCode::ControlLeft}, KeyCode::KeyY, "y");
  seen();
  EXPECT_EQ(sent, (std::vector<Kind>{Kind::Undo, Kind::Redo, Kind::Redo}));
}

TEST(UndoKeys, AFocusedFieldKeepsTheChord) {
  UndoWorld t;
  t.drag_to(110);
  const ecs::Entity field = t.world().spawn(ui::EditableText{});
  ui::InputFocus focus;
  focus.set(field);
  t.world().insert_resource(focus);
  t.step();
  t.undo_key();
  EXPECT_EQ(t.x(), PropValue::number(110)) << "the field reverts its own typing instead";
}

}  // namespace
