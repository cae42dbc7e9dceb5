// Revealing a setting: the search closes, the dock shows the field's
// target and tab with its folds open and asks the inspector to scroll to
// the row, which then flashes; and the search's installation.
#include <algorithm>
#include <string>
#include <vector>

#include "tessarine/inspector/panel.hpp"
#include "tessarine/inspector/search.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows/state.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/scroll.hpp"
#include "ui/focus.hpp"

namespace tessarine::inspector::search {

namespace {

using tsr_model::props::Owner;

// The tab id the inspector's reveal compares with the shown tab.
std::string_view tab_id(Edits edits, SubTab tab) {
  // A group has ids of its own, and a tab that is neither Style nor Arrange counts as
  // "group-animate". A slide renames only Arrange, to "layout". An element leaves the switch and
  // uses the session's id for the tab.
  switch (edits) {
    case Edits::Group:
      return tab == SubTab::Style ? "group" : tab == SubTab::Arrange ? "group-arrange" : "group-animate";
    case Edits::Slide:
      return tab == SubTab::Arrange ? "layout" : tsr_document_session::id(tab);
    case Edits::Element:
      break;
  }
  return tsr_document_session::id(tab);
}

}  // namespace

// Runs in a fixed order: close the search, show the inspector, select the target and tab, open the
// folds, then ask for the scroll. It does nothing unless a message came in.
void reveal(ecs::World& world, ecs::Local<ecs::MessageCursor<RevealSetting>> cursor) {
  std::optional<Place> last;
  if (const auto* queue = world.messages<RevealSetting>())
    cursor->read(*queue, [&](const RevealSetting& m) { last = m.place; });
  if (!last) return;
  const Place place = std::move(*last);

  // Close the search.
  if (auto search = world.resource_mut<InspectorSearch>()) {
    auto& s = search->get();
    s.query.clear();
    s.highlighted = 0;
    s.refocus = false;
  }
  std::vector<ecs::Entity> fields;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<SearchField>>()) fields.push_back(e);
  for (const ecs::Entity e : fields) set_text(world, e, "");
  // Focus is dropped only if a search field has it; focus held elsewhere stays.
  if (auto focus = world.resource_mut<ui::InputFocus>())
    if (const auto e = focus->get().get(); e && world.has<SearchField>(*e)) focus->get().clear();
  if (auto chrome = world.resource_mut<layout::Chrome>()) {
    chrome->get().show_inspector();
    if (chrome->get().project_settings) chrome->get().set_project_settings(false, 0);
  }
  if (auto mode = world.resource_mut<panel::DockMode>())
    if (mode->get().value != panel::DockMode::Inspector) mode->get().value = panel::DockMode::Inspector;
  if (auto wake = world.resource_mut<tsr_design::wake::Wake>()) wake->get().frames(6);

  const auto doc = tsr_document_session::document::active_document_entity(world);
  // With no active document the work ends here, though the search is already closed and the dock
  // already shows the inspector.
  if (!doc || !world.get<state::Studio>(*doc)) return;
  const bool slide = place.edits == Edits::Slide;
  Owner owner;
  tsr_document_session::SessionState* session_ptr = nullptr;
  {
    auto studio_mut = world.get_mut<state::Studio>(*doc);
    auto& studio = studio_mut->get();
    auto& session = studio.session();
    session_ptr = &session;
    // The slide flag and its tab are set before the target is looked up. A slide keeps its tab in
    // a field of its own, apart from the one set_subtab changes.
    session.inspector_slide = slide;
    if (slide) {
      session.slide_tab = static_cast<std::uint8_t>(place.tab);
    } else {
      session.set_subtab(place.tab);
    }
    switch (place.edits) {
      case Edits::Element: {
        const auto* element = session.current_element();
        // While a group is active, the element is selected by itself first, so that the inspector
        // turns from the group to the element.
        if (session.active_group() && element) {
          // The id is copied because the span points at it, and the selection may change what
          // `element` leads to. The element is read again afterwards for the same reason.
          const std::uint64_t id = element->id;
          studio.select_nodes(std::span(&id, 1), false, id);
        }
        element = studio.session().current_element();
        if (!element) return;
        owner = Owner::element(element->id);
        break;
      }
      case Edits::Group: {
        const auto group = session.current_group();
        if (!group) return;
        // A group that is already entered is left as it is; otherwise it is selected by its id.
        if (session.entered_group != group) {
          const std::uint64_t id = *group;
          studio.select_nodes(std::span(&id, 1), false, std::nullopt);
        }
        owner = Owner::element(*group);
        break;
      }
      case Edits::Slide: {
        const auto* current = session.current_slide();
        if (!current) return;
        owner = Owner::slide(current->key);
        break;
      }
    }
  }

