/*
 * Models a code walkthrough: steps, marks, code versions, and the anchors that tie marks and focus
 * to pieces of text. An anchor keeps an excerpt and a byte hint in place of fixed line numbers, so
 * resolving it means finding the excerpt in its own version and mapping it through a diff to the
 * version on show. States are numbered from 0, before the first step, and state k follows step k;
 * state_versions and mark_states both use that numbering. The name tables at the top translate
 * between stored words and enum values in both directions.
 */
#include "tsr_model/walkthrough/model.hpp"
#include "../decimal_id.hpp"

#include "tsr_model/walkthrough/chunks.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tsr_model::walkthrough {

using props::PropValue;
using props::Target;

namespace {

// One accepted spelling and the value it stands for.
template <typename E>
struct Name {
  std::string_view text;
  E value;
};

template <typename E, std::size_t N>
std::optional<E> lookup(const Name<E> (&names)[N], std::string_view text) {
  // The match is exact and case-sensitive.
  for (const auto& n : names) {
    if (n.text == text) return n.value;
  }
  return std::nullopt;
}

constexpr Name<Trigger> kTriggers[] = {{"click", Trigger::Click},          {"with-previous", Trigger::WithPrevious},
                                       {"with", Trigger::WithPrevious},    {"after-previous", Trigger::AfterPrevious},
                                       {"after", Trigger::AfterPrevious}};
// "none" reads as Still and is saved again as "still". Putting an alias ahead of the main name
// would change what gets stored.
constexpr Name<Camera> kCameras[] = {{"auto", Camera::Auto}, {"still", Camera::Still}, {"none", Camera::Still},
                                     {"fit", Camera::Fit},   {"overview", Camera::Fit}, {"focus", Camera::Focus},
                                     {"follow", Camera::Focus}};
constexpr Name<Morph> kMorphs[] = {{"slide", Morph::Slide}, {"type", Morph::Type}, {"typing", Morph::Type},
                                   {"rise", Morph::Rise},   {"fade", Morph::Fade}, {"dissolve", Morph::Fade}};
constexpr Name<Removal> kRemovals[] = {{"fade", Removal::Fade}, {"shrink", Removal::Shrink},
                                       {"strike", Removal::Strike}, {"strike-out", Removal::Strike}};
// "retract" is accepted for Draw, but comes back from id() as "draw".
constexpr Name<Effect> kEffects[] = {{"none", Effect::None}, {"fade", Effect::Fade},   {"draw", Effect::Draw},
                                     {"retract", Effect::Draw}, {"sweep", Effect::Sweep}, {"pop", Effect::Pop},
                                     {"type", Effect::Type},    {"typing", Effect::Type}};
constexpr Name<MarkKind> kMarkKinds[] = {
    {"highlight", MarkKind::Highlight}, {"label", MarkKind::Label},     {"callout", MarkKind::Label},
    {"arrow", MarkKind::Arrow},         {"connector", MarkKind::Arrow}, {"bracket", MarkKind::Bracket},
    {"brace", MarkKind::Bracket},       {"badge", MarkKind::Badge},     {"inline", MarkKind::Inline},
    {"note", MarkKind::Inline},         {"ghost", MarkKind::Inline},    {"strike", MarkKind::Strike}};

// The first name listed for a value is its stored id.
template <typename E, std::size_t N>
std::string_view id_of(const Name<E> (&names)[N], E value) {
  // A value absent from the table gives an empty view.
  for (const auto& n : names) {
    if (n.value == value) return n.text;
  }
  return {};
}

// Tells whether cutting at this byte keeps UTF-8 characters whole. In "aé" the offsets 0, 1 and 3
// pass, while 2 falls inside the second character.
bool on_boundary(std::string_view text, std::size_t at) {
  return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

std::uint64_t truncated_id(double value) {
  // Written as a negated test so that NaN ends up here too.
  if (!(value >= 0)) return 0;
  // As a double this constant rounds to 2^64, which no longer fits, so the cast below must not see
  // it or anything larger.
  if (value >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(value);
}

// A finite number >= 0 truncated; anything else none.
std::optional<std::uint64_t> whole(const std::optional<PropValue>& value) {
  if (!value) return std::nullopt;
  const auto number = value->as_f64();
  // Infinity is turned away here, so the cap in truncated_id matters only for huge finite numbers.
  if (!number || !std::isfinite(*number) || *number < 0) return std::nullopt;
  return truncated_id(*number);
}

}  // namespace

std::string_view id(Trigger value) { return id_of(kTriggers, value); }
std::string_view id(Camera value) { return id_of(kCameras, value); }
std::string_view id(Morph value) { return id_of(kMorphs, value); }
std::string_view id(Removal value) { return id_of(kRemovals, value); }
std::string_view id(Effect value) { return id_of(kEffects, value); }
std::string_view id(MarkKind value) { return id_of(kMarkKinds, value); }
// Head has no name table. read_mark compares the same words itself, so a new head must be added in
// both places.
std::string_view id(Head value) {
  switch (value) {
    case Head::Arrow: return "arrow";
    case Head::Dot: return "dot";
    case Head::None: return "none";
    case Head::Both: return "both";
  }
  return "arrow";
}

// These four replace an unknown word with a default. The effect and mark kind parsers return
// nothing instead, because the caller has to choose: read_mark drops a mark of unknown kind but
// takes default_enter for an unknown effect.
Trigger parse_trigger(std::string_view text) { return lookup(kTriggers, text).value_or(Trigger::Click); }
Camera parse_camera(std::string_view text) { return lookup(kCameras, text).value_or(Camera::Auto); }
Morph parse_morph(std::string_view text) { return lookup(kMorphs, text).value_or(Morph::Slide); }
Removal parse_removal(std::string_view text) { return lookup(kRemovals, text).value_or(Removal::Fade); }
std::optional<Effect> parse_effect(std::string_view text) { return lookup(kEffects, text); }
std::optional<MarkKind> parse_mark_kind(std::string_view text) { return lookup(kMarkKinds, text); }

std::string_view title(MarkKind kind) {
  switch (kind) {
    case MarkKind::Highlight: return "Highlight";
    case MarkKind::Label: return "Label";
    case MarkKind::Arrow: return "Arrow";
    case MarkKind::Bracket: return "Bracket";
    case MarkKind::Badge: return "Badge";
    case MarkKind::Inline: return "Inline Note";
    case MarkKind::Strike: return "Strike";
  }
  return "Highlight";
}

// write_mark omits an enter effect equal to this one, so changing a default also changes stored
// marks that lack the key.
Effect default_enter(MarkKind kind) {
  switch (kind) {
    case MarkKind::Arrow:
    case MarkKind::Bracket: return Effect::Draw;
    case MarkKind::Badge: return Effect::Pop;
    case MarkKind::Strike: return Effect::Sweep;
    default: return Effect::Fade;
  }
}

// Pairs of stored id and display name. The first entry is the kind's default and is not written to
// the store, so moving another style to the front alters existing marks.
std::vector<std::pair<std::string_view, std::string_view>> styles(MarkKind kind) {
  switch (kind) {
    case MarkKind::Highlight:
      return {{"box", "Box"}, {"outline", "Outline"}, {"underline", "Underline"},
              {"squiggle", "Squiggle"}, {"marker", "Marker"}, {"glow", "Glow"}};
    case MarkKind::Label:
      return {{"ink", "Ink"}, {"pill", "Pill"}, {"bubble", "Bubble"}, {"note", "Sticky Note"}, {"hand", "Handwritten"}};
    case MarkKind::Arrow: return {{"elbow", "Elbow"}, {"curve", "Curve"}, {"straight", "Straight"}, {"sketch", "Sketch"}};
    case MarkKind::Bracket: return {{"brace", "Brace"}, {"square", "Square"}, {"bar", "Bar"}};
    case MarkKind::Badge: return {{"circle", "Circle"}, {"square", "Square"}};
    case MarkKind::Inline: return {{"ghost", "Ghost"}, {"comment", "Comment"}};
    case MarkKind::Strike: return {{"line", "Line"}, {"cross", "Cross-out"}};
  }
  return {};
}

// Turns a stored value into a reference. Nothing, blank, "same", "inherit" and unreadable text all
// mean inherit; "final" means the final code; a number such as 12, stored as number or as text,
// means the version with that id.
VersionRef VersionRef::parse(const std::optional<PropValue>& value) {
  if (!value) return inherit();
  if (!value->is_text()) {
    const auto number = value->as_f64();
    // The fraction is cut off. A negative number drops through to the text rules.
    if (number && *number >= 0) return version(truncated_id(*number));
  }
  const std::string shown = value->display();
  const std::string_view t = props::trim_unicode_space(shown);
  if (t.empty() || t == "same" || t == "inherit") return inherit();
  if (t == "final") return final_code();
  if (const auto n = detail::decimal_id(t)) return version(*n);
  return inherit();
}

// The reverse of parse. Inherit has no stored value, so an absent key reads back as inherit.
std::optional<PropValue> VersionRef::value() const {
  switch (kind) {
    case Inherit: return std::nullopt;
    case Final: return PropValue::text("final");
    case Version: return PropValue::text(std::to_string(id));
  }
  return std::nullopt;
}

// Captures text[start, end) after limiting both offsets to the text. If end lies before start, or
// either offset splits a character, the excerpt stays empty and the anchor resolves to nothing.
// For "aé", 0 to 3 works and 0 to 2 does not.
Anchor Anchor::make(std::optional<std::uint64_t> version, std::string_view text, std::uint64_t start,
                    std::uint64_t end, AnchorKind kind) {
  const auto s = static_cast<std::size_t>(std::min<std::uint64_t>(start, text.size()));
  const auto e = static_cast<std::size_t>(std::min<std::uint64_t>(end, text.size()));
  Anchor anchor{version, {}, s, kind};
  if (end >= s && on_boundary(text, s) && on_boundary(text, e)) anchor.excerpt = std::string(text.substr(s, e - s));
  return anchor;
}

// Decides whether a selection means whole lines or just some text. It counts as lines when at
// least one line lies completely inside and every line it touches has its non-blank part inside.
// In "  ab\ncd", selecting bytes 2 to 7 misses only the indent and becomes a Lines anchor over 0
// to 7, while 2 to 4 covers no complete line and stays Text.
Anchor Anchor::for_selection(std::optional<std::uint64_t> version, std::string_view text, std::uint64_t start,
                             std::uint64_t end) {
  const auto lines = textdiff::line_ranges(text);
  bool whole_line = false;
  if (start < end) {
    bool some_inside = false;
    bool contents_inside = true;
    for (const auto& line : lines) {
      if (line.start >= start && line.end <= end) some_inside = true;
      const bool overlaps = line.start < end && line.end > start;
      if (!overlaps) continue;
      const std::string_view body = text.substr(line.start, line.size());
      const std::string_view content = textdiff::trim(body);
      // Subtracting the data pointers gives the width of the indent. A blank line has no content
      // to measure, so its own start is used.
      const std::size_t c_start = content.empty() ? line.start : line.start + static_cast<std::size_t>(content.data() - body.data());
      const std::size_t c_end = c_start + content.size();
      if (!(start <= c_start && c_end <= end)) contents_inside = false;
    }
    whole_line = some_inside && contents_inside;
  }
  const auto s = static_cast<std::size_t>(std::min<std::uint64_t>(start, text.size()));
  // The end is kept at or after s, because e - s is unsigned and would wrap for a reversed
  // selection.
  const auto e = static_cast<std::size_t>(std::clamp<std::uint64_t>(end, s, text.size()));
  const std::string_view selected = text.substr(s, e - s);
  const std::string_view trimmed = textdiff::trim(selected);
  // Blanks at both ends are cut off, so selecting " ab " anchors "ab".
  const std::size_t c0 = s + static_cast<std::size_t>(trimmed.empty() ? 0 : trimmed.data() - selected.data());
  const std::size_t c1 = c0 + trimmed.size();
  if (!whole_line) return make(version, text, c0, c1, AnchorKind::Text);
  std::size_t from = c0;
  for (const auto& line : lines) {
    // The first line whose end reaches c0 is the one that holds it.
    if (line.end >= c0) {
      from = line.start;
      break;
    }
  }
  std::size_t to = c1;
  // Uses the last selected byte rather than c1, which lies one past it and could already belong to
  // the next line.
  const std::size_t last_byte = std::max(c0, c1 == 0 ? 0 : c1 - 1);
  for (const auto& line : lines) {
    if (line.start <= last_byte) to = line.end;
  }
  return make(version, text, from, to, AnchorKind::Lines);
}

// Writes four keys per anchor; for prefix "at" these are "at", "at-hint", "at-kind" and
// "at-version". Text kind and the final code are expressed by a missing key, so both are set to
// nothing explicitly and a value from an earlier anchor does not linger.
void Anchor::write_with(props::Props& store, const Target& target, std::string_view prefix, bool tracked) const {
  const std::string p(prefix);
  const auto put = [&](const std::string& key, std::optional<PropValue> value) {
    if (tracked) {
      store.set(target, key, std::move(value));
    } else {
      store.set_untracked(target, key, std::move(value));
    }
  };
  put(p, PropValue::text(excerpt));
  // The offset is stored as a double, exact up to 2^53.
  put(p + "-hint", PropValue::number(static_cast<double>(start)));
  switch (kind) {
    case AnchorKind::Text: put(p + "-kind", std::nullopt); break;
    case AnchorKind::Lines: put(p + "-kind", PropValue::text("lines")); break;
    case AnchorKind::Block: put(p + "-kind", PropValue::text("block")); break;
  }
  put(p + "-version", version ? std::optional(PropValue::number(static_cast<double>(*version))) : std::nullopt);
}

std::optional<Anchor> Anchor::read(const props::Props& store, const Target& target, std::string_view prefix) {
  const std::string p(prefix);
  const auto value = store.get(target, p);
  if (!value) return std::nullopt;
  std::string shown = value->display();
  // An empty excerpt counts as no anchor, since there would be nothing to search for.
  if (shown.empty()) return std::nullopt;
  Anchor anchor;
  anchor.excerpt = std::move(shown);
  anchor.version = whole(store.get(target, p + "-version"));
  // Without a hint the search starts from the beginning of the text.
  anchor.start = whole(store.get(target, p + "-hint")).value_or(0);
  const std::string kind = text(store, target, p + "-kind");
  anchor.kind = (kind == "line" || kind == "lines") ? AnchorKind::Lines
                : kind == "block"                   ? AnchorKind::Block
                                                    : AnchorKind::Text;
  return anchor;
}

// The qualifier is needed because the member excerpt hides the function of that name.
std::string Anchor::short_excerpt() const { return walkthrough::excerpt(excerpt); }

// Returns a copy with the values lookup supplies laid over it; what is missing or unusable keeps
// its present value.
Motion Motion::overridden(const Lookup& lookup) const {
  Motion out = *this;
  if (const auto value = lookup("duration")) {
    const auto number = value->as_f64();
    // A duration of 10 becomes 3 and 0.01 becomes 0.05, while 0 or less is ignored.
    if (number && std::isfinite(*number) && *number > 0) out.duration = static_cast<float>(std::clamp(*number, 0.05, 3.0));
  }
  const auto effect = [&](std::string_view key, Effect base) {
    const auto value = lookup(key);
    if (!value || !value->is_text()) return base;
    return parse_effect(value->display()).value_or(base);
  };
  out.enter = effect("enter", enter);
  out.exit = effect("exit", exit);
  return out;
}

std::string CodeStep::title() const { return "Step " + std::to_string(number); }

std::string Mark::title() const {
  const std::string name(walkthrough::title(kind));
  // These kinds carry text of their own, which describes them better than the code they point at.
  // When it is blank, the anchored excerpt is tried, then the bare kind name.
  const bool own_text = kind == MarkKind::Label || kind == MarkKind::Badge || kind == MarkKind::Inline;
  if (own_text && !textdiff::trim(text).empty()) return name + " · " + excerpt(text);
  if (at) {
    const std::string shown = at->short_excerpt();
    if (!shown.empty()) return name + " · " + shown;
  }
  return name;
}

// Returns the 1-based position, which is also the number of the state that follows the step.
std::optional<std::uint64_t> Walkthrough::step_index(std::uint64_t step_id) const {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].id == step_id) return i + 1;
  }
  return std::nullopt;
}

