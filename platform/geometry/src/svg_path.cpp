// SVG path data in both directions. The reader follows the path grammar of
// SVG 1.1: numbers may run together where the grammar allows ("1-2", ".5.5"),
// arc flags are single digits, and a command letter may be left out after
// its first use (after a move, further pairs are lines).
#include <charconv>
#include <cmath>
#include <numbers>

#include "geometry/path.hpp"

namespace geometry {
namespace {

// Path data carries no tolerance of its own; a thousandth of a unit is far
// below anything visible. Pieces never exceed a quarter turn either way.
constexpr double kArcTolerance = 1e-3;

// A forward-only cursor over text it does not own, so the text must outlive it. Both number and
// flag skip whitespace before a value, and whitespace with one optional comma after it, so a
// caller can read arguments back to back without handling separators.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void skip_space() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
  }
  // Takes one comma at most. In "1,,2" the second comma stays in place, and the next number()
  // finds no digits there and fails.
  void skip_separator() {
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == ',') {
      ++pos_;
      skip_space();
    }
  }
  bool done() const { return pos_ >= text_.size(); }
  // The '\0' at the end matches no digit, sign or dot, so at_number() is false there without a
  // bounds check of its own.
  char peek() const { return done() ? '\0' : text_[pos_]; }
  void advance() { ++pos_; }
  bool at_number() const {
    const char c = peek();
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
  }

  // Scans ahead with p and moves pos_ past the number only once the value is accepted. The scan
  // stops at the first character that cannot extend the number: "1-2" gives 1 and then -2, and
  // ".5.5" gives 0.5 twice.
  std::optional<double> number() {
    skip_space();
    const std::size_t begin = pos_;
    std::size_t p = pos_;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
    // Counts digits on both sides of the dot, so ".5" passes while "." and "-" fail.
    std::size_t digits = 0;
    while (p < text_.size() && is_digit(text_[p])) ++p, ++digits;
    if (p < text_.size() && text_[p] == '.') {
      ++p;
      while (p < text_.size() && is_digit(text_[p])) ++p, ++digits;
    }
    if (digits == 0) return std::nullopt;
    // The exponent joins the number only if a digit follows it. In "1e" the number ends after the
    // 1, and the "e" is left to be read as a command letter, which the parser refuses.
    if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
      std::size_t q = p + 1;
      if (q < text_.size() && (text_[q] == '+' || text_[q] == '-')) ++q;
      if (q < text_.size() && is_digit(text_[q])) {
        while (q < text_.size() && is_digit(text_[q])) ++q;
        p = q;
      }
    }
    // from_chars takes no leading plus.
    std::size_t from = begin;
    if (text_[from] == '+') ++from;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(text_.data() + from, text_.data() + p, value);
    // A value out of range, such as 1e999, is an error here and not an infinity. The ptr test
    // demands that the whole scanned span was converted.
    if (ec != std::errc{} || ptr != text_.data() + p || !std::isfinite(value)) return std::nullopt;
    pos_ = p;
    skip_separator();
    return value;
  }

  // Reads exactly one character, which is what lets flags run together: in "a1 1 0 1010 0" the
  // text "1010" yields the flags 1 and 0 and then the number 10.
  std::optional<bool> flag() {
    skip_space();
    if (done() || (peek() != '0' && peek() != '1')) return std::nullopt;
    const bool value = peek() == '1';
    ++pos_;
    skip_separator();
    return value;
  }

 private:
  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Signed angle from u to v in radians, between -pi and pi, taken from the cross and dot products.
// The lengths cancel out, so neither vector needs normalizing.
double angle_between(Point u, Point v) {
  const double a = std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y);
  return a;
}

