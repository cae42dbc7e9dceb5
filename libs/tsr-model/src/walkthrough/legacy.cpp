/*
 * Converts steps written with the old keys (lines, columns, show, hide, connector and so on) into
 * focus anchors, marks and code versions. legacy() does the conversion without changing the store
 * and returns a record. migrate writes that record to the store and clears the old keys, while
 * apply_legacy merges one into an in-memory Walkthrough instead. Old steps showed and hid lines of
 * the final code, so the text of each state is rebuilt by undoing those changes from the last step
 * back and then replaying them.
 */
#include "tsr_model/walkthrough/legacy.hpp"

#include <algorithm>
#include <cmath>

#include "tsr_model/walkthrough/follow.hpp"
#include "tsr_model/walkthrough/marks.hpp"

namespace tsr_model::walkthrough {

using props::PropValue;
using LineList = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

namespace {

// High bits keep the ids made up here apart from smaller stored ids. Marks use bit 62 and versions
// bit 61, so the two groups stay distinct for small step ids.
constexpr std::uint64_t kLegacyMarkBit = std::uint64_t{1} << 62;
constexpr std::uint64_t kLegacyVersionBit = std::uint64_t{1} << 61;

std::vector<std::size_t> char_starts(std::string_view text) {
  std::vector<std::size_t> out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) out.push_back(at);
  }
  out.push_back(text.size());
  return out;
}

bool blank(std::string_view text) { return props::trim_unicode_space(text).empty(); }

// Parses a comma-separated list: "1-3, 7" with n = 10 gives (1, 3) and (7, 7). Empty items are
// skipped silently; a bad item is reported and dropped while the others are kept.
LineList line_list(std::string_view text, std::uint64_t n, std::uint64_t number, std::string_view key,
                   const std::function<void(std::string)>& warn) {
  LineList out;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = props::trim_unicode_space(text.substr(0, comma));
    if (!item.empty()) {
      if (const auto r = line_range(item, n)) {
        out.push_back(*r);
      } else {
        warn("Walkthrough step " + std::to_string(number) + " cannot " + std::string(key) + " lines \u2018" +
             std::string(item) + "\u2019. Use line numbers from 1 to " + std::to_string(n) + ".");
      }
    }
    // Must return before the prefix is removed: npos + 1 wraps to 0, so the last item would be
    // parsed again forever.
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

Mark legacy_mark(std::uint64_t element, std::uint64_t step, std::uint64_t n, MarkKind kind, std::string style,
                 const std::optional<Anchor>& focus) {
  Mark m;
  m.kind = kind;
  m.style = std::move(style);
  m.element = element;
  // The low four bits hold n (1 to 4 in the calls below) and the step id sits above them. Step 5
  // with n = 2 gives 5 * 16 + 2 = 82, plus bit 62, so the same step yields the same ids on every
  // run.
  m.id = kLegacyMarkBit | (step << 4) | n;
  m.from = step;
  m.at = focus;
  m.side = Side::Left;
  m.enter = Effect::Fade;
  m.exit = Effect::Fade;
  return m;
}

std::string join_visible(const std::vector<std::string_view>& lines, const std::vector<bool>& visible) {
  std::string out;
  // A flag is used instead of testing out for emptiness, because the first visible line may itself
  // be empty and still needs a break after it.
  bool first = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!visible[i]) continue;
    if (!first) out += '\n';
    out += lines[i];
    first = false;
  }
  return out;
}

}  // namespace

