// The live preview as world tests: the shown slide on its surface, zoom and
// overflow, window captures, the frame layout, transitions from what was
// shown, media, whole-frame effects, backdrops and the timeline row.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "deck_runtime/slides.hpp"
#include "ecs/ecs.hpp"
#include "render3d/assets.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/navigation.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/timeline.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_design/wake.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/catalog.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"

#include "preview_world.hpp"

namespace {

namespace doc = tsr_document_session::document;
using preview_test::World;
using tessarine::engine::Engine;
using tessarine::state::Studio;

}  // namespace

// Drives the editor's live preview in small ecs worlds and checks what each call leaves behind.
// Most tests open a deck, call frame() to convert the current slide, then preview(), which
// advances the time and runs update_preview, and read the surface, the nodes and the engine's
// remembered slides. The order matters: a new current slide or property reaches the surface
// through another frame(), while zoom, pan and playback changes need just preview(). Playback,
// Stage and Engine carry state from one call to the next. Navigation, transition blending,
// backdrops and the timeline row are also tested by calling their functions directly.
TEST(LivePreview, TheFixedIdsSpellTheirTextsAfterZeroBytes) {
  struct Case {
    const char* name;
    deck_model::SlideId id;
    std::size_t zeros;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"preview", tessarine::engine::preview_slide_id(), 5, "tsr-preview"},
      {"overflow", tessarine::engine::overflow_slide_id(), 4, "tsr-overflow"}};
  for (const auto& c : cases) {
    const auto& bytes = c.id.bytes();
    for (std::size_t i = 0; i < c.zeros; ++i) EXPECT_EQ(bytes[i], 0U) << c.name << " byte " << i;
    // The rest of the id must be the text and nothing more. Both ids come to 16 bytes: 5 zeros and
    // the 11 letters of tsr-preview, or 4 zeros and the 12 of tsr-overflow.
    EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(c.zeros), bytes.end()),
              c.text)
        << c.name;
  }
}

TEST(LivePreview, DensitiesStayWithinTheirLimits) {
  struct Case {
    const char* name;
    float got, want;
  };
  using tessarine::engine::overflow_density;
  using tessarine::engine::preview_density;
  // The preview's density is window pixels per slide unit: 960 px at scale 2 is 1920 / 1920 = 1,
  // and 11,520 px at scale 2 would be 12 but is held at 4. The overflow keeps the given density
  // while it fits: 3000 x 2000 at 1.5 is 4500 px wide and 13.5 million pixels. At 10,000 x 5,000
  // the area is 50 million, so the density falls to the square root of 16 / 50, about 0.5657.
  const std::vector<Case> cases = {
      {"zoom 1.0 at scale 1", preview_density(1920, 1), 1.0F},
      {"half width on a double-scale window", preview_density(960, 2), 1.0F},
      {"a huge zoom is held at 4", preview_density(1920 * 6, 2), 4.0F},
      {"a small overflow keeps the preview's", overflow_density(1.5F, 3000, 2000), 1.5F},
      {"a long overflow keeps 8192 a side", overflow_density(1.0F, 9000, 100), 8192.0F / 9000.0F},
      {"10,000 x 5,000 keeps 16 million pixels", overflow_density(1.0F, 10'000, 5'000),
       std::sqrt(0.32F)},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-4F) << c.name;
  // The comparison above tolerates a little on either side; this puts a hard upper bound on the
  // density, so the pixel budget cannot be overrun by much.
  EXPECT_LE(overflow_density(1.0F, 10'000, 5'000), 0.566F);
}

// A world with the stage's preview area and slide frame laid out.
struct PreviewWorld : World {
  // The two entities update_preview works with: the area gives the room there is, and the slide
  // frame becomes the parent of the preview's surface.
  ecs::Entity area, slide_frame;
  PreviewWorld() {
    world.insert_resource(tessarine::preview::Playback::fresh());
    // No layout pass runs in these tests, so the computed size is written by hand. The tests that
    // need another size overwrite this component.
    ui::ComputedNode computed;
    computed.size = {1000, 700};
    area = world.spawn(computed, tessarine::layout::PreviewArea{});
    ui::Node node;
    // 958 is the 1000 px area less 42 px, the width the preview fits for this area. The 16:9
    // height that goes with it is 538.875 px.
    node.width = ui::Val::px(958);
    node.height = ui::Val::px(958 * 1080.0F / 1920.0F);
    slide_frame = world.spawn(node, tessarine::layout::SlideFrame{});
  }
  // Collects the entities marked as the preview's slide view. Returning a list rather than one
  // entity lets the tests prove that a second frame reuses the entity and adds none.
  std::vector<ecs::Entity> surfaces() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<tessarine::engine::PreviewSlide>>())
      out.push_back(e);
    return out;
  }
  const deck_runtime::slides::SlideSurface& surface() {
    // at(0) throws when no surface exists yet, so preview() must have drawn once. The reference
    // points into the component: a test that compares before and after has to copy the slide
    // first.
    return *world.get<deck_runtime::slides::SlideSurface>(surfaces().at(0));
  }
  tessarine::preview::Playback& playback() {
    return *world.get_resource<tessarine::preview::Playback>();
  }
  // Runs one preview update that sees the given number of seconds as its time step. Passing 0
  // draws without moving any clock, and calling it twice advances the clocks twice.
  void preview(double seconds = 0.1) {
    // The clock is inserted once and then kept, so the elapsed time adds up over the calls of a
    // test.
    if (!world.contains_resource<ecs::Time>()) world.insert_resource(ecs::Time());
    world.get_resource<ecs::Time>()->update_with_duration(
        std::chrono::duration_cast<ecs::Duration>(std::chrono::duration<double>(seconds)));
    tessarine::engine::update_preview(world);
  }
};

TEST(LivePreview, TheShownSlideReachesOneSurfaceUnderTheFrame) {
  PreviewWorld w;
  const ecs::Entity e = w.open();
  ASSERT_TRUE(w.frame());
  w.preview();
  ASSERT_EQ(w.surfaces().size(), 1U);
  const ecs::Entity slide = w.surfaces().front();
  EXPECT_EQ(w.world.parent(slide), w.slide_frame);
  EXPECT_EQ(w.surface().slide.id, tessarine::engine::preview_slide_id());
  // The density follows the fitted width: 958 / 1920 is about 0.499 pixels per slide unit.
  EXPECT_NEAR(w.surface().scale, 958.0F / 1920.0F, 1e-4F);
  EXPECT_EQ(w.world.get<ui::Node>(slide)->width, ui::Val::px(958));
  ASSERT_TRUE(w.engine().last_frame.has_value());
  // The remembered frame is stored with the key of the slide it shows. The key tells the slides
  // apart here, as the surface carries the same preview id for all of them.
  EXPECT_EQ(w.engine().last_frame->first, w.studio(e)->current_slide()->key);

  // Another slide: the same entity shows it, still under the preview id.
  w.studio(e)->current = 1;
  // The index alone changes nothing on the surface; this call converts the newly current slide
  // before the next preview draws it.
  ASSERT_TRUE(w.frame());
  w.preview();
  ASSERT_EQ(w.surfaces().size(), 1U);
  EXPECT_EQ(w.surfaces().front(), slide);
  EXPECT_EQ(w.surface().slide.id, tessarine::engine::preview_slide_id());
  EXPECT_EQ(w.engine().last_frame->first, w.studio(e)->current_slide()->key);
}

