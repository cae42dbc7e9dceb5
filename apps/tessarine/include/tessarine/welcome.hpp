// The welcome screen: what a document window shows while it has no deck in
// hand. It is a full-window layer of UI nodes over the window's editor
// shell (hidden meanwhile): the logo, the title, New Document, Open… and the
// in-window Menu button, a one-line notice, the recent documents as cards
// with cover pictures and the cloud documents. Whether a window shows it is
// the welcome flag of its `layout::Chrome`.
//
// `requests` (Commands) turns `BrowseDocuments` into one `show`;
// `show_or_hide` (BeforePanels) spawns or despawns the layer; the refresh,
// notice and animation systems and the cover systems (`welcome::thumbnails`)
// run in Shell while the flag is set.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"

namespace tsr_app_commands::command {
class Command;
}

namespace tessarine::welcome {

// An 8-bit RGBA picture, rows top to bottom.
struct Rgba {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
};

// Markers of the layer's nodes.
struct Welcome {
  static constexpr const char* ecs_type_name = "tessarine::welcome::Welcome";
};
struct Recents {
  static constexpr const char* ecs_type_name = "tessarine::welcome::Recents";
};
struct CloudSection {
  static constexpr const char* ecs_type_name = "tessarine::welcome::CloudSection";
};
struct CloudDocuments {
  static constexpr const char* ecs_type_name = "tessarine::welcome::CloudDocuments";
};
struct Notice {
  static constexpr const char* ecs_type_name = "tessarine::welcome::Notice";
};

// The logo's material values, one per spawned layer, on the logo node:
// `angles` x is the turn about the vertical axis, y the tilt about the
// horizontal one (radians); z and w stay 0.
struct Logo {
  static constexpr const char* ecs_type_name = "tessarine::welcome::Logo";
  std::array<float, 4> angles{};
  render3d::Handle<render3d::Image> image{};
};

// The embedded files, under the module's path.
inline constexpr const char* kLogoPicture = "welcome/tessarine.png";
inline constexpr const char* kLogoShader = "welcome/logo.wgsl";
// The logo picture: RGBA, its alpha the silhouette.
Rgba logo_picture();
// The logo picture as PNG bytes.
std::vector<std::uint8_t> logo_png();
// The material's shader text.
const char* logo_shader();

// Whether the first window shows the welcome screen at start.
bool shown_at_start(bool automated, bool welcome_flag, bool new_flag, bool start_document);

// The logo's angles at `t` seconds with pointer offset `g` (already scaled
// by (0.92, 0.65)).
std::array<float, 4> logo_angles(double t, std::array<float, 2> g);
// The pointer offset for a cursor at `cursor` (logical px) in a window of
// `size` (logical px); none outside the window gives (0, 0).
std::array<float, 2> pointer_offset(std::optional<std::array<float, 2>> cursor, std::array<float, 2> size);

// Adds the welcome screen's systems and assets; the first window shows it
// when `shown`. Call after the chrome resource exists.
void install(ecs::App& app, bool shown);

// Brings the welcome screen forward, or opens a window showing it.
void show(ecs::World& world);

// Systems.
void requests(ecs::World& world, ecs::Local<ecs::MessageCursor<tsr_app_commands::command::Command>> cursor);
void refresh_recents(ecs::World& world, ecs::Local<std::optional<std::vector<std::filesystem::path>>> shown);
void show_or_hide(ecs::World& world);
void refresh_cloud(ecs::World& world);
void notice(ecs::World& world);
void animate(ecs::World& world);

// "welcome shown · recents 3 · covers 1 waiting · cloud hidden · notice none"
// ("cloud 4" for a shown block with four documents),
// or none while no layer exists.
std::optional<std::string> describe(const ecs::World& world);

}  // namespace tessarine::welcome

namespace tessarine::welcome::thumbnails {

using Picture = Rgba;

// On a card's picture area until its cover is settled.
struct Cover {
  static constexpr const char* ecs_type_name = "tessarine::welcome::thumbnails::Cover";
  std::filesystem::path path;
};
// On the picture area once its cover shows.
struct Preview {
  static constexpr const char* ecs_type_name = "tessarine::welcome::thumbnails::Preview";
};

inline constexpr std::uint32_t kWidth = 320;
inline constexpr std::uint32_t kHeight = 180;
inline constexpr std::uint8_t kQuality = 88;
// A picture read from a document store is refused above this many bytes.
inline constexpr std::uint64_t kPictureLimit = 134217728;

// "Recent Thumbnails" in the cache folder: $XDG_CACHE_HOME/tessarine (an
// absolute XDG_CACHE_HOME), else $HOME/.cache/tessarine, else none.
std::optional<std::filesystem::path> cache_folder();
// The SHA-256 of the path's bytes in lower-case hex, then ".jpg".
std::string cache_name(const std::filesystem::path& document);

// What `cached_cover` did, for tests and the debug log.
struct Outcome {
  std::expected<Picture, std::string> picture;
  bool rendered = false;
};
// The cover of `document`: the cache file when its time matches the
// document's, else rendered (and cached when `folder` is given). Blocks.
Outcome cached_cover(const std::filesystem::path& document, const std::optional<std::filesystem::path>& folder);
std::expected<Picture, std::string> cached_cover(const std::filesystem::path& document);

// Systems.
void load(ecs::World& world);
void tint(ecs::World& world);

}  // namespace tessarine::welcome::thumbnails
