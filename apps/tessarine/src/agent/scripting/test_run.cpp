// test_script: one script run headlessly on the snapshot, stepped on its own
// 1/30 s clock to up to four sample times, with the slide as shown at each.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "tessarine/agent/scripting.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/state.hpp"
#include "tsr_agent/script_args.hpp"
#include "tsr_blocks/editor.hpp"
#include "../workspace/tools.hpp"

namespace tessarine::agent::scripting {

using nlohmann::json;
namespace scripts = tsr_model::scripts;

namespace {

constexpr double kFrameStep = 1.0 / 30.0;
// Thirty additions of 1/30 may land a hair below 1.0. Without this slack the loop in test_script
// would run one extra, nearly zero-length frame before the sample.
constexpr double kReached = 1e-9;

// Without an array the samples are 0, 1 and 3 s. In an array, entries that are not finite numbers
// are skipped and the rest are clamped to 0..30, so [-2, "a", 45] becomes 0 and 30.
std::expected<std::vector<double>, std::string> sample_times(const json& arguments) {
  const json& list = workspace::member(arguments, "times");
  if (!list.is_array()) return std::vector<double>{0, 1, 3};
  std::vector<double> out;
  for (const auto& entry : list) {
    if (!entry.is_number()) continue;
    const double t = entry.get<double>();
    if (!std::isfinite(t)) continue;
    out.push_back(std::clamp(t, 0.0, 30.0));
  }
  // The limit counts entries before duplicates are merged, so [1, 1, 1, 1, 1] is refused although
  // it names a single time.
  if (out.size() > 4) return std::unexpected("Give at most 4 times");
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  // An array with nothing usable in it gives one sample at 1 s, not the default three.
  if (out.empty()) out.push_back(1);
  return out;
}

// Yields null both for a missing key and for arguments that are not an object, so callers test
// only the pointer.
const json_text::Value* arg(const json_text::Value& args, std::string_view key) {
  return args.is_object() ? args.find(key) : nullptr;
}

// What to run, whether read from the stored scripts or given as plain source. The id stays 0 for
// plain source, and owner and id together form the key under which test_script loads and runs it.
struct Chosen {
  Owner owner;
  std::uint64_t id = 0;
  scripts::TriggerSpec trigger;
  std::string source;
  std::string params;
  std::string name;
};

// Settles owner, trigger, source and parameters. A string in "script" selects the stored-script
// branch, and source and target are then not read. The parameters are parsed at the top, but their
// error is returned only after those of the script, target and trigger.
std::expected<Chosen, std::string> choose(const json_text::Value& args, const tsr_model::props::Props& props) {
  namespace catalogue = tsr_agent::scripting;
  // Stands in for a missing trigger, so trigger_arg can be a reference in both cases. It must live
  // as long as that reference.
  const json_text::Value null_value;
  const json_text::Value* trigger_value = arg(args, "trigger");
  const json_text::Value& trigger_arg = trigger_value ? *trigger_value : null_value;
  const auto params = catalogue::params_arg(args);
  if (const auto* script = arg(args, "script"); script && script->is_string()) {
    const auto ref = catalogue::script_arg(args);
    if (!ref) return std::unexpected(ref.error());
    if (ref->owner.kind == Owner::Deck)
      return std::unexpected("Test a library script where it is attached, or give source and target");
    const auto stored = scripts::get(props, ref->owner, ref->id);
    if (!stored) return std::unexpected("There is no such script");
    const auto source = scripts::resolve_source(props, *stored);
    if (!source) return std::unexpected("Its library script is gone");
    Chosen out{ref->owner, ref->id, {}, *source, stored->params, stored->description};
    // A trigger given in the arguments wins over the stored one. With neither there is no event to
    // build, so the test is refused.
    if (!trigger_arg.is_null()) {
      const auto read = catalogue::trigger_arg(trigger_arg, ref->owner);
      if (!read) return std::unexpected(read.error());
      out.trigger = *read;
    } else if (stored->trigger) {
      out.trigger = *stored->trigger;
    } else {
      return std::unexpected("The script's trigger is unknown");
    }
    if (!params) return std::unexpected(params.error());
    // Two layers: the outer one holds a parse error, the inner one is empty when no parameters
    // were given, and then the stored ones stay.
    if (*params) out.params = **params;
    return out;
  }
  const auto target = catalogue::owner_arg(args, "target");
  if (!target) return std::unexpected(target.error());
  if (target->kind == Owner::Deck) return std::unexpected("Test on slide:ID or element:ID");
  const auto trigger = catalogue::trigger_arg(trigger_arg, *target);
  if (!trigger) return std::unexpected(trigger.error());
  const auto* source = arg(args, "source");
  if (!source || !source->is_string()) return std::unexpected("Give script, or source with target and trigger");
  if (!params) return std::unexpected(params.error());
  return Chosen{*target, 0, *trigger, source->as_string(), params->value_or("{}"), "test"};
}

// A single collected error is enough to stop the frame loop in test_script and to make "ok" false.
void collect(const tsr_script::runner::Outcome& outcome, std::vector<std::string>& errors) {
  for (const auto& error : outcome.errors) errors.push_back(error.display());
}

}  // namespace

// Starts from the synthetic event for the trigger. Only clicks and swipes are then adjusted by the
// "event" argument; other triggers return the synthetic pair unchanged.
std::pair<tsr_script::events::Event, std::optional<std::uint64_t>> test_event(
    const Owner& owner, const scripts::TriggerSpec& trigger, const tsr_deck::SlideMap& map, const json& arguments) {
  auto [event, target] = tsr_script::check::synthetic_event(owner, trigger, map);
  if (trigger.trigger != scripts::Trigger::Click && trigger.trigger != scripts::Trigger::Swipe) return {event, target};
  const json& shape = workspace::member(arguments, "event");
  auto point = event.point.value_or(std::pair{960.0F, 540.0F});
  const json& x = workspace::member(shape, "x");
  const json& y = workspace::member(shape, "y");
  // Each coordinate is replaced on its own: with only x = 100 given, y keeps the synthetic value,
  // or 540 if the event had no point.
  if (x.is_number()) point.first = x.get<float>();
  if (y.is_number()) point.second = y.get<float>();
  event.point = point;
  // A script on an element keeps the element of the synthetic event wherever the point lies. For
  // other owners the element is looked up again, because the point may have moved, and is empty
  // when nothing is hit.
  if (owner.kind != Owner::Element) {
    const auto* hit = map.hit(point.first, point.second);
    event.element = hit ? std::optional<std::uint64_t>(hit->id) : std::nullopt;
  }
  if (trigger.trigger == scripts::Trigger::Swipe) {
    // An event needs a concrete direction, so Any becomes Right. A valid direction in the
    // arguments then replaces it, even when the trigger names another one; an unreadable one or
    // Any is ignored.
    event.direction = trigger.direction == scripts::SwipeDirection::Any ? scripts::SwipeDirection::Right
                                                                        : trigger.direction;
    const json& direction = workspace::member(shape, "direction");
    if (direction.is_string()) {
      const auto read = scripts::parse_direction(direction.get<std::string>());
      if (read && *read != scripts::SwipeDirection::Any) event.direction = *read;
    }
  }
  // The target is taken from the event again, since the hit test above may have changed the
  // element.
  return {event, event.element};
}

// Works on a copy of the slide's render, so the changes the runner applies for one sample do not
// pile up in the next.
deck_model::Slide shown(const tsr_script::runner::StaticSlide& slide, const tsr_script::runner::Runner& runner,
                        double time) {
  deck_model::Slide out = slide.render;
  runner.apply(slide.slide, out, slide.map, time);
  out.set_procedural_time(std::nullopt);
  return out;
}

// Chooses the script, converts the slides, takes a checkpoint, fires the event once and then steps
// frames up to each sample time. Bad arguments are refused before the conversion starts.
std::expected<Answer, std::string> test_script(const json_text::Value& args, const json& arguments,
                                               std::uint64_t current_slide, state::Studio& studio,
                                               tsr_blocks::Editor& editor, engine::Engine& engine) {
  const auto chosen = choose(args, studio->props);
  if (!chosen) return std::unexpected(chosen.error());
  const auto times = sample_times(arguments);
  if (!times) return std::unexpected(times.error());

  auto converted = Converted::create(chosen->owner, current_slide, studio, editor, engine);
  if (!converted) return std::unexpected(converted.error());
  tsr_script::runner::StaticHost host = converted->host;
  std::size_t shown_at = host.cue_;
  // A Leave script is watched on the slide that follows: at cue 2 of 5 slides, index 3 is shown.
  // On the last slide the current one is kept. The event and the checkpoint still use the cue
  // itself.
  if (chosen->trigger.trigger == scripts::Trigger::Leave && shown_at + 1 < host.slides.size()) ++shown_at;

  tsr_script::runner::Runner runner;
  // The same key must go to load and run_now. The cast carries the owner kind over by number, so
  // both enums have to keep their values in step.
  const tsr_script::overlay::ScriptKey key(static_cast<tsr_script::overlay::ScriptKey::Owner>(chosen->owner.kind),
                                           chosen->owner.id, chosen->id);
  tsr_script::runner::ScriptSource source;
  source.key = key;
  source.trigger = chosen->trigger;
  source.name = chosen->name;
  source.source = chosen->source;
  source.params = chosen->params;
  source.slide = converted->slide;
  // A load failure is returned as an error whose text is itself JSON, with "ok" false.
  if (const auto failed = runner.load({source}); !failed.empty())
    return std::unexpected(workspace::write(json{{"error", failed.front().display()}, {"ok", false}}));

  std::map<std::uint64_t, tsr_script::overlay::PropOverrides> memo;
  // Taken before the event runs, so that then_back can restore the state the script started from.
  runner.checkpoint(host.cue_, 0, host.now_);
  converted->refresh(runner.world().overlay, host, memo);
  const deck_model::Slide before = shown(host.slides[shown_at], runner, host.now_);
  // Switches tracing on just before the event. The sampling loop dereferences the trace without a
  // test and relies on this.
  runner.trace.emplace();

  std::vector<std::string> errors;
  const auto& map = host.slides[host.cue_].map;
  const auto [event, target] = test_event(chosen->owner, chosen->trigger, map, arguments);
  collect(runner.run_now(key, event, target, host), errors);

  Answer answer;
  json steps = json::array();
  double clock = host.now_;
  std::size_t traced = 0;
  for (const double t : *times) {
    // Stepping ends at the first error, when nothing is running any more, or at the sample time.
    // The last step is shortened to land on it: from 0.99 to 1.0 it is 0.01, not 1/30.
    while (errors.empty() && !runner.running().empty() && clock < t - kReached) {
      const double dt = std::min(kFrameStep, t - clock);
      clock += dt;
      host.now_ = clock;
      host.dt_ = static_cast<float>(dt);
      // Clock, overlay and slides must be current before the frame runs, because the runner reads
      // them through the host.
      converted->refresh(runner.world().overlay, host, memo);
      collect(runner.frame(host), errors);
    }
    const auto& trace = *runner.trace;
    // Each step reports only the trace entries added since the previous sample. The min keeps the
    // start in range if the trace has become shorter.
    const std::vector<std::string> recent(trace.begin() + static_cast<std::ptrdiff_t>(std::min(traced, trace.size())),
                                          trace.end());
    traced = trace.size();
    const auto& log = runner.log();
    // At most the last ten lines: with 13 in the log it starts at index 3. Unlike the trace, lines
    // may repeat from one sample to the next.
    const std::size_t from = log.size() > 10 ? log.size() - 10 : 0;
    steps.push_back({{"log", std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(from), log.end())},
                     {"operations", runner.op_count()},
                     {"running", !runner.running().empty()},
                     {"time", t},
                     {"trace", clip(recent)}});
    // The last frame may have changed the overlay after its own refresh, so the slides are
    // refreshed once more before the picture is taken.
    converted->refresh(runner.world().overlay, host, memo);
    answer.frames.push_back(shown(host.slides[shown_at], runner, t));
    // If stepping stopped early, the clock still moves on to the sample time, which keeps
    // then_back at the last time shown.
    clock = std::max(clock, t);
  }

  const auto& slide = host.slides[shown_at];
  json out{{"errors", errors},
           {"event", std::string(scripts::name(chosen->trigger.trigger))},
           {"ok", errors.empty()},
           {"slide", {{"index", slide.index}, {"title", slide.title}}},
           {"steps", std::move(steps)}};
  const json& back = workspace::member(arguments, "then_back");
  if (back.is_boolean() && back.get<bool>()) {
    (void)runner.restore(host.cue_, 0, clock);
    host.now_ = clock;
    converted->refresh(runner.world().overlay, host, memo);
    const deck_model::Slide after = shown(host.slides[shown_at], runner, clock);
    // "restored" needs all three: a slide equal to the one before the event, no operations left
    // and nothing running.
    out["then_back"] = {{"operations", runner.op_count()},
                        {"restored", after == before && runner.op_count() == 0 && runner.running().empty()}};
  }
  answer.text = workspace::write(out);
  return answer;
}

}  // namespace tessarine::agent::scripting
