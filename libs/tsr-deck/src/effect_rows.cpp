// The inspector's side of effects: labels, parameter rows, names and the
// one-line summaries of stack entries.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "effects_common.hpp"
#include "text.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/style.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_deck::effects {

using deck_effects::ParamKind;

namespace detail {

// Prints at most two decimals: 1.5 gives "1.5" and 0.126 gives "0.13". Infinity and NaN give "0".
std::string short_number(double v) {
  if (!std::isfinite(v)) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  std::string out = buffer;
  while (out.ends_with('0')) out.pop_back();
  // Stripping zeros from "100.00" stops at the point, so the zeros of the whole number survive and
  // only the point is left to drop.
  if (out.ends_with('.')) out.pop_back();
  // A tiny negative such as -0.001 prints as "-0.00" and is down to "-0" by now.
  if (out == "-0") out = "0";
  return out;
}

}  // namespace detail

namespace {

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

ParamRow::Slider slider_for(const deck_effects::EffectInfo& info,
                            const deck_effects::ParamSpec& spec) {
  ParamRow::Slider s{spec.min, spec.max, 0, std::nullopt};
  // Limits only the slider's reach; the parameter itself may allow more.
  if (spec.length) s.max = std::min(s.max, 100.0F);
  const std::string_view n = spec.name;
  // These names are tested before the general rule because the step it derives from the range
  // would not suit them.
  if (info.id == "ntsc" && (n == "randomSeed" || n == "frameNumber" || n.ends_with("Detail"))) {
    s.step = 1;
  } else if (info.id == "ntsc" && (n == "snowIntensity" || n == "vhsChromaLoss")) {
    s.step = 0.00001F;
  } else if (info.id == "ntsc" && n == "chromaPhaseNoiseIntensity") {
    s.step = 0.0001F;
  } else {
    const float r = spec.max - spec.min;
    // The step follows the parameter's full range, not the shortened slider: a range of 1 steps by
    // 0.01, 15 by 0.1 and 360 by 1. A length from 0 to 500 has a slider to 100 and still steps by
    // 1.
    s.step = r <= 2 ? 0.01F : r <= 20 ? 0.1F : 1.0F;
  }
  // Length is tested first, so a length from 0 to 100 is shown in points and not as a percentage.
  if (spec.length) {
    s.unit = "pt";
  } else if (spec.max == 100 && (spec.min == 0 || spec.min == -100)) {
    s.unit = "%";
  }
  return s;
}

// The search resumes behind the inserted text, so a replacement that contains from is not replaced
// again. from must not be empty, or the loop would keep matching.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

// Works in two passes: the first splits the name into words at capitals and digits, the second
// lowers small words. "basedOnAlpha" becomes "Based On Alpha" and then "Based on Alpha".
std::string label(std::string_view name) {
  std::string spaced;
  std::size_t at = 0;
  bool first = true;
  while (at < name.size()) {
    // Steps by whole code points, so a letter of several bytes is never cut in two.
    const auto [cp, len] = text::decode(name, at);
    const auto piece = name.substr(at, len);
    if (first) {
      spaced += text::unicode_upper(piece);
      first = false;
    } else if (cp < 0x80 && cp >= 'A' && cp <= 'Z') {
      // Each capital starts a word of its own, so "offsetX" gives "Offset X" and a run like "RGB"
      // gives "R G B".
      spaced += ' ';
      spaced += piece;
    } else if (cp >= 0x80 && text::is_uppercase(cp)) {
      spaced += ' ';
      spaced += piece;
    } else if (cp < 0x80 && ascii_digit(static_cast<char>(cp))) {
      // A run of digits stays together: "size12" gives "Size 12". Reading at - 1 is valid because
      // the first character was handled above.
      if (!ascii_digit(name[at - 1])) spaced += ' ';
      spaced += piece;
    } else {
      spaced += piece;
    }
    at += len;
  }
  constexpr std::string_view small[] = {"A",   "An", "And", "As", "At", "By",
                                        "For", "In", "Of",  "On", "Or", "To"};
  std::string out;
  std::size_t start = 0;
  bool first_word = true;
  while (true) {
    const auto space = spaced.find(' ', start);
    std::string word =
        spaced.substr(start, space == std::string::npos ? std::string::npos : space - start);
    // The first word keeps its capital even when it is one of the small words.
    if (!first_word && std::ranges::find(small, word) != std::end(small))
      word = text::ascii_lower(word);
    if (!first_word) out += ' ';
    out += word;
    first_word = false;
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return out;
}

// Builds one row per parameter, except that the three channels of a colour share one. Exceptions
// for single effects are tested first, and what they leave goes by the parameter's kind.
std::vector<ParamRow> rows(const deck_effects::EffectInfo& info) {
  std::vector<ParamRow> out;
  const std::string_view id = info.id;
  for (const auto& spec : info.params) {
    const std::string_view n = spec.name;
    // Starts as a plain slider bound to the parameter's own name; the branches below replace what
    // differs.
    ParamRow row{label(n), ParamRow::Slider{}, spec.name, spec.default_value};
    // Binds the row to the colour key in place of the channel's name, so that it reads and writes
    // the whole colour.
    const auto color_row = [&](std::string_view shown, std::string_view key) {
      row.label = std::string(shown);
      row.control = ParamRow::Color{};
      row.key = key;
    };
    if (id == "bevel" && n == "highlightColorRed") {
      // Dereferenced without a test, so this parameter must have a colour key.
      color_row("Highlight Color", *spec.color_key());
    } else if (id == "bevel" && n == "shadowColorRed") {
      color_row("Shadow Color", *spec.color_key());
    } else if (id == "glow" && n == "basedOnAlpha") {
      row.label = "From Alpha";
      row.control = ParamRow::Toggle{};
    } else if (id == "drop_shadow" && n == "red") {
      color_row("Color", "color");
    } else if (id == "drop_shadow" && (n == "green" || n == "blue")) {
      // Green and blue are covered by the "Color" row made for red.
      continue;
    } else if (id == "drop_shadow" && (n == "offsetX" || n == "offsetY")) {
      row.control = ParamRow::Slider{-200, 200, 1, "pt"};
    } else if (id == "delta_keyer" && n == "keyRed") {
      color_row("Screen Color", *spec.color_key());
    } else if (id == "hue_saturation" && (n == "hue" || n == "colorizeHue")) {
      row.control = ParamRow::Slider{spec.min, spec.max, 1, "°"};
    } else if (id == "hue_saturation" && n == "colorize") {
      // Has to come before the prefix test below, which "colorize" would also pass and turn into a
      // slider.
      row.control = ParamRow::Toggle{};
      row.label = "Colorize";
    } else if (id == "hue_saturation" && n.starts_with("colorize")) {
      row.control = ParamRow::Slider{spec.min, spec.max, 1, "%"};
    } else {
      switch (spec.kind.tag) {
        case ParamKind::ColorChannel: {
          const auto key = spec.color_key();
          // A channel without a colour key belongs to a colour that already has its row. The
          // continue acts on the loop, so no row is added.
          if (!key) continue;
          // Avoids "Color Color" for the plain key; a key "tint" gives "Tint Color".
          color_row(*key == "color" ? std::string("Color") : detail::fill("{} Color", label(*key)),
                    *key);
          break;
        }
        case ParamKind::Toggle:
          row.control = ParamRow::Toggle{};
          break;
        case ParamKind::Image:
          row.control = ParamRow::Image{};
          break;
        case ParamKind::Text:
          row.control = ParamRow::Text{};
          break;
        case ParamKind::Data:
          row.control = ParamRow::Data{};
          break;
        case ParamKind::Choice: {
          ParamRow::Choice choice;
          // Pairs the stored spelling of each option with the label shown for it.
          for (const auto option : spec.kind.choices)
            choice.options.emplace_back(std::string(option), label(option));
          row.control = std::move(choice);
          break;
        }
        case ParamKind::Angle:
          row.control = ParamRow::Slider{spec.min, spec.max, 1, "°"};
          break;
        case ParamKind::Fraction:
          // Narrows wide ranges to -1 to 2 for a usable slider; a range of 0 to 1 stays as it is.
          row.control = ParamRow::Slider{std::max(spec.min, -1.0F), std::min(spec.max, 2.0F), 0.01F,
                                         std::nullopt};
          break;
        case ParamKind::Number:
          row.control = slider_for(info, spec);
          break;
      }
    }
    // "colorizeHue" is labelled "Colorize Hue" so far and becomes "Tint Hue"; the toggle itself
    // keeps "Colorize".
    if (id == "hue_saturation" && !std::holds_alternative<ParamRow::Color>(row.control) &&
        n != "colorize") {
      row.label = replace_all(row.label, "Colorize", "Tint");
    }
    out.push_back(std::move(row));
  }
  return out;
}

// The fixed names come before the registry and match the ones the picker shows.
std::string name(std::string_view kind) {
  if (kind == "blur") return "Blur";
  if (kind == "shadow") return "Shadow";
  if (kind == "hue_saturation") return "Hue / Saturation";
  if (const auto* info = deck_effects::find(kind)) return std::string(info->name);
  return detail::fill("Unknown ({})", kind);
}

// Like name, but first asks the chosen theme about "theme:" kinds. A program the theme does not
// have falls through to name.
std::string name_in(const Props& props, std::string_view kind) {
  const auto* theme = tsr_model::themes::chosen(props);
  if (theme != nullptr && kind.starts_with("theme:")) {
    if (const auto* program = theme->effect(kind.substr(6))) {
      if (program->title) return *program->title;
      // The lookup removes one prefix while the name shown loses every leading one:
      // "theme:theme:x" is looked up as "theme:x" and shown as "x".
      std::string_view rest = kind;
      while (rest.starts_with("theme:")) rest.remove_prefix(6);
      return std::string(rest);
    }
  }
  return name(kind);
}

std::string summary(const Props& props, const Owner& owner,
                    const tsr_model::effects::Entry& entry) {
  using tsr_model::effects::kBlur;
  using tsr_model::effects::kShadow;
  const auto own = tsr_model::props::Target::from(owner);
  if (entry.id == kBlur) {
    return detail::fill("{} pt",
                        detail::short_number(detail::number(props.get(own, "blur")).value_or(0.0)));
  }
  if (entry.id == kShadow) {
    if (owner.kind != Owner::Element) return {};
    const auto ev = [&](std::string_view key) { return layout::ev(props, owner.id, key); };
    std::string color = "#000000";
    // An unset colour stays black, and a none colour is shown as a word, which the hex clean-up
    // below must skip.
    if (const auto c = ev("shadow.color"))
      color = is_none_color(*c) ? std::string("None") : c->display();
    if (color != "None") {
      std::string_view rest = color;
      while (rest.starts_with('#')) rest.remove_prefix(1);
      color = text::unicode_upper(rest);
    }
    // With no shadow keys set this reads "000000 · Y 4 · Blur 12".
    return detail::fill("{} · Y {} · Blur {}", color,
                        detail::short_number(detail::number(ev("shadow.y")).value_or(4)),
                        detail::short_number(detail::number(ev("shadow.blur")).value_or(12)));
  }
  const auto item = tsr_model::effects::item_target(owner, entry.id);
  if (entry.kind == "drop_shadow") {
    if (const auto c = props.get(item, "color"); c && is_none_color(*c))
      return "Color None: not drawn";
  }
  const auto* info = deck_effects::find(entry.kind);
  if (info == nullptr) return "Not drawn by this version";
  std::vector<std::string> parts;
  // Going through rows gives the summary the inspector's labels, order and defaults. Choices,
  // colours and images are left out.
  for (const auto& row : rows(*info)) {
    const bool kept = std::holds_alternative<ParamRow::Slider>(row.control) ||
                      std::holds_alternative<ParamRow::Toggle>(row.control) ||
                      std::holds_alternative<ParamRow::Text>(row.control) ||
                      std::holds_alternative<ParamRow::Data>(row.control);
    if (!kept) continue;
    const auto v = detail::number(props.get(item, row.key));
    // The tolerance is needed because defaults are floats: 0.55 held as a float is not equal to
    // 0.55 held as a double.
    if (!v || std::abs(*v - row.default_value) <= 0.0001) continue;
    parts.push_back(detail::fill("{} {}", row.label, detail::short_number(*v)));
    // Two changed values are enough for one line; later ones are not mentioned.
    if (parts.size() == 2) break;
  }
  if (parts.empty()) return "Default";
  return parts.size() == 1 ? parts[0] : parts[0] + " · " + parts[1];
}

}  // namespace tsr_deck::effects
