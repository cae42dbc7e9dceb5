/*
 * Resolves the properties of one element into the style used for its layout. ev looks for a value
 * set for the element, look_value for one from the theme by the element's role, and most settings
 * try the first and then the second. el_style is the main path: it settles visibility and size
 * first, then text, fill, border and position, since later values depend on earlier ones. The
 * helpers above it each decide one setting with its own order of precedence. A Reader bundles the
 * properties, the element and the look for them.
 */
#include "tsr_deck/style.hpp"

#include <algorithm>
#include <cmath>

#include "numbers.hpp"
#include "text.hpp"
#include "tsr_deck/css.hpp"
#include "tsr_deck/flow_settings.hpp"
#include "tsr_deck/gradient.hpp"
#include "tsr_deck/motion.hpp"
#include "tsr_deck/parts.hpp"
#include "tsr_model/arrange.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tsr_deck::layout {
namespace {

namespace resolve = tsr_model::resolve;
using tsr_model::props::Target;
using Tag = ElementKind::Tag;

using numbers::kDegrees;

// These four readers pass an unset value on as unset, and one of the wrong type likewise, so
// callers can chain fallbacks with value_or.
std::optional<double> number(const std::optional<PropValue>& v) { return v ? v->as_f64() : std::nullopt; }
std::optional<bool> flag(const std::optional<PropValue>& v) { return v ? v->as_bool() : std::nullopt; }
std::optional<std::string> shown(const std::optional<PropValue>& v) {
  return v ? std::optional<std::string>(v->display()) : std::nullopt;
}
std::optional<Color> colour(const std::optional<PropValue>& v) {
  return v ? look::parse_color(v->display()) : std::nullopt;
}

// Sizes used when the theme gives none. Headline levels 1 to 5 index the table, so level 2 is 72;
// a level outside that range gets 34 without touching the array.
float base_size(const ElementKind& kind) {
  switch (kind.tag) {
    case Tag::Headline: {
      static constexpr float kLevels[] = {104, 72, 56, 46, 40};
      return kind.level >= 1 && kind.level <= 5 ? kLevels[kind.level - 1] : 34.0F;
    }
    case Tag::Quote: return 50;
    case Tag::Code:
    case Tag::Table: return 30;
    default: return 40;
  }
}

// Reads one element's keys through the two sources of the style.
struct Reader {
  // Holds references only, so a Reader must not outlive the three objects it was made from.
  const Props& props;
  const Element& element;
  const look::Look& look;

