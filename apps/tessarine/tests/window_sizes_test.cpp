// The window's bars at its smallest size and larger ones, in the assembled
// program's window under Xvfb: the stage's control pills stay off the slide
// frame, the toolbar's long document title elides before the Preview
// button, and a palette row with a wide platform tag keeps the tag whole
// and elides its title. Checked by the laid-out rectangles and by region
// statistics of screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "shell_window.hpp"
#include "tessarine/document/new_deck.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/state.hpp"
#include "tsr_design/elide.hpp"
#include "tsr_design/popover.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace {

using Kind = tsr_app_commands::command::Command::Kind;

// The toolbar background (token 2, light).
constexpr std::array<int, 4> kToolbar{247, 247, 248, 255};

class WindowSizes : public shell_test::ShellWindowTest {
 protected:
  // Each case opens its own window; the screen holds the largest.
  void SetUp() override {
    started = test_support::start_sdl_display(xvfb, 2560, 1440);
    if (started) setenv("GPU_VALIDATION", "1", 1);
  }

  // The program over the new deck, saved under a long file name so the
  // title is long, in a window of the given size.
  void open_at(int width, int height) {
    if (app) ui_test::close_app(app);
    args = {"tessarine", "--window-size", std::to_string(width) + "x" + std::to_string(height)};
    auto deck = tessarine::document::new_deck();
    auto studio = tessarine::state::Studio::create(std::move(deck.props)).value();
    studio->path = "/tmp/Quarterly planning review for the whole team.tsr";
    open(std::move(deck.document), std::move(studio));
  }

  ui::Rect rect(ecs::Entity e) {
    const auto* node = app->world().get<ui::ComputedNode>(e);
    const auto* at = app->world().get<ui::UiGlobalTransform>(e);
    if (!node || !at) return {};
    return ui::Rect::from_center_size(at->translation() * node->inverse_scale_factor, node->logical_size());
  }
  template <class M>
  std::vector<ecs::Entity> marked() {
    std::vector<ecs::Entity> out;
    for (ecs::Entity e : app->world().query<ecs::Entity, ecs::With<M>>()) out.push_back(e);
    return out;
  }
  // The first entity under `root` (itself included) whose text satisfies `pick`.
  template <class F>
  std::optional<ecs::Entity> find_text(ecs::Entity root, F pick) {
    if (const auto* t = app->world().get<ui::Text>(root); t && pick(t->text)) return root;
    for (ecs::Entity c : app->world().children(root))
      if (auto found = find_text(c, pick)) return found;
    return std::nullopt;
  }
  std::optional<ecs::Entity> title_label() {
    for (auto [e, l] : app->world().query<ecs::Entity, const tessarine::layout::Lbl>())
      if (l.kind == tessarine::layout::LblKind::Title) return e;
    return std::nullopt;
  }
  static bool overlaps(const ui::Rect& a, const ui::Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
  }

  bool started = false;
};

