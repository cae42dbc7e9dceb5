// The script runner.
#include "tsr_script/runner.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "common/quote.hpp"
#include "tsr_deck/rhai_engine.hpp"
#include "tsr_script/api/ctx.hpp"
#include "tsr_script/api/registry.hpp"

namespace tsr_script::runner {

namespace {

using tsr_model::scripts::Trigger;
using Owner = ScriptKey::Owner;

// Infinite time within a step: walk and step use it for a step that is passed through, so the step
// counts as played to its end however long its animations last.
constexpr float kPlayed = std::numeric_limits<float>::infinity();

// The result is a view into the caller's text and lives no longer than that text. Text made only
// of whitespace becomes empty, which load reads as having no parameters.
std::string_view trim(std::string_view s) {
  // The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
  // return in one comparison.
  while (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r')))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r')))
    s.remove_suffix(1);
  return s;
}

std::optional<std::uint32_t> line_of(const rhai::Position& p) {
  if (p.is_none()) return std::nullopt;
  return static_cast<std::uint32_t>(p.line);
}
// A column of 0 means the column is unknown. It is tested apart from the line, so an error can
// carry a line without a column.
std::optional<std::uint32_t> column_of(const rhai::Position& p) {
  if (p.column == 0) return std::nullopt;
  return static_cast<std::uint32_t>(p.column);
}

}  // namespace


ScriptSource ScriptSource::from_script(const tsr_model::scripts::Script& script, std::string source,
                                       std::uint64_t slide) {
  ScriptSource out;
  // The cast carries the number of the owner kind across, so both owner enumerations must keep the
  // same values for the same kinds.
  out.key = ScriptKey(static_cast<ScriptKey::Owner>(script.owner.kind), script.owner.id, script.id);
  out.trigger = script.trigger;
  out.name = script.description;
  out.source = std::move(source);
  out.params = script.params;
  out.slide = slide;
  out.enabled = script.enabled;
  return out;
}

// Scripts owned by anything other than an element have no element here, and their errors and
// transactions then carry none.
std::optional<std::uint64_t> ScriptSource::element() const {
  if (key.kind == Owner::Element) return key.owner;
  return std::nullopt;
}

std::string ScriptError::display() const {
  std::string out = "Script “" + name + "”: ";
  if (line) out += "line " + std::to_string(*line) + ": ";
  return out + message;
}

// render and map are dereferenced unchecked and must be set. kinds may be null, which leaves the
// view with its empty default.
transaction::SlideView HostSlide::view() const {
  transaction::SlideView v(slide, index, std::string(title), *render, *map, {});
  if (kinds) v.kinds = *kinds;
  return v;
}

// Members are initialised in the order the class declares them, not in the order of this list. The
// timeline reads the member map, so map has to be declared before it.
StaticSlide::StaticSlide(std::uint64_t slide_index, std::string slide_title,
                         deck_model::Slide slide_render, tsr_deck::SlideMap slide_map,
                         std::span<const tsr_model::anim::Step> steps)
    : render(std::move(slide_render)),
      slide(slide_map.slide),
      index(slide_index),
      map(std::move(slide_map)),
      title(std::move(slide_title)),
      timeline(steps, map) {}

std::optional<HostSlide> StaticHost::slide(std::uint64_t cue) const {
  if (cue >= slides.size()) return std::nullopt;
  const auto& s = slides[cue];
  // The result points into slides, so it must not outlive a change to that container. The lookup
  // uses the position in slides, while index is passed on as stored and need not equal cue.
  return HostSlide{s.title, &s.render, &s.map, &s.timeline, s.slide, s.index, &s.kinds};
}

