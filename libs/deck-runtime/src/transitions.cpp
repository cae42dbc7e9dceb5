#include "deck_runtime/transitions.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "deck_effects/transition.hpp"
#include "deck_runtime/player.hpp"

namespace deck_runtime::player {

using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerId;
using deck_model::Slide;
using deck_model::SlideId;
using deck_model::u128;

namespace {

constexpr u128 hex(std::uint64_t high, std::uint64_t low) { return (static_cast<u128>(high) << 64) | low; }
constexpr u128 kDerived = hex(0x6D6F7270685F6F75ULL, 0x7400000000000001ULL);

LayerId xored(u128 id, u128 mask) { return LayerId::from_u128(id ^ mask); }

deck_model::Transform2d slide_rect(const Slide& slide) {
  return deck_model::Transform2d::rect(0, 0, slide.size.x, slide.size.y);
}

Layer background(LayerId id, Color colour, const Slide& size_of) {
  return std::move(Layer::new_("background", deck_model::LayerKind::solid(colour), slide_rect(size_of))).with_id(id);
}

Layer group(std::string name, LayerId id, std::vector<Layer> children, const Slide& size_of) {
  return std::move(Layer::new_(std::move(name), deck_model::LayerKind::group(std::move(children)), slide_rect(size_of)))
      .with_id(id);
}

bool runs_filter(const Slide& slide) {
  return std::any_of(slide.effects.begin(), slide.effects.end(),
                     [](const deck_model::EffectInstance& e) { return e.enabled && e.filter_program() != nullptr; });
}

constexpr Color kClear = Color::rgba(0, 0, 0, 0);

}  // namespace

void derive_ids(std::vector<Layer>& layers) {
  for (Layer& layer : layers) {
    layer.id = xored(layer.id.as_u128(), kDerived);
    if (auto* kids = layer.kind.children()) derive_ids(*kids);
  }
}

LayerId dissolve_group(SlideId slide) { return xored(slide.as_u128(), 0x64697373ULL); }
LayerId transition_group(SlideId slide) { return xored(slide.as_u128(), 0x7472616E7369ULL); }

std::optional<std::pair<Slide, Slide>> continued_backgrounds(const Slide& from, const Slide& to, float amount) {
  std::map<LayerId, deck_model::Procedural> blended;
  for (const Layer& g : to.layers) {
    const auto* gp = std::get_if<deck_model::LayerKind::Procedural>(&g.kind.value);
    if (gp == nullptr) continue;
    for (const Layer& f : from.layers) {
      const auto* fp = std::get_if<deck_model::LayerKind::Procedural>(&f.kind.value);
      if (f.id != g.id || fp == nullptr) continue;
      deck_model::Procedural a = fp->procedural;
      a.time = gp->procedural.time;
      if (a == gp->procedural) continue;
      if (auto mix = fp->procedural.lerp(gp->procedural, amount)) blended.insert_or_assign(g.id, *mix);
    }
  }
  if (blended.empty()) return std::nullopt;
  std::pair<Slide, Slide> out{from, to};
  for (Slide* s : {&out.first, &out.second}) {
    for (Layer& l : s->layers) {
      if (auto it = blended.find(l.id); it != blended.end()) l.kind = deck_model::LayerKind::procedural(it->second);
    }
  }
  return out;
}

Slide dissolve(const Slide& from, const Slide& to, float amount) {
  if (amount >= 1) return to;
  if (runs_filter(from) || runs_filter(to)) {
    return transition_over("dissolve", std::nullopt, {0, 0}, amount, amount, 0, from, to,
                           from.background == kClear || to.background == kClear);
  }
  Slide out = to;
  out.background = from.background;
  out.layers = from.layers;
  derive_ids(out.layers);
  std::vector<Layer> incoming;
  incoming.reserve(to.layers.size() + 1);
  incoming.push_back(background(xored(to.id.as_u128(), kDerived), to.background, to));
  incoming.insert(incoming.end(), to.layers.begin(), to.layers.end());
  Layer top = group("dissolve", dissolve_group(to.id), std::move(incoming), to);
  top.opacity = std::max(amount, 0.0F);
  out.layers.push_back(std::move(top));
  return out;
}

Slide transition_over(std::string_view name, const std::optional<deck_model::SharedText>& program,
                      deck_model::Vec2 direction, float progress, float linear, float elapsed, const Slide& from,
                      const Slide& to, bool open) {
  if (linear >= 1) return to;
  const std::string_view looked_up = program ? std::string_view("dissolve") : name;
  const auto* info = deck_effects::transition::find(looked_up);
  if (info == nullptr) return dissolve(from, to, std::max(linear, 0.0F));

  Slide out = to;
  out.effects.clear();
  out.background = open ? kClear : Color::rgba(0, 0, 0, 1);
  const LayerId out_id = xored(from.id.as_u128(), 0x74726F757400ULL);
  const LayerId in_id = xored(to.id.as_u128(), 0x7472696E0000ULL);
  std::vector<Layer> from_layers = from.layers;
  derive_ids(from_layers);
  from_layers.insert(from_layers.begin(), background(xored(out_id.as_u128(), 1), from.background, to));
  std::vector<Layer> to_layers = to.layers;
  to_layers.insert(to_layers.begin(), background(xored(in_id.as_u128(), 1), to.background, to));
  Layer outgoing = group("outgoing", out_id, std::move(from_layers), to);
  outgoing.effects = from.effects;
  Layer incoming = group("incoming", in_id, std::move(to_layers), to);
  incoming.effects = to.effects;
  std::vector<Layer> children;
  children.push_back(std::move(outgoing));
  children.push_back(std::move(incoming));
  Layer top = group("transition", transition_group(to.id), std::move(children), to);

  std::vector<std::pair<std::string_view, deck_model::ParamValue>> params{
      {"progress", deck_model::ParamValue::number(progress)},
      {"linear", deck_model::ParamValue::number(std::clamp(linear, 0.0F, 1.0F))},
      {"directionX", deck_model::ParamValue::number(direction.x)},
      {"directionY", deck_model::ParamValue::number(direction.y)},
      {"time", deck_model::ParamValue::number(elapsed)}};
  if (open) params.emplace_back("open", deck_model::ParamValue::number(1));
  deck_model::EffectInstance effect(deck_effects::transition::effect_name(info->name), params);
  effect.id = deck_model::EffectId::from_u128(to.id.as_u128() ^ 0x747265666678ULL);
  effect.program = program;
  top.effects = {std::move(effect)};
  out.layers = {std::move(top)};
  return out;
}

Slide screen_frame(const deck_model::Transition& transition, const Slide& slide, bool leaving, float progress,
                   float linear, float elapsed) {
  Slide empty = slide;
  empty.layers.clear();
  empty.effects.clear();
  empty.background = kClear;
  if (linear >= 1) return leaving ? empty : slide;
  if (transition.kind == deck_model::TransitionKind::Effect && transition.program) {
    return transition_over(transition.effect, transition.program, transition.direction, progress, linear, elapsed,
                           leaving ? slide : empty, leaving ? empty : slide, true);
  }
  if (transition.kind == deck_model::TransitionKind::Effect && deck_effects::transition::find(transition.effect)) {
    static constexpr std::array<std::string_view, 5> kOutgoingOnly{"reveal", "fall", "back", "page-curl", "shatter"};
    const bool outgoing_only =
        std::find(kOutgoingOnly.begin(), kOutgoingOnly.end(), transition.effect) != kOutgoingOnly.end();
    const bool backwards = leaving ? transition.effect == "cover" : outgoing_only;
    if (backwards) {
      const deck_model::Vec2 d{-transition.direction.x, -transition.direction.y};
      return transition_over(transition.effect, std::nullopt, d, 1 - progress, 1 - linear, elapsed,
                             leaving ? empty : slide, leaving ? slide : empty, true);
    }
    return transition_over(transition.effect, std::nullopt, transition.direction, progress, linear, elapsed,
                           leaving ? slide : empty, leaving ? empty : slide, true);
  }
  Slide out = dissolve(empty, slide, std::clamp(leaving ? 1 - progress : progress, 0.0F, 1.0F));
  out.background = kClear;
  return out;
}

Slide transition_frame(const deck_model::Transition& transition, const Slide& from_in, const Slide& to_in,
                       float progress, float linear, float elapsed) {
  if (linear >= 1) return to_in;
  const float c = std::clamp(progress, 0.0F, 1.0F);
  const auto continued = continued_backgrounds(from_in, to_in, c);
  const Slide& from = continued ? continued->first : from_in;
  const Slide& to = continued ? continued->second : to_in;
  switch (transition.kind) {
    case deck_model::TransitionKind::Dissolve: return dissolve(from, to, progress);
    case deck_model::TransitionKind::Effect:
      return transition_over(transition.effect, transition.program, transition.direction, progress, linear, elapsed,
                             from, to, false);
    default: return morph_on(from, to, MorphTiming{transition.easing, linear, transition.duration}, progress);
  }
}

float SlideEffect::linear(Time now) const {
  return static_cast<float>(std::clamp((now - start) * 60.0 / std::max(clip.frames, 1e-9), 0.0, 1.0));
}

float SlideEffect::progress(Time now) const {
  return static_cast<float>(clip.value("progress", (now - start) * 60.0).value_or(1.0));
}

Slide SlideEffect::content(const Slide& from_slide, const Slide& to_slide, Time now) const {
  return transition_frame(transition, from_slide, to_slide, progress(now), linear(now),
                          static_cast<float>(std::max(now - start, 0.0)));
}

Slide SlideEffect::screen_content(const Slide& slide, bool leaving, Time now) const {
  return screen_frame(transition, slide, leaving, progress(now), linear(now),
                      static_cast<float>(std::max(now - start, 0.0)));
}

}  // namespace deck_runtime::player
