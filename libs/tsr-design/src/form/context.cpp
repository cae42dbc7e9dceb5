/*
 * Finds the nearest form scope by climbing from an entity through its parents, and gives field ids
 * a shared empty name and a debug text.
 */
#include "tsr_design/form/context.hpp"

#include "tsr_design/form/field.hpp"

namespace tsr_design::form::context {

std::optional<FormScope> ScopeLookup::of(ecs::Entity entity) const {
  // The starting entity is tested first, so a scope on the node itself wins over one further up.
  for (ecs::Entity e = entity; !e.is_null();) {
    if (const auto* built = world.get<spec::BuiltScope>(e)) return built->scope;
    const auto* up = world.get<ecs::ChildOf>(e);
    if (!up) break;
    e = up->parent;
  }
  return std::nullopt;
}

}  // namespace tsr_design::form::context

namespace tsr_design::form::field {

const std::shared_ptr<const std::string>& FieldId::empty_name() {
  static const auto empty = std::make_shared<const std::string>();
  return empty;
}

std::string FieldId::debug() const {
  std::string out = "FieldId { name: \"" + *name_ + "\", binding: ";
  out += binding_.empty() ? "None" : "Some(" + binding_.debug() + ")";
  return out + " }";
}

}  // namespace tsr_design::form::field
