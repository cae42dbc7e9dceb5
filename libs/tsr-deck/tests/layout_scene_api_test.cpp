// The scene API's geometry and path functions, called as scripts call them,
// and the value conversions they share.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tsr_deck/layout_script.hpp"

namespace tsr_deck::layout_script {
namespace {

using scene::geometry::Geometry;

// A string_view cannot be joined to a string with +, so the tables below wrap this in std::string.
constexpr std::string_view kIdentity = "pose(0.0, 0.0, 0.0, 0.0, 0.0, 0.0)";
// Both the position and the yaw differ from the defaults, so a test can tell a pose that was kept
// from one that was reset to the identity.
const std::string kMoved = "pose(1.0, 2.0, 3.0, 0.5, 0.0, 0.0)";

// Two kinds of failure are met here. The makers of decorations return one with its error field
// set, while wander and split_path raise an error that ends the script, so each kind has its own
// helper.
struct SceneApi : ::testing::Test {
  Programs store;

  rhai::Result<rhai::Dynamic> eval(const std::string& script) { return store.engine().eval(script); }
  rhai::Dynamic value(const std::string& script) {
    auto r = eval(script);
    EXPECT_TRUE(r) << script << ": " << (r ? "" : r.error().to_string());
    return r ? *r : rhai::Dynamic();
  }
  Decoration decoration(const std::string& script) {
    auto r = eval(script);
    const Decoration* d = r ? std::as_const(*r).host_ptr<Decoration>() : nullptr;
    EXPECT_NE(d, nullptr) << script << ": " << (r ? "not a decoration" : r.error().to_string());
    return d ? *d : Decoration{};
  }
  // The message a script call raised, or "ok".
  std::string raised(const std::string& script) {
    // A raised message arrives as the value of the innermost error. Errors of the engine itself
    // may carry no string value, and then their own message is used.
    auto r = eval(script);
    if (r) return "ok";
    const auto& e = r.error().innermost();
    return e.value && e.value->is_string() ? e.value->str() : e.message;
  }
  // The error is checked before the item, so a refused shape shows its reason and not just a
  // missing Shape.
  Geometry geometry(const std::string& script) {
    const Decoration d = decoration(script);
    EXPECT_EQ(d.error, std::nullopt) << script;
    const auto* s = std::get_if<Shape>(&d.item);
    EXPECT_NE(s, nullptr) << script;
    return s ? s->geometry : Geometry{};
  }
};

TEST_F(SceneApi, ShapeSizes) {
  // A single number is spread over the three axes, and integers are as good as floats for a size.
  const auto cube = decoration("shape(\"c\", \"cuboid\", " + kMoved + ", 2)");
  EXPECT_EQ(cube.pose.scale, (deck_model::Vec3{2, 2, 2}));
  EXPECT_EQ(cube.pose.translation, (deck_model::Vec3{1, 2, 3}));
  EXPECT_EQ(cube.name, "c");
  ASSERT_TRUE(std::holds_alternative<Shape>(cube.item));
  EXPECT_EQ(std::get<Shape>(cube.item).geometry, Geometry{scene::geometry::Cuboid{}});
  EXPECT_EQ(decoration("shape(\"s\", \"sphere\", " + kMoved + ", [1, 2.0, 3], #{ segments: 8 })").pose.scale,
            (deck_model::Vec3{1, 2, 3}));
  EXPECT_EQ(geometry("shape(\"s\", \"sphere\", " + kMoved + ", 1.0, #{ segments: 8 })"),
            Geometry{scene::geometry::Sphere{8}});

  // Both kinds give the same message, although "Torus" is no geometry, so the size is judged
  // before the kind. The last size holds a NaN, which is not larger than 0.
  for (const std::string size : {"[1.0, 2.0, 0.0]", "-1.0", "\"big\"", "[1.0, 2.0]", "0", "[1.0, 0.0 / 0.0, 1.0]"}) {
    for (const std::string kind : {"\"cuboid\"", "\"Torus\""}) {
      const auto d = decoration("shape(\"bad\", " + kind + ", " + kMoved + ", " + size + ")");
      EXPECT_EQ(d.error, "shape: size must be a number or [x, y, z] larger than 0") << size << kind;
      // A refused shape loses its pose but keeps its name, so the faulty call can still be found.
      EXPECT_EQ(d.pose, deck_model::Transform3d{}) << "the identity pose: " << size;
      EXPECT_EQ(d.name, "bad");
      EXPECT_TRUE(std::holds_alternative<Bar>(d.item));
    }
  }
  // With a usable size the check reaches the kind, and the message goes on to list the known ones.
  const auto unknown = decoration("shape(\"u\", \"Torus\", " + kMoved + ", 1.0)");
  ASSERT_TRUE(unknown.error);
  EXPECT_TRUE(unknown.error->starts_with("shape: \"Torus\" is not a geometry (cuboid, ")) << *unknown.error;
  EXPECT_EQ(unknown.pose, deck_model::Transform3d{});

  // The size of 3.0 is accepted and then dropped: the points of a path already give its extent,
  // and scaling would thicken the tube too.
  const auto tube = decoration("shape(\"t\", \"tube\", " + kMoved +
                               ", 3.0, #{ points: [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0]], radius: 0.1 })");
  EXPECT_EQ(tube.error, std::nullopt);
  EXPECT_EQ(tube.pose.scale, (deck_model::Vec3{1, 1, 1})) << "paths keep unit scale";
}

TEST_F(SceneApi, PathConveniences) {
  const std::string two = "[[0.0, 0.0, 0.0], [1.0, 0.0, 0.0]]";
  // line takes a width and tube takes a radius, so 0.1 is halved to 0.05 for the line and 0.2 is
  // kept for the tube. Each also has its own number of sides.
  const auto line = std::get<scene::geometry::Tube>(geometry("line(\"l\", " + two + ", 0.1)").kind);
  EXPECT_FLOAT_EQ(line.radius, 0.05F);
  EXPECT_EQ(line.sides, 6U);
  const auto tube = std::get<scene::geometry::Tube>(geometry("tube(\"t\", " + two + ", 0.2)").kind);
  EXPECT_FLOAT_EQ(tube.radius, 0.2F);
  EXPECT_EQ(tube.sides, 12U);

  // The radius must be written as a float. This fails while looking up the function, before any
  // shape check, so there is no decoration to hold an error.
  const auto integer = eval("tube(\"t\", " + two + ", 2)");
  ASSERT_FALSE(integer);
  EXPECT_EQ(integer.error().kind, rhai::ErrorKind::FunctionNotFound) << "an integer radius";

  struct Case {
    std::string script, error;
  };
  // Each message names shape first and then the geometry, because these calls share the checks of
  // shape. The rows miss one rule each: one point where 2 are needed, two outline points where 3
  // are needed, or points with the wrong number of coordinates.
  const Case cases[] = {
      {"tube(\"t\", [[0.0, 0.0, 0.0]], 0.1)", "shape: tube: needs 2 to 4096 points"},
      {"line(\"l\", " + two + ", 0.0)", "shape: tube: radius must be larger than 0"},
      {"tube(\"t\", [[0.0, 0.0]], 0.1)", "shape: tube: needs points, a list of [x, y, z]"},
      {"groove(\"g\", " + two + ", 0.1, -1.0)", "shape: groove: depth must be larger than 0"},
      {"extrude(\"e\", [[0.0, 0.0], [1.0, 0.0]], 0.1, " + std::string(kIdentity) + ")",
       "shape: extrude: needs 3 to 4096 outline points"},
      {"lathe(\"a\", [[0.0, 0.0, 0.0]], " + std::string(kIdentity) + ", 8)",
       "shape: lathe: needs a profile, a list of [radius, y]"},
  };
  for (const auto& c : cases) {
    const auto d = decoration(c.script);
    EXPECT_EQ(d.error, c.error) << c.script;
    EXPECT_EQ(d.pose, deck_model::Transform3d{}) << c.script;
  }

  // Scale 4 is there to be dropped, while position and rotation must come through. Lathe and
  // extrude take a pose, and only its scale is reset.
  const std::string scaled = "sized(" + kMoved + ", 4.0)";
  const auto lathe = decoration("lathe(\"a\", [[0.5, 0.0], [0.5, 1]], " + scaled + ", 12)");
  EXPECT_EQ(lathe.pose.translation, (deck_model::Vec3{1, 2, 3}));
  EXPECT_NE(lathe.pose.rotation, deck_model::Quat{});
  EXPECT_EQ(lathe.pose.scale, (deck_model::Vec3{1, 1, 1})) << "the size is replaced by unit scale";
  EXPECT_EQ(std::get<scene::geometry::Lathe>(std::get<Shape>(lathe.item).geometry.kind).segments, 12U);
  const auto extrude = decoration("extrude(\"e\", [[0, 0], [1, 0], [0, 1]], 0.2, " + scaled + ")");
  EXPECT_EQ(extrude.pose.translation, (deck_model::Vec3{1, 2, 3}));
  EXPECT_EQ(extrude.pose.scale, (deck_model::Vec3{1, 1, 1}));
  EXPECT_FLOAT_EQ(std::get<scene::geometry::Extrude>(std::get<Shape>(extrude.item).geometry.kind).depth, 0.2F);

  // Width appears twice, as the argument 0.1 and as 9.0 in the map. The argument must win, while
  // keys without an argument, such as closed, still take effect.
  const auto groove = std::get<scene::geometry::Groove>(
      geometry("groove(\"g\", " + two + ", 0.1, 0.02, #{ width: 9.0, closed: true, round_end: false })").kind);
  EXPECT_FLOAT_EQ(groove.width, 0.1F) << "the argument wins over the map";
  EXPECT_FLOAT_EQ(groove.depth, 0.02F);
  EXPECT_TRUE(groove.closed);
  EXPECT_FALSE(groove.round_end);

  // The tube fails on its empty list, and on_plane still sets the plane on the decoration that
  // carries the error.
  const auto kept = decoration("on_plane(tube(\"t\", [], 0.1), 3)");
  EXPECT_EQ(kept.plane, 3);
  EXPECT_EQ(kept.error, "shape: tube: needs 2 to 4096 points") << "a modifier keeps the error";
}

TEST_F(SceneApi, Sized) {
  struct Case {
    std::string size;
    deck_model::Vec3 want;
  };
  // An unusable size gives scale 1 on all axes without raising anything, and a single zero is
  // enough to make a list unusable. The position is checked too, since only the scale may change.
  const Case cases[] = {{"[0.0, 1.0, 1.0]", {1, 1, 1}}, {"0.5", {0.5F, 0.5F, 0.5F}}, {"3", {3, 3, 3}},
                        {"[1, 2, 3]", {1, 2, 3}},         {"\"x\"", {1, 1, 1}},       {"-2.0", {1, 1, 1}}};
  for (const auto& c : cases) {
    const auto r = value("sized(" + kMoved + ", " + c.size + ")");
    const auto* t = std::as_const(r).host_ptr<deck_model::Transform3d>();
    ASSERT_NE(t, nullptr) << c.size;
    EXPECT_EQ(t->scale, c.want) << c.size;
    EXPECT_EQ(t->translation, (deck_model::Vec3{1, 2, 3})) << c.size;
  }
}

TEST_F(SceneApi, WanderChecksItsOptions) {
  // The message lists the accepted keys in this order, so a new option of wander has to be added
  // here as well.
  const std::string keys = "(start, heading, length, step, bounds, margin, bend, wave, loops, loop_radius, min_radius, z, rise)";
  struct Case {
    std::string options, want;
  };
  // Unknown keys are looked for first: the second row has no start either, yet the key is what
  // gets reported. Of two unknown keys the alphabetically first is named, whatever order the
  // script wrote them in. An infinite length counts as not being a number, and bounds with x1
  // equal to x0 are refused.
  const Case cases[] = {
      {"#{ start: [0.0, 0.0], colour: 1 }", "wander: \"colour\" is not an option " + keys},
      {"#{ zz: 1, colour: 1 }", "wander: \"colour\" is not an option " + keys},
      {"#{}", "wander: needs a start, [x, y]"},
      {"#{ start: [0.0] }", "wander: needs a start, [x, y]"},
      {"#{ start: [0.0, 0.0], bounds: [10.0, 0.0, 0.0, 10.0] }",
       "wander: bounds must be [x0, y0, x1, y1] with x1 > x0 and y1 > y0"},
      {"#{ start: [0.0, 0.0], bounds: \"wide\" }", "wander: bounds must be [x0, y0, x1, y1] with x1 > x0 and y1 > y0"},
      {"#{ start: [0.0, 0.0], step: 0.0 }", "wander: step must be larger than 0"},
      {"#{ start: [0.0, 0.0], step: \"fast\" }", "wander: step must be a number"},
      {"#{ start: [0.0, 0.0], length: 1.0 / 0.0 }", "wander: length must be a number"},
      {"#{ start: [0.0, 0.0], min_radius: -1 }", "wander: min_radius must be larger than 0"},
      {"#{ start: [0.0, 0.0], bounds: [0, 0, 10, 10] }", "ok"},
      {"#{ start: [1.0, 1.0], bounds: [0.0, \"a\", 0.0, 10.0, 10.0] }", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(raised("wander(1, " + c.options + ")"), c.want) << c.options;

  // What a script catches is the bare message string, so it can compare or print it without
  // unpacking an error object.
  const auto caught = value("try { wander(1, #{}) } catch (e) { e }");
  ASSERT_TRUE(caught.is_string());
  EXPECT_EQ(caught.str(), "wander: needs a start, [x, y]") << "scripts can catch it";

  // A negative length gives no steps, and the path is just its start, lifted to the z option:
  // [0.5, 1] with z 2 becomes 0.5, 1, 2.
  const auto start_only = value("wander(5, #{ start: [0.5, 1], length: -3.0, z: 2 })");
  ASSERT_TRUE(start_only.is_array());
  ASSERT_EQ(start_only.array().size(), 1U);
  EXPECT_EQ(vec3_of(start_only.array()[0]), (deck_model::Vec3{0.5F, 1, 2}));

  // Length 1.0 in steps of 0.1 makes 10 steps, and with the start that is 11 points. The count is
  // asserted before the loop, which indexes both lists up to 10.
  const auto a = value("wander(7, #{ start: [0.0, 0.0], length: 1.0, step: 0.1 })");
  const auto b = value("wander(7, #{ start: [0.0, 0.0], length: 1.0, step: 0.1 })");
  ASSERT_TRUE(a.is_array() && b.is_array());
  ASSERT_EQ(a.array().size(), 11U);
  for (std::size_t i = 0; i < 11; ++i) {
    ASSERT_TRUE(a.array()[i].is_array() && a.array()[i].array()[0].is_float()) << "points are [x, y, z] floats";
    EXPECT_EQ(vec3_of(a.array()[i]), vec3_of(b.array()[i])) << "the same seed gives the same path";
  }
}

TEST_F(SceneApi, SplitPath) {
  // The rectangle reaches 0.5 to each side of the origin, and the path runs along x from -2 to 2
  // through its middle. The crossings are therefore at x = -0.5 and x = 0.5, and neither is a
  // point of the path.
  const std::string rect = "#{ centre: [0.0, 0.0], half: [0.5, 0.5] }";
  const std::string across = "[[-2.0, 0.0, 0.0], [0.0, 0.0, 0.0], [2.0, 0.0, 0.0]]";
  struct Case {
    std::string script, want;
  };
  // The points are checked before the rectangles: in the second row both are bad, and the points
  // are reported. An angle may be left out, but one that is not a number is refused.
  const Case cases[] = {
      {"split_path([[1.0, 2.0]], [])", "split_path: points must be a list of [x, y, z]"},
      {"split_path([[1.0, 2.0]], [1])", "split_path: points must be a list of [x, y, z]"},
      {"split_path(" + across + ", [#{ centre: [0.0, 0.0] }])",
       "split_path: rects must be a list of #{ centre: [x, y], half: [w, h], angle }"},
      {"split_path(" + across + ", [#{ centre: [0.0, 0.0], half: [1.0, 1.0], angle: \"left\" }])",
       "split_path: rects must be a list of #{ centre: [x, y], half: [w, h], angle }"},
      {"split_path(" + across + ", [" + rect + "], 100.0)", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(raised(c.script), c.want) << c.script;

  // With no rectangles the path comes back as one run. Inside is -1 when a run lies in no
  // rectangle, and otherwise the index of the rectangle.
  const auto whole = value("split_path(" + across + ", [])");
  ASSERT_TRUE(whole.is_array());
  ASSERT_EQ(whole.array().size(), 1U);
  const rhai::Map& run = whole.array()[0].map();
  EXPECT_EQ(run.size(), 5U);
  EXPECT_EQ(run.at("inside").as_int(), -1);
  EXPECT_FALSE(run.at("cut_start").as_bool());
  EXPECT_FALSE(run.at("cut_end").as_bool());
  EXPECT_FLOAT_EQ(run.at("length").as_float(), 4.0F);
  EXPECT_EQ(run.at("points").array().size(), 3U);

  const auto cut = value("split_path(" + across + ", [" + rect + "])");
  ASSERT_EQ(cut.array().size(), 3U);
  // The runs go from -2 to -0.5, from -0.5 to 0.5 and from 0.5 to 2. A cut flag marks an end made
  // by a rectangle's edge, so the outer ends of the path stay false and the middle run has both
  // set.
  const bool want[3][3] = {{false, false, true}, {true, true, true}, {false, true, false}};  // inside, cuts
  for (std::size_t i = 0; i < 3; ++i) {
    const rhai::Map& m = cut.array()[i].map();
    EXPECT_EQ(m.at("inside").as_int(), want[i][0] ? 0 : -1) << i;
    EXPECT_EQ(m.at("cut_start").as_bool(), want[i][1]) << i;
    EXPECT_EQ(m.at("cut_end").as_bool(), want[i][2]) << i;
  }
  // The third argument is the shortest run to keep. The runs here are 1.5, 1 and 1.5 long, so
  // 100.0 drops them all, and the result is an empty list and not an error.
  EXPECT_EQ(value("split_path(" + across + ", [" + rect + "], 100.0)").array().size(), 0U);
  // A single point has no length and makes no run, and neither does an empty list.
  EXPECT_EQ(value("split_path([[0.0, 0.0, 0.0]], [])").array().size(), 0U);
  EXPECT_EQ(value("split_path([], [])").array().size(), 0U);
}

TEST_F(SceneApi, ValueConversions) {
  EXPECT_EQ(vec3_of(value("[1, 2, 3]")), (deck_model::Vec3{1.0F, 2.0F, 3.0F}));
  // The list must hold exactly three finite numbers. One extra item, a text or an infinity makes
  // the whole value unusable; nothing is filled in or cut off.
  for (const std::string bad : {"[1.0, 2.0]", "[1.0, 2.0, 3.0, 4.0]", "[1.0, \"a\", 3.0]", "[1.0, 1.0 / 0.0, 3.0]", "5"}) {
    EXPECT_EQ(vec3_of(value(bad)), std::nullopt) << bad;
  }
  EXPECT_EQ(vec2_of(value("[1, 2.5]")), (deck_model::Vec2{1.0F, 2.5F}));
  EXPECT_EQ(vec2_of(value("[0.0 / 0.0, 1.0]")), std::nullopt);
  EXPECT_EQ(vec2_of(value("[1.0 / 0.0, 1.0]")), std::nullopt);
  EXPECT_EQ(color_of(value("\"  #ff0000 \"")), (deck_model::Color{1, 0, 0, 1}));
  EXPECT_EQ(color_of(value("5")), std::nullopt);
  // Points handed to scripts hold floats even for whole numbers. The script functions do not turn
  // integers into floats, so an integer here could make a later call find no function.
  const auto point = point_value({1, 2, 3});
  ASSERT_TRUE(point.is_array());
  EXPECT_TRUE(point.array()[2].is_float());

  // The map is copied into a local of its own, because the value it comes from is gone at the end
  // of this line.
  const auto map = value("#{ i: 3, s: \"3\", one: 1, yes: true, none: [], mixed: [[0, 0, 0], [1, 0]], flat: [[0, 1]] }").map();
  const MapOptions options(map);
  EXPECT_EQ(options.num("i"), 3.0F);
  // Nothing is converted between kinds: the text "3" is not a number, and below, the integer 1 is
  // not a flag.
  EXPECT_EQ(options.num("s"), std::nullopt);
  EXPECT_EQ(options.num("I"), std::nullopt) << "keys are exact";
  EXPECT_EQ(options.flag("one"), std::nullopt);
  EXPECT_EQ(options.flag("yes"), true);
  // An empty list is present and valid, so it gives an empty vector. That differs from nullopt,
  // which stands for a missing or malformed list.
  EXPECT_EQ(options.points3("none"), std::vector<deck_model::Vec3>{});
  // One item of the wrong length spoils the whole list, so a path never silently loses a point.
  EXPECT_EQ(options.points3("mixed"), std::nullopt);
  // The same key reads as 2D points but not as 3D ones, since the number of coordinates must match
  // exactly.
  EXPECT_EQ(options.points2("flat"), (std::vector<deck_model::Vec2>{{0, 1}}));
  EXPECT_EQ(options.points3("flat"), std::nullopt);
}

}  // namespace
}  // namespace tsr_deck::layout_script