  // Covers more than the element's own property: ev also reads its style text and the deck's
  // defaults for elements. Use authored() to tell these apart.
  std::optional<PropValue> own(std::string_view key) const { return ev(props, element.id, key); }
  std::optional<PropValue> themed(std::string_view key) const { return look_value(props, element, look, key); }
  std::optional<PropValue> either(std::string_view key) const {
    if (auto v = own(key)) return v;
    return themed(key);
  }
  // True only for a property stored directly on the element.
  bool authored(std::string_view key) const {
    return props.get(Target::element(element.id), key).has_value();
  }
};

// Shape of the box behind highlighted text, or nothing when none of the three settings is present.
// Pieces of the padding text that are not finite numbers are skipped.
std::optional<deck_model::BackgroundShape> highlight_box(const Reader& r, float size) {
  const auto padding_value = r.own("highlight-padding");
  const auto radius = number(r.own("highlight-radius"));
  const auto skew = number(r.own("highlight-skew"));
  if (!padding_value && !radius && !skew) return std::nullopt;
  std::vector<float> pads;
  if (padding_value) {
    // The pieces view into this text, so it must outlive the loop.
    const std::string padding_text = padding_value->display();
    for (const auto piece : text::split_whitespace(padding_text)) {
      if (const auto n = numbers::parse_finite(piece)) pads.push_back(static_cast<float>(*n));
    }
  }
  deck_model::BackgroundShape box;
  // Without a radius the corners follow the text size: 50 gives 6. A negative radius becomes 0.
  box.radius = std::max(radius ? static_cast<float>(*radius) : 0.12F * size, 0.0F);
  box.skew_degrees = skew ? -static_cast<float>(*skew) : -0.0F;
  // The text gives the vertical padding first, but it is stored second: "10 20" becomes {20, 10}.
  // A single number serves both directions, and further numbers are ignored.
  if (pads.size() == 1) box.padding = {pads[0], pads[0]};
  else if (pads.size() >= 2) box.padding = {pads[1], pads[0]};
  return box;
}

// Settles the contest between weight and bold. Normally a weight found by ev wins. When bold is
// stored on the element itself, a weight counts only if it is stored there too; one from the style
// text or the deck's defaults then loses to bold.
float weight_of(const Reader& r) {
  const auto decided_by_bold = [&] {
    const auto themed = number(r.themed("weight"));
    const auto bold = flag(r.own("bold"));
    // Bold raises a lighter theme weight to 700 but keeps a heavier one: 300 becomes 700 and 800
    // stays. An unset flag equals neither true nor false and falls through to the theme.
    if (bold == true) return std::max(themed.value_or(700.0), 700.0);
    if (bold == false) return 400.0;
    return themed.value_or(r.element.kind.tag == Tag::Headline ? 700.0 : 400.0);
  };
  const auto weight = number(r.own("weight"));
  double chosen = 0.0;
  if (r.authored("bold")) {
    chosen = weight && r.authored("weight") ? *weight : decided_by_bold();
  } else {
    chosen = weight ? *weight : decided_by_bold();
  }
  return static_cast<float>(std::clamp(chosen, 1.0, 1000.0));
}

std::optional<Fill> image_fill(const Reader& r, const decoration::ValueSource& source) {
  auto image = decoration::ImageFill::resolve(r.props, source);
  if (!image) return std::nullopt;
  return Fill{Fill::Image{std::move(*image), colour(r.either("fill.color"))}};
}

// Degrades step by step: no usable first colour gives no fill, no usable second colour gives a
// solid one, and a missing angle counts as 0.
Fill two_colours(const Reader& r) {
  const auto from = colour(r.either("fill.color"));
  if (!from) return Fill{};
  const auto to = colour(r.either("fill.color2"));
  if (!to) return Fill{Fill::Solid{*from}};
  const auto angle = number(r.either("fill.angle")).value_or(0.0);
  return Fill{Fill::Linear{*from, *to, static_cast<float>(angle)}};
}

// A recognised fill kind decides alone, and the box from the theme is not considered. Without one,
// an image is tried first, then a gradient, then the theme's box.
Fill fill_of(const Reader& r, const decoration::ValueSource& source, bool override_bg,
             const std::optional<syntax::CodeTheme>& code_theme) {
  const bool code = r.element.kind.tag == Tag::Code;
  const std::string kind = shown(r.either("fill.kind")).value_or("");
  // Empty both when no gradient is given and when its text does not parse, so either case leads to
  // the same fallback.
  const auto parsed_gradient = [&]() -> std::optional<Fill> {
    const auto text = shown(r.either("fill.gradient"));
    if (!text) return std::nullopt;
    auto g = gradient::parse(*text);
    if (!g) return std::nullopt;
    return Fill{Fill::Gradient{std::move(*g)}};
  };
  // A gradient that cannot be read falls back to the two plain colours.
  if (kind == "gradient") return parsed_gradient().value_or(two_colours(r));
  if (kind == "image") return image_fill(r, source).value_or(Fill{});
  if (kind == "color") {
    const auto c = colour(r.either("fill.color"));
    return c ? Fill{Fill::Solid{*c}} : Fill{};
  }
  if (auto image = image_fill(r, source)) return std::move(*image);
  if (auto g = parsed_gradient()) return std::move(*g);
  const auto box = look::color_or_none(r.themed("box"));
  switch (box.state) {
    // For code, the background of the code theme stands in for a missing box. An explicit "none"
    // in the case below suppresses it.
    case look::ColorOrNone::State::NotGiven:
      if (code && !override_bg && code_theme) return Fill{Fill::Solid{code_theme->background}};
      return Fill{};
    case look::ColorOrNone::State::None: return Fill{};
    case look::ColorOrNone::State::Given:
      // With override_bg set, code takes neither the theme's box nor the code theme's background;
      // the explicit fill settings above still apply.
      if (code && override_bg) return Fill{};
      return Fill{Fill::Solid{box.color}};
  }
  return Fill{};
}

// Returns a multiple of the text size, at most 4.
float line_height_of(const Reader& r, float size) {
  const auto v = number(r.own("line-height"));
  // An own value above 4 is read as an absolute height: 60 at size 40 gives 1.5, and 60 at size 10
  // would give 6 but is held at 4. Zero, negative and NaN values fall through to the theme.
  if (v && *v > 4.0) return std::min(static_cast<float>(*v) / size, 4.0F);
  if (v && *v > 0.0) return static_cast<float>(*v);
  const auto themed = number(r.themed("line-height"));
  // The theme's value is taken as a multiple even above 4, and is capped rather than divided by
  // the size.
  if (themed && *themed > 0.0) return static_cast<float>(std::min(*themed, 4.0));
  return 1.2F;
}

// Takes the first candidate that can be read as a radius. Media checks its own "rounded" and the
// effective "corner-radius" before the lookup shared with other kinds.
float radius_for(const Reader& r) {
  const auto first = [](std::initializer_list<std::optional<PropValue>> candidates) -> std::optional<float> {
    for (const auto& c : candidates) {
      if (!c) continue;
      // A value that is present but unreadable does not end the search.
      if (const auto radius = radius_of(*c)) return radius;
    }
    return std::nullopt;
  };
  std::optional<float> radius;
  if (r.element.kind.tag == Tag::Media) {
    const auto scope = r.element.kind.scope().value_or("element");
    radius = first({r.props.get(Target::element(r.element.id), "rounded"),
                    resolve::effective(r.props, Target::element(r.element.id), "corner-radius", scope).value});
  }
  if (!radius) radius = first({r.own("rounded"), r.themed("radius")});
  // Only a missing radius gets the default; a negative one becomes 0.
  return std::max(radius.value_or(r.element.kind.tag == Tag::Code ? 16.0F : 0.0F), 0.0F);
}

// A quote is boxed by its bar alone, unless a width is given that is zero, negative or not a
// number. A fill boxes other elements too, while a border does so only for text kinds.
bool boxed_of(const Reader& r, const Fill& fill, bool has_border) {
  if (r.element.kind.tag == Tag::Quote && look::color_or_none(r.themed("bar")).state == look::ColorOrNone::State::Given) {
    const auto bar = r.themed("bar-width");
    const auto width = number(bar);
    if (!bar || (width && *width > 0.0)) return true;
  }
  if (!fill.is_none()) return true;
  return r.element.kind.is_text() && has_border;
}

}  // namespace

