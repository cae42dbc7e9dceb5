/*
 * Reads the box style of a group into a Container and builds the layers that paint it. Reading
 * goes through one lookup function bound to the group, and settings that are missing or unusable
 * fall back to defaults. Painting works from the finished Container, so it needs no further
 * property lookups; the caller supplies the box transform and, for image fills, the image
 * information. Layer ids are derived from the group and the part, so the same part gets the same
 * id on each build.
 */
#include "tsr_deck/container.hpp"

#include "tsr_deck/effects.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "deck_model/hash.hpp"
#include "text.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/effects.hpp"
#include "tsr_deck/gradient.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/node_style.hpp"
#include "tsr_deck/shape_paths.hpp"
#include "tsr_deck/style.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::container {
namespace {

using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Checks the value as a float too, because callers narrow it: 1e300 is a finite double but
// overflows a float.
std::optional<double> finite(const std::optional<PropValue>& value) {
  const auto n = value ? value->as_f64() : std::nullopt;
  if (!n || !std::isfinite(*n) || !std::isfinite(static_cast<float>(*n))) return std::nullopt;
  return n;
}

// A missing value reads as empty text, so the comparisons below handle unset and empty alike.
std::string shown(const std::optional<PropValue>& value) { return value ? value->display() : std::string(); }

// The whole word must be a number, so "12px" is refused.
std::optional<float> decimal(std::string_view token) {
  float out = 0;
  const auto* end = token.data() + token.size();
  const auto [ptr, ec] = std::from_chars(token.data(), end, out);
  if (ec != std::errc() || ptr != end || !std::isfinite(out)) return std::nullopt;
  return out;
}

// A number on all sides, or one, two or four decimal words; none otherwise.
std::optional<Padding> padding_of(const std::optional<PropValue>& value) {
  if (!value) return std::nullopt;
  // Text values are left to the word parser below, even when they also read as a number.
  if (const auto n = finite(value); n && !value->as_str()) {
    const float p = std::max(static_cast<float>(*n), 0.0F);
    return Padding{p, p, p, p};
  }
  const auto words = value->as_str();
  if (!words) return std::nullopt;
  std::vector<float> numbers;
  for (const auto word : text::split_whitespace(*words)) {
    const auto n = decimal(word);
    if (!n) return std::nullopt;
    numbers.push_back(std::max(*n, 0.0F));
  }
  // Words follow the CSS order of top, right, bottom, left, while Padding is filled as left,
  // right, top, bottom: "10 20 30 40" becomes {40, 20, 10, 30}. Two words are vertical, then
  // horizontal. Three words are not accepted.
  switch (numbers.size()) {
    case 1: return Padding{numbers[0], numbers[0], numbers[0], numbers[0]};
    case 2: return Padding{numbers[1], numbers[1], numbers[0], numbers[0]};
    case 4: return Padding{numbers[3], numbers[1], numbers[0], numbers[2]};
    default: return std::nullopt;
  }
}

// Picks the first fill that the settings can support: image, parsed gradient, two colours, one
// colour, then none. Without a kind only an image or a parsed gradient counts, so a lone
// fill.color paints nothing.
BoxFill fill_of(const Props& props, const decoration::ValueSource& value) {
  const std::string kind = shown(value("fill.kind"));
  const auto gradient = gradient::parse(shown(value("fill.gradient")));
  const auto color_of = [&](std::string_view key) -> std::optional<deck_model::Color> {
    const auto v = value(key);
    return v ? look::parse_color(v->display()) : std::nullopt;
  };
  const auto c1 = color_of("fill.color");
  const auto c2 = color_of("fill.color2");
  if (kind.empty() || kind == "image") {
    // The first colour travels with the image, and box_layers paints it when no image information
    // is available.
    if (auto image = decoration::ImageFill::resolve(props, value)) return {BoxFill::Image{std::move(*image), c1}};
  }
  if (gradient && (kind.empty() || kind == "gradient")) return {BoxFill::Parsed{*gradient}};
  if (kind == "gradient" && c1 && c2) {
    const auto angle = finite(value("fill.angle"));
    return {BoxFill::TwoStop{*c1, *c2, static_cast<float>(angle.value_or(0.0))}};
  }
  // Also catches a gradient that has only its first colour, which is then painted flat.
  if ((kind == "gradient" || kind == "color") && c1) return {BoxFill::Solid{*c1}};
  return {};
}

// Only an explicit false switches a part off; a missing or non-boolean flag leaves it on.
bool switched_off(const decoration::ValueSource& value, std::string_view key) {
  const auto enabled = value(std::string(key) + ".enabled");
  const auto flag = enabled ? enabled->as_bool() : std::nullopt;
  return flag == false;
}

}  // namespace

