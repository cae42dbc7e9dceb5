/*
 * Saves window screenshots and hands PDF files to the desktop's default viewer. A capture by
 * window number looks up the matching entity and passes it to capture_window_entity, which spawns
 * a screenshot entity with a save-to-disk observer. True therefore means the capture was
 * requested, not that a file has been written.
 */
#include "tessarine/desktop/files.hpp"

#include <unicode/utf8.h>

#include <array>
#include <chrono>
#include <fstream>
#include <string_view>
#include <vector>

#include "common/launch.hpp"
#include "window/screenshot.hpp"
#include "window/sdl.hpp"
#include "window/window.hpp"

namespace tessarine::desktop {

namespace {

bool valid_utf8(std::string_view text) {
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(text.size());
  while (i < n) {
    UChar32 c = 0;
    // U8_NEXT moves i past the sequence it reads and makes c negative when that sequence is
    // ill-formed.
    U8_NEXT(text.data(), i, n, c);
    if (c < 0) return false;
  }
  return true;
}

// Linux paths are plain bytes, so valid UTF-8 is an extra demand here. An embedded NUL would cut
// the name short at the system call.
bool usable(const std::filesystem::path& path) {
  const std::string& text = path.native();
  return !text.empty() && text.find('\0') == std::string::npos && valid_utf8(text);
}

}  // namespace

bool capture_window_entity(ecs::World& world, ecs::Entity window, const std::filesystem::path& path) {
  if (!usable(path) || !world.is_alive(window) || !world.has<window::Window>(window)) return false;
  if (!window::native_id(world, window)) return false;
  const ecs::Entity shot = world.spawn(window::Screenshot::window(window));
  world.observe(shot, window::save_to_disk(path));
  return true;
}

bool capture(ecs::World& world, std::int64_t window_number, const std::filesystem::path& path) {
  if (!usable(path)) return false;
  // The entities are copied out first because a match spawns an entity, which must not happen
  // while the query is still being walked.
  std::vector<ecs::Entity> windows;
  for (ecs::Entity w : world.query<ecs::Entity, ecs::With<window::Window>>()) windows.push_back(w);
  for (ecs::Entity w : windows) {
    const auto id = window::native_id(world, w);
    if (id && static_cast<std::int64_t>(*id) == window_number) return capture_window_entity(world, w, path);
  }
  return false;
}

bool capture_window(ecs::World& world, std::int64_t window_number, const std::filesystem::path& path) {
  return capture(world, window_number, path);
}

std::expected<void, std::string> print_pdf(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos)
    return std::unexpected("the path holds a NUL character");
  std::array<char, 5> head{};
  std::ifstream in(path, std::ios::binary);
  // A file shorter than five bytes fails the read, so it is reported as not a PDF, as is one that
  // cannot be opened.
  if (!in.read(head.data(), head.size()) || std::string_view(head.data(), head.size()) != "%PDF-")
    return std::unexpected(kNotAPdf);
  // The viewer stays open after its print dialog; nobody waits for it.
  const std::vector<std::string> command = {"xdg-open", path.string()};
  if (auto started = common::run_program(command, std::chrono::milliseconds(0)); !started)
    return std::unexpected(kNoPrintPanel);
  return {};
}

}  // namespace tessarine::desktop
