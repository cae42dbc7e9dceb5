// A WebGPU-shaped GPU interface over Vulkan: instance, adapter, device,
// queue, buffers, textures, samplers, bind groups, pipelines and command
// encoders with WebGPU's names, defaults and conventions (clip space y up and
// z from 0 to 1, rows of buffer copies padded to 256 bytes, objects that may
// be dropped while the GPU still uses them). Shaders come in as SPIR-V words
// and are validated before the driver sees them. Failures are values
// (`std::expected<T, Error>`); nothing throws. No Vulkan header leaks out.
//
// Every object is a cheap, copyable handle to shared state: copies refer to
// the same GPU object, which lives until the last handle and the last
// submission using it are gone.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gpu {

// ---------------------------------------------------------------- errors

enum class ErrorType : std::uint8_t {
  Validation,   // the call broke a usage rule (bad descriptor, bad SPIR-V)
  OutOfMemory,  // an allocation failed
  Unsupported,  // the adapter lacks the format, feature or limit
  DeviceLost,   // the device stopped answering
  Internal,     // the driver failed for another reason
};

struct Error {
  ErrorType type = ErrorType::Internal;
  std::string message{};
  std::string display() const { return message; }
};

template <class T>
using Result = std::expected<T, Error>;

// ---------------------------------------------------------------- enums

enum class TextureFormat : std::uint8_t {
  R8Unorm,
  Rg8Unorm,
  Rgba8Unorm,
  Rgba8UnormSrgb,
  Bgra8Unorm,
  Bgra8UnormSrgb,
  R16Float,
  Rg16Float,
  Rgba16Float,
  R32Float,
  Rg32Float,
  Rgba32Float,
  R32Uint,
  Depth16Unorm,
  Depth24Plus,
  Depth24PlusStencil8,
  Depth32Float,
};

// WebGPU's spelling of the format ("rgba8unorm-srgb").
std::string_view format_name(TextureFormat format);
bool is_depth_format(TextureFormat format);
// Bytes of one texel as copies see it; none for formats without a defined
// copy layout (depth24plus and depth24plus-stencil8).
std::optional<std::uint32_t> bytes_per_texel(TextureFormat format);

enum class TextureDimension : std::uint8_t { D1, D2, D3 };
enum class TextureViewDimension : std::uint8_t { D1, D2, D2Array, Cube, CubeArray, D3 };
enum class TextureAspect : std::uint8_t { All, StencilOnly, DepthOnly };

namespace BufferUsage {
inline constexpr std::uint32_t MapRead = 1u << 0;
inline constexpr std::uint32_t MapWrite = 1u << 1;
inline constexpr std::uint32_t CopySrc = 1u << 2;
inline constexpr std::uint32_t CopyDst = 1u << 3;
inline constexpr std::uint32_t Index = 1u << 4;
inline constexpr std::uint32_t Vertex = 1u << 5;
inline constexpr std::uint32_t Uniform = 1u << 6;
inline constexpr std::uint32_t Storage = 1u << 7;
inline constexpr std::uint32_t Indirect = 1u << 8;
}  // namespace BufferUsage

namespace TextureUsage {
inline constexpr std::uint32_t CopySrc = 1u << 0;
inline constexpr std::uint32_t CopyDst = 1u << 1;
inline constexpr std::uint32_t TextureBinding = 1u << 2;
inline constexpr std::uint32_t StorageBinding = 1u << 3;
inline constexpr std::uint32_t RenderAttachment = 1u << 4;
}  // namespace TextureUsage

namespace ShaderStage {
inline constexpr std::uint32_t Vertex = 1u << 0;
inline constexpr std::uint32_t Fragment = 1u << 1;
inline constexpr std::uint32_t Compute = 1u << 2;
}  // namespace ShaderStage

namespace ColorWrite {
inline constexpr std::uint32_t Red = 1u << 0;
inline constexpr std::uint32_t Green = 1u << 1;
inline constexpr std::uint32_t Blue = 1u << 2;
inline constexpr std::uint32_t Alpha = 1u << 3;
inline constexpr std::uint32_t All = 0xF;
}  // namespace ColorWrite

