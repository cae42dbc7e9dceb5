// The stage modes' headless world: a slide with a heading and one 400 x 300
// picture element whose picture layer the engine drew, a scripted pointer
// on a stage at scale 0.5, the crop and mask handlers run after the pointer
// each frame, and commands written as messages the way the dispatcher
// sends them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "deck_comp/compositor.hpp"
#include "deck_model/deck.hpp"
#include "deck_model/hash.hpp"
#include "deck_model/layer.hpp"
#include "ecs/ecs.hpp"
#include "laid_out_node.hpp"
#include "tessarine/actions.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/stage.hpp"
#include "tessarine/stage/crop.hpp"
#include "tessarine/stage/key_picker.hpp"
#include "tessarine/stage/mask.hpp"
#include "tessarine/stage/keys.hpp"
#include "tessarine/stage/pointer.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_design/hover.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/framing.hpp"
#include "tsr_model/props.hpp"
#include "ui/node.hpp"
#include "window/input.hpp"

namespace stage_modes_test {

namespace engine = tessarine::engine;
namespace stage = tessarine::stage;
namespace crop = tessarine::stage::crop;
namespace mask = tessarine::stage::mask;
namespace doc = tsr_document_session::document;
using deck_model::Transform2d;
using tessarine::state::Studio;
using tsr_app_commands::command::Command;
using Kind = Command::Kind;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using window::KeyCode;

// Window pixels per slide unit. The world's Stage gets this scale and frame() multiplies by it, so
// both have to use the same value.
constexpr float kScale = 0.5f;
// The slide's top-left corner in window pixels. The preview node is 960 x 540 around (500, 400),
// so its corner is at 500 - 480 = 20 and 400 - 270 = 130. Change it together with the lay_out
// calls in the constructor, or scripted pointers miss the slide points they name.
constexpr ui::Vec2 kCorner{20, 130};
// The picture element's frame: top-left (100, 100), 400 x 300.
const Transform2d kFrame = Transform2d::rect(100, 100, 400, 300);

// What a test can vary before the world is built; the constructor reads it once, so later changes
// have no effect. The pixel size counts only while with_pixels is true.
struct Setup {
  std::pair<std::uint32_t, std::uint32_t> pixels{800, 600};
  // When false, the engine is given no image data for pic.png, though the picture layer still
  // names its asset.
  bool with_pixels = true;
  // The layer's crop (left, top, right, bottom fractions), as the
  // converter draws a cropped picture.
  std::array<float, 4> crop{};
};

// The handlers' states are members because each system call gets its state wrapped in ecs::Local:
// what a handler remembers from one frame to the next lives here, separately for each world.
struct CropWorld {
  ecs::World world;
  ecs::Entity document;
  std::uint64_t picture = 0;
  std::uint64_t heading = 0;
  deck_model::LayerId layer;
  stage::PointerState memory;
  crop::HandleState handle_state;
  crop::OverlayState overlay_state;
  mask::HandleState mask_state;
  tessarine::stage::key_picker::HandleState picker_state;
  mask::OverlayState mask_overlay_state;
  stage::KeysState keys_state;
  stage::NudgeState nudge_state;
  // Moves only in frame(), by the seconds given there, so elapsed time in a test doesn't depend on
  // the machine. command() and press() leave it standing.
  std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);

