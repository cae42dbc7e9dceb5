// The quit and tab-close review: before the application quits, or before
// the windows of a tab group close together, every document that needs
// saving is visited in turn, front first, and asked the unsaved-changes
// question. The file commands start, step and end it; the window lifecycle
// brings the window of its front document forward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ecs/world.hpp"

namespace tessarine::document {

struct Ctx;

// Who asked to quit.
enum class QuitAsk : std::uint8_t { Command, System };

struct QuitReview {
  // Still to visit, front first.
  std::vector<ecs::Entity> documents;
  // The tab group's windows, in the group's order; none for a quit.
  std::optional<std::vector<ecs::Entity>> windows;
  // The document whose question is being asked.
  std::optional<ecs::Entity> current;
  bool active = false;
  // The system waits for a terminate answer at the end.
  bool for_system = false;
  bool cancelled = false;

  // The first document still to visit while the review runs.
  std::optional<ecs::Entity> front() const;
  // Nothing more is asked: the user cancelled, or a save the quit waited
  // for did not happen. Nothing when no review runs.
  void abandon();
  // The document's quit was carried out: the review moves on.
  void done(ecs::Entity document);
  // Forgets documents that are no longer open.
  void keep_open(std::span<const ecs::Entity> open);
};

// One open document as the review order sees it.
struct ReviewEntry {
  ecs::Entity document;
  // Unsaved changes or a save under way.
  bool needs_saving = false;
  bool active = false;
  std::optional<ecs::Entity> window;
  // Place of the window in the activation order; none counts as last.
  std::optional<std::size_t> position;
};

// The documents that need saving, the active one first and the others in
// activation order; for a tab group only those shown in its windows.
std::vector<ecs::Entity> review_order(std::span<const ReviewEntry> entries,
                                      const std::optional<std::vector<ecs::Entity>>& windows);

// What starting or joining a review tells the system that asked to quit.
struct ReviewJoin {
  // Answer the system's terminate request with no at once.
  bool refuse_system = false;
};

// Starts, joins or refuses a review, once per frame: `quit` is the quit
// taken for this frame, `group` a tab group found for a tab close.
ReviewJoin start_review(QuitReview& review, std::optional<QuitAsk> quit,
                        const std::optional<std::vector<ecs::Entity>>& group,
                        std::span<const ReviewEntry> entries);

// The active document's turn: it is asked (or quits at once) when it is the
// review's front and has no file dialog under way.
void review_step(Ctx& ctx);

// What a finished review leaves to do.
struct ReviewEnd {
  // Write the application-exit message.
  bool exit = false;
  // Windows to close, in order.
  std::vector<ecs::Entity> close;
  // The answer to the system's terminate request, when it waits for one.
  std::optional<bool> answer_system;
  // Exit once the system no longer waits for the answer.
  bool exit_after_answer = false;
};

// Ends a review that was cancelled or has visited every document: the
// record is reset and what is left to do is returned. None while it runs.
std::optional<ReviewEnd> end_review(QuitReview& review, bool scripted);

}  // namespace tessarine::document