enum class PowerPreference : std::uint8_t { None, LowPower, HighPerformance };
enum class DeviceType : std::uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };
enum class Feature : std::uint8_t {
  // Per-adapter format capabilities (for example 2x multisampling) beyond
  // what WebGPU guarantees everywhere.
  TextureAdapterSpecificFormatFeatures,
};

enum class AddressMode : std::uint8_t { ClampToEdge, Repeat, MirrorRepeat };
enum class FilterMode : std::uint8_t { Nearest, Linear };
enum class CompareFunction : std::uint8_t {
  Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always
};

enum class BufferBindingType : std::uint8_t { Uniform, Storage, ReadOnlyStorage };
enum class SamplerBindingType : std::uint8_t { Filtering, NonFiltering, Comparison };
enum class TextureSampleType : std::uint8_t { Float, UnfilterableFloat, Depth, Sint, Uint };
enum class StorageTextureAccess : std::uint8_t { WriteOnly, ReadOnly, ReadWrite };

enum class PrimitiveTopology : std::uint8_t {
  PointList, LineList, LineStrip, TriangleList, TriangleStrip
};
enum class FrontFace : std::uint8_t { Ccw, Cw };
enum class CullMode : std::uint8_t { None, Front, Back };
enum class IndexFormat : std::uint8_t { Uint16, Uint32 };
enum class VertexStepMode : std::uint8_t { Vertex, Instance };
enum class VertexFormat : std::uint8_t {
  Float32, Float32x2, Float32x3, Float32x4, Uint32, Uint32x2, Uint32x4, Unorm8x4
};

enum class BlendFactor : std::uint8_t {
  Zero, One, Src, OneMinusSrc, SrcAlpha, OneMinusSrcAlpha, Dst, OneMinusDst,
  DstAlpha, OneMinusDstAlpha, SrcAlphaSaturated, Constant, OneMinusConstant
};
enum class BlendOperation : std::uint8_t { Add, Subtract, ReverseSubtract, Min, Max };

enum class LoadOp : std::uint8_t { Clear, Load };
enum class StoreOp : std::uint8_t { Store, Discard };

enum class PresentMode : std::uint8_t {
  AutoVsync, AutoNoVsync, Fifo, FifoRelaxed, Immediate, Mailbox
};

// ---------------------------------------------------------------- values

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
};
struct Extent3d {
  std::uint32_t width = 1, height = 1, depth_or_array_layers = 1;
};
struct Origin3d {
  std::uint32_t x = 0, y = 0, z = 0;
};

// WebGPU's limits; `webgpu_default` is what every adapter must offer.
struct Limits {
  std::uint32_t max_texture_dimension_1d = 8192;
  std::uint32_t max_texture_dimension_2d = 8192;
  std::uint32_t max_texture_dimension_3d = 2048;
  std::uint32_t max_texture_array_layers = 256;
  std::uint32_t max_bind_groups = 4;
  std::uint32_t max_bindings_per_bind_group = 1000;
  std::uint32_t max_dynamic_uniform_buffers_per_pipeline_layout = 8;
  std::uint32_t max_dynamic_storage_buffers_per_pipeline_layout = 4;
  std::uint32_t max_sampled_textures_per_shader_stage = 16;
  std::uint32_t max_samplers_per_shader_stage = 16;
  std::uint32_t max_storage_buffers_per_shader_stage = 8;
  std::uint32_t max_storage_textures_per_shader_stage = 4;
  std::uint32_t max_uniform_buffers_per_shader_stage = 12;
  std::uint64_t max_uniform_buffer_binding_size = 65536;
  std::uint64_t max_storage_buffer_binding_size = 134217728;
  std::uint32_t min_uniform_buffer_offset_alignment = 256;
  std::uint32_t min_storage_buffer_offset_alignment = 256;
  std::uint32_t max_vertex_buffers = 8;
  std::uint64_t max_buffer_size = 268435456;
  std::uint32_t max_vertex_attributes = 16;
  std::uint32_t max_vertex_buffer_array_stride = 2048;
  std::uint32_t max_color_attachments = 8;
  std::uint32_t max_compute_workgroup_storage_size = 16384;
  std::uint32_t max_compute_invocations_per_workgroup = 256;
  std::uint32_t max_compute_workgroup_size_x = 256;
  std::uint32_t max_compute_workgroup_size_y = 256;
  std::uint32_t max_compute_workgroup_size_z = 64;
  std::uint32_t max_compute_workgroups_per_dimension = 65535;