// Endpoint form to centre form, radii scaled up when they cannot reach.
void arc_to(BezPath& path, Point from, Point radii, double x_rotation_degrees, bool large_arc, bool sweep_flag,
            Point to) {
  // Equal end points draw nothing, and this also keeps a zero chord out of the divisions below.
  if (from == to) return;
  double rx = std::abs(radii.x), ry = std::abs(radii.y);
  if (rx == 0.0 || ry == 0.0) {
    path.line_to(to);
    return;
  }
  const double phi = x_rotation_degrees * std::numbers::pi / 180.0;
  const double cp = std::cos(phi), sp = std::sin(phi);
  const double dx = (from.x - to.x) / 2.0, dy = (from.y - to.y) / 2.0;
  // Half the chord, turned into the ellipse's own axes with the chord's midpoint as origin. There
  // `from` sits at (x1, y1) and `to` at (-x1, -y1).
  const double x1 = cp * dx + sp * dy, y1 = -sp * dx + cp * dy;
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // Above 1 the half chord reaches outside the ellipse. Scaling both radii by the root keeps their
  // ratio and makes them just fit: radii of 1 with a half chord of 5 give lambda 25, so both
  // become 5.
  if (lambda > 1.0) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // After scaling, num should be zero but may round to slightly below it, and the clamp keeps the
  // root from turning into NaN.
  double coef = den > 0.0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
  // Two ellipses of this size pass through both points, and the sign picks one centre. From (0, 0)
  // to (10, 0) with radius 10 and both flags set, coef is -1.732 and the centre lands at (5,
  // -8.66).
  if (large_arc == sweep_flag) coef = -coef;
  const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
  const Point center{cp * cx1 - sp * cy1 + (from.x + to.x) / 2.0, sp * cx1 + cp * cy1 + (from.y + to.y) / 2.0};
  // Both end points seen from the centre with the radii divided out, so they lie on a unit circle
  // and plain angles apply.
  const Point u{(x1 - cx1) / rx, (y1 - cy1) / ry};
  const Point v{(-x1 - cx1) / rx, (-y1 - cy1) / ry};
  const double theta = angle_between({1.0, 0.0}, u);
  double delta = angle_between(u, v);
  // angle_between gives the short way round, so a full turn is added or taken off when its
  // direction disagrees with the sweep flag. In the radius 10 example -60 degrees becomes 300.
  if (!sweep_flag && delta > 0.0) delta -= 2.0 * std::numbers::pi;
  if (sweep_flag && delta < 0.0) delta += 2.0 * std::numbers::pi;
  // append_arc starts with a line to the arc's start, which is `from` itself.
  const std::size_t before = path.elements.size();
  append_arc(path, center, {rx, ry}, theta, delta, phi, kArcTolerance);
  path.elements.erase(path.elements.begin() + static_cast<std::ptrdiff_t>(before));
  // Land exactly on the written end point.
  auto& last = path.elements.back();
  // Replaces the rounded end with the exact one, so the path agrees with the current point the
  // parser carries on from. The back() above needs a non-empty path, which the parser ensures by
  // demanding a move first.
  if (last.op == PathEl::Op::CurveTo) last.p[2] = to;
}

// This to_chars form writes the shortest text that reads back as the same double, so 10.0 comes
// out as "10".
void append_number(std::string& out, double value) {
  char buf[32];
  const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec == std::errc{}) out.append(buf, ptr);
}

}  // namespace