TEST(LivePreview, ACollapsedAreaDrawsNothingNewWhileTheClockRuns) {
  PreviewWorld w;
  const ecs::Entity e = w.open();
  ASSERT_TRUE(w.frame());
  w.preview();
  ASSERT_EQ(w.surfaces().size(), 1U);
  // A copy, not a reference: the surface's slide is replaced in place when the preview draws
  // again.
  const deck_model::Slide before = w.surface().slide;
  // One pixel under the 20 px limit, so this case and the one at 20 below pin the limit from both
  // sides.
  w.world.get_mut<ui::ComputedNode>(w.area)->get().size = {19, 700};
  w.studio(e)->current = 2;
  // The third slide is converted although the area is collapsed. An unchanged surface therefore
  // comes from the preview holding back, not from a lack of new content.
  ASSERT_TRUE(w.frame());
  const float clock = w.playback().clock.time;
  w.preview(0.25);
  EXPECT_TRUE(w.surface().slide == before) << "nothing new under 20 px";
  EXPECT_GT(w.playback().clock.time, clock) << "the preview clock advances";
  // No new conversion is needed: the third slide is still waiting in the engine and is drawn as
  // soon as there is room.
  w.world.get_mut<ui::ComputedNode>(w.area)->get().size = {20, 700};
  w.preview();
  EXPECT_FALSE(w.surface().slide == before) << "20 px draws again";
}

TEST(LivePreview, NoNewImageWhileAZoomAnimates) {
  PreviewWorld w;
  (void)w.open();
  w.world.insert_resource(tessarine::stage::Stage{});
  // The preview asks for its wake-up through this resource, so it must be present for the deadline
  // to be checked below.
  w.world.insert_resource(tsr_ui_schedule::Deadlines{});
  ASSERT_TRUE(w.frame());
  w.preview();
  ASSERT_EQ(w.surfaces().size(), 1U);
  const float before = w.surface().scale;
  // Zoom 1.0: the frame is 1920 px wide, with an animation still running.
  const auto settle = tessarine::stage::ZoomClock::now(w.world) + std::chrono::hours(1);
  w.world.get_resource<tessarine::stage::Stage>()->zoom_settle = settle;
  w.world.get_resource<tessarine::stage::Stage>()->zoom = 1.0F;
  w.preview();
  // The surface keeps its density of 958 / 1920 while the node is already 1920 px wide. The old
  // image is stretched for the length of the animation instead of being drawn anew at each step.
  EXPECT_EQ(w.surface().scale, before) << "mid-zoom the image is scaled";
  EXPECT_EQ(w.world.get<ui::Node>(w.surfaces().front())->width, ui::Val::px(1920))
      << "the node follows at once";
  // Without a requested wake-up at exactly this time, an idle program would keep showing the
  // stretched image after the zoom had ended.
  EXPECT_EQ(w.world.get_resource<tsr_ui_schedule::Deadlines>()->requested, settle)
      << "woken at the deadline";
  // Clearing the deadline stands for a finished animation, and the next preview draws at the new
  // density.
  w.world.get_resource<tessarine::stage::Stage>()->zoom_settle.reset();
  w.preview();
  EXPECT_FLOAT_EQ(w.surface().scale, 1.0F) << "zoom 1.0 renders at density 1 once settled";
}

TEST(LivePreview, TheSurfaceIsAnImageNodeAndAReplacedImageIsRetired) {
  PreviewWorld w;
  (void)w.open();
  // With an image store in the world the slide is composited into a real image, so its size and
  // lifetime can be checked. The other preview tests read the surface alone.
  w.world.insert_resource(render3d::Assets<render3d::Image>{});
  w.world.insert_resource(deck_runtime::slides::SharedCompStats{});
  ASSERT_TRUE(w.frame());
  w.preview();
  ASSERT_EQ(w.surfaces().size(), 1U);
  const ecs::Entity slide = w.surfaces().front();
  ASSERT_TRUE(w.world.has<ui::ImageNode>(slide)) << "the slide runtime shows it in an image node";
  // The handle is copied so that the store can be asked about this image after the surface has
  // moved on to another one.
  const auto first = w.surface().image;
  auto& images = *w.world.get_resource<render3d::Assets<render3d::Image>>();
  ASSERT_TRUE(images.get(first));
  EXPECT_EQ(images.get(first)->width, 958U);

  w.world.insert_resource(tessarine::stage::Stage{});
  // No settle deadline is set, so the new zoom changes the density in the very next preview.
  w.world.get_resource<tessarine::stage::Stage>()->zoom = 1.0F;
  w.preview();
  // The image is replaced rather than resized: 958 px wide before, 1920 px wide now, under a
  // different handle.
  ASSERT_NE(w.surface().image, first) << "a new density, a new image";
  EXPECT_EQ(images.get(w.surface().image)->width, 1920U);
  // Retiring is a step of its own after the preview. The old image may go only once the new one is
  // shown, which is why the new one is checked first.
  deck_runtime::slides::swap_composited_images(w.world);
  EXPECT_FALSE(images.get(first)) << "nothing shows the old image any more";
  EXPECT_TRUE(images.get(w.surface().image));
}

