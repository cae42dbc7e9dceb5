// The settings search's data: the corpus built from the inspector's own
// forms, words and scores, grouped matches capped at 60 rows, the search's
// one-line description and the palette's settings choices.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "tessarine/inspector/search.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/form/rows.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/groups.hpp"
#include "ui/focus.hpp"

namespace tessarine::inspector::search {

namespace defs = tsr_inspector_ui::definitions;

namespace {

// Forms become searchable entries, and a query becomes grouped rows. forms_of gathers the group,
// element and slide forms for the current selection, corpus_of runs their sections through
// Builder, and the resulting entries feed the palette choices or, through rank, the search
// results. rank trims the query, splits it with words and lets matches score and group the entries
// before the row cap is applied. The reveal messages built here carry an entry's own Place, so a
// result and its palette choice lead to the same setting. matches returns pointers into the corpus
// it was given, so that vector must outlive them.
constexpr std::string_view kSep = " \u25B8 ";

// A separator is added once out holds text, so leading empty parts vanish while a later empty part
// still brings one: with a space, {"", "a"} gives "a" but {"a", ""} gives "a ".
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

// The debug form of a text: quoted, with quotes, backslashes and control
// characters escaped.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The unsigned cast keeps UTF-8 bytes from 0x80 up out of this branch where char is
        // signed; they are copied unchanged.
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char kHex[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xF];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// When a label begins with "icon:" the subtitle is what gets searched instead, so the icon name
// never becomes a search word.
std::string choice_text(const spec::Choice& c) { return c.label.starts_with("icon:") ? c.subtitle : c.label; }

std::string group_heading(const spec::RowSpec& row) {
  return row.group ? std::string(row.group->title) : std::string();
}

// Collects the entries for corpus_of. They stay in the order the sections and rows are visited,
// and matches relies on that order to break score ties and to arrange rows inside a group.
struct Builder {
  std::vector<Entry> entries;
  std::set<std::pair<Edits, std::string>> seen;

  // Takes the row by value because the results show an altered copy of it. The title and extra
  // text are read from the row before it is altered and moved into the entry.
  void add(spec::RowSpec row, Place place, std::string trail, std::string key, std::string section_title,
           const FormScope& scope) {
    Entry e;
    e.label = row.label;
    // The title starts in its long form, such as "Width (Border)" for a row Width in the group
    // Border. corpus_of cuts it back to the label where that is unambiguous.
    e.title = row.group ? row.label + " (" + group_heading(row) + ")" : row.label;
    e.section_title = std::move(section_title);
    e.extra = extra_text(row);
    // The action copies place, so it has to be built before place is moved into the entry below.
    row.label_action = tsr_design::action::Action::message(RevealSetting{place});
    // For a section's own rows, section has already used the advanced flag, popup and group kind
    // to work out the path and anchor, so the copy can drop them without losing the way back to
    // the setting.
    row.advanced = false;
    row.popup.reset();
    // 2 is the kind for which section adds no group step to the path.
    if (row.group) row.group->kind = 2;
    e.row = std::move(row);
    e.place = std::move(place);
    e.trail = std::move(trail);
    e.key = std::move(key);
    e.scope = scope;
    entries.push_back(std::move(e));
  }

  // Turns an add menu into an ordinary picker row, so extra_text picks up its choices and a search
  // for one of them finds the menu. The label is put on place here because base leaves it empty.
  void picker(const spec::AddPicker& add, Place place, const std::string& trail, const std::string& key,
              const std::string& section_title, const FormScope& scope) {
    auto row = spec::RowSpec::new_(add.label, add.key, spec::Control::Picker{add.groups, {}}).fixed();
    place.label = add.label;
    add_row(std::move(row), std::move(place), trail, key, section_title, scope);
  }

  void add_row(spec::RowSpec row, Place place, const std::string& trail, const std::string& key,
               const std::string& section_title, const FormScope& scope) {
    add(std::move(row), std::move(place), trail, key, section_title, scope);
  }

