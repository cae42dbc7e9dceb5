// The editor's copy of a shared deck draws a picture the owner inserted,
// once its verified download is in: B's slide, rendered on the offscreen
// device through the engine, shows the picture's colour where the picture
// element stands, and nothing of it before the download.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "deck_text/vector_raster.hpp"
#include "media_service.hpp"
#include "offscreen_fixture.hpp"
#include "relay_worlds.hpp"
#include "tessarine/actions/edit.hpp"
#include "tessarine/document/images.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/sync/assets.hpp"
#include "test_support/region.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

namespace sync = tessarine::sync;
using sync_test::kEditor;
using sync_test::kOwner;
using sync_test::SyncWorld;
using tsr_sync_ui::testing::RelayAccount;
using tsr_sync_ui::testing::uuid;

const common::Uuid kDocument = uuid("5e0c4b7a-91d2-4f3e-a6b8-0d1c2b3a4f5e");
// RGBA, fully opaque. The uploaded picture is filled with this one colour, so a sample from its
// middle can be compared with a margin of 8 whatever the scaling.
constexpr std::array<int, 4> kRed{200, 30, 60, 255};

class SyncMediaRender : public sync_test::RelayWorlds {
 protected:
  // The first strings are the tokens that go_live and join_live pass below; a token changed here
  // must be changed there as well.
  std::vector<RelayAccount> accounts() override {
    return {{"t-owner", kOwner}, {"t-editor", kEditor}};
  }
  void SetUp() override {
    SessionTest::SetUp();
    service_ = std::make_unique<media_test::MediaService>(*fake_);
    device_.open();
  }
  void TearDown() override {
    device_.close();
    SessionTest::TearDown();
  }

  // The region statistics of the middle of the picture element on B's
  // slide, rendered as B's engine sees the document now.
  std::optional<test_support::RegionStats> picture_centre(SyncWorld& b) {
    auto& studio = b.studio();
    const auto blocks = b.editor().blocks();
    studio.rederive(b.editor());
    // Slide index and element id of the picture. The outer loop ends at the first slide holding an
    // image, but the inner one runs on, so with several images on that slide the last one wins.
    std::optional<std::pair<std::size_t, std::uint64_t>> found;
    for (std::size_t s = 0; s < studio->deck.slides.size() && !found; ++s)
      for (const auto& element : studio->deck.slides[s].elements)
        if (element.kind.tag == tsr_model::deck::ElementKind::Image)
          found = std::pair{s, element.id};
    // The ASSERT macros return void and cannot be used in a function with a result, so failures
    // here are recorded by hand and the empty optional stops the caller.
    if (!found) {
      ADD_FAILURE() << "no picture element on B's slides";
      return std::nullopt;
    }
    tessarine::engine::Engine engine;
    tessarine::engine::SlideImages list;
    engine.load_images(studio, blocks, list, tessarine::engine::Engine::Pixels::Now);
    const auto converted =
        engine.convert_deck_as(studio->deck, blocks, studio->props, false, false, false);
    auto& gpu = *device_.gpu;
    auto& comp = *device_.comp;
    for (const auto& [asset, image] : list.images) {
      auto uploaded = comp.upload(gpu.device(), gpu.queue(), image);
      EXPECT_TRUE(uploaded) << uploaded.error().message;
    }
    const deck_model::Slide& slide = converted.deck.slides[found->first];
    const std::uint32_t width = 960;
    // Keeps the slide's proportions at 960 pixels wide: a slide of 1920 by 1080 gives 1080 * 960 /
    // 1920 = 540 rows.
    const auto height =
        static_cast<std::uint32_t>(std::lround(slide.size.y * width / slide.size.x));
    const float density = deck_comp::offscreen::render_density(width, slide.size.x);
    {
      // The guard lends the fonts to the rasterizer, so both live in this block and are gone
      // before the render starts.
      auto guard = engine.fonts();
      deck_text::VectorRasterizer rasterizer{guard.fonts};
      rasterizer.begin_frame();
      EXPECT_TRUE(deck_text::feed_slide(rasterizer, comp, slide, density));
    }
    const auto image = gpu.render(comp, slide, width, height);
    if (!image) {
      ADD_FAILURE() << image.error();
      return std::nullopt;
    }
    deck_comp_test::keep(*image, "sync-media-b");
    // The slide index found in the document is used again on the converted deck and its maps,
    // which relies on the conversion keeping the order of slides.
    const auto* element = converted.maps[found->first].element(found->second);
    if (!element) {
      ADD_FAILURE() << "the picture element was not converted";
      return std::nullopt;
    }
    const auto corners = element->corners();
    // Halfway between opposite corners is the centre even when the element is rotated. Density
    // turns slide units into pixels: corners (100, 50) and (300, 150) at density 0.5 give pixel
    // (100, 50).
    const int cx = static_cast<int>(std::lround((corners[0].x + corners[2].x) / 2 * density));
    const int cy = static_cast<int>(std::lround((corners[0].y + corners[2].y) / 2 * density));
    const test_support::Picture picture{image->width, image->height, image->bytes};
    // Six pixels to each side of the centre keeps the sample away from the picture's edges, where
    // its colour may blend with the background.
    return test_support::region(picture, cx - 6, cy - 6, cx + 6, cy + 6);
  }

