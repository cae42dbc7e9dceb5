#include "json_text/parse.hpp"

#include "parser.hpp"

namespace json_text {

Result<Value> parse(std::string_view text, ParseOptions options) {
  return detail::Parser(text, options).run();
}

}  // namespace json_text
