// Host types: properties with write-back, methods, overloads and messages.
#include <gtest/gtest.h>

#include <algorithm>

#include "rhai/rhai.hpp"

namespace {

using rhai::Dynamic;
using rhai::Engine;
using rhai::FLOAT;
using rhai::INT;

struct Element {
  FLOAT x = 0;
  std::string name = "box";
};
struct State {
  INT count = 0;
};
struct Ctx {
  State state;
  int state_writes = 0;
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e.register_type<Element>("Element", "tsr::api::Element");
    e.register_type<State>("State", "tsr::api::State");
    e.register_type<Ctx>("Ctx", "tsr::api::Ctx");
    e.register_get("x", [](Element& el) { return el.x; });
    e.register_set("x", [](Element& el, FLOAT v) { el.x = v; });
    e.register_get("name", [](Element& el) { return el.name; });
    e.register_get("count", [](State& s) { return s.count; });
    e.register_set("count", [](State& s, INT v) { s.count = v; });
    e.register_get("state", [](Ctx& c) { return c.state; });
    e.register_set("state", [](Ctx& c, State s) {
      c.state = s;
      ++c.state_writes;
    });
    e.register_fn("element", []() { return Element{}; });
    e.register_get("element", [](Ctx&) { return Element{}; });
    e.register_fn("scale", [](Element& el, FLOAT k) { el.x *= k; });
    e.register_fn("describe", [](Dynamic v) { return std::string("any:") + std::string(v.builtin_type_name()); });
    e.register_fn("describe", [](INT v) { return "int:" + std::to_string(v); });
    e.register_fn("sum7", [](INT a, INT b, INT c, INT d, INT f, INT g, INT h) { return a + b + c + d + f + g + h; });
    e.register_fn("checked", [](INT v) -> rhai::Result<INT> {
      if (v < 0) return std::unexpected(rhai::runtime_error("negative"));
      return v;
    });
    e.register_fn("twice", [](rhai::CallContext& ctx, rhai::FnPtr f, INT v) -> rhai::Result<Dynamic> {
      auto once = ctx.call_fn_ptr(f, {Dynamic(v)});
      if (!once) return once;
      return ctx.call_fn_ptr(f, {*once});
    });
  }
  Engine e;
};

TEST_F(HostTest, PropertyWriteBack) {
  rhai::Scope scope;
  scope.push("obj", Dynamic::host(Element{}));
  auto r = e.eval_with_scope(scope, "obj.x += 1; obj.x = obj.x * 3.0; obj.x");
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(r->as_float(), 3.0f);
  EXPECT_EQ(scope.get("obj")->host_ptr<Element>()->x, 3.0f);

  rhai::Scope cs;
  cs.push("ctx", Dynamic::host(Ctx{}));
  auto c = e.eval_with_scope(cs, "ctx.state.count = 1; ctx.state.count += 4; ctx.state.count");
  ASSERT_TRUE(c.has_value()) << c.error().to_string();
  EXPECT_EQ(c->as_int(), 5);
  const Ctx* ctx = cs.get("ctx")->host_ptr<Ctx>();
  EXPECT_EQ(ctx->state.count, 5);
  EXPECT_EQ(ctx->state_writes, 2);
  // A read-only property on the way needs no setter: the handle it gives is changed.
  EXPECT_TRUE(e.eval_with_scope(cs, "ctx.element.x = 2.0; ctx.element.scale(2.0)").has_value());
}

TEST_F(HostTest, ValuesInMapsAndArraysWriteBackToo) {
  auto r = e.eval("let m = #{list: [element()]}; m.list[0].x = 2.5; m.list[0].scale(2.0); m.list[0].x");
  ASSERT_TRUE(r.has_value()) << r.error().to_string();
  EXPECT_EQ(r->as_float(), 5.0f);
  // Copies are independent.
  EXPECT_EQ(e.eval("let a = element(); let b = a; b.x = 9.0; a.x")->as_float(), 0.0f);
}

