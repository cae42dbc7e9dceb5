// Command encoders, render and compute passes, copies, and the queue.
#include <algorithm>
#include <array>
#include <cstring>

#include "gpu/activity.hpp"
#include "internal.hpp"

namespace gpu {

// Records GPU commands into one Vulkan command buffer per encoder and hands finished buffers,
// along with direct buffer and texture writes, to the queue. A command encoder and its open pass
// share one EncoderState, whose phase decides what may be recorded and whose first error silences
// everything after it until finish reports it. finish moves the pool, the kept-alive resources and
// the map requests into a CommandBuffer, and submit moves them on into the submission. Queue
// writes instead go through staging buffers into the core's pending commands, under the core's
// mutex.
struct EncoderState {
  // Open is the state between passes, where copies and new passes may be recorded. A pass moves it
  // to RenderPass or ComputePass and ending the pass moves it back; Finished is final.
  enum class Phase : std::uint8_t { Open, RenderPass, ComputePass, Finished };
  // One bind group slot as last set by the caller. Nothing reaches Vulkan until a draw or
  // dispatch, so the slot keeps its own copy of the offsets, and the layout for the compatibility
  // check made then.
  struct Bound {
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::shared_ptr<BindGroupLayout::Impl> layout;
    std::vector<std::uint32_t> offsets;
    // True while Vulkan has not yet been given this slot for the current pipeline layout.
    bool dirty = false;
  };

  std::shared_ptr<DeviceCore> core;
  std::string label;
  // The state owns the pool until finish takes it. Destroying a pool also frees its command
  // buffers, so cmd needs no release of its own.
  VkCommandPool pool = VK_NULL_HANDLE;
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  // Shared ownership of whatever the recorded commands refer to, with the types erased. It travels
  // through the CommandBuffer into the submission, so a caller may drop a buffer or texture right
  // after recording its use.
  std::vector<std::shared_ptr<void>> keep_alive;
  std::vector<MapRequest> maps;
  // Only the first failure is kept, since later ones tend to follow from it. Once set, no further
  // command is recorded and finish returns it.
  std::optional<Error> error;
  Phase phase = Phase::Open;
  // A pass or copy that may write an owned texture was recorded.
  bool writes_textures = false;
  // A compute pass was recorded.
  bool writes_storage = false;
  // The owned textures drawn or copied into, each once.
  std::vector<std::shared_ptr<Texture::Impl>> written;
  // Notes a write to an owned texture. Textures not marked as owned are left out of the write
  // counts, and the search keeps each texture in the list once, so three passes into one texture
  // raise its own count by one at submit.
  void write(const std::shared_ptr<Texture::Impl>& texture) {
    if (!texture->owned) return;
    writes_textures = true;
    if (std::ranges::find(written, texture) == written.end()) written.push_back(texture);
  }

  // The fields from here on belong to the open pass and are reset when the next one begins, so
  // pipelines and bind groups never carry over between passes.
  std::shared_ptr<PipelineLayout::Impl> layout;
  VkPipelineBindPoint bind_point = VK_PIPELINE_BIND_POINT_GRAPHICS;
  bool has_pipeline = false;
  std::array<Bound, 8> groups;

  // Runs with a live pool only when finish never took it: the encoder was dropped, failed, or
  // could not be ended.
  ~EncoderState() {
    if (pool != VK_NULL_HANDLE) vkDestroyCommandPool(core->device, pool, nullptr);
  }

