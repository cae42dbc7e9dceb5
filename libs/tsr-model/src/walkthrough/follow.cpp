/*
 * Turns anchor shorthand such as L3:5-8 into stored excerpts, and moves stored excerpts along when
 * the code they point at is edited. fix_anchor first settles which version an anchor belongs to,
 * because lines and columns are counted in that version's text, and then writes the real anchor
 * over the shorthand. remap_with takes the old and new text of one version, finds that version's
 * anchors in the old text and carries them through a diff. line_range does the number parsing for
 * both lines and columns.
 */
#include "tsr_model/walkthrough/follow.hpp"
#include "../decimal_id.hpp"

#include <algorithm>
#include <charconv>

namespace tsr_model::walkthrough {

using props::PropValue;

namespace {

// Byte offsets of each character start, plus the end.
std::vector<std::size_t> char_starts(std::string_view text) {
  // "aé" is three bytes and gives 0, 1, 3. Character k runs from entry k-1 to entry k, so the list
  // is one longer than the character count.
  std::vector<std::size_t> out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // UTF-8 continuation bytes look like 10xxxxxx and start no character.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) out.push_back(at);
  }
  out.push_back(text.size());
  return out;
}

// The excerpt exactly at its hint, else the nearest occurrence.
std::optional<textdiff::Range> find(std::string_view text, const Anchor& anchor) {
  const std::string_view wanted = anchor.excerpt;
  // The size test must come first, because substr throws when its start lies past the end.
  if (anchor.start + wanted.size() <= text.size() &&
      text.substr(static_cast<std::size_t>(anchor.start), wanted.size()) == wanted) {
    const auto s = static_cast<std::size_t>(anchor.start);
    return textdiff::Range{s, s + wanted.size()};
  }
  const auto near = textdiff::nearest(text, wanted, static_cast<std::size_t>(std::min<std::uint64_t>(anchor.start, text.size())));
  if (!near) return std::nullopt;
  return textdiff::Range{*near, *near + wanted.size()};
}

}  // namespace

// Reads "5" as (5, 5) and "3-5" as (3, 5), 1-based with both ends included. Zero, a reversed pair
// or a last number above count gives nothing.
std::optional<std::pair<std::uint64_t, std::uint64_t>> line_range(std::string_view text, std::uint64_t count) {
  const std::size_t dash = text.find('-');
  const std::string_view a = props::trim_unicode_space(text.substr(0, dash));
  const std::string_view b = dash == std::string_view::npos ? a : props::trim_unicode_space(text.substr(dash + 1));
  const auto first = detail::decimal_id(a);
  const auto last = detail::decimal_id(b);
  if (!first || !last || *first < 1 || *first > *last || *last > count) return std::nullopt;
  return std::pair(*first, *last);
}

