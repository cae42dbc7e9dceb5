// A converted Markdown deck presented into an offscreen target on lavapipe,
// driven by injected key messages, read back and checked by region
// statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/presenter.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_text/fonts.hpp"
#include "gpu/readback.hpp"
#include "render3d/plugin.hpp"
#include "srgb_fixture.hpp"
#include "test_support/region.hpp"
#include "test_support/render_app.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/plugin.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "window/input.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

using namespace deck_runtime::present;

using deck_runtime_test::encode;

std::array<int, 4> srgb(const deck_model::Color& c) {
  const auto bg = c.to_linear_premul();
  return {encode(bg[0]), encode(bg[1]), encode(bg[2]), 255};
}

class PresentHeadless : public test_support::RenderAppTest {
 public:
  virtual bool with_presenter() const { return false; }
  void SetUp() override {
    add_headless_gpu_with_steady_frames();
    app.add_plugins(render3d::Render3dPlugin{});
    app.add_plugins(deck_runtime::slides::SlidePlugin{});
    if (with_presenter()) app.add_plugins(ui::UiPlugin{});
    app.add_plugins(PresentPlugin(with_presenter()));
    require_device();
  }
  void key(window::KeyCode code, window::ButtonState state) {
    window::KeyboardInput input;
    input.key_code = code;
    input.state = state;
    app.world().write_message(input);
  }
  Presentation& presentation() { return *app.world().get_resource<Presentation>(); }
};

tsr_deck::Converted convert_markdown(const std::string& markdown) {
  const auto imported = tsr_model::import::tessarine_markdown(markdown);
  const auto model = tsr_model::deck::derive(imported.editor.blocks());
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  tsr_deck::layout::ConvertContext context{
      fonts, [](std::string_view) { return std::optional<tsr_deck::ImageInfo>(); }, false, false};
  return tsr_deck::convert(model, imported.editor.blocks(), imported.props, context);
}

const char* const kThreeSlides =
    "# First\n\n--- :: background: #c03030\n\n# Second\n\n--- :: background: #30a040\n\n# Third\n";

TEST_F(PresentHeadless, ThreeSlideMarkdownDeckStepsOnSpace) {
  const auto converted = convert_markdown(kThreeSlides);
  ASSERT_EQ(converted.deck.slides.size(), 3U);
  ASSERT_EQ(converted.deck.cues.size(), 3U);
  const auto first = srgb(converted.deck.slides[0].background);
  const auto second = srgb(converted.deck.slides[1].background);
  ASSERT_NE(first, second);

  const gpu::Texture t = target(320, 180);
  auto p = Presentation::starting_at(converted.deck, 0);
  p.presenter = false;
  app.world().insert_resource(std::move(p));
  app.update();
  ecs::Entity camera = ecs::Entity::null();
  for (auto [e, m] : app.world().query<ecs::Entity, const PresentCamera>()) {
    (void)m;
    camera = e;
  }
  ASSERT_FALSE(camera.is_null());
  {
    auto c = app.world().get_mut<window::Camera>(camera);
    c->get().target = window::RenderTarget::texture(t);
    c->get().clear_color = window::ClearColorConfig::custom({0, 0, 0, 1});
  }
  int frames = 1;
  while (!presentation().is_running() && frames < 300) {
    app.update();
    ++frames;
  }
  ASSERT_TRUE(presentation().is_running()) << "after " << frames << " frames";
  for (int i = 0; i < 3; ++i) app.update();
  const auto ready = read(t, "present_ready");
  const auto centre = test_support::region(pic(ready), 150, 80, 170, 100);
  EXPECT_TRUE(centre.all_near(first, 2)) << "slide 1 shows: " << centre.describe();

  key(window::KeyCode::Space, window::ButtonState::Pressed);
  app.update();
  key(window::KeyCode::Space, window::ButtonState::Released);
  app.update();
  EXPECT_TRUE(presentation().player->is_transitioning(app.world().get_resource<ecs::Time>()->elapsed_secs()))
      << "the transition plays";
  for (int i = 0; i < 10; ++i) app.update();
  (void)read(t, "present_transition");
  for (int i = 0; i < 150; ++i) app.update();
  EXPECT_EQ(presentation().player->current(), 1U);
  const auto settled = read(t, "present_settled");
  const auto after = test_support::region(pic(settled), 150, 80, 170, 100);
  EXPECT_TRUE(after.all_near(second, 2)) << "slide 2 shows: " << after.describe();
}

// The same show with the presenter display drawing into a texture of its
// own: its "Current" and "Next" panels show the slides' composited images.
class PresenterHeadless : public PresentHeadless {
 public:
  bool with_presenter() const override { return true; }

  struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
  };
  template <class Marker>
  std::optional<Box> box_of() {
    for (auto [e, m, node, at] : app.world().query<ecs::Entity, const Marker, const ui::ComputedNode,
                                                   const ui::UiGlobalTransform>()) {
      (void)e;
      (void)m;
      const auto c = at.translation();
      return Box{static_cast<int>(std::lround(c.x - node.size.x / 2)), static_cast<int>(std::lround(c.y - node.size.y / 2)),
                 static_cast<int>(std::lround(c.x + node.size.x / 2)), static_cast<int>(std::lround(c.y + node.size.y / 2))};
    }
    return std::nullopt;
  }
  // The presenter's UI camera, once the presenter window is spawned.
  ecs::Entity presenter_camera() {
    for (auto [e, camera, marker] : app.world().query<ecs::Entity, const window::Camera, const PresenterUi>()) {
      (void)camera;
      (void)marker;
      return e;
    }
    return ecs::Entity::null();
  }
  // Starts the show with the 3D view and the presenter drawing into
  // textures, and runs it until a few frames after it is ready.
  void show(Presentation p, const gpu::Texture& panel, const std::function<void()>& each_frame = [] {}) {
    view = target(320, 180);
    app.world().insert_resource(std::move(p));
    app.update();
    for (auto [e, m] : app.world().query<ecs::Entity, const PresentCamera>()) {
      (void)m;
      app.world().get_mut<window::Camera>(e)->get().target = window::RenderTarget::texture(view);
    }
    int frames = 1;
    ecs::Entity camera = ecs::Entity::null();
    while (camera.is_null() && frames < 10) {
      app.update();
      ++frames;
      camera = presenter_camera();
    }
    ASSERT_FALSE(camera.is_null()) << "the presenter window opens by the third frame";
    app.world().get_mut<window::Camera>(camera)->get().target = window::RenderTarget::texture(panel);
    while (!presentation().is_running() && frames < 300) {
      app.update();
      each_frame();
      ++frames;
    }
    ASSERT_TRUE(presentation().is_running()) << "after " << frames << " frames";
    for (int i = 0; i < 3; ++i) {
      app.update();
      each_frame();
    }
  }
  // What a slide surface shows, read back from its texture.
  const window::Image& texture_image(render3d::Handle<render3d::Image> handle, const std::string& name) {
    const auto& images = *app.world().get_resource<render3d::Assets<render3d::Image>>();
    const auto texture = render3d::render_target_texture(images, handle);
    EXPECT_TRUE(texture) << name << ": the surface has no texture";
    return read(texture ? *texture : gpu::Texture{}, name);
  }
  gpu::Texture view;
  // What the surface of the deck slide shows, read back from its texture.
  const window::Image& surface_image(deck_model::SlideId slide, const std::string& name) {
    const auto& images = *app.world().get_resource<render3d::Assets<render3d::Image>>();
    const auto handle = presenter::shown(app.world(), true, slide);
    const auto texture = render3d::render_target_texture(images, handle);
    EXPECT_TRUE(texture) << name << ": the surface has no texture";
    return read(texture ? *texture : gpu::Texture{}, name);
  }
};

// Cell by cell, the panel's picture matches the slide's own composite: its
// ink (the title) lies where the slide has it.
void expect_panel_shows(const window::Image& panel_shot, PresenterHeadless::Box box, const window::Image& slide,
                        const std::array<int, 4>& background, const std::string& name) {
  ASSERT_GT(box.width(), 40) << name;
  ASSERT_GT(box.height(), 20) << name;
  const test_support::Picture panel{panel_shot.width, panel_shot.height, panel_shot.rgba};
  const test_support::Picture source{slide.width, slide.height, slide.rgba};
  constexpr int kColumns = 8, kRows = 6;
  int inked = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      // Cells inset a little, away from the panel's filtered border.
      const auto cell = [&](int x0, int y0, int w, int h) {
        return std::array<int, 4>{x0 + (w * (4 * col + 1)) / (4 * kColumns), y0 + (h * (4 * row + 1)) / (4 * kRows),
                                  x0 + (w * (4 * col + 3)) / (4 * kColumns), y0 + (h * (4 * row + 3)) / (4 * kRows)};
      };
      const auto p = cell(box.x0, box.y0, box.width(), box.height());
      const auto s = cell(0, 0, static_cast<int>(slide.width), static_cast<int>(slide.height));
      const auto in_panel = test_support::region(panel, p[0], p[1], p[2], p[3]);
      const auto in_slide = test_support::region(source, s[0], s[1], s[2], s[3]);
      bool ink = false;
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(in_panel.mean[ch], in_slide.mean[ch], 12.0)
            << name << " cell " << col << ", " << row << " channel " << ch << ": panel " << in_panel.describe()
            << " slide " << in_slide.describe();
        ink = ink || std::abs(in_slide.mean[ch] - background[ch]) > 8.0;
      }
      inked += ink ? 1 : 0;
    }
  }
  EXPECT_GT(inked, 0) << name << ": the slide has ink somewhere";
  EXPECT_LT(inked, kColumns * kRows / 2) << name << ": most of the slide is its background";
}