  void fail(const std::string& message) {
    if (!error) error = Error{ErrorType::Validation, "command encoder \"" + label + "\": " + message};
  }
  // Whether commands of this phase may be recorded now.
  bool in(Phase wanted, const char* what) {
    // A missing command buffer or an earlier error makes the command a silent no-op, so the first
    // message stays the one reported. Only a wrong phase raises a new error here.
    if (cmd == VK_NULL_HANDLE || error) return false;
    if (phase != wanted) {
      fail(std::string(what) + " recorded in the wrong place (a pass open or closed, or the encoder finished)");
      return false;
    }
    return true;
  }
  void reset_pass_state(VkPipelineBindPoint point) {
    layout.reset();
    has_pipeline = false;
    bind_point = point;
    groups = {};
  }
  // Binds what changed before a draw or dispatch; false (and the encoder
  // failed) when the bound groups do not fit the pipeline's layout.
  bool flush_bind_groups() {
    // A null layout means there is nothing to check or bind against. All groups the layout needs
    // are checked before the first is bound.
    if (!layout) return true;
    for (std::uint32_t i = 0; i < layout->groups.size(); ++i) {
      if (groups[i].set == VK_NULL_HANDLE) {
        fail("bind group " + std::to_string(i) + " of the pipeline's layout is not set");
        return false;
      }
      // The check is made at draw time, not in set_bind_group, because groups may be set before
      // the pipeline, or the pipeline changed afterwards.
      if (!compatible(*groups[i].layout, *layout->groups[i])) {
        fail("bind group " + std::to_string(i) + " does not match the pipeline's layout");
        return false;
      }
    }
    for (std::uint32_t i = 0; i < groups.size(); ++i) {
      Bound& g = groups[i];
      if (!g.dirty || g.set == VK_NULL_HANDLE) continue;
      // The slot stays dirty, so it is bound later if a pipeline with more groups comes along.
      // With groups 0 to 2 set and a layout of two groups, slots 0 and 1 are bound and slot 2
      // waits.
      if (i >= layout->groups.size()) continue;  // unused by this pipeline
      vkCmdBindDescriptorSets(cmd, bind_point, layout->layout, i, 1, &g.set,
                              static_cast<std::uint32_t>(g.offsets.size()), g.offsets.data());
      g.dirty = false;
    }
    return true;
  }
  void set_bind_group(std::uint32_t index, const BindGroup& group, std::span<const std::uint32_t> offsets) {
    if (!group.impl) return fail("set_bind_group without a bind group");
    if (index >= groups.size() || index >= core->limits.max_bind_groups) return fail("bind group index too large");
    // The count must match exactly, as Vulkan takes one offset for each dynamic binding in the set
    // and reads them from the array in order.
    if (offsets.size() != group.impl->dynamic_count) {
      return fail("bind group \"" + group.impl->label + "\" needs " + std::to_string(group.impl->dynamic_count) +
                  " dynamic offsets, got " + std::to_string(offsets.size()));
    }
    for (std::uint32_t offset : offsets) {
      // With an alignment of 256, an offset of 512 passes and 300 fails the encoder.
      if (offset % core->limits.min_uniform_buffer_offset_alignment != 0) {
        return fail("dynamic offset " + std::to_string(offset) + " is not a multiple of " +
                    std::to_string(core->limits.min_uniform_buffer_offset_alignment));
      }
    }
    // Replaces the slot even when the same group is set again, because the offsets may differ. The
    // offsets are copied, as the caller's span may be gone by the time of the draw.
    groups[index] = Bound{group.impl->set, group.impl->layout, {offsets.begin(), offsets.end()}, true};
    keep_alive.push_back(group.impl);
  }
};

namespace {

// Size of one side at a mip level, never below 1: a side of 5 gives 2 at level 1, 1 at level 2,
// and still 1 at level 3, where the shift alone would give 0.
std::uint32_t mip_size(std::uint32_t size, std::uint32_t level) { return std::max(1u, size >> level); }

VkAttachmentLoadOp vk_load(LoadOp op) {
  return op == LoadOp::Clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
}
// Anything but Store lets the driver discard the contents, which are then undefined after the
// pass.
VkAttachmentStoreOp vk_store(StoreOp op) {
  return op == StoreOp::Store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

}  // namespace

CommandEncoder Device::create_command_encoder(const CommandEncoderDescriptor& d) const {
  // Failures are not returned from here. The encoder comes back in any case with the error stored
  // in its state, its commands do nothing, and finish hands the error over.
  auto state = std::make_shared<EncoderState>();
  state->core = core;
  state->label = d.label;
  // Each encoder gets a pool of its own. Vulkan allows one thread at a time to use a pool and its
  // buffers, so separate encoders can be recorded on separate threads without a shared lock.
  VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  pool_info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
  pool_info.queueFamilyIndex = core->adapter->queue_family;
  if (VkResult r = vkCreateCommandPool(core->device, &pool_info, nullptr, &state->pool); r != VK_SUCCESS) {
    // The handle is reset so the destructor does not destroy a pool that was never made.
    state->pool = VK_NULL_HANDLE;
    state->error = vk_error("command encoder \"" + d.label + "\"", r);
    return CommandEncoder{state};
  }
  VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  alloc.commandPool = state->pool;
  alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 1;
  if (VkResult r = vkAllocateCommandBuffers(core->device, &alloc, &state->cmd); r != VK_SUCCESS) {
    state->cmd = VK_NULL_HANDLE;
    state->error = vk_error("command encoder \"" + d.label + "\"", r);
    return CommandEncoder{state};
  }
  core->set_name(reinterpret_cast<std::uint64_t>(state->cmd), VK_OBJECT_TYPE_COMMAND_BUFFER, d.label);
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  // One-time use matches submit, which skips a command buffer that has already been submitted.
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(state->cmd, &begin);
  // Orders this encoder's commands after the work submitted before it, so its first command sees
  // what earlier command buffers wrote.
  full_barrier(state->cmd);
  return CommandEncoder{state};
}

// ---------------------------------------------------------------- render pass

RenderPassEncoder CommandEncoder::begin_render_pass(const RenderPassDescriptor& d) {
  // Every check comes before vkCmdBeginRendering, so a refused pass leaves no rendering open. The
  // encoder returned on refusal has a null state, and its methods, including end, then do nothing.
  EncoderState& s = *state;
  if (!s.in(EncoderState::Phase::Open, "begin_render_pass")) return {};
  const std::string pass = "render pass \"" + d.label + "\": ";
  if (d.color_attachments.empty() && !d.depth_stencil_attachment) {
    s.fail(pass + "no attachments");
    return {};
  }
  std::uint32_t width = 0, height = 0, samples = 0;
  // The first attachment sets the size and sample count that the rest must match. A width of 0 can
  // stand for "none yet" because mip_size never returns 0. A view of a 1024 x 512 texture at base
  // mip 2 makes the pass 256 x 128, so a depth view beside it must be that size too.
  auto check_view = [&](const TextureView& view) {
    if (!view.impl) {
      s.fail(pass + "missing attachment view");
      return false;
    }
    const auto& t = view.impl->texture->descriptor;
    if ((t.usage & TextureUsage::RenderAttachment) == 0) {
      s.fail(pass + "texture \"" + t.label + "\" is not a render attachment");
      return false;
    }
    const std::uint32_t w = mip_size(t.size.width, view.impl->base_mip);
    const std::uint32_t h = mip_size(t.size.height, view.impl->base_mip);
    if (width == 0) {
      width = w, height = h, samples = t.sample_count;
    } else if (w != width || h != height || t.sample_count != samples) {
      s.fail(pass + "attachments differ in size or sample count");
      return false;
    }
    s.write(view.impl->texture);
    s.keep_alive.push_back(view.impl);
    return true;
  };
  std::vector<VkRenderingAttachmentInfo> colors;
  for (const auto& a : d.color_attachments) {
    if (!check_view(a.view)) return {};
    VkRenderingAttachmentInfo info{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    info.imageView = a.view.impl->view;
    // Attachments, copies and resolves in this code all name the general layout, so no image needs
    // a layout transition between uses, only the barriers.
    info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    info.loadOp = vk_load(a.load_op);
    info.storeOp = vk_store(a.store_op);
    info.clearValue.color.float32[0] = static_cast<float>(a.clear_value.r);
    info.clearValue.color.float32[1] = static_cast<float>(a.clear_value.g);
    info.clearValue.color.float32[2] = static_cast<float>(a.clear_value.b);
    info.clearValue.color.float32[3] = static_cast<float>(a.clear_value.a);
    if (a.resolve_target) {
      const auto& r = *a.resolve_target;
      // Resolving averages or picks samples, so the source must have several and the target
      // exactly one.
      if (!r.impl || r.impl->texture->descriptor.sample_count != 1 || a.view.impl->texture->descriptor.sample_count == 1) {
        s.fail(pass + "a resolve target needs a multisampled attachment and a single-sampled target");
        return {};
      }
      // Vulkan does not average integer formats, so for R32Uint the first sample is taken as it
      // is. An average of integer values such as ids would also be a value that no sample had.
      info.resolveMode = a.view.impl->format == TextureFormat::R32Uint ? VK_RESOLVE_MODE_SAMPLE_ZERO_BIT
                                                                       : VK_RESOLVE_MODE_AVERAGE_BIT;
      info.resolveImageView = r.impl->view;
      info.resolveImageLayout = VK_IMAGE_LAYOUT_GENERAL;
      s.write(r.impl->texture);
      s.keep_alive.push_back(r.impl);
    }
    colors.push_back(info);
  }
  VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  bool has_stencil = false;
  if (d.depth_stencil_attachment) {
    const auto& a = *d.depth_stencil_attachment;
    if (!check_view(a.view)) return {};
    if (!is_depth_format(a.view.impl->format)) {
      s.fail(pass + "the depth attachment has a colour format");
      return {};
    }
    depth.imageView = a.view.impl->view;
    depth.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    // Read-only depth ignores the requested operations: it must be loaded to be tested against,
    // and stored so that the contents survive the pass.
    depth.loadOp = a.depth_read_only ? VK_ATTACHMENT_LOAD_OP_LOAD : vk_load(a.depth_load_op);
    depth.storeOp = a.depth_read_only ? VK_ATTACHMENT_STORE_OP_STORE : vk_store(a.depth_store_op);
    depth.clearValue.depthStencil = {a.depth_clear_value, 0};
    has_stencil = a.view.impl->format == TextureFormat::Depth24PlusStencil8;
  }
  // The barrier has to come before rendering begins, as Vulkan restricts pipeline barriers inside
  // a rendering scope. It covers earlier copies and passes whose results this pass loads or
  // samples.
  full_barrier(s.cmd);
  VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
  info.renderArea = {{0, 0}, {width, height}};
  info.layerCount = 1;
  info.colorAttachmentCount = static_cast<std::uint32_t>(colors.size());
  // The address is taken only after the vector has stopped growing; an earlier one could dangle
  // after a reallocation. The attachment structs need to live only until vkCmdBeginRendering
  // returns.
  info.pColorAttachments = colors.data();
  if (d.depth_stencil_attachment) info.pDepthAttachment = &depth;
  // The stencil part uses the same view and store operation as depth, but is cleared to 0 at the
  // start of each pass, whatever the depth load operation is.
  VkRenderingAttachmentInfo stencil = depth;
  if (has_stencil) {
    stencil.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    info.pStencilAttachment = &stencil;
  }
  vkCmdBeginRendering(s.cmd, &info);
  // The phase must change before the viewport and scissor calls below, since both check for an
  // open render pass.
  s.phase = EncoderState::Phase::RenderPass;
  s.reset_pass_state(VK_PIPELINE_BIND_POINT_GRAPHICS);
  RenderPassEncoder encoder;
  encoder.state = state;
  // Vulkan has no default for dynamic viewport and scissor state, while WebGPU starts a pass with
  // both covering the whole attachment. Setting them here lets a caller draw without doing so.
  encoder.set_viewport(0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1);
  encoder.set_scissor_rect(0, 0, width, height);
  return encoder;
}

// Moving empties the other encoder's state, so its destructor does not end the pass that this one
// now holds.
RenderPassEncoder::RenderPassEncoder(RenderPassEncoder&& other) noexcept : state(std::move(other.state)) {}
RenderPassEncoder& RenderPassEncoder::operator=(RenderPassEncoder&& other) noexcept {
  if (this != &other) {
    // A pass still held here is closed before the other is taken over; otherwise its encoder could
    // not open another pass or finish.
    end();
    state = std::move(other.state);
  }
  return *this;
}
// Leaving scope ends the pass, so an explicit end is needed only when the command encoder is used
// again while this object still lives.
RenderPassEncoder::~RenderPassEncoder() { end(); }

void RenderPassEncoder::set_pipeline(const RenderPipeline& pipeline) {
  if (!state || !state->in(EncoderState::Phase::RenderPass, "set_pipeline")) return;
  if (!pipeline.impl) return state->fail("set_pipeline without a pipeline");
  vkCmdBindPipeline(state->cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.impl->pipeline);
  // Compared with the old layout before it is replaced. Under a different layout object Vulkan may
  // no longer keep the earlier bindings, so every slot that is set gets bound again at the next
  // draw. With the same layout the bindings stay, and switching pipelines costs no rebinding.
  if (state->layout != pipeline.impl->layout) {
    for (auto& g : state->groups) g.dirty = g.set != VK_NULL_HANDLE;
  }
  state->layout = pipeline.impl->layout;
  state->has_pipeline = true;
  state->keep_alive.push_back(pipeline.impl);
}

void RenderPassEncoder::set_bind_group(std::uint32_t index, const BindGroup& group,
                                       std::span<const std::uint32_t> dynamic_offsets) {
  if (!state || !state->in(EncoderState::Phase::RenderPass, "set_bind_group")) return;
  state->set_bind_group(index, group, dynamic_offsets);
}

void RenderPassEncoder::set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset) {
  if (!state || !state->in(EncoderState::Phase::RenderPass, "set_vertex_buffer")) return;
  if (!buffer.impl || (buffer.impl->usage & BufferUsage::Vertex) == 0) return state->fail("not a vertex buffer");
  const VkDeviceSize vk_offset = offset;
  vkCmdBindVertexBuffers(state->cmd, slot, 1, &buffer.impl->buffer, &vk_offset);
  state->keep_alive.push_back(buffer.impl);
}

void RenderPassEncoder::set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset) {
  if (!state || !state->in(EncoderState::Phase::RenderPass, "set_index_buffer")) return;
  if (!buffer.impl || (buffer.impl->usage & BufferUsage::Index) == 0) return state->fail("not an index buffer");
  vkCmdBindIndexBuffer(state->cmd, buffer.impl->buffer, offset,
                       format == IndexFormat::Uint32 ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16);
  state->keep_alive.push_back(buffer.impl);
}

// A height of 720 at y 0 becomes a viewport at y 720 with height -720. Clip-space y of 1 then
// lands on row 0 at the top, and -1 on row 720 at the bottom.
void RenderPassEncoder::set_viewport(float x, float y, float width, float height, float min_depth, float max_depth) {
  if (!state || !state->in(EncoderState::Phase::RenderPass, "set_viewport")) return;
  // WebGPU's y points up in clip space; a viewport of negative height
  // starting at the bottom edge gives the same picture in Vulkan.
  VkViewport viewport{x, y + height, width, -height, min_depth, max_depth};
  vkCmdSetViewport(state->cmd, 0, 1, &viewport);
}

void RenderPassEncoder::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  if (!state || !state->in(EncoderState::Phase::RenderPass, "set_scissor_rect")) return;
  // No flip is needed here: scissor rectangles count from the top left corner in both WebGPU and
  // Vulkan.
  VkRect2D rect{{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}, {width, height}};
  vkCmdSetScissor(state->cmd, 0, 1, &rect);
}

