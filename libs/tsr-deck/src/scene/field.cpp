// The backdrop field's records: colours, the sky and its glow direction,
// the route through the stops, wisps, dust, the planet and the cloud
// pictures.
#include "tsr_deck/scene_field.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "deck_model/coords.hpp"
#include "quat.hpp"
#include "tsr_deck/scene.hpp"

namespace tsr_deck::scene::field {
namespace {

constexpr Rgb kWhite{1.0F, 1.0F, 1.0F};
// This and kPlanetFirst have unit length, as the code needs: one is used in dot products read as
// cosines, the other is multiplied by a distance.
constexpr Vec3 kDefaultGlow{0.7322183F, 0.5466561F, 0.4062307F};
constexpr Vec3 kPlanetFirst{-0.3374719F, 0.2169462F, -0.9159951F};
// Has to be at least 2, because route divides by one less than this.
constexpr std::size_t kCurvePoints = 2000;
constexpr int kSamplesPerSegment = 240;

// The unit vector, or `fallback` when the length is zero or not finite.
Vec3 unit_or(Vec3 v, Vec3 fallback) {
  const float l = v.length();
  if (!(std::isfinite(l) && l > 0.0F)) return fallback;
  const Vec3 u = v * (1.0F / l);
  // A length can be positive yet so small that its reciprocal overflows, which shows only in the
  // result.
  if (!(std::isfinite(u.x) && std::isfinite(u.y) && std::isfinite(u.z))) return fallback;
  return u;
}

// The offset is in the slide's own frame. Only rotation and translation are applied, not the
// placement's scale.
Vec3 point_of(const deck_model::Transform3d& placement, Vec3 offset) {
  return placement.translation + placement.rotation.rotate(offset);
}

Vec3 lerp(Vec3 a, Vec3 b, float f) { return a * (1.0F - f) + b * f; }

}  // namespace

// ---- Colours

Rgb deepen(Rgb c, float amount) {
  const float mx = std::max({c[0], c[1], c[2]});
  const float mn = std::min({c[0], c[1], c[2]});
  // Written so that NaN channels fail the tests and keep the colour.
  if (!(mx > 0.0F) || !(mx - mn > 0.00001F)) return c;
  // Raises the saturation and keeps the largest channel and the hue. For (0.8, 0.6, 0.4) and
  // amount 0.5, s goes from 0.5 to 0.75, the smallest channel drops to 0.2 and the result is (0.8,
  // 0.5, 0.2). Black and grey have returned above, so no division here is by zero.
  const float s = (mx - mn) / mx;
  const float k = std::clamp(amount, 0.0F, 1.0F);
  const float s2 = s + k * (1.0F - s);
  const float mn2 = mx * (1.0F - s2);
  Rgb out{};
  for (int i = 0; i < 3; ++i) out[i] = mn2 + (mx - mn2) * (c[i] - mn) / (mx - mn);
  return out;
}

Rgb lighten(Rgb c, float amount) {
  const float a = std::clamp(amount, 0.0F, 1.0F);
  return {c[0] + (1.0F - c[0]) * a, c[1] + (1.0F - c[1]) * a, c[2] + (1.0F - c[2]) * a};
}

// The index wraps, so a short palette still answers: color(2) of two colours is the first one. An
// empty palette gives white.
Rgb Palette::color(std::size_t index) const {
  if (colors.empty()) return kWhite;
  return colors[index % colors.size()];
}
Rgb Palette::line() const { return color(0); }
Rgb Palette::tint() const { return lighten(color(0), 0.35F); }
// With one or two colours both ends are the same, since color(2) wraps back to the first.
std::array<Rgb, 2> Palette::route() const {
  if (colors.empty()) return {kWhite, kWhite};
  return {deepen(color(0), 0.2F), deepen(color(2), 0.2F)};
}
// The ten slots act as weights, because dust picks one by tenths: five pale first colours, two
// deep first, two deep second and one deep third.
std::array<Rgb, 10> Palette::dust() const {
  std::array<Rgb, 10> out{};
  if (colors.empty()) {
    out.fill(kWhite);
    return out;
  }
  const Rgb c0 = color(0), c1 = colors.size() > 1 ? colors[1] : colors[0], c2 = color(2);
  for (int i = 0; i < 5; ++i) out[static_cast<std::size_t>(i)] = lighten(c0, 0.5F);
  out[5] = out[6] = deepen(c0, 0.2F);
  out[7] = out[8] = deepen(c1, 0.2F);
  out[9] = deepen(c2, 0.2F);
  return out;
}
std::vector<deck_model::Color> Palette::wisps() const {
  std::vector<deck_model::Color> out;
  // Runs at least once, so an empty palette gives one white entry and the result is never empty.
  for (std::size_t i = 0; i < std::max<std::size_t>(colors.size(), 1); ++i) {
    const Rgb c = deepen(color(i), 0.45F);
    out.push_back(deck_model::Color::rgba(c[0], c[1], c[2], 1.0F));
  }
  return out;
}

Sky Palette::sky(std::span<const Sight> sights, std::uint32_t palette_index, float brightness) const {
  const Rgb d = deepen(color(palette_index), 0.45F);
  const Rgb g{brightness * d[0], brightness * d[1], brightness * d[2]};
  Sky sky;
  sky.colors[0] = space;
  for (int i = 0; i < 3; ++i) sky.colors[1][static_cast<std::size_t>(i)] = 0.28F * g[i] + 0.72F * space[i];
  sky.colors[2] = g;
  // Made from d and not from g, so brightness does not change this last colour.
  sky.colors[3] = lighten(d, 0.35F);
  sky.steps = {{{-0.3F, 0.35F}, {0.28F, 0.8F}, {0.76F, 1.0F}}};
  sky.glow = glow_direction(sights);
  return sky;
}

// ---- Glow direction

float glow_load(std::span<const Sight> sights, Vec3 v) {
  // Measures how far v points towards the slides as seen from their cameras; 1 or less is
  // acceptable. That means a cosine of at most 0.45 (about 63 degrees away) to each pane's centre
  // and at most 0.6 (about 53 degrees) to each sampled point. Without sights the lowest float is
  // returned, which passes.
  float load = std::numeric_limits<float>::lowest();
  for (const Sight& s : sights) {
    const Vec3 eye = s.camera.transform.translation;
    const auto& placement = s.pane.placement;
    const float centre = v.dot(unit_or(placement.translation - eye, {0, 0, -1})) / 0.45F;
    const auto size = deck_model::coords::plane_size(s.pane.size.x, s.pane.size.y);
    float corner = std::numeric_limits<float>::lowest();
    for (int row = 0; row <= 4; ++row) {
      for (int col = 0; col <= 4; ++col) {
        // Columns 0 to 4 map to -1, -0.5, 0, 0.5 and 1 half widths, and rows likewise, so the grid
        // includes the corners and edges.
        const Vec3 local{size.x / 2.0F * (static_cast<float>(col) / 2.0F - 1.0F),
                         size.y / 2.0F * (static_cast<float>(row) / 2.0F - 1.0F), 0.0F};
        corner = std::max(corner, v.dot(unit_or(point_of(placement, local) - eye, {0, 0, -1})));
      }
    }
    load = std::max(load, std::max(centre, corner / 0.6F));
  }
  return load;
}

Vec3 glow_direction(std::span<const Sight> sights) {
  // The default direction is kept whenever it passes, and its load is the value to beat when no
  // candidate passes.
  const float first = glow_load(sights, kDefaultGlow);
  if (first <= 1.0F) return kDefaultGlow;
  std::vector<Vec3> candidates;
  candidates.reserve(512);
  for (int i = 0; i < 512; ++i) {
    // Heights fall in even steps from 0.998 to -0.998 while the angle turns on by a fixed amount,
    // which spreads the candidates over the whole sphere without touching the poles.
    const float y = 1.0F - 2.0F * (static_cast<float>(i) + 0.5F) / 512.0F;
    const float r = std::sqrt(1.0F - y * y);
    const float angle = 2.3999631F * static_cast<float>(i);
    candidates.push_back({std::cos(angle) * r, y, std::sin(angle) * r});
  }
  // Puts the directions closest to the default first, so the first one that passes is also the
  // least change. strong_order gives a total order even with NaN, which the sort needs.
  std::ranges::stable_sort(candidates, [](Vec3 a, Vec3 b) {
    return std::strong_order(a.dot(kDefaultGlow), b.dot(kDefaultGlow)) > 0;
  });
  Vec3 best = kDefaultGlow;
  float best_load = first;
  for (const Vec3& c : candidates) {
    const float load = glow_load(sights, c);
    if (load <= 1.0F) return c;
    if (load < best_load) {
      best = c;
      best_load = load;
    }
  }
  return best;
}

// ---- Route

Vec3 Route::at(float t) const {
  if (curve.empty()) return {};
  const std::size_t n = curve.size();
  // The curve points are evenly spaced by length, so t is a fraction of the route's length. With
  // 2000 points t = 0.5 gives x = 999.5, midway between points 999 and 1000; at t = 1 both indices
  // are the last point.
  const float x = std::clamp(t, 0.0F, 1.0F) * static_cast<float>(n - 1);
  const std::size_t i = std::min(static_cast<std::size_t>(std::floor(x)), n - 1);
  const std::size_t i2 = std::min(i + 1, n - 1);
  const float f = x - static_cast<float>(i);
  return curve[i] * (1.0F - f) + curve[i2] * f;
}

// Finds the nearest curve point by squared distance and turns its index into a length, so the
// answer is exact only to one curve step. It relies on the even spacing made by route: with length
// 100, index 500 of 2000 points gives about 25. Equal distances keep the earlier point, and an
// empty curve gives 0 times the length.
float Route::along(Vec3 p) const {
  std::size_t best = 0;
  float best_d = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < curve.size(); ++i) {
    const Vec3 d = curve[i] - p;
    const float q = d.dot(d);
    if (q < best_d) {
      best_d = q;
      best = i;
    }
  }
  const std::size_t n = std::max<std::size_t>(curve.size(), 2);
  return length * static_cast<float>(best) / static_cast<float>(n - 1);
}

