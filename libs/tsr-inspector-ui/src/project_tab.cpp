/*
 * Gives each project tab its fixed title and tells which ones have a preview, without keeping any
 * state.
 */
#include "tsr_inspector_ui/project_tab.hpp"

namespace tsr_inspector_ui::project_tab {

std::string_view title(Tab tab) {
  switch (tab) {
    case Tab::Theme:
      return "Theme";
    case Tab::Overrides:
      return "Overrides";
    case Tab::Presets:
      return "Presets";
    case Tab::Scripts:
      return "Scripts";
    case Tab::Stats:
      return "Stats";
  }
  // Reached only when the value matches none of the cases.
  return "Theme";
}

bool has_preview(Tab tab) { return tab == Tab::Theme || tab == Tab::Overrides; }

}  // namespace tsr_inspector_ui::project_tab
