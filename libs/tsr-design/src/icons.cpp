/*
 * Builds icons out of plain UI boxes instead of images or font glyphs. An icon id selects a case
 * in draw, which uses a Pen to turn shapes on a 16 by 16 grid into a list of pixel-sized pieces:
 * rotated bars, bordered boxes, discs and thin slices. spawn_icon then creates a fixed-size root
 * and one node per piece, nested where a piece clips its children. The same list feeds both
 * spawning routes, directly into the world or through commands.
 */
#include "tsr_design/icons.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"

namespace tsr_design::icons {

namespace {

// The position in this table is the icon id, and draw switches on the same numbers: "check" is
// entry 9 and is drawn by case 9. Inserting a name shifts the ones after it, so the cases and
// kAliases would have to follow.
constexpr std::array<std::string_view, kIconCount> kNames{
    "chev-down", "chev-up", "chev-left", "chev-right", "order-front", "order-forward", "order-backward",
    "order-back", "updown", "check", "play", "pause", "prev", "next", "plus", "minus", "close", "trash",
    "search", "cable", "undo", "redo", "reset", "sidebar-left", "align-slides", "panel-bottom", "appearance",
    "", "account", "share", "grip", "more", "slide", "deck", "transition", "diamond", "list", "text",
    "heading", "quote", "code", "link", "line-break", "table", "image", "video", "info", "comment", "bolt",
    "grid", "expand", "alert", "doc", "cursor", "pointer", "sparkle", "clock", "animated-background",
    "view-3d", "menu", "eye", "eye-off", "lock", "unlock", "text-align-left", "text-align-center",
    "text-align-right", "align-left", "align-center", "align-right", "align-top", "align-middle",
    "align-bottom", "distribute-h", "distribute-v", "layers", "folder", "mask", "shape", "chart", "arrow-up",
    "stop", "compose", "copy", "paperclip"};

constexpr std::array<std::pair<std::string_view, std::uint8_t>, 4> kAliases{
    {{"down", 0}, {"up", 1}, {"left", 2}, {"right", 3}}};

constexpr float kPi = 3.14159265358979323846f;

using P = ui::Vec2;

}  // namespace

// Names must match exactly, and the table is searched before the aliases. "left" misses the table,
// matches an alias and gives id 2, the same icon as "chev-left".
std::optional<Icon> Icon::from_name(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return Icon{static_cast<std::uint8_t>(i)};
  for (const auto& [alias, id] : kAliases)
    if (alias == name) return Icon{id};
  return std::nullopt;
}

std::string_view Icon::name() const { return id < kIconCount ? kNames[id] : std::string_view{}; }

// One grid unit is size / 16 pixels; the stroke is 1.5 units but at least 1.25 pixels, so small
// icons keep visible lines. Size 24 gives stroke 2.25; size 12 gives 1.125, raised to 1.25. The
// pen stores a pointer to out, so the vector must outlive it.
Pen Pen::for_size(float size, tokens::Tok color, std::vector<Piece>& out) {
  const float unit = size / 16.0f;
  return Pen{color, unit, std::max(1.5f * unit, 1.25f), &out};
}

// Points are in grid units, but width is already in pixels, so callers with a grid width multiply
// it by unit. Each segment becomes its own bar, and a single point draws nothing.
void Pen::line_w(std::span<const ui::Vec2> points, float width) const {
  if (points.size() < 2) return;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const P a = points[i] * unit, b = points[i + 1] * unit;
    const P d = b - a;
    const float len = d.length();
    const P mid = (a + b) / 2;
    Piece bar;
    // Half a width is added past each end, so bars that share a point overlap there and cover the
    // joint.
    bar.width = len + width;
    bar.height = width;
    // The box is laid out unrotated around the segment's midpoint, which relies on the rotation
    // turning it about its centre. At size 16, (3.5, 8.5) to (6.5, 11.5) gives a bar 5.74 by 1.5
    // with left 2.13, top 9.25 and a turn of 45 degrees.
    bar.left = mid.x - bar.width / 2;
    bar.top = mid.y - width / 2;
    bar.rotation = std::atan2(d.y, d.x);
    bar.fill = true;
    out->push_back(std::move(bar));
  }
}

