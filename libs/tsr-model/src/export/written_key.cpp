#include "written_key.hpp"

#include <algorithm>

#include "tsr_model/import/options.hpp"

namespace tsr_model::export_ {

std::string written_key(const props::Target& target, std::optional<deck::ElementKind> kind, std::string_view key) {
  std::string dashed(key);
  std::replace(dashed.begin(), dashed.end(), '.', '-');
  if (dashed == key) return dashed;
  const auto kind_of_target = target.is_item() ? props::Target::Element : target.kind;
  if (import::options::property(kind_of_target, kind, dashed).key == key) return dashed;
  // The reader keeps a key it does not know as written, dots included.
  if (import::options::property(kind_of_target, kind, key).key == key) return std::string(key);
  return dashed;
}

}  // namespace tsr_model::export_
