// The walkthrough of a code element: earlier versions of its code, an
// ordered list of steps (each shows a version with its own timing, motion,
// camera, focus and dimming settings and notes) and annotation marks
// anchored to ranges of the code. Everything is stored as items of the
// element's "walkthrough", "code-versions" and "code-marks" collections in
// the property store; these records are always derived from those items and
// never stored themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_model/anim/easing.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/textdiff.hpp"

namespace tsr_model::walkthrough {

enum class Trigger : std::uint8_t { Click = 0, WithPrevious = 1, AfterPrevious = 2 };
enum class Camera : std::uint8_t { Auto = 0, Still = 1, Fit = 2, Focus = 3 };
enum class Morph : std::uint8_t { Slide = 0, Type = 1, Rise = 2, Fade = 3 };
enum class Removal : std::uint8_t { Fade = 0, Shrink = 1, Strike = 2 };
enum class Effect : std::uint8_t { None = 0, Fade = 1, Draw = 2, Sweep = 3, Pop = 4, Type = 5 };
enum class Head : std::uint8_t { Arrow = 0, Dot = 1, None = 2, Both = 3 };
enum class MarkKind : std::uint8_t { Highlight = 0, Label = 1, Arrow = 2, Bracket = 3, Badge = 4, Inline = 5, Strike = 6 };
enum class Connector : std::uint8_t { None = 0, Line = 1, Arrow = 2 };
enum class Placement : std::uint8_t { Auto = 0, Left = 1, Right = 2, Above = 3, Below = 4, Free = 5 };
enum class Side : std::uint8_t { Left = 0, Right = 1 };
enum class AnchorKind : std::uint8_t { Text = 0, Lines = 1, Block = 2 };

// Stored ids and the parsers of their texts. Matching is exact and
// case-sensitive; the parsers without an optional result map every unknown
// text to the default.
std::string_view id(Trigger value);
std::string_view id(Camera value);
std::string_view id(Morph value);
std::string_view id(Removal value);
std::string_view id(Effect value);
std::string_view id(Head value);
std::string_view id(MarkKind value);
Trigger parse_trigger(std::string_view text);
Camera parse_camera(std::string_view text);
Morph parse_morph(std::string_view text);
Removal parse_removal(std::string_view text);
std::optional<Effect> parse_effect(std::string_view text);
std::optional<MarkKind> parse_mark_kind(std::string_view text);
std::string_view title(MarkKind kind);
Effect default_enter(MarkKind kind);
// (id, title) pairs; the first is the kind's default style.
std::vector<std::pair<std::string_view, std::string_view>> styles(MarkKind kind);

// Which code a step shows.
struct VersionRef {
  enum Kind : std::uint8_t { Inherit = 0, Final = 1, Version = 2 };
  Kind kind = Inherit;
  std::uint64_t id = 0;  // Version only

  static VersionRef inherit() { return {}; }
  static VersionRef final_code() { return {Final, 0}; }
  static VersionRef version(std::uint64_t id) { return {Version, id}; }
  static VersionRef parse(const std::optional<props::PropValue>& value);
  // The stored form; none means the key is removed.
  std::optional<props::PropValue> value() const;
  friend bool operator==(const VersionRef&, const VersionRef&) = default;
};

// How long a mark lasts.
struct Until {
  enum Kind : std::uint8_t { Same = 0, Step = 1, End = 2 };
  Kind kind = Same;
  std::uint64_t step = 0;  // Step only
  friend bool operator==(const Until&, const Until&) = default;
};

// A range of code remembered by the text it covered, where that text began,
// the version it was taken from (none: the element's own code) and how it
// widens when found again.
struct Anchor {
  std::optional<std::uint64_t> version;
  std::string excerpt;
  std::uint64_t start = 0;
  AnchorKind kind = AnchorKind::Text;

  // Start and end are clamped to the text; a range that is reversed or
  // splits a character keeps an empty excerpt.
  static Anchor make(std::optional<std::uint64_t> version, std::string_view text, std::uint64_t start,
                     std::uint64_t end, AnchorKind kind);
  // A selection over whole lines (their content inside it) gives a Lines
  // anchor; any other gives the selection trimmed of white space.
  static Anchor for_selection(std::optional<std::uint64_t> version, std::string_view text, std::uint64_t start,
                              std::uint64_t end);
  void write_with(props::Props& store, const props::Target& target, std::string_view prefix, bool tracked) const;
  static std::optional<Anchor> read(const props::Props& store, const props::Target& target, std::string_view prefix);
  std::string short_excerpt() const;  // the one-line display excerpt
  friend bool operator==(const Anchor&, const Anchor&) = default;
};

struct Motion {
  float duration = 0.36f;
  Effect enter = Effect::Draw;
  Effect exit = Effect::Fade;