// Angles are in degrees; y grows downwards, so -90 points up and a positive sweep runs clockwise.
// Steps span at most 30 degrees, with at least two of them: 180 gives 6 steps and 7 points, both
// ends included.
std::vector<ui::Vec2> arc_points(float cx, float cy, float radius, float start, float sweep) {
  const int n = std::max(static_cast<int>(std::ceil(std::abs(sweep) / 30.0f)), 2);
  std::vector<ui::Vec2> out;
  out.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const float theta = (start + sweep * static_cast<float>(i) / static_cast<float>(n)) * kPi / 180.0f;
    out.push_back({cx + radius * std::cos(theta), cy + radius * std::sin(theta)});
  }
  return out;
}

std::vector<ui::Vec2> gear_outline() {
  std::vector<ui::Vec2> out;
  out.reserve(33);
  for (int i = 0; i <= 32; ++i) {
    const float theta = (static_cast<float>(i) - 1.5f) * 2 * kPi / 32;
    // Four points make one tooth, two at radius 6.7 and two at 5.2, so 32 steps of 11.25 degrees
    // give eight teeth. Step 32 lands on the first point again.
    const float r = (i % 4 == 0 || i % 4 == 1) ? 6.7f : 5.2f;
    out.push_back({8 + r * std::cos(theta), 8 + r * std::sin(theta)});
  }
  // The closing point is the first one exactly, not a rounding of it.
  out.back() = out.front();
  return out;
}

void Pen::arc(float cx, float cy, float radius, float start, float sweep) const {
  line(arc_points(cx, cy, radius, start, sweep));
}

void Pen::dot(float cx, float cy, float radius) const {
  // The floor of 0.9 pixels keeps dots visible at small sizes: radius 1.1 at size 12 would be
  // 0.825.
  const float q = std::max(radius * unit, 0.9f);
  Piece d;
  d.left = cx * unit - q;
  d.top = cy * unit - q;
  d.width = d.height = 2 * q;
  d.radius = std::numeric_limits<float>::max();
  d.fill = true;
  out->push_back(std::move(d));
}

// The given rectangle is the middle of the stroke, so the box grows by half a stroke on each side.
// At size 16, (2, 3, 12, 10, 2) becomes left 1.25, top 2.25, 13.5 by 11.5 with corner radius 2.75.
// A radius of half the side gives a ring, which several icons use as their circle.
void Pen::rect(float x, float y, float w, float h, float radius) const {
  Piece r;
  r.left = x * unit - stroke / 2;
  r.top = y * unit - stroke / 2;
  r.width = w * unit + stroke;
  r.height = h * unit + stroke;
  r.border = stroke;
  r.radius = stroke / 2 + radius * unit;
  out->push_back(std::move(r));
}

// Fills a triangle with its upright edge at x0 and its tip at (x1, ym) by standing vertical slices
// side by side, each as high as the triangle at the slice's middle. y1 must exceed y0 or the
// heights turn negative.
void Pen::tri(float x0, float y0, float y1, float x1, float ym) const {
  const float w = std::abs(x1 - x0) * unit;
  // Slices are at most half a pixel wide, and at least four are made. Case 10 at size 16 is 7.6
  // pixels wide, giving 16 slices of 0.475; each is then widened by 0.35 so that neighbours
  // overlap and hide the seams.
  const int n = std::max(static_cast<int>(std::ceil(2 * w)), 4);
  const float slice = w / static_cast<float>(n);
  const float mid = (y0 + y1) / 2;
  for (int i = 0; i < n; ++i) {
    const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
    Piece s;
    s.width = slice + 0.35f;
    s.left = x1 >= x0 ? x0 * unit + static_cast<float>(i) * slice : x0 * unit - static_cast<float>(i + 1) * slice;
    s.height = (y1 - y0) * unit * (1 - t);
    const float cy = (mid + (ym - mid) * t) * unit;
    s.top = cy - s.height / 2;
    s.fill = true;
    out->push_back(std::move(s));
  }
}

// The disc is placed relative to the clip box, whose left edge passes through its centre, so only
// the right half stays visible. The numbers fit the ring of radius 5.5 around (8, 8) drawn in case
// 26.
void Pen::half_disc() const {
  Piece clip;
  clip.left = 8 * unit;
  clip.top = 2.5f * unit;
  clip.width = 5.5f * unit;
  clip.height = 11 * unit;
  clip.clip = true;
  Piece disc;
  disc.left = -5.5f * unit;
  disc.top = 0;
  disc.width = disc.height = 11 * unit;
  disc.radius = std::numeric_limits<float>::max();
  disc.fill = true;
  clip.children.push_back(std::move(disc));
  out->push_back(std::move(clip));
}

