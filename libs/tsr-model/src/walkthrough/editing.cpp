/*
 * Edits the walkthrough of one code element: its stored code versions, the steps that show them
 * and the focus of a step. A step refers to a version by item id, to the final code, or to
 * nothing, in which case it inherits. State 0 lies before the steps and depends on which version
 * comes first in the collection, so that version needs no step. snapshot and generate build
 * versions and steps, while introduce and set_version_text rewrite version texts. introduce
 * gathers its changes in a scratch copy; the other functions write straight to the store they are
 * given.
 */
#include "tsr_model/walkthrough/editing.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "tsr_model/walkthrough/follow.hpp"
#include "tsr_model/walkthrough/read.hpp"

namespace tsr_model::walkthrough {

using props::Collection;
using props::PropValue;

namespace {

props::Owner owner_of(std::uint64_t element) { return props::Owner::element(element); }

std::expected<std::uint64_t, std::string> append_version(props::Props& store, std::uint64_t element,
                                                         std::vector<std::pair<std::string, PropValue>> values) {
  const auto owner = owner_of(element);
  // The current count used as index puts the new version at the end.
  return store.insert_item(owner, Collection::CodeVersions, store.items(owner, Collection::CodeVersions).size(), values);
}

void set_version_ref(props::Props& store, std::uint64_t element, std::uint64_t step, VersionRef ref) {
  store.set(target(element, step), "version", ref.value());
}

// Widens a range to whole lines without the last newline. A range that ends just after a newline
// stops at that line and does not reach into the next.
std::pair<std::size_t, std::size_t> line_extent(std::string_view text, textdiff::Range r) {
  std::size_t s = std::min(r.start, text.size());
  while (s > 0 && text[s - 1] != '\n') --s;
  std::size_t e = std::min(text.size(), r.end);
  if (e > r.start && e > 0 && text[e - 1] == '\n') --e;
  e = std::max(s, std::min(text.find('\n', e), text.size()));
  return {s, e};
}

}  // namespace

std::expected<std::uint64_t, std::string> insert_step(props::Props& store, std::uint64_t element,
                                                      std::uint64_t position, VersionRef version) {
  const auto owner = owner_of(element);
  const std::size_t count = store.items(owner, Collection::Walkthrough).size();
  std::vector<std::pair<std::string, PropValue>> values;
  if (auto stored = version.value()) values.emplace_back("version", std::move(*stored));
  // The position is clamped to the number of steps, so callers pass UINT64_MAX to append.
  return store.insert_item(owner, Collection::Walkthrough, std::min<std::uint64_t>(position, count), values);
}

// Stores the code as a new version and makes sure a step showing the final code exists. The very
// first version gets no step of its own because it is state 0; later ones get a step just before
// the final one. The returned step is empty when this is the first version and a final step was
// already there.
std::expected<std::pair<std::uint64_t, std::optional<std::uint64_t>>, std::string> snapshot(
    props::Props& store, std::uint64_t element, std::string_view code) {
  const auto owner = owner_of(element);
  const std::size_t n = store.items(owner, Collection::CodeVersions).size();
  const auto made = append_version(store, element, {{"text", PropValue::text(std::string(code))},
                                                    {"name", PropValue::text("Version " + std::to_string(n + 1))}});
  if (!made) return std::unexpected(made.error());
  const auto steps = store.items(owner, Collection::Walkthrough);
  std::optional<std::size_t> final_at;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (VersionRef::parse(store.get(target(element, steps[i]), "version")).kind == VersionRef::Final) {
      final_at = i;
      break;
    }
  }
  std::optional<std::uint64_t> result;
  if (final_at) {
    if (n > 0) {
      const auto step = insert_step(store, element, *final_at, VersionRef::version(*made));
      if (!step) return std::unexpected(step.error());
      result = *step;
    }
  } else {
    const auto last = insert_step(store, element, UINT64_MAX, VersionRef::final_code());
    if (!last) return std::unexpected(last.error());
    result = *last;
    if (n > 0) {
      // steps was read before the final step was appended, so its size is that step's index. With
      // two old steps the final one lands at index 2, and this insert moves it to 3.
      const auto step = insert_step(store, element, steps.size(), VersionRef::version(*made));
      if (!step) return std::unexpected(step.error());
      result = *step;
    }
  }
  return std::pair(*made, result);
}