transaction::DeckInfo StaticHost::deck() const {
  auto out = deck_;
  // A slide count of 0 marks deck information that was not filled in, so titles, count and size
  // are taken from the slides. The size is that of the first slide, or 1920 by 1080 when there are
  // none.
  if (out.slide_count == 0) {
    out.slides.clear();
    for (const auto& s : slides) out.slides.push_back(s.title);
    out.slide_count = slides.size();
    out.size = slides.empty() ? std::pair{1920.0F, 1080.0F}
                              : std::pair{slides[0].render.size.x, slides[0].render.size.y};
  }
  return out;
}

std::tuple<std::optional<std::uint32_t>, std::string, std::optional<std::uint32_t>> describe_error(
    const rhai::Engine& engine, const rhai::Error& error) {
  const rhai::Error& inner = error.innermost();
  // The innermost error knows best where things went wrong, but it may lack a position; the outer
  // error's position is then the nearest one available.
  const rhai::Position pos = inner.pos.is_none() ? error.pos : inner.pos;
  std::string message;
  // A value thrown by the script is turned into text through the engine; other errors already
  // bring a message.
  if (inner.kind == rhai::ErrorKind::Runtime && inner.value)
    message = rhai::to_display(engine, *inner.value);
  else
    message = inner.message;
  if (const auto cut = message.rfind(" (line "); cut != std::string::npos) message.resize(cut);
  return {line_of(pos), message, column_of(pos)};
}

bool plain(const rhai::Dynamic& value) {
  switch (value.kind()) {
    case rhai::Kind::Unit:
    case rhai::Kind::Bool:
    case rhai::Kind::Int:
    case rhai::Kind::Float:
    case rhai::Kind::Char:
    case rhai::Kind::String:
    case rhai::Kind::Blob:
      return true;
    case rhai::Kind::Array:
      return std::all_of(value.array().begin(), value.array().end(),
                         [](const auto& v) { return plain(v); });
    case rhai::Kind::Map:
      return std::all_of(value.map().begin(), value.map().end(),
                         [](const auto& kv) { return plain(kv.second); });
    default:
      return false;
  }
}

// ---- the runner -------------------------------------------------------------

Runner::Runner() : engine_(tsr_deck::rhai_engine::engine()) {
  api::register_(engine_);
  // Script output belongs to the application log, one escaped line each.
  engine_.on_print([key = printing_](std::string_view text) {
    // The closure holds the pointer, not the text, and reads the name at print time. call writes
    // the name of the current script there before it enters the engine.
    std::cerr << "script " << *key << ": " << common::escape_controls(text) << "\n";
  });
  engine_.on_debug([key = printing_](std::string_view text, rhai::Position) {
    std::cerr << "script " << *key << ": " << common::escape_controls(text) << "\n";
  });
}

void Runner::add_log(std::string line) {
  // The oldest line makes room for the new one, so the log stays within kMaxLogLines during long
  // shows.
  if (log_.size() >= kMaxLogLines) log_.pop_front();
  log_.push_back(common::escape_controls(line));
}

