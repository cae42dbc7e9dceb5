/*
 * Builds a Walkthrough from the stored properties of one code element. Versions, steps and marks
 * are collected first, old-style steps are converted next, and the last passes only report broken
 * references, because they need the complete lists to look things up in. Bad numbers are clamped
 * and lost anchors stay in place with a warning, so reading does not stop at the first problem.
 */
#include "tsr_model/walkthrough/read.hpp"

#include <algorithm>
#include <cctype>

#include "tsr_model/walkthrough/legacy.hpp"
#include "tsr_model/walkthrough/marks.hpp"

namespace tsr_model::walkthrough {

namespace {

// Works byte by byte. The cast to unsigned char is required because tolower is undefined for
// negative char values.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

CodeStep read_step(const props::Props& store, std::uint64_t element, std::uint64_t id, std::uint64_t number,
                   const Motion& base) {
  const props::Target t = target(element, id);
  CodeStep s;
  s.element = element;
  s.id = id;
  s.number = number;
  s.version = VersionRef::parse(store.get(t, "version"));
  s.trigger = parse_trigger(text(store, t, "trigger"));
  s.delay = std::clamp(num(store, t, "delay").value_or(0), 0.0f, 30.0f);
  s.motion = base.overridden([&](std::string_view key) { return store.get(t, key); });
  // Zero or a negative number leaves the duration unset, so later code can pick its own default. A
  // positive 0.01 is raised to 0.05, and 9 is cut to 5.
  if (const auto own = num(store, t, "duration"); own && *own > 0) s.duration = std::clamp(*own, 0.05f, 5.0f);
  s.easing = anim::Easing::parse(text(store, t, "easing")).value_or(anim::Easing::of(anim::Easing::Kind::EaseInOut));
  s.morph = parse_morph(text(store, t, "morph"));
  s.removal = parse_removal(text(store, t, "removal"));
  s.camera = parse_camera(text(store, t, "camera"));
  const auto zoom = num(store, t, "zoom");
  // A zoom of 0 or less counts as absent and gives 1, not the lower limit: 0 gives 1, 0.1 gives
  // 0.25, 8 gives 4.
  s.zoom = std::clamp(zoom && *zoom > 0 ? *zoom : 1.0f, 0.25f, 4.0f);
  s.focus = Anchor::read(store, t, "focus");
  s.dim = std::clamp(num(store, t, "dim").value_or(0.6f), 0.0f, 1.0f);
  s.blur = std::clamp(num(store, t, "blur").value_or(0), 0.0f, 24.0f);
  // A missing value and one that is not a boolean both read as false.
  const auto flag = [&](std::string_view key) {
    const auto value = store.get(t, key);
    return value && value->as_bool().value_or(false);
  };
  s.desaturate = flag("desaturate");
  s.lens = flag("lens");
  s.keep_space = flag("keep-space");
  s.notes = text(store, t, "notes");
  return s;
}

}  // namespace

Walkthrough read(const props::Props& store, const deck::Element& element, const Motion& base,
                 const WarningSink& warn) {
  Walkthrough w;
  w.element = element.id;
  // Other kinds of element return here with just their id set, and without warnings.
  if (element.kind.tag != deck::ElementKind::Code) return w;
  if (!element.lines.empty()) w.text = element.lines.front();
  const auto panel = store.get(props::Target::element(element.id), "panel");
  w.panel_grows = panel && panel->is_text() && panel->display() == "grow";
  const auto owner = props::Owner::element(element.id);
  for (const std::uint64_t id : store.items(owner, props::Collection::CodeVersions)) {
    const props::Target t = version_target(element.id, id);
    w.versions.push_back({text(store, t, "name"), text(store, t, "text"), id});
  }
  std::uint64_t number = 0;
  std::vector<std::uint64_t> legacy_steps;
  for (const std::uint64_t id : store.items(owner, props::Collection::Walkthrough)) {
    // An old-style step is also read as a normal step below, so numbering has no gaps. Its id is
    // kept for the conversion after the marks are read.
    if (is_legacy(store, element.id, id)) legacy_steps.push_back(id);
    w.steps.push_back(read_step(store, element.id, id, ++number, base));
  }
  for (const std::uint64_t id : store.items(owner, props::Collection::CodeMarks)) {
    if (auto mark = read_mark(store, element.id, id)) {
      w.marks.push_back(std::move(*mark));
    } else {
      warn("A walkthrough mark (" + std::to_string(id) + ") has an unknown kind.");
    }
  }

  // Runs before the checks so that they see the converted walkthrough.
  if (!legacy_steps.empty()) apply_legacy(w, legacy(store, element.id, w.text, legacy_steps, warn));

  // An anchor is looked up in the version it belongs to, not always in the final code.
  const auto lost = [&](const Anchor& anchor) { return !w.resolve(anchor, w.anchor_version(anchor)); };
  for (const CodeStep& s : w.steps) {
    if (s.focus && lost(*s.focus)) {
      warn("Walkthrough step " + std::to_string(s.number) + " focuses on \u201c" + s.focus->short_excerpt() +
           "\u201d, which is no longer in the code.");
    }
  }
  for (const Mark& m : w.marks) {
    const std::string kind = lower(title(m.kind));
    // Both ends are optional and tested separately, so one mark can cause two warnings.
    for (const auto* anchor : {&m.at, &m.to}) {
      if (*anchor && lost(**anchor)) {
        warn("The walkthrough\u2019s " + kind + " on \u201c" + (*anchor)->short_excerpt() +
             "\u201d lost its text. Repair it in Code Marks, or re-anchor it to a selection.");
      }
    }
    if (m.from && !w.step_index(*m.from)) warn("The walkthrough\u2019s " + kind + " starts on a step that was removed.");
  }
  for (const CodeStep& s : w.steps) {
    // Other kinds of reference carry no version id to look up.
    if (s.version.kind != VersionRef::Version) continue;
    const bool known = std::any_of(w.versions.begin(), w.versions.end(),
                                   [&](const Version& v) { return v.id == s.version.id; });
    if (!known) warn("Walkthrough step " + std::to_string(s.number) + " shows code that was removed.");
  }
  return w;
}

// Reads a walkthrough when just the code text is at hand: it wraps the text in a minimal code
// element, uses a fixed base motion and drops the warnings.
Walkthrough of(const props::Props& store, std::uint64_t element, std::string_view code) {
  deck::Element code_element;
  code_element.id = element;
  code_element.kind = deck::ElementKind::Code;
  code_element.lines = {std::string(code)};
  return read(store, code_element, Motion{0.36f, Effect::Draw, Effect::Fade}, [](std::string) {});
}

}  // namespace tsr_model::walkthrough
