// The tabs of the project settings sheet, in order.
#pragma once

#include <cstdint>
#include <string_view>

namespace tsr_inspector_ui::project_tab {

enum class Tab : std::uint8_t { Theme, Overrides, Presets, Scripts, Stats };

// "Theme", "Overrides", "Presets", "Scripts", "Stats".
std::string_view title(Tab tab);
// The sheet shows the slide preview beside Theme and Overrides only.
bool has_preview(Tab tab);

}  // namespace tsr_inspector_ui::project_tab
