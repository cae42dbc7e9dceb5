// Layer content not drawn from stored pixels or text: the live source a
// source layer shows (a video asset with its playback and range, a window, a
// screen, a camera, a web page, a 3D model, a test pattern), and procedural
// content (one animated generator with its clock, pace, colours and seed).
// Video ranges are fitted to the real media duration here, and procedural
// contents of two slides are blended here for slide changes. Every absent
// optional of these types is left out of the JSON, never written as null.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "deck_model/color.hpp"
#include "deck_model/ids.hpp"
#include "deck_model/scene.hpp"
#include "deck_model/shape.hpp"
#include "deck_model/shared_text.hpp"

namespace deck_model {

class JsonWriter;

enum class VideoPlayback { Loop, Once };
std::string_view json_name(VideoPlayback v);
inline bool is_default(VideoPlayback v) { return v == VideoPlayback::Loop; }

// The part of a video to play, in seconds from the start of the media.
struct VideoRange {
  double start = 0.0;
  std::optional<double> end;  // absent: the end of the media; left out when absent

  // Start 0 and no end; an end equal to the media's length is not full.
  bool is_full() const { return start == 0.0 && !end; }
  // Fitted to the media: a duration that is absent, not finite or not above
  // 0 counts as unknown; a start that is not usable becomes 0; an end that
  // is not usable becomes the known duration (or absent), and a usable one
  // is limited to it.
  VideoRange resolved(std::optional<double> duration) const;
  // End minus start of the resolved range, absent when it has no end.
  std::optional<double> length(std::optional<double> duration) const;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const VideoRange&, const VideoRange&) = default;
};

// Which live source a source layer shows; written as an object tagged by
// "type".
struct SourceRef {
  struct Video {
    static constexpr std::string_view tag = "video";
    AssetId asset;
    bool muted;
    std::optional<AssetId> poster;  // a still shown for the video
    VideoPlayback playback;         // left out when "loop"
    VideoRange range;               // left out when full
    // Held on its poster: the video does not play (a build step it waits
    // for has not come yet). "posterOnly", left out when false.
    bool poster_only = false;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Video&, const Video&) = default;
  };
  struct Window {
    static constexpr std::string_view tag = "window";
    std::string title;
    // One still taken when shown, kept off screen; left out when false.
    bool snapshot = false;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Window&, const Window&) = default;
  };
  struct Screen {
    static constexpr std::string_view tag = "screen";
    std::uint32_t index;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Screen&, const Screen&) = default;
  };
  struct Website {
    static constexpr std::string_view tag = "website";
    std::string url;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Website&, const Website&) = default;
  };
  struct Camera {
    static constexpr std::string_view tag = "camera";
    std::uint32_t index;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Camera&, const Camera&) = default;
  };
  struct Model {
    static constexpr std::string_view tag = "model";
    AssetId asset;
    ModelView view;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Model&, const Model&) = default;
  };
  struct TestPattern {
    static constexpr std::string_view tag = "testPattern";
    std::uint32_t width;  // pixels
    std::uint32_t height;
    float fps;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const TestPattern&, const TestPattern&) = default;
  };

  std::variant<Video, Window, Screen, Website, Camera, Model, TestPattern> value;

  // Muted, no poster, looping over the whole video, not held.
  static SourceRef video(AssetId asset);

  void write_json(JsonWriter& w) const;
  friend bool operator==(const SourceRef&, const SourceRef&) = default;
};

// An animated pattern the compositor computes; written as an object tagged
// by "type". Lengths are slide units.
struct Generator {
  struct Shader {
    static constexpr std::string_view tag = "shader";
    SharedText source;
    std::array<float, 4> params;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Shader&, const Shader&) = default;
  };
  // Square dots on a grid where a density figure decides.
  struct Stipple {
    static constexpr std::string_view tag = "stipple";
    StippleShape shape;
    float cell;  // grid pitch
    float opacity;
    bool invert;
    float flow;
    // A second figure and how far the field has turned into it (0 to 1);
    // left out when absent.
    std::optional<std::pair<StippleShape, float>> toward;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Stipple&, const Stipple&) = default;
  };
  struct Glow {
    static constexpr std::string_view tag = "glow";
    float intensity;
    float radius;  // fraction of the layer's height
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Glow&, const Glow&) = default;
  };
  struct SineGrid {
    static constexpr std::string_view tag = "sineGrid";
    float cells;
    float amplitude;
    float frequency;
    float line;
    float opacity;
    float scroll;  // cells a second
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const SineGrid&, const SineGrid&) = default;
  };
  struct Shapes {
    static constexpr std::string_view tag = "shapes";
    std::uint32_t count;
    float line;
    float dash;  // 0: solid
    float fill;
    float opacity;
    // The seed of a second arrangement and how far the shapes have moved
    // toward it; left out when absent.
    std::optional<std::pair<std::uint32_t, float>> toward;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Shapes&, const Shapes&) = default;
  };
  struct Cubes {
    static constexpr std::string_view tag = "cubes";
    std::uint32_t count;
    float size;
    float opacity;
    float pan;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const Cubes&, const Cubes&) = default;
  };
  struct LightCurtain {
    static constexpr std::string_view tag = "lightCurtain";
    float center;  // fraction of the layer's width
    float width;   // fraction of the layer's width
    float intensity;
    void write_fields(JsonWriter& w) const;
    friend bool operator==(const LightCurtain&, const LightCurtain&) = default;
  };

  std::variant<Shader, Stipple, Glow, SineGrid, Shapes, Cubes, LightCurtain> value;

  // The blend of this generator (factor 0) and `other` (factor 1), none when
  // they cannot be blended: different variants, or shaders of different
  // source texts. The factor is clamped to 0 to 1 (NaN counts as 0).
  std::optional<Generator> lerp(const Generator& other, float factor) const;

  void write_json(JsonWriter& w) const;
  friend bool operator==(const Generator&, const Generator&) = default;
};

// The content of a procedural layer. Its keys go inside the layer kind's
// object (`write_fields`); none is ever left out.
struct Procedural {
  Generator generator;
  float time = 0.0F;  // seconds; 0 shows the still, first state
  float pace = 1.0F;  // the pattern runs at time x pace
  Color base;
  std::vector<Color> colors;  // the palette
  std::uint32_t seed = 0;

  // The blend toward `other` for a slide change; none when the generators
  // cannot be blended. The palette is as long as the longer one (a shorter
  // one repeats its last colour, an empty one counts as opaque white); time
  // is the other's, seed this one's.
  std::optional<Procedural> lerp(const Procedural& other, float factor) const;

  void write_fields(JsonWriter& w) const;
  void write_json(JsonWriter& w) const;
  friend bool operator==(const Procedural&, const Procedural&) = default;
};

}  // namespace deck_model