  static Limits webgpu_default() { return {}; }
  // True when every limit of `self` is at least as generous as `wanted`.
  bool satisfies(const Limits& wanted) const;
};

struct AdapterInfo {
  std::string name{};
  std::string vendor{};  // PCI vendor id in hex
  std::string device{};  // PCI device id in hex
  DeviceType device_type = DeviceType::Other;
  std::string driver{};
  std::string driver_info{};
  std::string backend = "vulkan";
};

struct TextureFormatFeatures {
  std::uint32_t allowed_usages = 0;  // TextureUsage bits
  bool filterable = false;
  bool blendable = false;
  bool multisample_resolve = false;
  std::uint32_t sample_counts = 0;  // bit n set: 2^n samples usable
  bool supports_sample_count(std::uint32_t count) const { return (sample_counts & count) != 0; }
};

// ---------------------------------------------------------------- objects

class Adapter;
class Device;
class Queue;
class Surface;
class SurfaceSource;

struct InstanceDescriptor {
  // Khronos validation; messages are gathered on the instance.
  bool validation = false;
  // Instance extensions a window system needs for its surfaces.
  std::vector<std::string> surface_extensions{};
  // Settings read from the environment: GPU_VALIDATION=1 turns validation on.
  static InstanceDescriptor from_env();
};

struct RequestAdapterOptions {
  PowerPreference power_preference = PowerPreference::None;
  bool force_fallback_adapter = false;
  const Surface* compatible_surface = nullptr;
};

class Instance {
 public:
  static Result<Instance> create(const InstanceDescriptor& descriptor = {});
  // Blocking; an error names why no adapter fits.
  Result<Adapter> request_adapter(const RequestAdapterOptions& options = {}) const;
  Result<Surface> create_surface(std::shared_ptr<SurfaceSource> source) const;
  bool validation_enabled() const;
  // Validation messages gathered since the last call.
  std::vector<std::string> take_validation_messages() const;

  struct Impl;
  std::shared_ptr<Impl> impl{};
};

struct DeviceDescriptor {
  std::string label{};
  std::vector<Feature> required_features{};
  Limits required_limits = Limits::webgpu_default();
};

class Adapter {
 public:
  AdapterInfo get_info() const;
  Limits limits() const;
  std::uint32_t max_texture_dimension_2d() const;
  bool has_feature(Feature feature) const;
  TextureFormatFeatures get_texture_format_features(TextureFormat format) const;
  Result<Device> request_device(const DeviceDescriptor& descriptor = {}) const;

  struct Impl;
  std::shared_ptr<Impl> impl{};
};

struct BufferDescriptor {
  std::string label{};
  std::uint64_t size = 0;
  std::uint32_t usage = 0;
  bool mapped_at_creation = false;
};

enum class MapMode : std::uint8_t { Read, Write };
enum class MapState : std::uint8_t { Unmapped, Pending, Mapped };
using MapCallback = std::function<void(Result<void>)>;

class Buffer {
 public:
  const std::string& label() const;
  std::uint64_t size() const;
  std::uint32_t usage() const;
  MapState map_state() const;
  // Maps once the submissions so far that use the buffer are done; the
  // callback runs from Device::poll (or with an error at once).
  void map_async(MapMode mode, std::uint64_t offset, std::uint64_t size, MapCallback callback) const;
  void map_async(MapMode mode, MapCallback callback) const { map_async(mode, 0, size(), std::move(callback)); }
  Result<std::span<const std::uint8_t>> get_mapped_range(std::uint64_t offset = 0,
                                                         std::optional<std::uint64_t> size = {}) const;
  Result<std::span<std::uint8_t>> get_mapped_range_mut(std::uint64_t offset = 0,
                                                       std::optional<std::uint64_t> size = {}) const;
  void unmap() const;

  struct Impl;
  std::shared_ptr<Impl> impl{};
};

struct TextureDescriptor {
  std::string label{};
  Extent3d size{};
  std::uint32_t mip_level_count = 1;
  std::uint32_t sample_count = 1;
  TextureDimension dimension = TextureDimension::D2;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::uint32_t usage = 0;
  // Other formats views may take (the srgb / linear twin).
  std::vector<TextureFormat> view_formats{};
};

