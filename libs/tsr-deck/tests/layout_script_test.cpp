#include "tsr_deck/layout_script.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tsr_deck/rhai_engine.hpp"
#include "tsr_deck/spatial.hpp"

namespace tsr_deck::layout_script {
namespace {

constexpr std::string_view kIdentity = "pose(0.0, 0.0, 0.0, 0.0, 0.0, 0.0)";

std::string placing(std::string_view body) {
  return "fn place(i, w, h, s) { " + std::string(body) + " }";
}

// The text a failed call gives, or "ok".
template <class T>
std::string outcome(const std::expected<T, std::string>& r) {
  return r ? std::string("ok") : r.error();
}

std::expected<deck_model::Transform3d, std::string> place_on(std::string_view script) {
  return place(script, 0, 1.92F, 1.08F, 0.48F, {});
}

// Points TESSARINE_ASSETS at a folder of its own while it lives.
class AssetFolder {
 public:
  AssetFolder() {
    (void)spatial::layouts();  // the shipped catalogue stays read from the tree
    if (const char* old = std::getenv("TESSARINE_ASSETS")) old_ = old;
    root_ = std::filesystem::path(::testing::TempDir()) / "layout-script-assets";
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "themes");
    setenv("TESSARINE_ASSETS", root_.c_str(), 1);
  }
  ~AssetFolder() {
    if (old_) {
      setenv("TESSARINE_ASSETS", old_->c_str(), 1);
    } else {
      unsetenv("TESSARINE_ASSETS");
    }
    std::filesystem::remove_all(root_);
  }
  void write(const std::string& name, std::string_view text) const {
    std::ofstream(root_ / name, std::ios::binary) << text;
  }
  void remove(const std::string& name) const { std::filesystem::remove(root_ / name); }

 private:
  std::filesystem::path root_;
  std::optional<std::string> old_;
};

TEST(LayoutPrograms, ASyntaxErrorKeepsTheEarlierProgram) {
  const std::string name = "test/keeps.rhai";
  ASSERT_TRUE(install(name, placing("pose(1.0, 0.0, 0.0, 0.0, 0.0, 0.0)")));
  const auto broken = install(name, "fn place(i, w, h, s) { pose(2.0, ");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().starts_with(name + ": ")) << broken.error();
  EXPECT_GT(broken.error().size(), name.size() + 2) << "the compile error follows the name";
  const auto placed = place_on(name);
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(placed->translation.x, 1.0F) << "the first program still serves";
  ASSERT_TRUE(install(name, placing("pose(3.0, 0.0, 0.0, 0.0, 0.0, 0.0)")));
  EXPECT_EQ(place_on(name)->translation.x, 3.0F) << "a later good install replaces it";
}

TEST(LayoutPrograms, LoadReadsAFileOnceAndRetriesAMissingOne) {
  AssetFolder assets;
  const std::string name = "themes/loaded.rhai";
  const auto missing = place_on(name);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), name + ": No such file or directory");
  assets.write(name, placing("pose(5.0, 0.0, 0.0, 0.0, 0.0, 0.0)"));
  ASSERT_EQ(outcome(place_on(name)), "ok") << "a missing file is tried again";
  assets.write(name, placing("pose(6.0, 0.0, 0.0, 0.0, 0.0, 0.0)"));
  EXPECT_EQ(place_on(name)->translation.x, 5.0F) << "a loaded name reads no file again";
  assets.remove(name);
  EXPECT_TRUE(programs().load(name)) << "not even a deleted one";
  assets.write("themes/latin1.rhai", "// caf\xe9\n");
  const auto bytes = programs().load("themes/latin1.rhai");
  ASSERT_FALSE(bytes);
  EXPECT_TRUE(bytes.error().starts_with("themes/latin1.rhai: ")) << bytes.error();
}

std::string nested(int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); }

TEST(LayoutPrograms, EvalAndDeepNestingFailToCompile) {
  Programs store;
  struct Case {
    std::string source;
    bool compiles;
    std::string why;
  };
  const Case cases[] = {
      {"let x = eval(\"1\");", false, "eval"},
      {"let x = " + nested(40) + ";", true, "40 levels at the top"},
      {"let x = " + nested(70) + ";", false, "70 levels at the top"},
      {"fn f() { " + nested(20) + " }", true, "20 levels in a function"},
      {"fn f() { " + nested(40) + " }", false, "40 levels in a function"},
  };
  for (const auto& c : cases) {
    const auto r = store.install("test/nesting.rhai", c.source);
    EXPECT_EQ(r.has_value(), c.compiles) << c.why << ": " << (r ? "" : r.error());
  }
}