namespace {

// A centripetal Catmull-Rom point between p1 and p2 (Barry and Goldman's
// pyramid).
Vec3 centripetal(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t0, float t1, float t2, float t3, float t) {
  // The knots must rise strictly from t0 to t3, or a division is by zero. At t = t1 the result is
  // p1 and at t = t2 it is p2, so neighbouring segments meet at the control points.
  const Vec3 a1 = p0 * ((t1 - t) / (t1 - t0)) + p1 * ((t - t0) / (t1 - t0));
  const Vec3 a2 = p1 * ((t2 - t) / (t2 - t1)) + p2 * ((t - t1) / (t2 - t1));
  const Vec3 a3 = p2 * ((t3 - t) / (t3 - t2)) + p3 * ((t - t2) / (t3 - t2));
  const Vec3 b1 = a1 * ((t2 - t) / (t2 - t0)) + a2 * ((t - t0) / (t2 - t0));
  const Vec3 b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
  return b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1));
}

}  // namespace

// Builds control points through the stops, samples a smooth curve through them, then resamples it
// evenly by length. Each stop index must be valid for slides, as it is not checked here.
std::optional<Route> route(std::span<const deck_model::Slide> slides, std::span<const std::size_t> stops,
                           const RouteProfile& profile) {
  if (stops.empty()) return std::nullopt;
  std::vector<const deck_model::Slide*> stop_slides;
  std::vector<Vec3> route_points;
  for (const std::size_t s : stops) {
    const auto& slide = slides[s];
    stop_slides.push_back(&slide);
    route_points.push_back(
        point_of(slide.placement, slide.edge ? profile.slab_anchor : profile.anchor));
  }
  const std::size_t count = stops.size();
  // The way out continues the line between the last two stops; a single stop uses its slide's own
  // -Z direction.
  const Vec3 exit =
      count >= 2 ? unit_or(route_points[count - 1] - route_points[count - 2], {0, 0, -1})
                 : stop_slides[0]->placement.rotation.rotate({0, 0, -1});

  std::vector<Vec3> control;
  std::vector<std::size_t> marks;
  control.push_back(point_of(stop_slides[0]->placement, {-2.7F, -1.9F, 5.8F}));
  // Each mark is taken just before its stop is pushed, so it is that stop's index in control. Two
  // stops with one approach offset give lead-in 0, stop 1, departure 2, approach 3, stop 4 and
  // exit 5, so the marks are 1 and 4.
  marks.push_back(control.size());
  control.push_back(route_points[0]);
  if (count >= 2) control.push_back(point_of(stop_slides[0]->placement, profile.departure));
  for (std::size_t i = 1; i < count; ++i) {
    for (const Vec3& offset : profile.approach) control.push_back(point_of(stop_slides[i]->placement, offset));
    marks.push_back(control.size());
    control.push_back(route_points[i]);
    if (i + 1 < count) control.push_back(point_of(stop_slides[i]->placement, profile.departure));
  }
  control.push_back(route_points[count - 1] + exit * 6.5F + Vec3{-1.5F, 0.7F, 0.0F});

  const auto n = static_cast<std::int64_t>(control.size());
  // The first and last segments need a neighbour beyond the ends, so the end points are mirrored
  // outwards. control has at least three points here: the lead-in, a stop and the exit.
  const auto p = [&](std::int64_t k) -> Vec3 {
    if (k < 0) return control[0] * 2.0F - control[1];
    if (k >= n) return control[static_cast<std::size_t>(n - 1)] * 2.0F - control[static_cast<std::size_t>(n - 2)];
    return control[static_cast<std::size_t>(k)];
  };
  std::vector<Vec3> samples;
  samples.reserve(static_cast<std::size_t>((n - 1) * kSamplesPerSegment + 1));
  for (std::int64_t j = 0; j + 1 < n; ++j) {
    const Vec3 p0 = p(j - 1), p1 = p(j), p2 = p(j + 1), p3 = p(j + 2);
    const float t0 = 0.0F;
    // Knot steps are the square root of the point distance, as a centripetal curve needs. The
    // floor keeps the knots apart by at least 0.01 when control points coincide.
    const float t1 = std::sqrt(std::max((p1 - p0).length(), 0.0001F));
    const float t2 = t1 + std::sqrt(std::max((p2 - p1).length(), 0.0001F));
    const float t3 = t2 + std::sqrt(std::max((p3 - p2).length(), 0.0001F));
    // Leaves out the segment's end, which is the next one's first sample; the very last point is
    // added after the loop. Control point j therefore sits at sample j * 240, which the stations
    // rely on.
    for (int s = 0; s < kSamplesPerSegment; ++s) {
      const float t = t1 + (t2 - t1) * static_cast<float>(s) / static_cast<float>(kSamplesPerSegment);
      samples.push_back(centripetal(p0, p1, p2, p3, t0, t1, t2, t3, t));
    }
  }
  samples.push_back(control.back());

  // c[k] is the length walked up to sample k, starting at 0 and never falling.
  std::vector<float> c(samples.size(), 0.0F);
  for (std::size_t k = 1; k < samples.size(); ++k) c[k] = c[k - 1] + (samples[k] - samples[k - 1]).length();
  Route out;
  out.profile = profile;
  out.length = c.back();
  const std::size_t last = samples.size() - 1;
  out.curve.reserve(kCurvePoints);
  std::size_t lower = 0;
  for (std::size_t j = 0; j < kCurvePoints; ++j) {
    const float target = out.length * static_cast<float>(j) / static_cast<float>(kCurvePoints - 1);
    // The targets only rise, so the search goes on from the last bracket and passes over the
    // samples once.
    std::size_t k = j == 0 ? 1 : lower + 1;
    k = std::min(k, last);
    while (k < last && c[k] < target) ++k;
    lower = k - 1;
    // Repeated samples make the bracket's length zero; the floor on the divisor avoids dividing by
    // it.
    const float f = std::clamp((target - c[lower]) / std::max(c[k] - c[lower], 0.000001F), 0.0F, 1.0F);
    out.curve.push_back(lerp(samples[lower], samples[k], f));
  }
  for (std::size_t i = 0; i < count; ++i) {
    Station st;
    // The mark gives the stop's sample, so mark 4 reads c[960], the length at which the curve
    // passes the stop.
    st.along = c[std::min(marks[i] * kSamplesPerSegment, last)];
    st.position = route_points[i];
    st.rotation = stop_slides[i]->placement.rotation;
    if (stop_slides[i]->edge) st.edge = point_of(stop_slides[i]->placement, {0.0F, -0.5496F, -0.048F});
    out.stations.push_back(st);
  }
  return out;
}