TEST_F(HostTest, ExactTypeOverloads) {
  EXPECT_EQ(e.eval("describe(3)")->str(), "int:3");
  EXPECT_EQ(e.eval("describe(\"s\")")->str(), "any:string");
  EXPECT_EQ(e.eval("sum7(1, 2, 3, 4, 5, 6, 7)")->as_int(), 28);
  auto r = e.eval("let el = element(); el.scale(2)");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "Function not found: scale (Element, i64)");
  EXPECT_TRUE(e.eval("let el = element(); el.scale(2.0)").has_value());
  EXPECT_EQ(e.eval("twice(|v| v * 3, 2)")->as_int(), 18);
}

TEST_F(HostTest, MessagesNameTheType) {
  struct Case {
    const char* script;
    const char* text;
  };
  const Case cases[] = {
      {"let el = element(); el.widht", "Unknown property 'widht' - a getter is not registered for type 'Element'"},
      {"let el = element(); el.name = \"x\"",
       "No writable property 'name' - a setter is not registered for type 'Element' to handle 'string'"},
      {"let el = element(); el.nothing(1)", "Function not found: nothing (Element, i64)"},
      {"checked(-1)", "negative"},
  };
  for (const Case& c : cases) {
    auto r = e.eval(c.script);
    ASSERT_FALSE(r.has_value()) << c.script;
    EXPECT_EQ(r.error().innermost().message, c.text);
  }
  auto thrown = e.eval("checked(-1)");
  ASSERT_TRUE(thrown.error().value.has_value());
  EXPECT_EQ(thrown.error().value->str(), "negative");
  EXPECT_EQ(e.eval("type_of(element())")->str(), "Element");
  EXPECT_EQ(e.eval("`${element()}`")->str(), "tsr::api::Element");
  EXPECT_EQ(e.value_type_name(*e.eval("element()")), "tsr::api::Element");
}

TEST_F(HostTest, ComparingDifferentTypesWithoutAFunctionIsFalseAndNotEqualTrue) {
  struct Case {
    const char* script;
    bool result;
  };
  const Case cases[] = {
      {"element() != ()", true},   {"element() == ()", false}, {"() != element()", true},
      {"element() < 1", false},    {"element() >= 1", false},  {"element() == \"box\"", false},
      {"Fn(\"!=\").call(element(), ())", true},
  };
  for (const Case& c : cases) {
    auto r = e.eval(c.script);
    ASSERT_TRUE(r.has_value()) << c.script << ": " << r.error().innermost().message;
    EXPECT_EQ(r->as_bool(), c.result) << c.script;
  }
  // Two values of one type still need a function that compares them.
  auto same = e.eval("element() == element()");
  ASSERT_FALSE(same.has_value());
  EXPECT_EQ(same.error().innermost().message, "Function not found: == (Element, Element)");
  // A registered comparison wins over the default.
  e.register_fn("==", [](Element&, Dynamic) { return true; });
  EXPECT_TRUE(e.eval("element() == ()")->as_bool());
}

TEST_F(HostTest, SignaturesUseDisplayNames) {
  auto sigs = e.native_signatures();
  auto has = [&](const std::string& s) { return std::find(sigs.begin(), sigs.end(), s) != sigs.end(); };
  EXPECT_TRUE(has("get$x(Element) -> f32"));
  EXPECT_TRUE(has("set$x(Element, f32)"));
  EXPECT_TRUE(has("scale(Element, f32)"));
  EXPECT_TRUE(has("describe(Dynamic) -> string"));
  EXPECT_TRUE(has("checked(i64) -> i64"));
  EXPECT_TRUE(has("element() -> Element"));
  auto names = e.native_names();
  EXPECT_TRUE(std::binary_search(names.begin(), names.end(), std::string("get$state")));
}

}  // namespace
