// The GPU effect runner: effects as WGSL compute kernels over work textures
// borrowed from a texture pool. The compositor owns one renderer, calls
// `begin_frame`, then `apply_inputs` for every effect that does not take the
// read-back path, then `finish_frame` before it submits the frame. A
// kernel's pipeline is made the first time it runs: a deck uses a handful of
// the catalogue's kernels, and making them all held up the program's first
// frame. Families dispatch their kernels through `Run`. Used only on the thread
// that composites.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "deck_effects/catalogue.hpp"
#include "deck_effects/context.hpp"
#include "deck_effects/gpu/texture_pool.hpp"
#include "deck_effects/params.hpp"
#include "gpu/gpu.hpp"

namespace deck_effects::gpu {

// The 256-byte parameter block of one dispatch, laid out as the WGSL
// structure `package_common_Params`: 16 integer slots, then 48 float slots.
struct GpuParams {
  std::array<std::uint32_t, 16> u{};
  std::array<float, 48> f{};

  static GpuParams zero() { return {}; }
  // Float slots 0..n-1 = the resolved values. More than 40 values is a fault
  // of the program: "{id}: too many parameters", and it stops.
  static GpuParams from_params(const Params& params);
  void set(std::size_t i, float v) { f.at(i) = v; }
  GpuParams with(std::size_t i, float v) const;
  GpuParams with_u(std::size_t i, std::uint32_t v) const;
};
static_assert(sizeof(GpuParams) == 256);

// The built-in kernels, by index.
enum class Builtin : std::uint8_t { BoxH, BoxV, GlowBright, GlowCombine, HueSaturation, ShadowMask, ShadowSpread, ShadowCombine };
// A built-in, or a family kernel named by its WGSL entry point.
using Kernel = std::variant<Builtin, std::string_view>;

// Where a dispatch's block went: which uniform buffer, at which offset.
struct BlockSlot {
  std::size_t buffer = 0;
  std::uint32_t offset = 0;
};

// Rows and row pitch of a data texture of `width` texels per row.
struct DataLayout {
  std::uint32_t rows = 0;
  std::uint32_t pitch = 0;  // bytes, a multiple of 256
};
DataLayout data_layout(std::uint32_t width, std::size_t texels);

// The (module, entry point) pairs of the families' WGSL modules in family
// order. An entry point named twice is a fault of the program: "duplicate
// effect kernel {name}", and it stops.
std::vector<std::pair<const ShaderModuleSpec*, std::string_view>> kernel_entries(
    std::span<const Family* const> families);

class EffectRenderer;

// The context of one effect application on the GPU, handed to a family's
// GPU operation. Results are textures from the pool; a failed step (no work
// texture, a failed dispatch) is an error value.
struct Run {
  EffectRenderer& renderer;
  const ::gpu::Device& device;
  ::gpu::CommandEncoder& encoder;
  TexturePool& pool;
  std::span<const std::optional<::gpu::TextureView>> images;
  EffectCtx ctx;

  ::gpu::Result<PoolTex> kernel(std::string_view entry, GpuParams block, const PoolTex& src, const PoolTex& aux);
  ::gpu::Result<PoolTex> kernel_view(std::string_view entry, GpuParams block, const PoolTex& src,
                                     const ::gpu::TextureView& aux);
  ::gpu::Result<PoolTex> sized_kernel(std::string_view entry, GpuParams block, const PoolTex& src,
                                      std::array<std::uint32_t, 2> size);
  // Releases input.
  ::gpu::Result<PoolTex> simple(std::string_view entry, const Params& params, PoolTex input);
  ::gpu::Result<PoolTex> copy(const PoolTex& src);
  ::gpu::Result<::gpu::TextureView> data_texture(std::uint32_t width, std::span<const std::array<float, 4>> texels);
  PoolTex boxes(PoolTex tex, std::span<const std::uint32_t> horizontal, std::span<const std::uint32_t> vertical);
  PoolTex gaussian(PoolTex tex, double sigma);
  std::optional<PoolTex> spread(const PoolTex& src, float length);
  std::optional<::gpu::TextureView> input(std::size_t i) const;
  void release(PoolTex tex) { pool.release(std::move(tex)); }
};

// A family's GPU operation: returns its input or releases it.
using GpuOp = PoolTex (*)(Run& run, const Params& params, PoolTex input);
GpuOp family_gpu(const Family& family);

class EffectRenderer {
 public:
  static ::gpu::Result<EffectRenderer> create(const ::gpu::Device& device);

  void begin_frame();
  // Queues the block and records one compute pass.
  ::gpu::Result<BlockSlot> dispatch_view(const ::gpu::Device& device, ::gpu::CommandEncoder& encoder, Kernel kernel,
                                         const GpuParams& block, const PoolTex& src, const ::gpu::TextureView& aux,
                                         const PoolTex& out, std::array<std::uint32_t, 3> workgroups);
  // Writes the frame's blocks into the uniform buffers; call before
  // submitting the frame's commands and before any read-back.
  ::gpu::Result<void> finish_frame(const ::gpu::Queue& queue);

  // Runs one effect; returns its input unchanged when a work texture or a
  // dispatch fails. An id that is neither a family's nor a built-in is a
  // fault of the program: "unknown effect {id}", and it stops.
  PoolTex apply_inputs(const ::gpu::Device& device, ::gpu::CommandEncoder& encoder, TexturePool& pool,
                       const Params& params, const EffectCtx& ctx, PoolTex input,
                       std::span<const std::optional<::gpu::TextureView>> images);

  PoolTex boxes(const ::gpu::Device& device, ::gpu::CommandEncoder& encoder, TexturePool& pool, PoolTex tex,
                std::span<const std::uint32_t> horizontal, std::span<const std::uint32_t> vertical);
  // sigma <= 0.05 returns tex itself.
  PoolTex gaussian(const ::gpu::Device& device, ::gpu::CommandEncoder& encoder, TexturePool& pool, PoolTex tex,
                   double sigma);
  // src's alpha grown (length > 0) or shrunk by |length| texels; none when
  // there is nothing to do or it failed. src stays with the caller.
  std::optional<PoolTex> spread_shadow(const ::gpu::Device& device, ::gpu::CommandEncoder& encoder,
                                       TexturePool& pool, const PoolTex& src, float length);

  std::uint32_t dispatches() const { return dispatches_; }
  std::uint32_t effects() const { return effects_; }
  std::size_t uniform_buffers() const { return uniforms_.size(); }
  // The blocks queued this frame, in dispatch order.
  std::span<const GpuParams> queued() const { return queued_; }

 private:
  EffectRenderer() = default;

  // A family kernel: its module, and its pipeline once it has run.
  struct Lazy {
    std::string module;
    std::optional<::gpu::ComputePipeline> pipeline;
  };
  ::gpu::Result<const ::gpu::ComputePipeline*> pipeline_for(const ::gpu::Device& device, Kernel kernel);

  std::vector<::gpu::Buffer> uniforms_;
  std::vector<GpuParams> queued_;
  ::gpu::BindGroupLayout layout_;
  ::gpu::PipelineLayout pipeline_layout_;
  std::array<std::optional<::gpu::ComputePipeline>, 8> builtins_{};
  std::map<std::string, Lazy, std::less<>> kernels_;
  std::uint32_t dispatches_ = 0;
  std::uint32_t effects_ = 0;
};

}  // namespace deck_effects::gpu
