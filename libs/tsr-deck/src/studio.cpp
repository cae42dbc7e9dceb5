/*
 * Works out the lighting and reflections of a 3D group from its properties. studio_value finds
 * each raw setting, on the group first and then in the deck's theme, and scene_settings turns
 * these into a GroupScene with limits and fallbacks. Reflection panels are text in one format for
 * both the built-in environments and authored values, so panels() parses them all. resolved_rig
 * builds on scene_settings, adding the panorama image and the warnings that scene_settings itself
 * does not report.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "text.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"

namespace tsr_deck::groups {
namespace {

using deck_model::Color;
using deck_model::ReflectionEnvironment;
using deck_model::ReflectionPanel;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using Panels = std::array<std::optional<ReflectionPanel>, 6>;

constexpr std::string_view kPanelMessage =
    "Invalid reflection panels. Use azimuth elevation width height roll #RRGGBB intensity for each panel, "
    "separated by |.";

// The whole token has to be a finite number. std::from_chars accepts neither trailing text nor a
// leading plus, so "5deg" and "+5" both fail.
std::optional<float> decimal(std::string_view token) {
  float out = 0;
  const auto* end = token.data() + token.size();
  const auto [ptr, ec] = std::from_chars(token.data(), end, out);
  if (ec != std::errc() || ptr != end || !std::isfinite(out)) return std::nullopt;
  return out;
}

// One built-in environment. Its panel text goes through panels() when the environment is chosen,
// so it must follow that format and hold at most six panels.
struct Environment {
  std::string_view name;
  std::uint32_t sky, ground;
  std::string_view panels;
};

constexpr Environment kEnvironments[] = {
    {"lunar", 0x685A79, 0x2A1B40,
     "-22 25 64 30 12 #E2CBFF 3 | 31 5 12 64 20 #AB9BFF 3 | -70 0 12 75 0 #FFF0DF 2"},
    {"velvet", 0x342F3A, 0x21171D,
     "-34 17 35 78 -9 #FFB985 3.8 | 19 21 58 9 18 #E4D8FF 3 | 62 -10 12 55 0 #FF826A 2"},
    {"gallery", 0x6E6870, 0x2B2730, "-30 27 80 20 0 #FFF0DE 3.4 | 24 4 6 75 -12 #FFF9F0 3"},
    {"daylight", 0xBFDCF0, 0x514236, "-38 36 78 44 -12 #FFEDD1 3 | 67 8 22 62 0 #DCF1FF 1.8"},
    {"grid", 0x222C34, 0x12202B,
     "-21 12 6 82 0 #DAFCFF 4 | 0 12 6 82 0 #EFFFFF 4 | 21 12 6 82 0 #DAFCFF 4"},
    {"neon", 0x302145, 0x101C36,
     "-28 8 14 82 -18 #FF399D 5 | 23 3 18 78 -18 #42DFFF 4.5 | 0 48 84 10 0 #D8C7FF 2.4"},
};

std::optional<double> number(const std::optional<PropValue>& value) {
  const auto n = value ? value->as_f64() : std::nullopt;
  if (!n || !std::isfinite(*n)) return std::nullopt;
  return n;
}

// The limits apply only to a given value; a missing or non-finite one yields the fallback as it
// stands.
float clamped(const std::optional<PropValue>& value, float low, float high, float fallback) {
  const auto n = number(value);
  return n ? std::clamp(static_cast<float>(*n), low, high) : fallback;
}

std::optional<std::string> text_of(const std::optional<PropValue>& value) {
  if (!value) return std::nullopt;
  return value->display();
}

}  // namespace

// A group's own value wins. Otherwise "scene-3d.yaw" is looked up in the deck as
// "theme.studio.yaw"; a key without that prefix has no deck counterpart and stays unset.
std::optional<PropValue> studio_value(const Props& props, std::optional<std::uint64_t> group, std::string_view key) {
  if (group) {
    if (auto own = props.get(tsr_model::props::Target::element(*group), key)) return own;
  }
  constexpr std::string_view prefix = "scene-3d.";
  if (!key.starts_with(prefix)) return std::nullopt;
  return tsr_model::resolve::deck_value(props, "theme.studio." + std::string(key.substr(prefix.size())));
}

// Parses up to six panels separated by bars, all or nothing. An empty result means the text is
// invalid, whereas "none" in either case gives a valid array with no panels.
std::optional<Panels> panels(std::string_view text) {
  Panels out{};
  const auto whole = text::trim(text);
  std::string lower(whole);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "none") return out;
  std::size_t count = 0;
  std::size_t start = 0;
  // Running up to and including the end makes a trailing bar produce one more, empty piece, which
  // the word count then rejects. Empty text fails in the same way.
  while (start <= text.size()) {
    const auto bar = text.find('|', start);
    const auto piece = text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    const auto words = text::split_whitespace(piece);
    // The second condition rejects a seventh panel before it could be written past the array.
    if (words.size() != 7 || count == out.size()) return std::nullopt;
    std::array<float, 7> n{};
    for (std::size_t i = 0; i < 7; ++i) {
      // Word five is the colour, parsed separately below.
      if (i == 5) continue;
      const auto value = decimal(words[i]);
      if (!value) return std::nullopt;
      n[i] = *value;
    }
    const auto color = look::parse_color(words[5]);
    if (!color) return std::nullopt;
    ReflectionPanel panel;
    // Angles wrap and keep their sign, so 725 becomes 5 and -370 becomes -10. Sizes, elevation and
    // intensity are clamped instead, so numbers out of range do not make the text invalid.
    panel.azimuth = std::fmod(n[0], 360.0F);
    panel.elevation = std::clamp(n[1], -90.0F, 90.0F);
    panel.width = std::clamp(n[2], 1.0F, 170.0F);
    panel.height = std::clamp(n[3], 1.0F, 170.0F);
    panel.roll = std::fmod(n[4], 360.0F);
    panel.color = *color;
    panel.intensity = std::clamp(n[6], 0.0F, 64.0F);
    out[count++] = panel;
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return out;
}

// Order matters for the reflections: the environment replaces them as a whole, so explicit panels
// must be applied after it.
deck_model::GroupScene scene_settings(const Props& props, std::optional<std::uint64_t> group) {
  deck_model::GroupScene scene;
  const auto value = [&](std::string_view key) { return studio_value(props, group, key); };
  if (const auto name = text_of(value("scene-3d.environment"))) {
    for (const auto& known : kEnvironments) {
      // Names must match exactly. An unknown name leaves the reflections a new GroupScene starts
      // with.
      if (known.name != *name) continue;
      ReflectionEnvironment environment;
      environment.sky = Color::hex(known.sky);
      environment.ground = Color::hex(known.ground);
      environment.panels = panels(known.panels).value_or(Panels{});
      scene.reflections = environment;
    }
  }
  if (const auto text = text_of(value("scene-3d.panels"))) {
    // Replaces only the panels and keeps the environment's sky and ground. Invalid text is ignored
    // here, and resolved_rig warns about it.
    if (const auto parsed = panels(*text)) scene.reflections.panels = *parsed;
  }
  scene.reflection_rotation = clamped(value("scene-3d.environment-rotation"), -180.0F, 180.0F, 0.0F);
  scene.yaw = clamped(value("scene-3d.yaw"), -60.0F, 60.0F, 0.0F);
  scene.light_angle = clamped(value("scene-3d.light-angle"), -180.0F, 180.0F, -125.0F);
  scene.light_radius = clamped(value("scene-3d.light-radius"), 0.0F, 24.0F, 8.0F);
  const auto color = [&](std::string_view key) -> std::optional<Color> {
    const auto text = text_of(value(key));
    return text ? look::parse_color(*text) : std::nullopt;
  };
  if (const auto key = color("scene-3d.key-color")) scene.key_color = *key;
  if (const auto fill = color("scene-3d.fill-color")) scene.fill_color = *fill;
  // A percentage, stored as a fraction: the fallback of 80 becomes 0.8.
  scene.shadows = clamped(value("scene-3d.shadows"), 0.0F, 100.0F, 80.0F) / 100.0F;
  scene.stagger = 0.0F;
  return scene;
}

// Takes the settings from scene_settings and adds to `warnings`, tagged with the element and
// slide, whatever could not be used. The scene is returned in either case.
deck_model::GroupScene resolved_rig(const Props& props, std::optional<std::uint64_t> group,
                                    const tsr_model::deck::Slide& slide, std::optional<std::uint64_t> element,
                                    const ImageLookup& images, std::vector<Warning>& warnings) {
  auto scene = scene_settings(props, group);
  const auto warn = [&](std::string message) { warnings.push_back({element, std::move(message), slide.index, slide.key}); };
  if (const auto path = text_of(studio_value(props, group, "scene-3d.environment-map"))) {
    if (!path->empty() && *path != "none") {
      // The lookup may be an empty function; that counts as an image not found and leads to the
      // same warning.
      const auto found = images ? images(*path) : std::nullopt;
      if (found) {
        scene.reflections.panorama = found->asset;
      } else {
        warn("Reflection panorama '" + *path + "' could not be loaded.");
      }
    }
  }
  // The text is parsed a second time only to learn whether it was invalid, because scene_settings
  // drops bad panels without a trace.
  if (const auto text = text_of(studio_value(props, group, "scene-3d.panels")); text && !panels(*text)) {
    warn(std::string(kPanelMessage));
  }
  return scene;
}

}  // namespace tsr_deck::groups