// ---- Wisps, dust and the planet

std::vector<Wisp> wisps(const Route& route, std::span<const deck_model::Color> colors, std::size_t count,
                        float near, float far, float size) {
  std::vector<Wisp> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Draws are keyed by the wisp's index and a number per use, so an added draw needs a new
    // number.
    const auto r = [&](std::uint32_t k) { return rand("wisp", i, k); };
    const Vec3 base =
        route.at(static_cast<float>(i) / static_cast<float>(std::max<std::size_t>(count, 2) - 1));
    // The height runs from -0.8 to 0.5 before scaling, for draws in 0 to 1, so more wisps lie
    // below the route than above it.
    const Vec3 dir = unit_or({2 * r(0) - 1, 1.3F * r(1) - 0.8F, 2 * r(2) - 1}, {0, 1, 0});
    Wisp w;
    w.position = base + dir * (near + (far - near) * r(3));
    const float width = size * (1.0F + r(4));
    w.size = {width, width * (0.55F + 0.35F * r(5))};
    w.variant = static_cast<std::uint32_t>(i % 3);
    w.angle = 2.0F * std::numbers::pi_v<float> * r(6);
    w.opacity = 0.05F + 0.06F * r(7);
    w.color = colors.empty() ? deck_model::Color::rgba(1, 1, 1, 1) : colors[i % colors.size()];
    out.push_back(w);
  }
  return out;
}

