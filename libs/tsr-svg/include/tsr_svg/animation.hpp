// SMIL animation of SVG pictures, played by rewriting the source: the
// animated attribute values of a moment are written into the picture's own
// text at the byte ranges of their target attributes, and the text is read
// and built again. A small subset is played (`animate` and
// `animateTransform` of one number, colour or transform); any animation
// element outside it is skipped as if absent, never reported.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_model/anim/easing.hpp"
#include "tsr_svg/svg.hpp"

namespace tsr_svg::animation {

inline constexpr std::size_t kMaxAnimationElements = 256;
inline constexpr std::size_t kMaxValues = 128;

struct Track {
  std::string attribute;
  std::optional<std::string> transform_type;  // animateTransform only
  std::vector<std::vector<double>> values;    // colours: red, green, blue, alpha 0-255
  std::vector<double> key_times;
  std::vector<tsr_model::anim::Easing> key_splines;  // spline interpolation only
  // The bytes a frame replaces: the target's attribute, or the empty range
  // after its tag name where the attribute goes in.
  std::pair<std::size_t, std::size_t> range{};
  double begin = 0;
  double dur = 1;
  double repeat_count = 1;  // infinity for "indefinite"
  bool color = false;
  bool freeze = false;
  bool discrete = false;

  static std::optional<Track> read(const Document& document, std::size_t element);
  double end(double repetitions) const { return begin + repetitions * dur; }
  std::vector<double> value(double progress) const;
};

class Animation {
 public:
  std::string source;
  std::vector<Track> tracks;
  double duration = 0;
  std::pair<float, float> picture_size{};

  static std::optional<Animation> read(std::string_view source);
  static std::optional<Animation> from_xml(const Document& document);

  // The animation time to show at `time`: looping, or with `once` holding
  // the end; in steps of 1/30 s.
  double sample(bool once, double time) const;
  // The tree of the source with the attribute values of animation time `t`.
  std::optional<Tree> frame(bool once, double t) const;
  // The source text of that frame.
  std::string frame_source(bool once, double t) const;
  std::optional<Picture> render(bool once, double t, float scale) const;
  std::pair<float, float> size() const { return picture_size; }
};

// Numbers split at white space and commas; none when a piece does not read
// or is beyond 1e9 in magnitude.
std::optional<std::vector<double>> numbers(std::string_view text);
// "1.5", "1.5s", "500ms", "2min"; 0 to 86400 s.
std::optional<double> seconds(std::string_view text);
// The SVG colour syntax: [red, green, blue, alpha], each 0-255.
std::optional<std::vector<double>> color(std::string_view text);

}  // namespace tsr_svg::animation
