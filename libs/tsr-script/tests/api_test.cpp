// Value conversion and the global helper functions, through the engine.
#include <gtest/gtest.h>

#include <cmath>

#include "tsr_deck/rhai_engine.hpp"
#include "tsr_script/api/ctx.hpp"
#include "tsr_script/api/globals.hpp"
#include "tsr_script/api/registry.hpp"
#include "tsr_script/api/values.hpp"

namespace {

using namespace tsr_script::api;

struct GlobalsApi {
  rhai::Engine engine = tsr_deck::rhai_engine::engine();
  GlobalsApi() { register_(engine); }
  // The result's display text, or the error's message.
  std::string eval(const std::string& script) {
    auto r = engine.eval(script);
    if (!r) {
      const auto& inner = r.error().innermost();
      return "error: " + (inner.value ? rhai::to_display(engine, *inner.value) : inner.message);
    }
    return rhai::to_display(engine, *r);
  }
};

TEST(ScriptValues, Conversions) {
  GlobalsApi api;
  const auto& e = api.engine;
  EXPECT_EQ(num(e, rhai::Dynamic(rhai::INT{3}), "n"), 3.0F);
  EXPECT_EQ(num(e, rhai::Dynamic("3"), "n").error().value->str(), "n must be a number, not string");
  EXPECT_EQ(num(e, rhai::Dynamic(NAN), "n").error().value->str(),
            "n must be a finite number, not NaN");
  struct Case {
    rhai::Dynamic value;
    std::string want;  // "x,y" or the message
  };
  const Case cases[] = {
      {rhai::Dynamic(rhai::INT{2}), "2,2"},
      {rhai::Dynamic(rhai::Array{rhai::Dynamic(1), rhai::Dynamic(2)}), "1,2"},
      {rhai::Dynamic(rhai::Array{rhai::Dynamic(1), rhai::Dynamic(2), rhai::Dynamic(3)}),
       "v must have two numbers"},
      {rhai::Dynamic(rhai::Map{{"x", rhai::Dynamic(1)}}), "v needs 'y'"},
      {rhai::Dynamic(
           rhai::Map{{"x", rhai::Dynamic(1)}, {"y", rhai::Dynamic(2)}, {"z", rhai::Dynamic(9)}}),
       "1,2"},
      {rhai::Dynamic("1"), "v must be vec2(x, y), #{ x, y } or a number, not string"},
      {rhai::Dynamic(NAN), "v must be vec2(x, y), #{ x, y } or a number, not f32"},
  };
  for (const auto& c : cases) {
    const auto v = vec2_arg(e, c.value, "v");
    const std::string got =
        v ? tsr_script::overlay::plain_number(v->x) + "," + tsr_script::overlay::plain_number(v->y)
          : v.error().value->str();
    EXPECT_EQ(got, c.want);
  }
  EXPECT_EQ(parse_color(" #FF8800 "), deck_model::Color::rgba(1, 136 / 255.0F, 0, 1));
  EXPECT_EQ(parse_color("##f80"), parse_color("ff8800"));
  EXPECT_EQ(parse_color("#ff880080")->a, 128 / 255.0F);
  EXPECT_FALSE(parse_color("#ff88"));
  EXPECT_FALSE(parse_color("red"));
  EXPECT_EQ(color_value(parse_color("#F80")).str(), "#ff8800");
  EXPECT_TRUE(color_value(std::nullopt).is_unit());
  EXPECT_EQ(color_arg(e, rhai::Dynamic(rhai::INT{16711680}), "c").error().value->str(),
            "c must be a colour text like \"#ff8800\", not i64");
  EXPECT_EQ(color_arg(e, rhai::Dynamic("red"), "c").error().value->str(),
            "c: \"red\" is not a colour (use \"#rrggbb\", \"#rrggbbaa\" or rgb(r, g, b))");
  rhai::Map options{{"size", rhai::Dynamic(3)}, {"bold", rhai::Dynamic(true)}};
  const std::string_view allowed[] = {"size", "color"};
  EXPECT_EQ(Options::create(e, options, "add_text", allowed).error().value->str(),
            "add_text: unknown option 'bold' (options: size, color)");
  options.erase("bold");
  const auto read = Options::create(e, options, "add_text", allowed);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->num("size", 1), 3.0F);
  EXPECT_EQ(read->num("color", 7), 7.0F);
  EXPECT_EQ(read->text("size").error().value->str(), "add_text.size must be text, not i64");
}

