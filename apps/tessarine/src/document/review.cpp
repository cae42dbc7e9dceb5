/*
 * Walks the unsaved documents one at a time before a quit or a window close, and works out how
 * that ends. start_review fills the shared QuitReview with an ordered list, review_step puts the
 * front document through its quit request, and done or keep_open take documents off the list. Once
 * the list is empty or the review was abandoned, end_review resets the state and returns the
 * outcome.
 */
#include "tessarine/document/review.hpp"

#include <algorithm>
#include <limits>
#include <tuple>

#include "tessarine/document/controller.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"

namespace tessarine::document {

std::optional<ecs::Entity> QuitReview::front() const {
  if (!active || documents.empty()) return std::nullopt;
  return documents.front();
}

// active stays set, so that end_review still sees the review and can report it as cancelled.
void QuitReview::abandon() {
  if (!active) return;
  cancelled = true;
  documents.clear();
  current.reset();
}

void QuitReview::done(ecs::Entity document) {
  std::erase(documents, document);
  if (current == document) current.reset();
}

// Drops documents that were closed by other means; otherwise the review would wait forever on one
// that is gone.
void QuitReview::keep_open(std::span<const ecs::Entity> open) {
  std::erase_if(documents, [&](ecs::Entity e) { return std::ranges::find(open, e) == open.end(); });
  if (current && std::ranges::find(open, *current) == open.end()) current.reset();
}

std::vector<ecs::Entity> review_order(std::span<const ReviewEntry> entries,
                                      const std::optional<std::vector<ecs::Entity>>& windows) {
  std::vector<const ReviewEntry*> kept;
  for (const ReviewEntry& e : entries) {
    if (!e.needs_saving) continue;
    // Without a window list every unsaved document takes part. With one, an entry that has no
    // window is left out.
    if (windows && (!e.window || std::ranges::find(*windows, *e.window) == windows->end()))
      continue;
    kept.push_back(&e);
  }
  static constexpr std::size_t kLast = std::numeric_limits<std::size_t>::max();
  // false sorts before true, so the active document leads, then ascending position, then those
  // without one. Active at 2, others at 0 and none gives: active, 0, none. Ties keep their input
  // order.
  std::ranges::stable_sort(kept, {}, [](const ReviewEntry* e) {
    return std::make_tuple(!e->active, e->position.value_or(kLast));
  });
  std::vector<ecs::Entity> out;
  out.reserve(kept.size());
  for (const ReviewEntry* e : kept) out.push_back(e->document);
  return out;
}

ReviewJoin start_review(QuitReview& review, std::optional<QuitAsk> quit,
                        const std::optional<std::vector<ecs::Entity>>& group,
                        std::span<const ReviewEntry> entries) {
  ReviewJoin join;
  const auto start = [&](std::optional<std::vector<ecs::Entity>> windows, bool for_system) {
    review = QuitReview{};
    // Has to come before windows is moved into the review on the next line.
    review.documents = review_order(entries, windows);
    review.windows = std::move(windows);
    review.active = true;
    review.for_system = for_system;
  };
  if (!quit) {
    // A tab close during a running review is dropped.
    if (group && !review.active) start(*group, false);
    return join;
  }
  if (!review.active) {
    start(std::nullopt, *quit == QuitAsk::System);
    return join;
  }
  if (*quit != QuitAsk::System) return join;
  // A review limited to some windows cannot answer for the whole program, so the system's request
  // is refused. One that covers all documents takes the request over and answers it at its end.
  if (review.windows) {
    join.refuse_system = true;
  } else {
    review.for_system = true;
  }
  return join;
}

void review_step(Ctx& ctx) {
  QuitReview& review = ctx.files.quit_review;
  // front() is nullopt when no review is active, so this also returns then. An open dialog
  // postpones the step to a later call.
  if (review.current || review.front() != ctx.document || ctx.jobs.dialog) return;
  // Marks the document as being asked, so further calls do not raise the request again until
  // current is reset.
  review.current = ctx.document;
  ctx.jobs.open.reset();
  ctx.window_files.pending_file.reset();
  // A running save carries the quit as its follow-up, an unsaved document gets it as a pending
  // request, and a clean one quits at once.
  if (ctx.jobs.save) {
    ctx.jobs.save->follow_up = Request{FileRequest::Quit, 0};
  } else if (ctx.studio.dirty(ctx.editor.revision())) {
    ctx.window_files.pending_request = Request{FileRequest::Quit, 0};
  } else {
    ctx.perform(FileRequest::Quit);
  }
}

std::optional<ReviewEnd> end_review(QuitReview& review, bool scripted) {
  if (!review.active || (!review.cancelled && !review.documents.empty())) return std::nullopt;
  // Takes the result and clears the shared state together, so the outcome is reported once and a
  // new review can start.
  const QuitReview ended = std::exchange(review, QuitReview{});
  ReviewEnd end;
  if (ended.windows) {
    if (!ended.cancelled) end.close = *ended.windows;
    return end;
  }
  if (!ended.for_system) {
    end.exit = !ended.cancelled;
    return end;
  }
  if (ended.cancelled) {
    end.answer_system = false;
    return end;
  }
  // A scripted run refuses the terminate request and ends through its own
  // exit once the answer has been delivered, so it can report first.
  end.answer_system = !scripted;
  end.exit_after_answer = scripted;
  return end;
}

}  // namespace tessarine::document
