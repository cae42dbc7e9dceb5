// Argument conversion for the script API.
#include "tsr_script/api/values.hpp"

#include <cmath>

#include "common/quote.hpp"
#include "tsr_script/overlay.hpp"

namespace tsr_script::api {

// Accepts an integer or a float and turns both into a rhai::FLOAT, so a script may write 5 or 5.0.
// The name goes at the head of the error text, which is how the script's author learns which
// argument failed.
rhai::Result<rhai::FLOAT> num(const rhai::Engine& engine, const rhai::Dynamic& value,
                              std::string_view name) {
  rhai::FLOAT v = 0;
  if (value.is_int())
    v = static_cast<rhai::FLOAT>(value.as_int());
  else if (value.is_float())
    v = value.as_float();
  else
    return err(std::string(name) + " must be a number, not " + engine.value_type_name(value));
  // An infinity or NaN passes the type tests above, so it has to be refused here. The other
  // helpers read their numbers through this function and rely on getting finite ones.
  if (!std::isfinite(v))
    return err(std::string(name) + " must be a finite number, not " + overlay::plain_number(v));
  return v;
}

rhai::Result<deck_model::Vec2> vec2_arg(const rhai::Engine& engine, const rhai::Dynamic& value,
                                        std::string_view name) {
  // The map form needs both keys. Other keys are ignored, and an error from num carries the name
  // of the whole argument, not of the key.
  if (value.is_map()) {
    const auto& m = value.map();
    deck_model::Vec2 out;
    for (const char* key : {"x", "y"}) {
      const auto it = m.find(key);
      if (it == m.end()) return err(std::string(name) + " needs '" + key + "'");
      auto n = num(engine, it->second, name);
      if (!n) return std::unexpected(n.error());
      (key[0] == 'x' ? out.x : out.y) = *n;
    }
    return out;
  }
  if (value.is_array()) {
    const auto& a = value.array();
    // The length is tested before a[0] and a[1] are read, so a shorter or longer array ends as an
    // error and not as an access out of range.
    if (a.size() != 2) return err(std::string(name) + " must have two numbers");
    auto x = num(engine, a[0], name);
    if (!x) return std::unexpected(x.error());
    auto y = num(engine, a[1], name);
    if (!y) return std::unexpected(y.error());
    return deck_model::Vec2{*x, *y};
  }
  // A single number fills both axes: 5 becomes (5, 5). The error of num is replaced, because the
  // message must list all the forms accepted here.
  auto n = num(engine, value, name);
  if (!n)
    return err(std::string(name) + " must be vec2(x, y), #{ x, y } or a number, not " +
               engine.value_type_name(value));
  return deck_model::Vec2{*n, *n};
}

rhai::Map vec2_map(rhai::FLOAT x, rhai::FLOAT y) {
  return {{"x", rhai::Dynamic(x)}, {"y", rhai::Dynamic(y)}};
}

// Takes 3, 6 or 8 hex digits in either case, with outer white space and leading "#" characters
// dropped first. Other lengths and non-hex characters give nullopt, and the caller words the
// error.
std::optional<deck_model::Color> parse_color(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Alpha starts at 255 and is overwritten only by the fourth pair of an 8-digit text, so the
  // shorter forms are opaque.
  std::array<int, 4> bytes{0, 0, 0, 255};
  if (text.size() == 3) {
    for (std::size_t i = 0; i < 3; ++i) {
      const int d = digit(text[i]);
      if (d < 0) return std::nullopt;
      // Multiplying by 17 doubles the digit: 8 becomes 136, the same as "88", and f becomes 255.
      bytes[i] = d * 17;
    }
  } else if (text.size() == 6 || text.size() == 8) {
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
      const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // Two digits make one byte: "ff8800" gives 255, 136 and 0.
      bytes[i] = hi * 16 + lo;
    }
  } else {
    return std::nullopt;
  }
  return deck_model::Color::rgba(bytes[0] / 255.0F, bytes[1] / 255.0F, bytes[2] / 255.0F,
                                 bytes[3] / 255.0F);
}

rhai::Result<deck_model::Color> color_arg(const rhai::Engine& engine, const rhai::Dynamic& value,
                                          std::string_view name) {
  if (!value.is_string())
    return err(std::string(name) + " must be a colour text like \"#ff8800\", not " +
               engine.value_type_name(value));
  if (auto c = parse_color(value.str())) return *c;
  return err(std::string(name) + ": " + common::debug_quoted(value.str()) +
             " is not a colour (use \"#rrggbb\", \"#rrggbbaa\" or rgb(r, g, b))");
}

// No colour becomes a default Dynamic. A colour becomes the text of overlay::hex, which
// parse_color can read back.
rhai::Dynamic color_value(const std::optional<deck_model::Color>& color) {
  if (!color) return {};
  return rhai::Dynamic(overlay::hex(*color));
}

// Checks the keys once, up front, so that a misspelt option is an error instead of being silently
// replaced by its default. Values are checked later, when num, text or color reads them.
rhai::Result<Options> Options::create(const rhai::Engine& engine, const rhai::Map& map,
                                      std::string_view label,
                                      std::span<const std::string_view> allowed) {
  for (const auto& [key, value] : map) {
    if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
    std::string list;
    for (const auto a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
    return err(std::string(label) + ": unknown option '" + key + "' (options: " + list + ")");
  }
  return Options(engine, map, label);
}

// The fallback is returned as given; only a value found in the map goes through the number checks.
rhai::Result<rhai::FLOAT> Options::num(std::string_view key, rhai::FLOAT fallback) const {
  const auto it = map_->find(key);
  if (it == map_->end()) return fallback;
  return api::num(*engine_, it->second, name(key));
}

// Three outcomes: an empty optional when the key is absent, the text when it is present, and an
// error when it holds another type.
rhai::Result<std::optional<std::string>> Options::text(std::string_view key) const {
  const auto it = map_->find(key);
  if (it == map_->end()) return std::optional<std::string>{};
  if (!it->second.is_string())
    return err(name(key) + " must be text, not " + engine_->value_type_name(it->second));
  return std::optional<std::string>(it->second.str());
}

// Keeps an absent key apart from a bad colour: the first is a success holding an empty optional,
// the second the error of color_arg.
rhai::Result<std::optional<deck_model::Color>> Options::color(std::string_view key) const {
  const auto it = map_->find(key);
  if (it == map_->end()) return std::optional<deck_model::Color>{};
  auto c = color_arg(*engine_, it->second, name(key));
  if (!c) return std::unexpected(c.error());
  return std::optional<deck_model::Color>(*c);
}

}  // namespace tsr_script::api
