// The file controller of one document: requests, file dialogs (answered
// from scripted answers in automated runs), opens, saves and export copies
// run as jobs on the I/O task pool and collected once per frame, and
// autosave. `Ctx` owns nothing: it is a short view over one document's
// editor, studio and file jobs and the shared file resources, built for a
// call and dropped. Every outcome is one sentence on the document's status
// line; nothing is raised to the caller.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/world.hpp"
#include "ecs/task.hpp"
#include "tessarine/document/autosave.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/document/insert_media.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/document/unsaved.hpp"
#include "tessarine/export/plan.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tessarine/sync/local_edits.hpp"
#include "tsr_document_session/session.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tessarine::layout {
struct Chrome;
}
namespace tessarine::export_ {
struct DocumentExport;
}
namespace tessarine::preview {
struct Playback;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::document {

// The kinds of file request; every request carries one argument, used only
// by `OpenRecent` (the index into the recent documents).
enum class FileRequest : std::uint8_t {
  NewDocument,
  Open,
  OpenQueued,
  ImportMarkdown,
  OpenRecent,
  CloseWindow,
  Quit,
};
// "New", "Open", "Open", "Import Markdown", "Open Recent", "Close", "Quit".
std::string_view label(FileRequest request);

struct Request {
  FileRequest kind = FileRequest::Open;
  std::uint64_t argument = 0;
  friend bool operator==(const Request&, const Request&) = default;
};

// The embed a "media" or "chart-data" dialog answers for.
struct EmbedTarget {
  tsr_document_session::SessionId session;
  std::uint64_t block = 0;
  std::uint64_t embed = 0;
  friend bool operator==(const EmbedTarget&, const EmbedTarget&) = default;
};

// What an open file dialog is for, kept with it until its answer arrives.
struct DialogPurpose {
  enum class Kind : std::uint8_t {
    Open,
    ImportMarkdown,
    Save,
    ExportCopy,
    ExportMarkdown,
    Media,
    ChartData,
    Export,
    Image,
    InlineImage,
    Video,
    Model,
  };
  Kind kind = Kind::Open;
  std::optional<Request> follow_up;        // Save: what runs after the save
  std::optional<EmbedTarget> target;       // Media, ChartData
  platform::Ask export_kind = platform::Ask::ExportFolder;  // Export
  std::optional<tsr_app_commands::command::ImageFor> image{};  // Image
  std::optional<InlinePlace> place{};                          // InlineImage
  std::optional<tsr_document_session::SessionId> session{};    // Video, Model
  export_::plan::MarkdownOptions markdown{};                   // ExportMarkdown

  static DialogPurpose of(Kind kind) { return DialogPurpose{kind, std::nullopt, std::nullopt, platform::Ask::ExportFolder}; }
  static DialogPurpose save(std::optional<Request> follow_up) {
    return DialogPurpose{Kind::Save, follow_up, std::nullopt, platform::Ask::ExportFolder};
  }
  static DialogPurpose embed(Kind kind, EmbedTarget target) {
    return DialogPurpose{kind, std::nullopt, target, platform::Ask::ExportFolder};
  }
  static DialogPurpose export_to(platform::Ask kind) {
    return DialogPurpose{Kind::Export, std::nullopt, std::nullopt, kind};
  }
  // The Markdown export with the options it writes.
  static DialogPurpose markdown_export(export_::plan::MarkdownOptions options) {
    DialogPurpose p = of(Kind::ExportMarkdown);
    p.markdown = options;
    return p;
  }
  static DialogPurpose picture(tsr_app_commands::command::ImageFor target) {
    DialogPurpose p = of(Kind::Image);
    p.image = target;
    return p;
  }
  static DialogPurpose inline_picture(InlinePlace place) {
    DialogPurpose p = of(Kind::InlineImage);
    p.place = place;
    return p;
  }
  // Video or Model, for the session it was opened in.
  static DialogPurpose media_file(Kind kind, tsr_document_session::SessionId session) {
    DialogPurpose p = of(kind);
    p.session = session;
    return p;
  }
  // The dialog kind it opens.
  platform::Ask ask() const;
  // The file name offered for a document named `name`.
  std::string offered_name(std::string_view name) const;
};

using SaveResult = std::expected<storage::native::Saved, std::string>;
using OpenResult = std::expected<storage::Loaded, std::string>;
using CopyResult = std::expected<void, std::string>;

struct PendingSave {
  std::optional<Request> follow_up;
  ecs::Task<SaveResult> job;
  EditRevision baseline;
  std::uint64_t media_changes = 0;
  bool quiet = false;
};

// What an edit between the start of an open and its result changes: the
// session, the local-edit marker (text and properties) and the studio.
struct OpenBaseline {
  tsr_document_session::SessionId session;
  sync::LocalEdits edits;
  std::uint64_t studio = 0;
  friend bool operator==(const OpenBaseline&, const OpenBaseline&) = default;
};

struct PendingOpen {
  std::filesystem::path target;
  std::string name;
  ecs::Task<OpenResult> job;
  OpenBaseline baseline;
};

struct PendingCopy {
  std::filesystem::path target;
  bool switch_to = false;
  ecs::Task<CopyResult> job;
};

// A document's file jobs: at most one dialog, open, save and copy each.
struct DocumentFiles {
  static constexpr const char* ecs_type_name = "tessarine::document::DocumentFiles";
  std::optional<Request> waiting;
  std::optional<PendingSave> save;
  std::optional<std::pair<DialogPurpose, platform::Dialog>> dialog;
  std::optional<PendingOpen> open;
  std::optional<PendingCopy> copy;
  std::optional<platform::Ask> export_kind;
  std::optional<platform::Picked> export_destination;
  AutosaveState autosave;
  // A working copy (or the sentence why there is none) the shared-document
  // open flow prepared for this window's session; taken by `poll`.
  std::optional<std::pair<tsr_document_session::SessionId, std::expected<platform::Picked, std::string>>>
      delivered;

