// The status bar: the 24-px strip at the bottom of a document window with
// the vim mode, the caret and slide positions, the status message (with an
// alert icon for errors), the issues button, the build count and the save
// state. Built once; the chrome update writes its texts, colours and
// visibility, and the panel layout shows or hides the whole bar.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "ecs/ecs.hpp"

namespace tsr_document_session {
struct SessionState;
}

namespace tessarine::layout::status {

// Whether the bar shows though the user hid it. A hidden bar would hide
// what the user most needs to read: an error stands on it until the user
// next presses a key or a button (the press that caused the error does not
// count); the current slide's issues keep it up so that their count and
// list stay in reach; and an export shows its progress and Cancel button
// while it runs, and its outcome for as long as that stands.
class Alert {
 public:
  static constexpr const char* ecs_type_name = "tessarine::layout::status::Alert";

  struct Frame {
    std::size_t issues = 0;  // of the current slide
    bool exporting = false;  // an export runs, or its outcome is the status
    bool user_acted = false; // a key or button was pressed this frame
  };
  // Once per frame, with the front document's session (none without one).
  bool raises(const tsr_document_session::SessionState* session, const Frame& frame);

 private:
  struct Shown {
    std::string text;
    std::optional<std::chrono::steady_clock::time_point> at;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  std::optional<Shown> error_;
  bool seen_ = false;
};

// The alert of the front document this frame, kept in the world's `Alert`.
bool raised(ecs::World& world);

// Returns the bar's entity.
ecs::Entity spawn_status_bar(ecs::World& world, ecs::Entity parent);

}  // namespace tessarine::layout::status
