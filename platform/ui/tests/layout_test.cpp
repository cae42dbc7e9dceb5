// Layout, read-back, visibility, clips and stacking without a GPU: a
// primary window description and a camera on it give the target.
#include <gtest/gtest.h>

#include "ui/picking.hpp"
#include "ui/ui.hpp"
#include "window/window.hpp"

namespace {

using ecs::Entity;
using namespace ui;

// Holds an app with one primary window and one camera, set up without a GPU. A test spawns nodes,
// calls update(), then reads; the accessors give what the last update() left, so a changed node
// needs another update() before its new box shows.
class UiApp {
 public:
  explicit UiApp(float width = 1000, float height = 640, std::optional<float> scale = std::nullopt) {
    window::Window desc;
    desc.resolution = window::WindowResolution::logical(width, height);
    if (scale) desc.resolution.set_scale_factor_override(scale);
    window::WindowPlugin wp;
    wp.primary_window = desc;
    app.add_plugins(wp);
    app.add_plugins(UiPlugin{});
    camera = world().spawn(window::Camera{});
  }
  ecs::World& world() { return app.world(); }
  // Without a parent the node is a root and resolves its lengths against the window: 50 % gives
  // 500 in the default 1000 px. Siblings line up in the order of these calls.
  Entity spawn(Node node, std::optional<Entity> parent = std::nullopt) {
    const Entity e = world().spawn(std::move(node));
    if (parent) world().set_parent(e, *parent);
    return e;
  }
  void update() { app.update(); }
  const ComputedNode& computed(Entity e) { return *world().get<ComputedNode>(e); }
  Vec2 size(Entity e) { return computed(e).size; }
  // The logical rectangle: centre ± size / 2, times the inverse scale factor.
  Rect logical(Entity e) {
    const ComputedNode& cn = computed(e);
    const Vec2 c = world().get<UiGlobalTransform>(e)->translation();
    // At scale 2 a 100 x 40 box placed at (30, 20) has its centre at (160, 80) and a size of (200,
    // 80): (160 - 100) * 0.5 = 30 on the left and (160 + 100) * 0.5 = 130 on the right.
    return {(c - cn.size / 2) * cn.inverse_scale_factor, (c + cn.size / 2) * cn.inverse_scale_factor};
  }
  Entity primary() {
    for (ecs::Entity e : world().query<Entity, ecs::With<window::PrimaryWindow>>()) return e;
    return {};
  }

