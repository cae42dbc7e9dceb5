// The engine's limits, error texts, program listing and call modes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <thread>

#include "rhai/rhai.hpp"

namespace {

using rhai::Dynamic;
using rhai::Engine;
using rhai::ErrorKind;
using rhai::INT;

// The limits the application's engines run with.
Engine product_engine() {
  Engine e;
  e.set_max_call_levels(32);
  e.set_max_expr_depths(64, 32);
  e.set_max_operations(200000);
  e.set_max_string_size(1 << 20);
  e.set_max_array_size(10000);
  e.set_max_map_size(10000);
  e.disable_symbol("eval");
  return e;
}

TEST(RhaiLimits, OperationLimitIsExact) {
  const char* script = "let s = 0; for i in 0..N { s += i; } s";
  // Find a loop length whose operation count is exactly 200,000.
  Engine probe;
  std::string base = script;
  auto with = [&](INT n) { return std::string(base).replace(base.find('N'), 1, std::to_string(n)); };
  ASSERT_TRUE(probe.eval(with(10)).has_value());
  std::size_t ops10 = probe.last_operations();
  ASSERT_TRUE(probe.eval(with(11)).has_value());
  std::size_t per = probe.last_operations() - ops10;
  std::size_t fixed = ops10 - 10 * per;
  ASSERT_EQ((200000 - fixed) % per, 0u) << "per " << per << " fixed " << fixed;
  INT n = INT((200000 - fixed) / per);
  ASSERT_TRUE(probe.eval(with(n)).has_value());
  ASSERT_EQ(probe.last_operations(), 200000u);

  Engine e = product_engine();
  EXPECT_TRUE(e.eval(with(n)).has_value());
  e.limits().max_operations = 199999;
  auto r = e.eval(with(n));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::TooManyOperations);
  EXPECT_EQ(r.error().message, "Too many operations");
  // Every evaluation counts afresh.
  e.limits().max_operations = 200000;
  EXPECT_TRUE(e.eval(with(n)).has_value());
}

// Operations that copy, sort or rewrite large values count by their size, so
// thirty of them on a megabyte or ten thousand items exceed the limit that
// thirty on small values stay far below; repeated for ever, they end with the
// limit error within the time limit.
TEST(RhaiLimits, LargeValuesCountBySize) {
  struct Case {
    const char* what;
    const char* big;    // builds `v` at full size
    const char* small;  // builds `v` small
    const char* op;     // one operation on `v`
  };
  const Case cases[] = {
      {"copy a string", "let v = \"x\"; v.pad(1048576, \"y\");", "let v = \"x\"; v.pad(1000, \"y\");",
       "let t = v;"},
      {"sort an array", "let v = []; for i in 0..10000 { v.push(10000 - i); }", "let v = [3, 1, 2];", "v.sort();"},
      {"upper-case a string", "let v = \"x\"; v.pad(1048576, \"y\");", "let v = \"x\"; v.pad(1000, \"y\");",
       "let t = v.to_upper();"},
  };
  for (const Case& c : cases) {
    const auto run = [&](const char* setup, const std::string& body, bool timed) {
      Engine e = product_engine();
      if (timed) e.set_max_time(std::chrono::milliseconds(250));
      auto ast = e.compile(std::string("fn run() { ") + setup + body + " }");
      EXPECT_TRUE(ast.has_value()) << c.what;
      return e.call_fn(*ast, "run", {});
    };
    const std::string thirty = std::string(" for i in 0..30 { ") + c.op + " }";
    EXPECT_TRUE(run(c.small, thirty, false).has_value()) << c.what;
    for (const auto& [body, timed] : {std::pair{thirty, false}, std::pair{std::string(" loop { ") + c.op + " }", true}}) {
      auto r = run(c.big, body, timed);
      ASSERT_FALSE(r.has_value()) << c.what << body;
      EXPECT_EQ(r.error().kind, ErrorKind::TooManyOperations) << c.what << body << ": " << r.error().to_string();
      EXPECT_EQ(r.error().message, "Too many operations") << c.what;
    }
  }
}

