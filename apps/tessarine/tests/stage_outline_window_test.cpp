// The selection outline in the assembled program's window under Xvfb: the
// caret moved into an element's text selects it, and a ring in the accent
// colour shows 3 px outside its box on the slide preview while another
// element shows none; moving the caret moves the ring. Checked by region
// statistics of screenshots.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/run.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/outline.hpp"
#include "tessarine/state.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "tsr_blocks/block.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "shell_window.hpp"
#include "window_app.hpp"

namespace {

using namespace std::chrono_literals;
namespace engine = tessarine::engine;
namespace doc = tsr_document_session::document;

class StageOutlineWindow : public shell_test::ShellWindowTest {
 protected:
  void SetUp() override {
    if (!start_display()) return;
    auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
    auto studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks())).value();
    open(std::move(editor), std::move(studio));
  }

  ecs::World& world() { return app->world(); }
  ecs::Entity document() { return *doc::active_document_entity(world()); }
  const tsr_deck::SlideMap* map() {
    const auto* e = world().get_resource<engine::Engine>();
    return e && e->current_slide ? &e->current_slide->second : nullptr;
  }
  std::optional<ui::Rect> slide_rect() {
    for (const auto& [node, transform] :
         world()
             .query<const ui::ComputedNode, const ui::UiGlobalTransform,
                    ecs::With<engine::PreviewSlide>>())
      if (node.size.x > 100) return tessarine::stage::logical_rect(node, transform);
    return std::nullopt;
  }
  // The element's box on screen (logical px equal physical ones here).
  ui::Rect element_rect(const tsr_deck::ElementMap& entry) {
    const ui::Rect slide = *slide_rect();
    const float scale = world().get_resource<tessarine::stage::Stage>()->scale;
    const auto box = engine::element_box(entry.frame, scale);
    return {{slide.min.x + box.x, slide.min.y + box.y},
            {slide.min.x + box.x + box.width, slide.min.y + box.y + box.height}};
  }
  void caret_into(const tsr_deck::ElementMap& entry) {
    auto& editor = world().get_mut<doc::EditorDocument>(document())->get().editor;
    editor.move_cursor(entry.first_block, 0, false);
  }
  bool outlined() {
    for (ecs::Entity e : world().query<ecs::Entity, ecs::With<engine::SelectionOutline>>()) {
      (void)e;
      return true;
    }
    return false;
  }
  std::optional<std::uint64_t> selected() {
    return world().get<tessarine::state::Studio>(document())->session().element;
  }
};

// The accent of the light appearance, #2563EB.
constexpr std::array<double, 3> kAccent{0x25, 0x63, 0xEB};

bool accent(const test_support::RegionStats& r) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(r.mean[c] - kAccent[c]) > 24) return false;
  return true;
}

// Whether a 1 px ring 3 px outside the box shows in the accent: along the
// top edge between the corner and middle handles, and along the left edge
// between the corner and middle handles (rows and columns near the ring are
// searched, since the box's edges fall on fractional pixels).
struct Ring {
  bool top = false, left = false;
  std::string detail;
};
Ring ring(const window::Image& image, const ui::Rect& box) {
  const test_support::Picture p{image.width, image.height, image.rgba};
  Ring out;
  const int x0 = int(std::lround(box.min.x)), y0 = int(std::lround(box.min.y));
  const int mid_x = int(std::lround(box.center().x)), mid_y = int(std::lround(box.center().y));
  for (int d = 2; d <= 6; ++d) {
    const auto top = test_support::region(p, x0 + 2, y0 - d, mid_x - 6, y0 - d + 1);
    const auto left = test_support::region(p, x0 - d, y0 + 2, x0 - d + 1, mid_y - 6);
    out.top = out.top || accent(top);
    out.left = out.left || accent(left);
    out.detail += "row -" + std::to_string(d) + " " + top.describe() + "; column -" +
                  std::to_string(d) + " " + left.describe() + "\n";
  }
  return out;
}

TEST_F(StageOutlineWindow, TheSelectedElementShowsAnAccentRingAndTheOtherNone) {
  if (HasFatalFailure() || IsSkipped()) return;
  ASSERT_TRUE(until([&] { return map() && slide_rect(); })) << "the preview shows the slide";
  // The demo's two-column slide: the caret in its right column shows that
  // slide with the column selected.
  const auto& blocks = world().get<doc::EditorDocument>(document())->editor.blocks();
  const auto right = std::ranges::find_if(
      blocks, [](const tsr_blocks::Block& b) { return b.text.starts_with("Right:"); });
  ASSERT_NE(right, blocks.end());
  const std::size_t right_block = static_cast<std::size_t>(right - blocks.begin());
  world().get_mut<doc::EditorDocument>(document())->get().editor.move_cursor(right_block, 0, false);
  ASSERT_TRUE(until([&] {
    return map() && std::ranges::any_of(map()->elements, [&](const tsr_deck::ElementMap& e) {
             return e.first_block == right_block;
           });
  })) << "the two-column slide is shown";
  // Its two columns (the left one's block comes just before) lie side by
  // side, apart, each large enough for the ring's edges to clear the
  // handles.
  std::vector<const tsr_deck::ElementMap*> picked;
  for (const std::size_t block : {right_block - 1, right_block})
    for (const auto& entry : map()->elements)
      if (entry.first_block == block) picked.push_back(&entry);
  ASSERT_EQ(picked.size(), 2U);
  const ui::Rect left_rect = element_rect(*picked[0]), right_rect = element_rect(*picked[1]);
  for (const ui::Rect& r : {left_rect, right_rect}) {
    ASSERT_GT(r.width(), 60);
    ASSERT_GT(r.height(), 16);
  }
  ASSERT_LT(left_rect.max.x + 12, right_rect.min.x) << "the columns lie apart";
  const tsr_deck::ElementMap first = *picked[0], second = *picked[1];

  for (const auto& [on, off, name] :
       {std::tuple{first, second, "outline_first.png"}, std::tuple{second, first, "outline_second.png"}}) {
    caret_into(on);
    ASSERT_TRUE(until([&] { return selected() == on.id && outlined(); }))
        << name << ": the caret selects the element";
    const auto image = shot(name);
    ASSERT_TRUE(image) << name;
    const auto lit = ring(*image, element_rect(on));
    EXPECT_TRUE(lit.top && lit.left) << name << ": the selected element's ring\n" << lit.detail;
    const auto dark = ring(*image, element_rect(off));
    EXPECT_FALSE(dark.top || dark.left) << name << ": no ring round the other\n" << dark.detail;
  }
}

}  // namespace
