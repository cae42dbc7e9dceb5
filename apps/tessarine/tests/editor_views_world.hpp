// The world of the editor view tests: the shell app with the block editor
// and its editor area.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell_app.hpp"
#include "ui_base.hpp"
#include "tessarine/editor/cables.hpp"
#include "tessarine/editor/inline_format.hpp"
#include "tessarine/editor/link.hpp"
#include "tessarine/editor/plugin.hpp"
#include "tessarine/editor/table_controls.hpp"
#include "tessarine/editor/table_overlay.hpp"
#include "tessarine/menu/context.hpp"
#include "tessarine/editor/view.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/chrome.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_design/context.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/scrollbar.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_editor_ui/render/embeds.hpp"
#include "tsr_editor_ui/render/row.hpp"
#include "tsr_editor_ui/render/table.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_editor_ui/slash.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "window/input.hpp"

namespace editor_views_test {

using namespace std::chrono_literals;
namespace editor = tessarine::editor;
namespace render = tessarine::editor::render;
namespace host = tessarine::editor::host;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;

// A test fixture that runs the shell app with the block editor plugin and drives it the way a user
// would. Tests install a document, lay out the editor area, focus it and send key messages, then
// read the resulting view back from the ECS world. The helpers that change something end in a
// step, so a test can inspect the view right after the call. The area entity found in the
// constructor is what later placement acts on.
class Views : public shell_test::ShellApp {
 public:
  Views() {
    app.add_plugins(editor::BlockEditorPlugin{});
    step();
    area = single<tessarine::layout::EditorArea>();
  }

  // As a document installed into a window, past the revision it replaces.
  void use(tsr_blocks::Editor doc) {
    // Reads the outgoing document's revision, so it has to run before the move overwrites that
    // document. With the old one at 7, the new one is raised to 8.
    doc.raise_revision(editor().revision() + 1);
    editor() = std::move(doc);
    step();
  }
  void place(float x, float y, float w, float h) {
    // Callers give the top left corner, while the layout call gets the centre: 176, 485, 552, 281
    // becomes a centre of 452, 625.5.
    lay_out(area, w, h, x + w / 2, y + h / 2);
    step();
  }
  ecs::Entity view() {
    // Returns the first match, so a test should have one view open; without any, the result is the
    // null entity.
    for (ecs::Entity e : world().query<ecs::Entity, ecs::With<editor::View>>()) return e;
    return ecs::Entity::null();
  }
  // Dereferences the lookup unchecked, so the entity must carry a view; a null result from view()
  // must not be passed on.
  editor::View& state(ecs::Entity v) { return world().get_mut<editor::View>(v)->get(); }
  // A document of one table, block 1 with embed 5: "Area" | "Web plan",
  // placed and focused; its view.
  ecs::Entity open_table() {
    Block table(1, BlockKind::Table, "\ufffc");
    // The block's text is a single object replacement character, the place the embed occupies at
    // offset 0.
    table.embeds.push_back(
        {5, 0, tsr_blocks::EmbedKind::Table{tsr_blocks::table::Rows{{"Area", "Web plan"}}, {}}});
    use(tsr_blocks::Editor::create({table}));
    place(176, 485, 552, 281);
    focus();
    return view();
  }
  // Keeps the entities and drops their keys, so sets taken before and after an edit show whether
  // row entities were reused.
  std::set<ecs::Entity> rows(ecs::Entity v) {
    std::set<ecs::Entity> out;
    for (const auto& [id, e] : state(v).rows) out.insert(e);
    return out;
  }
  const tsr_editor_ui::EditorHost& host_of(ecs::Entity v) {
    return *world().get<tsr_editor_ui::EditorHost>(v);
  }
  void focus() {
    studio().session().editor_focus = true;
    step();
  }
  void key(window::KeyCode code, window::Key logical,
           std::optional<std::string> text = std::nullopt) {
    ui_base::tap_key(world(), primary, code, std::move(logical), std::move(text));
    step();
  }
  void type(std::string_view text) {
    // Goes byte by byte with one step per key, so the text must be ASCII; a multibyte character
    // would be split.
    for (char c : text)
      key(window::KeyCode::Unidentified, window::Key::character(std::string(1, c)),
          std::string(1, c));
  }
  // Queues modifier down, letter down, letter up and modifier up before a single step, so the app
  // sees the whole chord in one update. The logical modifier is always Control, so the modifier
  // code should be a Control key.
  void chord(window::KeyCode modifier, window::KeyCode code, std::string letter) {
    window::KeyboardInput m;
    m.key_code = modifier;
    m.logical_key = window::Key::named("Control");
    m.window = primary;
    world().write_message(m);
    window::KeyboardInput press;
    press.key_code = code;
    press.logical_key = window::Key::character(letter);
    press.window = primary;
    world().write_message(press);
    press.state = window::ButtonState::Released;
    world().write_message(press);
    m.state = window::ButtonState::Released;
    world().write_message(m);
    step();
  }

  ecs::Entity area;
};

// Block ids start at 100 and texts at 0: for n = 2, ids 100 and 101 read "Paragraph 0" and
// "Paragraph 1". Zero gives an empty list.
inline std::vector<Block> paragraphs(std::size_t n) {
  std::vector<Block> out;
  for (std::size_t i = 0; i < n; ++i)
    out.emplace_back(100 + i, BlockKind{}, "Paragraph " + std::to_string(i));
  return out;
}

}  // namespace editor_views_test