  std::unique_ptr<media_test::MediaService> service_;
  deck_comp_test::OffscreenDevice device_;
};

TEST_F(SyncMediaRender, TheEditorsSlideShowsTheOwnersPictureOnceDownloaded) {
  if (!device_.gpu) GTEST_SKIP();
  SyncWorld a;
  go_live(a, kDocument, "t-owner");
  // A fatal assertion inside a helper only leaves that helper, so it has to be looked for here
  // before going on.
  ASSERT_FALSE(HasFatalFailure());
  SyncWorld b;
  join_live(a, b, kEditor, "t-editor", "editor");
  ASSERT_FALSE(HasFatalFailure());
  // B's retry instants on a clock moved by hand.
  auto clock = std::make_shared<ecs::ManualClock>();
  // The clock is shared with B's world, so advancing it here moves B's deadlines. It goes in
  // before the picture exists, so that the first retry is already timed by it.
  b.world().insert_resource(tsr_ui_schedule::DeadlineClock{clock});

  // The download is held back first: B has the block, not the bytes.
  service_->with([](media_test::MediaState& s) {
    s.get = [](const media_test::HttpRequest&) -> std::optional<media_test::HttpReply> {
      return media_test::reply(503, "later");
    };
  });
  const auto png = deck_comp_test::flat_png(160, 90, kRed);
  auto stored = tessarine::document::store_image(a.studio(), "flat.png", png);
  ASSERT_TRUE(stored) << stored.error();
  ASSERT_TRUE(tessarine::actions::insert_block(
      *a.studio(), a.editor(), tsr_app_commands::command::InsertKind::Image, stored->id));
  a.studio().rederive(a.editor());
  auto& registry = b.world().init_resource<tessarine::sync::assets::WorkRegistry>();
  // True once a download has been tried and has failed: no task is running and a retry is noted
  // for this picture. Checking for missing bytes alone would also pass before B had asked for
  // them.
  const auto waiting = [&] {
    return !registry.entries.empty() && !registry.entries.begin()->second.task &&
           registry.entries.begin()->second.retry_at.contains(stored->id);
  };
  ASSERT_TRUE(until({&a, &b}, waiting)) << b.studio()->status;
  const auto before = picture_centre(b);
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->all_near(kRed, 8)) << "no picture before its bytes: " << before->describe();

  // Without a handler the store answers normally again. This comes before the clock moves, or the
  // retry could meet the 503 once more.
  service_->with([](media_test::MediaState& s) { s.get = nullptr; });
  // B's clock stands still by itself, so the noted retry falls due only through this step.
  clock->advance(std::chrono::seconds(30));
  ASSERT_TRUE(until({&a, &b}, [&] { return b.studio()->assets.contains(stored->id); }))
      << b.studio()->status;
  const auto after = picture_centre(b);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->all_near(kRed, 8)) << "B's slide shows the picture: " << after->describe();
}

}  // namespace