TEST(LayoutPrograms, RunTimeLimitsFailTheCallAndTheNextStartsFresh) {
  struct Case {
    std::string why, body, error;
  };
  const Case cases[] = {
      {"recursion past 32", "fn deep(n) { if n == 0 { 0 } else { 1 + deep(n - 1) } }", "Stack overflow"},
      {"endless loop", "fn deep(n) { loop { } }", "Too many operations"},
      {"text over 1 MiB", "fn deep(n) { let s = \"x\"; loop { s += s; } }", "Length of string"},
      {"array over 10,000", "fn deep(n) { let a = []; loop { a.push(1); } }", "Size of array"},
      {"map over 10,000", "fn deep(n) { let m = #{}; let k = 0; loop { m[\"k\" + k] = k; k += 1; } }",
       "Size of object map"},
  };
  for (const auto& c : cases) {
    const std::string name = "test/limit.rhai";
    ASSERT_TRUE(install(name, c.body + " fn place(i, w, h, s) { deep(40); " + std::string(kIdentity) + " }"))
        << c.why;
    const auto r = place_on(name);
    ASSERT_FALSE(r) << c.why;
    EXPECT_TRUE(r.error().starts_with(name + ": ")) << c.why << ": " << r.error();
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.why << ": " << r.error();
  }
  // 20 levels deep is fine.
  ASSERT_TRUE(install("test/shallow.rhai", "fn deep(n) { if n == 0 { 0 } else { 1 + deep(n - 1) } } " +
                                               placing("deep(20); " + std::string(kIdentity))));
  EXPECT_EQ(outcome(place_on("test/shallow.rhai")), "ok");

  // A call of more than half the operation budget succeeds again and
  // again: every call counts from 0.
  ASSERT_TRUE(install("test/busy.rhai", placing("let n = 0; while n < 15000 { n += 1; } " + std::string(kIdentity))));
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(outcome(place_on("test/busy.rhai")), "ok") << "round " << round;
    EXPECT_GT(programs().engine().last_operations(), rhai_engine::kMaxOperations / 2) << "round " << round;
    EXPECT_LE(programs().engine().last_operations(), rhai_engine::kMaxOperations);
  }
}