std::optional<std::string> Container::image_path() const {
  if (const auto* image = std::get_if<BoxFill::Image>(&fill.value)) return image->image.path;
  return std::nullopt;
}

// Gives nothing for an id that is not a group or has no layout. Unknown words for align, justify
// and sizing are not errors but take the default at the end of each chain.
std::optional<Container> read(const Props& props, std::uint64_t group, deck_model::Color default_color) {
  if (!tsr_model::groups::is_group(group)) return std::nullopt;
  const auto layout = tsr_model::groups::layout_of(props, group);
  if (!layout) return std::nullopt;
  const decoration::ValueSource value = [&props, group](std::string_view key) {
    return element_style_value(props, nullptr, group, key);
  };
  Container out;
  out.layout = *layout == tsr_model::groups::Layout::Row    ? Layout::Row
               : *layout == tsr_model::groups::Layout::Grid ? Layout::Grid
                                                            : Layout::Column;
  out.fill = fill_of(props, value);
  out.border = decoration::border(value, default_color, 2.0F);
  if (const auto gap = finite(value("gap"))) out.gap = std::max(static_cast<float>(*gap), 0.0F);
  // A box that shows a fill or border gets 24 units of padding by default, so its content stays
  // off the edge; an invisible one gets none. Fill and border must therefore be read before this
  // line.
  const float fallback = !out.fill.empty() || out.border ? 24.0F : 0.0F;
  // Padding is read from the group's own property, not through the style lookup used for the other
  // settings. Text that does not parse gets the fallback as well.
  out.padding = padding_of(props.get(Target::element(group), "padding"))
                    .value_or(Padding{fallback, fallback, fallback, fallback});
  const std::string align = shown(value("align"));
  out.align = align == "start"    ? Align::Start
              : align == "center" ? Align::Center
              : align == "end"    ? Align::End
                                  : Align::Stretch;
  const std::string justify = shown(value("justify"));
  out.justify = justify == "center"          ? Justify::Center
                : justify == "end"           ? Justify::End
                : justify == "space-between" ? Justify::SpaceBetween
                                             : Justify::Start;
  const std::string sizing = shown(value("sizing"));
  // The default depends on the layout set above: rows share their space equally, while columns and
  // grids hug their content.
  out.sizing = sizing == "hug"     ? Sizing::Hug
               : sizing == "equal" ? Sizing::Equal
               : out.layout == Layout::Row ? Sizing::Equal
                                           : Sizing::Hug;
  // Zero and negative sizes count as unset, unlike x and y, which accept any finite number and
  // default to 0.
  const auto positive = [&](std::string_view key) -> std::optional<float> {
    const auto n = finite(value(key));
    if (!n || !(*n > 0)) return std::nullopt;
    return static_cast<float>(*n);
  };
  out.width = positive("width");
  out.height = positive("height");
  out.x = static_cast<float>(finite(value("x")).value_or(0.0));
  out.y = static_cast<float>(finite(value("y")).value_or(0.0));
  out.outline = decoration::outline(value, default_color);
  if (!switched_off(value, "corner-radii")) {
    if (const auto radii = value("corner-radii")) out.corner_radii = shape_paths::corner_radii(radii->display());
  }
  // Keeps the shadow text only if it is valid and not "none", so box_layers can take its presence
  // as the sign to build a shadow.
  if (!switched_off(value, "box-shadow")) {
    const std::string written = shown(value("box-shadow"));
    if (written != "none" && effects::valid_box_shadow(written)) out.box_shadow = written;
  }
  if (const auto rounded = value("rounded")) {
    if (const auto r = layout::radius_of(*rounded)) out.rounded = std::max(*r, 0.0F);
  }
  return out;
}

// The colour is only a filler for defaults, since nothing but the yes or no answer is kept.
bool draws_box(const Props& props, std::uint64_t group) {
  const auto found = read(props, group, deck_model::Color::rgba(1, 1, 1, 1));
  return found && found->draws_box();
}

