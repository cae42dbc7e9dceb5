// Adds the inspector's two systems to the application: form undo turned
// into the application's undo in the UI phase Inspector, and the reveal of
// requested rows after the UI layout, when positions are final. Generic
// over the application's host component (which dereferences to the
// session), its inspector form marker, its code animations form marker and
// the marker that flashes a found row.
#pragma once

#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/action.hpp"
#include "tsr_inspector_ui/scroll.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"

namespace tsr_inspector_ui {

template <class Host, class Form, class CodeForm, class Flash>
void reveal_item(ecs::World& world) {
  std::vector<ecs::Entity> forms, code_forms;
  for (ecs::Entity e :
       world.query<ecs::Entity, ecs::With<Form>, ecs::With<scroll::InspectorView>>())
    forms.push_back(e);
  for (ecs::Entity e :
       world.query<ecs::Entity, ecs::With<CodeForm>, ecs::With<scroll::InspectorView>>())
    code_forms.push_back(e);
  if (forms.empty() && code_forms.empty()) return;
  const tsr_document_session::SessionState* front = nullptr;
  if (const auto doc = tsr_document_session::document::active_document_entity(world))
    if (const Host* host = world.get<Host>(*doc)) front = &**host;
  scroll::reveal_in(world, forms, code_forms, front,
                    [](ecs::World& w, ecs::Entity row) { w.insert(row, Flash{}); });
}

template <class Host, class Form, class CodeForm, class Flash>
void install(ecs::App& app) {
  app.add_systems(ecs::Update,
                  ecs::system("tsr_inspector_ui::field_undo", &field_undo)
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Inspector)));
  app.add_systems(ecs::PostUpdate, ecs::system("tsr_inspector_ui::scroll::reveal_item",
                                               &reveal_item<Host, Form, CodeForm, Flash>)
                                       .after(ui::UiSystems::layout()));
}

}  // namespace tsr_inspector_ui
