// The agent workspace on a document with a collaboration state: editing
// access from the link's role, and agent undo through the mirror's agent
// scope.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "sync_world.hpp"
#include "tessarine/agent/workspace.hpp"
#include "tsr_cloud_client/stream.hpp"

namespace {

namespace ws = tessarine::agent::workspace;
using nlohmann::json;
using sync_test::SyncWorld;

// The target and the revision pair are taken from the world at the moment of the call, so a test
// may change the document between calls without being refused as stale. The tools belong to the
// caller, which lets agent history carry over from one call to the next; the picked files start
// empty each time.
ws::Outcome call(SyncWorld& w, ws::Tools& tools, std::string name, const json& arguments) {
  const auto tool =
      tsr_cloud_client::cloud::ToolCall::replay("c", std::move(name), arguments.dump());
  ws::PickedFiles picked;
  ws::Context context{&picked, nullptr, nullptr};
  const ws::Target target = ws::Target::capture(w.studio().session());
  return tools.run(tool, target, ws::rev(w.studio(), w.editor()), w.studio(), w.editor(), context);
}

TEST(AgentWorkspaceShared, ReadersAndCommentersMayNotEdit) {
  // A new world per role keeps the first role's calls from affecting the second. Both an edit and
  // an undo are refused with the same text, while reading still passes.
  for (const char* role : {"viewer", "commenter"}) {
    SyncWorld w;
    w.state().binding.document = "0c8d6a4e-5a34-4d3e-9b8f-0d7e6c5b4a39";
    w.state().binding.role = role;
    ws::Tools tools;
    // The world's lookup gives a position in the block list, and the tools take ids, so the
    // position is turned into an id here.
    const std::uint64_t block = w.editor().blocks()[w.block("Two columns")].id;
    const auto edit =
        call(w, tools, "edit_text", {{"block_id", block}, {"old_text", "Two"}, {"new_text", "2"}});
    ASSERT_FALSE(edit) << role;
    EXPECT_EQ(edit.error(), "You need editing access to change this shared document.") << role;
    const auto undo = call(w, tools, "edit_content", {{"action", "undo"}});
    ASSERT_FALSE(undo) << role;
    EXPECT_EQ(undo.error(), "You need editing access to change this shared document.") << role;
    EXPECT_TRUE(call(w, tools, "read_slides", json::object())) << role << " may read";
  }
}

TEST(AgentWorkspaceShared, AgentUndoUsesTheMirrorsAgentScope) {
  SyncWorld w;
  w.state().binding.document = "0c8d6a4e-5a34-4d3e-9b8f-0d7e6c5b4a39";
  w.state().binding.role = "editor";
  ws::Tools tools;
  // With a shared document an undo or redo that finds nothing is a successful call with a plain
  // sentence, unlike the local agent history, which answers an error for a redo with nothing left.
  const auto none = call(w, tools, "edit_content", {{"action", "undo"}});
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none->text()->text, "There is no agent change to undo");
  const auto no_redo = call(w, tools, "edit_content", {{"action", "redo"}});
  ASSERT_TRUE(no_redo) << no_redo.error();
  EXPECT_EQ(no_redo->text()->text, "There is no agent change to redo");

  // The agent session marks the journal with the agent origin before a call.
  w.editor().set_journal_context(1, 1, 0);
  // The editor holds the text and the studio the props, and each has a journal of its own, so both
  // are marked before the call and both are set back after it.
  w.studio()->props.set_journal_context(1, 1, 0);
  const std::size_t at = w.block("Two columns");
  const std::uint64_t block = w.editor().blocks()[at].id;
  const auto edit = call(w, tools, "edit_text",
                         {{"block_id", block}, {"old_text", "Two"}, {"new_text", "Three"}});
  ASSERT_TRUE(edit) << edit.error();
  EXPECT_TRUE(tools.history.undo.empty()) << "the mirror records shared edits";
  // Both journals leave the agent origin before the step, so the undo below is asked for outside
  // the marked stretch and still has to find the agent's edit.
  w.editor().set_journal_context(0, std::nullopt, 0);
  w.studio()->props.set_journal_context(0, std::nullopt, 0);
  w.step();
  const auto undone = call(w, tools, "edit_content", {{"action", "undo"}});
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(undone->text()->text, "Undid the last agent change");
  EXPECT_TRUE(w.text(at).starts_with("Two columns"));
}

}  // namespace
