// Script values and argument conversion: numbers, 2D vectors, colour texts
// and option maps as the bindings read them, with the messages an author
// sees. Colours travel as text ("#rrggbb", "#rrggbbaa").
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "deck_model/color.hpp"
#include "deck_model/math.hpp"
#include "rhai/rhai.hpp"

namespace tsr_script::api {

// A failed result whose error is a runtime error carrying the message.
inline std::unexpected<rhai::Error> err(std::string message) {
  return std::unexpected(rhai::runtime_error(std::move(message)));
}

// "{name} must be a number, not {type}"; "{name} must be a finite number,
// not {value}".
rhai::Result<rhai::FLOAT> num(const rhai::Engine& engine, const rhai::Dynamic& value,
                              std::string_view name);
// A map #{ x, y }, an array of two numbers, or one number for both.
rhai::Result<deck_model::Vec2> vec2_arg(const rhai::Engine& engine, const rhai::Dynamic& value,
                                        std::string_view name);
rhai::Map vec2_map(rhai::FLOAT x, rhai::FLOAT y);
// "#rgb", "#rrggbb" or "#rrggbbaa", leading "#" signs optional.
std::optional<deck_model::Color> parse_color(std::string_view text);
rhai::Result<deck_model::Color> color_arg(const rhai::Engine& engine, const rhai::Dynamic& value,
                                          std::string_view name);
// "()" for none, else the colour's text.
rhai::Dynamic color_value(const std::optional<deck_model::Color>& color);

// A reader over the option map a binding takes.
class Options {
 public:
  static rhai::Result<Options> create(const rhai::Engine& engine, const rhai::Map& map,
                                      std::string_view label,
                                      std::span<const std::string_view> allowed);
  rhai::Result<rhai::FLOAT> num(std::string_view key, rhai::FLOAT fallback) const;
  rhai::Result<std::optional<std::string>> text(std::string_view key) const;
  rhai::Result<std::optional<deck_model::Color>> color(std::string_view key) const;

 private:
  Options(const rhai::Engine& engine, const rhai::Map& map, std::string_view label)
      : engine_(&engine), map_(&map), label_(label) {}
  std::string name(std::string_view key) const { return label_ + "." + std::string(key); }
  const rhai::Engine* engine_;
  const rhai::Map* map_;
  std::string label_;
};

}  // namespace tsr_script::api
