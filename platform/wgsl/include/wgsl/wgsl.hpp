// WGSL front end: parses WGSL source, validates the constructs it supports,
// reflects entry points, overrides, module-scope variables and struct layouts,
// and translates one entry point to GLSL 4.50 for Vulkan (and on to SPIR-V).
// Valid WGSL outside the supported subset is reported as "unsupported", never
// as invalid. Every function here is reentrant; a `Program` is immutable and
// may be shared between threads.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wgsl {

// A byte range of the source text.
struct Span {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

enum class ErrorKind { Parse, Validation, Unsupported, Preprocess };
std::string_view display(ErrorKind kind);

// One error, located in the source (line and column count from 1, columns in
// bytes). `rendered` is the message with the source line and a caret under
// the offending range, ready to show.
struct Diagnostic {
  ErrorKind kind = ErrorKind::Parse;
  std::string message;
  Span span;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::string rendered;
};

enum class Stage { Vertex, Fragment, Compute };
std::string_view display(Stage stage);

enum class AddressSpace { Function, Private, Workgroup, Uniform, Storage, Handle };
std::string_view display(AddressSpace space);

enum class Access { Read, Write, ReadWrite };

struct EntryPoint {
  std::string name;
  Stage stage = Stage::Vertex;
  std::array<std::uint32_t, 3> workgroup_size{0, 0, 0};  // compute only
};

struct Override {
  std::string name;
  std::optional<std::uint32_t> id;  // the @id attribute, when given
  std::string type;                 // WGSL spelling, e.g. "f32"
  std::optional<double> default_value;
};

enum class ResourceKind { None, UniformBuffer, StorageBuffer, Texture, StorageTexture, Sampler };

struct GlobalVariable {
  std::string name;
  AddressSpace space = AddressSpace::Private;
  Access access = Access::ReadWrite;
  std::optional<std::uint32_t> group;
  std::optional<std::uint32_t> binding;
  std::string type;  // WGSL spelling
  ResourceKind resource = ResourceKind::None;
};

struct StructMember {
  std::string name;
  std::string type;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  std::uint32_t align = 0;
};

// Layout by WGSL's rules (the same for every address space that takes it).
struct StructLayout {
  std::string name;
  std::uint32_t size = 0;
  std::uint32_t align = 0;
  std::vector<StructMember> members;
};

struct Reflection {
  std::vector<EntryPoint> entry_points;
  std::vector<Override> overrides;
  std::vector<GlobalVariable> globals;
  std::vector<StructLayout> structs;  // filled only by validation

  const EntryPoint* entry_point(std::string_view name) const;
  const GlobalVariable* global(std::string_view name) const;
  const StructLayout* layout(std::string_view name) const;
};

struct GlslOptions {
  // Vulkan's clip space has y pointing down, WebGPU's up: vertex stages
  // negate gl_Position.y so that the same viewport draws the same picture.
  bool flip_vertex_y = true;
  // Added to every @group to give the Vulkan descriptor set.
  std::uint32_t set_offset = 0;
};

namespace detail {
struct ProgramData;
}

// A validated module.
class Program {
 public:
  const Reflection& reflection() const;
  const std::string& source() const;
  // GLSL 4.50 for Vulkan of one entry point: textures and samplers are
  // separate uniforms, bindings keep their numbers, groups become sets.
  std::expected<std::string, Diagnostic> glsl(std::string_view entry_point,
                                              const GlslOptions& options = {}) const;
  // The entry point compiled to SPIR-V 1.0 words through libshaderc.
  std::expected<std::vector<std::uint32_t>, std::string> spirv(
      std::string_view entry_point, const GlslOptions& options = {}) const;

  explicit Program(std::shared_ptr<const detail::ProgramData> data);

 private:
  std::shared_ptr<const detail::ProgramData> data_;
};

// A parsed module: what its declarations say before any checking (entry
// points, overrides and module-scope variables as written; no layouts).
class Module {
 public:
  const Reflection& declarations() const { return declarations_; }
  const std::string& source() const { return source_; }
  std::expected<Program, Diagnostic> validate() const;

  Module(std::string source, Reflection declarations)
      : source_(std::move(source)), declarations_(std::move(declarations)) {}

 private:
  std::string source_;
  Reflection declarations_;
};

std::expected<Module, Diagnostic> parse(std::string source);
// Parse and validate in one step.
std::expected<Program, Diagnostic> compile(std::string source);

// Compiles GLSL 4.50 to SPIR-V with libshaderc; the error is the compiler's log.
std::expected<std::vector<std::uint32_t>, std::string> glsl_to_spirv(std::string_view glsl,
                                                                     Stage stage,
                                                                     std::string_view name);

// Renders a message against the source: "line:column: kind: message", the
// source line, and a caret line under the span.
Diagnostic make_diagnostic(ErrorKind kind, std::string message, Span span, std::string_view source);

}  // namespace wgsl