void fix_anchor(props::Props& store, const props::Target& target, std::string_view prefix, std::uint64_t element,
                std::string_view code, const std::vector<std::uint64_t>& versions, std::vector<std::string>& warnings) {
  const std::string p(prefix);
  std::optional<std::uint64_t> version;
  if (const auto stored = store.get(target, p + "-version")) {
    const std::string shown = stored->display();
    const std::string_view t = props::trim_unicode_space(shown);
    if (!t.empty() && t != "final") {
      bool known = false;
      if (const auto n = detail::decimal_id(t)) {
        // A number is a position in versions, not an id: "2" picks versions[1]. Other text is
        // compared with the version names, first match wins.
        if (*n >= 1 && *n <= versions.size()) version = versions[static_cast<std::size_t>(*n - 1)], known = true;
      } else {
        for (const std::uint64_t id : versions) {
          if (text(store, version_target(element, id), "name") == t) {
            version = id, known = true;
            break;
          }
        }
      }
      if (!known) {
        warnings.push_back("Walkthrough anchor version \u201c" + std::string(t) + "\u201d is not one of the code\u2019s versions.");
      }
    }
    // Replaces the position or name with the version's id. A blank, "final" or unknown value
    // clears the key, which ties the anchor to the final code.
    store.set(target, p + "-version",
              version ? std::optional(PropValue::number(static_cast<double>(*version))) : std::nullopt);
  }
  const auto value = store.get(target, p);
  if (!value) return;
  const std::string s = value->display();
  // Any value but L and a digit stays as it is, an ordinary excerpt.
  if (s.size() < 2 || s[0] != 'L' || s[1] < '0' || s[1] > '9') return;
  const std::string source = version ? text(store, version_target(element, *version), "text") : std::string(code);
  const auto lines = textdiff::line_ranges(source);
  const std::string_view rest = std::string_view(s).substr(1);
  const std::size_t colon = rest.find(':');
  // For "L3:5-8" this parses "3"; without a colon, substr takes the whole rest.
  const auto lr = line_range(rest.substr(0, colon), lines.size());
  if (!lr) {
    warnings.push_back("Walkthrough anchor \u201c" + s + "\u201d names lines outside the code.");
    return;
  }
  Anchor anchor;
  const auto& first = lines[static_cast<std::size_t>(lr->first - 1)];
  if (lr->first == lr->second && colon != std::string_view::npos) {
    const auto starts = char_starts(std::string_view(source).substr(first.start, first.size()));
    const auto cr = line_range(rest.substr(colon + 1), starts.size() - 1);
    if (!cr) {
      warnings.push_back("Walkthrough anchor \u201c" + s + "\u201d names columns outside the line.");
      return;
    }
    // The end column is included: 5-8 runs from the start of character 5 to the start of character
    // 9, or to the line's end.
    anchor = Anchor::make(version, source, first.start + starts[static_cast<std::size_t>(cr->first - 1)],
                          first.start + starts[static_cast<std::size_t>(cr->second)], AnchorKind::Text);
  } else {
    anchor = Anchor::make(version, source, first.start, lines[static_cast<std::size_t>(lr->second - 1)].end,
                          AnchorKind::Lines);
  }
  anchor.write_with(store, target, prefix, true);
}

std::uint64_t remap_with(props::Props& store, std::uint64_t element, std::optional<std::uint64_t> version,
                         std::string_view old_text, std::string_view new_text, bool tracked) {
  if (old_text == new_text) return 0;
  const textdiff::Diff d = textdiff::diff(old_text, new_text);
  const auto owner = props::Owner::element(element);
  std::vector<std::pair<props::Target, std::string_view>> slots;
  for (const std::uint64_t id : store.items(owner, props::Collection::CodeMarks)) {
    slots.emplace_back(mark_target(element, id), "at");
    slots.emplace_back(mark_target(element, id), "to");
  }
  for (const std::uint64_t id : store.items(owner, props::Collection::Walkthrough)) {
    slots.emplace_back(target(element, id), "focus");
  }
  std::uint64_t count = 0;
  for (const auto& [slot, prefix] : slots) {
    const auto anchor = Anchor::read(store, slot, prefix);
    // Anchors on another version are left alone, since this text change does not concern them.
    if (!anchor || anchor->version != version || anchor->excerpt.empty()) continue;
    const auto found = find(old_text, *anchor);
    if (!found) continue;
    auto r = d.map_range(found->start, found->end);
    // When the range itself does not survive the diff, the text that replaced it is taken instead.
    if (!r) r = d.replacement(*found);
    if (!r) continue;
    const std::string_view x = new_text.substr(r->start, r->size());
    // An anchor whose text became blank keeps its old excerpt and hint.
    if (textdiff::trim(x).empty()) continue;
    Anchor moved = *anchor;
    moved.excerpt = std::string(x);
    moved.start = r->start;
    // Unchanged anchors are neither written nor counted.
    if (moved == *anchor) continue;
    moved.write_with(store, slot, prefix, tracked);
    ++count;
  }
  return count;
}

std::uint64_t follow_text(props::Props& store, std::uint64_t element, std::string_view old_text,
                          std::string_view new_text) {
  // No version means anchors on the final code; false sends the writes through set_untracked.
  return remap_with(store, element, std::nullopt, old_text, new_text, false);
}

}  // namespace tsr_model::walkthrough