namespace {

// y grows downwards, so the middle point at y = 10 makes id 0 point down. An id outside 0 to 2
// gets the right-pointing shape.
void chevron(const Pen& p, std::uint8_t id) {
  switch (id) {
    case 0: p.line({{4.5f, 6.5f}, {8, 10}, {11.5f, 6.5f}}); break;
    case 1: p.line({{4.5f, 9.5f}, {8, 6}, {11.5f, 9.5f}}); break;
    case 2: p.line({{9.5f, 4.5f}, {6, 8}, {9.5f, 11.5f}}); break;
    default: p.line({{6.5f, 4.5f}, {10, 8}, {6.5f, 11.5f}}); break;
  }
}

void order(const Pen& p, std::uint8_t id) {
  // d is -1 for up and 1 for down, mirroring the arrow about y = 8; c is how far the tip reaches,
  // shorter for ids 4 and 7 to leave room for the bar. Id 4 runs from y = 13 to a tip at 6, with
  // the bar at 2.5.
  const float d = id <= 5 ? -1.0f : 1.0f;
  const float c = (id == 4 || id == 7) ? 2.0f : 4.5f;
  p.line({{8, 8 - 5 * d}, {8, 8 + c * d}});
  p.line({{4.5f, 8 + (c - 3.5f) * d}, {8, 8 + c * d}, {11.5f, 8 + (c - 3.5f) * d}});
  if (id == 4 || id == 7) p.line({{3, 8 + 5.5f * d}, {13, 8 + 5.5f * d}});
}

// k must be 0, 1 or 2, as it indexes the tables unchecked. The long lines stay put while the short
// ones move: k = 1 gives 4 to 12 and 5 to 11, both centred on 8.
void text_align(const Pen& p, int k) {
  p.line({{2, 3.5f}, {14, 3.5f}});
  p.line({{2, 9.5f}, {14, 9.5f}});
  const float short_from[] = {2, 4, 6};
  p.line({{short_from[k], 6.5f}, {short_from[k] + 8, 6.5f}});
  const float last_from[] = {2, 5, 8};
  p.line({{last_from[k], 12.5f}, {last_from[k] + 6, 12.5f}});
}

void align(const Pen& p, int k, bool turned) {
  const float g[] = {2.5f, 8, 13.5f};
  const float from1[] = {4.9f, 3.6f, 4.1f}, to1[] = {11.9f, 12.4f, 11.1f};
  const float from2[] = {4.9f, 5.3f, 7.6f}, to2[] = {8.4f, 10.7f, 11.1f};
  // line_w adds half of this width at both ends, so the tables hold ends 1.3 units short of what
  // is seen: for k = 0, 4.9 to 11.9 shows as 3.6 to 13.2, clear of the guide at 2.5.
  const float bar = 2.6f * p.unit;
  if (!turned) {
    p.line({{g[k], 2.5f}, {g[k], 13.5f}});
    p.line_w({{from1[k], 5.6f}, {to1[k], 5.6f}}, bar);
    p.line_w({{from2[k], 10.4f}, {to2[k], 10.4f}}, bar);
  } else {
    p.line({{2.5f, g[k]}, {13.5f, g[k]}});
    p.line_w({{5.6f, from1[k]}, {5.6f, to1[k]}}, bar);
    p.line_w({{10.4f, from2[k]}, {10.4f, to2[k]}}, bar);
  }
}

// Two lines mirrored about y = 8 that share their outer corners; case 60 adds a pupil and case 61
// a slash.
void eye_lids(const Pen& p) {
  p.line({{1.8f, 8}, {4.2f, 5.4f}, {8, 4.2f}, {11.8f, 5.4f}, {14.2f, 8}});
  p.line({{1.8f, 8}, {4.2f, 10.6f}, {8, 11.8f}, {11.8f, 10.6f}, {14.2f, 8}});
}

}  // namespace

