// WGSL preprocessing: conditional sections and named-module imports, resolved
// before parsing. Directives sit alone on a line:
//   #define NAME [value]      #ifdef NAME   #ifndef NAME   #else   #endif
//   #if NAME   #if NAME == value   #if NAME != value
//   #define_import_path name  (names the module; dropped from the output)
//   #import name              (the named module's text, once per output)
// Lines dropped by a condition become empty so that line numbers of the
// importing text stay those of its source.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wgsl/wgsl.hpp"

namespace wgsl {

struct PreprocessOptions {
  // Names defined from the start, with their values ("" for a plain flag).
  std::vector<std::pair<std::string, std::string>> defines;
  // The source of a named module, or nothing when there is none.
  std::function<std::optional<std::string>(std::string_view name)> resolve;
};

std::expected<std::string, Diagnostic> preprocess(std::string_view source,
                                                  const PreprocessOptions& options);

}  // namespace wgsl
