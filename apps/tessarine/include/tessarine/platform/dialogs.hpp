// File dialogs and the unsaved-changes question, never blocking a frame: the
// dialog runs as a zenity child on the I/O task pool and the asking system
// polls a small handle once per frame. Also the record of a chosen file
// (`Picked`), wherever it came from, and reading from and writing to it.
//
// zenity is given its texts as separate arguments only, never through a
// shell. Without zenity a dialog answers cancelled and the question
// reports gone (the in-window sheet then asks); both log why.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tessarine/sync/open/invite.hpp"

namespace tessarine::platform {

// The fourteen kinds of file dialog, each with its text id. A kind saves
// when its dialog chooses a destination rather than an existing file.
class Ask {
 public:
  enum Kind : std::uint8_t {
    Open,
    ImportMarkdown,
    Save,
    Export,
    Image,
    Video,
    Model,
    Media,
    ChartData,
    Attachment,
    ExportFolder,
    ExportPdf,
    ExportMovie,
    ExportCopy,
  };
  constexpr Ask(Kind kind) : kind_(kind) {}  // NOLINT: a kind is an Ask
  constexpr Kind kind() const { return kind_; }

  std::string_view id() const;
  bool saves() const;
  // The kind with exactly that id; none for any other text.
  static std::optional<Ask> from_id(std::string_view text);
  friend bool operator==(const Ask&, const Ask&) = default;

 private:
  Kind kind_;
};

struct AskRow {
  Ask ask;
  std::string_view id;
  bool saves;
  std::string_view title;
  std::string_view filter;  // empty: any file
  std::vector<std::string_view> extensions;
  bool offers_name;
  bool folder;  // chooses a folder
};
// The table row of a kind, and every row in kind order.
const AskRow& row(Ask ask);
std::span<const AskRow> asks();

// A chosen or delivered file.
struct Picked {
  std::string name;
  std::optional<std::filesystem::path> path;
  std::optional<std::vector<std::uint8_t>> bytes;
  // A prepared working copy of a shared document carries what its
  // preparation established; the opener checks the file against it.
  std::optional<sync::open::InviteAccess> invitation;

  // The path's file name (invalid UTF-8 replaced; empty when the path ends
  // in ".." or is the root), the path, nothing else.
  static Picked file(const std::filesystem::path& path);
  friend bool operator==(const Picked&, const Picked&) = default;
};

// The shared one-answer slot of an open dialog.
class Dialog {
 public:
  struct Slot;
  struct Poll {
    bool ready = false;
    std::optional<Picked> picked;  // ready without one: cancelled
  };
  explicit Dialog(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
  // Takes the answer out when there is one.
  Poll poll();
  // Stores an answer, replacing an older one still there.
  static void answer(Slot& slot, std::optional<Picked> picked);
  const std::shared_ptr<Slot>& slot() const { return slot_; }

 private:
  std::shared_ptr<Slot> slot_;
};

enum class SaveChoice : std::uint8_t { Save, DontSave, Cancel };

// The answer of an open unsaved-changes question.
class SavePrompt {
 public:
  struct Channel;
  enum class State : std::uint8_t { Waiting, Answered, Gone };
  struct Poll {
    State state = State::Waiting;
    std::optional<SaveChoice> choice;
  };
  explicit SavePrompt(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
  Poll poll();
  // The asking side: sends the one answer, or ends without one.
  static void send(Channel& channel, SaveChoice choice);
  static void close(Channel& channel);
  const std::shared_ptr<Channel>& channel() const { return channel_; }

 private:
  std::shared_ptr<Channel> channel_;
};

// "Do you want to save the changes made to “{}”?".
std::string save_question(std::string_view name);

}  // namespace tessarine::platform

namespace tessarine::platform::native {

// The zenity command line of a dialog (the program name first).
std::vector<std::string> dialog_command(Ask ask, std::string_view offered_name,
                                        const std::optional<std::filesystem::path>& start_folder);
// The zenity command line of the question, attached to the window when its
// native id is known.
std::vector<std::string> question_command(std::string_view name,
                                          std::optional<std::uint64_t> window);

// Opens the kind's dialog on the I/O task pool.
Dialog open_dialog(Ask ask, std::string_view offered_name,
                   const std::optional<std::filesystem::path>& start_folder);
// Asks whether to save, on the I/O task pool.
SavePrompt confirm_save(std::string_view name, std::optional<std::uint64_t> window);

// What a finished zenity child means.
struct ChildResult {
  int status = 0;      // exit status, 128 + signal when killed
  std::string output;  // standard output
};
// Runs argv (looked up on PATH, no shell) with its standard output read;
// the reason when it cannot start.
std::expected<ChildResult, std::string> run_child(std::span<const std::string> argv);
std::optional<Picked> picked_from(const ChildResult& result);
SaveChoice choice_from(const ChildResult& result);

// The delivered bytes, else the whole file ("{}: {}" on failure), else
// "no file".
std::expected<std::vector<std::uint8_t>, std::string> read_picked(const Picked& picked);
// Writes the bytes to the path, replacing the file; the path as text.
std::expected<std::string, std::string> deliver(const Picked& picked,
                                                std::span<const std::uint8_t> bytes);

}  // namespace tessarine::platform::native
