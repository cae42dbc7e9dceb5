// The ACP model controls: the chosen agent is started in the background
// and asked for its models and reasoning efforts, once per (agent, model)
// for the run; the composer's two ACP chips and the "Model choices" line
// show the answer, each value written only when it differs.
// Asio's coroutine frames trip a false g++ 12 warning on their deallocation.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>

#include "net/asio.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/agent/registry.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/settings.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_design/popover.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace tessarine::agent::registry::ui {

namespace {

namespace rui = tsr_agent::registry_ui;
namespace spec = tsr_design::form::spec;
using tsr_agent::acp::Configuration;
using tsr_agent::acp::Selector;
using Sink = rui::Pending<Discovered>::Sink;

// Asks the chosen agent for its models and reasoning efforts and shows the answer in the composer
// and the settings. model_controls() is the one entry: each run reads the settings, starts
// discovery_job() if an answer is wanted and none is known, collects a finished result, and then
// derives the texts and chips from what it holds. ModelDiscovery is the state kept between runs: a
// cache of answers, one failure, one running job and the built launch, with the first three tied
// to a DiscoveryKey. Collecting has to come before display, so that a result shows in the run it
// arrives.
net::Task discovery_job(tsr_agent::acp::Launch launch, tsr_agent::acp::Options options,
                        tsr_agent::acp::Timeouts timeouts, Sink sink) {
  auto result = co_await tsr_agent::acp::discover(std::move(launch), std::move(options), timeouts);
  sink(std::move(result));
}

// Counts over the groups; an agent without this selector counts as 0.
std::size_t choice_count(const std::optional<Selector>& selector) {
  std::size_t n = 0;
  if (selector)
    for (const auto& g : selector->groups) n += g.choices.size();
  return n;
}

// The pointer refers into the cache vector and is good until that vector changes, so
// model_controls() looks its entry up after collecting, not before.
const Configuration* cached(const ModelDiscovery& memory, const DiscoveryKey& key) {
  for (const auto& [k, configuration] : memory.cache)
    if (k == key) return &configuration;
  return nullptr;
}

// Writes just on a difference, because it is called on each run. Nullopt withdraws the field's
// choices, and does nothing if none are held.
void set_choices(ecs::World& world, std::string_view field, std::optional<std::vector<spec::ChoiceGroup>> groups) {
  auto& registry = world.init_resource<tsr_design::popover::PickerChoices>();
  const auto held = registry.get(field);
  if (!groups) {
    if (held) registry.set(spec::FieldId(std::string(field)), nullptr);
    return;
  }
  if (held && *held == *groups) return;
  registry.set(std::vector<spec::FieldId>{spec::FieldId(std::string(field))}, std::move(*groups));
}

// Entities are gathered first and written afterwards, so the world is not changed while the query
// walks over it.
void set_label(ecs::World& world, std::string_view field, const std::string& text) {
  std::vector<ecs::Entity> labels;
  for (const auto& [e, label] : world.query<ecs::Entity, const tsr_agent::composer::Label>()) {
    const auto* value = std::get_if<tsr_agent::composer::Label::FieldValue>(&label.value);
    if (value != nullptr && value->field == field) labels.push_back(e);
  }
  for (const ecs::Entity e : labels) panel::native::set_text(world, e, text);
}

}  // namespace

// A value that no choice lists is shown as it is, so a model set by hand still has a readable
// chip.
std::string label_of(const std::vector<spec::ChoiceGroup>& groups, std::string_view value) {
  for (const auto& g : groups)
    for (const auto& c : g.choices)
      if (c.value == value) return c.label;
  return std::string(value);
}

