#include "deck_model/placement.hpp"

#include <cmath>
#include <numbers>

namespace deck_model {

Transform3d screen_placement(const Transform3d& camera, Vec2 slide_size, float fov_degrees) {
  const float d = (slide_size.y / 1000.0F / 2.0F) /
                  std::tan(fov_degrees * std::numbers::pi_v<float> / 180.0F / 2.0F);
  const Vec3 forward = camera.rotation.rotate({0.0F, 0.0F, -1.0F});
  Transform3d pose;
  pose.rotation = camera.rotation;
  pose.translation = camera.translation + forward * (d * 0.1F);
  pose.scale = {0.1F, 0.1F, 0.1F};
  return pose;
}

namespace {

// v / |v|, or `fallback` when v has no finite positive length.
Vec3 normalised_or(Vec3 v, Vec3 fallback) {
  const float len = v.length();
  if (!(len > 0.0F) || !std::isfinite(len)) return fallback;
  return v * (1.0F / len);
}

}  // namespace

FlightBend flight_bend(Quat a, Quat b, float s, float u) {
  const Vec3 up = normalised_or(a.rotate({0, 1, 0}) + b.rotate({0, 1, 0}), {0, 1, 0});
  const Vec3 forward = normalised_or(a.rotate({0, 0, 1}) + b.rotate({0, 0, 1}), {0, 0, 1});
  const Vec3 v = up * s + forward * u;
  const float len = v.length();
  const float inv = 1.0F / len;
  if (!(std::isfinite(inv) && inv > 0.0F)) return {{0.0F, 1.0F, 0.0F}, len};
  return {v * inv, len};
}

Vec3 flight_point(Vec3 start, Vec3 end, Vec3 bend_direction, float k, float t) {
  Vec3 p = start * (1.0F - t) + end * t;
  if (k != 0.0F) {
    const Vec3 dir = normalised_or(bend_direction, {0.0F, 1.0F, 0.0F});
    p = p + dir * (4.0F * k * (end - start).length() * t * (1.0F - t));
  }
  return p;
}

bool clip_to_box(std::vector<Vec2>& polygon, float width, float height) {
  // Signed distance inside each half-plane, in order x >= 0, y >= 0,
  // x <= width, y <= height.
  const auto distance = [&](int plane, Vec2 p) {
    switch (plane) {
      case 0:
        return p.x;
      case 1:
        return p.y;
      case 2:
        return width - p.x;
      default:
        return height - p.y;
    }
  };
  std::vector<Vec2> out;
  for (int plane = 0; plane < 4; ++plane) {
    if (polygon.size() < 3) break;
    bool all_inside = true;
    for (const Vec2 p : polygon) all_inside = all_inside && distance(plane, p) >= 0.0F;
    if (all_inside) continue;
    out.clear();
    Vec2 prev = polygon.back();
    float dprev = distance(plane, prev);
    for (const Vec2 cur : polygon) {
      const float dcur = distance(plane, cur);
      if ((dprev >= 0.0F) != (dcur >= 0.0F)) {
        const float f = dprev / (dprev - dcur);
        out.push_back(prev + (cur - prev) * f);
      }
      if (dcur >= 0.0F) out.push_back(cur);
      prev = cur;
      dprev = dcur;
    }
    polygon.swap(out);
  }
  if (polygon.size() < 3) return false;
  const Vec2 o = polygon[0];
  for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
    const Vec2 a = polygon[i] - o, b = polygon[i + 1] - o;
    if (a.x * b.y - a.y * b.x != 0.0F) return true;
  }
  return false;
}

}  // namespace deck_model
