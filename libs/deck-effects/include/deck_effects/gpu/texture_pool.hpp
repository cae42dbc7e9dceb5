// The work texture pool through which effects and the compositor borrow
// their work textures: released textures are kept by size and handed out
// again, so that steady animation creates no textures; idle ones expire
// after 30 frames. Acquiring can fail (the GPU may be out of memory).
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "gpu/gpu.hpp"

namespace deck_effects::gpu {

// One work texture: "deck-comp work", rgba16float, usable for everything.
struct PoolTex {
  ::gpu::Texture texture{};
  ::gpu::TextureView view{};
  ::gpu::TextureFormat format = ::gpu::TextureFormat::Rgba16Float;
  std::uint32_t width = 1;  // as requested (a side of 0 counts as 1)
  std::uint32_t height = 1;
};

inline constexpr ::gpu::TextureFormat work_format = ::gpu::TextureFormat::Rgba16Float;
// Textures released this many frames before the current one are still kept.
inline constexpr std::uint64_t idle_frames = 30;

class TexturePool {
 public:
  // The most recently released texture of that size, else a new one.
  ::gpu::Result<PoolTex> acquire(const ::gpu::Device& device, std::uint32_t width, std::uint32_t height);
  void release(PoolTex texture);
  // As `release`, without counting as activity (held renders expiring).
  void release_idle(PoolTex texture);
  // Advances the frame and drops textures idle for more than 30 frames.
  void begin_frame();
  void set_held(std::uint32_t count) { held_ = count; }

  struct Idle {
    std::uint64_t textures = 0;
    std::uint64_t bytes = 0;
  };
  Idle idle() const;
  // Textures that may still expire, with no activity in the current frame.
  bool settling() const;

  std::uint64_t frame() const { return frame_; }
  std::uint64_t created() const { return created_; }

 private:
  void file(PoolTex texture);

  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::pair<PoolTex, std::uint64_t>>> idle_{};
  std::uint64_t frame_ = 0;
  std::uint64_t last_activity_ = 0;
  std::uint32_t held_ = 0;
  std::uint64_t created_ = 0;
};

}  // namespace deck_effects::gpu