  ecs::App app;
  Entity camera;
};

Node sized(Val w, Val h) {
  Node n;
  n.width = w;
  n.height = h;
  return n;
}

// The parent is 400 px wide in a 1000 x 640 window, so a mix-up of bases shows: 50 % gives 200,
// not 500. vmin takes the shorter window side, 640, and vmax the longer, 1000.
TEST(UiLayout, LengthsResolveAgainstParentViewportAndRootFontSize) {
  struct Case {
    const char* name;
    Val width;
    float root_font;
    float expected;
  };
  const Case cases[] = {
      {"50 % of a 400 px parent", Val::percent(50), 20, 200},
      {"10 vw of a 1000 px window", Val::vw(10), 20, 100},
      {"10 vh of a 640 px window", Val::vh(10), 20, 64},
      {"10 vmin", Val::vmin(10), 20, 64},
      {"10 vmax", Val::vmax(10), 20, 100},
      {"1.2 rem at the default size", Val::rem(1.2f), 20, 24},
      {"1.2 rem with a root size of 25", Val::rem(1.2f), 25, 30},
      {"120 px", Val::px(120), 20, 120},
  };
  for (const Case& c : cases) {
    UiApp ui;
    // In place before the first update, so that layout already uses it: 1.2 rem is 24 at 20 and 30
    // at 25. A fresh app per case keeps one size from reaching the next.
    ui.world().insert_resource(RootFontSize{c.root_font});
    const Entity parent = ui.spawn(sized(Val::px(400), Val::px(100)));
    const Entity child = ui.spawn(sized(c.width, Val::px(10)), parent);
    ui.update();
    EXPECT_FLOAT_EQ(ui.size(child).x, c.expected) << c.name;
  }
}

TEST(UiLayout, DefaultsAreAFlexRowThatDoesNotGrowAndShrinks) {
  UiApp ui;
  const Entity row = ui.spawn(sized(Val::px(300), Val::px(50)));
  const Entity a = ui.spawn(sized(Val::px(100), Val::px(20)), row);
  const Entity b = ui.spawn(sized(Val::px(250), Val::px(20)), row);
  // The 50 px of excess is split by width: a gives up 50 * 100 / 350, about 14, and b about 36,
  // leaving some 86 and 214. The sum is compared within 1 to leave room for pixel rounding.
  ui.update();
  // 350 px of children in 300 px shrink in proportion to their widths.
  EXPECT_NEAR(ui.size(a).x + ui.size(b).x, 300, 1);
  // The sum alone would also hold if b gave up all 50 px.
  EXPECT_LT(ui.size(a).x, 100);
  EXPECT_EQ(ui.logical(a).min.y, ui.logical(b).min.y);  // a row, not a column
  EXPECT_EQ(ui.logical(b).min.x, ui.logical(a).max.x);  // no gap
}

// The child lands at 40 + 5 + 3 = 48 across and 30 + 5 + 4 = 39 down. The 10 px of padding must
// not count; measured from the content box it would be 58 and 49.
TEST(UiLayout, AbsoluteInsetsAreAgainstThePaddingBox) {
  UiApp ui;
  Node parent = sized(Val::px(200), Val::px(100));
  parent.border = UiRect::all(Val::px(5));
  parent.padding = UiRect::all(Val::px(10));
  parent.left = Val::px(40);
  parent.top = Val::px(30);
  parent.position_type = PositionType::Absolute;
  const Entity p = ui.spawn(parent);
  Node child = sized(Val::px(20), Val::px(20));
  child.position_type = PositionType::Absolute;
  child.left = Val::px(3);
  child.top = Val::px(4);
  const Entity c = ui.spawn(child, p);
  Node corner = sized(Val::px(10), Val::px(10));
  corner.position_type = PositionType::Absolute;
  // Zero from the right and bottom puts the far corner on the inner side of the border, at (235,
  // 125); the 200 x 100 size includes the border.
  corner.right = Val::px(0);
  corner.bottom = Val::px(0);
  const Entity k = ui.spawn(corner, p);
  ui.update();
  EXPECT_EQ(ui.logical(p).min, (Vec2{40, 30})) << "an absolute root is placed by its insets";
  EXPECT_EQ(ui.logical(c).min, (Vec2{40 + 5 + 3, 30 + 5 + 4}));
  EXPECT_EQ(ui.logical(k).max, (Vec2{40 + 200 - 5, 30 + 100 - 5}));
}

TEST(UiLayout, GridTracks) {
  UiApp ui;
  Node grid = sized(Val::px(300), Val::px(40));
  grid.display = Display::Grid;
  // A minimum of 0 and one fraction each: the two tracks share what the gap leaves, (300 - 8) / 2
  // = 146.
  grid.grid_template_columns = repeat(2, {GridTrack::minmax(TrackBreadth::px(0), TrackBreadth::fraction(1))});
  grid.column_gap = Val::px(8);
  const Entity g = ui.spawn(grid);
  const Entity a = ui.spawn(Node{}, g);
  const Entity b = ui.spawn(Node{}, g);

  Node fit = sized(Val::px(300), Val::px(40));
  fit.display = Display::Grid;
  // The first track takes the label's 70 px, and the fraction gets the rest: 300 - 70 = 230.
  fit.grid_template_columns = {GridTrack::max_content(), GridTrack::fr(1)};
  const Entity f = ui.spawn(fit);
  const Entity label = ui.spawn(sized(Val::px(70), Val::px(10)), f);
  const Entity rest = ui.spawn(Node{}, f);
  ui.update();
  EXPECT_EQ(ui.size(a).x, 146);
  EXPECT_EQ(ui.size(b).x, 146);
  EXPECT_EQ(ui.logical(b).min.x - ui.logical(a).max.x, 8);
  EXPECT_EQ(ui.size(label).x, 70) << "a max-content track fits its child";
  EXPECT_EQ(ui.logical(rest).min.x - ui.logical(f).min.x, 70);
  EXPECT_EQ(ui.size(rest).x, 230);
}

TEST(UiLayout, DisplayNoneLeavesNoBoxAndHiddenParentsHideChildren) {
  UiApp ui;
  const Entity row = ui.spawn(sized(Val::px(300), Val::px(50)));
  Node none = sized(Val::px(100), Val::px(20));
  // Takes the whole subtree out: gone_child has a size of 10 x 10 yet ends up empty, and next
  // starts at the row's left edge.
  none.display = Display::None;
  const Entity gone = ui.spawn(none, row);
  const Entity gone_child = ui.spawn(sized(Val::px(10), Val::px(10)), gone);
  const Entity next = ui.spawn(sized(Val::px(100), Val::px(20)), row);

  const Entity hidden = ui.spawn(sized(Val::px(100), Val::px(20)));
  // Hidden passes down but can be overruled: inherits follows its parent, while shown has Visible
  // of its own and stays visible. Hiding doesn't change layout, unlike Display::None.
  ui.world().insert(hidden, Visibility::Hidden);
  const Entity inherits = ui.spawn(sized(Val::px(10), Val::px(10)), hidden);
  const Entity shown = ui.spawn(sized(Val::px(10), Val::px(10)), hidden);
  ui.world().insert(shown, Visibility::Visible);
  ui.update();
  EXPECT_TRUE(ui.computed(gone).is_empty());
  EXPECT_TRUE(ui.computed(gone_child).is_empty());
  EXPECT_EQ(ui.logical(next).min.x, ui.logical(row).min.x) << "display none takes no room";
  EXPECT_FALSE(ui.world().get<InheritedVisibility>(hidden)->visible);
  EXPECT_FALSE(ui.world().get<InheritedVisibility>(inherits)->visible);
  EXPECT_TRUE(ui.world().get<InheritedVisibility>(shown)->visible);
  EXPECT_EQ(ui.size(inherits).x, 10) << "hidden nodes keep their box";

  // A root has nothing above it to hide it, so the child turns visible again though only the root
  // was touched.
  ui.world().insert(hidden, Visibility::Inherited);
  ui.update();
  EXPECT_TRUE(ui.world().get<InheritedVisibility>(inherits)->visible);
}

TEST(UiLayout, ReadBackAtScaleOneAndOverrideTwo) {
  for (const std::optional<float> scale : {std::optional<float>{}, std::optional<float>{2.0f}}) {
    const float s = scale.value_or(1.0f);
    UiApp ui(1000, 640, scale);
    Node n = sized(Val::px(100), Val::px(40));
    n.position_type = PositionType::Absolute;
    n.left = Val::px(30);
    n.top = Val::px(20);
    const Entity e = ui.spawn(n);
    ui.update();
    const ComputedNode& cn = ui.computed(e);
    EXPECT_EQ(cn.size, (Vec2{100 * s, 40 * s})) << "scale " << s;
    EXPECT_FLOAT_EQ(cn.inverse_scale_factor, 1 / s);
    // Left 30 plus half of 100 is 80, top 20 plus half of 40 is 40; at scale 2 that is (160, 80),
    // while the logical rectangle stays the same.
    EXPECT_EQ(ui.world().get<UiGlobalTransform>(e)->translation(), (Vec2{80 * s, 40 * s})) << "the centre";
    EXPECT_EQ(ui.logical(e), (Rect{{30, 20}, {130, 60}})) << "scale " << s;
    EXPECT_EQ(ui.world().get<ComputedUiRenderTargetInfo>(e)->scale_factor, s);
  }
}

TEST(UiLayout, ResizedWindowRelaysOutInTheNextFrame) {
  UiApp ui;
  const Entity half = ui.spawn(sized(Val::percent(50), Val::px(10)));
  Node full = sized(Val::vw(100), Val::vh(100));
  const Entity screen = ui.spawn(full);
  ui.update();
  EXPECT_EQ(ui.size(half).x, 500);
  // Only the window is written, no node. The percentage and the viewport units must both follow in
  // one update: 50 % goes from 500 to 600.
  ui.world().get_mut<window::Window>(ui.primary())->get().resolution.set(1200, 700);
  ui.update();
  EXPECT_EQ(ui.size(half).x, 600);
  EXPECT_EQ(ui.size(screen), (Vec2{1200, 700}));
}

TEST(UiLayout, TransformsScrollingAndRounding) {
  UiApp ui;
  Node box = sized(Val::px(100), Val::px(50));
  box.overflow = Overflow::scroll_y();
  box.flex_direction = FlexDirection::Column;
  const Entity list = ui.spawn(box);
  Node item = sized(Val::px(100), Val::px(40));
  // Two items of 40 px must overflow the 50 px list. If they could shrink they would fit, and
  // nothing would be left to scroll.
  item.flex_shrink = 0;
  const Entity first = ui.spawn(item, list);
  ui.spawn(item, list);
  // Far past the range: the content is 80 px high in a 50 px box, so the offset is written back as
  // 30 and the items move up by that much.
  ui.world().insert(list, ScrollPosition{{0, 500}});
  Node bar_style = sized(Val::px(40), Val::px(10));
  const Entity bar = ui.spawn(bar_style);
  // Moves by 5 px and doubles the width. The 40 px bar has its centre at 20, and scaling about the
  // centre leaves it there, so tx is 25; scaling about the left edge would give 45.
  ui.world().insert(bar, UiTransform{Val2::px(5, 0), {2, 1}, 0});
  Node frac = sized(Val::px(10.4f), Val::px(10));
  const Entity rounded = ui.spawn(frac);
  const Entity exact = ui.spawn(frac);
  ui.world().insert(exact, LayoutConfig{false});
  ui.update();
  EXPECT_EQ(ui.world().get<ScrollPosition>(list)->offset, (Vec2{0, 30})) << "clamped to the overhang";
  EXPECT_EQ(ui.logical(first).min.y, ui.logical(list).min.y - 30);
  const Affine2 t = ui.world().get<UiGlobalTransform>(bar)->affine;
  EXPECT_FLOAT_EQ(t.a, 2);
  EXPECT_FLOAT_EQ(t.tx, 20 + 5) << "moved after layout, about the centre";
  EXPECT_EQ(ui.size(rounded).x, 10);
  EXPECT_FLOAT_EQ(ui.size(exact).x, 10.4f);
}

TEST(UiLayout, StackingOrder) {
  UiApp ui;
  const Entity low = ui.spawn(sized(Val::px(10), Val::px(10)));
  ui.world().insert(low, GlobalZIndex{-1});
  const Entity plain = ui.spawn(sized(Val::px(10), Val::px(10)));
  const Entity a = ui.spawn(sized(Val::px(10), Val::px(10)), plain);
  const Entity b = ui.spawn(sized(Val::px(10), Val::px(10)), plain);
  // Above the popover's 1001 as a number, yet a local z-index counts only among the siblings under
  // plain.
  ui.world().insert(a, ZIndex{5000});
  ui.world().insert(b, ZIndex{-5});
  const Entity popover = ui.spawn(sized(Val::px(10), Val::px(10)));
  ui.world().insert(popover, GlobalZIndex{1001});
  const Entity scrim = ui.spawn(sized(Val::px(10), Val::px(10)));
  ui.world().insert(scrim, GlobalZIndex{10000});
  const Entity lifted = ui.spawn(sized(Val::px(10), Val::px(10)), low);
  ui.world().insert(lifted, GlobalZIndex{1002});
  // The checks below together fix one order, from the bottom: low, plain, b, a, popover, lifted,
  // scrim.
  ui.update();
  auto idx = [&](Entity e) { return ui.computed(e).stack_index; };
  for (Entity e : {plain, a, b, popover, scrim, lifted}) EXPECT_LT(idx(low), idx(e));
  EXPECT_LT(idx(b), idx(a)) << "local z-index orders siblings";
  EXPECT_LT(idx(plain), idx(b)) << "a parent draws before its children";
  EXPECT_GT(idx(popover), idx(a)) << "global 1001 over every local z-index of another root";
  EXPECT_GT(idx(lifted), idx(popover)) << "a global z-index takes a child out of its parent's order";
  for (Entity e : {plain, a, b, popover, lifted}) EXPECT_GT(idx(scrim), idx(e));
  const auto& order = ui.world().get_resource<UiStack>()->entities;
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(idx(order[i]), i) << "stack indices rise in draw order";
}

TEST(UiLayout, ALaterCameraStacksOverEveryNodeOfAnEarlierOne) {
  UiApp ui;
  window::Camera later;
  later.order = 2;
  const Entity overlay_camera = ui.world().spawn(later);
  const Entity cover = ui.spawn(sized(Val::px(10), Val::px(10)));
  ui.world().insert(cover, GlobalZIndex{10000});
  const Entity overlay = ui.spawn(sized(Val::px(10), Val::px(10)));
  ui.world().insert(overlay, GlobalZIndex{10});
  ui.world().insert(overlay, UiTargetCamera{overlay_camera});
  // Has no target camera of its own and follows its parent to the later one.
  const Entity inside = ui.spawn(sized(Val::px(5), Val::px(5)), overlay);
  ui.update();
  auto idx = [&](Entity e) { return ui.computed(e).stack_index; };
  EXPECT_GT(idx(overlay), idx(cover)) << "camera order 2 over order 0 despite z-index 10 < 10000";
  EXPECT_GT(idx(inside), idx(cover));
  // (2, 2) lies inside all three boxes, so the stacking alone decides which comes first.
  const auto hits = hit_test(ui.world(), Location{ui.primary(), {2, 2}});
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits.front(), inside) << "the topmost node under the point is the later camera's";
}