// Builds the record for the steps listed in legacy_steps, in store order. Bad values are reported
// through warn and that part is left out; the remaining steps are still converted.
Legacy legacy(const props::Props& store, std::uint64_t element, std::string_view code,
              const std::vector<std::uint64_t>& legacy_steps, const std::function<void(std::string)>& warn) {
  Legacy out;
  const auto lines = textdiff::line_ranges(code);
  const std::uint64_t n_lines = lines.size();
  std::vector<std::string_view> line_texts;
  // These are views into code, so code must outlive the joins at the end.
  for (const auto& r : lines) line_texts.push_back(code.substr(r.start, r.size()));
  struct Shown { LineList show, hide; };
  std::vector<Shown> shown;
  bool any_shown = false;
  std::vector<std::uint64_t> shown_steps;
  const auto all = store.items(props::Owner::element(element), props::Collection::Walkthrough);
  for (std::size_t pos = 0; pos < all.size(); ++pos) {
    const std::uint64_t id = all[pos];
    if (std::find(legacy_steps.begin(), legacy_steps.end(), id) == legacy_steps.end()) continue;
    // Counted over all steps, not just the old ones, so a warning names the step's place in the
    // whole walkthrough.
    const std::uint64_t number = pos + 1;
    const props::Target t = target(element, id);
    // Read before the lines check below, so a step with an unusable focus still changes which
    // lines are visible. Braced initialisation runs left to right, which puts show warnings before
    // hide warnings.
    Shown sh{line_list(text(store, t, "show"), n_lines, number, "show", warn),
             line_list(text(store, t, "hide"), n_lines, number, "hide", warn)};
    any_shown = any_shown || !sh.show.empty() || !sh.hide.empty();
    shown.push_back(std::move(sh));
    shown_steps.push_back(id);

    const auto lr = line_range(text(store, t, "lines"), n_lines);
    if (!lr) {
      warn("Walkthrough step " + std::to_string(number) + " needs a line or range between 1 and " +
           std::to_string(n_lines) + ".");
      // Without a valid range the step gets no focus, effects or marks, but it stays in the
      // record.
      out.steps.push_back({id, std::nullopt, 0});
      continue;
    }
    const auto& a = lines[static_cast<std::size_t>(lr->first - 1)];
    const auto whole = [&](std::uint64_t from, std::uint64_t to) {
      return Anchor::make(std::nullopt, code, lines[static_cast<std::size_t>(from - 1)].start,
                          lines[static_cast<std::size_t>(to - 1)].end, AnchorKind::Lines);
    };
    Anchor focus = whole(lr->first, lr->second);
    const std::string columns = text(store, t, "columns");
    // Columns narrow a one-line focus to some of its characters. On a longer range they are
    // ignored without a warning.
    if (lr->first == lr->second && !blank(columns)) {
      const auto starts = char_starts(code.substr(a.start, a.size()));
      if (const auto cr = line_range(columns, starts.size() - 1)) {
        focus = Anchor::make(std::nullopt, code, a.start + starts[static_cast<std::size_t>(cr->first - 1)],
                             a.start + starts[static_cast<std::size_t>(cr->second)], AnchorKind::Text);
      } else {
        warn("Walkthrough step " + std::to_string(number) + " needs a single focus line and columns within its text.");
      }
    }
    const auto enter = parse_effect(text(store, t, "enter"));
    const auto exit = parse_effect(text(store, t, "exit"));
    out.effects.push_back({id, enter, exit});

    // The marks the legacy keys describe, in their fixed order.
    const auto highlight = store.get(t, "highlight");
    if (highlight && highlight->as_bool().value_or(false)) {
      Mark m = legacy_mark(element, id, 1, MarkKind::Highlight, "box", focus);
      if (const auto tint = store.get(t, "tint"); tint && tint->is_text() && !tint->display().empty()) {
        m.color = tint->display();
      }
      out.marks.push_back(std::move(m));
    }
    // A focus narrowed by columns has kind Text and gets no bracket.
    if (focus.kind == AnchorKind::Lines) {
      Mark m = legacy_mark(element, id, 2, MarkKind::Bracket, "bar", focus);
      m.enter = enter.value_or(Effect::Fade);
      m.exit = exit.value_or(Effect::Fade);
      out.marks.push_back(std::move(m));
    }
    const std::string connector_text = text(store, t, "connector");
    // None: no connector (the legacy form has no "none" value of its own).
    Connector connector = Connector::None;
    if (connector_text == "arrow") connector = Connector::Arrow;
    if (connector_text == "line") connector = Connector::Line;
    const std::string to_text = text(store, t, "to");
    // A connector with a destination becomes its own arrow, from the first focus line to the
    // destination line.
    if (connector != Connector::None && !blank(to_text)) {
      const auto to = line_range(props::trim_unicode_space(to_text), n_lines);
      // The destination must be one plain number; even "7-7" is refused because of the dash.
      if (to && to->first == to->second && to_text.find('-') == std::string::npos) {
        Mark m = legacy_mark(element, id, 3, MarkKind::Arrow, "elbow", whole(lr->first, lr->first));
        m.to = whole(to->first, to->first);
        m.connector = connector;
        m.enter = enter.value_or(Effect::Draw);
        m.exit = exit.value_or(Effect::Fade);
        out.marks.push_back(std::move(m));
      } else {
        warn("Walkthrough step " + std::to_string(number) + " needs a connector destination between 1 and " +
             std::to_string(n_lines) + ".");
      }
      // The connector is used up here whether or not the arrow was made. Otherwise the label or
      // the fallback arrow below would draw it a second time.
      connector = Connector::None;
    }
    const std::string label = text(store, t, "label");
    if (!blank(label)) {
      Mark m = legacy_mark(element, id, 4, MarkKind::Label, "ink", focus);
      m.text = label;
      const std::string placement = text(store, t, "placement");
      // Missing and unknown placements both become Below.
      m.placement = placement == "auto"    ? Placement::Auto
                    : placement == "left"  ? Placement::Left
                    : placement == "right" ? Placement::Right
                                           : Placement::Below;
      const auto gap = num(store, t, "gap");
      // A missing gap becomes 3, and a gap of 12 is cut to 8.
      m.gap = std::clamp(gap.value_or(3.0f), 1.0f, 8.0f);
      m.connector = connector;
      // Labels cannot take over Draw, so a missing effect and Draw both become Fade.
      const auto or_fade = [](std::optional<Effect> e) { return !e || *e == Effect::Draw ? Effect::Fade : *e; };
      m.enter = or_fade(enter);
      m.exit = or_fade(exit);
      out.marks.push_back(std::move(m));
    } else if (connector != Connector::None) {
      // A connector with neither destination nor label still gives an arrow, with only its at end
      // set. It can share n = 3 with the arrow above because that branch clears the connector, so
      // one step never makes both.
      Mark m = legacy_mark(element, id, 3, MarkKind::Arrow, "elbow", focus);
      m.connector = connector;
      m.enter = enter.value_or(Effect::Draw);
      out.marks.push_back(std::move(m));
    }
    out.steps.push_back({id, focus, 0.68f});
  }

  if (any_shown) {
    // The full code is what remains after the last step, so all lines start out visible.
    std::vector<bool> visible(line_texts.size(), true);
    const auto paint = [&](const LineList& ranges, bool value) {
      for (const auto& [a, b] : ranges) {
        for (std::uint64_t i = a; i <= b; ++i) visible[static_cast<std::size_t>(i - 1)] = value;
      }
    };
    for (std::size_t i = shown.size(); i-- > 0;) {
      paint(shown[i].hide, true);
      paint(shown[i].show, false);
    }
    // The first entry belongs to no step: it is the text before step one. Entry k then belongs to
    // shown_steps[k - 1].
    out.versions.push_back({std::nullopt, join_visible(line_texts, visible)});
    for (std::size_t i = 0; i < shown.size(); ++i) {
      // Hide is applied before show, so a line named in both ends up visible.
      paint(shown[i].hide, false);
      paint(shown[i].show, true);
      out.versions.push_back({shown_steps[i], join_visible(line_texts, visible)});
    }
  }
  return out;
}

