// Language cases beyond the shared records: string ranges, bare function
// names, optional index assignment, function pointers in JSON, nesting limits
// while parsing, growth limits and deeply nested values.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "rhai/rhai.hpp"

namespace {

using rhai::Dynamic;
using rhai::Engine;
using rhai::ErrorKind;
using rhai::INT;

// The limits the application's engines run with.
void product_limits(Engine& e) {
  e.set_max_call_levels(32);
  e.set_max_expr_depths(64, 32);
  e.set_max_operations(200000);
  e.set_max_string_size(1 << 20);
  e.set_max_array_size(10000);
  e.set_max_map_size(10000);
}

// A value's debug text, or the error: its kind and, for parse errors, the
// parse error's name.
struct Outcome {
  std::optional<std::string> value;
  ErrorKind kind = ErrorKind::Runtime;
  std::string parse_error;
};

Outcome run(Engine& e, const std::string& script) {
  auto r = e.eval(script);
  if (r) return {rhai::to_debug(e, *r), {}, {}};
  const rhai::Error& cause = r.error().innermost();
  return {std::nullopt, cause.kind, cause.parse_error};
}

// An expected value's debug text, or an error kind (and parse error name).
struct Want {
  const char* value = nullptr;
  ErrorKind kind = ErrorKind::Runtime;
  const char* parse_error = "";
};
Want val(const char* v) { return {v, ErrorKind::Runtime, ""}; }
Want err(ErrorKind k, const char* parse_error = "") { return {nullptr, k, parse_error}; }

void expect(const Outcome& got, const Want& want, const std::string& what) {
  if (want.value) {
    ASSERT_TRUE(got.value.has_value()) << what << ": failed with kind " << int(got.kind) << " " << got.parse_error;
    EXPECT_EQ(*got.value, want.value) << what;
  } else {
    ASSERT_FALSE(got.value.has_value()) << what << ": gave " << *got.value;
    EXPECT_EQ(got.kind, want.kind) << what;
    EXPECT_EQ(got.parse_error, want.parse_error) << what;
  }
}

struct Case {
  const char* script;
  Want want;
};

TEST(RhaiStrings, RangeIndexingReadsAndAssigns) {
  const Case cases[] = {
      {R"(let s = "hello"; s[..])", val(R"("hello")")},
      {R"(let s = "hello"; s[1..3])", val(R"("el")")},
      {R"(let s = "hello"; s[1..=-1])", val(R"("ello")")},
      {R"(let s = "hello"; s[..2])", val(R"("he")")},
      {R"(let s = "hello"; s[..=2])", val(R"("hel")")},
      {R"(let s = "hello"; s[-3..5])", val(R"("llo")")},
      {R"(let s = "hello"; s[1..-1])", val(R"("ell")")},
      {R"(let s = "hello"; s[2..100])", val(R"("llo")")},    // clamped at the end
      {R"(let s = "hello"; s[-100..2])", val(R"("he")")},    // clamped at the start
      {R"(let s = "hello"; s[4..1])", val(R"("")")},
      {R"(let s = "hello"; s[9..12])", val(R"("")")},
      {R"(let s = "héllo"; s[1..3])", val(R"("él")")},       // characters, not bytes
      {R"(let s = "hello"; s[1..3].len())", val("2")},
      {R"(let s = "hello"; s[1..2] = "i"; s)", val(R"("hillo")")},
      {R"(let s = "abcde"; s[1..4] = "f"; s)", val(R"("afe")")},
      {R"(let s = "hello"; s[..] = "new"; s)", val(R"("new")")},
      {R"(let s = "hello"; s[..=0] = "J"; s)", val(R"("Jello")")},
      {R"(let s = "hello"; s[1..=-2] = "ipp"; s)", val(R"("hippo")")},
      {R"(let s = "hello"; s[5..9] = "!"; s)", val(R"("hello!")")},
      {R"(let s = "hello"; s[2..2] = "--"; s)", val(R"("he--llo")")},
      {R"(let s = "héllo"; s[1..=1] = "e"; s)", val(R"("hello")")},
      {R"(let s = "hello"; s[1..3] += "XY"; s)", val(R"("helXYlo")")},
      {R"(let m = #{s: "hello"}; m.s[0..1] = "J"; m.s)", val(R"("Jello")")},
      {R"(let a = ["hello"]; a[0][3..=9] = "p!"; a)", val(R"(["help!"])")},
      {R"(let s = "hello"; let t = s[1..3]; t += "!"; s)", val(R"("hello")")},
      {R"(let s = "hello"; s[1..3] = 5; s)", err(ErrorKind::MismatchDataType)},
      {R"(let s = "hello"; s[1..3] = 'x'; s)", err(ErrorKind::MismatchDataType)},
  };
  for (const Case& c : cases) {
    Engine e;
    expect(run(e, c.script), c.want, c.script);
  }
  // A splice that makes the string too long is refused.
  Engine limited;
  limited.set_max_string_size(6);
  expect(run(limited, R"(let s = "hello"; s[0..1] = "xx"; s)"), val(R"("xxello")"), "at the limit");
  expect(run(limited, R"(let s = "hello"; s[0..1] = "xxx"; s)"), err(ErrorKind::DataTooLarge), "over the limit");
}

TEST(RhaiFunctions, BareFunctionNameIsAPointer) {
  struct StrictCase {
    const char* script;
    Want loose;   // strict variables off
    Want strict;  // strict variables on
  };
  const StrictCase cases[] = {
      {"fn dbl(x) { x * 2 } let f = dbl; call(f, 4)", val("8"), val("8")},
      {"fn dbl(x) { x * 2 } let f = dbl; f.call(4)", val("8"), val("8")},
      {"fn dbl(x) { x * 2 } let f = dbl; f", val("Fn(dbl)"), val("Fn(dbl)")},
      {"fn dbl(x) { x * 2 } type_of(dbl)", val(R"("Fn")"), val(R"("Fn")")},
      {"let f = dbl; fn dbl(x) { x * 2 } f.call(5)", val("10"), val("10")},  // defined further down
      {"fn dbl(x) { x * 2 } [1, 2].map(dbl)", val("[2, 4]"), val("[2, 4]")},
      {"fn add(a, b) { a + b } let f = add; f.curry(1).call(2)", val("3"), val("3")},
      {"fn g() { dbl } fn dbl(x) { x + 1 } g().call(2)", val("3"), val("3")},
      {"fn dbl(x) { x * 2 } `${dbl}`", val("\"Fn(dbl)\""), val("\"Fn(dbl)\"")},
      {"fn dbl(x) { x * 2 } let dbl = 3; dbl", val("3"), val("3")},  // a variable comes first
      {"let g = bar; g", err(ErrorKind::VariableNotFound), err(ErrorKind::Parsing, "VariableUndefined")},
      {"fn g() { bar } g()", err(ErrorKind::VariableNotFound), err(ErrorKind::Parsing, "VariableUndefined")},
      {"let p = print; p", err(ErrorKind::VariableNotFound), err(ErrorKind::Parsing, "VariableUndefined")},
  };
  for (const StrictCase& c : cases) {
    Engine loose;
    expect(run(loose, c.script), c.loose, std::string("loose: ") + c.script);
    Engine strict;
    strict.set_strict_variables(true);
    expect(run(strict, c.script), c.strict, std::string("strict: ") + c.script);
  }
}

TEST(RhaiOptionalChaining, IndexAssignment) {
  const Case cases[] = {
      {"let x = (); x?[2] = 42; x", val("()")},
      {"let x = (); x?[2] += 42; x", val("()")},
      {"let x = (); x?[0][1] = 42; x", val("()")},
      {"let x = [1, 2, 3]; x?[2] = 42; x", val("[1, 2, 42]")},
      {R"(let x = #{}; x?["a"] = 1; x)", val(R"(#{"a": 1})")},
      {"let x = #{a: ()}; x.a?[0] = 1; x", val(R"(#{"a": ()})")},
      {"let x = #{a: [5]}; x.a?[0] = 1; x", val(R"(#{"a": [1]})")},
      {"let x = 0; x?[1] = true; x", val("2")},
      {"let x = [1]; x?[5] = 1", err(ErrorKind::ArrayBounds)},
  };
  for (const Case& c : cases) {
    Engine e;
    expect(run(e, c.script), c.want, c.script);
  }
}

TEST(RhaiJson, FunctionPointersAreWrittenAsTheirNames) {
  const Case cases[] = {
      {R"(fn f() {} #{a: Fn("f")}.to_json())", val(R"("{\"a\":\"f\"}")")},
      {R"(fn f() {} #{a: f}.to_json())", val(R"("{\"a\":\"f\"}")")},
      {R"(fn f() {} #{a: [1, Fn("f")]}.to_json())", val(R"("{\"a\":[1,\"f\"]}")")},
      {R"(fn f() {} #{a: #{b: [[f]]}}.to_json())", val(R"("{\"a\":{\"b\":[[\"f\"]]}}")")},
      {R"(#{a: Fn("abs")}.to_json())", val(R"("{\"a\":\"abs\"}")")},
      {R"(fn f(x, y) {} #{a: Fn("f").curry(1)}.to_json())", val(R"("{\"a\":\"f\"}")")},
  };
  for (const Case& c : cases) {
    Engine e;
    expect(run(e, c.script), c.want, c.script);
  }
}

// Input nested `n` deep in one of the ways a script can nest.
std::string nested(const std::string& kind, int n) {
  auto rep = [](const char* s, int k) {
    std::string out;
    for (int i = 0; i < k; ++i) out += s;
    return out;
  };
  if (kind == "parentheses") return rep("(", n) + "1" + rep(")", n);
  if (kind == "power") return "2" + rep(" ** 2", n);
  if (kind == "blocks") return rep("{", n) + "1" + rep("}", n);
  if (kind == "arrays") return rep("[", n) + rep("]", n);
  if (kind == "maps") return rep("#{a:", n) + "1" + rep("}", n);
  if (kind == "sum") return "1" + rep(" + 1", n);
  if (kind == "and") return "true" + rep(" && true", n);
  if (kind == "coalesce") return "()" + rep(" ?? ()", n);
  if (kind == "not") return rep("!", n) + "true";
  if (kind == "properties") return "let x = #{}; x" + rep(".a", n);
  if (kind == "optional properties") return "let x = #{}; x" + rep("?.a", n);
  if (kind == "indexes") return "let x = [0]; x" + rep("[0]", n);
  if (kind == "index in index") return "let x = [0]; " + rep("x[", n) + "0" + rep("]", n);
  if (kind == "calls") return rep("abs(", n) + "1" + rep(")", n);
  if (kind == "else if") return "let x = 1; if x == 0 { 0 }" + rep(" else if x == 0 { 0 }", n);
  if (kind == "closures") return rep("||", n) + "1";
  if (kind == "templates") return rep("`${", n) + "1" + rep("}`", n);
  if (kind == "switch") return rep("switch 1 { 1 => ", n) + "1" + rep(" }", n);
  if (kind == "function body") return "fn f() { " + rep("{", n) + "1" + rep("}", n) + " }";
  return "";
}

const char* const kNestings[] = {"parentheses", "power", "blocks", "arrays", "maps", "sum", "and",
                                 "coalesce", "not", "properties", "optional properties", "indexes", "index in index", "calls",
                                 "else if", "closures", "templates", "switch", "function body"};

TEST(RhaiParser, DeepInputIsRefusedWhileParsing) {
  for (const char* kind : kNestings) {
    std::string script = nested(kind, 100000);
    ASSERT_FALSE(script.empty()) << kind;
    for (bool fixed_bound : {false, true}) {
      Engine e;
      product_limits(e);
      if (fixed_bound) e.set_max_expr_depths(0, 0);  // no configured limit
      auto r = e.compile(script);
      std::string what = std::string(kind) + (fixed_bound ? " (no configured limit)" : "");
      ASSERT_FALSE(r.has_value()) << what;
      EXPECT_EQ(r.error().kind, ErrorKind::Parsing) << what;
      EXPECT_EQ(r.error().parse_error, "ExprTooDeep") << what;
      EXPECT_EQ(r.error().message, "Expression exceeds maximum complexity") << what;
      // That the refusal is not quadratic in the depth is the rhai bench's
      // BM_DeepInputRefusedLikeFlatInput.
    }
  }
}

TEST(RhaiParser, NestingWithinTheLimitsStillRuns) {
  struct Depth {
    const char* kind;
    int depth;
    const char* value;
  };
  const Depth cases[] = {
      {"parentheses", 60, "1"},  {"blocks", 30, "1"},   {"arrays", 60, nullptr}, {"maps", 30, nullptr},
      {"power", 3, "65536"},        {"sum", 1000, "1001"}, {"not", 60, "true"},     {"else if", 60, "()"},
      {"optional properties", 500, "()"}, {"calls", 60, "1"},
  };
  for (const Depth& c : cases) {
    Engine e;
    product_limits(e);
    auto r = e.eval(nested(c.kind, c.depth));
    ASSERT_TRUE(r.has_value()) << c.kind << ": " << r.error().to_string();
    if (c.value) {
      EXPECT_EQ(rhai::to_debug(e, *r), c.value) << c.kind;
    }
  }
  // A chain of powers binds to the right, one level per operator.
  Engine e;
  product_limits(e);
  EXPECT_TRUE(e.compile(nested("power", 50)).has_value());
  EXPECT_FALSE(e.compile(nested("power", 70)).has_value());
}

// Without a configured depth limit the fixed bound applies; scripts nested
// close to it still parse and run (the evaluator's frames stay small too).
TEST(RhaiParser, NestingUpToTheFixedBoundRuns) {
  struct Depth {
    const char* kind;
    int depth;
  };
  const Depth cases[] = {{"parentheses", 1000}, {"arrays", 1000}, {"calls", 1000}, {"blocks", 500},
                         {"maps", 500},         {"not", 1000},    {"sum", 1000},   {"else if", 500},
                         {"power", 1000},       {"optional properties", 1000}};
  for (const Depth& c : cases) {
    Engine e;
    e.set_max_expr_depths(0, 0);
    std::string script = nested(c.kind, c.depth);
    auto r = e.eval(c.kind == std::string("power") ? "try { " + script + " } catch { 0 }" : script);
    EXPECT_TRUE(r.has_value()) << c.kind << ": " << r.error().to_string();
  }
}

TEST(RhaiLimits, SelfGrowingValuesStopAtTheSizeLimit) {
  struct Growth {
    const char* script;
    const char* message;
  };
  const char* kMap = "Size of object map exceeds maximum limit";
  const char* kArray = "Size of array exceeds maximum limit";
  const char* kString = "Length of string exceeds maximum limit";
  const Growth cases[] = {
      {"let x = #{}; loop { x.a = x; }", kMap},
      {"let x = #{}; loop { x.a = x; x.b = x; }", kMap},
      {"let x = #{}; let i = 0; loop { x[`k${i}`] = x; i += 1; }", kMap},
      {"let x = #{a: #{}}; loop { x.a.b = x; }", kMap},
      {"let x = []; loop { x.push(x); }", kArray},
      {"let x = []; loop { x = [x]; }", kArray},
      {"let x = [0]; loop { x[0] = x; }", kArray},
      {"let x = [1]; loop { x += x; }", kArray},
      {"let x = [1]; loop { x.append(x); }", kArray},
      {"let x = [1]; loop { x = x + x; }", kArray},
      {"let s = \"a\"; loop { s += s; }", kString},
      {"let s = \"ab\"; loop { s = s + s; }", kString},
      {"let x = #{s: \"a\"}; loop { x.s += x.s; }", kString},
      {"let x = [\"a\"]; loop { x.push(x[0] + x[0]); x[0] = x[x.len() - 1]; }", kString},
  };
  for (const Growth& c : cases) {
    Engine e;
    product_limits(e);
    auto r = e.eval(c.script);
    ASSERT_FALSE(r.has_value()) << c.script;
    EXPECT_EQ(r.error().kind, ErrorKind::DataTooLarge) << c.script << ": " << r.error().to_string();
    // A size check that failed would grow the value until memory ran out
    // instead of giving this error.
    EXPECT_EQ(r.error().message, c.message) << c.script;
  }
}

// Sizes counted from each change must match a count from scratch: every case
// ends exactly at the limit or one past it.
TEST(RhaiLimits, SizesFollowEachChange) {
  const Case cases[] = {
      {"let a = [[1, 2, 3, 4]]; a[0] = []; a.pad(10, 0); a.len()", val("10")},
      {"let a = [[1, 2, 3, 4]]; a[0] = [1]; a.pad(10, 0); a.len()", err(ErrorKind::DataTooLarge)},
      {"let m = #{x: #{}}; for i in 0..9 { m.x[`k${i}`] = i; } m.x.len()", val("9")},
      {"let m = #{x: #{}}; for i in 0..10 { m.x[`k${i}`] = i; } m.x.len()", err(ErrorKind::DataTooLarge)},
      {"let m = #{x: #{}}; for i in 0..20 { m.x[`k${i % 9}`] = [i]; } m.x.len()", val("9")},
      {"let m = #{s: \"1234567890\"}; m.s = \"\"; m.t = \"1234567890\"; m.t.len()", val("10")},
      {"let m = #{s: \"1234567890\"}; m.t = \"1\"; m", err(ErrorKind::DataTooLarge)},
      {"let a = [\"12345\"]; a[0] += \"678\"; a[0] = \"1\"; a[0] += \"234567890\"; a[0].len()", val("10")},
      {"let a = [\"12345\"]; a[0] = \"1234567890\"; a.push(\"x\")", err(ErrorKind::DataTooLarge)},
      {"let a = [[1]]; a[0] += [2, 3]; a[0] += a[0]; a", val("[[1, 2, 3, 1, 2, 3]]")},
      {"let a = [[1]]; a[0] += [2, 3]; a[0] += a[0]; a[0] += a[0]", err(ErrorKind::DataTooLarge)},
      {"let a = [[[1, 2, 3]]]; a[0][0][1] = [4, 5, 6, 7, 8]; a", val("[[[1, [4, 5, 6, 7, 8], 3]]]")},
      {"let a = [[[1, 2, 3]]]; a[0][0][1] = [4, 5, 6, 7, 8, 9]; a", err(ErrorKind::DataTooLarge)},
      {"let x = #{}; for i in 0..10 { x.a = x; } 1", val("1")},
      {"let x = #{}; for i in 0..11 { x.a = x; } 1", err(ErrorKind::DataTooLarge)},
      {"let x = [[]]; x[0] = x; x[0] = x; x[0] = x; x[0] = x; x", val("[[[[[[]]]]]]")},
  };
  for (const Case& c : cases) {
    Engine e;
    e.set_max_array_size(10);
    e.set_max_map_size(10);
    e.set_max_string_size(10);
    expect(run(e, c.script), c.want, c.script);
  }
}

TEST(RhaiValues, CopiesStayIndependent) {
  const Case cases[] = {
      {"let a = [[1]]; let b = a; b[0].push(2); a", val("[[1]]")},
      {"let a = [[1]]; let b = a; b[0].push(2); b", val("[[1, 2]]")},
      {"let m = #{x: #{y: 1}}; let n = m; n.x.y = 2; [m.x.y, n.x.y]", val("[1, 2]")},
      {"let a = [1]; let b = [a, a]; b[0].push(2); [a, b]", val("[[1], [[1, 2], [1]]]")},
      {"fn f(x) { x.push(9); x } let a = [1]; let b = f(a); [a, b]", val("[[1], [1, 9]]")},
      {"let a = [1, 2]; for x in a { a.push(x); } a", val("[1, 2, 1, 2]")},
      {"fn grow() { this.push(1); } let a = [[0]]; let b = a; b[0].grow(); [a, b]",
       val("[[[0]], [[0, 1]]]")},
      {"let m = #{a: [1]}; let c = m.a; c.push(2); m", val(R"(#{"a": [1]})")},
      {"let x = #{}; x.a = x; x.a.b = 1; x", val(R"(#{"a": #{"b": 1}})")},
      {"let a = [1, 2]; let b = a; a.clear(); [a, b]", val("[[], [1, 2]]")},
      {"let a = [[1], [2]]; let b = a; b.sort(|x, y| y[0] - x[0]); b[0].push(3); [a, b]",
       val("[[[1], [2]], [[2, 3], [1]]]")},
  };
  for (const Case& c : cases) {
    Engine e;
    expect(run(e, c.script), c.want, c.script);
  }
}

// A value nested a million deep is copied, changed and dropped without the
// native stack growing with its depth.
TEST(RhaiValues, DeeplyNestedValuesCopyAndDropIteratively) {
  constexpr int kDepth = 1000000;
  Dynamic deep{rhai::Array{}};
  for (int i = 0; i < kDepth; ++i) deep = Dynamic(rhai::Array{std::move(deep)});
  Dynamic copy = deep;
  Dynamic* p = &copy;
  while (!std::as_const(*p).array().empty()) p = &p->array()[0];
  p->array().push_back(Dynamic(INT{7}));
  int depth = 0;
  const Dynamic* q = &deep;
  while (!q->array().empty()) {
    q = &q->array()[0];
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);  // the original is unchanged
  Dynamic assigned;
  assigned = copy;
  copy = Dynamic();  // drops a million levels it no longer shares
  const Dynamic* r = &assigned;
  while (r->is_array() && !r->array().empty()) r = &r->array()[0];
  EXPECT_TRUE(r->is_int());

  // A map nested into itself by a script, dropped when the script fails.
  Engine e;
  e.set_max_operations(400000);
  auto res = e.eval("let x = #{}; loop { x.a = x; }");
  ASSERT_FALSE(res.has_value());
  EXPECT_EQ(res.error().kind, ErrorKind::TooManyOperations);
  // Counted against a size limit a hundred thousand levels deep.
  Engine sized;
  sized.set_max_map_size(100000);
  sized.set_max_operations(0);
  auto grown = sized.eval("let x = #{}; loop { x.a = x; }");
  ASSERT_FALSE(grown.has_value());
  EXPECT_EQ(grown.error().kind, ErrorKind::DataTooLarge);
}

// Writing, comparing and converting a value nested 200,000 deep uses no
// recursion either (no size limit stops such a value without limits set).
TEST(RhaiValues, DeeplyNestedValuesPrintCompareAndConvert) {
  const Case cases[] = {
      {"let x = []; for i in 0..200000 { x = [x]; } x.to_string().len()", val("400002")},
      {"let x = []; for i in 0..200000 { x = [x]; } let y = x; y == x", val("true")},
      {"let x = []; for i in 0..100000 { x = [x]; } let y = []; for i in 0..100000 { y = [y]; } y == x",
       val("true")},
      {"let x = []; for i in 0..100000 { x = [x]; } let y = [1]; for i in 0..100000 { y = [y]; } y == x",
       val("false")},
      {"let x = #{}; for i in 0..200000 { x = #{a: x}; } x.to_json().len()", val("1200002")},
      {"let x = #{}; for i in 0..100000 { x = #{a: x, b: 1}; } parse_json(x.to_json()) == x", val("true")},
  };
  for (const Case& c : cases) {
    Engine e;
    expect(run(e, c.script), c.want, c.script);
  }
}

}  // namespace

// Input that ends inside a template's interpolation is refused as an open
// string, never read past its end.
TEST(RhaiParser, TemplatesCutOffInsideAnInterpolationAreOpenStrings) {
  const char* cases[] = {"`${\"", "`${\"a\\", "`${", "`${ 1 + ", "`${\"}\""};
  for (const char* script : cases) {
    Engine e;
    auto r = e.compile(script);
    ASSERT_FALSE(r.has_value()) << script;
    EXPECT_EQ(r.error().kind, ErrorKind::Parsing) << script;
    EXPECT_EQ(r.error().message, "Open string is not terminated") << script;
  }
}
