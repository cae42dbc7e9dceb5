/*
 * Carries a role through JSON as its lower-case name; both directions use the Role name table, so
 * an index found there converts straight to the enum.
 */
#include "tsr_sync_protocol/role_json.hpp"

namespace tsr_sync_protocol {

json_text::Result<Role> read_json(const json_text::Reader& r, const json_text::Value& v, std::type_identity<Role>) {
  auto index = json_text::read_unit_enum(r, v, Role::names());
  if (!index) return std::unexpected(std::move(index.error()));
  return Role(static_cast<Role::Value>(*index));
}

json_text::Value to_json(Role role) { return json_text::Value::string(std::string(role.as_str())); }

}  // namespace tsr_sync_protocol
