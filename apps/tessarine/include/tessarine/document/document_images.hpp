// The active document's pictures as images the engine draws: every picture
// of the document's picture table decoded once (SVG rasterised) into the
// engine's images, the other open documents' decoded pictures parked while
// they are not active, and the handle a view draws a picture with.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ecs/world.hpp"
#include "render3d/assets.hpp"
#include "tsr_document_session/session.hpp"

namespace render3d {
class AssetServer;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::document {

struct DocumentPicture {
  render3d::Handle<render3d::Image> handle{};
  std::uint32_t width = 0, height = 0;
  friend bool operator==(const DocumentPicture&, const DocumentPicture&) = default;
};

// Resource. None under an id means its decoding failed.
struct DocumentImages {
  static constexpr const char* ecs_type_name = "tessarine::document::DocumentImages";
  using Pictures = std::map<std::string, std::optional<DocumentPicture>, std::less<>>;
  std::optional<tsr_document_session::SessionId> session;
  Pictures current;
  std::map<tsr_document_session::SessionId, Pictures> kept;

  std::optional<DocumentPicture> picture(std::string_view id) const;
};

// An 8-bit sRGB image of the pixels (RGBA, rows packed) among `images`.
render3d::Handle<render3d::Image> preview_picture(render3d::Assets<render3d::Image>& images, std::uint32_t width,
                                                  std::uint32_t height, std::span<const std::uint8_t> rgba);

// The decoded picture (the default image when it failed); else, for a
// picture that is not shared document media, a load of the id as an asset
// path; else the default image (the null handle).
render3d::Handle<render3d::Image> picture_handle(std::string_view id, const state::Studio* shared_media,
                                                 const DocumentImages* images, render3d::AssetServer* loader,
                                                 const render3d::Assets<render3d::Image>* assets);

// Keeps `current` in step with the active document's picture table; the
// world needs `DocumentImages` and the engine's images.
void sync_images(ecs::World& world);

}  // namespace tessarine::document