  void section(const FormSource& source, const spec::SectionSpec& s) {
    // A section that turns up on several tabs is entered once for each kind of edit target, under
    // the tab visited first. The order of forms handed to corpus_of therefore decides which tab a
    // reveal opens.
    if (!seen.emplace(source.edits, s.key).second) return;
    std::vector<std::string> parts;
    // Empty names are dropped before joining, so a section without a title gives "Element ▸ Style"
    // with no dangling separator.
    for (std::string_view p : {title(source.edits), tab_name(source.edits, source.tab), std::string_view(s.title)})
      if (!p.empty()) parts.emplace_back(p);
    const std::string trail = join(parts, kSep);
    // Results are grouped under this key. It needs no tab, since seen admits the section once per
    // edit target.
    const std::string key = std::string(title(source.edits)) + "/" + s.key;
    // Fills in what all places in this section share. The label stays empty, so callers set it
    // afterwards.
    const auto base = [&](std::string anchor, std::vector<std::string> path) {
      return Place{s.key, {}, std::move(anchor), std::move(path), source.edits, source.tab};
    };
    if (s.add) picker(*s.add, base(s.key, {s.key}), trail, key, s.title, source.scope);
    for (const auto& row : s.rows) {
      if (row.control.if_<spec::Control::Label>()) continue;
      const auto* stack = row.control.if_<spec::Control::Stack>();
      // A stack's add menu is an entry of its own beside the stack's items. It is anchored to the
      // section, with the more step in its path when the stack is an advanced row.
      if (stack && stack->spec.add) {
        std::vector<std::string> path{s.key};
        if (row.advanced) path.push_back(tsr_design::form::more_key(s.key));
        picker(*stack->spec.add, base(s.key, std::move(path)), trail, key, s.title, source.scope);
      }
      std::vector<std::string> path{s.key};
      // The path runs from the outermost part inwards: section, then the more part, then the
      // group. A popup row skips the more step even when it is advanced.
      if (row.advanced && !row.popup) path.push_back(tsr_design::form::more_key(s.key));
      if (row.group && row.group->kind != 2) path.push_back(s.key + "/group/" + std::string(row.group->title));
      std::string anchor = tsr_design::form::row_anchor(row);
      // A popup row is anchored to the row in the same section whose key its popup names, or to
      // the section itself when no such row is found.
      if (row.popup) {
        const auto host = std::ranges::find_if(s.rows, [&](const spec::RowSpec& r) {
          return r.key.as_str() == row.popup->first.as_str();
        });
        anchor = host == s.rows.end() ? s.key : tsr_design::form::row_anchor(*host);
      }
      if (!stack) {
        Place place = base(std::move(anchor), std::move(path));
        place.label = row.label;
        add(row, std::move(place), trail, key, s.title, source.scope);
        continue;
      }
      // An item key joins the stack's label, or the row key if the label is empty, with the item
      // id: stack "Shadows" and id "a" give "Shadows/a". It extends both the path and the group
      // key, so each item's rows form their own result group.
      const std::string stack_label = row.label.empty() ? std::string(row.key.as_str()) : row.label;
      for (const auto& item : stack->spec.items) {
        const std::string item_key = stack_label + "/" + item.id;
        std::vector<std::string> item_path = path;
        item_path.push_back(item_key);
        const std::string item_trail = trail + std::string(kSep) + item.label;
        const std::string item_group = key + "/" + item_key;
        for (const auto& inner : item.rows) {
          Place place = base(tsr_design::form::row_anchor(inner), item_path);
          place.label = inner.label;
          add(inner, std::move(place), item_trail, item_group, s.title, source.scope);
        }
      }
    }
  }
};

}  // namespace

std::string_view title(Edits edits) {
  switch (edits) {
    case Edits::Element: return "Element";
    case Edits::Group: return "Group";
    case Edits::Slide: return "Slide";
  }
  return "Element";
}

// The Arrange tab reads "Layout" when a slide is edited, so trails need the edit target as well as
// the tab.
std::string_view tab_name(Edits edits, SubTab tab) {
  switch (tab) {
    case SubTab::Style: return "Style";
    case SubTab::Arrange: return edits == Edits::Slide ? "Layout" : "Arrange";
    case SubTab::Animate: return "Animate";
  }
  return "Style";
}

std::ostream& operator<<(std::ostream& os, const Place& p) {
  os << "Place { section: " << debug_quoted(p.section) << ", label: " << debug_quoted(p.label)
     << ", anchor: " << debug_quoted(p.anchor) << ", path: [";
  for (std::size_t i = 0; i < p.path.size(); ++i) os << (i ? ", " : "") << debug_quoted(p.path[i]);
  return os << "], edits: " << title(p.edits) << ", tab: " << static_cast<int>(p.tab) << " }";
}

std::ostream& operator<<(std::ostream& os, const RevealSetting& m) { return os << "RevealSetting(" << m.place << ")"; }

// Gathers the row's help, group title and choice texts into one string, which score consults last
// and for the fewest points. A control of a kind not listed below adds nothing.
std::string extra_text(const spec::RowSpec& row) {
  std::vector<std::string> parts;
  if (row.help && !row.help->empty()) parts.push_back(*row.help);
  if (row.group && !row.group->title.empty()) parts.push_back(group_heading(row));
  const auto groups = [&](const std::vector<spec::ChoiceGroup>& gs) {
    for (const auto& g : gs)
      for (const auto& c : g.choices) parts.push_back(choice_text(c));
  };
  if (const auto* s = row.control.if_<spec::Control::Segmented>()) {
    for (const auto& c : s->choices) parts.push_back(choice_text(c));
  } else if (const auto* p = row.control.if_<spec::Control::Picker>()) {
    groups(p->groups);
  } else if (const auto* c = row.control.if_<spec::Control::ComboBox>()) {
    groups(c->groups);
  } else if (const auto* t = row.control.if_<spec::Control::Toggles>()) {
    for (const auto& toggle : t->toggles) parts.push_back(toggle.label + " " + toggle.tooltip);
  } else if (const auto* n = row.control.if_<spec::Control::NumberPair>()) {
    parts.push_back(n->first.first);
    parts.push_back(n->second.first);
  }
  return join(parts, " ");
}

// Corpus text and queries both pass through here, so they compare in the same form: "Line-Height"
// gives line and height, and "Colours" gives colors, which lets either spelling find the other.
std::vector<std::string> words(std::string_view text) {
  // Unicode letters and digits make words, lowercased code point by code
  // point; anything else (spaces, punctuation, "·", "▸") splits them.
  std::vector<std::string> out;
  std::string piece;
  const auto flush = [&] {
    if (piece.empty()) return;
    // The search resumes 5 characters on, just past the "color" put in, because the text has
    // become one character shorter.
    for (std::size_t at = piece.find("colour"); at != std::string::npos; at = piece.find("colour", at + 5))
      piece.replace(at, 6, "color");
    out.push_back(std::move(piece));
    // A moved-from string has an unspecified value, so it is cleared before the next word is built
    // in it.
    piece.clear();
  };
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    // U8_NEXT moves at past the bytes it reads and gives a negative c for malformed UTF-8, which
    // then splits words like punctuation does.
    U8_NEXT(bytes, at, length, c);
    if (c >= 0 && u_isalnum(c)) {
      const UChar32 lower = u_tolower(c);
      char encoded[U8_MAX_LENGTH];
      std::int32_t used = 0;
      UBool error = false;
      U8_APPEND(reinterpret_cast<std::uint8_t*>(encoded), used, U8_MAX_LENGTH, lower, error);
      if (!error) piece.append(encoded, static_cast<std::size_t>(used));
    } else {
      flush();
    }
  }
  // Text that ends in a letter or digit still has its last word pending here.
  flush();
  return out;
}