  // The destination chosen in an export dialog, taken once.
  std::optional<platform::Picked> take_chosen() { return std::exchange(export_destination, std::nullopt); }
  bool has_export_destination() const { return export_destination.has_value(); }
  // The jobs under way joined by " · "; none without one.
  std::optional<std::string> describe() const;
};

// A window's request waiting for the unsaved-changes answer, the question
// on screen for it and the file waiting to be opened by `OpenQueued`.
struct WindowFiles {
  static constexpr const char* ecs_type_name = "tessarine::document::WindowFiles";
  std::optional<Request> pending_request;
  std::optional<platform::Picked> pending_file;
  std::optional<Prompt> prompt;
};

// One open document as the controller sees the others.
struct OpenDocument {
  std::optional<std::filesystem::path> path;
  ecs::Entity entity;
  std::optional<ecs::Entity> window;
  // The shared document it is bound to and the account bound to it.
  std::optional<std::string> shared_document = std::nullopt;
  std::optional<common::Uuid> shared_account = std::nullopt;
};

// A Markdown file read for opening: the deck and the reader's messages, or
// the "Import failed: {}" sentence.
struct MarkdownImport {
  storage::Loaded loaded;
  std::vector<std::string> messages;
};
std::expected<MarkdownImport, std::string> import_markdown(const platform::Picked& file);

// The shared document and account a prepared working copy stands for.
struct SharedKey {
  std::string document;
  common::Uuid account;
};
// The first record whose path has the canonical form of `path`, or, with a
// key, that is bound to that shared document and to no or that account.
std::optional<OpenDocument> find_open(std::span<const OpenDocument> records,
                                      const std::optional<std::filesystem::path>& path,
                                      const std::optional<SharedKey>& shared = std::nullopt);

struct Ctx {
  std::span<const OpenDocument> open_documents;
  // Wakes the event loop when a background job finishes; may be empty.
  std::function<void()> waker;
  std::optional<ecs::Entity> window;
  ecs::Entity document;
  Files& files;
  DocumentFiles& jobs;
  WindowFiles& window_files;
  tsr_blocks::Editor& editor;
  state::Studio& studio;
  layout::Chrome* chrome = nullptr;
  preview::Playback* playback = nullptr;
  // Ends the application with success; may be empty.
  std::function<void()> exit;
  bool active = true;
  bool dialog_elsewhere = false;
  // Documents open in further windows of this process (off: every open
  // goes into this window, or into another process).
  bool windows = false;
  // Documents open in processes of their own (`processes::separate`).
  bool separate = false;
  // Closes this document's window; empty: closing acts as Quit.
  std::function<void()> close{};
  // The document's export slot, where a finished Markdown export or copy
  // leaves its sentence as the other exports do; may be null.
  export_::DocumentExport* exports = nullptr;

  // Requests and dialogs.
  void request(FileRequest kind, std::uint64_t argument = 0);
  void perform(FileRequest kind, std::uint64_t argument = 0);
  void ask(const DialogPurpose& purpose);
  void finish(const DialogPurpose& purpose, std::optional<platform::Picked> picked);
  // One frame: finished opens, saves and copies, then the dialog answer.
  void poll(platform::Dialog::Poll answer);
  // Starts an autosave that fell due; the instant the loop must wake for
  // the next one, if any.
  std::optional<Instant> autosave(Instant now);

  // Opening.
  void open_here_or_elsewhere(const platform::Picked& file, bool markdown);
  std::optional<OpenDocument> already_open(const platform::Picked& file) const;
  bool open(const platform::Picked& file, bool markdown);
  void launch_open(const platform::Picked& file);
  // Starts the program again for the document (none: a new deck); a
  // scripted run records it instead.
  void launch(const processes::Launch& what);
  bool finish_open(const std::optional<std::filesystem::path>& target, const std::string& name,
                   OpenResult result);
  std::vector<std::string> install(storage::Loaded loaded, std::optional<std::filesystem::path> path);

  // Saving and copies.
  void save(std::optional<Request> follow_up);
  void save_native(const std::filesystem::path& target, bool replace, std::optional<Request> follow_up,
                   bool quiet);
  void finish_save(const EditRevision& baseline, std::uint64_t media_changes, std::optional<Request> follow_up,
                   bool quiet, SaveResult result);
  void export_copy(const std::filesystem::path& target, bool replace, bool switch_to);
  void finish_copy(const std::filesystem::path& target, bool switch_to, CopyResult result);
  EditRevision edit_revision() const;

  // The document has a path, or unsaved changes.
  bool occupied() const;
  void say(std::string text, bool error);
  // An export's last word: said, and kept as the document's latest
  // export outcome.
  void exported(std::string text, bool error);

 private:
  // Flushes pending local edits into the mirror to take the marker.
  OpenBaseline open_baseline();
  void abandon_quit_review_for(const std::optional<Request>& follow_up);
  void finish_save_dialog(std::optional<Request> follow_up, const platform::Picked& picked);
  void finish_export_copy(const platform::Picked& picked);
  void finish_export_markdown(platform::Picked picked, const export_::plan::MarkdownOptions& options);
};

}  // namespace tessarine::document