TEST(UiLayout, ClipsAndContainment) {
  UiApp ui;
  Node panel = sized(Val::px(100), Val::px(100));
  // With a 2 px border the clip runs from 2 to 98 on both axes. It is stored on the children; the
  // panel itself gets none, as nothing above it clips.
  panel.overflow = Overflow::clip();
  panel.border = UiRect::all(Val::px(2));
  const Entity p = ui.spawn(panel);
  const Entity inside = ui.spawn(sized(Val::px(50), Val::px(50)), p);
  Node away = sized(Val::px(20), Val::px(20));
  away.position_type = PositionType::Absolute;
  away.left = Val::px(300);
  const Entity outside = ui.spawn(away, p);
  Node edge = sized(Val::px(200), Val::px(20));
  const Entity wide = ui.spawn(edge, p);
  ui.world().insert(p, BorderRadius::px(10));
  ui.update();
  EXPECT_FALSE(ui.world().has<CalculatedClip>(p));
  ASSERT_TRUE(ui.world().has<CalculatedClip>(outside));
  EXPECT_TRUE(ui.world().get<CalculatedClip>(outside)->clipped_out) << "a clipped child outside its parent";
  EXPECT_FALSE(ui.world().get<CalculatedClip>(inside)->clipped_out);
  const CalculatedClip& clip = *ui.world().get<CalculatedClip>(wide);
  EXPECT_TRUE(clip.contains({98, 10})) << "the padding box's edge is inside";
  EXPECT_FALSE(clip.contains({98.5f, 10}));
  EXPECT_FALSE(clip.contains({1, 10})) << "the border is outside the padding box";
  const auto& gt = *ui.world().get<UiGlobalTransform>(p);
  // The corner's circle is centred on (10, 10) with radius 10. (1, 1) is about 12.7 away and
  // outside, (4, 4) about 8.5 and inside; (50, 1) lies on a straight stretch of the edge.
  EXPECT_TRUE(ui.computed(p).contains_point(gt, {50, 1}));
  EXPECT_FALSE(ui.computed(p).contains_point(gt, {1, 1})) << "rounded corners are not inside";
  EXPECT_TRUE(ui.computed(p).contains_point(gt, {4, 4})) << "within the corner's radius";
}