void RenderPassEncoder::set_blend_constant(const Color& c) {
  if (!state || !state->in(EncoderState::Phase::RenderPass, "set_blend_constant")) return;
  const float constants[4] = {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                              static_cast<float>(c.a)};
  vkCmdSetBlendConstants(state->cmd, constants);
}

void RenderPassEncoder::draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex,
                             std::uint32_t first_instance) {
  if (!state || !state->in(EncoderState::Phase::RenderPass, "draw")) return;
  if (!state->has_pipeline) return state->fail("draw without a pipeline");
  // A failed flush has already stored its message, so the draw is just left out.
  if (!state->flush_bind_groups()) return;
  vkCmdDraw(state->cmd, vertex_count, instance_count, first_vertex, first_instance);
}

void RenderPassEncoder::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count, std::uint32_t first_index,
                                     std::int32_t base_vertex, std::uint32_t first_instance) {
  if (!state || !state->in(EncoderState::Phase::RenderPass, "draw_indexed")) return;
  if (!state->has_pipeline) return state->fail("draw without a pipeline");
  if (!state->flush_bind_groups()) return;
  vkCmdDrawIndexed(state->cmd, index_count, instance_count, first_index, base_vertex, first_instance);
}

void RenderPassEncoder::end() {
  if (!state) return;
  // Tests the phase directly rather than through in(), which returns false after an error and
  // would leave the rendering scope open. If finish was called with the pass open, the phase is
  // Finished and nothing is recorded.
  if (state->phase == EncoderState::Phase::RenderPass && state->cmd != VK_NULL_HANDLE) {
    vkCmdEndRendering(state->cmd);
    state->phase = EncoderState::Phase::Open;
  }
  // Dropping the state makes a second end harmless, and turns any later call on this encoder into
  // a no-op.
  state.reset();
}

