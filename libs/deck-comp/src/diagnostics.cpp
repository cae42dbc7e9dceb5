// The walk mirrors the compositor's drawing rules: a group with more than
// one child and an enabled transition effect draws only that transition,
// from its first two children; adjustment layers inside groups and
// transitions anywhere else are skipped.
#include "deck_comp/diagnostics.hpp"

#include <cmath>

#include "deck_comp/compositor.hpp"
#include "deck_comp/theme_shader.hpp"
#include "deck_effects/catalogue.hpp"
#include "deck_effects/desktop.hpp"
#include "deck_effects/transition.hpp"

namespace deck_comp::diagnostics {

namespace {

// Inherits from every lambda passed in and merges their call operators into one overload set, so
// std::visit picks the branch by the type of the stored reason. A reason alternative that no
// lambda accepts fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Looks at the effect's name alone and ignores whether it is enabled, so callers must test enabled
// themselves.
bool is_transition(const deck_model::EffectInstance& effect) {
  return deck_effects::transition::from_effect(effect.effect) != nullptr;
}

// Picks the parameter kinds whose values are read as numbers. Image, Text and Data are left out,
// because scalars() would report their values as not a number. The switch has no default, so
// compilers can warn when a new kind is added; the last return covers values outside the
// enumeration.
bool checked_kind(deck_effects::ParamKind::Tag tag) {
  using K = deck_effects::ParamKind;
  switch (tag) {
    case K::Number:
    case K::Toggle:
    case K::Angle:
    case K::Fraction:
    case K::ColorChannel:
    case K::Choice:
      return true;
    case K::Image:
    case K::Text:
    case K::Data:
      return false;
  }
  return false;
}

}  // namespace

// The cue field decides the wording of an unknown effect: cue_effect_issues fills it, while
// issue() leaves it empty for slide and layer effects.
std::string EffectIssue::message() const {
  const std::string name = "'" + effect + "'";
  return std::visit(
      Overloaded{
          [&](const reason::Unknown&) {
            return cue ? "unknown transition " + name + " dissolves"
                       : "effect " + name +
                             " is unknown to this build: it is skipped (its settings are kept)";
          },
          [&](const reason::NotHere&) {
            return "effect " + name + " cannot be used here: it is skipped";
          },
          [&](const reason::Parameter& p) {
            return "effect " + name + ": '" + p.name + "' " +
                   (p.not_a_number ? "is not a number" : "is not a finite number") +
                   ": its default is used";
          },
          [&](const reason::TransitionProgram& p) {
            return "Theme transition " + name + " dissolves (" + p.message.str() + ")";
          },
          [&](const reason::FilterProgram& p) {
            return "Theme effect " + name + " could not be rendered (" + p.message.str() + ")";
          },
          [&](const reason::DesktopOnly&) {
            return "effect " + name + " only renders on the desktop: it is skipped here";
          },
      },
      reason);
}

// The static is built on the first call and lives until the program ends, so callers may keep the
// reference. An empty result means the program links; a filled one carries the link error.
const ProgramCheck& theme_programs() {
  // The link error from the theme shader cache of the kind.
  static const ProgramCheck check = [](ProgramKind kind, const deck_model::SharedText& program) {
    const auto linked = kind == ProgramKind::Filter ? theme_shader::linked_filter(program.str())
                                                    : theme_shader::linked_transition(program.str());
    // The sense flips here: a successful link becomes the empty optional, so callers can write "if
    // (auto error = programs(...))".
    if (linked) return std::optional<deck_model::SharedText>();
    return std::optional<deck_model::SharedText>(linked.error());
  };
  return check;
}

// An empty layer marks an effect that belongs to the slide itself. The cue is always empty here.
void issue(deck_model::SlideId slide, std::optional<deck_model::LayerId> layer,
           const deck_model::EffectInstance& effect, EffectIssueReason reason, Issues& issues) {
  issues.push_back({effect.effect, std::move(reason), slide, layer, effect.id, std::nullopt});
}

// A parameter that is not set raises nothing, and settings whose names are not in the list are
// never looked at. A value with no numeric reading is reported as not a number; NaN or infinity is
// reported as not finite.
void scalars(deck_model::SlideId slide, std::optional<deck_model::LayerId> layer,
             const deck_model::EffectInstance& effect, std::span<const std::string_view> names,
             Issues& issues) {
  for (const std::string_view name : names) {
    const auto found = effect.params.find(name);
    if (found == effect.params.end()) continue;
    const auto number = found->second.as_f32();
    if (number && std::isfinite(*number)) continue;
    issue(slide, layer, effect, reason::Parameter{std::string(name), !number.has_value()}, issues);
  }
}

// Tests in a fixed order: a theme filter program first, then the catalogue, then transitions, and
// Unknown if none match. An effect with a program is thus never looked up by name. Disabled
// effects raise nothing, and one effect can raise several issues.
void check(deck_model::SlideId slide, std::optional<deck_model::LayerId> layer,
           const deck_model::EffectInstance& effect, bool transition_allowed, bool not_here,
           bool web_target, Issues& issues, const ProgramCheck& programs) {
  if (!effect.enabled) return;
  if (const deck_model::SharedText* program = effect.filter_program()) {
    // Placement is tested first, so a program that will not be drawn here is not linked just to
    // report on it.
    if (not_here) {
      issue(slide, layer, effect, reason::NotHere{}, issues);
    } else if (auto error = programs(ProgramKind::Filter, *program)) {
      issue(slide, layer, effect, reason::FilterProgram{std::move(*error)}, issues);
    }
    return;
  }
  if (const deck_effects::EffectInfo* info = deck_effects::find(effect.effect)) {
    // There is no return here, so the settings are still checked: a misplaced effect with an
    // infinite number gives both NotHere and Parameter.
    if (not_here) issue(slide, layer, effect, reason::NotHere{}, issues);
    if (web_target) {
      // The catalogue flag covers the effect as a whole. When it is unset, the resolved settings
      // decide, since the need for the desktop can depend on them.
      bool desktop = info->desktop_only;
      if (!desktop)
        if (const auto params = compositor::resolve(effect))
          desktop = deck_effects::gpu::requires_desktop(*params);
      if (desktop) issue(slide, layer, effect, reason::DesktopOnly{}, issues);
    }
    std::vector<std::string_view> names;
    for (const auto& spec : info->params)
      if (checked_kind(spec.kind.tag)) names.push_back(spec.name);
    scalars(slide, layer, effect, names, issues);
    return;
  }
  if (is_transition(effect)) {
    // Only the one transition chosen by layers() arrives with transition_allowed set, so an
    // enabled transition on the slide or on a layer without several children ends up as NotHere.
    if (!transition_allowed || not_here) issue(slide, layer, effect, reason::NotHere{}, issues);
    scalars(slide, layer, effect, transition_params, issues);
    return;
  }
  issue(slide, layer, effect, reason::Unknown{}, issues);
}

// Depth-first walk: a layer's own issues are added before those of its children.
void layers(deck_model::SlideId slide, std::span<const deck_model::Layer> list, bool inside_group,
            bool web_target, Issues& issues, const ProgramCheck& programs) {
  for (const deck_model::Layer& layer : list) {
    const std::vector<deck_model::Layer>* children = layer.kind.children();
    // Index of the first enabled transition, or empty. With fewer than two children there is
    // nothing to move between, so it stays empty.
    std::optional<std::size_t> transition_at;
    if (children != nullptr && children->size() > 1)
      for (std::size_t i = 0; i < layer.effects.size(); ++i)
        if (layer.effects[i].enabled && is_transition(layer.effects[i])) {
          transition_at = i;
          break;
        }
    // Only adjustment layers inside a group are affected; at the top level of the slide their
    // effects are checked normally.
    const bool adjustment_in_group =
        inside_group && std::holds_alternative<deck_model::LayerKind::Adjustment>(layer.kind.value);
    for (std::size_t i = 0; i < layer.effects.size(); ++i) {
      bool allowed = false;
      bool not_here = adjustment_in_group;
      // With effects [filter, transition A, transition B], all enabled, on a group of three
      // children, transition_at is 1: A is allowed, while the filter and B are reported as
      // NotHere.
      if (transition_at) {
        allowed = i == *transition_at;
        not_here = !allowed;  // such a group draws its transition only
      }
      check(slide, layer.id, layer.effects[i], allowed, not_here, web_target, issues, programs);
    }
    if (children == nullptr) continue;
    // A transition group draws its first two children only.
    const std::size_t drawn =
        transition_at ? std::min<std::size_t>(children->size(), 2) : children->size();
    // A transition group with five children passes on the first two, so the other three raise no
    // issues. first() needs a count within the size, which the min guarantees.
    layers(slide, std::span(*children).first(drawn), /*inside_group=*/true, web_target, issues,
           programs);
  }
}

// Appends the slide's own effects first, without a layer id, and then walks the layer tree.
// Existing entries in issues are kept.
void slide_effect_issues(const deck_model::Slide& slide, bool web_target, Issues& issues,
                         const ProgramCheck& programs) {
  for (const auto& effect : slide.effects)
    check(slide.id, std::nullopt, effect, /*transition_allowed=*/false, /*not_here=*/false,
          web_target, issues, programs);
  layers(slide.id, slide.layers, /*inside_group=*/false, web_target, issues, programs);
}

void cue_effect_issues(const deck_model::Deck& deck, Issues& issues, const ProgramCheck& programs) {
  for (const deck_model::Cue& cue : deck.cues) {
    const deck_model::Transition& transition = cue.transition;
    if (transition.kind != deck_model::TransitionKind::Effect) continue;
    // Starts as Unknown, which stands only if the cue has no program and its name is not found
    // among the transitions.
    EffectIssue found{transition.effect, reason::Unknown{}, cue.slide,
                      std::nullopt,      std::nullopt,      cue.id};
    // A program takes precedence over the name: if it links, the cue raises nothing even when the
    // name is unknown.
    if (transition.program) {
      auto error = programs(ProgramKind::Transition, *transition.program);
      if (!error) continue;
      found.reason = reason::TransitionProgram{std::move(*error)};
    } else if (deck_effects::transition::find(transition.effect) != nullptr) {
      continue;
    }
    issues.push_back(std::move(found));
  }
}

}  // namespace deck_comp::diagnostics
