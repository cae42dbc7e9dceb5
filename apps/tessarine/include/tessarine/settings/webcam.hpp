// The Webcam page of the settings: the camera choice with its background
// listing, the bubble's corner, size, shape and background treatment, and
// a live preview of the shared webcam feed cut to the chosen shape. The
// feed itself is configured by `hud::webcam::configure`; the page only
// turns the preview flag on and off.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "deck_sources/media.hpp"
#include "deck_sources/source.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/settings.hpp"
#include "tsr_design/form/spec.hpp"
#include "ui/math.hpp"

namespace tessarine::settings::webcam {

// The stored identifier of a value ("top-left", "medium", "circle", "blur", …).
std::string_view id(WebcamCorner value);
std::string_view id(WebcamSize value);
std::string_view id(WebcamShape value);
std::string_view id(Background value);
// The label the page shows ("Top left", "Medium", …).
std::string_view label(WebcamCorner value);
std::string_view label(WebcamSize value);
std::string_view label(WebcamShape value);
std::string_view label(Background value);
// An identifier read back; nothing for an unknown one.
template <class E>
std::optional<E> parse_choice(std::string_view text);

// The page's button payload.
enum class DeviceAction : std::uint8_t { Choose = 0, Refresh = 1, Preview = 2 };
std::ostream& operator<<(std::ostream& os, DeviceAction action);

// What a camera listing hands back.
using Listing = std::variant<std::vector<deck_sources::CameraDevice>, deck_sources::SourceError>;
// Starts a listing and calls `done` once, from any thread; `deck_sources`'
// own listing unless a test puts another in `Lister`.
struct Lister {
  static constexpr const char* ecs_type_name = "tessarine::settings::webcam::Lister";
  std::function<void(std::function<void(Listing)>)> list;
};

struct PendingListing;
// The page's own state, kept by `sync`.
struct Devices {
  std::shared_ptr<PendingListing> pending;
  std::vector<deck_sources::CameraDevice> devices;
  std::string message;
  bool listed = false;
  bool open = false;
  ecs::MessageCursor<DeviceAction> actions;
  ecs::MessageCursor<tsr_design::form::spec::FormEdit> edits;
};

// Markers of the page's nodes.
struct CameraName {
  static constexpr const char* ecs_type_name = "tessarine::settings::webcam::CameraName";
};
struct CameraOptions {
  static constexpr const char* ecs_type_name = "tessarine::settings::webcam::CameraOptions";
};
struct CameraMessage {
  static constexpr const char* ecs_type_name = "tessarine::settings::webcam::CameraMessage";
};
// A row shown only for one background (2 blur, 3 colour).
struct BackgroundRow {
  static constexpr const char* ecs_type_name = "tessarine::settings::webcam::BackgroundRow";
  std::uint8_t value = 0;
};
struct CurrentColor {
  static constexpr const char* ecs_type_name = "tessarine::settings::webcam::CurrentColor";
};
struct PreviewFrame {
  static constexpr const char* ecs_type_name = "tessarine::settings::webcam::PreviewFrame";
};
struct PreviewImage {
  static constexpr const char* ecs_type_name = "tessarine::settings::webcam::PreviewImage";
};
struct PreviewStatus {
  static constexpr const char* ecs_type_name = "tessarine::settings::webcam::PreviewStatus";
};
struct PreviewButton {
  static constexpr const char* ecs_type_name = "tessarine::settings::webcam::PreviewButton";
};

// The `DeviceAction` wake source and `sync` → `preview` in the Shell phase
// after the settings window's `show`.
void install(ecs::App& app);
// The tab's content under `parent`; returns the page node.
ecs::Entity mount(ecs::World& world, ecs::Entity parent);
// One labelled row; the control goes into the returned row's second child.
ecs::Entity row(ecs::World& world, ecs::Entity parent, std::string label);

void fill(const WebcamPreferences& prefs, tsr_design::form::spec::FormValues& values);
// Applies one "settings.webcam." edit; others are ignored.
void edit(WebcamPreferences& prefs, const tsr_design::form::spec::FormEdit& edit);
// "System default", the listed name, or the remembered one ("… (unavailable)"
// once a listing has finished).
std::string device_name(const WebcamPreferences& prefs, std::span<const deck_sources::CameraDevice> devices,
                        bool listing);

// The preview picture's box and crop for a camera frame of `frame` pixels
// in an available box of `available` logical px.
struct PictureFit {
  float width = 0, height = 0, radius = 0;
  std::optional<ui::Rect> crop;
};
PictureFit fit_picture(WebcamShape shape, ui::Vec2 available, std::uint32_t width, std::uint32_t height);
// The centred square crop of the 640 × 480 output image for a camera of
// `width` × `height`.
ui::Rect circle_crop(std::uint32_t width, std::uint32_t height);

void sync(ecs::World& world, ecs::Local<Devices> devices);
void preview(ecs::World& world);

}  // namespace tessarine::settings::webcam
