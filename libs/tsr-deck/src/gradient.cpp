/*
 * Turns CSS-like gradient text into a deck_model::Gradient, or into nothing when a part cannot be
 * read. parse cuts the text into a name and comma-separated pieces, and reads the first piece as a
 * colour stop or, failing that, as a direction, shape or centre. The remaining pieces must be
 * stops, which stop reads with percent and, for conic kinds, degrees. Offsets are filled in only
 * after all stops are known, and the geometry is then worked out in a unit square whose y axis
 * points down.
 */
#include "tsr_deck/gradient.hpp"

#include <cmath>

#include "numbers.hpp"
#include "text.hpp"
#include "tsr_deck/css.hpp"
#include "tsr_deck/look.hpp"

namespace tsr_deck::gradient {
namespace {

using deck_model::Color;
using deck_model::GradientKind;
using deck_model::Vec2;
using Stop = std::pair<Color, std::optional<float>>;

bool is_linear(GradientKind k) { return k == GradientKind::Linear || k == GradientKind::RepeatingLinear; }
bool is_radial(GradientKind k) { return k == GradientKind::Radial || k == GradientKind::RepeatingRadial; }
bool is_repeating(GradientKind k) {
  return k == GradientKind::RepeatingLinear || k == GradientKind::RepeatingRadial ||
         k == GradientKind::RepeatingConic;
}

// Keywords match the whole text exactly, so other text falls through to degrees. Angles count
// clockwise from 0 at the top.
std::optional<float> linear_direction(std::string_view p) {
  struct Dir {
    std::string_view text;
    float angle;
  };
  static constexpr Dir dirs[] = {
      {"to top", 0},           {"to right", 90},         {"to bottom", 180},       {"to left", 270},
      {"to top right", 45},    {"to right top", 45},     {"to bottom right", 135}, {"to right bottom", 135},
      {"to bottom left", 225}, {"to left bottom", 225},  {"to top left", 315},     {"to left top", 315}};
  for (const auto& d : dirs) {
    if (p == d.text) return d.angle;
  }
  return degrees(p);
}

std::optional<float> horizontal(std::string_view w) {
  if (w == "left") return 0.0F;
  if (w == "center") return 0.5F;
  if (w == "right") return 1.0F;
  return percent(w);
}

// position passes allow_percent false on its second try, so a percentage is a vertical value only
// as the second word: "left 20%" gives (0, 0.2), while "20% left" is rejected.
std::optional<float> vertical(std::string_view w, bool allow_percent) {
  if (w == "top") return 0.0F;
  if (w == "center") return 0.5F;
  if (w == "bottom") return 1.0F;
  if (allow_percent) return percent(w);
  return std::nullopt;
}

std::optional<Vec2> position(std::string_view p) {
  const auto words = text::split_whitespace(p);
  if (words.size() == 1) {
    const auto w = words[0];
    if (w == "top") return Vec2{0.5F, 0.0F};
    if (w == "bottom") return Vec2{0.5F, 1.0F};
    if (w == "left") return Vec2{0.0F, 0.5F};
    if (w == "right") return Vec2{1.0F, 0.5F};
    if (w == "center") return Vec2{0.5F, 0.5F};
    if (const auto f = percent(w)) return Vec2{*f, 0.5F};
    return std::nullopt;
  }
  if (words.size() != 2) return std::nullopt;
  const auto x = horizontal(words[0]);
  const auto y = vertical(words[1], true);
  if (x && y) return Vec2{*x, *y};
  // The vertical word may come first, as in "top left".
  const auto y2 = vertical(words[0], false);
  const auto x2 = horizontal(words[1]);
  if (x2 && y2) return Vec2{*x2, *y2};
  return std::nullopt;
}

}  // namespace

bool is_conic(GradientKind kind) { return kind == GradientKind::Conic || kind == GradientKind::RepeatingConic; }

// Returns a fraction, so "25%" gives 0.25. The range is not limited: "150%" gives 1.5.
std::optional<float> percent(std::string_view t) {
  if (!t.ends_with('%')) return std::nullopt;
  const auto n = numbers::parse_decimal(t.substr(0, t.size() - 1));
  if (!n) return std::nullopt;
  const double f = *n / 100.0;
  if (!std::isfinite(f)) return std::nullopt;
  return static_cast<float>(f);
}

// Accepts a plain "0" or text that ends in a letter. A bare "45" or a percentage is turned away
// here, before css::angle_degrees sees it.
std::optional<float> degrees(std::string_view t) {
  if (t.empty()) return std::nullopt;
  if (t != "0") {
    const char last = t.back();
    const bool letter = (last >= 'a' && last <= 'z') || (last >= 'A' && last <= 'Z');
    if (!letter) return std::nullopt;
  }
  const auto a = css::angle_degrees(t);
  if (!a) return std::nullopt;
  return static_cast<float>(*a);
}

// A piece is one colour word and up to two offsets. Two offsets produce two stops of the same
// colour, so "red 10% 30%" is a solid band from 0.1 to 0.3. The words are split at whitespace, so
// the colour itself cannot contain any.
std::optional<std::vector<Stop>> stop(std::string_view piece, GradientKind kind) {
  const auto words = text::split_whitespace(piece);
  if (words.empty() || words.size() > 3) return std::nullopt;
  Color color{};
  if (words[0] == "transparent") {
    color = Color::rgba(0, 0, 0, 0);
  } else if (const auto c = look::parse_color(words[0])) {
    color = *c;
  } else {
    return std::nullopt;
  }
  std::vector<std::optional<float>> offsets;
  for (std::size_t i = 1; i < words.size(); ++i) {
    auto off = percent(words[i]);
    if (!off && is_conic(kind)) {
      // An angle on a conic stop becomes a share of the full turn: 90deg gives 0.25.
      if (const auto d = degrees(words[i])) off = *d / 360.0F;
    }
    if (!off) return std::nullopt;
    offsets.push_back(off);
  }
  std::vector<Stop> out;
  if (offsets.empty()) {
    out.push_back({color, std::nullopt});
  } else {
    for (const auto o : offsets) out.push_back({color, o});
  }
  return out;
}

std::optional<deck_model::Gradient> parse(std::string_view input) {
  const auto t = text::trim(input);
  const auto open = t.find('(');
  if (open == std::string_view::npos || !t.ends_with(')')) return std::nullopt;
  const auto name = t.substr(0, open);
  if (t.size() < open + 2) return std::nullopt;
  const auto args = t.substr(open + 1, t.size() - open - 2);

  struct Name {
    std::string_view text;
    GradientKind kind;
    float angle;
  };
  static constexpr Name names[] = {{"linear-gradient", GradientKind::Linear, 180},
                                   {"radial-gradient", GradientKind::Radial, 0},
                                   {"conic-gradient", GradientKind::Conic, 0},
                                   {"repeating-linear-gradient", GradientKind::RepeatingLinear, 180},
                                   {"repeating-radial-gradient", GradientKind::RepeatingRadial, 0},
                                   {"repeating-conic-gradient", GradientKind::RepeatingConic, 0}};
  // The name must match exactly. The angle stored beside it applies when the text gives none,
  // which for linear kinds is 180, top to bottom.
  const Name* found = nullptr;
  for (const auto& n : names) {
    if (n.text == name) found = &n;
  }
  if (found == nullptr) return std::nullopt;
  const auto kind = found->kind;
  float angle = found->angle;
  Vec2 centre{0.5F, 0.5F};

  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // At least one piece is pushed even for empty arguments, so pieces[0] below exists. An empty
  // piece after a trailing comma is kept and later makes stop fail.
  while (true) {
    const auto comma = args.find(',', start);
    pieces.push_back(text::trim(args.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                  : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }

  std::vector<Stop> stops;
  std::size_t first_stop = 0;
  if (auto s = stop(pieces[0], kind)) {
    stops = std::move(*s);
    first_stop = 1;
  } else {
    const auto prelude = pieces[0];
    first_stop = 1;
    if (is_linear(kind)) {
      const auto a = linear_direction(prelude);
      if (!a) return std::nullopt;
      angle = *a;
    } else {
      std::string_view shape = prelude;
      std::optional<std::string_view> where;
      // The pieces are trimmed, so a leading "at " has no space before it and needs its own test.
      // "circle at 20% 30%" takes the other branch and splits into "circle" and "20% 30%".
      if (prelude.starts_with("at ")) {
        shape = {};
        where = prelude.substr(3);
      } else if (const auto at = prelude.find(" at "); at != std::string_view::npos) {
        shape = prelude.substr(0, at);
        where = prelude.substr(at + 4);
      }
      if (where) {
        const auto p = position(*where);
        if (!p) return std::nullopt;
        centre = *p;
      }
      if (is_radial(kind)) {
        if (!shape.empty() && shape != "circle") return std::nullopt;
      } else if (!shape.empty()) {
        if (!shape.starts_with("from ")) return std::nullopt;
        const auto a = degrees(shape.substr(5));
        if (!a) return std::nullopt;
        angle = *a;
      }
    }
  }
  for (std::size_t i = first_stop; i < pieces.size(); ++i) {
    auto s = stop(pieces[i], kind);
    if (!s) return std::nullopt;
    stops.insert(stops.end(), s->begin(), s->end());
  }
  // The limit counts expanded stops, so a piece with two offsets counts twice.
  if (stops.size() < 2 || stops.size() > 6) return std::nullopt;

  // Stops without a position are spaced evenly between their neighbours;
  // a position below an earlier one is raised to it.
  std::vector<float> offsets(stops.size(), 0.0F);
  offsets[0] = stops[0].second.value_or(0.0F);
  std::size_t i = 0;
  while (i + 1 < stops.size()) {
    // j moves on to the next stop with a position, or to the last stop, which defaults to 1. With
    // 0, none, none, 0.9 the span is 3 and the offsets become 0, 0.3, 0.6 and 0.9. With 60%
    // followed by 30%, next is raised to 0.6.
    std::size_t j = i + 1;
    while (j + 1 < stops.size() && !stops[j].second) ++j;
    const float prev = offsets[i];
    const float next = std::max(stops[j].second.value_or(1.0F), prev);
    const auto span = static_cast<float>(j - i);
    for (std::size_t k = 1; k <= j - i; ++k) offsets[i + k] = prev + (next - prev) * static_cast<float>(k) / span;
    i = j;
  }
  // The distance from first to last offset is the length that repeats, so it must be above zero.
  if (is_repeating(kind) && !(offsets.back() > offsets.front())) return std::nullopt;

  // fmod keeps the sign, so -90 stays -90 and the next line makes it 270.
  float a = std::fmod(angle, 360.0F);
  if (a < 0.0F) a += 360.0F;
  const float radians = a * 0.017453292F;

  deck_model::Gradient g;
  g.kind = kind;
  if (is_linear(kind)) {
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    // This length makes the line reach the corners of the unit square. At 90 degrees it is 1 and
    // runs from (0, 0.5) to (1, 0.5); at 45 degrees it is 1.414 and runs from (0, 1) to (1, 0).
    const float l = std::abs(s) + std::abs(c);
    g.start = {0.5F - s * l / 2.0F, 0.5F + c * l / 2.0F};
    g.end = {0.5F + s * l / 2.0F, 0.5F - c * l / 2.0F};
  } else if (is_radial(kind)) {
    g.start = centre;
    // On each axis the end lies as far from the centre as the farther side does: centre x 0.8
    // gives end x 1.6.
    g.end = {centre.x + std::max(centre.x, 1.0F - centre.x), centre.y + std::max(centre.y, 1.0F - centre.y)};
  } else {
    g.start = centre;
    // For conic kinds end is not a point: its x carries the starting angle in radians.
    g.end = {radians, 0.0F};
  }
  for (std::size_t n = 0; n < stops.size(); ++n) g.stops.emplace_back(offsets[n], stops[n].first);
  g.corner_radius = 0.0F;
  return g;
}

}  // namespace tsr_deck::gradient
