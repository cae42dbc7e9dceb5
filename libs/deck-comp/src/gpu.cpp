/*
 * Renders slides without a window and reads the pixels back. try_new_with opens the device; render
 * creates a target texture, has render_into composite the slide and submit the work, then copies
 * the result out through read_bytes. Errors leave this layer as plain message strings.
 */
#include "deck_comp/gpu.hpp"

#include <cmath>
#include <utility>

#include "gpu/readback.hpp"

namespace deck_comp::offscreen {

std::expected<Gpu, std::string> Gpu::try_new() {
  return try_new_with(gpu::InstanceDescriptor::from_env());
}

std::expected<Gpu, std::string> Gpu::try_new_with(const gpu::InstanceDescriptor& descriptor) {
  auto opened = gpu::open_headless(descriptor, "deck-comp offscreen");
  if (!opened) return std::unexpected(opened.error().message);
  Gpu made;
  // The adapter's info is read before the adapter is moved into the object.
  made.info_ = opened->adapter.get_info();
  made.instance_ = std::move(opened->instance);
  made.adapter_ = std::move(opened->adapter);
  made.device_ = std::move(opened->device);
  made.queue_ = std::move(opened->queue);
  return made;
}

// Target pixels per unit of slide width: 1920 pixels for a slide 960 wide give 2. A slide width
// that is zero, negative or not finite gives 1, and so does a target of zero width.
float render_density(std::uint32_t target_width, float slide_width) {
  if (!std::isfinite(slide_width) || slide_width <= 0.0F) return 1.0F;
  const float density = static_cast<float>(target_width) / slide_width;
  return std::isfinite(density) && density > 0.0F ? density : 1.0F;
}

std::expected<RgbaImage, std::string> Gpu::render(compositor::Compositor& compositor,
                                                  const deck_model::Slide& slide,
                                                  std::uint32_t width, std::uint32_t height) const {
  gpu::TextureDescriptor descriptor;
  descriptor.label = "offscreen target";
  descriptor.size = {width, height, 1};
  descriptor.format = gpu::TextureFormat::Rgba8UnormSrgb;
  // CopySrc is what allows read_bytes to copy the finished image out again.
  descriptor.usage = gpu::TextureUsage::CopySrc | gpu::TextureUsage::CopyDst |
                     gpu::TextureUsage::TextureBinding | gpu::TextureUsage::RenderAttachment;
  auto target = device_.create_texture(descriptor);
  if (!target) return std::unexpected(target.error().message);
  auto view = target->create_view();
  if (!view) return std::unexpected(view.error().message);
  compositor.invalidate(slide.id);
  render_into(compositor, slide, *target, *view);
  auto bytes = read_bytes(*target);
  if (!bytes) return std::unexpected(bytes.error());
  return RgbaImage{width, height, std::move(*bytes)};
}

// Draws into a texture the caller supplies and submits at once. The compositor's frame must be
// begun before composite_slide and finished before the encoder is closed. False means that the
// encoder failed or that composite_slide reported nothing drawn; in the second case the commands
// are submitted all the same.
bool Gpu::render_into(compositor::Compositor& compositor, const deck_model::Slide& slide,
                      const gpu::Texture& target, const gpu::TextureView& view) const {
  auto encoder = device_.create_command_encoder({"deck-comp offscreen"});
  compositor.begin_frame_with_queue(queue_);
  const compositor::Target where{view, target.format(), target.width(), target.height()};
  const bool drawn = compositor.composite_slide(device_, encoder, slide, where,
                                                render_density(target.width(), slide.size.x));
  compositor.finish_frame(queue_);
  auto commands = encoder.finish();
  if (!commands) return false;
  queue_.submit({*commands});
  return drawn;
}

// Reads what has been submitted to the queue so far, so it has to come after render_into.
std::expected<std::vector<std::uint8_t>, std::string> Gpu::read_bytes(
    const gpu::Texture& texture) const {
  auto bytes = gpu::read_texture(device_, queue_, texture);
  if (!bytes) return std::unexpected(bytes.error().message);
  return std::move(*bytes);
}

}  // namespace deck_comp::offscreen
