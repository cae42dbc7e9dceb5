// What the compositor benchmarks share: lavapipe opened without a window, a
// compositor drawing into sRGB and a 1920 x 1080 target it draws into.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "deck_comp/compositor.hpp"
#include "gpu/gpu.hpp"

namespace bench {

struct CompositorTarget {
  static constexpr std::uint32_t kWidth = 1920, kHeight = 1080;
  gpu::Headless gpu;
  std::optional<deck_comp::compositor::Compositor> comp;
  gpu::Texture target;
  gpu::TextureView target_view;
};

// Fills `out`; false (with the reason on stderr when there is one) when the
// device or the compositor cannot be made. The target is a render
// attachment and copy destination, plus `extra_usage`.
inline bool open_compositor_target(CompositorTarget& out, const char* label, std::uint32_t extra_usage = 0) {
  const char* icd = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
  if (std::filesystem::exists(icd)) setenv("VK_DRIVER_FILES", icd, 0);
  auto opened = gpu::open_headless({}, label);
  if (!opened) return false;
  out.gpu = *opened;
  auto comp =
      deck_comp::compositor::Compositor::create(out.gpu.device, out.gpu.queue, gpu::TextureFormat::Rgba8UnormSrgb);
  if (!comp) {
    std::fprintf(stderr, "%s\n", comp.error().message.c_str());
    return false;
  }
  out.comp.emplace(std::move(*comp));
  gpu::TextureDescriptor d;
  d.label = "bench target";
  d.size = {CompositorTarget::kWidth, CompositorTarget::kHeight, 1};
  d.format = gpu::TextureFormat::Rgba8UnormSrgb;
  d.usage = gpu::TextureUsage::RenderAttachment | gpu::TextureUsage::CopyDst | extra_usage;
  out.target = *out.gpu.device.create_texture(d);
  out.target_view = *out.target.create_view();
  return true;
}

}  // namespace bench
