// Render and compute pipelines, made at once or on a background thread.
#include <future>
#include <thread>

#include "internal.hpp"

namespace gpu {

VkCompareOp vk_compare(CompareFunction f);

// This also runs for an Impl whose creation failed. Vulkan ignores a null pipeline handle, so that
// case needs no test.
RenderPipeline::Impl::~Impl() { vkDestroyPipeline(core->device, pipeline, nullptr); }
ComputePipeline::Impl::~Impl() { vkDestroyPipeline(core->device, pipeline, nullptr); }

namespace {

// Kind "render pipeline" and label "sky" give: render pipeline "sky". The create functions put
// this in front of their error messages.
std::string quoted(std::string_view kind, const std::string& label) {
  return std::string(kind) + " \"" + label + "\"";
}

// The colour and the alpha equation share this table. In the alpha equation Vulkan reads a COLOR
// factor as its alpha component, so Src acts there like SrcAlpha. The return after the switch is
// reached only by a value that has no case.
VkBlendFactor vk_blend_factor(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero: return VK_BLEND_FACTOR_ZERO;
    case BlendFactor::One: return VK_BLEND_FACTOR_ONE;
    case BlendFactor::Src: return VK_BLEND_FACTOR_SRC_COLOR;
    case BlendFactor::OneMinusSrc: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha: return VK_BLEND_FACTOR_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::Dst: return VK_BLEND_FACTOR_DST_COLOR;
    case BlendFactor::OneMinusDst: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case BlendFactor::DstAlpha: return VK_BLEND_FACTOR_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case BlendFactor::SrcAlphaSaturated: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
    case BlendFactor::Constant: return VK_BLEND_FACTOR_CONSTANT_COLOR;
    case BlendFactor::OneMinusConstant: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
  }
  return VK_BLEND_FACTOR_ONE;
}

// For Min and Max Vulkan ignores the blend factors, so whatever the descriptor holds there has no
// effect.
VkBlendOp vk_blend_op(BlendOperation op) {
  switch (op) {
    case BlendOperation::Add: return VK_BLEND_OP_ADD;
    case BlendOperation::Subtract: return VK_BLEND_OP_SUBTRACT;
    case BlendOperation::ReverseSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendOperation::Min: return VK_BLEND_OP_MIN;
    case BlendOperation::Max: return VK_BLEND_OP_MAX;
  }
  return VK_BLEND_OP_ADD;
}

VkFormat vk_vertex_format(VertexFormat f) {
  switch (f) {
    case VertexFormat::Float32: return VK_FORMAT_R32_SFLOAT;
    case VertexFormat::Float32x2: return VK_FORMAT_R32G32_SFLOAT;
    case VertexFormat::Float32x3: return VK_FORMAT_R32G32B32_SFLOAT;
    case VertexFormat::Float32x4: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case VertexFormat::Uint32: return VK_FORMAT_R32_UINT;
    case VertexFormat::Uint32x2: return VK_FORMAT_R32G32_UINT;
    case VertexFormat::Uint32x4: return VK_FORMAT_R32G32B32A32_UINT;
    case VertexFormat::Unorm8x4: return VK_FORMAT_R8G8B8A8_UNORM;
  }
  return VK_FORMAT_UNDEFINED;
}

VkPrimitiveTopology vk_topology(PrimitiveTopology t) {
  switch (t) {
    case PrimitiveTopology::PointList: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case PrimitiveTopology::LineList: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case PrimitiveTopology::LineStrip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case PrimitiveTopology::TriangleList: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case PrimitiveTopology::TriangleStrip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
  }
  return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

// The layout a pipeline without one uses: no bind groups.
Result<std::shared_ptr<PipelineLayout::Impl>> layout_or_empty(const Device& device,
                                                              const std::optional<PipelineLayout>& layout,
                                                              const std::string& label) {
  // A handle with a null impl counts as no layout. The caller's layout is shared, not rebuilt, and
  // the pipeline's Impl later holds the same pointer.
  if (layout && layout->impl) return layout->impl;
  auto made = device.create_pipeline_layout({label, {}});
  if (!made) return std::unexpected(made.error());
  return made->impl;
}

}  // namespace

// Validates the descriptor, fills one Vulkan struct per pipeline stage or state, and hands them
// all to a single create call. The structs hold pointers to local vectors, to each other and to
// strings inside the descriptor, so these must all stay alive and unmoved until
// vkCreateGraphicsPipelines returns. Moving part of the setup into a helper that returns such a
// struct would leave dangling pointers.
Result<RenderPipeline> Device::create_render_pipeline(const RenderPipelineDescriptor& d) const {
  const std::string name = quoted("render pipeline", d.label);
  auto fail = [&](const std::string& why) { return std::unexpected(Error{ErrorType::Validation, name + ": " + why}); };
  // The checks come before the layout is made, so a rejected descriptor creates no Vulkan object.
  if (!d.vertex.module.impl) return fail("no vertex module");
  if (d.fragment && !d.fragment->module.impl) return fail("no fragment module");
  if (d.multisample.count != 1 && d.multisample.count != 4) return fail("sample count must be 1 or 4");
  // Vulkan treats an unknown entry point name as invalid usage and need not report it as an error.
  // Checking here turns it into a message that names both the entry point and the module.
  if (!d.vertex.module.impl->has_entry_point(d.vertex.entry_point)) {
    return fail("no entry point \"" + d.vertex.entry_point + "\" in " + d.vertex.module.label());
  }
  if (d.fragment && !d.fragment->module.impl->has_entry_point(d.fragment->entry_point)) {
    return fail("no entry point \"" + d.fragment->entry_point + "\" in " + d.fragment->module.label());
  }
  auto layout = layout_or_empty(*this, d.layout, d.label);
  if (!layout) return std::unexpected(layout.error());

  std::vector<VkPipelineShaderStageCreateInfo> stages;
  VkPipelineShaderStageCreateInfo vs{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  vs.stage = VK_SHADER_STAGE_VERTEX_BIT;
  vs.module = d.vertex.module.impl->module;
  vs.pName = d.vertex.entry_point.c_str();
  stages.push_back(vs);
  // Without a fragment state the pipeline has a vertex stage only, and further down it also gets
  // no colour targets.
  if (d.fragment) {
    VkPipelineShaderStageCreateInfo fs{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    fs.stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    fs.module = d.fragment->module.impl->module;
    fs.pName = d.fragment->entry_point.c_str();
    stages.push_back(fs);
  }

  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
  // The position in the buffers list becomes the Vulkan binding number, and each attribute refers
  // back to it. An attribute at location 3 with offset 12 in the second buffer becomes location 3,
  // binding 1, offset 12.
  for (std::uint32_t i = 0; i < d.vertex.buffers.size(); ++i) {
    const auto& b = d.vertex.buffers[i];
    bindings.push_back({i, static_cast<std::uint32_t>(b.array_stride),
                        b.step_mode == VertexStepMode::Instance ? VK_VERTEX_INPUT_RATE_INSTANCE
                                                                : VK_VERTEX_INPUT_RATE_VERTEX});
    for (const auto& a : b.attributes) {
      attributes.push_back({a.shader_location, i, vk_vertex_format(a.format), static_cast<std::uint32_t>(a.offset)});
    }
  }
  VkPipelineVertexInputStateCreateInfo vertex_input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  // Counts and data pointers are read only after the loop, because push_back may move the vectors'
  // storage.
  vertex_input.vertexBindingDescriptionCount = static_cast<std::uint32_t>(bindings.size());
  vertex_input.pVertexBindingDescriptions = bindings.data();
  vertex_input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
  vertex_input.pVertexAttributeDescriptions = attributes.data();

  VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  assembly.topology = vk_topology(d.primitive.topology);
  // Setting a strip index format is what turns primitive restart on; otherwise the restart index
  // is read as an ordinary vertex index.
  assembly.primitiveRestartEnable = d.primitive.strip_index_format.has_value() ? VK_TRUE : VK_FALSE;

  VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  // Only the counts are fixed here. The rectangles themselves are dynamic state, so their pointers
  // stay null.
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;

  // The viewport is flipped (negative height), so WebGPU's winding reads
  // the same in Vulkan's framebuffer space.
  VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  raster.cullMode = d.primitive.cull_mode == CullMode::Front  ? VK_CULL_MODE_FRONT_BIT
                    : d.primitive.cull_mode == CullMode::Back ? VK_CULL_MODE_BACK_BIT
                                                              : VK_CULL_MODE_NONE;
  raster.frontFace = d.primitive.front_face == FrontFace::Ccw ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
  raster.lineWidth = 1.0f;
  // A clamp without a constant or slope bias has nothing to limit, so it does not enable the bias
  // by itself.
  if (d.depth_stencil && (d.depth_stencil->depth_bias != 0 || d.depth_stencil->depth_bias_slope_scale != 0.0f)) {
    raster.depthBiasEnable = VK_TRUE;
    raster.depthBiasConstantFactor = static_cast<float>(d.depth_stencil->depth_bias);
    raster.depthBiasSlopeFactor = d.depth_stencil->depth_bias_slope_scale;
    raster.depthBiasClamp = d.depth_stencil->depth_bias_clamp;
  }

  VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  // The Vulkan sample count flags have the same numeric value as the count: 1 is
  // VK_SAMPLE_COUNT_1_BIT and 4 is VK_SAMPLE_COUNT_4_BIT. The cast relies on the check above
  // having let only these two through.
  multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(d.multisample.count);
  // Vulkan takes the mask by pointer, so it needs a variable that lives until the create call. One
  // 32-bit word is enough for up to 32 samples.
  const VkSampleMask mask = d.multisample.mask;
  multisample.pSampleMask = &mask;
  multisample.alphaToCoverageEnable = d.multisample.alpha_to_coverage_enabled ? VK_TRUE : VK_FALSE;

  VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
  // Without a depth state the zeroed struct leaves testing and writing off. With one the test is
  // on even if the compare function passes everything, because Vulkan writes no depth while the
  // test is disabled.
  if (d.depth_stencil) {
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = d.depth_stencil->depth_write_enabled ? VK_TRUE : VK_FALSE;
    depth.depthCompareOp = vk_compare(d.depth_stencil->depth_compare);
  }

  std::vector<VkPipelineColorBlendAttachmentState> blends;
  std::vector<VkFormat> color_formats;
  if (d.fragment) {
    // Blend states and formats are appended in step, so entry i of both vectors describes target
    // i. The two counts passed to Vulkan are therefore equal.
    for (const auto& t : d.fragment->targets) {
      VkPipelineColorBlendAttachmentState b{};
      // The mask bits are passed on untranslated, so they must have the same values as Vulkan's
      // colour component flags.
      b.colorWriteMask = t.write_mask;
      if (t.blend) {
        b.blendEnable = VK_TRUE;
        b.srcColorBlendFactor = vk_blend_factor(t.blend->color.src_factor);
        b.dstColorBlendFactor = vk_blend_factor(t.blend->color.dst_factor);
        b.colorBlendOp = vk_blend_op(t.blend->color.operation);
        b.srcAlphaBlendFactor = vk_blend_factor(t.blend->alpha.src_factor);
        b.dstAlphaBlendFactor = vk_blend_factor(t.blend->alpha.dst_factor);
        b.alphaBlendOp = vk_blend_op(t.blend->alpha.operation);
      }
      blends.push_back(b);
      color_formats.push_back(vk_format(*core->adapter, t.format));
    }
  }
  VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  blend.attachmentCount = static_cast<std::uint32_t>(blends.size());
  blend.pAttachments = blends.data();

  // These three values are not baked into the pipeline, so the command buffer has to set them
  // before a draw that uses them.
  const VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                           VK_DYNAMIC_STATE_BLEND_CONSTANTS};
  VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  dynamic.dynamicStateCount = 3;
  dynamic.pDynamicStates = dynamic_states;

  // The pipeline is made for dynamic rendering: this struct in the pNext chain takes the place of
  // a render pass object. The formats given here must match the attachments of the rendering in
  // which the pipeline is bound.
  VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
  rendering.colorAttachmentCount = static_cast<std::uint32_t>(color_formats.size());
  rendering.pColorAttachmentFormats = color_formats.data();
  if (d.depth_stencil) {
    rendering.depthAttachmentFormat = vk_format(*core->adapter, d.depth_stencil->format);
    // Depth and stencil share one image in this format, and Vulkan wants the two attachment
    // formats to be equal when both are set.
    if (d.depth_stencil->format == TextureFormat::Depth24PlusStencil8) {
      rendering.stencilAttachmentFormat = rendering.depthAttachmentFormat;
    }
  }

  VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  info.pNext = &rendering;
  info.stageCount = static_cast<std::uint32_t>(stages.size());
  info.pStages = stages.data();
  info.pVertexInputState = &vertex_input;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = &depth;
  info.pColorBlendState = &blend;
  info.pDynamicState = &dynamic;
  info.layout = (*layout)->layout;

  auto impl = std::make_shared<RenderPipeline::Impl>();
  impl->core = core;
  impl->label = d.label;
  // Keeps the layout alive as long as the pipeline, also when it is the empty one made above and
  // nobody else holds it.
  impl->layout = *layout;
  if (VkResult r = vkCreateGraphicsPipelines(core->device, VK_NULL_HANDLE, 1, &info, nullptr, &impl->pipeline);
      r != VK_SUCCESS) {
    // The Impl is dropped on return and its destructor passes this handle to vkDestroyPipeline, so
    // it must be null here.
    impl->pipeline = VK_NULL_HANDLE;
    return std::unexpected(vk_error(name, r));
  }
  core->set_name(reinterpret_cast<std::uint64_t>(impl->pipeline), VK_OBJECT_TYPE_PIPELINE, d.label);
  RenderPipeline pipeline;
  pipeline.impl = impl;
  return pipeline;
}

// Takes the same path as the render version, but a compute pipeline has one stage and no
// fixed-function state, so module, entry point and layout are all it needs.
Result<ComputePipeline> Device::create_compute_pipeline(const ComputePipelineDescriptor& d) const {
  const std::string name = quoted("compute pipeline", d.label);
  if (!d.module.impl) return std::unexpected(Error{ErrorType::Validation, name + ": no module"});
  if (!d.module.impl->has_entry_point(d.entry_point)) {
    return std::unexpected(Error{ErrorType::Validation, name + ": no entry point \"" + d.entry_point + "\" in " +
                                                            d.module.label()});
  }
  auto layout = layout_or_empty(*this, d.layout, d.label);
  if (!layout) return std::unexpected(layout.error());
  VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  // The stage struct is embedded in info, and the initialiser above sets only the outer sType, so
  // the inner one has to be set by hand.
  info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module = d.module.impl->module;
  info.stage.pName = d.entry_point.c_str();
  info.layout = (*layout)->layout;
  auto impl = std::make_shared<ComputePipeline::Impl>();
  impl->core = core;
  impl->label = d.label;
  impl->layout = *layout;
  if (VkResult r = vkCreateComputePipelines(core->device, VK_NULL_HANDLE, 1, &info, nullptr, &impl->pipeline);
      r != VK_SUCCESS) {
    impl->pipeline = VK_NULL_HANDLE;
    return std::unexpected(vk_error(name, r));
  }
  core->set_name(reinterpret_cast<std::uint64_t>(impl->pipeline), VK_OBJECT_TYPE_PIPELINE, d.label);
  ComputePipeline pipeline;
  pipeline.impl = impl;
  return pipeline;
}

// Both label functions dereference impl without a test, so they may only be called on a pipeline
// that came from a successful create.
const std::string& RenderPipeline::label() const { return impl->label; }
const std::string& ComputePipeline::label() const { return impl->label; }

// ---------------------------------------------------------------- background

template <class Pipeline>
struct PendingPipeline<Pipeline>::State {
  // Copies of a pending handle share this state, so a result taken through one copy is taken for
  // all of them. If the future came from std::async, destroying the last reference blocks until
  // the build has finished.
  std::future<Result<Pipeline>> future;
  bool taken = false;
};

// A wait of zero seconds only polls. The taken flag is tested first because get() leaves the
// future without a shared state, and waiting on such a future is undefined.
template <class Pipeline>
bool PendingPipeline<Pipeline>::is_ready() const {
  return state && !state->taken && state->future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Gives none both while the build is still running and after the result was taken, so a caller
// that polls in a loop must stop once it has received a result. A failed build is also a result
// and is handed over once.
template <class Pipeline>
std::optional<Result<Pipeline>> PendingPipeline<Pipeline>::try_take() {
  if (!is_ready()) return std::nullopt;
  state->taken = true;
  return state->future.get();
}

// Blocks until the build is done. A default-made handle without state gets the same error as one
// whose result was already taken.
template <class Pipeline>
Result<Pipeline> PendingPipeline<Pipeline>::wait() {
  if (!state || state->taken) return std::unexpected(Error{ErrorType::Validation, "pipeline already taken"});
  state->taken = true;
  return state->future.get();
}

// The member bodies are in this source file, so other files can link only against the two versions
// instantiated here.
template class PendingPipeline<RenderPipeline>;
template class PendingPipeline<ComputePipeline>;

namespace {

// Runs make on its own thread and returns at once with a handle to the result.
template <class Pipeline, class Make>
PendingPipeline<Pipeline> start(Make make) {
  PendingPipeline<Pipeline> pending;
  pending.state = std::make_shared<typename PendingPipeline<Pipeline>::State>();
  try {
    // The async policy rules out deferred execution, under which is_ready would never become true.
    // make is passed as an lvalue and so copied, which leaves it intact for the fallback below.
    pending.state->future = std::async(std::launch::async, make);
  } catch (...) {
    // No thread to be had: build it here instead.
    std::promise<Result<Pipeline>> done;
    // The value is set before the future is handed over, so the handle is ready as soon as the
    // caller gets it. The price is that the caller waits here for the whole build.
    done.set_value(make());
    pending.state->future = done.get_future();
  }
  return pending;
}

}  // namespace

// The lambda owns a copy of the device handle and the descriptor, so the caller may let both go
// while the build is still running. The build itself is the ordinary synchronous one, with the
// same checks and errors.
PendingPipeline<RenderPipeline> Device::create_render_pipeline_async(RenderPipelineDescriptor descriptor) const {
  return start<RenderPipeline>([device = *this, d = std::move(descriptor)] { return device.create_render_pipeline(d); });
}

PendingPipeline<ComputePipeline> Device::create_compute_pipeline_async(ComputePipelineDescriptor descriptor) const {
  return start<ComputePipeline>([device = *this, d = std::move(descriptor)] { return device.create_compute_pipeline(d); });
}

}  // namespace gpu