struct TextureViewDescriptor {
  std::string label{};
  std::optional<TextureFormat> format{};
  std::optional<TextureViewDimension> dimension{};
  TextureAspect aspect = TextureAspect::All;
  std::uint32_t base_mip_level = 0;
  std::optional<std::uint32_t> mip_level_count{};
  std::uint32_t base_array_layer = 0;
  std::optional<std::uint32_t> array_layer_count{};
};

class TextureView;

class Texture {
 public:
  const std::string& label() const;
  Extent3d size() const;
  std::uint32_t width() const { return size().width; }
  std::uint32_t height() const { return size().height; }
  TextureFormat format() const;
  std::uint32_t usage() const;
  std::uint32_t mip_level_count() const;
  std::uint32_t sample_count() const;
  Result<TextureView> create_view(const TextureViewDescriptor& descriptor = {}) const;

  struct Impl;
  std::shared_ptr<Impl> impl{};
};

class TextureView {
 public:
  const std::string& label() const;
  TextureFormat format() const;
  Texture texture() const;

  struct Impl;
  std::shared_ptr<Impl> impl{};
};

struct SamplerDescriptor {
  std::string label{};
  AddressMode address_mode_u = AddressMode::ClampToEdge;
  AddressMode address_mode_v = AddressMode::ClampToEdge;
  AddressMode address_mode_w = AddressMode::ClampToEdge;
  FilterMode mag_filter = FilterMode::Nearest;
  FilterMode min_filter = FilterMode::Nearest;
  FilterMode mipmap_filter = FilterMode::Nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
  std::optional<CompareFunction> compare{};
  std::uint16_t max_anisotropy = 1;
};

class Sampler {
 public:
  const std::string& label() const;

  struct Impl;
  std::shared_ptr<Impl> impl{};
};

class ShaderModule {
 public:
  const std::string& label() const;

  struct Impl;
  std::shared_ptr<Impl> impl{};
};

struct ShaderModuleDescriptor {
  std::string label{};
  std::span<const std::uint32_t> spirv{};
};

// ---------------------------------------------------------------- binding

struct BufferBindingLayout {
  BufferBindingType type = BufferBindingType::Uniform;
  bool has_dynamic_offset = false;
  std::uint64_t min_binding_size = 0;
};
struct SamplerBindingLayout {
  SamplerBindingType type = SamplerBindingType::Filtering;
};
struct TextureBindingLayout {
  TextureSampleType sample_type = TextureSampleType::Float;
  TextureViewDimension view_dimension = TextureViewDimension::D2;
  bool multisampled = false;
};
struct StorageTextureBindingLayout {
  StorageTextureAccess access = StorageTextureAccess::WriteOnly;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  TextureViewDimension view_dimension = TextureViewDimension::D2;
};

struct BindGroupLayoutEntry {
  std::uint32_t binding = 0;
  std::uint32_t visibility = 0;  // ShaderStage bits
  std::optional<BufferBindingLayout> buffer{};
  std::optional<SamplerBindingLayout> sampler{};
  std::optional<TextureBindingLayout> texture{};
  std::optional<StorageTextureBindingLayout> storage_texture{};
};

struct BindGroupLayoutDescriptor {
  std::string label{};
  std::vector<BindGroupLayoutEntry> entries{};
};

class BindGroupLayout {
 public:
  const std::string& label() const;

  struct Impl;
  std::shared_ptr<Impl> impl{};
};

struct BufferBinding {
  Buffer buffer{};
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> size{};  // none: to the end of the buffer
};

struct BindGroupEntry {
  std::uint32_t binding = 0;
  std::optional<BufferBinding> buffer{};
  std::optional<Sampler> sampler{};
  std::optional<TextureView> texture_view{};
};

struct BindGroupDescriptor {
  std::string label{};
  BindGroupLayout layout{};
  std::vector<BindGroupEntry> entries{};
};

class BindGroup {
 public:
  const std::string& label() const;

  struct Impl;
  std::shared_ptr<Impl> impl{};
};