// Without an operation limit, the time limit alone ends a call that would
// never end, with the same error.
TEST(RhaiLimits, TimeLimitEndsACall) {
  Engine e;
  e.set_max_time(std::chrono::milliseconds(5));
  auto ast = e.compile("fn run() { let n = 0; loop { n += 1; } }");
  ASSERT_TRUE(ast.has_value());
  auto r = e.call_fn(*ast, "run", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::TooManyOperations);
  EXPECT_EQ(r.error().message, "Too many operations");
  // The next call has a time limit of its own.
  auto ok = e.compile("fn run() { 1 }");
  ASSERT_TRUE(ok.has_value());
  EXPECT_TRUE(e.call_fn(*ok, "run", {}).has_value());
}

TEST(RhaiLimits, CallDepth) {
  Engine e = product_engine();
  const char* deep = "fn f(n) { if n <= 1 { 1 } else { 1 + f(n - 1) } } f(N)";
  auto with = [&](int n) {
    std::string s = deep;
    return s.replace(s.find('N'), 1, std::to_string(n));
  };
  auto ok = e.eval(with(32));
  ASSERT_TRUE(ok.has_value()) << ok.error().to_string();
  EXPECT_EQ(ok->as_int(), 32);
  auto r = e.eval(with(33));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().innermost().kind, ErrorKind::StackOverflow);
}

TEST(RhaiLimits, ExpressionDepthAtParseTime) {
  Engine e = product_engine();
  auto nested = [](int n) { return std::string(std::size_t(n), '(') + "1" + std::string(std::size_t(n), ')'); };
  EXPECT_TRUE(e.compile(nested(40)).has_value());
  auto top = e.compile(nested(80));
  ASSERT_FALSE(top.has_value());
  EXPECT_EQ(top.error().parse_error, "ExprTooDeep");
  // Function bodies have the smaller limit.
  EXPECT_TRUE(e.compile("fn f() { " + nested(20) + " }").has_value());
  auto in_fn = e.compile("fn f() { " + nested(40) + " }");
  ASSERT_FALSE(in_fn.has_value());
  EXPECT_EQ(in_fn.error().parse_error, "ExprTooDeep");
  // A long flat chain is not deep.
  std::string chain = "1";
  for (int i = 0; i < 500; ++i) chain += " + 1";
  EXPECT_TRUE(e.compile(chain).has_value());
}

TEST(RhaiLimits, DataSizesCountNestedValues) {
  struct Case {
    const char* script;
    bool ok;
  };
  const Case cases[] = {
      {"let s = \"x\"; s.pad(1048576, 'y'); s.len()", true},
      {"let s = \"x\"; s.pad(1048577, 'y'); s.len()", false},
      {"let a = []; a.pad(10000, 0); a.len()", true},
      {"let a = []; a.pad(10000, 0); a.push(1); a.len()", false},
      // 100 arrays of 100 elements are 10,100 items in all.
      {"let row = []; row.pad(100, 0); let a = []; for i in 0..99 { a.push(row); } a.len()", true},
      {"let row = []; row.pad(100, 0); let a = []; for i in 0..100 { a.push(row); } a.len()", false},
      {"let m = #{}; for i in 0..10000 { m[`k${i}`] = i; } m.len()", true},
      {"let m = #{}; for i in 0..10001 { m[`k${i}`] = i; } m.len()", false},
      {"let inner = #{}; for i in 0..5000 { inner[`k${i}`] = i; } #{a: inner, b: inner}", false},
  };
  for (const Case& c : cases) {
    Engine e = product_engine();
    e.limits().max_operations = 0;
    auto r = e.eval(c.script);
    EXPECT_EQ(r.has_value(), c.ok) << c.script;
    if (!r && !c.ok) {
      EXPECT_EQ(r.error().innermost().kind, ErrorKind::DataTooLarge) << c.script;
    }
  }
}

TEST(RhaiLimits, EvalIsDisabled) {
  Engine e = product_engine();
  auto r = e.compile("eval(\"1\")");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::Parsing);
}