// Coordinates lie on the 16-unit grid and the pen scales them; line_w widths are the exception and
// carry their own factor u. An id without a case adds nothing, so the icon comes out empty.
void draw(const Pen& p, Icon icon) {
  const float u = p.unit;
  switch (icon.id) {
    case 0: case 1: case 2: case 3: chevron(p, icon.id); break;
    case 4: case 5: case 6: case 7: order(p, icon.id); break;
    case 8:
      p.line({{5.5f, 6.5f}, {8, 4}, {10.5f, 6.5f}});
      p.line({{5.5f, 9.5f}, {8, 12}, {10.5f, 9.5f}});
      break;
    case 9: p.line({{3.5f, 8.5f}, {6.5f, 11.5f}, {12.5f, 4.5f}}); break;
    case 10: p.tri(5, 3.2f, 12.8f, 12.6f, 8); break;
    case 11:
      p.line_w({{5.5f, 4}, {5.5f, 12}}, 2 * u);
      p.line_w({{10.5f, 4}, {10.5f, 12}}, 2 * u);
      break;
    case 12:
      // x0 greater than x1 makes the triangle point left; case 13 holds the same numbers mirrored
      // about x = 8.
      p.tri(12.2f, 3.6f, 12.4f, 5.4f, 8);
      p.line({{3.8f, 3.8f}, {3.8f, 12.2f}});
      break;
    case 13:
      p.tri(3.8f, 3.6f, 12.4f, 10.6f, 8);
      p.line({{12.2f, 3.8f}, {12.2f, 12.2f}});
      break;
    case 14:
      p.line({{8, 3.5f}, {8, 12.5f}});
      p.line({{3.5f, 8}, {12.5f, 8}});
      break;
    case 15: p.line({{3.5f, 8}, {12.5f, 8}}); break;
    case 16:
      p.line({{4.5f, 4.5f}, {11.5f, 11.5f}});
      p.line({{11.5f, 4.5f}, {4.5f, 11.5f}});
      break;
    case 17:
      p.line({{2.5f, 4.5f}, {13.5f, 4.5f}});
      p.line({{6, 4.5f}, {6, 2.5f}, {10, 2.5f}, {10, 4.5f}});
      p.line({{4, 5}, {4.7f, 13.5f}, {11.3f, 13.5f}, {12, 5}});
      p.line({{7, 7}, {7, 11}});
      p.line({{9, 7}, {9, 11}});
      break;
    case 18:
      p.rect(2.8f, 2.8f, 8.4f, 8.4f, 4.2f);
      p.line({{10.2f, 10.2f}, {13.5f, 13.5f}});
      break;
    case 19:
      p.line({{2.5f, 11.5f}, {4.4f, 11.5f}, {6.1f, 11}, {7.7f, 9.7f}, {8.9f, 7.9f}, {9.7f, 5.9f}, {9.4f, 4.2f},
              {8.2f, 3}, {6.5f, 2.9f}, {5.1f, 4}, {4.6f, 5.7f}, {5.1f, 7.7f}, {6.5f, 9.9f}, {8.5f, 11.6f},
              {10.6f, 12.4f}, {13.5f, 12.4f}});
      p.line({{2.1f, 11.5f}, {3.3f, 11.5f}});
      p.line({{12.7f, 12.4f}, {13.9f, 12.4f}});
      break;
    case 20:
      p.line({{4.5f, 6.5f}, {10, 6.5f}});
      // The half circle begins at (10, 6.5) and ends at (10, 12.5), exactly where the two lines
      // stop.
      p.arc(10, 9.5f, 3, -90, 180);
      p.line({{10, 12.5f}, {8, 12.5f}});
      p.line({{7, 3.8f}, {4.3f, 6.5f}, {7, 9.2f}});
      break;
    case 21:  // the mirror of undo
      p.line({{11.5f, 6.5f}, {6, 6.5f}});
      p.arc(6, 9.5f, 3, -90, -180);
      p.line({{6, 12.5f}, {8, 12.5f}});
      p.line({{9, 3.8f}, {11.7f, 6.5f}, {9, 9.2f}});
      break;
    case 22:
      // The negative sweep goes anticlockwise from the left, through bottom, right and top, ending
      // near (5.1, 4.9) beside the arrowhead's corner.
      p.arc(8, 8, 4.3f, 166.6f, -299.6f);
      p.line({{4.6f, 2.6f}, {4.6f, 5.4f}, {7.4f, 5.4f}});
      break;
    case 23:
      p.rect(2, 3, 12, 10, 2);
      p.line({{6.5f, 3}, {6.5f, 13}});
      p.line_w({{3.8f, 5.6f}, {4.8f, 5.6f}}, std::max(1.2f * u, 1.0f));
      p.line_w({{3.8f, 7.6f}, {4.8f, 7.6f}}, std::max(1.2f * u, 1.0f));
      break;
    case 24:
      p.rect(1.5f, 2.5f, 5, 3.5f, 0.7f);
      p.rect(1.5f, 9.5f, 5, 3.5f, 0.7f);
      p.line({{9, 2.5f}, {14.5f, 2.5f}});
      p.line({{9, 9.5f}, {14.5f, 9.5f}});
      p.line({{9, 5.5f}, {13, 5.5f}});
      p.line({{9, 12.5f}, {13, 12.5f}});
      break;
    case 25:
      p.rect(2, 3, 12, 10, 2);
      p.line({{2, 8}, {14, 8}});
      p.line({{8, 8}, {8, 13}});
      break;
    case 26:
      p.rect(2.5f, 2.5f, 11, 11, 5.5f);
      p.half_disc();
      break;
    case 27: p.rect(5.8f, 5.8f, 4.4f, 4.4f, 2.2f); break;
    case 28:
      p.arc(8, 8, 6.2f, 0, 360);
      p.arc(8, 6, 2, 0, 360);
      p.arc(8, 12.9f, 4, 205, 130);
      break;
    case 29:
      p.line({{8, 2.8f}, {8, 10.2f}});
      p.line({{5.4f, 5.2f}, {8, 2.6f}, {10.6f, 5.2f}});
      p.line({{4.5f, 7.8f}, {4, 7.8f}, {4, 13}, {12, 13}, {12, 7.8f}, {11.5f, 7.8f}});
      break;
    case 30:
      for (float y : {4.0f, 8.0f, 12.0f}) {
        p.dot(6, y, 1.2f);
        p.dot(10, y, 1.2f);
      }
      break;
    case 31:
      for (float x : {3.5f, 8.0f, 12.5f}) p.dot(x, 8, 1.3f);
      break;
    case 32: p.rect(1.8f, 3.8f, 12.4f, 8.4f, 1.5f); break;
    case 33:
      p.rect(1.8f, 5.2f, 10.4f, 7.2f, 1.3f);
      p.line({{4.4f, 3.2f}, {12.8f, 3.2f}, {13.6f, 3.45f}, {14, 3.85f}, {14.2f, 4.6f}, {14.2f, 10.4f}});
      break;
    case 34:
      p.line({{9, 3.5f}, {2, 3.5f}, {2, 12.5f}, {9, 12.5f}});
      p.line({{6, 8}, {14, 8}});
      p.line({{11, 5}, {14, 8}, {11, 11}});
      break;
    // The outline closes only because its first point is repeated at the end; segments join
    // consecutive points alone.
    case 35: p.line({{8, 3.2f}, {12.8f, 8}, {8, 12.8f}, {3.2f, 8}, {8, 3.2f}}); break;
    case 36:
      for (float y : {4.5f, 8.0f, 11.5f}) {
        p.dot(3.5f, y, 1.1f);
        p.line({{6.5f, y}, {13.5f, y}});
      }
      break;
    case 37:
      p.line({{3, 4.5f}, {13, 4.5f}});
      p.line({{3, 8}, {13, 8}});
      p.line({{3, 11.5f}, {9, 11.5f}});
      break;
    case 38:
      p.line({{4, 3.5f}, {4, 12.5f}});
      p.line({{12, 3.5f}, {12, 12.5f}});
      p.line({{4, 8}, {12, 8}});
      break;
    case 39:
      p.line({{3.5f, 3.5f}, {3.5f, 12.5f}});
      p.line({{6.5f, 5}, {13, 5}});
      p.line({{6.5f, 8}, {13, 8}});
      p.line({{6.5f, 11}, {10.5f, 11}});
      break;
    case 40:
      p.line({{6, 4.5f}, {2.5f, 8}, {6, 11.5f}});
      p.line({{10, 4.5f}, {13.5f, 8}, {10, 11.5f}});
      break;
    case 41:
      p.line({{6, 5}, {9, 2}, {11.5f, 2}, {14, 4.5f}, {14, 7}, {11, 10}});
      p.line({{10, 11}, {7, 14}, {4.5f, 14}, {2, 11.5f}, {2, 9}, {5, 6}});
      p.line({{5.5f, 10.5f}, {10.5f, 5.5f}});
      break;
    case 42:
      p.line({{13, 3}, {13, 10}, {3, 10}});
      p.line({{6, 7}, {3, 10}, {6, 13}});
      break;
    case 43:
      p.rect(2, 3, 12, 10, 1.5f);
      p.line({{2, 6.5f}, {14, 6.5f}});
      p.line({{6.5f, 6.5f}, {6.5f, 13}});
      break;
    case 44:
      p.rect(2, 3, 12, 10, 1.5f);
      p.rect(4.8f, 5.4f, 2, 2, 1);
      p.line({{2.5f, 12}, {6.5f, 8.5f}, {9.5f, 11}, {11, 9.8f}, {13.5f, 12}});
      break;
    case 45:
      p.rect(2, 4, 8.5f, 8, 1.3f);
      p.line({{10.5f, 6.5f}, {14, 4.5f}, {14, 11.5f}, {10.5f, 9.5f}});
      break;
    case 46:
      p.rect(2, 2, 12, 12, 6);
      p.dot(8, 5.2f, 0.8f);
      p.line({{8, 7.8f}, {8, 11.1f}});
      break;
    case 47:
      p.line({{2, 3}, {14, 3}, {14, 11}, {7, 11}, {3, 14}, {3, 11}, {2, 11}, {2, 3}});
      p.line({{5, 6}, {11, 6}});
      p.line({{5, 8.5f}, {9, 8.5f}});
      break;
    case 48: p.line({{9.5f, 1.5f}, {3, 9}, {7.5f, 9}, {6.5f, 14.5f}, {13, 6.5f}, {8.5f, 6.5f}, {9.5f, 1.5f}}); break;
    case 49:
      for (P at : {P{2.5f, 2.5f}, P{9, 2.5f}, P{2.5f, 9}, P{9, 9}}) p.rect(at.x, at.y, 4.5f, 4.5f, 1);
      break;
    case 50:
      p.line({{3, 6}, {3, 3}, {6, 3}});
      p.line({{10, 3}, {13, 3}, {13, 6}});
      p.line({{13, 10}, {13, 13}, {10, 13}});
      p.line({{6, 13}, {3, 13}, {3, 10}});
      break;
    case 51:
      p.rect(2.5f, 2.5f, 11, 11, 5.5f);
      p.line({{8, 5}, {8, 8.5f}});
      p.dot(8, 10.9f, 0.9f);
      break;
    case 52:
      p.line({{4, 2.5f}, {9, 2.5f}, {12, 5.5f}, {12, 13.5f}, {4, 13.5f}, {4, 2.5f}});
      p.line({{9, 2.5f}, {9, 5.5f}, {12, 5.5f}});
      break;
    case 53:
      p.line({{5.5f, 3}, {10.5f, 3}});
      p.line({{5.5f, 13}, {10.5f, 13}});
      p.line({{8, 3}, {8, 13}});
      break;
    case 54:
      p.tri(4, 1.8f, 12.8f, 12.7f, 9.2f);
      p.line_w({{7.5f, 9.2f}, {9.2f, 13.4f}}, 2.4f * u);
      break;
    case 55:
      p.line({{8, 1.8f}, {9.2f, 5}, {11, 6.8f}, {14.2f, 8}, {11, 9.2f}, {9.2f, 11}, {8, 14.2f}, {6.8f, 11}, {5, 9.2f},
              {1.8f, 8}, {5, 6.8f}, {6.8f, 5}, {8, 1.8f}});
      break;
    case 56:
      p.rect(2.5f, 2.5f, 11, 11, 5.5f);
      p.line({{8, 5}, {8, 8.2f}, {10, 9.5f}});
      break;
    case 57:
      p.rect(1.8f, 3.8f, 12.4f, 8.4f, 1.5f);
      p.line({{4.3f, 8.9f}, {6.1f, 7.1f}, {7.1f, 7.1f}, {8.9f, 8.9f}, {9.9f, 8.9f}, {11.7f, 7.1f}});
      break;
    case 58:
      p.line({{1.5f, 4}, {4.5f, 4}, {6, 5}, {6, 6.7f}, {4.5f, 8}, {3.3f, 8}});
      p.line({{4.5f, 8}, {6, 9.3f}, {6, 11}, {4.5f, 12}, {1.5f, 12}});
      p.line({{9.5f, 12}, {9.5f, 4}, {12, 4}, {14.5f, 6}, {14.5f, 10}, {12, 12}, {9.5f, 12}});
      break;
    case 59:
      for (float y : {4.5f, 8.0f, 11.5f}) p.line({{2.5f, y}, {13.5f, y}});
      break;
    case 60:
      eye_lids(p);
      p.dot(8, 8, 1.9f);
      break;
    case 61:
      eye_lids(p);
      p.line({{3.2f, 13}, {12.8f, 3}});
      break;
    case 62:
      p.rect(3.5f, 7.2f, 9, 6.3f, 1.4f);
      // Both ends of the shackle stop at y = 7.2, the body's top edge; in case 63 the right end
      // stops at 5.6, which leaves it open.
      p.line({{5.6f, 7.2f}, {5.6f, 5.2f}, {6.3f, 3.7f}, {8, 3}, {9.7f, 3.7f}, {10.4f, 5.2f}, {10.4f, 7.2f}});
      break;
    case 63:
      p.rect(3.5f, 7.2f, 9, 6.3f, 1.4f);
      p.line({{9, 7.2f}, {9, 4.6f}, {9.7f, 3.1f}, {11.4f, 2.4f}, {13.1f, 3.1f}, {13.8f, 4.6f}, {13.8f, 5.6f}});
      break;
    // Subtracting the first id of the group gives the 0 to 2 index the helper needs, so these ids
    // must stay consecutive and in order.
    case 64: case 65: case 66: text_align(p, icon.id - 64); break;
    case 67: case 68: case 69: align(p, icon.id - 67, false); break;
    case 70: case 71: case 72: align(p, icon.id - 70, true); break;
    case 73:
      p.line({{2.2f, 2.5f}, {2.2f, 13.5f}});
      p.line({{13.8f, 2.5f}, {13.8f, 13.5f}});
      p.line_w({{8, 5}, {8, 11}}, 2.2f * u);
      break;
    case 74:
      p.line({{2.5f, 2.2f}, {13.5f, 2.2f}});
      p.line({{2.5f, 13.8f}, {13.5f, 13.8f}});
      p.line_w({{5, 8}, {11, 8}}, 2.2f * u);
      break;
    case 75:
      p.line({{8, 2.6f}, {13.8f, 5.8f}, {8, 9}, {2.2f, 5.8f}, {8, 2.6f}});
      p.line({{2.2f, 9.4f}, {8, 12.6f}, {13.8f, 9.4f}});
      break;
    case 76: p.line({{1.5f, 4}, {6, 4}, {7.5f, 6}, {14.5f, 6}, {14.5f, 13}, {1.5f, 13}, {1.5f, 4}}); break;
    case 77:
      p.line({{2, 3}, {14, 3}, {14, 13}, {2, 13}, {2, 3}});
      p.line({{3, 12}, {12, 4}});
      break;
    case 78:
      p.rect(2.5f, 6, 7.5f, 7.5f, 1.2f);
      p.rect(6.4f, 2.4f, 7.2f, 7.2f, 3.6f);
      break;
    case 79:
      // Columns extend 1.2 units past their points: the middle one spans 3.3 to 13.2, and the
      // others end at 13.2 too, against the base line at 14.
      p.line_w({{4, 12}, {4, 9}}, 2.4f * u);
      p.line_w({{8, 12}, {8, 4.5f}}, 2.4f * u);
      p.line_w({{12, 12}, {12, 7}}, 2.4f * u);
      p.line({{2, 14}, {14, 14}});
      break;
    case 80:
      p.line({{8, 12.6f}, {8, 3.8f}});
      p.line({{4.2f, 7.4f}, {8, 3.6f}, {11.8f, 7.4f}});
      break;
    case 81:
      p.rect(4.8f, 4.8f, 6.4f, 6.4f, 1.2f);
      p.line_w({{6.6f, 8}, {9.4f, 8}}, 4 * u);
      break;
    case 82:
      p.line({{7.4f, 3.2f}, {3, 3.2f}, {3, 13}, {12.8f, 13}, {12.8f, 8.6f}});
      p.line({{12.4f, 2.4f}, {7.2f, 7.6f}, {6.6f, 9.4f}, {8.4f, 8.8f}, {13.6f, 3.6f}, {12.4f, 2.4f}});
      break;
    case 83:
      p.rect(5.5f, 5.5f, 8, 8, 1.5f);
      p.line({{10.5f, 3.2f}, {10.5f, 2.5f}, {2.5f, 2.5f}, {2.5f, 10.5f}, {3.2f, 10.5f}});
      break;
    case 84:
      // One continuous wire: each arc starts and ends where the neighbouring lines stop, for
      // example (10.6, 11.2) and (5.4, 11.2) for the first. Moving one number means moving its
      // partners.
      p.line({{10.6f, 5.6f}, {10.6f, 11.2f}});
      p.arc(8, 11.2f, 2.6f, 0, 180);
      p.line({{5.4f, 11.2f}, {5.4f, 4.4f}});
      p.arc(7.6f, 4.4f, 2.2f, 180, 180);
      p.line({{9.8f, 4.4f}, {9.8f, 10.6f}});
      p.arc(8.6f, 10.6f, 1.2f, 0, 180);
      p.line({{7.4f, 10.6f}, {7.4f, 5.8f}});
      break;
    default: break;
  }
}

