// The shared file-request resource: scripted answers to file dialogs, files
// delivered for opening, documents waiting for windows of their own, the
// recent documents, the launches a scripted run recorded and the running quit
// review, with the run's flags. Recent documents live here until the
// preferences file keeps them.
#pragma once

#include <deque>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ecs/task.hpp"
#include "ecs/world.hpp"
#include "tessarine/document/processes.hpp"
#include "tessarine/document/review.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/platform/dialogs.hpp"

namespace tessarine::document {

// A document to appear in a window of its own.
struct WindowOpen {
  // The built-in new deck.
  struct NewDeck {};
  // A document that is already open: its window comes to the front.
  struct Focus {
    ecs::Entity document;
    ecs::Entity window;
    // A prepared working copy that is already open resumes its access.
    std::optional<sync::open::InviteAccess> invitation = std::nullopt;
  };
  // A picked or delivered file, opened as a document or imported as Markdown.
  struct OpenFile {
    platform::Picked picked;
    bool markdown = false;
  };
  std::variant<NewDeck, Focus, OpenFile> what;
};

using WindowLoad = std::expected<storage::Loaded, std::string>;

// A document file being read for a new window in the background.
struct LoadingWindow {
  platform::Picked picked;
  ecs::Task<WindowLoad> job;
};

// An entry of the queue of new windows, completed strictly in order.
struct QueuedOpen {
  std::variant<WindowOpen, LoadingWindow> entry;
  // The file of a loading entry or of a waiting document open; none for a
  // new deck, a focus or a Markdown import.
  const platform::Picked* picked() const;
};

struct Files {
  // Used in order of arrival, the first entry of a kind per dialog; no path
  // answers Cancel.
  std::vector<std::pair<platform::Ask, std::optional<std::filesystem::path>>> answers;
  std::deque<platform::Picked> incoming;
  std::vector<std::filesystem::path> recent;
  // Automated runs open no dialog and start no process; background jobs run
  // at once.
  bool scripted = false;
  bool autosave_in_scripted_runs = false;
  bool exit_after_answer = false;
  // Taken by `open_windows` every frame.
  std::vector<WindowOpen> window_opens;
  std::deque<QueuedOpen> queued;
  // What a scripted run would have started in another process.
  std::vector<processes::Launch> launched;
  // The program started for a document in a process of its own; none: this
  // program's own executable.
  std::optional<std::filesystem::path> program;
  // The running quit or tab-close review, and a quit waiting to start or
  // join it, taken by the file commands.
  QuitReview quit_review;
  std::optional<QuitAsk> quit_for_the_system;

  // `scripted` as given; scripted runs autosave only when `autosave_env`
  // (TESSARINE_AUTOSAVE) is exactly "1".
  static Files make(bool scripted, std::optional<std::string_view> autosave_env);

  void queue_open(platform::Picked picked);
  // Appends the answer, its path made absolute against the current folder.
  void answer(platform::Ask ask, std::optional<std::filesystem::path> path);
  // Removes and answers the first entry of that kind: its path, or none for
  // Cancel; nothing when no entry is there.
  std::optional<std::optional<std::filesystem::path>> take_answer(platform::Ask ask);
  // "{id} → {path}" or "{id} → cancel" per waiting answer.
  std::vector<std::string> describe_answers() const;
  // Whether a document file with the canonical form of `path` is waiting
  // for a window of its own.
  bool opening_in_window(const std::filesystem::path& path) const;
};

}  // namespace tessarine::document
