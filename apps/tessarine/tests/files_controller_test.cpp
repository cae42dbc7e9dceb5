// The file controller driven directly: scripted dialog answers, opens and
// saves on the I/O pool and their results, autosave, export copies and the
// dialogs that answer Markdown export, Replace Media and chart data.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "document_test_support.hpp"
#include "sync_binding.hpp"
#include "tsr_sync/mirror.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/open.hpp"
#include "tessarine/sync/open/cache.hpp"
#include "crdt/types.hpp"
#include "tsr_model/props.hpp"

namespace tessarine::testing {
namespace {

using document::Ctx;
using document::DialogPurpose;
using document::FileRequest;
using Kind = DialogPurpose::Kind;
using platform::Ask;
using namespace std::chrono_literals;

// The text of the deck's first heading-like block (the deck starts with its
// slide divider).
std::string first_text(const tsr_blocks::Editor& editor) {
  // Dividers are ordinary blocks with the text "---", so they are skipped by their text. A deck of
  // nothing but dividers gives an empty string.
  for (const auto& block : editor.blocks())
    if (block.text != "---") return block.text;
  return {};
}

// One document with everything a controller borrows.
struct Doc {
  document::Files files;
  document::DocumentFiles jobs;
  document::WindowFiles window_files;
  tsr_blocks::Editor editor = tsr_blocks::Editor::create({heading(1, "Opening words")});
  // The result is dereferenced unchecked, since a studio from empty properties is expected to be
  // created.
  state::Studio studio = std::move(*state::Studio::create(tsr_model::props::Props{}));
  layout::Chrome chrome;
  std::vector<document::OpenDocument> open;
  // Set by the exit callback handed to the controller, so a test can see whether Quit ran without
  // the process ending.
  bool exited = false;
  bool dialog_elsewhere = false;

