/*
 * Shows file choosers and the save question by running zenity as a child process, and carries the
 * answers back to code that polls for them. A table holds the id, title, filter and flags of each
 * request; dialog_command and question_command turn the request into an argument list. On an io
 * pool task, run_child blocks until the child ends, then picked_from or choice_from reads its exit
 * status and output. The task and the returned Dialog or SavePrompt share one mutex-guarded
 * object, so either side may go away first. read_picked and deliver do the file work for a chosen
 * path and block the calling thread.
 */
#include "tessarine/platform/dialogs.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include "common/launch.hpp"
#include "files/files.hpp"
#include "common/utf8.hpp"
#include "ecs/log.hpp"
#include "ecs/task.hpp"
#include "tessarine/document/storage.hpp"


namespace tessarine::platform {

namespace fs = std::filesystem;

namespace {

// row() picks an entry by position with ask.kind(), so the order here must follow the numeric
// order of the kinds. A row added in the middle or left out shifts the later ones and gives those
// requests a wrong title and filter.
const std::array<AskRow, 14>& table() {
  static const std::array<AskRow, 14> rows{{
      {Ask::Open,
       "open",
       false,
       "Open",
       "Tessarine and Markdown documents",
       {"tessarine", "json", "md", "markdown"},
       false,
       false},
      {Ask::ImportMarkdown,
       "import-markdown",
       false,
       "Import Markdown",
       "Markdown",
       {"md", "markdown"},
       false,
       false},
      {Ask::Save, "save", true, "Save As", "Tessarine document", {"tessarine"}, true, false},
      {Ask::Export, "export", true, "Export Markdown", "Markdown", {"md"}, true, false},
      {Ask::Image,
       "image",
       false,
       "Choose a Picture",
       "Pictures",
       {"png", "jpg", "jpeg", "svg", "hdr"},
       false,
       false},
      {Ask::Video,
       "video",
       false,
       "Choose a Video",
       "Videos",
       {"mp4", "mov", "m4v", "webm", "mkv"},
       false,
       false},
      {Ask::Model,
       "model",
       false,
       "Choose a 3D Object",
       "3D objects (glTF)",
       {"glb"},
       false,
       false},
      {Ask::Media,
       "media",
       false,
       "Choose a Picture or Video",
       "Pictures and videos",
       {"png", "jpg", "jpeg", "mp4", "mov", "m4v", "webm", "mkv"},
       false,
       false},
      {Ask::ChartData,
       "chart-data",
       false,
       "Import Chart Data",
       "Chart data",
       {"csv", "tsv", "json"},
       false,
       false},
      {Ask::Attachment, "attachment", false, "Attach a File", "", {}, false, false},
      {Ask::ExportFolder, "export-folder", true, "Export Images to a Folder", "", {}, false, true},
      {Ask::ExportPdf, "export-pdf", true, "Export PDF", "PDF", {"pdf"}, true, false},
      {Ask::ExportMovie,
       "export-movie",
       true,
       "Export Movie",
       "MPEG-4 movie",
       {"mp4"},
       true,
       false},
      {Ask::ExportCopy,
       "export-copy",
       true,
       "Export Tessarine Copy",
       "Tessarine document",
       {"tessarine"},
       true,
       false},
  }};
  return rows;
}

}  // namespace

const AskRow& row(Ask ask) { return table()[ask.kind()]; }
std::span<const AskRow> asks() { return table(); }
std::string_view Ask::id() const { return row(*this).id; }
bool Ask::saves() const { return row(*this).saves; }

// The match is exact and case-sensitive: "export-pdf" gives Ask::ExportPdf, while "Export-PDF" or
// an empty text gives none.
std::optional<Ask> Ask::from_id(std::string_view text) {
  for (const auto& r : table()) {
    if (r.id == text) return r.ask;
  }
  return std::nullopt;
}

// The contents stay unset, so read_picked goes to the disk for them when they are needed.
Picked Picked::file(const fs::path& path) {
  return Picked{document::storage::file_name(path), path, {}, {}};
}

// Shared by a Dialog and its background task. An answered slot with no pick means the dialog was
// cancelled, which is why the flag is kept apart from the optional.
struct Dialog::Slot {
  std::mutex mutex;
  bool answered = false;
  std::optional<Picked> picked;
};

// Hands out an answer once: the flag is cleared and the pick moved out under the lock, so the next
// poll reads as unanswered again. A dialog without a slot also reads as unanswered.
Dialog::Poll Dialog::poll() {
  if (!slot_) return {};
  std::lock_guard lock(slot_->mutex);
  if (!slot_->answered) return {};
  slot_->answered = false;
  return {true, std::exchange(slot_->picked, std::nullopt)};
}

void Dialog::answer(Slot& slot, std::optional<Picked> picked) {
  std::lock_guard lock(slot.mutex);
  slot.answered = true;
  slot.picked = std::move(picked);
}

// The value is the choice not yet collected, and closed says that no further choice will come.
// Both can be set at once, so poll has to look at the value first.
struct SavePrompt::Channel {
  std::mutex mutex;
  std::optional<SaveChoice> value;
  bool closed = false;
};

// Goes from Waiting to Answered for a single poll and then to Gone, because send sets closed along
// with the value. After close without a send, it goes straight from Waiting to Gone.
SavePrompt::Poll SavePrompt::poll() {
  if (!channel_) return {State::Gone, std::nullopt};
  std::lock_guard lock(channel_->mutex);
  if (channel_->value) return {State::Answered, std::exchange(channel_->value, std::nullopt)};
  return {channel_->closed ? State::Gone : State::Waiting, std::nullopt};
}

void SavePrompt::send(Channel& channel, SaveChoice choice) {
  std::lock_guard lock(channel.mutex);
  channel.value = choice;
  channel.closed = true;
}

void SavePrompt::close(Channel& channel) {
  std::lock_guard lock(channel.mutex);
  channel.closed = true;
}

std::string save_question(std::string_view name) {
  return "Do you want to save the changes made to “" + std::string(name) + "”?";
}

}  // namespace tessarine::platform