// Every query word must match somewhere, or the row is out. Each word earns the points of the
// first tier it meets. For the label "Font Size", "fo" earns 50, "si" 40 and "iz" 30; a section
// titled "Text" gives "te" 20.
std::optional<std::uint32_t> score(std::string_view label, std::string_view section_title, std::string_view extra,
                                   const std::vector<std::string>& query) {
  if (query.empty()) return std::nullopt;
  const auto label_words = words(label);
  // The label is rejoined from its words so that case and punctuation do not affect the prefix and
  // equality tests.
  const std::string joined_label = join(label_words, " ");
  const auto section_words = words(section_title);
  const std::string joined_extra = join(words(extra), " ");
  std::uint32_t total = 0;
  for (const auto& w : query) {
    const auto any_start = [&](const std::vector<std::string>& ws) {
      return std::ranges::any_of(ws, [&](const std::string& x) { return starts_with(x, w); });
    };
    if (starts_with(joined_label, w)) {
      total += 50;
    } else if (any_start(label_words)) {
      total += 40;
    } else if (joined_label.find(w) != std::string::npos) {
      total += 30;
    } else if (any_start(section_words)) {
      total += 20;
    } else if (joined_extra.find(w) != std::string::npos) {
      total += 10;
    } else {
      return std::nullopt;
    }
  }
  const std::string joined_query = join(query, " ");
  // The whole query is weighed on top of its words. For "Font Size", "font size" scores 50 + 40 +
  // 100 = 190 and "font si" scores 50 + 40 + 20 = 110. A single word gets no prefix bonus, as the
  // 50 tier already covers that case.
  if (joined_label == joined_query) {
    total += 100;
  } else if (query.size() > 1 && starts_with(joined_label, joined_query)) {
    total += 20;
  }
  return total;
}