// Makes the selected code first appear at the given step by cutting it from the versions shown in
// the earlier states, or by putting filler in its place. Steps count from 1 and 0 is taken as 1.
// Versions that are also shown from that step on must keep their text, so the earlier states are
// first moved to copies of them.
std::expected<std::string, std::string> introduce(props::Props& store, std::uint64_t element, std::string_view code,
                                                  std::size_t start, std::size_t end, std::uint64_t step,
                                                  std::optional<std::string_view> filler) {
  if (!(end <= code.size() && start < end)) return std::unexpected("Select the code that should appear.");
  // A failure must leave the document as it was: work on a scratch copy.
  props::Props work = store.scratch();
  Walkthrough w = of(work, element, code);
  std::uint64_t s = std::max<std::uint64_t>(step, 1);
  // A step past the end adds just one step, whatever the number: with two steps, asking for step 5
  // yields step 3. The walkthrough must be read again afterwards, as w does not contain the new
  // step.
  if (s > w.steps.size()) {
    if (!insert_step(work, element, UINT64_MAX, VersionRef::inherit())) return std::unexpected("Select the code that should appear.");
    w = of(work, element, code);
    s = w.steps.size();
  }
  const bool whole_lines = Anchor::for_selection(std::nullopt, code, start, end).kind == AnchorKind::Lines;
  const auto sv = w.state_versions();
  const auto& pinned = sv[static_cast<std::size_t>(s)];
  // Pins the step to what it shows now. The steps before it are given other versions below, and a
  // step that inherits would change along with them.
  set_version_ref(work, element, w.steps[static_cast<std::size_t>(s - 1)].id,
                  pinned ? VersionRef::version(*pinned) : VersionRef::final_code());
  const std::set<std::optional<std::uint64_t>> later(sv.begin() + static_cast<std::ptrdiff_t>(s), sv.end());
  // Holds one copy per source, with the empty key standing for the final code, so earlier states
  // that showed the same text go on sharing one version.
  std::map<std::optional<std::uint64_t>, std::uint64_t> copies;
  std::vector<std::uint64_t> chosen;
  for (std::uint64_t j = 0; j < s; ++j) {
    const auto& source = sv[static_cast<std::size_t>(j)];
    std::uint64_t use = 0;
    // An empty source is the final code, which has no stored version to edit and so is copied too.
    if (!source || later.contains(source)) {
      auto it = copies.find(source);
      if (it == copies.end()) {
        const auto made = append_version(work, element, {{"text", PropValue::text(w.text_of(source))}});
        if (!made) return std::unexpected(made.error());
        it = copies.emplace(source, *made).first;
      }
      use = it->second;
    } else {
      use = *source;
    }
    // State 0 has no step to carry a reference, so its version is moved to the front of the
    // collection instead.
    if (j == 0) {
      const auto order = work.items(owner_of(element), Collection::CodeVersions);
      const auto at = std::find(order.begin(), order.end(), use);
      if (at != order.begin() && at != order.end()) {
        work.move_item(owner_of(element), Collection::CodeVersions, static_cast<std::size_t>(at - order.begin()), 0);
      }
    } else {
      work.set(target(element, w.steps[static_cast<std::size_t>(j - 1)].id), "version",
               PropValue::text(std::to_string(use)));
    }
    // Each version is listed once, or the removal below would run twice on a version shared by
    // several states.
    if (std::find(chosen.begin(), chosen.end(), use) == chosen.end()) chosen.push_back(use);
  }
  const std::string_view selected = code.substr(start, end - start);
  bool differed = false;
  bool changed = false;
  for (const std::uint64_t v : chosen) {
    const std::string old = text(work, version_target(element, v), "text");
    const textdiff::Diff d = textdiff::diff(code, old);
    const std::size_t hint = d.map_offset(start, true).value_or(0);
    std::optional<textdiff::Range> r = d.unchanged({start, end});
    // The mapped range counts only if it holds exactly the selected text; otherwise the occurrence
    // nearest to the mapped start is used. A version without the text is left as it is.
    if (!r || r->end > old.size() || std::string_view(old).substr(r->start, r->size()) != selected) {
      r.reset();
      if (const auto near = textdiff::nearest(old, selected, hint)) r = textdiff::Range{*near, *near + selected.size()};
    }
    if (!r) {
      differed = true;
      continue;
    }
    std::string next = old;
    if (filler && whole_lines) {
      const auto [ls, le] = line_extent(old, *r);
      std::size_t indent = ls;
      while (indent < le && (old[indent] == ' ' || old[indent] == '\t')) ++indent;
      const std::string_view body = *filler;
      const std::size_t lead = body.find_first_not_of(" \t\n\r\v\f");
      // The replaced line keeps its own indentation and the filler loses its leading whitespace,
      // so "  x" put over "    foo();" gives "    x".
      next.replace(ls, le - ls, old.substr(ls, indent - ls) + std::string(lead == std::string_view::npos ? "" : body.substr(lead)));
    } else if (filler) {
      next.replace(r->start, r->size(), std::string(*filler));
    } else if (whole_lines) {
      auto [ls, le] = line_extent(old, *r);
      // Removing whole lines takes one newline with them: the one after, or for the last line the
      // one before. In "a\nb\nc", dropping b erases 2 bytes from offset 2 and dropping c erases 2
      // bytes from offset 3, so no empty line stays behind.
      if (le < old.size()) {
        next.erase(ls, le + 1 - ls);
      } else if (ls > 0) {
        next.erase(ls - 1, le - ls + 1);
      } else {
        next.erase(ls, le - ls);
      }
    } else {
      next.erase(r->start, r->size());
    }
    if (next != old) {
      work.set(version_target(element, v), "text", PropValue::text(next));
      changed = true;
    }
  }
  // This fails only if no version could be changed; when some were, those that differ are passed
  // over without a message. Returning here drops the scratch copy, including the versions and
  // steps added to it.
  if (differed && !changed) return std::unexpected("The earlier code differs here; nothing was changed.");
  (void)store.commit_scratch(work);  // one undoable group; none when nothing differs
  return std::string(filler ? "Replaced in the steps before" : "Appears on") + " step " + std::to_string(s);
}

