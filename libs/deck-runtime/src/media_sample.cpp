/*
 * Finds the colour of one media pixel by reading it back from the GPU. request() queues a point
 * together with the sending end of a channel and returns the receiving end. process() later takes
 * the whole queue, locates the slide, asks the compositor which texel lies at the point, and has a
 * small compute pass write that texel into a buffer that can be mapped. The answer is sent from
 * the map callback, after the submit, so it arrives later than process() returns. The queue is
 * shared under a mutex; the pipeline and its layout are built at first need and kept.
 */
#include "deck_runtime/media_sample.hpp"

#include <bit>
#include <cmath>
#include <cstring>

#include "deck_model/color.hpp"
#include "ecs/log.hpp"

namespace deck_runtime::media_sample::detail {
std::span<const std::uint32_t> media_sample_main_spirv();
}

namespace deck_runtime::media_sample {

ecs::Receiver<Answer> MediaSamples::request(deck_model::SlideId slide, deck_model::LayerId layer, float x,
                                            float y) const {
  // One slot is enough, because a request gets a single answer; the sender therefore never has to
  // wait for room.
  auto [tx, rx] = ecs::channel<Answer>(1);
  std::lock_guard lock(shared->mutex);
  shared->requests.push_back(Request{std::move(tx), slide, layer, x, y});
  return std::move(rx);
}

// Clamping comes after the curve, so overbright media saturates at 255 instead of wrapping in the
// cast. An encoded value of 0.5 gives 127.5 and becomes 128.
std::uint8_t encode_channel(float linear) {
  const float c = std::clamp(deck_model::Color::linear_to_srgb(linear), 0.0F, 1.0F);
  return static_cast<std::uint8_t>(std::min(std::round(c * 255.0F), 255.0F));  // halves away from zero
}

Answer answer_of(const std::array<float, 4>& t, bool premultiplied) {
  for (const float v : t)
    if (!std::isfinite(v)) return std::nullopt;
  // A nearly transparent texel has no usable colour, and this bound also keeps the scale below
  // 1000.
  if (t[3] <= 0.001F) return std::nullopt;
  const float scale = premultiplied ? 1.0F / t[3] : 1.0F;
  return std::array{encode_channel(t[0] * scale), encode_channel(t[1] * scale), encode_channel(t[2] * scale)};
}

namespace {

// Writes both outputs only after every step has succeeded, so a set pipeline implies a set layout.
// After an error both are left as they were and a later request can try again.
gpu::Result<void> build(const gpu::Device& device, std::optional<gpu::ComputePipeline>& pipeline,
                        std::optional<gpu::BindGroupLayout>& layout) {
  gpu::BindGroupLayoutDescriptor bl;
  bl.label = "media texel bindings";
  gpu::BindGroupLayoutEntry source;
  source.binding = 0;
  source.visibility = gpu::ShaderStage::Compute;
  source.texture = gpu::TextureBindingLayout{gpu::TextureSampleType::Float, gpu::TextureViewDimension::D2, false};
  gpu::BindGroupLayoutEntry coords;
  coords.binding = 1;
  coords.visibility = gpu::ShaderStage::Compute;
  // 16 bytes is the size of the four 32-bit integers that process() uploads; the binding numbers
  // here must match its bind group entries.
  coords.buffer = gpu::BufferBindingLayout{gpu::BufferBindingType::Uniform, false, 16};
  gpu::BindGroupLayoutEntry pixel;
  pixel.binding = 2;
  pixel.visibility = gpu::ShaderStage::Compute;
  pixel.buffer = gpu::BufferBindingLayout{gpu::BufferBindingType::Storage, false, 16};
  bl.entries = {source, coords, pixel};
  auto made_layout = device.create_bind_group_layout(bl);
  if (!made_layout) return std::unexpected(made_layout.error());
  auto pl = device.create_pipeline_layout({"read media texel", {*made_layout}});
  if (!pl) return std::unexpected(pl.error());
  auto module = device.create_shader_module({"media_sample.wgsl", detail::media_sample_main_spirv()});
  if (!module) return std::unexpected(module.error());
  gpu::ComputePipelineDescriptor d;
  d.label = "read media texel";
  d.layout = *pl;
  d.module = *module;
  d.entry_point = "main";
  auto made = device.create_compute_pipeline(d);
  if (!made) return std::unexpected(made.error());
  pipeline = std::move(*made);
  layout = std::move(*made_layout);
  return {};
}

void reply(ecs::Sender<Answer>& sender, Answer answer) { (void)sender.try_send(answer); }

}  // namespace

void Sampler::process(const MediaSamples& samples, const deck_comp::compositor::Compositor& compositor,
                      const slides::SlideFrame& frame, const gpu::Device& device, const gpu::Queue& queue) {
  std::vector<Request> requests;
  {
    std::lock_guard lock(samples.shared->mutex);
    // Swapping empties the queue in one short step, so callers of request() are not held up by the
    // GPU work below.
    requests.swap(samples.shared->requests);
  }
  for (Request& request : requests) {
    if (request.reply.closed()) continue;  // nobody waits: no GPU work
    const slides::SharedSlide* slide = nullptr;
    if (frame.slides)
      for (const slides::SharedSlide& s : *frame.slides)
        if (s && s->id == request.slide) {
          slide = &s;
          break;
        }
    if (!slide) {
      reply(request.reply, std::nullopt);
      continue;
    }
    const auto texel = compositor.media_texel(**slide, request.layer, {request.x, request.y});
    if (!texel) {
      reply(request.reply, std::nullopt);
      continue;
    }
    // Testing the pipeline alone is enough, since build() sets the layout with it.
    if (!pipeline_)
      if (auto built = build(device, pipeline_, layout_); !built) {
        ecs::log::error("deck_runtime: media sampler: " + built.error().message);
        reply(request.reply, std::nullopt);
        continue;
      }
    gpu::Result<gpu::TextureView> view = texel->view.impl ? gpu::Result<gpu::TextureView>(texel->view)
                                                           : texel->texture.create_view();
    auto coords = device.create_buffer({"media texel coordinates", 16, gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst});
    auto pixel = device.create_buffer({"media texel", 16, gpu::BufferUsage::Storage | gpu::BufferUsage::CopySrc});
    // A buffer mapped for reading may otherwise only be a copy target, so the shader writes to the
    // storage buffer and the result is copied here.
    auto back = device.create_buffer({"media texel", 16, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst});
    if (!view || !coords || !pixel || !back) {
      reply(request.reply, std::nullopt);
      continue;
    }
    // The two zeros only pad the coordinates to the 16 bytes of the binding.
    const std::array<std::uint32_t, 4> at{texel->x, texel->y, 0, 0};
    (void)queue.write_buffer(*coords, 0, std::span(reinterpret_cast<const std::uint8_t*>(at.data()), 16));
    gpu::BindGroupDescriptor bg;
    bg.label = "media texel bindings";
    bg.layout = *layout_;
    bg.entries = {gpu::BindGroupEntry{0, std::nullopt, std::nullopt, *view},
                  gpu::BindGroupEntry{1, gpu::BufferBinding{*coords, 0, 16}, std::nullopt, std::nullopt},
                  gpu::BindGroupEntry{2, gpu::BufferBinding{*pixel, 0, 16}, std::nullopt, std::nullopt}};
    auto group = device.create_bind_group(bg);
    if (!group) {
      reply(request.reply, std::nullopt);
      continue;
    }
    gpu::CommandEncoder encoder = device.create_command_encoder({"read media texel"});
    {
      gpu::ComputePassEncoder pass = encoder.begin_compute_pass({"read media texel"});
      pass.set_pipeline(*pipeline_);
      pass.set_bind_group(0, *group);
      pass.dispatch_workgroups(1, 1, 1);
      pass.end();
    }
    // Recorded after the pass has ended, so the copy sees what the shader wrote.
    encoder.copy_buffer_to_buffer(*pixel, 0, *back, 0, 16);
    const bool premultiplied = texel->premultiplied;
    // The sender moves into the callback, so nothing later in this iteration may reply. The
    // callback also takes its own buffer handle and flag, because the loop's locals are gone when
    // it runs.
    encoder.map_buffer_on_submit(
        *back, gpu::MapMode::Read,
        [buffer = *back, sender = std::move(request.reply), premultiplied](gpu::Result<void> mapped) mutable {
          Answer answer;
          if (mapped)
            if (auto bytes = buffer.get_mapped_range(0, 16); bytes && bytes->size() >= 16) {
              std::array<float, 4> values{};
              // The floats must be copied out before unmap() ends access to the range.
              std::memcpy(values.data(), bytes->data(), 16);
              answer = answer_of(values, premultiplied);
            }
          if (mapped) buffer.unmap();
          (void)sender.try_send(answer);
        });
    auto finished = encoder.finish();
    if (!finished) continue;  // the callback answers with the failed mapping
    queue.submit({*finished});
  }
}

}  // namespace deck_runtime::media_sample
