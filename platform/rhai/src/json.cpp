// JSON object text to a map, through nlohmann-json (kept out of the headers).
#include <nlohmann/json.hpp>

#include "stdlib.hpp"

namespace rhai {

namespace {
// A JSON value that holds no others.
Dynamic from_json_leaf(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::boolean: return Dynamic(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: {
      if (j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<INT>::max()))
        return Dynamic(static_cast<FLOAT>(j.get<double>()));
      return Dynamic(j.get<INT>());
    }
    case nlohmann::json::value_t::number_float: return Dynamic(static_cast<FLOAT>(j.get<double>()));
    case nlohmann::json::value_t::string: return Dynamic(j.get<std::string>());
    default: return Dynamic();
  }
}

// Built with a stack of our own: JSON nested however deep converts without
// recursion. Each container is filled in place once it sits in its parent.
Dynamic from_json(const nlohmann::json& root) {
  Dynamic out;
  std::vector<std::pair<const nlohmann::json*, Dynamic*>> pending{{&root, &out}};
  while (!pending.empty()) {
    auto [j, to] = pending.back();
    pending.pop_back();
    if (j->is_array()) {
      *to = Dynamic(Array(j->size()));
      Array& a = to->array();
      for (std::size_t i = 0; i < j->size(); ++i) pending.emplace_back(&(*j)[i], &a[i]);
    } else if (j->is_object()) {
      *to = Dynamic(Map{});
      Map& m = to->map();
      for (auto it = j->begin(); it != j->end(); ++it) pending.emplace_back(&it.value(), &m[it.key()]);
    } else {
      *to = from_json_leaf(*j);
    }
  }
  return out;
}
}  // namespace

std::expected<Map, std::string> Engine::parse_json(std::string_view json) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(json.begin(), json.end());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string("invalid JSON: ") + e.what());
  }
  if (!j.is_object()) return std::unexpected(std::string("JSON is not an object: it is ") + j.type_name());
  Dynamic d = from_json(j);
  return std::move(d.map());
}

void register_json_lib(Engine& e) {
  e.register_fn("parse_json", [](const std::string& text) -> Result<Dynamic> {
    try {
      return from_json(nlohmann::json::parse(text));
    } catch (const nlohmann::json::exception& ex) {
      return std::unexpected(runtime_error(std::string("invalid JSON: ") + ex.what()));
    }
  });
}

}  // namespace rhai