struct PipelineLayoutDescriptor {
  std::string label{};
  std::vector<BindGroupLayout> bind_group_layouts{};
};

class PipelineLayout {
 public:
  const std::string& label() const;

  struct Impl;
  std::shared_ptr<Impl> impl{};
};

// ---------------------------------------------------------------- pipelines

struct VertexAttribute {
  VertexFormat format = VertexFormat::Float32x4;
  std::uint64_t offset = 0;
  std::uint32_t shader_location = 0;
};
struct VertexBufferLayout {
  std::uint64_t array_stride = 0;
  VertexStepMode step_mode = VertexStepMode::Vertex;
  std::vector<VertexAttribute> attributes{};
};
struct VertexState {
  ShaderModule module{};
  std::string entry_point = "main";
  std::vector<VertexBufferLayout> buffers{};
};

struct BlendComponent {
  BlendFactor src_factor = BlendFactor::One;
  BlendFactor dst_factor = BlendFactor::Zero;
  BlendOperation operation = BlendOperation::Add;
};
struct BlendState {
  BlendComponent color{};
  BlendComponent alpha{};
  // Premultiplied "over": one, one-minus-src-alpha on both.
  static BlendState premultiplied_alpha_blending();
};
struct ColorTargetState {
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::optional<BlendState> blend{};  // none: replace
  std::uint32_t write_mask = ColorWrite::All;
};
struct FragmentState {
  ShaderModule module{};
  std::string entry_point = "main";
  std::vector<ColorTargetState> targets{};
};

struct PrimitiveState {
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  std::optional<IndexFormat> strip_index_format{};
  FrontFace front_face = FrontFace::Ccw;
  CullMode cull_mode = CullMode::None;
};

struct DepthStencilState {
  TextureFormat format = TextureFormat::Depth32Float;
  bool depth_write_enabled = false;
  CompareFunction depth_compare = CompareFunction::Always;
  std::int32_t depth_bias = 0;
  float depth_bias_slope_scale = 0.0f;
  float depth_bias_clamp = 0.0f;
};

struct MultisampleState {
  std::uint32_t count = 1;
  std::uint32_t mask = 0xFFFFFFFF;
  bool alpha_to_coverage_enabled = false;
};

struct RenderPipelineDescriptor {
  std::string label{};
  std::optional<PipelineLayout> layout{};  // none: no bind groups
  VertexState vertex{};
  PrimitiveState primitive{};
  std::optional<DepthStencilState> depth_stencil{};
  MultisampleState multisample{};
  std::optional<FragmentState> fragment{};
};

class RenderPipeline {
 public:
  const std::string& label() const;

  struct Impl;
  std::shared_ptr<Impl> impl{};
};

struct ComputePipelineDescriptor {
  std::string label{};
  std::optional<PipelineLayout> layout{};
  ShaderModule module{};
  std::string entry_point = "main";
};

class ComputePipeline {
 public:
  const std::string& label() const;

  struct Impl;
  std::shared_ptr<Impl> impl{};
};

// A pipeline being created on a background thread. `try_take` hands the
// result over once, when it is ready; `wait` blocks for it.
template <class Pipeline>
class PendingPipeline {
 public:
  struct State;
  bool is_ready() const;
  std::optional<Result<Pipeline>> try_take();
  Result<Pipeline> wait();

  std::shared_ptr<State> state{};
};

// ---------------------------------------------------------------- commands

struct RenderPassColorAttachment {
  TextureView view{};
  std::optional<TextureView> resolve_target{};
  LoadOp load_op = LoadOp::Clear;
  StoreOp store_op = StoreOp::Store;
  Color clear_value{};
};
struct RenderPassDepthStencilAttachment {
  TextureView view{};
  LoadOp depth_load_op = LoadOp::Clear;
  StoreOp depth_store_op = StoreOp::Store;
  float depth_clear_value = 1.0f;
  bool depth_read_only = false;
};
struct RenderPassDescriptor {
  std::string label{};
  std::vector<RenderPassColorAttachment> color_attachments{};
  std::optional<RenderPassDepthStencilAttachment> depth_stencil_attachment{};
};
struct ComputePassDescriptor {
  std::string label{};
};