namespace {

// The candidate keeps every camera's view of its slide clear.
bool keeps_views(Vec3 p, std::span<const Sight> sights) {
  for (const Sight& s : sights) {
    const Vec3 eye = s.camera.transform.translation;
    const auto& placement = s.pane.placement;
    // Nothing may come within 0.9 of the line from the eye to the middle of the pane.
    if (path_distance(eye, placement.translation, p) < 0.9F) return false;
    // A pane with alpha below 1 shows what lies behind it, so points there are tested too. N and O
    // are the depths of pane and point from the eye along the normal. A ratio up to 1 means the
    // point is not behind the pane, and more than 9 beyond it is accepted.
    if (s.pane.alpha < 1.0F) {
      const Vec3 n = placement.rotation.rotate({0, 0, 1});
      const float N = (placement.translation - eye).dot(n);
      const float O = (p - eye).dot(n);
      if (std::fabs(N) >= 0.0001F && !(O / N <= 1.0F || std::fabs(O - N) > 9.0F)) {
        // The line from eye to point meets the pane's plane at N / O of the way: with N = -10 and
        // O = -12 that is 0.83. The crossing is then compared with the pane in its own frame,
        // widened by 0.15.
        const Vec3 crossing = eye + (p - eye) * (N / O);
        const Vec3 local = quat::conjugate(placement.rotation).rotate(crossing - placement.translation);
        const auto size = deck_model::coords::plane_size(s.pane.size.x, s.pane.size.y);
        if (std::fabs(local.x) <= size.x / 2 + 0.15F && std::fabs(local.y) <= size.y / 2 + 0.15F) return false;
      }
    }
    if (pane_distance(p, s.pane) < 0.12F) return false;
  }
  return true;
}

}  // namespace