// Replaces the loaded set. Each source is judged alone: a faulty one is reported and left out
// while the rest still load. The errors are returned, logged and also appended to errors_, which
// keeps those of earlier loads and calls.
std::vector<ScriptError> Runner::load(std::vector<ScriptSource> sources) {
  scripts_.clear();
  std::vector<ScriptError> found;
  for (auto& source : sources) {
    const auto fail = [&](std::string message, std::optional<std::uint32_t> line = std::nullopt,
                          std::optional<std::uint32_t> column = std::nullopt) {
      found.push_back(ScriptError{source.element(), line, column, source.key, source.name,
                                  common::escape_controls(message), source.slide});
    };
    auto program = engine_.compile(source.source);
    if (!program) {
      fail(program.error().message, line_of(program.error().pos), column_of(program.error().pos));
      continue;
    }
    const auto functions = program->functions();
    // Takes the first function with the name, whatever its arity, so the checks below can tell a
    // missing frame, which is allowed, from one with the wrong number of parameters, which is not.
    const auto first = [&](std::string_view name) -> const rhai::FunctionInfo* {
      for (const auto& f : functions)
        if (f.name == name) return &f;
      return nullptr;
    };
    const auto* run = first("run");
    if (!run || run->arity() != 1) {
      fail("the script needs fn run(ctx), with one parameter");
      continue;
    }
    const auto* frame_fn = first("frame");
    if (frame_fn && frame_fn->arity() != 1) {
      fail("fn frame takes one parameter (ctx)");
      continue;
    }
    rhai::Map params;
    // Blank parameter text is valid and leaves an empty map; only text that is present has to
    // parse as a JSON object.
    if (const auto text = trim(source.params); !text.empty()) {
      auto parsed = rhai::Engine::parse_json(text);
      if (!parsed) {
        fail("the parameters are not a JSON object: " + parsed.error());
        continue;
      }
      params = std::move(*parsed);
    }
    // The key is copied out first because source is moved away in the very next call.
    const ScriptKey key = source.key;
    // If two sources share a key, the later one replaces the earlier.
    scripts_.insert_or_assign(key, Compiled{std::move(source), std::move(params),
                                            std::move(*program), frame_fn != nullptr});
  }
  for (const auto& e : found) add_log(e.display());
  errors_.insert(errors_.end(), found.begin(), found.end());
  return found;
}

// A script may fire only while it is loaded, enabled and has not failed. step asks again before it
// runs a delayed script, since the answer can change while it waits.
bool Runner::active(const ScriptKey& key) const {
  const auto it = scripts_.find(key);
  return it != scripts_.end() && it->second.source.enabled && !failed_.contains(key);
}

std::vector<ScriptKey> Runner::running() const {
  std::vector<ScriptKey> out;
  for (const auto& r : world_.running) out.push_back(r.key);
  return out;
}

// Finds where a slide sits in the show. The current cue and its neighbours are tried first, which
// is quick and prefers a nearby cue if the slide occurs more than once; the full search from the
// start comes last.
std::optional<std::uint64_t> Runner::cue_of(const HostContext& host, std::uint64_t slide_id) const {
  const auto holds = [&](std::uint64_t cue) {
    const auto s = host.slide(cue);
    return s && s->slide == slide_id;
  };
  const std::uint64_t current = host.cue();
  if (holds(current)) return current;
  // The test for 0 keeps the unsigned subtraction from wrapping round to a huge cue.
  if (current > 0 && holds(current - 1)) return current - 1;
  if (holds(current + 1)) return current + 1;
  for (std::uint64_t i = 0; i < host.cues(); ++i)
    if (holds(i)) return i;
  return std::nullopt;
}

// An empty result means the script does not react. A result holding one empty optional means it
// does react, but with no target element, so callers must not confuse the two.
std::vector<std::optional<std::uint64_t>> Runner::targets(const Compiled& script,
                                                          const events::Event& event) const {
  const auto& trigger = script.source.trigger;
  if (!trigger || trigger->trigger != event.kind) return {};
  const auto& key = script.source.key;
  const bool on_element = key.kind == Owner::Element;
  const auto direction_fits = [&] {
    return event.kind != Trigger::Swipe ||
           trigger->direction == tsr_model::scripts::SwipeDirection::Any ||
           trigger->direction == event.direction;
  };
  switch (event.kind) {
    case Trigger::Enter:
    case Trigger::Leave:
      // Entering and leaving concern the slide as a whole, so scripts with other owners are not
      // called.
      if (key.kind == Owner::Slide) return {std::nullopt};
      return {};
    case Trigger::BuildIn:
    case Trigger::BuildOut:
      if (on_element && event.element == key.owner) return {key.owner};
      return {};
    case Trigger::Appear:
    case Trigger::Disappear:
      if (!event.element) return {};
      if (on_element) {
        // An element's script may watch another element. With owner 7 and target 9 it reacts when
        // 9 appears and ignores 7; without a target it watches 7 itself.
        const std::uint64_t watched = trigger->target.value_or(key.owner);
        if (*event.element == watched) return {event.element};
        return {};
      }
      // For a script not owned by an element, a missing target means that every element's
      // appearance or disappearance counts.
      if (!trigger->target || *trigger->target == *event.element) return {event.element};
      return {};
    case Trigger::Click:
    case Trigger::Swipe:
      if (!direction_fits()) return {};
      if (on_element) {
        if (event.element == key.owner) return {key.owner};
        return {};
      }
      // The element is handed on as it came, so a click or swipe that hit no element still fires
      // the script, with an empty target.
      return {event.element};
  }
  return {};
}

