// The "keyframes" verb at run time: the script's own command records become
// the timeline's `KeyframeCommand` messages. The table below is the one place
// that knows both forms.
#include <algorithm>
#include <limits>

#include "runner.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/keyframes/address.hpp"

namespace tessarine::script {

namespace {

namespace kc = keyframes::commands;
using Kind = KeyframeCommand::Kind;
using deck_anim::types::EasingFunction;
using deck_anim::types::EasingMode;
using deck_anim::types::KeyframeInterpolation;

keyframes::Tab timeline_tab(KeyframeTab tab) {
  switch (tab) {
    case KeyframeTab::Keyframes:
      return keyframes::Tab::Keyframes;
    case KeyframeTab::Curves:
      return keyframes::Tab::Curves;
    case KeyframeTab::Clips:
      return keyframes::Tab::Clips;
  }
  return keyframes::Tab::Keyframes;
}

kc::AskChoice timeline_choice(KeyframeAsk ask) {
  switch (ask) {
    case KeyframeAsk::Add:
      return kc::AskChoice::AddKey;
    case KeyframeAsk::Base:
      return kc::AskChoice::EditBase;
    case KeyframeAsk::Cancel:
      return kc::AskChoice::Cancel;
  }
  return kc::AskChoice::Cancel;
}

// The timeline steps the playhead by a 32-bit count; a larger script value
// saturates (the playhead stops at its bounds either way).
std::int32_t step_frames(std::int64_t by) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      by, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The interpolation buttons' values: the dock's ease is cubic.
kc::KeyframeCommand eased(EasingMode mode) {
  return kc::KeyframeCommand::Interpolation{
      KeyframeInterpolation::ease(EasingFunction::Cubic, mode)};
}

struct Mapped {
  kc::KeyframeCommand command;
  bool on_selection = false;  // acts on the selected keys: written after the selection
};

Mapped timeline(const KeyframeCommand& c) {
  using K = kc::KeyframeCommand;
  switch (c.kind) {
    case Kind::AutoKey:
      return {K::AutoKey{c.on}};
    case Kind::Collapsed:
      return {K::Collapse{c.on}};
    case Kind::Frame:
      return {K::GoTo{c.frame}};
    case Kind::Mode:
      return {K::SetMode{c.on}};
    case Kind::Normalized:
      return {K::Normalized{c.on}};
    case Kind::Rehearse:
      return {K::Rehearse{c.on}};
    case Kind::Search:
      return {K::Search{c.text}};
    case Kind::Tab:
      return {K::Tab{timeline_tab(c.tab)}};
    case Kind::Start:
      return {K::Start{}};
    case Kind::End:
      return {K::End{}};
    case Kind::Play:
      return {K::Play{}};
    case Kind::Pause:
      return {K::Pause{}};
    case Kind::Step:
      return {K::Step{step_frames(c.by)}};
    case Kind::NextKey:
      return {K::NextKey{}, true};
    case Kind::PrevKey:
      return {K::PrevKey{}, true};
    case Kind::Fit:
      return {K::Fit{}};
    case Kind::SelectAll:
      return {K::SelectAll{}};
    case Kind::SelectNone:
      return {K::SelectNone{}};
    case Kind::Delete:
      return {K::DeleteSelected{}, true};
    case Kind::Copy:
      return {K::Copy{}, true};
    case Kind::Paste:
      return {K::Paste{false}, true};
    case Kind::PasteReplace:
      return {K::Paste{true}, true};
    case Kind::Move:
      return {K::MoveSelected{c.by, false}, true};
    case Kind::MoveReplace:
      return {K::MoveSelected{c.by, true}, true};
    case Kind::Hold:
      return {K::Interpolation{KeyframeInterpolation::hold()}, true};
    case Kind::Linear:
      return {K::Interpolation{KeyframeInterpolation::linear()}, true};
    case Kind::EaseIn:
      return {eased(EasingMode::EaseIn), true};
    case Kind::EaseOut:
      return {eased(EasingMode::EaseOut), true};
    case Kind::EaseInOut:
      return {eased(EasingMode::EaseInOut), true};
    case Kind::Drag:
      return {K::DragPreview{c.by}, true};
    case Kind::DragCommit:
      return {K::DragCommit{c.by, false}, true};
    case Kind::DragCancel:
      return {K::DragCancel{}, true};
    case Kind::Ask:
      return {K::Ask{timeline_choice(c.ask)}};
  }
  return {K::Toggle{}};
}

// The selection's two commands: the keys, then the lane of the first.
std::expected<std::vector<kc::KeyframeCommand>, std::string> selecting(
    ecs::World& world, const KeyframeSelection& selection) {
  namespace doc = tsr_document_session::document;
  const auto entity = doc::active_document_entity(world);
  const auto* studio =
      entity && world.is_alive(*entity) ? world.get<state::Studio>(*entity) : nullptr;
  if (!studio) return std::unexpected(std::string("no document is open"));
  const auto& session = studio->session();
  tsr_model::props::Owner owner;
  if (selection.owner == "slide") {
    const auto* slide = session.current_slide();
    if (!slide) return std::unexpected(std::string("no slide is current"));
    owner = tsr_model::props::Owner::slide(slide->key);
  } else {
    if (!session.element)
      return std::unexpected(std::string("no element is selected (move the caret first)"));
    owner = tsr_model::props::Owner::element(*session.element);
  }
  auto parsed = tsr_model::keyframes::Address::parse(selection.lane);
  const auto address =
      parsed ? std::move(*parsed) : tsr_model::keyframes::Address::property(selection.lane);
  kc::KeyframeCommand::SelectKeys keys;
  for (const auto frame : selection.frames) keys.keys.push_back({owner, address, frame});
  // Every key shares the owner and lane, so an empty frame list still names
  // the lane the step chose.
  return std::vector<kc::KeyframeCommand>{
      std::move(keys), kc::KeyframeCommand::SelectLane{keyframes::Lane{owner, address}}};
}

}  // namespace

std::optional<std::string> write_keyframe_commands(ecs::World& world,
                                                   const steps::Keyframes& step) {
  std::vector<kc::KeyframeCommand> first, second;
  for (const auto& command : step.commands) {
    auto mapped = timeline(command);
    (mapped.on_selection ? second : first).push_back(std::move(mapped.command));
  }
  if (step.selection) {
    auto chosen = selecting(world, *step.selection);
    // A failed step writes nothing, not even its first group.
    if (!chosen) return std::move(chosen.error());
    std::ranges::move(*chosen, std::back_inserter(first));
  }
  std::ranges::move(second, std::back_inserter(first));
  for (auto& command : first) world.write_message(std::move(command));
  return std::nullopt;
}

}  // namespace tessarine::script
