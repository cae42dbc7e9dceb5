// Lint, suggestions, synthetic events and the check run.
#include "tsr_script/check.hpp"

#include <algorithm>
#include <numeric>

#include "common/utf8.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_script/api/ctx.hpp"
#include "tsr_script/api/registry.hpp"
#include "tsr_script/runner.hpp"

namespace tsr_script::check {

namespace {

using tsr_model::scripts::Trigger;

// The characters of a text; a byte that starts no valid sequence stands
// for itself.
std::vector<std::string_view> characters(std::string_view text) {
  // The views point into the given text, so that text must outlive the result.
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    // The lower bound of 1 guarantees progress: a length of 0 would otherwise keep the loop on the
    // same byte for ever.
    const std::size_t n = std::max<std::size_t>(1, common::utf8_sequence_length(text, i));
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::uint32_t> line_of(int line) {
  return line == 0 ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(line));
}

// The text between the first "{" after "fn frame" and its matching "}".
std::string_view frame_body(std::string_view source) {
  // Searches the raw text and not the parsed program. The result only feeds the warning in lint.
  const auto fn = source.find("fn frame");
  if (fn == std::string_view::npos) return {};
  const auto open = source.find('{', fn);
  if (open == std::string_view::npos) return {};
  // Depth 1 stands for the opening brace already passed. In "{ if a { b } c }" the inner pair
  // moves it to 2 and back to 1, and the last brace brings it to 0 and ends the body.
  int depth = 1;
  for (std::size_t i = open + 1; i < source.size(); ++i) {
    if (source[i] == '{') ++depth;
    if (source[i] == '}' && --depth == 0) return source.substr(open + 1, i - open - 1);
  }
  return {};
}

}  // namespace

std::string Diagnostic::display() const {
  std::string out;
  if (line) out += "line " + std::to_string(*line) + ": ";
  if (warning) out += "warning: ";
  out += message;
  if (hint) out += " " + *hint;
  return out;
}

// Warnings do not count, so a report with nothing but warnings, or with no diagnostics, is ok.
bool Report::ok() const {
  return std::none_of(diagnostics.begin(), diagnostics.end(),
                      [](const Diagnostic& d) { return !d.warning; });
}

// Levenshtein distance counted in characters, not bytes, so one accented letter costs one edit. A
// single row of the table is kept and overwritten for each character of a. "colr" and "color" are
// 1 apart.
std::size_t distance(std::string_view a, std::string_view b) {
  const auto x = characters(a);
  const auto y = characters(b);
  std::vector<std::size_t> row(y.size() + 1);
  // The first row holds 0, 1, 2 and so on: the cost of building each prefix of b from an empty
  // text.
  std::iota(row.begin(), row.end(), std::size_t{0});
  for (std::size_t i = 1; i <= x.size(); ++i) {
    // Keeps the value up and to the left, which the write to row[j - 1] has already overwritten by
    // the time it is needed.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t above = row[j];
      // The cheapest of dropping a character of a, adding one of b, or pairing the two, which is
      // free when they are equal.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[y.size()];
}

// Compiles the source without running it. A compile error is returned alone, since the remaining
// checks need the list of functions.
std::vector<Diagnostic> lint(runner::Runner& runner, std::string_view source) {
  auto program = runner.engine().compile(source);
  if (!program) {
    const auto& e = program.error();
    return {Diagnostic::error(e.message, line_of(e.pos.line),
                              e.pos.column == 0 ? std::nullopt
                                                : std::optional<std::uint32_t>(
                                                      static_cast<std::uint32_t>(e.pos.column)))};
  }
  std::vector<Diagnostic> out;
  const auto functions = program->functions();
  // Finds the first function of that name. The pointer refers into functions, which stays
  // unchanged for the rest of lint.
  const auto first = [&](std::string_view name) -> const rhai::FunctionInfo* {
    for (const auto& f : functions)
      if (f.name == name) return &f;
    return nullptr;
  };
  if (const auto* run = first("run"); !run)
    out.push_back(Diagnostic::error("the script needs fn run(ctx)"));
  else if (run->arity() != 1)
    out.push_back(Diagnostic::error("fn run takes one parameter (ctx)"));
  if (const auto* frame = first("frame")) {
    if (frame->arity() != 1) {
      out.push_back(Diagnostic::error("fn frame takes one parameter (ctx)"));
    } else {
      // The parameter can have any name, so the search uses the script's own: with fn frame(c) it
      // looks for "c.time", "c.state" and "c.stop".
      const std::string& p = frame->params[0];
      const auto body = frame_body(source);
      // A plain text search, which is why a miss gives a warning and does not stop the check.
      const bool reads = body.find(p + ".time") != std::string_view::npos ||
                         body.find(p + ".state") != std::string_view::npos ||
                         body.find(p + ".stop") != std::string_view::npos;
      if (!reads)
        out.push_back(Diagnostic::warning_(
            "fn frame never reads " + p + ".time or " + p + ".state and never calls " + p +
            ".stop(): it writes the same every frame and runs until the slide is left"));
    }
  }
  if (program->has_top_level_statements())
    out.push_back(Diagnostic::warning_(
        "statements outside a function do nothing here: put them in fn run(ctx)"));
  return out;
}

// Cuts the missing name out of an engine message by its known openings: "Function not found: foo
// (i64)" gives "foo". The patterns are tried in order and the first one found decides. A missing
// closing character takes the rest of the message.
std::optional<std::string> unknown_name(std::string_view message) {
  struct Pattern {
    std::string_view opening;
    char closing;
  };
  constexpr Pattern patterns[] = {{"Unknown property '", '\''},  {"No writable property '", '\''},
                                  {"No property '", '\''},       {"Property not found: ", ' '},
                                  {"Function not found: ", '('}, {"Variable not found: ", ' '}};
  for (const auto& p : patterns) {
    const auto at = message.find(p.opening);
    if (at == std::string_view::npos) continue;
    auto rest = message.substr(at + p.opening.size());
    rest = rest.substr(0, rest.find(p.closing));
    return std::string(trim(rest));
  }
  return std::nullopt;
}

std::optional<std::string> hint(std::string_view message, std::span<const std::string> names) {
  auto name = unknown_name(message);
  if (!name) return std::nullopt;
  std::string_view n = *name;
  // Accessors are reported as get$name or set$name; the prefix must go, or its four characters
  // would spoil the distance to the plain name.
  if (n.starts_with("get$")) n.remove_prefix(4);
  if (n.starts_with("set$")) n.remove_prefix(4);
  n = n.substr(0, n.find_first_of(", ("));
  if (n.empty()) return std::nullopt;
  std::optional<std::string_view> best;
  // One more than the largest distance accepted, so the first candidate within 2 edits always wins
  // over the initial state and best is set before a tie reads it.
  std::size_t best_distance = 3;
  for (const auto& candidate : names) {
    // An identical name would be a useless suggestion, for instance when the name exists but was
    // called with the wrong arguments.
    if (candidate == n) continue;
    const auto d = distance(n, candidate);
    if (d > 2) continue;
    // Equal distances go to the alphabetically smaller name, so the answer does not depend on the
    // order of names.
    if (d < best_distance || (d == best_distance && candidate < *best)) {
      best = candidate;
      best_distance = d;
    }
  }
  if (!best) return std::nullopt;
  return "Did you mean '" + std::string(*best) + "'?";
}

// Narrows the candidates to the members of the type named in the message, so that a suggestion
// fits the object the script used.
std::optional<std::string> api_hint(std::string_view message) {
  std::optional<std::string> type;
  if (const auto at = message.find("for type '"); at != std::string_view::npos) {
    // 10 is the length of "for type '", so rest begins at the type's name.
    auto rest = message.substr(at + 10);
    type = std::string(rest.substr(0, rest.find('\'')));
  } else if (const auto open = message.rfind('('); open != std::string_view::npos) {
    // In a call signature the first argument type is taken: "fooo (Element, i64)" gives "Element".
    auto rest = message.substr(open + 1);
    type = std::string(trim(rest.substr(0, rest.find_first_of(",)"))));
  }
  std::vector<std::string> names;
  if (type) names = api::members_of(*type);
  // With no type, or one without known members, the names of the whole API are searched.
  if (names.empty()) names = api::member_names();
  return hint(message, names);
}

// Invents the event that would fire the trigger, using the owner and the slide's map. The second
// value is the id of the element concerned, or nullopt when there is none.
std::pair<events::Event, std::optional<std::uint64_t>> synthetic_event(
    const tsr_model::props::Owner& owner, const tsr_model::scripts::TriggerSpec& spec,
    const tsr_deck::SlideMap& map) {
  events::Event event(spec.trigger, std::nullopt);
  const bool on_element = owner.kind == tsr_model::props::Owner::Element;
  switch (spec.trigger) {
    case Trigger::Enter:
    case Trigger::Leave:
      return {event, std::nullopt};
    case Trigger::BuildIn:
    case Trigger::BuildOut:
      if (on_element) event.element = owner.id;
      return {event, event.element};
    case Trigger::Appear:
    case Trigger::Disappear:
      // The trigger's own target comes first, then the owning element, then the first element of
      // the slide. On a slide without elements the event has no element.
      if (spec.target)
        event.element = spec.target;
      else if (on_element)
        event.element = owner.id;
      else if (!map.elements.empty())
        event.element = map.elements.front().id;
      return {event, event.element};
    case Trigger::Click:
    case Trigger::Swipe:
      if (on_element) {
        event.element = owner.id;
        event.point = std::pair{960.0F, 540.0F};
        // The fixed point stays in use when the owner is not on this slide. Otherwise the middle
        // of its frame is carried through the frame's transform, so that moved or rotated elements
        // are hit at their centre.
        if (const auto* e = map.element(owner.id)) {
          const auto c =
              e->frame.affine().transform_point({e->frame.size.x / 2, e->frame.size.y / 2});
          event.point = std::pair{c.x, c.y};
        }
      } else {
        event.point = std::pair{960.0F, 540.0F};
        if (const auto* hit = map.hit(960, 540)) event.element = hit->id;
      }
      // A real swipe has one direction, so a trigger that accepts any of them is tried with Right.
      if (spec.trigger == Trigger::Swipe)
        event.direction = spec.direction == tsr_model::scripts::SwipeDirection::Any
                              ? tsr_model::scripts::SwipeDirection::Right
                              : spec.direction;
      return {event, event.element};
  }
  return {event, std::nullopt};
}

// Lints, loads and runs the script once, then plays a few frames if it keeps running. The host is
// taken by value, so the clock and the other changes made here stay out of the caller's object.
// After an early return the trace, operation count and log keep their defaults.
Report check_with_host(std::string_view source, const tsr_model::props::Owner& owner,
                       const tsr_model::scripts::TriggerSpec& trigger, std::string_view name,
                       runner::StaticHost host, const Refresh& refresh) {
  runner::Runner r;
  Report report;
  report.diagnostics = lint(r, source);
  if (!report.ok()) return report;
  // Must come before the cue is tested and the slide is read, because refresh may rewrite the
  // host's slides.
  refresh(r.world().overlay, host);
  if (host.cue_ >= host.slides.size()) {
    report.diagnostics.push_back(Diagnostic::error("The script's slide is unavailable"));
    return report;
  }
  const auto& slide = host.slides[host.cue_];
  // The cast maps one enum onto the other by number, so the enumerators of both must keep equal
  // values.
  const overlay::ScriptKey key(static_cast<overlay::ScriptKey::Owner>(owner.kind), owner.id, 0);
  const auto [event, target] = synthetic_event(owner, trigger, slide.map);
  host.now_ = 0;
  host.dt_ = 0;
  runner::ScriptSource script;
  script.key = key;
  script.trigger = trigger;
  script.name = name.empty() ? "{}" : std::string(name);
  script.source = std::string(source);
  script.slide = slide.slide;
  const auto errors = r.load({script});
  if (!errors.empty()) {
    report.diagnostics.push_back(
        Diagnostic::error(errors[0].message, errors[0].line, errors[0].column));
    return report;
  }
  // The trace has to exist before the run, and it is dereferenced when the report is filled in.
  r.trace.emplace();
  const auto add_errors = [&](const runner::Outcome& out) {
    for (const auto& e : out.errors) {
      auto d = Diagnostic::error(e.message, e.line, e.column);
      d.hint = api_hint(e.message);
      report.diagnostics.push_back(std::move(d));
    }
  };
  auto out = r.run_now(key, event, target, host);
  add_errors(out);
  // Pairs of time step and clock. Each step is the distance from the previous clock: 0, then 0.1,
  // then 0.9 to reach 1.0, then 9 to reach 10.
  constexpr std::pair<float, double> frames[] = {
      {0.0F, 0.0}, {0.1F, 0.1}, {0.9F, 1.0}, {9.0F, 10.0}};
  for (const auto& [dt, clock] : frames) {
    // out is the outcome of the previous run or frame, so the first error ends the loop and is not
    // repeated by later frames.
    if (!out.errors.empty() || r.running().empty()) break;
    host.dt_ = dt;
    host.now_ = clock;
    // Repeated before each frame so that the script reads a host that reflects its earlier writes
    // in the overlay.
    refresh(r.world().overlay, host);
    out = r.frame(host);
    add_errors(out);
  }
  report.trace = *r.trace;
  report.operations = r.op_count();
  report.log.assign(r.log().begin(), r.log().end());
  return report;
}

}  // namespace tsr_script::check