// Returns false without writing when the element has no old steps. Running it again after a full
// pass also returns false, because the "lines" key that marks an old step is gone.
bool migrate(props::Props& store, std::uint64_t element, std::string_view code) {
  const auto owner = props::Owner::element(element);
  const auto all = store.items(owner, props::Collection::Walkthrough);
  std::vector<std::uint64_t> old;
  for (const std::uint64_t id : all) {
    if (is_legacy(store, element, id)) old.push_back(id);
  }
  if (old.empty()) return false;
  // The whole record is built before the first write, since it reads the keys cleared below.
  // Warnings are dropped here.
  const Legacy record = legacy(store, element, code, old, [](std::string) {});
  for (const Legacy::Step& s : record.steps) {
    const props::Target t = target(element, s.id);
    if (s.focus) {
      s.focus->write_with(store, t, "focus", true);
      store.set(t, "dim", PropValue::number(static_cast<double>(0.68f)));
    }
    const auto effects = std::find_if(record.effects.begin(), record.effects.end(),
                                      [&](const Legacy::Effects& e) { return e.step == s.id; });
    // Steps without a valid range have no effects entry, so their enter and exit keys stay
    // untouched. For the others, aliases are saved under their stored name and unknown words are
    // cleared.
    if (effects != record.effects.end()) {
      const auto put = [&](std::string_view key, std::optional<Effect> e) {
        store.set(t, key, e ? std::optional(PropValue::text(std::string(id(*e)))) : std::nullopt);
      };
      put("enter", effects->enter);
      put("exit", effects->exit);
    }
    for (const char* key : {"lines", "columns", "show", "hide", "highlight", "tint", "label", "placement", "gap",
                            "connector", "to"}) {
      store.set(t, key, std::nullopt);
    }
  }
  // write_mark appends each mark under a new id, so the made-up ids do not reach the store.
  for (const Mark& m : record.marks) (void)write_mark(store, element, m);
  if (!record.versions.empty()) {
    const auto add_version = [&](const std::string& text) {
      // Counted afresh on each call, so every version goes after the one just added.
      const std::size_t end = store.items(owner, props::Collection::CodeVersions).size();
      return store.insert_item(owner, props::Collection::CodeVersions, end, {{"text", PropValue::text(text)}});
    };
    (void)add_version(record.versions.front().text);
    for (std::size_t k = 1; k < record.versions.size(); ++k) {
      const auto& v = record.versions[k];
      if (!v.step) continue;
      // A state equal to the full code refers to "final" instead of storing a copy.
      if (v.text == code) {
        store.set(target(element, *v.step), "version", PropValue::text("final"));
      } else if (const auto made = add_version(v.text)) {
        store.set(target(element, *v.step), "version", PropValue::text(std::to_string(*made)));
      }
    }
    // Applies to every step of the element, not just the converted ones.
    for (const std::uint64_t id : store.items(owner, props::Collection::Walkthrough)) {
      store.set(target(element, id), "keep-space", PropValue::boolean(true));
    }
  }
  return true;
}

