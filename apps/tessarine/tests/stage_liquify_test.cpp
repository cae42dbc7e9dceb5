// The liquify brush in the stage modes' headless world
// (stage_crop_world.hpp): painting on the 400 x 300 picture's liquify item,
// the strokes a click or a drag stores, clamping, spacing, reconstruct and
// the older fixed-slot values, and the ends of the mode.
#include "deck_model/effect_data.hpp"
#include "stage_crop_world.hpp"
#include "tessarine/stage/liquify.hpp"
#include "tsr_model/effects.hpp"

namespace {

using namespace stage_modes_test;
namespace liquify = tessarine::stage::liquify;
using deck_model::effect_data::EffectData;
using deck_model::effect_data::LiquifyStrokes;

// The id of the liquify item on the picture; its brush settings and its strokes are stored under
// the same target.
constexpr std::uint64_t kItem = 3;

Target item(const CropWorld& w) {
  return tsr_model::effects::item_target(tsr_model::props::Owner::element(w.picture), kItem);
}

// An item with an empty stored list unless `fresh` (then its older
// fixed-slot defaults convert: slot 1 has a strength).
void start(CropWorld& w, std::vector<std::pair<const char*, double>> numbers = {}, bool fresh = false) {
  w.session().props.set(item(w), "type", PropValue::text("liquify"));
  // A list that is already stored is kept, which lets a test put its own strokes in before calling
  // this.
  if (!fresh && !w.session().props.get(item(w), "strokes"))
    w.session().props.set(item(w), "strokes",
                          PropValue::text(R"({"type":"liquify","value":{"referenceSize":null,"strokes":[]}})"));
  for (const auto& [key, value] : numbers) w.session().props.set(item(w), key, PropValue::number(value));
  w.select(w.picture);
  w.refresh();  // the slide counts as drawn with these values
  // Called directly instead of through a command. It has to follow the selection, because
  // selecting another element ends the mode.
  liquify::begin(w.st(), w.studio(), w.picture, kItem);
  ASSERT_TRUE(w.st().liquify);
}

// Empty when the value is missing, isn't text, doesn't parse or holds another effect's data. A
// list without strokes is still a value, so tests can tell "nothing painted" from "nothing
// readable".
std::optional<LiquifyStrokes> strokes(CropWorld& w) {
  const auto text = w.session().props.get(item(w), "strokes");
  if (!text || !text->as_str()) return std::nullopt;
  auto data = EffectData::from_json_text(*text->as_str());
  if (!data) return std::nullopt;
  const auto* list = std::get_if<LiquifyStrokes>(&data->value);
  return list ? std::optional(*list) : std::nullopt;
}

TEST(StageLiquify, AClickWithPushWritesNothingAndWithTwirlOneDab) {
  {
    CropWorld w;
    start(w);
    EXPECT_EQ(w.status(), "Drag on the element to paint a Liquify stroke. Press Escape to finish.");
    // An unchanged revision shows that the click wrote nothing at all, not merely that no stroke
    // was added.
    const auto revision = w.session().props.revision();
    w.frame(300, 250, true);
    w.frame(300, 250, false);
    EXPECT_EQ(w.session().props.revision(), revision);
    EXPECT_TRUE(w.st().liquify) << "the mode stays on";
  }
  {
    CropWorld w;
    // Mode 1 is twirl. Unlike push it needs no movement, so a plain click leaves a dab.
    start(w, {{"brushMode", 1}});
    w.frame(300, 250, true);
    w.frame(300, 250, false);
    const auto list = strokes(w);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->strokes.size(), 1u);
    // A dab is a stroke of no length. Its place is a fraction of the element: (300 - 100) / 400 =
    // 0.5.
    EXPECT_EQ(list->strokes[0].start, list->strokes[0].end);
    EXPECT_NEAR(list->strokes[0].end[0], 0.5, 1e-5);
    EXPECT_EQ(list->strokes[0].mode, deck_model::effect_data::LiquifyMode::Twirl);
    // The stored list had no reference size; writing the first stroke fills in the element's 400 x
    // 300.
    EXPECT_EQ(list->reference_size, (std::array<float, 2>{400, 300}));
  }
}

TEST(StageLiquify, ADragIsCutIntoStrokesByTheSpacing) {
  // The factor 300 is the picture's shorter side. 100 / 8.1 is about 12.3, rounded up to 13
  // strokes. At radius 0.005 the spacing would be 0.27 and is raised to 1, which gives 100.
  struct Case {
    double radius;
    std::size_t count;
  };
  // 100 units at radius 0.15: spacing 300 x 0.15 x 0.18 = 8.1, 13 strokes;
  // a tiny brush spaces them 1 unit apart, never less.
  for (const auto& c : {Case{0.15, 13}, Case{0.005, 100}}) {
    CropWorld w;
    start(w, {{"brushRadius", c.radius}});
    // The whole 100 units are covered in a single move, so the cutting depends on distance and not
    // on the number of frames.
    w.frame(200, 250, true);
    w.frame(300, 250, true);
    w.frame(300, 250, false);
    const auto list = strokes(w);
    ASSERT_TRUE(list) << c.radius;
    EXPECT_EQ(list->strokes.size(), c.count) << c.radius;
    // The last stroke reaches the pointer even though the length isn't a multiple of the spacing.
    EXPECT_NEAR(list->strokes.back().end[0], 0.5, 1e-5);
  }
}

