#include "tsr_deck/convert.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "deck_model/hash.hpp"
#include "text.hpp"
#include "theme_art_stage.hpp"
#include "tsr_deck/css.hpp"
#include "tsr_deck/flat.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_deck/mask.hpp"
#include "tsr_deck/reduced.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/style.hpp"
#include "tsr_deck/slide_layout.hpp"
#include "tsr_deck/transition.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_model/props.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/themes/theme.hpp"
#include "tsr_model/themes/lookups.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tsr_deck {
namespace {

using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

std::optional<PropValue> slide_value(const Props& props, std::uint64_t slide, std::string_view key) {
  return tsr_model::resolve::effective(props, Target::slide(slide), key, "slide").value;
}

bool skipped(const Props& props, std::uint64_t slide) {
  const auto value = slide_value(props, slide, "skip");
  return value && value->as_bool().value_or(false);
}

// The slide's "auto-advance" when it is a number above 0.
std::optional<float> advance_seconds(const Props& props, std::uint64_t slide) {
  const auto value = slide_value(props, slide, "auto-advance");
  const auto number = value ? value->as_f64() : std::nullopt;
  if (!number || !(*number > 0)) return std::nullopt;
  return static_cast<float>(*number);
}

template <class Id>
Id stable(std::string_view text) {
  return Id::from_u128(deck_model::hash::stable_id(text));
}

}  // namespace

deck_model::CueId cue_id(std::uint64_t slide) { return stable<deck_model::CueId>("tsr-cue:" + std::to_string(slide)); }
deck_model::CameraId camera_id() { return stable<deck_model::CameraId>("tsr-camera"); }
deck_model::DeckId deck_id() { return stable<deck_model::DeckId>("tsr-deck"); }

tsr_model::anim::Scope scope(const Props& props, const tsr_model::deck::Slide& slide,
                             const tsr_model::deck::Element& element) {
  return tsr_model::anim::Scope::new_(tsr_model::themes::slide_master(props, slide), element.kind);
}

bool surface_image_key(std::string_view key) {
  static constexpr std::string_view kKeys[] = {
      "make-3d.normal-map",       "make-3d.roughness-map",      "theme.iris.normal-map",
      "theme.iris.roughness-map", "theme.oblique.normal-map",   "theme.oblique.brushed-map",
      "scene-3d.environment-map", "theme.studio.environment-map",
  };
  for (const auto known : kKeys) {
    if (known == key) return true;
  }
  return false;
}

std::optional<PropValue> element_style_value(const Props& props, const tsr_model::deck::Slide* slide, std::uint64_t id,
                                             std::string_view key) {
  const auto target = Target::element(id);
  if (tsr_model::groups::is_group(id)) {
    if (const auto own = props.get(target, key)) {
      if (auto accepted = tsr_model::resolve::authored_value(props, *own)) return accepted;
    }
    const auto style = props.get(target, "style");
    const auto text = style ? style->as_str() : std::nullopt;
    if (!text) return std::nullopt;
    const css::Resolver expand = [&props](std::string_view value) {
      return tsr_model::themes::expand(props, PropValue::text(std::string(value)));
    };
    return css::option(css::expand_values(*text, expand), key);
  }
  if (auto value = layout::ev(props, id, key)) return value;
  if (slide == nullptr) return std::nullopt;
  for (const auto& element : slide->elements) {
    if (element.id != id) continue;
    return look::element_value(props, tsr_model::themes::slide_master(props, *slide), element.kind, key);
  }
  return std::nullopt;
}

std::string notes(const Props& props, const tsr_model::deck::Slide& slide) {
  std::string out;
  if (const auto own = props.get(Target::slide(slide.key), "notes")) {
    if (const auto text = own->as_str()) out = std::string(*text);
  }
  for (const auto& element : slide.elements) {
    if (element.kind.tag != tsr_model::deck::ElementKind::Code) continue;
    const auto steps = props.items(tsr_model::props::Owner::element(element.id),
                                   tsr_model::props::Collection::Walkthrough);
    std::size_t number = 0;
    for (const auto step : steps) {
      ++number;  // a step without notes still takes its number
      const auto value = props.get(tsr_model::walkthrough::target(element.id, step), "notes");
      if (!value) continue;
      const auto text = value->as_str();
      if (!text) continue;
      const auto trimmed = text::trim(*text);
      if (trimmed.empty()) continue;
      if (!out.empty() && !out.ends_with("\n\n")) out += "\n\n";
      out += "Code step " + std::to_string(number) + ": " + std::string(trimmed);
    }
  }
  return out;
}

std::vector<Warning> slide_warnings(const Props& props, const tsr_model::deck::Slide& slide) {
  std::vector<Warning> out;
  if (skipped(props, slide.key)) return out;
  const auto value = slide_value(props, slide.key, "transition");
  const std::string name = value ? value->display() : std::string("fade");
  if (transition::approximated(name) && transition::theme_effect(props, name) == nullptr) {
    out.push_back({std::nullopt, "unknown transition '" + name + "' dissolves", slide.index, slide.key});
  }
  return out;
}

void finish_slide(const Props& props, const tsr_model::deck::Slide& slide, ConvertedSlide& converted) {
  auto own = slide_warnings(props, slide);
  converted.warnings.insert(converted.warnings.end(), std::make_move_iterator(own.begin()),
                            std::make_move_iterator(own.end()));
  converted.slide.notes = notes(props, slide);
}

