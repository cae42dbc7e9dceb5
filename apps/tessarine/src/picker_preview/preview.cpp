/*
 * Runs the animated sample shown in a picker's preview pane. On each pass the system finds the
 * single open pane, works out the kind and value to show, and builds a new sample or keeps the
 * current one. It then computes the slide for the current clock time, hands it to the pane's
 * surface and advances the clock until the sample's end. Playback and the images made for panes
 * share one resource, and redraw requests keep the passes coming while a sample runs.
 */
#include <algorithm>
#include <array>
#include <cmath>

#include "deck_runtime/player.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_runtime/transitions.hpp"
#include "render3d/assets.hpp"
#include "render3d/plugin.hpp"
#include "tessarine/picker_preview.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/pose.hpp"
#include "tsr_deck/steps.hpp"
#include "tsr_deck/transition.hpp"
#include "tsr_design/motion.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/anim/emphasis.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/themes/theme.hpp"

namespace tessarine::picker_preview {

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

// Several fields can share a kind. The plugin fills both the popover's key set and the field
// lookup from this table, so a field added here reaches both.
constexpr std::array<std::pair<std::string_view, SampleKind>, 16> kFields{{
    {"sl.transition", SampleKind::Transition},
    {"dk.slide.transition", SampleKind::Transition},
    {"sl.master", SampleKind::Master},
    {"sl.alignment", SampleKind::Alignment},
    {"el.layout", SampleKind::ListLayout},
    {"slbg.add", SampleKind::Background},
    {"sl.animate", SampleKind::BuildIn},
    {"dk.element.animate-in", SampleKind::BuildIn},
    {"el.animate-in", SampleKind::BuildIn},
    {"el.animate-out", SampleKind::BuildOut},
    {"gr.animate-in", SampleKind::BuildIn},
    {"gr.animate-out", SampleKind::BuildOut},
    {"el.emphasis-add", SampleKind::Emphasis},
    {"el.fx-add", SampleKind::Effect},
    {"gr.fx-add", SampleKind::Effect},
    {"sl.fx-add", SampleKind::Effect},
}};

PropValue text(std::string_view v) { return PropValue::text(std::string(v)); }
PropValue number(double v) { return PropValue::number(v); }

// The samples consist of one slide whose first block has id 1. Properties set on these targets
// take effect only while the sample blocks keep that numbering.
const Target kSlide = Target::slide(0);
const Target kElement = Target::element(1);

// Only the three animation kinds are passed in; the default branch serves build-in.
tsr_model::anim::Phase phase_of(SampleKind kind) {
  switch (kind) {
    case SampleKind::Emphasis: return tsr_model::anim::Phase::Emphasis;
    case SampleKind::BuildOut: return tsr_model::anim::Phase::Out;
    default: return tsr_model::anim::Phase::In;
  }
}

}  // namespace

std::span<const std::pair<std::string_view, SampleKind>> preview_fields() { return kFields; }

std::optional<SampleKind> PreviewKinds::kind(std::string_view field) const {
  const auto it = kinds.find(field);
  if (it == kinds.end()) return std::nullopt;
  return it->second;
}

// Used when nothing is highlighted and the pane carries no value. For the animation kinds the
// empty result means no build at all, which yields a still slide.
std::string_view default_value(SampleKind kind) {
  switch (kind) {
    case SampleKind::Transition: return "fade";
    case SampleKind::Master: return "regular1";
    case SampleKind::Alignment: return "vertical";
    case SampleKind::ListLayout: return "bullets";
    default: return "";
  }
}

// Fixed theme colours and centred content, so the samples that start from this store look the same
// whatever theme the document has.
Props sample_props() {
  Props store;
  const Target deck = Target::deck();
  store.set(deck, "theme.background", text("#242758"));
  store.set(deck, "theme.text", text("#F0EBFF"));
  store.set(deck, "theme.accent", text("#9E9AFF"));
  store.set(deck, "theme.strong", text("#7BE4C5"));
  store.set(deck, "theme.emphasis", text("#F5AAAE"));
  store.set(kSlide, "valign", text("center"));
  return store;
}

deck_model::Slide sample_slide(std::string name, std::uint32_t rgb) {
  deck_model::Slide slide = deck_model::Slide::new_(std::move(name));
  slide.background = deck_model::Color::hex(rgb);
  return slide;
}

