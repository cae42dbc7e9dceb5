// Animated backgrounds: the seven kinds with their settings, the two slide
// texts that choose them ("background-animation" and its settings text),
// the lookup of one setting's effective value, the render layers a slide's
// choice becomes, and the reads and rewrites of the inspector's rows. Every
// function is pure over the store, the look and the scene.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "deck_model/layer.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_model/props.hpp"

namespace deck_text {
class Fonts;
}

namespace tsr_deck::background {

using look::Color;
using look::Look;

// What the caller knows of the slide: its title, 0-based position, and
// whether animation must hold still.
struct Scene {
  std::string title;
  std::size_t index = 0;
  bool still = false;
};

namespace kind {
struct Color {};
struct Palette {
  unsigned count = 1;  // colour slots the inspector offers
};
struct Number {
  float min = 0, max = 0, step = 0;
};
struct Flag {};
struct Text {};
struct Choice {
  std::vector<std::pair<std::string_view, std::string_view>> options;  // value, label
};
}  // namespace kind
using SettingKind =
    std::variant<kind::Color, kind::Palette, kind::Number, kind::Flag, kind::Text, kind::Choice>;

// Defaults are text in the form an author writes, so one parser reads both.
using DefaultFn = std::string (*)(const Look&, const Scene&);

struct Setting {
  std::string_view key;
  std::string_view label;
  SettingKind kind;
  std::vector<std::string_view> aliases;
  DefaultFn default_;
  // The canonical key or one of the aliases.
  bool answers_to(std::string_view name) const;
};

struct Background {
  std::string_view id;
  std::string_view label;
  std::vector<Setting> settings;  // in inspector order
  // The first setting whose key or aliases hold `name`.
  const Setting* setting(std::string_view name) const;
};

extern const std::array<Background, 7> BACKGROUNDS;

// Exact, case-sensitive match of the id.
const Background* background(std::string_view id);
// The "background-animation" text as ids: split at "+", trimmed, without
// empty entries and "none"; not validated.
std::vector<std::string> names(std::string_view text);

// The slide's effective animation text and settings text, "" when unset.
std::pair<std::string, std::string> slide_strings(const tsr_model::props::Props& props,
                                                  std::uint64_t slide);

using Pair = std::pair<std::string, std::string>;
// The settings text as (key, value) pairs: keys trimmed and ASCII
// lower-cased, values trimmed; entries without ":" or a key are dropped.
std::vector<Pair> pairs(std::string_view text);
// A per-master map ("title1: #FFF, default: #222") as (name, value) items;
// none for a plain value.
std::optional<std::vector<Pair>> master_entries(std::string_view value);

struct Settings {
  std::vector<Pair> pairs;  // later pairs win

  // Each value resolved for the master; pairs left empty are dropped.
  static Settings parse(std::span<const Pair> pairs, std::string_view master);
  // The pairs that apply to background `id` among the slide's `ids`, the
  // qualifier removed from its own.
  static Settings only(std::string_view id, std::span<const std::string> ids,
                       const Settings& settings);
  std::optional<std::string> raw(std::string_view key) const;
};

// One background's settings on one slide. Asking for a key the background
// does not have is a programming error and aborts.
struct Values {
  const Background* background = nullptr;
  Settings settings;
  const Look* look = nullptr;
  Scene scene;

  // The canonical key's value, else the first alias's, in table order.
  std::optional<std::string> written(std::string_view key) const;
  std::string default_(std::string_view key) const;
  float num(std::string_view key) const;
  bool flag(std::string_view key) const;
  // The setting "colors": the written colours that parse, else the default's.
  std::vector<Color> colors() const;

 private:
  const Setting& find(std::string_view key) const;
};

// "#RRGGBB" of the colour's clamped channels; alpha is not written.
std::string hex(Color color);
// The first `count` (at most 4) of accent, strong, emphasis and a text and
// background blend, as hex joined with ", ".
std::string palette_list(const Look& look, std::size_t count);
// The upper-cased alphanumeric words of a title, the longer ones when there
// are some, at most five; "MOVING", "WORDS" without any.
std::vector<std::string> default_words(std::string_view title);

// The settings of `id` qualified with it, for when a second background joins.
std::string qualify_settings(std::string_view text, std::string_view id);
// The settings that some background of `ids` has.
std::string prune(std::string_view text, std::span<const std::string> ids);

struct Layers {
  std::vector<deck_model::Layer> layers;  // in drawing order
  std::vector<std::string> warnings;
};

// The layers of the slide's animated backgrounds. `fonts` measures the
// moving words; without it their widths are estimated.
Layers layers(const tsr_model::props::Props& props, std::uint64_t slide, const Look& look,
              bool background_image, const Scene& scene, deck_text::Fonts* fonts);
// The moving-words layers of the background at position `i`.
std::vector<deck_model::Layer> words(std::uint64_t slide, const Values& values, Color base,
                                     std::size_t i, deck_text::Fonts* fonts);

// The inspector's row: the text it shows and whether that is the default.
std::optional<std::pair<std::string, bool>> form_value(const tsr_model::props::Props& props,
                                                       std::uint64_t slide, const Scene& scene,
                                                       std::string_view id, std::string_view key,
                                                       bool list, std::size_t index);
// The whole new settings text after an edit; `value` none clears.
std::optional<std::string> form_edit(const tsr_model::props::Props& props, std::uint64_t slide,
                                     const Scene& scene, std::string_view id, std::string_view key,
                                     bool list, std::size_t index,
                                     const std::optional<std::string>& value);
// The index-th trimmed piece of a comma list; none when missing or empty.
std::optional<std::string> list_item(std::string_view text, std::size_t index);

}  // namespace tsr_deck::background
