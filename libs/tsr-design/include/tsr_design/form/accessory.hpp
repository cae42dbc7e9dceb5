// Row accessories: the diamond button beside a control, shown while the
// field's shown value carries an accessory, in the look of its glyph, with
// its text as tooltip; a click reports `AccessoryClick` for the owner to
// act on (the inspector's keyframes).
#pragma once

#include <optional>
#include <string_view>

#include "ecs/ecs.hpp"
#include "tsr_design/form/accessory_record.hpp"
#include "tsr_design/form/context.hpp"
#include "tsr_design/form/field.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/tokens.hpp"

namespace tsr_design::form::accessory {

struct RowAccessory {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::accessory::RowAccessory";
  field::FieldId key{};
};
struct AccessoryDiamond {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::accessory::AccessoryDiamond";
  ecs::Entity button{};
};
struct AccessoryDot {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::accessory::AccessoryDot";
  ecs::Entity button{};
};

struct AccessoryClick {
  static constexpr std::string_view ecs_type_name = "tsr_design::form::accessory::AccessoryClick";
  field::FieldId key{};
  std::optional<context::FormScope> scope{};
  spec::Shown shown{};
  ecs::Entity entity{};
  bool secondary = false;
};

// The diamond's background and border tokens for a glyph.
std::pair<tokens::Tok, tokens::Tok> glyph_tokens(AccessoryGlyph glyph);

ecs::Entity spawn_accessory(ecs::World& world, ecs::Entity parent, const field::FieldId& key);
// Exclusive; in the value group.
void sync_accessories(ecs::World& world);

}  // namespace tsr_design::form::accessory