struct TexelCopyBufferLayout {
  std::uint64_t offset = 0;
  std::optional<std::uint32_t> bytes_per_row{};
  std::optional<std::uint32_t> rows_per_image{};
};
struct TexelCopyBufferInfo {
  Buffer buffer{};
  TexelCopyBufferLayout layout{};
};
struct TexelCopyTextureInfo {
  Texture texture{};
  std::uint32_t mip_level = 0;
  Origin3d origin{};
  TextureAspect aspect = TextureAspect::All;
};

inline constexpr std::uint32_t COPY_BYTES_PER_ROW_ALIGNMENT = 256;
// Rounds a row's byte count up to what buffer-texture copies accept.
constexpr std::uint32_t padded_bytes_per_row(std::uint32_t row_bytes) {
  return (row_bytes + COPY_BYTES_PER_ROW_ALIGNMENT - 1) / COPY_BYTES_PER_ROW_ALIGNMENT *
         COPY_BYTES_PER_ROW_ALIGNMENT;
}

class CommandBuffer {
 public:
  struct Impl;
  std::shared_ptr<Impl> impl{};
};

struct EncoderState;

class RenderPassEncoder {
 public:
  void set_pipeline(const RenderPipeline& pipeline);
  void set_bind_group(std::uint32_t index, const BindGroup& group,
                      std::span<const std::uint32_t> dynamic_offsets = {});
  void set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset = 0);
  void set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset = 0);
  // In pixels, origin top left, as in WebGPU.
  void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth);
  void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  void set_blend_constant(const Color& color);
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1,
            std::uint32_t first_vertex = 0, std::uint32_t first_instance = 0);
  void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count = 1,
                    std::uint32_t first_index = 0, std::int32_t base_vertex = 0,
                    std::uint32_t first_instance = 0);
  void end();

  RenderPassEncoder() = default;
  RenderPassEncoder(RenderPassEncoder&& other) noexcept;
  RenderPassEncoder& operator=(RenderPassEncoder&& other) noexcept;
  ~RenderPassEncoder();  // ends the pass when end() was not called

  std::shared_ptr<EncoderState> state{};
};

class ComputePassEncoder {
 public:
  void set_pipeline(const ComputePipeline& pipeline);
  void set_bind_group(std::uint32_t index, const BindGroup& group,
                      std::span<const std::uint32_t> dynamic_offsets = {});
  void dispatch_workgroups(std::uint32_t x, std::uint32_t y = 1, std::uint32_t z = 1);
  void end();

  ComputePassEncoder() = default;
  ComputePassEncoder(ComputePassEncoder&& other) noexcept;
  ComputePassEncoder& operator=(ComputePassEncoder&& other) noexcept;
  ~ComputePassEncoder();

  std::shared_ptr<EncoderState> state{};
};

struct CommandEncoderDescriptor {
  std::string label{};
};

// Records commands; misuse is remembered and reported by `finish`, as in
// WebGPU, so recording calls themselves never fail.
class CommandEncoder {
 public:
  RenderPassEncoder begin_render_pass(const RenderPassDescriptor& descriptor);
  ComputePassEncoder begin_compute_pass(const ComputePassDescriptor& descriptor = {});
  void copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset,
                             const Buffer& destination, std::uint64_t destination_offset,
                             std::uint64_t size);
  // bytes_per_row must be a multiple of 256.
  void copy_buffer_to_texture(const TexelCopyBufferInfo& source,
                              const TexelCopyTextureInfo& destination, Extent3d size);
  void copy_texture_to_buffer(const TexelCopyTextureInfo& source,
                              const TexelCopyBufferInfo& destination, Extent3d size);
  void copy_texture_to_texture(const TexelCopyTextureInfo& source,
                               const TexelCopyTextureInfo& destination, Extent3d size);
  void clear_buffer(const Buffer& buffer, std::uint64_t offset = 0,
                    std::optional<std::uint64_t> size = {});
  // Asks for the buffer to be mapped once this encoder's submission is done.
  void map_buffer_on_submit(const Buffer& buffer, MapMode mode, MapCallback callback);
  Result<CommandBuffer> finish();

  std::shared_ptr<EncoderState> state{};
};

using SubmissionIndex = std::uint64_t;

