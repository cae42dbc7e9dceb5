// The WGSL front end: preprocessing, parsing, validation and reflection, and
// the GLSL translation of every entry point of a valid module.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "wgsl/preprocess.hpp"
#include "wgsl/wgsl.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  (void)wgsl::preprocess(source, {});
  auto program = wgsl::compile(std::string(source));
  if (!program) return 0;
  for (const auto& entry : program->reflection().entry_points) (void)program->glsl(entry.name);
  return 0;
}