TEST(StageLiquify, PointsClampToOneElementBeyondEachEdge) {
  CropWorld w;
  start(w, {{"brushRadius", 0.5}});
  w.frame(300, 250, true);
  // Far outside: (-5000 - 100) / 400 = -12.75 is held at -1, and (9000 - 100) / 300, about 29.7,
  // is held at 2.
  w.frame(-5000, 9000, true);
  w.frame(-5000, 9000, false);
  const auto list = strokes(w);
  ASSERT_TRUE(list);
  EXPECT_FLOAT_EQ(list->strokes.back().end[0], -1);
  EXPECT_FLOAT_EQ(list->strokes.back().end[1], 2);
}

TEST(StageLiquify, ReconstructRemovesOnlyStrokesEndingWithinTheRadius) {
  CropWorld w;
  // Stored before start(), which then leaves it alone. Both strokes touch (0.5, 0.5), the first
  // with its end and the second with its start.
  const std::string stored =
      R"({"type":"liquify","value":{"referenceSize":[400,300],"strokes":[)"
      R"({"mode":"push","start":[0.4,0.5],"end":[0.5,0.5],"radius":0.1,"strength":0.5},)"
      R"({"mode":"push","start":[0.5,0.5],"end":[0.9,0.9],"radius":0.1,"strength":0.5}]}})";
  w.session().props.set(item(w), "strokes", PropValue::text(stored));
  // Mode 4 is reconstruct. A radius of 0.15 is 0.15 x 300 = 45 slide units.
  start(w, {{"brushMode", 4}, {"brushRadius", 0.15}});
  const auto revision = w.session().props.revision();
  w.frame(150, 150, true);  // UV (0.125, 0.167): near neither end
  w.frame(150, 150, false);
  EXPECT_EQ(w.session().props.revision(), revision) << "nothing removed, nothing written";
  // This click is exactly on the first stroke's end, (300, 250). The second stroke starts there
  // too but ends at (460, 370), 200 units away, so it stays.
  w.frame(300, 250, true);
  w.frame(300, 250, false);
  const auto list = strokes(w);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->strokes.size(), 1u);
  EXPECT_FLOAT_EQ(list->strokes[0].end[0], 0.9f);
}

TEST(StageLiquify, FixedSlotValuesConvertOnTheFirstStroke) {
  CropWorld w;
  // Mode 2 is pinch for the new dab, while slot 1 keeps its own mode 3, bloat. Slots 2 to 4 have
  // strength 0 and so yield no stroke.
  start(w, {{"brushMode", 2}, {"strength1", 0.5}, {"mode1", 3}, {"x1", 0.2}, {"y1", 0.3}, {"radius1", 0.25},
            {"strength2", 0}, {"strength3", 0}, {"strength4", 0}},
        true);
  w.frame(300, 250, true);
  w.frame(300, 250, false);
  const auto list = strokes(w);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->strokes.size(), 2u) << "the slot with a strength, then the new dab";
  EXPECT_EQ(list->strokes[0].mode, deck_model::effect_data::LiquifyMode::Bloat);
  // The slot's x1 becomes the stroke's end point, already as a fraction of the element.
  EXPECT_FLOAT_EQ(list->strokes[0].end[0], 0.2f);
  EXPECT_EQ(list->strokes[1].mode, deck_model::effect_data::LiquifyMode::Pinch);
  EXPECT_EQ(list->reference_size, (std::array<float, 2>{400, 300}));
}

TEST(StageLiquify, AnotherSelectionOrEscapeEndsItWithoutWriting) {
  {
    CropWorld w;
    // Twirl, because a push click writes nothing anyway and would prove nothing about the dropped
    // stroke.
    start(w, {{"brushMode", 1}});
    w.frame(300, 250, true);
    // Changed while the button is still down, so the release arrives with the mode's element no
    // longer selected.
    w.select(w.heading);
    w.frame(300, 250, false);
    EXPECT_FALSE(w.st().liquify);
    ASSERT_TRUE(strokes(w));
    EXPECT_TRUE(strokes(w)->strokes.empty()) << "the stroke under way is dropped";
  }
  {
    CropWorld w;
    start(w);
    // Set by hand because press() doesn't run the pointer system, whereas frame() does and clears
    // the key afterwards.
    w.world.get_resource<window::KeyCodeInput>()->press(KeyCode::Escape);
    w.frame(300, 250, false);
    EXPECT_FALSE(w.st().liquify);
  }
  {
    CropWorld w;
    // Another effect type under the same item id. start() isn't used, as it would set the type to
    // liquify and assert that the mode is on.
    w.session().props.set(item(w), "type", PropValue::text("blur"));
    w.select(w.picture);
    liquify::begin(w.st(), w.studio(), w.picture, kItem);
    EXPECT_FALSE(w.st().liquify) << "only a liquify item";
  }
}

}  // namespace
