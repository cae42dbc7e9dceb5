// The "ui probe" scene shared by the offscreen and the window tests: a page
// with a bordered, rounded, shadowed box, a 2 x 2 texture shown at 64 x 64,
// a rotated bar, nodes that must not draw, a clip and stacked roots.
#pragma once

#include <gtest/gtest.h>

#include "absolute_node.hpp"
#include "test_support/region.hpp"
#include "ui/ui.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"

namespace probe {

using ecs::Entity;
using namespace ui;

struct Scene {
  Entity box, image, bar, half, none, hidden, clip_parent, popover;
};

using ui_test::absolute;

inline gpu::Texture checker(const window::RenderDevice& rd) {
  gpu::TextureDescriptor d;
  d.label = "probe checker";
  d.size = {2, 2, 1};
  d.format = gpu::TextureFormat::Rgba8Unorm;
  d.usage = gpu::TextureUsage::TextureBinding | gpu::TextureUsage::CopyDst;
  auto t = rd.device.create_texture(d);
  EXPECT_TRUE(t) << t.error().message;
  const std::uint8_t texels[16] = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255};
  EXPECT_TRUE(rd.queue.write_texture({*t}, texels, {0, 8, 2}, {2, 2, 1}));
  return *t;
}

inline Scene build(ecs::World& w) {
  w.insert_resource(window::ClearColor{{247 / 255.0, 247 / 255.0, 248 / 255.0, 1}});
  Scene s;
  s.box = w.spawn(absolute(100, 100, Val::px(200), Val::px(100)));
  w.get_mut<Node>(s.box)->get().border = UiRect::all(Val::px(1));
  w.insert(s.box, BackgroundColor{Color::white()});
  w.insert(s.box, BorderColor::all(Color::srgb_u8(218, 218, 223)));
  w.insert(s.box, BorderRadius::px(10));
  w.insert(s.box, BoxShadow{{ShadowStyle{Color::black(0.08f), Val::px(0), Val::px(4), Val::px(0), Val::px(12)}}});

  s.image = w.spawn(absolute(400, 100, Val::px(64), Val::px(64)));
  w.insert(s.image, ImageNode{checker(*w.get_resource<window::RenderDevice>())});

  s.bar = w.spawn(absolute(600, 150, Val::px(200), Val::px(20)));
  w.insert(s.bar, BackgroundColor{Color::srgb_u8(40, 40, 48)});
  w.insert(s.bar, UiTransform{{}, {1, 1}, 3.14159265f / 4});

  s.half = w.spawn(absolute(0, 620, Val::percent(50), Val::px(10)));
  w.insert(s.half, BackgroundColor{Color::srgb_u8(37, 99, 235)});

  s.none = w.spawn(absolute(800, 400, Val::px(50), Val::px(50)));
  w.get_mut<Node>(s.none)->get().display = Display::None;
  w.insert(s.none, BackgroundColor{Color::srgb(1, 0, 0)});

  s.hidden = w.spawn(absolute(800, 500, Val::px(50), Val::px(50)));
  w.insert(s.hidden, Visibility::Hidden);
  const Entity hidden_child = w.spawn(Node{}, BackgroundColor{Color::srgb(1, 0, 0)});
  w.get_mut<Node>(hidden_child)->get().width = Val::px(40);
  w.get_mut<Node>(hidden_child)->get().height = Val::px(40);
  w.set_parent(hidden_child, s.hidden);

  s.clip_parent = w.spawn(absolute(100, 400, Val::px(100), Val::px(100)));
  w.get_mut<Node>(s.clip_parent)->get().overflow = Overflow::clip();
  w.insert(s.clip_parent, BackgroundColor{Color::srgb_u8(200, 230, 200)});
  const Entity wide = w.spawn(absolute(50, 20, Val::px(200), Val::px(20)), BackgroundColor{Color::srgb(1, 0, 0)});
  w.set_parent(wide, s.clip_parent);
  const Entity away = w.spawn(absolute(150, 60, Val::px(20), Val::px(20)), BackgroundColor{Color::srgb(1, 0, 0)});
  w.set_parent(away, s.clip_parent);

  // A root over every local z-index of the root before it.
  const Entity under = w.spawn(absolute(400, 400, Val::px(100), Val::px(100)));
  const Entity high = w.spawn(absolute(0, 0, Val::px(100), Val::px(100)), BackgroundColor{Color::srgb(0, 0, 1)});
  w.insert(high, ZIndex{9999});
  w.set_parent(high, under);
  s.popover = w.spawn(absolute(420, 420, Val::px(60), Val::px(60)), BackgroundColor{Color::srgb(0, 0.6f, 0)});
  w.insert(s.popover, GlobalZIndex{1001});
  return s;
}

// Checks the picture of the scene (1000 x 640 logical px at scale 1).
inline void check(const window::Image& image) {
  using test_support::at;
  using test_support::region;
  const test_support::Picture pic{image.width, image.height, image.rgba};
  const std::array<int, 4> page{247, 247, 248, 255};
  auto near = [&](int x, int y, std::array<int, 4> rgba, int tol, const char* what) {
    const auto s = at(pic, x, y);
    EXPECT_TRUE(s.all_near(rgba, tol)) << what << " at " << x << ", " << y << ": " << s.describe();
  };
  EXPECT_TRUE(region(pic, 900, 10, 990, 60).all_near(page, 1)) << "page: " << region(pic, 900, 10, 990, 60).describe();
  near(200, 150, {255, 255, 255, 255}, 1, "box centre");
  near(101, 101, page, 3, "box corner pixel (1, 1)");
  near(200, 100, {218, 218, 223, 255}, 2, "box top border, mid-edge");
  near(100, 150, {218, 218, 223, 255}, 2, "box left border, mid-edge");
  const auto below3 = at(pic, 200, 202);
  EXPECT_LT(below3.luminance(), 247 - 3) << "shadow 3 px below: " << below3.describe();
  near(200, 219, page, 1, "shadow gone 20 px below");
  near(416, 116, {255, 0, 0, 255}, 10, "texture top left");
  near(448, 116, {0, 0, 255, 255}, 10, "texture top right");
  near(416, 148, {0, 0, 255, 255}, 10, "texture bottom left");
  near(448, 148, {255, 0, 0, 255}, 10, "texture bottom right");
  near(700, 160, {40, 40, 48, 255}, 2, "rotated bar centre");
  near(601, 151, page, 1, "rotated bar, its layout box's corner");
  near(798, 168, page, 1, "rotated bar, its layout box's far corner");
  near(760, 220, {40, 40, 48, 255}, 2, "rotated bar along its diagonal");
  near(825, 425, page, 1, "display none draws nothing");
  near(820, 520, page, 1, "a hidden parent hides its child");
  near(190, 430, {255, 0, 0, 255}, 1, "clipped child inside its parent");
  near(230, 430, page, 1, "clipped child outside its parent");
  near(260, 470, page, 1, "a child wholly outside its clipping parent");
  near(450, 450, {0, 153, 0, 255}, 1, "global z-index 1001 over local 9999");
  near(405, 405, {0, 0, 255, 255}, 1, "the lower root");
}

}  // namespace probe
