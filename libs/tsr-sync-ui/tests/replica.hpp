// One replica of a shared document in the session tests: its editor,
// property store and mirror, its binding and online session on a manual
// clock, and the frame requests of its last step.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "tsr_blocks/editor.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync_ui/online.hpp"

namespace tsr_sync_ui::testing {

// A clock the test moves by hand, shared by the sessions that read it.
struct ManualClock {
  std::shared_ptr<online::Instant> time =
      std::make_shared<online::Instant>(std::chrono::steady_clock::now());
  online::Instant at = *time;
  void advance(std::chrono::milliseconds by) {
    *time += by;
    at = *time;
  }
  online::Now now() const {
    auto t = time;
    return [t] { return *t; };
  }
};

struct Replica {
  tsr_blocks::Editor editor;
  tsr_model::props::Props store;
  std::optional<tsr_sync::Mirror> mirror;
  online::Binding binding;
  online::Online online;
  tsr_ui_schedule::Deadlines deadlines;
  tsr_sync::presence::State presence;

  explicit Replica(const ManualClock& clock)
      : binding(online::Binding::local(common::Uuid::new_v4())), online(clock.now()) {}

  tsr_sync::Mirror& m() { return *mirror; }

  // A copy of its own: one paragraph of text, a fresh replica id.
  static Replica shared(std::string document, std::string role, const ManualClock& clock,
                        std::string text = "hello") {
    Replica r(clock);
    r.editor = tsr_blocks::Editor::create(
        {tsr_blocks::Block(2, tsr_blocks::BlockKind::Paragraph, std::move(text))});
    r.binding.document = std::move(document);
    r.binding.role = std::move(role);
    auto made = tsr_sync::Mirror::from_stores(r.editor, r.store,
                                              tsr_sync::replica_peer_id(r.binding.replica));
    EXPECT_TRUE(made) << (made ? "" : made.error().display());
    r.mirror.emplace(std::move(*made));
    r.editor.set_journal_enabled(true);
    r.store.set_journal_enabled(true);
    return r;
  }

  // A working copy of what another replica holds (as opening a shared
  // document makes one).
  static Replica copy_of(Replica& from, std::string role, const ManualClock& clock) {
    Replica r = shared(from.binding.document, std::move(role), clock, "");
    auto snapshot = from.m().snapshot();
    EXPECT_TRUE(snapshot);
    auto made =
        tsr_sync::Mirror::from_snapshot(*snapshot, tsr_sync::replica_peer_id(r.binding.replica));
    EXPECT_TRUE(made) << (made ? "" : made.error().display());
    r.mirror.emplace(std::move(*made));
    EXPECT_TRUE(r.m().rebuild_into(r.editor, r.store));
    return r;
  }

  // One frame: local edits into the mirror, then the session's step.
  online::StepResult step(const tsr_cloud_client::cloud::Cloud& cloud) {
    auto flushed = mirror->flush(editor, store);
    EXPECT_TRUE(flushed) << (flushed ? "" : flushed.error().display());
    deadlines.requested.reset();
    auto result = online.poll(cloud, nullptr, deadlines, binding, *mirror, editor, store, presence);
    if (result.error) last_error = result.error;
    return result;
  }

  void type(std::size_t block, std::size_t offset, std::string_view text) {
    editor.move_cursor(block, offset, false);
    editor.as_typing([&](tsr_blocks::Editor& e) { e.insert_text(text); });
  }
  std::string text(std::size_t block = 1) const {
    return block < editor.blocks().size() ? editor.blocks()[block].text : std::string("<none>");
  }

  std::optional<std::string> last_error;
};

}  // namespace tsr_sync_ui::testing