// ---------------------------------------------------------------- compute pass

ComputePassEncoder CommandEncoder::begin_compute_pass(const ComputePassDescriptor&) {
  // Which textures the shaders write is not tracked, so submit raises the shared storage count
  // instead of the counts of single textures.
  if (!state->in(EncoderState::Phase::Open, "begin_compute_pass")) return {};
  // A compute pass may write any storage texture it is given.
  state->writes_textures = true;
  state->writes_storage = true;
  full_barrier(state->cmd);
  state->phase = EncoderState::Phase::ComputePass;
  state->reset_pass_state(VK_PIPELINE_BIND_POINT_COMPUTE);
  ComputePassEncoder encoder;
  encoder.state = state;
  return encoder;
}

ComputePassEncoder::ComputePassEncoder(ComputePassEncoder&& other) noexcept : state(std::move(other.state)) {}
ComputePassEncoder& ComputePassEncoder::operator=(ComputePassEncoder&& other) noexcept {
  if (this != &other) {
    end();
    state = std::move(other.state);
  }
  return *this;
}
ComputePassEncoder::~ComputePassEncoder() { end(); }

void ComputePassEncoder::set_pipeline(const ComputePipeline& pipeline) {
  if (!state || !state->in(EncoderState::Phase::ComputePass, "set_pipeline")) return;
  if (!pipeline.impl) return state->fail("set_pipeline without a pipeline");
  vkCmdBindPipeline(state->cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline.impl->pipeline);
  // The same rule as in render passes: a change of layout makes each set slot due for binding
  // again.
  if (state->layout != pipeline.impl->layout) {
    for (auto& g : state->groups) g.dirty = g.set != VK_NULL_HANDLE;
  }
  state->layout = pipeline.impl->layout;
  state->has_pipeline = true;
  state->keep_alive.push_back(pipeline.impl);
}

void ComputePassEncoder::set_bind_group(std::uint32_t index, const BindGroup& group,
                                        std::span<const std::uint32_t> dynamic_offsets) {
  if (!state || !state->in(EncoderState::Phase::ComputePass, "set_bind_group")) return;
  state->set_bind_group(index, group, dynamic_offsets);
}

void ComputePassEncoder::dispatch_workgroups(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  if (!state || !state->in(EncoderState::Phase::ComputePass, "dispatch_workgroups")) return;
  if (!state->has_pipeline) return state->fail("dispatch without a pipeline");
  const std::uint32_t most = state->core->limits.max_compute_workgroups_per_dimension;
  // The limit applies to each dimension by itself, not to the product of the three.
  if (x > most || y > most || z > most) return state->fail("too many workgroups");
  if (!state->flush_bind_groups()) return;
  // Each dispatch sees what the one before it wrote, as in WebGPU.
  full_barrier(state->cmd);
  vkCmdDispatch(state->cmd, x, y, z);
}

void ComputePassEncoder::end() {
  if (!state) return;
  // Vulkan has no compute pass to close, so only the phase goes back to Open, and copies and new
  // passes are allowed again.
  if (state->phase == EncoderState::Phase::ComputePass) state->phase = EncoderState::Phase::Open;
  state.reset();
}

// ---------------------------------------------------------------- copies

namespace {

// Checks one side of a buffer-texture copy and builds the region.
std::optional<VkBufferImageCopy> buffer_image_region(EncoderState& s, const TexelCopyBufferInfo& b,
                                                     const TexelCopyTextureInfo& t, Extent3d size,
                                                     std::uint32_t needed_buffer_usage,
                                                     std::uint32_t needed_texture_usage) {
  // Each failed check stores an error in the encoder and returns nothing. An empty copy still gets
  // its other arguments checked and returns a region, so the callers test for zero sizes before
  // recording.
  if (!b.buffer.impl || !t.texture.impl) {
    s.fail("copy without a buffer or texture");
    return std::nullopt;
  }
  const auto& td = t.texture.impl->descriptor;
  const auto texel = bytes_per_texel(td.format);
  if (!texel) {
    s.fail("texture \"" + td.label + "\" (" + std::string(format_name(td.format)) + ") cannot be copied");
    return std::nullopt;
  }
  if ((b.buffer.impl->usage & needed_buffer_usage) == 0 || (td.usage & needed_texture_usage) == 0) {
    s.fail("copy between \"" + b.buffer.impl->label + "\" and \"" + td.label + "\" lacks the copy usage");
    return std::nullopt;
  }
  if (td.sample_count != 1 || t.mip_level >= td.mip_level_count) {
    s.fail("copy of a multisampled texture or a missing mip level");
    return std::nullopt;
  }
  // Widened to 64 bits before multiplying, so a very wide row cannot wrap and slip past the checks
  // below.
  const std::uint64_t row = static_cast<std::uint64_t>(size.width) * *texel;
  const bool several_rows = size.height > 1 || size.depth_or_array_layers > 1;
  if (several_rows && !b.layout.bytes_per_row) {
    s.fail("copies of more than one row need bytes_per_row");
    return std::nullopt;
  }
  // The pitch may be left out only for a single row, where it makes no difference to where the
  // data lies. For 100 texels of 4 bytes a row is 400 bytes: a pitch of 512 passes, while 300 is
  // too short and not a multiple of 256.
  const std::uint32_t bpr = b.layout.bytes_per_row.value_or(padded_bytes_per_row(static_cast<std::uint32_t>(row)));
  if (bpr % COPY_BYTES_PER_ROW_ALIGNMENT != 0 || bpr < row) {
    s.fail("bytes_per_row " + std::to_string(bpr) + " must be a multiple of 256 and hold a row");
    return std::nullopt;
  }
  const std::uint32_t rows = b.layout.rows_per_image.value_or(size.height);
  if (rows < size.height) {
    s.fail("rows_per_image smaller than the copy");
    return std::nullopt;
  }
  // The last row counts only its own bytes, not its padding, so a buffer that ends right after the
  // data is accepted. For 100 x 50 texels of 4 bytes, two layers, a pitch of 512 and offset 0,
  // this is 25600 + 25088 + 400 = 51088 bytes, not 51200.
  const std::uint64_t needed = size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0
                                   ? 0
                                   : b.layout.offset +
                                         static_cast<std::uint64_t>(bpr) * rows * (size.depth_or_array_layers - 1) +
                                         static_cast<std::uint64_t>(bpr) * (size.height - 1) + row;
  // An offset that is not a multiple of the texel size fails here too, under the same message;
  // Vulkan requires that alignment.
  if (needed > b.buffer.impl->size || b.layout.offset % *texel != 0) {
    s.fail("copy overruns buffer \"" + b.buffer.impl->label + "\"");
    return std::nullopt;
  }
  const std::uint32_t mw = mip_size(td.size.width, t.mip_level), mh = mip_size(td.size.height, t.mip_level);
  if (t.origin.x + size.width > mw || t.origin.y + size.height > mh) {
    s.fail("copy overruns texture \"" + td.label + "\"");
    return std::nullopt;
  }
  VkBufferImageCopy region{};
  region.bufferOffset = b.layout.offset;
  // Vulkan counts the row length in texels, not bytes: a pitch of 512 with 4-byte texels gives
  // 128.
  region.bufferRowLength = bpr / *texel;
  region.bufferImageHeight = rows;
  // A copy between a buffer and an image may name one aspect only, so for a combined depth and
  // stencil format just the depth part is copied.
  region.imageSubresource.aspectMask = t.texture.impl->aspect & ~VK_IMAGE_ASPECT_STENCIL_BIT;
  region.imageSubresource.mipLevel = t.mip_level;
  const bool is3d = td.dimension == TextureDimension::D3;
  // In a 3D texture z is a depth offset inside the single layer; otherwise it is the first array
  // layer. The offset, extent and layer count below follow the same split.
  region.imageSubresource.baseArrayLayer = is3d ? 0 : t.origin.z;
  region.imageSubresource.layerCount = is3d ? 1 : size.depth_or_array_layers;
  region.imageOffset = {static_cast<std::int32_t>(t.origin.x), static_cast<std::int32_t>(t.origin.y),
                        is3d ? static_cast<std::int32_t>(t.origin.z) : 0};
  region.imageExtent = {size.width, size.height, is3d ? size.depth_or_array_layers : 1};
  s.keep_alive.push_back(b.buffer.impl);
  s.keep_alive.push_back(t.texture.impl);
  return region;
}

}  // namespace

