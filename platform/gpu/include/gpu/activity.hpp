// What a queue has done that its users may want to know without tracking it
// themselves.
#pragma once

#include <cstdint>
#include <optional>

#include "gpu/gpu.hpp"

namespace gpu {

// Counts the submissions and queue writes so far that may have changed the
// contents of a texture the layer owns (swapchain images aside): render and
// compute passes, copies into textures, write_texture. While it stays the
// same, every texture holds what it held.
std::uint64_t texture_writes(const Queue& queue);

// The same for one texture: submissions that drew into it (as an attachment
// or a resolve target) or copied into it, queue writes to it, and, for a
// storage texture, every submission with a compute pass. None for a texture
// the layer does not own (a swapchain image).
std::optional<std::uint64_t> texture_writes(const Queue& queue, const Texture& texture);

// Whether submitting `commands` adds one to `texture_writes` (they hold a
// pass or a copy into a texture).
bool writes_textures(const CommandBuffer& commands);

}  // namespace gpu