  // Finds the form whose slide flag matches the place. It must also have folds and a view, since
  // both are written below.
  std::optional<ecs::Entity> form;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<layout::InspectorForm>, ecs::With<spec::FoldState>,
                                   ecs::With<tsr_inspector_ui::scroll::InspectorView>>())
    if (world.get<layout::InspectorForm>(e)->slide == slide) {
      form = e;
      break;
    }
  if (!form) return;
  {
    auto folds = world.get_mut<spec::FoldState>(*form);
    // Opens every fold on the way to the row. A key not seen before is added as open, and one
    // stored as closed is switched; folds off the path keep their state.
    for (const auto& key : place.path) {
      auto [it, fresh] = folds->get().open.try_emplace(key, true);
      if (!fresh && !it->second) it->second = true;
    }
  }
  // Made last, because it describes the session, owner and tab as the steps above left them. The
  // inspector does the scrolling once it finds the request on its view.
  auto request = tsr_inspector_ui::scroll::InspectorReveal::row(*session_ptr, owner, place.anchor,
                                                                 slide ? 1 : 0, tab_id(place.edits, place.tab));
  world.get_mut<tsr_inspector_ui::scroll::InspectorView>(*form)->get().reveal = std::move(request);
}

// Advances each flashing row by one step per run, and takes the Flash component off when its time
// is up.
void flash(ecs::World& world) {
  const double delta = world.get_resource<ecs::Time>() ? world.get_resource<ecs::Time>()->delta_secs() : 0.0;
  // A step is at least 1/120 of a second, so the flash moves on even when the clock reports no
  // time: a delta of 0 still adds about 0.0083.
  const float step = std::max(static_cast<float>(delta), 1.0F / 120.0F);
  std::vector<ecs::Entity> flashing;
  for (ecs::Entity e : world.query<ecs::Entity, ecs::With<Flash>>()) flashing.push_back(e);
  if (flashing.empty()) return;
  for (const ecs::Entity e : flashing) {
    const float before = world.get<Flash>(e)->elapsed;
    // Exactly zero marks a row's first run. The step is always above zero, so the background is
    // set once and not on each run.
    if (before == 0.0F) world.insert(e, tsr_design::tokens::Bg{24});
    const float elapsed = before + step;
    world.get_mut<Flash>(e)->get().elapsed = elapsed;
    if (elapsed >= kFlashSeconds) {
      world.remove<Flash>(e);
      if (!world.has<SearchResult>(e)) world.insert(e, tsr_design::tokens::Bg{63});
    }
  }
  // More frames are requested while rows flash. Once none is left, the early return above ends the
  // requests.
  if (auto wake = world.resource_mut<tsr_design::wake::Wake>()) wake->get().frames(2);
}

void install(ecs::App& app) {
  windows::state::window_resource<InspectorSearch>(app, [] { return InspectorSearch{}; });
  windows::state::describe_kept<InspectorSearch>(app,
                                                 [](const InspectorSearch& s) { return s.describe_kept(); });
  app.init_resource<InspectorSearch>();
  app.init_resource<SearchResults>();
  app.init_resource<tsr_design::wake::Wake>();
  app.add_message<RevealSetting>();
  // A reveal message also wakes the app, so it is handled without waiting for other input.
  tsr_design::wake::wake_on<RevealSetting>(app);
  // The entering window's query comes back into the field.
  windows::state::on_enter(app, [](ecs::World& world) {
    const auto* search = world.get_resource<InspectorSearch>();
    // Without the resource the fields are set to empty text, so nothing from the window just left
    // remains in them.
    const std::string query = search ? search->query : std::string();
    std::vector<ecs::Entity> fields;
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<SearchField>>()) fields.push_back(e);
    for (const ecs::Entity e : fields) set_text(world, e, query);
  });
}

}  // namespace tessarine::inspector::search
