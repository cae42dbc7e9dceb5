// The global helper functions of the script API.
#include "tsr_script/api/globals.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "api_texts.hpp"
#include "common/quote.hpp"
#include "deck_model/color.hpp"
#include "tsr_script/api/registry.hpp"
#include "tsr_script/api/values.hpp"
#include "tsr_script/overlay.hpp"

namespace tsr_script::api::globals {

using tsr_model::anim::Easing;

namespace {

// Used only to list suggestions in the error of easing(). Adding a name here does not make it
// work: it must also be understood by Easing::parse or alias(), so keep them in step.
constexpr std::array<std::string_view, 31> kEasingNames = {
    "linear",       "ease-in",  "ease-out",  "ease-in-out",  "back",     "elastic",
    "bounce",       "in-sine",  "out-sine",  "in-out-sine",  "in-quad",  "out-quad",
    "in-out-quad",  "in-cubic", "out-cubic", "in-out-cubic", "in-quart", "out-quart",
    "in-out-quart", "in-quint", "out-quint", "in-out-quint", "in-expo",  "out-expo",
    "in-out-expo",  "in-circ",  "out-circ",  "in-out-circ",  "out-back", "out-elastic",
    "out-bounce"};

// The model's own parser goes first, so alias() only decides names that the parser does not
// accept.
std::optional<Easing> lookup(std::string_view text) {
  if (auto e = Easing::parse(text)) return e;
  return alias(text);
}

// Rounds towards minus infinity, so -0.5 gives -1 where a plain cast would give 0. Values beyond
// the 32-bit range are pinned to its ends, because casting them would be undefined behaviour: 3e9
// gives 2147483647. The comparison runs in double, which holds both limits exactly.
std::int32_t floor_i32(float v) {
  const double f = std::floor(static_cast<double>(v));
  if (f <= std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  if (f >= std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(f);
}

// Turns a lattice point into a repeatable pseudo-random value from 0 up to, but not including, 1.
// The shifts and multiplications spread the input bits, and unsigned overflow simply wraps.
float corner(std::uint32_t hx, std::uint32_t hy) {
  std::uint32_t h = hx ^ hy;
  h ^= h >> 15;
  h *= 0x85EBCA6BU;
  h ^= h >> 13;
  h *= 0xC2B2AE35U;
  h ^= h >> 16;
  // Keeping the top 24 bits makes the integer exactly representable in a float. The largest,
  // 16777215, divided by 16777216 stays below 1.
  return static_cast<float>(h >> 8) / 16777216.0F;
}

}  // namespace

rhai::Map map(const std::vector<std::pair<const char*, rhai::FLOAT>>& pairs) {
  rhai::Map out;
  for (const auto& [key, value] : pairs) out[key] = rhai::Dynamic(value);
  return out;
}

// Scales a 0 to 255 channel to 0 to 1 after clamping, so out-of-range input is not an error: 51
// gives 0.2, 300 gives 1 and -5 gives 0. A value that is not a number passes its error on.
rhai::Result<rhai::FLOAT> byte(const rhai::Engine& engine, const rhai::Dynamic& value,
                               std::string_view name) {
  auto n = num(engine, value, name);
  if (!n) return n;
  return std::clamp(*n, 0.0F, 255.0F) / 255.0F;
}

// Maps extra names to built-in kinds or to Bezier curves. An unknown name gives nullopt, not an
// error, so easing() can retry with a shorter name.
std::optional<Easing> alias(std::string_view t) {
  const auto bez = [](float a, float b, float c, float d) {
    return Easing::cubic_bezier(a, b, c, d);
  };
  // The short and the cubic names share the built-in ease kinds, which is why the table below has
  // no cubic rows.
  if (t == "in" || t == "in-cubic") return Easing::of(Easing::Kind::EaseIn);
  if (t == "out" || t == "out-cubic") return Easing::of(Easing::Kind::EaseOut);
  if (t == "in-out" || t == "in-out-cubic") return Easing::of(Easing::Kind::EaseInOut);
  if (t == "out-back") return Easing::of(Easing::Kind::Back);
  if (t == "out-elastic") return Easing::of(Easing::Kind::Elastic);
  if (t == "out-bounce") return Easing::of(Easing::Kind::Bounce);
  struct Curve {
    std::string_view name;
    float a, b, c, d;
  };
  // The four numbers are the control points x1, y1, x2, y2, in the order that cubic_bezier takes
  // them. The array size must follow the number of rows.
  static constexpr std::array<Curve, 18> curves = {{
      {"in-sine", 0.12F, 0, 0.39F, 0},
      {"out-sine", 0.61F, 1, 0.88F, 1},
      {"in-out-sine", 0.37F, 0, 0.63F, 1},
      {"in-quad", 0.11F, 0, 0.5F, 0},
      {"out-quad", 0.5F, 1, 0.89F, 1},
      {"in-out-quad", 0.45F, 0, 0.55F, 1},
      {"in-quart", 0.5F, 0, 0.75F, 0},
      {"out-quart", 0.25F, 1, 0.5F, 1},
      {"in-out-quart", 0.76F, 0, 0.24F, 1},
      {"in-quint", 0.64F, 0, 0.78F, 0},
      {"out-quint", 0.22F, 1, 0.36F, 1},
      {"in-out-quint", 0.83F, 0, 0.17F, 1},
      {"in-expo", 0.7F, 0, 0.84F, 0},
      {"out-expo", 0.16F, 1, 0.3F, 1},
      {"in-out-expo", 0.87F, 0, 0.13F, 1},
      {"in-circ", 0.55F, 0, 1, 0.45F},
      {"out-circ", 0, 0.55F, 0.45F, 1},
      {"in-out-circ", 0.85F, 0, 0.15F, 1},
  }};
  for (const auto& c : curves)
    if (c.name == t) return bez(c.a, c.b, c.c, c.d);
  return std::nullopt;
}

// Accepts several spellings by reducing them to lower-case words joined by hyphens.
// "easeInOutSine" becomes "ease-in-out-sine"; if that is not known as a whole, dropping the prefix
// leaves "in-out-sine", which alias() finds in its table.
rhai::Result<Easing> easing(std::string_view name) {
  std::string_view trimmed = name;
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!trimmed.empty() && space(trimmed.front())) trimmed.remove_prefix(1);
  while (!trimmed.empty() && space(trimmed.back())) trimmed.remove_suffix(1);
  std::string text;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c >= 'A' && c <= 'Z') {
      // A capital starts a new word, except at the very start or right after a hyphen. Without the
      // second test "Ease_In" would turn into "ease--in" instead of "ease-in".
      if (i > 0 && !(!text.empty() && text.back() == '-')) text.push_back('-');
      text.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if (c == '_') {
      text.push_back('-');
    } else {
      text.push_back(c);
    }
  }
  if (auto e = lookup(text)) return *e;
  // The prefix is removed only after the full name has failed, so a name that is valid with
  // "ease-" keeps its own meaning. The 5 is the length of that prefix.
  if (text.starts_with("ease-"))
    if (auto e = lookup(std::string_view(text).substr(5))) return *e;
  std::string list;
  for (const auto n : kEasingNames) list += (list.empty() ? "" : ", ") + std::string(n);
  // Quotes the name as the script wrote it, not the normalised text, so the author can find it in
  // the source.
  return err("unknown easing " + common::debug_quoted(name) + " (use one of " + list +
             ", or cubic-bezier(x1,y1,x2,y2), spring(stiffness,damping), steps(n))");
}

// Value noise: the four corners of the grid cell around the point get hashed values, which are
// blended smoothly. It keeps no state, so equal inputs give equal results, and at whole
// coordinates the result is the corner value itself.
float noise(float x, float y) {
  const std::int32_t ix = floor_i32(x), iy = floor_i32(y);
  // The fractions are measured from the floor and so stay non-negative for negative input: -0.25
  // lies in cell -1 with fraction 0.75.
  const float fx = x - std::floor(x), fy = y - std::floor(y);
  // The smoothstep curve has zero slope at 0 and 1, so neighbouring cells meet without a visible
  // crease. A fraction of 0.25 becomes 0.15625, while 0.5 stays 0.5.
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  // Adding the multiplier once equals hashing the next cell index, since (ix + 1) * k is ix * k +
  // k even when it wraps. The next cell thus computes the same value for the shared corner, which
  // keeps the noise continuous. Unsigned arithmetic is needed because signed overflow is
  // undefined.
  const std::uint32_t hx0 = static_cast<std::uint32_t>(ix) * 0x27D4EB2DU, hx1 = hx0 + 0x27D4EB2DU;
  const std::uint32_t hy0 = static_cast<std::uint32_t>(iy) * 0x165667B1U, hy1 = hy0 + 0x165667B1U;
  const float bottom = corner(hx0, hy0) + (corner(hx1, hy0) - corner(hx0, hy0)) * sx;
  const float top = corner(hx0, hy1) + (corner(hx1, hy1) - corner(hx0, hy1)) * sx;
  return bottom + (top - bottom) * sy;
}

namespace {

void register_vec2(rhai::Engine& engine) {
  using D = rhai::Dynamic;
  using rhai::CallContext;
  using rhai::FLOAT;
  using R = rhai::Result<D>;
  engine.register_fn("vec2", [](CallContext& c, D x, D y) -> R {
    auto a = num(c.engine(), x, "vec2's x");
    if (!a) return std::unexpected(a.error());
    auto b = num(c.engine(), y, "vec2's y");
    if (!b) return std::unexpected(b.error());
    return D(map({{"x", *a}, {"y", *b}}));
  });
}

void register_vec3(rhai::Engine& engine) {
  using D = rhai::Dynamic;
  using rhai::CallContext;
  using rhai::FLOAT;
  using R = rhai::Result<D>;
  engine.register_fn("vec3", [](CallContext& c, D x, D y, D z) -> R {
    std::array<FLOAT, 3> v{};
    // The labels run parallel to the argument pointers below, so the loop can name the argument
    // that failed. It stops at the first bad one.
    const char* names[] = {"vec3's x", "vec3's y", "vec3's z"};
    const D* args[] = {&x, &y, &z};
    for (int i = 0; i < 3; ++i) {
      auto n = num(c.engine(), *args[i], names[i]);
      if (!n) return std::unexpected(n.error());
      v[i] = *n;
    }
    return D(map({{"x", v[0]}, {"y", v[1]}, {"z", v[2]}}));
  });
}

// Takes angles in degrees and returns a quaternion as a map with x, y, z and w.
void register_quat_euler(rhai::Engine& engine) {
  using D = rhai::Dynamic;
  using rhai::CallContext;
  using rhai::FLOAT;
  using R = rhai::Result<D>;
  engine.register_fn("quat_euler", [](CallContext& c, D x, D y, D z) -> R {
    std::array<FLOAT, 3> v{};
    const char* names[] = {"quat_euler's x", "quat_euler's y", "quat_euler's z"};
    const D* args[] = {&x, &y, &z};
    for (int i = 0; i < 3; ++i) {
      auto n = num(c.engine(), *args[i], names[i]);
      if (!n) return std::unexpected(n.error());
      // Converts degrees to radians: 90 becomes about 1.5708.
      v[i] = *n * 0.017453292F;
    }
    struct Q {
      float x, y, z, w;
    };
    // The quaternion product is not commutative, so the order of the operands matters to callers.
    const auto mul = [](Q a, Q b) {
      return Q{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
               a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
               a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
               a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    };
    // Quaternions use half the angle. With x at 90 and the others at 0, the result is about
    // (0.7071, 0, 0, 0.7071), as the other two factors are then the identity.
    const Q qx{std::sin(v[0] / 2), 0, 0, std::cos(v[0] / 2)};
    const Q qy{0, std::sin(v[1] / 2), 0, std::cos(v[1] / 2)};
    const Q qz{0, 0, std::sin(v[2] / 2), std::cos(v[2] / 2)};
    // Under the usual q v q⁻¹ convention this turns about z first, then y, then x, on fixed axes.
    // Swapping factors changes the result once two angles are non-zero.
    const Q q = mul(mul(qx, qy), qz);
    return D(map({{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}}));
  });
}

void register_rgb(rhai::Engine& engine) {
  using D = rhai::Dynamic;
  using rhai::CallContext;
  using rhai::FLOAT;
  using R = rhai::Result<D>;
  engine.register_fn("rgb", [](CallContext& c, D r, D g, D b) -> R {
    std::array<FLOAT, 3> v{};
    const char* names[] = {"rgb's r", "rgb's g", "rgb's b"};
    const D* args[] = {&r, &g, &b};
    for (int i = 0; i < 3; ++i) {
      auto n = byte(c.engine(), *args[i], names[i]);
      if (!n) return std::unexpected(n.error());
      v[i] = *n;
    }
    return D(overlay::hex(deck_model::Color::rgba(v[0], v[1], v[2], 1)));
  });
}

void register_rgba(rhai::Engine& engine) {
  using D = rhai::Dynamic;
  using rhai::CallContext;
  using rhai::FLOAT;
  using R = rhai::Result<D>;
  engine.register_fn("rgba", [](CallContext& c, D r, D g, D b, D a) -> R {
    std::array<FLOAT, 4> v{};
    const char* names[] = {"rgba's r", "rgba's g", "rgba's b"};
    const D* args[] = {&r, &g, &b};
    for (int i = 0; i < 3; ++i) {
      auto n = byte(c.engine(), *args[i], names[i]);
      if (!n) return std::unexpected(n.error());
      v[i] = *n;
    }
    // Alpha is already on a 0 to 1 scale, unlike the colour channels, so it bypasses byte().
    // Passing 255 is clamped to 1, and 0.5 means half opaque.
    auto alpha = num(c.engine(), a, "rgba's a");
    if (!alpha) return std::unexpected(alpha.error());
    v[3] = std::clamp(*alpha, 0.0F, 1.0F);
    return D(overlay::hex(deck_model::Color::rgba(v[0], v[1], v[2], v[3])));
  });
}

void register_hex(rhai::Engine& engine) {
  using D = rhai::Dynamic;
  using rhai::CallContext;
  using rhai::FLOAT;
  using R = rhai::Result<D>;
  // Parses the text and writes it again, so accepted input comes back in the one format that
  // overlay::hex produces.
  engine.register_fn("hex", [](CallContext& c, std::string text) -> R {
    auto colour = color_arg(c.engine(), D(text), "hex");
    if (!colour) return std::unexpected(colour.error());
    return D(overlay::hex(*colour));
  });
  // The integer overload keeps only the low 32 bits, so -1 becomes 0xFFFFFFFF.
  engine.register_fn("hex", [](rhai::INT rgb) {
    return overlay::hex(deck_model::Color::hex(static_cast<std::uint32_t>(rgb & 0xFFFFFFFF)));
  });
}

void register_lerp(rhai::Engine& engine) {
  using D = rhai::Dynamic;
  using rhai::CallContext;
  using rhai::FLOAT;
  using R = rhai::Result<D>;
  // Blends two numbers or two colours. Numbers are not limited by t, so lerp(0, 10, 1.5) gives 15,
  // while colour channels are clamped. Mixing a number with a colour is an error.
  engine.register_fn("lerp", [](CallContext& c, D a, D b, D t) -> R {
    auto tt = num(c.engine(), t, "lerp's t");
    if (!tt) return std::unexpected(tt.error());
    // These errors are not returned at once, because a failed conversion may just mean that the
    // arguments are colours.
    auto na = num(c.engine(), a, "a");
    auto nb = num(c.engine(), b, "b");
    if (na && nb) return D(*na + *tt * (*nb - *na));
    if (a.is_string() && b.is_string()) {
      // A string that is no colour falls through to the shared error at the end, the same as a
      // wrong type.
      const auto ca = parse_color(a.str()), cb = parse_color(b.str());
      if (ca && cb) {
        // Going past the ends with t could leave the valid channel range: 0.8 to 1 at t = 2 gives
        // 1.2, which is cut to 1.
        const auto mix = [&](float x, float y) {
          return std::clamp(x + (y - x) * *tt, 0.0F, 1.0F);
        };
        return D(overlay::hex(deck_model::Color::rgba(mix(ca->r, cb->r), mix(ca->g, cb->g),
                                                      mix(ca->b, cb->b), mix(ca->a, cb->a))));
      }
    }
    return err("lerp needs two numbers or two colours, not " + c.engine().value_type_name(a) +
               " and " + c.engine().value_type_name(b));
  });
}

void register_clamp(rhai::Engine& engine) {
  using D = rhai::Dynamic;
  using rhai::CallContext;
  using rhai::FLOAT;
  using R = rhai::Result<D>;
  engine.register_fn("clamp", [](CallContext& c, D x, D low, D high) -> R {
    std::array<FLOAT, 3> v{};
    const char* names[] = {"clamp's x", "clamp's low", "clamp's high"};
    const D* args[] = {&x, &low, &high};
    for (int i = 0; i < 3; ++i) {
      auto n = num(c.engine(), *args[i], names[i]);
      if (!n) return std::unexpected(n.error());
      v[i] = *n;
    }
    // With low above high, the upper limit wins: x = 5, low = 10, high = 3 gives 3. std::clamp
    // would be undefined for such limits, and they come straight from the script.
    return D(std::min(std::max(v[0], v[1]), v[2]));
  });
}

void register_ease(rhai::Engine& engine) {
  using D = rhai::Dynamic;
  using rhai::CallContext;
  using rhai::FLOAT;
  using R = rhai::Result<D>;
  engine.register_fn("ease", [](CallContext& c, std::string name, D t) -> R {
    // The name is resolved before t, so an unknown easing is reported first when both are wrong.
    // It is parsed again on each call.
    auto curve = easing(name);
    if (!curve) return std::unexpected(curve.error());
    auto tt = num(c.engine(), t, "ease's t");
    if (!tt) return std::unexpected(tt.error());
    return D(Easing::eval(*curve, *tt));
  });
}

void register_noise(rhai::Engine& engine) {
  using D = rhai::Dynamic;
  using rhai::CallContext;
  using rhai::FLOAT;
  using R = rhai::Result<D>;
  engine.register_fn("noise", [](CallContext& c, D x, D y) -> R {
    auto a = num(c.engine(), x, "noise's x");
    if (!a) return std::unexpected(a.error());
    auto b = num(c.engine(), y, "noise's y");
    if (!b) return std::unexpected(b.error());
    return D(noise(*a, *b));
  });
}

}  // namespace

std::span<const Entry> entries() {
  using Register = void (*)(rhai::Engine&);
  // The order must match texts::kGlobals, because the loop below pairs both lists by index.
  // Swapping two registrars would attach the wrong name and description to a function without any
  // compile error.
  static constexpr std::array<Register, 10> registers = {
      register_vec2, register_vec3, register_quat_euler, register_rgb,  register_rgba,
      register_hex,  register_lerp, register_clamp,      register_ease, register_noise};
  // Filled once on the first call and kept for the life of the program, so the span returned from
  // it stays valid.
  static const std::array<Entry, 10> table = [] {
    std::array<Entry, 10> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto& t = texts::kGlobals[i];
      out[i] = Entry{t.name, t.signature, t.description, t.example, kVersion, registers[i]};
    }
    return out;
  }();
  return table;
}

}  // namespace tsr_script::api::globals
