#include "tsr_deck/convert.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "deck_model/hash.hpp"
#include "text.hpp"
#include "theme_art_stage.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_deck/css.hpp"
#include "tsr_deck/flat.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_deck/mask.hpp"
#include "tsr_deck/reduced.hpp"
#include "tsr_deck/slide_look.hpp"
#include "tsr_deck/space.hpp"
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
#include "whole_document.hpp"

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

// What a cue of the slide at `index` plays and where its camera is, given
// whether an earlier cue exists.
using CueChoice = std::function<std::pair<deck_model::CameraId, deck_model::Transition>(std::size_t index,
                                                                                        bool earlier)>;

std::vector<deck_model::Cue> build_cues(const Props& props, std::span<const tsr_model::deck::Slide> slides,
                                        bool reduce_motion, const CueChoice& choose) {
  std::vector<deck_model::Cue> out;
  bool advance = false;
  float delay = 0;
  for (std::size_t i = 0; i < slides.size(); ++i) {
    const auto& slide = slides[i];
    // A skipped slide makes no cue and leaves the advance of the slide
    // before it to the next cue.
    if (skipped(props, slide.key)) continue;
    auto [camera, transition] = choose(i, !out.empty());
    deck_model::Cue cue;
    cue.id = cue_id(slide.key);
    cue.slide = slide_id(slide.key);
    cue.camera = camera;
    cue.trigger = advance && !out.empty() ? deck_model::CueTrigger::timer(delay) : deck_model::CueTrigger::click();
    cue.transition = reduced::when(reduce_motion, std::move(transition));
    out.push_back(std::move(cue));
    const auto seconds = advance_seconds(props, slide.key);
    advance = seconds.has_value();
    delay = seconds.value_or(0.0F);
  }
  return out;
}