std::string Walkthrough::version_name(std::optional<std::uint64_t> version) const {
  if (version) {
    for (std::size_t i = 0; i < versions.size(); ++i) {
      if (versions[i].id != *version) continue;
      const std::string_view name = props::trim_unicode_space(versions[i].name);
      // An unnamed second version is shown as "Version 2".
      return name.empty() ? "Version " + std::to_string(i + 1) : std::string(name);
    }
  }
  // An id not in the list is named like the final code, matching the fallback in text_of.
  return "Final";
}

// Drops a version id that the walkthrough does not have, so such an anchor is looked up in the
// final code.
std::optional<std::uint64_t> Walkthrough::anchor_version(const Anchor& anchor) const {
  if (!anchor.version) return std::nullopt;
  for (const Version& v : versions) {
    if (v.id == *anchor.version) return v.id;
  }
  return std::nullopt;
}

// The result refers into this walkthrough and holds only as long as its text and versions stay in
// place.
const std::string& Walkthrough::text_of(std::optional<std::uint64_t> version) const {
  if (version) {
    for (const Version& v : versions) {
      if (v.id == *version) return v.text;
    }
  }
  return text;
}

namespace {

using DiffOf = std::function<const textdiff::Diff&(std::optional<std::uint64_t> from, std::optional<std::uint64_t> to,
                                                   const std::string& source, const std::string& into)>;

// Finds an anchor in the target version's text. It locates the excerpt in the anchor's own
// version, carries the range over if the versions differ, and widens it for Lines and Block
// anchors. diff_of is called only when a diff is needed, which lets each caller decide how to keep
// it.
std::optional<textdiff::Range> resolve_with(const Walkthrough& w, const Anchor& anchor,
                                            std::optional<std::uint64_t> target, const DiffOf& diff_of) {
  const auto source_version = w.anchor_version(anchor);
  const std::string& source = w.text_of(source_version);
  if (anchor.excerpt.empty()) return std::nullopt;
  const std::string_view wanted = anchor.excerpt;
  std::size_t found = 0;
  const auto hint = static_cast<std::size_t>(std::min<std::uint64_t>(anchor.start, source.size()));
  // Tries the exact hint first. If the text has shifted, the occurrence nearest to the hint is
  // used.
  if (anchor.start + wanted.size() <= source.size() && on_boundary(source, hint) &&
      on_boundary(source, hint + wanted.size()) && std::string_view(source).substr(hint, wanted.size()) == wanted) {
    found = hint;
  } else if (const auto near = textdiff::nearest(source, wanted, hint)) {
    found = *near;
  } else {
    return std::nullopt;
  }
  textdiff::Range range{found, found + wanted.size()};
  const std::string& into = w.text_of(target);
  // No version on either side means both are the final code.
  const bool same = source_version ? (target && *target == *source_version) : !target.has_value();
  if (!same) {
    const textdiff::Diff& d = diff_of(source_version, target, source, into);
    const auto mapped = d.map_range(range.start, range.end);
    // The mapped range counts only if the same excerpt stands there. Otherwise the one nearest to
    // the mapped start is taken, and if the target has none, the anchor does not resolve.
    if (mapped && std::string_view(into).substr(mapped->start, mapped->size()) == wanted) {
      range = *mapped;
    } else {
      const std::size_t p = d.map_offset(range.start, true).value_or(0);
      const auto near = textdiff::nearest(into, wanted, p);
      if (!near) return std::nullopt;
      range = {*near, *near + wanted.size()};
    }
  }
  if (anchor.kind == AnchorKind::Text) return range;
  // Only the start of the range matters for a block.
  if (anchor.kind == AnchorKind::Block) return block_at(into, range.start);
  // Every line the range touches, without the final line break.
  const std::size_t length = into.size();
  // Widens the range to full lines. In "ab\ncde\nf", bytes 4 to 5 ("d") become 3 to 6 ("cde").
  std::size_t ls = std::min(range.start, length);
  while (ls > 0 && into[ls - 1] != '\n') --ls;
  std::size_t x = std::min(length, std::max(range.start, range.end));
  // A range that ends just after a line break must not pull in the following line.
  if (x > range.start && into[x - 1] == '\n') --x;
  // On a last line without a break, find returns npos and the text length takes over.
  const std::size_t le = std::min(into.find('\n', x), length);
  return textdiff::Range{ls, std::max(ls, le)};
}

}  // namespace