// The blocks must not be empty, because the first derived slide is used without a check. The new
// slide id keeps one sample distinct from the next, though each is derived as the first slide of
// its own deck.
tsr_deck::ConvertedSlide converted_sample(engine::Engine& engine, std::span<const Block> blocks, const Props& props) {
  const tsr_model::deck::Deck deck = tsr_model::deck::derive(blocks);
  auto converted = engine.convert_slide(deck.slides.front(), blocks, props, false);
  converted.slide.id = deck_model::SlideId::new_();
  return converted;
}

// The block and its embed share one id, so properties set on that element id apply to the embedded
// object.
Block embed(std::uint64_t id, BlockKind kind, tsr_blocks::EmbedKind kind_of_embed) {
  Block b(id, kind, std::string(tsr_blocks::kPlaceholder));
  b.embeds.push_back(tsr_blocks::Embed{id, 0, std::move(kind_of_embed)});
  return b;
}

// The layer id comes from the caller's number, not from a generator, so two slides built with the
// same numbers have matching layer ids.
deck_model::Layer shape(std::uint64_t number, deck_model::ShapeGeometry geometry, std::uint32_t fill,
                        std::array<float, 4> rect) {
  deck_model::Shape s{std::move(geometry), deck_model::Color::hex(fill), std::nullopt};
  return deck_model::Layer::new_("Sample shape", deck_model::LayerKind::shape(std::move(s)),
                                 deck_model::Transform2d::rect(rect[0], rect[1], rect[2], rect[3]))
      .with_id(deck_model::LayerId::from_u128(number));
}

// Chart data: a header row, then one row per category, with the numbers as text.
std::vector<std::vector<std::string>> build_sample() {
  return {{"Category", "Total"}, {"A", "35"}, {"B", "62"}, {"C", "48"}, {"D", "82"}};
}

// Makes the sample for a slide alignment or for a master. The alignment case uses fixed colours
// and four equal boxes, so only their arrangement differs between values; the master case takes
// its look from the document's theme.
deck_model::Slide layout_sample(engine::Engine& engine, const state::Studio& studio, engine::SlideImages& images,
                                std::string_view value, bool alignment) {
  Props props;
  std::vector<Block> blocks;
  if (alignment) {
    static constexpr std::array<std::string_view, 4> kFills{"#B0A5FF", "#7BE4C5", "#F5AAAE", "#F2CD86"};
    // Offsets used for the freeform value only; every other alignment places the boxes itself. The
    // second box, for instance, gets x 410 and y -210.
    static constexpr std::array<std::array<double, 2>, 4> kFree{{{-540, -260}, {410, -210}, {-320, 65}, {315, 250}}};
    props.set(kSlide, "alignment", text(value));
    props.set(kSlide, "background", text("#242758"));
    props.set(kSlide, "valign", text("center"));
    // Element ids start at 1 while the arrays start at 0, hence the i - 1 lookups.
    for (std::uint64_t i = 1; i <= 4; ++i) {
      const Target element = Target::element(i);
      props.set(element, "fill", text(kFills[i - 1]));
      props.set(element, "width", number(345));
      props.set(element, "height", number(148));
      props.set(element, "corner-radius", number(26));
      if (value == "freeform") {
        props.set(element, "placement", text("free"));
        props.set(element, "x", number(kFree[i - 1][0]));
        props.set(element, "y", number(kFree[i - 1][1]));
      }
      blocks.push_back(embed(i, BlockKind::Image, tsr_blocks::EmbedKind(tsr_blocks::embeds::Shape{"rounded-rectangle"})));
    }
  } else {
    const Target deck = Target::deck();
    // Only the deck's theme keys are copied. The document's other deck properties stay out of the
    // sample.
    for (const auto& key : studio->props.keys(deck))
      if (key.starts_with("theme.")) props.set(deck, key, studio->props.get(deck, key));
    props.set(kSlide, "master", text(value));
    // The code master gets a code block under a smaller heading; the others show the master's
    // catalogue title above a line of body text.
    if (value == "code") {
      blocks.emplace_back(1, BlockKind::heading(2), "A code slide");
      blocks.emplace_back(2, BlockKind::Code, "fn preview() {\n    show_sample();\n}");
    } else {
      blocks.emplace_back(1, BlockKind::heading(1), tsr_model::catalog::catalog().title("templates", value));
      blocks.emplace_back(2, BlockKind::Paragraph, "A sample slide with a heading and body text.");
    }
  }
  const tsr_model::deck::Deck deck = tsr_model::deck::derive(blocks);
  deck_model::Slide slide = engine.theme_sample(deck.slides.front(), blocks, props, images);
  slide.id = deck_model::SlideId::new_();
  return slide;
}

