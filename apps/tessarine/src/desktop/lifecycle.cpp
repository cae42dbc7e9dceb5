/*
 * Decides whether a quit request ends the run at once or waits for an answer. Window quit messages
 * and terminate() both lead to should_terminate, which may leave the request waiting for a review.
 * answer_terminate records the outcome, and post carries it out at the end of a later frame. The
 * state is a set of process-wide atomics, so these calls need no access to the world.
 */
#include "tessarine/desktop/lifecycle.hpp"

#include <atomic>

#include "tessarine/updater.hpp"
#include "tessarine/document/inbox.hpp"

namespace tessarine::desktop::lifecycle {

namespace {

struct Values {
  std::atomic<std::uint8_t> waiting{0};
  std::atomic<std::uint8_t> automated{0};
  // 0 none, 1 do not terminate, 2 terminate.
  std::atomic<std::uint8_t> answer{0};
  std::atomic<std::uint8_t> terminate_requested{0};
  std::atomic<std::uint8_t> answer_scheduled{0};
};

Values& values() {
  static Values v;
  return v;
}

constexpr auto kRelaxed = std::memory_order_relaxed;

// What the window system does with a reply: now ends the run, the others
// leave it to the review.
void carry_out(ecs::World& world, TerminateReply reply) {
  if (reply == TerminateReply::Now) world.write_message(ecs::AppExit::success());
}

}  // namespace

void install(ecs::App& app, bool automated) {
  values().automated.store(automated ? 1 : 0, kRelaxed);
  app.add_systems(ecs::PreUpdate, ecs::system("tessarine::desktop::lifecycle::take_quit_events", &take_quit_events)
                                      .before("tessarine::document::inbox::queue_open"));
  app.add_systems(ecs::Last, ecs::system("tessarine::desktop::lifecycle::post", &post));
}

// While a review is waiting, further requests are cancelled. Otherwise deliver_quit decides: true
// starts the wait, and false closes the updater's windows and lets the run end.
TerminateReply should_terminate() {
  Values& v = values();
  if (v.waiting.load(kRelaxed) != 0) return TerminateReply::Cancel;
  if (document::inbox::deliver_quit(v.automated.load(kRelaxed) != 0)) {
    v.waiting.store(1, kRelaxed);
    return TerminateReply::Later;
  }
  updater::dismiss_windows();
  return TerminateReply::Now;
}

void answer_terminate(bool yes) {
  Values& v = values();
  // The exchange ends the wait and tests it in one step, so an answer nobody waits for, or a
  // second one, is ignored.
  if (v.waiting.exchange(0, kRelaxed) == 0) return;
  v.answer.store(yes ? 2 : 1, kRelaxed);
}

bool answer_pending() {
  return values().answer.load(kRelaxed) != 0 || values().answer_scheduled.load(kRelaxed) != 0;
}

void take_quit_events(ecs::World& world, ecs::Local<ecs::MessageCursor<window::QuitRequested>> cursor) {
  auto* queue = world.messages<window::QuitRequested>();
  if (!queue) return;
  std::size_t count = 0;
  cursor->read(*queue, [&](const window::QuitRequested&) { ++count; });
  // With two quit messages in one frame, the first may start a review; the second then gets Cancel
  // and changes nothing.
  for (std::size_t i = 0; i < count; ++i) carry_out(world, should_terminate());
}

void post(ecs::World& world) {
  Values& v = values();
  // A reply scheduled by the last frame is delivered now, after that frame
  // ended.
  if (v.answer_scheduled.exchange(0, kRelaxed) == 2) {
    updater::dismiss_windows();
    world.write_message(ecs::AppExit::success());
  }
  const std::uint8_t answer = v.answer.exchange(0, kRelaxed);
  const bool terminate = v.terminate_requested.exchange(0, kRelaxed) != 0;
  if (answer != 0) {
    v.answer_scheduled.store(answer, kRelaxed);
    // Without another frame the scheduled reply would wait for the next event.
    if (world.messages<ecs::RequestRedraw>()) world.write_message(ecs::RequestRedraw{});
  }
  if (terminate) carry_out(world, should_terminate());
}

void reopen() { (void)document::inbox::deliver_reopen(); }

// Sets a flag only; the next post asks should_terminate, where the world is at hand to write the
// exit message.
void terminate() { values().terminate_requested.store(1, kRelaxed); }

void reset_for_tests() {
  Values& v = values();
  v.waiting.store(0);
  v.automated.store(0);
  v.answer.store(0);
  v.terminate_requested.store(0);
  v.answer_scheduled.store(0);
}

}  // namespace tessarine::desktop::lifecycle