// The numbered steps depend on their order: a refresh clears before anything is looked up,
// starting comes before collecting, and the display steps read the state that both leave behind.
// Nothing here waits for the agent.
void model_controls(ecs::World& world, ecs::Local<ModelDiscovery> memory) {
  // 1. A refresh forgets everything; a running job's result is dropped with its slot.
  bool refreshed = false;
  if (const auto* queue = world.messages<rui::ModelRequest>())
    memory->refreshes.read(*queue, [&](const rui::ModelRequest&) { refreshed = true; });
  if (refreshed) {
    memory->cache.clear();
    memory->failure.reset();
    memory->running.reset();
  }

  // 2. Inputs.
  const auto* settings = world.get_resource<settings::Settings>();
  const tsr_agent::Preferences preferences = settings ? settings->ai() : tsr_agent::Preferences{};
  // The state is just read here; taking it mutably in the normal way would mark it as changed on
  // each run.
  auto* state = world.get_resource<session::State>() ? &world.resource_mut<session::State>()->bypass_change_detection()
                                                      : nullptr;
  const session::Session* active = state ? state->active() : nullptr;
  // An open session's own selection goes before the general preferences, so the chips describe the
  // session on screen.
  const tsr_agent::acp::Options options =
      active ? active->selection.acp_options(preferences) : preferences.acp_options_in_use();
  const std::string identity = preferences.acp_identity();
  // The model is part of the key because the efforts on offer may differ by model. The effort is
  // left out, so changing it starts no new query.
  const DiscoveryKey key{identity, options.model};
  const tsr_agent::registry::InstalledAgent* installed = preferences.installed_acp_agent();
  ModelDiscovery::LaunchSource source{preferences.provider, identity, std::nullopt};
  if (installed) source.installed = installed->launch;
  // The launch is rebuilt when provider, identity or installed launch differ from last time, or on
  // a refresh. A build that failed is remembered as an empty launch, so it is not tried again on
  // each run.
  if (refreshed || !memory->launch || memory->launch->first != source) {
    std::optional<tsr_agent::acp::Launch> built;
    if (preferences.provider == tsr_agent::Provider::Acp)
      if (auto made = acp_launch(preferences)) built = std::move(*made);
    memory->launch.emplace(std::move(source), std::move(built));
  }
  const std::optional<tsr_agent::acp::Launch>& launch = memory->launch->second;

  // 3. Wanted: asked for, or the agent page is on screen in design mode.
  const auto* dock = world.get_resource<inspector::panel::DockMode>();
  const auto* chrome = world.get_resource<layout::Chrome>();
  const bool design = active != nullptr && active->selection.mode == tsr_agent::Mode::Design;
  // A refresh counts as a request even when the agent page is not on screen.
  const bool wanted = refreshed || (dock != nullptr && dock->value == inspector::panel::DockMode::Agent &&
                                    chrome != nullptr && chrome->inspector_expanded() && design);

  // 4. Start.
  const bool running_here = memory->running && memory->running->first == key;
  const bool failed_here = memory->failure && memory->failure->first == key;
  // A failure blocks its own key, since otherwise a broken agent would be started anew on each
  // run. A refresh clears it, and so does a failure under another key, as one slot holds them.
  if (!running_here && !failed_here && wanted && cached(*memory, key) == nullptr && launch) {
    const Jobs defaults;
    const Jobs& jobs = world.get_resource<Jobs>() ? *world.get_resource<Jobs>() : defaults;
    tsr_agent::acp::Options asked = options;
    // The answer is cached without regard to effort, so the question must not depend on the effort
    // that happens to be chosen.
    asked.effort.clear();
    // Replaces a job running for another key: on a change from model A to B, A's unfinished job
    // gives way to B's. The lambda holds copies because the job outlives this call.
    memory->running.emplace(
        key, rui::Pending<Discovered>::start(world.get_resource<ecs::EventLoopProxy>(),
                                             [launch = *launch, asked, timeouts = jobs.discovery](Sink sink) {
                                               return discovery_job(launch, asked, timeouts, std::move(sink));
                                             }));
  }

  // 5. Collect.
  if (memory->running)
    if (auto result = memory->running->second.take()) {
      // Copied before the reset destroys it. The result is filed under the job's own key, which
      // may differ from the current one if the user has switched meanwhile.
      const DiscoveryKey done = memory->running->first;
      memory->running.reset();
      if (!*result) {
        memory->failure.emplace(done, result->error());
      } else {
        // Keeps one entry per key, so cached() cannot find an outdated answer first.
        std::erase_if(memory->cache, [&](const auto& entry) { return entry.first == done; });
        memory->cache.emplace_back(done, std::move(**result));
      }
    }

  // 6. Current state.
  const bool discovering = memory->running && memory->running->first == key;
  const std::optional<std::string> failed =
      memory->failure && memory->failure->first == key ? std::optional(memory->failure->second) : std::nullopt;
  const Configuration* current = cached(*memory, key);

  // 7. Chip visibility.
  const bool available = active != nullptr && design && active->phase.idle() && launch.has_value();
  for (const ecs::Entity e : tsr_agent::composer::marked<rui::AcpChip>(world)) {
    const bool model = world.get<rui::AcpChip>(e)->field == rui::kModelField;
    // The model chip also shows during discovery and after a failure, as it carries those
    // messages. The effort chip waits for actual choices.
    const bool shown = available && (model ? discovering || failed || (current && current->model)
                                           : current != nullptr && current->effort.has_value());
    tsr_agent::composer::set_display(world, e, shown);
  }

  // 8. The model chip's default names the agent's own model.
  std::optional<Selector> default_models;
  // With a model chosen, the answer for that model need not name the agent's default, so the entry
  // for the empty model is used. If that was never fetched, the label stays "Agent default"
  // without a name.
  if (!options.model.empty()) {
    if (const Configuration* plain = cached(*memory, {identity, ""}); plain && plain->model) default_models = plain->model;
  } else if (current && current->model) {
    default_models = current->model;
  }

  // 9. Choices and chip texts.
  const std::pair<std::string_view, bool> kChips[] = {{rui::kModelField, true}, {rui::kEffortField, false}};
  for (const auto& [field, model] : kChips) {
    const std::optional<Selector>* selector = current ? (model ? &current->model : &current->effort) : nullptr;
    // Nothing to offer: the choices are withdrawn, and the model chip alone tells why. The effort
    // chip goes blank.
    if (selector == nullptr || !*selector) {
      set_choices(world, field, std::nullopt);
      std::string text;
      if (model) text = discovering ? "Loading models…" : failed ? "Models unavailable" : "";
      set_label(world, field, text);
      continue;
    }
    const Selector& s = **selector;
    std::string default_label = "Agent default";
    if (!model)
      default_label += " \u00b7 " + label_of(s.groups, s.current);
    else if (default_models)
      default_label += " \u00b7 " + label_of(default_models->groups, default_models->current);
    // The default comes first with an empty value, the same value that an unset model or effort
    // has in the options, so picking it means making no choice.
    std::vector<spec::ChoiceGroup> groups{tsr_agent::settings::group({spec::Choice::new_("", default_label)})};
    groups.insert(groups.end(), s.groups.begin(), s.groups.end());
    set_choices(world, field, std::move(groups));
    const std::string& chosen = model ? options.model : options.effort;
    // An empty choice shows the agent's current value: with nothing chosen and a current model
    // labelled "Fast", the chip reads "Fast".
    set_label(world, field, label_of(s.groups, chosen.empty() ? s.current : chosen));
  }

  // 10. The status line.
  std::string status;
  // The first match wins, so a missing agent hides the rest, and a running query hides an earlier
  // result. The counts come last because they need an answer with at least one choice.
  if (!launch)
    status = "Add an agent to see its models.";
  else if (discovering)
    status = "Asking the agent for its models…";
  else if (failed)
    status = *failed;
  else if (current == nullptr)
    status = "The models are loaded when the Agent tab first shows them, then kept.";
  else if (choice_count(current->model) == 0 && choice_count(current->effort) == 0)
    status = "This agent did not advertise any model or reasoning choices.";
  else
    status = std::to_string(choice_count(current->model)) + " models and " +
             std::to_string(choice_count(current->effort)) + " reasoning efforts, kept until you refresh them.";
  for (const ecs::Entity e : tsr_agent::composer::marked<rui::RefreshStatus>(world))
    panel::native::set_text(world, e, status);
}

}  // namespace tessarine::agent::registry::ui
