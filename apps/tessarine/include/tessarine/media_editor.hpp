// The media editor: a modal sheet that shows one picture or video large,
// zooms and pans it, plays a video and trims a video element's play range.
// It opens on the selected picture or video ("edit-media") or on media from
// outside the document (`ShowMedia`); the one change it writes is a video
// element's "video.range.start" and "video.range.end", as one undo step.
//
// `handle` (BeforePanels) opens, edits and closes; `navigate` and `update`
// (Chrome, in this order) turn the wheel, pinch and Space-drag into zoom and
// pan and keep the sheet and its "Media preview" slide in step.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "deck_model/deck.hpp"
#include "deck_model/source.hpp"
#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "tsr_document_session/session.hpp"
#include "window/input.hpp"

namespace tessarine::state {
class Studio;
}
namespace tsr_design::form::spec {
struct FormEdit;
}
namespace tessarine::stage {
struct PinchGesture;
}
namespace tsr_app_commands::command {
class Command;
}

namespace tessarine::media_editor {

using Instant = std::chrono::steady_clock::time_point;

// The sheet's two form fields: the binding of their ids.
enum class Field : std::uint8_t { Start, End };
inline constexpr const char* kStartField = "media-editor.start";
inline constexpr const char* kEndField = "media-editor.end";

// The play range under edit, read as a `deck_model::VideoRange`.
struct Draft {
  double start = 0.0;
  std::optional<double> end;

  static Draft of(const deck_model::VideoRange& range) { return {range.start, range.end}; }
  deck_model::VideoRange range() const { return {start, end}; }
  // Applies one edit of "media-editor.start" or "media-editor.end" against
  // the known duration; a reset, a non-number, another field or an unknown
  // duration change nothing.
  void edit(const tsr_design::form::spec::FormEdit& edit, std::optional<double> duration);
  friend bool operator==(const Draft&, const Draft&) = default;
};

// The sheet's buttons.
struct EditAction {
  static constexpr const char* ecs_type_name = "tessarine::media_editor::EditAction";
  enum Kind : std::uint8_t { Apply, Cancel, TogglePlayback, ZoomIn, ZoomOut, Fit };
  Kind kind = Apply;
  friend bool operator==(const EditAction&, const EditAction&) = default;
};
std::ostream& operator<<(std::ostream& os, const EditAction& action);

// An 8-bit RGBA picture; the bytes are shared, not copied.
struct RgbaPicture {
  std::uint32_t width = 0, height = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> rgba;
};

// Media from outside the document: a picture, or a video file's bytes with
// an optional poster.
struct ShowMedia {
  static constexpr const char* ecs_type_name = "tessarine::media_editor::ShowMedia";
  struct Video {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::optional<RgbaPicture> poster;
  };
  std::variant<RgbaPicture, Video> content;
};

// The temporary file of a loose video: removed when the last holder goes.
class TempVideo {
 public:
  explicit TempVideo(std::filesystem::path path) : path_(std::move(path)) {}
  TempVideo(const TempVideo&) = delete;
  TempVideo& operator=(const TempVideo&) = delete;
  ~TempVideo();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes the bytes, created exclusively with mode 0600, as
// "tessarine-preview-{uuid}.mp4" in the per-user private temporary folder.
std::optional<std::shared_ptr<TempVideo>> write_loose_video(const std::vector<std::uint8_t>& bytes);

// The engine image of a loose picture and its size.
struct LoosePicture {
  render3d::Handle<render3d::Image> image{};
  std::uint32_t width = 0, height = 0;
};

struct Vec2f {
  float x = 0, y = 0;
  friend bool operator==(const Vec2f&, const Vec2f&) = default;
};

// One open editor.
struct Open {
  std::optional<std::uint64_t> element;
  std::optional<double> duration;
  deck_model::Slide slide = deck_model::Slide::new_("Media preview");
  deck_model::LayerId layer = deck_model::LayerId::new_();
  std::optional<Instant> apply_at;
  std::optional<LoosePicture> picture;
  deck_model::VideoRange stored;
  Draft draft;
  deck_model::VideoRange applied;
  std::string source;
  std::shared_ptr<TempVideo> temp_file;  // a loose video's file; goes with the record
  ecs::Entity root{};
  tsr_document_session::SessionId session{};
  Vec2f pan;
  bool dragging = false;
  Vec2f drag_from;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> media_size;
  float zoom = 1.0F;
  bool video = false;
  bool playing = false;
};

// The world's one media editor: closed, or one open record.
struct MediaEditor {
  static constexpr const char* ecs_type_name = "tessarine::media_editor::MediaEditor";
  std::optional<Open> open;

