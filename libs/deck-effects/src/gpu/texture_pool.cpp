#include "deck_effects/gpu/texture_pool.hpp"

#include <algorithm>

namespace deck_effects::gpu {

::gpu::Result<PoolTex> TexturePool::acquire(const ::gpu::Device& device, std::uint32_t width, std::uint32_t height) {
  width = std::max(width, 1U);
  height = std::max(height, 1U);
  last_activity_ = frame_;
  if (auto found = idle_.find({width, height}); found != idle_.end() && !found->second.empty()) {
    PoolTex texture = std::move(found->second.back().first);
    found->second.pop_back();
    if (found->second.empty()) idle_.erase(found);
    return texture;
  }
  ::gpu::TextureDescriptor descriptor;
  descriptor.label = "deck-comp work";
  descriptor.size = {width, height, 1};
  descriptor.format = work_format;
  descriptor.usage = ::gpu::TextureUsage::CopySrc | ::gpu::TextureUsage::CopyDst | ::gpu::TextureUsage::TextureBinding |
                     ::gpu::TextureUsage::StorageBinding | ::gpu::TextureUsage::RenderAttachment;
  auto texture = device.create_texture(descriptor);
  if (!texture) return std::unexpected(texture.error());
  auto view = texture->create_view();
  if (!view) return std::unexpected(view.error());
  ++created_;
  return PoolTex{*texture, *view, work_format, width, height};
}

void TexturePool::file(PoolTex texture) {
  const auto key = std::pair{texture.width, texture.height};
  idle_[key].emplace_back(std::move(texture), frame_);
}

void TexturePool::release(PoolTex texture) {
  last_activity_ = frame_;
  file(std::move(texture));
}

void TexturePool::release_idle(PoolTex texture) { file(std::move(texture)); }

void TexturePool::begin_frame() {
  ++frame_;
  for (auto it = idle_.begin(); it != idle_.end();) {
    auto& list = it->second;
    std::erase_if(list, [&](const auto& entry) { return frame_ - entry.second > idle_frames; });
    it = list.empty() ? idle_.erase(it) : std::next(it);
  }
}

TexturePool::Idle TexturePool::idle() const {
  Idle out;
  for (const auto& [size, list] : idle_) {
    out.textures += list.size();
    out.bytes += list.size() * std::uint64_t{size.first} * size.second * 8;
  }
  return out;
}

bool TexturePool::settling() const { return (!idle_.empty() || held_ > 0) && last_activity_ < frame_; }

}  // namespace deck_effects::gpu
