/*
 * Declares the parser's entry point, which takes source text and an options struct of limits,
 * language settings and host names, and returns a shared Program or an error.
 */
#pragma once
#include <memory>
#include <string_view>

#include "ast.hpp"

namespace rhai {

struct ParseOptions {
  std::size_t max_expr_depth = 0;
  std::size_t max_function_expr_depth = 0;
  std::size_t max_string_size = 0;
  std::size_t max_array_size = 0;
  std::size_t max_map_size = 0;
  std::size_t max_functions = 0;
  const Engine* engine = nullptr;  // for disabled symbols
  LanguageOptions lang;
  std::vector<std::string> scope_names;  // variables the host declares
};

Result<std::shared_ptr<Program>> parse_program(std::string_view src, const ParseOptions& opts);

}  // namespace rhai
