#include "tsr_model/groups.hpp"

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
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t parent = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parent);
  if (ec != std::errc{} || end != digits.data() + digits.size() || !is_group(parent))
    return std::nullopt;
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