// Looks in three places and returns the first hit: the element's property, its style text, then
// the deck's "element." default. For "size" the last one is "element.size".
std::optional<PropValue> ev(const Props& props, std::uint64_t element_id, std::string_view key) {
  const Target target = Target::element(element_id);
  if (const auto own = props.get(target, key)) {
    // A stored value whose expansion yields nothing does not block the places that follow.
    if (auto expanded = resolve::authored_value(props, *own)) return expanded;
  }
  if (const auto style = props.get(target, "style")) {
    if (const auto text = style->as_str()) {
      // Theme references in the style text are expanded before the option is read, so the result
      // needs no further expansion.
      const css::Resolver expand = [&props](std::string_view value) {
        return tsr_model::themes::expand(props, PropValue::text(std::string(value)));
      };
      if (auto value = css::option(css::expand_values(*text, expand), key)) return value;
    }
  }
  std::string deck_key = "element.";
  deck_key += key;
  return resolve::deck_value(props, deck_key);
}

std::optional<PropValue> kv(const Props& props, const Element& element, std::string_view key) {
  return resolve::effective(props, Target::element(element.id), key, element.kind.scope().value_or("element")).value;
}

// On a slide with an extruded title, that element takes the role of headline level 1 whatever its
// kind, and other level 1 headlines step down to level 2. Only the theme lookup sees this role;
// element.kind itself is unchanged.
ElementKind type_role(const Element& element, const look::Look& look) {
  if (!look.extruded_title) return element.kind;
  if (element.id == *look.extruded_title) return ElementKind::headline(1);
  if (element.kind.tag == Tag::Headline && element.kind.level == 1) return ElementKind::headline(2);
  return element.kind;
}

std::optional<PropValue> look_value(const Props& props, const Element& element, const look::Look& look,
                                    std::string_view key) {
  return look::element_value(props, look.master, type_role(element, look), key);
}

std::optional<PropValue> ev_or_look(const Props& props, const Element& element, const look::Look& look,
                                    std::string_view key) {
  if (auto own = ev(props, element.id, key)) return own;
  return look_value(props, element, look, key);
}

// The returned function captures its three arguments by reference, so they have to stay alive as
// long as it is used.
decoration::ValueSource element_source(const Props& props, const Element& element, const look::Look& look) {
  return [&props, &element, &look](std::string_view key) { return ev_or_look(props, element, look, key); };
}

// An own font with an empty name is passed over. A font from the theme is returned as it is, and
// the look's fonts serve only when neither is set.
std::string element_font(const Props& props, const Element& element, const look::Look& look) {
  if (const auto own = ev(props, element.id, "font")) {
    std::string family = own->display();
    if (!family.empty()) return family;
  }
  if (const auto themed = look_value(props, element, look, "font")) return themed->display();
  if (element.kind.tag == Tag::Headline) return look.heading_font;
  if (element.kind.tag == Tag::Code) return "monospace";
  return look.font;
}