  explicit CropWorld(Setup setup = {}) {
    world.insert_resource(engine::Engine());
    world.insert_resource(tessarine::preview::Playback::fresh());
    world.insert_resource(tessarine::layout::Chrome{});
    world.insert_resource(tsr_design::popover::PopoverState{});
    world.insert_resource(tsr_design::tooltip::CursorOverride{});
    world.insert_resource(window::KeyCodeInput{});
    world.add_message<window::KeyboardInput>();
    world.add_message<Command>();
    world.insert_resource(ecs::TimeUpdateStrategy::manual_instant(clock));
    world.insert_resource(ecs::Time{});
    stage::Stage st;
    st.scale = kScale;
    world.insert_resource(st);

    std::vector<tsr_blocks::Block> blocks;
    blocks.emplace_back(0, tsr_blocks::BlockKind::heading(1), "Cropping");
    // The block's text is just the placeholder and the embed carries the file name. That name must
    // equal the one given to store_image below.
    tsr_blocks::Block image(0, tsr_blocks::BlockKind::Image, std::string(tsr_blocks::kPlaceholder));
    image.embeds.push_back(tsr_blocks::Embed{0, 0, tsr_blocks::embeds::Image{"pic.png"}});
    blocks.push_back(std::move(image));
    auto made = Studio::create(tsr_model::props::Props{}).value();
    document = world.spawn(doc::EditorDocument{tsr_blocks::Editor::create(std::move(blocks))});
    world.insert(document, std::move(made));
    // The studio starts from empty props, so it is derived from the editor's blocks before the
    // element ids are looked up.
    studio().rederive(world.get<doc::EditorDocument>(document)->editor);
    EXPECT_TRUE(doc::activate_document(world, document));
    // Element ids come out of the derivation, so they are found by kind. With one image and one
    // heading block each kind matches once; with more, the last would win.
    for (const std::uint64_t id : session().slide_elements()) {
      const auto* el = session().slide_element(id);
      if (el->kind.tag == tsr_model::deck::ElementKind::Image) picture = id;
      if (el->kind.tag == tsr_model::deck::ElementKind::Headline) heading = id;
    }
    EXPECT_NE(picture, 0u) << "a picture element on the slide";

    auto& eng = *world.get_resource<engine::Engine>();
    // Ties the stored pixels to the picture layer; its value matters only in that both use the
    // same one.
    const auto asset = deck_model::AssetId::from_u128(77);
    if (setup.with_pixels) {
      engine::SlideImages list;
      deck_comp::ImageData data;
      data.asset = asset;
      data.width = setup.pixels.first;
      data.height = setup.pixels.second;
      eng.store_image("pic.png", data, list);
    }
    auto slide = deck_model::Slide::new_("s");
    auto pic = deck_model::Layer::new_("picture", deck_model::LayerKind::image(asset), kFrame);
    deck_model::Framing framing;
    // The picture fills its frame whatever its pixel size. Uncropped, the default 800 x 600 pixels
    // on 400 x 300 units give two pixels per unit both ways.
    framing.fit = deck_model::FitMode::Stretch;
    framing.crop = setup.crop;
    pic.framing = framing;
    // Read before the layer is moved into the slide on the next line.
    layer = pic.id;
    slide.layers.push_back(std::move(pic));
    tsr_deck::SlideMap map;
    // The hand-made map carries the key of the session's current slide and the ids found above,
    // which link the drawn layer to the document's element.
    map.slide = session().current_slide()->key;
    auto& entry = map.elements.emplace_back();
    entry.id = picture;
    entry.frame = kFrame;
    entry.parts.push_back(tsr_deck::PartMap{{layer}, 0, kFrame, false});
    auto& head = map.elements.emplace_back();
    head.id = heading;
    // Spans x 900 to 1500, clear of the picture's 100 to 500, so a pointer on the picture is never
    // over the heading. It has a frame but no drawn parts.
    head.frame = Transform2d::rect(900, 100, 600, 120);
    eng.current_slide.emplace(std::move(slide), std::move(map));

    const ecs::Entity area = world.spawn(ui::Node{}, tessarine::layout::PreviewArea{});
    ui_test::lay_out(world, area, {1000, 700}, {500, 400});
    const ecs::Entity preview = world.spawn(ui::Node{}, engine::PreviewSlide{});
    world.set_parent(preview, area);
    ui_test::lay_out(world, preview, {960, 540}, {500, 400});
    refresh();
  }

