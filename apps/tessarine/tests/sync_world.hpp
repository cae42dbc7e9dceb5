// A headless world for the collaboration tests: the UI schedule, a primary
// window, the document session systems and `SyncPlugin`, and the demo deck
// as the one active document. Time moves by hand.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ecs/ecs.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/session_systems.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/local.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "ui_base.hpp"

namespace sync_test {

namespace sync = tessarine::sync;
namespace local = tessarine::sync::local;
namespace doc = tsr_document_session::document;

// Builds one application around a single document entity and keeps that entity as the handle for
// everything else. The accessors look its components up again on every call instead of storing
// references. Edits made through the helpers change the editor and the studio at once, but they
// reach the mirror when a frame runs or a sync call flushes them.
class SyncWorld {
 public:
  SyncWorld() {
    ui_base::add_ui(app);
    ui_base::spawn_primary(app, 1600);
    auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
    // The properties are built from the editor's blocks, so this has to come before the editor is
    // moved into its component.
    auto props = tessarine::demo::props(editor.blocks());
    auto studio = tessarine::state::Studio::create(std::move(props)).value();
    document = app.world().spawn(doc::EditorDocument{std::move(editor)});
    app.world().insert(document, std::move(studio));
    (void)doc::activate_document(app.world(), document);
    app.add_plugins(tessarine::state::DocumentSessionPlugin{});
    app.add_plugins(sync::SyncPlugin{});
    // This first frame gives the studio its `sync` pointer, which `state()` dereferences without a
    // check.
    step();
  }

  void step() {
    // Set before the update, so a step moves the clock by 16 ms however long the test really
    // takes.
    app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(std::chrono::milliseconds(16)));
    app.update();
  }
  ecs::World& world() { return app.world(); }
  tessarine::state::Studio& studio() { return world().get_mut<tessarine::state::Studio>(document)->get(); }
  tsr_blocks::Editor& editor() { return world().get_mut<doc::EditorDocument>(document)->get().editor; }
  sync::Sync& state() { return *studio().sync; }
  std::string text(std::size_t block) { return editor().blocks()[block].text; }
  // The index of the first block whose text starts with the prefix.
  std::size_t block(std::string_view prefix) {
    const auto& blocks = editor().blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i)
      if (blocks[i].text.starts_with(prefix)) return i;
    // A miss marks the test as failed but does not stop it; the caller carries on with block 0.
    ADD_FAILURE() << "no block starts with " << prefix;
    return 0;
  }
  std::expected<void, std::string> run(local::Step step) { return local::run(step, world(), std::nullopt); }
  void type_at(std::string_view prefix, std::size_t offset, std::string_view typed) {
    const std::size_t at = block(prefix);
    (void)editor().move_cursor(at, offset, false);
    editor().insert_text(typed);
    studio().rederive(editor());
  }

  ecs::App app;
  ecs::Entity document;
};

}  // namespace sync_test