syntax::CodeTheme element_code_theme(const Props& props, std::uint64_t element_id, const look::Look& look) {
  std::string name;
  if (const auto own = ev(props, element_id, "theme")) name = own->display();
  else if (look.code_theme) name = *look.code_theme;
  return syntax::resolve_code_theme(props, name).theme;
}

// Reads a plain number or the first number of a text such as "(12;8)", which gives 12: leading
// brackets go first, then everything from the semicolon on.
std::optional<float> radius_of(const PropValue& value) {
  if (value.is_number()) return static_cast<float>(*value.as_f64());
  const std::string shown_text = value.display();
  // `t` is a view into shown_text, which therefore has to be a named variable and not a temporary.
  auto t = text::trim(shown_text);
  while (t.starts_with('(')) t.remove_prefix(1);
  t = text::trim(t.substr(0, t.find(';')));
  const auto n = numbers::parse_decimal(t);
  if (!n) return std::nullopt;
  return static_cast<float>(*n);
}

// The test follows the narrowing, so a value too small for a float, which becomes 0, counts as
// unset as well.
std::optional<float> positive(const std::optional<PropValue>& value) {
  const auto n = number(value);
  if (!n) return std::nullopt;
  const auto f = static_cast<float>(*n);
  if (!std::isfinite(f) || !(f > 0.0F)) return std::nullopt;
  return f;
}

// An unknown name is not dropped but kept, trimmed, as text.
Blend blend_mode(std::string_view name) {
  if (const auto mode = deck_model::blend_mode_from_name(name)) return Blend{Blend::Mode{*mode}};
  return Blend{Blend::Other{std::string(text::trim(name))}};
}

