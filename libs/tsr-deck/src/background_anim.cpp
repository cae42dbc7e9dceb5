// The render layers of a slide's animated backgrounds: one procedural layer
// per kind, and drifting columns of words for "moving-words".
#include <algorithm>
#include <cmath>

#include "deck_model/hash.hpp"
#include "deck_text/fonts.hpp"
#include "slide_values.hpp"
#include "text.hpp"
#include "tsr_deck/backgrounds.hpp"

namespace tsr_deck::background {

namespace {

constexpr float kW = 1920.0F, kH = 1080.0F;
constexpr std::string_view kName = "background-animation";

deck_model::LayerId id_of(const std::string& text) {
  return deck_model::LayerId::from_u128(deck_model::hash::stable_id(text));
}

// Names count from one but leave the first bare: "background-animation", then
// "background-animation-2".
std::string layer_name(std::size_t i) {
  return i == 0 ? std::string(kName) : std::string(kName) + "-" + std::to_string(i + 1);
}

// Text to hash for one part of a background, such as "tsr-slide:7:background-animation:0:base".
// The position i keeps two moving-words entries on one slide from sharing ids.
std::string slide_text(std::uint64_t slide, std::size_t i, std::string_view what) {
  return "tsr-slide:" + std::to_string(slide) + ":" + std::string(kName) + ":" + std::to_string(i) +
         ":" + std::string(what);
}

// Expects text already in lower case; an unknown name gives nullopt so that the caller can warn.
std::optional<deck_model::StippleShape> stipple_shape(std::string_view lower) {
  using S = deck_model::StippleShape;
  if (lower == "eclipse") return S::Eclipse;
  if (lower == "silk") return S::Silk;
  if (lower == "tidal") return S::Tidal;
  if (lower == "halo") return S::Halo;
  if (lower == "field") return S::Field;
  return std::nullopt;
}

deck_model::StippleShape master_shape(std::string_view master) {
  using S = deck_model::StippleShape;
  if (master == "regular1") return S::Tidal;
  if (master == "regular2") return S::Halo;
  if (master == "title2") return S::Silk;
  return S::Eclipse;
}

deck_model::TextStyle word_style(const std::string& family, float size, Color color) {
  deck_model::TextStyle style;
  style.family = family;
  style.size = size;
  style.weight = 800.0F;
  style.color = color;
  return style;
}

deck_model::TextBlock word_block(std::string text, const deck_model::TextStyle& style) {
  auto block = deck_model::TextBlock::plain(std::move(text), style);
  block.align = deck_model::TextAlign::Center;
  block.line_height = 1.3F;
  return block;
}

// Steps by decoded length, so a character of several bytes counts once and doesn't widen the
// estimated column.
std::size_t chars(std::string_view w) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < w.size(); at += text::decode(w, at).len) ++n;
  return n;
}

}  // namespace

