// Shared set-up for the GPU tests: lavapipe with the Khronos validation
// layer, GLSL compiled to SPIR-V with shaderc, and a check that no
// validation message was raised.
#pragma once

#include <gtest/gtest.h>
#include <shaderc/shaderc.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/gpu.hpp"
#include "gpu/readback.hpp"
#include "test_support/gpu.hpp"
#include "test_support/xvfb.hpp"

namespace gpu_test {

inline std::vector<std::uint32_t> glsl(const std::string& source, shaderc_shader_kind kind) {
  shaderc::Compiler compiler;
  shaderc::CompileOptions options;
  options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
  auto result = compiler.CompileGlslToSpv(source, kind, "test.glsl", options);
  EXPECT_EQ(result.GetCompilationStatus(), shaderc_compilation_status_success) << result.GetErrorMessage();
  return {result.cbegin(), result.cend()};
}

inline float half_to_float(std::uint16_t h) {
  const std::uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
  float value = 0;
  if (exponent == 0) {
    value = std::ldexp(static_cast<float>(mantissa), -24);
  } else if (exponent == 31) {
    value = mantissa ? NAN : INFINITY;
  } else {
    value = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
  }
  return sign ? -value : value;
}

// The shared validated device, with helpers for the GPU interface's own tests.
class GpuTest : public test_support::GpuTest {
 protected:
  GpuTest() : test_support::GpuTest("deck-comp offscreen") {}

  gpu::ShaderModule module(const std::string& label, const std::string& source, shaderc_shader_kind kind) {
    const auto words = glsl(source, kind);
    auto made = device().create_shader_module({label, words});
    EXPECT_TRUE(made) << made.error().message;
    return made ? *made : gpu::ShaderModule{};
  }

  gpu::Texture texture(const std::string& label, std::uint32_t w, std::uint32_t h, gpu::TextureFormat format,
                       std::uint32_t usage, std::uint32_t samples = 1, std::uint32_t mips = 1) {
    gpu::TextureDescriptor d;
    d.label = label;
    d.size = {w, h, 1};
    d.format = format;
    d.usage = usage;
    d.sample_count = samples;
    d.mip_level_count = mips;
    auto made = device().create_texture(d);
    EXPECT_TRUE(made) << made.error().message;
    return made ? *made : gpu::Texture{};
  }

  gpu::TextureView view(const gpu::Texture& t, const gpu::TextureViewDescriptor& d = {}) {
    auto made = t.create_view(d);
    EXPECT_TRUE(made) << made.error().message;
    return made ? *made : gpu::TextureView{};
  }

  void submit(gpu::CommandEncoder& encoder) {
    auto commands = encoder.finish();
    ASSERT_TRUE(commands) << commands.error().message;
    queue().submit({*commands});
  }
};

// A strip of four vertices covering the clip-space rectangle (x0, y0)-(x1, y1)
// at depth z, from gl_VertexIndex alone.
inline std::string quad_vertex_shader(float x0, float y0, float x1, float y1, float z) {
  auto f = [](float v) { return std::to_string(v); };
  return "#version 450\nvoid main() {\n  vec2 c = vec2(gl_VertexIndex & 1, (gl_VertexIndex >> 1) & 1);\n"
         "  gl_Position = vec4(mix(" + f(x0) + ", " + f(x1) + ", c.x), mix(" + f(y0) + ", " + f(y1) +
         ", c.y), " + f(z) + ", 1.0);\n}\n";
}

inline std::string solid_fragment_shader(float r, float g, float b, float a) {
  return "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(" + std::to_string(r) +
         ", " + std::to_string(g) + ", " + std::to_string(b) + ", " + std::to_string(a) + "); }\n";
}

}  // namespace gpu_test