// Driven by hand: a panel takes a slide's texture only once the render
// world reports that image composited, keeps its last texture while a new
// image waits, and shows nothing without a slide.
TEST_F(PresenterHeadless, PanelsWaitForTheComposite) {
  auto& world = app.world();
  world.insert_resource(ecs::FrameCount{5});
  const auto converted = convert_markdown(kThreeSlides);
  world.insert_resource(Presentation::starting_at(converted.deck, 0));
  auto& images = *world.get_resource<render3d::Assets<render3d::Image>>();
  auto& materials = *world.get_resource<render3d::Assets<render3d::StandardMaterial>>();
  std::vector<ecs::Entity> surfaces;
  for (const auto& slide : converted.deck.slides) {
    const ecs::Entity e = spawn_surface(world, slide);
    world.insert(e, PresentSurface{slide.id});
    const auto image = world.get<deck_runtime::slides::SlideSurface>(e)->image;
    images.get_mut(image)->texture = target(32, 18);
    surfaces.push_back(e);
  }
  presenter::spawn(world);
  auto& p = *world.get_resource<Presentation>();
  p.player = deck_runtime::player::Player::new_(p.deck, 0);
  const auto texture_of = [&](auto marker) {
    for (auto [e, m, node] : world.query<ecs::Entity, const decltype(marker), const ui::ImageNode>()) {
      (void)e;
      (void)m;
      return node.texture;
    }
    return gpu::Texture{};
  };
  const auto image_of = [&](std::size_t i) {
    return materials.get(world.get<deck_runtime::slides::SlideMaterial>(surfaces[i])->material)->base_color_texture;
  };
  const auto composited = world.get_resource<deck_runtime::slides::SharedCompStats>()->composited_images;
  const auto mark_composited = [&](render3d::Handle<render3d::Image> image) {
    std::lock_guard lock(composited->mutex);
    composited->value.insert(image.id);
  };

  presenter::update(world);
  EXPECT_FALSE(texture_of(presenter::PresenterCurrent{}).impl) << "nothing composited yet";
  EXPECT_FALSE(texture_of(presenter::PresenterNext{}).impl);
  mark_composited(image_of(0));
  presenter::update(world);
  const auto first = images.get(image_of(0))->texture;
  EXPECT_EQ(texture_of(presenter::PresenterCurrent{}).impl, first.impl) << "slide 1 composited";
  EXPECT_FALSE(texture_of(presenter::PresenterNext{}).impl) << "slide 2 still waits";

  // A new image of slide 1 that is not composited yet: the panel keeps the old one.
  const auto again = images.add(deck_runtime::slides::slide_image(converted.deck.slides[0], 0.5F));
  images.get_mut(again)->texture = target(16, 9);
  materials.get_mut(world.get<deck_runtime::slides::SlideMaterial>(surfaces[0])->material)->base_color_texture = again;
  presenter::update(world);
  EXPECT_EQ(texture_of(presenter::PresenterCurrent{}).impl, first.impl) << "the new image waits";
  mark_composited(again);
  presenter::update(world);
  EXPECT_EQ(texture_of(presenter::PresenterCurrent{}).impl, images.get(again)->texture.impl);

  // On the last cue there is no next slide: the panel shows nothing.
  mark_composited(image_of(1));
  mark_composited(image_of(2));
  presenter::update(world);
  EXPECT_TRUE(texture_of(presenter::PresenterNext{}).impl);
  p.player->jump_to(2, 0);
  presenter::update(world);
  EXPECT_EQ(texture_of(presenter::PresenterCurrent{}).impl, images.get(image_of(2))->texture.impl);
  EXPECT_FALSE(texture_of(presenter::PresenterNext{}).impl) << "no next cue";
}