TEST(RhaiErrors, Texts) {
  Engine e;
  struct Case {
    const char* script;
    const char* text;
  };
  const Case cases[] = {
      {"sin(1)", "Function not found: sin (i64) (line 1, position 1)"},
      {"let x = 1;\n  y + x", "Variable not found: y (line 2, position 3)"},
      {"let m = #{}; m.foo(1, \"a\")", "Function not found: foo (map, i64, string) (line 1, position 16)"},
      {"1 / 0", "Division by zero: 1 / 0 (line 1, position 3)"},
      {"9223372036854775807 + 1", "Addition overflow: 9223372036854775807 + 1 (line 1, position 21)"},
      {"let f = 1; f.x", "No property 'x' for type 'i64' (line 1, position 13)"},
  };
  for (const Case& c : cases) {
    auto r = e.eval(c.script);
    ASSERT_FALSE(r.has_value()) << c.script;
    EXPECT_EQ(r.error().to_string(), c.text);
  }
  EXPECT_TRUE(e.eval("sin(1.0)").has_value());
  EXPECT_EQ(rhai::output_type_error("i64", "map").to_string(), "Output type incorrect: i64 (expecting map)");
  EXPECT_EQ(e.eval("5 / 2")->as_int(), 2);
  EXPECT_EQ(e.eval("5 / 2.0")->as_float(), 2.5f);
}

TEST(RhaiErrors, NestedCallsKeepEachPosition) {
  Engine e;
  auto r = e.eval("fn inner(x) {\n  x.nope()\n}\nfn outer() { inner(1) }\nouter()");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::InFunctionCall);
  EXPECT_EQ(r.error().pos.line, 5);
  const rhai::Error& cause = r.error().innermost();
  EXPECT_EQ(cause.kind, ErrorKind::FunctionNotFound);
  EXPECT_EQ(cause.pos.line, 2);
  EXPECT_EQ(r.error().to_string(),
            "Function not found: nope (i64) (line 2, position 5)\n"
            "in call to function 'inner' (line 4, position 14)\n"
            "in call to function 'outer' (line 5, position 1)");
}

TEST(RhaiErrors, ThrownValueAndCatch) {
  Engine e;
  auto r = e.eval("throw #{code: 7}");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::Runtime);
  ASSERT_TRUE(r.error().value.has_value());
  EXPECT_EQ(r.error().value->map().at("code").as_int(), 7);
  EXPECT_EQ(e.eval("try { throw 5 } catch (x) { x + 1 }")->as_int(), 6);
  EXPECT_EQ(e.eval("try { 1 / 0 } catch (x) { x.message }")->str(), "Division by zero: 1 / 0");
}

TEST(RhaiErrors, AssigningToACallResultIsACompileError) {
  Engine e;
  auto r = e.compile("let ctx = #{}; ctx.slide.find(\"x\").x = 1;");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message.find("cannot be assigned to"), std::string::npos);
}

TEST(RhaiValues, DisplayText) {
  Engine e;
  struct Case {
    const char* script;
    const char* text;
  };
  const Case cases[] = {
      {"1.0", "1.0"},       {"0.1 + 0.2", "0.3"},  {"-2.5", "-2.5"},
      {"1e20", "1e20"},     {"[1, \"a\", 'c', ()]", "[1, \"a\", 'c', ()]"},
      {"#{b: 1, a: [true]}", "#{\"a\": [true], \"b\": 1}"},
      {"()", ""},           {"Fn(\"foo\")", "Fn(foo)"}, {"1..=3", "1..=3"},
      {"`x=${1 + 1}`", "x=2"},
  };
  for (const Case& c : cases) {
    auto r = e.eval(c.script);
    ASSERT_TRUE(r.has_value()) << c.script << ": " << r.error().to_string();
    EXPECT_EQ(rhai::to_display(e, *r), c.text) << c.script;
  }
  EXPECT_EQ(e.eval("[1.0].type_of()")->str(), "array");
  EXPECT_EQ(e.eval("1.0.type_of()")->str(), "f32");
  EXPECT_EQ(e.eval("let m = #{a: 1}; m.b")->kind(), rhai::Kind::Unit);
  // Copy on assign.
  EXPECT_EQ(e.eval("let a = [1]; let b = a; b.push(2); a.len()")->as_int(), 1);
}