// Builds an optional solid base and enough text columns to fill the slide, with neighbours
// drifting in opposite directions. Without fonts, the word sizes are estimated instead of
// measured.
std::vector<deck_model::Layer> words(std::uint64_t slide, const Values& values, Color base,
                                     std::size_t i, deck_text::Fonts* fonts) {
  // The words: a comma list, else the whole text as one.
  const auto written = values.written("text");
  const std::string source = written ? *written : values.default_("text");
  std::vector<std::string> list;
  if (source.find(',') != std::string::npos) {
    std::size_t at = 0;
    while (at <= source.size()) {
      const auto comma = source.find(',', at);
      const auto piece = text::trim(std::string_view(source).substr(
          at, comma == std::string::npos ? std::string::npos : comma - at));
      // Empty pieces are dropped, so "a,,b," gives just a and b.
      if (!piece.empty()) list.emplace_back(piece);
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  } else if (const auto whole = text::trim(source); !whole.empty()) {
    list.emplace_back(whole);
  }
  // Blank text or nothing but commas leaves no words, and the columns below take indexes modulo
  // the list size, so defaults based on the slide title step in.
  if (list.empty()) list = default_words(values.scene.title);

  const float size = values.num("size");
  auto colors = values.colors();
  // Columns cycle through the colours by modulo, so there must be at least one.
  if (colors.empty()) colors.push_back(values.look->text);
  const auto font_written = values.written("font");
  std::string font = font_written ? *font_written : values.default_("font");
  if (text::trim(font).empty()) font = values.look->font;

  float e = 0.0F, f = 0.0F;
  if (fonts != nullptr) {
    const auto white = word_style(font, size, Color::rgba(1, 1, 1, 1));
    for (const auto& w : list)
      e = std::max(e, fonts->measure(word_block(w, white), std::nullopt)[0]);
    // The difference between two lines and one is the distance between lines, free of any fixed
    // extra height that a single measurement may include.
    f = fonts->measure(word_block("A\nA", white), std::nullopt)[1] -
        fonts->measure(word_block("A", white), std::nullopt)[1];
  } else {
    std::size_t longest = 0;
    for (const auto& w : list) longest = std::max(longest, chars(w));
    // Assumes 0.66 of the size per character: five characters at size 100 make 330.
    e = size * static_cast<float>(longest) * 0.66F;
    f = size * 1.3F;
  }
  // The line height is a divisor below, so a measurement of 1 or less is replaced by the estimate.
  const float h = f > 1.0F ? f : size * 1.3F;
  const float speed = values.scene.still ? 0.0F : values.num("speed");

  std::vector<deck_model::Layer> out;
  // A fully transparent base adds no layer and leaves what lies beneath visible.
  if (base.a > 0.0F) {
    out.push_back(deck_model::Layer::new_(layer_name(i), deck_model::LayerKind::solid(base),
                                          deck_model::Transform2d::rect(0, 0, kW, kH))
                      .with_id(id_of(slide_text(slide, i, "base"))));
  }
  // Each column holds the longest word plus a gap of one and a half times the text size.
  const float m = std::ceil(1.5F * size + e);
  const float cycle = h * static_cast<float>(list.size());
  // One cycle is the height of the whole word list, and the column covers the slide plus one cycle
  // and a spare line. With a line height of 100 and three words, the cycle is 300 and there are 15
  // lines, reaching from -300 to 1200.
  const auto lines = static_cast<std::size_t>(std::ceil((cycle + kH) / h)) + 1;
  // The extra column makes up for the shift to the left below. At a width of 640, three columns
  // would end at 1696, while four run from -224 to 2336.
  const auto columns = static_cast<std::size_t>(std::ceil(kW / m)) + 1;
  const float opacity = values.num("opacity");
  for (std::size_t c = 0; c < columns; ++c) {
    std::string column;
    for (std::size_t k = 0; k < lines; ++k) {
      if (k > 0) column += '\n';
      // Each column starts one word further on than the last, so a list of different words doesn't
      // line up in rows.
      column += list[(k + c) % list.size()];
    }
    const auto style = word_style(font, size, colors[c % colors.size()]);
    const auto transform = deck_model::Transform2d::rect(m * static_cast<float>(c) - 0.35F * m,
                                                         -cycle, m, h * static_cast<float>(lines));
    auto layer = deck_model::Layer::new_(
                     std::string(kName) + "-words-" + std::to_string(c + 1),
                     deck_model::LayerKind::text(word_block(std::move(column), style)), transform)
                     .with_id(id_of(slide_text(slide, i, "words:" + std::to_string(c))));
    layer.opacity = opacity;
    const float v = 22.0F * speed;
    // The words repeat after one cycle, so a jump by exactly that period can't be seen. Changing
    // the line height or the list must change both together.
    layer.drift = deck_model::Drift{.origin = transform.position,
                                    .velocity = {0.0F, c % 2 == 1 ? v : -v},
                                    .period = {0.0F, cycle},
                                    .time = 0.0F};
    out.push_back(std::move(layer));
  }
  return out;
}

// Turns the slide's comma-separated animation names into layers, in their written order. Bad
// names, settings and shapes become warnings and don't stop the rest.
Layers layers(const tsr_model::props::Props& props, std::uint64_t slide, const Look& look,
              bool background_image, const Scene& scene, deck_text::Fonts* fonts) {
  Layers out;
  const auto [animation, settings_text] = slide_strings(props, slide);
  const auto trimmed = text::trim(animation);
  if (trimmed.empty() || trimmed == "none") return out;
  const auto ids = names(trimmed);
  const auto settings = Settings::parse(pairs(settings_text), look.master);

  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto& id = ids[i];
    // An unknown name still uses up its position, so the names and position-based ids of later
    // layers don't shift.
    const auto* b = background(id);
    if (b == nullptr) {
      out.warnings.push_back("unknown animated background '" + id + "'");
      continue;
    }
    auto own = Settings::only(id, ids, settings);
    // Settings the kind doesn't know are reported, but the layer is still drawn. This runs before
    // own is moved into values.
    for (const auto& [key, value] : own.pairs) {
      if (b->setting(key) == nullptr) {
        out.warnings.push_back("animated background setting '" + key + "' is not known to " + id);
      }
    }
    // Counts earlier entries of the same kind: in "shapes, stipple-field, shapes" the last has i =
    // 2 but j = 1.
    const auto j = static_cast<std::size_t>(
        std::count(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(i), id));
    const Values values{.background = b, .settings = std::move(own), .look = &look, .scene = scene};

    std::optional<Color> base;
    if (b->setting("background") != nullptr) {
      // A colour that can't be parsed leaves base empty, so the default below applies.
      if (const auto w = values.written("background")) base = look::parse_color(*w);
    }
    // Only the first entry paints the look's background by default, and only when no slide picture
    // lies beneath. Later ones keep its colour at zero alpha, so they don't cover earlier layers.
    if (!base)
      base = i == 0 && !background_image
                 ? look.background
                 : look::Color{look.background.r, look.background.g, look.background.b, 0.0F};

    // Moving words are text layers rather than a procedural record, so they skip everything below,
    // including the "morph" ids.
    if (b->id == "moving-words") {
      for (auto& layer : words(slide, values, *base, i, fonts))
        out.layers.push_back(std::move(layer));
      continue;
    }
    const float speed =
        scene.still ? 0.0F : values.num(b->id == "stipple-field" ? "pace" : "speed");

    deck_model::Procedural record;
    record.time = 0.0F;
    record.pace = speed;
    record.base = *base;
    record.colors = values.colors();
    using G = deck_model::Generator;
    if (b->id == "stipple-field") {
      const auto written = values.written("shapes");
      const auto lower = text::ascii_lower(written ? *written : values.default_("shapes"));
      auto shape = stipple_shape(lower);
      // A misspelt shape falls back to one chosen by the look's master, so the slide still gets
      // its stipple.
      if (!shape) {
        out.warnings.push_back("unknown stipple shape '" + lower + "'");
        shape = master_shape(look.master);
      }
      record.generator.value = G::Stipple{.shape = *shape,
                                          .cell = values.num("pixel-size"),
                                          .opacity = values.num("pixel-opacity"),
                                          .invert = values.flag("invert"),
                                          .flow = values.num("flow"),
                                          .toward = std::nullopt};
      // The stipple takes a single colour: the first one set, or else the look's text colour.
      record.colors = {record.colors.empty() ? look.text : record.colors.front()};
    } else if (b->id == "living-light") {
      record.generator.value =
          G::Glow{.intensity = values.num("intensity"), .radius = values.num("radius")};
    } else if (b->id == "sine-grid") {
      record.generator.value = G::SineGrid{.cells = values.num("density"),
                                           .amplitude = values.num("amplitude"),
                                           .frequency = values.num("frequency"),
                                           .line = values.num("line-width"),
                                           .opacity = values.num("opacity"),
                                           .scroll = values.num("scroll")};
    } else if (b->id == "shapes") {
      record.generator.value = G::Shapes{.count = static_cast<std::uint32_t>(values.num("count")),
                                         .line = values.num("line-width"),
                                         .dash = values.num("dash"),
                                         .fill = values.num("fill"),
                                         .opacity = values.num("opacity"),
                                         .toward = std::nullopt};
      record.seed = static_cast<std::uint32_t>(values.num("seed"));
    } else if (b->id == "floating-cubes") {
      // The pan grows with the slide index, so the cubes shift by one "travel" per slide: a travel
      // of 2 at index 3 gives 6.
      record.generator.value =
          G::Cubes{.count = static_cast<std::uint32_t>(values.num("count")),
                   .size = values.num("size"),
                   .opacity = values.num("opacity"),
                   .pan = values.num("travel") * static_cast<float>(scene.index)};
    } else {
      // Any kind not named above lands here, so a new kind needs its own branch before this one.
      record.generator.value = G::LightCurtain{.center = values.num("center"),
                                               .width = values.num("width"),
                                               .intensity = values.num("intensity")};
    }

    std::string id_text;
    // With "morph" the id leaves out the slide, so the same kind has the same layer id on
    // different slides. It uses j, not i, so adding another kind before it doesn't change the id.
    // Otherwise the id is tied to the slide and the position.
    if (values.flag("morph")) {
      id_text = "tsr-background:" + id + (j == 0 ? std::string() : ":" + std::to_string(j));
    } else {
      id_text = "tsr-slide:" + std::to_string(slide) + ":" + std::string(kName) +
                (i == 0 ? std::string() : ":" + std::to_string(i));
    }
    out.layers.push_back(
        deck_model::Layer::new_(layer_name(i), deck_model::LayerKind::procedural(std::move(record)),
                                deck_model::Transform2d::rect(0, 0, kW, kH))
            .with_id(id_of(id_text)));
  }
  return out;
}

}  // namespace tsr_deck::background