// Replaces all versions and steps with a build-up of the code, piece by piece. Version k holds the
// first k - 1 pieces, and the last piece comes with the final step. Three pieces give versions
// with 0, 1 and 2 pieces, followed by steps to version 2, version 3 and the final code.
std::uint64_t generate(props::Props& store, std::uint64_t element, std::string_view code, ChunkMode mode) {
  const auto pieces = chunks(code, mode);
  // The check comes before the removals, so a refusal with 0 leaves the existing walkthrough
  // untouched.
  if (pieces.size() < 2 && mode != ChunkMode::Lines) return 0;
  const auto owner = owner_of(element);
  for (const std::uint64_t id : store.items(owner, Collection::CodeVersions)) store.remove_item(owner, Collection::CodeVersions, id);
  for (const std::uint64_t id : store.items(owner, Collection::Walkthrough)) store.remove_item(owner, Collection::Walkthrough, id);
  std::vector<std::uint64_t> ids;
  for (std::size_t k = 1; k <= pieces.size(); ++k) {
    std::string t;
    std::size_t at = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      // Text between pieces goes into every version. The subtraction needs pieces in ascending
      // order without overlap, or it would wrap around.
      t += code.substr(at, pieces[i].start - at);
      if (i + 1 < k) t += code.substr(pieces[i].start, pieces[i].size());
      at = pieces[i].end;
    }
    t += code.substr(at);
    if (const auto made = append_version(store, element, {{"text", PropValue::text(t)},
                                                          {"name", PropValue::text("Version " + std::to_string(k))}})) {
      ids.push_back(*made);
    }
  }
  // Starts at 1 because the first version is already shown as state 0.
  for (std::size_t i = 1; i < ids.size(); ++i) (void)insert_step(store, element, UINT64_MAX, VersionRef::version(ids[i]));
  (void)insert_step(store, element, UINT64_MAX, VersionRef::final_code());
  return pieces.size();
}

