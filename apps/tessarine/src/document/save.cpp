// The saving side of the file controller: where Save writes, the store's
// save as a background job and its result, and verified export copies.
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "tessarine/document/controller.hpp"
#include "tessarine/document/names.hpp"
#include "tessarine/edition.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tsr_blocks/editor.hpp"

namespace tessarine::document {

namespace fs = std::filesystem;
using storage::native::OpenedFile;

namespace {

// Both the path and the id are needed; a document that has not been stored yet yields nullopt.
std::optional<OpenedFile> opened_file_of(const state::Studio& studio) {
  if (!studio.media.path || !studio.media.document_id) return std::nullopt;
  return OpenedFile{fs::path(*studio.media.path), *studio.media.document_id};
}

// The error_code overload does not throw; a path that cannot be examined counts as absent.
bool file_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

}  // namespace

// Picks the target in order: the stored file, a new managed path, the known path with the document
// extension, and last the dialog. Where no save can start, a follow-up that came from a quit
// review abandons that review, which would otherwise wait for an answer that never comes.
void Ctx::save(std::optional<Request> follow_up) {
  if (jobs.save) {
    // No second save is started. A new follow-up replaces the earlier one, while a call without
    // one leaves it in place.
    if (follow_up) jobs.save->follow_up = follow_up;
    return;
  }
  if (jobs.open) {
    abandon_quit_review_for(follow_up);
    return;
  }
  if (studio.media.path) {
    save_native(fs::path(*studio.media.path), false, follow_up, false);
    return;
  }
  if (edition::managed_documents()) {
    auto target = edition::new_managed_path(studio->title());
    if (!target) {
      say("Save failed: " + target.error(), true);
      abandon_quit_review_for(follow_up);
      return;
    }
    save_native(*target, false, follow_up, false);
    return;
  }
  if (studio->path) {
    fs::path target = *studio->path;
    target.replace_extension(kDocumentExtension);
    // The name was derived, not chosen by the user: notes.md becomes notes with the document
    // extension. If such a file already exists, the dialog decides instead of overwriting it.
    if (!file_exists(target)) {
      save_native(target, false, follow_up, false);
    } else {
      ask(DialogPurpose::save(follow_up));
    }
    return;
  }
  ask(DialogPurpose::save(follow_up));
}

// Snapshots the document here and writes it in a job. The job captures copies and the prepared
// data, not the live document, so editing can go on while it runs.
void Ctx::save_native(const fs::path& target, bool replace, std::optional<Request> follow_up, bool quiet) {
  auto data = storage::prepare(editor, studio);
  if (!data) {
    say("Save failed: " + data.error(), true);
    abandon_quit_review_for(follow_up);
    return;
  }
  // Taken together with the data, so that finish_save can compare what was written with what the
  // document has become since.
  const EditRevision baseline = edit_revision();
  const std::uint64_t changes = studio.media.changes;
  const std::uint64_t revision = studio.media.revision;
  const auto opened = opened_file_of(studio);
  const auto how = replace ? storage::native::Replace::Yes : storage::native::Replace::No;
  auto job = [target, opened, revision, data = std::move(*data), how]() -> SaveResult {
    return storage::native::save(target, opened, revision, data, how);
  };
  // A scripted run writes in place: the save and its follow-up are finished before this returns.
  if (files.scripted) {
    finish_save(baseline, changes, follow_up, quiet, job());
    return;
  }
  jobs.save.reset();
  jobs.save.emplace(PendingSave{follow_up, ecs::io_task_pool().spawn(std::move(job), waker), baseline, changes, quiet});
}

// Applies a finished save to the document. State changes come only after the error checks, so a
// failed save leaves the path and the saved marker untouched and the document still counts as
// changed.
void Ctx::finish_save(const EditRevision& baseline, std::uint64_t media_changes, std::optional<Request> follow_up,
                      bool quiet, SaveResult result) {
  // Another document was installed meanwhile: the result is not this one's.
  if (studio->id.value != baseline.session) return;
  if (!result) {
    say("Save failed: " + result.error(), true);
    abandon_quit_review_for(follow_up);
    return;
  }
  storage::native::Saved& saved = *result;
  if (saved.replica_id) {
    // The store wrote a separate local copy: the document goes on as that
    // copy's replica.
    std::expected<void, std::string> switched = std::unexpected(std::string("The open document lost its mirror"));
    if (studio.sync) switched = studio.sync->detach(*saved.replica_id, editor, studio->props);
    if (!switched) {
      say("Saved a copy at " + saved.path.string() + ". Could not switch to it: " + switched.error(), true);
      abandon_quit_review_for(follow_up);
      return;
    }
  }
  if (saved.checkpoint && studio.sync) studio.sync->confirm_checkpoint(*saved.checkpoint);
  remember(files.recent, saved.path);
  studio->path = saved.path;
  const std::string name = saved.path.string();
  // Passes the media change count from the start of the save, not the current one, so changes made
  // during the write are not taken for saved.
  studio.media.acknowledge(saved.path.string(), saved.document_id, saved.revision, saved.assets, media_changes);
  studio.saved_conversations = baseline.studio;
  jobs.autosave.first.reset();
  // The marker records what was written: edits made while the save ran keep
  // the document changed.
  studio->saved = tsr_document_session::SavedMarker{baseline.editor, baseline.props};
  // The current blocks match the file only if the revision has not moved. With a baseline of 7 and
  // a current revision of 8 they hold later edits, so no saved text is kept.
  if (baseline.editor == editor.revision()) {
    studio.saved_text = state::Studio::SavedText{editor.undo_top(), editor.blocks()};
  } else {
    studio.saved_text.reset();
  }
  if (!quiet) say("Saved " + name, false);
  if (follow_up) {
    // Open and ImportMarkdown wait in jobs.waiting while this document is not the active one;
    // other requests go ahead at once.
    if (active || (follow_up->kind != FileRequest::Open && follow_up->kind != FileRequest::ImportMarkdown)) {
      request(follow_up->kind, follow_up->argument);
    } else {
      jobs.waiting = follow_up;
    }
  }
}

void Ctx::finish_save_dialog(std::optional<Request> follow_up, const platform::Picked& picked) {
  // Another save may have started while the dialog was open.
  if (jobs.save) {
    say("A save is already running", false);
    abandon_quit_review_for(follow_up);
    return;
  }
  if (!picked.path) {
    abandon_quit_review_for(follow_up);
    return;
  }
  const fs::path target = document_extension(*picked.path);
  // Finding this same document is fine; only another window's hold on the file blocks the save,
  // since two documents would then write to one path.
  if (const auto other = find_open(open_documents, target); other && other->entity != document) {
    say("Not saved: " + target.string() + " is open in another window", true);
    abandon_quit_review_for(follow_up);
    return;
  }
  // Replacing is allowed only when the picked path is used as it stands. If the extension changed
  // it, say from talk to a longer name, the user never chose that file, and an existing one must
  // not be overwritten.
  save_native(target, target == *picked.path, follow_up, false);
}

// Writes a separate copy and leaves the open document's path and saved marker alone. One copy runs
// at a time.
void Ctx::export_copy(const fs::path& target, bool replace, bool switch_to) {
  if (jobs.copy) {
    say("A copy is already being exported", false);
    return;
  }
  if (studio.media.path && same_path(fs::path(*studio.media.path), target)) {
    say("Not exported: that is the open document's own file. Use Save.", true);
    return;
  }
  // Comes before the portability check and prepare, so that both work on the refreshed state.
  studio.rederive(editor);
  if (auto reason = storage::portability(editor, studio)) {
    say("Not exported: " + *reason, true);
    return;
  }
  auto data = storage::prepare(editor, studio);
  if (!data) {
    say("Export failed: " + data.error(), true);
    return;
  }
  const auto opened = opened_file_of(studio);
  const std::uint64_t revision = studio.media.revision;
  const auto how = replace ? storage::native::Replace::Yes : storage::native::Replace::No;
  auto job = [target, opened, revision, data = std::move(*data), how]() -> CopyResult {
    return storage::native::export_copy(opened, revision, data, target, how);
  };
  if (files.scripted) {
    finish_copy(target, switch_to, job());
    return;
  }
  say("Exporting a copy to " + target.string() + "…", false);
  jobs.copy.reset();
  jobs.copy.emplace(PendingCopy{target, switch_to, ecs::io_task_pool().spawn(std::move(job), waker)});
}

void Ctx::finish_copy(const fs::path& target, bool switch_to, CopyResult result) {
  if (!result) {
    exported("Export failed: " + result.error(), true);
    return;
  }
  // Opening the copy takes the place of the success message; the false return of control here
  // means exported is not called.
  if (switch_to) {
    open_here_or_elsewhere(platform::Picked::file(target), false);
    return;
  }
  exported("Exported a Tessarine copy to " + target.string(), false);
}

}  // namespace tessarine::document