TEST(LivePreview, ZoomedOutContentBeyondTheSlideShowsOnAnOverflowViewBehindIt) {
  PreviewWorld w;
  (void)w.open();
  w.world.insert_resource(tessarine::stage::Stage{});
  ASSERT_TRUE(w.frame());
  // The preview is put at rest before the overflow view is looked for.
  w.playback().at_rest = true;
  // Queries afresh on each call, as the overflow view appears and disappears during the test.
  const auto overflow = [&] {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e :
         w.world.query<ecs::Entity, ecs::With<tessarine::engine::PreviewOverflow>>())
      out.push_back(e);
    return out;
  };
  auto& stage = *w.world.get_resource<tessarine::stage::Stage>();
  // At 0.25 the slide is 480 x 270 px, which leaves free room on all sides of the area. Room alone
  // is not enough for an overflow view: some content has to reach into it.
  stage.zoom = 0.25F;  // 480 px wide in a 1000 x 700 area
  w.preview();
  EXPECT_TRUE(overflow().empty()) << "nothing reaches beyond the slide";

  // An element half outside the slide's right edge.
  auto& current = *w.engine().current_slide;
  const auto frame = deck_model::Transform2d::rect(1800, 400, 400, 200);
  // The layer goes straight into the converted slide. No frame() follows in this test, so no new
  // conversion can take the layer away again.
  current.first.layers.push_back(
      deck_model::Layer::new_("out", deck_model::LayerKind::solid({1, 0, 0, 1}), frame));
  // The layer is also entered as a part of an element, with the same frame. That keeps the layer
  // list and the element list of the converted slide in step.
  auto& entry = current.second.elements.emplace_back();
  entry.id = 999;
  entry.frame = frame;
  entry.parts.emplace_back().layers = {current.first.layers.back().id};
  w.preview();
  ASSERT_EQ(overflow().size(), 1U);
  const ecs::Entity view = overflow().front();
  EXPECT_EQ(w.world.parent(view), w.slide_frame);
  ASSERT_NE(w.world.get<ui::ZIndex>(view), nullptr);
  // A negative index puts the view behind the slide, its sibling under the same frame, so the
  // slide itself stays on top.
  EXPECT_EQ(w.world.get<ui::ZIndex>(view)->value, -1);
  const auto* node = w.world.get<ui::Node>(view);
  // The view covers the whole 1000 x 700 area, not just the strip the element sticks out into.
  EXPECT_EQ(node->width, ui::Val::px(1000));
  EXPECT_EQ(node->height, ui::Val::px(700));
  const auto& surface = *w.world.get<deck_runtime::slides::SlideSurface>(view);
  EXPECT_EQ(surface.slide.id, tessarine::engine::overflow_slide_id());
  // At 0.25 px per unit the area spans 1000 / 0.25 = 4000 units across and 700 / 0.25 = 2800 down,
  // so the overflow slide is larger than a normal one.
  EXPECT_NEAR(surface.slide.size.x, 1000 / 0.25F, 1.0F) << "the whole area in slide units";
  ASSERT_EQ(surface.slide.layers.size(), 2U);
  // The cutout comes last in the layer list, after the content it applies to.
  EXPECT_EQ(surface.slide.layers.back().name, "Slide cutout");
  // 4000 x 2800 units at 0.25 is 1000 x 700 px, far inside both limits, so the density stays 0.25.
  EXPECT_FLOAT_EQ(surface.scale, tessarine::engine::overflow_density(
                                     0.25F, surface.slide.size.x, surface.slide.size.y))
      << "the preview's density, within the overflow's budget";
  // The overflow view leaves the preview slide alone: it is still 1920 x 0.25 = 480 px wide.
  EXPECT_EQ(w.world.get<ui::Node>(w.surfaces().front())->width, ui::Val::px(480));

  // A second frame keeps the entity; a video preview removes it.
  w.preview();
  ASSERT_EQ(overflow().size(), 1U);
  EXPECT_EQ(overflow().front(), view);
  // The playback flag decides this by itself: the zoom and the element beyond the edge are
  // unchanged, and clearing the flag brings the view back.
  w.playback().video = true;
  w.preview();
  EXPECT_TRUE(overflow().empty()) << "no overflow view while a video previews";
  w.playback().video = false;
  w.preview();
  ASSERT_EQ(overflow().size(), 1U);
  // Without a zoom the slide is fitted to the area again. The element still sticks out, but no
  // view is kept for it.
  stage.zoom.reset();
  w.preview();
  EXPECT_TRUE(overflow().empty()) << "fitted again: no overflow view";
}

// The first window-capture layer of the list, groups searched.
const deck_model::Layer* window_capture(const std::vector<deck_model::Layer>& layers) {
  // Searches depth first in list order, so a capture inside a group is found before one in a later
  // layer. The result points into the given list and is valid only while that list is unchanged.
  for (const auto& layer : layers) {
    if (const auto* g = std::get_if<deck_model::LayerKind::Group>(&layer.kind.value))
      if (const auto* found = window_capture(g->layers)) return found;
    if (const auto* s = std::get_if<deck_model::LayerKind::Source>(&layer.kind.value))
      if (std::holds_alternative<deck_model::SourceRef::Window>(s->source.value)) return &layer;
  }
  // Null means no capture at any depth, which the callers report apart from a capture that is not
  // grey.
  return nullptr;
}

TEST(CurrentSlide, AWindowCaptureIsGreyUntilLiveInTheEditor) {
  World w;
  tsr_blocks::Block block(1, tsr_blocks::BlockKind::Paragraph,
                          std::string(tsr_blocks::kPlaceholder));
  // The capture is an embed in the block's text, so it passes through the normal conversion from
  // blocks to a slide instead of being put into the slide by hand.
  block.embeds.push_back({10, 0,
                          tsr_blocks::EmbedKind{tsr_blocks::embeds::Media{
                              tsr_blocks::MediaKind::Window, "Terminal"}}});
  std::vector<tsr_blocks::Block> blocks;
  blocks.push_back(std::move(block));
  const ecs::Entity e = w.open(std::move(blocks));
  ASSERT_TRUE(w.frame());
  // Three answers: empty when the slide has no capture, true when it carries the desaturating
  // effect and false when it does not. A capture that vanished can so not pass for a live one.
  const auto greys = [&]() -> std::optional<bool> {
    const auto* layer = window_capture(w.engine().current_slide->first.layers);
    if (layer == nullptr) return std::nullopt;
    // Both the effect and its amount must match, so another hue or saturation change on the layer
    // does not count as greyed.
    for (const auto& effect : layer->effects)
      if (effect.effect == "hue_saturation" &&
          effect.params.at("saturation") == deck_model::ParamValue::number(-45.0F))
        return true;
    return false;
  };
  ASSERT_TRUE(greys().has_value()) << "the slide has a window capture";
  EXPECT_TRUE(*greys()) << "grey without live-in-editor";
  const auto* layer = window_capture(w.engine().current_slide->first.layers);
  // The property belongs to the element, not to the layer, so the capture's layer id is first
  // traced back to the element that holds it.
  const auto* element = w.engine().current_slide->second.element_of(layer->id);
  ASSERT_NE(element, nullptr);
  w.studio(e)->props.set(tsr_model::props::Target::element(element->id), "live-in-editor",
                         tsr_model::props::PropValue::boolean(true));
  ASSERT_TRUE(w.frame()) << "a property change converts again";
  ASSERT_TRUE(greys().has_value());
  EXPECT_FALSE(*greys()) << "live in the editor";
}

TEST(CurrentSlide, EveryPreviewConversionGreysWindowCapturesAndOtherConversionsKeepThemLive) {
  World w;
  tsr_blocks::Block first(1, tsr_blocks::BlockKind::Paragraph,
                          std::string(tsr_blocks::kPlaceholder));
  first.embeds.push_back({10, 0,
                          tsr_blocks::EmbedKind{tsr_blocks::embeds::Media{
                              tsr_blocks::MediaKind::Window, "Terminal"}}});
  std::vector<tsr_blocks::Block> blocks;
  blocks.push_back(std::move(first));
  // This block separates the slides, which gives the deck the second slide the transition below
  // needs.
  blocks.emplace_back(2, tsr_blocks::BlockKind::Paragraph, "---");
  blocks.emplace_back(3, tsr_blocks::BlockKind::heading(1), "Second");
  const ecs::Entity e = w.open(std::move(blocks));
  const auto& studio = w.studio(e);
  ASSERT_GE(studio->deck.slides.size(), 2U);
  // Looks for the effect by name alone, unlike the test above, as only its presence tells the two
  // conversions apart here.
  const auto grey = [](const deck_model::Slide& slide) -> std::optional<bool> {
    const auto* layer = window_capture(slide.layers);
    if (layer == nullptr) return std::nullopt;
    return std::ranges::any_of(layer->effects,
                               [](const auto& fx) { return fx.effect == "hue_saturation"; });
  };
  const auto& blocks_now = w.world.get<doc::EditorDocument>(e)->editor.blocks();
  struct Case {
    const char* name;
    bool preview, greyed;
  };
  for (const auto& c :
       std::vector<Case>{{"for the preview", true, true}, {"not for the preview", false, false}}) {
    // The slide, blocks and properties are the same in both cases. The last argument alone decides
    // whether the capture is greyed.
    const auto converted =
        w.engine().convert_slide(studio->deck.slides[0], blocks_now, studio->props, c.preview);
    ASSERT_TRUE(grey(converted.slide).has_value()) << c.name;
    EXPECT_EQ(*grey(converted.slide), c.greyed) << c.name;
  }

  // A transition from the first slide into the second shows the first grey.
  tessarine::preview::Playback playback = tessarine::preview::Playback::fresh();
  // With the second slide current and no frame shown before, the slide being left is the first
  // one, where the capture is.
  w.studio(e)->current = 1;
  ASSERT_TRUE(w.frame());
  playback.transition = std::pair{deck_model::Transition{}, 0.0F};
  tessarine::engine::prepare_transition_slides(w.world, w.engine(), playback);
  ASSERT_TRUE(w.engine().outgoing_slide.has_value());
  ASSERT_TRUE(grey(*w.engine().outgoing_slide).has_value());
  EXPECT_TRUE(*grey(*w.engine().outgoing_slide)) << "the slide a transition leaves";
}