deck_model::CameraSpec slides_camera(const deck_model::Slide& first) {
  auto camera = deck_model::CameraSpec::framing(first, 30.0F);
  camera.id = camera_id();
  camera.name = "Slides";
  camera.focus_distance = 0.0F;
  camera.aperture_f_stops = 2.8F;
  return camera;
}

std::vector<deck_model::Cue> cues(const Props& props, std::span<const tsr_model::deck::Slide> slides,
                                  deck_model::CameraId camera, bool reduce_motion) {
  std::vector<deck_model::Cue> out;
  bool advance = false;
  float delay = 0;
  for (const auto& slide : slides) {
    // A skipped slide makes no cue and leaves the advance of the slide
    // before it to the next cue.
    if (skipped(props, slide.key)) continue;
    deck_model::Cue cue;
    cue.id = cue_id(slide.key);
    cue.slide = slide_id(slide.key);
    cue.camera = camera;
    cue.trigger = advance && !out.empty() ? deck_model::CueTrigger::timer(delay) : deck_model::CueTrigger::click();
    cue.transition = reduced::when(reduce_motion, plane_transition(props, slide.key));
    out.push_back(std::move(cue));
    const auto seconds = advance_seconds(props, slide.key);
    advance = seconds.has_value();
    delay = seconds.value_or(0.0F);
  }
  return out;
}

std::vector<CueTiming> cue_timings(const tsr_model::deck::Deck& deck, const Props& props, bool reduce_motion) {
  std::vector<CueTiming> out;
  bool advance = false;
  float delay = 0;
  for (std::size_t i = 0; i < deck.slides.size(); ++i) {
    const auto& slide = deck.slides[i];
    if (skipped(props, slide.key)) continue;
    const auto transition = reduced::when(reduce_motion, plane_transition(props, slide.key));
    if (!out.empty()) {
      out.back().auto_ = advance;
      out.back().delay = delay;
    }
    out.push_back({false, 0.0F, i, transition.duration});
    const auto seconds = advance_seconds(props, slide.key);
    advance = seconds.has_value();
    delay = seconds.value_or(0.0F);
  }
  return out;
}

Converted assemble(const tsr_model::deck::Deck& deck, const Props& props, std::vector<ConvertedSlide> slides,
                   bool reduce_motion, Catalogue catalogue) {
  Converted out{deck_model::Deck::new_("Tessarine"), {}, {}};
  out.deck.id = deck_id();
  const auto arrangement = catalogue ? spatial::arrangement(props, *catalogue) : spatial::arrangement(props);
  const std::size_t count = std::min(deck.slides.size(), slides.size());
  out.deck.slides.reserve(count);
  out.maps.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& slide = deck.slides[i];
    auto& converted = slides[i];
    converted.slide.id = slide_id(slide.key);
    if (i == 0 && arrangement.is_spatial()) {
      const auto title = arrangement.title(catalogue ? *catalogue : spatial::layouts());
      out.warnings.push_back({std::nullopt, "spatial arrangement '" + title + "' is not drawn yet", slide.index, slide.key});
    }
    out.warnings.insert(out.warnings.end(), std::make_move_iterator(converted.warnings.begin()),
                        std::make_move_iterator(converted.warnings.end()));
    out.deck.slides.push_back(std::move(converted.slide));
    out.maps.push_back(std::move(converted.map));
  }
  if (out.deck.slides.empty()) return out;
  const auto camera = slides_camera(out.deck.slides.front());
  out.deck.cues = cues(props, deck.slides, camera.id, reduce_motion);
  out.deck.cameras.push_back(camera);
  return out;
}

ConvertedSlide convert_slide(const tsr_model::deck::Slide& slide, std::span<const tsr_blocks::Block> blocks,
                             const Props& props, layout::ConvertContext& context) {
  auto laid = layout::slide(slide, blocks, props, context);
  ConvertedSlide out{std::move(laid.slide), std::move(laid.map), std::move(laid.warnings)};
  // Group mattes are copied before element masks move any layer; group
  // layers come from the group pass, which runs between the two masks.
  const auto sources = mask::group_matte_sources(out.slide.layers, out.map, props, slide);
  mask::apply(out.slide, out.map, props, slide, out.warnings);
  flat::elements(out.slide, out.map.elements, slide, props);
  groups::apply(out.slide, out.map, props, slide, context.image_size, out.warnings);
  mask::apply_groups(out.slide, out.map, props, slide, sources, out.warnings);
  add_theme_art(out, slide, blocks, props, context);
  flat::map_frames(out.slide, out.map);
  finish_slide(props, slide, out);
  return out;
}

Converted convert(const tsr_model::deck::Deck& deck, std::span<const tsr_blocks::Block> blocks, const Props& props,
                  layout::ConvertContext& context, Catalogue catalogue) {
  std::vector<ConvertedSlide> slides;
  slides.reserve(deck.slides.size());
  for (const auto& slide : deck.slides) slides.push_back(convert_slide(slide, blocks, props, context));
  return assemble(deck, props, std::move(slides), context.reduce_motion, catalogue);
}

}  // namespace tsr_deck
