/*
 * Resolves the colours, fonts, picture and gradient that a slide is drawn with. resolved_look
 * starts from the theme's settings, adjusts them for the master, lays the master's and deck's
 * overrides on top, then applies the slide's own background and finally corrects unreadable text.
 * The later steps read or replace what the earlier ones set, so their order matters. look() takes
 * the master from the slide's properties, while for_slide asks the theme for it and also picks the
 * title to extrude.
 */
#include "tsr_deck/slide_look.hpp"

#include <algorithm>

#include "tsr_deck/gradient.hpp"
#include "tsr_deck/theme_art.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/lookups.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_deck::look {
namespace {

namespace resolve = tsr_model::resolve;
using tsr_model::props::Target;

constexpr Color kLegibleText = Color::rgba(0.96F, 0.96F, 0.97F, 1.0F);

// A setting that does not parse as a colour gives the fallback, so the base colours are always
// defined.
Color setting_color(const Props& props, std::string_view key, std::uint32_t fallback) {
  return parse_color(resolve::theme(props, key)).value_or(Color::hex(fallback));
}

// Unset and unparsable values both come back empty, so a malformed override leaves the colour
// beneath it in place.
std::optional<Color> value_color(const std::optional<PropValue>& value) {
  if (!value) return std::nullopt;
  return parse_color(value->display());
}

std::string cat(std::string_view a, std::string_view b, std::string_view c = {}, std::string_view d = {}) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size() + d.size());
  out.append(a).append(b).append(c).append(d);
  return out;
}

// Needs the master and the background picture already set, since it may drop the picture and looks
// up the master's gradient.
void resolve_background(const Props& props, std::uint64_t slide_id, Look& look) {
  const Target slide = Target::slide(slide_id);
  const auto b = resolve::effective(props, slide, "background", "slide");
  const auto g = resolve::effective(props, slide, "background-gradient", "slide");
  const std::string b_text = b.value ? b.value->display() : std::string();
  const std::string g_text = g.value ? g.value->display() : std::string();
  const std::optional<Color> slide_color = b.value ? parse_color(b_text) : std::nullopt;
  const bool g_own = g.value && !g.inherited;
  // "none" counts only when set on the slide itself; it also stops a gradient being read from the
  // background value.
  const bool switched_off = g_own && g_text == "none";
  const auto from_b = b.value && !switched_off ? gradient::parse(b_text) : std::nullopt;
  const auto from_g = g_own ? gradient::parse(g_text) : std::nullopt;

  // A background colour replaces the picture, and so does a gradient from the background value or
  // the slide's own gradient setting.
  if (slide_color) {
    look.background = *slide_color;
    look.background_image.reset();
  } else if (from_b || from_g) {
    look.background_image.reset();
  }

  if (switched_off) {
    look.background_gradient.reset();
  } else if (from_g) {
    // The slide's own gradient beats everything but the switch-off.
    look.background_gradient = from_g;
  } else if (b.value && !b.inherited && (slide_color || from_b)) {
    // The slide's own background beats an inherited gradient. When it is a colour with no gradient
    // in it, from_b is empty and the assignment clears the gradient.
    look.background_gradient = from_b;
  } else if (auto inherited = g.value ? gradient::parse(g_text) : std::nullopt) {
    look.background_gradient = std::move(inherited);
  } else if (from_b) {
    look.background_gradient = from_b;
  } else if (b.value) {
    look.background_gradient.reset();
  } else if (auto deck = master_or_deck(props, look.master, "background-gradient")) {
    // Reached only when no background applies and no inherited gradient parsed; the master's or
    // deck's value then decides.
    look.background_gradient = gradient::parse(deck->display());
  }
}

}  // namespace

// For master "title1" and key "align" this tries theme.title1.align, then theme.align.
std::optional<PropValue> master_or_deck(const Props& props, std::string_view master, std::string_view key) {
  if (auto own = resolve::deck_value(props, cat("theme.", master, ".", key))) return own;
  return resolve::deck_value(props, cat("theme.", key));
}

std::optional<PropValue> element_value(const Props& props, std::string_view master,
                                       const tsr_model::deck::ElementKind& kind, std::string_view key) {
  const auto [specific, general] = tsr_model::themes::element_kind(kind);
  // The candidates are tried in the order element_keys gives, and the first one set wins.
  for (const auto& candidate : tsr_model::themes::element_keys(master, specific, general, key)) {
    if (auto value = resolve::deck_value(props, candidate)) return value;
  }
  return std::nullopt;
}

std::optional<PropValue> code_theme_value(const Props& props, std::string_view master, std::string_view name) {
  // Any "code-" value, even a deck-wide one, beats a "walkthrough-" value set for the master.
  if (auto code = master_or_deck(props, master, cat("code-", name))) return code;
  return master_or_deck(props, master, cat("walkthrough-", name));
}

// Only values such as "artwork:hills" are looked up, by the part after the prefix. Without a theme
// or a match, the value comes back whole, prefix included.
std::string artwork_path(const Props& props, std::string_view value) {
  constexpr std::string_view prefix = "artwork:";
  if (!value.starts_with(prefix)) return std::string(value);
  if (const auto* theme = tsr_model::themes::chosen(props)) {
    if (auto path = theme->artwork_path_with(&props, value.substr(prefix.size()))) return *path;
  }
  return std::string(value);
}

