/*
 * Gathers what is wrong with a document's slides and turns it into warnings that name a slide and,
 * where possible, an element. Findings come from a check of the built deck, from diagnosing
 * scripts and from the state of live sources; the deck and live checks work on render ids, which
 * the locator translates back to the document's slides and elements. A system polls the live
 * sources and stores their warnings on the engine. The engine then merges its stored lists into
 * one, without duplicates and in slide order.
 */
#include "tessarine/issues.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>
#include <variant>

#include "deck_comp/diagnostics.hpp"
#include "deck_comp/theme_shader.hpp"
#include "deck_runtime/live_sources.hpp"
#include "deck_runtime/preflight.hpp"
#include "deck_sources/media.hpp"
#include "deck_sources/source.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/scripting/modal.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/embed.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/scripts.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::issues {

// Relies on maps and slides running in parallel: the position of the matching map is also the
// position of the document slide. Yields nothing when no map matches, and callers then drop the
// message.
std::optional<tsr_deck::Warning> Locator::warning(deck_model::SlideId slide, std::optional<deck_model::LayerId> layer,
                                                  std::string message) const {
  const tsr_deck::SlideMap* map = nullptr;
  std::size_t position = 0;
  for (std::size_t i = 0; i < maps.size(); ++i)
    if (maps[i].render_slide == slide) {
      map = &maps[i];
      position = i;
      break;
    }
  // A slide id that no map carries can still be placed through its layer, by taking the first map
  // that knows an element for it.
  if (map == nullptr && layer) {
    for (std::size_t i = 0; i < maps.size(); ++i)
      if (maps[i].element_of(*layer) != nullptr) {
        map = &maps[i];
        position = i;
        break;
      }
  }
  // The two spans can differ in length, as when runtime_issues passes no slides because there is
  // no open document, so the position is checked before it is used.
  if (map == nullptr || position >= slides.size()) return std::nullopt;
  // Stays empty when the layer is absent or belongs to no element of this map; the warning then
  // applies to the slide as a whole.
  std::optional<std::uint64_t> element;
  if (layer)
    if (const auto* found = map->element_of(*layer)) element = found->id;
  return tsr_deck::Warning{element, std::move(message), slides[position].index, slides[position].key};
}

// Keeps the first of equal warnings and the order of the rest. Equality looks at slide, element
// and message, so the same text on two elements stays twice. Each warning is compared with those
// already kept, which suits short lists.
std::vector<tsr_deck::Warning> dedup(std::vector<tsr_deck::Warning> warnings) {
  std::vector<tsr_deck::Warning> out;
  out.reserve(warnings.size());
  for (auto& warning : warnings) {
    const bool seen = std::any_of(out.begin(), out.end(), [&](const tsr_deck::Warning& kept) {
      return kept.slide == warning.slide && kept.element == warning.element && kept.message == warning.message;
    });
    if (!seen) out.push_back(std::move(warning));
  }
  return out;
}

// Reads the slide index out of a finding's path. With five slides, "slides[3].layers" gives 3;
// with three slides it gives 0, because an index past the end falls back to the first slide, as
// does a path that names no slide. Only an empty deck gives nothing, so a returned index can be
// used on the slides without another check.
std::optional<std::size_t> finding_slide(std::string_view path, std::size_t slide_count) {
  if (slide_count == 0) return std::nullopt;
  constexpr std::string_view prefix = "slides[";
  if (!path.starts_with(prefix)) return 0;
  auto rest = path.substr(prefix.size());
  const auto close = rest.find(']');
  if (close == std::string_view::npos) return 0;
  auto digits = rest.substr(0, close);
  // One leading plus is accepted, so "slides[+2]" means 2; a second one fails the digit test
  // below.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // Only digits get this far, so a parse error here means that the number overflows std::size_t.
  if (error != std::errc() || end != digits.data() + digits.size() || index >= slide_count) return 0;
  return index;
}