TEST(LayoutCalls, PlaceArgumentsResultsAndErrors) {
  // A native function of the test's own makes a transform with a NaN scale,
  // which no library function can.
  programs().engine().register_fn("nan_scale", [](deck_model::Transform3d t) {
    t.scale.x = std::nanf("");
    return t;
  });
  struct Case {
    std::string why, source;
    Parameters parameters;
    std::string want;  // "ok" or the error after "{name}: "
  };
  const Case cases[] = {
      {"four parameters, no map", placing(std::string(kIdentity)), {}, "ok"},
      {"a map for a layout with parameters", "fn place(i, w, h, s, p) { pose(p.turn, 0.0, 0.0, 0.0, 0.0, 0.0) }",
       {{"turn", 2.0F}}, "ok"},
      {"four parameters with a map", placing(std::string(kIdentity)), {{"turn", 2.0F}},
       "Function not found: place"},
      {"five parameters without a map", "fn place(i, w, h, s, p) { pose(0.0, 0.0, 0.0, 0.0, 0.0, 0.0) }", {},
       "Function not found: place"},
      {"NaN translation", placing("pose(sqrt(-1.0), 0.0, 0.0, 0.0, 0.0, 0.0)"), {}, "non-finite plane transform"},
      {"NaN rotation", placing("pose(0.0, 0.0, 0.0, sqrt(-1.0), 0.0, 0.0)"), {}, "non-finite plane transform"},
      {"NaN scale", placing("nan_scale(" + std::string(kIdentity) + ")"), {}, "ok"},
      {"an integer", placing("42"), {}, "Output type incorrect: i64 (expecting deck_model::Transform3d)"},
      {"a decoration", placing("bar(\"b\", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0)"), {},
       "Output type incorrect: tsr_deck::layout_script::Decoration (expecting deck_model::Transform3d)"},
      {"a failing top level", "throw \"early\"; " + placing(std::string(kIdentity)), {}, "early"},
  };
  for (const auto& c : cases) {
    const std::string name = "test/place.rhai";
    ASSERT_TRUE(install(name, c.source)) << c.why;
    const auto r = place(name, 3, 1.92F, 1.08F, 0.48F, c.parameters);
    if (c.want == "ok") {
      EXPECT_EQ(outcome(r), "ok") << c.why;
    } else {
      ASSERT_FALSE(r) << c.why;
      EXPECT_TRUE(r.error().starts_with(name + ": " + c.want)) << c.why << ": " << r.error();
    }
  }
  ASSERT_TRUE(install("test/args.rhai", "fn place(i, w, h, s, p) { pose(i.to_float(), w, h, s, p.turn, 0.0) }"));
  const auto r = place("test/args.rhai", 3, 1.92F, 1.08F, 0.48F, {{"turn", 0.0F}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->translation, (deck_model::Vec3{3.0F, 1.92F, 1.08F})) << "index, width and height in order";
}

TEST(LayoutCalls, TopLevelStatementsRunBeforeEveryCall) {
  // The top level declares a variable the function cannot see; it changes
  // nothing the next call would see either, so two calls agree.
  ASSERT_TRUE(install("test/top.rhai",
                      "let shift = 2.0; print(\"top\"); fn place(i, w, h, s) { pose(w, 0.0, 0.0, 0.0, 0.0, 0.0) }"));
  ::testing::internal::CaptureStderr();
  const auto a = place_on("test/top.rhai");
  const auto b = place_on("test/top.rhai");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(printed, "script print: top\nscript print: top\n") << "once per call, on standard error";
  ASSERT_TRUE(install("test/debug.rhai", "fn place(i, w, h, s) { debug(\"here\"); pose(w, 0.0, 0.0, 0.0, 0.0, 0.0) }"));
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(place_on("test/debug.rhai"));
  const std::string debugged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "scripts never write to standard output";
  EXPECT_TRUE(debugged.starts_with("script debug: ")) << debugged;
  EXPECT_NE(debugged.find("here"), std::string::npos) << debugged;
  ASSERT_TRUE(install("test/top.rhai", "fn place(i, w, h, s) { shift }"));
  EXPECT_NE(outcome(place_on("test/top.rhai")).find("Variable not found: shift"), std::string::npos);
}

TEST(LayoutCalls, DecorationListsAreCheckedWhole) {
  struct Case {
    std::string why, body, want;
    std::size_t count;
  };
  const Case cases[] = {
      {"empty", "[]", "ok", 0},
      {"two bars", "[bar(\"a\", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0), bar(\"b\", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0)]",
       "ok", 2},
      {"a number third", "let d = bar(\"a\", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0); [d, d, 3]",
       "test/plane.rhai: expected a decoration", 0},
      {"not an array", "42", "test/plane.rhai: Output type incorrect: i64 (expecting array)", 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(install("test/plane.rhai", "fn build_plane(i, w, h) { " + c.body + " }")) << c.why;
    const auto r = decorations("test/plane.rhai", "build_plane", 1, 1.92F, 1.08F);
    EXPECT_EQ(outcome(r), c.want) << c.why;
    if (r) {
      EXPECT_EQ(r->size(), c.count) << c.why;
    }
  }
  ASSERT_TRUE(install("test/scene.rhai", "fn build_scene(o) { [bar(o.name, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0)] }"));
  rhai::Map options;
  options["name"] = rhai::Dynamic("from the options");
  const auto scene = decorations("test/scene.rhai", "build_scene", options);
  ASSERT_TRUE(scene) << scene.error();
  ASSERT_EQ(scene->size(), 1U);
  EXPECT_EQ(scene->front().name, "from the options");
  // A decoration whose maker failed is still a decoration; the scene leaves
  // it out, not the conversion.
  programs().engine().register_fn("failed_bar", [](const std::string& name) {
    Decoration d;
    d.name = name;
    d.error = "bar: no room";
    return d;
  });
  ASSERT_TRUE(install("test/failed.rhai", "fn build_plane(i, w, h) { [failed_bar(\"x\")] }"));
  const auto failed = decorations("test/failed.rhai", "build_plane", 0, 1.0F, 1.0F);
  ASSERT_TRUE(failed) << failed.error();
  ASSERT_EQ(failed->size(), 1U);
  EXPECT_EQ(failed->front().error, "bar: no room");
  const auto missing = decorations("test/scene.rhai", "build_plane", 0, 1.0F, 1.0F);
  EXPECT_NE(outcome(missing).find("Function not found: build_plane"), std::string::npos) << outcome(missing);
}

TEST(LayoutCalls, EachThreadCompilesItsOwnPrograms) {
  ASSERT_TRUE(install("test/thread.rhai", placing(std::string(kIdentity))));
  std::string other;
  std::thread([&] { other = outcome(place_on("test/thread.rhai")); }).join();
  EXPECT_EQ(other, "test/thread.rhai: No such file or directory") << "installed on this thread only";
  EXPECT_EQ(outcome(place_on("test/thread.rhai")), "ok");
}

}  // namespace
}  // namespace tsr_deck::layout_script