TEST(UiLayout, DespawnedNodesLeaveTheLayout) {
  UiApp ui;
  const Entity row = ui.spawn(sized(Val::px(300), Val::px(50)));
  const Entity a = ui.spawn(sized(Val::px(100), Val::px(20)), row);
  const Entity b = ui.spawn(sized(Val::px(100), Val::px(20)), row);
  ui.update();
  EXPECT_EQ(ui.logical(b).min.x, 100);
  ui.world().despawn(a);
  const Entity c = ui.spawn(sized(Val::px(30), Val::px(20)), row);
  ui.update();
  EXPECT_EQ(ui.logical(b).min.x, 0);
  EXPECT_EQ(ui.logical(c).min.x, 100);
  // Moving a node to another parent.
  const Entity other = ui.spawn(sized(Val::px(300), Val::px(50)));
  ui.world().set_parent(b, other);
  ui.update();
  EXPECT_EQ(ui.logical(c).min.x, 0);
  EXPECT_EQ(ui.logical(b).min.x, ui.logical(other).min.x);
  // Alone in a 300 px parent, b has no reason to shrink, so 50 must come back exactly.
  ui.world().get_mut<Node>(b)->get().width = Val::px(50);
  ui.update();
  EXPECT_EQ(ui.size(b).x, 50) << "a moved node still relays out on change";
}

}  // namespace
