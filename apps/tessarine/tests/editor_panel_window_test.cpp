// The editor panel in the assembled program's window under Xvfb: the state
// dump shows the editor area inside the editor column, and resizing the
// window from outside moves the inline toolbar between the header and its
// own row, seen in the dump and in screenshots.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tessarine/demo.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/dump_ui.hpp"
#include "tessarine/editor/panel.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/run.hpp"
#include "tessarine/state.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "tsr_design/tokens.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "window/render.hpp"
#include "window/screenshot.hpp"
#include "window/window.hpp"
#include "shell_window.hpp"
#include "window_app.hpp"

namespace {

using namespace std::chrono_literals;
namespace panel = tessarine::editor::panel;
namespace dump = tessarine::dump;
namespace tokens = tsr_design::tokens;

bool has(const dump::UiNode& node, std::string_view component) {
  for (const auto& c : node.components)
    if (c == component) return true;
  return false;
}

// The index of the node's parent in dump order: the nearest earlier node
// one level up.
std::optional<std::size_t> parent_in(const std::vector<dump::UiNode>& nodes, std::size_t i) {
  for (std::size_t j = i; j-- > 0;)
    if (nodes[j].depth + 1 == nodes[i].depth) return j;
  return std::nullopt;
}

std::optional<std::size_t> find_in(const std::vector<dump::UiNode>& nodes,
                                   std::string_view component) {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (has(nodes[i], component)) return i;
  return std::nullopt;
}

std::array<int, 4> rgba(tokens::Tok tok) {
  const ui::Color c = tokens::tok(tok, false);
  const auto u8 = [](float v) { return int(std::lround(v * 255)); };
  return {u8(c.r), u8(c.g), u8(c.b), 255};
}

class EditorPanelWindow : public shell_test::ShellWindowTest {
 protected:
  void SetUp() override {
    if (!start_display()) return;
    if (!test_support::require_tool("xdotool")) return;
    args = {"tessarine", "--window-size", "1920x1000"};
    auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
    auto studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks())).value();
    open(std::move(editor), std::move(studio));
    if (HasFatalFailure() || IsSkipped()) return;
    // The slide list stays open at every width, as when the user keeps it.
    app->world().resource_mut<tessarine::layout::Chrome>()->get().navigator_choice = true;
  }

  std::string x(const std::string& command) {
    return test_support::run_with_display(xvfb.display(), command);
  }
  // Frames until `done` holds, for at most 30 s.
  bool frames_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < end) {
      app->update();
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  ecs::Entity toolbar() {
    for (ecs::Entity e : app->world().query<ecs::Entity, ecs::With<panel::InlineToolbar>>())
      return e;
    return ecs::Entity::null();
  }
  panel::InlineToolbar places() { return *app->world().get<panel::InlineToolbar>(toolbar()); }
  bool in_header() {
    const ecs::Entity t = toolbar();
    return !t.is_null() && app->world().parent(t) == places().header_slot;
  }
  float window_width() {
    for (const auto& w :
         app->world().query<const window::Window, ecs::With<window::PrimaryWindow>>())
      return w.resolution.width();
    return 0;
  }
  void resize(int width, int height) {
    ASSERT_NE(x("xdotool search --name '^Untitled - Tessarine$' windowsize " +
                std::to_string(width) + " " + std::to_string(height) + " && echo ok"),
              "")
        << "the window could not be resized";
  }
  // Whether the dump puts the inline toolbar in the header (else in the
  // second row, directly under the editor column).
  std::optional<bool> dumped_in_header() {
    const auto nodes = dump::walk(app->world());
    const auto t = find_in(nodes, "InlineToolbar");
    if (!t) return std::nullopt;
    const auto parent = parent_in(nodes, *t);
    const auto grand = parent ? parent_in(nodes, *parent) : std::nullopt;
    if (!grand) return std::nullopt;
    if (has(nodes[*grand], "ToolbarHeader")) return true;
    if (has(nodes[*grand], "EditorColumn")) return false;
    return std::nullopt;
  }
  ui::Rect rect_of(ecs::Entity e) {
    const auto* c = app->world().get<ui::ComputedNode>(e);
    const auto* t = app->world().get<ui::UiGlobalTransform>(e);
    return ui::Rect::from_center_size(t->translation(), c->size);
  }
  test_support::Picture shot(const std::string& name) {
    image = ui_test::screenshot(*app);
    (void)window::save_png(image, ::testing::TempDir() + "editor_panel_" + name + "_" +
                                      std::to_string(::getpid()) + ".png");
    return {image.width, image.height, image.rgba};
  }
  // The share of the region's pixels within 3 of the colour.
  static double share_of(const test_support::Picture& p, const ui::Rect& r,
                         std::array<int, 4> colour) {
    std::size_t near = 0, all = 0;
    for (int y = int(r.min.y); y < int(r.max.y); ++y)
      for (int x0 = int(r.min.x); x0 < int(r.max.x); ++x0) {
        ++all;
        if (test_support::at(p, x0, y).all_near(colour, 3)) ++near;
      }
    return all ? double(near) / double(all) : 0;
  }

  window::Image image;
};