std::vector<Piece> pieces(Icon icon, float size, tokens::Tok color) {
  std::vector<Piece> out;
  draw(Pen::for_size(size, color, out), icon);
  return out;
}

namespace {

ui::Node root_node(float size) {
  ui::Node n;
  n.width = ui::Val::px(size);
  n.height = ui::Val::px(size);
  // Zero shrink keeps a crowded flex row from squeezing the box; the pieces inside have fixed
  // pixel positions and would no longer fit.
  n.flex_shrink = 0;
  return n;
}

ui::Node piece_node(const Piece& p) {
  ui::Node n;
  // Absolute placement makes left and top count from the parent: the root for ordinary pieces, the
  // clip box for half_disc's disc.
  n.position_type = ui::PositionType::Absolute;
  n.left = ui::Val::px(p.left);
  n.top = ui::Val::px(p.top);
  n.width = ui::Val::px(p.width);
  n.height = ui::Val::px(p.height);
  if (p.border > 0) n.border = ui::UiRect::all(ui::Val::px(p.border));
  if (p.clip) n.overflow = ui::Overflow::clip();
  return n;
}

// Spawns through the world or a command queue alike.
template <class Spawn>
void spawn_pieces(Spawn& spawn, ecs::Entity parent, const std::vector<Piece>& list, tokens::Tok color) {
  // A piece is spawned before its children, since the recursion needs the new entity as their
  // parent. Siblings are spawned in the order draw pushed them.
  for (const Piece& p : list) {
    const ecs::Entity e = spawn.node(parent, piece_node(p), p, color);
    spawn_pieces(spawn, e, p.children, color);
  }
}

// Adds a component only where the piece uses it. A filled piece gets Bg and a bordered one
// BorderTok, the two components apply_icon_tints recolours; a pure clip box gets neither. Rotation
// is passed on in radians, as atan2 gave it.
struct WorldSpawn {
  ecs::World& world;
  ecs::Entity node(ecs::Entity parent, ui::Node n, const Piece& p, tokens::Tok color) {
    const ecs::Entity e = world.spawn(std::move(n), ui::Pickable::ignore());
    if (p.rotation != 0) world.insert(e, ui::UiTransform{{}, {1, 1}, p.rotation});
    if (p.radius > 0) world.insert(e, ui::BorderRadius::px(p.radius));
    if (p.fill) world.insert(e, tokens::Bg{color});
    if (p.border > 0) world.insert(e, tokens::BorderTok{color});
    world.set_parent(e, parent);
    return e;
  }
};

// Has to add the same components as WorldSpawn under the same conditions, or an icon would differ
// depending on which spawn_icon overload made it.
struct CommandSpawn {
  ecs::Commands& commands;
  ecs::Entity node(ecs::Entity parent, ui::Node n, const Piece& p, tokens::Tok color) {
    auto e = commands.spawn(std::move(n), ui::Pickable::ignore());
    if (p.rotation != 0) e.insert(ui::UiTransform{{}, {1, 1}, p.rotation});
    if (p.radius > 0) e.insert(ui::BorderRadius::px(p.radius));
    if (p.fill) e.insert(tokens::Bg{color});
    if (p.border > 0) e.insert(tokens::BorderTok{color});
    e.set_parent(parent);
    return e.id();
  }
};

}  // namespace

// A null parent leaves the icon unattached, for the caller to place. Root and pieces ignore
// picking, so the icon does not take pointer hits from the control it sits on.
ecs::Entity spawn_icon(ecs::World& world, ecs::Entity parent, Icon icon, tokens::Tok color, float size) {
  const ecs::Entity root = world.spawn(root_node(size), ui::LayoutConfig{false}, ui::Pickable::ignore());
  if (!parent.is_null()) world.set_parent(root, parent);
  WorldSpawn spawn{world};
  spawn_pieces(spawn, root, pieces(icon, size, color), color);
  return root;
}

ecs::Entity spawn_icon(ecs::Commands& commands, ecs::Entity parent, Icon icon, tokens::Tok color, float size) {
  auto root = commands.spawn(root_node(size), ui::LayoutConfig{false}, ui::Pickable::ignore());
  if (!parent.is_null()) root.set_parent(parent);
  CommandSpawn spawn{commands};
  spawn_pieces(spawn, root.id(), pieces(icon, size, color), color);
  return root.id();
}

}  // namespace tsr_design::icons
