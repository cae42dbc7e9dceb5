// The inspector's "Code Steps" and "Code Marks" sections of a code block.
#include "tessarine/inspector/code.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tessarine/code_steps.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_app_commands/reorder.hpp"
#include "tsr_app_commands/walkthrough.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_model/textdiff.hpp"
#include "tsr_model/walkthrough/read.hpp"
#include "tsr_model/walkthrough/repair.hpp"

namespace tessarine::inspector::code {

namespace spec = tsr_design::form::spec;
namespace defs = tsr_inspector_ui::definitions;
namespace wt = tsr_model::walkthrough;
using tsr_app_commands::command::Command;
using tsr_app_commands::walkthrough::CodeCommand;
using tsr_inspector_ui::bindings::Binding;
using Kind = CodeCommand::Kind;
using Pair = std::pair<std::string_view, std::string_view>;

namespace {

// Wraps a walkthrough command as a button action; act_on does the same for commands aimed at one
// step or mark by its id.
spec::Action act(CodeCommand command) { return spec::Action::from(Command::Walkthrough(command)); }
spec::Action act_on(Kind kind, std::uint64_t id) { return act(CodeCommand::with_id(kind, id)); }

// Keys hold the step's id and not its number, so a field still addresses the same step after the
// steps are reordered. version_key and mark_key work alike.
spec::FieldId step_key(std::uint64_t step, std::string_view key) {
  return Binding(Binding::Walkthrough{step, std::string(key)}).field();
}
spec::FieldId version_key(std::uint64_t version, std::string_view key) {
  return Binding(Binding::CodeVersion{version, std::string(key)}).field();
}
spec::FieldId mark_key(std::uint64_t mark, std::string_view key) {
  return Binding(Binding::CodeMark{mark, std::string(key)}).field();
}

std::string curly(std::string_view text) { return "\u201C" + std::string(text) + "\u201D"; }

spec::Control buttons(std::vector<std::pair<spec::Action, std::string>> list) {
  return spec::Control::Buttons{std::move(list)};
}

// An empty label and the wide layout give the control the whole row, as the stacks and the build
// buttons need.
spec::RowSpec full(spec::FieldId key, spec::Control control) {
  return defs::row("", std::move(key), std::move(control)).with_wide();
}

// Callers with a default choice pass its label as the empty text too, such as "Same as before" or
// "The start", so both read alike.
spec::Control untitled_picker(std::vector<spec::Choice> choices, std::string_view empty) {
  return defs::picker({defs::group("", std::move(choices))}, empty);
}

std::vector<spec::Choice> choices_of(std::span<const Pair> pairs) { return spec::Choice::from_pairs(pairs); }

// A step item's "Marks" row lists a mark by its text, else by its kind.
std::string mark_name(const wt::Mark& mark) {
  // Trimming first makes a text of blanks count as none, so the chip falls back to the kind.
  const std::string text(tsr_model::textdiff::trim(mark.text));
  return text.empty() ? std::string(wt::title(mark.kind)) : curly(wt::excerpt(text));
}

// An empty result tells callers to leave the place out of their label.
std::string at_excerpt(const wt::Mark& mark) { return mark.at ? mark.at->short_excerpt() : std::string(); }

// In these tables the first string is the stored value and the second the label. A label can be
// reworded freely, but a changed value would no longer match what documents hold.
constexpr Pair kTriggers[] = {{"click", "On Click"}, {"with-previous", "With Previous"}, {"after-previous", "After Previous"}};
constexpr Pair kMorphs[] = {{"slide", "Slide"}, {"type", "Type"}, {"rise", "Rise"}, {"fade", "Fade"}};
constexpr Pair kRemovals[] = {{"fade", "Fade"}, {"shrink", "Shrink"}, {"strike", "Strike Out"}};
constexpr Pair kCameras[] = {{"auto", "Auto"}, {"still", "Still"}, {"fit", "Fit"}, {"focus", "Focus"}};
constexpr Pair kPlacements[] = {{"auto", "Auto"},   {"left", "Left"},   {"right", "Right"},
                                {"above", "Above"}, {"below", "Below"}, {"free", "Free (where it was dragged)"}};
constexpr Pair kConnectors[] = {{"none", "None"}, {"line", "Line"}, {"arrow", "Arrow"}};
constexpr Pair kSides[] = {{"left", "Left"}, {"right", "Right"}};
constexpr Pair kHeads[] = {{"arrow", "Arrow"}, {"dot", "Dot"}, {"none", "None"}, {"both", "Both"}};
constexpr Pair kEnters[] = {{"none", "None"}, {"fade", "Fade"}, {"draw", "Draw"},
                            {"sweep", "Sweep"}, {"pop", "Pop"}, {"type", "Type"}};
// The value "draw" reads "Retract" here and "Draw" in kEnters: same value, different wording for
// leaving.
constexpr Pair kExits[] = {{"none", "None"},   {"fade", "Fade"}, {"draw", "Retract"},
                           {"sweep", "Sweep"}, {"pop", "Pop"},   {"type", "Type"}};
// The order here is the order of the Add Mark picker.
constexpr wt::MarkKind kKinds[] = {wt::MarkKind::Highlight, wt::MarkKind::Label,  wt::MarkKind::Arrow,
                                   wt::MarkKind::Bracket,   wt::MarkKind::Badge,  wt::MarkKind::Inline,
                                   wt::MarkKind::Strike};

// False for a reference of another kind and for an id that no version has. step_rows relies on
// this to avoid fields bound to a version that does not exist.
bool has_version(const wt::Walkthrough& w, const wt::VersionRef& ref) {
  return ref.kind == wt::VersionRef::Version &&
         std::ranges::any_of(w.versions, [&](const wt::Version& v) { return v.id == ref.id; });
}

// Builds the rows from the step's present values, so some come and go: version text and name need
// an existing version, Zoom needs the Focus camera, and the Dim to Lens rows need a spotlight.
// Fields are keyed by the step's id, while showing the step uses its number.
std::vector<spec::RowSpec> step_rows(const wt::Walkthrough& w, const wt::CodeStep& step) {
  const std::uint64_t i = step.id;
  std::vector<spec::RowSpec> rows;
  // The values "" and "final" cannot clash with a version's, which is its id in digits. The
  // subtitle is the place in the list counted from 1, so a version with id 7 that stands first
  // shows "1".
  std::vector<spec::Choice> versions = {spec::Choice::new_("", "Same as before"), spec::Choice::new_("final", "Final code")};
  for (std::size_t v = 0; v < w.versions.size(); ++v)
    versions.push_back(spec::Choice::new_(std::to_string(w.versions[v].id), w.versions[v].name)
                           .with_subtitle(std::to_string(v + 1)));
  rows.push_back(defs::row("Code", step_key(i, "version"), untitled_picker(std::move(versions), "Same as before"))
                     .with_help("The code this step leads to. \u201CSame as before\u201D keeps the previous step\u2019s "
                                "code (for a new mark, spotlight or camera move)."));
  if (has_version(w, step.version)) {
    rows.push_back(defs::row("Code at This Step", version_key(step.version.id, "text"),
                             spec::Control::TextArea{"", true, 8})
                       .with_wide()
                       .with_help("Edits carry forward into the later steps where that code is unchanged."));
    rows.push_back(defs::row("Version Name", version_key(step.version.id, "name"), spec::Control::Text{}));
  }
  rows.push_back(defs::row("Start", step_key(i, "trigger"), defs::seg(kTriggers)));
  rows.push_back(defs::row("Delay", step_key(i, "delay"), defs::seconds(0, 30, 0.1)));
  rows.push_back(defs::row("Duration", step_key(i, "duration"), defs::seconds(0, 5, 0.05))
                     .with_help("How long the code takes to change. Use 0 for the theme\u2019s."));
  rows.push_back(defs::row("Changed", step_key(i, "morph"), defs::seg(kMorphs))
                     .with_help("How changed code gets there. Slide moves kept code to its new place; Type writes "
                                "new code letter by letter."));
  rows.push_back(defs::row("Removed", step_key(i, "removal"), defs::seg(kRemovals)).with_help("How removed code leaves."));
  rows.push_back(defs::row("Camera", step_key(i, "camera"), defs::seg(kCameras))
                     .with_help("Auto follows what changes when the code is taller than its box; Focus zooms to the "
                                "spotlight."));
  if (step.camera == wt::Camera::Focus)
    rows.push_back(defs::row("Zoom", step_key(i, "zoom"), defs::slider("\u00D7", 0.25, 4, 0.05)));
  // State 0 is the code before step 1, so a step's number is also the state it leads to, and Show
  // can pass it on unchanged.
  const std::size_t position = static_cast<std::size_t>(step.number);
  std::vector<std::pair<spec::Action, std::string>> spot = {{act(CodeCommand::GoToState(position)), "Show"},
                                                            {act(Kind::Focus), "Spotlight Selection"}};
  if (step.focus) spot.emplace_back(act(Kind::ClearFocus), "Clear");
  rows.push_back(defs::row("Spotlight", spec::FieldId("ui.code-spotlight." + std::to_string(i)), buttons(std::move(spot)))
                     .with_caption(step.focus ? "Spotlight on " + curly(step.focus->short_excerpt())
                                              : "Shows this step, then spotlights the code selected in the editor."));
  if (step.focus) {
    rows.push_back(defs::row("Dim Others", step_key(i, "dim"), defs::slider("", 0, 1, 0.05)));
    rows.push_back(defs::row("Blur Others", step_key(i, "blur"), defs::slider("px", 0, 24, 1)));
    rows.push_back(defs::row("Gray Others", step_key(i, "desaturate"), spec::Control::Switch{}));
    rows.push_back(defs::row("Focus Lens", step_key(i, "lens"), spec::Control::Switch{})
                       .with_help("Draws the spotlit code slightly larger."));
  }
  rows.push_back(defs::row("Keep Space", step_key(i, "keep-space"), spec::Control::Switch{})
                     .with_help("Lines that appear later keep their space from the start, so nothing moves."));
  rows.push_back(defs::row("Speaker Notes", step_key(i, "notes"), spec::Control::TextArea{"What to say on this step", false, 3}));
  std::vector<std::pair<spec::Action, std::string>> chips;
  for (const wt::Mark& mark : w.marks) {
    // A mark that shows from the start has no from step, so it matches no step here and appears in
    // the marks section alone.
    if (mark.from != i) continue;
    std::string label = mark_name(mark);
    if (const std::string at = at_excerpt(mark); !at.empty()) label += " \u00B7 " + at;
    chips.emplace_back(act_on(Kind::SelectMark, mark.id), std::move(label));
  }
  // Remembered before the fallback chip goes in, because chips is not empty after that and the
  // caption below would be lost.
  const bool none = chips.empty();
  if (none) chips.emplace_back(act(CodeCommand::Mark(wt::MarkKind::Highlight)), "Highlight Selection");
  auto marks = defs::row("Marks", spec::FieldId("ui.code-step-marks." + std::to_string(i)), buttons(std::move(chips)))
                   .with_help("The marks that start on this step: a click opens one in Code Marks.");
  if (none) marks = std::move(marks).with_caption("No marks start on this step.");
  rows.push_back(std::move(marks));
  return rows;
}

// The first anchor of the mark ("at", then "to") that no longer resolves in
// the version it was made on.
std::optional<wt::Anchor> first_lost(const wt::Walkthrough& w, const wt::Mark& mark) {
  // An unset anchor is passed over, so a mark with neither anchor does not count as lost. The loop
  // takes pointers to avoid copying the optionals; the result is a copy and does not depend on the
  // mark.
  for (const auto* anchor : {&mark.at, &mark.to})
    if (*anchor && !w.resolve(**anchor, w.anchor_version(**anchor))) return **anchor;
  return std::nullopt;
}

// The value is the id and the label is the number, so reordering renumbers the labels but leaves
// the stored choice on the same step.
std::vector<spec::Choice> step_choices(const wt::Walkthrough& w) {
  std::vector<spec::Choice> out;
  for (const wt::CodeStep& step : w.steps)
    out.push_back(spec::Choice::new_(std::to_string(step.id), "Step " + std::to_string(step.number)));
  return out;
}

// Which rows appear depends on the mark's kind and, for a label, on its connector. The waiting
// flag is true when this mark is the one whose destination is still to be selected, and it affects
// the Points To caption alone.
std::vector<spec::RowSpec> mark_rows(const wt::Walkthrough& w, const wt::Mark& mark, bool waiting) {
  const std::uint64_t m = mark.id;
  const wt::MarkKind kind = mark.kind;
  const bool placed = kind == wt::MarkKind::Label || kind == wt::MarkKind::Arrow || kind == wt::MarkKind::Bracket;
  std::vector<spec::RowSpec> rows;
  // Handles one lost anchor at a time: with both lost, "at" is offered first and "to" follows once
  // "at" resolves again. The repair button appears if repair finds a replacement in the version
  // the anchor belongs to; moving to the selection is offered either way.
  if (const auto lost = first_lost(w, mark)) {
    std::vector<std::pair<spec::Action, std::string>> fixes;
    if (const auto repaired = wt::repair(w.text_of(w.anchor_version(*lost)), *lost))
      fixes.emplace_back(act_on(Kind::Repair, m), "Repair: " + curly(repaired->short_excerpt()));
    fixes.emplace_back(act_on(Kind::Reanchor, m), "Move to Selection");
    rows.push_back(defs::row("Lost Its Code", spec::FieldId("ui.code-repair." + std::to_string(m)), buttons(std::move(fixes)))
                       .with_caption(curly(lost->short_excerpt()) + " is no longer in the code."));
  }
  const auto styles = wt::styles(kind);
  // Up to four styles fit as segments; with five or more the row becomes a picker.
  if (styles.size() <= 4) {
    rows.push_back(defs::row("Style", mark_key(m, "style"), defs::seg(styles)));
  } else {
    rows.push_back(defs::row("Style", mark_key(m, "style"), untitled_picker(choices_of(styles), "")));
  }
  // Highlight and Strike have no text row; the other kinds do, with extra help where a blank text
  // has a meaning or the label is optional.
  if (kind != wt::MarkKind::Highlight && kind != wt::MarkKind::Strike) {
    auto text = defs::row("Text", mark_key(m, "text"), spec::Control::Text{});
    if (kind == wt::MarkKind::Arrow || kind == wt::MarkKind::Bracket)
      text = std::move(text).with_help("An optional label at the arrow\u2019s start or beside the bracket.");
    if (kind == wt::MarkKind::Badge) text = std::move(text).with_help("Leave blank to number the badges in order.");
    rows.push_back(std::move(text));
  }
  // The words "start", "same" and "end" stand beside step ids in digits, so they cannot be taken
  // for a step.
  std::vector<spec::Choice> from = {spec::Choice::new_("start", "The start")};
  std::vector<spec::Choice> until = {spec::Choice::new_("same", "Its first step")};
  for (auto& c : step_choices(w)) {
    // Copy first, then move: the other way round, the From list would receive emptied choices.
    from.push_back(c);
    until.push_back(std::move(c));
  }
  until.push_back(spec::Choice::new_("end", "The end"));
  rows.push_back(defs::row("From", mark_key(m, "from"), untitled_picker(std::move(from), "The start")));
  rows.push_back(defs::row("Until", mark_key(m, "until"), untitled_picker(std::move(until), "Its first step")));
  if (placed) {
    rows.push_back(defs::row("Placement", mark_key(m, "placement"), untitled_picker(choices_of(kPlacements), "Auto")));
    rows.push_back(defs::row("Distance", mark_key(m, "gap"), defs::slider("em", 0.25, 12, 0.25)));
  }
  if (kind == wt::MarkKind::Label) rows.push_back(defs::row("Leader", mark_key(m, "connector"), defs::seg(kConnectors)));
  if (kind == wt::MarkKind::Bracket) rows.push_back(defs::row("Side", mark_key(m, "side"), defs::seg(kSides)));
  const bool arrow = kind == wt::MarkKind::Arrow;
  const bool label = kind == wt::MarkKind::Label;
  // A label needs an arrow as its leader to have ends, but any leader can be dashed. A label with
  // a plain line therefore gets Dashed without Ends, and one with no leader gets neither.
  if (arrow || (label && mark.connector == wt::Connector::Arrow))
    rows.push_back(defs::row("Ends", mark_key(m, "head"), defs::seg(kHeads)));
  if (arrow || (label && mark.connector != wt::Connector::None))
    rows.push_back(defs::row("Dashed", mark_key(m, "dashed"), spec::Control::Switch{}));
  if (arrow) {
    std::string caption;
    // A destination with a readable excerpt wins over the waiting hint, so an arrow that already
    // points somewhere keeps naming its target while a new one is being chosen.
    if (mark.to && !mark.to->short_excerpt().empty()) {
      caption = "To " + curly(mark.to->short_excerpt());
    } else if (waiting) {
      caption = "Select the destination in the editor, then Arrow To Here (Ctrl+Alt+A).";
    } else {
      caption = "From its label (or the gutter) to the code.";
    }
    rows.push_back(defs::row("Points To", spec::FieldId("ui.code-point." + std::to_string(m)),
                             buttons({{act_on(Kind::PointTo, m), "Selection"}}))
                       .with_caption(std::move(caption)));
  }
  rows.push_back(defs::row("Color", mark_key(m, "color"), spec::Control::Color{}));
  rows.push_back(defs::row("Build In", mark_key(m, "enter"), defs::seg(kEnters)));
  rows.push_back(defs::row("Build Out", mark_key(m, "exit"), defs::seg(kExits)));
  rows.push_back(defs::row("Delay", mark_key(m, "delay"), defs::seconds(0, 30, 0.1)));
  rows.push_back(defs::row("Duration", mark_key(m, "duration"), defs::seconds(0, 5, 0.05)).with_help("Use 0 for the step\u2019s."));
  return rows;
}

// Uses the text if there is one, else the kind, and adds the place if known. A label with text
// "total" at "sum" reads “total” on sum; without text it reads as its kind followed by on sum.
std::string mark_title(const wt::Mark& mark) {
  const std::string text(tsr_model::textdiff::trim(mark.text));
  const std::string at = at_excerpt(mark);
  const std::string kind(wt::title(mark.kind));
  if (!text.empty()) return at.empty() ? curly(wt::excerpt(text)) : curly(wt::excerpt(text)) + " on " + at;
  return at.empty() ? kind : kind + " on " + at;
}

}  // namespace

// Puts a range of states into words, where count is the number of steps. With count 3, 2 to 2 is
// "step 2", 1 to 3 is "steps 1–3", 0 to 3 is "always", 0 to 0 is "start" and 0 to 1 is "steps
// 0–1".
std::string span_words(std::uint64_t from, std::uint64_t until, std::uint64_t count) {
  if (until < from) return "never shown";
  if (from > 0) return from == until ? "step " + std::to_string(from) : "steps " + std::to_string(from) + "\u2013" + std::to_string(until);
  // Tested before the zero case, so in a block without steps the range 0 to 0 reads "always" and
  // not "start".
  if (until == count) return "always";
  if (until == 0) return "start";
  return "steps 0\u2013" + std::to_string(until);
}

// Returns the state to mark as shown, from 0 to the number of steps. The stored view counts only
// if it belongs to this element, and it is clamped because steps may have been removed since.
// Without one, the answer is the last state.
std::uint64_t current_state(const state::Studio& studio, const wt::Walkthrough& walkthrough) {
  const std::uint64_t n = walkthrough.steps.size();
  const auto& view = studio->code_view;
  if (view && view->first == walkthrough.element) return std::min(n, view->second);
  return n;
}

// Makes one stack item per step, titled by number but identified by id. The tag names the code the
// step leads to, or says that it is unchanged.
std::vector<spec::StackItem> steps_section(const wt::Walkthrough& w, std::uint64_t current) {
  const auto states = w.state_versions();
  std::vector<spec::StackItem> items;
  for (const wt::CodeStep& step : w.steps) {
    const std::uint64_t k = step.number;
    auto item = spec::StackItem::new_(std::to_string(step.id), "Step " + std::to_string(k));
    // Entry 0 is the state before step 1 and entry k the state after step k, so comparing k with k
    // - 1 tells whether the step changes the code. This needs step numbers that start at 1, since
    // 0 would wrap the index. A number past the end is treated as having no version.
    const bool same = k < states.size() && states[k] == states[k - 1];
    std::string subtitle = same ? std::string("same code") : w.version_name(k < states.size() ? states[k] : std::nullopt);
    if (k == current) subtitle = "\u25B6 " + subtitle;
    item.tag = std::move(subtitle);
    item.menu.push_back(tsr_design::popover::MenuItem::new_(Command::Walkthrough(CodeCommand::with_id(Kind::PreviewStep, step.id)),
                                                            "Preview Step", ""));
    item.menu.push_back(tsr_design::popover::MenuItem::new_(
        Command::Walkthrough(CodeCommand::with_id(Kind::InsertStepAfter, step.id)), "Add Step After", ""));
    item.menu.push_back(tsr_design::popover::MenuItem::new_(Command::Walkthrough(CodeCommand::with_id(Kind::RemoveStep, step.id)),
                                                            "Remove Step", ""));
    item.rows = step_rows(w, step);
    items.push_back(std::move(item));
  }
  return items;
}

// Makes one stack item per mark. The current state decides the "shown now" sign, while connecting
// and selected hold mark ids or nothing; an empty optional equals no id, so then no mark is
// flagged.
std::vector<spec::StackItem> marks_section(const wt::Walkthrough& w, std::uint64_t current,
                                           std::optional<std::uint64_t> connecting, std::optional<std::uint64_t> selected) {
  const std::uint64_t n = w.steps.size();
  std::vector<spec::StackItem> items;
  for (const wt::Mark& mark : w.marks) {
    auto item = spec::StackItem::new_(std::to_string(mark.id), mark_title(mark));
    const auto [from, until] = w.mark_states(mark);
    // The signs below are put in front one after another, so the last one added stands first: a
    // selected, lost mark that is showing reads "◆ lost · ▶ steps 1–3".
    std::string subtitle = span_words(from, until, n);
    // Both ends are inclusive. A range that ends before it begins cannot pass, so a mark tagged
    // "never shown" gets no sign.
    if (from <= current && current <= until) subtitle = "\u25B6 " + subtitle;
    if (first_lost(w, mark)) subtitle = "lost \u00B7 " + subtitle;
    if (selected == mark.id) subtitle = "\u25C6 " + subtitle;
    item.tag = std::move(subtitle);
    // The lambda holds item by reference, so the calls must come before item is moved into the
    // list.
    const auto menu = [&](CodeCommand command, std::string label) {
      item.menu.push_back(tsr_design::popover::MenuItem::new_(Command::Walkthrough(command), std::move(label), ""));
    };
    menu(CodeCommand::with_id(Kind::Reanchor, mark.id), "Move to Selection");
    if (mark.kind == wt::MarkKind::Label || mark.kind == wt::MarkKind::Arrow)
      menu(CodeCommand::with_id(Kind::PointTo, mark.id), "Point to Selection");
    // A mark without a from step begins at state 0. If its step id is not found, the entry is left
    // out, as there is no state to go to.
    if (!mark.from) {
      menu(CodeCommand::GoToState(0), "Show Its First Step");
    } else if (const auto position = w.step_index(*mark.from)) {
      menu(CodeCommand::GoToState(static_cast<std::size_t>(*position)), "Show Its First Step");
    }
    menu(CodeCommand::with_id(Kind::RemoveMark, mark.id), "Remove");
    item.rows = mark_rows(w, mark, connecting == mark.id);
    items.push_back(std::move(item));
  }
  return items;
}

// Reads the walkthrough afresh from the element's properties and code, then builds both sections
// from that one copy, so steps and marks agree on ids and on the current state. An unknown element
// gives no sections; other elements get both, even without steps or marks.
std::vector<spec::SectionSpec> sections(const state::Studio& studio, std::uint64_t element) {
  const auto found = studio->deck.element(element);
  if (!found) return {};
  const auto* el = found->second;
  // The code is taken from the first entry of lines, and an element with no lines counts as empty
  // code.
  const std::string code = el->lines.empty() ? std::string() : el->lines.front();
  const wt::Walkthrough w = wt::of(studio->props, element, code);
  const std::uint64_t n = w.steps.size();
  const std::uint64_t c = current_state(studio, w);
  const std::string id = std::to_string(element);

  auto steps = spec::SectionSpec::new_("el-code-steps", "Code Steps")
                   .action(Command::Walkthrough(Kind::PrevState), "icon:prev Previous step")
                   .action(Command::Walkthrough(Kind::NextState), "icon:next Next step")
                   .action(Command::Walkthrough(Kind::AddStep), "icon:plus Add a step after the one shown");
  if (n > 0) {
    std::vector<std::pair<spec::Action, std::string>> chips;
    // Runs up to and including n because n steps have n + 1 states: three steps give Start, 1, 2,
    // 3 and then the "+" chip. The chip of the current state carries the sign.
    for (std::uint64_t k = 0; k <= n; ++k) {
      std::string label = k == 0 ? std::string("Start") : std::to_string(k);
      if (k == c) label = "\u25B6 " + label;
      chips.emplace_back(act(CodeCommand::Edit(static_cast<std::size_t>(k))), std::move(label));
    }
    chips.emplace_back(act(Kind::AddStep), "+");
    steps = std::move(steps).row(defs::row("Steps", spec::FieldId("ui.code-strip"), buttons(std::move(chips)))
                                     .with_help("Edits that step on the stage: the editor and the stage show its code."));
  }
  const auto states = w.state_versions();
  // This row stays even with no steps, since its buttons are how the first one can be made. The
  // caption then gives a hint in place of the code's version before step 1.
  steps = std::move(steps).row(
      full(spec::FieldId("ui.code-build"), buttons({{act(Kind::IntroduceNew), "Appears on a New Step"},
                                                    {act(Kind::Introduce), "On This Step"},
                                                    {act(Kind::ReplaceEarlierWith), "Replace Earlier With\u2026"},
                                                    {act(Kind::Snapshot), "Snapshot"}}))
          .with_caption(n > 0 ? "Before step 1: " + w.version_name(states.empty() ? std::nullopt : states.front())
                              : std::string("Select code to choose when it appears.")));
  using Split = tsr_app_commands::walkthrough::Split;
  steps = std::move(steps).row(defs::row("Build Up", spec::FieldId("ui.code-generate"),
                                         buttons({{act(CodeCommand::Generate(Split::Blocks)), "By Block"},
                                                  {act(CodeCommand::Generate(Split::Statements)), "By Statement"},
                                                  {act(CodeCommand::Generate(Split::Paragraphs)), "By Paragraph"},
                                                  {act(CodeCommand::Generate(Split::Lines)), "By Line"}}))
                                   .with_help("Replaces the steps: the code builds up one piece per click."));
  spec::StackSpec step_stack;
  // Names the list that a drag reorders. The mark stack below sets no such target.
  step_stack.reorder = tsr_app_commands::reorder::ReorderTarget(tsr_app_commands::reorder::ReorderTarget::CodeSteps).id();
  step_stack.items = steps_section(w, c);
  step_stack.empty =
      "Write the finished code. Then select what should come later and choose Appears on a New Step "
      "(Ctrl+Alt+Shift+I), or Build Up for a step per statement.";
  step_stack.grip_tip = "Drag to change the order of the steps.";
  // The element's id keeps the prefixes of two code blocks apart, and the word before it those of
  // steps and marks.
  step_stack.fold_prefix = "code-steps-" + id;
  steps = std::move(steps).row(full(spec::FieldId("ui.code-steps"), spec::Control::Stack{std::move(step_stack)}));

  // A pair whose second part is a mark id that counts only when the first part is set, which is
  // why it becomes an optional below.
  const auto waiting = code_steps::connecting(*studio);
  const auto& picked = studio->code_selected_mark;
  spec::StackSpec mark_stack;
  // The selected mark is remembered together with its element, so a selection made in another code
  // block is passed on as none.
  mark_stack.items = marks_section(w, c, waiting.first ? std::optional(waiting.second) : std::nullopt,
                                   picked && picked->first == element ? std::optional(picked->second) : std::nullopt);
  mark_stack.empty =
      "Select code in the editor, then add a highlight (Ctrl+Alt+E), a label (Ctrl+Alt+L) or an arrow "
      "(Ctrl+Alt+A). It shows from the step the slide shows.";
  mark_stack.fold_prefix = "code-marks-" + id;
  std::vector<spec::Choice> kinds;
  for (const wt::MarkKind kind : kKinds)
    kinds.push_back(spec::Choice::new_(std::string(wt::id(kind)), std::string(wt::title(kind))));
  // Picking a kind writes to the AddCodeMark binding, which carries no mark id because the mark
  // does not exist yet.
  mark_stack.add = spec::AddPicker{"Add Mark", {defs::group("", std::move(kinds))}, Binding(Binding::AddCodeMark{}).field()};
  auto marks = spec::SectionSpec::new_("el-code-marks", "Code Marks")
                   .row(full(spec::FieldId("ui.code-marks"), spec::Control::Stack{std::move(mark_stack)}));
  return {std::move(steps), std::move(marks)};
}

}  // namespace tessarine::inspector::code