// Returns nothing for an element that takes no part in the layout: one that is removed, or a
// hidden one when the context says to leave those out. Otherwise the order of the steps matters,
// because size, text colour, code theme, flow and fill feed later ones.
std::optional<ElStyle> el_style(const Props& props, const Element& element, const look::Look& look,
                                const StyleContext& context) {
  const std::string visibility = tsr_model::arrange::visibility(props, element.id);
  if (visibility == "removed") return std::nullopt;
  const bool ghost = visibility == "hidden";
  if (ghost && context.hidden == Hidden::Leave) return std::nullopt;

  const Reader r{props, element, look};
  const auto source = element_source(props, element, look);
  const ElementKind& kind = element.kind;
  const bool code = kind.tag == Tag::Code;
  ElStyle out;

  const auto scope = tsr_model::anim::Scope::new_(look.master, kind);
  out.flow = text_flow(props, element, look.master);

  // Size: the look's base for the role, else the kind's, times the
  // percentage; a percentage that is no positive number counts as unset.
  const auto themed_size = number(r.themed("size"));
  const float base = themed_size && *themed_size > 0.0 ? static_cast<float>(*themed_size) : base_size(kind);
  const auto percent = positive(r.own("size")).value_or(100.0F);
  // A base of 40 at 150 percent and scale 1 gives 60. The highlight box and the line height both
  // use this final size.
  const float size = context.scale * base * percent / 100.0F;

  auto& text = out.text;
  text.family = element_font(props, element, look);
  text.size = size;
  // Has to be set before the text colour and the fill, since both fall back on it.
  if (code) out.code_theme = element_code_theme(props, element.id, look);
  // Worked out in advance but attached further down only when there is a highlight colour.
  auto box = highlight_box(r, size);
  text.weight = weight_of(r);
  text.italic = flag(r.either("italic")).value_or(kind.tag == Tag::Quote);

  if (auto c = colour(r.either("color"))) text.color = *c;
  else if (code && out.code_theme) text.color = out.code_theme->color(syntax::Token::Plain);
  else text.color = look.text;
  const auto highlight = colour(r.either("highlight"));

  text.underline = flag(r.own("underline")).value_or(false);
  text.strikethrough = flag(r.own("strikethrough")).value_or(false);
  text.letter_spacing = static_cast<float>(number(r.either("spacing")).value_or(0.0));
  text.typography.balance = shown(r.either("text-wrap")) == "balance";
  text.typography.features = shown(r.either("font-features")).value_or("");
  text.typography.variations = shown(r.either("font-variations")).value_or("");
  const auto word_spacing = static_cast<float>(number(r.either("word-spacing")).value_or(0.0));
  // A word spacing that is not finite is treated as none.
  text.typography.word_spacing = std::isfinite(word_spacing) ? word_spacing : 0.0F;
  if (kind.supports_text_flow()) text.typography.language = shown(r.either("text-language")).value_or("");
  text.link.reset();
  text.background = highlight;
  if (highlight) text.background_shape = box;

  const bool override_bg = flag(kv(props, element, "override_bg")).value_or(false);
  // Shapes get neither a fill nor a border here, so both stay as ElStyle starts them and `boxed`
  // is judged on that.
  if (kind.tag != Tag::Shape) out.fill = fill_of(r, source, override_bg, out.code_theme);

  // Left, center and right map to 0, 1 and 2; other text leaves the context's default in place.
  out.block_align = context.default_block_align;
  if (const auto align = shown(r.own("block_alignment"))) {
    if (*align == "left") out.block_align = 0;
    else if (*align == "center") out.block_align = 1;
    else if (*align == "right") out.block_align = 2;
  }

  out.line_height = line_height_of(r, size);
  out.radius = radius_for(r);
  // The text colour is passed in along with a width of 2, so it must be final by this point.
  if (kind.tag != Tag::Shape) out.border = decoration::border(source, text.color, 2.0F);
  out.boxed = boxed_of(r, out.fill, out.border.has_value());

  // The pose is an offset: its position and rotation are added to the element's own further down.
  // Without one, zero values from a default Pose are expected here.
  const auto placed = motion::pose(source).value_or(motion::Pose{});
  out.case_ = shown(r.either("case")).value_or("");
  out.opacity = std::clamp(static_cast<float>(number(r.own("opacity")).value_or(100.0) / 100.0), 0.0F, 1.0F);
  if (ghost) {
    const auto group = tsr_model::groups::group_of(props, element.id);
    // A hidden element that is still shown drops to a quarter of its opacity, so 80 percent
    // becomes 0.2. If its group is not visible, the element is not dimmed at this point.
    if (!group || tsr_model::arrange::is_visible(props, *group)) out.opacity *= 0.25F;
  }
  if (const auto blend = shown(r.either("blend"))) out.blend = blend_mode(*blend);
  out.backdrop_blur =
      std::clamp(static_cast<float>(number(r.either("backdrop-blur")).value_or(0.0)), 0.0F, 100.0F);

  // The sides run top, right, bottom, left. Theme padding replaces them only if it parses, with
  // each side held between 0 and 400.
  out.box_padding = look::Padding{18, 28, 18, 28};
  if (const auto padding = shown(r.themed("box-padding"))) {
    if (const auto p = look::parse_padding(*padding)) {
      // A NaN side is passed on unchanged instead of being given to std::clamp, whose ordering
      // does not cover it.
      const auto clamp = [](float v) { return std::isnan(v) ? v : std::clamp(v, 0.0F, 400.0F); };
      out.box_padding = {clamp(p->top), clamp(p->right), clamp(p->bottom), clamp(p->left)};
    }
  }

  out.x = static_cast<float>(number(r.own("x")).value_or(0.0)) + placed.x;
  out.y = static_cast<float>(number(r.own("y")).value_or(0.0)) + placed.y;
  out.scale = static_cast<float>(number(r.own("scale")).value_or(100.0) / 100.0);
  // Only the element's own rotation is converted by kDegrees; the one from the pose is added as it
  // is.
  out.rotation = static_cast<float>(number(r.own("rotation")).value_or(0.0)) * kDegrees + placed.rotation;
  out.slant = static_cast<float>(number(r.own("slant")).value_or(0.0));
  out.skew = static_cast<float>(number(r.own("skew")).value_or(0.0));
  out.slant_anchor = shown(r.own("slant-anchor")).value_or("");

  // Needs out.flow, which was filled in near the top.
  const auto builds = build_settings(props, element, out.flow, scope, context.slide_id);
  out.stagger = builds.stagger;
  out.parts = builds.parts;
  out.builds = builds.table;

  // An empty key is treated like a missing one, leaving out.key untouched.
  if (auto key = shown(r.own("key")); key && !key->empty()) out.key = std::move(*key);

  // Stores a width or height of at least 8 and notes separately whether the request was usable: 3
  // is stored as 8 and marked as set, -5 is stored as 8 but not marked. An absent value changes
  // neither.
  const auto extent = [&](std::string_view key, std::optional<float>& stored, bool& set) {
    const auto v = number(r.either(key));
    if (!v) return;
    const auto f = static_cast<float>(*v);
    stored = std::max(f, 8.0F);
    set = std::isfinite(f) && f > 0.0F;
  };
  extent("width", out.width, out.width_set);
  extent("height", out.height, out.height_set);
  return out;
}

}  // namespace tsr_deck::layout