TEST(LivePreview, TheFrameLayoutFitsTheSlideAndKeepsRoomForTheTimeline) {
  using tessarine::engine::frame_layout;
  struct Case {
    const char* name;
    float w, h, inset;
    bool sheet, builds;
    float timeline;
    std::optional<float> zoom;
    float available, reserve, width;
  };
  // The wanted widths follow from the room left over. The width gives 1000 - 42 = 958. With insets
  // of 48 the height gives 600 - 96 - 2 = 502, and 502 x 16 / 9 is 892.4, so 892. A timeline of 30
  // px takes 44 more, which leaves 458 and a width of 814. A stage of 60 px ends at the smallest
  // width, 80. A zoom ignores the room: 1920 x 0.3333 is 639.9, rounded to 640.
  const std::vector<Case> cases = {
      {"the width binds", 1000, 700, 0, false, false, 0, std::nullopt, 700, 0, 958},
      {"the height binds", 1400, 600, 48, false, false, 0, std::nullopt, 600, 0, 892},
      {"an open sheet lends 28 px", 1400, 600, 48, true, false, 0, std::nullopt, 628, 0, 942},
      {"build controls keep the timeline free", 1400, 600, 48, false, true, 30, std::nullopt,
       600, 30, 814},
      {"no build controls: the timeline's height is not kept", 1400, 600, 48, false, false, 30,
       std::nullopt, 600, 0, 892},
      {"a sheet drops the reserve", 1400, 600, 48, true, true, 30, std::nullopt, 628, 0, 942},
      {"a stage narrower than the margins", 60, 600, 48, false, false, 0, std::nullopt, 600, 0,
       80},
      {"zoom 1.0 draws 1920 px wide", 1000, 700, 48, false, false, 0, 1.0F, 700, 0, 1920},
      {"zoom 0.3333 rounds", 1000, 700, 48, false, false, 0, 0.3333F, 700, 0, 640},
  };
  for (const auto& c : cases) {
    const auto got = frame_layout(c.w, c.h, c.inset, c.sheet, c.builds, c.timeline, c.zoom);
    EXPECT_FLOAT_EQ(got.available, c.available) << c.name;
    EXPECT_FLOAT_EQ(got.reserve, c.reserve) << c.name;
    EXPECT_FLOAT_EQ(got.width, c.width) << c.name;
    // The height follows from the final, rounded width, so the frame keeps 16:9 even at the
    // smallest width and at a fixed zoom.
    EXPECT_FLOAT_EQ(got.height, c.width * 1080.0F / 1920.0F) << c.name;
  }
}

TEST(LivePreview, TheFrameSitsInTheFlowUntilZoomedAndThenAtThePanOnePixelOut) {
  PreviewWorld w;
  (void)w.open();
  w.world.insert_resource(tessarine::stage::Stage{});
  // The timeline is spawned by hand because its placement depends on the zoom and on the open
  // sheet, just as the frame's does.
  const ecs::Entity timeline = w.world.spawn(ui::Node{}, tessarine::layout::Timeline{});
  ASSERT_TRUE(w.frame());
  w.preview();
  auto& stage = *w.world.get_resource<tessarine::stage::Stage>();
  // Returns a copy of the node as it is at the time of the call, so each check sees what the
  // latest preview wrote.
  const auto frame = [&] { return *w.world.get<ui::Node>(w.slide_frame); };
  const auto strip = [&] { return *w.world.get<ui::Node>(timeline); };
  EXPECT_EQ(frame().position_type, ui::PositionType::Relative);
  EXPECT_TRUE(frame().left.is_auto() && frame().top.is_auto());
  EXPECT_TRUE(frame().width.is_auto()) << "the frame wraps the preview slide";
  EXPECT_FLOAT_EQ(stage.scale, 958.0F / 1920.0F);
  // How far the slide's centre lies from the area's: 1 px down, plus half the height of 538.875,
  // less half of 700, which is about -79.6. The negative value means the fitted slide sits above
  // the middle.
  EXPECT_FLOAT_EQ(stage.fit_offset.y, 1 + 958.0F * 1080.0F / 1920.0F / 2 - 350);
  EXPECT_EQ(strip().margin, ui::UiRect::top_(ui::Val::px(14)));

  struct Case {
    const char* name;
    ui::Vec2 pan;
    float left, top;
  };
  // A 1000 x 700 area at zoom 1.0: the pan reaches 480 px either way
  // (half of 1920 + 40 - 1000) and 210 px up or down.
  const std::vector<Case> cases = {
      {"centred", {0, 0}, -461, -191},
      {"panned within reach", {100, -50}, -361, -241},
      {"panned past the slide's edge", {10'000, 10'000}, 19, 19},
  };
  for (const auto& c : cases) {
    stage.zoom = 1.0F;
    // The pan is written unlimited; the frame's position has to be held within reach whatever
    // value the stage carries.
    stage.pan = c.pan;
    w.preview();
    EXPECT_EQ(frame().position_type, ui::PositionType::Absolute) << c.name;
    EXPECT_EQ(frame().left, ui::Val::px(c.left)) << c.name;
    EXPECT_EQ(frame().top, ui::Val::px(c.top)) << c.name;
    EXPECT_EQ(w.world.get<ui::Node>(w.surfaces().front())->width, ui::Val::px(1920)) << c.name;
    EXPECT_FLOAT_EQ(stage.scale, 1.0F) << c.name;
  }
  EXPECT_EQ(strip().position_type, ui::PositionType::Absolute) << "pinned while zoomed";
  EXPECT_EQ(strip().bottom, ui::Val::px(48));
  EXPECT_EQ(strip().left, ui::Val::px(12));

  // An open sheet: the timeline moves into the sheet's margins.
  stage.zoom.reset();
  // Zoom and pan are both cleared so that the layout under the sheet starts from the fitted state,
  // not from the last case above.
  stage.pan = {};
  tessarine::layout::Chrome chrome;
  chrome.set_export_sheet(true);
  w.world.insert_resource(chrome);
  w.preview();
  EXPECT_EQ(frame().position_type, ui::PositionType::Relative);
  EXPECT_EQ(strip().position_type, ui::PositionType::Relative);
  EXPECT_EQ(strip().margin,
            (ui::UiRect{ui::Val::px(20), ui::Val::px(20), ui::Val::zero(), ui::Val::px(20)}));
}

namespace {
// Declared ahead because a navigation test uses it before its definition. Both blocks belong to
// the same unnamed namespace of this source, so they name one function.
tsr_model::anim::Step busy_step();
}

