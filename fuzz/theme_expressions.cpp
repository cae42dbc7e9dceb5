// Theme expressions. The first line is the value; every further line
// "name=value" defines a token, so inputs can build chains and cycles of
// references. The value is resolved, evaluated as a calc and expanded as
// markup.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tsr_model/themes/expressions.hpp"

namespace expressions = tsr_model::themes::expressions;
using tsr_model::props::PropValue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first_end = text.find('\n');
  const std::string_view value = text.substr(0, first_end);
  std::map<std::string, PropValue, std::less<>> tokens;
  std::string_view rest = first_end == std::string_view::npos ? std::string_view() : text.substr(first_end + 1);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    tokens.insert_or_assign(std::string(line.substr(0, equals)), PropValue::text(std::string(line.substr(equals + 1))));
  }
  const expressions::Lookup lookup = [&](std::string_view name) -> std::optional<PropValue> {
    const auto found = tokens.find(name);
    if (found == tokens.end()) return std::nullopt;
    return found->second;
  };
  (void)expressions::resolve(PropValue::text(std::string(value)), lookup);
  (void)expressions::evaluate(value);
  (void)expressions::expand_source(value, lookup);
  return 0;
}
