// The chrome's lines of the report: the navigator's search, the appearance
// with the column sizes, the panes, and the project settings sheet.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tessarine/inspector/panel.hpp"
#include "tsr_document_session/document.hpp"
#include "dump_sections.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/layout/panel.hpp"
#include "tessarine/lighttable/lighttable.hpp"
#include "tessarine/navigator/list.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tsr_inspector_ui/project_tab.hpp"

namespace tessarine::dump {

namespace {

// Takes a fraction and not a percentage: 0.25 becomes 25.0 and prints as 25%.
std::string percent(float fraction) {
  return fixed(static_cast<double>(fraction) * 100.0, 0) + "%";
}

}  // namespace

// Without the Chrome resource no line is written at all, not even those that draw on other
// resources.
void describe_chrome(ecs::World& world, std::string& out) {
  const auto* chrome = world.get_resource<layout::Chrome>();
  if (!chrome) return;
  const auto& c = *chrome;
  // The slide numbers of the navigator's rows, which list slides in order;
  // mounted or not (only those near the list's view are nodes).
  std::vector<std::size_t> indices;
  // The rows of every list found are merged and then sorted, so the order in which the query
  // visits them does not show in the report. Duplicates are kept: a slide listed twice is printed
  // and counted twice.
  for (const auto& listed : world.query<const navigator::ListedRows>())
    indices.insert(indices.end(), listed.indices.begin(), listed.indices.end());
  std::sort(indices.begin(), indices.end());
  std::string listed;
  // Indices count from zero and the report from one: 0 and 2 print as "listed 2: 1 3". With no
  // rows the line ends in "listed 0:".
  for (const std::size_t i : indices) listed += " " + std::to_string(i + 1);
  const std::size_t rows = indices.size();
  out += "navigator search " + literal(c.navigator_search) + " \xC2\xB7 hide skipped " +
         (c.hide_skipped ? "on" : "off") + " \xC2\xB7 listed " + std::to_string(rows) + ":" + listed + "\n";
  // A default LightTable stands in for a missing resource, so this line is present in either case.
  const auto* table = world.get_resource<lighttable::LightTable>();
  out += (table ? *table : lighttable::LightTable{}).describe(c) + "\n";
  const char* appearance = c.appearance == layout::Appearance::Light  ? "Light"
                           : c.appearance == layout::Appearance::Dark ? "Dark"
                                                                      : "Auto";
  // The navigator's width is worked out from the window's width and is printed even when the
  // navigator is closed.
  out += std::string("appearance ") + appearance + " \xC2\xB7 navigator " +
         (c.navigator ? "open" : "closed") + " (" +
         shortest(c.navigator_width(layout::window_width(world))) + "px) \xC2\xB7 inspectors " +
         (c.inspector ? "open" : "closed") + " (preview split " + percent(c.preview_split) + ")\n";
  const auto* playback = world.get_resource<preview::Playback>();
  // There are three outcomes: hidden without playback or with builds turned off, shown when builds
  // are on and there are controls for them, and a separate text when builds are on but there is
  // nothing to control.
  const char* timeline = !playback || !playback->builds_enabled ? "hidden"
                         : playback->has_build_controls()       ? "shown"
                                                                : "on (no builds on this slide)";
  out += "panes editor split " + percent(c.inspector_split) + " \xC2\xB7 preview " +
         (c.preview ? "shown" : "hidden") + " \xC2\xB7 layers " + (c.layers ? "open" : "closed") +
         " \xC2\xB7 status bar " + (c.status_bar ? "shown" : "hidden") + " \xC2\xB7 notes bar " +
         (c.notes_bar ? "shown" : "hidden") + " \xC2\xB7 inspector " +
         (c.inspector_expanded() ? "expanded" : "collapsed") + " \xC2\xB7 builds timeline " + timeline + "\n";
  // The dock line appears only when the dock has a width and that width is one at which a single
  // pane is shown at a time.
  if (const auto width = inspector::panel::dock_width(world);
      width && inspector::panel::one_pane_at_a_time(*width)) {
    const auto* mode = world.get_resource<inspector::panel::DockMode>();
    const auto doc = tsr_document_session::document::active_document_entity(world);
    const auto* studio = doc ? world.get<state::Studio>(*doc) : nullptr;
    // Agent mode is tested first and wins over the studio's choice of pane. Element is the
    // fallback, also when no document is active.
    const char* on = mode && mode->value == inspector::panel::DockMode::Agent ? "Agent"
                     : studio && (*studio)->inspector_slide                  ? "Slide"
                                                                             : "Element";
    out += "inspector dock " + std::to_string(static_cast<long long>(std::lround(*width))) +
           "px \xC2\xB7 one pane at a time \xC2\xB7 switcher Element | Slide | Agent on " + on + "\n";
  }
}

// Whether the project settings sheet is open and on which tab, and the
// studio's inspector pane with its tab.
void project_settings_line(const ecs::World& world, const state::Studio* studio, std::string& out) {
  // The line is written in every case: a missing Chrome reads as a closed sheet.
  const auto* chrome = world.get_resource<layout::Chrome>();
  std::string state = "closed";
  if (chrome && chrome->project_settings) {
    state = "open on " + std::string(tsr_inspector_ui::project_tab::title(chrome->project_tab)) +
            " (the deck's form: the dk.* values below; the navigator is inert) \u00b7 preview 3d " +
            (chrome->project_scene() ? "on" : "off") + " \u00b7 animated background " +
            (chrome->project_background() ? "on" : "off");
  }
  // Without a studio the pane falls back to Element and the subtab to "style".
  const bool slide_pane = studio && (*studio)->inspector_slide;
  const auto pane = slide_pane ? tsr_document_session::Pane::Slide : tsr_document_session::Pane::Element;
  out += "project settings " + state + " \u00b7 pane " + std::string(tsr_document_session::id(pane)) + " \u00b7 subtab " +
         std::string(studio ? (*studio)->inspector_tab_id(slide_pane) : std::string_view("style")) + "\n";
}

}  // namespace tessarine::dump
