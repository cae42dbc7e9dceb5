#include "written_key.hpp"

#include <algorithm>

namespace tsr_model::export_ {

std::string written_key(const props::Target&, std::optional<deck::ElementKind>, std::string_view key) {
  std::string out(key);
  std::replace(out.begin(), out.end(), '.', '-');
  return out;
}

}  // namespace tsr_model::export_