void CommandEncoder::copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset, const Buffer& destination,
                                           std::uint64_t destination_offset, std::uint64_t size) {
  EncoderState& s = *state;
  if (!s.in(EncoderState::Phase::Open, "copy_buffer_to_buffer")) return;
  if (!source.impl || !destination.impl) return s.fail("copy without a buffer");
  if ((source.impl->usage & BufferUsage::CopySrc) == 0 || (destination.impl->usage & BufferUsage::CopyDst) == 0) {
    return s.fail("copy from \"" + source.impl->label + "\" to \"" + destination.impl->label + "\" lacks the copy usage");
  }
  if (size % 4 != 0 || source_offset % 4 != 0 || destination_offset % 4 != 0) {
    return s.fail("buffer copies move multiples of 4 bytes at offsets that are multiples of 4");
  }
  if (source_offset + size > source.impl->size || destination_offset + size > destination.impl->size) {
    return s.fail("buffer copy overruns a buffer");
  }
  // Vulkan does not accept a region of size 0. Returning only after the checks means wrong
  // arguments are still reported for an empty copy.
  if (size == 0) return;
  full_barrier(s.cmd);
  VkBufferCopy region{source_offset, destination_offset, size};
  vkCmdCopyBuffer(s.cmd, source.impl->buffer, destination.impl->buffer, 1, &region);
  s.keep_alive.push_back(source.impl);
  s.keep_alive.push_back(destination.impl);
}

