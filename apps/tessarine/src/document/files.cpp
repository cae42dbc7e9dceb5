/*
 * Holds the queues behind opening files and scripted dialogs. Answers are stored ahead of time and
 * taken when a dialog of their kind would open, while opening_in_window searches both window
 * queues for a path already on its way.
 */
#include "tessarine/document/files.hpp"

#include <system_error>

#include "tessarine/document/names.hpp"

namespace tessarine::document {

Files Files::make(bool scripted, std::optional<std::string_view> autosave_env) {
  Files files;
  files.scripted = scripted;
  // Takes effect only in a scripted run and for exactly "1"; a value such as "true" leaves it off.
  files.autosave_in_scripted_runs = scripted && autosave_env && *autosave_env == "1";
  return files;
}

void Files::queue_open(platform::Picked picked) { incoming.push_back(std::move(picked)); }

void Files::answer(platform::Ask ask, std::optional<std::filesystem::path> path) {
  if (path) {
    // Made absolute now, so a later change of working directory can't redirect the answer. If that
    // fails, the path is kept as given.
    std::error_code error;
    auto absolute = std::filesystem::absolute(*path, error);
    if (!error) path = std::move(absolute);
  }
  answers.emplace_back(ask, std::move(path));
}

// The oldest answer of the kind is taken, and other kinds keep their places.
std::optional<std::optional<std::filesystem::path>> Files::take_answer(platform::Ask ask) {
  for (auto it = answers.begin(); it != answers.end(); ++it) {
    if (it->first != ask) continue;
    auto path = std::move(it->second);
    answers.erase(it);
    return path;
  }
  return std::nullopt;
}

std::vector<std::string> Files::describe_answers() const {
  std::vector<std::string> out;
  for (const auto& [ask, path] : answers)
    out.push_back(std::string(ask.id()) + " → " + (path ? path->string() : std::string("cancel")));
  return out;
}

// Null for a new deck or a Markdown import.
const platform::Picked* QueuedOpen::picked() const {
  if (const auto* loading = std::get_if<LoadingWindow>(&entry)) return &loading->picked;
  const auto& waiting = std::get<WindowOpen>(entry);
  if (const auto* file = std::get_if<WindowOpen::OpenFile>(&waiting.what); file && !file->markdown)
    return &file->picked;
  return nullptr;
}

bool Files::opening_in_window(const std::filesystem::path& path) const {
  const std::filesystem::path target = document::canonical(path);
  // Picks without a path never match.
  const auto same = [&](const platform::Picked* picked) {
    return picked && picked->path && same_path(document::canonical(*picked->path), target);
  };
  for (const auto& open : queued)
    if (same(open.picked())) return true;
  for (const auto& open : window_opens)
    if (const auto* file = std::get_if<WindowOpen::OpenFile>(&open.what); file && same(&file->picked)) return true;
  return false;
}

}  // namespace tessarine::document