Dust dust(const Route& route, std::span<const Sight> sights, Vec3 lo, Vec3 hi, std::size_t count,
          const std::array<Rgb, 10>& colors, float near, float far, float twinkle, float route_fraction) {
  Dust out;
  out.twinkle = twinkle;
  for (std::size_t j = 0; j < count; ++j) {
    std::optional<Vec3> placed;
    // A mote gets eight tries and is left out if all fail, so the result may hold fewer than
    // count.
    for (std::uint32_t a = 0; a < 8 && !placed; ++a) {
      // Every try has its own block of 16 draw numbers, so try 2 starts at 32; numbers within a
      // try must stay below 16 or they run into the next.
      const std::uint32_t b = 16 * a;
      const auto r = [&](std::uint32_t k) { return rand("dust", j, b + k); };
      Vec3 candidate;
      if (r(0) < route_fraction) {
        const Vec3 point = route.at(r(1));
        // The power moves draws outwards: 0.5 becomes about 0.62 of the way from near to far.
        const float distance = near + (far - near) * std::pow(r(2), 0.7F);
        const Vec3 u = direction("dust", j, b + 3);
        candidate = point + Vec3{u.x, 0.75F * u.y, u.z} * distance;
      } else {
        candidate = {lo.x - 14 + (hi.x - lo.x + 28) * r(5), lo.y - 10 + (hi.y - lo.y + 20) * r(6),
                     lo.z - 14 + (hi.z - lo.z + 28) * r(7)};
      }
      if (sights.empty() || keeps_views(candidate, sights)) placed = candidate;
    }
    if (!placed) continue;
    // A separate key makes a mote's look depend on j alone and not on which try found its place.
    const auto q = [&](std::uint32_t k) { return rand("dust-look", j, k); };
    Mote m;
    m.position = *placed;
    // A draw of 0.73 picks slot 7; the limit of 9 covers a draw of 1.
    m.color = colors[std::min<std::size_t>(static_cast<std::size_t>(q(0) * 10.0F), 9)];
    m.size = q(1) < 0.06F ? 2.4F + 1.4F * q(2) : 0.8F + 1.2F * q(2);
    m.phase = q(3);
    out.motes.push_back(m);
  }
  return out;
}

