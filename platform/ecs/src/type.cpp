#include "ecs/type.hpp"

#include <deque>
#include <mutex>
#include <string>

namespace ecs {
namespace {

struct Registry {
  std::mutex mutex;
  std::deque<std::string> names;  // a deque keeps handed-out views valid
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

TypeId detail::register_type(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.names.emplace_back(name);
  return static_cast<TypeId>(r.names.size() - 1);
}

std::string_view name_of(TypeId id) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (id >= r.names.size()) return {};
  return r.names[id];
}

}  // namespace ecs
