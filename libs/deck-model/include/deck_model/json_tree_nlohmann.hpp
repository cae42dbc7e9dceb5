// Access to a JsonTree as nlohmann::json, for .cpp files that assemble
// documents around render values (the publication manifest). Never include
// this from a public header.
#pragma once

#include <nlohmann/json.hpp>

#include "deck_model/json_tree.hpp"

namespace deck_model {

struct JsonTree::Impl {
  nlohmann::json value;
};

inline const nlohmann::json& as_nlohmann(const JsonTree& tree) { return tree.impl().value; }
inline nlohmann::json take_nlohmann(JsonTree&& tree) { return std::move(tree.impl().value); }

}  // namespace deck_model
