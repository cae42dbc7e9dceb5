#pragma once

#include <string>
#include <string_view>

#include "tsr_model/props/value.hpp"

// Short makers of stored values for the tests' property tables.
namespace tsr_deck::test_props {

inline tsr_model::props::PropValue t(std::string_view s) {
  return tsr_model::props::PropValue::text(std::string(s));
}
inline tsr_model::props::PropValue n(double v) { return tsr_model::props::PropValue::number(v); }

}  // namespace tsr_deck::test_props
