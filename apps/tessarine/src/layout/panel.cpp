/*
 * Turns the state in Chrome into the sizes and visibility of the panel nodes. panel_sizes does the
 * arithmetic without touching the world, and sync_panel_layout feeds it the window width, the last
 * laid-out workspace height and the history browsing state, then writes the result to the marked
 * nodes. Separately, auto_collapse opens or closes the navigator when the window changes, and
 * PanelFolds::set passes a fold to the forms that its key belongs to.
 */
#include "tessarine/layout/panel.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tessarine/inspector/layers.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tessarine/layout/status.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/sync/history/browsing.hpp"
#include "tsr_design/form/spec.hpp"
#include "ui/node.hpp"
#include "window/window.hpp"

namespace tessarine::layout {

namespace {

using nodes::marked;
using nodes::edit_node;

template <class M, class F>
void edit_all(ecs::World& world, F&& edit) {
  for (ecs::Entity e : marked<M>(world)) edit_node(world, e, edit);
}

// With no match or several, nothing is edited, because the sizes are meant for one panel.
template <class M, class F>
void edit_single(ecs::World& world, F&& edit) {
  const auto nodes = marked<M>(world);
  if (nodes.size() == 1) edit_node(world, nodes.front(), edit);
}

ui::Display shown(bool on) { return on ? ui::Display::Flex : ui::Display::None; }

}  // namespace

float window_width(ecs::World& world) {
  std::optional<float> width;
  int count = 0;
  for (const auto& w : world.query<const window::Window, ecs::With<window::PrimaryWindow>>()) {
    width = w.resolution.width();
    ++count;
  }
  // Without exactly one primary window, callers get 1600 to work with.
  return count == 1 ? *width : 1600.0f;
}

PanelSizes panel_sizes(const Chrome& chrome, float w, std::optional<float> workspace_height,
                       bool browsing) {
  // Browsing hides both side panels and forces the preview on, whatever Chrome says; Chrome itself
  // is not changed, so its choices apply again afterwards.
  PanelSizes s;
  s.navigator_visible = chrome.navigator && !browsing;
  s.inspector_visible = chrome.inspector && !browsing;
  s.preview_visible = chrome.preview || browsing;
  s.nav = browsing ? 0 : chrome.navigator_width(w);
  s.layers = browsing ? 0 : inspector::layers::width(chrome, w);
  s.room = w - s.nav - s.layers - 1;
  // 359 is the 190 and 160 minimum heights set in sync_panel_layout plus the 9 px preview divider.
  // Below that, or before a height is known, the minimums drop to 0 so the columns can shrink.
  s.tall = s.preview_visible && workspace_height && *workspace_height >= 359;
  s.inspector_min = 320;
  // The larger minimum applies only if the inspector's share already reaches 561. With a room of
  // 800, a split of 0.25 and no layers, the share is 600, so the minimum becomes 800 - 380 = 420
  // and the workspace keeps 380.
  if (s.inspector_visible && s.room * (1 - chrome.inspector_split) >= 561) {
    const float reserve = s.layers > 0 ? 210 : 380;
    s.inspector_min = std::clamp(s.room - reserve, 320.0f, 561.0f);
  }
  // With layers shown the workspace gives way first, down to 100. A room of 400 leaves 80 beside
  // the 320 inspector, so the minimum is 100.
  s.workspace_min = s.layers == 0 ? 380 : std::clamp(s.room - s.inspector_min, 100.0f, 380.0f);
  return s;
}

float leading_padding(const Chrome& chrome) {
  if (chrome.full_screen || !platform::native::is_mac()) return 12;
  if (chrome.window_buttons_end)
    return std::max(round_half_away(*chrome.window_buttons_end + 16), 76.0f);
  return 76;
}

void sync_panel_layout(ecs::World& world) {
  const Chrome* chrome_ptr = world.get_resource<Chrome>();
  if (!chrome_ptr) return;
  // A copy, so the edits below do not depend on a pointer into the world they change.
  const Chrome chrome = *chrome_ptr;
  const float w = window_width(world);
  std::optional<float> workspace_height;
  if (const auto workspaces = marked<EditorWorkspace>(world); workspaces.size() == 1) {
    if (const auto* c = world.get<ui::ComputedNode>(workspaces.front()))
      workspace_height = c->logical_size().y;
  }
  const bool browsing = sync::history::browsing_active(world);
  const PanelSizes s = panel_sizes(chrome, w, workspace_height, browsing);

  // Asked every frame, shown or not: the alert follows the presses it sees.
  const bool status_bar = status::raised(world) || chrome.status_bar;
  edit_all<status::StatusBar>(world, [&](ui::Node& n) { n.display = shown(status_bar); });
  edit_all<NotesBar>(world, [&](ui::Node& n) { n.display = shown(chrome.notes_bar); });
  edit_single<toolbar::ToolbarLeading>(
      world, [&](ui::Node& n) { n.padding.left = ui::Val::px(leading_padding(chrome)); });
  edit_single<NavColumn>(world, [&](ui::Node& n) {
    n.display = shown(s.navigator_visible);
    n.width = ui::Val::px(s.nav);
  });
  edit_single<EditorWorkspace>(world, [&](ui::Node& n) {
    n.min_width = ui::Val::px(s.workspace_min);
    // The split and its remainder on the dock are the growth shares; with the inspector hidden the
    // workspace takes all of the free width.
    n.flex_grow = s.inspector_visible ? chrome.inspector_split : 1.0f;
  });
  edit_single<InspectorDock>(world, [&](ui::Node& n) {
    n.display = shown(s.inspector_visible);
    n.flex_grow = 1 - chrome.inspector_split;
    n.min_width = ui::Val::px(s.inspector_min);
  });
  edit_all<StageColumn>(world, [&](ui::Node& n) {
    n.display = shown(s.preview_visible);
    n.flex_grow = s.preview_visible ? chrome.preview_split : 1.0f;
    n.min_height = ui::Val::px(s.tall ? 190 : 0);
  });
  edit_all<EditorColumn>(world, [&](ui::Node& n) {
    n.display = ui::Display::Flex;
    n.flex_grow = s.preview_visible ? 1 - chrome.preview_split : 1.0f;
    n.min_height = ui::Val::px(s.tall ? 160 : 0);
  });
  edit_all<NavigatorEdge>(world, [&](ui::Node& n) { n.display = shown(s.navigator_visible); });
  edit_all<InspectorDivider>(world, [&](ui::Node& n) { n.display = shown(s.inspector_visible); });
  edit_all<PreviewDivider>(world, [&](ui::Node& n) { n.display = shown(s.preview_visible); });
}

void auto_collapse(ecs::World& world) {
  int changed = 0, count = 0;
  float width = 0;
  for (const auto& w : world.query<ecs::Ref<window::Window>, ecs::With<window::PrimaryWindow>>()) {
    ++count;
    if (w.is_changed()) {
      ++changed;
      width = w->resolution.width();
    }
  }
  // Acts only when the sole primary window has changed, so a navigator toggled by other means is
  // left alone until then.
  if (count != 1 || changed != 1) return;
  auto chrome = world.resource_mut<Chrome>();
  if (!chrome) return;
  // An explicit choice beats the width. Without one, 1240 opens the navigator and 1239 closes it.
  const bool wanted = chrome->read().navigator_choice.value_or(width >= 1240);
  // Written only on a difference, so observers of Chrome are not woken by every resize step.
  if (wanted != chrome->read().navigator) (*chrome)->navigator = wanted;
}

// The key's prefix picks the form: dk for the project form, sl for inspector forms with slide set,
// and anything else but notes for those without it.
void PanelFolds::set(std::string key, bool open) {
  using tsr_design::form::spec::FoldState;
  const auto starts = [&](std::string_view a, std::string_view b) {
    return key.starts_with(a) || key.starts_with(b);
  };
  const bool deck = starts("dk-", "dk.");
  const bool slide = starts("sl-", "sl.");
  // Entities are gathered first, so the query is finished before any fold state is changed.
  std::vector<ecs::Entity> roots;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<FoldState>>()) roots.push_back(e);
  for (ecs::Entity e : roots) {
    bool takes = false;
    if (key == "notes") {
      takes = world.has<NotesForm>(e);
    } else if (deck) {
      takes = world.has<ProjectForm>(e);
    } else if (const auto* form = world.get<InspectorForm>(e)) {
      takes = form->slide == slide;
    }
    if (!takes) continue;
    const auto* folds = world.get<FoldState>(e);
    // A stored equal value is left alone to avoid marking a change. A key not yet stored is
    // written even when closed.
    if (const auto it = folds->open.find(key); it != folds->open.end() && it->second == open)
      continue;
    (*world.get_mut<FoldState>(e))->open.insert_or_assign(key, open);
  }
}

}  // namespace tessarine::layout
