// The ACP agent section: built once per AI Models page, then only shown,
// hidden, enabled and refilled from `Browser` and the settings view, each
// value written only when it differs so a quiet frame marks nothing.
#include "tsr_agent/registry_ui.hpp"

#include <algorithm>

#include "panel_nodes.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_agent/registry_install.hpp"
#include "tsr_agent/settings.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/nodes.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tsr_agent::registry_ui {

namespace {

namespace tokens = tsr_design::tokens;
namespace spec = tsr_design::form::spec;
namespace buttons = tsr_design::form::controls::buttons;
using tokens::Tok;
using tsr_design::nodes::node;
using tsr_agent::composer::marked;
using tsr_agent::composer::set_display;

constexpr std::string_view kIntro =
    "Use a coding agent such as Codex to work on your slides. Tessarine connects to it through the Agent Client "
    "Protocol (ACP). The agent runs on your computer and uses its own sign-in.";
constexpr std::string_view kCommandNote =
    "Enter an installed ACP executable and its arguments. Quote paths that contain spaces.";

// Wrapping is always on, since descriptions and status texts can be wider than the panel.
ecs::Entity line(ecs::World& world, ecs::Entity parent, std::string text, ui::TextFont font, std::uint8_t token) {
  return tsr_design::nodes::text(world, parent, std::move(text), std::move(font), Tok(token),
                                 tsr_design::nodes::Wrap::Yes);
}

// A hidden column takes no room in the layout but still exists, so the update systems can find it
// by its marker and show it later. flex_shrink 0 keeps it from being squeezed when space runs
// short.
ecs::Entity column(ecs::World& world, ecs::Entity parent, float gap, bool shown) {
  ui::Node n;
  n.flex_direction = ui::FlexDirection::Column;
  n.row_gap = ui::Val::px(gap);
  n.flex_shrink = 0;
  n.display = shown ? ui::Display::Flex : ui::Display::None;
  return node(world, parent, n);
}

using detail::wrapping_row;

void set_disabled(ecs::World& world, ecs::Entity e, bool disabled) {
  composer::set_flag<tokens::Disabled>(world, e, disabled);
}

// An entity without the Disabled component counts as enabled.
bool is_disabled(const ecs::World& world, ecs::Entity e) {
  const auto* d = world.get<tokens::Disabled>(e);
  return d != nullptr && d->value;
}

// For buttons whose message is known when they are built. Browse and Agent Setup use click
// observers instead, because they need the clicked entity or the settings at the time of the
// click.
ecs::Entity request_button(ecs::World& world, ecs::Entity parent, Request request, std::string_view label,
                           spec::ButtonStyle style) {
  return buttons::spawn_message_button(world, parent, std::move(request), label, style);
}

// Being an observer of its own, it has to check the disabled flag itself. Stopping propagation
// keeps the click from the entities around the button.
void browse_click(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  t.propagate(false);
  if (is_disabled(world, t.target())) return;
  world.write_message(Request{Request::Browse{t.target()}});
}

void setup_click(ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& world) {
  t.propagate(false);
  // The website is looked up at the click, so the button need not be rebuilt when another agent
  // becomes active. Without an installed agent or a website the click does nothing.
  const auto* view = world.get_resource<settings::SettingsView>();
  const registry::InstalledAgent* agent = view ? view->preferences.installed_acp_agent() : nullptr;
  if (agent != nullptr && agent->website) world.write_message(Request{Request::OpenUrl{*agent->website}});
}

void despawn_children(ecs::World& world, ecs::Entity e) {
  // The list is copied first because each despawn changes the children being walked.
  const std::vector<ecs::Entity> old(world.children(e).begin(), world.children(e).end());
  for (const ecs::Entity child : old) world.despawn(child);
}

template <class C>
bool any_added(ecs::World& world) {
  bool added = false;
  for (const ecs::Entity e : world.query<ecs::Entity, ecs::Added<C>>()) {
    (void)e;
    added = true;
  }
  return added;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Request& request) {
  // One overload per alternative and no catch-all: a new kind of request does not compile until it
  // gets its text here.
  struct Print {
    std::ostream& os;
    void operator()(const Request::Browse& b) const { os << "Browse(" << b.button.bits() << ")"; }
    void operator()(const Request::Review& r) const { os << "Review(" << r.id << ")"; }
    void operator()(const Request::Install& i) const { os << "Install(" << i.id << ")"; }
    void operator()(const Request::Custom&) const { os << "Custom"; }
    void operator()(const Request::Dismiss&) const { os << "Dismiss"; }
    void operator()(const Request::OpenUrl& u) const { os << "OpenUrl(" << u.url << ")"; }
  };
  std::visit(Print{os}, request.value);
  return os;
}

std::ostream& operator<<(std::ostream& os, const ModelRequest&) { return os << "Refresh"; }

bool ready(const registry::Entry& entry, const Preferences& preferences) {
  const auto it = preferences.acp_registry_agents.find(entry.id);
  return it != preferences.acp_registry_agents.end() && it->second.version == entry.version &&
         it->second.launch_command().has_value();
}

// Picking an agent only sends a Review request for it; installing takes a second click on the
// card. The order is that of the entries passed in.
std::vector<spec::ChoiceGroup> registry_choices(const std::vector<registry::Entry>& entries) {
  std::vector<spec::Choice> choices;
  for (const registry::Entry& e : entries)
    choices.push_back(spec::Choice::new_(e.id, e.name)
                          .with_subtitle(e.version)
                          .with_action(tsr_design::action::Action::message(Request{Request::Review{e.id}})));
  return {settings::group(std::move(choices))};
}

// The empty id stands for the custom command and is always first, so the result is never empty.
// update_controls() relies on that to take an empty remembered list as one not built yet.
std::vector<spec::Choice> agent_choices(const Preferences& preferences) {
  std::vector<spec::Choice> choices{spec::Choice::new_("", "Custom command")};
  for (const auto& [id, agent] : preferences.acp_registry_agents)
    choices.push_back(spec::Choice::new_(id, agent.name).with_subtitle(agent.version));
  return choices;
}

void open_registry(ecs::World& world, ecs::Entity anchor) {
  const auto* browser = world.get_resource<Browser>();
  if (browser == nullptr) return;
  // Built before init_resource() touches the world, after which browser is no longer used.
  auto groups = registry_choices(browser->entries);
  const spec::FieldId field{std::string(kRegistryField)};
  // The picker's resource gets the groups first, because the message below moves them away.
  world.init_resource<tsr_design::popover::PickerChoices>().set(std::vector<spec::FieldId>{field}, groups);
  tsr_design::popover::OpenPicker open;
  open.groups = std::move(groups);
  open.anchor = anchor;
  open.field = field;
  world.write_message(std::move(open));
}

// Builds the section once, with markers on the parts that change. update_controls() and
// mount_review() later find those parts by marker, so no entity ids need to be stored.
void mount(ecs::World& world, ecs::Entity parent) {
  (void)line(world, parent, std::string(kIntro), tokens::ty::body(), 15);
  // Starts hidden and empty; update_controls() fills it once at least one agent is installed.
  world.insert(column(world, parent, 0, false), ActiveAgent{});

  const ecs::Entity row = wrapping_row(world, parent, 8, 6);
  // The action is left empty because browse_click() sends the message, with the button itself in
  // it.
  const ecs::Entity browse =
      buttons::spawn_button(world, row, tsr_design::action::Action{}, "Add Agent from Registry…",
                            spec::ButtonStyle::Outlined());
  world.insert(browse, BrowseButton{});
  world.insert(browse, tokens::Disabled{false});
  world.observe(browse, &browse_click);
  (void)request_button(world, row, Request{Request::Custom{}}, "Add Custom Agent…", spec::ButtonStyle::Plain());
  const ecs::Entity setup =
      buttons::spawn_button(world, row, tsr_design::action::Action{}, "Agent Setup", spec::ButtonStyle::Plain());
  world.insert(setup, SetupButton{});
  world.observe(setup, &setup_click);
  // Stays hidden until the active agent turns out to have a website.
  set_display(world, setup, false);

  const ecs::Entity form = column(world, parent, 8, false);
  world.insert(form, CustomForm{});
  (void)settings::labeled(world, form, "ACP command", [](ecs::World& w, ecs::Entity r) {
    tsr_design::form::controls::spawn_control(
        w, r, spec::RowSpec::new_("", spec::FieldId(std::string(kCommandField)), spec::Control::Text{}));
  });
  (void)line(world, form, std::string(kCommandNote), tokens::ty::small(), 15);

  // Shown from the start but without children; mount_review() puts the card and the status line
  // in.
  world.insert(column(world, parent, 8, true), Review{});

  (void)settings::labeled(world, parent, "Model choices", [](ecs::World& w, ecs::Entity r) {
    ui::Node n;
    n.flex_direction = ui::FlexDirection::Column;
    n.row_gap = ui::Val::px(4);
    n.flex_grow = 1;
    // Flex items do not normally shrink below the width of their content. A zero minimum lets this
    // column narrow so that its text wraps.
    n.min_width = ui::Val::zero();
    const ecs::Entity c = node(w, r, n);
    const ecs::Entity buttons_row = node(w, c, ui::Node{});
    (void)buttons::spawn_message_button(w, buttons_row, ModelRequest{}, "Refresh Model Choices",
                                        spec::ButtonStyle::Outlined());
    // Starts as empty text, with a marker by which it can be found and filled.
    w.insert(line(w, c, "", tokens::ty::small(), 15), RefreshStatus{});
  });
}

// busy means that a request is pending and locks both Install and Cancel. is_ready changes only
// the label of the main button, not the request it sends.
void spawn_review(ecs::World& world, ecs::Entity parent, const registry::Entry& entry, bool busy, bool is_ready) {
  ui::Node n;
  n.flex_direction = ui::FlexDirection::Column;
  n.row_gap = ui::Val::px(8);
  n.padding = ui::UiRect::all(ui::Val::px(12));
  n.border = ui::UiRect::all(ui::Val::px(1));
  n.flex_shrink = 0;
  const ecs::Entity card = node(world, parent, n);
  world.insert(card, ui::BorderRadius::px(7));
  world.insert(card, tokens::Bg{Tok(4)});
  world.insert(card, tokens::BorderTok{Tok(11)});

  (void)line(world, card, entry.name + "  \u00b7  " + entry.version, tokens::ty::strong(), 14);
  if (!entry.description.empty()) (void)line(world, card, entry.description, tokens::ty::body(), 15);
  // Starts out true, so an entry with no usable distribution leaves the main button disabled
  // without a case of its own.
  bool problem = true;
  if (const auto kind = entry.distribution_kind()) {
    (void)line(world, card, kind->source(), tokens::ty::small(), 15);
    const auto prerequisite = kind->prerequisite();
    // The same result gives both the text and the lock: an error is shown in its own colour and
    // blocks installing.
    problem = !prerequisite.has_value();
    (void)line(world, card, problem ? prerequisite.error() : *prerequisite, tokens::ty::small(), problem ? 34 : 15);
  } else {
    (void)line(world, card, std::string(registry::kNoDistribution), tokens::ty::small(), 34);
  }

  const ecs::Entity row = wrapping_row(world, card, 6, 6);
  const ecs::Entity main = request_button(world, row, Request{Request::Install{entry.id}},
                                          is_ready ? "Use Agent" : "Install Agent", spec::ButtonStyle::Filled());
  set_disabled(world, main, busy || problem);
  const ecs::Entity cancel = request_button(world, row, Request{Request::Dismiss{}}, "Cancel", spec::ButtonStyle::Plain());
  // Cancel ignores problem, so the card of an agent that cannot be installed can still be closed.
  set_disabled(world, cancel, busy);
  // The button exists only for a link that web_url() accepted, and what it opens is the checked
  // text. It stays usable during an install.
  if (const auto docs = entry.documentation())
    (void)request_button(world, row, Request{Request::OpenUrl{docs->text}}, "Agent Setup", spec::ButtonStyle::Plain());
  if (const auto license = entry.license())
    (void)request_button(world, row, Request{Request::OpenUrl{license->text}}, "License", spec::ButtonStyle::Plain());
}

// Both chips start hidden. Each carries its field name, which tells the two apart once they share
// a marker type.
void mount_model_controls(ecs::World& world, ecs::Entity controls) {
  const std::pair<std::string_view, std::string_view> kChips[] = {{kModelField, "Model"},
                                                                  {kEffortField, "Reasoning effort"}};
  for (const auto& [field, tooltip] : kChips) {
    const ecs::Entity chip = composer::chip(world, controls, field, tooltip, composer::ChipContent::Value);
    world.insert(chip, AcpChip{field});
    set_display(world, chip, false);
  }
}

// Brings the marked parts of the section in line with the settings and the browser. Everything
// here is safe to repeat each frame, as the picker is rebuilt only when its content or its column
// is new.
void update_controls(ecs::World& world, ecs::Local<ControlsMemory> memory) {
  auto view_ref = world.resource_mut<settings::SettingsView>();
  const auto* browser = world.get_resource<Browser>();
  if (!view_ref || browser == nullptr) return;
  const bool view_changed = view_ref->is_changed();
  const Preferences& preferences = view_ref->read().preferences;
  const registry::InstalledAgent* installed = preferences.installed_acp_agent();
  const std::size_t count = preferences.acp_registry_agents.size();

  bool list_changed = false;
  // The choices are worked out again only when the settings changed or none are remembered.
  // Comparing them with the old list then keeps an unrelated settings change from rebuilding the
  // picker.
  if (view_changed || !memory->seen || memory->choices.empty()) {
    auto choices = agent_choices(preferences);
    if (choices != memory->choices) {
      memory->choices = std::move(choices);
      list_changed = true;
    }
  }
  memory->seen = true;

  const bool busy = browser->pending.has_value();
  for (const ecs::Entity e : marked<BrowseButton>(world)) set_disabled(world, e, busy);
  // The form needs two things: no registry agent is active, and there is a reason to show it. With
  // nothing installed, no stored command and no click on Add Custom Agent it stays hidden; any one
  // of these brings it up.
  const bool form = installed == nullptr && (count > 0 || browser->custom || !preferences.acp_command.empty());
  for (const ecs::Entity e : marked<CustomForm>(world)) set_display(world, e, form);

  std::vector<ecs::Entity> fresh;
  // A column that was just mounted is empty even when the list is unchanged, so it has to be
  // filled as well.
  for (const ecs::Entity e : world.query<ecs::Entity, ecs::Added<ActiveAgent>>()) fresh.push_back(e);
  const std::vector<spec::Choice> choices = memory->choices;
  for (const ecs::Entity e : marked<ActiveAgent>(world)) {
    set_display(world, e, count > 0);
    // Old children may stay in the hidden column. When an agent is added again the list differs
    // from the remembered one, and the picker is then rebuilt.
    if (count == 0) continue;
    if (!list_changed && std::find(fresh.begin(), fresh.end(), e) == fresh.end()) continue;
    despawn_children(world, e);
    (void)settings::labeled(world, e, "Active agent", [&choices](ecs::World& w, ecs::Entity r) {
      settings::picker(w, r, kAgentField, "Choose an ACP agent", choices);
    });
  }
  const bool setup = installed != nullptr && installed->website.has_value();
  for (const ecs::Entity e : marked<SetupButton>(world)) set_display(world, e, setup);
}

// Rebuilds the review area from scratch instead of patching it, so it returns early on frames
// where nothing it shows could have changed.
void mount_review(ecs::World& world, ecs::Local<ReviewMemory> memory) {
  auto browser_ref = world.resource_mut<Browser>();
  auto view_ref = world.resource_mut<settings::SettingsView>();
  if (!browser_ref || !view_ref) return;
  const bool changed = browser_ref->is_changed() || view_ref->is_changed() || !memory->seen;
  memory->seen = true;
  // A page opened again has an empty review column although neither resource changed, so a new
  // marker also calls for a rebuild.
  const bool added = any_added<Review>(world);
  if (!changed && !added) return;
  // Copies, because the loop despawns and spawns entities in the same world that holds these
  // resources.
  const Browser browser = browser_ref->read();
  const Preferences preferences = view_ref->read().preferences;
  for (const ecs::Entity e : marked<Review>(world)) {
    despawn_children(world, e);
    if (browser.review) {
      // The reviewed id may no longer be in the list after a new catalog arrives. Then no card is
      // drawn, but the status line below still is.
      const auto entry = std::find_if(browser.entries.begin(), browser.entries.end(),
                                      [&](const registry::Entry& x) { return x.id == *browser.review; });
      if (entry != browser.entries.end())
        spawn_review(world, e, *entry, browser.pending.has_value(), ready(*entry, preferences));
    }
    // Shown with or without a card, so messages stay visible when nothing is under review.
    if (!browser.status.empty()) (void)line(world, e, browser.status, tokens::ty::small(), 15);
  }
}

void RegistryUiPlugin::build(ecs::App& app) {
  app.init_resource<Browser>();
  app.init_resource<tsr_design::popover::PickerChoices>();
  tsr_design::wake::wake_on<Request>(app);
  tsr_design::wake::wake_on<ModelRequest>(app);
  // Other code can order itself against this one set. It runs after the settings widgets within
  // the same phase.
  app.configure_sets(ecs::Update, ecs::SetConfigs(RegistryWidgets::set())
                                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Shell))
                                      .after(settings::SettingsWidgets::set()));
  // The chain fixes the order: the controls are updated first, then the review area is rebuilt.
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tsr_agent::registry_ui::update_controls", &update_controls),
                             ecs::system("tsr_agent::registry_ui::mount_review", &mount_review))
                      .in_set(RegistryWidgets::set()));
}

}  // namespace tsr_agent::registry_ui
