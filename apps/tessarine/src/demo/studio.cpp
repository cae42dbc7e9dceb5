// The studio sample decks: Markdown texts in the deck dialect, one per theme
// flag.
#include <array>

#include "deck_runtime/platform.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/platform.hpp"

namespace tessarine::demo {

namespace {

constexpr std::string_view kDeckLine = ";; deck defaults and theme (spike keys): ";

std::string header(std::string_view pairs) {
  return std::string(kDeckLine) + std::string(pairs) + "\n\n";
}

constexpr std::string_view kTwoColumns =
    "# Time to first result\n"
    "\n"
    ":: column: 0\n"
    "#### Before\n"
    "\n"
    ":: column: 0\n"
    "## 8 min\n"
    "\n"
    ":: column: 1\n"
    "#### Now\n"
    "\n"
    ":: column: 1\n"
    "## 3 min\n";

constexpr std::string_view kFirstCheck =
    "## Try the first check\n"
    "\n"
    "```sh\n"
    "git switch -c first-check\n"
    "make test\n"
    "```\n";

std::string theme_study(std::string_view theme) {
  return header("theme-name: " + std::string(theme)) +
         "What\n"
         "changes next\n"
         "============\n"
         "\n"
         "--- :: alignment: two_column\n"
         "\n" +
         std::string(kTwoColumns) +
         "\n"
         "---\n"
         "\n"
         "> I could try an idea while it was still fresh.\n"
         "\n"
         "---\n"
         "\n"
         "## Where the time went\n"
         "\n"
         "We timed three steps from a clean checkout to the first result.\n"
         "\n"
         "| Step | Before | Now |\n"
         "| --- | --- | --- |\n"
         "| Install dependencies | 3 min | 1 min |\n"
         "| Prepare the workspace | 4 min | 1 min |\n"
         "| Run the first check | 1 min | 1 min |\n"
         "\n"
         "---\n"
         "\n" +
         std::string(kFirstCheck);
}

std::string oblique() {
  return header("theme-name: oblique") +
         "*** :: master: title1\n"
         "\n"
         "Room\n"
         "to move\n"
         "=======\n"
         "\n"
         "Designing a shorter path from idea to first result.\n"
         "\n"
         "--- :: master: title2\n"
         "\n"
         "A new\n"
         "angle\n"
         "=====\n"
         "\n"
         "## What if the first step took three minutes?\n"
         "\n"
         "--- :: alignment: two_column\n"
         "\n" +
         std::string(kTwoColumns) +
         "\n"
         "--- :: master: regular1\n"
         "\n"
         "## Where the time went\n"
         "\n"
         "We timed three steps from a clean checkout to the first result.\n"
         "\n"
         "| Step | Before | Now |\n"
         "| --- | --- | --- |\n"
         "| Install | 3 min | 1 min |\n"
         "| Configure | 4 min | 1 min |\n"
         "| Run | 1 min | 1 min |\n"
         "\n"
         "--- :: master: code\n"
         "\n" +
         std::string(kFirstCheck);
}

std::string penumbra() {
  return header("theme-name: penumbra") +
         "*** :: master: title1\n"
         "\n"
         "#### Motion studies  /  Optics\n"
         "\n"
         "# Penumbra\n"
         "\n"
         "An instrument for shaping light.\n"
         "\n"
         "--- :: master: title2\n"
         "\n"
         "#### Section 01  /  Construction\n"
         "\n"
         "# Exploded view\n"
         "\n"
         "Every ring and blade laid out along one axis.\n"
         "\n"
         "--- :: master: regular1\n"
         "\n"
         "#### Section 02  /  Exposure\n"
         "\n"
         "## Inside the iris\n"
         "\n"
         "Nine blades close the aperture a step at a time.\n"
         "\n"
         "--- :: master: regular2\n"
         "\n"
         "#### Section 03  /  Surface\n"
         "\n"
         "# Grazing light\n"
         "\n"
         "A low lamp shows every scratch on the housing.\n";
}

// Field notes and dive logs share one shape: four kicker slides around a code
// slide, the last with a closing sentence.
struct Survey {
  std::string_view theme;
  std::array<std::pair<std::string_view, std::string_view>, 5> stops;  // kicker, title
  std::string_view code_title;
  std::string_view code;
  std::string_view closing;
};

std::string survey(const Survey& s) {
  static constexpr std::array<std::string_view, 6> kMasters = {"title1", "regular1", "regular2",
                                                               "code",   "regular1", "title2"};
  std::string text = header("theme-name: " + std::string(s.theme));
  std::size_t stop = 0;
  for (std::size_t slide = 0; slide < kMasters.size(); ++slide) {
    text += (slide == 0 ? "*** :: master: " : "--- :: master: ") + std::string(kMasters[slide]) +
            "\n\n";
    if (kMasters[slide] == "code") {
      text += "## " + std::string(s.code_title) + "\n\n```rust\n" + std::string(s.code) + "```\n\n";
      continue;
    }
    const auto& [kicker, title] = s.stops[stop++];
    text += "#### " + std::string(kicker) + "\n\n# " + std::string(title) + "\n\n";
  }
  text += std::string(s.closing) + "\n";
  return text;
}

std::string nebula() {
  return survey({"nebula",
                 {{{"Field notes  /  Night survey", "One route, six stops."},
                   {"01  /  Setting out", "Let your eyes adjust."},
                   {"02  /  The count", "412 objects, 9 new."},
                   {"04  /  Two kinds of slide", "Slabs and free type."},
                   {"05  /  End", "Clear skies."}}},
                 "Exposure per stop",
                 "fn exposure(base: f32, stops: f32) -> f32 {\n    base * 2f32.powf(stops)\n}\n",
                 "Six stops on one route."});
}

std::string pelagic() {
  return survey({"pelagic",
                 {{{"Dive log  /  Station 4", "Into the open water."},
                   {"0 m  /  The surface", "Light comes in from above."},
                   {"200 m  /  Twilight", "74 species, 11 new."},
                   {"600 m  /  Two kinds of slide", "Panes and free type."},
                   {"1,000 m  /  End", "Back to the surface."}}},
                 "Depth from pressure",
                 "fn depth(pressure_bar: f32) -> f32 {\n    (pressure_bar - 1.013) * 10.2\n}\n",
                 "Six depths on one line."});
}

std::string studio_3d() {
  constexpr std::string_view kGallery =
      "scene-3d.environment: gallery, scene-3d.panels: -17 8 82 7 -21 #FFFFFF 7 | 35 4 10 76 -8 "
      "#B5D8FF 3.8 | "
      "-55 15 17 67 17 #FFD4AD 3, scene-3d.environment-rotation: 7";
  struct Study {
    std::string_view environment;  // scene keys of the panel
    std::string_view material;     // the heading's material keys
    std::string_view caption;
  };
  const std::array<Study, 5> studies = {{
      {"", "make-3d.material: metal, make-3d.highlights: 90", "LIGHT AND FORM  /  NO. 01"},
      {kGallery, "make-3d.material: brushed-aluminium", "SURFACE STUDY  /  BRUSHED ALUMINIUM"},
      {kGallery, "make-3d.material: black-lacquer", "SURFACE STUDY  /  BLACK LACQUER"},
      {kGallery, "make-3d.material: ceramic", "SURFACE STUDY  /  CERAMIC"},
      {"scene-3d.environment: neon", "make-3d.material: brushed-aluminium",
       "LIGHT STUDY  /  NEON ON ALUMINIUM"},
  }};
  std::string text = header(
      "theme-heading-font: Archivo Black, theme-studio-key-color: #FFDEBA, "
      "theme-studio-fill-color: #ACCAFF, "
      "theme-padding: 125 180, theme-valign: start");
  for (std::size_t i = 0; i < studies.size(); ++i) {
    const Study& s = studies[i];
    text += (i == 0 ? "*** :: " : "--- :: ") + std::string("background: #151A22\n\n");
    text +=
        ":: scene-3d: relief, width: 1540, height: 620, y: 92, fill.kind: color, fill.color: "
        "#526E82, rounded: 40, "
        "scene-3d.yaw: -13, scene-3d.light-angle: -133, scene-3d.light-radius: 10, "
        "scene-3d.shadows: 88";
    if (!s.environment.empty()) text += ", " + std::string(s.environment);
    text +=
        ", make-3d.enabled: true, make-3d.view: front, make-3d.material: matte, make-3d.depth: 56, "
        "make-3d.bevel: 16\n"
        "[Shape](rounded-rectangle)\n\n";
    text +=
        ":: scene-3d: relief, font: Archivo Black, size: 330, spacing: -7, x: 115, y: -455, color: "
        "#FFC08B, "
        "make-3d.enabled: true, make-3d.view: custom, make-3d.rotation-x: 4, make-3d.rotation-y: "
        "1, "
        "make-3d.position-z: 110, make-3d.depth: 62, make-3d.bevel: 10, " +
        std::string(s.material) + "\n# RELIEF\n\n";
    text +=
        ":: scene-3d: relief, font: JetBrains Mono, size: 77, spacing: 4, x: 130, y: -932, color: "
        "#CED6DA, "
        "make-3d.enabled: true, make-3d.material: matte, make-3d.view: front, make-3d.depth: 3, "
        "make-3d.position-z: 31\n" +
        std::string(s.caption) + "\n";
    if (i + 1 < studies.size()) text += "\n";
  }
  return text;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> studio_sample(
    std::span<const std::string> args) {
  for (const std::string_view word : {"counterform", "halfspace", "splice"}) {
    if (platform::flag(args, word))
      return std::pair<std::string, std::string>("theme-study.md", theme_study(word));
  }
  using Sample = std::pair<std::string_view, std::string (*)()>;
  static constexpr std::array<Sample, 5> kSamples = {{
      {"oblique", oblique},
      {"penumbra", penumbra},
      {"nebula", nebula},
      {"pelagic", pelagic},
      {"studio-3d", studio_3d},
  }};
  for (const auto& [word, text] : kSamples) {
    if (platform::flag(args, word))
      return std::pair<std::string, std::string>(std::string(word) + ".md", text());
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> studio_sample() {
  return studio_sample(deck_runtime::platform::process_arguments());
}

}  // namespace tessarine::demo
