// The inspector's keyframe side: which stored property a field edits (for
// its diamond's state and for the commands), what a click on a diamond
// sends (a left click keys or unkeys the property at the playhead for every
// edited target, a right click opens the property's keyframe menu), and
// the slide form's "Keys For" row as the view's transition side.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tsr_design/form/accessory.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/menu.hpp"
#include "tsr_document_session/keyframes/route.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_model/keyframes/track.hpp"
#include "tsr_model/props.hpp"

namespace tessarine::keyframes::inspector {

using tsr_design::form::accessory::AccessoryClick;
using tsr_design::form::field::FieldId;

// A stored property: its target and key.
using Stored = std::pair<tsr_model::props::Target, std::string>;

// Adds `on_click` and `transition_side` to the UI phase Inspector.
void build(ecs::App& app);

// The stored property the field edits in the selection: none for fields
// that cannot be keyed (no binding, a binding other than a property,
// emphasis, effect or scene part, a structured field's part) or that do not
// resolve. An effect's "on" switch answers the entry's enabled property.
std::optional<Stored> stored(const state::Studio& studio, const FieldId& field,
                             const tsr_document_session::Selection& selection);

// The diamond's menu for the lane `lane` of the stored property, its track
// (none before the first key) and the playhead frame; the lane's curve
// items follow when the route has a value kind.
std::vector<tsr_design::popover::MenuItem> menu_for(
    const KeyframeView& view, const Stored& property,
    const tsr_document_session::keyframes::route::Resolved& lane,
    const std::optional<tsr_model::keyframes::Track>& track, std::uint32_t frame);

// One diamond target per edited target: the stored target keys the value
// the row shows unless the row is mixed; every other target (and a mixed
// row) keys its effective value for `kind`, else the field's default.
std::vector<commands::DiamondTarget> targets_of(const state::Studio& studio,
                                                std::span<const tsr_model::props::Target> targets,
                                                const Stored& property, std::string_view kind,
                                                const AccessoryClick& click);

// The side an edit of "Keys For" picks: departure for the text
// "departure", arrival for anything else.
tsr_model::keyframes::TransitionScope side_of(const tsr_design::form::spec::FormEdit& edit);

// Systems.
void on_click(ecs::World& world, ecs::Local<ecs::MessageCursor<AccessoryClick>> cursor);
void transition_side(ecs::World& world,
                     ecs::Local<ecs::MessageCursor<tsr_design::form::spec::FormEdit>> cursor);

}  // namespace tessarine::keyframes::inspector
