// JSON object text to a map, through nlohmann-json (kept out of the headers).
#include <nlohmann/json.hpp>

#include "stdlib.hpp"

namespace rhai {

namespace {
Dynamic from_json(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return Dynamic();
    case nlohmann::json::value_t::boolean: return Dynamic(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: {
      if (j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<INT>::max()))
        return Dynamic(static_cast<FLOAT>(j.get<double>()));
      return Dynamic(j.get<INT>());
    }
    case nlohmann::json::value_t::number_float: return Dynamic(static_cast<FLOAT>(j.get<double>()));
    case nlohmann::json::value_t::string: return Dynamic(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      Array a;
      for (auto& x : j) a.push_back(from_json(x));
      return Dynamic(std::move(a));
    }
    case nlohmann::json::value_t::object: {
      Map m;
      for (auto it = j.begin(); it != j.end(); ++it) m[it.key()] = from_json(it.value());
      return Dynamic(std::move(m));
    }
    default: return Dynamic();
  }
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
