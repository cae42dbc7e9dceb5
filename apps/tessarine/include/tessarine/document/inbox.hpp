// The open-document inbox: what reaches the application outside its event
// loop (documents and `tessarine://` links handed over by a second process,
// a terminate request, a reopen) waits here until `queue_open` carries it
// into the world at the start of a frame, and the world's answer to a
// terminate request goes back through here. The deliver functions may run
// on any thread; each list and the waker has a lock of its own, held only
// for the append, the drain or the call.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ecs/ecs.hpp"

namespace tessarine::document::inbox {

// At most this many links wait at once, each at most this many bytes.
inline constexpr std::size_t kMaxLinks = 4;
inline constexpr std::size_t kMaxLinkBytes = 8192;

// Stores a waker on the event loop's proxy (when there is one) and adds
// `queue_open` to PreUpdate.
void install(ecs::App& app);

// Paths join the waiting ones in order; accepted links join until four wait,
// the rest are dropped. Wakes the loop.
void deliver(std::vector<std::filesystem::path> paths, const std::vector<std::string>& links);
// True when the terminate request must wait for a review (something needs
// saving, or the run is scripted): the quit is queued.
bool deliver_quit(bool scripted);
// True when a document window is open (nothing to do); otherwise a reopen
// is queued and false returned.
bool deliver_reopen();
// Hands the review's answer to the waiting terminate request.
bool answer_quit(bool yes);
// The terminate request still waits for its answer to be delivered.
bool system_waits_for_answer();
// Whether a quit now needs a review; written every frame by the file commands.
void needs_review(bool value);
void wake();
// A sign-in callback ("tessarine://auth/…") or a presentation link, at most
// 8192 bytes.
bool accepted(std::string_view link);

// PreUpdate: paths to `Files::queue_open`, links to `OpenLink` or
// `AuthCallback`, a reopen to `NewDocument` when no document window exists,
// a quit to `Files::quit_for_the_system`.
void queue_open(ecs::World& world);

// The waiting links and paths, copied (tests).
std::vector<std::string> waiting_links();
std::vector<std::filesystem::path> waiting_paths();
// Empties the inbox and forgets the waker (tests run several worlds).
void reset_for_tests();

}  // namespace tessarine::document::inbox