std::optional<Planet> planet(std::span<const Sight> sights, Vec3 lo, Vec3 hi, float min_distance,
                             float radius_fraction, float moon_fraction) {
  const Vec3 centre = (lo + hi) * 0.5F;
  const float distance = std::max(3.0F * (hi - lo).length(), min_distance);
  const float radius = radius_fraction * distance;
  // The moon's fraction is of the planet's radius, not of the distance.
  const float moon_radius = moon_fraction * radius;
  const auto place = [&](Vec3 d) {
    Planet pl;
    pl.position = centre + d * distance;
    // A horizontal direction square to d. When d is vertical there is none, and the zero fallback
    // makes the offset below use the X axis instead.
    const Vec3 t = unit_or({-d.z, 0.0F, d.x}, {});
    const bool formed = !(t == Vec3{});
    // In planet radii the moon sits 1.65 to the side, 1.15 up and 1.35 back towards the scene.
    const Vec3 offset = (formed ? t * -1.65F + Vec3{0, 1.15F, 0} : Vec3{-1.65F, 1.15F, 0}) - d * 1.35F;
    pl.moon = pl.position + offset * radius;
    pl.radius = radius;
    pl.moon_radius = moon_radius;
    pl.toward = d * -1.0F;
    return pl;
  };
  // Both bodies must be out of every view, with margins of 1.6 planet radii and 3.3 moon radii.
  const auto free = [&](const Planet& pl) {
    for (const Sight& s : sights) {
      if (in_view(pl.position, s.camera, s.pane, 1.6F * pl.radius)) return false;
      if (in_view(pl.moon, s.camera, s.pane, 3.3F * pl.moon_radius)) return false;
    }
    return true;
  };
  // The fixed direction is preferred; the 96 drawn ones are tried only when a view contains the
  // planet or moon there. If all fail the result is empty, which callers must handle.
  if (const Planet first = place(kPlanetFirst); free(first)) return first;
  for (std::uint32_t i = 0; i < 96; ++i) {
    const Vec3 u = direction("planet", i, 0);
    const float r = rand("planet", i, 2);
    // The z part is at most -0.2 before scaling, so the planet stays on the -Z side of the scene.
    const Vec3 d = unit_or({u.x, 0.2F + 0.55F * r, -0.2F - std::fabs(u.z)}, {0, 0, -1});
    if (const Planet pl = place(d); free(pl)) return pl;
  }
  return std::nullopt;
}

std::vector<float> cloud_texture(std::uint32_t variant) {
  std::vector<float> v(256 * 256, 0.0F);
  const std::string seed = "cloud" + std::to_string(variant);
  for (std::uint32_t i = 0; i < 24; ++i) {
    const auto r = [&](std::uint32_t k) { return rand(seed, i, k); };
    // For draws in 0 to 1 each disc ends at least 4 pixels inside the picture, so the border stays
    // 0. With cx = 176 and cy = 128 the radius is at most 24 + 52 = 76, which reaches x = 252.
    const float cx = 128.0F + 48.0F * (2 * r(0) - 1), cy = 128.0F + 40.0F * (2 * r(1) - 1);
    const float radius =
        24.0F + r(2) * std::max(128.0F - std::max(std::fabs(cx - 128), std::fabs(cy - 128)) - 4 - 24, 0.0F);
    const float strength = 0.06F + 0.14F * r(3);
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        const float dx = static_cast<float>(x) + 0.5F - cx, dy = static_cast<float>(y) + 0.5F - cy;
        const float d = std::sqrt(dx * dx + dy * dy) / radius;
        if (d < 1.0F) {
          // Each disc fades evenly to nothing at its rim and is laid over the earlier ones, so
          // values add up without passing 1: 0.1 over 0.5 gives 0.55.
          const float a = strength * (1.0F - d);
          float& value = v[static_cast<std::size_t>(y) * 256 + static_cast<std::size_t>(x)];
          value = a + (1.0F - a) * value;
        }
      }
    }
  }
  return v;
}

}  // namespace tsr_deck::scene::field
