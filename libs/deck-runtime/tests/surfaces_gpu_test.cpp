// Slide surfaces across both worlds on lavapipe with the validation layer:
// a camera draws into a texture target, read back and checked by region
// statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>

#include "deck_runtime/assets.hpp"
#include "deck_runtime/live_sources.hpp"
#include "deck_runtime/slides.hpp"
#include "deck_text/fonts.hpp"
#include "gpu/readback.hpp"
#include "gpu_app.hpp"
#include "render3d/plugin.hpp"
#include "srgb_fixture.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/import.hpp"
#include "ui/paint.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"

namespace {

using namespace deck_runtime::slides;
using namespace render3d;

using deck_runtime_test::encode;

// Runs a windowless app with the 3D renderer and the slide plugin, and steps it one update at a
// time to see when a slide's picture is drawn, reported and shown. Main-world helpers spawn the
// slides, the compositor fills their images on the render side, and the results come back through
// mutex-guarded values and atomics in SharedCompStats. Most expectations rest on one rhythm: the
// first update makes the target, the second composites into it, and the third lets the main world
// switch to it. Tests therefore count updates exactly, and an extra one would shift what they see.
class SlideSurfaces : public deck_runtime_test::GpuApp {
 public:
  // Googletest builds a new fixture for each test, so serials and work counters start afresh. The
  // literal frame and serial numbers in the tests depend on that.
  void SetUp() override {
    start([&](ecs::App& a) {
      a.add_plugins(Render3dPlugin{});
      a.add_plugins(SlidePlugin{});
    });
  }
  // The view is 2.4 units high, so a 320x180 target has 180 / 2.4 = 75 pixels per unit, with x = 0
  // at column 160. A 1920x1080 slide is a plane of 1.92 x 1.08 units, which covers about columns
  // 88 to 232 and rows 50 to 130. The pixel regions in the tests follow from this.
  void camera(const gpu::Texture& t) {
    window::Camera c{window::RenderTarget::texture(t)};
    c.clear_color = window::ClearColorConfig::custom({0, 0, 0, 1});
    app.world().spawn(c, Camera3d{}, Projection{OrthographicProjection{2.4F, 1, 0, 100}},
                      Transform::from_xyz(0, 0, 10));
  }
  // A plane showing the slide; its material starts on a grey picture of the
  // spawner's.
  ecs::Entity surface(const deck_model::Slide& slide, float x, float scale) {
    // The image is made at the same scale that is stored in SlideSurface. A test that swaps the
    // image later has to change both together.
    auto& images = *app.world().get_resource<Assets<Image>>();
    auto& meshes = *app.world().get_resource<Assets<Mesh>>();
    auto& materials = *app.world().get_resource<Assets<StandardMaterial>>();
    const auto image = images.add(slide_image(slide, scale));
    // Made once and shared by all surfaces of a test, so comparing a material's texture with this
    // handle tells whether the material has been switched yet.
    if (grey.is_null()) grey = images.add(Image::from_rgba8(1, 1, {124, 124, 124, 255}));
    StandardMaterial initial = slide_material(grey, slide);
    const auto material = materials.add(initial);
    // SlideMaterial and MeshMaterial3d hold the same material handle, so a texture switched
    // through the first is what the mesh draws with.
    return app.world().spawn(
        SlideSurface{slide, image, scale}, SlideMaterial{material},
        Mesh3d{meshes.add(Mesh::rectangle(slide.size.x / 1000, slide.size.y / 1000))},
        MeshMaterial3d{material}, Transform::from_xyz(x, 0, 0));
  }
  // Looks the material up through the entity's SlideMaterial and returns a reference into the
  // assets. Fetch it again after an update instead of keeping it. The entity must have come from
  // surface(), as nothing here checks for a missing component.
  const StandardMaterial& material_of(ecs::Entity e) {
    return *app.world().get_resource<Assets<StandardMaterial>>()->get(
        app.world().get<SlideMaterial>(e)->material);
  }
  const SharedCompStats& shared() { return *app.world().get_resource<SharedCompStats>(); }
  // Returns a copy taken under the lock, so a test can hold on to one frame's counters and compare
  // them with a later frame's.
  RenderWork work() {
    std::lock_guard lock(shared().render_work->mutex);
    return shared().render_work->value;
  }
  // Counts the redraw requests since the previous call, because the cursor is a member and
  // remembers its place. Calling it and dropping the result sets a new starting point for the next
  // count.
  std::size_t new_redraws() {
    std::size_t n = 0;
    redraw_cursor.read(*app.world().messages<ecs::RequestRedraw>(),
                       [&](const ecs::RequestRedraw&) { ++n; });
    return n;
  }

