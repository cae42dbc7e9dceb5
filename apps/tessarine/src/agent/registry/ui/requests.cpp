// The ACP agent section's requests: one registry job at a time (the
// catalogue download or an install) on the shared network runtime, its
// result taken once per frame without waiting, and the preference changes
// made through the application's settings.
// Asio's coroutine frames trip a false g++ 12 warning on their deallocation.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>

#include "net/asio.hpp"
#include "tessarine/agent/registry.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/settings.hpp"
#include "tsr_agent/settings.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"

namespace tessarine::agent::registry {

std::expected<tsr_agent::acp::Launch, std::string> acp_launch(const tsr_agent::Preferences& preferences) {
  return preferences.acp_launch();
}

namespace ui {

namespace {

namespace rui = tsr_agent::registry_ui;
using rui::Browser;
using rui::Outcome;
using rui::Request;
using Sink = rui::Pending<Outcome>::Sink;

// Coroutines take what they use by value: they outlive the frame that
// started them.
net::Task catalog_job(tsr_agent::registry::Network network, ecs::Entity anchor, Sink sink) {
  // The network settings are moved into the download, and the anchor stays in this frame until it
  // ends. It then travels with the result, so apply knows which button asked for the catalogue.
  auto result = co_await tsr_agent::registry::catalog(std::move(network));
  sink(Outcome{Outcome::Catalog{std::move(result), anchor}});
}

// The id is passed beside the entry because the entry is moved into the installer. apply needs the
// id afterwards as the key under which the installed agent is stored and selected.
net::Task install_job(std::string id, tsr_agent::registry::Entry entry, tsr_agent::registry::AgentsFolder agents,
                      tsr_agent::registry::InstallOptions options, Sink sink) {
  auto result = co_await tsr_agent::registry::install(std::move(entry), std::move(agents), std::move(options));
  sink(Outcome{Outcome::Installed{std::move(id), std::move(result)}});
}

// Runs the change on a copy of the preferences and writes the copy back if it differs. A change
// that ends up equal, such as selecting the agent already selected, does not take mutable access
// to the settings. Without a Settings resource the change is dropped silently.
void change_preferences(ecs::World& world, const std::function<void(tsr_agent::Preferences&)>& change) {
  auto settings = world.resource_mut<settings::Settings>();
  if (!settings) return;
  tsr_agent::Preferences next = settings->read().ai();
  change(next);
  if (!(next == settings->read().ai())) settings->get().ai_mut() = std::move(next);
}

void select(ecs::World& world, const std::string& id) {
  change_preferences(world, [&](tsr_agent::Preferences& p) { p.select_acp_agent(id); });
}

// The button may have been despawned or hidden while the catalogue was downloading. An entity that
// is dead, has no BrowseButton, or has a computed size of zero in either direction cannot anchor
// the picker.
bool laid_out_browse_button(ecs::World& world, ecs::Entity e) {
  if (!world.is_alive(e) || world.get<rui::BrowseButton>(e) == nullptr) return false;
  const auto* computed = world.get<::ui::ComputedNode>(e);
  return computed != nullptr && computed->size.x > 0 && computed->size.y > 0;
}

// Applies a finished job to the browser; may open the picker or change the
// preferences.
void apply(ecs::World& world, Browser& browser, Outcome outcome, std::optional<ecs::Entity>& open_at) {
  if (auto* catalog = std::get_if<Outcome::Catalog>(&outcome.value)) {
    // A failed download leaves the entries and the open review as they were and changes just the
    // status text.
    if (!catalog->result) {
      browser.status = "Could not load the ACP Registry. " + catalog->result.error();
      return;
    }
    browser.entries = std::move(*catalog->result);
    // The picker is not opened here: the anchor is handed back through open_at, and requests opens
    // it once the new entries are stored in the world.
    if (laid_out_browse_button(world, catalog->anchor)) open_at = catalog->anchor;
    return;
  }
  auto& installed = std::get<Outcome::Installed>(outcome.value);
  if (!installed.result) {
    browser.status = installed.result.error();
    return;
  }
  browser.status = installed.result->name + " is ready. If it asks you to sign in, open Agent Setup.";
  // Storing the agent and selecting it happen in one change, so the settings are written once.
  // insert_or_assign lets a repeated install of the same id replace the stored agent.
  change_preferences(world, [&](tsr_agent::Preferences& p) {
    p.acp_registry_agents.insert_or_assign(installed.id, *installed.result);
    p.select_acp_agent(installed.id);
  });
  // The review closes on success alone. After a failure it stays open, which a retry depends on,
  // since an Install request is accepted just for the id under review.
  browser.review.reset();
}

}  // namespace

Jobs::Jobs()
    : agents(&platform::native::acp_agents_dir),
      open_url([](std::string_view url) { return tsr_cloud_client::runtime::open_url(url); }) {}

// Takes a finished result, then handles the frame's messages in order on a copy of the Browser,
// and stores the copy at the end. The copy is needed because apply and select take the world
// mutably while the browser state is being edited.
void requests(ecs::World& world, ecs::Local<RequestsMemory> memory) {
  std::optional<Outcome> outcome;
  {
    auto held = world.resource_mut<Browser>();
    if (!held) return;
    // Polled without marking: the review area is rebuilt only on a change.
    if (auto& pending = held->bypass_change_detection().pending) outcome = pending->take();
  }
  std::vector<Request> arrived;
  if (const auto* queue = world.messages<Request>())
    memory->requests.read(*queue, [&](const Request& r) { arrived.push_back(r); });
  // Idle frames leave here, before the Browser and its entries are copied.
  if (!outcome && arrived.empty()) return;

  Browser browser = world.get_resource<Browser>() ? *world.get_resource<Browser>() : Browser{};
  bool changed = false;
  std::optional<ecs::Entity> open_at;
  if (outcome) {
    // Cleared before the messages are handled, so a request that arrives in the same frame as a
    // result does not count as busy and can start the next job.
    browser.pending.reset();
    browser.status.clear();
    if (auto wake = world.resource_mut<tsr_design::wake::Wake>()) (*wake)->frames(tsr_design::wake::kMessageFrames);
    apply(world, browser, std::move(*outcome), open_at);
    changed = true;
  }

  // Declared outside the conditional so that the reference below stays valid through the loop when
  // the world has no Jobs resource.
  const Jobs defaults;
  const Jobs& jobs = world.get_resource<Jobs>() ? *world.get_resource<Jobs>() : defaults;
  const auto* proxy = world.get_resource<ecs::EventLoopProxy>();
  for (const Request& request : arrived) {
    // Worked out again for each request. If two Browse requests arrive together and the first
    // starts a download, the second finds the job pending and is skipped.
    const bool busy = browser.pending.has_value();
    if (const auto* b = std::get_if<Request::Browse>(&request.value)) {
      if (busy) continue;
      browser.status.clear();
      changed = true;
      // Entries already loaded open the picker without another download. A catalogue that came
      // back empty is fetched again on the next Browse.
      if (!browser.entries.empty()) {
        open_at = b->button;
        continue;
      }
      browser.status = std::string(rui::kLoading);
      browser.pending = rui::Pending<Outcome>::start(
          proxy, [network = jobs.install.network, anchor = b->button](Sink sink) {
            return catalog_job(network, anchor, std::move(sink));
          });
    } else if (const auto* r = std::get_if<Request::Review>(&request.value)) {
      if (busy) continue;
      browser.status.clear();
      browser.review = r->id;
      changed = true;
    } else if (const auto* i = std::get_if<Request::Install>(&request.value)) {
      // The id must match the open review: with agent "a" under review, an Install for "b" is
      // ignored.
      if (busy || !browser.review || *browser.review != i->id) continue;
      const auto entry = std::find_if(browser.entries.begin(), browser.entries.end(),
                                      [&](const tsr_agent::registry::Entry& e) { return e.id == i->id; });
      if (entry == browser.entries.end()) continue;
      const auto* settings = world.get_resource<settings::Settings>();
      changed = true;
      // An entry that is ready under the current preferences is just selected, so no job starts
      // and the browser is not left pending.
      if (settings != nullptr && rui::ready(*entry, settings->ai())) {
        select(world, i->id);
        browser.review.reset();
        continue;
      }
      browser.status = "Installing " + entry->name + "…";
      browser.pending = rui::Pending<Outcome>::start(
          proxy, [id = i->id, entry = *entry, agents = jobs.agents, options = jobs.install](Sink sink) {
            return install_job(id, entry, agents, options, std::move(sink));
          });
    } else if (std::holds_alternative<Request::Custom>(request.value)) {
      // Unlike the other browser requests, this one is handled while a job is running. The browser
      // is marked as changed just when custom was not already set.
      const auto* settings = world.get_resource<settings::Settings>();
      if (settings != nullptr && settings->ai().acp_registry_selection) select(world, "");
      if (!browser.custom) changed = true;
      browser.custom = true;
    } else if (std::holds_alternative<Request::Dismiss>(request.value)) {
      if (busy) continue;
      browser.review.reset();
      browser.status.clear();
      changed = true;
    } else if (const auto* u = std::get_if<Request::OpenUrl>(&request.value)) {
      // Only an https link with a host and no user name or password opens.
      if (!tsr_agent::registry::web_url(u->url)) continue;
      if (auto opened = jobs.open_url(u->url); !opened) {
        browser.status = opened.error();
        changed = true;
      }
    }
  }

  auto stored = world.resource_mut<Browser>();
  if (changed)
    stored->get() = std::move(browser);
  else
    stored->bypass_change_detection() = std::move(browser);
  // Opened after the write-back, so the world already holds the new entries, and nothing the call
  // does to the Browser is overwritten by the copy.
  if (open_at) rui::open_registry(world, *open_at);
}

// The two systems are chained so that model_controls runs after requests and sees its changes in
// the same frame.
void install(ecs::App& app) {
  app.add_plugins(rui::RegistryUiPlugin{});
  app.init_resource<Jobs>();
  app.add_systems(ecs::Update,
                  ecs::chain(ecs::system("tessarine::agent::registry::ui::requests", &requests),
                             ecs::system("tessarine::agent::registry::ui::model_controls", &model_controls))
                      .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Shell))
                      .before("tessarine::agent::panel::sync_settings_view"));
}

}  // namespace ui
}  // namespace tessarine::agent::registry
