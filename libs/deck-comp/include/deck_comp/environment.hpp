// Environment probes: what the lit meshes of a studio reflect. A probe is a
// small lat-long HDR image baked on the GPU from a sky-ground gradient, an
// optional panorama picture and up to six rectangular light panels,
// prefiltered into seven roughness levels (level i holds roughness i / 6).
// `Environments` bakes them, keeps the most recently used few, and gives
// normal and roughness pictures linear mip chains for the mesh shader. It
// does not light anything itself: the mesh renderer samples what it hands
// out.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_model/scene.hpp"
#include "gpu/gpu.hpp"

namespace deck_comp::environment {

inline constexpr std::uint32_t kProbeWidth = 512;
inline constexpr std::uint32_t kProbeHeight = 256;
inline constexpr std::uint32_t kProbeLevels = 7;
// Panoramas are reduced to at most this many texels a side before they are
// prefiltered.
inline constexpr std::uint32_t kPanoramaSide = 1024;
inline constexpr std::size_t kCapacity = 8;

// One light panel as the probe shader reads it: unit axes of the panel's
// frame (y down), the tangents of its half width and height, and its
// radiance. An absent panel is all zeros.
struct PanelRecord {
  std::array<float, 4> forward{};  // w: 1 for a present panel
  std::array<float, 4> right{};    // w: tan(width / 2), width within 1° to 170°
  std::array<float, 4> down{};     // w: tan(height / 2), likewise
  std::array<float, 4> radiance{};
};
PanelRecord panel_record(const std::optional<deck_model::ReflectionPanel>& panel);

// The probe shader's settings for one level ("reflection probe settings",
// 432 bytes): sky, ground, (roughness, panorama present, 0, 0), then the
// six panels.
using ProbeSettings = std::array<float, 108>;
ProbeSettings probe_settings(const deck_model::ReflectionEnvironment& environment, float roughness,
                             bool panorama);

// A texture with a full mip chain.
struct Chain {
  gpu::Texture texture{};
  gpu::TextureView view{};
};

// Levels of a full mip chain of a width x height texture (sides at least 1).
std::uint32_t chain_levels(std::uint32_t width, std::uint32_t height);

// A compute pipeline with the layout of its one bind group.
struct Kernel {
  gpu::ComputePipeline pipeline{};
  gpu::BindGroupLayout layout{};
};

// One compute pass: a bind group from the kernel's group 0 layout with
// `entries`, over width x height texels in 8 x 8 workgroups.
gpu::Result<void> dispatch(const gpu::Device& device, gpu::CommandEncoder& encoder,
                           const Kernel& kernel, std::vector<gpu::BindGroupEntry> entries,
                           std::uint32_t width, std::uint32_t height);

class Environments {
 public:
  static gpu::Result<Environments> create(const gpu::Device& device);

  // The baked probe of `environment`: its panorama is the uploaded picture
  // it names in `images` (none when it names none or that picture is not
  // uploaded; then `fallback` is bound in its place). A probe is baked once
  // and reused while its settings and panorama stay the same.
  gpu::Result<gpu::TextureView> probe(
      const gpu::Device& device, gpu::CommandEncoder& encoder,
      const deck_model::ReflectionEnvironment& environment,
      std::unordered_map<deck_model::AssetId, compositor::ImageTex>& images,
      const gpu::TextureView& fallback);
  // Gives an uploaded picture its linear mip chain for use as a normal or
  // roughness map, once: the stored values are filtered, never decoded.
  gpu::Result<gpu::TextureView> data_map(const gpu::Device& device, gpu::CommandEncoder& encoder,
                                         compositor::ImageTex& picture);
  // A new mip-chained texture of `format` (rgba8unorm or rgba16float),
  // level 0 filtered from `source` and each further level from the one
  // before.
  gpu::Result<Chain> filtered_chain(const gpu::Device& device, gpu::CommandEncoder& encoder,
                                    const gpu::TextureView& source, std::uint32_t width,
                                    std::uint32_t height, gpu::TextureFormat format) const;

  std::size_t size() const { return entries_.size(); }
  // Probes baked so far (cache misses), for tests and statistics.
  std::uint64_t baked() const { return baked_; }

 private:
  struct Entry {
    deck_model::ReflectionEnvironment environment;
    std::optional<std::uint64_t> panorama;  // the picture's upload generation
    gpu::TextureView view;
  };

  Kernel probe_kernel_;  // "prefilter reflection probe"
  Kernel data_filter_;   // "filter linear surface map"
  Kernel hdr_filter_;    // "filter linear panorama"
  gpu::Sampler panorama_sampler_;
  std::list<Entry> entries_;  // least recently used first
  std::uint64_t baked_ = 0;
};

}  // namespace deck_comp::environment