  // Null until the first call of surface(). A test that spawns only UI nodes never fills it.
  Handle<Image> grey{};
  ecs::MessageCursor<ecs::RequestRedraw> redraw_cursor;
};

// The slide gets nothing but a background colour, so a whole region of its picture can be compared
// with a single value. Tests that need content push layers onto it.
deck_model::Slide plain(deck_model::Color background) {
  deck_model::Slide s = deck_model::Slide::new_("plain");
  s.background = background;
  return s;
}

TEST_F(SlideSurfaces, ANewSurfaceWaitsAFrameAndIsShownOnlyOnceComposited) {
  const gpu::Texture t = target(320, 180);
  camera(t);
  const ecs::Entity e = surface(plain(deck_model::Color::rgba(0.8F, 0.1F, 0.1F, 1)), 0, 0.1F);
  // The id is kept apart from the component because the surface is given another image further
  // down, and the old one is still looked for then.
  const std::uint64_t image = app.world().get<SlideSurface>(e)->image.id;

  app.update();  // frame 0: the target is not on the GPU yet
  // The argument is the frame number, and the first update is frame 0. The result is tested before
  // it is dereferenced, since there may be no record for a frame.
  ASSERT_TRUE(shared().pending_after(0));
  EXPECT_EQ(shared().pending_after(0)->pending_jobs, 1U);
  // The main world numbers its slide frames, and composited_serial catches up only when no job is
  // left waiting. Here the serial is 1 while the composited one is still 0; they meet in the next
  // update.
  EXPECT_EQ(app.world().get_resource<SlideFrame>()->serial, 1U);
  EXPECT_EQ(shared().composited_serial->load(), 0U) << "not stored while a job waits";
  EXPECT_EQ(material_of(e).base_color_texture, grey) << "the first texture stays";

  app.update();  // frame 1: composited
  EXPECT_EQ(shared().pending_after(1)->pending_jobs, 0U);
  EXPECT_EQ(shared().composited_serial->load(), 1U);
  EXPECT_EQ(work().last_stats[0], 1U);
  EXPECT_EQ(material_of(e).base_color_texture, grey) << "switched only in the next main frame";
  {
    // The lock lives in its own block so that it is released before the next update, in which the
    // render side needs the same set.
    std::lock_guard lock(shared().composited_images->mutex);
    EXPECT_TRUE(shared().composited_images->value.contains(image));
  }
  (void)new_redraws();

  app.update();  // frame 2: the material shows the image
  EXPECT_EQ(material_of(e).base_color_texture.id, image);
  EXPECT_EQ(material_of(e).alpha_mode.kind, AlphaModeKind::Opaque);
  const auto shot = read(t, "slides_first_surface");
  // A 40x20 pixel patch around the target's centre (160, 90), well inside the plane, so no black
  // clear colour from beyond its edge mixes in.
  const auto centre = test_support::region(pic(shot), 140, 80, 180, 100);
  EXPECT_TRUE(centre.all_near(
      {encode(deck_model::Color::rgba(0.8F, 0.1F, 0.1F, 1).to_linear_premul()[0]),
       encode(deck_model::Color::rgba(0.8F, 0.1F, 0.1F, 1).to_linear_premul()[1]),
       encode(deck_model::Color::rgba(0.8F, 0.1F, 0.1F, 1).to_linear_premul()[2]), 255},
      3))
      << centre.describe();
  const std::uint64_t gpu_frames = work().gpu_frames;
  app.update();
  app.update();
  // The count was last reset after frame 1, so this covers three updates: the one that switched
  // the material and the two steady ones.
  EXPECT_EQ(new_redraws(), 0U) << "redraws stop once composited";
  EXPECT_EQ(work().gpu_frames, gpu_frames) << "steady frames do no GPU work";

  // A translucent background switches the mode at the next swap of a new image.
  {
    // Only the slide's content changes, while image and scale stay. The compositor therefore draws
    // into the existing target, and the material has to change its alpha mode without changing its
    // texture.
    auto s = app.world().get_mut<SlideSurface>(e).value();
    s->slide.background.a = 0.5F;
  }
  app.update();
  app.update();
  app.update();
  EXPECT_EQ(material_of(e).alpha_mode.kind, AlphaModeKind::Premultiplied);
  EXPECT_EQ(material_of(e).base_color_texture.id, image) << "the same texture";

  // A new target: drawn again though the slide did not change.
  const std::uint64_t composited = work().composited_total;
  {
    auto s = app.world().get_mut<SlideSurface>(e).value();
    // The new image has twice the density, and the scale next to it is set to the same value. The
    // surface names the new image from now on, but the material keeps the old one until the new
    // one has been composited.
    s->image = app.world().get_resource<Assets<Image>>()->add(slide_image(s->slide, 0.2F));
    s->scale = 0.2F;
  }
  app.update();
  EXPECT_EQ(material_of(e).base_color_texture.id, image)
      << "the old image stays while the new one waits";
  app.update();
  // Exactly one more composite: the update before only made the target, and the slide was not
  // drawn for the old image again.
  EXPECT_EQ(work().composited_total, composited + 1);
  app.update();
  EXPECT_EQ(material_of(e).base_color_texture.id, app.world().get<SlideSurface>(e)->image.id);
  {
    std::lock_guard lock(shared().composited_images->mutex);
    EXPECT_FALSE(shared().composited_images->value.contains(image)) << "the old image left the set";
  }
}

// The same rhythm as for a plane, but the picture goes into the ImageNode's texture instead of a
// material. No camera is spawned: the composite is read straight from the node's texture, so it
// does not depend on a view being drawn.
TEST_F(SlideSurfaces, AUiSurfaceShowsItsCompositeInItsImageNodeAndRetiresTheOldImage) {
  const auto red = deck_model::Color::rgba(0.8F, 0.1F, 0.1F, 1);
  const deck_model::Slide slide = plain(red);
  auto& images = *app.world().get_resource<Assets<Image>>();
  const auto first = images.add(slide_image(slide, 0.1F));
  const ecs::Entity e = app.world().spawn(SlideSurface{slide, first, 0.1F}, ui::ImageNode{});
  // Reads the component anew at each call, because the texture in it is replaced between updates.
  // An empty impl means that the node has no picture yet.
  const auto node = [&] { return app.world().get<ui::ImageNode>(e)->texture; };

  app.update();  // the target is made after this frame's draws
  EXPECT_FALSE(node().impl);
  app.update();  // composited
  EXPECT_FALSE(node().impl) << "switched only in the next main frame";
  app.update();
  ASSERT_TRUE(node().impl) << "the node shows the composited image";
  ASSERT_TRUE(app.world().get<ShownImage>(e));
  EXPECT_EQ(app.world().get<ShownImage>(e)->image, first);
  // The slide is 1920x1080, so scale 0.1 gives 192x108. The sharper image below is recognised by
  // its width of 1920 x 0.2 = 384.
  EXPECT_EQ(node().width(), 192U);
  EXPECT_EQ(node().height(), 108U);
  {
    const auto shot = read(node(), "slides_ui_surface");
    const auto all = test_support::region(pic(shot), 0, 0, 192, 108);
    const auto c = red.to_linear_premul();
    EXPECT_TRUE(all.all_near({encode(c[0]), encode(c[1]), encode(c[2]), 255}, 3)) << all.describe();
  }

  // A sharper image: the node keeps the old one until the new one is
  // composited, and the old one leaves the assets once nothing shows it.
  const auto second = images.add(slide_image(slide, 0.2F));
  {
    auto s = app.world().get_mut<SlideSurface>(e).value();
    s->image = second;
    s->scale = 0.2F;
  }
  // Asked for while the node still shows the image, so the request has to wait. The image must
  // survive the next update and be gone once ShownImage names the second one.
  retire_image(app.world(), first);
  app.update();
  EXPECT_EQ(node().width(), 192U) << "the old image stays while the new one waits";
  EXPECT_TRUE(images.get(first)) << "the node still shows it";
  app.update();
  app.update();
  EXPECT_EQ(node().width(), 384U);
  EXPECT_EQ(app.world().get<ShownImage>(e)->image, second);
  EXPECT_FALSE(images.get(first)) << "retired once the node moved on";
  {
    std::lock_guard lock(shared().composited_images->mutex);
    EXPECT_FALSE(shared().composited_images->value.contains(first.id));
  }
}

// A list rebuilt in Update (the navigator's rows) despawns its image nodes
// and spawns new ones on the same, already composited images: they show
// the picture in that very frame, with no blank frame between.
TEST_F(SlideSurfaces, ANodeSpawnedInUpdateOnACompositedImageShowsItInThatFrame) {
  const deck_model::Slide slide = plain(deck_model::Color::rgba(0.1F, 0.6F, 0.2F, 1));
  const auto image = app.world().get_resource<Assets<Image>>()->add(slide_image(slide, 0.1F));
  ecs::Entity shown = app.world().spawn(SlideSurface{slide, image, 0.1F}, ui::ImageNode{});
  bool rebuild = false;
  // The system captures the test's locals by reference, so it may run only while this test body is
  // alive.
  app.add_systems(ecs::Update, ecs::system("rebuild_row", [&](ecs::World& world) {
                    if (!rebuild) return;
                    // Cleared before the work, so each time the test sets the flag there is one
                    // rebuild. Otherwise the row would be replaced in every later update too.
                    rebuild = false;
                    // Between the despawn and the spawn no entity uses the image. It must neither
                    // leave the assets nor count as not composited in that gap, or the new node
                    // would start out blank.
                    world.despawn(shown);
                    shown = world.spawn(SlideSurface{slide, image, 0.1F}, ui::ImageNode{});
                  }));
  for (int i = 0; i < 3; ++i) app.update();
  ASSERT_TRUE(app.world().get<ui::ImageNode>(shown)->texture.impl) << "composited and shown";

  rebuild = true;
  app.update();
  // Read after the update, since the system has put the new entity into this variable.
  const ecs::Entity rebuilt = shown;
  ASSERT_TRUE(app.world().is_alive(rebuilt));
  EXPECT_TRUE(app.world().get<ui::ImageNode>(rebuilt)->texture.impl) << "the new node shows the image at once";
  ASSERT_TRUE(app.world().get<ShownImage>(rebuilt));
  EXPECT_EQ(app.world().get<ShownImage>(rebuilt)->image, image);
  EXPECT_TRUE(app.world().get_resource<Assets<Image>>()->get(image)) << "the image outlives the old node";
}

TEST_F(SlideSurfaces, LiveSourcesPlayThroughThePluginAndKeepFramesComing) {
  const gpu::Texture t = target(320, 180);
  camera(t);
  deck_model::Slide slide = plain(deck_model::Color::rgba(0, 0, 0, 1));
  // The layer takes the middle half of the slide in each direction. On the target that is about
  // columns 124 to 196 and rows 70 to 110, which is where the picture is sampled below.
  slide.layers.push_back(deck_model::Layer::new_(
      "pattern", deck_model::LayerKind::source({deck_model::SourceRef::TestPattern{32, 24, 30}}),
      deck_model::Transform2d::rect(480, 270, 960, 540)));
  const ecs::Entity e = surface(slide, 0, 0.2F);
  // Playback is a separate component on the surface's entity, so it is added after surface() has
  // spawned it.
  app.world().insert(e, SourcePlaybackOf{SourcePlayback::Live});
  for (int i = 0; i < 4; ++i) app.update();
  const auto* diagnostics =
      app.world().get_resource<deck_runtime::live_sources::SlideDiagnostics>();
  ASSERT_TRUE(diagnostics);
  const auto snap = diagnostics->snapshot();
  ASSERT_EQ(snap.sources.size(), 1U);
  EXPECT_EQ(snap.sources[0].state.kind, deck_runtime::live_sources::SourceState::Kind::Showing);
  EXPECT_TRUE(snap.sources[0].redraw);
  {
    std::lock_guard lock(shared().source_stats->mutex);
    ASSERT_EQ(shared().source_stats->value.size(), 1U);
    EXPECT_EQ(shared().source_stats->value[0].label, "test pattern 32x24 @ 30 fps (CPU upload)");
  }
  (void)new_redraws();
  app.update();
  // A lower bound, unlike the exact zero expected of still slides, because only the presence of a
  // request matters here.
  EXPECT_GE(new_redraws(), 1U) << "a live source keeps frames coming";
  app.update();
  const auto shot = read(t, "slides_live_pattern");
  const auto inside = test_support::region(pic(shot), 120, 70, 200, 110);
  // The slide's background and the camera's clear colour are both black, so brightness in this
  // region has to come from the pattern.
  EXPECT_GT(inside.luminance(), 10.0) << "the pattern shows: " << inside.describe();
}

TEST_F(SlideSurfaces, TwoSlidesOfAConvertedMarkdownDeckShowTheirBackgrounds) {
  // The separator line starts the second slide and gives it its own background, so the two planes
  // can be checked against different colours.
  const auto imported = tsr_model::import::tessarine_markdown(
      "# First\n\nSome text.\n\n--- :: background: #c03030\n\n# Second\n\nMore text.\n");
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  // Without system fonts the conversion does not depend on what is installed on the machine.
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  tsr_deck::layout::ConvertContext context{
      fonts, [](std::string_view) { return std::optional<tsr_deck::ImageInfo>(); }, false, false};
  const auto converted = tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  // An assertion rather than an expectation, because both slides are indexed below.
  ASSERT_EQ(converted.deck.slides.size(), 2U);
  const gpu::Texture t = target(320, 180);
  camera(t);
  // At 75 pixels per unit, planes at x = -1 and x = 1 are centred on columns 160 - 75 = 85 and 160
  // + 75 = 235. Each is 144 pixels wide, so they leave a gap of 6 pixels and do not overlap.
  const ecs::Entity a = surface(converted.deck.slides[0], -1.0F, 0.1F);
  const ecs::Entity b = surface(converted.deck.slides[1], 1.0F, 0.1F);
  struct Plane {
    const char* name;
    ecs::Entity entity;
    int x;  // centre column
  } planes[] = {{"first", a, 85}, {"second", b, 235}};
  for (int frame = 0; frame < 4; ++frame) {
    app.update();
    const auto shot = read(t, "slides_markdown_" + std::to_string(frame));
    for (const auto& p : planes) {
      const auto& m = material_of(p.entity);
      // Until its image is composited the plane shows its initial grey; it
      // is never an empty (black) target.
      const auto inside = test_support::region(pic(shot), p.x + 40, 115, p.x + 65, 125);
      EXPECT_GT(inside.luminance(), 20)
          << p.name << " frame " << frame << ": " << inside.describe();
      // Frame 0 makes the targets and frame 1 composites them, so the materials may change in
      // frame 2 at the earliest.
      if (frame < 2) {
        EXPECT_EQ(m.base_color_texture, grey) << p.name << " frame " << frame;
      }
    }
  }
  const auto shot = read(t, "slides_markdown");
  for (const auto& p : planes) {
    const auto& slide = app.world().get<SlideSurface>(p.entity)->slide;
    const auto bg = slide.background.to_linear_premul();
    // From 40 to 65 pixels right of the plane's centre, in rows 115 to 125. The plane ends 72
    // pixels from its centre and near row 130, so the patch lies just inside a corner. It has to
    // be clear of text, as every pixel is compared with the background.
    const auto corner = test_support::region(pic(shot), p.x + 40, 115, p.x + 65, 125);
    EXPECT_TRUE(corner.all_near({encode(bg[0]), encode(bg[1]), encode(bg[2]), 255}, 4))
        << p.name << ": " << corner.describe();
  }
  const std::uint64_t gpu_frames = work().gpu_frames;
  (void)new_redraws();
  app.update();
  app.update();
  EXPECT_EQ(work().gpu_frames, gpu_frames) << "steady frames do no GPU work";
  EXPECT_EQ(new_redraws(), 0U);
}

// Gives direct access to the compositor's resource in the render app's world. No lock is taken
// here, unlike for the shared statistics, so the tests look at it between updates only.
CompositorState& compositor_state(ecs::App& app) {
  return *ecs::render_app(app)->world().get_resource<CompositorState>();
}

TEST_F(SlideSurfaces, ASlideLeavingLiveLosesItsCachesAndDrawsAgainWhenBack) {
  const gpu::Texture t = target(320, 180);
  camera(t);
  const deck_model::Slide slide = plain(deck_model::Color::rgba(0.1F, 0.6F, 0.2F, 1));
  const ecs::Entity e = surface(slide, 0, 0.1F);
  // A copy made before the entity goes, so that what is spawned later has the same slide id, image
  // and scale.
  const SlideSurface kept = *app.world().get<SlideSurface>(e);
  for (int i = 0; i < 3; ++i) app.update();
  EXPECT_TRUE(compositor_state(app).targets.contains(slide.id));
  EXPECT_TRUE(compositor_state(app).fed.contains(slide.id));
  const std::uint64_t drawn = work().composited_total;
  app.update();
  EXPECT_EQ(work().composited_total, drawn) << "unchanged: the key skips it";

  ASSERT_TRUE(app.world().despawn(e));
  app.update();
  EXPECT_FALSE(compositor_state(app).targets.contains(slide.id)) << "left live: target forgotten";
  EXPECT_FALSE(compositor_state(app).fed.contains(slide.id)) << "left live: fed text forgotten";

  // Back with the very same slide, image and texture: drawn from scratch.
  app.world().spawn(kept);
  app.update();
  app.update();
  // The slide and its image are unchanged, so a key that had outlived the despawn would skip this
  // draw and the count would stay the same.
  EXPECT_EQ(work().composited_total, drawn + 1);
}

TEST_F(SlideSurfaces, UnchangedSlideImagesUploadNothing) {
  const gpu::Texture t = target(64, 36);
  camera(t);
  (void)surface(plain(deck_model::Color::rgba(1, 1, 1, 1)), 0, 0.05F);
  const deck_model::AssetId asset = deck_model::AssetId::from_u128(77);
  // Two by two pixels with four bytes each make the 16 bytes; the 4x4 picture in a later test
  // needs 64.
  auto images = deck_comp::ImageData::srgb(asset, 2, 2, std::vector<std::uint8_t>(16, 200));
  app.world().get_resource<SlideImages>()->images = {images};
  // The list is written through get_resource, and the change is flagged in a separate step. Every
  // edit of it in these tests is followed by this call before the next update.
  app.world().resource_mut<SlideImages>()->set_changed();
  app.update();
  auto& comp = *compositor_state(app).compositor;
  ASSERT_TRUE(comp.image_frame(asset));
  // The generation is used as a mark of uploads: it must stay equal when nothing is sent and grow
  // when new pixels arrive.
  const auto generation = comp.image_frame(asset)->generation;
  // The same picture (same pixel object) in a new list: nothing uploads.
  app.world().get_resource<SlideImages>()->images = {images};
  app.world().resource_mut<SlideImages>()->set_changed();
  app.update();
  EXPECT_EQ(comp.image_frame(asset)->generation, generation);
  // Other pixels under the same id upload again; dropping it removes it.
  app.world().get_resource<SlideImages>()->images = {
      deck_comp::ImageData::srgb(asset, 2, 2, std::vector<std::uint8_t>(16, 100))};
  app.world().resource_mut<SlideImages>()->set_changed();
  app.update();
  EXPECT_GT(comp.image_frame(asset)->generation, generation);
  app.world().get_resource<SlideImages>()->images.clear();
  app.world().resource_mut<SlideImages>()->set_changed();
  app.update();
  EXPECT_FALSE(comp.image_frame(asset));
}

TEST_F(SlideSurfaces, APictureWhosePixelsTheHostLetGoKeepsItsTexture) {
  const gpu::Texture t = target(64, 36);
  camera(t);
  (void)surface(plain(deck_model::Color::rgba(1, 1, 1, 1)), 0, 0.05F);
  const deck_model::AssetId asset = deck_model::AssetId::from_u128(80);
  auto picture = deck_comp::ImageData::srgb(asset, 2, 2, std::vector<std::uint8_t>(16, 200));
  // A weak pointer watches the pixels without keeping them alive, so it can show later whether
  // anyone still owns them.
  const std::weak_ptr<const std::vector<std::uint8_t>> pixels = picture.bytes;
  app.world().get_resource<SlideImages>()->images = {picture};
  app.world().resource_mut<SlideImages>()->set_changed();
  app.update();
  auto& state = compositor_state(app);
  ASSERT_TRUE(state.compositor->image_frame(asset));
  const auto generation = state.compositor->image_frame(asset)->generation;
  const auto& shared = *app.world().get_resource<SharedCompStats>();
  // Takes the reports and leaves an empty list behind, under the lock. Each call therefore returns
  // only what was uploaded since the call before.
  const auto take = [&] {
    std::lock_guard lock(shared.uploaded_images->mutex);
    return std::exchange(shared.uploaded_images->value, {});
  };
  const auto reported = take();
  ASSERT_EQ(reported.size(), 1U) << "the upload is reported";
  EXPECT_EQ(reported[0].first, asset);
  // Weak pointers have no equality operator. When neither orders before the other by owner, both
  // refer to the same allocation, so the report is about the very pixels handed in.
  EXPECT_FALSE(reported[0].second.owner_before(pixels) || pixels.owner_before(reported[0].second));

  // The host's entry without pixels at the same size: the texture stays and
  // nothing uploads; the render world kept no pixels of its own.
  picture.bytes.reset();
  app.world().get_resource<SlideImages>()->images = {picture};
  app.world().resource_mut<SlideImages>()->set_changed();
  app.update();
  app.update();
  ASSERT_TRUE(state.compositor->image_frame(asset));
  EXPECT_EQ(state.compositor->image_frame(asset)->generation, generation);
  EXPECT_TRUE(take().empty());
  // The reports taken above are still in scope at this point, so they too must refer to the pixels
  // without owning them.
  EXPECT_TRUE(pixels.expired()) << "no copy of the pixels is left";

  // At another size such an entry has no texture to keep.
  picture.width = 4;
  app.world().get_resource<SlideImages>()->images = {picture};
  app.world().resource_mut<SlideImages>()->set_changed();
  app.update();
  EXPECT_FALSE(state.compositor->image_frame(asset));
}

TEST_F(SlideSurfaces, DecodedDeckPicturesUploadAndWinOverTheHostsList) {
  const gpu::Texture t = target(64, 36);
  camera(t);
  (void)surface(plain(deck_model::Color::rgba(1, 1, 1, 1)), 0, 0.05F);
  const deck_model::AssetId shared_id = deck_model::AssetId::from_u128(78);
  const deck_model::AssetId host_only = deck_model::AssetId::from_u128(79);
  auto& resolved = *app.world().get_resource<deck_runtime::assets::ResolvedSlideImages>();
  // The shared id is 2x2 here and 4x4 in the host's list, so the width alone tells which of the
  // two pictures was used.
  resolved.images.insert_or_assign(
      shared_id, deck_comp::ImageData::srgb(shared_id, 2, 2, std::vector<std::uint8_t>(16, 200)));
  app.world().resource_mut<deck_runtime::assets::ResolvedSlideImages>()->set_changed();
  app.world().get_resource<SlideImages>()->images = {
      deck_comp::ImageData::srgb(shared_id, 4, 4, std::vector<std::uint8_t>(64, 50)),
      deck_comp::ImageData::srgb(host_only, 2, 2, std::vector<std::uint8_t>(16, 90))};
  app.world().resource_mut<SlideImages>()->set_changed();
  app.update();
  auto& state = compositor_state(app);
  ASSERT_TRUE(state.compositor->image_frame(shared_id));
  ASSERT_TRUE(state.compositor->image_frame(host_only));
  EXPECT_EQ(state.images.at(shared_id).width, 2U) << "the decoded deck picture wins";
  // A change of the decoded pictures alone syncs again: dropping it leaves
  // the host's picture of that id.
  resolved.images.clear();
  // Only the decoded pictures are flagged this time. The host's list is not touched, yet its entry
  // has to be found again.
  app.world().resource_mut<deck_runtime::assets::ResolvedSlideImages>()->set_changed();
  app.update();
  ASSERT_TRUE(state.compositor->image_frame(shared_id));
  EXPECT_EQ(state.images.at(shared_id).width, 4U);
}

TEST_F(SlideSurfaces, ASlideOverTheRasterBudgetIsCompositedButNotReported) {
  const gpu::Texture t = target(320, 180);
  camera(t);
  deck_model::Slide slide = plain(deck_model::Color::rgba(0.1F, 0.1F, 0.3F, 1));
  deck_model::TextStyle style;
  style.size = 90;
  // The last line starts at 40 + 11 x 85 = 975 and ends at 1065, so all twelve fit on the 1080
  // high slide.
  for (int i = 0; i < 12; ++i)
    slide.layers.push_back(deck_model::Layer::new_(
        "t",
        deck_model::LayerKind::text(
            deck_model::TextBlock::plain("Budget line " + std::to_string(i), style)),
        deck_model::Transform2d::rect(40, 40 + static_cast<float>(i) * 85, 1800, 90)));
  const ecs::Entity e = surface(slide, 0, 0.5F);
  // Lets the text settle at the lower density first, so that the change of scale alone causes the
  // new rasters.
  for (int i = 0; i < 3; ++i) app.update();
  // Sharper: every text layer needs a new raster, more than one frame's budget.
  std::uint64_t image = 0;
  {
    auto s = app.world().get_mut<SlideSurface>(e).value();
    s->image = app.world().get_resource<Assets<Image>>()->add(slide_image(s->slide, 1.0F));
    s->scale = 1.0F;
    image = s->image.id;
  }
  app.update();  // the new target is made
  // Read between the two updates, when the counter already holds the number of the frame that the
  // next update runs.
  const std::uint32_t frame = app.world().get_resource<ecs::FrameCount>()->value;
  app.update();  // composited, text only partly rastered at the new density
  // One slide was drawn and yet one job is still pending: a composite with part of its text counts
  // as work done but not as finished.
  EXPECT_EQ(work().last_stats[0], 1U) << "composited with the text so far";
  ASSERT_TRUE(shared().pending_after(frame));
  EXPECT_EQ(shared().pending_after(frame)->pending_jobs, 1U) << "the job runs again";
  {
    std::lock_guard lock(shared().composited_images->mutex);
    EXPECT_FALSE(shared().composited_images->value.contains(image))
        << "not reported while text is missing";
  }
  EXPECT_NE(shared().composited_serial->load(), app.world().get_resource<SlideFrame>()->serial);
  // Bounded at 20 updates, so text that never completes fails the check below instead of hanging
  // the test.
  for (int i = 0; i < 20 && shared().composited_serial->load() !=
                                app.world().get_resource<SlideFrame>()->serial;
       ++i)
    app.update();
  EXPECT_EQ(shared().composited_serial->load(), app.world().get_resource<SlideFrame>()->serial)
      << "the text completes within a few frames";
  // Held until the end of the test, which is fine only because no update follows.
  std::lock_guard lock(shared().composited_images->mutex);
  EXPECT_TRUE(shared().composited_images->value.contains(image));
}

TEST_F(SlideSurfaces, ASlideEdgeShowsItsRimBesideThePlane) {
  const gpu::Texture t = target(320, 180);
  // The shared camera helper looks straight at the plane and would not show the side wall, so this
  // test sets up its own perspective view.
  window::Camera c{window::RenderTarget::texture(t)};
  c.clear_color = window::ClearColorConfig::custom({0, 0, 0, 1});
  // From the right and in front, so the rim's right wall faces the camera.
  app.world().spawn(c, Camera3d{},
                    Projection{PerspectiveProjection{0.9F, 16.0F / 9.0F, 0.05F, 100}},
                    Transform::from_xyz(1.6F, 0, 1.6F).looking_at({0.2F, 0, -0.25F}));
  deck_model::Slide slide = plain(deck_model::Color::rgba(0.1F, 0.1F, 0.8F, 1));
  slide.edge = deck_model::SlideEdge{500, 60, deck_model::Color::rgba(1, 1, 1, 1)};
  const ecs::Entity e = surface(slide, 0, 0.1F);
  auto& meshes = *app.world().get_resource<Assets<Mesh>>();
  auto& materials = *app.world().get_resource<Assets<StandardMaterial>>();
  const auto rim =
      slide_edge_fading(*slide.edge, false, meshes, materials, slide.size.x, slide.size.y);
  ASSERT_TRUE(rim);
  const ecs::Entity child = app.world().spawn(Mesh3d{rim->mesh}, MeshMaterial3d{rim->material},
                                              rim->transform, rim->edge);
  // As a child of the surface the rim is placed relative to the plane.
  app.world().set_parent(child, e);
  for (int i = 0; i < 3; ++i) app.update();
  const auto shot = read(t, "slides_rim");
  const auto p = pic(shot);
  // The plane's face is blue; the rim beside it is grey (its shades of white).
  std::size_t blue = 0, grey = 0;
  // Four bytes per pixel, and alpha is not looked at. A pixel such as (200, 200, 200) counts as
  // grey, the black clear colour fails the lower limit of 40, and a blue pixel fails because its
  // channels lie far apart.
  for (std::size_t i = 0; i + 3 < p.rgba.size(); i += 4) {
    const int r = p.rgba[i], g = p.rgba[i + 1], b = p.rgba[i + 2];
    if (b > 150 && r < 90 && g < 90) ++blue;
    if (r > 40 && std::abs(r - g) < 6 && std::abs(r - b) < 6) ++grey;
  }
  // The target has 320 x 180 = 57600 pixels, so the face must fill roughly a twelfth of it. The
  // limits are loose and check that both parts are visible, not their exact outline.
  EXPECT_GT(blue, 5000U) << "the slide's face";
  EXPECT_GT(grey, 400U) << "the rim's wall";
}

}  // namespace