std::vector<Runner::Match> Runner::matching(std::uint64_t slide_id,
                                            const events::Event& event) const {
  std::vector<Match> out;
  for (const auto& [key, script] : scripts_) {
    if (script.source.slide != slide_id || !active(key)) continue;
    // targets returns nothing for a script without a trigger, so the loop body can read the
    // trigger's delay without a check.
    for (const auto& target : targets(script, event))
      out.push_back({key, target, script.source.trigger->delay});
  }
  return out;
}

// Runs one script function in a transaction built from the world and the host. The world's
// overlay, state, id counter and random state are written only after the function succeeds and its
// state passes the check; a failure returns before that point.
void Runner::call(const ScriptKey& key, bool frame_call, const events::Event& event,
                  std::optional<std::uint64_t> target, const DeparturePtr& departure,
                  const HostContext& host, double start_time, Outcome& outcome) {
  const auto found = scripts_.find(key);
  if (found == scripts_.end()) return;
  const Compiled& script = found->second;

  std::optional<transaction::SlideView> own, previous, next;
  // On departure the host may already be at another cue, so the views saved when the slide was
  // left are used instead of a fresh lookup.
  if (departure) {
    own = departure->left;
    previous = departure->before;
    next = departure->entered;
  } else {
    const auto cue = cue_of(host, script.source.slide);
    if (!cue) return;
    own = host.slide(*cue)->view();
    if (*cue > 0)
      if (const auto s = host.slide(*cue - 1)) previous = s->view();
    if (const auto s = host.slide(*cue + 1)) next = s->view();
  }
  std::vector<transaction::SlideView> views;
  for (auto* v : {&own, &previous, &next}) {
    if (!*v) continue;
    // The overlay is looked up at call time, also for saved departure views, so the script sees
    // what scripts have committed up to now.
    const auto* committed = world_.overlay.get((*v)->id);
    (*v)->overlay = committed ? *committed : overlay::SlideOverlay{};
    if (frame_call) (*v)->overlay.frames.erase(key);  // each frame redraws from nothing
    views.push_back(std::move(**v));
  }

  auto tx = std::make_shared<transaction::Transaction>(key, frame_call, script.source.slide,
                                                       std::move(views));
  tx->element = script.source.element();
  tx->target = target;
  if (previous) tx->previous_slide = previous->id;
  if (next) tx->next_slide = next->id;
  tx->deck = host.deck();
  tx->now = host.now();
  // Time counts from the start of the run and is clamped at 0 in case the clock went back. A run
  // started at 10.0 gets 2.5 in a frame at 12.5; the run function itself gets 0.
  tx->time = frame_call ? static_cast<float>(std::max(0.0, host.now() - start_time)) : 0.0F;
  tx->dt = host.dt();
  tx->event["kind"] = rhai::Dynamic(std::string(tsr_model::scripts::name(event.kind)));
  tx->event["x"] = event.point ? rhai::Dynamic(event.point->first) : rhai::Dynamic();
  tx->event["y"] = event.point ? rhai::Dynamic(event.point->second) : rhai::Dynamic();
  tx->event["direction"] = rhai::Dynamic(std::string(tsr_model::scripts::name(event.direction)));
  if (const auto it = world_.state.find(key); it != world_.state.end()) tx->state = it->second;
  tx->params = rhai::Dynamic(script.params);
  if (const auto it = world_.ids.find(key); it != world_.ids.end()) tx->counter = it->second;
  // call_run stores a fresh seed before each run, and every successful call stores its end state.
  // Frames therefore continue the run's random sequence instead of repeating it.
  const auto seed = world_.seeds.find(key);
  tx->random_state =
      seed != world_.seeds.end() ? seed->second : transaction::Transaction::seed(key, 0);
  if (const auto* scene = host.scene()) tx->scene = *scene;
  // The host's scene may not yet contain what scripts asked for earlier, so those operations are
  // replayed on the copy. A later script thus sees the changes of those before it.
  for (const auto& op : scene_ops_) tx->scene.apply(op);
  tx->spawns = spawned_;
  tx->props = host.props();

  *printing_ = key.display();
  auto result = engine_.call_fn(script.program, frame_call ? "frame" : "run", {api::ctx::make(tx)},
                                rhai::Engine::CallMode::FunctionOnly);
  // A script that kept `ctx` somewhere shares the handle: work on a copy.
  transaction::Transaction done = tx.use_count() == 1 ? std::move(*tx) : *tx;
  // A handle kept in the state holds the shared transaction itself; clearing
  // its state breaks that cycle so the transaction is freed with its handles.
  if (tx.use_count() > 1) tx->state.clear();
  tx.reset();

  std::optional<ScriptError> failure;
  if (!result) {
    auto [line, message, column] = describe_error(engine_, result.error());
    failure = ScriptError{
        script.source.element(), line, column, key, script.source.name, common::escape_controls(message),
        script.source.slide};
  } else {
    // The call itself succeeded, but a state value of another kind is treated as a failure too, so
    // that it never enters the world.
    for (const auto& [name, value] : done.state)
      if (!plain(value)) {
        failure = ScriptError{script.source.element(),
                              std::nullopt,
                              std::nullopt,
                              key,
                              script.source.name,
                              "ctx.state can only hold numbers, text, booleans, arrays and maps",
                              script.source.slide};
        break;
      }
  }
  if (failure) {
    // From here active refuses the script. Its running and delayed entries go as well, so it is
    // not called again by frames or by a delay that comes due.
    failed_.insert(key);
    std::erase_if(world_.running, [&](const world::Running& r) { return r.key == key; });
    std::erase_if(world_.delayed, [&](const world::Delayed& d) { return d.key == key; });
    world_.overlay.clear_frame(key);
    add_log(failure->display());
    errors_.push_back(*failure);
    outcome.errors.push_back(std::move(*failure));
    return;
  }

  if (trace) {
    // The trace is taken before the commit and before the scene operations are moved into the
    // outcome, while done still holds them.
    const auto written = done.written();
    const std::size_t count = written.size() + done.scene_ops.size();
    if (frame_call)
      trace->push_back("frame at " + overlay::plain_number(overlay::round3(done.time)) +
                       "s: " + std::to_string(count) + " operations");
    else
      trace->push_back("run: " + std::to_string(count) + " operations");
    for (const auto& [slide_id, op] : written) trace->push_back("  " + op->display());
    for (const auto& op : done.scene_ops) trace->push_back("  " + op.display());
  }
  spawned_ = done.spawns;
  // Copied first and moved only in the next line: the runner needs its own copy for later calls,
  // and the outcome hands the operations to the caller.
  scene_ops_.insert(scene_ops_.end(), done.scene_ops.begin(), done.scene_ops.end());
  for (auto& op : done.scene_ops) outcome.scene_ops.push_back(std::move(op));
  done.commit(world_.overlay);
  for (const auto& line : done.log_lines) add_log(key.display() + ": " + line);
  world_.state[key] = std::move(done.state);
  world_.ids[key] = done.counter;
  world_.seeds[key] = done.random_state;
  // When several scripts navigate during one outcome, the last one wins; a script that does not
  // navigate leaves the earlier request in place.
  if (done.navigation) outcome.navigate = done.navigation;
  if (frame_call) {
    if (done.stopped)
      std::erase_if(world_.running, [&](const world::Running& r) { return r.key == key; });
  } else {
    // A new run replaces the script's earlier entry, so it never gets two frame calls per round,
    // and its frame time starts again.
    std::erase_if(world_.running, [&](const world::Running& r) { return r.key == key; });
    // Frames follow only if the script has a frame function, did not stop itself and is not
    // running because its slide is being left.
    if (!departure && event.kind != Trigger::Leave && script.has_frame && !done.stopped)
      world_.running.push_back(world::Running{event, target, key, script.source.slide, start_time});
  }
}