// A dissolve of one second, as slides fade by default.
std::pair<deck_model::Transition, float> dissolve() {
  // The second value of the pair is the time already run, in seconds, so the dissolve starts at
  // its beginning.
  deck_model::Transition t;
  t.kind = deck_model::TransitionKind::Dissolve;
  t.duration = 1.0F;
  return {t, 0.0F};
}

TEST(LivePreview, ATransitionIntoTheFirstSlideStartsFromItsBareBackground) {
  PreviewWorld w;
  (void)w.open();
  ASSERT_TRUE(w.frame());
  // The transition is set by hand while the first slide is current, a case where the deck has no
  // slide to leave.
  w.playback().transition = dissolve();
  // A quarter of the one-second dissolve, so the frame must still be a blend.
  w.preview(0.25);
  ASSERT_TRUE(w.engine().outgoing_slide.has_value()) << "no slide before the first";
  EXPECT_TRUE(w.engine().outgoing_slide->layers.empty()) << "the slide's background alone";
  EXPECT_TRUE(w.engine().outgoing_slide->background ==
              w.engine().current_slide->first.background);
  // Guards the check that follows: with no layers the slide would look like its bare background,
  // and the blend could not be told from it.
  ASSERT_FALSE(w.engine().current_slide->first.layers.empty());
  EXPECT_FALSE(w.surface().slide == w.engine().current_slide->first)
      << "mid-dissolve the frame is neither slide";
  EXPECT_EQ(w.surface().slide.id, tessarine::engine::preview_slide_id());
  // Past its end the transition stops and both slides are forgotten.
  w.preview(1.0);
  // 0.25 + 1.0 seconds is past the duration of 1.0, so this call ends the transition. The outgoing
  // slide is looked for after one more preview, which runs without a transition.
  EXPECT_FALSE(w.playback().transition.has_value());
  w.preview();
  EXPECT_FALSE(w.engine().outgoing_slide.has_value());
}

TEST(LivePreview, AMoveWithATransitionStartsFromTheFrameThatWasShown) {
  PreviewWorld w;
  const ecs::Entity e = w.open();
  // The fifth slide is chosen because it is not next to the target. Leaving from the slide before
  // the target in the deck would give slide 1, a visibly wrong answer.
  w.studio(e)->current = 4;
  ASSERT_TRUE(w.frame());
  w.preview();
  ASSERT_TRUE(w.engine().last_frame.has_value());
  // Copied now because the remembered frame is moved into the transition later and is then empty.
  const deck_model::Slide fifth = w.engine().last_frame->second;
  const deck_model::Slide fifth_shown = w.surface().slide;

  // The last argument asks for the move to play the transition of the slide it goes to.
  tessarine::preview::select_slide(w.studio(e), w.playback(), w.editor(e), 1, true);
  EXPECT_EQ(w.studio(e)->current, 1U);
  ASSERT_TRUE(w.playback().transition.has_value()) << "the second slide zooms in";
  // The delay equals the length of the transition, so the first build cannot start while the slide
  // is still coming in.
  EXPECT_FLOAT_EQ(*w.playback().build_delay, w.playback().transition->first.duration)
      << "the builds wait for the transition";
  ASSERT_TRUE(w.frame());
  // A step of 0 keeps the transition at its very start while its slides are prepared.
  w.preview(0.0);
  ASSERT_TRUE(w.engine().outgoing_slide.has_value());
  EXPECT_TRUE(*w.engine().outgoing_slide == fifth) << "from slide 5, not slide 1";
  EXPECT_FALSE(w.engine().last_frame.has_value()) << "the last frame moved into the transition";
  // Even with no time gone, the surface no longer holds the slide that was shown before the move.
  EXPECT_FALSE(w.surface().slide == fifth_shown);
}

// Stepping 1 -> 2 -> 3 -> 4 a frame at a time: each transition leaves the
// slide the one before was bringing in, never the first slide.
TEST(LivePreview, AMoveWhileATransitionRunsStartsFromTheSlideComingIn) {
  PreviewWorld w;
  const ecs::Entity e = w.open();
  ASSERT_GE(w.studio(e)->deck.slides.size(), 4U);
  ASSERT_TRUE(w.frame());
  w.preview();
  // Slides are recognised by the ids of their layers, which is enough to tell which slide a
  // transition leaves.
  const auto layer_ids = [](const deck_model::Slide& slide) {
    std::vector<deck_model::LayerId> ids;
    for (const auto& layer : slide.layers) ids.push_back(layer.id);
    return ids;
  };
  // Starts with the first slide. The last entry is always the slide most recently brought in,
  // which the next transition has to leave.
  std::vector<std::vector<deck_model::LayerId>> shown_layers{layer_ids(w.engine().current_slide->first)};
  for (std::int64_t to = 1; to <= 3; ++to) {
    tessarine::preview::select_slide(w.studio(e), w.playback(), w.editor(e), to, true);
    ASSERT_TRUE(w.playback().transition.has_value()) << "into slide " << to + 1;
    ASSERT_TRUE(w.frame());
    // Just 0.02 seconds pass per move, so each transition is still running when the next move
    // begins. The check below makes sure of that.
    w.preview(0.02);
    ASSERT_TRUE(w.playback().transition.has_value()) << "still running into slide " << to + 1;
    ASSERT_TRUE(w.engine().outgoing_slide.has_value());
    const auto from = layer_ids(*w.engine().outgoing_slide);
    EXPECT_EQ(from, shown_layers.back()) << "into slide " << to + 1 << " from slide " << to;
    // The first move does leave slide 1, so the comparison makes sense from the second move on.
    if (to > 1) {
      EXPECT_NE(from, shown_layers.front()) << "into slide " << to + 1 << " not from slide 1";
    }
    shown_layers.push_back(layer_ids(w.engine().current_slide->first));
  }
  // Once over, the preview rests on slide 4 and keeps no transition slides.
  w.preview(5.0);
  // The call before ends the transition; this one runs without it, and afterwards both of its
  // slides are gone.
  w.preview();
  EXPECT_FALSE(w.engine().outgoing_slide.has_value());
  EXPECT_FALSE(w.engine().arriving_slide.has_value());
  // The last frame is kept again once nothing is moving, and it belongs to slide 4, where the
  // steps ended.
  EXPECT_EQ(layer_ids(w.engine().last_frame->second), shown_layers.back());
}

