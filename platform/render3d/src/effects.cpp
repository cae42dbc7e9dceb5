// Camera effects on a view's HDR picture, before tone mapping: depth of
// field, then bloom. Each pass's parameters go into a slot of the frame's
// view buffer, after the views' own slots.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "render_internal.hpp"

namespace render3d::detail {

std::array<std::uint32_t, 2> bloom_size(const Bloom& bloom, std::uint32_t width,
                                        std::uint32_t height) {
  // The largest mip is `max_mip_dimension` high, the picture's aspect wide.
  const float ratio = static_cast<float>(std::max<std::uint32_t>(bloom.max_mip_dimension, 4)) /
                      static_cast<float>(std::max<std::uint32_t>(height, 1));
  return {std::max<std::uint32_t>(
              static_cast<std::uint32_t>(std::lround(static_cast<float>(width) * ratio)), 1),
          std::max<std::uint32_t>(
              static_cast<std::uint32_t>(std::lround(static_cast<float>(height) * ratio)), 1)};
}

std::uint32_t bloom_mips(const Bloom& bloom, std::uint32_t width, std::uint32_t height) {
  const auto size = bloom_size(bloom, width, height);
  const std::uint32_t by_dimension =
      std::max<std::uint32_t>(
          std::bit_width(std::max<std::uint32_t>(bloom.max_mip_dimension, 4)) - 1, 2) -
      1;
  // No mip smaller than 2 px.
  const std::uint32_t by_size =
      std::max<std::uint32_t>(std::bit_width(std::min(size[0], size[1])) - 1, 1);
  return std::clamp<std::uint32_t>(std::min(by_dimension, by_size), 1, kMaxBloomMips);
}

float bloom_weight(const Bloom& bloom, float mip, float max_mip) {
  const float x = max_mip > 0 ? mip / max_mip : 0.0f;
  const float curvature = std::min(bloom.low_frequency_boost_curvature, 0.999f);
  float boost = (1 - std::pow(1 - x, 1 / (1 - curvature))) * bloom.low_frequency_boost;
  const float high_pass =
      1 - std::clamp((x - bloom.high_pass_frequency) / std::max(bloom.high_pass_frequency, 1e-6f),
                     0.0f, 1.0f);
  if (bloom.composite_mode == BloomCompositeMode::EnergyConserving) boost *= 1 - bloom.intensity;
  return (bloom.intensity + boost) * high_pass;
}

std::size_t effect_slots(const ExtractedView& v) {
  return (v.bloom ? 2 * kMaxBloomMips + 1 : 0) + (v.dof ? 2 : 0);
}

namespace {

std::uint32_t put_effect(std::vector<std::uint8_t>& bytes, std::uint64_t stride, std::size_t& next,
                         const GpuEffect& e) {
  std::memcpy(bytes.data() + next * stride, &e, sizeof e);
  return static_cast<std::uint32_t>(next++ * stride);
}

gpu::Result<gpu::TextureView> mip_view(const gpu::Texture& t, std::uint32_t level) {
  gpu::TextureViewDescriptor d;
  d.base_mip_level = level;
  d.mip_level_count = 1;
  return t.create_view(d);
}

}  // namespace

gpu::Result<void> depth_of_field(gpu::CommandEncoder& encoder, Pipelines& p,
                                 const gpu::Device& device, const ExtractedView& v,
                                 gpu::Texture& picture, gpu::Texture& spare,
                                 const gpu::Texture& depth, const gpu::BindGroup& views,
                                 std::vector<std::uint8_t>& view_bytes, std::uint64_t view_stride,
                                 std::size_t& next_slot) {
  const DepthOfField& dof = *v.dof;
  // A thin lens: the focal length that gives the camera's field of view on
  // the sensor, and the circle of confusion in pixels of the picture.
  const float focal_length = 0.5f * dof.sensor_height / std::tan(v.fov / 2);
  const float aperture = std::max(dof.aperture_f_stops, 1e-4f);
  const float scale = focal_length * focal_length / (dof.sensor_height * aperture) /
                      std::max(dof.focal_distance - focal_length, 1e-4f) *
                      static_cast<float>(picture.height());
  GpuEffect e{};
  const float a[4] = {
      dof.focal_distance, scale, dof.max_circle_of_confusion_diameter,
      std::isfinite(dof.max_depth) ? dof.max_depth : std::numeric_limits<float>::max()};
  const float b[4] = {v.near, v.far, v.perspective ? 1.0f : 0.0f, 0};
  std::memcpy(e.a, a, sizeof a);
  std::memcpy(e.b, b, sizeof b);
  gpu::TextureViewDescriptor dd;
  dd.aspect = gpu::TextureAspect::DepthOnly;
  auto depth_view = depth.create_view(dd);
  if (!depth_view) return std::unexpected(depth_view.error());
  auto depth_group = device.create_bind_group(
      {"render3d effect depth", p.depth_layout, {{0, {}, {}, *depth_view}}});
  if (!depth_group) return std::unexpected(depth_group.error());
  auto pass = [&](const gpu::Texture& from, const gpu::Texture& to, const gpu::ShaderModule& fs,
                  float dx, float dy) -> gpu::Result<void> {
    GpuEffect step = e;
    step.c[0] = dx;
    step.c[1] = dy;
    const std::uint32_t offset = put_effect(view_bytes, view_stride, next_slot, step);
    auto source = from.create_view();
    if (!source) return std::unexpected(source.error());
    auto dest = to.create_view();
    if (!dest) return std::unexpected(dest.error());
    return full_frame(encoder, p, device, *source, *dest, to.format(), views, offset, &fs,
                      Blend::None, &*depth_group, &p.linear_sampler);
  };
  if (dof.mode == DepthOfFieldMode::Gaussian) {
    if (auto ok = pass(picture, spare, p.dof_gaussian, 1, 0); !ok) return ok;
    return pass(spare, picture, p.dof_gaussian, 0, 1);
  }
  if (auto ok = pass(picture, spare, p.dof_bokeh, 0, 0); !ok) return ok;
  std::swap(picture, spare);
  return {};
}

gpu::Result<void> bloom(gpu::CommandEncoder& encoder, Pipelines& p, const gpu::Device& device,
                        const ExtractedView& v, const gpu::Texture& picture,
                        const gpu::Texture& chain, const gpu::BindGroup& views,
                        std::vector<std::uint8_t>& view_bytes, std::uint64_t view_stride,
                        std::size_t& next_slot) {
  const Bloom& b = *v.bloom;
  const std::uint32_t mips = chain.mip_level_count();
  const float max_mip = static_cast<float>(mips - 1);
  const float threshold = std::max(b.threshold, 0.0f);
  const float knee = threshold * std::clamp(b.threshold_softness, 0.0f, 1.0f);
  auto texel = [&](std::uint32_t w, std::uint32_t h) {
    return std::array<float, 2>{1.0f / static_cast<float>(std::max<std::uint32_t>(w, 1)),
                                1.0f / static_cast<float>(std::max<std::uint32_t>(h, 1))};
  };
  auto level_size = [&](std::uint32_t level) {
    return std::array<std::uint32_t, 2>{std::max<std::uint32_t>(chain.width() >> level, 1),
                                        std::max<std::uint32_t>(chain.height() >> level, 1)};
  };
  auto picture_view = picture.create_view();
  if (!picture_view) return std::unexpected(picture_view.error());
  // Down: the picture into mip 0 (thresholded), each mip into the next.
  for (std::uint32_t level = 0; level < mips; ++level) {
    GpuEffect e{};
    const float a[4] = {threshold, threshold - knee, 2 * knee, 0.25f / (knee + 0.00001f)};
    std::memcpy(e.a, a, sizeof a);
    const auto from = level == 0 ? std::array<std::uint32_t, 2>{picture.width(), picture.height()}
                                 : level_size(level - 1);
    const auto t = texel(from[0], from[1]);
    e.b[0] = t[0];
    e.b[1] = t[1];
    e.b[2] = level == 0 ? 1.0f : 0.0f;
    const std::uint32_t offset = put_effect(view_bytes, view_stride, next_slot, e);
    auto source =
        level == 0 ? gpu::Result<gpu::TextureView>(*picture_view) : mip_view(chain, level - 1);
    if (!source) return std::unexpected(source.error());
    auto dest = mip_view(chain, level);
    if (!dest) return std::unexpected(dest.error());
    if (auto ok = full_frame(encoder, p, device, *source, *dest, chain.format(), views, offset,
                             &p.bloom_down, Blend::None, nullptr, &p.linear_sampler);
        !ok)
      return ok;
  }
  // Up: each mip blended into the larger one by its weight, mip 0 into the picture.
  const Blend blend = b.composite_mode == BloomCompositeMode::Additive ? Blend::Add : Blend::Mix;
  for (std::uint32_t level = mips; level-- > 0;) {
    GpuEffect e{};
    const auto size = level_size(level);
    const auto t = texel(size[0], size[1]);
    e.b[0] = t[0] * b.scale[0];
    e.b[1] = t[1] * b.scale[1];
    e.b[3] = bloom_weight(b, static_cast<float>(level), max_mip);
    const std::uint32_t offset = put_effect(view_bytes, view_stride, next_slot, e);
    auto source = mip_view(chain, level);
    if (!source) return std::unexpected(source.error());
    auto dest =
        level == 0 ? gpu::Result<gpu::TextureView>(*picture_view) : mip_view(chain, level - 1);
    if (!dest) return std::unexpected(dest.error());
    if (auto ok = full_frame(encoder, p, device, *source, *dest,
                             level == 0 ? picture.format() : chain.format(), views, offset,
                             &p.bloom_up, blend, nullptr, &p.linear_sampler);
        !ok)
      return ok;
  }
  return {};
}

}  // namespace render3d::detail