// Shortens a multi-line error to fit inside a message: "error: bad token\r\nnear x" becomes "bad
// token". The carriage return is dropped after the cut, since a line ending in CRLF leaves it at
// the end.
std::string first_line(std::string_view error) {
  if (error.starts_with("error: ")) error.remove_prefix(7);
  if (const auto cut = error.find('\n'); cut != std::string_view::npos) error = error.substr(0, cut);
  if (error.ends_with('\r')) error.remove_suffix(1);
  return std::string(error);
}

namespace {

// The result points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Unlike first_line, this keeps the later lines of a message.
std::string without_error_prefix(std::string_view text) {
  if (text.starts_with("error: ")) text.remove_prefix(7);
  return std::string(text);
}

}  // namespace

// Yields nothing when there is nothing to report. Success is recognised by the exact text "No
// problems", so a diagnosis with any other wording, even a harmless one, becomes a warning.
std::optional<std::string> script_message(std::string_view description, std::optional<std::string_view> diagnosis) {
  if (!diagnosis || diagnosis->empty() || *diagnosis == "No problems") return std::nullopt;
  return "Script \u201c" + std::string(trimmed(description)) + "\u201d: " + std::string(*diagnosis);
}

std::string_view source_name(deck_sources::SourceKind kind) {
  switch (kind) {
    case deck_sources::SourceKind::Video: return "video";
    case deck_sources::SourceKind::Window: return "window capture";
    case deck_sources::SourceKind::Screen: return "screen capture";
    case deck_sources::SourceKind::Website: return "web page";
    case deck_sources::SourceKind::Camera: return "camera";
    case deck_sources::SourceKind::Model: return "3D object";
    case deck_sources::SourceKind::TestPattern: return "test pattern";
  }
  return "video";
}

// Builds the sentence around a name from source_name, as in "camera not found (...): a placeholder
// shows instead". The Failed case leaves the switch and shares the last return with any value
// outside the listed ones.
std::string source_error(std::string_view source, const deck_sources::SourceError& error) {
  const std::string name(source);
  switch (error.kind) {
    case deck_sources::SourceErrorKind::Unsupported:
      return name + " cannot play here (" + error.message + "): a placeholder shows instead";
    case deck_sources::SourceErrorKind::Denied:
      return name + " was refused by the system (" + error.message + "): a placeholder shows instead";
    case deck_sources::SourceErrorKind::NotFound:
      return name + " not found (" + error.message + "): a placeholder shows instead";
    case deck_sources::SourceErrorKind::Failed:
      break;
  }
  return name + " failed (" + error.message + "): a placeholder shows instead";
}

namespace {

// Maps the document's media kinds to source kinds so that availability can be asked for them.
// Model is the fallback after the switch.
deck_sources::SourceKind source_of(tsr_blocks::MediaKind kind) {
  switch (kind) {
    case tsr_blocks::MediaKind::Video: return deck_sources::SourceKind::Video;
    case tsr_blocks::MediaKind::Webcam: return deck_sources::SourceKind::Camera;
    case tsr_blocks::MediaKind::Window: return deck_sources::SourceKind::Window;
    case tsr_blocks::MediaKind::Screen: return deck_sources::SourceKind::Screen;
    case tsr_blocks::MediaKind::WebPage: return deck_sources::SourceKind::Website;
    case tsr_blocks::MediaKind::Model: break;
  }
  return deck_sources::SourceKind::Model;
}

}  // namespace

// The answer depends on the availability reported at the time of the call. A webcam that needs
// permission gets its own wording; other kinds in that state say that they will ask.
std::string_view media_badge(tsr_blocks::MediaKind kind) {
  switch (deck_sources::availability(source_of(kind)).kind) {
    case deck_sources::Availability::Kind::Ready: return "Plays here";
    case deck_sources::Availability::Kind::NeedsPermission:
      return kind == tsr_blocks::MediaKind::Webcam ? "Uses the presentation webcam" : "Asks for permission when shown";
    case deck_sources::Availability::Kind::NeedsClick: return "Starts after a click";
    case deck_sources::Availability::Kind::Unavailable: break;
  }
  return "Not available here";
}

