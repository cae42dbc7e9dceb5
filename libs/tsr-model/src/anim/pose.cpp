/*
 * Converts direction and origin text to vectors and computes progress values for effects. In these
 * vectors x grows to the right and y grows downwards, so "top" is negative. direction_vector tries
 * the fixed names first and falls back to parse_direction_vector for a pair of numbers.
 */
#include "tsr_model/anim/pose.hpp"

#include "tsr_model/anim/build.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace tsr_model::anim {
namespace {

std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<double> read_f64(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  double v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Trailing characters make the number invalid. "inf" and "nan" do pass here and are caught by
  // the length test in parse_direction_vector.
  if (error != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

Vec2 origin_vec(std::string_view origin) {
  if (origin == "top") return {0, -1};
  if (origin == "left") return {-1, 0};
  if (origin == "right") return {1, 0};
  if (origin == "bottom") return {0, 1};
  return {0, 0};
}

Vec2 direction_vector(std::string_view direction) {
  // One over the square root of two, which gives the diagonals length 1 like the straight
  // directions.
  constexpr float a = 0.70710677F;
  if (direction == "top") return {0, -1};
  if (direction == "right") return {1, 0};
  if (direction == "bottom") return {0, 1};
  if (direction == "top-left") return {-a, -a};
  if (direction == "top-right") return {a, -a};
  if (direction == "bottom-left") return {-a, a};
  if (direction == "bottom-right") return {a, a};
  // "left" skips the parse because it is also the result for unreadable text.
  if (direction != "left") {
    if (auto v = parse_direction_vector(direction)) return *v;
  }
  return {-1, 0};
}

std::optional<Vec2> parse_direction_vector(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = read_f64(text.substr(0, comma));
  const auto y = read_f64(text.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  const double length = std::hypot(*x, *y);
  // A zero vector has no direction, and the negated comparison also rejects NaN. "3,4" has length
  // 5 and gives 0.6 and 0.8.
  if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
  return Vec2{static_cast<float>(*x / length), static_cast<float>(*y / length)};
}

std::optional<float> emphasis_progress(const Anim& anim, float t) {
  const float d = anim.duration;
  if (!(t > 0) || !std::isfinite(t) || !(d > 0) || !std::isfinite(d)) return std::nullopt;  // no division by 0
  // A repeat of 0 skips this end test, so the effect keeps running. With duration 0.8 and repeat
  // 2, t = 1.2 is halfway through the second pass and gives 0.5, while t = 2 gives nullopt.
  if (anim.repeat > 0 && t >= d * static_cast<float>(anim.repeat)) return std::nullopt;
  const float runs = t / d;
  return runs - std::floor(runs);
}

// The usual bounce-out curve, made of four parabolas. Each branch shifts x to the centre of its
// own arc and adds that arc's lowest value; at x = 1 the last one gives 0.015625 + 0.984375 = 1.
float bounce(float x) {
  constexpr float n = 7.5625F;
  constexpr float d = 2.75F;
  if (x < 1 / d) return n * x * x;
  if (x < 2 / d) {
    x -= 1.5F / d;
    return n * x * x + 0.75F;
  }
  if (x < 2.5F / d) {
    x -= 2.25F / d;
    return n * x * x + 0.9375F;
  }
  x -= 2.625F / d;
  return n * x * x + 0.984375F;
}

}  // namespace tsr_model::anim
