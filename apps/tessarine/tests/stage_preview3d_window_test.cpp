// The editor's 3D preview in the assembled program's window under Xvfb: a
// two-slide deck in the "ribbon" arrangement, framed loosely so that the
// neighbour is in view, with the 3D switch on shows
// its current slide's plane, whose centre carries that slide's background,
// and the other slide's plane where the camera sees it, in its own
// background. Checked by region statistics of screenshots.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <cstdlib>
#include <filesystem>

#include "render3d/scene.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/project.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/preview3d.hpp"
#include "tessarine/state.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/import.hpp"
#include "tsr_app_commands/command.hpp"
#include "ui/node.hpp"
#include "shell_window.hpp"

namespace {

using namespace std::chrono_literals;
namespace engine = tessarine::engine;
namespace p3d = tessarine::preview3d;
namespace doc = tsr_document_session::document;

// Two slides, each on a plane of its own, in two backgrounds far apart.
constexpr const char* kDeck = R"md(;; deck defaults and theme (spike keys): theme-arrangement: ribbon, theme-framing: 40

## First

--- :: background: "#2050c0"

## Second
)md";

constexpr std::array<double, 3> kSecond{0x20, 0x50, 0xc0};

bool near(const test_support::RegionStats& r, const std::array<double, 3>& want, double tolerance) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(r.mean[c] - want[c]) > tolerance) return false;
  return true;
}

class StagePreview3dWindow : public shell_test::ShellWindowTest {
 protected:
  void SetUp() override {
    if (!start_display()) return;
    auto imported = tsr_model::import::tessarine_markdown(kDeck);
    for (const auto& warning : imported.warnings) ADD_FAILURE() << "import warning: " << warning;
    auto studio = tessarine::state::Studio::create(std::move(imported.props)).value();
    open(std::move(imported.editor), std::move(studio));
  }

  ecs::World& world() { return app->world(); }
  ecs::Entity document() { return *doc::active_document_entity(world()); }
  const p3d::View3d& view() { return *world().get_resource<p3d::View3d>(); }
  const p3d::State& state() { return *world().get_resource<p3d::State>(); }
  template <class Marker = engine::PreviewSlide>
  std::optional<ui::Rect> preview_rect() {
    for (const auto& [node, transform] :
         world().query<const ui::ComputedNode, const ui::UiGlobalTransform, ecs::With<Marker>>())
      if (node.size.x > 100) return tessarine::stage::logical_rect(node, transform);
    return std::nullopt;
  }
  std::optional<ecs::Entity> sheet_picture() {
    for (ecs::Entity e : world().query<ecs::Entity, ecs::With<tessarine::project::PreviewSlide>>()) return e;
    return std::nullopt;
  }
  // The whole deck converted as the slide navigator's rebuild leaves it.
  void convert_deck() {
    auto& studio = world().get_mut<tessarine::state::Studio>(document())->get();
    const auto& blocks = world().get<doc::EditorDocument>(document())->editor.blocks();
    auto& e = *world().get_resource<engine::Engine>();
    auto converted = e.convert_deck_as(studio->deck, blocks, studio->props, true, false, false);
    e.deck_slides = std::move(converted.deck.slides);
    e.deck_maps = std::move(converted.maps);
    ++e.deck_revision;
  }
};

TEST_F(StagePreview3dWindow, TheCurrentPlaneAndItsNeighbourShowTheirBackgrounds) {
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(until([&] {
    const auto* e = world().get_resource<engine::Engine>();
    return e && e->current_slide && preview_rect();
  })) << "the preview shows the slide";
  world().get_resource<tessarine::preview::Playback>()->spatial_view = true;
  convert_deck();
  ASSERT_TRUE(until([&] { return view().shown && state().camera && state().neighbours.size() == 2; }))
      << "the 3D preview is shown with the other slide beside the current one: shown " << view().shown
      << ", node " << state().target_node.has_value() << ", camera " << state().camera.has_value()
      << ", neighbours " << state().neighbours.size() << ", deck slides "
      << world().get_resource<engine::Engine>()->deck_slides.size() << ", theme ready "
      << world().get_resource<engine::Engine>()->theme_ready() << ", spatial view "
      << world().get_resource<tessarine::preview::Playback>()->spatial_view << ", space "
      << state().space.has_value();

  // Where the neighbour's plane centre lands in the preview.
  std::optional<ecs::Entity> neighbour;
  for (const auto& [i, e] : state().neighbours)
    if (i == 1) neighbour = e;
  ASSERT_TRUE(neighbour);
  ASSERT_EQ(world().get<tessarine::state::Studio>(document())->session().deck.slides.size(), 2U);
  const auto* placed = world().get<render3d::GlobalTransform>(*neighbour);
  ASSERT_NE(placed, nullptr);
  // A point of each plane clear of its heading: the current plane's lower
  // middle, the neighbour's lower left (the side that faces the current
  // slide), slide point (300, 700) on its centred plane of 1.92 x 1.08 units.
  const auto t = placed->matrix.transform_point({0.3F - 0.96F, 0.54F - 0.7F, 0.0F});
  const auto at = view().camera->project({t.x, t.y, t.z});
  ASSERT_TRUE(at) << "the neighbour lies in front of the camera";
  const auto centre = view().to_screen(960, 900);
  ASSERT_TRUE(centre);
  const ui::Rect rect = *preview_rect();
  ASSERT_TRUE(at->x > 12 && at->x < rect.width() - 12 && at->y > 12 && at->y < rect.height() - 12)
      << "the neighbour's point lies in the preview at " << at->x << ", " << at->y;

  const auto box = [&](deck_model::Vec2 p) {
    const int x = int(std::lround(rect.min.x + p.x)), y = int(std::lround(rect.min.y + p.y));
    return std::array<int, 4>{x - 4, y - 4, x + 4, y + 4};
  };
  const auto here = box(*centre), there = box(*at);
  // The first slide wears the theme's own background.
  const deck_model::Color bg = world().get_resource<engine::Engine>()->current_slide->first.background;
  ASSERT_EQ(bg.a, 1.0F) << "an opaque background";
  const std::array<double, 3> first{bg.r * 255.0, bg.g * 255.0, bg.b * 255.0};
  ASSERT_GT(std::abs(first[2] - kSecond[2]) + std::abs(first[0] - kSecond[0]), 60.0) << "the backgrounds differ";
  std::optional<window::Image> image;
  std::string detail;
  // Frames until both planes show their composites (pipelines compile and
  // the quarter-density neighbour composites later), within a wall bound.
  const bool shown = until([&] {
    image = shot("preview3d.png");
    if (!image) return false;
    const auto a = region(*image, here[0], here[1], here[2], here[3]);
    const auto b = region(*image, there[0], there[1], there[2], there[3]);
    detail = "current " + a.describe() + "; neighbour " + b.describe();
    return near(a, first, 20) && near(b, kSecond, 40);
  });
  EXPECT_TRUE(shown) << detail;
  // For a look at the picture: TSR_KEEP_SHOTS names a folder to keep it in.
  if (const char* keep = std::getenv("TSR_KEEP_SHOTS"); keep != nullptr && image)
    (void)window::save_png(*image, std::filesystem::path(keep) / "preview3d.png");
}