TEST(RhaiProgram, FunctionListAndCallModes) {
  Engine e;
  auto ast = e.compile("let base = 10;\nfn run(ctx) { ctx + 1 }\nfn place(a, b) { a * b + base }\nfn frame(ctx) {}");
  ASSERT_TRUE(ast.has_value());
  auto fns = ast->functions();
  ASSERT_EQ(fns.size(), 3u);
  EXPECT_EQ(fns[0].name, "run");
  EXPECT_EQ(fns[1].name, "place");
  EXPECT_EQ(fns[1].arity(), 2u);
  EXPECT_EQ(fns[1].params, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(ast->has_top_level_statements());
  EXPECT_FALSE(e.compile("fn run(ctx) {}")->has_top_level_statements());

  EXPECT_EQ(e.call_fn(*ast, "run", {Dynamic(INT{1})})->as_int(), 2);
  // Functions never see top-level variables, in either mode.
  auto no_base = e.call_fn(*ast, "place", {Dynamic(INT{2}), Dynamic(INT{3})});
  ASSERT_FALSE(no_base.has_value());
  EXPECT_EQ(no_base.error().innermost().message, "Variable not found: base");

  // With top-level statements run first; a failing one fails the call.
  auto counting = e.compile("print(\"top\");\nfn run(x) { x }");
  std::vector<std::string> printed;
  e.on_print([&](std::string_view s) { printed.emplace_back(s); });
  EXPECT_EQ(e.call_fn(*counting, "run", {Dynamic(INT{4})}, Engine::CallMode::FunctionOnly)->as_int(), 4);
  EXPECT_TRUE(printed.empty());
  EXPECT_EQ(e.call_fn(*counting, "run", {Dynamic(INT{4})}, Engine::CallMode::AfterStatements)->as_int(), 4);
  EXPECT_EQ(printed, std::vector<std::string>{"top"});
  auto failing = e.compile("let x = 1 / 0;\nfn run() { 1 }");
  auto r = e.call_fn(*failing, "run", {}, Engine::CallMode::AfterStatements);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::Arithmetic);
  EXPECT_TRUE(e.call_fn(*failing, "run", {}, Engine::CallMode::FunctionOnly).has_value());

  // An error inside the called function is reported as itself.
  auto bad = e.compile("fn run() {\n  undefined_thing\n}");
  auto br = e.call_fn(*bad, "run", {});
  ASSERT_FALSE(br.has_value());
  EXPECT_EQ(br.error().kind, ErrorKind::VariableNotFound);
  EXPECT_EQ(br.error().pos.line, 2);
  auto missing = e.call_fn(*bad, "nothing", {Dynamic(INT{1})});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "Function not found: nothing (i64)");
}

TEST(RhaiProgram, FunctionPointersCallBack) {
  Engine e;
  auto ast = e.compile("fn twice(x) { x * 2 }\nfn handlers() { [Fn(\"twice\"), |x| x + 1, Fn(\"abs\")] }");
  ASSERT_TRUE(ast.has_value());
  auto list = e.call_fn(*ast, "handlers", {});
  ASSERT_TRUE(list.has_value());
  const rhai::Array& fns = list->array();
  EXPECT_EQ(e.call_fn_ptr(*ast, fns[0].fnptr(), {Dynamic(INT{21})})->as_int(), 42);
  EXPECT_EQ(e.call_fn_ptr(*ast, fns[1].fnptr(), {Dynamic(INT{41})})->as_int(), 42);
  EXPECT_EQ(e.call_fn_ptr(*ast, fns[2].fnptr(), {Dynamic(INT{-42})})->as_int(), 42);
}

TEST(RhaiProgram, ParseErrorsHavePositions) {
  Engine e;
  auto r = e.compile("let x = 1;\nlet = 2;");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().pos.line, 2);
  EXPECT_EQ(r.error().pos.column, 5);
}

TEST(RhaiJson, ObjectsOnly) {
  auto m = Engine::parse_json(R"({"a": 1, "b": [true, 2.5, "x"], "c": {"d": null}})");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->at("a").as_int(), 1);
  EXPECT_EQ(m->at("b").array()[1].as_float(), 2.5f);
  EXPECT_TRUE(m->at("c").map().at("d").is_unit());
  for (const char* bad : {"[1, 2]", "3", "{\"a\": ", "\"text\""}) {
    auto r = Engine::parse_json(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_FALSE(r.error().empty());
  }
}

TEST(RhaiEngine, IndependentEnginesPerThread) {
  auto work = [](INT k, INT& out) {
    Engine e;
    e.limits().max_operations = 100000;
    auto r = e.eval("fn fib(n) { if n < 2 { n } else { fib(n - 1) + fib(n - 2) } } fib(15) + " + std::to_string(k));
    out = r ? r->as_int() : -1;
  };
  INT a = 0, b = 0;
  std::thread t1(work, 1, std::ref(a)), t2(work, 2, std::ref(b));
  t1.join();
  t2.join();
  EXPECT_EQ(a, 611);
  EXPECT_EQ(b, 612);
}

}  // namespace
