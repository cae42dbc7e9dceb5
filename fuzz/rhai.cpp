// The script interpreter under the limits the program's script engine sets:
// call depth 32, expression depth 64 (32 in functions), 200,000 operations,
// strings of 1 MiB, arrays and maps of 10,000 items, no `eval`.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rhai/rhai.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  rhai::Engine engine;
  engine.set_max_call_levels(32);
  engine.set_max_expr_depths(64, 32);
  engine.set_max_operations(200'000);
  engine.set_max_string_size(1 << 20);
  engine.set_max_array_size(10'000);
  engine.set_max_map_size(10'000);
  engine.disable_symbol("eval");
  (void)engine.eval(script);
  return 0;
}