  // The loose video's file path, for the engine's media sources.
  std::optional<std::string> loose_video() const;
  // "media editor closed", or "media editor {Video|Edit Video|Image} · …".
  std::string describe() const;
};

// Marks on the sheet's nodes.
struct Dialog {
  static constexpr const char* ecs_type_name = "tessarine::media_editor::Dialog";
};
struct Preview {
  static constexpr const char* ecs_type_name = "tessarine::media_editor::Preview";
};
struct Picture {
  static constexpr const char* ecs_type_name = "tessarine::media_editor::Picture";
};
struct PreviewStatus {
  static constexpr const char* ecs_type_name = "tessarine::media_editor::PreviewStatus";
};
struct RangeControls {
  static constexpr const char* ecs_type_name = "tessarine::media_editor::RangeControls";
};
struct RangeStatus {
  static constexpr const char* ecs_type_name = "tessarine::media_editor::RangeStatus";
};
struct PlaybackLabel {
  static constexpr const char* ecs_type_name = "tessarine::media_editor::PlaybackLabel";
};

// The element the editor would open on: the current element when it is a
// picture or a video, exactly one element is selected, no group is entered
// and no on-stage crop is under way (`cropping`, kept by the stage).
std::optional<std::uint64_t> selected(const state::Studio& studio, bool cropping);
// The same, with the crop read from the world's stage.
std::optional<std::uint64_t> selected(const ecs::World& world, const state::Studio& studio);

// An engine image of the picture under a freshly reserved handle.
LoosePicture picture_handle(render3d::Assets<render3d::Image>& images, const RgbaPicture& picture);

// Builds the sheet; returns its root.
ecs::Entity spawn(ecs::World& world, bool video, bool element);
// One range slider under `parent`.
ecs::Entity slider(ecs::World& world, ecs::Entity parent, std::string_view label,
                   std::string_view field, std::string_view unit, double min, double max,
                   double step);

// Where media of `size` sits in a preview `area` (physical px) at `zoom`:
// the shown rectangle's top-left and size; `pan` is clamped to its limits.
struct Fitted {
  Vec2f origin, size;
};
Fitted fit(Vec2f area, Vec2f size, float zoom, Vec2f& pan);

// One frame of zoom about the pointer: the wheel sum in pixels and the
// pinch sum; `offset` is the pointer's offset from the preview's centre in
// physical px.
void zoom_about(Open& open, float wheel, float pinch, Vec2f offset);

// The systems.
struct HandleState {
  ecs::MessageCursor<window::KeyboardInput> keys;
  ecs::MessageCursor<tsr_app_commands::command::Command> commands;
  ecs::MessageCursor<EditAction> actions;
  ecs::MessageCursor<tsr_design::form::spec::FormEdit> edits;
  ecs::MessageCursor<ShowMedia> shows;
  bool taken = false;  // input was taken in the previous frame
};
void handle(ecs::World& world, ecs::Local<HandleState> state);
struct NavigateState {
  ecs::MessageCursor<window::MouseWheel> wheel;
  ecs::MessageCursor<stage::PinchGesture> pinch;
};
void navigate(ecs::World& world, ecs::Local<NavigateState> state);
void update(ecs::World& world);

// Registers the resource, the messages and the three systems.
class MediaEditorPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::media_editor::MediaEditorPlugin"; }
};

}  // namespace tessarine::media_editor
