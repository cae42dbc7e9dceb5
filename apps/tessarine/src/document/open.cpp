// The opening side of the file controller: where a picked file opens, the
// background open of a document file, installing the result and the
// Markdown import (always on the main thread: it reads one text file).
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "common/utf8.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/document/load_file.hpp"
#include "tessarine/document/markdown.hpp"
#include "tessarine/document/names.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"

namespace tessarine::document {

namespace fs = std::filesystem;

namespace {

// Removing by `same_path` instead of plain equality also drops other spellings that it counts as
// the same file, and duplicates go in one pass. A path that is not listed leaves the list
// unchanged.
void forget(std::vector<fs::path>& recent, const fs::path& path) {
  std::erase_if(recent, [&](const fs::path& entry) { return same_path(entry, path); });
}

// Any error from the status query counts as gone, so a path that cannot be examined is treated
// like a missing one. The overload with an error code keeps this from throwing.
bool gone(const fs::path& path) {
  std::error_code error;
  (void)fs::status(path, error);
  return static_cast<bool>(error);
}

// The separator is added only once `out` holds text, so {"a", "b"} gives "a b" and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += (out.empty() ? "" : " ") + line;
  return out;
}

}  // namespace

// Errors come back as complete sentences that callers show unchanged. Nothing is installed here,
// so a failed import leaves the current document as it was.
std::expected<MarkdownImport, std::string> import_markdown(const platform::Picked& file) {
  auto bytes = platform::native::read_picked(file);
  if (!bytes) return std::unexpected("Import failed: " + bytes.error());
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  // The check comes before the parser sees the text. `text` only borrows from `bytes`, which
  // therefore has to stay alive until the Markdown has been read.
  if (!common::is_valid_utf8(text)) return std::unexpected("Import failed: " + file.name + " does not contain UTF-8 text");
  auto read = markdown::Markdown::read(file, text);
  storage::Loaded loaded(std::move(read.editor), std::move(read.props), std::move(read.pictures));
  // Legacy media is resolved against the file's own path, so a pick without a path skips this
  // step.
  if (file.path) storage::native::resolve_legacy_media(loaded, *file.path);
  return MarkdownImport{std::move(loaded), std::move(read.messages)};
}

std::optional<OpenDocument> Ctx::already_open(const platform::Picked& file) const {
  // Only another window or another process can already show it.
  if (!windows && !separate) return std::nullopt;
  // A key is built only for a pick with an invitation, so a shared document can also be looked up
  // by document and account and not just by path.
  std::optional<SharedKey> key;
  if (file.invitation) key = SharedKey{file.invitation->document.to_string(), file.invitation->account};
  return find_open(open_documents, file.path, key);
}

// Tries the choices in order: the window that already shows the file, this window, a new window of
// this process, then another process. The background open itself is left to `open`, `open_windows`
// or the launched process.
void Ctx::open_here_or_elsewhere(const platform::Picked& file, bool markdown_flag) {
  const bool markdown = markdown_flag || markdown::is_markdown(file.name);
  if (!markdown) {
    // Markdown skips this search because an import is installed without a path: importing one file
    // twice gives two documents.
    if (const auto other = already_open(file)) {
      if (other->entity == document) {
        say((other->path ? other->path->string() : file.name) + " is open in this window", false);
      } else if (other->window) {
        // Focusing goes through the same queue as new windows, so it keeps its place among them. A
        // match without a window queues nothing, and the file is still not opened a second time.
        files.window_opens.push_back(WindowOpen{WindowOpen::Focus{other->entity, *other->window, file.invitation}});
      }
      return;
    }
  }
  // Opening leaves this process only when separate processes are in use and this window already
  // has content to protect.
  const bool leaves = separate && occupied();
  if (windows && (!window || !leaves)) {
    if (!window || occupied()) {
      // This test keeps a second request for a file that is still on its way from queueing another
      // window. Markdown is exempt, as each import makes its own document.
      if (!markdown && file.path && files.opening_in_window(*file.path)) return;
      files.window_opens.push_back(WindowOpen{WindowOpen::OpenFile{file, markdown_flag}});
      return;
    }
    (void)open(file, markdown);
    return;
  }
  // With neither further windows nor a separate process to use, the file opens in place of what
  // this window holds.
  if (!windows && !leaves) {
    (void)open(file, markdown);
    return;
  }
  // Another process.
  if (!file.path) {
    (void)open(file, markdown);
    return;
  }
  // The path is made absolute before it is checked, remembered and handed to the new process, so
  // all three steps use the same one. If that fails, the path is used as it was given.
  std::error_code error;
  fs::path absolute = fs::absolute(*file.path, error);
  if (error) absolute = *file.path;
  // Checking here lets this window report a missing file and drop it from the recent list, before
  // any process is started.
  if (!fs::is_regular_file(absolute, error)) {
    forget(files.recent, absolute);
    say("Open failed: " + absolute.string() + " is not there", true);
    return;
  }
  remember(files.recent, absolute);
  launch(processes::Launch{absolute});
}

// A scripted run records the request in `files.launched` and starts nothing, so a script can look
// at what would have been opened.
void Ctx::launch(const processes::Launch& what) {
  const std::string described = what.describe();
  if (files.scripted) {
    say("Would open " + described + " in a new window (a scripted run starts no process)", false);
    files.launched.push_back(what);
    return;
  }
  // A program set in `files` takes the place of the default one that `spawn` starts.
  const auto started =
      files.program ? processes::spawn_program(*files.program, what.document) : processes::spawn(what.document);
  if (!started) {
    say("Could not open " + described + " in a new window: " + started.error(), true);
    return;
  }
  say("Opening " + described + " in a new window", false);
}