// Fixed texts that do not consult availability, so they have to be kept in step by hand when a
// source gains or loses a platform.
std::string_view media_platforms(tsr_blocks::MediaKind kind) {
  switch (kind) {
    case tsr_blocks::MediaKind::Video: return "macOS \u00b7 Windows \u00b7 Linux \u00b7 web";
    case tsr_blocks::MediaKind::Webcam: return "macOS \u00b7 iPadOS \u00b7 Windows \u00b7 Linux \u00b7 web";
    case tsr_blocks::MediaKind::Window: return "macOS";
    case tsr_blocks::MediaKind::Screen: return "macOS \u00b7 web";
    case tsr_blocks::MediaKind::WebPage: return "macOS, opt-in build";
    case tsr_blocks::MediaKind::Model: break;
  }
  return "macOS \u00b7 Windows \u00b7 Linux";
}

namespace {

// Picks the sentence by the type of the reason. The final branch takes each type not named before
// it, so a new reason would compile and get the desktop-only wording unless it is given a branch
// of its own.
std::string effect_message(const deck_comp::diagnostics::EffectIssue& issue) {
  namespace reason = deck_comp::diagnostics::reason;
  const std::string& name = issue.effect;
  return std::visit(
      [&](const auto& why) -> std::string {
        using T = std::decay_t<decltype(why)>;
        if constexpr (std::is_same_v<T, reason::Unknown>) {
          // An unknown name used by a cue is a transition, which dissolves instead; elsewhere it
          // is an effect, which is skipped.
          if (issue.cue) return "unknown transition '" + name + "' dissolves";
          return "effect '" + name + "' is unknown to this build: it is skipped (its settings are kept)";
        } else if constexpr (std::is_same_v<T, reason::NotHere>) {
          return "effect '" + name + "' cannot be used here: it is skipped";
        } else if constexpr (std::is_same_v<T, reason::Parameter>) {
          return "effect '" + name + "': '" + why.name + "' " +
                 (why.not_a_number ? "is not a number" : "is not a finite number") + ": its default is used";
        } else if constexpr (std::is_same_v<T, reason::TransitionProgram>) {
          return "Theme transition '" + name + "' dissolves (" + without_error_prefix(why.message) + ")";
        } else if constexpr (std::is_same_v<T, reason::FilterProgram>) {
          return "Theme effect '" + name + "' could not be rendered (" + without_error_prefix(why.message) + ")";
        } else {
          return "effect '" + name + "' only renders on the desktop: it is skipped here";
        }
      },
      issue.reason);
}

// One pending step of the shader walk in preflight. The layer pointer refers into the deck being
// walked, which must stay unchanged until the walk ends.
struct Carried {
  const deck_model::Layer* layer;
  std::optional<deck_model::LayerId> group;  // nearest enclosing group an element produced
};

}  // namespace