TEST(ScriptGlobals, Results) {
  GlobalsApi api;
  struct Case {
    const char* script;
    std::string want;
  };
  const Case cases[] = {
      {"vec2(1, 2.5)", "#{\"x\": 1.0, \"y\": 2.5}"},
      {"vec2(\"a\", 1)", "error: vec2's x must be a number, not string"},
      {"vec3(1, 2, 3).z", "3.0"},
      {"rgb(255, 136, 0)", "#ff8800"},
      {"rgb(300, -5, 127.5)", "#ff0080"},
      {"rgba(0, 0, 0, 0.5)", "#00000080"},
      {"rgba(0, 0, 0, 2)", "#000000"},
      {"hex(\"ff8800\")", "#ff8800"},
      {"hex(\"#f80\")", "#ff8800"},
      {"hex(0xff8800)", "#ff8800"},
      {"hex(-1)", "#ffffff"},
      {"hex(\"#ff880080\")", "#ff880080"},
      {"hex(\"red\")",
       "error: hex: \"red\" is not a colour (use \"#rrggbb\", \"#rrggbbaa\" or rgb(r, g, b))"},
      {"lerp(100, 900, 0.5)", "500.0"},
      {"lerp(0, 10, 2)", "20.0"},
      {"lerp(\"#ff0000\", \"#0000ff\", 0.5)", "#800080"},
      {"lerp(1, \"#ff0000\", 0.5)",
       "error: lerp needs two numbers or two colours, not i64 and string"},
      {"clamp(5, 0, 1)", "1.0"},
      {"clamp(0.5, 1, 0)", "0.0"},
      {"ease(\"linear\", 0.25)", "0.25"},
      {"ease(\"out-cubic\", 2)", "1.0"},
      {"ease(\"easeOutCubic\", 0.3) == ease(\"out_cubic\", 0.3) && ease(\"out_cubic\", 0.3) == "
       "ease(\"out-cubic\", 0.3)",
       "true"},
      {"ease(\"\", 0.3) == ease(\"ease-out\", 0.3)", "true"},
      {"noise(0, 0)", "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(api.eval(c.script), c.want) << c.script;
  EXPECT_TRUE(api.eval("ease(\"in-back\", 0.5)")
                  .starts_with("error: unknown easing \"in-back\" (use one of linear, "));
  EXPECT_TRUE(api.eval("ease(\"OUT\", 0.5)").starts_with("error: unknown easing"));

  const auto q = api.engine.eval("quat_euler(0, 90, 0)");
  ASSERT_TRUE(q);
  EXPECT_NEAR(q->map().at("x").as_float(), 0, 1e-6);
  EXPECT_NEAR(q->map().at("y").as_float(), 0.7071, 1e-4);
  EXPECT_NEAR(q->map().at("w").as_float(), 0.7071, 1e-4);
  // The order of the turns matters. (Quarter turns about x then y and about
  // y then z happen to be the same rotation, so other angles show it.)
  EXPECT_NE(api.eval("quat_euler(30, 60, 0)"), api.eval("quat_euler(0, 60, 30)"));
  EXPECT_NE(api.eval("quat_euler(30, 60, 0)"), api.eval("quat_euler(60, 30, 0)"));
  EXPECT_NEAR(globals::noise(1, 0), 0.50375F, 1e-5);
  EXPECT_NEAR(globals::noise(0.5F, 0), globals::noise(1, 0) / 2, 1e-6);
  for (float x = -3; x < 3; x += 0.37F) {
    const float n = globals::noise(x, x * 0.7F);
    EXPECT_GE(n, 0.0F);
    EXPECT_LT(n, 1.0F);
  }
}

TEST(ScriptRegistry, TableAndLookups) {
  const auto docs = reference();
  ASSERT_EQ(docs.size(), 152U) << "fifteen groups";
  EXPECT_EQ(docs.front().name, "Ctx.element");
  // Group boundaries, in table order.
  const std::pair<std::size_t, const char*> firsts[] = {
      {18, "Slide.index"},        {30, "Element.id"},     {48, "Element.x"},
      {58, "Part.index"},         {60, "Part.x"},         {70, "Effect.name"},
      {73, "Layer.id"},           {85, "Scene.camera"},   {91, "Scene.spawn_mesh"},
      {94, "Camera.transform"},   {99, "SceneObject.id"}, {105, "Material.base_color"},
      {124, "Material.opacity"},  {132, "SceneLight.id"}, {140, "Surface.slide"},
      {141, "Surface.transform"}, {142, "vec2"}};
  for (const auto& [at, name] : firsts) EXPECT_EQ(docs[at].name, name) << at;
  EXPECT_EQ(docs[60].description, "The part's centre x, slide pixels.");
  EXPECT_EQ(docs[60].example, "ctx.element.parts[0].x = 960;");
  EXPECT_EQ(docs[67].description,
            "Whether scripts leave the part shown (false hides it; its build still decides when "
            "it appears). See visible_now for what is drawn.");
  EXPECT_EQ(docs.back().name, "noise");
  for (const auto& d : docs) {
    EXPECT_EQ(d.version, "0.1") << d.name;
    EXPECT_FALSE(d.signature.empty() || d.description.empty() || d.example.empty()) << d.name;
  }
  ApiDoc go_to{"Ctx.go_to", "", "", "", ""}, vec2{"vec2", "", "", "", ""};
  EXPECT_EQ(go_to.type_name(), "Ctx");
  EXPECT_EQ(go_to.member(), "go_to");
  EXPECT_EQ(vec2.type_name(), "Globals");
  EXPECT_EQ(vec2.member(), "vec2");
  EXPECT_EQ(members_of("Globals"),
            (std::vector<std::string>{"clamp", "ease", "hex", "lerp", "noise", "quat_euler", "rgb",
                                      "rgba", "vec2", "vec3"}));
  EXPECT_EQ(members_of("Ctx").size(), 18U);
  EXPECT_TRUE(members_of("ctx").empty()) << "type names match exactly";
  const auto element = members_of("Element");
  ASSERT_EQ(element.size(), 28U) << "both element groups";
  EXPECT_EQ(std::vector<std::string>(element.begin(), element.begin() + 3),
            (std::vector<std::string>{"add_effect", "animate", "border_color"}));
  EXPECT_TRUE(members_of("element").empty());
  EXPECT_EQ(members_of("Slide").size(), 12U);
  EXPECT_EQ(members_of("Part").size(), 12U);
  EXPECT_EQ(members_of("Effect").size(), 3U);
  EXPECT_EQ(members_of("Layer").size(), 12U);
  EXPECT_EQ(members_of("Scene").size(), 9U);
  EXPECT_EQ(members_of("Camera"),
            (std::vector<std::string>{"fov", "look_at", "reset", "transform", "world_transform"}));
  EXPECT_EQ(members_of("SceneObject").size(), 6U);
  EXPECT_EQ(members_of("Material").size(), 27U);
  EXPECT_EQ(members_of("SceneLight").size(), 8U);
  EXPECT_EQ(members_of("Surface"), (std::vector<std::string>{"slide", "transform"}));
  const auto names = member_names();
  EXPECT_EQ(names.size(), 114U) << "shared members once";
  EXPECT_EQ(names.front(), "add_effect");
  EXPECT_EQ(names.back(), "z");
  // Every documented member is registered.
  GlobalsApi api;
  for (const auto& d : docs) {
    const auto m = d.member();
    bool found = api.engine.has_native("get$" + m, 1);
    for (std::size_t arity = 0; arity <= 5; ++arity)
      found = found || api.engine.has_native(m, arity);
    EXPECT_TRUE(found) << d.name;
  }
  EXPECT_TRUE(api.engine.has_native("set$state", 2));
}

TEST(ScriptRegistry, EachEntryRegistersItsOwnMember) {
  for (const auto& entry : table()) {
    rhai::Engine engine;
    entry.register_(engine);
    const ApiDoc doc{std::string(entry.name), "", "", "", ""};
    const auto m = doc.member();
    bool found = engine.has_native("get$" + m, 1);
    for (std::size_t arity = 0; arity <= 5; ++arity) found = found || engine.has_native(m, arity);
    EXPECT_TRUE(found) << entry.name;
  }
}

}  // namespace
