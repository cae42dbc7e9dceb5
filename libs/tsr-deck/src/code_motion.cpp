// The walkthrough record's mappings and stage queries, and choosing the
// moment of a walkthrough at a build position.
#include "tsr_deck/code_motion.hpp"

#include <algorithm>
#include <cmath>

namespace tsr_deck::code_motion {
namespace {

// Both ends count, so a range of {2, 4} covers states 2, 3 and 4.
bool shown_at(const std::pair<std::size_t, std::size_t>& shown, std::size_t s) {
  return shown.first <= s && s <= shown.second;
}

// The axis-aligned box around four corners, as x, y, width and height. When the corners come from
// a rotated placement this box is larger than the shape itself.
Rect bounds(const Corners& c) {
  float x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
  for (const auto& p : c) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Compares far edges, not sizes: {0, 0, 10, 10} and {5, 5, 10, 10} give {0, 0, 15, 15}.
Rect union_of(const Rect& a, const Rect& b) {
  const float x = std::min(a[0], b[0]), y = std::min(a[1], b[1]);
  return {x, y, std::max(a[0] + a[2], b[0] + b[2]) - x, std::max(a[1] + a[3], b[1] + b[3]) - y};
}

}  // namespace

// Scales about the pivot, then shifts. With pivot x 100, scale 2 and offset 5, an x of 110 becomes
// 125.
Vec2 Cam::point(Vec2 p) const {
  return {pivot.x + (p.x - pivot.x) * scale + offset.x,
          pivot.y + (p.y - pivot.y) * scale + offset.y};
}

// A camera does not rotate, so mapping one corner and scaling the size is exact.
Rect Cam::rect(const Rect& r) const {
  const auto corner = point({r[0], r[1]});
  return {corner.x, corner.y, r[2] * scale, r[3] * scale};
}

bool Cam::is_identity() const {
  return std::abs(scale - 1.0F) < 0.0001F && offset.x * offset.x + offset.y * offset.y < 0.0001F;
}

// Scales, then rotates about the pivot, then shifts. to_content undoes these steps in reverse, so
// a change here needs the matching change there.
Vec2 Place::point(Vec2 p) const {
  const float dx = (p.x - pivot.x) * scale, dy = (p.y - pivot.y) * scale;
  const float c = std::cos(angle), s = std::sin(angle);
  return {pivot.x + dx * c - dy * s + offset.x, pivot.y + dx * s + dy * c + offset.y};
}

// A state without a look gets the default camera, so the queries below accept a state past the
// end.
Cam camera(const WalkthroughLayers& record, std::size_t state) {
  return state < record.looks.size() ? record.looks[state].cam : Cam{};
}

// Expects a rectangle that has already been through the camera. Four points are returned because a
// rotated placement has no plain x, y, width and height; they run around the rectangle from its
// origin corner.
Corners corners(const WalkthroughLayers& record, const Rect& r) {
  const auto& p = record.place;
  return {p.point({r[0], r[1]}), p.point({r[0] + r[2], r[1]}), p.point({r[0] + r[2], r[1] + r[3]}),
          p.point({r[0], r[1] + r[3]})};
}

std::vector<std::pair<std::pair<std::size_t, std::size_t>, Corners>> token_boxes(
    const WalkthroughLayers& record, std::size_t state) {
  const auto cam = camera(record, state);
  std::vector<std::pair<std::pair<std::size_t, std::size_t>, Corners>> out;
  for (const auto& token : record.tokens) {
    if (token.state == state) out.emplace_back(token.range, corners(record, cam.rect(token.rect)));
  }
  return out;
}

std::vector<std::pair<std::uint64_t, Corners>> label_boxes(const WalkthroughLayers& record,
                                                           std::size_t state) {
  const auto cam = camera(record, state);
  std::vector<std::pair<std::uint64_t, Corners>> out;
  for (const auto& layer : record.layers) {
    const auto* mark = std::get_if<Mark>(&layer.role);
    if (!mark || !mark->labelled || !shown_at(mark->shown, state)) continue;
    const auto at = cam.point(mark->at);
    out.emplace_back(mark->mark, corners(record, {at.x, at.y, mark->size.x * cam.scale,
                                                  mark->size.y * cam.scale}));
  }
  return out;
}

// Several layers may carry the same mark id, so their boxes are merged into one entry, kept in
// order of first appearance.
std::vector<MarkBox> mark_boxes_at(const WalkthroughLayers& record, std::size_t state) {
  const auto cam = camera(record, state);
  std::vector<MarkBox> out;
  for (const auto& layer : record.layers) {
    const auto* mark = std::get_if<Mark>(&layer.role);
    if (!mark || !shown_at(mark->shown, state)) continue;
    const auto box =
        bounds(corners(record, cam.rect({mark->at.x, mark->at.y, mark->size.x, mark->size.y})));
    const auto found = std::ranges::find(out, mark->mark, &MarkBox::mark);
    if (found != out.end()) {
      found->box = union_of(found->box, box);
    } else {
      out.push_back({mark->mark, box, std::nullopt});
    }
  }
  // This has to follow the layer loop: a handle attaches to a mark that already has a box, and is
  // dropped when there is none.
  for (const auto& handle : record.handles) {
    const auto* box = std::get_if<BoxHandle>(&handle.kind);
    if (!box || !shown_at(handle.shown, state)) continue;
    std::string name = "placed";
    for (const auto& [candidate, rect] : box->candidates) {
      bool near = true;
      // Compared before any mapping, so the tolerance of one unit does not depend on zoom. The
      // first candidate close in all four values gives the name; otherwise it stays "placed".
      for (std::size_t i = 0; i < 4; ++i) near = near && std::abs(rect[i] - box->current[i]) < 1.0F;
      if (near) {
        name = candidate;
        break;
      }
    }
    const auto found = std::ranges::find(out, handle.mark, &MarkBox::mark);
    if (found != out.end()) {
      found->handle = std::pair{bounds(corners(record, cam.rect(box->current))), std::move(name)};
    }
  }
  return out;
}

// Works on copies, leaving the record in content coordinates. Points keep their exact mapped
// position, while boxes become the upright bounds of their mapped corners.
std::vector<MarkHandle> handles_at(const WalkthroughLayers& record, std::size_t state) {
  const auto cam = camera(record, state);
  const auto slide_box = [&](const Rect& r) { return bounds(corners(record, cam.rect(r))); };
  std::vector<MarkHandle> out;
  for (const auto& handle : record.handles) {
    if (!shown_at(handle.shown, state)) continue;
    MarkHandle mapped = handle;
    if (auto* point = std::get_if<PointHandle>(&mapped.kind)) {
      for (auto& p : point->points) p = record.place.point(cam.point(p));
    } else if (auto* box = std::get_if<BoxHandle>(&mapped.kind)) {
      box->current = slide_box(box->current);
      box->second = slide_box(box->second);
      for (auto& candidate : box->candidates) candidate.second = slide_box(candidate.second);
      // A length has no position, so only the two scales apply to it.
      box->size *= cam.scale * record.place.scale;
    }
    out.push_back(std::move(mapped));
  }
  return out;
}

// The inverse of camera followed by placement, so the placement is undone first. The floors on
// both scales keep a zero scale from dividing by zero.
Vec2 to_content(const WalkthroughLayers& record, std::size_t state, Vec2 p) {
  const auto& place = record.place;
  const float ps = std::max(place.scale, 0.0001F);
  const float dx = (p.x - place.offset.x - place.pivot.x) / ps;
  const float dy = (p.y - place.offset.y - place.pivot.y) / ps;
  const float c = std::cos(-place.angle), s = std::sin(-place.angle);
  const Vec2 q{place.pivot.x + dx * c - dy * s, place.pivot.y + dx * s + dy * c};
  const auto cam = camera(record, state);
  const float cs = std::max(cam.scale, 0.0001F);
  return {cam.pivot.x + (q.x - cam.offset.x - cam.pivot.x) / cs,
          cam.pivot.y + (q.y - cam.offset.y - cam.pivot.y) / cs};
}

Moment moment(const WalkthroughLayers& record, std::uint64_t element,
              const BuildPosition& position) {
  // Step numbers start at 1 so that they double as state numbers: state 0 is before any step, and
  // step i + 1 leads to state i + 1.
  const auto step_number = [&](std::uint64_t id) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < record.steps.size(); ++i) {
      if (record.steps[i].id == id) return i + 1;
    }
    return std::nullopt;
  };
  std::size_t reached = 0;
  std::optional<float> d;
  const auto started = std::min(position.started, position.builds.size());
  for (std::size_t k = 0; k < started; ++k) {
    // Elapsed time counts from the latest started build. Earlier builds add their offset to it;
    // one without an offset is treated as infinitely long ago, which means finished.
    float since = position.elapsed;
    if (k + 1 != started) {
      const auto offset = k < position.offsets.size() ? position.offsets[k] : std::nullopt;
      since = offset ? position.elapsed + *offset : std::numeric_limits<float>::infinity();
    }
    for (const auto& entry : position.builds[k]) {
      if (entry.element != element) continue;
      const auto m = step_number(entry.step);
      // The negated comparison also rejects NaN, which infinity minus an infinite start would
      // give.
      if (!m || !(since - entry.start >= 0.0F)) continue;
      // A later matching entry replaces an earlier one, so the last begun step in build order
      // decides, not the highest number.
      reached = *m;
      d = since - entry.start;
    }
  }
  // Going backward, the build being undone is the first one not counted as started. Its highest
  // step for this element is the state to leave.
  if (position.backward && std::isfinite(position.backward_time) &&
      position.started < position.builds.size()) {
    std::size_t undone = 0;
    for (const auto& entry : position.builds[position.started]) {
      if (entry.element != element) continue;
      if (const auto m = step_number(entry.step)) undone = std::max(undone, *m);
    }
    // Being above reached, undone is at least 1 and the subtraction cannot wrap. Undoing step 3
    // with 2 reached uses step index 2 and runs from state 3 to state 2.
    if (reached < undone) return {true, undone - 1, undone, reached, position.backward_time};
  }
  // An infinite time is a finished step, so it falls through to the resting result below, where
  // both states are the same.
  if (reached > 0 && d && std::isfinite(*d)) return {true, reached - 1, reached - 1, reached, *d};
  return {false, 0, reached, reached, std::numeric_limits<float>::infinity()};
}

}  // namespace tsr_deck::code_motion