// The run number goes into the seed, so the first run uses 1, the second 2, and each draws its own
// sequence. The count is part of world_, which the checkpoints store. The key is listed in ran
// before the call, so failed runs appear there too.
void Runner::call_run(const ScriptKey& key, const events::Event& event,
                      std::optional<std::uint64_t> target, const DeparturePtr& departure,
                      const HostContext& host, Outcome& outcome) {
  const std::uint32_t n = ++world_.runs[key];
  world_.seeds[key] = transaction::Transaction::seed(key, n);
  outcome.ran.push_back(key);
  call(key, false, event, target, departure, host, host.now(), outcome);
}

void Runner::start(const ScriptKey& key, std::uint64_t slide_id, const events::Event& event,
                   std::optional<std::uint64_t> target, const DeparturePtr& departure,
                   const HostContext& host, float delay, Outcome& outcome) {
  std::string line = key.display() + " fired " + std::string(tsr_model::scripts::name(event.kind));
  if (event.element) line += " on element " + std::to_string(*event.element);
  add_log(std::move(line));
  // A delay of 2.5 at time 10 is due at 12.5 and is picked up by the first forward step at or
  // after that time. The departure is stored along with it, so the views of the left slide remain
  // available.
  if (delay > 0)
    world_.delayed.push_back(
        world::Delayed{event, target, key, slide_id, host.now() + delay, departure});
  else
    call_run(key, event, target, departure, host, outcome);
}