// A next-step preview takes the place of the "Next" image, drawn by its
// own surface at a density that follows the node's width.
TEST_F(PresenterHeadless, TheNextStepPreviewShowsInPlaceOfTheNextSlide) {
  const auto converted = convert_markdown(kThreeSlides);
  ASSERT_EQ(converted.deck.cues.size(), 3U);
  auto p = Presentation::starting_at(converted.deck, 0);
  deck_model::Slide step = converted.deck.slides[1];
  step.background = deck_model::Color::hex(0x2040b0);
  p.set_preview(step);
  const gpu::Texture panel = target(640, 360, gpu::TextureFormat::Rgba8Unorm);
  std::set<std::uint64_t> made;
  show(std::move(p), panel, [&] {
    for (auto [e, m, s] : app.world().query<ecs::Entity, const presenter::PresenterNextPreview,
                                            const deck_runtime::slides::SlideSurface>()) {
      (void)e;
      (void)m;
      made.insert(s.image.id);
    }
  });
  if (HasFatalFailure()) return;

  const auto next = box_of<presenter::PresenterNext>();
  const auto preview = box_of<presenter::PresenterNextPreview>();
  ASSERT_TRUE(next && preview);
  EXPECT_EQ(next->width(), 0) << "the next slide's image is hidden";
  ecs::Entity node = ecs::Entity::null();
  for (auto [e, m] : app.world().query<ecs::Entity, const presenter::PresenterNextPreview>()) {
    (void)m;
    node = e;
  }
  const auto& surface = *app.world().get<deck_runtime::slides::SlideSurface>(node);
  EXPECT_NEAR(surface.scale, static_cast<float>(preview->width()) / 1920.0F, 0.01F) << "density follows the width";
  EXPECT_EQ(app.world().get<presenter::PresenterImage>(node)->showing, surface.image) << "the current image shows";
  EXPECT_GE(made.size(), 2U) << "the preview's image was remade for its width";
  const auto& images = *app.world().get_resource<render3d::Assets<render3d::Image>>();
  for (const std::uint64_t id : made) {
    if (id == surface.image.id) continue;
    EXPECT_EQ(images.get(render3d::Handle<render3d::Image>{id}), nullptr) << "a replaced image has gone: " << id;
  }
  const auto& shot = read(panel, "presenter_preview");
  expect_panel_shows(shot, *preview, texture_image(surface.image, "presenter_preview_surface"),
                     srgb(step.background), "the next step");
  const auto centre = test_support::region(pic(shot), preview->x0 + preview->width() / 2 - 5, preview->y0 + preview->height() / 2 - 5,
                                           preview->x0 + preview->width() / 2 + 5, preview->y0 + preview->height() / 2 + 5);
  EXPECT_TRUE(centre.all_near(srgb(step.background), 3)) << "the preview's background: " << centre.describe();
}

TEST_F(PresenterHeadless, CurrentAndNextPanelsShowTheSlides) {
  const auto converted = convert_markdown(kThreeSlides);
  ASSERT_EQ(converted.deck.cues.size(), 3U);
  const auto bg = [&](std::size_t i) { return srgb(converted.deck.slides[i].background); };
  const gpu::Texture panel = target(640, 360, gpu::TextureFormat::Rgba8Unorm);
  show(Presentation::starting_at(converted.deck, 0), panel);
  if (HasFatalFailure()) return;

  const auto current = box_of<presenter::PresenterCurrent>();
  const auto next = box_of<presenter::PresenterNext>();
  ASSERT_TRUE(current && next);
  EXPECT_GT(current->width(), next->width()) << "the current slide takes the wider column";
  const auto& shot = read(panel, "presenter_ready");
  expect_panel_shows(shot, *current, surface_image(converted.deck.slides[0].id, "presenter_surface_1"), bg(0),
                     "current at cue 1");
  expect_panel_shows(shot, *next, surface_image(converted.deck.slides[1].id, "presenter_surface_2"), bg(1),
                     "next at cue 1");
  // Outside the panels the presenter's own background shows.
  const auto gap = test_support::region(pic(shot), current->x1 + 4, next->y0 + 10, next->x0 - 4, next->y1 - 10);
  EXPECT_TRUE(gap.all_near({15, 15, 20, 255}, 3)) << "between the panels: " << gap.describe();

  key(window::KeyCode::Space, window::ButtonState::Pressed);
  app.update();
  key(window::KeyCode::Space, window::ButtonState::Released);
  for (int i = 0; i < 160; ++i) app.update();
  ASSERT_EQ(presentation().player->current(), 1U);
  const auto& stepped = read(panel, "presenter_stepped");
  expect_panel_shows(stepped, *current, surface_image(converted.deck.slides[1].id, "presenter_surface_2b"), bg(1),
                     "current at cue 2");
  expect_panel_shows(stepped, *next, surface_image(converted.deck.slides[2].id, "presenter_surface_3"), bg(2),
                     "next at cue 2");
}

}  // namespace