namespace tessarine::platform::native {

namespace fs = std::filesystem;

namespace {

// Both the label of the extra button and the text choice_from compares the output with. Using one
// constant keeps the two equal; if they differed, this button would read as Cancel.
constexpr std::string_view kDontSave = "Don’t Save";

// The error_code overload does not throw, so a folder that is missing or cannot be examined counts
// as no folder.
bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

// Builds the zenity call for one request. Ask::Save with the name "Plan.tessarine" and the
// existing folder /home/docs ends in --save, --confirm-overwrite and
// --filename=/home/docs/Plan.tessarine.
std::vector<std::string> dialog_command(Ask ask, std::string_view offered_name,
                                        const std::optional<fs::path>& start_folder) {
  const auto& r = row(ask);
  std::vector<std::string> argv{"zenity", "--file-selection", "--title=" + std::string(r.title)};
  // Requests with an empty filter text show all files. For Ask::ImportMarkdown the argument
  // becomes "--file-filter=Markdown | *.md *.markdown".
  if (!r.filter.empty()) {
    std::string patterns;
    for (const auto ext : r.extensions) {
      if (!patterns.empty()) patterns += ' ';
      patterns += "*." + std::string(ext);
    }
    argv.push_back("--file-filter=" + std::string(r.filter) + " | " + patterns);
  }
  // The folder flag is tested first because ExportFolder has the saves flag set too, and it has to
  // choose a directory rather than name a file.
  if (r.folder) {
    argv.emplace_back("--directory");
  } else if (r.saves) {
    argv.emplace_back("--save");
    argv.emplace_back("--confirm-overwrite");
  }
  // A remembered folder may have been deleted or unmounted since, in which case the dialog is
  // given no folder to start in.
  const bool start = start_folder && is_folder(*start_folder);
  if (r.offers_name && !offered_name.empty()) {
    const fs::path name{std::string(offered_name)};
    argv.push_back("--filename=" + (start ? (*start_folder / name).string() : name.string()));
  } else if (start) {
    // A trailing separator makes zenity open the folder itself.
    argv.push_back("--filename=" + (*start_folder / "").string());
  }
  return argv;
}

// The file name goes into the text, so markup is turned off; otherwise a name with "&" or "<"
// would be parsed as Pango markup. With a window id the question is attached to that window.
std::vector<std::string> question_command(std::string_view name,
                                          std::optional<std::uint64_t> window) {
  std::vector<std::string> argv{
      "zenity",
      "--question",
      "--title=Tessarine",
      "--no-markup",
      "--text=" + save_question(name) + "\n\nYour changes will be lost if you don’t save them.",
      "--ok-label=Save",
      "--cancel-label=Cancel",
      "--extra-button=" + std::string(kDontSave)};
  if (window) argv.push_back("--attach=" + std::to_string(*window));
  return argv;
}

// Runs the program to its end and collects what it writes. An error means that the pipe, the start
// or the wait failed; a program that ran and failed is a normal result with a nonzero status.
std::expected<ChildResult, std::string> run_child(std::span<const std::string> argv) {
  if (argv.empty()) return std::unexpected(std::string("no program"));
  int out[2];
  // Close-on-exec keeps both pipe ends out of other children started meanwhile. A stray copy of
  // the write end would hold back the end of file that the read loop waits for.
  if (::pipe2(out, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  common::SpawnOptions options;
  options.output_fd = out[1];
  // The parent's copy of the write end is closed right after the start, whether it worked or not.
  // While that copy is open, the read loop would not see end of file.
  const auto spawned = common::spawn(argv, options);
  ::close(out[1]);
  if (!spawned) {
    ::close(out[0]);
    return std::unexpected(spawned.error());
  }
  const pid_t pid = *spawned;
  ChildResult result;
  char buffer[4096];
  // The output is drained before waitpid: a child that fills the pipe blocks in its write and
  // would not exit if the parent were already waiting. A read error other than EINTR ends the loop
  // like end of file and keeps what was read.
  for (;;) {
    const auto n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(std::string(std::strerror(errno)));
  }
  // Follows the shell convention for signals, so a child killed by SIGTERM (15) gives 143 and
  // cannot be mistaken for success.
  result.status =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return result;
}

// A nonzero status, as zenity gives on Cancel, and an empty path both mean that nothing was
// picked.
std::optional<Picked> picked_from(const ChildResult& result) {
  if (result.status != 0) return std::nullopt;
  std::string path = result.output;
  // One newline is removed, the one zenity adds, so a file name that itself ends in a newline
  // keeps its own. "/tmp/a.md\n" becomes "/tmp/a.md".
  if (path.ends_with('\n')) path.pop_back();
  if (path.empty()) return std::nullopt;
  return Picked::file(fs::path(path));
}

// Zenity exits with 1 both for Cancel and for the extra button, and only the latter prints its
// label. Everything not recognised, such as a timeout or a signal, falls to Cancel, the choice
// that neither saves nor discards.
SaveChoice choice_from(const ChildResult& result) {
  if (result.status == 0) return SaveChoice::Save;
  std::string_view output = result.output;
  if (output.ends_with('\n')) output.remove_suffix(1);
  if (result.status == 1 && output == kDontSave) return SaveChoice::DontSave;
  return SaveChoice::Cancel;
}

// Returns at once with a Dialog to poll. The arguments are built before the task starts, so the
// task holds its own strings and does not depend on offered_name or start_folder outliving this
// call.
Dialog open_dialog(Ask ask, std::string_view offered_name,
                   const std::optional<fs::path>& start_folder) {
  auto slot = std::make_shared<Dialog::Slot>();
  auto argv = dialog_command(ask, offered_name, start_folder);
  ecs::io_task_pool()
      .spawn([slot, argv = std::move(argv)] {
        auto result = run_child(argv);
        if (!result) {
          ecs::log::warn("file dialog could not be shown (zenity: " + result.error() +
                         "); answered as cancelled");
          Dialog::answer(*slot, std::nullopt);
          return 0;
        }
        Dialog::answer(*slot, picked_from(*result));
        return 0;
      })
      .detach();
  return Dialog(std::move(slot));
}

// Works like open_dialog, except that a question which could not be shown closes the channel
// without a choice. The caller then sees Gone and can tell this from a user who pressed Cancel.
SavePrompt confirm_save(std::string_view name, std::optional<std::uint64_t> window) {
  auto channel = std::make_shared<SavePrompt::Channel>();
  auto argv = question_command(name, window);
  ecs::io_task_pool()
      .spawn([channel, argv = std::move(argv)] {
        auto result = run_child(argv);
        if (!result) {
          ecs::log::warn("the save question could not be shown (zenity: " + result.error() + ")");
          SavePrompt::close(*channel);
          return 0;
        }
        SavePrompt::send(*channel, choice_from(*result));
        return 0;
      })
      .detach();
  return SavePrompt(std::move(channel));
}

// Contents already in memory win over the path, so the disk is not touched for them. A pick with
// neither is an error.
std::expected<std::vector<std::uint8_t>, std::string> read_picked(const Picked& picked) {
  if (picked.bytes) return *picked.bytes;
  if (!picked.path) return std::unexpected(std::string("no file"));
  // A path on Linux may hold bytes that are not UTF-8. The cleaned text is for messages; the file
  // is opened by its original bytes.
  const auto shown = common::to_valid_utf8(picked.path->string());
  const int fd = ::open(picked.path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::unexpected(shown + ": " +
                           std::error_code(errno, std::generic_category()).message());
  std::vector<std::uint8_t> out;
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is kept before close, which may overwrite it.
      const int code = errno;
      ::close(fd);
      return std::unexpected(shown + ": " +
                             std::error_code(code, std::generic_category()).message());
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return out;
}

// Gives back the path as written, with its original bytes; only the error text is cleaned to valid
// UTF-8.
std::expected<std::string, std::string> deliver(const Picked& picked,
                                                std::span<const std::uint8_t> bytes) {
  if (!picked.path) return std::unexpected(std::string("no file"));
  // A failed write (a full disk) must not cost the file it would replace.
  if (auto written = files::write_atomically(*picked.path, bytes); !written)
    return std::unexpected(common::to_valid_utf8(written.error().path.string()) + ": " +
                           written.error().code.message());
  return picked.path->string();
}

}  // namespace tessarine::platform::native