std::optional<textdiff::Range> Walkthrough::resolve(const Anchor& anchor, std::optional<std::uint64_t> target) const {
  // Keeps the diff alive while resolve_with uses the reference the callback returns.
  std::optional<textdiff::Diff> held;
  return resolve_with(*this, anchor, target,
                      [&](auto, auto, const std::string& a, const std::string& b) -> const textdiff::Diff& {
                        return held.emplace(textdiff::diff(a, b));
                      });
}

Resolver Walkthrough::resolver() const { return Resolver(*this); }

// Each pair of versions is diffed once and then served from the cache. The texts are not compared
// again, so they should stay unchanged while a Resolver is in use.
const textdiff::Diff& Resolver::diff(std::optional<std::uint64_t> from, std::optional<std::uint64_t> to) {
  const auto key = std::pair(from, to);
  auto it = cache_.find(key);
  if (it == cache_.end()) it = cache_.emplace(key, textdiff::diff(walkthrough_.text_of(from), walkthrough_.text_of(to))).first;
  return it->second;
}

std::optional<textdiff::Range> Resolver::resolve(const Anchor& anchor, std::optional<std::uint64_t> target) {
  return resolve_with(walkthrough_, anchor, target,
                      [&](auto from, auto to, const std::string&, const std::string&) -> const textdiff::Diff& {
                        return diff(from, to);
                      });
}