TEST(LivePreview, ThePreviewOfTheNextTransitionShowsTheNextSlide) {
  PreviewWorld w;
  const ecs::Entity e = w.open();
  const auto& slides = w.studio(e)->deck.slides;
  ASSERT_GE(slides.size(), 3U);
  // The third slide cuts: its preview shows it for 0.35 s.
  (void)w.studio(e)->set_prop(tsr_model::props::Target::slide(slides[2].key), "transition",
                              tsr_model::props::PropValue::text("none"));
  w.studio(e)->current = 1;
  ASSERT_TRUE(w.frame());
  w.preview();
  const deck_model::Slide second = w.surface().slide;
  tessarine::preview::preview_next_transition(w.studio(e), w.playback());
  ASSERT_TRUE(w.playback().transition.has_value());
  EXPECT_EQ(w.playback().transition->first.kind, deck_model::TransitionKind::Cut);
  // A cut has no length of its own to watch, so its preview is given 0.35 seconds before the
  // current slide returns.
  EXPECT_FLOAT_EQ(w.playback().transition->first.duration, 0.35F);
  // The target is kept as an index beside the transition. The current slide does not move, which
  // is what sets this preview apart from a real step.
  ASSERT_EQ(w.playback().next_slide, std::optional<std::uint64_t>(2));
  (void)w.frame();
  // 0.2 of 0.35 seconds: the cut already shows the third slide and has not run out.
  w.preview(0.2);
  ASSERT_TRUE(w.engine().incoming_slide.has_value());
  // The incoming slide is stored with its index, which must match the playback's target.
  EXPECT_EQ(w.engine().incoming_slide->first, 2U);
  EXPECT_FALSE(w.surface().slide == second) << "the next slide is shown";
  EXPECT_EQ(w.studio(e)->current, 1U) << "the current slide stays";
  // The two steps add up to 0.4 seconds, past the 0.35, so the transition and its target are
  // cleared together.
  w.preview(0.2);
  EXPECT_FALSE(w.playback().transition.has_value()) << "over after 0.35 s";
  EXPECT_FALSE(w.playback().next_slide.has_value());
  w.preview();
  EXPECT_TRUE(w.surface().slide == second) << "back on the current slide";
  EXPECT_FALSE(w.engine().incoming_slide.has_value());

  // On the last slide there is nothing to preview.
  w.studio(e)->current = slides.size() - 1;
  // With no slide after the current one the call must change nothing, so that no transition is
  // left without a target.
  tessarine::preview::preview_next_transition(w.studio(e), w.playback());
  EXPECT_FALSE(w.playback().transition.has_value());
  EXPECT_FALSE(w.playback().next_slide.has_value());
}

TEST(PreviewNavigation, SteppingLikeAPresentationPlaysTheSlidesOwnTransition) {
  struct Case {
    const char* name;
    std::size_t from;
    std::int64_t step;
    bool reduce_motion;
    std::size_t current;
    bool transition, entrances;
  };
  // Stepping back from index 2 plays the transition of slide 1, the one arrived at. A step before
  // the first slide stays at 0 and plays nothing. Reduced motion still moves but starts neither
  // the transition nor the entrances.
  const std::vector<Case> cases = {
      {"forward", 0, 1, false, 1, true, true},
      {"back", 2, -1, false, 1, true, true},
      {"before the first", 0, -1, false, 0, false, false},
      {"reduced motion", 0, 1, true, 1, false, false},
  };
  for (const auto& c : cases) {
    World w;
    const ecs::Entity e = w.open();
    auto playback = tessarine::preview::Playback::fresh();
    playback.reduce_motion = c.reduce_motion;
    w.studio(e)->current = c.from;
    tessarine::preview::step_project_slide(w.studio(e), playback, w.editor(e), c.step);
    EXPECT_EQ(w.studio(e)->current, c.current) << c.name;
    EXPECT_EQ(playback.transition.has_value(), c.transition) << c.name;
    EXPECT_EQ(playback.content_transition.has_value(), c.entrances) << c.name;
    if (c.entrances) {
      // The entrances are tied to the id of the slide arrived at, made from its key, and not to
      // the slide that was left.
      EXPECT_EQ(playback.content_transition->first,
                tsr_deck::slide_id(w.studio(e)->deck.slides[c.current].key))
          << c.name;
    }
  }
}

TEST(PreviewNavigation, PlayingASlideRestartsItsBuildsWithItsTransition) {
  World w;
  const ecs::Entity e = w.open();
  auto playback = tessarine::preview::Playback::fresh();
  w.studio(e)->current = 1;
  playback.steps = {busy_step()};
  // The transition is already 0.4 seconds in, so the test can tell one that was stopped or
  // restarted from one that merely ran on.
  playback.transition = std::pair{deck_model::Transition{}, 0.4F};
  tessarine::preview::play_slide(w.studio(e), playback, false);
  EXPECT_FALSE(playback.transition.has_value()) << "a running transition stops";
  EXPECT_TRUE(playback.playing);
  // With true the slide's own transition begins again at 0, and playing stays on for the builds
  // that come after it.
  tessarine::preview::play_slide(w.studio(e), playback, true);
  ASSERT_TRUE(playback.transition.has_value()) << "the second slide's own transition";
  EXPECT_EQ(playback.transition->second, 0.0F);
  EXPECT_TRUE(playback.playing);
}

TEST(PreviewNavigation, TransitionFramesBlendOnlyWhileTheyAnimate) {
  // Two slides without layers, one red and one blue: a blended frame has a background that equals
  // neither, so comparing with the incoming slide is enough.
  deck_model::Slide from = deck_model::Slide::new_("from");
  from.background = deck_model::Color::rgba(1, 0, 0, 1);
  deck_model::Slide to = deck_model::Slide::new_("to");
  to.background = deck_model::Color::rgba(0, 0, 1, 1);
  struct Case {
    const char* name;
    deck_model::TransitionKind kind;
    float duration, elapsed;
    bool incoming;
  };
  // The flag says whether the frame must be exactly the incoming slide. That holds from the end
  // on, so 1.0 of 1.0 counts as finished, and at once for a cut. A dissolve of no length has no
  // fraction to blend by and must count as finished too.
  const std::vector<Case> cases = {
      {"a dissolve half way", deck_model::TransitionKind::Dissolve, 1.0F, 0.5F, false},
      {"a dissolve at its end", deck_model::TransitionKind::Dissolve, 1.0F, 1.0F, true},
      {"a dissolve past its end", deck_model::TransitionKind::Dissolve, 1.0F, 3.0F, true},
      {"a cut", deck_model::TransitionKind::Cut, 0.35F, 0.1F, true},
      {"a dissolve of no length", deck_model::TransitionKind::Dissolve, 0.0F, 0.0F, true},
  };
  for (const auto& c : cases) {
    auto playback = tessarine::preview::Playback::fresh();
    deck_model::Transition t;
    t.kind = c.kind;
    t.duration = c.duration;
    playback.transition = std::pair{t, c.elapsed};
    const auto frame = tessarine::preview::transition_frame(playback, from, to);
    // The comparison runs both ways: half way through, the frame must differ from the incoming
    // slide.
    EXPECT_EQ(frame == to, c.incoming) << c.name;
  }
  auto idle = tessarine::preview::Playback::fresh();
  EXPECT_TRUE(tessarine::preview::transition_frame(idle, from, to) == to) << "no transition";
}

TEST(LivePreview, MediaPlayLiveUnlessThePreviewRestsWithoutVideo) {
  using deck_runtime::slides::SourcePlayback;
  struct Case {
    const char* name;
    bool at_rest, video;
    SourcePlayback want;
  };
  // Stills are used only when the preview is at rest and the video preview is off; either playing
  // builds or the video preview makes media live.
  const std::vector<Case> cases = {
      {"at rest", true, false, SourcePlayback::StillVideos},
      {"at rest with the video preview", true, true, SourcePlayback::Live},
      {"playing builds", false, false, SourcePlayback::Live},
  };
  for (const auto& c : cases) {
    // A new world per case, so a surface made under one setting cannot hide a mistake in the next.
    PreviewWorld w;
    (void)w.open();
    ASSERT_TRUE(w.frame());
    w.playback().at_rest = c.at_rest;
    w.playback().video = c.video;
    w.preview();
    w.preview();  // the second frame updates the entity in place
    ASSERT_EQ(w.surfaces().size(), 1U) << c.name;
    EXPECT_EQ(w.world.get<deck_runtime::slides::SourcePlaybackOf>(w.surfaces().front())->value,
              c.want)
        << c.name;
  }
}