void Runner::fire_on(const events::Event& event, std::uint64_t slide_id, const HostContext& host,
                     Outcome& outcome) {
  for (const auto& m : matching(slide_id, event))
    start(m.key, slide_id, event, m.target, nullptr, host, m.delay, outcome);
}

// Scripts on the element itself take precedence; the others are asked only if no element script
// matches. handled tells the caller whether any script took the input, even if its run is delayed
// or fails.
Outcome Runner::input(const events::Event& event, const HostContext& host) {
  Outcome outcome;
  const auto slide = host.slide(host.cue());
  if (!slide) return outcome;
  auto all = matching(slide->slide, event);
  std::vector<Match> chosen;
  for (const auto& m : all)
    if (m.key.kind == Owner::Element) chosen.push_back(m);
  if (chosen.empty())
    for (const auto& m : all)
      if (m.key.kind != Owner::Element) chosen.push_back(m);
  outcome.handled = !chosen.empty();
  for (const auto& m : chosen)
    start(m.key, slide->slide, event, m.target, nullptr, host, m.delay, outcome);
  return outcome;
}

Outcome Runner::click(std::optional<std::uint64_t> element, const HostContext& host, float x,
                      float y) {
  events::Event event(Trigger::Click, element);
  event.point = std::pair{x, y};
  return input(event, host);
}

Outcome Runner::swipe(tsr_model::scripts::SwipeDirection direction,
                      std::optional<std::uint64_t> element, const HostContext& host, float x,
                      float y) {
  events::Event event(Trigger::Swipe, element);
  event.point = std::pair{x, y};
  event.direction = direction;
  return input(event, host);
}

