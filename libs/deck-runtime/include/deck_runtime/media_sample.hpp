// The media texel sampler: the colour under a point of a video or picture
// layer, read from the frame the compositor shows. The main world queues a
// request and polls its receiver in later frames; the render world reads
// one texel per request on the GPU each frame and answers with an 8-bit
// sRGB colour, or nothing (no such slide or frame, a point outside the
// frame, a transparent texel, a failed read-back).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_model/ids.hpp"
#include "deck_runtime/slides.hpp"
#include "ecs/task.hpp"
#include "gpu/gpu.hpp"

namespace deck_runtime::media_sample {

using Answer = std::optional<std::array<std::uint8_t, 3>>;

struct Request {
  ecs::Sender<Answer> reply;
  deck_model::SlideId slide;
  deck_model::LayerId layer;
  float x = 0, y = 0;  // slide coordinates, as the compositor's media_texel takes them
};

// Shared by both worlds; copies share the queue.
struct MediaSamples {
  static constexpr const char* ecs_type_name = "deck_runtime::media_sample::MediaSamples";
  struct Shared {
    std::mutex mutex;
    std::vector<Request> requests;
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();

  // Queues a request; the answer arrives in the receiver after a later
  // render frame.
  ecs::Receiver<Answer> request(deck_model::SlideId slide, deck_model::LayerId layer, float x, float y) const;
};

// The byte of one linear channel value, sRGB-encoded.
std::uint8_t encode_channel(float linear);
// The answer for a read-back texel (r, g, b, a): none when a value is not
// finite or alpha is at most 0.001; premultiplied colour is divided first.
Answer answer_of(const std::array<float, 4>& texel, bool premultiplied);

// Render-world state: the "read media texel" pipeline, built on first use.
class Sampler {
 public:
  // Answers every queued request: one dispatch and one read-back each, the
  // answer sent when the GPU has mapped it (from `Device::poll`).
  void process(const MediaSamples& samples, const deck_comp::compositor::Compositor& compositor,
               const slides::SlideFrame& frame, const gpu::Device& device, const gpu::Queue& queue);

  bool has_pipeline() const { return pipeline_.has_value(); }

 private:
  std::optional<gpu::ComputePipeline> pipeline_;
  std::optional<gpu::BindGroupLayout> layout_;
};

}  // namespace deck_runtime::media_sample