namespace {

using tessarine::preview::TimelineChip;

// A step with a video, one code cue and two builds.
tsr_model::anim::Step busy_step() {
  tsr_model::anim::Step step;
  // A step has media when this is set. The labels come out in the order video, cues, builds, so
  // this step gives four chips.
  step.media = 7;
  tsr_model::anim::CodeCue cue;
  cue.label = "Highlight the loop";
  step.cues.push_back(cue);
  tsr_model::anim::Build fade;
  fade.anim.effect = "fade";
  tsr_model::anim::Build rise;
  rise.anim.effect = "rise";
  step.builds = {fade, rise};
  return step;
}

TEST(LivePreview, TheDecksWholeFrameEffectsRideOnTheShownSlideUnlessInSpace) {
  PreviewWorld w;
  const ecs::Entity e = w.open();
  auto& props = w.studio(e)->props;
  ASSERT_TRUE(tsr_model::effects::add(props, tsr_model::props::Owner::deck(), "vignette"));
  ASSERT_TRUE(tsr_model::effects::add(props, tsr_model::props::Owner::deck(), "ntsc"));
  ASSERT_TRUE(w.frame());
  // The deck's two effects are read on their own first, so the expected count does not rest on
  // what the surface shows.
  const auto finals = w.engine().final_effects(props);
  ASSERT_EQ(finals.size(), 2U);
  // The slide's own effects come first and the deck's are appended, so this count is also the
  // index of the first appended one.
  const std::size_t own = w.engine().current_slide->first.effects.size();
  // Empty when the effect has no time or holds something other than a number, so a missing time
  // cannot be mistaken for time 0.
  const auto time_of = [](const deck_model::EffectInstance& fx) -> std::optional<float> {
    const auto it = fx.params.find("effectTime");
    if (it == fx.params.end() || it->second.kind() != deck_model::ParamValue::Kind::Number)
      return std::nullopt;
    return std::get<float>(it->second.value);
  };
  struct Case {
    const char* name;
    bool animate, shown3d;
    std::size_t appended;
  };
  const std::vector<Case> cases{
      {"still background", false, false, 2},
      {"animated background", true, false, 2},
      {"the 3D view is open", false, true, 0},
  };
  for (const auto& c : cases) {
    w.playback().animate_background = c.animate;
    tessarine::preview3d::View3d view;
    view.shown = c.shown3d;
    // Inserting replaces the view of the case before, so the 3D view is open in the last case
    // alone.
    w.world.insert_resource(std::move(view));
    w.preview(0.5);
    const auto& effects = w.surface().slide.effects;
    ASSERT_EQ(effects.size(), own + c.appended) << c.name;
    if (c.appended == 0) continue;
    EXPECT_EQ(effects[own].effect, "vignette") << c.name;
    EXPECT_EQ(effects[own + 1].effect, "ntsc") << c.name;
    ASSERT_TRUE(effects[own + 1].runs_on_timeline()) << c.name;
    // Read after the preview, which has just advanced the background clock. A still background
    // pins the time to 0 whatever the clock says.
    const float want = c.animate ? w.playback().background_time : 0.0F;
    ASSERT_TRUE(time_of(effects[own + 1])) << c.name;
    // The time moves in steps of 1/30 second, rounded down: 0.51 seconds is 15.3 steps, so 15 / 30
    // = 0.5. The effect's input therefore stays the same between two steps.
    EXPECT_FLOAT_EQ(*time_of(effects[own + 1]), std::floor(want * 30.0F) / 30.0F) << c.name;
  }
  EXPECT_GT(w.playback().background_time, 0.0F) << "the background clock ran";
  // Were the deck's effects kept in the remembered frame, a transition starting from it would
  // carry them as part of the slide.
  EXPECT_EQ(w.engine().last_frame->second.effects.size(), own)
      << "the remembered frame is the slide without the deck's effects";
}

TEST(FlatBackdrops, ThePreviewSlideShowsTheSpatialDecksBackdropBehindIt) {
  World w;
  const ecs::Entity e = w.open();
  auto& props = w.studio(e)->props;
  using tsr_model::props::PropValue;
  using tsr_model::props::Target;
  // Spawns a surface directly, with no preview run. The marker is optional so that one view can
  // stand for a slide shown elsewhere.
  const auto surface_of = [&](deck_model::Color background, bool preview) {
    auto slide = deck_model::Slide::new_("slide");
    slide.background = background;
    const ecs::Entity s =
        w.world.spawn(ui::Node{}, deck_runtime::slides::SlideSurface{slide, {}, 1.0F});
    if (preview) w.world.insert(s, tessarine::engine::PreviewSlide{});
    return s;
  };
  const ecs::Entity clear = surface_of(deck_model::Color::rgba(0.2F, 0.4F, 0.6F, 0.0F), true);
  const ecs::Entity opaque = surface_of(deck_model::Color::rgba(0.2F, 0.4F, 0.6F, 1.0F), true);
  const ecs::Entity other = surface_of(deck_model::Color::rgba(0.2F, 0.4F, 0.6F, 0.0F), false);
  // Empty means the node has no background component, which differs from having a transparent one;
  // the last checks depend on that.
  const auto colour = [&](ecs::Entity s) -> std::optional<ui::Color> {
    const auto* bg = w.world.get<ui::BackgroundColor>(s);
    return bg ? std::optional(bg->color) : std::nullopt;
  };

  tessarine::engine::flat_backdrops(w.world);
  EXPECT_FALSE(colour(clear)) << "a flat deck gives no backdrop";
  props.set(Target::deck(), "theme.arrangement", PropValue::text("ribbon"));
  // The spatial arrangement and this setting are both on before a backdrop is expected.
  props.set(Target::deck(), "look.space.flat-slide-color", PropValue::boolean(true));
  tessarine::engine::flat_backdrops(w.world);
  ASSERT_TRUE(colour(clear));
  // Red, green and blue come from the slide's background, and its alpha of 0 is replaced by 1.
  EXPECT_EQ(*colour(clear), ui::Color::srgba(0.2F, 0.4F, 0.6F, 1.0F))
      << "the slide's own colour, opaque";
  EXPECT_FALSE(colour(opaque)) << "an opaque slide needs none";
  EXPECT_FALSE(colour(other)) << "only the window's slide views";

  // An unchanged backdrop leaves the node unchanged.
  const auto stamped = w.world.component_ticks<ui::BackgroundColor>(clear)->changed;
  (void)w.world.increment_change_tick();
  tessarine::engine::flat_backdrops(w.world);
  EXPECT_EQ(w.world.component_ticks<ui::BackgroundColor>(clear)->changed, stamped);

  props.set(Target::deck(), "theme.arrangement", PropValue::text("flat"));
  tessarine::engine::flat_backdrops(w.world);
  ASSERT_TRUE(colour(clear));
  // The component stays and becomes transparent instead of being removed, so a node that once had
  // a backdrop can be told from one that never did.
  EXPECT_EQ(colour(clear)->a, 0.0F) << "removed in the same frame: transparent";
  EXPECT_FALSE(colour(opaque)) << "a node that never had a colour gets none";
}

struct TimelineWorld : World {
  ecs::Entity row;
  // Remembers the row's last key between updates. It lives beside the world and is handed to each
  // update as the system's local state; a fresh one would make the row look changed every time.
  tessarine::preview::TimelineMemo memo;
  TimelineWorld() {
    world.insert_resource(tessarine::preview::Playback::fresh());
    // The command queue has to exist before a chip is clicked, as a click writes its command
    // there.
    world.add_message<tsr_app_commands::command::Command>();
    row = world.spawn(ui::Node{}, tessarine::layout::Timeline{});
    (void)open();
  }
  tessarine::preview::Playback& playback() {
    return *world.get_resource<tessarine::preview::Playback>();
  }
  void update() {
    tessarine::preview::update_timeline(world, ecs::Local<tessarine::preview::TimelineMemo>(memo));
  }
  // The chips in row order.
  std::vector<ecs::Entity> chips() {
    std::vector<ecs::Entity> out;
    // Children that are not chips are left out, so the indices used in the tests count chips
    // alone.
    for (ecs::Entity e : world.children(row))
      if (world.has<TimelineChip>(e)) out.push_back(e);
    return out;
  }
  // A chip's texts: its badge (empty without one) and its label.
  std::pair<std::string, std::string> texts(ecs::Entity chip) {
    std::vector<std::string> found;
    // Walks depth first, so texts are found in the order they stand in the chip, the badge before
    // the label.
    const std::function<void(ecs::Entity)> walk = [&](ecs::Entity e) {
      if (const auto* t = world.get<ui::Text>(e)) found.push_back(t->text);
      for (ecs::Entity c : world.children(e)) walk(c);
    };
    for (ecs::Entity c : world.children(chip)) walk(c);
    // One text is a chip without a badge, as for Start. With no text at all, the at() below throws
    // and the test fails instead of reading beyond the list.
    if (found.size() == 1) return {"", found[0]};
    return {found.at(0), found.at(1)};
  }
};

TEST(Timeline, AStepWithAVideoACueAndTwoBuildsShowsABadgeAndThreePlusChips) {
  TimelineWorld w;
  w.playback().builds_enabled = true;
  w.playback().steps = {busy_step()};
  const auto labels = tessarine::preview::step_labels(w.playback());
  ASSERT_EQ(labels.size(), 1U);
  EXPECT_EQ(labels[0], (std::vector<std::string>{"Play Video", "Highlight the loop",
                                                 tsr_model::catalog::effect_title("fade"),
                                                 tsr_model::catalog::effect_title("rise")}));
  w.update();
  const auto chips = w.chips();
  // One Start chip plus the video, the cue and the two builds.
  ASSERT_EQ(chips.size(), 5U) << "Start and four chips of step 1";
  struct Want {
    std::string badge, label, tooltip;
    std::uint32_t step;
  };
  // The first chip of a step carries its number and the others a plus, yet all four lead to step 1
  // and share its tooltip.
  const std::vector<Want> want = {
      {"", "Start", "Nothing built yet", 0},
      {"1", "Play Video", "Show build 1", 1},
      {"+", "Highlight the loop", "Show build 1", 1},
      {"+", labels[0][2], "Show build 1", 1},
      {"+", labels[0][3], "Show build 1", 1},
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto [badge, label] = w.texts(chips[i]);
    EXPECT_EQ(badge, want[i].badge) << "chip " << i;
    EXPECT_EQ(label, want[i].label) << "chip " << i;
    EXPECT_EQ(w.world.get<tsr_design::tooltip::Tooltip>(chips[i])->label, want[i].tooltip)
        << "chip " << i;
    EXPECT_EQ(w.world.get<TimelineChip>(chips[i])->step, want[i].step) << "chip " << i;
  }
  // At step 0 the Start chip is the accented one.
  EXPECT_NE(w.world.get<tsr_design::tokens::Bg>(chips[0])->tok,
            w.world.get<tsr_design::tokens::Bg>(chips[1])->tok);
  // The chips of a step are coloured alike, so the accent marks a whole step and not a single
  // chip.
  EXPECT_EQ(w.world.get<tsr_design::tokens::Bg>(chips[1])->tok,
            w.world.get<tsr_design::tokens::Bg>(chips[4])->tok);
}

TEST(Timeline, TheRowIsRebuiltOnlyWhenItsKeyChangesAndAClickWritesTheStep) {
  TimelineWorld w;
  w.playback().builds_enabled = true;
  w.playback().steps = {busy_step(), busy_step()};
  w.update();
  const auto first = w.chips();
  // Start and twice four chips. Index 0 is Start, 1 to 4 belong to step 1 and 5 to 8 to step 2, so
  // index 5 is the badge chip of step 2.
  ASSERT_EQ(first.size(), 9U);
  ASSERT_EQ(w.world.get<TimelineChip>(first[5])->step, 2U);
  w.update();
  // The same entities must come back, not merely equal chips: a rebuilt row would have new ones.
  EXPECT_EQ(w.chips(), first) << "an unchanged key keeps the chips";

  // A click on step 2's badge chip writes the step and reaches no parent.
  int row_clicks = 0;
  // Counts clicks that climb from a chip to the row, which should be none because the chip handles
  // them.
  w.world.observe(w.row, [&](ecs::Trigger<ui::Pointer<ui::Click>>&) { ++row_clicks; });
  ecs::MessageCursor<tsr_app_commands::command::Command> cursor;
  // Skips commands that are already queued, so what is read below comes from the click alone.
  cursor.clear(*w.world.messages<tsr_app_commands::command::Command>());
  (void)w.world.trigger_targets(ui::Pointer<ui::Click>{}, first[5]);
  std::vector<tsr_app_commands::command::Command> sent;
  cursor.read(*w.world.messages<tsr_app_commands::command::Command>(),
              [&](const auto& c) { sent.push_back(c); });
  // Exactly one command is sent, and it names the step rather than the index of the chip.
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_TRUE(sent[0] == tsr_app_commands::command::Command::BuildStep(2));
  EXPECT_EQ(row_clicks, 0);

  // Stepping moves the accent: the row is built again.
  const auto accent = w.world.get<tsr_design::tokens::Bg>(first[0])->tok;
  // The click only sent a command, so the playback is moved by hand here. The accent was read
  // beforehand because the rebuild destroys the chip it came from.
  tessarine::preview::jump_to_step(w.playback(), 2);
  w.update();
  const auto moved = w.chips();
  ASSERT_EQ(moved.size(), 9U);
  // A changed current step is part of the key: the whole row is replaced, even though the number
  // of chips stays at 9.
  EXPECT_FALSE(w.world.is_alive(first[0])) << "the old chips are gone";
  const auto bg = [&](ecs::Entity e) { return w.world.get<tsr_design::tokens::Bg>(e)->tok; };
  EXPECT_EQ(bg(moved[5]), accent) << "step 2 is current now, as Start was";
  EXPECT_NE(bg(moved[0]), bg(moved[5]));

  // Builds off: the row empties, and stays empty.
  w.playback().toggle_builds();
  ASSERT_FALSE(w.playback().has_build_controls());
  w.update();
  EXPECT_TRUE(w.world.children(w.row).empty());
  // The second update has an unchanged key over an empty row and must not bring the chips back.
  w.update();
  EXPECT_TRUE(w.world.children(w.row).empty());
}

}  // namespace
