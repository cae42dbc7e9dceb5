/*
 * Builds a script engine with limits on call depth, expression depth, operations, data sizes and
 * time already set, eval disabled, and print and debug output sent to standard error.
 */
#include "tsr_deck/rhai_engine.hpp"

#include <cstdio>
#include <string>

namespace tsr_deck::rhai_engine {

rhai::Engine engine() {
  rhai::Engine e;
  e.set_max_call_levels(kMaxCallLevels);
  e.set_max_expr_depths(kMaxExprDepth, kMaxFunctionExprDepth);
  e.set_max_operations(kMaxOperations);
  e.set_max_string_size(kMaxStringSize);
  e.set_max_array_size(kMaxArraySize);
  e.set_max_map_size(kMaxMapSize);
  e.set_max_time(kMaxCallTime);
  e.disable_symbol("eval");
  e.on_print([](std::string_view text) {
    // The line is assembled first so that prefix, text and newline go out in one write. The copy
    // also supplies the terminating zero that fputs needs and a string_view does not promise.
    const std::string line = "script print: " + std::string(text) + "\n";
    std::fputs(line.c_str(), stderr);
  });
  e.on_debug([](std::string_view text, rhai::Position pos) {
    std::string line = "script debug: " + std::string(text);
    if (!pos.is_none()) line += " (line " + std::to_string(pos.line) + ", position " + std::to_string(pos.column) + ")";
    line += "\n";
    std::fputs(line.c_str(), stderr);
  });
  return e;
}

}  // namespace tsr_deck::rhai_engine
