// Sources are preprocessed first.
// wgsl-check FILE                 prints "valid", or the verdict and the error
// wgsl-check FILE --glsl ENTRY    prints the GLSL of one entry point
// wgsl-check FILE --spirv ENTRY OUT  writes the SPIR-V of one entry point
// wgsl-check FILE --preprocess    prints the preprocessed source
// wgsl-check FILE --all DIR       writes DIR/<entry>.spv for every entry point
// Exit status: 0 valid, 1 invalid, 2 unsupported, 3 translation failed, 4 usage.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <filesystem>
#include <optional>

#include "wgsl/preprocess.hpp"
#include "wgsl/wgsl.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: wgsl-check FILE [--glsl ENTRY | --spirv ENTRY OUT]\n";
    return 4;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 4;
  }
  std::stringstream text;
  text << in.rdbuf();
  // `#import name` reads name.wgsl beside the file, or in ../valid.
  const std::filesystem::path dir = std::filesystem::path(argv[1]).parent_path();
  wgsl::PreprocessOptions options;
  options.resolve = [&](std::string_view name) -> std::optional<std::string> {
    for (const auto& candidate : {dir / (std::string(name) + ".wgsl"),
                                  dir / ".." / "valid" / (std::string(name) + ".wgsl")}) {
      std::ifstream f(candidate, std::ios::binary);
      if (!f) continue;
      std::stringstream s;
      s << f.rdbuf();
      return s.str();
    }
    return std::nullopt;
  };
  auto source = wgsl::preprocess(text.str(), options);
  if (!source) {
    std::cout << "invalid\n" << source.error().rendered;
    return 1;
  }
  if (argc > 2 && std::string(argv[2]) == "--preprocess") {
    std::cout << *source;
    return 0;
  }
  auto program = wgsl::compile(*source);
  if (!program) {
    const bool unsupported = program.error().kind == wgsl::ErrorKind::Unsupported;
    std::cout << (unsupported ? "unsupported" : "invalid") << "\n" << program.error().rendered;
    return unsupported ? 2 : 1;
  }
  const std::string mode = argc > 2 ? argv[2] : "";
  if (mode == "--glsl" && argc > 3) {
    auto glsl = program->glsl(argv[3]);
    if (!glsl) {
      std::cout << glsl.error().rendered;
      return 3;
    }
    std::cout << *glsl;
    return 0;
  }
  if (mode == "--spirv" && argc > 4) {
    auto words = program->spirv(argv[3]);
    if (!words) {
      std::cout << words.error();
      return 3;
    }
    std::ofstream out(argv[4], std::ios::binary);
    out.write(reinterpret_cast<const char*>(words->data()),
              static_cast<std::streamsize>(words->size() * 4));
    return out ? 0 : 3;
  }
  if (mode == "--all" && argc > 3) {
    for (const auto& e : program->reflection().entry_points) {
      auto words = program->spirv(e.name);
      if (!words) {
        std::cout << e.name << ": " << words.error() << "\n" << program->glsl(e.name).value_or("");
        return 3;
      }
      std::ofstream out(std::filesystem::path(argv[3]) / (e.name + ".spv"), std::ios::binary);
      out.write(reinterpret_cast<const char*>(words->data()),
                static_cast<std::streamsize>(words->size() * 4));
    }
  }
  std::cout << "valid\n";
  return 0;
}
