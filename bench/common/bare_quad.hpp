// The bare single-purpose textured quad the GPU benchmarks measure against:
// a full-screen quad sampling one texture at half opacity, compiled from GLSL
// with shaderc so it owes nothing to our own shader front end.
#pragma once

#include <shaderc/shaderc.hpp>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench {

// SPIR-V for Vulkan 1.3, or empty (with the compiler's message on stderr).
inline std::vector<std::uint32_t> compile_glsl(const char* source, shaderc_shader_kind kind) {
  shaderc::Compiler compiler;
  shaderc::CompileOptions options;
  options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
  options.SetOptimizationLevel(shaderc_optimization_level_performance);
  auto result = compiler.CompileGlslToSpv(source, kind, "bench.glsl", options);
  if (result.GetCompilationStatus() != shaderc_compilation_status_success) {
    std::fprintf(stderr, "%s\n", result.GetErrorMessage().c_str());
    return {};
  }
  return {result.cbegin(), result.cend()};
}

inline constexpr const char* kBareQuadVertex = R"(#version 450
layout(location = 0) out vec2 uv;
void main() {
  vec2 c = vec2(gl_VertexIndex & 1, (gl_VertexIndex >> 1) & 1);
  uv = vec2(c.x, 1.0 - c.y);
  gl_Position = vec4(c * 2.0 - 1.0, 0.0, 1.0);
})";

inline constexpr const char* kBareQuadFragment = R"(#version 450
layout(set = 0, binding = 0) uniform texture2D tex;
layout(set = 0, binding = 1) uniform sampler samp;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void main() { color = texture(sampler2D(tex, samp), uv) * 0.5; })";

}  // namespace bench