  // A scripted document takes dialog answers from the queue in files, and its saves and opens are
  // done when the call returns. An unscripted one runs them as jobs, whose results arrive through
  // poll.
  explicit Doc(bool scripted) { files.scripted = scripted; }
  // Built anew for every call, so a change a test makes to a plain value such as dialog_elsewhere
  // counts from the next call. The exit callback points back at this Doc, so a context must not
  // outlive it.
  Ctx ctx() {
    return Ctx{open, {}, std::nullopt, ecs::Entity{}, files, jobs, window_files, editor, studio, &chrome, nullptr,
               [this] { exited = true; }, true, dialog_elsewhere};
  }
  const std::string& status() const { return studio->status; }
  // Compares against the editor's current revision, so an edit made after the last save shows as
  // unsaved without anything else being told.
  bool dirty() const { return studio.dirty(editor.revision()); }
  // Polls until no open, save or copy is under way (at most ten seconds).
  void settle() {
    // Results are applied by poll, so waiting alone would never finish a job. The pause of 5 ms is
    // taken only while something is still running, and 2000 rounds of it make the ten seconds. An
    // open dialog is not waited for.
    for (int i = 0; i < 2000 && (jobs.open || jobs.save || jobs.copy); ++i) {
      ctx().poll({});
      if (jobs.open || jobs.save || jobs.copy) std::this_thread::sleep_for(5ms);
    }
    // A fatal failure here returns from settle alone; the test that called it goes on with its
    // next line.
    ASSERT_FALSE(jobs.open || jobs.save || jobs.copy) << "a file job never finished";
  }
};

class FilesController : public DocumentFilesTest {
 protected:
  // A stored document at `file`, saved through a scripted Save.
  void store(const fs::path& file, std::string text = "Opening words") {
    // Scripted, so the file is complete on disk when this returns, and the temporary document that
    // wrote it is gone.
    Doc doc(true);
    doc.editor = tsr_blocks::Editor::create({heading(1, std::move(text))});
    doc.files.answer(Ask::Save, file);
    doc.ctx().save(std::nullopt);
    ASSERT_EQ(doc.status(), "Saved " + file.string());
  }
};

TEST_F(FilesController, AScriptedSaveTakesItsAnswerOrSaysWhichIsMissing) {
  Doc doc(true);
  // With no answer queued the save must end as an error that names the missing dialog, and must
  // leave the document without a path.
  doc.ctx().save(std::nullopt);
  EXPECT_EQ(doc.status(),
            "No file was chosen: a scripted run opens no dialog (give a dialog_answer for \"save\" first)");
  EXPECT_TRUE(doc.studio->status_error);
  EXPECT_FALSE(doc.studio.media.path);

  // A name without the document extension is given it.
  doc.files.answer(Ask::Save, path("Talk"));
  doc.ctx().save(std::nullopt);
  const fs::path saved = path("Talk.tessarine");
  EXPECT_EQ(doc.status(), "Saved " + saved.string());
  EXPECT_FALSE(doc.studio->status_error);
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_EQ(doc.studio->path, saved);
  ASSERT_FALSE(doc.files.recent.empty());
  EXPECT_EQ(doc.files.recent.front(), saved);
  EXPECT_FALSE(doc.dirty());

  // Once stored, Save writes in place without asking.
  doc.editor.insert_text("more ");
  EXPECT_TRUE(doc.dirty());
  // No answer is queued this time. Had Save asked for a file it would have reported the missing
  // answer, so the saved status proves it went to the known path.
  doc.ctx().save(std::nullopt);
  EXPECT_EQ(doc.status(), "Saved " + saved.string());
  EXPECT_FALSE(doc.dirty());
  // The one answer given was used up by the first save; a leftover would be picked up by the next
  // dialog of the same kind.
  EXPECT_TRUE(doc.files.answers.empty());
}

TEST_F(FilesController, ScriptedOpensReportStoredFilesImportsAndFailures) {
  store(path("deck.tessarine"), "Stored words");
  write_text(path("deck.md"), "# Imported words\n\n---\n\n# Two\n");
  // The bytes 0xff and 0xfe cannot occur in UTF-8, so the import must fail as a whole and not
  // bring in a damaged heading.
  write_file(path("bad/deck.md"), {'#', ' ', 0xff, 0xfe, '\n'});

  struct Case {
    const char* name;
    Ask ask;
    fs::path file;
    std::string status;
    bool error;
    std::optional<fs::path> kept;
  };
  const std::vector<Case> cases = {
      {"stored file", Ask::Open, path("deck.tessarine"), "Opened " + path("deck.tessarine").string(), false,
       path("deck.tessarine")},
      {"Markdown through Open", Ask::Open, path("deck.md"), "Imported deck.md", false, std::nullopt},
      {"Markdown import", Ask::ImportMarkdown, path("deck.md"), "Imported deck.md", false, std::nullopt},
      {"invalid UTF-8", Ask::ImportMarkdown, path("bad/deck.md"),
       "Import failed: deck.md does not contain UTF-8 text", true, std::nullopt},
      {"missing file", Ask::Open, path("gone.tessarine"), "Open failed: " + path("gone.tessarine").string() + ": ",
       true, std::nullopt},
  };
  for (const auto& c : cases) {
    Doc doc(true);
    doc.files.answer(c.ask, c.file);
    doc.ctx().request(c.ask == Ask::Open ? FileRequest::Open : FileRequest::ImportMarkdown);
    // Compared as a prefix because the open failure ends with a reason from the system, whose
    // wording is not fixed here.
    EXPECT_TRUE(doc.status().starts_with(c.status)) << c.name << ": " << doc.status();
    EXPECT_EQ(doc.studio->status_error, c.error) << c.name;
    // Imports leave the path unset even when they come through Open. If the Markdown path were
    // kept, the next Save would write the document format over the user's text file.
    EXPECT_EQ(doc.studio->path, c.kept) << c.name;
    if (c.kept) {
      ASSERT_FALSE(doc.files.recent.empty()) << c.name;
      EXPECT_EQ(doc.files.recent.front(), *c.kept) << c.name;
      EXPECT_EQ(first_text(doc.editor), "Stored words") << c.name;
    }
    if (c.status == "Imported deck.md") {
      EXPECT_EQ(first_text(doc.editor), "Imported words") << c.name;
      // An import is a new, unsaved deck.
      EXPECT_TRUE(doc.dirty()) << c.name;
    }
  }
}

TEST_F(FilesController, ABackgroundSaveKeepsEditsMadeWhileItRan) {
  store(path("deck.tessarine"));
  Doc doc(false);
  doc.files.answer(Ask::Open, path("deck.tessarine"));
  // The open runs scripted so that it is finished when request returns; scripting is then switched
  // off so that the save below becomes a real job.
  doc.files.scripted = true;
  doc.ctx().request(FileRequest::Open);
  doc.files.scripted = false;
  ASSERT_EQ(doc.status(), "Opened " + path("deck.tessarine").string());

  doc.editor.insert_text("first ");
  doc.ctx().save(std::nullopt);
  ASSERT_TRUE(doc.jobs.save) << "the save runs as a job";
  // Typing goes on while the job runs.
  doc.editor.insert_text("second ");
  // The save covers the revision it started with. If its completion marked the current revision as
  // saved, "second " would be lost without a warning on closing.
  doc.settle();
  EXPECT_EQ(doc.status(), "Saved " + path("deck.tessarine").string());
  EXPECT_TRUE(doc.dirty()) << "the edit made during the save is not saved";

  // The file holds what was written when the save started.
  Doc again(true);
  again.files.answer(Ask::Open, path("deck.tessarine"));
  again.ctx().request(FileRequest::Open);
  // Read back by a fresh document, so the check is on the file and not on what the first document
  // holds in memory.
  EXPECT_EQ(first_text(again.editor), "first Opening words");
}

TEST_F(FilesController, ABackgroundOpenIsCancelledByAnEditAndAppliedOtherwise) {
  store(path("deck.tessarine"), "Stored words");
  for (const bool edit : {true, false}) {
    Doc doc(false);
    ASSERT_TRUE(doc.ctx().open(platform::Picked::file(path("deck.tessarine")), false));
    ASSERT_TRUE(doc.jobs.open);
    // Nothing polls between the open and settle, so the edit is in place before the result is
    // applied, however fast the pool reads the file.
    if (edit) doc.editor.insert_text("typed ");
    doc.settle();
    if (edit) {
      EXPECT_EQ(doc.status(), "Open cancelled because the document changed");
      EXPECT_TRUE(doc.studio->status_error);
      // The user's typing wins over the file: the text stays, and the cancelled open is reported
      // as an error and not passed over in silence.
      EXPECT_EQ(first_text(doc.editor), "typed Opening words");
    } else {
      EXPECT_EQ(doc.status(), "Opened " + path("deck.tessarine").string());
      EXPECT_EQ(first_text(doc.editor), "Stored words");
      EXPECT_EQ(doc.studio->path, path("deck.tessarine"));
    }
  }
}

// With a collaboration mirror the open watches this replica's own edits: a
// collaborator's edit arriving meanwhile lets it through, a local edit (or
// a local property change) cancels it.
TEST_F(FilesController, ABackgroundOpenOfASyncedDocumentIsCancelledOnlyByLocalEdits) {
  store(path("deck.tessarine"), "Stored words");
  enum class Meanwhile { Remote, LocalText, LocalProperty };
  for (const Meanwhile meanwhile : {Meanwhile::Remote, Meanwhile::LocalText, Meanwhile::LocalProperty}) {
    const auto name = "case " + std::to_string(static_cast<int>(meanwhile));
    Doc doc(false);
    // Gives the studio its collaboration mirror, which is what lets the controller tell this
    // replica's edits from those that arrive from others.
    ASSERT_TRUE(sync::initialize_studio(doc.editor, doc.studio)) << name;
    ASSERT_TRUE(doc.ctx().open(platform::Picked::file(path("deck.tessarine")), false)) << name;
    ASSERT_TRUE(doc.jobs.open) << name;
    switch (meanwhile) {
      case Meanwhile::Remote:
        // The visible text changes here as well, which the next check confirms. A controller that
        // compared just the editor's revision would cancel this open by mistake.
        collaborator_types(doc.editor, doc.studio, "their ");
        ASSERT_EQ(first_text(doc.editor), "their Opening words") << name;
        break;
      case Meanwhile::LocalText:
        doc.editor.insert_text("typed ");
        break;
      case Meanwhile::LocalProperty:
        // The text is left alone, so this case fails if the watch covers the editor but not the
        // properties.
        ASSERT_TRUE(doc.studio->props.set(tsr_model::props::Target::deck(), "notes",
                                          tsr_model::props::PropValue::text("mine")))
            << name;
        break;
    }
    doc.settle();
    if (meanwhile == Meanwhile::Remote) {
      EXPECT_EQ(doc.status(), "Opened " + path("deck.tessarine").string()) << name;
      EXPECT_EQ(first_text(doc.editor), "Stored words") << name;
    } else {
      EXPECT_EQ(doc.status(), "Open cancelled because the document changed") << name;
      EXPECT_TRUE(doc.studio->status_error) << name;
      EXPECT_NE(first_text(doc.editor), "Stored words") << name;
    }
  }
}

TEST_F(FilesController, AutosaveFollowsTheScheduleQuietlyAndOnlyForStoredDocuments) {
  store(path("deck.tessarine"));
  // Opens the stored document scripted, so it is ready on return, and then turns scripting off
  // because scripted runs do not autosave by default. Every block gets its own document and so a
  // burst that starts from nothing.
  const auto opened = [&] {
    auto doc = std::make_unique<Doc>(true);
    doc->files.answer(Ask::Open, path("deck.tessarine"));
    doc->ctx().request(FileRequest::Open);
    doc->files.scripted = false;
    return doc;
  };
  // One fixed moment; the offsets are added by hand and passed in, so the schedule sees 20 s go by
  // without any waiting.
  const document::Instant t0 = std::chrono::steady_clock::now();

  {  // One edit: saved 1.5 s later, without a message.
    auto doc = opened();
    EXPECT_FALSE(doc->ctx().autosave(t0)) << "nothing to save";
    doc->editor.insert_text("x");
    // The return value is the moment to call again. It is empty when there is nothing to wait for,
    // which covers both a clean document and the call that has just started the save.
    EXPECT_EQ(doc->ctx().autosave(t0), t0 + 1500ms);
    EXPECT_EQ(doc->ctx().autosave(t0 + 1499ms), t0 + 1500ms);
    EXPECT_FALSE(doc->ctx().autosave(t0 + 1500ms));
    ASSERT_TRUE(doc->jobs.save);
    doc->settle();
    EXPECT_FALSE(doc->dirty());
    EXPECT_EQ(doc->status(), "Opened " + path("deck.tessarine").string()) << "autosave says nothing";
  }
  {  // Edits under 1.5 s apart: saved 10 s after the first.
    auto doc = opened();
    std::optional<document::Instant> due;
    // Thirteen edits, the last at 9.6 s. By the quiet time alone that one would be due at 11.1 s,
    // so the limit of 10 s after the first edit decides.
    for (auto t = 0ms; t <= 9600ms; t += 800ms) {
      doc->editor.insert_text("x");
      due = doc->ctx().autosave(t0 + t);
    }
    EXPECT_EQ(due, t0 + 10s);
  }
  {  // A media change alone.
    auto doc = opened();
    // Raises the media revision while the editor stays at its own, so the schedule has to look at
    // both.
    doc->studio.media.posters_changed();
    EXPECT_EQ(doc->ctx().autosave(t0), t0 + 1500ms);
  }
  {  // Nothing while Project Settings is open.
    auto doc = opened();
    doc->editor.insert_text("x");
    doc->chrome.project_settings = true;
    EXPECT_FALSE(doc->ctx().autosave(t0));
    // At 20 s both the quiet time and the ten-second limit are long past, so the missing job shows
    // that the open settings hold the save back and do not merely delay it.
    EXPECT_FALSE(doc->ctx().autosave(t0 + 20s));
    EXPECT_FALSE(doc->jobs.save);
  }
  {  // A document without a store file: never.
    // An edited document with no path has nowhere to be written, and a timer must not open a
    // dialog to ask for one.
    Doc doc(false);
    doc.editor.insert_text("x");
    EXPECT_FALSE(doc.ctx().autosave(t0));
    EXPECT_FALSE(doc.ctx().autosave(t0 + 20s));
    EXPECT_FALSE(doc.jobs.save);
  }
  {  // Scripted runs autosave only when asked to.
    auto doc = opened();
    doc->files.scripted = true;
    doc->editor.insert_text("x");
    EXPECT_FALSE(doc->ctx().autosave(t0));
    doc->files.autosave_in_scripted_runs = true;
    EXPECT_EQ(doc->ctx().autosave(t0), t0 + 1500ms);
  }
  {  // A failed autosave says so.
    auto doc = opened();
    doc->editor.insert_text("x");
    // A directory now stands where the file was, so the write cannot succeed. The first autosave
    // call opens the burst and the second, 2 s later, starts the save that fails. The document
    // must stay dirty, or the edit would pass for stored.
    fs::remove(path("deck.tessarine"));
    fs::create_directory(path("deck.tessarine"));
    (void)doc->ctx().autosave(t0);
    (void)doc->ctx().autosave(t0 + 2s);
    doc->settle();
    EXPECT_TRUE(doc->status().starts_with("Save failed: ")) << doc->status();
    EXPECT_TRUE(doc->studio->status_error);
    EXPECT_TRUE(doc->dirty());
  }
}

TEST_F(FilesController, ExportCopiesAreIndependentVerifiedAndReplaceOnlyWhenAsked) {
  store(path("deck.tessarine"));
  Doc doc(true);
  doc.files.answer(Ask::Open, path("deck.tessarine"));
  doc.ctx().request(FileRequest::Open);
  // Kept to show that exporting changes neither the identity nor the path of the open document.
  const auto own_id = doc.studio.media.document_id;
  ASSERT_TRUE(own_id);

  // The document's own file is refused before the question of replacing comes up, since a copy
  // there would put a file with another identity under the open document.
  doc.ctx().export_copy(path("deck.tessarine"), false, false);
  EXPECT_EQ(doc.status(), "Not exported: that is the open document's own file. Use Save.");

  doc.ctx().export_copy(path("copy.tessarine"), false, false);
  EXPECT_EQ(doc.status(), "Exported a Tessarine copy to " + path("copy.tessarine").string());
  auto copy = document::storage::native::open(path("copy.tessarine"));
  ASSERT_TRUE(copy) << copy.error();
  // A copy with the same identity would count as the same document, so it gets one of its own.
  EXPECT_NE(copy->media.document_id, own_id);
  EXPECT_EQ(doc.studio.media.document_id, own_id);
  EXPECT_EQ(doc.studio->path, path("deck.tessarine"));
  // As private as the document it copies.
  EXPECT_EQ(fs::status(path("copy.tessarine")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // An existing destination: replaced only with the flag.
  doc.ctx().export_copy(path("copy.tessarine"), false, false);
  EXPECT_TRUE(doc.status().starts_with("Export failed: ")) << doc.status();
  doc.ctx().export_copy(path("copy.tessarine"), true, false);
  EXPECT_EQ(doc.status(), "Exported a Tessarine copy to " + path("copy.tessarine").string());

  // A copy that does not read back never reaches its destination.
  document::storage::native::detail::set_export_written_hook(
      [](const fs::path& staged) { fs::resize_file(staged, 100); });
  // The hook cuts the staged file to 100 bytes after it is written and before it is read back, so
  // the check of the copy has to catch it.
  doc.ctx().export_copy(path("broken.tessarine"), false, false);
  // The hook is set through a free function and not on this document, so it has to be cleared or
  // the later exports here would be cut short too.
  document::storage::native::detail::set_export_written_hook({});
  EXPECT_TRUE(doc.status().starts_with("Export failed: The exported copy did not verify: ")) << doc.status();
  EXPECT_FALSE(fs::exists(path("broken.tessarine")));
  // Copies are staged in this folder first. It must be empty after the failure as well as after
  // the earlier successes, or half-made copies would pile up.
  EXPECT_TRUE(names_in(dir_ / "config" / "Documents" / ".Exports").empty());

  // Through the dialog: the picked name gets the document extension.
  doc.files.answer(Ask::ExportCopy, path("sent"));
  doc.ctx().ask(DialogPurpose::of(Kind::ExportCopy));
  EXPECT_EQ(doc.status(), "Exported a Tessarine copy to " + path("sent.tessarine").string());
  // An empty answer is a Cancel, which differs from having no answer queued: the latter is
  // reported as an error, while Cancel leaves the previous status standing.
  doc.files.answer(Ask::ExportCopy, std::nullopt);
  doc.ctx().ask(DialogPurpose::of(Kind::ExportCopy));
  EXPECT_EQ(doc.status(), "Exported a Tessarine copy to " + path("sent.tessarine").string()) << "Cancel says nothing";
}

// Builds the same sharing state on every call, so a test can bind a document to one value and
// compare the result with a second call. Lane 3 and the cloud document id are what an exported
// copy must not take along.
tsr_storage::SyncState shared_state() {
  tsr_storage::SyncState sync;
  sync.cloud_document_id = "6f1c2b44-5d6e-4f70-8a91-b2c3d4e5f607";
  sync.replica_id = "0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3";
  sync.lane = 3;
  sync.snapshot = {1, 2, 3};
  sync.role = "editor";
  return sync;
}

TEST_F(FilesController, ASharedWorkingCopyExportsUnmarkedUnderANewIdentity) {
  {  // A shared working copy saved at its place carries the marks.
    Doc doc(true);
    bind_sync(doc.editor, doc.studio, shared_state());
    doc.files.answer(Ask::Save, path("Shared.tessarine"));
    doc.ctx().save(std::nullopt);
    ASSERT_EQ(doc.status(), "Saved " + path("Shared.tessarine").string());
    // Confirms the marks are really in the source file; without this the search for them in the
    // export could pass on a document that had none.
    ASSERT_NE(stored_json(path("Shared.tessarine")).find("\"replicaOrigin\""), std::string::npos);
  }
  Doc doc(true);
  doc.files.answer(Ask::Open, path("Shared.tessarine"));
  doc.ctx().request(FileRequest::Open);
  ASSERT_EQ(doc.status(), "Opened " + path("Shared.tessarine").string());
  const auto own_id = doc.studio.media.document_id;

  doc.ctx().export_copy(path("Sent.tessarine"), false, false);
  ASSERT_EQ(doc.status(), "Exported a Tessarine copy to " + path("Sent.tessarine").string());
  const std::string json = stored_json(path("Sent.tessarine"));
  // Looks at the stored JSON directly, because a loader might drop the marks on reading and hide
  // that they were written.
  EXPECT_EQ(json.find("\"replicaOrigin\""), std::string::npos) << json;
  EXPECT_EQ(json.find("\"replicaFile\""), std::string::npos) << json;
  // Opened through the storage layer, without the controller, so the identity is the one on disk.
  auto store = tsr_storage::native::Store::open_read_only(path("Sent.tessarine"));
  ASSERT_TRUE(store);
  auto snapshot = store->load();
  ASSERT_TRUE(snapshot);
  EXPECT_NE(snapshot->document_id, own_id);
  // The open document keeps its identity and its file its marks.
  EXPECT_EQ(doc.studio.media.document_id, own_id);
  EXPECT_NE(stored_json(path("Shared.tessarine")).find("\"replicaOrigin\""), std::string::npos);

  // Never saved: the copy belongs to no cloud document.
  Doc unsaved(true);
  // This document is bound to a cloud document but was not saved first, so the export works from
  // memory and not from an existing file.
  bind_sync(unsaved.editor, unsaved.studio, shared_state());
  unsaved.ctx().export_copy(path("Fresh.tessarine"), false, false);
  ASSERT_EQ(unsaved.status(), "Exported a Tessarine copy to " + path("Fresh.tessarine").string());
  auto fresh = tsr_storage::native::Store::open_read_only(path("Fresh.tessarine"));
  ASSERT_TRUE(fresh);
  auto fresh_snapshot = fresh->load();
  ASSERT_TRUE(fresh_snapshot && fresh_snapshot->sync);
  // The sync record remains, but no longer names a cloud document. The replica id stays, while the
  // lane goes from 3 to 0.
  EXPECT_EQ(fresh_snapshot->sync->cloud_document_id, "");
  EXPECT_EQ(fresh_snapshot->sync->replica_id, shared_state().replica_id);
  EXPECT_TRUE(tsr_sync::Mirror::from_snapshot(fresh_snapshot->sync->snapshot, std::nullopt))
      << "the document's own mirror";
  EXPECT_EQ(fresh_snapshot->sync->lane, 0u) << "a local replica";
}

TEST_F(FilesController, AVideoLinkedOutsideTheDocumentStopsTheCopyBeforeAnyWrite) {
  struct Case {
    const char* name;
    std::string target;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"local path", "/elsewhere/clip.mp4", true},
      {"web address", "https://example.com/clip.mp4", false},
  };
  for (const auto& c : cases) {
    // Both cases use the same deck and differ in the video's target. A local path would not work
    // on another machine, so it stops the export, while a web address can stay a link.
    Doc doc(true);
    doc.editor = tsr_blocks::Editor::create({heading(1, "Title"), video_block(2, c.target)});
    const fs::path target = path(std::string(c.name) + ".tessarine");
    doc.ctx().export_copy(target, false, false);
    if (c.refused) {
      EXPECT_EQ(doc.status(), "Not exported: the video " + c.target +
                                  " is not in the presentation. Use Replace Media to locate and embed it.")
          << c.name;
      // The check runs before the destination is touched, so a refusal leaves no file behind, not
      // even an empty one.
      EXPECT_FALSE(fs::exists(target)) << c.name;
    } else {
      EXPECT_EQ(doc.status(), "Exported a Tessarine copy to " + target.string()) << c.name;
    }
  }
  // A picture waiting to be stored passes.
  Doc doc(true);
  // The picture's bytes are held by the media store and not yet in any file. The block refers to
  // them by the returned id, so the export has to count them as part of the document.
  const auto id = doc.studio.media.insert_bytes("photo.png", tiny_png());
  doc.editor = tsr_blocks::Editor::create({heading(1, "Title"), picture_block(2, id)});
  doc.ctx().export_copy(path("pending.tessarine"), false, false);
  EXPECT_EQ(doc.status(), "Exported a Tessarine copy to " + path("pending.tessarine").string());
}

TEST_F(FilesController, TheExportMediaAndChartDataDialogsReachTheirOperations) {
  Doc doc(true);
  doc.files.answer(Ask::Export, path("talk"));
  doc.ctx().ask(DialogPurpose::of(Kind::ExportMarkdown));
  EXPECT_EQ(doc.status(), "Exported Tessarine Markdown to " + path("talk.md").string());
  EXPECT_NE(read_text(path("talk.md")).find("Opening words"), std::string::npos);

  Doc media(true);
  // The purpose names the session and block 2, the picture, so the answer is tied to the place it
  // was asked for.
  media.editor = tsr_blocks::Editor::create({heading(1, "Title"), picture_block(2, "photo.png")});
  write_text(path("notes.txt"), "notes");
  media.files.answer(Ask::Media, path("notes.txt"));
  // The dialog itself succeeds here; the refusal comes from the media operation, which shows that
  // the answer got that far.
  media.ctx().ask(DialogPurpose::embed(Kind::Media, {media.studio->id, 2, 200}));
  EXPECT_EQ(media.status(), "The media was not replaced: unsupported file type");

  // Without an answer a scripted run names the dialog it would have opened.
  media.ctx().ask(DialogPurpose::embed(Kind::ChartData, {media.studio->id, 2, 200}));
  EXPECT_EQ(media.status(),
            "No file was chosen: a scripted run opens no dialog (give a dialog_answer for \"chart-data\" first)");
}

// A working copy the open flow prepared for this window opens into it only
// while the window still shows the welcome screen of the session that
// asked; an error is shown there.
TEST_F(FilesController, APreparedSharedCopyOpensIntoTheWelcomeWindowThatAskedForIt) {
  namespace open = tessarine::sync::open;
  const common::Uuid account = *common::Uuid::parse("3b7e8a52-7a1f-4c6e-9d2b-5f0e1c2d3a4b");
  const common::Uuid shared = *common::Uuid::parse("5e0c4b7a-91d2-4f3e-a6b8-0d1c2b3a4f5e");
  // Makes a shared copy on disk the way the open flow does: a mirror built from a one-heading
  // deck, its snapshot and binding gathered, then the cache directory prepared, and last the copy
  // written into it. The directory must come first because write_copy puts the file there. The
  // result names the file to open.
  auto prepared = [&](std::string_view text) {
    auto editor = tsr_blocks::Editor::create({heading(1, std::string(text))});
    tsr_model::props::Props props;
    auto mirror = tsr_sync::Mirror::from_stores(editor, props, tsr_sync::replica_peer_id(common::Uuid::new_v4()));
    EXPECT_TRUE(mirror);
    tsr_sync_ui::open::Initial initial;
    initial.document = shared.to_string();
    initial.replica = common::Uuid::new_v4().to_string();
    initial.role = "editor";
    initial.lane = 6;
    initial.version = crdt::VersionVector().encode();
    initial.snapshot = mirror->snapshot().value_or(crdt::Bytes{});
    const open::cache::Membership membership{tsr_sync_protocol::Role::Editor, std::string(text)};
    const open::Preparation preparation{std::string(text), account, shared, std::nullopt};
    auto dir = open::cache::prepare(membership, preparation);
    EXPECT_TRUE(dir) << dir.error();
    auto picked = open::cache::write_copy(*dir, membership, preparation, initial);
    EXPECT_TRUE(picked) << picked.error();
    return *picked;
  };
  // One copy serves all three cases. The two refusals leave it alone, so its being present on disk
  // is not what decides them.
  const auto picked = prepared("Shared words");
  struct Case {
    const char* name;
    bool welcome;
    bool same_session;
    bool opened;
  };
  for (const Case c : {Case{"the asking welcome screen", true, true, true},
                       Case{"a document already in the window", false, true, false},
                       Case{"another session's welcome screen", true, false, false}}) {
    Doc doc(true);
    doc.chrome.welcome = c.welcome;
    auto session = doc.studio->id;
    // One more than this window's session id is enough to stand for a request made by a session
    // that is no longer shown.
    if (!c.same_session) session = tsr_document_session::SessionId{session.value + 1};
    // The result is placed where the open flow would leave it, tagged with the session that asked;
    // poll then decides whether it still fits this window.
    doc.jobs.delivered.emplace(session, picked);
    doc.ctx().poll({});
    // The delivery is taken out in every case, also when it is not used. Left in place, it could
    // open later, once the window happened to show a welcome screen.
    EXPECT_FALSE(doc.jobs.delivered) << c.name;
    EXPECT_EQ(first_text(doc.editor), c.opened ? "Shared words" : "Opening words") << c.name;
    EXPECT_EQ(doc.studio->path, c.opened ? picked.path : std::nullopt) << c.name;
    if (c.opened) {
      ASSERT_TRUE(doc.studio.sync) << c.name;
      EXPECT_EQ(doc.studio.sync->binding.document, shared.to_string());
      EXPECT_EQ(doc.studio.sync->binding.role, "editor");
      EXPECT_FALSE(doc.chrome.welcome);
    }
  }
  // A failure travels the same way as a copy, so it is subject to the same delivery and ends up as
  // an error status with the document unchanged.
  Doc failed(true);
  failed.chrome.welcome = true;
  failed.jobs.delivered.emplace(failed.studio->id, std::unexpected(std::string(open::kNoSavedCopy)));
  failed.ctx().poll({});
  EXPECT_EQ(failed.status(), open::kNoSavedCopy);
  EXPECT_TRUE(failed.studio->status_error);
  EXPECT_EQ(first_text(failed.editor), "Opening words");
}

// An open document is found by its path or, for a prepared shared copy,
// by the shared document it is bound to under no or the same account.
TEST_F(FilesController, OpenDocumentsAreFoundByPathOrSharedBinding) {
  const common::Uuid ana = *common::Uuid::parse("3b7e8a52-7a1f-4c6e-9d2b-5f0e1c2d3a4b");
  const common::Uuid bo = *common::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
  const std::string shared = "5e0c4b7a-91d2-4f3e-a6b8-0d1c2b3a4f5e";
  ecs::World world;
  const ecs::Entity plain = world.spawn(), anas = world.spawn(), unbound = world.spawn();
  // Three kinds of open document: one with just a path, one bound to the shared document under
  // Ana's account, and one bound to the same document with no account and no path.
  const std::vector<document::OpenDocument> open = {
      {path("plain.tessarine"), plain, std::nullopt},
      {path("ana.tessarine"), anas, std::nullopt, shared, ana},
      {std::nullopt, unbound, std::nullopt, shared, std::nullopt},
  };
  struct Case {
    const char* name;
    std::optional<fs::path> path;
    std::optional<document::SharedKey> key;
    std::optional<ecs::Entity> found;
  };
  const Case cases[] = {
      {"by path", path("plain.tessarine"), std::nullopt, plain},
      {"by path, not by key", path("ana.tessarine"), std::nullopt, anas},
      {"the account's copy", std::nullopt, document::SharedKey{shared, ana}, anas},
      {"another account: the unbound copy", std::nullopt, document::SharedKey{shared, bo}, unbound},
      {"another document", path("elsewhere.tessarine"),
       document::SharedKey{"0d9f8e7c-6b5a-4493-8271-605f4e3d2c1b", ana}, std::nullopt},
      {"nothing asked", std::nullopt, std::nullopt, std::nullopt},
  };
  // With Bo's account the search must pass over Ana's copy, though the shared document is the
  // same, and settle on the copy without an account. A different document id finds nothing even
  // under Ana's account, and asking for neither path nor key does not match the entry that has no
  // path.
  for (const Case& c : cases) {
    const auto got = document::find_open(open, c.path, c.key);
    EXPECT_EQ(got ? std::optional<ecs::Entity>(got->entity) : std::nullopt, c.found) << c.name;
  }
}

TEST_F(FilesController, AnOpenDialogHoldsItsPurposeUntilItsAnswerArrives) {
  // No zenity on the way: the dialog itself answers Cancel, unseen.
  ScopedEnv path_env("PATH", "");
  Doc doc(false);
  // The document has no file yet and the run is not scripted, so Save has to open a real dialog
  // and keep its purpose until the answer comes.
  doc.ctx().save(std::nullopt);
  ASSERT_TRUE(doc.jobs.dialog);
  EXPECT_EQ(doc.jobs.dialog->first.kind, Kind::Save);

  // While it is open: another dialog is refused, a request dropped.
  doc.ctx().ask(DialogPurpose::of(Kind::ExportCopy));
  EXPECT_EQ(doc.status(), "A file dialog is already open");
  // A second dialog is refused with a plain message, not an error, since the first one is still
  // waiting and nothing has failed.
  EXPECT_FALSE(doc.studio->status_error);
  doc.ctx().request(FileRequest::NewDocument);
  // The request is not stored either, so it cannot start by surprise once the dialog is closed.
  EXPECT_FALSE(doc.window_files.pending_request);
  EXPECT_EQ(doc.jobs.dialog->first.kind, Kind::Save);

  // The answer runs the purpose it was opened for.
  doc.ctx().poll(platform::Dialog::Poll{true, platform::Picked::file(path("Chosen"))});
  EXPECT_FALSE(doc.jobs.dialog);
  doc.settle();
  EXPECT_EQ(doc.status(), "Saved " + path("Chosen.tessarine").string());

  // Another document's dialog keeps this one from opening its own.
  Doc other(false);
  // The flag tells the controller that another document has a dialog open. This document has none
  // of its own, yet it must still refuse and record no purpose.
  other.dialog_elsewhere = true;
  other.ctx().ask(DialogPurpose::of(Kind::Open));
  EXPECT_EQ(other.status(), "A file dialog is already open");
  EXPECT_FALSE(other.jobs.dialog);
}

TEST_F(FilesController, RequestsWaitForTheSaveTheQuestionOrRunAtOnce) {
  store(path("deck.tessarine"));
  Doc doc(false);
  // Scripted for the open alone, so the document is loaded at once; what follows needs real jobs
  // and is run unscripted.
  doc.files.scripted = true;
  doc.files.answer(Ask::Open, path("deck.tessarine"));
  doc.ctx().request(FileRequest::Open);
  doc.files.scripted = false;

  // Unsaved changes: the request waits for the unsaved-changes answer.
  doc.editor.insert_text("x");
  doc.ctx().request(FileRequest::NewDocument);
  EXPECT_EQ(doc.window_files.pending_request, (document::Request{FileRequest::NewDocument, 0}));
  // The deck is still there while the question waits; replacing it before the answer would lose
  // the typed "x".
  EXPECT_EQ(first_text(doc.editor), "xOpening words");
  // Further requests are dropped while it waits.
  doc.ctx().request(FileRequest::Open);
  EXPECT_EQ(doc.window_files.pending_request, (document::Request{FileRequest::NewDocument, 0}));
  // Clears the waiting request without running it, as the test needs the document unchanged and
  // free to take the next requests.
  doc.window_files.pending_request.reset();

  // During a save a request becomes its follow-up; the last one wins.
  doc.ctx().save(std::nullopt);
  ASSERT_TRUE(doc.jobs.save);
  doc.ctx().request(FileRequest::Quit);
  // Replaces the Quit recorded just before. If both were kept, the exit callback would run and set
  // the flag checked below.
  doc.ctx().request(FileRequest::NewDocument);
  doc.settle();
  EXPECT_FALSE(doc.exited);
  // The save finished first and left nothing unsaved, so the new deck opens without the question,
  // with its starting text and no path.
  EXPECT_EQ(doc.status(), "New deck");
  EXPECT_EQ(first_text(doc.editor), "Hello, world!");
  EXPECT_FALSE(doc.studio->path);
}

}  // namespace
}  // namespace tessarine::testing
