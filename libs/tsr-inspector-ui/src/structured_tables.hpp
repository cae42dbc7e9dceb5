// The fixed tables behind the structured values: font-feature toggles,
// dash presets, light-panel fields and panel presets.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tsr_inspector_ui::structured::tables {

// Part names the toggle's field below "font-features"; feature_rows selects entries by it.
struct FeaturePart {
  std::string_view part, tag, label;
  std::uint32_t value;  // written when the toggle is on
  std::string_view tooltip;
};
// The last entry is inverted: switching "No Ligatures" on writes 0, while the others write 1.
inline constexpr std::array<FeaturePart, 5> kFeatures = {{
    {"tnum", "tnum", "Tabular", 1, "Tabular figures: every digit as wide ('tnum')"},
    {"onum", "onum", "Old-Style", 1, "Old-style figures, with ascenders and descenders ('onum')"},
    {"zero", "zero", "Slashed 0", 1, "A zero with a slash or dot ('zero')"},
    {"smcp", "smcp", "Small Caps", 1, "Small capitals for lowercase letters ('smcp')"},
    {"liga", "liga", "No Ligatures", 0, "Standard ligatures (fi, fl) off ('liga' 0)"},
}};

struct DashPreset {
  std::string_view id, label, pattern;  // "solid" has no pattern
};
inline constexpr std::array<DashPreset, 5> kDashes = {{
    {"solid", "Solid", ""},
    {"dashed", "Dashed", "24px 12px"},
    {"dotted", "Dotted", "4px 8px"},
    {"dash-dot", "Dash-Dot", "24px 8px 4px 8px"},
    {"long-dash", "Long Dash", "48px 16px"},
}};
// Equals none of the preset patterns above, so it can be told apart from them by its text.
inline constexpr std::string_view kCustomDash = "16px 6px 4px 6px";

struct PanelField {
  std::string_view name, label;
  double min, max;
};
// The order is that of the values in a panel's text. In "40 10 8 70 0 #FFFFFF 3" azimuth is 40,
// elevation 10, width 8, height 70, roll 0 and intensity 3.
inline constexpr std::array<PanelField, 7> kPanelFields = {{
    {"azimuth", "Azimuth", -180, 180},
    {"elevation", "Elevation", -90, 90},
    {"width", "Width", 1, 170},
    {"height", "Height", 1, 170},
    {"roll", "Roll", -180, 180},
    {"color", "Color", 0, 0},
    {"intensity", "Intensity", 0, 64},
}};
// The 0-based position of "color" in kPanelFields. It has to follow if the fields are reordered,
// because the color has no numeric range.
inline constexpr std::size_t kColorField = 5;
inline constexpr std::size_t kMaxPanels = 6;

struct PanelPreset {
  std::string_view id, label, pattern;
};
// Each pattern gives all seven fields in table order, with numbers inside the ranges above.
inline constexpr std::array<PanelPreset, 5> kPanelPresets = {{
    {"softbox", "Softbox", "0 30 60 40 0 #FFFFFF 3"},
    {"strip", "Strip Light", "40 10 8 70 0 #FFFFFF 3"},
    {"top", "Top Light", "0 70 90 30 0 #FFFFFF 2"},
    {"rim", "Rim Light", "160 10 10 60 0 #DCEBFF 4"},
    {"warm", "Warm Fill", "-45 20 50 50 0 #FFD9A8 2.5"},
}};

// The scene recipe's panel reader accepts the text.
bool valid_panels(std::string_view text);

}  // namespace tsr_inspector_ui::structured::tables
