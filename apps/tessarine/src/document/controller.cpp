// Requests, file dialogs and the per-frame collection of a document's file
// jobs. Opening is in `open.cpp`, saving and copies in `save.cpp`.
#include "tessarine/document/controller.hpp"

#include <filesystem>
#include <utility>

#include "common/utf8.hpp"
#include "tessarine/document/export_markdown.hpp"
#include "tessarine/document/names.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/document/replace_media.hpp"
#include "tessarine/edition.hpp"
#include "tessarine/export/job.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tsr_blocks/editor.hpp"

namespace tessarine::document {

namespace fs = std::filesystem;
using platform::Ask;
using Kind = DialogPurpose::Kind;

std::string_view label(FileRequest request) {
  switch (request) {
    case FileRequest::NewDocument: return "New";
    case FileRequest::Open:
    case FileRequest::OpenQueued: return "Open";
    case FileRequest::ImportMarkdown: return "Import Markdown";
    case FileRequest::OpenRecent: return "Open Recent";
    case FileRequest::CloseWindow: return "Close";
    case FileRequest::Quit: return "Quit";
  }
  return "Open";
}

Ask DialogPurpose::ask() const {
  switch (kind) {
    case Kind::Open: return Ask::Open;
    case Kind::ImportMarkdown: return Ask::ImportMarkdown;
    case Kind::Save: return Ask::Save;
    case Kind::ExportCopy: return Ask::ExportCopy;
    case Kind::ExportMarkdown: return Ask::Export;
    case Kind::Media: return Ask::Media;
    case Kind::ChartData: return Ask::ChartData;
    case Kind::Export: return export_kind;
    case Kind::Image:
    case Kind::InlineImage: return Ask::Image;
    case Kind::Video: return Ask::Video;
    case Kind::Model: return Ask::Model;
  }
  return Ask::Open;
}

// A deck called Plan is offered as Plan.pdf for a PDF export and as plain Plan for a folder. Kinds
// without a case of their own, including other exports, end in the document extension.
std::string DialogPurpose::offered_name(std::string_view name) const {
  const std::string base(name);
  if (kind == Kind::ExportMarkdown) return base + ".md";
  if (kind == Kind::Export) {
    if (export_kind == Ask::ExportFolder) return base;
    if (export_kind == Ask::ExportPdf) return base + ".pdf";
    if (export_kind == Ask::ExportMovie) return base + ".mp4";
  }
  return base + ".tessarine";
}

// Returns a copy of the first record that matches by canonical path or by shared document. A
// record without an account matches the shared document under any account; with neither key given,
// nothing matches.
std::optional<OpenDocument> find_open(std::span<const OpenDocument> records,
                                      const std::optional<fs::path>& path,
                                      const std::optional<SharedKey>& shared) {
  const std::optional<fs::path> target = path ? std::optional<fs::path>(document::canonical(*path)) : std::nullopt;
  for (const auto& record : records) {
    if (target && record.path && same_path(document::canonical(*record.path), *target)) return record;
    if (shared && record.shared_document == shared->document &&
        (!record.shared_account || *record.shared_account == shared->account))
      return record;
  }
  return std::nullopt;
}

void Ctx::say(std::string text, bool error) { studio->set_status(std::move(text), error); }

void Ctx::exported(std::string text, bool error) {
  // The status gets a copy, because the text itself is moved into exports on the next line.
  say(text, error);
  if (exports) exports->said = std::move(text);
}

// An untitled deck without edits counts as free, so a new or opened document may take its place.
bool Ctx::occupied() const { return studio->path.has_value() || studio.dirty(editor.revision()); }

// The session id is part of the value, so two documents whose counters happen to agree still
// compare as different.
EditRevision Ctx::edit_revision() const {
  return EditRevision{studio->id.value, editor.revision(), studio->props.revision(),
                      studio.media.conversations.revision};
}

OpenBaseline Ctx::open_baseline() {
  // The mirror's own counter moves with every local edit and with nothing
  // a collaborator does; without a Sync the marker is the revisions.
  return OpenBaseline{studio->id, sync::local_edits(studio, editor), studio.media.conversations.revision};
}

void Ctx::abandon_quit_review_for(const std::optional<Request>& follow_up) {
  // The application never quits over a document whose save did not happen.
  if (follow_up && follow_up->kind == FileRequest::Quit) files.quit_review.abandon();
}

// Decides whether a request runs now, waits or is dropped. It is dropped while the unsaved-changes
// question, a dialog or an open is pending; otherwise it goes elsewhere, follows a running save,
// raises the question for a dirty document, or runs at once.
void Ctx::request(FileRequest kind, std::uint64_t argument) {
  if (window_files.pending_request || jobs.dialog || jobs.open) return;
  const bool replaces = kind == FileRequest::NewDocument || kind == FileRequest::Open ||
                        kind == FileRequest::OpenQueued || kind == FileRequest::ImportMarkdown ||
                        kind == FileRequest::OpenRecent;
  // A request that opens elsewhere leaves this document as it is.
  if (replaces && ((windows && (!window || occupied())) || (!windows && separate && occupied()))) {
    perform(kind, argument);
    return;
  }
  if (jobs.save) {
    // There is one follow-up slot, so a later request during the same save replaces the earlier
    // one.
    jobs.save->follow_up = Request{kind, argument};
    return;
  }
  if (studio.dirty(editor.revision())) {
    window_files.pending_request = Request{kind, argument};
    return;
  }
  perform(kind, argument);
}

void Ctx::perform(FileRequest kind, std::uint64_t argument) {
  switch (kind) {
    case FileRequest::NewDocument: {
      // With separate set, an occupied document starts another process. Otherwise, in windowed
      // mode, a missing window or an occupied one queues a new window. What remains is replaced in
      // place, which is why request() must ask about unsaved edits before coming here.
      if (separate && occupied() && (!windows || window)) {
        launch(processes::Launch{std::nullopt});
        return;
      }
      if (windows && (!window || (occupied() && !separate))) {
        files.window_opens.push_back(WindowOpen{WindowOpen::NewDeck{}});
        return;
      }
      auto deck = new_deck();
      storage::Loaded loaded(std::move(deck.document), std::move(deck.props), std::move(deck.assets));
      (void)install(std::move(loaded), std::nullopt);
      say("New deck", false);
      return;
    }
    case FileRequest::Open: ask(DialogPurpose::of(Kind::Open)); return;
    case FileRequest::ImportMarkdown: ask(DialogPurpose::of(Kind::ImportMarkdown)); return;
    case FileRequest::OpenQueued:
      // The exchange empties the slot, so one queued file is opened once even if the request is
      // repeated.
      if (auto file = std::exchange(window_files.pending_file, std::nullopt)) open_here_or_elsewhere(*file, false);
      return;
    case FileRequest::OpenRecent:
      // An index past the end of the recent list is ignored without a message.
      if (argument < files.recent.size()) launch_open(platform::Picked::file(fs::path(files.recent[argument])));
      return;
    case FileRequest::CloseWindow:
      // Without a close callback, closing the window is handled as quitting.
      if (close) {
        close();
        return;
      }
      [[fallthrough]];
    case FileRequest::Quit:
      // During a review the document's turn is over; the review ends the run.
      if (files.quit_review.active) {
        files.quit_review.done(document);
      } else if (exit) {
        exit();
      }
      return;
  }
}

// Starts a dialog for the purpose, or answers it from the script. Each way out without a file has
// to abandon a quit review when the purpose was a save, here directly and further down through
// finish().
void Ctx::ask(const DialogPurpose& purpose) {
  if (jobs.dialog || jobs.open || dialog_elsewhere) {
    say("A file dialog is already open", false);
    if (purpose.kind == Kind::Save) abandon_quit_review_for(purpose.follow_up);
    return;
  }
  const Ask kind = purpose.ask();
  if (files.scripted) {
    // Two levels of optional: an empty outer value means no answer was queued and is reported as
    // an error, while an empty inner value is a scripted cancel and passes silently.
    auto answer = files.take_answer(kind);
    if (!answer) {
      say("No file was chosen: a scripted run opens no dialog (give a dialog_answer for \"" +
              std::string(kind.id()) + "\" first)",
          true);
      finish(purpose, std::nullopt);
      return;
    }
    if (*answer) {
      finish(purpose, platform::Picked::file(**answer));
    } else {
      finish(purpose, std::nullopt);
    }
    return;
  }
  std::string name;
  // File names may hold bytes that aren't valid UTF-8, so the stem is converted before it is
  // offered. An untitled document offers its title instead.
  if (studio->path && studio->path->has_stem()) name = common::to_valid_utf8(studio->path->stem().string());
  if (name.empty()) name = studio->title();
  std::optional<fs::path> start;
  if (studio->path && !edition::managed_documents()) {
    const fs::path folder = studio->path->parent_path();
    // A bare file name has an empty parent path; the dialog then gets no start folder.
    if (!folder.empty()) start = folder;
  }
  // The purpose is stored beside the dialog, because poll() needs it to route the answer that
  // arrives in a later frame.
  jobs.dialog.emplace(purpose, platform::native::open_dialog(kind, purpose.offered_name(name), start));
}

// Routes a chosen file to the action its purpose names. An empty pick is a cancel, and only a save
// has something to undo then. Purposes that need a target, place, image or session do nothing when
// it isn't set.
void Ctx::finish(const DialogPurpose& purpose, std::optional<platform::Picked> picked) {
  if (!picked) {
    if (purpose.kind == Kind::Save) abandon_quit_review_for(purpose.follow_up);
    return;
  }
  switch (purpose.kind) {
    case Kind::Open: open_here_or_elsewhere(*picked, false); return;
    case Kind::ImportMarkdown: open_here_or_elsewhere(*picked, true); return;
    case Kind::Save: finish_save_dialog(purpose.follow_up, *picked); return;
    case Kind::ExportCopy: finish_export_copy(*picked); return;
    case Kind::ExportMarkdown: finish_export_markdown(std::move(*picked), purpose.markdown); return;
    case Kind::Media:
      if (purpose.target)
        replace_media(studio, editor, purpose.target->session, purpose.target->block, purpose.target->embed,
                      *picked);
      return;
    case Kind::ChartData:
      if (purpose.target)
        import_chart_data(studio, editor, purpose.target->session, purpose.target->block, purpose.target->embed,
                          *picked);
      return;
    case Kind::Export:
      // Only the kind and the destination are recorded here; this step writes no export itself.
      jobs.export_kind = purpose.export_kind;
      jobs.export_destination = std::move(*picked);
      return;
    case Kind::Image:
      if (purpose.image) add_image(studio, editor, *purpose.image, *picked);
      return;
    case Kind::InlineImage:
      if (purpose.place) finish_inline_image(studio, editor, *purpose.place, *picked);
      return;
    case Kind::Video:
      if (purpose.session) finish_video(studio, editor, *purpose.session, *picked);
      return;
    case Kind::Model:
      if (purpose.session) finish_model(studio, editor, *purpose.session, *picked);
      return;
  }
}

void Ctx::finish_export_copy(const platform::Picked& picked) {
  // The copy needs a real file path, so a pick without one ends as a cancelled export.
  if (!picked.path) {
    say("Export cancelled", false);
    return;
  }
  const fs::path target = document_extension(*picked.path);
  // The second argument is true only when document_extension left the chosen path as it was, which
  // lets export_copy tell the picked path from one altered here.
  export_copy(target, target == *picked.path, false);
}

void Ctx::finish_export_markdown(platform::Picked picked, const export_::plan::MarkdownOptions& options) {
  // The export says its own sentence; it stands as the latest export's.
  auto said = export_markdown(studio, editor, std::move(picked), options);
  if (exports) exports->said = std::move(said);
}

// Collects finished jobs in a fixed order, then the dialog's answer, then a delivered document.
// Each job is moved out and its slot reset before its handler runs, so code that checks the slots,
// such as request() and ask(), finds them free. A job that ended without a result goes through the
// same handler as an error.
void Ctx::poll(platform::Dialog::Poll answer) {
  // 1. The open: any edit or another document since it started cancels it.
  if (jobs.open) {
    auto result = jobs.open->job.poll();
    if (!result.pending()) {
      PendingOpen open = std::move(*jobs.open);
      jobs.open.reset();
      // The baseline stored with the open is compared with the present one, so a file that
      // finishes loading can't replace edits made in the meantime.
      if (open.baseline != open_baseline()) {
        say("Open cancelled because the document changed", true);
      } else if (result.ready()) {
        (void)finish_open(open.target, open.name, std::move(*result.value));
      } else {
        (void)finish_open(open.target, open.name, std::unexpected(std::string("Open task stopped")));
      }
    }
  }
  // 2. The save.
  if (jobs.save) {
    auto result = jobs.save->job.poll();
    if (!result.pending()) {
      PendingSave save = std::move(*jobs.save);
      jobs.save.reset();
      SaveResult value = result.ready() ? std::move(*result.value) : SaveResult(std::unexpected(std::string("Save task stopped")));
      finish_save(save.baseline, save.media_changes, save.follow_up, save.quiet, std::move(value));
    }
  }
  // 3. The copy.
  if (jobs.copy) {
    auto result = jobs.copy->job.poll();
    if (!result.pending()) {
      PendingCopy copy = std::move(*jobs.copy);
      jobs.copy.reset();
      CopyResult value = result.ready() ? std::move(*result.value) : CopyResult(std::unexpected(std::string("Export task stopped")));
      finish_copy(copy.target, copy.switch_to, std::move(value));
    }
  }
  // 4. The dialog's answer.
  if (answer.ready) {
    // Taken out before finish() runs, as ask() would refuse a follow-up dialog while the old one
    // is still in place.
    auto dialog = std::exchange(jobs.dialog, std::nullopt);
    if (dialog) finish(dialog->first, std::move(answer.picked));
  }
  // 5. A shared document prepared for this window: only while it still
  // shows the welcome screen of the session that asked for it.
  if (jobs.delivered && !window_files.pending_request && !jobs.dialog && !jobs.open) {
    auto delivered = std::move(*jobs.delivered);
    // While a question, dialog or open is pending, the delivery waits in its slot. Once taken out
    // it is used or dropped: if the welcome screen has gone or the session differs, neither the
    // file nor its error is shown.
    jobs.delivered.reset();
    const bool welcome = chrome != nullptr && chrome->welcome;
    if (welcome && delivered.first == studio->id) {
      if (!delivered.second)
        say(std::move(delivered.second.error()), true);
      else
        open_here_or_elsewhere(*delivered.second, false);
    }
  }
}

// Returns the time at which an autosave falls due, or nothing when no wait is running. Documents
// without a media path are left alone, as are scripted runs that didn't ask for autosave.
std::optional<Instant> Ctx::autosave(Instant now) {
  if (chrome && chrome->project_settings) return std::nullopt;
  if (files.scripted && !files.autosave_in_scripted_runs) return std::nullopt;
  if (window_files.pending_request || jobs.dialog || jobs.save || jobs.open) return std::nullopt;
  if (!studio.media.path) return std::nullopt;
  const EditRevision revision = edit_revision();
  const std::uint64_t changes = studio.media.changes;
  const bool checkpoint = studio.sync && studio.sync->needs_checkpoint_save();
  const bool unsaved = has_unsaved_changes(UnsavedInputs{studio.dirty(editor.revision()), changes,
                                                         studio.media.saved_changes, checkpoint});
  if (!unsaved) {
    // Ends the burst, so the next edit starts timing afresh. A leftover due time does no harm,
    // because schedule_autosave ignores it while first is empty.
    jobs.autosave.first.reset();
    return std::nullopt;
  }
  const AutosaveStep step = schedule_autosave(jobs.autosave, revision, changes, now);
  switch (step.kind) {
    case AutosaveStep::Kind::Idle: return std::nullopt;
    case AutosaveStep::Kind::Wait: return step.at;
    case AutosaveStep::Kind::SaveNow:
      // A quick second call doesn't save again: the schedule goes idle after firing until the
      // revision or the media counter moves.
      save_native(fs::path(*studio.media.path), false, std::nullopt, true);
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tessarine::document
