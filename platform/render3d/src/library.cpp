// The shader modules custom materials import: the built-in ones cut from
// the standard shader's text, and the app's own (`ShaderLibrary`).
#include <algorithm>
#include <set>

#include "render_internal.hpp"
#include "wgsl/preprocess.hpp"

namespace render3d::detail {

extern const char* const kPbrText;

namespace {

std::optional<std::string> builtin_module(std::string_view name) {
  const std::string_view text = kPbrText;
  const std::string begin = "// module " + std::string(name) + "\n";
  const auto at = text.find(begin);
  if (at == std::string_view::npos) return std::nullopt;
  const auto start = at + begin.size();
  const auto end = text.find("// end module", start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string out;
  if (name == "render3d::shadows") out = "#import render3d::view\n";
  out += text.substr(start, end - start);
  return out;
}

std::size_t count_lines(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

}  // namespace

std::expected<ComposedShader, std::string> compose_shader(const CustomMaterial& m,
                                                          const ShaderLibrary* library) {
  // Imports resolve to nothing in place (keeping the material's line
  // numbers) and are appended once each, in the order first asked for.
  std::vector<std::pair<std::string, std::string>> needed;
  std::set<std::string> seen;
  std::string missing;
  wgsl::PreprocessOptions options;
  options.defines = m.defines;
  options.resolve = [&](std::string_view name) -> std::optional<std::string> {
    std::optional<std::string> source = builtin_module(name);
    if (!source && library)
      for (const auto& [n, text] : library->modules)
        if (n == name) source = text;
    if (!source) return std::nullopt;
    if (seen.insert(std::string(name)).second) needed.emplace_back(std::string(name), *source);
    return std::string{};
  };
  auto own = wgsl::preprocess(m.source, options);
  if (!own) {
    const auto& d = own.error();
    return std::unexpected(m.shader_path + ":" + std::to_string(d.line) + ":" +
                           std::to_string(d.column) + ": " + d.message);
  }
  ComposedShader out;
  out.text = *own;
  out.own_lines = count_lines(out.text);
  for (std::size_t i = 0; i < needed.size(); ++i) {
    const std::string name = needed[i].first, source = needed[i].second;
    auto text = wgsl::preprocess(source, options);
    if (!text) {
      const auto& d = text.error();
      return std::unexpected(m.shader_path + ": in module '" + name + "' line " +
                             std::to_string(d.line) + ": " + d.message);
    }
    out.text += "\n";
    out.modules.push_back({count_lines(out.text), name});
    out.text += *text;
  }
  return out;
}

std::string locate(const ComposedShader& shader, const std::string& path, std::uint32_t line,
                   std::uint32_t column) {
  if (line <= shader.own_lines)
    return path + ":" + std::to_string(line) + ":" + std::to_string(column);
  for (std::size_t i = shader.modules.size(); i-- > 0;)
    if (line >= shader.modules[i].first)
      return path + ": in module '" + shader.modules[i].second + "' line " +
             std::to_string(line - shader.modules[i].first + 1);
  return path + ":" + std::to_string(line) + ":" + std::to_string(column);
}

}  // namespace render3d::detail
