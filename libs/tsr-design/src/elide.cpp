/*
 * Shortens text to the width it is given by searching, one layout at a time, for the longest
 * prefix that fits. `fit` hands the sizes of the last layout to `probe`, which narrows the range
 * between `low` and `high` and picks the next count of characters; `render` turns that count into
 * text with an ellipsis. The result of a try is known only after the next layout, so `fit` keeps
 * frames coming while it probes.
 */
#include "tsr_design/elide.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tsr_design/wake.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace tsr_design::elide {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; counting all other bytes counts scalar values.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The byte length of the first n scalar values.
std::size_t prefix_bytes(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (i < s.size() && n > 0) {
    ++i;
    while (i < s.size() && continuation(static_cast<unsigned char>(s[i]))) ++i;
    --n;
  }
  return i;
}

void reset(Elide& e, std::string text) {
  e.text = std::move(text);
  e.shown = e.total();
  e.low = 0;
  // One past the total, so the full text is still a candidate.
  e.high = e.shown + 1;
  e.width = 0;
  e.fresh = true;
}

}  // namespace

std::size_t Elide::total() const {
  std::size_t n = 0;
  for (const char c : text) n += continuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return n;
}

Elide Elide::new_(std::string text) {
  Elide e;
  reset(e, std::move(text));
  return e;
}

void Elide::set(std::string t) {
  if (t == text && !t.empty()) return;
  reset(*this, std::move(t));
}

std::string Elide::render() const {
  if (shown >= total()) return text;
  std::string out = text.substr(0, prefix_bytes(text, shown));
  while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\n')) out.pop_back();
  return out + "\u2026";
}

Probe probe(Elide& e, float measured, float own, float parent) {
  if (e.fresh) {
    e.fresh = false;
    e.width = parent;
    return Probe::Render;
  }
  if (!(parent > 0)) return Probe::Skipped;
  const std::size_t total = e.total();
  // A new parent width voids both bounds; half a pixel of rounding does not.
  if (std::abs(parent - e.width) > 0.5f) {
    e.width = parent;
    e.low = 0;
    e.high = total + 1;
  }
  const std::size_t shown = e.shown;
  std::size_t lo = 0, hi = 0;
  if (measured <= own + 0.5f) {
    e.low = shown;
    // Text that fits at or above `high` proves that bound stale, so it is reopened.
    if (shown >= e.high) e.high = total + 1;
    if (shown >= total) return Probe::Settled;
    lo = e.low;
    hi = e.high;
  } else {
    e.high = shown;
    if (e.low < shown) {
      lo = e.low;
      hi = shown;
    } else {
      e.low = 0;
      lo = 0;
      hi = shown > 1 ? shown : 0;
    }
  }
  std::size_t c = lo;
  if (hi > lo + 1) {
    if (lo > 0) {
      c = (lo + hi) / 2;
    } else if (hi == shown && measured > 0) {
      // Scales by the overflow: 40 characters measuring 200 in a width of 100 give 20. If 20 fits,
      // the next try is halfway between 20 and 40, at 30.
      const auto guess = static_cast<std::size_t>(std::floor(own * static_cast<float>(shown) / measured));
      c = std::clamp<std::size_t>(guess, 1, shown - 1);
    } else {
      c = hi / 2;
    }
  }
  if (c == shown) return Probe::Settled;
  e.shown = c;
  return Probe::Render;
}

void fit(ecs::World& world) {
  std::vector<std::pair<ecs::Entity, std::string>> replace;
  std::vector<ecs::Entity> probed;
  for (auto [e, elide, text, node] : world.query<ecs::Entity, Elide, const ui::Text, const ui::ComputedNode>()) {
    const auto* info = world.get<ui::TextLayoutInfo>(e);
    const float measured = info ? info->size.x : 0;
    float parent = 0;
    if (const auto p = world.parent(e))
      if (const auto* pn = world.get<ui::ComputedNode>(*p)) parent = pn->size.x;
    // `probe` updates its bounds on most runs, so a change is flagged by hand, only when there is
    // something to render.
    if (probe(elide.bypass_change_detection(), measured, node.size.x, parent) != Probe::Render) continue;
    elide.set_changed();
    std::string shown = elide.read().render();
    if (shown != text.text) replace.emplace_back(e, std::move(shown));
    probed.push_back(e);
  }
  for (auto& [e, t] : replace)
    if (auto text = world.get_mut<ui::Text>(e)) text->get().text = std::move(t);
  // The next layout measures the new text; keep frames coming for it.
  if (!probed.empty())
    if (auto wake = world.resource_mut<wake::Wake>()) (*wake)->frames(2);
}

}  // namespace tsr_design::elide
