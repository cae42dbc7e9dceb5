// Public entry points: parse, validate, reflect, translate, and diagnostics.
#include "wgsl/wgsl.hpp"

#include <shaderc/shaderc.hpp>

#include <algorithm>

#include "ast.hpp"

namespace wgsl {

namespace detail {
// Ties the stages of the library together and turns their failures into readable diagnostics.
// parse stops after the declarations and gives a Module, while compile also checks the tree and
// gives a Program. A Program holds the tree and its reflection behind a shared pointer to const
// data, so copies share one result. From there glsl writes the code for one entry point, and spirv
// passes that text on to shaderc. Internal failures carry just a span, so they are paired with the
// source text to get a line, a column and a marker.
struct ProgramData {
  std::unique_ptr<Tree> tree;
  Reflection reflection;
};
}  // namespace detail

std::string_view display(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Parse:
      return "parse error";
    case ErrorKind::Validation:
      return "error";
    case ErrorKind::Unsupported:
      return "unsupported";
    case ErrorKind::Preprocess:
      return "preprocessor error";
  }
  return "error";
}

std::string_view display(Stage stage) {
  switch (stage) {
    case Stage::Vertex:
      return "vertex";
    case Stage::Fragment:
      return "fragment";
    case Stage::Compute:
      return "compute";
  }
  return "vertex";
}

std::string_view display(AddressSpace space) {
  switch (space) {
    case AddressSpace::Function:
      return "function";
    case AddressSpace::Private:
      return "private";
    case AddressSpace::Workgroup:
      return "workgroup";
    case AddressSpace::Uniform:
      return "uniform";
    case AddressSpace::Storage:
      return "storage";
    case AddressSpace::Handle:
      return "handle";
  }
  return "function";
}

// The pointer leads into entry_points, so it holds only while this Reflection lives and that
// vector is unchanged. An unknown name gives nullptr. The lookups for globals and layouts below
// work the same way.
const EntryPoint* Reflection::entry_point(std::string_view name) const {
  auto it = std::find_if(entry_points.begin(), entry_points.end(),
                         [&](const EntryPoint& e) { return e.name == name; });
  return it == entry_points.end() ? nullptr : &*it;
}
const GlobalVariable* Reflection::global(std::string_view name) const {
  auto it = std::find_if(globals.begin(), globals.end(),
                         [&](const GlobalVariable& g) { return g.name == name; });
  return it == globals.end() ? nullptr : &*it;
}
const StructLayout* Reflection::layout(std::string_view name) const {
  auto it = std::find_if(structs.begin(), structs.end(),
                         [&](const StructLayout& s) { return s.name == name; });
  return it == structs.end() ? nullptr : &*it;
}