// Four list items with ids 1 to 4. The layout and size are set on the first item's id only, and
// autoscale is switched on for the slide.
deck_model::Slide list_layout_sample(engine::Engine& engine, std::string_view value) {
  Props props = sample_props();
  props.set(kElement, "layout", text(value));
  props.set(kElement, "size", number(190));
  props.set(kSlide, "autoscale", PropValue::boolean(true));
  std::vector<Block> blocks;
  std::uint64_t id = 1;
  for (const char* item : {"Plan", "Sketch", "Build", "Share"}) blocks.emplace_back(id++, BlockKind::ListItem, item);
  return converted_sample(engine, blocks, props).slide;
}

// Applies the chosen build to a single heading or chart and measures how long it runs. With an
// empty value, or when no build has a positive length, the result is a still slide and no clock is
// needed.
Sample animation_sample(engine::Engine& engine, SampleKind kind, std::string_view value) {
  const auto phase = phase_of(kind);
  Props props;
  props.set(kSlide, "background", text("#242758"));
  props.set(kSlide, "valign", text("center"));
  props.set(kElement, "block_alignment", text("center"));
  props.set(kElement, "color", text("#F0EBFF"));
  props.set(kElement, "size", number(216));
  if (kind == SampleKind::Emphasis) {
    if (!value.empty()) {
      (void)tsr_model::anim::add_emphasis(props, 1, value);
      // Letter effects also get the element's 3D setting switched on; other emphasis effects leave
      // it unset.
      if (tsr_model::anim::letter_effect(value)) props.set(kElement, "make-3d.enabled", PropValue::boolean(true));
    }
  } else if (!value.empty()) {
    props.set(kElement, tsr_model::anim::key(phase), text(value));
  }
  std::vector<Block> blocks;
  // Chart builds need a chart to act on, so the heading is replaced by one of 1300 by 700.
  if (tsr_model::anim::chart_build(value)) {
    props.set(kElement, "width", number(1300));
    props.set(kElement, "height", number(700));
    blocks.push_back(embed(1, BlockKind::Table, tsr_blocks::EmbedKind(tsr_blocks::embeds::Chart{build_sample()})));
  } else {
    blocks.emplace_back(1, BlockKind::heading(1), "Sample");
  }
  const tsr_model::deck::Deck deck = tsr_model::deck::derive(blocks);
  auto converted = engine.convert_slide(deck.slides.front(), blocks, props, false);
  converted.slide.id = deck_model::SlideId::new_();
  std::vector<tsr_model::anim::Step> steps;
  if (!value.empty()) steps = tsr_deck::steps(props, deck.slides.front());
  // The length of a build depends on the number of parts it runs over, and an element without
  // listed parts counts as one.
  std::size_t parts = 1;
  if (const auto* element = converted.map.element(1); element != nullptr && !element->parts.empty())
    parts = element->parts.size();
  float total = 0;
  // The longest single build sets the length; steps are not added up. Builds of 0.6 and 1.1
  // seconds give 1.1.
  for (const auto& step : steps)
    for (const auto& b : step.builds) total = std::max(total, tsr_model::anim::Anim::total(b.anim, parts));
  // Written as a negated comparison so that a NaN length also ends as a still slide.
  if (!(total > 0)) return Still{std::move(converted.slide)};
  return Animated{std::move(converted.slide), std::move(converted.map), std::move(steps), phase, total};
}

