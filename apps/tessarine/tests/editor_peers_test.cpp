// Collaborators in the editor rows: a room peer's caret, selection and name
// label over the laid-out rows, the label fading 2 s after the caret moved.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "editor_views_world.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/comments.hpp"
#include "tessarine/sync/local.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"
#include "ui/ui.hpp"
#include "window/window.hpp"

namespace {

using namespace std::chrono_literals;
namespace local = tessarine::sync::local;
namespace render = tessarine::editor::render;
namespace tokens = tsr_design::tokens;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;

class Peers : public editor_views_test::Views {
 public:
  Peers() {
    clock = std::make_shared<ecs::ManualClock>();
    world().insert_resource(tsr_ui_schedule::DeadlineClock{clock});
    app.add_plugins(tessarine::sync::SyncPlugin{});
    // Laid out as a window lays it out: the toolkit's layout on a camera.
    app.add_plugins(window::WindowPlugin::without_primary_window());
    app.add_plugins(ui::UiPlugin{});
    world().spawn(window::Camera{});
    use(tsr_blocks::Editor::create({Block(1, BlockKind{}, "Hello world"), Block(2, BlockKind{}, "Second line")}));
    focus();
    settle();
  }
  bool run(local::Step s) { return local::run(s, world(), std::nullopt).has_value(); }
  void settle() {
    for (int i = 0; i < 3; ++i) step();
  }
  struct Label {
    std::string text;
    ui::Color background;
    float left = 0, top = 0;
  };
  std::vector<Label> labels() {
    std::vector<Label> out;
    for (const auto& [t, bg, n] :
         world().query<const ui::Text, const ui::BackgroundColor, const ui::Node, ecs::With<render::DecorationQuad>>())
      out.push_back({t.text, bg.color, n.left.value, n.top.value});
    return out;
  }
  // Quads two pixels wide in the colour: the carets drawn in it.
  std::vector<const ui::Node*> carets(ui::Color colour) {
    std::vector<const ui::Node*> out;
    for (const auto& [bg, n] :
         world().query<const ui::BackgroundColor, const ui::Node, ecs::With<render::DecorationQuad>,
                       ecs::Without<ui::Text>>())
      if (bg.color == colour && n.width.value == 2) out.push_back(&n);
    return out;
  }
  std::size_t boxes(float alpha) {
    std::size_t n = 0;
    for (const auto& bg : world().query<const ui::BackgroundColor, ecs::With<render::DecorationQuad>>())
      if (bg.color.a == alpha) ++n;
    return n;
  }
  std::shared_ptr<ecs::ManualClock> clock;
};

TEST(EditorPeers, ACaretLabelShowsTwoSecondsThenFadesAndTheCaretStays) {
  Peers w;
  const std::string name = "abcdefghijklmnopqrstuvwxyzABCD";
  ASSERT_EQ(name.size(), 30u);
  ASSERT_TRUE(w.run(local::steps::Serve{}));
  w.settle();
  EXPECT_TRUE(w.labels().empty()) << "nobody else is here";
  ASSERT_TRUE(w.run(local::steps::Peer{name}));
  ASSERT_TRUE(w.run(local::steps::PeerCursor{name, "Second", 3}));
  w.settle();
  const auto peers = w.studio().sync->peers();
  ASSERT_EQ(peers.size(), 1u);
  const ui::Color colour = tokens::tok(tokens::Tok::participant(peers[0].colour), false);

  auto shown = w.labels();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, name.substr(0, 24)) << "a long name is cut to 24 characters";
  EXPECT_EQ(shown[0].background, colour);
  const auto bars = w.carets(colour);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(shown[0].left, bars[0]->left.value) << "the label starts at the caret";
  EXPECT_EQ(shown[0].top, bars[0]->top.value - 15) << "and sits 15 px above it";
  const auto* deadlines = w.world().get_resource<tsr_ui_schedule::Deadlines>();
  ASSERT_TRUE(deadlines->armed);
  EXPECT_LE(*deadlines->armed, w.clock->now() + 2s);

  // Halfway through the fade, half opaque; then gone, the caret still drawn.
  w.clock->advance(2100ms);
  w.step();
  shown = w.labels();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NEAR(shown[0].background.a, 128 / 255.0f, 1e-3);
  ASSERT_TRUE(deadlines->armed);
  EXPECT_LE(*deadlines->armed, w.clock->now() + 16ms);
  w.clock->advance(200ms);
  w.step();
  EXPECT_TRUE(w.labels().empty());
  EXPECT_EQ(w.carets(colour).size(), 1u);

  // Moving again shows the label again; a selection draws faint boxes.
  ASSERT_TRUE(w.run(local::steps::PeerCursor{name, "Hello", 5}));
  w.settle();
  EXPECT_EQ(w.labels().size(), 1u);
  EXPECT_EQ(w.boxes(0.22f), 0u) << "a caret without an anchor selects nothing";

  // Offline, nobody is seen.
  ASSERT_TRUE(w.run(local::steps::Offline{true}));
  w.settle();
  EXPECT_TRUE(w.labels().empty());
  EXPECT_TRUE(w.carets(colour).empty());
}

TEST(EditorPeers, CommentedTextIsUnderlinedInItsAuthorsColourUntilResolved) {
  Peers w;
  ASSERT_TRUE(w.run(local::steps::Serve{}));
  w.settle();
  // The fixture's studio still holds the deck it started with.
  w.studio().rederive(w.editor());
  ASSERT_TRUE(w.studio().select_slide(w.editor(), 0));
  (void)w.editor().move_cursor(0, 6, false);
  (void)w.editor().move_cursor(0, 11, true);  // "world"
  w.studio().session().editor_focus = true;
  namespace cm = tessarine::sync::comments;
  const auto ran = cm::run(cm::Step{cm::targets::Here{}, "Which world?"}, w.world(), std::nullopt);
  ASSERT_TRUE(ran) << ran.error();
  w.settle();
  const auto author = cm::author(w.studio(), std::nullopt);
  const ui::Color colour = tokens::tok(cm::colour(w.studio(), author.id), false);
  const auto lines = [&] {
    std::size_t n = 0;
    for (const auto& [bg, node] :
         w.world().query<const ui::BackgroundColor, const ui::Node, ecs::With<render::DecorationQuad>,
                         ecs::Without<ui::Text>>())
      if (bg.color == colour && node.height.value == 2 && node.width.value > 10) ++n;
    return n;
  };
  EXPECT_EQ(lines(), 1u);
  const auto thread = tsr_model::comments::all(w.studio()->props);
  ASSERT_EQ(thread.size(), 1u);
  ASSERT_TRUE(cm::edit(w.studio(), tsr_app_commands::payloads::CommentAction::Resolve(thread[0].id)));
  w.settle();
  EXPECT_EQ(lines(), 0u);
}

}  // namespace