// Joins the engine's own findings, effect, font and source problems, and theme shader errors, in
// that order. The engine's findings carry only a path and so land on a slide; the others go
// through the locator and can reach an element.
std::vector<tsr_deck::Warning> preflight(const deck_model::Deck& deck, std::span<const tsr_deck::SlideMap> maps,
                                         std::span<const tsr_model::deck::Slide> slides, deck_text::Fonts& fonts) {
  const Locator locator{maps, slides};
  std::vector<tsr_deck::Warning> out;
  const auto report = deck_runtime::preflight::inspect_with_fonts(deck, {}, nullptr, fonts);
  for (const auto& finding : report.diagnostics) {
    const auto index = finding_slide(finding.path, slides.size());
    // Happens only when there are no slides at all.
    if (!index) continue;
    const auto& slide = slides[*index];
    out.push_back({std::nullopt, "the engine's document check: " + finding.message + " (" + finding.path + ")",
                   slide.index, slide.key});
  }
  // Drops a message that the locator could not place.
  const auto push = [&](std::optional<tsr_deck::Warning> warning) {
    if (warning) out.push_back(std::move(*warning));
  };
  for (const auto& issue : report.effect_issues) push(locator.warning(issue.slide, issue.layer, effect_message(issue)));
  // Font issues tied to something other than a layer are left out of the list.
  for (const auto& font : report.font_issues)
    if (const auto* place = std::get_if<deck_runtime::preflight::LayerPlace>(&font.place))
      push(locator.warning(place->slide, place->layer, font.message()));
  for (const auto& check : report.source_checks) {
    const auto kind = deck_sources::source_kind(check.source);
    const std::string name(source_name(kind));
    // Unavailability comes before a specific problem, so a source that has both gives one warning.
    if (check.availability.kind == deck_sources::Availability::Kind::Unavailable)
      push(locator.warning(check.slide, check.layer,
                           name + " cannot play here (" + check.availability.reason + "): a placeholder shows instead"));
    else if (check.problem)
      push(locator.warning(check.slide, check.layer, source_error(name, *check.problem)));
  }
  // Theme shaders, placed on the element of the nearest enclosing group.
  for (const auto& slide : deck.slides) {
    const tsr_deck::SlideMap* own = nullptr;
    for (const auto& map : maps)
      if (map.render_slide == slide.id) own = &map;
    // An explicit stack replaces recursion into nested groups. Layers are pushed in reverse so
    // that they are popped in their own order, and the warnings follow it.
    std::vector<Carried> stack;
    for (auto it = slide.layers.rbegin(); it != slide.layers.rend(); ++it) stack.push_back({&*it, std::nullopt});
    while (!stack.empty()) {
      const Carried at = stack.back();
      stack.pop_back();
      if (const auto* group = std::get_if<deck_model::LayerKind::Group>(&at.layer->kind.value)) {
        // A group that no element produced passes on the one it inherited. For a shader in plain
        // group B inside element group A, the warning goes to A's element.
        std::optional<deck_model::LayerId> carried = at.group;
        for (const auto& map : maps)
          for (const auto& element : map.elements)
            if (element.group_layer == at.layer->id) carried = at.layer->id;
        for (auto child = group->layers.rbegin(); child != group->layers.rend(); ++child)
          stack.push_back({&*child, carried});
        continue;
      }
      const auto* procedural = std::get_if<deck_model::LayerKind::Procedural>(&at.layer->kind.value);
      if (procedural == nullptr) continue;
      const auto* shader = std::get_if<deck_model::Generator::Shader>(&procedural->procedural.generator.value);
      if (shader == nullptr) continue;
      const auto error = deck_comp::theme_shader::validate_theme_shader(shader->source.str());
      if (!error) continue;
      // Only the first line of the shader error is shown, which keeps the message to one line.
      const std::string message = "Theme shader could not be rendered (" + first_line(*error) + ")";
      (void)own;
      // With no enclosing element group the layer is empty and the warning falls on the slide.
      push(locator.warning(slide.id, at.group, message));
    }
  }
  return dedup(std::move(out));
}

// Diagnoses the scripts of each slide, then those of its elements. The result is not cleared of
// duplicates here: an owner with two faulty scripts of the same description and problem gives two
// equal warnings until Engine::issues merges them.
std::vector<tsr_deck::Warning> scripts(const tsr_document_session::SessionState& session,
                                       std::span<const tsr_model::deck::Slide> slides) {
  std::vector<tsr_deck::Warning> out;
  const auto& props = session.props;
  const auto check = [&](const tsr_model::props::Owner& owner, std::optional<std::uint64_t> element,
                         const tsr_model::deck::Slide& slide) {
    std::vector<tsr_model::scripts::Script> owned;
    // Disabled scripts are passed over, while the theme's script is added below without a look at
    // its enabled flag.
    for (auto& script : tsr_model::scripts::attached(props, owner))
      if (script.enabled) owned.push_back(std::move(script));
    if (auto theme = tsr_model::scripts::from_theme(props, owner)) owned.push_back(std::move(*theme));
    for (const auto& script : owned) {
      // The same check the script sheet shows while the script is typed.
      const auto source = tsr_model::scripts::resolve_source(props, script);
      // A script whose source cannot be resolved gets a problem text of its own, so it passes
      // through script_message like a failed diagnosis.
      const std::string problem = source ? scripting::modal::diagnose(*source) : "its library script is gone";
      if (auto message = script_message(script.description, problem))
        out.push_back({element, std::move(*message), slide.index, slide.key});
    }
  };
  for (const auto& slide : slides) {
    check(tsr_model::props::Owner::slide(slide.key), std::nullopt, slide);
    for (const auto& element : slide.elements) check(tsr_model::props::Owner::element(element.id), element.id, slide);
  }
  return out;
}

