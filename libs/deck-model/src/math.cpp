#include "deck_model/math.hpp"

#include "deck_model/json.hpp"

namespace deck_model {

void Vec2::write_json(JsonWriter& w) const {
  w.begin_array();
  w.number(x);
  w.number(y);
  w.end_array();
}

void Vec3::write_json(JsonWriter& w) const {
  w.begin_array();
  w.number(x);
  w.number(y);
  w.number(z);
  w.end_array();
}

void Quat::write_json(JsonWriter& wr) const {
  wr.begin_array();
  wr.number(x);
  wr.number(y);
  wr.number(z);
  wr.number(w);
  wr.end_array();
}

Quat Quat::from_axis_angle(Vec3 axis, float angle) {
  const float s = std::sin(angle * 0.5F);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5F)};
}

Vec3 Quat::rotate(Vec3 v) const {
  // v' = v + 2w (u x v) + 2 u x (u x v), u the vector part.
  const Vec3 u{x, y, z};
  const Vec3 t = u.cross(v) * 2.0F;
  return v + t * w + u.cross(t);
}

Vec3 Mat4::transform_point(Vec3 p) const {
  const auto& c = cols;
  return {c[0][0] * p.x + c[1][0] * p.y + c[2][0] * p.z + c[3][0],
          c[0][1] * p.x + c[1][1] * p.y + c[2][1] * p.z + c[3][1],
          c[0][2] * p.x + c[1][2] * p.y + c[2][2] * p.z + c[3][2]};
}

Mat4 Mat4::translation(Vec3 t) {
  Mat4 m;
  m.cols[3] = {t.x, t.y, t.z, 1.0F};
  return m;
}

std::array<float, 4> Mat4::transform(std::array<float, 4> v) const {
  std::array<float, 4> out{};
  for (int r = 0; r < 4; ++r) {
    out[r] = cols[0][r] * v[0] + cols[1][r] * v[1] + cols[2][r] * v[2] + cols[3][r] * v[3];
  }
  return out;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 out;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0F;
      for (int k = 0; k < 4; ++k) sum += a.cols[k][r] * b.cols[c][k];
      out.cols[c][r] = sum;
    }
  }
  return out;
}

std::optional<Mat4> Mat4::inverse() const {
  // Cofactors by 2x2 sub-determinants, in double so that camera matrices
  // with a near plane of 0.1 keep their precision.
  double m[16];
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) m[c * 4 + r] = cols[c][r];
  }
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0 || !std::isfinite(det)) return std::nullopt;
  Mat4 out;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) out.cols[c][r] = static_cast<float>(inv[c * 4 + r] / det);
  }
  return out;
}

}  // namespace deck_model
