// The inspector's rows of animated background settings: what a row shows,
// and the settings text after an edit, read with the renderer's rules.
#include <algorithm>

#include "text.hpp"
#include "tsr_deck/backgrounds.hpp"

namespace tsr_deck::background {

namespace {

// What both the display and the edit need for one setting. It owns its look and texts, while
// background and setting are pointers to the definitions.
struct Row {
  const Background* background;
  const Setting* setting;
  Look look;
  std::string animation, settings_text;
  std::vector<std::string> ids;
  std::optional<std::string> written;
  std::string fallback;
};

// Gathers the setting as the renderer would read it. An unknown background or setting gives
// nullopt, which both public functions pass on.
std::optional<Row> row(const tsr_model::props::Props& props, std::uint64_t slide,
                       const Scene& scene, std::string_view id, std::string_view key) {
  const auto* b = background(id);
  const auto* s = b != nullptr ? b->setting(key) : nullptr;
  if (s == nullptr) return std::nullopt;
  Row r{b, s, look::look(props, slide), {}, {}, {}, {}, {}};
  std::tie(r.animation, r.settings_text) = slide_strings(props, slide);
  r.ids = names(r.animation);
  const auto parsed = Settings::parse(pairs(r.settings_text), r.look.master);
  // Values points into r.look, so it must not outlive this function; only its resulting strings
  // are stored in the row.
  const Values values{.background = b,
                      .settings = Settings::only(id, r.ids, parsed),
                      .look = &r.look,
                      .scene = scene};
  r.written = values.written(s->key);
  r.fallback = values.default_(s->key);
  return r;
}

// The flag is true when the text is a default rather than written. A list item missing from the
// written text is taken from the default list, or is empty if that is too short as well.
std::pair<std::string, bool> shown(const Row& r, bool list, std::size_t index) {
  if (!list) return r.written ? std::pair{*r.written, false} : std::pair{r.fallback, true};
  if (r.written) {
    if (auto item = list_item(*r.written, index)) return {*item, false};
  }
  return {list_item(r.fallback, index).value_or(""), true};
}

}  // namespace

std::optional<std::pair<std::string, bool>> form_value(const tsr_model::props::Props& props,
                                                       std::uint64_t slide, const Scene& scene,
                                                       std::string_view id, std::string_view key,
                                                       bool list, std::size_t index) {
  const auto r = row(props, slide, scene, id, key);
  if (!r) return std::nullopt;
  return shown(*r, list, index);
}

// Returns the whole settings text after the edit, which is empty once no entry is left. An absent
// value clears the setting, and for a list that means all its items.
std::optional<std::string> form_edit(const tsr_model::props::Props& props, std::uint64_t slide,
                                     const Scene& scene, std::string_view id, std::string_view key,
                                     bool list, std::size_t index,
                                     const std::optional<std::string>& value) {
  const auto r = row(props, slide, scene, id, key);
  if (!r) return std::nullopt;
  const Setting& setting = *r->setting;

  // The setting's new text; none clears it.
  std::optional<std::string> next = value;
  if (list && value) {
    // Starts from the written or default list as a whole, so editing one item also writes out its
    // neighbours.
    const auto current = shown(*r, false, 0).first;
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at <= current.size()) {
      const auto comma = current.find(',', at);
      const auto piece = text::trim(std::string_view(current).substr(
          at, comma == std::string::npos ? std::string::npos : comma - at));
      if (!piece.empty()) pieces.emplace_back(piece);
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    while (pieces.size() < index + 1) pieces.push_back(pieces.empty() ? *value : pieces.back());
    // Padding has made this index valid by repeating the last item: putting "green" at index 3 of
    // "red, blue" gives "red, blue, blue, green".
    pieces[index] = *value;
    std::string joined;
    for (std::size_t k = 0; k < pieces.size(); ++k) joined += (k > 0 ? ", " : "") + pieces[k];
    next = joined;
  }

  auto entries = pairs(r->settings_text);
  const bool single = r->ids.size() <= 1;
  const auto matches_setting = [&](std::string_view name) { return setting.answers_to(name); };
  std::optional<std::size_t> found;
  // Searches from the end, so the last of several matching entries is edited. A key prefixed with
  // the background's id, such as "shapes.count", is preferred to a bare one.
  for (std::size_t k = entries.size(); k-- > 0 && !found;) {
    const auto& entry_key = entries[k].first;
    if (entry_key.size() > r->background->id.size() + 1 &&
        entry_key.starts_with(r->background->id) && entry_key[r->background->id.size()] == '.' &&
        matches_setting(std::string_view(entry_key).substr(r->background->id.size() + 1))) {
      found = k;
    }
  }
  // Bare keys are considered only with at most one background; with several, editing one could
  // affect the others.
  if (!found && single) {
    for (std::size_t k = entries.size(); k-- > 0 && !found;) {
      if (matches_setting(entries[k].first)) found = k;
    }
  }

  if (found) {
    auto& entry = entries[*found];
    // A value split by master changes only for the current master. With master "body", setting 8
    // in "title: 4, body: 6" gives "body: 8, title: 4".
    if (auto map = master_entries(entry.second)) {
      const auto master = text::ascii_lower(r->look.master);
      std::erase_if(*map,
                    [&](const Pair& item) { return text::ascii_lower(item.first) == master; });
      if (next) map->insert(map->begin(), Pair{r->look.master, *next});
      if (map->empty()) {
        // Clearing the last master's value removes the entry, so no key is left without a value.
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*found));
      } else {
        std::string joined;
        for (const auto& [name, v] : *map) joined += (joined.empty() ? "" : ", ") + name + ": " + v;
        entry.second = joined;
      }
    } else if (next) {
      entry.second = *next;
    } else {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*found));
    }
  } else if (next) {
    // A new entry follows the same rule as the search: a bare key for a single background, a
    // prefixed one when there are several.
    entries.emplace_back(single ? std::string(setting.key)
                                : std::string(r->background->id) + "." + std::string(setting.key),
                         *next);
  }

  std::string out;
  // Entries are rebuilt from their parsed pairs, so the original spacing between them isn't kept.
  for (const auto& [k, v] : entries) out += (out.empty() ? "" : "; ") + k + ": " + v;
  return out;
}

}  // namespace tsr_deck::background
