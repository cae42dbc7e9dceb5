/*
 * Drives the gpu layer on a Vulkan adapter and checks the bytes that come back, along with the
 * errors, counters and object lifetimes it reports. A typical test creates resources through the
 * device, records passes or copies into a command encoder, submits that encoder, then reads a
 * texture or maps a buffer and compares exact values. Recording mistakes surface when the encoder
 * is finished, while creation mistakes come back as a result holding an error, so the failure
 * tests look in those two places. Mapping callbacks need a poll of the device before their results
 * may be used. Apart from the headless test, which opens its own instance and adapter, the tests
 * share the helpers of one fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include "gpu/activity.hpp"
#include "gpu/gpu.hpp"
#include "gpu/readback.hpp"
#include "gpu_test_support.hpp"
#include "internal.hpp"

namespace {

using namespace gpu;
using gpu_test::GpuTest;

// The usage of a texture that is drawn into and then read back. CopySrc is needed because the
// check copies the texels out after the pass.
constexpr std::uint32_t kTarget = TextureUsage::RenderAttachment | TextureUsage::CopySrc;

// Adds two drawing helpers to the support fixture, which supplies the device, the queue and the
// helpers for modules, textures, views, submission and reading back. Tests that need vertex
// buffers, bind groups or an explicit layout fill in their own pipeline descriptor instead.
class Gpu : public GpuTest {
 protected:
  // Builds a pipeline for one colour target from GLSL text, with no vertex buffers and no explicit
  // layout. The shaders must therefore generate their own positions and use no bindings. On
  // failure it records a test failure and returns an empty pipeline, so the caller carries on
  // rather than stopping here.
  RenderPipeline solid_pipeline(const std::string& label, TextureFormat format, const std::string& vs,
                                const std::string& fs, std::optional<BlendState> blend = {}, std::uint32_t samples = 1,
                                std::optional<DepthStencilState> depth = {}) {
    RenderPipelineDescriptor d;
    // The label also names both shader modules, so "srgb" yields "srgb vs" and "srgb fs", and an
    // error message points to the stage at fault.
    d.label = label;
    d.vertex = {module(label + " vs", vs, shaderc_vertex_shader), "main", {}};
    d.primitive.topology = PrimitiveTopology::TriangleStrip;
    d.fragment = FragmentState{module(label + " fs", fs, shaderc_fragment_shader), "main", {{format, blend}}};
    // The sample count, like the colour and depth formats, has to match the attachments of the
    // pass in which the pipeline is used.
    d.multisample.count = samples;
    d.depth_stencil = depth;
    auto made = device().create_render_pipeline(d);
    // The error is read only when the expectation fails, because gtest evaluates the streamed part
    // on failure alone. Success never touches error().
    EXPECT_TRUE(made) << made.error().message;
    return made ? *made : RenderPipeline{};
  }

  // Clears `target` to `clear` and draws one full-screen strip with `pipeline`.
  void clear_and_draw(const Texture& target, const Color& clear, const RenderPipeline& pipeline,
                      std::optional<TextureView> target_view = {}) {
    CommandEncoder encoder = device().create_command_encoder({"draw"});
    {
      // A given view replaces the texture's default one, which lets a caller draw through another
      // format. The pipeline must then be built for the view's format, not the texture's.
      RenderPassEncoder pass = encoder.begin_render_pass(
          {"draw", {{target_view ? *target_view : view(target), {}, LoadOp::Clear, StoreOp::Store, clear}}, {}});
      pass.set_pipeline(pipeline);
      // Four vertices of a triangle strip make two triangles, which together cover the quad that
      // the vertex shader generates.
      pass.draw(4);
      // The pass is ended, and its encoder destroyed with the block, before the command encoder is
      // submitted. An open pass would keep the command encoder from being finished.
      pass.end();
    }
    submit(encoder);
  }
};

// Checks what the adapter reports against what the other tests rely on: the Vulkan backend, limits
// at least as high as WebGPU's defaults, and the formats and sample counts they draw with.
TEST_F(Gpu, AdapterReportsInfoLimitsAndFormats) {
  const AdapterInfo info = gpu->adapter.get_info();
  EXPECT_EQ(info.backend, "vulkan");
  EXPECT_FALSE(info.name.empty());
  EXPECT_TRUE(gpu->adapter.limits().satisfies(Limits::webgpu_default()));
  // The adapter may offer more than 8192, so this is a lower bound, whereas the device's own limit
  // below is compared exactly.
  EXPECT_GE(gpu->adapter.max_texture_dimension_2d(), 8192u);
  EXPECT_EQ(device().label(), "deck-comp offscreen");
  EXPECT_EQ(device().limits().max_texture_dimension_2d, 8192u);  // the device has WebGPU's defaults

  struct Case {
    TextureFormat format;
    std::uint32_t samples;
    std::uint32_t usage;
  };
  const Case cases[] = {
      {TextureFormat::Rgba8UnormSrgb, 4, TextureUsage::RenderAttachment | TextureUsage::TextureBinding},
      {TextureFormat::Rgba16Float, 4, TextureUsage::RenderAttachment | TextureUsage::StorageBinding},
      {TextureFormat::Depth32Float, 4, TextureUsage::RenderAttachment},
      {TextureFormat::Rgba8Unorm, 1, TextureUsage::StorageBinding},
      {TextureFormat::Rgba32Float, 1, TextureUsage::TextureBinding},
  };
  for (const auto& c : cases) {
    const auto features = gpu->adapter.get_texture_format_features(c.format);
    EXPECT_TRUE(features.supports_sample_count(c.samples)) << format_name(c.format);
    // Masking with the wanted bits makes this a subset test: the format may allow further usages,
    // but none of those listed may be missing.
    EXPECT_EQ(features.allowed_usages & c.usage, c.usage) << format_name(c.format);
  }
  EXPECT_TRUE(gpu->adapter.get_texture_format_features(TextureFormat::Rgba16Float).blendable);

  // WebGPU's largest side is the limit: 8192 is fine, one more is refused.
  EXPECT_TRUE(device().create_texture({"big", {8192, 16, 1}, 1, 1, TextureDimension::D2, TextureFormat::Rgba8Unorm,
                                       TextureUsage::TextureBinding, {}}));
  auto too_big = device().create_texture({"too big", {8193, 16, 1}, 1, 1, TextureDimension::D2,
                                          TextureFormat::Rgba8Unorm, TextureUsage::TextureBinding, {}});
  // This has to stop the test on failure, since the next line reads the error and a successful
  // result holds none.
  ASSERT_FALSE(too_big);
  // The message is searched for the label in quotes, which shows that the error names the resource
  // that was refused.
  EXPECT_NE(too_big.error().message.find("\"too big\""), std::string::npos) << too_big.error().message;
}

// Shader output is linear, and storing it through an sRGB view encodes it. The test draws one
// colour through both views of the same texture and tells the two cases apart by the stored bytes.
TEST_F(Gpu, LinearColourIntoSrgbTargetReadsBackEncoded) {
  // The last field lists the extra format in which the texture may be viewed. The rgba8unorm view
  // made further down depends on that declaration.
  TextureDescriptor d{"offscreen target", {64, 64, 1}, 1, 1, TextureDimension::D2, TextureFormat::Rgba8UnormSrgb,
                      kTarget | TextureUsage::CopyDst | TextureUsage::TextureBinding, {TextureFormat::Rgba8Unorm}};
  auto target = device().create_texture(d);
  ASSERT_TRUE(target) << target.error().message;
  const std::string vs = gpu_test::quad_vertex_shader(-1, -1, 1, 1, 0);
  const std::string fs = gpu_test::solid_fragment_shader(0.2f, 0.3f, 0.4f, 1.0f);
  clear_and_draw(*target, {}, solid_pipeline("srgb", TextureFormat::Rgba8UnormSrgb, vs, fs));
  auto bytes = read(*target);
  ASSERT_EQ(bytes.size(), 64u * 64u * 4u);
  // Samples the first pixel, the start of row 32 (16,384 / 2 = 8,192 bytes in) and the last pixel,
  // so a partly covered target is noticed.
  for (std::size_t i : {std::size_t{0}, bytes.size() / 2, bytes.size() - 4}) {
    // The sRGB curve takes 0.2 to about 0.4845, and times 255 that is 123.5, stored as 124. In the
    // same way 0.3 gives 149 and 0.4 gives 170. Alpha is not encoded, so 1.0 stays 255.
    EXPECT_EQ(bytes[i], 124);
    EXPECT_EQ(bytes[i + 1], 149);
    EXPECT_EQ(bytes[i + 2], 170);
    EXPECT_EQ(bytes[i + 3], 255);
  }

  // Drawn through its rgba8unorm view the same values are stored unencoded.
  auto linear_view = target->create_view({"linear view", TextureFormat::Rgba8Unorm});
  ASSERT_TRUE(linear_view) << linear_view.error().message;
  // The pipeline is built for the view's format. The shaders are those of the first draw, so the
  // changed bytes come from the view alone.
  clear_and_draw(*target, {}, solid_pipeline("unorm", TextureFormat::Rgba8Unorm, vs, fs), *linear_view);
  bytes = read(*target);
  ASSERT_FALSE(bytes.empty());
  // Without encoding a channel is just the value times 255: 0.2 gives 51 and 0.4 gives 102. For
  // 0.3 the product is 76.5, which may round either way, hence the tolerance of one.
  EXPECT_EQ(bytes[0], 51);
  EXPECT_NEAR(bytes[1], 77, 1);
  EXPECT_EQ(bytes[2], 102);
}

TEST_F(Gpu, ClipSpaceHasYUpAndIndexedDrawsUseVertexBuffers) {
  // A quad over the upper half of clip space (y from 0 to 1), drawn from a
  // vertex buffer and a 32-bit index buffer, fills the top rows.
  auto target = texture("clip target", 8, 8, TextureFormat::Rgba8Unorm, kTarget);
  // Four corners of two floats each: bottom left (-1, 0), bottom right (1, 0), top left (-1, 1)
  // and top right (1, 1).
  const float vertices[] = {-1, 0, 1, 0, -1, 1, 1, 1};
  // Both triangles run counter-clockwise with y up: bottom left, bottom right, top left, then top
  // left, bottom right, top right. Back-face culling below depends on this order.
  const std::uint32_t indices[] = {0, 1, 2, 2, 1, 3};
  auto vb = device().create_buffer({"quad vertices", sizeof vertices, BufferUsage::Vertex | BufferUsage::CopyDst, false});
  auto ib = device().create_buffer({"quad indices", sizeof indices, BufferUsage::Index | BufferUsage::CopyDst, false});
  ASSERT_TRUE(vb && ib);
  ASSERT_TRUE(queue().write_buffer(*vb, 0, {reinterpret_cast<const std::uint8_t*>(vertices), sizeof vertices}));
  ASSERT_TRUE(queue().write_buffer(*ib, 0, {reinterpret_cast<const std::uint8_t*>(indices), sizeof indices}));

  RenderPipelineDescriptor d;
  d.label = "indexed";
  // The vertex buffer has a stride of 8 bytes, one vec2 per vertex, feeding shader location 0. A
  // stride that disagreed with the array above would pull the corners apart.
  d.vertex = {module("indexed vs",
                     "#version 450\nlayout(location = 0) in vec2 p;\nvoid main() { gl_Position = vec4(p, 0.5, 1); }\n",
                     shaderc_vertex_shader),
              "main",
              {{8, VertexStepMode::Vertex, {{VertexFormat::Float32x2, 0, 0}}}}};
  // Culling makes the test cover winding as well as position. If y were flipped without the front
  // face following, both triangles would be dropped and the top row would stay clear.
  d.primitive.cull_mode = CullMode::Back;  // counter-clockwise in y-up clip space is the front
  d.fragment = FragmentState{module("white", gpu_test::solid_fragment_shader(1, 1, 1, 1), shaderc_fragment_shader),
                             "main",
                             {{TextureFormat::Rgba8Unorm, {}}}};
  auto pipeline = device().create_render_pipeline(d);
  ASSERT_TRUE(pipeline) << pipeline.error().message;

  CommandEncoder encoder = device().create_command_encoder({"indexed"});
  // The target is cleared to the default colour, whose red the test expects to be 0, so the
  // undrawn half can be told from the white quad.
  RenderPassEncoder pass = encoder.begin_render_pass({"indexed", {{view(target), {}, LoadOp::Clear, StoreOp::Store, {}}}, {}});
  pass.set_pipeline(*pipeline);
  pass.set_vertex_buffer(0, *vb);
  pass.set_index_buffer(*ib, IndexFormat::Uint32);
  pass.draw_indexed(6);
  pass.end();
  submit(encoder);
  auto bytes = read(target);
  ASSERT_EQ(bytes.size(), 8u * 8u * 4u);
  // A row is 8 pixels of 4 bytes, or 32 bytes. Clip-space y from 0 to 1 covers rows 0 to 3, so the
  // checks at rows 3 and 4 sit on either side of the edge.
  EXPECT_EQ(bytes[0], 255) << "top row drawn";
  EXPECT_EQ(bytes[3 * 32], 255);
  EXPECT_EQ(bytes[4 * 32], 0) << "bottom half left clear";
  EXPECT_EQ(bytes[7 * 32], 0);
}

// Covers a four-sample float target, a depth test and a resolve in one pass. The result is read
// from the single-sample texture, since the multisampled one is made without CopySrc.
TEST_F(Gpu, MultisampledFloatPassWithDepthResolvesToFill) {
  constexpr std::uint32_t w = 16, h = 16;
  auto msaa = texture("msaa colour", w, h, TextureFormat::Rgba16Float, TextureUsage::RenderAttachment, 4);
  auto depth = texture("msaa depth", w, h, TextureFormat::Depth32Float, TextureUsage::RenderAttachment, 4);
  auto resolved = texture("resolved", w, h, TextureFormat::Rgba16Float, kTarget | TextureUsage::TextureBinding);
  // One depth state serves both pipelines. Depth writes must be on, because the second quad is
  // rejected only by the depth that the first one stored.
  DepthStencilState ds{TextureFormat::Depth32Float, true, CompareFunction::Less, 1, 1.0f, 0.0f};
  // The fill at depth 0.25 wins over a later quad at 0.75.
  auto fill = solid_pipeline("fill", TextureFormat::Rgba16Float, gpu_test::quad_vertex_shader(-1, -1, 1, 1, 0.25f),
                             gpu_test::solid_fragment_shader(0.25f, 0.5f, 1.0f, 1.0f), {}, 4, ds);
  // Drawn second on purpose: 0.75 is not less than the stored depth near 0.25, so no red reaches
  // the target. Without the depth test the later draw would win and the resolved colour would be
  // red.
  auto behind = solid_pipeline("behind", TextureFormat::Rgba16Float, gpu_test::quad_vertex_shader(-1, -1, 1, 1, 0.75f),
                               gpu_test::solid_fragment_shader(1.0f, 0.0f, 0.0f, 1.0f), {}, 4, ds);
  CommandEncoder encoder = device().create_command_encoder({"msaa"});
  // The resolve keeps the result, so the multisampled colour and the depth can be discarded at the
  // end of the pass. Depth is cleared to 1.0, the far end, so that the first quad passes the Less
  // comparison.
  RenderPassDescriptor rp{"msaa",
                          {{view(msaa), view(resolved), LoadOp::Clear, StoreOp::Discard, {0, 0, 0, 0}}},
                          RenderPassDepthStencilAttachment{view(depth), LoadOp::Clear, StoreOp::Discard, 1.0f, false}};
  RenderPassEncoder pass = encoder.begin_render_pass(rp);
  pass.set_pipeline(fill);
  pass.draw(4);
  pass.set_pipeline(behind);
  pass.draw(4);
  pass.end();
  submit(encoder);

  auto layout = readback_layout(TextureFormat::Rgba16Float, w, h);
  ASSERT_TRUE(layout);
  // Sixteen pixels of four 2-byte channels are 16 * 8 = 128 bytes. This is the unpadded size of a
  // row.
  EXPECT_EQ(layout->row_bytes, 128u);
  auto bytes = read(resolved);
  ASSERT_EQ(bytes.size(), w * h * 8);
  // The samples are the first pixel, pixel 131 (row 8, column 3) and the last pixel, number 255.
  for (std::size_t px : {std::size_t{0}, std::size_t{w * h / 2 + 3}, std::size_t{w * h - 1}}) {
    std::uint16_t halfs[4];
    // Copying into an array avoids reading the byte vector through a pointer to a wider type,
    // which would break the aliasing rules.
    std::memcpy(halfs, bytes.data() + px * 8, 8);
    // The values 0.25, 0.5 and 1.0 are exact in half precision, and all four samples of a pixel
    // hold the same colour, so the resolve loses nothing.
    EXPECT_FLOAT_EQ(gpu_test::half_to_float(halfs[0]), 0.25f) << px;
    EXPECT_FLOAT_EQ(gpu_test::half_to_float(halfs[1]), 0.5f) << px;
    EXPECT_FLOAT_EQ(gpu_test::half_to_float(halfs[2]), 1.0f) << px;
    EXPECT_FLOAT_EQ(gpu_test::half_to_float(halfs[3]), 1.0f) << px;
  }
}

// First checks the arithmetic of the readback layout, then that reading a real texture strips the
// padding again.
TEST_F(Gpu, ReadBackPadsRowsTo256Bytes) {
  struct Case {
    TextureFormat format;
    std::uint32_t width;
    std::uint32_t padded;
  };
  // Row sizes are rounded up to the next multiple of 256: 100 * 4 = 400 becomes 512, 64 * 4 = 256
  // stays as it is, and 100 * 8 = 800 becomes 1024.
  const Case cases[] = {
      {TextureFormat::Rgba8Unorm, 100, 512},
      {TextureFormat::Rgba8Unorm, 64, 256},  // already aligned
      {TextureFormat::Rgba16Float, 100, 1024},
  };
  for (const auto& c : cases) {
    auto layout = readback_layout(c.format, c.width, 3);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->padded_row_bytes, c.padded) << c.width;
    // The last row counts at its padded size too, so three rows of 512 bytes need 1,536.
    EXPECT_EQ(layout->buffer_size, c.padded * 3ull);
  }
  // A depth format has no layout here and comes back as an error, so callers must check the result
  // before using it.
  auto depth = readback_layout(TextureFormat::Depth24Plus, 4, 4);
  ASSERT_FALSE(depth);
  EXPECT_EQ(depth.error().message, "plain colour format");

  // A 100-pixel-wide target: every row comes back, unpadded and in order.
  constexpr std::uint32_t w = 100, h = 5;
  auto target = texture("wide", w, h, TextureFormat::Rgba8Unorm, kTarget | TextureUsage::CopyDst);
  std::vector<std::uint8_t> pixels(w * h * 4);
  // There are 400 bytes in a row, so i / 400 is the row number. Row 0 starts with 0 and row 1 with
  // 2,801 mod 256 = 241, so swapped or shifted rows show up in the comparison.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 400);
  // The source rows are tightly packed at 400 bytes, which a queue write accepts. The 256-byte
  // rule applies to copies recorded in an encoder.
  ASSERT_TRUE(queue().write_texture({target, 0, {}, TextureAspect::All}, pixels, {0, w * 4, h}, {w, h, 1}));
  auto bytes = read(target);
  EXPECT_EQ(bytes.size(), std::size_t{w} * h * 4);
  EXPECT_EQ(bytes, pixels);
}

// Follows a compute result the whole way: a view of one mip level is bound as storage, written by
// a shader, copied to a buffer in the same encoder and then mapped.
TEST_F(Gpu, ComputeWritesStorageTextureMipLevel) {
  // Per-level storage views: the shader writes mip 1 (8 x 8) of a 16 x 16
  // rgba8unorm texture.
  auto target = texture("storage", 16, 16, TextureFormat::Rgba8Unorm,
                        TextureUsage::StorageBinding | TextureUsage::CopySrc, 1, 2);
  // The last two numbers are the base level and the level count, so the view covers mip 1 alone.
  // The shader's image coordinates then run from 0 to 7.
  auto mip1 = view(target, {"storage mip 1", {}, {}, TextureAspect::All, 1, 1});
  auto layout = device().create_bind_group_layout(
      {"storage layout",
       {{0, ShaderStage::Compute, {}, {}, {}, StorageTextureBindingLayout{StorageTextureAccess::WriteOnly, TextureFormat::Rgba8Unorm}}}});
  ASSERT_TRUE(layout) << layout.error().message;
  auto group = device().create_bind_group({"storage group", *layout, {{0, {}, {}, mip1}}});
  ASSERT_TRUE(group) << group.error().message;
  auto pipeline_layout = device().create_pipeline_layout({"storage pipeline layout", {*layout}});
  ASSERT_TRUE(pipeline_layout);
  // Dividing by 255 cancels the unorm scaling, so the stored bytes are x * 16 and y * 32. The
  // largest are 7 * 16 = 112 and 7 * 32 = 224, so nothing is clamped.
  auto cs = module("gradient", R"(#version 450
layout(local_size_x = 8, local_size_y = 8) in;
layout(binding = 0, rgba8) uniform writeonly image2D img;
void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  imageStore(img, p, vec4(float(p.x) * 16.0 / 255.0, float(p.y) * 32.0 / 255.0, 1.0, 1.0));
})", shaderc_compute_shader);
  // The pipeline is made in the background, and wait() blocks until there is a result. Waiting
  // also takes that result, which is why a later try_take() must find nothing.
  auto pending = device().create_compute_pipeline_async({"gradient", *pipeline_layout, cs, "main"});
  auto pipeline = pending.wait();
  ASSERT_TRUE(pipeline) << pipeline.error().message;
  EXPECT_EQ(pipeline->label(), "gradient");
  EXPECT_FALSE(pending.try_take()) << "a result is handed over once";

  CommandEncoder encoder = device().create_command_encoder({"compute"});
  {
    ComputePassEncoder pass = encoder.begin_compute_pass({"compute"});
    pass.set_pipeline(*pipeline);
    pass.set_bind_group(0, *group);
    // A single workgroup of 8 x 8 invocations covers the mip level exactly.
    pass.dispatch_workgroups(1, 1);
  }  // ends on destruction
  // Each of the 8 rows gets 256 bytes although its texels take only 32, because an encoder copy
  // needs a row pitch that is a multiple of 256.
  auto readback = device().create_buffer({"mip readback", 256 * 8, BufferUsage::MapRead | BufferUsage::CopyDst, false});
  ASSERT_TRUE(readback);
  // Recorded after the compute pass has ended, so the copy sees the shader's writes. The 1 after
  // the texture selects the mip level.
  encoder.copy_texture_to_buffer({target, 1, {}, TextureAspect::All}, {*readback, {0, 256, 8}}, {8, 8, 1});
  bool mapped = false;
  // The mapping request travels with the encoder and takes effect on submission, after the copy.
  // The callback writes to a local variable, so the poll below has to complete before that
  // variable goes out of scope.
  encoder.map_buffer_on_submit(*readback, MapMode::Read, [&](Result<void> r) { mapped = r.has_value(); });
  submit(encoder);
  ASSERT_TRUE(device().poll(Maintain::Wait));
  ASSERT_TRUE(mapped);
  auto range = readback->get_mapped_range();
  ASSERT_TRUE(range);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      // Rows are addressed with the padded pitch of 256 bytes, not with the 32 bytes that hold
      // texels.
      const std::uint8_t* px = range->data() + y * 256 + x * 4;
      EXPECT_EQ(px[0], x * 16) << x << "," << y;
      EXPECT_EQ(px[1], y * 32) << x << "," << y;
      EXPECT_EQ(px[2], 255);
    }
  }
  readback->unmap();
}

// One bind group serves both draws, the dynamic offset choosing the colour and the viewport
// choosing the half. The end of the test checks two mistakes that are reported when the encoder is
// finished.
TEST_F(Gpu, UniformsWithDynamicOffsetsAndPixelViewports) {
  // Two 256-byte records in one buffer; the left half of the target is drawn
  // with the first, the right half with the second.
  auto uniforms = device().create_buffer({"quads", 512, BufferUsage::Uniform | BufferUsage::CopyDst, false});
  ASSERT_TRUE(uniforms);
  std::vector<float> records(128, 0.0f);
  records[0] = 1, records[3] = 1;   // red
  // Float 64 sits at byte 256, where the second record starts, so index 65 is its green channel
  // and 67 its alpha.
  records[65] = 1, records[67] = 1;  // green at byte 256
  ASSERT_TRUE(queue().write_buffer(*uniforms, 0, {reinterpret_cast<const std::uint8_t*>(records.data()), 512}));
  // The binding is declared with a dynamic offset and a minimum size of 16 bytes, the size of the
  // shader's one vec4. Both pipeline stages may see it.
  auto layout = device().create_bind_group_layout(
      {"quad uniform",
       {{0, ShaderStage::Vertex | ShaderStage::Fragment, BufferBindingLayout{BufferBindingType::Uniform, true, 16}}}});
  ASSERT_TRUE(layout) << layout.error().message;
  // The bound range is 16 bytes from offset 0, and the dynamic offset is added to it when the
  // group is set. Offset 256 thus reads the green record without a second bind group.
  auto group = device().create_bind_group({"quad uniform", *layout, {{0, BufferBinding{*uniforms, 0, 16}}}});
  ASSERT_TRUE(group) << group.error().message;
  auto pipeline_layout = device().create_pipeline_layout({"quad", {*layout}});
  ASSERT_TRUE(pipeline_layout);
  RenderPipelineDescriptor d;
  d.label = "uniform colour";
  d.layout = *pipeline_layout;
  d.vertex = {module("uniform vs", gpu_test::quad_vertex_shader(-1, -1, 1, 1, 0), shaderc_vertex_shader), "main", {}};
  d.primitive.topology = PrimitiveTopology::TriangleStrip;
  d.fragment = FragmentState{module("uniform fs", R"(#version 450
layout(set = 0, binding = 0) uniform Q { vec4 color; } q;
layout(location = 0) out vec4 color;
void main() { color = q.color; })", shaderc_fragment_shader), "main", {{TextureFormat::Rgba8Unorm, {}}}};
  auto pipeline = device().create_render_pipeline(d);
  ASSERT_TRUE(pipeline) << pipeline.error().message;

  auto target = texture("halves", 8, 4, TextureFormat::Rgba8Unorm, kTarget);
  CommandEncoder encoder = device().create_command_encoder({"halves"});
  RenderPassEncoder pass = encoder.begin_render_pass({"halves", {{view(target), {}, LoadOp::Clear, StoreOp::Store, {}}}, {}});
  pass.set_bind_group(0, *group, std::array<std::uint32_t, 1>{0});  // before the pipeline, as WebGPU allows
  pass.set_pipeline(*pipeline);
  // The quad covers the whole of clip space, so the viewport alone limits it to columns 0 to 3.
  // The second viewport starts at column 4.
  pass.set_viewport(0, 0, 4, 4, 0, 1);
  pass.draw(4);
  // Only the offset changes here. The pipeline set earlier stays in force for the second draw.
  pass.set_bind_group(0, *group, std::array<std::uint32_t, 1>{256});
  pass.set_viewport(4, 0, 4, 4, 0, 1);
  pass.draw(4);
  pass.end();
  submit(encoder);
  auto bytes = read(target);
  ASSERT_EQ(bytes.size(), 8u * 4u * 4u);
  const std::uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
  // Rows are 32 bytes. The four pixels checked are (0, 1) and (3, 2) in red, then (4, 1) and (7,
  // 3) in green, so columns 3 and 4 test both sides of the boundary.
  EXPECT_EQ(std::memcmp(bytes.data() + 1 * 32 + 0, red, 4), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 2 * 32 + 3 * 4, red, 4), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 1 * 32 + 4 * 4, green, 4), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 3 * 32 + 7 * 4, green, 4), 0);

  // A misaligned dynamic offset is an error of the encoder, named at finish.
  CommandEncoder bad = device().create_command_encoder({"misaligned"});
  RenderPassEncoder bad_pass = bad.begin_render_pass({"x", {{view(target), {}, LoadOp::Load, StoreOp::Store, {}}}, {}});
  // The offset 100 is not a multiple of the 256-byte spacing used above. The call itself returns
  // nothing, so the mistake is kept and reported by finish().
  bad_pass.set_bind_group(0, *group, std::array<std::uint32_t, 1>{100});
  bad_pass.end();
  auto finished = bad.finish();
  ASSERT_FALSE(finished);
  EXPECT_NE(finished.error().message.find("\"misaligned\""), std::string::npos) << finished.error().message;

  // Drawing with a pipeline whose bind group was never set is refused.
  CommandEncoder unbound = device().create_command_encoder({"unbound"});
  RenderPassEncoder unbound_pass = unbound.begin_render_pass({"x", {{view(target), {}, LoadOp::Load, StoreOp::Store, {}}}, {}});
  unbound_pass.set_pipeline(*pipeline);
  unbound_pass.draw(4);
  unbound_pass.end();
  // This encoder goes to finish() directly instead of through the submit helper, because the
  // refusal itself is what the test wants to inspect.
  auto refused = unbound.finish();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("not set"), std::string::npos) << refused.error().message;
}

// Runs one source colour over one background through each blend state and compares the result with
// values worked out by hand.
TEST_F(Gpu, BlendVariants) {
  // Premultiplied source (0.5, 0, 0, 0.5) over a cleared (0, 0, 1, 1) target.
  const BlendComponent over{BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add};
  // The colour channels are summed: red 0.5 + 0 and blue 0 + 1, giving 128 and 255.
  const BlendComponent add{BlendFactor::One, BlendFactor::One, BlendOperation::Add};
  // The source adds no colour of its own and its alpha scales what is there: blue and alpha both
  // go from 1 to 0.5, stored as 128.
  const BlendComponent mask{BlendFactor::Zero, BlendFactor::SrcAlpha, BlendOperation::Add};
  // The source is weighted by one minus the target and the target is kept: red is 0.5 * (1 - 0) +
  // 0 = 0.5, blue is 0 * (1 - 1) + 1 = 1.
  const BlendComponent screen{BlendFactor::OneMinusDst, BlendFactor::One, BlendOperation::Add};
  struct Case {
    const char* name;
    std::optional<BlendState> blend;
    std::uint8_t want[4];
  };
  // Without a blend state the source overwrites the target. For "normal", blue is 0 + 1 * (1 -
  // 0.5) = 0.5 and alpha is 0.5 + 1 * 0.5 = 1, hence 128 and 255. "add" and "screen" use the same
  // alpha rule as "normal".
  const Case cases[] = {
      {"replace", std::nullopt, {128, 0, 0, 128}},
      {"normal", BlendState{over, over}, {128, 0, 128, 255}},
      {"add", BlendState{add, over}, {128, 0, 255, 255}},
      {"screen", BlendState{screen, over}, {128, 0, 255, 255}},
      {"mask", BlendState{mask, mask}, {0, 0, 128, 128}},
  };
  auto target = texture("blend target", 4, 4, TextureFormat::Rgba8Unorm, kTarget);
  for (const auto& c : cases) {
    auto pipeline = solid_pipeline(c.name, TextureFormat::Rgba8Unorm, gpu_test::quad_vertex_shader(-1, -1, 1, 1, 0),
                                   gpu_test::solid_fragment_shader(0.5f, 0, 0, 0.5f), c.blend);
    // The target is shared by the cases, so the clear is what keeps one case's result from leaking
    // into the next.
    clear_and_draw(target, {0, 0, 1, 1}, pipeline);
    auto bytes = read(target);
    ASSERT_EQ(bytes.size(), 64u);
    // Byte 20 is the pixel at (1, 1): one row of 16 bytes plus one pixel of 4. Since 0.5 * 255 =
    // 127.5 may round either way, the comparison allows a difference of one.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(bytes[20 + i], c.want[i], 1) << c.name << " channel " << i;
  }
}

// A queue write has to land after the submissions made before it and ahead of those made after it.
// The second part covers the states and errors of buffer mapping.
TEST_F(Gpu, QueueWritesAreOrderedBetweenSubmits) {
  auto source = device().create_buffer({"source", 16, BufferUsage::CopySrc | BufferUsage::CopyDst, false});
  auto first = device().create_buffer({"first", 16, BufferUsage::MapRead | BufferUsage::CopyDst, false});
  auto second = device().create_buffer({"second", 16, BufferUsage::MapRead | BufferUsage::CopyDst, false});
  ASSERT_TRUE(source && first && second);
  // Overwrites the same source buffer on each call and copies it out in a submission of its own.
  // If the write of 9 overtook the first copy, that copy would hold 9 as well.
  auto copy_into = [&](const Buffer& to, std::uint8_t value) {
    const std::vector<std::uint8_t> data(16, value);
    ASSERT_TRUE(queue().write_buffer(*source, 0, data));
    CommandEncoder encoder = device().create_command_encoder({"copy"});
    encoder.copy_buffer_to_buffer(*source, 0, to, 0, 16);
    submit(encoder);
  };
  copy_into(*first, 7);
  copy_into(*second, 9);  // written after the first submit, so the first copy saw 7

  std::vector<int> order;
  // The callback records its number, or the negated number on failure, so a single vector shows
  // both the order and the outcome.
  first->map_async(MapMode::Read, [&](Result<void> r) { order.push_back(r ? 1 : -1); });
  second->map_async(MapMode::Read, [&](Result<void> r) { order.push_back(r ? 2 : -2); });
  EXPECT_EQ(first->map_state(), MapState::Pending);
  // rfind with position 0 tests whether the message starts with the given text. Until the mapping
  // completes, the range is an error instead of a pointer.
  EXPECT_EQ(first->get_mapped_range().error().message.rfind("mapped range", 0), 0u) << "not mapped yet";
  ASSERT_TRUE(device().poll(Maintain::Wait));
  // The poll runs the callbacks in the order in which the mappings were requested.
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ((*first->get_mapped_range())[15], 7);
  EXPECT_EQ((*second->get_mapped_range())[0], 9);

  // Mapping twice, or a buffer that cannot be mapped, fails at once.
  std::optional<Error> twice, unmappable;
  // The buffer is still mapped, so this request fails. Its callback runs before map_async returns,
  // which is why the check below needs no poll.
  first->map_async(MapMode::Read, [&](Result<void> r) { if (!r) twice = r.error(); });
  // The source buffer was created without MapRead, so it can never be mapped for reading.
  source->map_async(MapMode::Read, [&](Result<void> r) { if (!r) unmappable = r.error(); });
  EXPECT_TRUE(twice && unmappable);
  // The refused second request leaves the first mapping in place, so one unmap still brings the
  // buffer back to the unmapped state.
  first->unmap();
  second->unmap();
  EXPECT_EQ(first->map_state(), MapState::Unmapped);
}

TEST_F(Gpu, LargeQueueWritesGoThroughABoundedStagingBuffer) {
  // Above the staging bound a write is split into bands of rows (here 1,022
  // rows of 16,400 bytes and a shorter last band); padded source rows, a
  // data offset and a write at an origin keep their meaning.
  constexpr std::uint32_t w = 4100, h = 1100;
  // Stops the build if the bound is ever raised past 18,040,000 bytes, since the write would then
  // fit in one piece and the test would no longer reach the splitting code.
  static_assert(std::uint64_t{w} * h * 4 > gpu::kStagingChunkBytes);
  auto target = texture("large", w, h, TextureFormat::Rgba8Unorm, TextureUsage::CopySrc | TextureUsage::CopyDst);
  // Each source row carries 8 extra bytes after its 16,400 bytes of texels, and the data starts 4
  // bytes in. Mixing up the pitch with the row size would shift every row after the first.
  constexpr std::uint32_t pitch = w * 4 + 8;
  std::vector<std::uint8_t> source(4 + std::size_t{pitch} * h);
  // The term i * 13 alone repeats every 256 bytes. Adding i / 7919 shifts the pattern slowly, so a
  // band copied from the wrong place does not match by chance.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 13 + i / 7919);
  ASSERT_TRUE(queue().write_texture({target, 0, {}, TextureAspect::All}, source, {4, pitch, h}, {w, h, 1}));
  std::vector<std::uint8_t> expected(std::size_t{w} * h * 4);
  // Builds the tight image a single copy would produce: row y comes from 4 + y * 16,408 in the
  // source and goes to y * 16,400.
  for (std::uint32_t y = 0; y < h; ++y)
    std::memcpy(&expected[std::size_t{y} * w * 4], &source[4 + std::size_t{y} * pitch], std::size_t{w} * 4);

  // The patch is 4,090 x 1,090 and ends at column 4,093 and row 1,095. A border of the first write
  // survives on all four sides, which exposes bands that miss the origin.
  constexpr std::uint32_t x0 = 3, y0 = 5, pw = w - 10, ph = h - 10;
  std::vector<std::uint8_t> patch(std::size_t{pw} * ph * 4);
  for (std::size_t i = 0; i < patch.size(); ++i) patch[i] = static_cast<std::uint8_t>(255 - i % 251);
  ASSERT_TRUE(queue().write_texture({target, 0, {x0, y0, 0}, TextureAspect::All}, patch, {0, pw * 4, ph}, {pw, ph, 1}));
  // Overlays the patch on the expected image. Row y of the patch belongs at row 5 + y, starting at
  // column 3.
  for (std::uint32_t y = 0; y < ph; ++y)
    std::memcpy(&expected[(std::size_t{y0 + y} * w + x0) * 4], &patch[std::size_t{y} * pw * 4], std::size_t{pw} * 4);
  EXPECT_TRUE(read(target) == expected) << "the banded writes land where a single copy would";

  // A large buffer write, in chunks, in order.
  const std::uint64_t size = gpu::kStagingChunkBytes * 2 + 1024;
  // The size is two full chunks plus 1,024 bytes, so the write needs at least three pieces, and
  // the end of one chunk has to meet the start of the next.
  auto buffer = device().create_buffer({"large", size, BufferUsage::MapRead | BufferUsage::CopyDst, false});
  ASSERT_TRUE(buffer);
  std::vector<std::uint8_t> data(size);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + i / 65521);
  ASSERT_TRUE(queue().write_buffer(*buffer, 0, data));
  bool mapped = false;
  buffer->map_async(MapMode::Read, [&](Result<void> r) { mapped = r.has_value(); });
  ASSERT_TRUE(device().poll(Maintain::Wait));
  ASSERT_TRUE(mapped);
  const auto range = buffer->get_mapped_range();
  ASSERT_TRUE(range);
  // The form with four iterators compares the lengths as well, so a mapped range of the wrong size
  // fails too.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), range->begin(), range->end()));
  buffer->unmap();

  // This reads the queue's internal record of its largest staging buffer. The content checks above
  // would pass with one huge buffer, so only this one proves the bound.
  EXPECT_LE(queue().core->largest_staging.load(), gpu::kStagingChunkBytes)
      << "no staging buffer holds a second copy of a large write";
}

// Sends the same pixels through each kind of copy: queue to texture, texture to buffer and back,
// and texture to texture.
TEST_F(Gpu, TextureAndBufferCopies) {
  // write_texture takes unpadded rows (3 px x 4 bytes = 12 bytes a row).
  auto a = texture("copy a", 3, 2, TextureFormat::Rgba8Unorm, TextureUsage::CopySrc | TextureUsage::CopyDst);
  auto b = texture("copy b", 3, 2, TextureFormat::Rgba8Unorm, TextureUsage::CopySrc | TextureUsage::CopyDst);
  std::vector<std::uint8_t> pixels(24);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(10 + i);
  ASSERT_TRUE(queue().write_texture({a, 0, {}, TextureAspect::All}, pixels, {0, 12, 2}, {3, 2, 1}));
  // Two rows at the 256-byte pitch need 512 bytes, although a row holds only 12 bytes of texels.
  auto staging = device().create_buffer({"rows", 512, BufferUsage::CopySrc | BufferUsage::CopyDst, false});
  ASSERT_TRUE(staging);
  CommandEncoder encoder = device().create_command_encoder({"copies"});
  // a -> buffer (256-byte rows) -> b, then b is read back.
  encoder.copy_texture_to_buffer({a, 0, {}, TextureAspect::All}, {*staging, {0, 256, 2}}, {3, 2, 1});
  // Both copies are in one encoder, so the second depends on the first having filled the buffer.
  // The same layout is used both ways, which keeps the padding out of the texture.
  encoder.copy_buffer_to_texture({*staging, {0, 256, 2}}, {b, 0, {}, TextureAspect::All}, {3, 2, 1});
  submit(encoder);
  EXPECT_EQ(read(b), pixels);

  CommandEncoder t2t = device().create_command_encoder({"texture to texture"});
  // Moves the single texel at (1, 0) of b to (0, 1) of a.
  t2t.copy_texture_to_texture({b, 0, {1, 0, 0}, TextureAspect::All}, {a, 0, {0, 1, 0}, TextureAspect::All}, {1, 1, 1});
  submit(t2t);
  auto bytes = read(a);
  ASSERT_EQ(bytes.size(), 24u);
  // The target texel starts at byte 12, one row down, and the source texel at byte 4. Both
  // textures held the same pixels before, so the first byte here changes from 22 to 14.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 12, bytes.begin() + 16),
            std::vector<std::uint8_t>(pixels.begin() + 4, pixels.begin() + 8));

  // Unpadded rows are refused in encoder copies, with the encoder's label.
  CommandEncoder bad = device().create_command_encoder({"unpadded"});
  // A pitch of 12 bytes was fine for write_texture above but is refused here, and the error
  // appears only at finish().
  bad.copy_texture_to_buffer({a, 0, {}, TextureAspect::All}, {*staging, {0, 12, 2}}, {3, 2, 1});
  auto finished = bad.finish();
  ASSERT_FALSE(finished);
  EXPECT_NE(finished.error().message.find("multiple of 256"), std::string::npos) << finished.error().message;
  EXPECT_NE(finished.error().message.find("\"unpadded\""), std::string::npos);
}

// The count of what may have changed a texture moves with every write into
// one and stays put for reads, buffer work and empty submissions; each
// texture's own count moves only with writes into it (a compute pass with
// every storage texture's), once a submission.
TEST_F(Gpu, TextureWritesCountWhatMayChangeATexture) {
  auto a = texture("written a", 4, 4, TextureFormat::Rgba8Unorm,
                   TextureUsage::CopySrc | TextureUsage::CopyDst | TextureUsage::RenderAttachment);
  auto b = texture("written b", 4, 4, TextureFormat::Rgba8Unorm, TextureUsage::CopySrc | TextureUsage::CopyDst);
  // This texture is never bound or written. It is here because a compute pass is counted against
  // every texture with storage usage, whether or not the pass touches it.
  auto stored = texture("storage", 4, 4, TextureFormat::Rgba8Unorm, TextureUsage::StorageBinding);
  auto samples = texture("multisampled", 4, 4, TextureFormat::Rgba8Unorm, TextureUsage::RenderAttachment, 4);
  auto rows = device().create_buffer({"rows", 1024, BufferUsage::CopySrc | BufferUsage::CopyDst, false});
  ASSERT_TRUE(rows);
  const std::vector<std::uint8_t> pixels(64, 7);
  // One action and the amounts by which four counters should grow: the queue's total, then those
  // of texture a, texture b and the storage texture.
  struct Case {
    const char* what;
    std::function<void()> run;
    std::uint64_t writes, a_writes, b_writes, storage_writes;
  };
  // Wraps a recording step so that it runs later, when the loop calls it. The recorder is captured
  // by value, because the parameter is a reference that would dangle once this lambda has
  // returned.
  const auto submitted = [&](const char* label, const std::function<void(CommandEncoder&)>& record) {
    return [this, label, record] {
      CommandEncoder encoder = device().create_command_encoder({label});
      record(encoder);
      submit(encoder);
    };
  };
  const Case cases[] = {
      {"write_texture", [&] { ASSERT_TRUE(queue().write_texture({a, 0, {}, TextureAspect::All}, pixels, {0, 16, 4}, {4, 4, 1})); }, 1, 1, 0, 0},
      {"write_buffer", [&] { ASSERT_TRUE(queue().write_buffer(*rows, 0, pixels)); }, 0, 0, 0, 0},
      {"an empty submission", submitted("empty", [](CommandEncoder&) {}), 0, 0, 0, 0},
      {"a copy out of a texture",
       submitted("out", [&](CommandEncoder& e) { e.copy_texture_to_buffer({a, 0, {}, TextureAspect::All}, {*rows, {0, 256, 4}}, {4, 4, 1}); }), 0, 0, 0, 0},
      {"a buffer copy", submitted("buffers", [&](CommandEncoder& e) { e.copy_buffer_to_buffer(*rows, 0, *rows, 512, 256); }), 0, 0, 0, 0},
      {"a copy into a texture",
       submitted("in", [&](CommandEncoder& e) { e.copy_buffer_to_texture({*rows, {0, 256, 4}}, {b, 0, {}, TextureAspect::All}, {4, 4, 1}); }), 1, 0, 1, 0},
      {"a texture copy",
       submitted("across", [&](CommandEncoder& e) { e.copy_texture_to_texture({b, 0, {}, TextureAspect::All}, {a, 0, {}, TextureAspect::All}, {4, 4, 1}); }), 1, 1, 0, 0},
      {"a render pass",
       submitted("pass", [&](CommandEncoder& e) { e.begin_render_pass({"clear", {{view(a), {}, LoadOp::Clear, StoreOp::Store, {0, 0, 0, 1}}}, {}}).end(); }), 1, 1, 0, 0},
      {"a pass resolving into a texture",
       submitted("resolve", [&](CommandEncoder& e) { e.begin_render_pass({"resolve", {{view(samples), view(a), LoadOp::Clear, StoreOp::Store, {0, 0, 0, 1}}}, {}}).end(); }), 1, 1, 0, 0},
      {"a compute pass", submitted("compute", [](CommandEncoder& e) { e.begin_compute_pass().end(); }), 1, 0, 0, 1},
      {"two passes in one submission",
       submitted("both", [&](CommandEncoder& e) {
         // Both render passes write a, yet its count and the total grow by one, since the counting
         // is per submission. The compute pass adds the storage texture without raising the total
         // further.
         e.begin_render_pass({"load", {{view(a), {}, LoadOp::Load, StoreOp::Store, {}}}, {}}).end();
         e.begin_render_pass({"again", {{view(a), {}, LoadOp::Load, StoreOp::Store, {}}}, {}}).end();
         e.begin_compute_pass().end();
       }), 1, 1, 0, 1},
  };
  // The count of one texture is optional, and a missing one is read as 0 here. Such a texture
  // would then fail the cases that expect growth.
  const auto count = [&](const Texture& t) { return texture_writes(queue(), t).value_or(0); };
  for (const Case& c : cases) {
    // The counters keep growing across the table, so each case is judged by the difference and the
    // order of the cases does not matter to the numbers.
    const std::uint64_t before = texture_writes(queue());
    const std::uint64_t a_before = count(a), b_before = count(b), storage_before = count(stored);
    c.run();
    EXPECT_EQ(texture_writes(queue()) - before, c.writes) << c.what;
    EXPECT_EQ(count(a) - a_before, c.a_writes) << c.what << ": texture a";
    EXPECT_EQ(count(b) - b_before, c.b_writes) << c.what << ": texture b";
    EXPECT_EQ(count(stored) - storage_before, c.storage_writes) << c.what << ": the storage texture";
  }
  EXPECT_FALSE(texture_writes(queue(), Texture{})) << "no texture, no count";
}

// Bad shader code has to come back as a validation error that names the module and the reason, not
// as a crash or a failure later on.
TEST_F(Gpu, InvalidSpirvIsAnErrorValueNamingTheModule) {
  const std::uint32_t words[] = {0x07230203, 0x00010000, 0, 5, 0, 0xDEADBEEF, 42};
  auto made = device().create_shader_module({"broken quad", words});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().type, ErrorType::Validation);
  EXPECT_NE(made.error().message.find("\"broken quad\""), std::string::npos) << made.error().message;
  EXPECT_NE(made.error().message.find("invalid SPIR-V"), std::string::npos) << made.error().message;
  // A module with no words at all is refused in the same way.
  auto empty = device().create_shader_module({"empty", {}});
  EXPECT_FALSE(empty);
  // TearDown checks that the driver never saw either module.
}

// Checks that recorded commands keep their resources alive: the texture is counted from its
// creation until a poll has seen its submission complete.
TEST_F(Gpu, DroppedTextureLivesUntilItsSubmissionCompletes) {
  // The count is taken before the texture is made and compared by difference, so textures that
  // already exist on the device do not matter.
  const std::uint64_t before = device().stats().textures;
  auto pipeline = solid_pipeline("drop", TextureFormat::Rgba8Unorm, gpu_test::quad_vertex_shader(-1, -1, 1, 1, 0),
                                 gpu_test::solid_fragment_shader(1, 0, 1, 1));
  CommandEncoder encoder = device().create_command_encoder({"dropped"});
  {
    auto target = texture("short-lived", 512, 512, TextureFormat::Rgba8Unorm, TextureUsage::RenderAttachment);
    RenderPassEncoder pass = encoder.begin_render_pass({"dropped", {{view(target), {}, LoadOp::Clear, StoreOp::Store, {}}}, {}});
    pass.set_pipeline(pipeline);
    pass.draw(4);
    pass.end();
  }  // the handle and its view are gone; the recorded pass still holds them
  // Nothing has been submitted yet, so the encoder alone is holding the texture at this point.
  EXPECT_EQ(device().stats().textures, before + 1);
  submit(encoder);
  EXPECT_EQ(device().stats().textures, before + 1) << "destroyed while the GPU may still use it";
  // Waiting completes the submission and lets go of what it held, after which both the texture
  // count and the pending count drop.
  ASSERT_TRUE(device().poll(Maintain::Wait));
  EXPECT_EQ(device().stats().textures, before);
  EXPECT_EQ(device().stats().pending_submissions, 0u);
}

// Creation is where descriptors are validated. Valid ones must keep their label, and a refused one
// must return an error and leave no descriptor pool behind.
TEST_F(Gpu, LabelsSamplersAndLayoutsAreCheckedWhenMade) {
  SamplerDescriptor linear_clamp{"linear clamp"};
  linear_clamp.mag_filter = linear_clamp.min_filter = FilterMode::Linear;
  // Copied after the filters were set, so the two samplers differ only in label and address mode.
  SamplerDescriptor linear_repeat = linear_clamp;
  linear_repeat.label = "linear repeat";
  linear_repeat.address_mode_u = linear_repeat.address_mode_v = AddressMode::Repeat;
  SamplerDescriptor shadow{"shadow"};
  // Linear filtering of depth comparisons is optional for a driver, so the test asks first and
  // falls back to nearest.
  const FilterMode depth_filter =
      device().supports_linear_depth_comparison(TextureFormat::Depth32Float) ? FilterMode::Linear : FilterMode::Nearest;
  shadow.mag_filter = shadow.min_filter = depth_filter;
  shadow.compare = CompareFunction::LessEqual;
  SamplerDescriptor lod{"lod clamp"};
  lod.lod_min_clamp = 1, lod.lod_max_clamp = 3;
  for (const auto& d : {linear_clamp, linear_repeat, shadow, lod}) {
    auto sampler = device().create_sampler(d);
    ASSERT_TRUE(sampler) << d.label;
    EXPECT_EQ(sampler->label(), d.label);
  }
  SamplerDescriptor bad_lod{"bad lod"};
  // A minimum of 4 above a maximum of 1 leaves no valid level, so the sampler must be refused.
  bad_lod.lod_min_clamp = 4, bad_lod.lod_max_clamp = 1;
  EXPECT_FALSE(device().create_sampler(bad_lod));

  // Filterable and unfilterable float textures in one layout; the bind group
  // must supply exactly the layout's entries.
  auto layout = device().create_bind_group_layout(
      {"textures",
       {{0, ShaderStage::Fragment, {}, {}, TextureBindingLayout{TextureSampleType::Float}},
        {1, ShaderStage::Fragment, {}, {}, TextureBindingLayout{TextureSampleType::UnfilterableFloat}},
        {2, ShaderStage::Fragment, {}, SamplerBindingLayout{SamplerBindingType::Filtering}}}});
  ASSERT_TRUE(layout) << layout.error().message;
  auto half = texture("half", 4, 4, TextureFormat::Rgba16Float, TextureUsage::TextureBinding);
  auto full = texture("full", 4, 4, TextureFormat::Rgba32Float, TextureUsage::TextureBinding);
  auto sampler = device().create_sampler(linear_clamp);
  // The statistic counts pools ever created, not pools alive, so it is compared with a baseline
  // taken just before the bind group is made.
  const std::uint64_t pools_before = device().stats().descriptor_pools_created;
  // The rgba32float texture goes to binding 1, which was declared unfilterable, and the
  // rgba16float one to the filterable binding 0.
  auto group = device().create_bind_group({"textures", *layout, {{0, {}, {}, view(half)}, {1, {}, {}, view(full)}, {2, {}, *sampler}}});
  ASSERT_TRUE(group) << group.error().message;
  EXPECT_EQ(group->label(), "textures");
  EXPECT_EQ(device().stats().descriptor_pools_created, pools_before + 1) << "one pool for the bind group";
  // Supplies one of the three entries. The group must be refused before any pool is created, which
  // the unchanged counter shows.
  auto short_group = device().create_bind_group({"short", *layout, {{0, {}, {}, view(half)}}});
  ASSERT_FALSE(short_group);
  EXPECT_EQ(device().stats().descriptor_pools_created, pools_before + 1) << "a refused bind group makes no pool";
  EXPECT_NE(short_group.error().message.find("\"short\""), std::string::npos);
  // A storage texture with an sRGB twin view (which is only sampled); a view
  // format not declared at creation is refused.
  auto storable = device().create_texture({.label = "storable", .size = {4, 4, 1}, .format = TextureFormat::Rgba8Unorm,
                                           .usage = TextureUsage::StorageBinding | TextureUsage::TextureBinding,
                                           .view_formats = {TextureFormat::Rgba8UnormSrgb}});
  ASSERT_TRUE(storable) << storable.error().message;
  EXPECT_TRUE(storable->create_view({.label = "srgb twin", .format = TextureFormat::Rgba8UnormSrgb}));
  // This texture was made through the helper with no extra view formats, so a view in another
  // format has nothing to rely on.
  auto undeclared = half.create_view({.label = "undeclared", .format = TextureFormat::Rgba32Float});
  ASSERT_FALSE(undeclared);
  EXPECT_NE(undeclared.error().message.find("\"undeclared\""), std::string::npos) << undeclared.error().message;
  // A layout entry describes one kind of resource, so naming both a buffer and a sampler for the
  // same binding is an error.
  auto two_kinds = device().create_bind_group_layout({"two kinds", {{0, ShaderStage::Fragment, BufferBindingLayout{}, SamplerBindingLayout{}}}});
  EXPECT_FALSE(two_kinds);
}

// Two devices from the same adapter clear their own targets at the same time on two threads, to
// show that the work of one does not end up in the other.
TEST_F(Gpu, SecondDeviceOnAnotherThread) {
  std::vector<std::uint8_t> other;
  std::string error;
  std::thread worker([&] {
    auto second = gpu->adapter.request_device({"second device"});
    if (!second) {
      // The failure is carried out as text and asserted on the main thread after the join, so a
      // return from the worker does not go unnoticed.
      error = second.error().message;
      return;
    }
    TextureDescriptor d{"worker target", {4, 4, 1}, 1, 1, TextureDimension::D2, TextureFormat::Rgba8Unorm, kTarget, {}};
    auto target = second->create_texture(d);
    auto target_view = target->create_view();
    CommandEncoder encoder = second->create_command_encoder({"worker"});
    // The pass draws nothing. Clearing on load and storing at the end are enough to fill the
    // target with green.
    encoder.begin_render_pass({"worker", {{*target_view, {}, LoadOp::Clear, StoreOp::Store, {0, 1, 0, 1}}}, {}}).end();
    auto commands = encoder.finish();
    second->queue().submit({*commands});
    // The fixture's read helper works on the fixture's device, so the worker calls the underlying
    // function with its own device and queue.
    auto bytes = read_texture(*second, second->queue(), *target);
    if (bytes) other = *bytes;
  });
  auto mine = texture("main target", 4, 4, TextureFormat::Rgba8Unorm, kTarget);
  CommandEncoder encoder = device().create_command_encoder({"main"});
  encoder.begin_render_pass({"main", {{view(mine), {}, LoadOp::Clear, StoreOp::Store, {1, 0, 0, 1}}}, {}}).end();
  submit(encoder);
  auto bytes = read(mine);
  // Joining comes before the first fatal assertion. Returning from the test with the thread still
  // joinable would end the process, and the results the worker wrote may only be read once it has
  // finished.
  worker.join();
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_EQ(bytes.size(), 64u);
  ASSERT_EQ(other.size(), 64u);
  // The main target must be red and the worker's green, so swapped contents would fail on both
  // channels.
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(other[0], 0);
  EXPECT_EQ(other[1], 255);
}

// A pipeline requested in the background is polled for instead of waited on, its result can be
// taken once, and a bad descriptor reports through the same route.
TEST_F(Gpu, BackgroundRenderPipelineReportsWhileBeingMade) {
  RenderPipelineDescriptor d;
  d.label = "deferred";
  d.vertex = {module("deferred vs", gpu_test::quad_vertex_shader(-1, -1, 1, 1, 0), shaderc_vertex_shader), "main", {}};
  d.primitive.topology = PrimitiveTopology::TriangleStrip;
  d.fragment = FragmentState{module("deferred fs", gpu_test::solid_fragment_shader(0, 0, 1, 1), shaderc_fragment_shader),
                             "main",
                             {{TextureFormat::Rgba8UnormSrgb, BlendState::premultiplied_alpha_blending()}}};
  auto pending = device().create_render_pipeline_async(d);
  // There are two layers here: the outer optional is empty while the work is unfinished, and the
  // inner result tells success from failure.
  std::optional<Result<RenderPipeline>> done;
  // Tries up to 2,000 times with a pause of at least a millisecond in between, so a slow compile
  // gets two seconds or more and a hang still ends the test.
  for (int i = 0; i < 2000 && !done; ++i) {
    done = pending.try_take();  // a cache polls like this once a frame
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(done);
  ASSERT_TRUE(*done) << done->error().message;
  EXPECT_EQ((*done)->label(), "deferred");
  // Taking the result empties the pending object, so it no longer reports itself ready.
  EXPECT_FALSE(pending.is_ready());

  // A missing entry point is refused before the driver sees it.
  d.fragment->entry_point = "no_such_entry";
  d.label = "broken";
  // The request itself yields a pending object as before. The refusal is delivered by wait(), with
  // both the label and the missing entry point in its message.
  auto broken = device().create_render_pipeline_async(d).wait();
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().message.find("\"broken\""), std::string::npos) << broken.error().message;
  EXPECT_NE(broken.error().message.find("no_such_entry"), std::string::npos) << broken.error().message;
}

}  // namespace

namespace {

using namespace gpu;

// Gives each mip level a colour of its own, so the colour read back tells which level the sampler
// chose.
TEST_F(Gpu, SampledTexturesHonourTheSamplerLodClamp) {
  // Mip 0 is red, mip 1 green; a sampler clamped to LOD 1 and above reads
  // green, the default one red.
  auto source = texture("mips", 4, 4, TextureFormat::Rgba8Unorm, TextureUsage::TextureBinding | TextureUsage::CopyDst, 1, 2);
  // Builds 16 red pixels for the 4 x 4 level, 64 bytes in all.
  const std::vector<std::uint8_t> red = [] {
    std::vector<std::uint8_t> v;
    for (int i = 0; i < 16; ++i) v.insert(v.end(), {255, 0, 0, 255});
    return v;
  }();
  const std::vector<std::uint8_t> green = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
  ASSERT_TRUE(queue().write_texture({source, 0, {}, TextureAspect::All}, red, {0, 16, 4}, {4, 4, 1}));
  // Level 1 is 2 x 2, so its rows are 8 bytes and the four pixels take 16.
  ASSERT_TRUE(queue().write_texture({source, 1, {}, TextureAspect::All}, green, {0, 8, 2}, {2, 2, 1}));

  auto layout = device().create_bind_group_layout(
      {"sampled", {{.binding = 0, .visibility = ShaderStage::Fragment, .texture = TextureBindingLayout{}},
                   {.binding = 1, .visibility = ShaderStage::Fragment, .sampler = SamplerBindingLayout{}}}});
  ASSERT_TRUE(layout) << layout.error().message;
  auto pipeline_layout = device().create_pipeline_layout({"sampled", {*layout}});
  ASSERT_TRUE(pipeline_layout);
  RenderPipelineDescriptor d;
  d.label = "sampled";
  d.layout = *pipeline_layout;
  d.vertex = {module("sampled vs", gpu_test::quad_vertex_shader(-1, -1, 1, 1, 0), shaderc_vertex_shader), "main", {}};
  d.primitive.topology = PrimitiveTopology::TriangleStrip;
  // Dividing the pixel position by 4 samples each texel at its centre: pixel 1 is at 1.5 / 4 =
  // 0.375, the middle of texel 1. One texel per pixel gives a level of detail of 0, so mip 0 is
  // used unless the clamp raises it.
  d.fragment = FragmentState{module("sampled fs", R"(#version 450
layout(set = 0, binding = 0) uniform texture2D tex;
layout(set = 0, binding = 1) uniform sampler samp;
layout(location = 0) out vec4 color;
void main() { color = texture(sampler2D(tex, samp), gl_FragCoord.xy / 4.0); })", shaderc_fragment_shader),
                             "main", {{TextureFormat::Rgba8Unorm, {}}}};
  auto pipeline = device().create_render_pipeline(d);
  ASSERT_TRUE(pipeline) << pipeline.error().message;

  struct Case {
    const char* name;
    float lod_min;
    std::uint8_t want_red, want_green;
  };
  const Case cases[] = {{"no clamp", 0, 255, 0}, {"lod clamp", 1, 0, 255}};
  auto target = texture("sampled target", 4, 4, TextureFormat::Rgba8Unorm, kTarget);
  for (const auto& c : cases) {
    SamplerDescriptor sd{c.name};
    // Nearest between levels makes the sampler read a single mip. A linear filter could blend red
    // with green at fractional levels.
    sd.mipmap_filter = FilterMode::Nearest;
    sd.lod_min_clamp = c.lod_min;
    auto sampler = device().create_sampler(sd);
    ASSERT_TRUE(sampler);
    // Only the sampler differs between the cases. The layout, the pipeline and the texture view's
    // source are the same.
    auto group = device().create_bind_group({c.name, *layout, {{.binding = 0, .texture_view = view(source)},
                                                               {.binding = 1, .sampler = *sampler}}});
    ASSERT_TRUE(group) << group.error().message;
    CommandEncoder encoder = device().create_command_encoder({c.name});
    RenderPassEncoder pass = encoder.begin_render_pass({c.name, {{view(target), {}, LoadOp::Clear, StoreOp::Store, {}}}, {}});
    pass.set_pipeline(*pipeline);
    pass.set_bind_group(0, *group);
    pass.draw(4);
    pass.end();
    submit(encoder);
    auto bytes = read(target);
    ASSERT_EQ(bytes.size(), 64u);
    // Bytes 20 and 21 are red and green of the pixel at (1, 1).
    EXPECT_EQ(bytes[20], c.want_red) << c.name;
    EXPECT_EQ(bytes[21], c.want_green) << c.name;
  }
}

// Runs without the fixture because it needs environments the fixture does not offer. The first
// check runs in a child process, so its changes to the driver variables end with that process. It
// must exit with 0, which requires an error that begins with the given prefix, and stderr must
// show the same text.
TEST(Headless, FailuresUseTheRequestMessages) {
  // No driver at all: the loader finds nothing, and the adapter request says so.
  EXPECT_EXIT(
      {
        setenv("VK_DRIVER_FILES", "/nonexistent/icd.json", 1);
        setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
        auto opened = open_headless({}, "deck-comp offscreen");
        const bool named = !opened && opened.error().message.rfind("requesting GPU adapter failed: ", 0) == 0;
        std::fprintf(stderr, "%s\n", opened ? "opened" : opened.error().message.c_str());
        std::exit(named ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "requesting GPU adapter failed: ");

  // A device asking for more than the adapter has is refused as a value.
  test_support::use_lavapipe();
  auto instance = Instance::create();
  // A machine without a usable Vulkan instance skips the rest instead of failing.
  if (!instance) GTEST_SKIP() << instance.error().message;
  auto adapter = instance->request_adapter();
  if (!adapter) {
    // Under CI a missing adapter counts as a failure, so that the test cannot drop out unnoticed
    // there. Elsewhere it is only skipped.
    if (test_support::under_ci()) FAIL() << adapter.error().message;
    GTEST_SKIP() << adapter.error().message;
  }
  DeviceDescriptor d{"greedy"};
  // Asks for textures 1,073,741,824 texels wide, far beyond what an adapter offers. The other
  // limits keep their defaults, so this one alone causes the refusal.
  d.required_limits.max_texture_dimension_2d = 1u << 30;
  auto device = adapter->request_device(d);
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().type, ErrorType::Unsupported);
  // The refused request must leave the adapter usable, so an ordinary device is requested from the
  // same one.
  auto fine = adapter->request_device({"deck-comp offscreen"});
  ASSERT_TRUE(fine) << fine.error().message;
  EXPECT_EQ(fine->label(), "deck-comp offscreen");
  // depth24plus maps to a real depth format on every adapter.
  EXPECT_TRUE(fine->create_texture({.label = "depth", .size = {8, 8, 1}, .format = TextureFormat::Depth24Plus,
                                    .usage = TextureUsage::RenderAttachment}));
}

}  // namespace

namespace {

using namespace gpu;

// Each value is scaled and incremented twice in place, so the final numbers are right only if the
// second dispatch reads what the first one stored.
TEST_F(Gpu, ComputeReadsUniformsAndWritesStorageBuffers) {
  // Two dispatches in one pass: the second sees the first's writes.
  constexpr std::uint32_t n = 64;
  std::vector<float> values(n);
  for (std::uint32_t i = 0; i < n; ++i) values[i] = static_cast<float>(i);
  // CopyDst takes the starting values and CopySrc lets the result out. A separate buffer is
  // mapped, because WebGPU allows MapRead to be combined only with CopyDst.
  auto data = device().create_buffer({"values", n * 4, BufferUsage::Storage | BufferUsage::CopySrc | BufferUsage::CopyDst, false});
  auto params = device().create_buffer({"params", 16, BufferUsage::Uniform | BufferUsage::CopyDst, false});
  auto readback = device().create_buffer({"values readback", n * 4, BufferUsage::MapRead | BufferUsage::CopyDst, false});
  ASSERT_TRUE(data && params && readback);
  ASSERT_TRUE(queue().write_buffer(*data, 0, {reinterpret_cast<const std::uint8_t*>(values.data()), n * 4}));
  // The shader's uniform is a vec4, so 16 bytes are written although only x, the factor 3, is
  // used.
  const float scale[4] = {3, 0, 0, 0};
  ASSERT_TRUE(queue().write_buffer(*params, 0, {reinterpret_cast<const std::uint8_t*>(scale), 16}));
  auto layout = device().create_bind_group_layout(
      {"scale", {{.binding = 0, .visibility = ShaderStage::Compute, .buffer = BufferBindingLayout{BufferBindingType::Storage}},
                 {.binding = 1, .visibility = ShaderStage::Compute, .buffer = BufferBindingLayout{BufferBindingType::Uniform}}}});
  ASSERT_TRUE(layout) << layout.error().message;
  auto group = device().create_bind_group({"scale", *layout, {{.binding = 0, .buffer = BufferBinding{*data}},
                                                              {.binding = 1, .buffer = BufferBinding{*params}}}});
  ASSERT_TRUE(group) << group.error().message;
  auto pipeline_layout = device().create_pipeline_layout({"scale", {*layout}});
  // The local size of 64 equals the number of values, so a single workgroup covers the array and
  // the two have to change together.
  auto cs = module("scale", R"(#version 450
layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Data { float v[]; } data;
layout(std140, binding = 1) uniform Params { vec4 scale; } params;
void main() { data.v[gl_GlobalInvocationID.x] = data.v[gl_GlobalInvocationID.x] * params.scale.x + 1.0; })",
                   shaderc_compute_shader);
  auto pipeline = device().create_compute_pipeline({"scale", *pipeline_layout, cs, "main"});
  ASSERT_TRUE(pipeline) << pipeline.error().message;
  CommandEncoder encoder = device().create_command_encoder({"scale"});
  {
    ComputePassEncoder pass = encoder.begin_compute_pass();
    pass.set_pipeline(*pipeline);
    pass.set_bind_group(0, *group);
    pass.dispatch_workgroups(1);
    // Depends on the first dispatch within the same pass. For the value 2 the first gives 2 * 3 +
    // 1 = 7 and the second 7 * 3 + 1 = 22. If both read the original values, the result would stay
    // at 7.
    pass.dispatch_workgroups(1);
  }
  encoder.copy_buffer_to_buffer(*data, 0, *readback, 0, n * 4);
  submit(encoder);
  // An empty optional means that the callback never ran, which keeps that case apart from a
  // mapping that ran and failed.
  std::optional<Result<void>> mapped;
  readback->map_async(MapMode::Read, [&](Result<void> r) { mapped = r; });
  ASSERT_TRUE(device().poll(Maintain::Wait));
  ASSERT_TRUE(mapped && *mapped);
  auto range = readback->get_mapped_range();
  ASSERT_TRUE(range);
  std::vector<float> out(n);
  std::memcpy(out.data(), range->data(), n * 4);
  // Spells out both steps of the formula. For 63 this is 190 and then 571, and such small whole
  // numbers are exact in a float.
  for (std::uint32_t i = 0; i < n; ++i) EXPECT_FLOAT_EQ(out[i], (i * 3.0f + 1.0f) * 3.0f + 1.0f) << i;
  readback->unmap();
}

// Renders a depth texture in one pass and samples it with a comparison sampler in the next, all in
// one encoder.
TEST_F(Gpu, DepthTexturesSampleThroughAComparisonSampler) {
  // A shadow map: depth 0.5 is rendered with bias, then compared against
  // references in front of and behind it.
  auto shadow = texture("shadow map", 4, 4, TextureFormat::Depth32Float,
                        TextureUsage::RenderAttachment | TextureUsage::TextureBinding);
  // There is no fragment stage and no colour target: the pipeline writes nothing but depth.
  RenderPipelineDescriptor depth_only;
  depth_only.label = "shadow";
  depth_only.vertex = {module("shadow vs", gpu_test::quad_vertex_shader(-1, -1, 1, 1, 0.5f), shaderc_vertex_shader), "main", {}};
  depth_only.primitive.topology = PrimitiveTopology::TriangleStrip;
  // The bias moves the stored depth only slightly from 0.5, so the references 0.25 and 0.75 remain
  // clearly on either side of it.
  depth_only.depth_stencil = DepthStencilState{TextureFormat::Depth32Float, true, CompareFunction::LessEqual, 2, 1.0f, 0.0f};
  auto shadow_pipeline = device().create_render_pipeline(depth_only);
  ASSERT_TRUE(shadow_pipeline) << shadow_pipeline.error().message;

  SamplerDescriptor sd{"shadow compare"};
  sd.mag_filter = sd.min_filter = FilterMode::Linear;  // nearest where the driver cannot filter depth
  // The comparison asks whether the reference is less than or equal to the stored depth. 0.25
  // passes and yields 1, 0.75 fails and yields 0.
  sd.compare = CompareFunction::LessEqual;
  auto sampler = device().create_sampler(sd);
  ASSERT_TRUE(sampler);
  // The texture is declared as depth and the sampler as a comparison sampler, matching the
  // shader's use of samplerShadow.
  auto layout = device().create_bind_group_layout(
      {"shadow read", {{.binding = 0, .visibility = ShaderStage::Fragment, .texture = TextureBindingLayout{TextureSampleType::Depth}},
                       {.binding = 1, .visibility = ShaderStage::Fragment,
                        .sampler = SamplerBindingLayout{SamplerBindingType::Comparison}}}});
  ASSERT_TRUE(layout) << layout.error().message;
  auto group = device().create_bind_group({"shadow read", *layout, {{.binding = 0, .texture_view = view(shadow)},
                                                                    {.binding = 1, .sampler = *sampler}}});
  ASSERT_TRUE(group) << group.error().message;
  auto pipeline_layout = device().create_pipeline_layout({"shadow read", {*layout}});
  RenderPipelineDescriptor lit;
  lit.label = "shadow read";
  lit.layout = *pipeline_layout;
  lit.vertex = {module("read vs", gpu_test::quad_vertex_shader(-1, -1, 1, 1, 0), shaderc_vertex_shader), "main", {}};
  lit.primitive.topology = PrimitiveTopology::TriangleStrip;
  // Left half compares reference 0.25 (in front: lit), right half 0.75.
  lit.fragment = FragmentState{module("read fs", R"(#version 450
layout(set = 0, binding = 0) uniform texture2D depth;
layout(set = 0, binding = 1) uniform samplerShadow samp;
layout(location = 0) out vec4 color;
void main() {
  float ref = gl_FragCoord.x < 2.0 ? 0.25 : 0.75;
  float lit = texture(sampler2DShadow(depth, samp), vec3(gl_FragCoord.xy / 4.0, ref));
  color = vec4(lit, 0, 0, 1);
})", shaderc_fragment_shader), "main", {{TextureFormat::Rgba8Unorm, {}}}};
  auto read_pipeline = device().create_render_pipeline(lit);
  ASSERT_TRUE(read_pipeline) << read_pipeline.error().message;

  auto target = texture("lit", 4, 4, TextureFormat::Rgba8Unorm, kTarget);
  CommandEncoder encoder = device().create_command_encoder({"shadow"});
  {
    // Only the depth view is named, and the other attachment fields keep their defaults. The pass
    // ends when its encoder goes out of scope, before the next pass samples the map.
    RenderPassEncoder pass = encoder.begin_render_pass(
        {.label = "shadow", .depth_stencil_attachment = RenderPassDepthStencilAttachment{.view = view(shadow)}});
    pass.set_pipeline(*shadow_pipeline);
    pass.draw(4);
  }
  {
    RenderPassEncoder pass = encoder.begin_render_pass({"lit", {{view(target), {}, LoadOp::Clear, StoreOp::Store, {}}}, {}});
    pass.set_pipeline(*read_pipeline);
    pass.set_bind_group(0, *group);
    pass.draw(4);
  }
  submit(encoder);
  auto bytes = read(target);
  ASSERT_EQ(bytes.size(), 64u);
  // Byte 16 is the first pixel of row 1, in the lit half, and 12 bytes further on is column 3 in
  // the other half. The stored depth is the same everywhere, so linear and nearest filtering give
  // the same answer.
  EXPECT_EQ(bytes[4 * 4 + 0], 255) << "reference in front of the stored depth passes";
  EXPECT_EQ(bytes[4 * 4 + 3 * 4], 0) << "reference behind it fails";
}

}  // namespace
