#include "window/clipboard.hpp"

#include <SDL2/SDL.h>

#include <vector>

namespace window {

struct ClipboardRead::State {
  std::optional<std::expected<ClipboardContent, std::string>> result;
};

std::optional<std::expected<ClipboardContent, std::string>> ClipboardRead::poll() const {
  if (!state_) return std::expected<ClipboardContent, std::string>(std::unexpected("no clipboard read"));
  return state_->result;
}

struct Clipboard::Impl {
  std::optional<ClipboardContent> written;  // the last write, with its HTML
  std::vector<std::shared_ptr<ClipboardRead::State>> pending;
};

Clipboard::Clipboard() : impl_(std::make_shared<Impl>()) {}

std::expected<void, std::string> Clipboard::write(std::string text, std::optional<std::string> html) {
  if (SDL_SetClipboardText(text.c_str()) != 0) return std::unexpected(std::string("clipboard: ") + SDL_GetError());
  impl_->written = ClipboardContent{std::move(text), std::move(html)};
  return {};
}

ClipboardRead Clipboard::read() {
  auto s = std::make_shared<ClipboardRead::State>();
  impl_->pending.push_back(s);
  return ClipboardRead(std::move(s));
}

void Clipboard::serve() {
  if (impl_->pending.empty()) return;
  std::expected<ClipboardContent, std::string> result = ClipboardContent{};
  if (char* raw = SDL_GetClipboardText()) {
    ClipboardContent c{raw, std::nullopt};
    SDL_free(raw);
    if (impl_->written && impl_->written->text == c.text) c.html = impl_->written->html;
    result = std::move(c);
  } else {
    result = std::unexpected(std::string("clipboard: ") + SDL_GetError());
  }
  for (auto& s : impl_->pending) s->result = result;
  impl_->pending.clear();
}

void serve_clipboard(ecs::World& world) {
  if (auto* c = world.get_resource<Clipboard>()) c->serve();
}

}  // namespace window
