// The inspector forms' scroll offsets and folds, kept per document window:
// the form nodes are shared by every window, so a window switch takes
// their state out into the leaving window and puts the arriving one's back.
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "tessarine/inspector/panel.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_inspector_ui/scroll.hpp"
#include "ui/node.hpp"

namespace tessarine::inspector::scroll {

namespace {

namespace spec = tsr_design::form::spec;
using tsr_inspector_ui::scroll::InspectorView;

// The scroll area a form scrolls with: its parent when that scrolls.
ui::ScrollPosition* scroll_of(ecs::World& world, ecs::Entity form) {
  const auto* parent = world.get<ecs::ChildOf>(form);
  if (!parent) return nullptr;
  auto scroll = world.get_mut<ui::ScrollPosition>(parent->parent);
  return scroll ? &scroll->get() : nullptr;
}

std::optional<InspectorMemory> swap(ecs::World& world, const windows::state::Switch&,
                                    std::optional<InspectorMemory> incoming) {
  std::vector<ecs::Entity> forms;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<layout::InspectorForm>, ecs::With<InspectorView>>())
    forms.push_back(e);
  InspectorMemory leaving;
  for (const ecs::Entity e : forms) {
    FormMemory m;
    m.form = e;
    auto& view = world.get_mut<InspectorView>(e)->get();
    if (view.tab) m.view = std::pair(view.session, *view.tab);
    for (const auto& [tab, offset] : view.offsets) m.offsets.emplace_back(tab, offset);
    view.offsets.clear();
    if (const auto* folds = world.get<spec::FoldState>(e)) m.folds = *folds;
    if (auto* scroll = scroll_of(world, e)) m.offset = scroll->offset.y;
    leaving.forms.push_back(std::move(m));
  }
  std::map<ecs::Entity, FormMemory> saved;
  if (incoming)
    for (auto& m : incoming->forms) saved.insert_or_assign(m.form, std::move(m));
  for (const ecs::Entity e : forms) {
    const auto it = saved.find(e);
    FormMemory m = it == saved.end() ? FormMemory{} : std::move(it->second);
    auto& view = world.get_mut<InspectorView>(e)->get();
    view.offsets.clear();
    for (const auto& [tab, offset] : m.offsets) view.offsets[tab] = offset;
    if (m.view) {
      view.session = m.view->first;
      view.tab = m.view->second;
    } else {
      view.session = {};
      view.tab.reset();
    }
    if (world.get<spec::FoldState>(e)) world.get_mut<spec::FoldState>(e)->get() = std::move(m.folds);
    if (auto* scroll = scroll_of(world, e)) scroll->offset.y = m.offset;
  }
  return leaving;
}

}  // namespace

void install(ecs::App& app) {
  windows::state::window_state<InspectorMemory>(app, "tessarine::inspector::scroll::InspectorMemory", &swap);
}

}  // namespace tessarine::inspector::scroll
