// The shared file-request resource: scripted answers to file dialogs, files
// delivered for opening and the recent documents, with the run's flags.
// Recent documents live here until the preferences file keeps them.
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessarine/document/review.hpp"
#include "tessarine/platform/dialogs.hpp"

namespace tessarine::document {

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
  // The running quit or tab-close review, and a quit waiting to start or
  // join it.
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
};

}  // namespace tessarine::document
