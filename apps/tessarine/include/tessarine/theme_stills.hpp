// Theme stills: the preview pictures of the spatial themes, drawn by the
// whole presentation runtime. After the flat pictures are written, the
// application starts with one window on the theme preview sample, presents
// it once per still into a 1920 × 1080 target, reads the target back from
// the GPU and writes the two picture files over the flat ones. The mode ends
// the process: exit code 0 when every still was written, else 1.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ecs/app.hpp"
#include "render3d/assets.hpp"
#include "tessarine/theme_previews.hpp"
#include "tsr_model/file.hpp"

namespace tessarine::theme_stills {

enum class Stage : std::uint8_t { Load = 0, Settling = 1, Readback = 2, Advance = 3, Finished = 4 };

struct Stills {
  static constexpr const char* ecs_type_name = "tessarine::theme_stills::Stills";

  std::filesystem::path folder;
  std::vector<std::pair<std::string, std::size_t>> stills;
  std::vector<std::string> failures;
  std::optional<std::vector<std::uint8_t>> pixels;
  bool requested = false;
  std::uint32_t request_frame = 0;
  std::optional<render3d::Handle<render3d::Image>> target;
  std::size_t index = 0;
  std::uint64_t written = 0;
  std::uint32_t settle_frames = 0;
  std::uint32_t settled_frames = 0;
  std::uint32_t readback_frames = 0;
  Stage stage = Stage::Load;

  // Slides 0 and 2 of every catalog theme whose arrangement is spatial, in
  // catalog order; none without such a theme.
  static std::optional<Stills> create(const std::filesystem::path& folder);
  // The same over a given list of theme names (the catalog's ids).
  static std::optional<Stills> create(const std::filesystem::path& folder, std::span<const std::string> themes);
  // The sample deck dressed in the first still's theme, without file assets.
  tsr_model::file::Document document() const;
  // Prints "theme previews: {message}" on standard error, keeps the
  // message, drops the target and moves on to the next still.
  void fail(std::string message);
  // Writes the two files of the current still from `pixels`.
  std::expected<void, std::string> save(const std::vector<std::uint8_t>& bytes) const;
  // Keeps a readback's bytes only when they answer the outstanding request.
  void arrived(std::uint32_t frame, std::vector<std::uint8_t> bytes);
};

// The overlay's picture of the current target.
struct Shot {
  static constexpr const char* ecs_type_name = "tessarine::theme_stills::Shot";
};
// The request frame of the readback its entity carries.
struct Probe {
  static constexpr const char* ecs_type_name = "tessarine::theme_stills::Probe";
  std::uint32_t frame = 0;
};

// The 1920 × 1080 picture in bytes that came back: rows `bytes / 1080`
// long, each pixel red, green, blue, alpha. Fails with "{n} bytes came back
// for 1920 × 1080 pixels" when fewer than a full image arrived.
std::expected<theme_previews::Picture, std::string> picture_from(const std::vector<std::uint8_t>& bytes);

// The mode's systems, exposed for tests.
void start(ecs::World& world);
void load(ecs::World& world);
void aim(ecs::World& world);
void capture(ecs::World& world);

// Continuous frames, the overlay, and the systems in their places.
void plugin(ecs::App& app);

}  // namespace tessarine::theme_stills
