// Right clicks on the stage in a headless world: the element meant (a locked
// one too), the selection and focus they leave and the menu they ask for;
// and the hit test's depth filter in the 3D view.
#include <gtest/gtest.h>

#include <vector>

#include "demo_stage.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/menu/context.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/context.hpp"
#include "tessarine/preview/view3d.hpp"
#include "tessarine/stage/pointer.hpp"
#include "tessarine/stage/select.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/context.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/props.hpp"

namespace {

namespace stage = tessarine::stage;
namespace menu = tessarine::menu::context;
namespace doc = tsr_document_session::document;
using stage_test::kScale;
using tsr_model::props::Target;
constexpr ui::Vec2 kContextCorner = stage_test::kSlideCorner;

// Opens the demo slide in a bare world and runs the context menu system by hand, without an app
// loop. A test edits or selects through the helpers, has refresh() mark the deck as up to date,
// then calls right_click() and compares the returned menu with the selection and focus left
// behind.
struct ContextWorld {
  ecs::World world;
  stage_test::DemoSlide slide;
  // Kept by the fixture and not inside right_click(), so every click in a test hands the system
  // the same object as its ecs::Local.
  stage::context::ContextState memory;

  // refresh() has to come last: it reads the Engine resource, and it reaches the studio through
  // slide.document, which is set only once the demo slide is open.
  ContextWorld() {
    world.insert_resource(tessarine::engine::Engine());
    world.insert_resource(tessarine::preview::Playback::fresh());
    world.insert_resource(tessarine::layout::Chrome{});
    world.insert_resource(menu::Pending{});
    world.add_message<tsr_design::context::ContextClick>();
    slide = stage_test::open_demo_slide(world);
    refresh();
  }
  tessarine::state::Studio& studio() {
    return world.get_mut<tessarine::state::Studio>(slide.document)->bypass_change_detection();
  }
  tsr_blocks::Editor& editor() {
    return world.get_mut<doc::EditorDocument>(slide.document)->bypass_change_detection().editor;
  }
  // Stores the key of the studio's present state as the converted one, so the deck counts as
  // derived from it. The slide itself is not rebuilt here. An edit made after this call leaves the
  // deck stale until the next one.
  void refresh() {
    auto* engine = world.get_resource<tessarine::engine::Engine>();
    engine->converted = tessarine::engine::candidate_key(*engine, studio());
  }
  void select(std::vector<std::uint64_t> ids) {
    stage::select_ids(studio(), editor(), ids);
    refresh();
  }
  // A right click at slide point (x, y) on the preview slide node.
  menu::Context right_click(float x, float y) {
    // A fresh Pending keeps an earlier click's menu from being returned when this click asks for
    // none.
    world.insert_resource(menu::Pending{});
    const ui::Vec2 at = kContextCorner + ui::Vec2{x, y} * kScale;
    world.write_message(tsr_design::context::ContextClick{slide.preview, {at.x, at.y}});
    stage::context::context(world, ecs::Local<stage::context::ContextState>(memory));
    return world.get_resource<menu::Pending>()->context;
  }
};

TEST(StageContext, ALockedElementGetsTheElementMenuSelected) {
  ContextWorld w;
  // Set before select(), whose refresh() then covers this edit too. The selection starts on
  // another element and the editor starts with the focus, so the checks below can pass only if the
  // click changed both.
  w.studio()->props.set(Target::element(w.slide.ids[0]), "locked", tsr_model::props::PropValue::boolean(true));
  w.select({w.slide.ids[2]});
  w.studio()->editor_focus = true;
  EXPECT_EQ(w.right_click(300, 200).kind, menu::Kind::Element);
  EXPECT_EQ(w.studio()->selected(), (std::vector<std::uint64_t>{w.slide.ids[0]}));
  EXPECT_TRUE(w.world.get_resource<stage::Stage>()->focused) << "the stage takes the keyboard";
  EXPECT_FALSE(w.studio()->editor_focus);
}

TEST(StageContext, AMultipleSelectionStaysAndEmptySpaceKeepsIt) {
  ContextWorld w;
  w.select({w.slide.ids[0], w.slide.ids[2]});
  const auto both = w.studio()->selected();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(w.right_click(1400, 250).kind, menu::Kind::Element);
  EXPECT_EQ(w.studio()->selected(), both);
  EXPECT_EQ(w.right_click(1000, 1000).kind, menu::Kind::Stage);
  EXPECT_EQ(w.studio()->selected(), both);
}

TEST(StageContext, AStaleDeckOpensNoMenu) {
  ContextWorld w;
  // No refresh() follows this edit, so the stored key no longer matches. The same point opens the
  // element menu in the locked element's test, which leaves the stale deck as the reason for
  // getting none here.
  w.editor().move_cursor(0, 0, false);
  w.editor().insert_text("x");  // the deck is not derived from this yet
  EXPECT_EQ(w.right_click(300, 200).kind, menu::Kind::None);
}

// The number before the point is the depth of the plane being tested. Element ids[1] is listed at
// 50, so it is hit at 50 and missed at 0. Element ids[0] has no entry and behaves as if it stood
// at 0.
TEST(StageContext, InTheThreeDViewOnlyThePlaneAtTheDepthIsHit) {
  ContextWorld w;
  const auto& map = w.world.get_resource<tessarine::engine::Engine>()->current_slide->second;
  tessarine::preview3d::View3d view;
  view.shown = true;
  view.depths = {{w.slide.ids[1], 50.0f}};
  const auto& session = w.studio().session();
  // A miss is a null pointer; turning it into 0 lets hits and misses be compared as plain ids.
  const auto id = [](const tsr_deck::ElementMap* e) { return e ? e->id : 0; };
  EXPECT_EQ(id(stage::hit_on(map, session, &view, 0, 950, 650)), 0u) << "that element stands off the plane";
  EXPECT_EQ(id(stage::hit_on(map, session, &view, 50, 950, 650)), w.slide.ids[1]);
  EXPECT_EQ(id(stage::hit_on(map, session, &view, 50, 300, 200)), 0u);
  EXPECT_EQ(id(stage::hit_on(map, session, &view, 0, 300, 200)), w.slide.ids[0]);
  // The entry of 50 stays in the list, so the hit at depth 0 below shows that depths are ignored
  // while the view is hidden.
  view.shown = false;
  EXPECT_EQ(id(stage::hit_on(map, session, &view, 0, 950, 650)), w.slide.ids[1]) << "the flat view has no planes";
}

}  // namespace
