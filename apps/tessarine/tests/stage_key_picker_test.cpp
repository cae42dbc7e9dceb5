// The key picker in the stage modes' headless world (stage_crop_world.hpp):
// PickKeyColor on the picture's colour keyer, a click on the picture sending
// one sample request that the test answers as the render world would, the
// green test and the stored key, and the ends of the picker.
#include "deck_runtime/media_sample.hpp"
#include "stage_crop_world.hpp"
#include "tsr_model/effects.hpp"

namespace {

using namespace stage_modes_test;
namespace picker = tessarine::stage::key_picker;
using deck_runtime::media_sample::MediaSamples;

// The id of the effect item on the picture. The props target and the PickKeyColor command must
// both name it.
constexpr std::uint64_t kItem = 7;

Target keyer(const CropWorld& w) {
  return tsr_model::effects::item_target(tsr_model::props::Owner::element(w.picture), kItem);
}

void start(CropWorld& w) {
  // Holds the queue that a click writes its request to and that sample() empties, so it must exist
  // before the first click.
  w.world.insert_resource(MediaSamples{});
  // Set before the command is sent, as the picker works on an item of this type. Setting it also
  // alters the props, which is why the refresh follows.
  w.session().props.set(keyer(w), "type", PropValue::text("delta_keyer"));
  w.select(w.picture);
  w.refresh();  // the slide counts as drawn with these values
  // Written by hand because CropWorld::command() passes only a kind, while this command also names
  // the session, the element and the item.
  w.world.write_message(Command::PickKeyColor(w.session().id, w.picture, kItem));
  w.run_handler();
  ASSERT_TRUE(w.st().key_picker) << w.status();
}

// Clicks the picture's middle and answers the request with the sample.
void sample(CropWorld& w, picker::Sample answer) {
  // Press and release on one spot make the click: (300, 250) is 100 + 400 / 2 and 100 + 300 / 2.
  w.frame(300, 250, true);
  w.frame(300, 250, false);
  auto* samples = w.world.get_resource<MediaSamples>();
  std::vector<deck_runtime::media_sample::Request> requests;
  {
    std::lock_guard lock(samples->shared->mutex);
    // Swapping takes the requests out and leaves the queue empty. The block ends right after, so
    // the lock isn't held while the handlers run below.
    requests.swap(samples->shared->requests);
  }
  ASSERT_EQ(requests.size(), 1u) << "one request per click";
  EXPECT_EQ(requests[0].layer, w.layer);
  // The request carries slide units: neither the window's x of 170 nor the 200 measured from the
  // picture's left edge.
  EXPECT_NEAR(requests[0].x, 300, 0.01);
  EXPECT_TRUE(requests[0].reply.try_send(answer));
  // The answer is taken up by a handler run of its own, without another pointer frame.
  w.run_handler();
}

TEST(StageKeyPicker, AGreenSampleIsStoredAsTheKey) {
  struct Case {
    picker::Sample answer;
    std::string status;
    std::optional<std::string> key;
  };
  // Grey has no lead in green and is refused, while (0, 1, 0) shows that a lead of one step is
  // enough. The stored key is upper-case hex: 18, 200, 52 becomes 12, C8, 34. An empty answer
  // means that no pixel was found.
  const Case cases[] = {
      {std::array<std::uint8_t, 3>{128, 128, 128}, "Click a green area of the media", std::nullopt},
      {std::array<std::uint8_t, 3>{0, 1, 0}, "Picked the screen colour", "#000100"},
      {std::array<std::uint8_t, 3>{18, 200, 52}, "Picked the screen colour", "#12C834"},
      {std::nullopt, "No media pixel there. Try a visible green area.", std::nullopt},
  };
  for (const auto& c : cases) {
    CropWorld w;
    start(w);
    EXPECT_EQ(w.status(), "Click the green screen on the stage \u00b7 Esc cancels");
    sample(w, c.answer);
    EXPECT_EQ(w.status(), c.status);
    const auto key = w.session().props.get(keyer(w), "key");
    EXPECT_EQ(key ? std::optional(key->display()) : std::nullopt, c.key) << c.status;
    EXPECT_EQ(w.st().key_picker.has_value(), !c.key) << "a failed sample keeps the picker on";
  }
}

TEST(StageKeyPicker, APlayingSlideRefusesAndEscapeCancels) {
  {
    CropWorld w;
    // Marks the slide as playing. start() can't be used in this block because it asserts that the
    // picker came on.
    w.world.get_resource<tessarine::preview::Playback>()->at_rest = false;
    w.session().props.set(keyer(w), "type", PropValue::text("delta_keyer"));
    w.select(w.picture);
    w.refresh();
    w.world.write_message(Command::PickKeyColor(w.session().id, w.picture, kItem));
    w.run_handler();
    EXPECT_FALSE(w.st().key_picker);
    EXPECT_EQ(w.status(), "Stop slide playback to pick a screen colour");
  }
  {
    CropWorld w;
    start(w);
    w.press(KeyCode::Escape);
    EXPECT_FALSE(w.st().key_picker);
    EXPECT_EQ(w.status(), "Screen colour pick cancelled");
  }
}

TEST(StageKeyPicker, AnEditOrUndoEndsItSilently) {
  {
    CropWorld w;
    start(w);
    // Kept for comparison: ending silently means that the start prompt is still the status
    // afterwards.
    const std::string status = w.status();
    auto& editor = w.world.get_mut<doc::EditorDocument>(w.document)->bypass_change_detection().editor;
    editor.insert_text("x");
    // No editor system runs in this world, so the typed text reaches the studio only through this
    // call.
    w.studio().rederive(editor);
    w.run_handler();
    EXPECT_FALSE(w.st().key_picker);
    EXPECT_EQ(w.status(), status);
  }
  {
    CropWorld w;
    start(w);
    (void)tessarine::actions::perform(w.world, Command(Kind::Undo));
    w.run_handler();
    EXPECT_FALSE(w.st().key_picker);
    // The item's type was the last value set, yet it survives: the Undo was spent on ending the
    // picker.
    EXPECT_TRUE(w.session().props.get(keyer(w), "type")) << "Undo undid nothing";
  }
}

TEST(StageKeyPicker, ThePreviewShowsTheMediaWithoutEffects) {
  CropWorld w;
  start(w);
  // A copy, so the slide held by the engine keeps its own effects.
  deck_model::Slide slide = w.world.get_resource<engine::Engine>()->current_slide->first;
  // The world's layer starts without effects; one is added so that the empty list below means
  // something.
  slide.layers[0].effects.push_back(deck_model::EffectInstance("delta_keyer", {}));
  picker::preview(slide, *w.st().key_picker);
  EXPECT_TRUE(slide.layers[0].effects.empty());
}

TEST(StageKeyPicker, OnlyPicturesAndVideosSupportIt) {
  using K = tsr_model::deck::ElementKind;
  using M = tsr_blocks::MediaKind;
  // Builds a media element of the given kind, since support depends on the media kind as well as
  // on the element kind.
  const auto media = [](M m) {
    K k(K::Media);
    k.media = m;
    return k;
  };
  EXPECT_TRUE(picker::supports(K(K::Image)));
  EXPECT_TRUE(picker::supports(media(M::Video)));
  for (const auto m : {M::Webcam, M::Window, M::Screen, M::WebPage, M::Model})
    EXPECT_FALSE(picker::supports(media(m))) << static_cast<int>(m);
  EXPECT_FALSE(picker::supports(K(K::Paragraph)));
}

}  // namespace
