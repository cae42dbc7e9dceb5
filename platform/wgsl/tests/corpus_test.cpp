// The corpus: every file under tests/corpus/{valid,invalid,unsupported} is one
// case whose first line records the verdict ("// verdict: valid",
// "// verdict: invalid LINE:COLUMN", "// verdict: unsupported"). Valid cases
// translate every entry point to SPIR-V that SPIRV-Tools accepts for Vulkan.
#include <gtest/gtest.h>
#include <spirv-tools/libspirv.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "wgsl/preprocess.hpp"
#include "wgsl/wgsl.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(TSR_SOURCE_DIR) / "platform/wgsl/tests/corpus";

std::optional<std::string> read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) return std::nullopt;
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Verdict {
  std::string kind;
  std::uint32_t line = 0, column = 0;
};

Verdict verdict_of(const std::string& text) {
  Verdict v;
  std::istringstream first(text.substr(0, text.find('\n')));
  std::string slashes, word;
  first >> slashes >> word >> v.kind;
  std::string where;
  if (first >> where) {
    const auto colon = where.find(':');
    v.line = static_cast<std::uint32_t>(std::stoul(where.substr(0, colon)));
    v.column = static_cast<std::uint32_t>(std::stoul(where.substr(colon + 1)));
  }
  return v;
}

std::expected<wgsl::Program, wgsl::Diagnostic> load(const std::string& text) {
  wgsl::PreprocessOptions options;
  options.resolve = [&](std::string_view name) {
    return read(kCorpus / "valid" / (std::string(name) + ".wgsl"));
  };
  auto source = wgsl::preprocess(text, options);
  if (!source) return std::unexpected(source.error());
  return wgsl::compile(*source);
}

std::vector<fs::path> cases(const char* dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(kCorpus / dir))
    if (e.path().extension() == ".wgsl") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Corpus, EveryCaseRecordsItsVerdict) {
  std::size_t total = 0;
  for (const char* dir : {"valid", "invalid", "unsupported"}) {
    for (const auto& p : cases(dir)) {
      const Verdict v = verdict_of(read(p).value_or(""));
      EXPECT_EQ(v.kind, dir) << p;
      if (v.kind == "invalid") {
        EXPECT_GT(v.line, 0u) << p;
      }
      ++total;
    }
  }
  EXPECT_GE(total, 60u);
}

TEST(Corpus, ValidProgramsTranslateToValidSpirv) {
  spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
  std::string messages;
  tools.SetMessageConsumer(
      [&](spv_message_level_t, const char*, const spv_position_t&, const char* m) {
        messages += m;
        messages += "\n";
      });
  for (const auto& p : cases("valid")) {
    const std::string text = *read(p);
    auto program = load(text);
    ASSERT_TRUE(program) << p << "\n" << program.error().rendered;
    ASSERT_FALSE(program->reflection().entry_points.empty() && p.stem() != "effects_common") << p;
    for (const auto& entry : program->reflection().entry_points) {
      auto words = program->spirv(entry.name);
      ASSERT_TRUE(words) << p << " " << entry.name << "\n"
                         << words.error() << "\n"
                         << program->glsl(entry.name).value_or("");
      messages.clear();
      EXPECT_TRUE(tools.Validate(*words)) << p << " " << entry.name << "\n" << messages;
    }
  }
}

TEST(Corpus, InvalidProgramsReportLineAndColumn) {
  for (const auto& p : cases("invalid")) {
    const std::string text = *read(p);
    const Verdict want = verdict_of(text);
    auto program = load(text);
    ASSERT_FALSE(program) << p << " was accepted";
    const wgsl::Diagnostic& d = program.error();
    EXPECT_NE(d.kind, wgsl::ErrorKind::Unsupported) << p << "\n" << d.rendered;
    EXPECT_EQ(d.line, want.line) << p << "\n" << d.rendered;
    EXPECT_EQ(d.column, want.column) << p << "\n" << d.rendered;
  }
}

TEST(Corpus, UnsupportedProgramsSaySo) {
  for (const auto& p : cases("unsupported")) {
    auto program = load(*read(p));
    ASSERT_FALSE(program) << p << " was accepted";
    EXPECT_EQ(program.error().kind, wgsl::ErrorKind::Unsupported) << p << "\n"
                                                                  << program.error().rendered;
    EXPECT_NE(program.error().rendered.find("unsupported"), std::string::npos) << p;
  }
}

}  // namespace