// Builds two mirrored slides and the transition between them. The disc moves from the right to the
// left and the bars go the other way, so direction and blending are easy to see.
TransitionSample transition_sample(const Props& props, std::string_view value) {
  const std::string_view name = value == "default" ? std::string_view("fade") : value;
  // The value "none" gets 0.32 seconds rather than 0.9, so the switch to the second slide comes
  // sooner.
  const float duration = name == "none" ? 0.32F : 0.9F;
  const auto easing = tsr_model::anim::Easing::of(tsr_model::anim::Easing::Kind::EaseInOut);
  TransitionSample out;
  out.transition = tsr_deck::transition::engine_for(props, name, "left", easing, duration);
  // Duration and easing are read back from the engine's transition, not from the values requested
  // above, so that playback follows what the engine settled on.
  out.duration = out.transition.duration;
  out.easing = out.transition.easing;
  // A cut has no frames in between; playback holds the first slide until the end.
  out.inbetween = out.transition.kind != deck_model::TransitionKind::Cut;
  struct Box {
    std::array<float, 4> rect;
    std::uint32_t fill;
  };
  const auto make = [](std::string name, std::uint32_t background, const std::array<Box, 4>& boxes) {
    deck_model::Slide slide = sample_slide(std::move(name), background);
    for (std::uint64_t i = 0; i < 4; ++i) {
      auto geometry = i == 0 ? deck_model::ShapeGeometry::ellipse() : deck_model::ShapeGeometry::rect(28);
      // Numbering starts at 1 on both slides, so the disc is layer 1 on each and every bar keeps
      // its id across the transition.
      slide.layers.push_back(shape(i + 1, std::move(geometry), boxes[i].fill, boxes[i].rect));
    }
    return std::make_shared<const deck_model::Slide>(std::move(slide));
  };
  out.from = make("First sample slide", 0x242758,
                  {{{{1030, 176, 720, 720}, 0x9E9AFF},
                    {{165, 382, 624, 104}, 0xF0EBFF},
                    {{165, 543, 405, 43}, 0xB9B5DF},
                    {{165, 620, 290, 35}, 0x8F8AB8}}});
  out.to = make("Second sample slide", 0x133F42,
                {{{{170, 176, 720, 720}, 0x7BE4C5},
                  {{1040, 382, 670, 104}, 0xE7FFF7},
                  {{1040, 543, 460, 43}, 0xA8DCCF},
                  {{1040, 620, 310, 35}, 0x7EAFA2}}});
  return out;
}

// Picks the builder for a kind. Without an engine, the result is a plain slide, so the caller
// always gets something to draw.
Sample build(ecs::World& world, SampleKind kind, std::string_view value, const state::Studio* studio) {
  // Samples of a window without a document read an empty store.
  std::optional<state::Studio> blank;
  if (studio == nullptr) studio = &blank.emplace();
  // Master and alignment samples hand both the engine and the image store to the theme conversion,
  // and effect samples may add images. The resources are marked as changed here, before the plain
  // references used for building are taken.
  if (kind == SampleKind::Master || kind == SampleKind::Alignment) {
    if (auto e = world.resource_mut<engine::Engine>()) e->set_changed();
    if (auto i = world.resource_mut<engine::SlideImages>()) i->set_changed();
  } else if (kind == SampleKind::Effect) {
    if (auto i = world.resource_mut<engine::SlideImages>()) i->set_changed();
  }
  auto* engine = world.get_resource<engine::Engine>();
  auto& images = world.init_resource<engine::SlideImages>();
  if (engine == nullptr) return Still{sample_slide("Empty sample", 0x242758)};
  switch (kind) {
    case SampleKind::BuildIn:
    case SampleKind::Emphasis:
    case SampleKind::BuildOut: return animation_sample(*engine, kind, value);
    case SampleKind::Transition: return transition_sample((*studio)->props, value);
    case SampleKind::Master: return Still{layout_sample(*engine, *studio, images, value, false)};
    case SampleKind::Alignment: return Still{layout_sample(*engine, *studio, images, value, true)};
    case SampleKind::ListLayout: return Still{list_layout_sample(*engine, value)};
    case SampleKind::Background: {
      Props props = sample_props();
      props.set(kSlide, "background-animation", text(value));
      props.set(kElement, "block_alignment", text("center"));
      props.set(kElement, "size", number(145));
      const std::vector<Block> blocks{Block(1, BlockKind::heading(1), "Sample slide")};
      auto slide = converted_sample(*engine, blocks, props).slide;
      // Only a slide with procedural content needs a clock; other backgrounds are shown as they
      // are.
      if (slide.has_procedural()) return Procedural{std::move(slide)};
      return Still{std::move(slide)};
    }
    case SampleKind::Effect: return Still{effects::sample(*engine, *studio, images, value)};
  }
  return Still{sample_slide("Empty sample", 0x242758)};
}

