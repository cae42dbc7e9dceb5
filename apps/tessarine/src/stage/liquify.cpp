// The liquify brush: the pointer's strokes in the element's UV space and
// their conversion into the effect item's stored stroke list.
#include "tessarine/stage/liquify.hpp"

#include <algorithm>
#include <cmath>

#include "deck_effects/catalogue.hpp"
#include "deck_model/effect_data.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_model/effects.hpp"

namespace tessarine::stage::liquify {

namespace {

using deck_model::Vec2;
using deck_model::effect_data::LiquifyMode;
using deck_model::effect_data::LiquifyStroke;
using deck_model::effect_data::LiquifyStrokes;
using tsr_model::props::PropValue;

// Address of the effect item being painted. The reads and writes of item properties in this code
// go through it, so they agree on element and item.
tsr_model::props::Target item_of(const Mode& mode) {
  return tsr_model::effects::item_target(tsr_model::props::Owner::element(mode.element), mode.item);
}

// The item's number, else the effect definition's default, else 0.
float number(const tsr_document_session::SessionState& session, const Mode& mode, std::string_view key) {
  // A stored value that is not numeric is treated like a missing one and falls through to the
  // default.
  if (const auto v = session.props.get(item_of(mode), key))
    if (const auto n = v->as_f64()) return static_cast<float>(*n);
  if (const auto* info = deck_effects::find("liquify"))
    for (const auto& p : info->params)
      if (p.name == key) return p.default_value;
  return 0;
}

// Turns a stored number into a brush mode: 2.5 rounds to 3, 7 is past the end and becomes Push,
// and negative or non-finite values become 0. The finite test comes before the integer cast, which
// is undefined for NaN and infinity.
LiquifyMode choice(float value) {
  const float rounded = std::round(value);  // halves away from zero
  const int n = rounded < 0 || !std::isfinite(rounded) ? 0 : static_cast<int>(rounded);
  return n >= 5 ? LiquifyMode::Push : static_cast<LiquifyMode>(n);
}

// Slide point to the element's UV space, where (0, 0) to (1, 1) covers its frame; points outside
// give values beyond that range. There is no result if the element is not on the map, has no area,
// or has a transform that cannot be inverted.
std::optional<Vec2> uv_of(const Mode& mode, const tsr_deck::SlideMap* map, Vec2 point) {
  const auto* entry = map != nullptr ? map->element(mode.element) : nullptr;
  if (entry == nullptr) return std::nullopt;
  const auto& f = entry->frame;
  if (!(std::min(f.size.x, f.size.y) > 0)) return std::nullopt;
  const auto a = f.affine();
  const float det = a.x_axis.x * a.y_axis.y - a.y_axis.x * a.x_axis.y;
  if (!(std::fabs(det) > 1e-12f)) return std::nullopt;
  const Vec2 d = point - a.translation;
  // Inverts the 2x2 part by its determinant. For a frame at translation (100, 50), scaled by 2 and
  // sized 200 by 100, the point (300, 150) has offset (200, 100), local position (100, 50) and UV
  // (0.5, 0.5).
  const Vec2 local{(d.x * a.y_axis.y - a.y_axis.x * d.y) / det, (a.x_axis.x * d.y - d.x * a.x_axis.y) / det};
  return Vec2{local.x / f.size.x, local.y / f.size.y};
}

}  // namespace

// Whether the mode still matches the studio: same session, same slide, same selected element, and
// an item whose type is still liquify. begin() uses it as its entry test too.
bool aligned(const Mode& mode, const state::Studio& studio) {
  const auto& session = *studio.operator->();
  const auto* slide = session.current_slide();
  if (session.id.value != mode.session || slide == nullptr || slide->key != mode.slide ||
      session.element != mode.element)
    return false;
  const auto type = session.props.get(item_of(mode), "type");
  return type && type->as_str() == std::optional<std::string_view>("liquify");
}

// Starts painting on one effect item. The mode is filled in completely first so that aligned() can
// judge it; on refusal stage.liquify keeps what it had.
void begin(Stage& stage, state::Studio& studio, std::uint64_t element, std::uint64_t item) {
  auto& session = studio.session();
  const auto* slide = session.current_slide();
  if (slide == nullptr) return;
  Mode mode;
  mode.session = session.id.value;
  mode.slide = slide->key;
  mode.element = element;
  mode.item = item;
  if (!aligned(mode, studio) || stage.crop || stage.mask || stage.guide_drag || stage.text_view) return;
  stage.liquify = std::move(mode);
  session.set_status("Drag on the element to paint a Liquify stroke. Press Escape to finish.", false);
}

// One pointer update: a press opens a stroke, movement extends it, and the first update with the
// button up commits it.
void pointer(Mode& mode, state::Studio& studio, bool held, bool press, bool usable, const tsr_deck::SlideMap* map,
             tsr_design::tooltip::CursorOverride& cursor, Vec2 point) {
  const auto uv = uv_of(mode, map, point);
  const auto* entry = map != nullptr ? map->element(mode.element) : nullptr;
  const bool on = entry != nullptr && entry->contains(point.x, point.y);
  // The crosshair stays while a stroke is open, even when the pointer has left the element.
  if (usable && (on || mode.stroke)) {
    cursor.hold("liquify", "crosshair");
  } else {
    cursor.release("liquify");
  }
  // entry is not null here, since a UV exists only when the same map lookup succeeded. The frame
  // size is kept from the press, and commit() measures the whole stroke with it.
  if (press && uv) {
    mode.stroke = std::vector<Vec2>{*uv};
    mode.size = entry->frame.size;
  }
  if (mode.stroke && uv) {
    // Strokes may run outside the element by up to one full width or height on each side.
    const Vec2 p{std::clamp(uv->x, -1.0f, 2.0f), std::clamp(uv->y, -1.0f, 2.0f)};
    const Vec2 last = mode.stroke->back();
    const Vec2 d = p - last;
    // Drops movements of 0.0001 UV or less (1e-8 is that distance squared). A still pointer
    // therefore leaves a single point, which commit() treats as a click.
    if (d.x * d.x + d.y * d.y > 1e-8f) mode.stroke->push_back(p);
  }
  // Tested after the point was added, so the release position belongs to the stroke.
  if (held) return;
  if (!mode.stroke) return;
  const std::vector<Vec2> points = std::move(*mode.stroke);
  mode.stroke.reset();
  commit(mode, studio, points);
}

// Adds the painted points to the item's stroke list, or erases strokes with the Reconstruct brush,
// and writes the whole list back as one text property.
void commit(const Mode& mode, state::Studio& studio, std::span<const Vec2> points) {
  if (points.empty()) return;
  auto& session = studio.session();
  LiquifyStrokes list;
  bool parsed = false;
  if (const auto text = session.props.get(item_of(mode), "strokes"); text && text->as_str()) {
    if (auto data = deck_model::effect_data::EffectData::from_json_text(*text->as_str()))
      if (const auto* strokes = std::get_if<LiquifyStrokes>(&data->value)) {
        list = *strokes;
        // Kept apart from the list being empty: a stored list without strokes is valid and must
        // not bring the slot form back.
        parsed = true;
      }
  }
  if (!parsed) {
    // The older fixed-slot form: one stroke per slot of non-zero strength.
    for (int slot = 1; slot <= 4; ++slot) {
      const std::string n = std::to_string(slot);
      const float strength = number(session, mode, "strength" + n);
      if (strength == 0) continue;
      LiquifyStroke s;
      s.mode = choice(number(session, mode, "mode" + n));
      s.start = {number(session, mode, "fromX" + n), number(session, mode, "fromY" + n)};
      s.end = {number(session, mode, "x" + n), number(session, mode, "y" + n)};
      s.radius = number(session, mode, "radius" + n);
      s.strength = strength;
      list.strokes.push_back(s);
    }
  }
  const LiquifyMode brush = choice(number(session, mode, "brushMode"));
  const float radius = number(session, mode, "brushRadius");
  const float strength = number(session, mode, "brushStrength");
  // Set once, from the first stroke painted; later strokes keep the size already stored.
  if (!list.reference_size) list.reference_size = std::array<float, 2>{mode.size.x, mode.size.y};
  // Reconstruct removes strokes whose end lies within the radius of the last point, in UV. At
  // (0.5, 0.5) with radius 0.2, an end at (0.6, 0.5) goes and one at (0.8, 0.5) stays. If nothing
  // was hit, the property is not written.
  if (brush == LiquifyMode::Reconstruct) {
    const Vec2 at = points.back();
    const auto before = list.strokes.size();
    std::erase_if(list.strokes, [&](const LiquifyStroke& s) {
      return std::hypot(s.end[0] - at.x, s.end[1] - at.y) <= radius;
    });
    if (list.strokes.size() == before) return;
  } else if (points.size() == 1) {
    // A click gives Push no direction to move in, so it adds nothing; other modes store a stroke
    // that starts and ends at the same point.
    if (brush == LiquifyMode::Push) return;
    list.strokes.push_back({brush, {points[0].x, points[0].y}, {points[0].x, points[0].y}, radius, strength});
  } else {
    const float w = mode.size.x, h = mode.size.y;
    // Piece length in element units instead of UV, so it is the same in both directions on a
    // non-square element. A 400 by 200 element with radius 0.25 gives 200 * 0.25 * 0.18 = 9; the
    // floor of 1 guards the division below against a zero radius.
    const float spacing = std::max(std::min(w, h) * radius * 0.18f, 1.0f);
    for (std::size_t j = 0; j + 1 < points.size(); ++j) {
      const Vec2 a = points[j], b = points[j + 1];
      const float length = std::hypot((b.x - a.x) * w, (b.y - a.y) * h);
      // At a spacing of 9, a segment 30 long becomes ceil(3.33) = 4 pieces. Each piece ends where
      // the next begins, so the path has no gaps.
      const int k = std::max(static_cast<int>(std::ceil(length / spacing)), 1);
      const auto at = [&](float t) { return Vec2{(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y}; };
      for (int m = 0; m < k; ++m) {
        const Vec2 s = at(static_cast<float>(m) / static_cast<float>(k));
        const Vec2 e = at(static_cast<float>(m + 1) / static_cast<float>(k));
        list.strokes.push_back({brush, {s.x, s.y}, {e.x, e.y}, radius, strength});
      }
    }
  }
  const deck_model::effect_data::EffectData data{list};
  session.set_prop(item_of(mode), "strokes", PropValue::text(data.to_json_text()));
}

}  // namespace tessarine::stage::liquify