std::string master(const Props& props, std::uint64_t slide_id) {
  const auto value = resolve::effective(props, Target::slide(slide_id), "master", "slide").value;
  return value ? value->display() : std::string("regular1");
}

Look look(const Props& props, std::uint64_t slide_id) {
  return resolved_look(props, slide_id, master(props, slide_id));
}

Look resolved_look(const Props& props, std::uint64_t slide_id, std::string_view master_name) {
  Look look;
  look.master = std::string(master_name);
  look.background = setting_color(props, "theme.background", 0xFFFFFF);
  look.text = setting_color(props, "theme.text", 0x1C1C1E);
  look.accent = setting_color(props, "theme.accent", 0x007AFF);
  look.font = resolve::theme(props, "theme.font");
  look.heading_font = resolve::theme(props, "theme.heading-font");

  if (master_name == "regular2") {
    // The tint uses the theme's accent, because the master's own accent is read further down. A
    // background set for the master replaces the tinted one.
    look.background = mix(look.background, look.accent, 0.08F);
  } else if (master_name == "title1" || master_name == "title2") {
    look.background = setting_color(props, "theme.title-background", 0x1C1C1E);
    look.centred = true;
  } else if (master_name == "code") {
    look.background = setting_color(props, "theme.code-background", 0x1E1E24);
    look.code_master = true;
  }

  const auto own = [&](std::string_view key) {
    return value_color(resolve::deck_value(props, cat("theme.", master_name, ".", key)));
  };
  if (auto c = own("background")) look.background = *c;
  if (auto c = own("text")) look.text = *c;
  if (auto c = own("accent")) look.accent = *c;

  const auto deck = [&](std::string_view key) { return master_or_deck(props, master_name, key); };
  // Any alignment other than "center" turns centring off, for the title masters too.
  if (auto align = deck("align")) look.centred = align->display() == "center";
  look.strong = value_color(deck("strong"));
  look.emphasis = value_color(deck("emphasis"));
  look.inline_code = value_color(deck("inline-code"));
  look.inline_code_background = value_color(deck("inline-code.background"));
  // A value that is not a boolean counts as true.
  if (auto italic = deck("emphasis.italic")) look.emphasis_italic = italic->as_bool() != false;
  if (auto padding = deck("padding")) look.padding = parse_padding(padding->display());
  if (auto valign = deck("valign")) look.valign = valign->display();
  if (auto theme = deck("code-theme")) look.code_theme = theme->display();
  if (auto font = element_value(props, master_name, tsr_model::deck::ElementKind::Code, "font")) {
    look.code_font = font->display();
  }

  if (auto image = deck("background-image")) {
    const std::string path = image->display();
    if (!path.empty() && path != "none") {
      double opacity = 100.0;
      // Opacity is a percentage: 35 gives 0.35, 250 is held to 1.0, and an unset or non-numeric
      // value means fully opaque.
      if (auto o = deck("background-image.opacity")) opacity = o->as_f64().value_or(100.0);
      look.background_image =
          BackgroundImage{artwork_path(props, path), std::clamp(static_cast<float>(opacity / 100.0), 0.0F, 1.0F)};
    }
  }

  resolve_background(props, slide_id, look);

  // Runs last so that it judges the final background colour, and it overrides even the master's
  // own text colour. The default title background and default text are both 0x1C1C1E, so without
  // this a title would be invisible.
  if (luminance(look.background) < 0.35F && luminance(look.text) < 0.5F) look.text = kLegibleText;
  return look;
}

Look for_slide(const Props& props, const tsr_model::deck::Slide& slide) {
  Look look = resolved_look(props, slide.key, tsr_model::themes::slide_master(props, slide));
  const auto ornament = resolve::deck_value(props, "theme.ornament");
  const bool oblique = ornament && ornament->as_str() == "oblique";
  const auto extrude = master_or_deck(props, look.master, "display.extrude");
  const auto flag = extrude ? extrude->as_bool() : std::nullopt;
  // An explicit boolean decides either way; otherwise the oblique ornament turns extrusion on.
  // Masters other than title1 and title2 still get no title, as primary_title returns nothing for
  // them.
  if (flag.value_or(oblique)) look.extruded_title = theme_art::primary_title(slide, look.master);
  return look;
}

}  // namespace tsr_deck::look

namespace tsr_deck::theme_art {

std::optional<std::uint64_t> primary_title(const tsr_model::deck::Slide& slide, std::string_view master) {
  if (master != "title1" && master != "title2") return std::nullopt;
  const tsr_model::deck::Element* best = nullptr;
  for (const auto& element : slide.elements) {
    if (element.kind.tag != tsr_model::deck::ElementKind::Headline) continue;
    if (element.kind.level != 1 && element.kind.level != 2) continue;
    // The strict comparison keeps the earliest headline among equals: levels 2, 1, 1 pick the
    // second element.
    if (!best || element.kind.level < best->kind.level) best = &element;
  }
  if (!best) return std::nullopt;
  return best->id;
}

}  // namespace tsr_deck::theme_art
