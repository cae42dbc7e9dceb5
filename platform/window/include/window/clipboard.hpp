// The system clipboard (X11 CLIPBOARD through SDL2), a main-thread resource
// the SDL window plugin provides. Writes take effect at once; a read is a
// handle that stays pending until the next frame's `serve_clipboard` has
// asked the window system, and is polled per frame.
//
// SDL2 carries text only: HTML written here is kept in-process with the
// text it was written with, and a read returns it only while the clipboard
// text still equals that text. Other programs' HTML is not seen.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "ecs/ecs.hpp"

namespace window {

struct ClipboardContent {
  std::string text;
  std::optional<std::string> html;
  friend bool operator==(const ClipboardContent&, const ClipboardContent&) = default;
};

class ClipboardRead {
 public:
  struct State;
  ClipboardRead() = default;
  explicit ClipboardRead(std::shared_ptr<State> s) : state_(std::move(s)) {}
  // None while pending; then the content or why there is none.
  std::optional<std::expected<ClipboardContent, std::string>> poll() const;
  bool pending() const { return !poll().has_value(); }

 private:
  std::shared_ptr<State> state_;
};

class Clipboard {
 public:
  static constexpr const char* ecs_type_name = "window::Clipboard";
  Clipboard();
  std::expected<void, std::string> write(std::string text, std::optional<std::string> html = std::nullopt);
  ClipboardRead read();
  // Answers the pending reads (SDL's video thread: the main thread).
  void serve();

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The system that serves reads each frame (First, with SdlWindowPlugin).
void serve_clipboard(ecs::World& world);

}  // namespace window