// Each turn of the loop reads one command with one set of arguments. Any failure returns nullopt
// and drops what was built so far, while empty or blank text gives an empty path.
std::optional<BezPath> parse_svg_path(std::string_view text) {
  BezPath path;
  Scanner s(text);
  Point current{}, start{};
  // The reflection sources of S and T: the last control point of a C/S or Q/T.
  std::optional<Point> last_cubic, last_quad;
  char command = '\0';
  bool have_subpath = false;
  s.skip_space();
  while (!s.done()) {
    // A number here means the letter was left out, so `command` keeps its value from the previous
    // turn. Any other character is taken as a command, and the switch refuses those it does not
    // know.
    if (!s.at_number()) {
      command = s.peek();
      s.advance();
      s.skip_space();
    } else if (command == '\0' || command == 'Z' || command == 'z') {
      return std::nullopt;  // numbers with no command to repeat
    }
    const bool rel = command >= 'a' && command <= 'z';
    // Fixed for the whole command: all three points of a "c" are offsets from where the curve
    // starts, not from each other.
    const Point base = rel ? current : Point{};
    auto pair = [&]() -> std::optional<Point> {
      auto x = s.number();
      if (!x) return std::nullopt;
      auto y = s.number();
      if (!y) return std::nullopt;
      return base + Point{*x, *y};
    };
    // Copied into last_cubic and last_quad after the switch, so a command that sets neither clears
    // both and a following S or T has nothing to reflect.
    std::optional<Point> next_cubic, next_quad;
    switch (command) {
      case 'M':
      case 'm': {
        auto p = pair();
        if (!p) return std::nullopt;
        path.move_to(*p);
        current = start = *p;
        have_subpath = true;
        // Further pairs are lines in the same mode.
        command = rel ? 'l' : 'L';
        break;
      }
      case 'Z':
      case 'z':
        if (!have_subpath) return std::nullopt;
        path.close_path();
        // Drawing may go on after a close without a new move: "m 1 2 3 4 z l 1 1" draws its last
        // line to (2, 3), counted from the start (1, 2).
        current = start;
        break;
      case 'L':
      case 'l': {
        auto p = pair();
        if (!p || !have_subpath) return std::nullopt;
        path.line_to(*p);
        current = *p;
        break;
      }
      case 'H':
      case 'h':
      case 'V':
      case 'v': {
        auto v = s.number();
        if (!v || !have_subpath) return std::nullopt;
        const bool horizontal = command == 'H' || command == 'h';
        Point p = current;
        (horizontal ? p.x : p.y) = *v + (rel ? (horizontal ? current.x : current.y) : 0.0);
        path.line_to(p);
        current = p;
        break;
      }
      case 'C':
      case 'c': {
        auto c1 = pair();
        // Each read depends on the one before, so a valid p implies that c1 and c2 are valid too.
        auto c2 = c1 ? pair() : std::nullopt;
        auto p = c2 ? pair() : std::nullopt;
        if (!p || !have_subpath) return std::nullopt;
        path.curve_to(*c1, *c2, *p);
        next_cubic = *c2;
        current = *p;
        break;
      }
      case 'S':
      case 's': {
        auto c2 = pair();
        auto p = c2 ? pair() : std::nullopt;
        if (!p || !have_subpath) return std::nullopt;
        // Mirrors the previous control point through the current one: with (3, 4) before and (5,
        // 6) current, c1 is (7, 8).
        const Point c1 = last_cubic ? current + (current - *last_cubic) : current;
        path.curve_to(c1, *c2, *p);
        next_cubic = *c2;
        current = *p;
        break;
      }
      case 'Q':
      case 'q': {
        auto c = pair();
        auto p = c ? pair() : std::nullopt;
        if (!p || !have_subpath) return std::nullopt;
        path.quad_to(*c, *p);
        next_quad = *c;
        current = *p;
        break;
      }
      case 'T':
      case 't': {
        auto p = pair();
        if (!p || !have_subpath) return std::nullopt;
        const Point c = last_quad ? current + (current - *last_quad) : current;
        path.quad_to(c, *p);
        // Stores the reflected point itself, so a run of T commands keeps reflecting from one to
        // the next.
        next_quad = c;
        current = *p;
        break;
      }
      case 'A':
      case 'a': {
        auto rx = s.number();
        auto ry = rx ? s.number() : std::nullopt;
        auto rotation = ry ? s.number() : std::nullopt;
        auto large = rotation ? s.flag() : std::nullopt;
        auto sweep = large ? s.flag() : std::nullopt;
        auto p = sweep ? pair() : std::nullopt;
        if (!p || !have_subpath) return std::nullopt;
        // Only the end point follows the relative mode. Radii and rotation are used as written for
        // both "A" and "a".
        arc_to(path, current, {*rx, *ry}, *rotation, *large, *sweep, *p);
        current = *p;
        break;
      }
      default: return std::nullopt;
    }
    last_cubic = next_cubic;
    last_quad = next_quad;
    s.skip_space();
  }
  return path;
}

// Writes a letter for each element, with absolute coordinates and single spaces between the parts.
// An empty path gives an empty string.
std::string to_svg(const BezPath& path) {
  std::string out;
  auto point = [&](Point p) {
    out += ' ';
    append_number(out, p.x);
    out += ' ';
    append_number(out, p.y);
  };
  for (const auto& el : path.elements) {
    if (!out.empty()) out += ' ';
    switch (el.op) {
      case PathEl::Op::MoveTo: out += 'M'; point(el.p[0]); break;
      case PathEl::Op::LineTo: out += 'L'; point(el.p[0]); break;
      case PathEl::Op::QuadTo:
        out += 'Q';
        point(el.p[0]);
        point(el.p[1]);
        break;
      case PathEl::Op::CurveTo:
        out += 'C';
        point(el.p[0]);
        point(el.p[1]);
        point(el.p[2]);
        break;
      case PathEl::Op::ClosePath: out += 'Z'; break;
    }
  }
  return out;
}

}  // namespace geometry
