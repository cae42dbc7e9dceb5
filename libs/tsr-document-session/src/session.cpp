/*
 * Carries out the session's state changes and answers queries about it. Property edits go to
 * keyframe routing first and reach the store as base values when routing does not take them; the
 * edit times they stamp decide which history Undo tries first. `selected` combines the selected
 * element, entered group, picked elements and layer rows, and keeps only ids on the current slide.
 * A preview is a separate store that `render_props` prefers to the document's. The id counter and
 * the display override are process-wide atomics, shared by all sessions.
 */
#include "tsr_document_session/session.hpp"
#include "tsr_document_session/keyframes/route.hpp"

#include <algorithm>
#include <atomic>

#include "debug_text.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_deck/mask.hpp"
#include "tsr_model/groups.hpp"

namespace tsr_document_session {

namespace {

// Starts at 1; `fresh` treats a counter at 0 as used up, so 0 is not handed out as an id.
std::atomic<std::uint64_t> next_id{1};
std::atomic<bool> ignoring_displays{false};

// The last id handed out is 2^64 - 2, so the counter itself never wraps.
constexpr std::uint64_t kLastId = std::numeric_limits<std::uint64_t>::max() - 1;

}  // namespace

// Compare-exchange rather than a plain add keeps a used-up counter from moving on. A failed
// exchange reloads `current`, and the limit is checked again before the next try. Relaxed order is
// enough because only the number's uniqueness matters, not the order of other memory.
std::expected<SessionId, std::string> SessionId::fresh() {
  std::uint64_t current = next_id.load(std::memory_order_relaxed);
  for (;;) {
    if (current > kLastId || current == 0) return std::unexpected(std::string(kSessionIdsExhausted));
    if (next_id.compare_exchange_weak(current, current + 1, std::memory_order_relaxed)) return SessionId{current};
  }
}

std::string SessionId::debug() const { return "SessionId(" + std::to_string(value) + ")"; }

void detail::set_next_session_id(std::uint64_t next) { next_id.store(next); }

void ignore_displays() { ignoring_displays.store(true); }
bool displays_ignored() { return ignoring_displays.load(); }

namespace {

// Targets carry an id only when they name a slide or an element.
bool same_target(const tsr_model::props::Target& a, const tsr_model::props::Target& b) {
  using tsr_model::props::Target;
  if (a.kind != b.kind) return false;
  if (a.kind == Target::Slide || a.kind == Target::Element) return a.id == b.id;
  return a == b;
}

}  // namespace

// The new store is built before the old preview is touched, so a choice that cannot be previewed
// returns early and leaves the earlier preview and its version in place.
void SessionState::set_preview(std::string_view key, const tsr_model::props::Target& target,
                               std::string_view value) {
  using tsr_model::props::Target;
  // The revision is part of the match because a preview is a snapshot: after an edit to the
  // document the same choice has to be built again.
  if (fx_preview && fx_preview->key == key && fx_preview->value == value && same_target(fx_preview->target, target) &&
      fx_preview->revision == props.revision())
    return;
  std::optional<tsr_model::props::Props> store;
  if (value == "make-3d") {
    if (target.kind != Target::Element) return;
    const tsr_model::deck::Element* element = nullptr;
    for (const auto& slide : deck.slides)
      for (const auto& e : slide.elements)
        if (e.id == target.id && element == nullptr) element = &e;
    if (element == nullptr) return;
    // An element without media is never a video.
    const auto media = element->media ? element->media->first : tsr_blocks::MediaKind::Webcam;
    if (!tsr_deck::make_3d::supports(element->kind, media)) return;
    // The switch goes onto a scratch store, so the document's own properties keep their values.
    store = props.scratch();
    store->set(target, "make-3d.enabled", tsr_model::props::PropValue::boolean(true));
  } else {
    // Effect choices need a target that can be an owner; others get no preview.
    const auto owner = target.as_owner();
    if (!owner) return;
    store = tsr_deck::effects::preview(props, *owner, value);
  }
  // Records the revision of the document's store, not the preview's, because the check at the top
  // compares against it.
  fx_preview = FxPreview{std::move(*store), target, std::string(key), std::string(value), props.revision()};
  ++preview_version;
}

void SessionState::clear_preview() {
  // With nothing to drop, `preview_version` stays put.
  if (!fx_preview) return;
  fx_preview.reset();
  ++preview_version;
}

void SessionState::restore_project_props(tsr_model::props::Props snapshot, std::uint64_t revision,
                                         std::optional<Instant> time) {
  props.restore_snapshot(std::move(snapshot));
  // Has to follow the restore, which settles the revision the marker takes. If copy and marker
  // both stood at 12 and the store is now at 19, the marker moves to 19; a marker at another
  // revision is left alone.
  if (saved && saved->props_revision == revision) saved->props_revision = props.revision();
  props_edited_at = time;
  // The last edit of any kind is the newer of the text's and the restored one.
  edited_at = !text_edited_at ? time : !time ? text_edited_at : std::max(*text_edited_at, *time);
}

std::expected<SessionState, std::string> SessionState::create(tsr_model::props::Props props) {
  auto id = SessionId::fresh();
  if (!id) return std::unexpected(id.error());
  return SessionState(std::move(props), *id);
}

std::string SessionState::name() const {
  // A path that ends in a separator has no file name and gives "Untitled" too.
  if (path && path->has_filename()) return path->filename().string();
  return "Untitled";
}

std::string SessionState::title() const {
  // The stem drops the extension: for "talk.txt" this gives "talk", where `name` gives "talk.txt".
  if (path && !path->stem().empty()) return path->stem().string();
  if (!deck.slides.empty()) {
    std::string first = deck.slides.front().title();
    if (!first.empty() && first != "Empty slide") return first;
  }
  return "Untitled";
}

void SessionState::set_status(std::string message, bool is_error) {
  status = std::move(message);
  status_error = is_error;
  status_at = std::chrono::steady_clock::now();
}

// The bounds check covers both an empty deck and a `current` left beyond the last slide. The
// pointer leads into `deck`, so it must not be kept across a change of the deck.
const tsr_model::deck::Slide* SessionState::current_slide() const {
  return current < deck.slides.size() ? &deck.slides[current] : nullptr;
}

std::vector<std::uint64_t> SessionState::slide_elements() const {
  std::vector<std::uint64_t> ids;
  if (const auto* slide = current_slide()) {
    for (const auto& e : slide->elements) ids.push_back(e.id);
  }
  return ids;
}

const tsr_model::deck::Element* SessionState::slide_element(std::uint64_t id) const {
  const auto* slide = current_slide();
  if (!slide) return nullptr;
  for (const auto& e : slide->elements) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

// Null when the selected element is on another slide, even though `element` stays set.
const tsr_model::deck::Element* SessionState::current_element() const {
  return element ? slide_element(*element) : nullptr;
}

namespace {

bool contains(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

using debug_text::show;

}  // namespace

std::string_view id(Pane pane) { return pane == Pane::Slide ? "slide" : "element"; }

std::optional<Pane> pane_from_id(std::string_view text) {
  if (text == "slide") return Pane::Slide;
  if (text == "element") return Pane::Element;
  return std::nullopt;
}

std::string_view id(SubTab tab) {
  switch (tab) {
    case SubTab::Arrange: return "arrange";
    case SubTab::Animate: return "animate";
    // Leaves the switch for the shared return, which also serves a value outside the enum.
    case SubTab::Style: break;
  }
  return "style";
}

SubTab subtab_from_id(std::string_view text) {
  if (text == "arrange") return SubTab::Arrange;
  if (text == "animate") return SubTab::Animate;
  return SubTab::Style;
}

std::string Selection::debug() const {
  return "Selection { slide: " + show(slide) + ", element: " + show(element) + ", group: " + show(group) + " }";
}

// `entered_group` is checked against the element's ancestors on each call, so a stale value is
// harmless here and need not be cleared when the selection moves.
std::optional<std::uint64_t> SessionState::active_group() const {
  if (!element || !entered_group) return std::nullopt;
  if (!contains(tsr_model::groups::ancestors(props, *element), *entered_group)) return std::nullopt;
  return entered_group;
}

std::optional<std::uint64_t> SessionState::current_group() const {
  // An entered outer group stays current even if the element sits in a group nested inside it.
  if (auto active = active_group()) return active;
  if (element && slide_element(*element)) return tsr_model::groups::group_of(props, *element);
  return std::nullopt;
}

// The first case that applies wins. Each walks the current slide's own ids and tests them against
// the selection, so ids from elsewhere drop out and an element picked twice is not listed twice.
std::vector<std::uint64_t> SessionState::selected() const {
  std::vector<std::uint64_t> ids;
  const auto* slide = current_slide();
  if (!slide) return ids;
  // Tests the id and then its ancestors, so a selected group also brings in members of groups
  // nested in it.
  const auto in_or_below = [&](std::uint64_t id, auto&& pick) {
    if (pick(id)) return true;
    for (std::uint64_t a : tsr_model::groups::ancestors(props, id))
      if (pick(a)) return true;
    return false;
  };
  if (const auto active = active_group()) {
    for (std::uint64_t id : slide->group_member_ids(props))
      if (in_or_below(id, [&](std::uint64_t x) { return x == *active; })) ids.push_back(id);
    return ids;
  }
  // A single row, or several rows without a group among them, falls through to the selected and
  // picked elements.
  if (layer_selection.size() > 1 &&
      std::any_of(layer_selection.begin(), layer_selection.end(), tsr_model::groups::is_group)) {
    for (std::uint64_t id : slide->group_member_ids(props))
      if (in_or_below(id, [&](std::uint64_t x) { return contains(layer_selection, x); })) ids.push_back(id);
    return ids;
  }
  for (const auto& e : slide->elements) {
    // An empty `element` equals no id, so then only the picked ones count.
    if (e.id == element || contains(picked, e.id)) ids.push_back(e.id);
  }
  return ids;
}

// Keeps groups as single nodes where `selected` would spread them into members.
std::vector<std::uint64_t> SessionState::selected_nodes() const {
  if (const auto active = active_group()) return {*active};
  if (layer_selection.size() > 1) {
    const auto members = layer_members();
    const tsr_model::groups::Tree tree(props, members);
    // The rows are returned as they stand only if normalizing keeps their number. If three rows
    // come back as two, the result is `selected()` instead.
    if (tree.normalize(props, layer_selection).size() == layer_selection.size()) return layer_selection;
  }
  return selected();
}

std::optional<std::uint64_t> SessionState::stage_hit_member(std::uint64_t id) const {
  if (tsr_model::groups::is_group(id)) {
    for (std::uint64_t member : layer_members())
      if (contains(tsr_model::groups::ancestors(props, member), id)) return member;
    return std::nullopt;
  }
  if (slide_element(id)) return id;
  return std::nullopt;
}

Selection SessionState::selection() const {
  Selection s;
  if (const auto* slide = current_slide()) s.slide = slide->key;
  if (element && slide_element(*element)) s.element = element;
  s.group = current_group();
  return s;
}

std::optional<tsr_model::props::Owner> SessionState::fx_owner(std::string_view code) const {
  using tsr_model::props::Owner;
  if (code == "el") {
    if (element && slide_element(*element)) return Owner::element(*element);
    return std::nullopt;
  }
  if (code == "gr") {
    // A group owns its effects through an element owner that carries the group's id.
    if (const auto g = current_group()) return Owner::element(*g);
    return std::nullopt;
  }
  if (code == "sl") {
    if (const auto* slide = current_slide()) return Owner::slide(slide->key);
    return std::nullopt;
  }
  if (code == "dk") return Owner::deck();
  return std::nullopt;
}

std::optional<tsr_model::props::PropValue> SessionState::element_style_value(std::uint64_t id,
                                                                             std::string_view key) const {
  return tsr_deck::element_style_value(props, current_slide(), id, key);
}

std::optional<std::string> SessionState::fill_kind(std::uint64_t id) const {
  if (auto kind = element_style_value(id, "fill.kind")) return kind->display();
  // The text check must come first, since the line below dereferences `as_str`.
  if (auto image = element_style_value(id, "fill.image"); image && image->is_text()) {
    const std::string_view text = *image->as_str();
    if (!text.empty() && text != "none") return std::string("image");
  }
  return std::nullopt;
}

std::string SessionState::mask_id(std::uint64_t id) const {
  if (auto mask = element_style_value(id, "mask")) {
    std::string text = mask->display();
    // Blanks alone count as no mask; other text is returned untrimmed.
    if (text.find_first_not_of(" \t\n\r\f\v") != std::string::npos) return text;
  }
  return "none";
}

std::optional<tsr_model::framing::Mask> SessionState::mask(std::uint64_t id) const {
  const auto* slide = current_slide();
  return slide != nullptr ? tsr_deck::mask::resolved(props, *slide, id) : std::nullopt;
}

std::optional<tsr_model::framing::Mask> SessionState::shown_mask(std::uint64_t id) const {
  const auto* slide = current_slide();
  return slide != nullptr ? tsr_deck::mask::resolved(render_props(), *slide, id) : std::nullopt;
}

std::string_view SessionState::inspector_tab_id(bool slide_pane) const {
  if (slide_pane) {
    switch (slide_tab) {
      case 0: return "style";
      case 2: return "animate";
      // Serves 1 and also a value out of range.
      default: return "layout";
    }
  }
  // Selecting an element that merely belongs to a group is not enough; the group has to be
  // entered.
  if (active_group()) {
    switch (subtab) {
      case SubTab::Arrange: return "group-arrange";
      case SubTab::Animate: return "group-animate";
      case SubTab::Style: return "group";
    }
  }
  return tsr_document_session::id(subtab);
}

// True only when the first slide's block range is empty and the caret is at its start: block 0
// with a range of 0 to 0 passes, with 0 to 3 it does not. A set flag or a deck without slides
// gives false.
bool SessionState::before_first_break(std::size_t block, bool flag) const {
  if (flag || deck.slides.empty()) return false;
  const auto& first = deck.slides.front().blocks;
  return block == first.start && first.start == first.end;
}

tsr_model::deck::Located SessionState::locate_caret(std::size_t block, bool flag) const {
  // Answered here as the first slide with no element, because the deck's lookup gets only the
  // block and cannot take the flag into account.
  if (before_first_break(block, flag)) return {0, std::nullopt};
  return deck.locate(block);
}

// Routing only reads `value`, so it is still whole when the base write moves it. An edit that is
// waiting for an answer returns false, as nothing has been written yet.
bool SessionState::set_prop(const tsr_model::props::Target& target, std::string_view key,
                            std::optional<tsr_model::props::PropValue> value) {
  switch (keyframes::route::route(*this, target, key, value)) {
    case keyframes::route::kNotTaken: return set_prop_base(target, key, std::move(value));
    case keyframes::route::kKeyed: return true;
    default: return false;
  }
}

bool SessionState::set_props(std::vector<PropEdit> edits) {
  switch (keyframes::route::route_many(*this, edits)) {
    case keyframes::route::kNotTaken: break;
    case keyframes::route::kAsked: return false;
    default: return true;  // a failed batch still writes its other edits
  }
  // Routing has turned the whole batch down, so the values go straight to the store. One that
  // changes nothing does not stop the rest, and a single change makes the result true.
  bool any = false;
  for (auto& edit : edits) {
    if (props.set(edit.target, edit.key, std::move(edit.value))) {
      props_edited();
      any = true;
    }
  }
  return any;
}

// Skips routing, which lets `route_many` call it for edits it does not key. A write that changes
// nothing leaves the edit time alone and so cannot alter which history Undo takes first.
bool SessionState::set_prop_base(const tsr_model::props::Target& target, std::string_view key,
                                 std::optional<tsr_model::props::PropValue> value) {
  const bool changed = props.set(target, key, std::move(value));
  if (changed) props_edited();
  return changed;
}

std::vector<std::uint64_t> SessionState::layer_members() const {
  const auto* slide = current_slide();
  if (!slide) return {};
  return slide->group_member_ids(props);
}

bool SessionState::presenter_on(std::size_t display_count) const {
  switch (presenter) {
    case Presenter::On: return true;
    case Presenter::Off: return false;
    case Presenter::Auto: return display_count > 1 && !displays_ignored();
  }
  // Reached only by a value outside the enum.
  return false;
}

bool SessionState::text_history_first() const {
  if (!props_edited_at) return true;
  if (!text_edited_at) return false;
  // The comparison is strict, so equal times put the property store first.
  return *props_edited_at < *text_edited_at;
}

}  // namespace tsr_document_session