// Uses the timeline of the cue in from, so both moments must belong to the same cue. step splits a
// change of cue into separate parts for this reason.
void Runner::fire_derived(const events::Moment& from, const events::Moment& to,
                          const HostContext& host, Outcome& outcome) {
  const auto slide = host.slide(from.cue);
  if (!slide) return;
  for (const auto& event : events::derive(from, to, *slide->timeline))
    fire_on(event, slide->slide, host, outcome);
}

void Runner::enter_if_arrived(std::uint64_t cue, bool arrived, const HostContext& host,
                              Outcome& outcome) {
  if (world_.arrival != cue || !arrived) return;
  // Cleared before the events fire, so entering happens once per arrival. Until arrived is true
  // the cue stays pending, and a later step tries again.
  world_.arrival.reset();
  const auto slide = host.slide(cue);
  if (!slide) return;
  for (const auto& event : events::entering(*slide->timeline))
    fire_on(event, slide->slide, host, outcome);
}

// Plays every step between the two moments instead of skipping to the last. From step 1 to step 3
// it finishes step 1 and stores a checkpoint, does the same for step 2, then fires what happens up
// to the given moment in step 3.
void Runner::walk(const events::Moment& from, const events::Moment& to, const HostContext& host,
                  Outcome& outcome) {
  events::Moment current = from;
  for (std::uint64_t i = from.step; i < to.step; ++i) {
    events::Moment m(to.cue, i, kPlayed);
    m.arrived = to.arrived;
    fire_derived(current, m, host, outcome);
    // Stored after the step's events have fired, so going back to this step finds the world as it
    // was when the step was finished.
    checkpoints_.push(to.cue, i, world_, mark(), host.now());
    current = m;
  }
  fire_derived(current, to, host, outcome);
}

void Runner::frames(const HostContext& host, Outcome& outcome) {
  const auto slide = host.slide(host.cue());
  // The calls below can remove entries from world_.running when a script stops or fails. Working
  // from copies keeps the loop, and the key reference passed to call, valid.
  std::vector<world::Running> list;
  if (slide)
    for (const auto& r : world_.running)
      if (r.slide == slide->slide && !failed_.contains(r.key)) list.push_back(r);
  world_.running.erase(std::remove_if(world_.running.begin(), world_.running.end(),
                                      [&](const world::Running& r) {
                                        return !slide || r.slide != slide->slide ||
                                               failed_.contains(r.key);
                                      }),
                       world_.running.end());
  for (const auto& r : list) call(r.key, true, r.event, r.target, nullptr, host, r.start, outcome);
}