// Turns a snapshot of the live sources into warnings. A source gives at most one: an audio error
// comes first and hides an error in the source's state, and a source with neither is skipped.
std::vector<tsr_deck::Warning> runtime(const deck_runtime::live_sources::SlideDiagnosticSnapshot& snapshot,
                                       std::span<const tsr_deck::SlideMap> maps,
                                       std::span<const tsr_model::deck::Slide> slides) {
  const Locator locator{maps, slides};
  std::vector<tsr_deck::Warning> out;
  for (const auto& status : snapshot.sources) {
    std::optional<std::string> message;
    if (status.audio_error) {
      message = "video audio: " + status.audio_error->message;
    } else if (status.state.kind == deck_runtime::live_sources::SourceState::Kind::Errored && status.state.error) {
      message = source_error(source_name(deck_sources::source_kind(status.source)), *status.state.error);
    }
    if (!message) continue;
    if (auto warning = locator.warning(status.slide, status.layer, std::move(*message))) out.push_back(std::move(*warning));
  }
  return dedup(std::move(out));
}

}  // namespace tessarine::issues

namespace tessarine::engine {

// Polls the live sources for the engine's source_issues. The time comes from the schedule's clock
// when there is one, so a replaced clock also drives the wait.
void runtime_issues(ecs::World& world, ecs::Local<std::optional<ecs::Instant>> last_check) {
  const auto* clock = world.get_resource<tsr_ui_schedule::DeadlineClock>();
  const ecs::Instant now = clock && clock->clock ? clock->clock->now() : std::chrono::steady_clock::now();
  // The first frame starts the wait; checks come at most twice a second.
  if (!*last_check) {
    *last_check = now;
    return;
  }
  // The time is noted before the resources are looked up, so when one of them is missing the next
  // attempt is also half a second away.
  if (now - **last_check < std::chrono::milliseconds(500)) return;
  *last_check = now;
  const auto* diagnostics = world.get_resource<deck_runtime::live_sources::SlideDiagnostics>();
  const auto* engine = world.get_resource<Engine>();
  if (diagnostics == nullptr || engine == nullptr) return;
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  // The entity is tested for being alive before its component is read. Without a document the
  // slides stay empty, no warning can be placed, and any stored source issues are cleared below.
  const auto* studio = entity && world.is_alive(*entity) ? world.get<state::Studio>(*entity) : nullptr;
  const std::span<const tsr_model::deck::Slide> slides =
      studio != nullptr ? std::span<const tsr_model::deck::Slide>((*studio)->deck.slides)
                        : std::span<const tsr_model::deck::Slide>();
  auto found = issues::runtime(diagnostics->snapshot(), engine->deck_maps, slides);
  // Only a changed list touches the engine, so its readers rebuild only then.
  if (found != engine->source_issues) world.resource_mut<Engine>()->get().source_issues = std::move(found);
}

// Merges the stored lists for display. Given a current slide, its entries in deck_issues are left
// out and it is covered by the other lists alone; without one, the whole of deck_issues is used.
// With current 7, a deck_issues entry for slide 7 is skipped, but one in slide_issues stays.
std::vector<tsr_deck::Warning> Engine::issues(std::optional<std::uint64_t> current) const {
  std::vector<tsr_deck::Warning> all;
  for (const auto& warning : deck_issues)
    if (!current || warning.slide != *current) all.push_back(warning);
  for (const auto* list : {&slide_issues, &source_issues, &presentation_script_issues, &script_issues})
    all.insert(all.end(), list->begin(), list->end());
  // The same problem can be in more than one list; the copy from the earliest list is kept.
  all = issues::dedup(std::move(all));
  // The sort must be stable: within a slide, warnings keep the order in which the lists were
  // joined.
  std::stable_sort(all.begin(), all.end(), [](const tsr_deck::Warning& a, const tsr_deck::Warning& b) {
    return a.slide_position < b.slide_position;
  });
  return all;
}

}  // namespace tessarine::engine
