// Stage world tests' slide: the demo deck open in one document on its first
// slide with three elements, which the converted map places at frames chosen
// here, and the preview slide drawn 960 px wide (stage scale 0.5) with its
// top-left corner at (20, 130), inside a 1000 x 700 preview area about
// (500, 400).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "deck_model/transform.hpp"
#include "ecs/ecs.hpp"
#include "laid_out_node.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"

namespace stage_test {

inline constexpr float kScale = 0.5F;
inline constexpr ui::Vec2 kSlideCorner{20, 130};

struct DemoSlide {
  ecs::Entity document;
  ecs::Entity preview;
  std::vector<std::uint64_t> ids;  // the three elements, in map order
};

// Opens the slide in `world`, which already holds an `engine::Engine`; adds
// the `stage::Stage` at the scale above.
inline DemoSlide open_demo_slide(ecs::World& world) {
  namespace doc = tsr_document_session::document;
  using deck_model::Transform2d;
  tessarine::stage::Stage stage;
  stage.scale = kScale;
  world.insert_resource(stage);
  DemoSlide slide;
  auto blocks = tessarine::demo::blocks();
  auto studio = tessarine::state::Studio::create(tessarine::demo::props(blocks)).value();
  slide.document = world.spawn(doc::EditorDocument{tsr_blocks::Editor::create(std::move(blocks))});
  world.insert(slide.document, std::move(studio));
  auto& session = world.get_mut<tessarine::state::Studio>(slide.document)->bypass_change_detection();
  session.rederive(world.get<doc::EditorDocument>(slide.document)->editor);
  EXPECT_TRUE(doc::activate_document(world, slide.document));
  for (std::size_t i = 0; i < session->deck.slides.size() && slide.ids.size() < 3; ++i) {
    session->current = i;
    slide.ids = session->slide_elements();
  }
  EXPECT_GE(slide.ids.size(), 3U) << "a demo slide with three elements";
  slide.ids.resize(3);
  tsr_deck::SlideMap map;
  const std::vector<Transform2d> frames{Transform2d::rect(100, 100, 400, 200), Transform2d::rect(800, 500, 300, 300),
                                        Transform2d::rect(1300, 200, 200, 100)};
  for (std::size_t i = 0; i < 3; ++i) {
    auto& entry = map.elements.emplace_back();
    entry.id = slide.ids[i];
    entry.frame = frames[i];
  }
  world.get_resource<tessarine::engine::Engine>()->current_slide.emplace(deck_model::Slide::new_("s"),
                                                                         std::move(map));
  const ecs::Entity area = world.spawn(ui::Node{}, tessarine::layout::PreviewArea{});
  ui_test::lay_out(world, area, {1000, 700}, {500, 400});
  slide.preview = world.spawn(ui::Node{}, tessarine::engine::PreviewSlide{});
  world.set_parent(slide.preview, area);
  ui_test::lay_out(world, slide.preview, {960, 540}, {500, 400});
  return slide;
}

}  // namespace stage_test