// Computes the slide for time t and the time at which the sample is finished. With reduced motion
// it returns one representative frame that does not depend on t. A still has end 0, so it is shown
// once and its clock stops.
Frame frame_at(const Sample& sample, float t, bool reduced, bool highlighted) {
  if (const auto* still = std::get_if<Still>(&sample)) return {still->slide, 0};
  if (const auto* tr = std::get_if<TransitionSample>(&sample)) {
    const float d = tr->duration;
    const auto at = [&](float progress) {
      return deck_runtime::player::transition_frame(tr->transition, *tr->from, *tr->to,
                                                    deck_runtime::player::ease(tr->easing, progress), progress,
                                                    d * progress);
    };
    const float end = d + kLead;
    // At the end time itself the rounded progress may fall short of 1.
    if (reduced || t >= end) return {at(1), end};
    // Progress is the time after the lead-in divided by the duration: 0.45 seconds past the
    // lead-in of a 0.9 second transition gives 0.5. The test on d avoids a division by zero.
    const float q = d > 0 ? std::max((t - kLead) / d, 0.0F) : (t >= kLead ? 1.0F : 0.0F);
    if (q <= 0) return {*tr->from, end};
    // Without in-between frames the first slide stays until progress reaches 1.
    if (q < 1) return {tr->inbetween ? at(q) : *tr->from, end};
    return {at(1), end};
  }
  if (const auto* an = std::get_if<Animated>(&sample)) {
    // The build is stretched or squeezed to fill a fixed span: halfway through it, a build of 2
    // seconds is posed at 1 second. With reduced motion a highlighted choice freezes at 0.48 of
    // the build, so the effect is visible partway, and a chosen one shows its final pose.
    const float p = reduced ? (highlighted ? 0.48F : 1.0F) : std::clamp((t - kLead) / kBuildSpan, 0.0F, 1.0F);
    const auto state =
        tsr_deck::pose::BuildClock{}.state(an->steps, tsr_deck::pose::Preview{1, an->phase, p * an->total});
    return {tsr_deck::pose::pose_builds(an->slide, an->map, state, false), kLead + kBuildSpan};
  }
  const auto& proc = std::get<Procedural>(sample);
  deck_model::Slide slide = proc.slide;
  // Reduced motion leaves the time unset; otherwise the background runs for 3 seconds and then
  // rests on its last frame.
  slide.set_procedural_time(reduced ? std::optional<float>() : std::optional<float>(t));
  return {std::move(slide), 3.0F};
}

namespace {

struct PreviewState {
  static constexpr const char* ecs_type_name = "tessarine::picker_preview::PreviewState";
  // Empty whenever no single pane with a known field is open.
  std::optional<PreviewPlayback> playback;
  // The images made for panes: each handed back once its pane is gone.
  std::vector<std::pair<ecs::Entity, render3d::Handle<render3d::Image>>> images;
};

// Gives back the images of panes that no longer exist. The handles are gathered first and retired
// after the list has been updated, so the list is not being edited while the world is handed to
// other code.
void retire_closed(ecs::World& world) {
  auto& state = world.init_resource<PreviewState>();
  std::vector<render3d::Handle<render3d::Image>> gone;
  std::erase_if(state.images, [&](const auto& entry) {
    if (world.is_alive(entry.first)) return false;
    gone.push_back(entry.second);
    return true;
  });
  for (const auto& image : gone) deck_runtime::slides::retire_image(world, image);
}

void show(ecs::World& world, ecs::Entity pane, deck_model::Slide slide) {
  if (auto surface = world.get_mut<deck_runtime::slides::SlideSurface>(pane)) {
    // An identical slide returns early, with no write to the surface and no redraw request.
    if (surface->read().slide == slide) return;
    surface->get().slide = std::move(slide);
    world.write_message(ecs::RequestRedraw{});
    return;
  }
  auto* images = world.get_resource<render3d::Assets<render3d::Image>>();
  if (images == nullptr) return;
  // The image is made from the slide before the slide is moved into the surface. This happens once
  // per pane; later frames replace only the slide.
  const auto image = images->add(deck_runtime::slides::slide_image(slide, kPaneScale));
  world.insert(pane, deck_runtime::slides::SlideSurface{std::move(slide), image, kPaneScale});
  // Recorded so that the image can be retired once the pane is gone.
  world.init_resource<PreviewState>().images.emplace_back(pane, image);
  world.write_message(ecs::RequestRedraw{});
}

}  // namespace

// Null when nothing is playing. The pointer refers into the world's resource, so it should not be
// kept across a change of preview.
const PreviewPlayback* playback(const ecs::World& world) {
  const auto* state = world.get_resource<PreviewState>();
  return state && state->playback ? &*state->playback : nullptr;
}