// Groups come out in the order of their best hit, while the rows inside a group go back to corpus
// order. If entry 7 of group A scores 90 and entries 5 of B and 2 of A score 50, the result is A
// with 2 and 7, then B with 5.
std::vector<std::pair<std::string, std::vector<const Entry*>>> matches(const std::vector<Entry>& corpus,
                                                                       const std::vector<std::string>& query) {
  struct Hit {
    std::size_t index;
    std::uint32_t score;
  };
  std::vector<Hit> hits;
  for (std::size_t i = 0; i < corpus.size(); ++i)
    if (const auto s = score(corpus[i].label, corpus[i].section_title, corpus[i].extra, query)) hits.push_back({i, *s});
  // The sort must be stable so that equal scores keep corpus order.
  std::ranges::stable_sort(hits, [](const Hit& a, const Hit& b) { return a.score > b.score; });
  std::vector<std::pair<std::string, std::vector<std::size_t>>> groups;
  std::map<std::string, std::size_t, std::less<>> at;
  for (const auto& h : hits) {
    const auto& key = corpus[h.index].key;
    // at maps a key to its position in groups. A new key gets the current size, which is the slot
    // the emplace_back below fills.
    auto [it, fresh] = at.try_emplace(key, groups.size());
    if (fresh) groups.emplace_back(key, std::vector<std::size_t>{});
    groups[it->second].second.push_back(h.index);
  }
  std::vector<std::pair<std::string, std::vector<const Entry*>>> out;
  out.reserve(groups.size());
  for (auto& [key, indices] : groups) {
    // The indices arrive in score order; sorting them restores the order the rows have in their
    // form.
    std::ranges::sort(indices);
    std::vector<const Entry*> rows;
    rows.reserve(indices.size());
    for (const auto i : indices) rows.push_back(&corpus[i]);
    out.emplace_back(key, std::move(rows));
  }
  return out;
}

// An all-blank query returns with an empty query field, which the describe functions use to trim.
// A query of punctuation alone keeps its text but has no words, so it finds nothing.
SearchResults rank(const std::vector<Entry>& corpus, std::string_view query) {
  SearchResults results;
  const auto first = query.find_first_not_of(" \t\n\r\f\v");
  results.query = first == std::string_view::npos
                      ? std::string()
                      : std::string(query.substr(first, query.find_last_not_of(" \t\n\r\f\v") - first + 1));
  if (results.query.empty()) return results;
  std::size_t budget = kShownRows;
  for (const auto& [key, rows] : matches(corpus, words(results.query))) {
    results.total += rows.size();
    // Later groups still have to be counted into total, so the loop goes on after the budget is
    // spent. With a budget of 60 and groups of 50 and 20 rows, 60 rows are shown, the second group
    // is cut to 10, and total is 70.
    if (budget == 0) continue;
    std::vector<std::string> anchors;
    for (std::size_t i = 0; i < rows.size() && budget > 0; ++i, --budget) {
      results.shown.push_back({rows[i]->trail, rows[i]->title, rows[i]->place});
      anchors.push_back(rows[i]->place.anchor);
    }
    results.groups.emplace_back(key, std::move(anchors));
  }
  return results;
}

// Titles can be settled only after all sections are in, because a label's uniqueness depends on
// every entry with the same trail. A label met once on its trail loses the group suffix; repeated
// ones keep it.
std::vector<Entry> corpus_of(std::vector<FormSource> forms) {
  Builder b;
  for (const auto& source : forms)
    for (const auto& s : source.form.sections) b.section(source, s);
  std::map<std::pair<std::string, std::string>, std::size_t> counts;
  for (const auto& e : b.entries) ++counts[{e.trail, e.label}];
  for (auto& e : b.entries)
    if (counts[{e.trail, e.label}] == 1) e.title = e.label;
  // A member of a local object is not moved implicitly on return, so the move is spelled out to
  // avoid copying the entries.
  return std::move(b.entries);
}