void CommandEncoder::copy_buffer_to_texture(const TexelCopyBufferInfo& source, const TexelCopyTextureInfo& destination,
                                            Extent3d size) {
  EncoderState& s = *state;
  if (!s.in(EncoderState::Phase::Open, "copy_buffer_to_texture")) return;
  auto region = buffer_image_region(s, source, destination, size, BufferUsage::CopySrc, TextureUsage::CopyDst);
  if (!region || size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return;
  // Marked after the test for an empty copy, so a copy that moves nothing does not count as a
  // write.
  s.write(destination.texture.impl);
  full_barrier(s.cmd);
  vkCmdCopyBufferToImage(s.cmd, source.buffer.impl->buffer, destination.texture.impl->image, VK_IMAGE_LAYOUT_GENERAL,
                         1, &*region);
}

void CommandEncoder::copy_texture_to_buffer(const TexelCopyTextureInfo& source, const TexelCopyBufferInfo& destination,
                                            Extent3d size) {
  EncoderState& s = *state;
  if (!s.in(EncoderState::Phase::Open, "copy_texture_to_buffer")) return;
  // The buffer side comes first in the helper whichever way the copy goes, so the arguments and
  // usages are swapped here. The texture is only read and is not marked as written.
  auto region = buffer_image_region(s, destination, source, size, BufferUsage::CopyDst, TextureUsage::CopySrc);
  if (!region || size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return;
  full_barrier(s.cmd);
  vkCmdCopyImageToBuffer(s.cmd, source.texture.impl->image, VK_IMAGE_LAYOUT_GENERAL, destination.buffer.impl->buffer,
                         1, &*region);
}

void CommandEncoder::copy_texture_to_texture(const TexelCopyTextureInfo& source, const TexelCopyTextureInfo& destination,
                                             Extent3d size) {
  EncoderState& s = *state;
  if (!s.in(EncoderState::Phase::Open, "copy_texture_to_texture")) return;
  if (!source.texture.impl || !destination.texture.impl) return s.fail("copy without a texture");
  const auto& a = source.texture.impl->descriptor;
  const auto& b = destination.texture.impl->descriptor;
  if ((a.usage & TextureUsage::CopySrc) == 0 || (b.usage & TextureUsage::CopyDst) == 0) {
    return s.fail("copy from \"" + a.label + "\" to \"" + b.label + "\" lacks the copy usage");
  }
  // Image copies move raw texels without conversion, so two colour formats of equal texel size may
  // be mixed, but not depth with colour.
  if (bytes_per_texel(a.format) != bytes_per_texel(b.format) || a.sample_count != b.sample_count ||
      is_depth_format(a.format) != is_depth_format(b.format)) {
    return s.fail("copy between \"" + a.label + "\" and \"" + b.label + "\" of different formats or sample counts");
  }
  // The mip level is tested first, so mip_size is evaluated only for a level the texture has.
  auto fits = [&](const TexelCopyTextureInfo& t, const TextureDescriptor& td) {
    return t.mip_level < td.mip_level_count && t.origin.x + size.width <= mip_size(td.size.width, t.mip_level) &&
           t.origin.y + size.height <= mip_size(td.size.height, t.mip_level);
  };
  if (!fits(source, a) || !fits(destination, b)) return s.fail("texture copy overruns a texture");
  s.write(destination.texture.impl);
  // The aspect is not reduced as in buffer copies: between images, depth and stencil can be copied
  // together.
  auto subresource = [&](const TexelCopyTextureInfo& t, const TextureDescriptor& td) {
    const bool is3d = td.dimension == TextureDimension::D3;
    return VkImageSubresourceLayers{t.texture.impl->aspect, t.mip_level, is3d ? 0 : t.origin.z,
                                    is3d ? 1 : size.depth_or_array_layers};
  };
  auto offset = [](const TexelCopyTextureInfo& t, const TextureDescriptor& td) {
    return VkOffset3D{static_cast<std::int32_t>(t.origin.x), static_cast<std::int32_t>(t.origin.y),
                      td.dimension == TextureDimension::D3 ? static_cast<std::int32_t>(t.origin.z) : 0};
  };
  VkImageCopy region{};
  region.srcSubresource = subresource(source, a);
  region.srcOffset = offset(source, a);
  region.dstSubresource = subresource(destination, b);
  region.dstOffset = offset(destination, b);
  region.extent = {size.width, size.height, a.dimension == TextureDimension::D3 ? size.depth_or_array_layers : 1};
  if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return;
  full_barrier(s.cmd);
  vkCmdCopyImage(s.cmd, source.texture.impl->image, VK_IMAGE_LAYOUT_GENERAL, destination.texture.impl->image,
                 VK_IMAGE_LAYOUT_GENERAL, 1, &region);
  s.keep_alive.push_back(source.texture.impl);
  s.keep_alive.push_back(destination.texture.impl);
}

void CommandEncoder::clear_buffer(const Buffer& buffer, std::uint64_t offset, std::optional<std::uint64_t> size) {
  EncoderState& s = *state;
  if (!s.in(EncoderState::Phase::Open, "clear_buffer")) return;
  if (!buffer.impl) return s.fail("clear without a buffer");
  // Without a size the clear runs to the end of the buffer. The min stops the subtraction from
  // wrapping: for offset 80 in a buffer of 64 bytes the length is 0, and the bounds check then
  // refuses 80 > 64.
  const std::uint64_t length = size.value_or(buffer.impl->size - std::min(offset, buffer.impl->size));
  if (offset % 4 != 0 || length % 4 != 0 || offset + length > buffer.impl->size) {
    return s.fail("clear of \"" + buffer.impl->label + "\" is misaligned or overruns it");
  }
  if (length == 0) return;
  full_barrier(s.cmd);
  vkCmdFillBuffer(s.cmd, buffer.impl->buffer, offset, length, 0);
  s.keep_alive.push_back(buffer.impl);
}

void CommandEncoder::map_buffer_on_submit(const Buffer& buffer, MapMode mode, MapCallback callback) {
  if (!buffer.impl) return state->fail("map on submit without a buffer");
  const std::uint32_t needed = mode == MapMode::Read ? BufferUsage::MapRead : BufferUsage::MapWrite;
  if ((buffer.impl->usage & needed) == 0) return state->fail("buffer \"" + buffer.impl->label + "\" cannot be mapped so");
  // The request waits with the commands. Its submission index is not known yet, so 0 holds the
  // place until submit fills it in.
  state->maps.push_back(MapRequest{buffer.impl, 0, std::move(callback)});
}

// Can succeed once. An encoder that fails here keeps its pool, which goes when the state is
// destroyed.
Result<CommandBuffer> CommandEncoder::finish() {
  EncoderState& s = *state;
  if (s.phase == EncoderState::Phase::Finished) return std::unexpected(Error{ErrorType::Validation, "command encoder \"" + s.label + "\": finished twice"});
  if (s.phase != EncoderState::Phase::Open) s.fail("finished with a pass still open");
  // Set before the error is returned, so the encoder is closed after a failure too, and a second
  // call reports that it was finished twice.
  s.phase = EncoderState::Phase::Finished;
  if (s.error) return std::unexpected(*s.error);
  // Make the encoder's writes visible to the host once its fence signals.
  full_barrier(s.cmd, VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
               VK_ACCESS_HOST_READ_BIT | VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT);
  if (VkResult r = vkEndCommandBuffer(s.cmd); r != VK_SUCCESS) {
    return std::unexpected(vk_error("command encoder \"" + s.label + "\"", r));
  }
  auto impl = std::make_shared<CommandBuffer::Impl>();
  impl->core = s.core;
  impl->label = s.label;
  // Ownership of the pool moves to the command buffer, and the null left behind keeps the
  // encoder's destructor from destroying it. The cleared cmd also makes any later recording call a
  // no-op.
  impl->pool = std::exchange(s.pool, VK_NULL_HANDLE);
  impl->cmd = std::exchange(s.cmd, VK_NULL_HANDLE);
  impl->keep_alive = std::move(s.keep_alive);
  impl->maps_on_submit = std::move(s.maps);
  impl->writes_textures = s.writes_textures;
  impl->writes_storage = s.writes_storage;
  impl->written = std::move(s.written);
  CommandBuffer buffer;
  buffer.impl = impl;
  return buffer;
}

CommandBuffer::Impl::~Impl() {
  // Only a command buffer that was never submitted still owns its pool. After submit the pool
  // belongs to the submission, because the GPU may still be running commands from it.
  if (!submitted && pool != VK_NULL_HANDLE) vkDestroyCommandPool(core->device, pool, nullptr);
}

// ---------------------------------------------------------------- queue

SubmissionIndex Queue::submit(std::span<const CommandBuffer> command_buffers) const {
  // Declared outside the locked block so that destructors and callbacks run once the mutex is
  // free. A callback may then call back into the queue without deadlocking.
  std::vector<std::shared_ptr<void>> released;
  std::vector<std::function<void()>> due;
  std::vector<MapCallback> refused;
  SubmissionIndex index = 0;
  {
    std::lock_guard lock(core->mutex);
    (void)core->retire_locked(false, released, due);
    std::vector<VkCommandBuffer> cmds;
    Submission work;
    std::vector<MapRequest> maps;
    for (const auto& cb : command_buffers) {
      // Null buffers, ones already submitted and ones from another device are skipped without an
      // error, and the rest still run.
      if (!cb.impl || cb.impl->submitted || cb.impl->core != core) continue;  // WebGPU: a buffer runs once
      cb.impl->submitted = true;
      // Counted at submit, not while recording, so an encoder that is dropped or fails never shows
      // up as a write. Relaxed order is enough, since the counts guard no other data.
      if (cb.impl->writes_textures) core->texture_writes.fetch_add(1, std::memory_order_relaxed);
      if (cb.impl->writes_storage) core->storage_writes.fetch_add(1, std::memory_order_relaxed);
      for (const auto& texture : cb.impl->written) texture->writes.fetch_add(1, std::memory_order_relaxed);
      cb.impl->written.clear();
      cmds.push_back(cb.impl->cmd);
      // Pools and kept resources go into the submission, which has to hold them until the GPU is
      // done with the commands.
      work.pools.push_back(std::exchange(cb.impl->pool, VK_NULL_HANDLE));
      for (auto& keep : cb.impl->keep_alive) work.keep_alive.push_back(std::move(keep));
      cb.impl->keep_alive.clear();
      for (auto& m : cb.impl->maps_on_submit) maps.push_back(std::move(m));
      cb.impl->maps_on_submit.clear();
    }
    auto submitted = core->submit_locked(std::move(cmds), std::move(work));
    if (submitted) {
      index = *submitted;
      for (auto& m : maps) {
        // A buffer can have one mapping at a time. If two requests in one submit name the same
        // buffer, the first makes it Pending and the second is refused.
        if (m.buffer->map_state != MapState::Unmapped) {
          refused.push_back(std::move(m.callback));
          continue;
        }
        m.buffer->map_state = MapState::Pending;
        // Ties the mapping to this submission, so the contents are not handed over before the
        // commands that fill the buffer have run.
        m.after = index;
        core->map_requests.push_back(std::move(m));
      }
    } else {
      // The first failure is kept as the reason the device was lost. No mapping can follow from a
      // failed submission, so every callback is refused rather than left waiting, and the index
      // returned stays 0.
      if (!core->lost) core->lost = submitted.error();
      for (auto& m : maps) refused.push_back(std::move(m.callback));
    }
  }
  released.clear();
  for (auto& callback : due) callback();
  for (auto& callback : refused) {
    // Refused callbacks still hear back, with an error, so a caller waiting on one does not wait
    // forever.
    if (callback) callback(std::unexpected(Error{ErrorType::Validation, "map readback: the buffer could not be mapped"}));
  }
  return index;
}

namespace {

Result<Buffer> staging_buffer(const std::shared_ptr<DeviceCore>& core, std::uint64_t size) {
  Device device;
  device.core = core;
  // Vulkan refuses empty buffers, and small writes exist: a single one-byte texel needs 1 byte and
  // gets 4.
  size = std::max<std::uint64_t>(size, 4);
  std::uint64_t largest = core->largest_staging.load(std::memory_order_relaxed);
  // Raises the recorded maximum without a lock. A failed exchange reloads the current value, so if
  // another thread has just stored 3000 while this one tries 2000, the loop sees 3000 and stops.
  while (size > largest && !core->largest_staging.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
  }
  return device.create_buffer({"staging", size, BufferUsage::MapWrite | BufferUsage::CopySrc, false});
}

// Runs the pending writes now and waits for the queue, so the caller may
// fill its staging buffer again. What retiring lets go is released with the
// lock dropped, as `submit` does.
Result<void> flush_and_wait(DeviceCore& core, const std::function<void(VkCommandBuffer)>& record) {
  std::vector<std::shared_ptr<void>> released;
  std::vector<std::function<void()>> due;
  // Starts as success and is changed only by a failed submit or by the result of the wait.
  Result<void> result;
  {
    std::lock_guard lock(core.mutex);
    auto cmd = core.pending_commands_locked();
    if (!cmd) return std::unexpected(cmd.error());
    full_barrier(*cmd);
    // Runs with the mutex held, so the callback may add to pending_keep_alive directly but must
    // not take the lock again.
    record(*cmd);
    // No command buffers are passed: what is submitted is the pending commands, which include the
    // copy just recorded and any smaller writes waiting before it.
    if (auto submitted = core.submit_locked({}, {}); !submitted) {
      if (!core.lost) core.lost = submitted.error();
      result = std::unexpected(submitted.error());
    } else {
      result = core.retire_locked(true, released, due);
    }
  }
  released.clear();
  for (auto& callback : due) callback();
  return result;
}

}  // namespace

// A small write is only recorded and runs with the next submission, while a large one has finished
// by the time this returns. In both cases the data is copied first, so the caller may free or
// reuse it at once.
Result<void> Queue::write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> data) const {
  if (!buffer.impl) return std::unexpected(Error{ErrorType::Validation, "write_buffer without a buffer"});
  const std::string name = "buffer \"" + buffer.impl->label + "\"";
  if ((buffer.impl->usage & BufferUsage::CopyDst) == 0) {
    return std::unexpected(Error{ErrorType::Validation, "write_buffer: " + name + " is not a copy destination"});
  }
  if (offset % 4 != 0 || data.size() % 4 != 0 || offset + data.size() > buffer.impl->size) {
    return std::unexpected(Error{ErrorType::Validation, "write_buffer: misaligned or outside " + name});
  }
  if (data.empty()) return {};
  if (data.size() > kStagingChunkBytes) {
    // A large write goes through one bounded staging buffer, a chunk at a
    // time, rather than a second copy of all of it.
    auto staging = staging_buffer(core, kStagingChunkBytes);
    if (!staging) return std::unexpected(staging.error());
    // The wait at the end of each round is what allows the next memcpy to reuse the staging
    // memory. For two and a half chunks of data there are three rounds, the last copying half a
    // chunk. A failure midway leaves the earlier chunks written.
    for (std::uint64_t done = 0; done < data.size();) {
      const std::uint64_t n = std::min<std::uint64_t>(kStagingChunkBytes, data.size() - done);
      std::memcpy(staging->impl->memory.mapped, data.data() + done, n);
      auto flushed = flush_and_wait(*core, [&](VkCommandBuffer cmd) {
        VkBufferCopy region{0, offset + done, n};
        vkCmdCopyBuffer(cmd, staging->impl->buffer, buffer.impl->buffer, 1, &region);
        core->pending_keep_alive.push_back(staging->impl);
        core->pending_keep_alive.push_back(buffer.impl);
      });
      if (!flushed) return std::unexpected(flushed.error());
      done += n;
    }
    return {};
  }
  auto staging = staging_buffer(core, data.size());
  if (!staging) return std::unexpected(staging.error());
  // Copied before the lock is taken: no other thread can see this staging buffer yet, and the
  // mutex is not held during the copy.
  std::memcpy(staging->impl->memory.mapped, data.data(), data.size());
  std::lock_guard lock(core->mutex);
  auto cmd = core->pending_commands_locked();
  if (!cmd) return std::unexpected(cmd.error());
  // Pending writes share one command buffer, and two of them may touch the same bytes. The barrier
  // makes them land in the order they were called.
  full_barrier(*cmd);
  VkBufferCopy region{0, offset, data.size()};
  vkCmdCopyBuffer(*cmd, staging->impl->buffer, buffer.impl->buffer, 1, &region);
  // Both must outlive this call, as the recorded copy has not run yet and the local staging handle
  // is about to go.
  core->pending_keep_alive.push_back(staging->impl);
  core->pending_keep_alive.push_back(buffer.impl);
  return {};
}

Result<void> Queue::write_texture(const TexelCopyTextureInfo& destination, std::span<const std::uint8_t> data,
                                  const TexelCopyBufferLayout& layout, Extent3d size) const {
  if (!destination.texture.impl) return std::unexpected(Error{ErrorType::Validation, "write_texture without a texture"});
  const auto& td = destination.texture.impl->descriptor;
  const std::string name = "write_texture: texture \"" + td.label + "\"";
  auto fail = [&](const std::string& why) { return std::unexpected(Error{ErrorType::Validation, name + why}); };
  const auto texel = bytes_per_texel(td.format);
  if (!texel) return fail(" cannot be written");
  if ((td.usage & TextureUsage::CopyDst) == 0) return fail(" is not a copy destination");
  if (td.sample_count != 1 || destination.mip_level >= td.mip_level_count) return fail(": bad mip level or multisampled");
  const std::uint32_t mw = mip_size(td.size.width, destination.mip_level);
  const std::uint32_t mh = mip_size(td.size.height, destination.mip_level);
  if (destination.origin.x + size.width > mw || destination.origin.y + size.height > mh) return fail(": outside the texture");
  if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return {};
  if (destination.texture.impl->owned) {
    // Counted here rather than in submit, because a direct write is not part of any CommandBuffer.
    core->texture_writes.fetch_add(1, std::memory_order_relaxed);
    destination.texture.impl->writes.fetch_add(1, std::memory_order_relaxed);
  }
  const std::uint64_t row = static_cast<std::uint64_t>(size.width) * *texel;
  // Without a pitch the caller's rows are taken as tightly packed, with no padding to 256 as in
  // buffer copies.
  const std::uint64_t bpr = layout.bytes_per_row.value_or(static_cast<std::uint32_t>(row));
  const std::uint64_t rows = layout.rows_per_image.value_or(size.height);
  if (bpr < row || rows < size.height) return fail(": rows shorter than the copy");
  // As in buffer copies, the last row needs no padding. For 3 x 2 texels of 4 bytes with a pitch
  // of 16, 16 + 12 = 28 bytes are enough.
  const std::uint64_t needed = layout.offset + bpr * rows * (size.depth_or_array_layers - 1) + bpr * (size.height - 1) + row;
  if (needed > data.size()) return fail(": not enough data");
  // Rows are packed tightly in the staging buffer, whatever their pitch in
  // the caller's data, so any bytes_per_row is accepted.
  const std::uint64_t packed = row * size.height * size.depth_or_array_layers;
  const bool is3d = td.dimension == TextureDimension::D3;
  const VkImageAspectFlags aspect = destination.texture.impl->aspect & ~VK_IMAGE_ASPECT_STENCIL_BIT;
  if (packed > kStagingChunkBytes) {
    // A large picture goes through one bounded staging buffer, a band of
    // rows of one layer at a time, rather than a second copy of all of it.
    const std::uint64_t band = std::max<std::uint64_t>(1, kStagingChunkBytes / row);
    auto staging = staging_buffer(core, band * row);
    if (!staging) return std::unexpected(staging.error());
    for (std::uint32_t z = 0; z < size.depth_or_array_layers; ++z) {
      for (std::uint32_t y0 = 0; y0 < size.height;) {
        // The last band of a layer may be shorter: 10 rows in bands of 3 go as 3, 3, 3 and 1.
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(band, size.height - y0));
        std::uint8_t* out = staging->impl->memory.mapped;
        // Reads at the caller's pitch and writes at the packed one, starting from the front of the
        // staging buffer for each band.
        for (std::uint32_t y = y0; y < y0 + n; ++y, out += row)
          std::memcpy(out, data.data() + layout.offset + z * bpr * rows + y * bpr, row);
        auto flushed = flush_and_wait(*core, [&](VkCommandBuffer cmd) {
          VkBufferImageCopy region{};
          // The row length and image height stay 0, which tells Vulkan the rows are tightly
          // packed. Each flush covers one layer, or one depth slice of a 3D texture.
          region.imageSubresource = {aspect, destination.mip_level, is3d ? 0 : destination.origin.z + z, 1};
          region.imageOffset = {static_cast<std::int32_t>(destination.origin.x),
                                static_cast<std::int32_t>(destination.origin.y + y0),
                                is3d ? static_cast<std::int32_t>(destination.origin.z + z) : 0};
          region.imageExtent = {size.width, n, 1};
          vkCmdCopyBufferToImage(cmd, staging->impl->buffer, destination.texture.impl->image, VK_IMAGE_LAYOUT_GENERAL,
                                 1, &region);
          core->pending_keep_alive.push_back(staging->impl);
          core->pending_keep_alive.push_back(destination.texture.impl);
        });
        if (!flushed) return std::unexpected(flushed.error());
        y0 += n;
      }
    }
    return {};
  }
  auto staging = staging_buffer(core, packed);
  if (!staging) return std::unexpected(staging.error());
  std::uint8_t* out = staging->impl->memory.mapped;
  // Drops both the padding after rows and any spare rows between layers, so the whole copy fits in
  // one region.
  for (std::uint32_t z = 0; z < size.depth_or_array_layers; ++z) {
    for (std::uint32_t y = 0; y < size.height; ++y) {
      std::memcpy(out, data.data() + layout.offset + z * bpr * rows + y * bpr, row);
      out += row;
    }
  }
  VkBufferImageCopy region{};
  region.imageSubresource = {aspect, destination.mip_level, is3d ? 0 : destination.origin.z,
                             is3d ? 1 : size.depth_or_array_layers};
  region.imageOffset = {static_cast<std::int32_t>(destination.origin.x), static_cast<std::int32_t>(destination.origin.y),
                        is3d ? static_cast<std::int32_t>(destination.origin.z) : 0};
  region.imageExtent = {size.width, size.height, is3d ? size.depth_or_array_layers : 1};
  // The lock is taken only now that the staging memory is filled, and is held until both resources
  // are on the keep-alive list.
  std::lock_guard lock(core->mutex);
  auto cmd = core->pending_commands_locked();
  if (!cmd) return std::unexpected(cmd.error());
  full_barrier(*cmd);
  vkCmdCopyBufferToImage(*cmd, staging->impl->buffer, destination.texture.impl->image, VK_IMAGE_LAYOUT_GENERAL, 1,
                         &region);
  core->pending_keep_alive.push_back(staging->impl);
  core->pending_keep_alive.push_back(destination.texture.impl);
  return {};
}

