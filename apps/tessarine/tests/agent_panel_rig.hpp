// The agent panel's test world: one document window with the agent
// plugin and a dock page, and look-ups of the panel's nodes.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "agent_world.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/agent.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/requests.hpp"
#include "window/window.hpp"

namespace agent_panel_test {

namespace session = tessarine::agent::session;
namespace panel = tessarine::agent::panel;
namespace c = tsr_agent::composer;
namespace doc = tsr_document_session::document;
namespace tokens = tsr_design::tokens;
using tsr_agent::Action;
using tsr_agent::Mode;

// The constructor leaves the panel built and settled, so a test can look up nodes at once. After
// changing state or sending input, call settle() before looking again.
struct Rig {
  ecs::App app;
  ecs::Entity page{};
  Rig() {
    agent_world::add_plugins(app);
    const ecs::Entity d = world().spawn(doc::EditorDocument{tsr_blocks::Editor::demo(1)},
                                        std::move(*tessarine::state::Studio::create(tsr_model::props::Props{})));
    (void)doc::activate_document(world(), d);
    (void)world().spawn(window::Window{}, window::PrimaryWindow{});
    // The document and the primary window exist before this first frame, and the dock page is
    // added only after it.
    app.update();
    page = world().spawn(ui::Node{}, tessarine::inspector::panel::AgentPanel{});
    settle();
  }
  ecs::World& world() { return app.world(); }
  // Runs several frames, so that work spread over successive updates can finish before a test
  // looks.
  void settle(int frames = 4) {
    for (int i = 0; i < frames; ++i) app.update();
  }
  session::State& state() { return world().resource_mut<session::State>()->get(); }
  // Dereferences without a check, so a session must be active.
  session::Session& active() { return *state().active(); }
  // Copies every text in the world, whether or not its node is displayed. Use shown() to test
  // visibility.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& t : world().query<const ui::Text>()) out.push_back(t.text);
    return out;
  }
  // Matches a whole text exactly, while contains_text() accepts a part of one.
  bool has_text(std::string_view want) {
    const auto all = texts();
    return std::ranges::find(all, want) != all.end();
  }
  bool contains_text(std::string_view part) {
    const auto all = texts();
    return std::ranges::any_of(all, [&](const std::string& t) { return t.find(part) != std::string::npos; });
  }
  // Collects the entities first, so callers can change the world while going through the result.
  template <class C>
  std::vector<ecs::Entity> marked() {
    std::vector<ecs::Entity> out;
    for (const auto& [e, m] : world().query<ecs::Entity, const C>()) {
      (void)m;
      out.push_back(e);
    }
    return out;
  }
  // Looks at the node's own display only, so a node under a hidden parent still counts as shown.
  // The entity must have a ui::Node.
  bool shown(ecs::Entity e) { return world().get<ui::Node>(e)->display != ui::Display::None; }
  std::optional<ecs::Entity> button(const Action& action) {
    for (const auto& [e, b] : world().query<ecs::Entity, const c::ComposerButton>())
      if (b.action == action) return e;
    return std::nullopt;
  }
  // The button must exist, as the optional is not checked.
  bool button_shown(const Action& action) { return shown(*button(action)); }
  // Throws if there is no prompt.
  ecs::Entity prompt() { return marked<c::Prompt>().at(0); }
  // Finds the label by the index of the alternative its value holds, and gives "(none)" when no
  // label matches, which tells that case from an empty text.
  std::string label_text(std::size_t variant) {
    for (const auto& [l, t] : world().query<const c::Label, const ui::Text>())
      if (l.value.index() == variant) return t.text;
    return "(none)";
  }
};

}  // namespace agent_panel_test