// Returns true when a background open was started or a scripted open succeeded. A Markdown import
// returns false even when it worked, so false alone does not mean failure.
bool Ctx::open(const platform::Picked& file, bool markdown_flag) {
  if (markdown_flag || markdown::is_markdown(file.name)) {
    auto read = import_markdown(file);
    if (!read) {
      say(std::move(read.error()), true);
      return false;
    }
    // No path is passed, so the imported deck is not tied to the Markdown file. Installing comes
    // before the status call below, which needs the revision of the imported blocks.
    const auto warnings = install(std::move(read->loaded), std::nullopt);
    read->messages.insert(read->messages.end(), warnings.begin(), warnings.end());
    markdown::status(studio, editor.revision(), file.name, read->messages);
    return false;
  }
  if (!file.path) return false;
  const fs::path target = *file.path;
  const std::string name = target.string();
  // A prepared working copy is opened as itself, never as an imported copy.
  auto run = [target, access = file.invitation]() -> OpenResult {
    return access ? storage::native::open_invite(target, access) : storage::native::open(target);
  };
  // A scripted run loads on this thread, so the document is in place when `open` returns and the
  // next step can rely on it.
  if (files.scripted) return finish_open(target, name, run());
  // The job owns copies of the path and invitation, since `file` may be gone before it runs.
  // `open_baseline()` is taken now, at the start of the open, and travels with the job.
  PendingOpen pending{target, name, ecs::io_task_pool().spawn(std::move(run), waker), open_baseline()};
  jobs.open.reset();
  jobs.open.emplace(std::move(pending));
  return true;
}

// The test for `elsewhere` repeats the choice made in `open_here_or_elsewhere`; the two have to
// change together.
void Ctx::launch_open(const platform::Picked& file) {
  const bool elsewhere = (windows && (!window || occupied())) || (!windows && separate && occupied());
  if (elsewhere || already_open(file)) {
    open_here_or_elsewhere(file, false);
    return;
  }
  // With no job left pending, a false result drops the path from the recent list. This covers a
  // failed scripted open and also a Markdown import, which returns false by design.
  if (!open(file, false) && file.path && !jobs.open) forget(files.recent, *file.path);
}

// Shared by the interactive, scripted and new-window opens. On failure the current document stays
// untouched, and the recent entry goes only if the file itself is gone, so a file that exists but
// does not read stays listed.
bool Ctx::finish_open(const std::optional<fs::path>& target, const std::string& name, OpenResult result) {
  if (!result) {
    if (target && gone(*target)) forget(files.recent, *target);
    say("Open failed: " + name + ": " + result.error(), true);
    return false;
  }
  storage::Loaded& loaded = *result;
  // Copied out now because `loaded` is moved into `install` further down.
  const std::optional<fs::path> loaded_from =
      loaded.media.path ? std::optional<fs::path>(*loaded.media.path) : std::nullopt;
  const auto notice = storage::native::imported_copy(target, loaded_from);
  // When `kept` is empty, the document is installed without a path, nothing is added to the recent
  // list, and the status falls back to the name that was asked for.
  const std::optional<fs::path> kept = opened_file(loaded_from, target);
  std::string shown = name;
  if (kept) {
    shown = kept->string();
    remember(files.recent, *kept);
  }
  const auto warnings = install(std::move(loaded), kept);
  if (files.scripted && studio.media.path) {
    // Interactive runs read stored pictures in the background.
    const fs::path stored(*studio.media.path);
    // Pictures already in the assets are skipped, and one that cannot be read is passed over
    // without failing the open.
    for (const auto& id : storage::picture_ids(editor, studio)) {
      if (studio->assets.contains(id)) continue;
      if (auto bytes = storage::native::read_picture(stored, id)) studio->assets.insert_named(id, std::move(*bytes));
    }
  }
  // One status line is available, so warnings win over the imported-copy notice, and the plain
  // "Opened" text appears when there is neither.
  if (warnings.empty() && notice) {
    say(*notice, false);
  } else if (!warnings.empty()) {
    say(joined(warnings), true);
  } else {
    say("Opened " + shown, false);
  }
  return true;
}

// Replaces the content of this document and returns the warnings for the caller to show. Passing
// no path leaves it without a file of its own, as after an import.
std::vector<std::string> Ctx::install(storage::Loaded loaded, std::optional<fs::path> path) {
  auto warnings = std::move(loaded).install(editor, studio);
  studio->path = std::move(path);
  // Commands later in the same frame (an export, a save) see the slides of
  // the installed blocks, not the empty view of the fresh session.
  studio.rederive(editor);
  // `chrome` and `playback` are null for a document that is not active, so installing there leaves
  // the visible sheets and the preview alone.
  if (chrome) {
    chrome->welcome = false;
    chrome->set_project_settings(false, 0);
    chrome->set_export_sheet(false);
  }
  if (playback) playback->reset();
  studio->editor_focus = true;
  // A new document starts its autosave afresh.
  jobs.autosave = {};
  return warnings;
}

}  // namespace tessarine::document