std::uint64_t texture_writes(const Queue& queue) {
  return queue.core ? queue.core->texture_writes.load(std::memory_order_relaxed) : 0;
}

// Tells before submission whether these commands count as writing textures. Any compute pass makes
// it true, even one that touches no texture.
bool writes_textures(const CommandBuffer& commands) { return commands.impl && commands.impl->writes_textures; }

// Two equal readings mean no counted write to this texture came between them. Textures that are
// not owned give no count, since their writes are not tracked.
std::optional<std::uint64_t> texture_writes(const Queue& queue, const Texture& texture) {
  if (!queue.core || !texture.impl || !texture.impl->owned) return std::nullopt;
  std::uint64_t writes = texture.impl->writes.load(std::memory_order_relaxed);
  // Any submitted compute work may have written a storage texture, so the shared count is added.
  // With 3 writes of its own and 5 shared, the result is 8; the next command buffer with a compute
  // pass makes it 9, even if it never touched this texture.
  if (texture.impl->descriptor.usage & TextureUsage::StorageBinding)
    writes += queue.core->storage_writes.load(std::memory_order_relaxed);
  return writes;
}

void Queue::on_submitted_work_done(std::function<void()> callback) const {
  // The callback is not run here; it is stored with the latest submission so far. Writes still
  // pending belong to a later submission and are not covered. The lock keeps that index and the
  // list in step with submit.
  std::lock_guard lock(core->mutex);
  core->done_callbacks.emplace_back(core->last_submitted, std::move(callback));
}

}  // namespace gpu