// Moves the show between two moments. Backwards it restores a checkpoint and fires no events;
// forwards it finishes and leaves the old slide, enters the new one and walks its steps. Due
// delayed runs and frames come last, so a script started in this step gets its first frame at
// once.
Outcome Runner::step(const events::Moment& from, const events::Moment& to,
                     const HostContext& host) {
  Outcome outcome;
  scene_ops_.clear();
  if (to.position() < from.position()) {
    // Restoring replaces world_, including the pending arrival. Within the same cue the slide may
    // still be on its way in, so the pending entry is put back afterwards.
    const auto arrival = world_.arrival;
    outcome.restored = checkpoints_.restore_to(to.cue, to.step, world_, host.now());
    if (to.cue == from.cue) world_.arrival = arrival;
    add_log("back to " + to.position().display());
  } else {
    events::Moment walk_from = from;
    if (to.cue != from.cue) {
      // The step being left may have been cut short. Playing it to its end first fires its
      // remaining events before those for leaving, and gives the checkpoint a finished state.
      events::Moment rest(from.cue, from.step, kPlayed);
      rest.arrived = from.arrived;
      fire_derived(from, rest, host, outcome);
      checkpoints_.push(from.cue, from.step, world_, mark(), host.now());
      if (const auto left = host.slide(from.cue)) {
        DeparturePtr departure;
        for (const auto& event :
             events::leaving(*left->timeline, events::Moment(from.cue, from.step, kPlayed))) {
          for (const auto& m : matching(left->slide, event)) {
            // Built only when a script reacts to the leaving, then shared by all of them. It is
            // const and shared, so delayed runs can hold on to it.
            if (!departure) {
              world::Departure d{left->view(), std::nullopt, std::nullopt};
              if (from.cue > 0)
                if (const auto s = host.slide(from.cue - 1)) d.before = s->view();
              if (const auto s = host.slide(to.cue)) d.entered = s->view();
              departure = std::make_shared<const world::Departure>(std::move(d));
            }
            start(m.key, left->slide, event, m.target, departure, host, m.delay, outcome);
          }
        }
        const std::uint64_t gone = left->slide;
        // Frames of the left slide end here. Its delayed runs are dropped too, except those with a
        // departure, which were started by the leaving itself.
        std::erase_if(world_.running, [&](const world::Running& r) { return r.slide == gone; });
        std::erase_if(world_.delayed,
                      [&](const world::Delayed& d) { return d.slide == gone && !d.departure; });
      }
      world_.arrival = to.cue;
      walk_from = events::Moment(to.cue, 0, 0);
      walk_from.arrived = to.arrived;
    }
    enter_if_arrived(to.cue, to.arrived, host, outcome);
    walk(walk_from, to, host, outcome);
  }
  position_ = to.position();
  // After a successful restore neither delayed runs nor frames are handled in this step. If no
  // checkpoint was restored, both still go ahead.
  if (!outcome.restored) {
    const double now = host.now();
    if (std::any_of(world_.delayed.begin(), world_.delayed.end(),
                    [&](const auto& d) { return d.due <= now; })) {
      std::vector<world::Delayed> due, waiting;
      for (auto& d : world_.delayed) (d.due <= now ? due : waiting).push_back(std::move(d));
      // The waiting list is put back before any script runs, because a failing script erases its
      // own entries from it.
      world_.delayed = std::move(waiting);
      for (const auto& d : due)
        if (active(d.key)) call_run(d.key, d.event, d.target, d.departure, host, outcome);
    }
    frames(host, outcome);
  }
  return outcome;
}

// Starts afresh at any position: the checkpoints are reset together with the world, then the slide
// is entered and walked from step 0. Jumping to step 3 plays steps 0 to 2 and stores a checkpoint
// for each. Frames are left to a later step or frame call.
Outcome Runner::jump(const events::Moment& moment, const HostContext& host) {
  Outcome outcome;
  scene_ops_.clear();
  checkpoints_.reset(world_);
  outcome.restored = 0;
  world_.arrival = moment.cue;
  position_ = moment.position();
  enter_if_arrived(moment.cue, moment.arrived, host, outcome);
  events::Moment from(moment.cue, 0, 0);
  from.arrived = moment.arrived;
  walk(from, moment, host, outcome);
  return outcome;
}

Outcome Runner::frame(const HostContext& host) {
  Outcome outcome;
  frames(host, outcome);
  return outcome;
}

// Bypasses the trigger, the delay and the active check, so a disabled script runs as well. An
// unknown key is counted as a run but calls nothing.
Outcome Runner::run_now(const ScriptKey& key, const events::Event& event,
                        std::optional<std::uint64_t> target, const HostContext& host) {
  Outcome outcome;
  call_run(key, event, target, nullptr, host, outcome);
  return outcome;
}

void Runner::checkpoint(std::uint64_t cue, std::uint64_t step, double now) {
  checkpoints_.push(cue, step, world_, scene_applied, now);
}

// position_ moves to the requested place even if no checkpoint is restored, so the caller has to
// look at the result.
std::optional<std::uint64_t> Runner::restore(std::uint64_t cue, std::uint64_t step, double now) {
  position_ = events::Position{cue, step};
  return checkpoints_.restore_to(cue, step, world_, now);
}

}  // namespace tsr_script::runner
