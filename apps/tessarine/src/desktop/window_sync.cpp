/*
 * Carries state between the native window and the app's resources: the fullscreen flag goes into
 * the layout, a pending attention request becomes a window flash, and the title and document state
 * become one line of text. The entry points don't depend on each other. Each works from the ECS
 * world and returns early when the window or resource it needs is absent.
 */
#include "tessarine/desktop/window_sync.hpp"

#include <cstdio>

#include "tessarine/document/windows.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/windows.hpp"
#include "tessarine/windows/run_status.hpp"
#include "window/requests.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"

namespace tessarine::desktop::window_sync {

void sync(ecs::World& world) {
  const auto primary = windows::primary_window(world);
  if (!primary) return;
  const auto fullscreen = window::native_fullscreen(world, *primary);
  if (!fullscreen) return;
  const auto* chrome = world.get_resource<layout::Chrome>();
  // Compared through the read-only resource first, so mutable access is taken only when the value
  // really changes.
  if (!chrome || chrome->full_screen == *fullscreen) return;
  if (auto c = world.resource_mut<layout::Chrome>()) (*c).get().full_screen = *fullscreen;
}

void request_attention(ecs::World& world) {
  const auto* attention = world.get_resource<windows::run_status::Attention>();
  if (!attention || !attention->request) return;
  std::optional<std::uint32_t> number;
  if (!attention->entries.empty()) number = attention->entries.back().window_number;
  // Cleared before the windows are searched, so the request is used up even when no flash follows.
  if (auto a = world.resource_mut<windows::run_status::Attention>()) (*a).get().request = false;
  bool active = false;
  std::optional<ecs::Entity> target;
  for (const auto& [w, desc] : world.query<ecs::Entity, const window::Window>()) {
    // Focus on any window suppresses the flash, not just focus on the target.
    active = active || desc.focused;
    const auto* shown = world.get<windows::DocumentWindow>(w);
    if (shown && number && shown->number == *number) target = w;
  }
  if (active || !target) return;
  world.write_message(window::WindowRequest{window::WindowRequest::Kind::Flash, *target});
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string describe(std::string_view title, const document::WindowDocument& document) {
  std::string file;
  if (document.path) {
    file = document.path->string();
    // A path holding a NUL byte is reported as "no file".
    if (file.find('\0') != std::string::npos) file.clear();
  }
  return "native window title " + quoted(title) + " \xc2\xb7 document " +
         (document.edited ? "edited" : "not edited") + " \xc2\xb7 represents " + (file.empty() ? "no file" : file);
}

std::optional<std::string> describe_window(ecs::World& world) {
  const auto primary = windows::primary_window(world);
  if (!primary) return std::nullopt;
  const auto title = window::native_title(world, *primary);
  if (!title) return std::nullopt;
  const auto* document = world.get_resource<document::WindowDocument>();
  return describe(*title, document ? *document : document::WindowDocument{});
}

}  // namespace tessarine::desktop::window_sync
