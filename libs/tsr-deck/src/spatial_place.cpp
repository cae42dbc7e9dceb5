// Planes, their placement and the cameras that frame them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "deck_model/hash.hpp"
#include "quat.hpp"
#include "text.hpp"
#include "tsr_deck/layout_script.hpp"
#include "tsr_deck/scene.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/lookups.hpp"

namespace tsr_deck::spatial {
namespace {

using tsr_model::props::Props;
using tsr_model::props::Target;

constexpr float kDegree = std::numbers::pi_v<float> / 180.0F;

// A NaN or infinite setting counts as unset here, because std::clamp in the callers would hand a
// NaN straight through.
std::optional<float> deck_number(const Props& props, std::string_view key) {
  const auto value = tsr_model::resolve::deck_num(props, key);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return static_cast<float>(*value);
}

std::optional<float> slide_number(const Props& props, std::uint64_t slide, std::string_view key) {
  const auto value = tsr_model::resolve::effective(props, Target::slide(slide), key, "slide").value;
  const auto number = value ? value->as_f64() : std::nullopt;
  if (!number) return std::nullopt;
  return static_cast<float>(*number);
}

}  // namespace

// A slide with no setting, or with one that does not read as a boolean, is not skipped.
bool skipped(const Props& props, std::uint64_t slide) {
  const auto value = tsr_model::resolve::effective(props, Target::slide(slide), "skip", "slide").value;
  return value && value->as_bool().value_or(false);
}

std::vector<bool> flats(const Props& props, Slides slides) {
  std::vector<bool> out;
  out.reserve(slides.size());
  for (const auto& slide : slides) out.push_back(is_flat(props, slide.key));
  return out;
}

// Gives each slide the index of the plane it sits on. With masters A, A, a flat slide, A, B the
// result is 0, 0, 0, 0, 1 when the theme groups by master, and 0, 1, 1, 2, 3 otherwise.
std::vector<std::size_t> planes(const Props& props, Slides slides) {
  const std::string choice = tsr_model::resolve::theme(props, "theme.planes");
  const bool by_master = text::trim(choice) == "master";
  std::vector<std::size_t> out;
  out.reserve(slides.size());
  std::size_t current = 0;
  std::optional<std::string> previous;
  bool first = true;
  for (const auto& slide : slides) {
    // A flat slide borrows the current plane and leaves `previous` alone, so a run of one master
    // continues across it. Flat slides at the start get 0, which the first slide that is not flat
    // then shares.
    if (is_flat(props, slide.key)) {
      out.push_back(current);
      continue;
    }
    std::string master = tsr_model::themes::slide_master(props, slide);
    if (!first && !(by_master && previous == master)) ++current;
    first = false;
    previous = std::move(master);
    out.push_back(current);
  }
  return out;
}

// A percentage turned into a fraction: 150 gives 1.5, and settings above 400 stop at 4.
// placement_with_props multiplies it by the plane width.
float spacing(const Props& props) {
  const auto value = deck_number(props, "theme.spacing");
  return value ? std::clamp(*value / 100.0F, 0.0F, 4.0F) : 0.25F;
}

// Returns the fill fraction and the yaw, still in degrees. The lower limit of 0.2 matters because
// camera_framed_with_fov divides by the fraction, so the camera moves back at most five times as
// far.
std::pair<float, float> framing(const Props& props) {
  const auto fill = deck_number(props, "theme.framing");
  const auto yaw = deck_number(props, "theme.camera.yaw");
  return {fill ? std::clamp(*fill / 100.0F, 0.2F, 1.0F) : 1.0F, yaw ? std::clamp(*yaw, -45.0F, 45.0F) : 0.0F};
}

// The slide's own value wins over the deck's, and the same limits apply to both.
float fov(const Props& props, std::uint64_t slide) {
  auto value = slide_number(props, slide, "camera-fov");
  if (!value) value = deck_number(props, "theme.camera.fov");
  return value ? std::clamp(*value, 5.0F, 120.0F) : 30.0F;
}

// Settings are in thousandths, the scale placement_with_props also uses for width and height: 250
// gives 0.25.
float plane_elevation(const Props& props, std::string_view master) {
  const auto value = look::master_or_deck(props, master, "plane-elevation");
  const auto number = value ? value->as_f64() : std::nullopt;
  if (!number) return 0.0F;
  return std::clamp(static_cast<float>(*number), -400.0F, 400.0F) / 1000.0F;
}

// Three draws keyed by the plane number choose the heading of the axis, its z part and the exact
// angle. With draws of 0.5, z is 0.785, r is about 0.62 and the angle is 1.01 times the setting.
deck_model::Quat plane_tilt(const Props& props, std::uint64_t plane) {
  const auto setting = deck_number(props, "theme.plane-tilt");
  const float t = setting ? std::clamp(*setting, 0.0F, 15.0F) : 0.0F;
  if (t == 0.0F) return deck_model::Quat::identity();
  const float a = scene::rand("plane-tilt", plane, 0) * 2.0F * std::numbers::pi_v<float>;
  float z = 0.72F + 0.13F * scene::rand("plane-tilt", plane, 2);
  // Odd planes get the opposite z, so neighbouring planes turn in opposite senses about it.
  if (plane % 2 == 1) z = -z;
  // Chosen so that the squares of the three axis components add up to one, giving from_axis_angle
  // a unit axis.
  const float r = std::sqrt(1.0F - z * z);
  const deck_model::Vec3 axis{std::cos(a) * r, std::sin(a) * r, z};
  const float angle = t * (0.94F + 0.14F * scene::rand("plane-tilt", plane, 1)) * kDegree;
  return deck_model::Quat::from_axis_angle(axis, angle);
}

// Derived from the slide key alone, so asking again for the same slide yields the same id; slide 7
// hashes "tsr-camera:7".
deck_model::CameraId camera_id(std::uint64_t slide) {
  return deck_model::CameraId::from_u128(deck_model::hash::stable_id("tsr-camera:" + std::to_string(slide)));
}

deck_model::CameraSpec camera_with_fov(const deck_model::Slide& placed, std::uint64_t slide, float fov) {
  auto camera = deck_model::CameraSpec::framing(placed, fov);
  camera.id = camera_id(slide);
  return camera;
}

// Starts from the camera that frames the slide fully, then moves it around and away from the
// slide's centre. The id and the field of view stay those of the first camera.
deck_model::CameraSpec camera_framed_with_fov(const deck_model::Slide& placed, std::uint64_t slide,
                                              std::uint64_t plane, float framing, float yaw, float fov) {
  auto camera = camera_with_fov(placed, slide, fov);
  // Full framing without yaw keeps the computed camera exactly, with no rounding from rebuilding
  // its transform.
  if (framing == 1.0F && yaw == 0.0F) return camera;
  // Cameras look from the left and the right in turn.
  const float angle = (plane % 2 == 1 ? -yaw : yaw) * kDegree;
  // Position and orientation both use this one rotation, which keeps the slide's centre on the
  // camera's own z axis at whatever yaw.
  const auto rotation = quat::mul(placed.placement.rotation, quat::about_y(angle));
  // Dividing by the fraction moves the camera back as the fill shrinks: at 0.5 it stands twice as
  // far away.
  const float d = (camera.transform.translation - placed.placement.translation).length() / framing;
  camera.transform.translation = placed.placement.translation + rotation.rotate({0.0F, 0.0F, 1.0F}) * d;
  camera.transform.rotation = rotation;
  return camera;
}

// Runs the arrangement's layout script for one plane. A default transform comes back when the
// arrangement is not spatial, has no script, or the script fails.
deck_model::Transform3d placement_with_props(Arrangement arrangement, std::uint64_t plane, const Props* props,
                                             float spacing, float width, float height,
                                             std::span<const Layout> catalogue) {
  const auto script = arrangement.script(catalogue);
  if (!arrangement.is_spatial() || !script) return {};
  const float plane_width = width / 1000.0F;
  const float plane_height = height / 1000.0F;
  layout_script::Parameters parameters;
  for (const auto& parameter : arrangement.parameters(catalogue)) {
    parameters.insert_or_assign(parameter.name, static_cast<float>(parameter.value(props)));
  }
  // The gap is a share of the plane width: 0.25 on a width of 1920 gives 0.25 * 1.92 = 0.48. NaN
  // needs its own test, since std::max(NaN, 0) returns NaN.
  const float gap = (std::isnan(spacing) ? 0.0F : std::max(spacing, 0.0F)) * plane_width;
  auto placed = layout_script::place(*script, static_cast<std::int64_t>(plane), plane_width, plane_height, gap,
                                     parameters);
  if (placed) return *placed;
  // A failing script costs only this plane its position; the message goes to stderr and the caller
  // still receives a usable transform.
  const std::string line = "Could not place plane " + std::to_string(plane) + ": " + placed.error() + "\n";
  std::fputs(line.c_str(), stderr);
  return {};
}

}  // namespace tsr_deck::spatial