  // Hands out the studio without marking the component as changed, so a test's own reads and
  // writes don't look like an edit to change detection.
  Studio& studio() { return world.get_mut<Studio>(document)->bypass_change_detection(); }
  tsr_document_session::SessionState& session() { return studio().session(); }
  stage::Stage& st() { return *world.get_resource<stage::Stage>(); }
  const std::string& status() { return session().status; }
  // Stores the key computed from the present state as the converted one, in place of a real
  // conversion. After props are changed directly, call this before the next handler run if the
  // slide should count as up to date.
  void refresh() {
    auto* e = world.get_resource<engine::Engine>();
    e->converted = engine::candidate_key(*e, studio());
  }
  // Gives nullopt both when the picture has no such value and when the value has no number form.
  std::optional<double> num(std::string_view key) {
    const auto v = session().props.get(Target::element(picture), key);
    return v ? v->as_f64() : std::nullopt;
  }
  void select(std::uint64_t id) {
    const std::uint64_t only[] = {id};
    studio().select_nodes(only, true, id);
  }

  // Keys are cleared last, after the three handlers have had their turn to see them, so one key
  // press isn't reported again in the next run.
  void run_handler() {
    crop::handle(world, ecs::Local<crop::HandleState>(handle_state));
    mask::handle(world, ecs::Local<mask::HandleState>(mask_state));
    tessarine::stage::key_picker::handle(world,
                                         ecs::Local<tessarine::stage::key_picker::HandleState>(picker_state));
    world.get_resource<window::KeyCodeInput>()->clear();
  }
  // One frame with the scripted pointer at slide point (x, y), then the
  // handler.
  void frame(float x, float y, bool pressed, bool shift = false, double seconds = 0.05) {
    // Converts fractional seconds to the clock's whole ticks; the default frame lasts 50 ms.
    clock += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    world.insert_resource(ecs::TimeUpdateStrategy::manual_instant(clock));
    world.get_resource<ecs::Time>()->update_with_instant(clock);
    // Slide point to window point: (300, 250) becomes (20 + 150, 130 + 125) = (170, 255).
    st().scripted_pointer = stage::ScriptedPointer{{kCorner.x + x * kScale, kCorner.y + y * kScale}, pressed, shift, false};
    stage::pointer(world, ecs::Local<stage::PointerState>(memory));
    run_handler();
    refresh();
  }
  // Five frames, 0.25 s in all. The first only hovers, so that the second is a fresh press at the
  // same point, and the release comes at the end point without further movement.
  void drag(float x0, float y0, float x1, float y1, bool shift = false) {
    frame(x0, y0, false, shift);
    frame(x0, y0, true, shift);
    frame((x0 + x1) / 2, (y0 + y1) / 2, true, shift);
    frame(x1, y1, true, shift);
    frame(x1, y1, false, shift);
  }
  // Only for commands that need nothing but their kind. The pointer system doesn't run here.
  void command(Kind kind) {
    world.write_message(Command(kind));
    run_handler();
    refresh();
  }
  // Held keys go down first, so the main key arrives with its modifiers already pressed. The key
  // is given both as input state and as a message, and everything is released afterwards so no key
  // leaks into the next step.
  void press(KeyCode key, std::vector<KeyCode> held = {}) {
    auto* kb = world.get_resource<window::KeyCodeInput>();
    for (const auto k : held) kb->press(k);
    kb->press(key);
    world.write_message(window::KeyboardInput{key, {}, window::ButtonState::Pressed, {}, false, {}});
    stage::nudge(world, ecs::Local<stage::NudgeState>(nudge_state));
    run_handler();
    kb->release_all();
    kb->clear();
    refresh();
  }
  void start() {
    select(picture);
    command(Kind::Crop);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(st().crop) << status();
  }
  // Counts the entities carrying the marker M; pass another marker type to count a different
  // overlay's nodes.
  template <class M = crop::CropOutline>
  std::size_t outline_nodes() {
    std::size_t n = 0;
    for (ecs::Entity e : world.query<ecs::Entity, ecs::With<M>>()) {
      (void)e;
      ++n;
    }
    return n;
  }
};

}  // namespace stage_modes_test