TEST_F(WindowSizes, BarsTitleAndPaletteTagsKeepOutOfEachOthersWay) {
  if (!started) {
    if (test_support::under_ci()) FAIL() << "no X display";
    GTEST_SKIP() << "no X display";
  }
  struct Case {
    int width, height;
  };
  const Case cases[] = {{960, 600}, {1280, 800}, {2400, 1350}};
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(size);
    open_at(c.width, c.height);
    if (HasFatalFailure() || IsSkipped()) return;
    // Until the title has settled on its elided form.
    ASSERT_TRUE(until([&] {
      const auto name = title_label();
      const auto* elide = name ? app->world().get<tsr_design::elide::Elide>(*name) : nullptr;
      return elide && elide->full().starts_with("Quarterly");
    }));
    const auto image = shot("sizes-" + size + ".png");
    ASSERT_TRUE(image);
    ASSERT_EQ(int(image->width), c.width);

    // The pills and the slide frame.
    const auto slide_frames = marked<tessarine::layout::SlideFrame>();
    ASSERT_EQ(slide_frames.size(), 1u);
    const ui::Rect frame = rect(slide_frames.front());
    ASSERT_GT(frame.width(), 100) << "the slide is shown";
    const auto pills = marked<tessarine::layout::StageControls>();
    ASSERT_EQ(pills.size(), 4u);
    for (const ecs::Entity p : pills) {
      const ui::Rect bar = rect(p);
      EXPECT_FALSE(overlaps(bar, frame)) << "pill (" << bar.min.x << "," << bar.min.y << ")-(" << bar.max.x << ","
                                         << bar.max.y << ") over the frame (" << frame.min.x << "," << frame.min.y
                                         << ")-(" << frame.max.x << "," << frame.max.y << ")";
    }
    // Under each pill's span the frame's near border row shows the border
    // (over the slide), not the pill's light fill (#F7F7F8).
    for (const ecs::Entity p : pills) {
      const ui::Rect bar = rect(p);
      const int x0 = int(std::max(bar.min.x, frame.min.x + 3)), x1 = int(std::min(bar.max.x, frame.max.x - 3));
      if (x1 <= x0) continue;
      const int y = bar.min.y > frame.max.y ? int(frame.max.y) - 1 : int(frame.min.y);
      const auto row = region(*image, x0, y, x1, y + 1);
      EXPECT_LT(row.mean[0], 235) << "frame border row at y " << y << " under a pill: " << row.describe();
    }

    // The title ends before the Preview button, with bare toolbar between.
    const auto name = title_label();
    ASSERT_TRUE(name);
    const auto* text = app->world().get<ui::Text>(*name);
    ASSERT_TRUE(text);
    const auto preview = find_text(marked<tessarine::layout::toolbar::ToolbarLeading>().front(),
                                   [](const std::string& t) { return t == "Preview"; });
    ASSERT_TRUE(preview) << "the Preview toggle's caption";
    auto button = app->world().parent(*preview);
    while (button && rect(*button).height() < 24) button = app->world().parent(*button);
    ASSERT_TRUE(button);
    const ui::Rect toggle = rect(*button), title = rect(*name);
    EXPECT_LT(toggle.max.x, title.min.x) << "title " << text->text << " at " << title.min.x << ", Preview ends "
                                          << toggle.max.x;
    if (title.min.x - toggle.max.x >= 4) {
      const auto between = region(*image, int(toggle.max.x) + 1, 10, int(title.min.x) - 1, 42);
      EXPECT_TRUE(between.all_near(kToolbar, 3)) << "between Preview and the title: " << between.describe();
    }
    EXPECT_LE(title.width(), 310.5f) << "the title label's widest";

    // The palette: the webcam row's platform tag stays inside its row and
    // the row's title elides.
    app->world().write_message(tsr_app_commands::command::Command(Kind::OpenPalette));
    frames(4);
    const auto* state = app->world().get_resource<tsr_design::popover::PopoverState>();
    ASSERT_TRUE(state && state->open) << "the palette opens";
    const ecs::Entity panel = state->open->panel;
    const auto tag = find_text(panel, [](const std::string& t) { return t.starts_with("macOS \u00B7 iPadOS"); });
    ASSERT_TRUE(tag) << "the webcam row's tag";
    ecs::Entity row = *tag;
    while (app->world().get<tsr_design::popover::PopRow>(row) == nullptr) {
      const auto up = app->world().parent(row);
      ASSERT_TRUE(up);
      row = *up;
    }
    // The title elides when the tag leaves it too little room (how much
    // depends on the interface font): shortened, it ends with "…".
    frames(8);
    bool found = false;
    for (auto [e, elide] : app->world().query<ecs::Entity, const tsr_design::elide::Elide>())
      if (elide.full() == "Insert webcam") {
        found = true;
        const auto* t = app->world().get<ui::Text>(e);
        ASSERT_TRUE(t);
        if (elide.shown < elide.total()) {
          EXPECT_TRUE(t->text.ends_with("\u2026")) << t->text;
        }
      }
    EXPECT_TRUE(found) << "the webcam row's title is elided text";
    frames(4);
    const ui::Rect row_box = rect(row), tag_box = rect(*app->world().parent(*tag));
    EXPECT_GE(tag_box.min.x, row_box.min.x);
    EXPECT_LE(tag_box.max.x, row_box.max.x) << "tag ends " << tag_box.max.x << ", row ends " << row_box.max.x;
    const auto* tag_text = app->world().get<ui::TextLayoutInfo>(*tag);
    ASSERT_TRUE(tag_text);
    EXPECT_LE(tag_text->size.x, rect(*tag).width() + 0.5f) << "the tag's text is whole";
    const auto palette = shot("sizes-palette-" + size + ".png");
    ASSERT_TRUE(palette);
    // The tag's border shows at its right end, inside the panel.
    const auto edge = region(*palette, int(tag_box.max.x) - 2, int(tag_box.min.y) + 3, int(tag_box.max.x),
                             int(tag_box.max.y) - 3);
    EXPECT_LT(edge.min[0], 240) << "the tag's right border: " << edge.describe();
  }
}

}  // namespace