// Gives one entry per state, so one more than there are steps; no value means the final code. With
// versions 10 and 11 and steps inherit, 11 and final, the result is 10, 10, 11, none.
std::vector<std::optional<std::uint64_t>> Walkthrough::state_versions() const {
  std::vector<std::optional<std::uint64_t>> out;
  // State 0 shows the first version, or the final code when there are no versions.
  out.push_back(versions.empty() ? std::nullopt : std::optional(versions.front().id));
  for (const CodeStep& s : steps) {
    switch (s.version.kind) {
      // There is always a previous entry to copy, because state 0 was added above.
      case VersionRef::Inherit: out.push_back(out.back()); break;
      case VersionRef::Final: out.push_back(std::nullopt); break;
      case VersionRef::Version: {
        const bool known = std::any_of(versions.begin(), versions.end(), [&](const Version& v) { return v.id == s.version.id; });
        // A version id that is not in the list falls back to the final code.
        out.push_back(known ? std::optional(s.version.id) : std::nullopt);
        break;
      }
    }
  }
  return out;
}

// Returns the first and last state in which the mark shows, both included. No from means it starts
// at state 0.
std::pair<std::uint64_t, std::uint64_t> Walkthrough::mark_states(const Mark& mark) const {
  std::uint64_t first = 0;
  if (mark.from) {
    const auto at = step_index(*mark.from);
    // If its starting step is gone the mark has no states; first above last expresses the empty
    // range.
    if (!at) return {1, 0};
    first = *at;
  }
  switch (mark.until.kind) {
    case Until::End: return {first, steps.size()};
    // An end step that is missing or comes before the start leaves just the first state: from step
    // 3 until step 1 gives (3, 3).
    case Until::Step: return {first, std::max(first, step_index(mark.until.step).value_or(first))};
    case Until::Same: return {first, first};
  }
  return {first, first};
}