class Queue {
 public:
  SubmissionIndex submit(std::span<const CommandBuffer> command_buffers) const;
  SubmissionIndex submit(std::initializer_list<CommandBuffer> command_buffers) const {
    return submit(std::span<const CommandBuffer>(command_buffers.begin(), command_buffers.size()));
  }
  // Ordered on the queue before the next submit; rows may be unpadded.
  Result<void> write_buffer(const Buffer& buffer, std::uint64_t offset,
                            std::span<const std::uint8_t> data) const;
  Result<void> write_texture(const TexelCopyTextureInfo& destination, std::span<const std::uint8_t> data,
                             const TexelCopyBufferLayout& layout, Extent3d size) const;
  // Runs from Device::poll once everything submitted so far is done.
  void on_submitted_work_done(std::function<void()> callback) const;

  std::shared_ptr<struct DeviceCore> core{};
  std::shared_ptr<void> owner{};  // the device's last handles drain its queue
};

enum class Maintain : std::uint8_t { Poll, Wait };

// Counts of live GPU objects, for leak and lifetime checks, and of
// descriptor pools made so far (every bind group makes one), for checks
// that steady frames reuse their bind groups.
struct DeviceStats {
  std::uint64_t buffers = 0;
  std::uint64_t textures = 0;
  std::uint64_t pending_submissions = 0;
  std::uint64_t memory_blocks = 0;
  std::uint64_t allocated_bytes = 0;
  std::uint64_t descriptor_pools_created = 0;
};

class Device {
 public:
  const std::string& label() const;
  Queue queue() const;
  const Limits& limits() const;
  bool has_feature(Feature feature) const;
  AdapterInfo adapter_info() const;

  Result<Buffer> create_buffer(const BufferDescriptor& descriptor) const;
  Result<Texture> create_texture(const TextureDescriptor& descriptor) const;
  Result<Sampler> create_sampler(const SamplerDescriptor& descriptor = {}) const;
  Result<ShaderModule> create_shader_module(const ShaderModuleDescriptor& descriptor) const;
  Result<BindGroupLayout> create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor) const;
  Result<BindGroup> create_bind_group(const BindGroupDescriptor& descriptor) const;
  Result<PipelineLayout> create_pipeline_layout(const PipelineLayoutDescriptor& descriptor) const;
  Result<RenderPipeline> create_render_pipeline(const RenderPipelineDescriptor& descriptor) const;
  Result<ComputePipeline> create_compute_pipeline(const ComputePipelineDescriptor& descriptor) const;
  PendingPipeline<RenderPipeline> create_render_pipeline_async(RenderPipelineDescriptor descriptor) const;
  PendingPipeline<ComputePipeline> create_compute_pipeline_async(ComputePipelineDescriptor descriptor) const;
  CommandEncoder create_command_encoder(const CommandEncoderDescriptor& descriptor = {}) const;

  // Whether linear filtering of this depth format works with a comparison
  // sampler. Where either depth format lacks it, create_sampler makes
  // linear comparison samplers nearest instead (the only fallback).
  bool supports_linear_depth_comparison(TextureFormat format) const;

  // Retires finished submissions (running map callbacks and freeing what
  // was dropped meanwhile); Wait first blocks until the queue is idle.
  // Returns whether the queue is empty.
  Result<bool> poll(Maintain maintain = Maintain::Poll) const;
  DeviceStats stats() const;

  std::shared_ptr<DeviceCore> core{};
  std::shared_ptr<void> owner{};
};

// Opens instance, adapter and device without a window (exports, tests):
// high-performance preference, no fallback adapter, WebGPU default limits.
struct Headless {
  Instance instance{};
  Adapter adapter{};
  Device device{};
  Queue queue{};
};
Result<Headless> open_headless(const InstanceDescriptor& instance_descriptor,
                               std::string_view device_label);

// Makes `buffer` hold at least `size` bytes: a buffer too small is replaced
// by one of twice its capacity (at least 4 KiB, doubled until it fits), so
// per-frame uploads of a growing list reallocate rarely. Copy destination is
// added to `usage`; the old contents are not kept.
Result<void> ensure_buffer(const Device& device, Buffer& buffer, std::uint64_t& capacity, std::uint64_t size,
                           std::uint32_t usage, const char* label);

}  // namespace gpu