// Hashes text such as "tsr-group:7:fill", so the id depends only on group and part. Changing this
// format changes the id of every box layer.
deck_model::LayerId box_layer_id(std::uint64_t group, std::string_view part) {
  return deck_model::LayerId::from_u128(
      deck_model::hash::stable_id("tsr-group:" + std::to_string(group) + ":" + std::string(part)));
}

// Adds the layers in the order shadow, fill, border, outline, leaving out parts the container
// lacks. The order matters, since the border and outline belong on top of the fill.
std::vector<deck_model::Layer> box_layers(const Container& c, std::uint64_t group, const deck_model::Transform2d& box,
                                          const std::optional<ImageInfo>& image) {
  using deck_model::Layer;
  using deck_model::LayerKind;
  std::vector<Layer> out;
  if (c.box_shadow) {
    const auto shadow_id = box_layer_id(group, "box-shadow");
    // The box position is its centre, while the shadow wants the top left corner: centre (100, 50)
    // with size 80 by 40 gives the rectangle 60, 30, 80, 40.
    const std::array<float, 4> rect{box.position.x - box.size.x / 2.0F, box.position.y - box.size.y / 2.0F,
                                    box.size.x, box.size.y};
    if (auto shadow = effects::box_shadow(*c.box_shadow, rect, c.corner_radii, shadow_id, c.rounded)) {
      out.push_back(Layer::new_("group-box-shadow", std::move(shadow->kind),
                                deck_model::Transform2d::rect(shadow->origin[0], shadow->origin[1],
                                                              std::max(shadow->size[0], 1.0F),
                                                              std::max(shadow->size[1], 1.0F)))
                        .with_id(shadow_id));
    }
  }
  // The fill branches can share this id because at most one of them adds a layer.
  const auto fill_id = box_layer_id(group, "fill");
  const auto geometry = [&] { return decoration::rect_geometry(c.corner_radii, c.rounded, 0.0F); };
  const auto solid = [&](deck_model::Color color) {
    out.push_back(Layer::new_("group-box", LayerKind::shape({geometry(), color, std::nullopt}), box).with_id(fill_id));
  };
  // A fill type that no branch names adds no layer, which is how an empty fill ends up unpainted.
  std::visit(
      [&](const auto& fill) {
        using F = std::decay_t<decltype(fill)>;
        if constexpr (std::is_same_v<F, BoxFill::Solid>) {
          solid(fill.color);
        } else if constexpr (std::is_same_v<F, BoxFill::TwoStop>) {
          out.push_back(Layer::new_("group-box",
                                    decoration::rect_paint(layout::two_stop_gradient(fill.from, fill.to, fill.angle,
                                                                                     c.rounded),
                                                           box, c.corner_radii, fill_id),
                                    box)
                            .with_id(fill_id));
        } else if constexpr (std::is_same_v<F, BoxFill::Parsed>) {
          auto gradient = fill.gradient;
          // Separate corner radii replace the single radius, so the gradient's own rounding is set
          // to zero when they are present and the corners are left to rect_paint.
          gradient.corner_radius = c.corner_radii ? 0.0F : c.rounded;
          out.push_back(
              Layer::new_("group-box", decoration::rect_paint(std::move(gradient), box, c.corner_radii, fill_id), box)
                  .with_id(fill_id));
        } else if constexpr (std::is_same_v<F, BoxFill::Image>) {
          // Without image information the box falls back to the fill colour, or to no fill layer
          // if that is unset too.
          if (image) {
            out.push_back(Layer::new_("group-box",
                                      fill.image.clipped(*image, geometry(), fill.color, fill_id, box.size.x,
                                                         box.size.y),
                                      box)
                              .with_id(fill_id));
          } else if (fill.color) {
            solid(*fill.color);
          }
        }
      },
      c.fill.value);
  if (c.border) out.push_back(c.border->rect(box, c.corner_radii, "group-border", box_layer_id(group, "border"), c.rounded));
  if (c.outline) {
    // The outline may yield no layer, so the result is tested before it is added.
    if (auto layer = c.outline->rect(box, c.corner_radii, box_layer_id(group, "outline"), c.rounded)) {
      out.push_back(std::move(*layer));
    }
  }
  return out;
}

}  // namespace tsr_deck::container