// Turns a state back into a value for Mark::from. State 0 has no step, and nothing is exactly how
// a mark says "from the start".
std::optional<std::uint64_t> from_for_state(const Walkthrough& walkthrough, std::uint64_t state) {
  if (state == 0 || state > walkthrough.steps.size()) return std::nullopt;
  return walkthrough.steps[static_cast<std::size_t>(state - 1)].id;
}

Target target(std::uint64_t element, std::uint64_t step) {
  return Target::item_of(props::Owner::element(element), props::Collection::Walkthrough, step);
}
Target version_target(std::uint64_t element, std::uint64_t version) {
  return Target::item_of(props::Owner::element(element), props::Collection::CodeVersions, version);
}
Target mark_target(std::uint64_t element, std::uint64_t mark) {
  return Target::item_of(props::Owner::element(element), props::Collection::CodeMarks, mark);
}

// A missing key and an empty value look the same here; callers that must tell them apart ask the
// store directly.
std::string text(const props::Props& store, const Target& target, std::string_view key) {
  const auto value = store.get(target, key);
  return value ? value->display() : std::string();
}

std::optional<float> num(const props::Props& store, const Target& target, std::string_view key) {
  const auto value = store.get(target, key);
  if (!value) return std::nullopt;
  const auto number = value->as_f64();
  // NaN and infinity count as missing, so the defaults and clamps of the callers work on finite
  // numbers.
  if (!number || !std::isfinite(*number)) return std::nullopt;
  return static_cast<float>(*number);
}

