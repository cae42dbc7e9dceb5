// The state dump: a plain-text report of the running application taken on
// demand by scripted runs: the windows, the current slide and element, the
// form values, the block document and the UI tree. Its wording is fixed,
// because scripts search it for a line or part of one. Items of one line
// are joined by " · ", user texts are written in literal form, and
// multi-line sections open with "## name" after an empty line.
//
// The dump only reads the world. Sections whose sources this build does not
// have yet are left out (docs/gaps.md lists them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ecs/ecs.hpp"

namespace ui {
struct Color;
}

namespace tessarine::dump {

// The whole report; `label` names the reason (a step's name or
// "expect_dump"), `frame` is the scripted run's frame counter.
std::string dump(ecs::World& world, std::string_view label, std::uint64_t frame);

// A user text for one line: line feeds become "⏎", more than `max`
// characters are cut to `max` and "…" added, and the result is written in
// literal form.
std::string quoted(std::string_view text, std::size_t max);
// The short name of a type path: before the first "<", after the last "::".
std::string short_(std::string_view path);
// "#RRGGBB", with "@" and the opacity to two decimals when it is below 0.999.
std::string hex(const ui::Color& colour);
// The name a text field is known by: the form field it is bound to, else
// the find bar's name for it; none for other entities.
std::optional<std::string> field_name(const ecs::World& world, ecs::Entity entity);

// A text in double quotes with backslash escapes (\" \\ \t \r \n \0, other
// non-printable characters \u{hex}).
std::string literal(std::string_view text);
// Numbers as the dump writes them: shortest form that reads back (2.0 is
// "2"), or fixed decimals.
std::string shortest(float value);
std::string shortest(double value);
std::string fixed(double value, int decimals);

}  // namespace tessarine::dump
