/*
 * Stacks a slide's background from back to front: the look's gradient, one picture, the theme's
 * shader and then the animated layers. Everything is placed on a fixed canvas of 1920 by 1080.
 * Picture and shader settings come from the slide first, with the look, its master or the deck as
 * fallback. A picture of unknown size or a shader that fails to resolve is left out with a
 * warning, while the other layers are still built. Layer ids are hashed from the slide key and a
 * layer name, so converting the same slide again gives the same ids.
 */
#include "tsr_deck/background.hpp"

#include <algorithm>

#include "deck_model/hash.hpp"
#include "slide_values.hpp"
#include "text.hpp"
#include "tsr_deck/backgrounds.hpp"
#include "tsr_deck/decoration.hpp"
#include "tsr_deck/theme_art.hpp"
#include "tsr_deck/theme_paint.hpp"
#include "tsr_model/effects.hpp"

namespace tsr_deck::layout {

namespace {

constexpr float kW = 1920.0F, kH = 1080.0F;

deck_model::LayerId slide_layer_id(std::uint64_t slide, std::string_view name) {
  return deck_model::LayerId::from_u128(
      deck_model::hash::stable_id("tsr-slide:" + std::to_string(slide) + ":" + std::string(name)));
}

// Blank text and "none" count the same as an absent value; the comparison with "none" is
// case-sensitive.
bool names_something(const std::optional<std::string>& text) {
  if (!text) return false;
  const auto t = text::trim(*text);
  return !t.empty() && t != "none";
}

std::optional<std::string> display(const std::optional<tsr_model::props::PropValue>& v) {
  return v ? std::optional(v->display()) : std::nullopt;
}

// The first headline's text is the title the moving words default to.
background::Scene scene_of(const tsr_model::deck::Slide& slide, bool still) {
  background::Scene scene{.title = "", .index = slide.index, .still = still};
  for (const auto& element : slide.elements) {
    if (element.kind.tag == tsr_model::deck::ElementKind::Headline) {
      scene.title = element.label();
      break;
    }
  }
  return scene;
}

}  // namespace

// Both sizes must be non-zero, which the caller checks first. A missing or unlisted mode covers
// the canvas: a 960 by 1080 picture gives the ratios 2 and 1, so "fit" scales by 1 and the default
// by 2, cropping the height.
float fit_factor(const std::optional<std::string>& mode, float w, float h) {
  if (mode == "center") return 1.0F;
  if (mode == "fit") return std::min(kW / w, kH / h);
  return std::max(kW / w, kH / h);
}

std::vector<deck_model::Layer> background_layers(const tsr_model::props::Props& props,
                                                 const tsr_model::deck::Slide& slide,
                                                 const look::Look& look,
                                                 const ConvertContext& context,
                                                 std::vector<LayoutWarning>& warnings) {
  namespace sv = slide_values;
  const auto id = slide.key;
  std::vector<deck_model::Layer> out;
  const auto cover = deck_model::Transform2d::rect(0, 0, kW, kH);

  if (look.background_gradient) {
    out.push_back(
        deck_model::Layer::new_("background-gradient",
                                deck_model::LayerKind::gradient(*look.background_gradient), cover)
            .with_id(slide_layer_id(id, "background-gradient")));
  }

  // The slide's own picture, else the look's.
  struct Picture {
    std::string name;
    std::optional<std::string> mode;
    float opacity = 1.0F;
    bool themed = false;
  };
  std::optional<Picture> picture;
  if (const auto own = sv::text(sv::value(props, id, "background_image")); names_something(own)) {
    // Slide opacity is written in percent, so 40 becomes 0.4 and an absent value becomes 1.
    const auto opacity = sv::number(sv::value(props, id, "background_image.opacity"));
    picture = Picture{*own, sv::text(sv::value(props, id, "background_image.mode")),
                      static_cast<float>(opacity.value_or(100.0) / 100.0), false};
  } else if (look.background_image) {
    picture =
        Picture{look.background_image->path, std::nullopt, look.background_image->opacity, true};
  }
  if (picture) {
    // The size lookup is optional, and without it the picture counts as missing. Zero sizes are
    // refused too, because they would be divisors in fit_factor.
    const auto info = context.image_size ? context.image_size(picture->name) : std::nullopt;
    if (!info || info->width == 0 || info->height == 0) {
      warnings.emplace_back(std::nullopt,
                            "background image '" + picture->name + "' is not in the asset table");
    } else {
      // The theme's size and repeat apply only to the theme's own picture, so a picture set on the
      // slide isn't tiled or resized by rules meant for another.
      const auto themed = [&](std::string_view own, std::string_view theme) {
        auto v = sv::text(sv::value(props, id, own));
        if (!v && picture->themed) v = display(look::master_or_deck(props, look.master, theme));
        return v;
      };
      const auto size = themed("background_image.size", "background-image.size").value_or("");
      const auto repeat = themed("background_image.repeat", "background-image.repeat").value_or("");
      const float iw = static_cast<float>(info->width), ih = static_cast<float>(info->height);
      float dw = iw, dh = ih;
      if (const auto drawn = decoration::image_size(size, kW, kH, iw, ih)) {
        dw = static_cast<float>(drawn->width);
        // An explicit size wins over the mode. A tiled picture without one keeps its natural size,
        // since scaling it to cover would leave little to repeat.
        dh = static_cast<float>(drawn->height);
      } else if (repeat != "repeat-x" && repeat != "repeat-y" && repeat != "repeat") {
        const float f = fit_factor(picture->mode, iw, ih);
        dw = iw * f;
        dh = ih * f;
      }
      // A picture larger than the canvas gets negative offsets: at 2400 wide it starts at -240 and
      // overhangs both sides equally.
      auto transform = deck_model::Transform2d::rect((kW - dw) / 2.0F, (kH - dh) / 2.0F, dw, dh);
      std::optional<std::pair<float, float>> tiles;
      // Tiling replaces the centred rectangle with an area that starts at the top left corner.
      if (const auto tiling = decoration::image_repeat(repeat, kW, kH, dw, dh)) {
        transform = deck_model::Transform2d::rect(0, 0, static_cast<float>(tiling->area.width),
                                                  static_cast<float>(tiling->area.height));
        tiles = std::pair{static_cast<float>(tiling->tiles.width),
                          static_cast<float>(tiling->tiles.height)};
      }
      auto layer = deck_model::Layer::new_("background-image",
                                           deck_model::LayerKind::image(info->asset), transform)
                       .with_id(slide_layer_id(id, "background-image"));
      layer.image_tiles = tiles;
      layer.opacity = std::clamp(picture->opacity, 0.0F, 1.0F);
      out.push_back(std::move(layer));
    }
  }

  // The theme's paint, then the animated backgrounds over it.
  const auto slide_or_theme = [&](std::string_view key) {
    auto v = sv::value(props, id, key);
    if (!v) v = look::master_or_deck(props, look.master, key);
    return v;
  };
  if (const auto paint = theme_paint::resolve(props, look, slide_or_theme("background-shader"),
                                              slide_or_theme("background-shader-speed"), id,
                                              context.reduce_motion)) {
    // The outer optional says whether there is a shader at all; this inner test tells a usable
    // paint from an error.
    if (*paint) {
      out.push_back(deck_model::Layer::new_("background-shader",
                                            deck_model::LayerKind::procedural(**paint), cover)
                        .with_id(slide_layer_id(id, "background-shader")));
    } else {
      warnings.emplace_back(std::nullopt, paint->error());
    }
  }
  // Only the slide's own picture counts here, not the look's. It makes the first animation's
  // default base transparent, so the picture stays visible beneath.
  const bool shows_image = names_something(sv::text(sv::value(props, id, "background_image")));
  const auto animated = background::layers(props, id, look, shows_image,
                                           scene_of(slide, context.reduce_motion), &context.fonts);
  for (const auto& w : animated.warnings) warnings.emplace_back(std::nullopt, w);
  for (const auto& layer : animated.layers) out.push_back(layer);
  return out;
}

}  // namespace tsr_deck::layout
