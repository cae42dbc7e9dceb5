// The results page: live copies of the matching inspector rows grouped
// under clickable headings, the highlight on the rows and its scrolling.
#include <algorithm>
#include <string>
#include <vector>

#include "tessarine/inspector/search.hpp"
#include "tessarine/layout/nodes.hpp"
#include "tsr_design/elide.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/form/nodes.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/icons.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/scrollbar.hpp"
#include "tsr_design/tab.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

namespace tessarine::inspector::search {

namespace {

namespace tokens = tsr_design::tokens;
using layout::nodes::child;
using layout::nodes::marked;
using tokens::Tok;

// Takes the query back from a ranking over an empty corpus, so its text is cleaned by the same
// rule `rank` uses and no row is matched. show_results compares this form with the stored query,
// and mark_results makes it half of its scroll key.
std::string trimmed(std::string_view query) { return rank({}, query).query; }

// The colour goes on twice, as the text's own and as an Fg token. The text ignores the pointer, so
// a click or hover over a heading's label reaches the heading, which holds the observer.
ecs::Entity text_node(ecs::World& world, ecs::Entity parent, std::string text, ui::TextFont font, Tok fg,
                      ui::Node node = {}) {
  const ecs::Entity e = child(world, parent, std::move(node));
  tokens::text(std::move(text), std::move(font), tokens::tok(fg, false)).insert_into(world, e);
  world.insert(e, tokens::Fg{fg});
  world.insert(e, ui::Pickable::ignore());
  return e;
}

// One shown section: its heading and its form.
struct Section {
  std::string heading;
  // Where a click on the heading leads: the place of the section's first matching row.
  Place first;
  spec::Form form;
};

// The two halves run in parallel: sections[i] describes the same rows as results.groups[i].
// SearchForm carries that one index, and show_results and mark_results use it on either side.
struct Ranked {
  SearchResults results;
  std::vector<Section> sections;
};

// `rank`, with the form of each shown section.
Ranked ranked(const std::vector<Entry>& corpus, std::string query) {
  Ranked out;
  out.results.query = std::move(query);
  // One budget serves all sections together. Were it 5, groups of 4, 3 and 2 rows would show 4,
  // then 1, then none, while the total would still be 9.
  std::size_t budget = kShownRows;
  for (const auto& [key, rows] : matches(corpus, words(out.results.query))) {
    out.results.total += rows.size();
    // Goes on instead of leaving the loop, because the total must count the matches of the later
    // groups too.
    if (budget == 0) continue;
    std::vector<std::string> anchors;
    Section section;
    // front() needs each group from `matches` to hold at least one row.
    section.heading = rows.front()->trail;
    section.first = rows.front()->place;
    auto spec_section = spec::SectionSpec::new_(rows.front()->place.section, "");
    for (std::size_t i = 0; i < rows.size() && budget > 0; ++i, --budget) {
      // The shown row, its anchor and its spec are added in the same step, so a row's position is
      // the same in all three lists. mark_results relies on this when it turns an anchor's
      // position into a result index.
      out.results.shown.push_back({rows[i]->trail, rows[i]->title, rows[i]->place});
      anchors.push_back(rows[i]->place.anchor);
      spec_section.rows.push_back(rows[i]->row);
    }
    section.form.sections.push_back(std::move(spec_section));
    section.form.scope = rows.front()->scope;
    // The inspector's own forms are spacious; the copies look the same.
    section.form.typography = spec::FormTypography::Spacious;
    out.sections.push_back(std::move(section));
    // The key and anchors are what show_results compares to tell whether the page's structure
    // changed or only the contents of its rows.
    out.results.groups.emplace_back(key, std::move(anchors));
  }
  return out;
}

// Adds to the list without emptying it, so a caller replacing earlier results runs clear_list
// first.
void spawn_results(ecs::World& world, ecs::Entity list, const Ranked& r) {
  if (r.results.shown.empty()) {
    ui::Node n;
    n.padding = ui::UiRect{ui::Val::px(16), ui::Val::px(16), ui::Val::px(48), ui::Val::px(16)};
    n.justify_content = ui::Align::Center;
    n.align_items = ui::Align::Center;
    const ecs::Entity note = child(world, list, n);
    world.insert(note, SearchEmpty{});
    text_node(world, note, "No settings match \u201C" + r.results.query + "\u201D", tokens::ty::body(), Tok(15));
    return;
  }
  for (std::size_t i = 0; i < r.sections.size(); ++i) {
    spawn_heading(world, list, r.sections[i].heading, r.sections[i].first);
    ui::Node n;
    n.flex_direction = ui::FlexDirection::Column;
    n.flex_shrink = 0;
    const ecs::Entity form = child(world, list, n);
    world.insert(form, r.sections[i].form);
    world.insert(form, spec::InstanceValues{});
    world.insert(form, spec::FoldState{});
    // Ties the form to its section. mark_results finds this on an ancestor of a row to learn which
    // group the row belongs to.
    world.insert(form, SearchForm{i});
  }
  // The total counts rows beyond the limit, so the difference is what was left out: 63 matches
  // under a limit of 50 would read "13 more".
  if (r.results.total > kShownRows) {
    ui::Node n;
    n.padding = ui::UiRect{ui::Val::px(18), ui::Val::px(18), ui::Val::px(10), ui::Val::px(4)};
    const ecs::Entity more = child(world, list, n);
    text_node(world, more,
              std::to_string(r.results.total - kShownRows) + " more: type more of the name to narrow the search",
              tokens::ty::small(), Tok(16));
  }
}

void clear_list(ecs::World& world, ecs::Entity list) {
  const auto* kids = world.get<ecs::Children>(list);
  if (!kids) return;
  // The children are copied first, because despawning one can alter the component the pointer
  // leads to.
  const std::vector<ecs::Entity> old = kids->entities;
  for (const ecs::Entity e : old) world.despawn(e);
}

// Tells show_results whether a form needs replacing. Leaving an equal form in place avoids marking
// it as changed.
bool same_form(const spec::Form& a, const spec::Form& b) {
  return a.sections == b.sections && a.empty == b.empty && a.typography == b.typography && a.scope == b.scope;
}

}  // namespace

// Builds three nested nodes: the page, the scrolling area in it and the centred list in that. The
// results are spawned into the list, so clearing them leaves the scrolling area alone.
ecs::Entity spawn_page(ecs::World& world, ecs::Entity parent, const ui::Node& node) {
  const ecs::Entity page = child(world, parent, node);
  world.insert(page, SearchPage{});
  ui::Node scroll;
  scroll.flex_direction = ui::FlexDirection::Column;
  scroll.flex_grow = 1;
  // A zero minimum lets the area become shorter than its content; otherwise it would grow with the
  // results and have nothing to scroll.
  scroll.min_height = ui::Val::zero();
  scroll.overflow = ui::Overflow::scroll_y();
  scroll.padding.bottom = ui::Val::px(24);
  const ecs::Entity area = child(world, page, scroll);
  world.insert(area, tokens::Bg{Tok(3)});
  world.insert(area, tsr_design::popover::Scrollable{});
  world.insert(area, tsr_design::tab::TabScope{});
  world.insert(area, SearchScroll{});
  ui::Node list;
  list.flex_direction = ui::FlexDirection::Column;
  list.width = ui::Val::percent(100);
  list.max_width = ui::Val::px(640);
  list.align_self = ui::Align::Center;
  // The list keeps its full height inside the shorter area instead of being squeezed to fit.
  list.flex_shrink = 0;
  const ecs::Entity l = child(world, area, list);
  world.insert(l, SearchList{});
  return page;
}

ecs::Entity spawn_heading(ecs::World& world, ecs::Entity parent, std::string text, Place place) {
  ui::Node n;
  n.height = tsr_design::tokens::text_px(32);
  n.padding = ui::UiRect::horizontal(ui::Val::px(18));
  n.border = ui::UiRect::bottom_(ui::Val::px(1));
  n.align_items = ui::Align::Center;
  n.column_gap = ui::Val::px(6);
  n.flex_shrink = 0;
  const ecs::Entity heading = child(world, parent, n);
  world.insert(heading, tokens::Bg{Tok(2)});
  world.insert(heading, tokens::HoverBg{Tok(6)});
  world.insert(heading, tokens::BorderTok{Tok(11)});
  world.insert(heading, tsr_design::tooltip::Tooltip::new_("Show in Inspector"));
  world.insert(heading, tsr_design::tooltip::HoverCursor{});
  world.insert(heading, SearchHeading{});
  ui::Node label_node;
  label_node.flex_grow = 1;
  // With no minimum width and clipped overflow, a long trail gives way to the icon instead of
  // pushing it out of the heading.
  label_node.min_width = ui::Val::zero();
  label_node.overflow = ui::Overflow::clip();
  const ecs::Entity label = text_node(world, heading, text, tokens::ty::strong(), Tok(15), label_node);
  if (auto layout = world.get_mut<ui::TextLayout>(label)) (*layout)->linebreak = ui::LineBreak::NoWrap;
  // The last use of the text, so it can be moved; the label above was given a copy.
  world.insert(label, tsr_design::elide::Elide::new_(std::move(text)));
  if (const auto right = tsr_design::icons::Icon::from_name("right"))
    (void)tsr_design::tooltip::spawn_tinted_icon(world, heading, *right,
                                                 tsr_design::tooltip::IconTint{Tok(16), Tok(14), std::nullopt, heading},
                                                 12);
  world.observe(heading, [place = std::move(place)](ecs::Trigger<ui::Pointer<ui::Click>>& t, ecs::World& w) {
    // Stopped before the button is checked, so a click with another button does not travel on to
    // the ancestors either.
    t.propagate(false);
    if (t->event.button != ui::PointerButton::Primary) return;
    // The handler only posts the message; `reveal` does the work when it reads the queue.
    w.write_message(RevealSetting{place});
  });
  return heading;
}

void show_results(ecs::World& world, ecs::Local<ResultsMemory> memory) {
  const auto doc = tsr_document_session::document::active_document_entity(world);
  const state::Studio* studio = nullptr;
  bool studio_changed = false;
  if (doc)
    for (const auto& [e, s] : world.query<ecs::Entity, ecs::Ref<state::Studio>,
                                          ecs::With<tsr_document_session::document::ActiveDocumentSession>>())
      if (e == *doc) {
        studio_changed = s.is_changed();
        studio = &s.get();
      }
  // Noted ahead of the early returns, so a change that arrives while the page is absent or the
  // query empty still forces a new corpus at the next search.
  if (studio && inspector_changed(*studio, studio_changed, memory->inputs) != Changed::No) memory->stale = true;
  const auto lists = marked<SearchList>(world);
  if (lists.size() != 1) return;
  const ecs::Entity list = lists.front();
  const auto* search = world.get_resource<InspectorSearch>();
  const auto* stored = world.get_resource<SearchResults>();
  if (!search || !stored) return;
  const std::string query = trimmed(search->query);
  if (query.empty()) {
    // Results are reset and the list cleared once, on the run where the query becomes empty. Later
    // runs find the default value and write nothing.
    if (!(*stored == SearchResults{})) {
      world.resource_mut<SearchResults>()->get() = SearchResults{};
      clear_list(world, list);
    }
    return;
  }
  // A stored query was ranked (matches or not): nothing to do until the
  // inspector's inputs change.
  if (!memory->stale && query == stored->query) return;
  if (!studio) return;
  // The empty check covers the first search. After that the held corpus serves each new query
  // until the inputs change.
  if (memory->stale || memory->corpus.empty()) {
    memory->corpus = corpus(*studio);
    memory->stale = false;
  }
  Ranked r = ranked(memory->corpus, query);
  // A new query rebuilds the list even if the groups are equal, since the note for no matches
  // quotes it. With both unchanged, the existing entities stay and only forms that differ are
  // replaced.
  if (!(r.results.groups == stored->groups) || r.results.query != stored->query) {
    clear_list(world, list);
    spawn_results(world, list, r);
  } else {
    // Gathered before any insert, so the world is not altered while the query walks it.
    std::vector<std::pair<ecs::Entity, std::size_t>> forms;
    for (const auto& [e, f] : world.query<ecs::Entity, const SearchForm>()) forms.emplace_back(e, f.index);
    for (const auto& [e, index] : forms) {
      if (index >= r.sections.size()) continue;
      const auto* now = world.get<spec::Form>(e);
      if (!now || !same_form(*now, r.sections[index].form)) world.insert(e, r.sections[index].form);
    }
  }
  const std::size_t shown = r.results.shown.size();
  // Keeps the highlight on a shown row: with 3 rows, a highlight of 5 becomes 2, and with none it
  // becomes 0.
  if (search->highlighted >= shown)
    world.resource_mut<InspectorSearch>()->get().highlighted = shown == 0 ? 0 : shown - 1;
  // Moved only now, because the sections and groups of `r` are read up to this point.
  world.resource_mut<SearchResults>()->get() = std::move(r.results);
  if (auto wake = world.resource_mut<tsr_design::wake::Wake>()) wake->get().frames(6);
}

// First gives newly added rows their result index and colours, then sets which row is selected,
// and last scrolls to it. The indexes must come first, since the later steps find rows by them.
void mark_results(ecs::World& world, ecs::Local<MarkMemory> memory) {
  const auto* results = world.get_resource<SearchResults>();
  const auto* search = world.get_resource<InspectorSearch>();
  if (!results || !search) return;
  std::vector<std::pair<ecs::Entity, std::string>> added;
  using spec::FormAnchor;
  for (const auto& [e, anchor] : world.query<ecs::Entity, const FormAnchor, ecs::Added<FormAnchor>>())
    if (!world.has<SearchResult>(e)) added.emplace_back(e, anchor.key);
  for (const auto& [e, key] : added) {
    std::optional<std::size_t> group;
    // Climbs from the row to the nearest SearchForm. A row outside the results page finds none and
    // is left alone.
    for (std::optional<ecs::Entity> at = world.parent(e); at; at = world.parent(*at))
      if (const auto* form = world.get<SearchForm>(*at)) {
        group = form->index;
        break;
      }
    if (!group || *group >= results->groups.size()) continue;
    // The index runs over the whole page: after groups of 4 and 3 rows, position 1 in the third
    // group gives 4 + 3 + 1 = 8.
    std::size_t offset = 0;
    for (std::size_t g = 0; g < *group; ++g) offset += results->groups[g].second.size();
    const auto& anchors = results->groups[*group].second;
    const auto found = std::ranges::find(anchors, key);
    if (found == anchors.end()) continue;
    world.insert(e, SearchResult{offset + static_cast<std::size_t>(found - anchors.begin())});
    world.insert(e, tokens::Bg{Tok(63)});
    world.insert(e, tokens::HoverBg{Tok(6)});
    world.insert(e, tokens::SelectedBg{Tok(24)});
    world.insert(e, tokens::SelectedHoverBg{Tok(25)});
    world.insert(e, tokens::Selected{false});
  }
  const std::string query = trimmed(search->query);
  const std::size_t highlighted = search->highlighted;
  std::optional<ui::Rect> rect;
  std::vector<std::pair<ecs::Entity, bool>> states;
  for (const auto& [e, result] : world.query<ecs::Entity, const SearchResult>()) {
    const bool on = result.index == highlighted && !query.empty();
    states.emplace_back(e, on);
    if (!on) continue;
    const auto* node = world.get<ui::ComputedNode>(e);
    const auto* transform = world.get<ui::UiGlobalTransform>(e);
    if (node && transform) rect = tsr_design::scroll::bounds(*node, *transform);
  }
  for (const auto& [e, on] : states) {
    const auto* selected = world.get<tokens::Selected>(e);
    if (!selected || selected->value != on) world.insert(e, tokens::Selected{on});
  }
  // A row not laid out yet has no size. Returning before the key is recorded lets a later run try
  // again.
  if (!rect || !(rect->width() > 0) || !(rect->height() > 0)) return;
  const std::pair<std::string, std::size_t> key{query, highlighted};
  // Each pair of query and highlight is scrolled to once, so the user's own scrolling afterwards
  // is not pulled back.
  if (memory->scrolled == key) return;
  for (const ecs::Entity area : marked<SearchScroll>(world)) {
    const auto* node = world.get<ui::ComputedNode>(area);
    const auto* transform = world.get<ui::UiGlobalTransform>(area);
    if (!node || !transform) continue;
    const ui::Rect view = tsr_design::scroll::bounds(*node, *transform);
    const float change = tsr_design::scroll::reveal_offset(rect->min.y, rect->max.y, view.min.y, view.max.y);
    if (std::abs(change) >= 1.0F) {
      ui::ScrollPosition position = world.get<ui::ScrollPosition>(area) ? *world.get<ui::ScrollPosition>(area)
                                                                          : ui::ScrollPosition{};
      // The sum is scaled to the units of the scroll position and kept from going below zero: a
      // change of 40 at 200 with an inverse scale of 0.5 gives 120.
      position.offset.y = std::max(0.0F, (change + node->scroll_position.y) * node->inverse_scale_factor);
      world.insert(area, position);
      if (auto wake = world.resource_mut<tsr_design::wake::Wake>()) wake->get().frames(1);
    }
  }
  // Recorded even when the row was already in view and nothing moved.
  memory->scrolled = key;
}

}  // namespace tessarine::inspector::search
