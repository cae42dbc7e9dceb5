// The canonical text of an order list, shared by the writers of order lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tsr_model::props::detail {

// Decimal ids joined by ",", no spaces.
inline std::string order_text(const std::vector<std::uint64_t>& ids) {
  std::string text;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(ids[i]);
  }
  return text;
}

}  // namespace tsr_model::props::detail