// The order is group, element, slide, and since corpus order breaks ties, equally scored group
// rows come first in the results.
std::vector<FormSource> forms_of(const state::Studio& studio) {
  const auto& session = *studio;
  // The scopes the dock gives the same forms (inspector/forms.cpp).
  tsr_document_session::Selection selection = session.selection();
  const std::vector<std::uint64_t> nodes = session.active_group() ? session.selected() : session.selected_nodes();
  // With a group among the nodes, the element scope is taken from the first selected id that is
  // not a group, or from no element at all. Just the local copy of the selection changes.
  if (std::ranges::any_of(nodes, [](std::uint64_t id) { return tsr_model::groups::is_group(id); })) {
    const auto selected = session.selected();
    const auto first =
        std::ranges::find_if(selected, [](std::uint64_t id) { return !tsr_model::groups::is_group(id); });
    selection.element = first == selected.end() ? std::nullopt : std::optional(*first);
  }
  const FormScope element_scope = tsr_inspector_ui::edit_scope(session, selection, nodes);
  const FormScope slide_scope = tsr_inspector_ui::slide_scope(session, selection.slide);
  std::vector<FormSource> out;
  if (const auto group = session.current_group())
    for (std::uint8_t tab = 0; tab < 3; ++tab) {
      spec::Form form;
      form.sections = defs::group_sections(studio, *group, tab);
      defs::promote_set(studio, form);
      out.push_back({Edits::Group, static_cast<SubTab>(tab), std::move(form), element_scope});
    }
  if (const auto* element = session.current_element()) {
    for (std::uint8_t tab = 0; tab < 3; ++tab) {
      spec::Form form;
      if (session.active_group())
        form.sections = defs::element_sections(studio, element->id, element->kind, tab);
      else
        form = defs::element_form_on(studio, tab);
      defs::promote_set(studio, form);
      out.push_back({Edits::Element, static_cast<SubTab>(tab), std::move(form), element_scope});
    }
  }
  // Tab 1 goes first because Builder files a repeated section under the first tab it sees.
  for (const std::uint8_t tab : {1, 0, 2}) {
    spec::Form form = defs::slide_form_on(studio, tab);
    defs::promote_set(studio, form);
    out.push_back({Edits::Slide, static_cast<SubTab>(tab), std::move(form), slide_scope});
  }
  return out;
}

std::vector<Entry> corpus(const state::Studio& studio) { return corpus_of(forms_of(studio)); }

// Ranking an empty corpus serves purely to trim the query; the text described is the untrimmed
// one.
std::optional<std::string> InspectorSearch::describe_kept() const {
  if (rank({}, query).query.empty()) return std::nullopt;
  return "inspector search " + debug_quoted(query);
}

// Results cut by the cap read like "70 results (60 shown)". The first 6 rows are listed, followed
// by an ellipsis if there are more.
std::string describe_state(const InspectorSearch* search, const SearchResults* results, bool focused) {
  if (!search) return "inspector search closed";
  const std::string trimmed = rank({}, search->query).query;
  if (trimmed.empty()) return focused ? "inspector search open \u00B7 empty" : "inspector search closed";
  const std::string head = "inspector search " + debug_quoted(search->query);
  if (!results) return head;
  const std::string focus = focused ? " \u00B7 focused" : "";
  if (results->shown.empty()) return head + " \u00B7 no results" + focus;
  std::ostringstream os;
  os << head << " \u00B7 " << results->total << " result" << (results->total == 1 ? "" : "s");
  if (results->total > results->shown.size()) os << " (" << results->shown.size() << " shown)";
  os << " (";
  for (std::size_t i = 0; i < results->shown.size() && i < 6; ++i)
    os << (i ? " \u00B7 " : "") << results->shown[i].trail << ": " << results->shown[i].title;
  if (results->shown.size() > 6) os << " \u00B7 \u2026";
  os << ")";
  // highlighted counts from zero and is printed from one. It can lie beyond the rows shown, in
  // which case it is left out.
  if (search->highlighted < results->shown.size())
    os << " \u00B7 highlighted " << search->highlighted + 1 << " " << debug_quoted(results->shown[search->highlighted].title);
  os << focus;
  return os.str();
}

std::string describe(const ecs::World& world) {
  bool focused = false;
  if (const auto* focus = world.get_resource<ui::InputFocus>())
    if (const auto e = focus->get()) focused = world.has<SearchField>(*e);
  return describe_state(world.get_resource<InspectorSearch>(), world.get_resource<SearchResults>(), focused);
}

// Unlabelled rows stay in the corpus but get no choice. The id joins group key, anchor and label,
// so equal labels in different sections get different ids.
std::vector<spec::Choice> palette_choices(const state::Studio& studio) {
  std::vector<spec::Choice> out;
  for (const auto& e : corpus(studio)) {
    if (e.label.empty()) continue;
    out.push_back(spec::Choice::new_("setting:" + e.key + "/" + e.place.anchor + "/" + e.label, "Setting: " + e.title)
                      .with_subtitle(std::string(title(e.place.edits)) + std::string(kSep) + e.section_title)
                      .with_action(tsr_design::action::Action::message(RevealSetting{e.place})));
  }
  return out;
}

}  // namespace tessarine::inspector::search