void show_preview(ecs::World& world) {
  world.init_resource<PreviewState>();
  std::vector<ecs::Entity> panes;
  for (auto [e, p] : world.query<ecs::Entity, const tsr_design::popover::PickerPreview>()) panes.push_back(e);
  // With no pane or more than one there is no clear target, so playback is dropped.
  const std::optional<ecs::Entity> pane = panes.size() == 1 ? std::optional(panes.front()) : std::nullopt;
  // Comes before the early return below, so images are also released when the last pane has
  // closed.
  retire_closed(world);
  const auto* preview = pane ? world.get<tsr_design::popover::PickerPreview>(*pane) : nullptr;
  const auto* kinds = world.get_resource<PreviewKinds>();
  const auto kind = preview && kinds ? kinds->kind(preview->field.as_str()) : std::nullopt;
  // A kind is found only if both the pane and its preview exist, and the dereferences further down
  // rely on this return.
  if (!kind) {
    world.get_resource<PreviewState>()->playback.reset();
    return;
  }
  std::optional<std::string> highlighted;
  if (const auto* popovers = world.get_resource<tsr_design::popover::PopoverState>())
    highlighted = popovers->highlighted_choice();
  const bool from_highlight = highlighted.has_value();
  // The highlighted choice comes first, then the pane's own value, then the default for the kind.
  std::string value = highlighted    ? *highlighted
                      : preview->value ? *preview->value
                                       : std::string(default_value(*kind));
  const auto* motion = world.get_resource<tsr_design::motion::Motion>();
  const bool reduced = motion != nullptr && motion->reduced();

  const state::Studio* studio = nullptr;
  if (const auto e = tsr_document_session::document::active_document_entity(world); e && world.is_alive(*e))
    studio = world.get<state::Studio>(*e);
  std::optional<std::string> theme;
  if (studio != nullptr)
    if (const auto* chosen = tsr_model::themes::chosen((*studio)->props)) theme = chosen->id();

  const auto& kept = world.get_resource<PreviewState>()->playback;
  // The highlight flag is compared as well as the value, because a reduced-motion build shows a
  // different pose for a highlighted choice. Any mismatch builds a new sample and restarts the
  // clock at 0.
  const bool reuse = kept && kept->pane == *pane && kept->value == value && kept->theme == theme &&
                     kept->highlighted == from_highlight && kept->reduced == reduced;
  if (!reuse) {
    Sample sample = build(world, *kind, value, studio);
    world.get_resource<PreviewState>()->playback =
        PreviewPlayback{std::move(sample), theme, *pane, 0.0F, std::move(value), from_highlight, reduced};
  }
  auto* playback = &*world.get_resource<PreviewState>()->playback;
  // A finished sample has no clock, so its last frame stays on the pane without further work.
  if (!playback->clock) return;
  const float t = *playback->clock;
  Frame frame = frame_at(playback->sample, t, reduced, from_highlight);
  show(world, *pane, std::move(frame.slide));
  // Fetched again because showing the slide can insert components and resources into the world.
  playback = &*world.get_resource<PreviewState>()->playback;
  // The final frame has already been shown at this point. Stopping the clock also stops the redraw
  // requests.
  if (reduced || t >= frame.end) {
    playback->clock.reset();
    return;
  }
  const auto* time = world.get_resource<ecs::Time>();
  const float dt = time ? static_cast<float>(time->delta_secs()) : 0.0F;
  // Clamping makes the last pass land exactly on the end: with an end of 1.0, a clock of 0.98 and
  // a step of 0.03 give 1.0, not 1.01. That pass draws the finished state and then stops.
  playback->clock = std::min(t + dt, frame.end);
  world.write_message(ecs::RequestRedraw{});
}

// Registers the lookup resources and the per-frame system. Both sets are complete before they are
// moved into the app.
void PickerPreviewPlugin::build(ecs::App& app) {
  tsr_design::popover::PickerPreviewKeys keys;
  PreviewKinds kinds;
  for (const auto& [field, kind] : kFields) {
    keys.keys.emplace(field);
    kinds.kinds.emplace(std::string(field), kind);
  }
  app.insert_resource(std::move(keys));
  app.insert_resource(std::move(kinds));
  app.init_resource<PreviewState>();
  // Before the transforms, so the slide surfaces gathered after them take
  // the pane's new slide this frame.
  app.add_systems(ecs::PostUpdate, ecs::system("tessarine::picker_preview::show_preview", &show_preview)
                                       .before(render3d::Render3dSystems::transforms()));
}

}  // namespace tessarine::picker_preview