bool migrate_all(props::Props& store, const std::vector<std::pair<std::uint64_t, std::string>>& code_blocks) {
  bool any = false;
  // migrate stands on the left of || so that it runs for every block; the other way round, the
  // first success would skip the rest.
  for (const auto& [element, code] : code_blocks) any = migrate(store, element, code) || any;
  return any;
}

// Takes the record by value because its marks and version texts are moved out.
void apply_legacy(Walkthrough& w, Legacy record) {
  w.legacy = true;
  const auto find = [&](std::uint64_t id) -> CodeStep* {
    for (CodeStep& s : w.steps) {
      if (s.id == id) return &s;
    }
    return nullptr;
  };
  for (const Legacy::Step& entry : record.steps) {
    CodeStep* s = find(entry.id);
    if (!s) continue;
    // A focus the step already has wins, together with its dim value.
    if (!s->focus) {
      s->focus = entry.focus;
      s->dim = entry.dim;
    }
    s->keep_space = true;
  }
  for (const Legacy::Effects& e : record.effects) {
    CodeStep* s = find(e.step);
    if (!s) continue;
    if (e.enter) s->motion.enter = *e.enter;
    if (e.exit) s->motion.exit = *e.exit;
  }
  for (Mark& m : record.marks) w.marks.push_back(std::move(m));
  if (!record.versions.empty()) {
    for (std::size_t k = 0; k < record.versions.size(); ++k) {
      auto& v = record.versions[k];
      CodeStep* s = v.step ? find(*v.step) : nullptr;
      // The start text, k = 0, is stored even when it equals the final code. Later equal texts
      // refer to the final code and add no version.
      if (k >= 1 && v.text == w.text) {
        if (s) s->version = VersionRef::final_code();
        continue;
      }
      const std::uint64_t vid = kLegacyVersionBit + k;
      w.versions.push_back({"", std::move(v.text), vid});
      if (s) s->version = VersionRef::version(vid);
    }
    // With rebuilt versions present, steps outside the record keep their space too.
    for (CodeStep& s : w.steps) s.keep_space = true;
  }
}

}  // namespace tsr_model::walkthrough