// Finds the line by counting breaks up to the offset, then renders a heading, the source line and
// a marker. In "ab\n\tcd", offset 5 is the 'd': the line starts at 3, so the position is 2:3.
// Columns start at 1 and count bytes.
Diagnostic make_diagnostic(ErrorKind kind, std::string message, Span span,
                           std::string_view source) {
  Diagnostic d;
  d.kind = kind;
  d.message = std::move(message);
  // An offset past the end is clamped, so that the scan below stays inside source and the error
  // lands at the end of the text.
  const std::size_t offset = std::min<std::size_t>(span.offset, source.size());
  d.span = Span{static_cast<std::uint32_t>(offset), span.length};
  std::size_t line_start = 0;
  std::uint32_t line = 1;
  for (std::size_t i = 0; i < offset; ++i)
    if (source[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  std::size_t line_end = source.find('\n', line_start);
  if (line_end == std::string_view::npos) line_end = source.size();
  d.line = line;
  d.column = static_cast<std::uint32_t>(offset - line_start + 1);
  std::string text(source.substr(line_start, line_end - line_start));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  // The marker covers at least one character and stops at the line's end, even if the span runs
  // on. The size test keeps the unsigned subtraction from wrapping when the offset lies beyond the
  // text, as on the '\n' of a CRLF pair whose '\r' was just removed.
  const std::size_t caret_len = std::max<std::size_t>(
      1, std::min<std::size_t>(span.length, text.size() >= offset - line_start
                                                ? text.size() - (offset - line_start)
                                                : 1));
  std::string marker;
  // Tabs are copied into the marker so that it lines up under the source line at any tab width.
  for (std::size_t i = line_start; i < offset; ++i) marker += source[i] == '\t' ? '\t' : ' ';
  marker += '^';
  if (caret_len > 1) marker += std::string(caret_len - 1, '~');
  d.rendered = std::to_string(d.line) + ":" + std::to_string(d.column) + ": " +
               std::string(display(kind)) + ": " + d.message + "\n" + text + "\n" + marker + "\n";
  return d;
}

namespace {
Diagnostic to_diagnostic(const detail::Failure& f, std::string_view source) {
  return make_diagnostic(f.kind, f.message, f.span, source);
}
}  // namespace

std::expected<Module, Diagnostic> parse(std::string source) {
  // source is not moved here, because both the error path and the Module still need it.
  auto tree = detail::parse_tree(source);
  if (!tree) return std::unexpected(to_diagnostic(tree.error(), source));
  Reflection decls = detail::declarations_of(**tree);
  return Module(std::move(source), std::move(decls));
}

// Parses again from a copy of the text, since parse gives the Module no tree. The Module itself
// stays unchanged.
std::expected<Program, Diagnostic> Module::validate() const { return compile(source_); }

std::expected<Program, Diagnostic> compile(std::string source) {
  auto tree = detail::parse_tree(source);
  if (!tree) return std::unexpected(to_diagnostic(tree.error(), source));
  auto data = std::make_shared<detail::ProgramData>();
  data->tree = std::move(*tree);
  // A result here means failure; on success the reflection has been filled in along the way.
  if (auto f = detail::check_tree(*data->tree, data->reflection))
    return std::unexpected(to_diagnostic(*f, data->tree->source));
  return Program(std::move(data));
}

Program::Program(std::shared_ptr<const detail::ProgramData> data) : data_(std::move(data)) {}

// This reference and the one from source() stay valid as long as some Program sharing the data
// exists.
const Reflection& Program::reflection() const { return data_->reflection; }
const std::string& Program::source() const { return data_->tree->source; }

std::expected<std::string, Diagnostic> Program::glsl(std::string_view entry_point,
                                                     const GlslOptions& options) const {
  const detail::Tree& tree = *data_->tree;
  // The kind must be tested before the cast, as ptr can lead to other declarations. A function
  // without a stage gets the same error as an unknown name.
  auto it = tree.by_name.find(entry_point);
  if (it == tree.by_name.end() || it->second.kind != detail::DeclKind::Func ||
      !static_cast<const detail::Func*>(it->second.ptr)->stage)
    return std::unexpected(make_diagnostic(
        ErrorKind::Validation, "no entry point named '" + std::string(entry_point) + "'", Span{},
        tree.source));
  auto out = detail::write_glsl(tree, *static_cast<const detail::Func*>(it->second.ptr), options);
  if (!out) return std::unexpected(to_diagnostic(out.error(), tree.source));
  return *out;
}

// Errors are plain strings here: a GLSL failure comes back in its rendered form, with source line
// and marker, and a shaderc failure as shaderc's own message.
std::expected<std::vector<std::uint32_t>, std::string> Program::spirv(
    std::string_view entry_point, const GlslOptions& options) const {
  auto glsl = this->glsl(entry_point, options);
  if (!glsl) return std::unexpected(glsl.error().rendered);
  const EntryPoint* ep = data_->reflection.entry_point(entry_point);
  return glsl_to_spirv(*glsl, ep ? ep->stage : Stage::Vertex, entry_point);
}

// name serves merely as the file label in shaderc's messages; the entry point is "main", whatever
// the WGSL function was called.
std::expected<std::vector<std::uint32_t>, std::string> glsl_to_spirv(std::string_view glsl,
                                                                     Stage stage,
                                                                     std::string_view name) {
  shaderc_shader_kind kind = stage == Stage::Vertex     ? shaderc_glsl_vertex_shader
                             : stage == Stage::Fragment ? shaderc_glsl_fragment_shader
                                                        : shaderc_glsl_compute_shader;
  // A compiler per call keeps this reentrant; shaderc objects are not shared.
  shaderc::Compiler compiler;
  if (!compiler.IsValid())
    return std::unexpected(std::string("the SPIR-V compiler could not be created"));
  shaderc::CompileOptions options;
  options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_0);
  options.SetSourceLanguage(shaderc_source_language_glsl);
  options.SetOptimizationLevel(shaderc_optimization_level_zero);
  // shaderc wants a null-terminated label, which a string_view does not promise, hence the copy.
  // The GLSL text goes in with its size and needs no terminator.
  const std::string file(name.empty() ? "shader" : name);
  auto result =
      compiler.CompileGlslToSpv(glsl.data(), glsl.size(), kind, file.c_str(), "main", options);
  if (result.GetCompilationStatus() != shaderc_compilation_status_success)
    return std::unexpected(result.GetErrorMessage());
  return std::vector<std::uint32_t>(result.cbegin(), result.cend());
}

}  // namespace wgsl