// The transition into slide `index` of a spatial deck: its own on its plane
// or across the screen once a cue has played, else the camera's flight.
deck_model::Transition spatial_transition(const Props& props, std::span<const tsr_model::deck::Slide> slides,
                                          std::span<const std::size_t> planes, std::size_t index, bool earlier) {
  const auto id = slides[index].key;
  if (earlier && spatial::own_transition(props, slides, planes, index)) return plane_transition(props, id);
  return spatial::transition(props, id).transition;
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

std::vector<Warning> slide_warnings(const Props& props, const tsr_model::deck::Slide& slide,
                                    std::span<const tsr_blocks::Block> blocks) {
  std::vector<Warning> out;
  if (skipped(props, slide.key)) return out;
  const auto value = slide_value(props, slide.key, "transition");
  const std::string name = value ? value->display() : std::string("fade");
  const bool unknown = transition::approximated(name) && transition::theme_effect(props, name) == nullptr;
  const auto warn = [&](std::string message) {
    out.push_back({std::nullopt, std::move(message), slide.index, slide.key});
  };
  const auto arrangement = spatial::arrangement(props);
  if (!arrangement.is_spatial()) {
    if (unknown) warn("unknown transition '" + name + "' dissolves");
    return out;
  }
  const auto resolved = spatial::transition(props, slide.key);
  if (!resolved.effect && !unknown) return out;
  const auto derived = whole_document::slides(blocks);
  const auto planes = spatial::planes(props, derived->slides);
  const auto here = std::ranges::find(derived->slides, slide.key, &tsr_model::deck::Slide::key);
  const bool keeps_own =
      here != derived->slides.end() &&
      spatial::own_transition(props, derived->slides, planes, static_cast<std::size_t>(here - derived->slides.begin()));
  if (keeps_own) {
    if (unknown) warn("unknown transition '" + name + "' dissolves");
  } else if (resolved.effect) {
    warn(spatial::fallback_message(*resolved.effect, arrangement));
  }
  return out;
}

void finish_slide(const Props& props, const tsr_model::deck::Slide& slide, ConvertedSlide& converted,
                  std::span<const tsr_blocks::Block> blocks) {
  auto own = slide_warnings(props, slide, blocks);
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
  return build_cues(props, slides, reduce_motion, [&](std::size_t i, bool) {
    return std::pair{camera, plane_transition(props, slides[i].key)};
  });
}

std::vector<CueTiming> cue_timings(const tsr_model::deck::Deck& deck, const Props& props, bool reduce_motion) {
  std::vector<CueTiming> out;
  const bool spatial_deck = spatial::arrangement(props).is_spatial();
  const auto planes = spatial_deck ? spatial::planes(props, deck.slides) : std::vector<std::size_t>{};
  bool advance = false;
  float delay = 0;
  for (std::size_t i = 0; i < deck.slides.size(); ++i) {
    const auto& slide = deck.slides[i];
    if (skipped(props, slide.key)) continue;
    const auto chosen = spatial_deck ? spatial_transition(props, deck.slides, planes, i, !out.empty())
                                     : plane_transition(props, slide.key);
    const auto transition = reduced::when(reduce_motion, chosen);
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
                   bool reduce_motion) {
  Converted out{deck_model::Deck::new_("Tessarine"), {}, {}, {}};
  out.deck.id = deck_id();
  const auto arrangement = spatial::arrangement(props);
  const std::size_t count = std::min(deck.slides.size(), slides.size());
  const std::span<const tsr_model::deck::Slide> authored(deck.slides.data(), count);
  out.deck.slides.reserve(count);
  out.maps.reserve(count);
  if (!arrangement.is_spatial()) {
    for (std::size_t i = 0; i < count; ++i) {
      auto& converted = slides[i];
      converted.slide.id = slide_id(authored[i].key);
      out.warnings.insert(out.warnings.end(), std::make_move_iterator(converted.warnings.begin()),
                          std::make_move_iterator(converted.warnings.end()));
      out.deck.slides.push_back(std::move(converted.slide));
      out.maps.push_back(std::move(converted.map));
    }
    if (out.deck.slides.empty()) return out;
    const auto camera = slides_camera(out.deck.slides.front());
    out.deck.cues = cues(props, authored, camera.id, reduce_motion);
    out.deck.cameras.push_back(camera);
    return out;
  }

  const auto planes = spatial::planes(props, authored);
  const auto edges = spatial::slide_edges(props, authored);
  const auto flats = spatial::flats(props, authored);
  const float shadows = spatial::plane_shadows(props);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& slide = authored[i];
    auto& converted = slides[i];
    converted.slide.id = slide_id(slide.key);
    out.warnings.insert(out.warnings.end(), std::make_move_iterator(converted.warnings.begin()),
                        std::make_move_iterator(converted.warnings.end()));
    auto [placement, camera] = place(props, arrangement, converted.slide, slide.key, planes[i],
                                     tsr_model::themes::slide_master(props, slide));
    converted.slide.placement = placement;
    converted.slide.edge = edges[i];
    converted.slide.fade = spatial::slide_fade(props, camera.transform.translation);
    converted.slide.shadows = shadows;
    out.deck.cameras.push_back(std::move(camera));
    out.deck.slides.push_back(std::move(converted.slide));
    out.maps.push_back(std::move(converted.map));
  }
  place_flat(props, authored, flats, out.deck.slides, out.deck.cameras);
  out.deck.cues = build_cues(props, authored, reduce_motion, [&](std::size_t i, bool earlier) {
    return std::pair{out.deck.cameras[i].id, spatial_transition(props, authored, planes, i, earlier)};
  });
  out.dressing = dress(props, authored, flats, out.deck.slides, planes, out.deck.cameras);
  return out;
}

ConvertedSlide convert_slide(const tsr_model::deck::Slide& slide, std::span<const tsr_blocks::Block> blocks,
                             const Props& props, layout::ConvertContext& context) {
  auto laid = layout::slide(slide, blocks, props, context);
  ConvertedSlide out{std::move(laid.slide), std::move(laid.map), std::move(laid.warnings)};
  if (spatial::is_flat(props, slide.key)) spatial::on_space(props, out.slide);
  // Group mattes are copied before element masks move any layer; group
  // layers come from the group pass, which runs between the two masks.
  const auto sources = mask::group_matte_sources(out.slide.layers, out.map, props, slide);
  mask::apply(out.slide, out.map, props, slide, out.warnings);
  flat::elements(out.slide, out.map.elements, slide, props);
  groups::apply(out.slide, out.map, props, slide, context.image_size, out.warnings);
  mask::apply_groups(out.slide, out.map, props, slide, sources, out.warnings);
  add_theme_art(out, slide, blocks, props, context);
  flat::map_frames(out.slide, out.map);
  finish_slide(props, slide, out, blocks);
  return out;
}

namespace {

// What other slides read of a block: all of a heading or code block, of the
// rest its place in the structure.
struct OutlineEntry {
  std::uint64_t id = 0;
  tsr_blocks::BlockKind kind;
  std::uint8_t indent = 0;
  bool separator = false;
  std::optional<tsr_blocks::Block> whole;
  friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

std::vector<OutlineEntry> outline(std::span<const tsr_blocks::Block> blocks) {
  std::vector<OutlineEntry> out;
  out.reserve(blocks.size());
  for (const auto& block : blocks) {
    OutlineEntry entry{block.id, block.kind, block.indent, tsr_model::deck::is_separator(block), std::nullopt};
    if (block.kind.tag == tsr_blocks::BlockKind::Heading || block.kind.tag == tsr_blocks::BlockKind::Code)
      entry.whole = block;
    out.push_back(std::move(entry));
  }
  return out;
}

// The blocks a slide's record stands on: its separator and its own.
std::span<const tsr_blocks::Block> own_blocks(const tsr_model::deck::Slide& slide,
                                              std::span<const tsr_blocks::Block> blocks) {
  const std::size_t end = std::min(slide.blocks.end, blocks.size());
  const std::size_t start = std::min({slide.separator, slide.blocks.start, end});
  return blocks.subspan(start, end - start);
}

}  // namespace

struct SlideCache::State {
  struct Entry {
    tsr_model::deck::Slide slide;
    std::vector<tsr_blocks::Block> blocks;
    ConvertedSlide converted;
  };
  bool valid = false;
  std::uint64_t context_key = 0;
  const Props* props = nullptr;
  std::uint64_t props_revision = 0;
  bool show_hidden = false;
  bool reduce_motion = false;
  std::vector<OutlineEntry> outline;
  std::unordered_map<std::uint64_t, Entry> entries;  // by slide key
  std::size_t kept = 0;
  std::size_t made = 0;
};

SlideCache::SlideCache() : state_(std::make_unique<State>()) {}
SlideCache::~SlideCache() = default;
SlideCache::SlideCache(SlideCache&&) noexcept = default;
SlideCache& SlideCache::operator=(SlideCache&&) noexcept = default;
std::size_t SlideCache::kept() const { return state_->kept; }
std::size_t SlideCache::made() const { return state_->made; }

Converted convert(const tsr_model::deck::Deck& deck, std::span<const tsr_blocks::Block> blocks, const Props& props,
                  layout::ConvertContext& context, SlideCache& cache, std::uint64_t context_key) {
  SlideCache::State& c = *cache.state_;
  auto now = outline(blocks);
  const bool same = c.valid && c.context_key == context_key && c.props == &props &&
                    c.props_revision == props.revision() && c.show_hidden == context.show_hidden &&
                    c.reduce_motion == context.reduce_motion && c.outline == now;
  if (!same) c.entries.clear();
  c.valid = true;
  c.context_key = context_key;
  c.props = &props;
  c.props_revision = props.revision();
  c.show_hidden = context.show_hidden;
  c.reduce_motion = context.reduce_motion;
  c.outline = std::move(now);
  c.kept = c.made = 0;

  const whole_document::Pass pass(blocks);
  std::unordered_map<std::uint64_t, SlideCache::State::Entry> next;
  next.reserve(deck.slides.size());
  std::vector<ConvertedSlide> slides;
  slides.reserve(deck.slides.size());
  for (const auto& slide : deck.slides) {
    const auto own = own_blocks(slide, blocks);
    const auto found = c.entries.find(slide.key);
    if (found != c.entries.end() && found->second.slide == slide && std::ranges::equal(found->second.blocks, own)) {
      slides.push_back(found->second.converted);
      next.insert(c.entries.extract(found));
      ++c.kept;
      continue;
    }
    slides.push_back(convert_slide(slide, blocks, props, context));
    ++c.made;
    // Two slides of one key (never in a derived deck) keep no entry.
    if (!next.contains(slide.key))
      next.emplace(slide.key, SlideCache::State::Entry{slide, {own.begin(), own.end()}, slides.back()});
  }
  c.entries = std::move(next);
  return assemble(deck, props, std::move(slides), context.reduce_motion);
}

Converted convert(const tsr_model::deck::Deck& deck, std::span<const tsr_blocks::Block> blocks, const Props& props,
                  layout::ConvertContext& context) {
  const whole_document::Pass pass(blocks);
  std::vector<ConvertedSlide> slides;
  slides.reserve(deck.slides.size());
  for (const auto& slide : deck.slides) slides.push_back(convert_slide(slide, blocks, props, context));
  return assemble(deck, props, std::move(slides), context.reduce_motion);
}

}  // namespace tsr_deck