// Writes a version's new text and carries the same edits into the versions shown after it. Returns
// the names of the versions updated and, if one of them has changed around an edit, the name of
// that one. Propagation stops there, but the updates already made remain, as does the edit itself.
std::pair<std::vector<std::string>, std::optional<std::string>> set_version_text(
    props::Props& store, std::uint64_t element, std::string_view code, std::uint64_t version, std::string_view text_new) {
  const Walkthrough w = of(store, element, code);
  const std::string old = w.text_of(version);
  if (old == text_new) return {};
  store.set(version_target(element, version), "text", PropValue::text(std::string(text_new)));
  remap_with(store, element, version, old, text_new, true);
  const auto sv = w.state_versions();
  const auto first = std::find(sv.begin(), sv.end(), std::optional(version));
  if (first == sv.end()) return {};
  std::vector<std::uint64_t> later;
  for (auto it = first; it != sv.end(); ++it) {
    // Collects distinct versions in the order they are shown, skipping the edited one and states
    // that show the final code.
    if (*it && **it != version && std::find(later.begin(), later.end(), **it) == later.end()) later.push_back(**it);
  }
  // Each maximal run of changes is one edit of the old text.
  struct Edit { textdiff::Range old_range; std::string text; };
  std::vector<Edit> edits;
  const textdiff::Diff d = textdiff::diff(old, text_new);
  std::size_t last_equal_end = 0;
  for (std::size_t i = 0; i < d.ops.size();) {
    if (d.ops[i].tag == textdiff::Tag::Equal) {
      last_equal_end = d.ops[i].old_range.end;
      ++i;
      continue;
    }
    // Starts as an empty range where the last equal text ended, which is the place of a pure
    // insertion: "ab" to "aXb" gives range 1 to 1 with text X. Deletions in the run then widen it.
    Edit e{{last_equal_end, last_equal_end}, {}};
    bool deleted = false;
    for (; i < d.ops.size() && d.ops[i].tag != textdiff::Tag::Equal; ++i) {
      const auto& op = d.ops[i];
      if (op.tag == textdiff::Tag::Insert) {
        e.text += text_new.substr(op.new_range.start, op.new_range.size());
      } else {
        if (!deleted) e.old_range.start = op.old_range.start;
        e.old_range.end = op.old_range.end;
        deleted = true;
      }
    }
    edits.push_back(std::move(e));
  }
  // Every later version is compared with the edited version's old text.
  std::vector<std::string> names;
  for (const std::uint64_t v : later) {
    const std::string theirs = w.text_of(v);
    const textdiff::Diff to_theirs = textdiff::diff(old, theirs);
    std::vector<Edit> mapped;
    for (const Edit& e : edits) {
      // One byte on either side must be unchanged as well, which gives an insertion some text to
      // hold on to: an insertion at 5 checks 4 to 6.
      const std::size_t lo = e.old_range.start > 0 ? e.old_range.start - 1 : 0;
      const std::size_t hi = std::min(old.size(), e.old_range.end + 1);
      const auto at = to_theirs.unchanged({lo, hi});
      if (!at) return {names, w.version_name(v)};
      const std::size_t s = at->start + (e.old_range.start - lo);
      mapped.push_back({{s, s + e.old_range.size()}, e.text});
    }
    std::string next = theirs;
    // Goes from the back so that a replacement does not shift the offsets of those still to be
    // made.
    for (auto it = mapped.rbegin(); it != mapped.rend(); ++it) next.replace(it->old_range.start, it->old_range.size(), it->text);
    store.set(version_target(element, v), "text", PropValue::text(next));
    remap_with(store, element, v, theirs, next, true);
    names.push_back(w.version_name(v));
  }
  return {names, std::nullopt};
}

void set_focus(props::Props& store, std::uint64_t element, std::uint64_t step, const std::optional<Anchor>& anchor) {
  const props::Target t = target(element, step);
  if (anchor) {
    anchor->write_with(store, t, "focus", true);
    return;
  }
  // The keys are cleared together so that no hint, kind or version of an old focus is left without
  // it.
  for (const char* key : {"focus", "focus-hint", "focus-kind", "focus-version"}) store.set(t, key, std::nullopt);
}

// Names are compared exactly, so "CPP" or an unlisted language gets the bare ellipsis.
std::string_view placeholder(std::string_view language) {
  static constexpr std::string_view kBlock[] = {"c", "cpp", "c++", "cs", "csharp", "css", "java", "js", "javascript", "ts", "typescript"};
  if (std::find(std::begin(kBlock), std::end(kBlock), language) != std::end(kBlock)) return "/* \u2026 */";
  if (language == "rs" || language == "rust") return "todo!()";
  if (language == "py" || language == "python") return "...";
  if (language == "go") return "panic(\"todo\")";
  if (language == "swift") return "fatalError()";
  if (language == "sh" || language == "bash" || language == "shell") return "# \u2026";
  return "\u2026";
}

}  // namespace tsr_model::walkthrough