// Marks or versions alone are enough, even without a step.
bool has_walkthrough(const props::Props& store, std::uint64_t element) {
  const auto owner = props::Owner::element(element);
  return !store.items(owner, props::Collection::Walkthrough).empty() ||
         !store.items(owner, props::Collection::CodeMarks).empty() ||
         !store.items(owner, props::Collection::CodeVersions).empty();
}

// The presence of the key decides, whatever its value, so a step with unusable lines is still
// converted and cleared by migrate.
bool is_legacy(const props::Props& store, std::uint64_t element, std::uint64_t step) {
  return store.get(target(element, step), "lines").has_value();
}

// Shortens text to a one-line label of at most 32 characters. "int a;\nint b;" becomes "int a;"
// followed by an ellipsis.
std::string excerpt(std::string_view text) {
  const std::string_view t = textdiff::trim(text);
  const std::size_t nl = t.find('\n');
  std::string_view first = t.substr(0, nl);
  // With CRLF line ends the carriage return is still attached after the cut at the line feed.
  if (first.ends_with('\r')) first.remove_suffix(1);
  first = textdiff::trim(first);
  std::size_t at = 0;
  std::size_t count = 0;
  // Counts characters rather than bytes and moves on to the next boundary each time, so the cut
  // cannot split one.
  while (at < first.size() && count < 32) {
    ++at;
    while (at < first.size() && !on_boundary(first, at)) ++at;
    ++count;
  }
  std::string out(first.substr(0, at));
  // The ellipsis marks both dropped lines and a first line that was cut.
  if (nl != std::string_view::npos || at < first.size()) out += "\u2026";
  return out;
}

}  // namespace tsr_model::walkthrough
