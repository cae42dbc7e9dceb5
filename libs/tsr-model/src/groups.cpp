#include "tsr_model/groups.hpp"
#include "decimal_id.hpp"

#include <algorithm>
#include <charconv>
#include <string>

namespace tsr_model::groups {

using props::PropValue;
using props::Target;

std::optional<std::uint64_t> group_of(const props::Props& store, std::uint64_t id) {
  auto value = store.get(Target::element(id), "group");
  if (!value) return std::nullopt;
  const std::string text = value->display();
  const auto parent = detail::decimal_id(text);
  if (!parent || !is_group(*parent)) return std::nullopt;
  return parent;
}

bool set_parent(props::Props& store, std::uint64_t id, std::optional<std::uint64_t> group) {
  std::optional<PropValue> value;
  if (group) value = PropValue::text(std::to_string(*group));
  return store.set(Target::element(id), "group", std::move(value));
}

std::vector<std::uint64_t> ancestors(const props::Props& store, std::uint64_t id) {
  std::vector<std::uint64_t> chain;
  auto parent = group_of(store, id);
  while (parent && *parent != id && std::ranges::find(chain, *parent) == chain.end()) {
    chain.push_back(*parent);
    parent = group_of(store, *parent);
  }
  return chain;
}

}  // namespace tsr_model::groups