  using Lookup = std::function<std::optional<props::PropValue>(std::string_view key)>;
  // The base with "duration", "enter" and "exit" replaced where the lookup
  // gives a usable value.
  Motion overridden(const Lookup& lookup) const;
  friend bool operator==(const Motion&, const Motion&) = default;
};

class Resolver;

struct Version {
  std::string name;
  std::string text;
  std::uint64_t id = 0;
};

struct CodeStep {
  VersionRef version;
  std::optional<Anchor> focus;
  std::string notes;
  std::optional<float> duration;  // the step's own, [0.05, 5]
  Motion motion;
  std::uint64_t element = 0;
  std::uint64_t id = 0;
  std::uint64_t number = 0;  // 1-based position among the step items
  anim::Easing easing;
  float delay = 0;
  float zoom = 1;
  float dim = 0.6f;
  float blur = 0;
  bool desaturate = false;
  bool lens = false;
  bool keep_space = false;
  Trigger trigger = Trigger::Click;
  Removal removal = Removal::Fade;
  Morph morph = Morph::Slide;
  Camera camera = Camera::Auto;

  std::string title() const;  // "Step {n}"
};

struct Mark {
  std::optional<std::uint64_t> to_mark;
  std::optional<std::uint64_t> from;  // the step it shows from; none: from the start
  std::optional<Anchor> at;
  std::optional<Anchor> to;
  Until until;
  std::string style;
  std::string text;
  std::optional<std::string> color;
  std::uint64_t element = 0;
  std::uint64_t id = 0;
  float dx = 0, dy = 0;
  std::optional<std::pair<float, float>> to_offset;
  float gap = 1.5f;
  float delay = 0;
  float duration = 0;
  bool dashed = false;
  Side side = Side::Right;
  Connector connector = Connector::None;
  Head head = Head::Arrow;
  Placement placement = Placement::Auto;
  Effect enter = Effect::Fade;
  Effect exit = Effect::Fade;
  MarkKind kind = MarkKind::Highlight;

  std::string title() const;
};

struct Walkthrough {
  std::string text;  // the element's own code: the final state
  std::vector<Version> versions;
  std::vector<CodeStep> steps;
  std::vector<Mark> marks;
  std::uint64_t element = 0;
  bool legacy = false;
  bool panel_grows = false;

  std::optional<std::uint64_t> step_index(std::uint64_t step_id) const;  // 1-based
  std::string version_name(std::optional<std::uint64_t> version) const;
  std::optional<std::uint64_t> anchor_version(const Anchor& anchor) const;
  const std::string& text_of(std::optional<std::uint64_t> version) const;
  bool is_empty() const { return steps.empty() && marks.empty() && versions.empty(); }
  // The anchor's code in the text of `target` (none: the element's own code).
  std::optional<textdiff::Range> resolve(const Anchor& anchor, std::optional<std::uint64_t> target) const;
  // A resolver with an empty cache, for many anchors against these versions.
  Resolver resolver() const;
  // The states (inclusive) in which the mark shows; (1, 0) when none.
  std::pair<std::uint64_t, std::uint64_t> mark_states(const Mark& mark) const;
  // The version each state 0..n shows; none is the element's own code.
  std::vector<std::optional<std::uint64_t>> state_versions() const;
};

// Resolves many anchors against one walkthrough, diffing each pair of
// versions once. The walkthrough must outlive it and not change meanwhile.
class Resolver {
 public:
  explicit Resolver(const Walkthrough& walkthrough) : walkthrough_(walkthrough) {}
  const textdiff::Diff& diff(std::optional<std::uint64_t> from, std::optional<std::uint64_t> to);
  std::optional<textdiff::Range> resolve(const Anchor& anchor, std::optional<std::uint64_t> target);

 private:
  const Walkthrough& walkthrough_;
  std::map<std::pair<std::optional<std::uint64_t>, std::optional<std::uint64_t>>, textdiff::Diff> cache_;
};

// The step shown in state 1..n; none for state 0 and past the last step.
std::optional<std::uint64_t> from_for_state(const Walkthrough& walkthrough, std::uint64_t state);

props::Target target(std::uint64_t element, std::uint64_t step);
props::Target version_target(std::uint64_t element, std::uint64_t version);
props::Target mark_target(std::uint64_t element, std::uint64_t mark);
// The display text of a value; empty when unset.
std::string text(const props::Props& store, const props::Target& target, std::string_view key);
// A finite number (or a text that reads as one) as a 32-bit float.
std::optional<float> num(const props::Props& store, const props::Target& target, std::string_view key);
bool has_walkthrough(const props::Props& store, std::uint64_t element);
// A step item carrying "lines" is of the legacy form.
bool is_legacy(const props::Props& store, std::uint64_t element, std::uint64_t step);

// The first line trimmed, at most 32 characters, "…" when anything was cut.
std::string excerpt(std::string_view text);

}  // namespace tsr_model::walkthrough