TEST_F(EditorPanelWindow, TheDumpShowsTheAreaInTheColumnAndTheToolbarFollowsTheWidth) {
  if (HasFatalFailure() || IsSkipped()) return;
  ecs::World& w = app->world();
  ASSERT_TRUE(frames_until([&] { return window_width() == 1920 && in_header(); }))
      << "wide window: the toolbar never reached the header";

  // The editor area sits in the editor column, after the header, the second
  // row, the link bar and the find bar.
  const auto nodes = dump::walk(w);
  const auto area = find_in(nodes, "EditorArea");
  ASSERT_TRUE(area) << dump::ui_section(w, nodes);
  bool inside = false;
  for (auto p = parent_in(nodes, *area); p && !inside; p = parent_in(nodes, *p))
    inside = has(nodes[*p], "EditorColumn");
  EXPECT_TRUE(inside) << dump::ui_section(w, nodes);
  const std::string report = dump::dump(w, "panel", 1);
  EXPECT_NE(report.find("EditorArea ["), std::string::npos) << report;
  EXPECT_EQ(dumped_in_header(), true) << dump::ui_section(w, nodes);

  // Wide: the chips show in the header beside the separator, and the second
  // row is gone.
  const auto wide = shot("wide");
  const panel::InlineToolbar at = places();
  const ui::Rect chips = rect_of(toolbar());
  const ui::Rect header = rect_of(w.parent(at.header_slot).value());
  EXPECT_GE(chips.min.y, header.min.y);
  EXPECT_LE(chips.max.y, header.max.y);
  EXPECT_GT(share_of(wide, chips, rgba(tokens::Tok(5))), 0.5) << "chip fills in the header";
  const ui::Rect line = rect_of(w.children(at.separator)[0]);
  EXPECT_TRUE(test_support::region(wide, int(line.min.x), int(line.min.y) + 2, int(line.max.x),
                                   int(line.max.y) - 2)
                  .all_near(rgba(tokens::Tok(11)), 3))
      << "the separator";
  EXPECT_EQ(w.get<ui::Node>(at.row)->display, ui::Display::None);

  // Narrow: the toolbar goes back to its row under the header.
  resize(960, 700);
  ASSERT_TRUE(frames_until([&] { return window_width() == 960 && !in_header(); }))
      << "narrow window: the toolbar stayed in the header";
  EXPECT_EQ(dumped_in_header(), false) << dump::ui_section(w, dump::walk(w));
  app->update();
  const auto narrow = shot("narrow");
  const ui::Rect row_chips = rect_of(toolbar());
  const ui::Rect narrow_header = rect_of(w.parent(at.header_slot).value());
  EXPECT_GE(row_chips.min.y, narrow_header.max.y) << "the chips sit below the header";
  EXPECT_GT(share_of(narrow, row_chips, rgba(tokens::Tok(5))), 0.5) << "chip fills in the row";
  const ui::Rect slot = rect_of(at.header_slot);
  EXPECT_LT(slot.width(), 1.0f) << "the empty header slot";
  EXPECT_EQ(w.get<ui::Node>(at.separator)->display, ui::Display::None);

  // Wide again: back in the header.
  resize(1920, 1000);
  ASSERT_TRUE(frames_until([&] { return window_width() == 1920 && in_header(); }))
      << "widened window: the toolbar did not come back";
  EXPECT_EQ(dumped_in_header(), true);
  app->update();
  const auto again = shot("widened");
  EXPECT_GT(share_of(again, rect_of(toolbar()), rgba(tokens::Tok(5))), 0.5);
}

}  // namespace