// The project settings sheet shows the spatial deck's scene in its own
// preview while its 3D switch is on: the 3D preview leaves the stage's node
// for the sheet's, leaves the stage's view mapping alone, and draws the
// current plane there; with the switch off the sheet shows the flat slide.
TEST_F(StagePreview3dWindow, TheProjectSheetShowsTheSceneInItsOwnPreview) {
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(until([&] {
    const auto* e = world().get_resource<engine::Engine>();
    return e && e->current_slide && preview_rect();
  })) << "the preview shows the slide";
  convert_deck();
  using tsr_app_commands::command::Command;
  world().write_message(Command(Command::Kind::ProjectSettings));
  ASSERT_TRUE(until([&] {
    bool still = true;
    for (const auto& [e, sheet] : world().query<ecs::Entity, const tessarine::project::Sheet>())
      still = still && sheet.progress == 1.0F;
    return still && sheet_picture() && state().target_node == sheet_picture() && state().camera &&
           preview_rect<tessarine::project::PreviewSlide>();
  })) << "the 3D preview moves to the sheet: node " << state().target_node.has_value() << ", sheet picture "
      << sheet_picture().has_value() << ", scene " << world().get_resource<tessarine::layout::Chrome>()->project_scene();
  EXPECT_FALSE(view().shown) << "the stage's view mapping is not written";
  const ui::Rect rect = *preview_rect<tessarine::project::PreviewSlide>();
  const auto* computed = world().get<ui::ComputedNode>(*sheet_picture());
  EXPECT_EQ(state().target_size, p3d::target_size(computed->size.x, computed->size.y));
  // The plane of the current slide in the sheet's picture, in the theme's
  // background; the flat slide fills the picture in the same colour.
  const deck_model::Color bg = world().get_resource<engine::Engine>()->current_slide->first.background;
  const std::array<double, 3> first{bg.r * 255.0, bg.g * 255.0, bg.b * 255.0};
  const int cx = int(std::lround(rect.min.x + rect.width() / 2)), y = int(std::lround(rect.min.y + rect.height() * 0.6));
  std::optional<window::Image> image;
  std::string detail;
  const bool shown = until([&] {
    image = shot("sheet3d.png");
    if (!image) return false;
    const auto middle = region(*image, cx - 4, y - 4, cx + 4, y + 4);
    const auto corner = region(*image, int(rect.min.x) + 2, int(rect.min.y) + 2, int(rect.min.x) + 8, int(rect.min.y) + 8);
    detail = "middle " + middle.describe() + "; corner " + corner.describe();
    // The scene's ground around the loosely framed plane is not the slide.
    return near(middle, first, 20) && !near(corner, first, 20);
  });
  EXPECT_TRUE(shown) << detail;
  if (const char* keep = std::getenv("TSR_KEEP_SHOTS"); keep != nullptr && image)
    (void)window::save_png(*image, std::filesystem::path(keep) / "sheet3d.png");

  world().write_message(Command(Command::Kind::ToggleProject3d));
  ASSERT_TRUE(until([&] { return !state().target_node; })) << "the switch off tears the 3D preview down";
  std::string flat;
  EXPECT_TRUE(until([&] {
    image = shot("sheet-flat.png");
    if (!image) return false;
    const auto corner = region(*image, int(rect.min.x) + 2, int(rect.min.y) + 2, int(rect.min.x) + 8, int(rect.min.y) + 8);
    flat = corner.describe();
    return near(corner, first, 20);
  })) << "the flat slide fills the picture: " << flat;
  if (const char* keep = std::getenv("TSR_KEEP_SHOTS"); keep != nullptr && image)
    (void)window::save_png(*image, std::filesystem::path(keep) / "sheet-flat.png");
}

}  // namespace
