/*
 * Implements the arranging operations of an editor on top of a property store: aligning and
 * spacing rectangles, stacking order, guides, locking, visibility, free placement and copying
 * styles. The geometry functions only compute offsets and leave applying them to the caller.
 * Stacking is a chain: stack_order reads the current order, restack permutes it, and write_order
 * turns the result into z values through z_values. Settings are written so that a default is an
 * absent property, and changes of several properties are made inside one group.
 */
#include "tsr_model/arrange.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "tsr_model/groups.hpp"

namespace tsr_model::arrange {

using props::Collection;
using props::Owner;
using props::Target;

namespace {

struct Named {
  std::string_view id, title;
};
// The three tables are indexed by enum value, both when looking up a name and when casting an
// index back, so their rows must stay in the order of the enumerators.
constexpr Named kAligns[] = {{"left", "Left"}, {"center", "Center"}, {"right", "Right"},
                             {"top", "Top"},   {"middle", "Middle"}, {"bottom", "Bottom"}};
constexpr Named kAxes[] = {{"horizontal", "Horizontal"}, {"vertical", "Vertical"}};
constexpr Named kMoves[] = {{"forward", "Bring Forward"},
                            {"backward", "Send Backward"},
                            {"front", "Bring to Front"},
                            {"back", "Send to Back"}};

// Exact, case-sensitive lookup; an unknown id gives nullopt.
template <typename E, std::size_t N>
std::optional<E> from(const Named (&table)[N], std::string_view id) {
  for (std::size_t i = 0; i < N; ++i) {
    if (table[i].id == id) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Half away from zero, saturating at the ends of the range; NaN reads 0.
std::int64_t round_to_i64(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  // The constant is 2^63, one more than the largest int64. Casting a double outside the range is
  // undefined, so both ends are handled before the cast.
  if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// IEEE total order: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN, so a
// NaN centre still sorts deterministically.
std::int32_t total_key(float value) {
  auto bits = std::bit_cast<std::int32_t>(value);
  // For a negative float the shifts build the mask 0x7fffffff, which flips all bits but the sign
  // and so reverses the order of negative values. Positive values get a mask of 0.
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}
bool less_total(float a, float b) { return total_key(a) < total_key(b); }

std::optional<float> parse_f32(std::string_view text) {
  // from_chars doesn't accept a leading plus, so it is stripped here. The check after it stops
  // "+-1" and "++1" from passing as a result.
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && (text[0] == '+' || text[0] == '-'))) return std::nullopt;
  float value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "12px" is rejected and not read as 12.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view guides_key(Axis axis) {
  return axis == Axis::Horizontal ? "guides.horizontal" : "guides.vertical";
}

bool text_is(const props::Props& store, std::uint64_t id, std::string_view key,
             std::string_view expected) {
  auto value = store.get(Target::element(id), key);
  return value && value->as_str() == expected;
}

}  // namespace

std::string_view id(Align align) { return kAligns[static_cast<int>(align)].id; }
std::string_view title(Align align) { return kAligns[static_cast<int>(align)].title; }
std::string_view id(Axis axis) { return kAxes[static_cast<int>(axis)].id; }
std::string_view title(Axis axis) { return kAxes[static_cast<int>(axis)].title; }
std::string_view id(ZMove move) { return kMoves[static_cast<int>(move)].id; }
std::string_view title(ZMove move) { return kMoves[static_cast<int>(move)].title; }
std::optional<Align> align_from_id(std::string_view text) { return from<Align>(kAligns, text); }
std::optional<Axis> axis_from_id(std::string_view text) { return from<Axis>(kAxes, text); }
std::optional<ZMove> zmove_from_id(std::string_view text) { return from<ZMove>(kMoves, text); }

// Gives one offset per rectangle, in input order, that lines it up with the target t. Rectangles
// hold left, top, right, bottom. To centre 10..30 in 0..100, dx = (100 - 10 - 30) / 2 = 30, which
// moves it to 40..60. Only one axis changes; the other offset stays 0.
std::vector<Offset> align(std::span<const Rect> rects, Align align, const Rect& t) {
  std::vector<Offset> offsets;
  offsets.reserve(rects.size());
  for (const Rect& r : rects) {
    float dx = 0, dy = 0;
    switch (align) {
      case Align::Left:
        dx = t[0] - r[0];
        break;
      case Align::Center:
        dx = ((t[0] + t[2]) - r[0] - r[2]) * 0.5f;
        break;
      case Align::Right:
        dx = t[2] - r[2];
        break;
      case Align::Top:
        dy = t[1] - r[1];
        break;
      case Align::Middle:
        dy = ((t[1] + t[3]) - r[1] - r[3]) * 0.5f;
        break;
      case Align::Bottom:
        dy = t[3] - r[3];
        break;
    }
    offsets.emplace_back(dx, dy);
  }
  return offsets;
}

// Smallest rectangle around all of them, or nullopt for an empty list, which has no bounds.
std::optional<Rect> union_(std::span<const Rect> rects) {
  if (rects.empty()) return std::nullopt;
  Rect u = rects.front();
  for (const Rect& r : rects.subspan(1)) {
    // fmin/fmax are IEEE minNum/maxNum: a NaN loses to a number.
    u[0] = std::fmin(u[0], r[0]);
    u[1] = std::fmin(u[1], r[1]);
    u[2] = std::fmax(u[2], r[2]);
    u[3] = std::fmax(u[3], r[3]);
  }
  return u;
}

// Makes the gaps between neighbours equal while the outer two stay put, so it takes at least three
// rectangles to move anything. For 0..10, 20..30 and 90..100 the gap is (100 - 0 - 30) / 2 = 35,
// so the middle one moves by 25 to start at 45. If the sizes add up to more than the span, the gap
// is negative and the overlap is spread evenly.
std::vector<Offset> distribute(std::span<const Rect> rects, Axis axis) {
  const std::size_t n = rects.size();
  std::vector<Offset> offsets(n, {0.0f, 0.0f});
  if (n <= 2) return offsets;
  const std::size_t lo = axis == Axis::Horizontal ? 0 : 1, hi = lo + 2;
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    // The sum of both edges is twice the centre, which sorts the same way. Equal centres keep
    // their input order.
    return less_total(rects[a][lo] + rects[a][hi], rects[b][lo] + rects[b][hi]);
  });
  float total = 0;
  for (const Rect& r : rects) total += r[hi] - r[lo];
  const Rect& first = rects[order.front()];
  const Rect& last = rects[order.back()];
  const float gap = (last[hi] - first[lo] - total) / static_cast<float>(n - 1);
  float position = first[lo];
  for (std::size_t g : order) {
    const float delta = position - rects[g][lo];
    if (axis == Axis::Horizontal) {
      // Offsets are stored under the original index, not the sorted one, so they match the
      // caller's rectangles.
      offsets[g].first = delta;
    } else {
      offsets[g].second = delta;
    }
    position += gap + (rects[g][hi] - rects[g][lo]);
  }
  return offsets;
}

std::int64_t z_of(const props::Props& store, std::uint64_t id) {
  auto value = store.get(Target::element(id), "z");
  // Booleans are turned away before the numeric conversion, so true can't count as a level.
  // Missing, non-numeric and non-finite values also read as 0.
  if (!value || value->is_bool()) return 0;
  auto number = value->as_f64();
  if (!number || !std::isfinite(*number)) return 0;
  return round_to_i64(*number);
}

float depth_of(const props::Props& store, const Target& target) {
  auto value = store.get(target, "depth");
  if (!value || value->is_bool()) return 0;
  auto number = value->as_f64();
  if (!number || !std::isfinite(*number)) return 0;
  const float narrow = static_cast<float>(*number);
  // A finite double such as 1e300 can overflow to infinity as a float, hence the second check.
  return std::isfinite(narrow) ? narrow : 0.0f;
}

// Orders ids from back to front by z. The sort is stable, so elements with equal z keep the order
// they were passed in; z_values depends on this.
std::vector<std::uint64_t> stack_order(const props::Props& store,
                                       std::span<const std::uint64_t> ids) {
  std::vector<std::pair<std::int64_t, std::uint64_t>> keyed;
  keyed.reserve(ids.size());
  for (auto id : ids) keyed.emplace_back(z_of(store, id), id);
  std::ranges::stable_sort(keyed, {}, &std::pair<std::int64_t, std::uint64_t>::first);
  std::vector<std::uint64_t> order;
  order.reserve(ids.size());
  for (const auto& [z, id] : keyed) order.push_back(id);
  return order;
}

// Takes an order from back to front and returns it with the selected ids moved. Ids in the
// selection that aren't in the order have no effect, and selected elements keep their order among
// themselves in all four moves.
std::vector<std::uint64_t> restack(std::span<const std::uint64_t> order,
                                   std::span<const std::uint64_t> selected, ZMove move) {
  const std::unordered_set<std::uint64_t> chosen(selected.begin(), selected.end());
  std::vector<std::uint64_t> out(order.begin(), order.end());
  const std::size_t n = out.size();
  auto is = [&](std::uint64_t id) { return chosen.contains(id); };
  switch (move) {
    case ZMove::Front:
    case ZMove::Back: {
      std::vector<std::uint64_t> picked, rest;
      for (auto id : order) (is(id) ? picked : rest).push_back(id);
      out = move == ZMove::Front ? rest : picked;
      const auto& tail = move == ZMove::Front ? picked : rest;
      out.insert(out.end(), tail.begin(), tail.end());
      break;
    }
    case ZMove::Forward:
      // Walks from the front down so that a selected element moves at most one place. With 1 2 3 4
      // and 1, 2 selected, 2 passes 3, then 1 passes 3, giving 3 1 2 4. Going the other way would
      // carry a single element all the way to the front. An element already in front stays, and
      // selected ones directly behind it are blocked.
      for (std::size_t i = n >= 2 ? n - 1 : 0; i-- > 0;) {
        if (is(out[i]) && !is(out[i + 1])) std::swap(out[i], out[i + 1]);
      }
      break;
    case ZMove::Backward:
      // The mirror image, walking from the back up for the same reason.
      for (std::size_t i = 1; i < n; ++i) {
        if (is(out[i]) && !is(out[i - 1])) std::swap(out[i], out[i - 1]);
      }
      break;
  }
  return out;
}

// Finds z values that make a stable sort of the document order come out as new_order, using as few
// levels as it can. The level rises only where an element comes earlier in the document than the
// one before it. For document 1 2 3 4 and new order 4 1 2 3 the levels are 0 1 1 1; after the
// shift, 4 gets -1 and the others 0.
std::vector<std::pair<std::uint64_t, std::int64_t>> z_values(
    std::span<const std::uint64_t> document_order, std::span<const std::uint64_t> new_order) {
  std::vector<std::pair<std::uint64_t, std::int64_t>> values;
  values.reserve(new_order.size());
  if (document_order.empty()) {
    for (auto id : new_order) values.emplace_back(id, 0);
    return values;
  }
  std::unordered_map<std::uint64_t, std::size_t> position;
  for (std::size_t i = 0; i < document_order.size(); ++i)
    position.try_emplace(document_order[i], i);
  auto at = [&](std::uint64_t id) {
    auto it = position.find(id);
    // Ids not in the document order count as coming after all of it.
    return it == position.end() ? document_order.size() : it->second;
  };
  std::int64_t level = 0;
  std::map<std::int64_t, std::size_t> counts;
  for (std::size_t i = 0; i < new_order.size(); ++i) {
    if (i > 0 && at(new_order[i]) < at(new_order[i - 1])) ++level;
    values.emplace_back(new_order[i], level);
    ++counts[level];
  }
  std::int64_t base = 0;
  std::size_t best = 0;
  for (const auto& [l, count] : counts) {
    // The most common level becomes 0, so the fewest elements need a z of their own. The strict
    // comparison over ascending levels lets the lowest one win a tie.
    if (count > best) {
      best = count;
      base = l;
    }
  }
  for (auto& [id, value] : values) value -= base;
  return values;
}

bool write_order(props::Props& store, std::span<const std::uint64_t> document_order,
                 std::span<const std::uint64_t> new_order) {
  const std::uint64_t before = store.revision();
  const auto values = z_values(document_order, new_order);
  store.grouped([&](props::Props& s) {
    for (const auto& [id, value] : values) {
      std::optional<PropValue> z;
      // Level 0 is written as an absent property, which z_of reads back as 0.
      if (value != 0) z = PropValue::number(static_cast<double>(value));
      s.set(Target::element(id), "z", std::move(z));
    }
  });
  // Compares revisions to report whether the store changed, rather than collecting the result of
  // each set.
  return store.revision() != before;
}

// Reads the positions from comma-separated text. Pieces that don't parse are skipped without
// failing the rest, so "10, x,20" gives 10 and 20.
std::vector<float> guides(const props::Props& store, Axis axis) {
  std::vector<float> out;
  auto value = store.get(Target::deck(), guides_key(axis));
  if (!value) return out;
  const std::string text = value->display();
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    if (auto parsed = parse_f32(props::trim_unicode_space(rest.substr(0, comma))))
      out.push_back(*parsed);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

// Stores the positions as whole numbers, sorted and without duplicates: 10.4, 10 and 3 become
// "3,10". An empty list clears the property.
bool set_guides(props::Props& store, Axis axis, std::span<const float> positions) {
  std::vector<std::int64_t> rounded;
  rounded.reserve(positions.size());
  for (float p : positions) rounded.push_back(round_to_i64(p));
  std::ranges::sort(rounded);
  // std::unique drops only neighbouring duplicates, so the sort has to come first, and rounding
  // before both lets positions that round alike merge.
  rounded.erase(std::unique(rounded.begin(), rounded.end()), rounded.end());
  std::optional<PropValue> value;
  if (!rounded.empty()) {
    std::string text;
    for (auto r : rounded) {
      if (!text.empty()) text += ',';
      text += std::to_string(r);
    }
    value = PropValue::text(std::move(text));
  }
  return store.set(Target::deck(), guides_key(axis), std::move(value));
}

// An element counts as locked when it or any group around it is locked, so unlocking the element
// alone may not be enough.
bool is_locked(const props::Props& store, std::uint64_t id) {
  auto locked = [&](std::uint64_t node) {
    auto value = store.get(Target::element(node), "locked");
    return value && value->as_bool() == true;
  };
  if (locked(id)) return true;
  return std::ranges::any_of(groups::ancestors(store, id), locked);
}

std::string visibility(const props::Props& store, std::uint64_t id) {
  std::vector<std::uint64_t> chain = {id};
  const auto enclosing = groups::ancestors(store, id);
  chain.insert(chain.end(), enclosing.begin(), enclosing.end());
  bool hidden = false;
  for (auto node : chain) {
    // "removed" anywhere in the chain outranks "hidden", so it returns at once, while "hidden" has
    // to wait until all ancestors have been checked.
    if (text_is(store, node, "visibility", "removed")) return "removed";
    hidden = hidden || text_is(store, node, "visibility", "hidden");
  }
  return hidden ? "hidden" : "visible";
}

bool is_visible(const props::Props& store, std::uint64_t id) {
  return visibility(store, id) == "visible";
}

// A textual placement decides alone. Only without one does the older form, a visibility of "free",
// count.
bool is_free(const props::Props& store, std::uint64_t id) {
  const Target target = Target::element(id);
  if (auto placement = store.get(target, "placement"); placement && placement->is_text()) {
    return placement->as_str() == "free";
  }
  return text_is(store, id, "visibility", "free");
}

bool set_free(props::Props& store, std::uint64_t id, bool free) {
  // Both states are read before the group starts, because the writes inside it change what they
  // depend on.
  const bool legacy = text_is(store, id, "visibility", "free");
  const bool changed = free != is_free(store, id);
  // An element in the older form is rewritten even when its state stays the same, which moves the
  // setting over to placement.
  if (!changed && !legacy) return false;
  const Target target = Target::element(id);
  return store
      .grouped([&](props::Props& s) {
        bool wrote = s.set(target, "placement",
                           free ? std::optional(PropValue::text("free")) : std::nullopt);
        // Here and below, set stands before the || so that it runs even when an earlier write has
        // already changed something.
        if (legacy) wrote = s.set(target, "visibility", std::nullopt) || wrote;
        if (changed) {
          // Starting over from the layout position, or the layout itself.
          wrote = s.set(target, "x", std::nullopt) || wrote;
          wrote = s.set(target, "y", std::nullopt) || wrote;
        }
        return wrote;
      })
      .first;
}

// Moves every element with a visibility of "free" to the placement property and reports whether
// there was one. An existing placement wins over the old value, which is cleared either way. The
// writes use set_untracked, unlike the edits elsewhere here.
bool migrate_placement(props::Props& store) {
  bool found = false;
  for (const Target& target : store.targets()) {
    if (target.kind != Target::Element) continue;
    auto visibility = store.get(target, "visibility");
    if (!visibility || visibility->as_str() != "free") continue;
    found = true;
    if (!store.get(target, "placement"))
      store.set_untracked(target, "placement", PropValue::text("free"));
    store.set_untracked(target, "visibility", std::nullopt);
  }
  return found;
}

// Decides which properties travel with a copied style and which are wiped before a paste; both
// sides must use this one test, or old values would linger. Properties such as x, y, z, placement
// and locked don't match and stay with their element.
bool is_style_key(std::string_view key) {
  static constexpr std::string_view kKeys[] = {"font",
                                               "bold",
                                               "italic",
                                               "underline",
                                               "strikethrough",
                                               "color",
                                               "highlight",
                                               "highlight-padding",
                                               "highlight-radius",
                                               "highlight-skew",
                                               "spacing",
                                               "line-height",
                                               "case",
                                               "slant",
                                               "slant-anchor",
                                               "size",
                                               "opacity",
                                               "blend",
                                               "rounded",
                                               "style",
                                               "blur",
                                               "skew"};
  static constexpr std::string_view kFamilies[] = {
      "fill", "shadow", "inner-shadow", "blur", "animate-in", "animate-out", "emphasis", "mask"};
  if (key == "@effects" || key == "@emphasis") return true;
  if (std::ranges::find(kKeys, key) != std::end(kKeys)) return true;
  if (key.starts_with("make-3d.") || key == "prototype.make-3d") return true;
  // Takes the part before the first dot, so "shadow" and any "shadow." key belong to the same
  // family. A key without a dot is compared whole.
  const std::string_view family = key.substr(0, key.find('.'));
  return std::ranges::find(kFamilies, family) != std::end(kFamilies);
}

// Collects the element's own style properties plus its effect and emphasis items. Items without
// properties are left out, and the others keep their ids, which paste_style uses again on each
// target.
Style copy_style(const props::Props& store, std::uint64_t id) {
  Style style;
  if (const auto* entries = store.entries(Target::element(id))) {
    for (const auto& [key, value] : *entries) {
      if (is_style_key(key)) style.props.emplace_back(key, value);
    }
  }
  const Owner owner = Owner::element(id);
  for (Collection collection : {Collection::Effects, Collection::Emphasis}) {
    for (auto item : store.items(owner, collection)) {
      const auto* entries = store.entries(Target::item_of(owner, collection, item));
      if (!entries || entries->empty()) continue;
      StyleItem copied{{}, item, collection};
      for (const auto& [key, value] : *entries) copied.props.emplace_back(key, value);
      style.items.push_back(std::move(copied));
    }
  }
  return style;
}

// Replaces the style of each target instead of merging: existing items and style properties go
// first, then the copied ones are written. Pasting an empty style therefore clears it. All targets
// share one group.
void paste_style(props::Props& store, const Style& style, std::span<const std::uint64_t> ids) {
  store.grouped([&](props::Props& s) {
    for (auto id : ids) {
      const Owner owner = Owner::element(id);
      const Target target = Target::element(id);
      for (Collection collection : {Collection::Effects, Collection::Emphasis}) {
        for (auto item : s.items(owner, collection)) s.remove_item(owner, collection, item);
      }
      // Keys are collected before any is cleared, since clearing them during the loop would change
      // the entries being walked.
      std::vector<std::string> old;
      if (const auto* entries = s.entries(target)) {
        for (const auto& [key, value] : *entries) {
          if (is_style_key(key)) old.push_back(key);
        }
      }
      for (const auto& key : old) s.set(target, key, std::nullopt);
      for (const auto& [key, value] : style.props) s.set(target, key, value);
      for (const auto& item : style.items) {
        const Target item_target = Target::item_of(owner, item.collection, item.id);
        for (const auto& [key, value] : item.props) s.set(item_target, key, value);
      }
    }
  });
}

}  // namespace tsr_model::arrange
