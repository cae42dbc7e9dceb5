// The application's side of a quit asked from outside: the window system's
// quit event (SIGTERM or SIGINT on X11) asks `should_terminate`, which ends
// an interactive run with nothing to save at once and otherwise answers
// "later": the world reviews its documents, and the review's answer is
// delivered by `post` in a later frame, never from inside the frame that
// gave it. A second quit while a review runs is cancelled. Automated runs
// always review, so that scripts see the same path every time.
//
// The values are process-wide atomic bytes; the quit events are taken at the
// start of a frame and `post` runs at its end, so the frame boundaries order
// every access.
#pragma once

#include <cstdint>

#include "ecs/ecs.hpp"
#include "window/system_events.hpp"

namespace tessarine::desktop::lifecycle {

// The reply to a terminate request.
enum class TerminateReply : std::uint8_t { Cancel = 0, Now = 1, Later = 2 };

// Adds `take_quit_events` (PreUpdate, before the open-document inbox) and
// `post` (Last), and records whether the run is automated.
void install(ecs::App& app, bool automated);

// The window system asks to terminate.
TerminateReply should_terminate();

// The world's final answer to the waiting request; a second call, or one
// without a waiting request, changes nothing.
void answer_terminate(bool yes);
// An answer was given and not yet delivered.
bool answer_pending();

// PreUpdate: every quit event of the frame goes to `should_terminate`; a
// reply of now writes the application-exit message.
void take_quit_events(ecs::World& world, ecs::Local<ecs::MessageCursor<window::QuitRequested>> cursor);
// Last: delivers a given answer (yes ends the run) and a quit asked by a
// script.
void post(ecs::World& world);

// What a script can ask: a reopen from the desktop (no window open gives a
// new document) and a terminate request that takes the normal path.
void reopen();
void terminate();

// Back to the start values (tests run several worlds in one process).
void reset_for_tests();

}  // namespace tessarine::desktop::lifecycle
