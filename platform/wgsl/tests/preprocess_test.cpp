#include "wgsl/preprocess.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(Preprocess, ConditionalSections) {
  struct Case {
    const char* source;
    std::vector<std::pair<std::string, std::string>> defines;
    const char* want;
  };
  const Case cases[] = {
      {"a\n#ifdef X\nb\n#endif\nc", {}, "a\n\n\n\nc"},
      {"a\n#ifdef X\nb\n#endif\nc", {{"X", ""}}, "a\n\nb\n\nc"},
      {"#ifndef X\nb\n#else\nc\n#endif", {}, "\nb\n\n\n"},
      {"#if Q == 2\ntwo\n#else\nother\n#endif", {{"Q", "2"}}, "\ntwo\n\n\n"},
      {"#if Q != 2\nnot\n#endif", {{"Q", "3"}}, "\nnot\n"},
      {"#define Y\n#ifdef Y\ny\n#endif", {}, "\n\ny\n"},
      {"#ifdef A\n#ifdef B\nab\n#else\na\n#endif\n#endif", {{"A", ""}}, "\n\n\n\na\n\n"},
      {"#ifdef A\n#define B\n#endif\n#ifdef B\nb\n#endif", {}, "\n\n\n\n\n"},
  };
  for (const Case& c : cases) {
    wgsl::PreprocessOptions o;
    o.defines = c.defines;
    auto out = wgsl::preprocess(c.source, o);
    ASSERT_TRUE(out) << c.source << "\n" << out.error().rendered;
    EXPECT_EQ(*out, c.want) << c.source;
  }
}

TEST(Preprocess, NamedModuleImports) {
  const std::map<std::string, std::string> modules = {
      {"common", "#define_import_path common\nfn one() -> f32 { return 1.0; }\n"},
      {"left", "#import common\nfn l() -> f32 { return one(); }\n"},
      {"right", "#import common\nfn r() -> f32 { return one(); }\n"},
      {"loop_a", "#import loop_b\n"},
      {"loop_b", "#import loop_a\n"},
  };
  wgsl::PreprocessOptions o;
  o.resolve = [&](std::string_view name) -> std::optional<std::string> {
    auto it = modules.find(std::string(name));
    if (it == modules.end()) return std::nullopt;
    return it->second;
  };
  auto out = wgsl::preprocess(
      "#import left\n#import right\nfn main_fn() -> f32 { return l() + r(); }\n", o);
  ASSERT_TRUE(out) << out.error().rendered;
  // The shared module appears once, so the result parses and validates.
  EXPECT_EQ(out->find("fn one"), out->rfind("fn one"));
  auto program = wgsl::compile(*out);
  EXPECT_TRUE(program) << program.error().rendered << *out;

  struct Bad {
    const char* source;
    const char* message;
  };
  const Bad bad[] = {
      {"#import nowhere\n", "unknown module 'nowhere'"}, {"#import loop_a\n", "imports itself"},
      {"#ifdef X\nno end\n", "#if without #endif"},      {"#endif\n", "#endif without #if"},
      {"#pragma once\n", "unknown directive"},
  };
  for (const Bad& b : bad) {
    auto r = wgsl::preprocess(b.source, o);
    ASSERT_FALSE(r) << b.source;
    EXPECT_EQ(r.error().kind, wgsl::ErrorKind::Preprocess);
    EXPECT_NE(r.error().message.find(b.message), std::string::npos) << r.error().message;
  }
}

}  // namespace
