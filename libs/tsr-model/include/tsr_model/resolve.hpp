// Effective values: which value a property has when the author did not set
// it. One fixed chain, read-only and uncached: the target's own value (theme
// expressions expanded), the deck-wide "slide." or "element." setting
// (authored, else the chosen theme's), the catalog default of the target's
// scope, that of the "element" scope, then the built-in theme and look
// defaults.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tsr_model/props.hpp"

namespace tsr_model::resolve {

using props::PropValue;

struct Effective {
  std::optional<PropValue> value;
  // False only when `value` is the target's own authored value.
  bool inherited = true;
};

Effective effective(const props::Props& store, const props::Target& target, std::string_view key,
                    std::string_view scope);
std::optional<PropValue> authored_value(const props::Props& store, const PropValue& value);
std::optional<PropValue> deck_value(const props::Props& store, std::string_view key);
std::optional<PropValue> deck_default(std::string_view key);
std::optional<PropValue> theme_default(std::string_view key);
std::optional<PropValue> look_default(std::string_view key);
std::optional<PropValue> catalog_default(std::string_view scope, std::string_view key);
std::optional<std::string> element_default(const props::Props& store, std::string_view key);
// A deck-level setting as display text; empty when there is none.
std::string theme(const props::Props& store, std::string_view key);
std::optional<double> deck_num(const props::Props& store, std::string_view key);
bool deck_bool(const props::Props& store, std::string_view key);

}  // namespace tsr_model::resolve
