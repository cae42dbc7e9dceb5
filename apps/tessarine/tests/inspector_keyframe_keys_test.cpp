// The key buttons and the values at the playhead that the inspector's
// fields show while keyframes are recorded: one element keyed on
// "opacity" at frames 0 and 60, read through `form_values` with the
// session's keyframe context set by hand.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "inspector_world.hpp"
#include "tessarine/inspector.hpp"
#include "tessarine/session_systems.hpp"
#include "tsr_inspector_ui/definitions.hpp"
#include "tsr_inspector_ui/forms.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace {

namespace spec = tsr_design::form::spec;
namespace insp = tessarine::inspector;
namespace kf = tsr_model::keyframes;
using tsr_design::form::accessory::AccessoryGlyph;
using tsr_document_session::PropEdit;
using inspector_test::field;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using Appearance = tsr_app_commands::payloads::Appearance;

// The same numeric control serves every key, even the text field el.layer-name and the colour
// field el.color. Those cases still expect a Text value, so what is shown follows the key's route
// and the stored data, not the control.
spec::RowSpec keys_number_row(std::string_view key) {
  return spec::RowSpec::new_("Row", field(key), tsr_inspector_ui::definitions::num("", 0, 100, 1));
}

// Runs from 40 at frame 0 to 100 at frame 60, so frame 30 is expected to sample to (40 + 100) / 2
// = 70. That differs from both keys and from the stored 80, so a wrong source for the shown value
// cannot pass unnoticed.
kf::Track opacity_track() {
  kf::NumKey first, second;
  first.frame = 0;
  first.value = 40;
  second.frame = 60;
  second.value = 100;
  return kf::Track{kf::Body{kf::NumberTrack{{}, {first, second}, {}}}, kf::Address::property("opacity"),
                   kf::Repeat::Hold};
}

// Tests read this track only at frame 0, where the result is the red key itself. The expected
// "#FF0000" therefore does not depend on how two colours are blended.
kf::Track colour_track(const std::string& key) {
  kf::ColorKey red, blue;
  red.frame = 0;
  red.color = kf::Rgba(1, 0, 0, 1);
  blue.frame = 90;
  blue.color = kf::Rgba(0, 0, 1, 1);
  return kf::Track{kf::Body{kf::ColorTrack{{red, blue}}}, kf::Address::property(key), kf::Repeat::Hold};
}

// One slide: a title and three paragraphs (ids 10 to 13); paragraph 11
// stores opacity 80 and x 12 and carries the opacity track.
class KeysWorld : public inspector_test::InspectorSession {
 public:
  void SetUp() override {
    InspectorSession::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // lines below would go on using a session that was never fully made.
    if (HasFatalFailure()) return;
    // The stored values are the ones a field shows when no track applies. x gets no track, which
    // makes it the never keyed field of the tests.
    props().set(Target::element(11), "opacity", PropValue::number(80));
    props().set(Target::element(11), "x", PropValue::number(12));
    ASSERT_TRUE(kf::put(props(), Owner::element(11), opacity_track()).has_value());
  }
  // Sets only the two fields that switch recording on and place the playhead. A base edit or a
  // pending question already in the context stays, so callers may set those before or after.
  void record(std::uint32_t frame) {
    studio()->keyframes.active = true;
    studio()->keyframes.frame = frame;
  }
  // Builds a form of a single row over the given elements, computes the values of the whole form
  // and picks out the row's own key. Passing several ids tests how a selection is combined; the
  // default is the one element with a track.
  spec::Shown shown(std::string_view key, std::vector<std::uint64_t> elements = {11}) {
    const auto form = form_over({keys_number_row(key)}, std::move(elements));
    return insp::form_values(studio(), Appearance::Light, &form).get(key);
  }
};

// Each case arranges the keyframe context from a clean start, then checks button, value and
// inheritance together. The value expected tells which source won: 80 is stored, 70 or 40 comes
// from the track, 55 is a pending edit.
TEST_F(KeysWorld, EachSituationShowsItsButtonAndValue) {
  const std::string opacity_base =
      "Editing the base value of Opacity: the track is not changed. Move the playhead to go back.";
  struct Case {
    const char* name;
    const char* key;
    std::function<void(KeysWorld&)> arrange;
    std::optional<AccessoryGlyph> glyph;  // none: no button
    const char* tooltip;
    // Empty means the field has no value of its own to show, as for a pending unset, where
    // `inherited` is expected to be true.
    std::optional<spec::Value> value;
    bool inherited;
  };
  const std::vector<Case> cases = {
      {"recording off", "el.opacity", [](KeysWorld&) {}, std::nullopt, "", spec::Value::Num(80), false},
      {"a never keyed field", "el.x", [](KeysWorld& w) { w.record(30); }, AccessoryGlyph::Empty,
       "Add a key for Position X\n at frame 30", spec::Value::Num(12), false},
      {"playhead 0", "el.opacity", [](KeysWorld& w) { w.record(0); }, AccessoryGlyph::Filled,
       "Remove the key of Opacity\n at frame 0", spec::Value::Num(40), false},
      {"playhead 30", "el.opacity", [](KeysWorld& w) { w.record(30); }, AccessoryGlyph::Outlined,
       "Add a key for Opacity\n at frame 30, sampled from its curve", spec::Value::Num(70), false},
      {"a route that cannot be keyed", "el.layer-name",
       [](KeysWorld& w) {
         w.props().set(Target::element(11), "layer-name", PropValue::text("Intro"));
         w.record(30);
       },
       AccessoryGlyph::Unavailable, "Layer Name: A name is editor metadata and does not change over time.",
       spec::Value::Text("Intro"), false},
      {"the base-edit field", "el.opacity",
       [](KeysWorld& w) {
         w.record(30);
         // The base edit names both element and property. As both match the field, it shows the
         // stored 80 instead of the sampled 70, and the tooltip explains the mode rather than
         // offering a key.
         w.studio()->keyframes.base = std::pair{Target::element(11), std::string("opacity")};
       },
       AccessoryGlyph::Outlined, opacity_base.c_str(), spec::Value::Num(80), false},
      {"another element's base edit", "el.opacity",
       [](KeysWorld& w) {
         w.record(30);
         // Same property but element 12, so element 11 is unaffected and still shows 70 from its
         // curve.
         w.studio()->keyframes.base = std::pair{Target::element(12), std::string("opacity")};
       },
       AccessoryGlyph::Outlined, "Add a key for Opacity\n at frame 30, sampled from its curve",
       spec::Value::Num(70), false},
      {"a pending value at the playhead", "el.opacity",
       [](KeysWorld& w) {
         w.record(30);
         // The question was asked at frame 30, where the playhead stands, so its 55 takes
         // precedence over the sampled 70. No key is written yet, which is why the glyph stays
         // Outlined.
         w.studio()->keyframes.ask = tsr_document_session::keyframes::Ask{
             {PropEdit{Target::element(11), "opacity", PropValue::number(55)}}, "Add a key?", 30};
       },
       AccessoryGlyph::Outlined, "Add a key for Opacity\n at frame 30, sampled from its curve",
       spec::Value::Num(55), false},
      {"a pending unset", "el.opacity",
       [](KeysWorld& w) {
         w.record(30);
         // An edit without a value asks to unset the property. The pending state still wins over
         // the curve, so neither 70 nor 80 may appear.
         w.studio()->keyframes.ask = tsr_document_session::keyframes::Ask{
             {PropEdit{Target::element(11), "opacity", std::nullopt}}, "Add a key?", 30};
       },
       AccessoryGlyph::Outlined, "Add a key for Opacity\n at frame 30, sampled from its curve", std::nullopt,
       true},
      {"a pending value asked at another frame", "el.opacity",
       [](KeysWorld& w) {
         w.record(30);
         // Asked at frame 20 while the playhead is at 30: the pending 55 belongs to another moment
         // and the curve's 70 is shown.
         w.studio()->keyframes.ask = tsr_document_session::keyframes::Ask{
             {PropEdit{Target::element(11), "opacity", PropValue::number(55)}}, "Add a key?", 20};
       },
       AccessoryGlyph::Outlined, "Add a key for Opacity\n at frame 30, sampled from its curve",
       spec::Value::Num(70), false},
      {"a pending value without a track", "el.x",
       [](KeysWorld& w) {
         w.record(30);
         // The frames match here, yet x has no track, so the pending 99 is not shown and the
         // stored 12 remains.
         w.studio()->keyframes.ask = tsr_document_session::keyframes::Ask{
             {PropEdit{Target::element(11), "x", PropValue::number(99)}}, "Add a key?", 30};
       },
       AccessoryGlyph::Empty, "Add a key for Position X\n at frame 30", spec::Value::Num(12), false},
      {"a keyed colour lane", "el.color",
       [](KeysWorld& w) {
         ASSERT_TRUE(kf::put(w.props(), Owner::element(11), colour_track("color")).has_value());
         w.record(0);
       },
       AccessoryGlyph::Filled, "Remove the key of Color\n at frame 0", spec::Value::Text("#FF0000"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears recording, base edit and pending question left by the previous case. Properties
    // written by a case stay in the store, so a new case must not rely on layer-name or color
    // being unset.
    studio()->keyframes = {};
    c.arrange(*this);
    const auto got = shown(c.key);
    if (!c.glyph) {
      EXPECT_FALSE(got.accessory.has_value());
    } else {
      // Must be an ASSERT, since the next two lines dereference the accessory.
      ASSERT_TRUE(got.accessory.has_value());
      EXPECT_EQ(got.accessory->glyph, *c.glyph);
      EXPECT_EQ(got.accessory->text, c.tooltip);
    }
    EXPECT_EQ(got.value, c.value);
    EXPECT_EQ(got.inherited, c.inherited);
    EXPECT_FALSE(got.mixed);
  }
}

TEST_F(KeysWorld, DiamondStatesCarryTheTooltipForDifferingSelections) {
  // Frame 30 lies between the two opacity keys, and x has no keys at all, so one playhead position
  // covers both the sampled and the never keyed button.
  record(30);
  const auto never = shown("el.x");
  ASSERT_TRUE(never.accessory);
  EXPECT_EQ(never.accessory->differ_text, "Add the missing keys for Position X\n at frame 30");
  const auto sampled = shown("el.opacity");
  ASSERT_TRUE(sampled.accessory);
  EXPECT_EQ(sampled.accessory->differ_text, "Add the missing keys for Opacity\n at frame 30");
  // The unkeyable and base-editing buttons have none.
  studio()->keyframes.base = std::pair{Target::element(11), std::string("opacity")};
  EXPECT_EQ(shown("el.opacity").accessory->differ_text, std::nullopt);
  EXPECT_EQ(shown("el.layer-name").accessory->differ_text, std::nullopt);
}

// A button for several elements counts as filled only when each of them has a key at the playhead;
// one key among two gives Partial, and the tooltip offers to add what is missing.
TEST_F(KeysWorld, SelectedElementsCombineTheirButtons) {
  struct Case {
    const char* name;
    std::uint32_t frame;
    bool second_keyed;
    AccessoryGlyph glyph;
    const char* tooltip;
  };
  const Case cases[] = {
      {"one keyed at the playhead, one never keyed", 0, false, AccessoryGlyph::Partial,
       "Add the missing keys for Opacity\n at frame 0"},
      {"one keyed at the playhead, one keyed elsewhere", 60, true, AccessoryGlyph::Partial,
       "Add the missing keys for Opacity\n at frame 60"},
      {"both keyed at the playhead", 0, true, AccessoryGlyph::Filled, "Remove the key of Opacity\n at frame 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew on each pass because the frame 60 case changes its second key.
    kf::Track other = opacity_track();
    if (c.frame == 60) {
      // Element 12 keyed at 0 and 30 only.
      auto& keys = std::get<kf::NumberTrack>(other.body.value).keys;
      // Moves the key at 60 to 30, so element 11 has a key at the playhead and element 12 has a
      // track but no key there.
      keys[1].frame = 30;
    }
    // The store lives through the whole loop, so element 12's track is put or removed explicitly
    // on each pass rather than inherited from the case before.
    if (c.second_keyed) ASSERT_TRUE(kf::put(props(), Owner::element(12), other).has_value());
    else kf::remove(props(), Owner::element(12), kf::Address::property("opacity"));
    record(c.frame);
    const auto got = shown("el.opacity", {11, 12});
    ASSERT_TRUE(got.accessory);
    EXPECT_EQ(got.accessory->glyph, c.glyph);
    EXPECT_EQ(got.accessory->text, c.tooltip);
  }
}

TEST_F(KeysWorld, RecordingOffLeavesEveryFormAsItWas) {
  studio()->element = 11;
  studio()->picked.clear();
  std::size_t buttons = 0;
  for (std::uint8_t subtab = 0; subtab < 3; ++subtab) {
    SCOPED_TRACE(static_cast<int>(subtab));
    const auto form = tsr_inspector_ui::definitions::element_form_on(studio(), subtab);
    // Needed on each pass, because the previous subtab ended with recording switched on.
    studio()->keyframes = {};
    const auto before = insp::form_values(studio(), Appearance::Light, &form);
    // The rest of the keyframe context changes nothing while recording is off.
    studio()->keyframes.frame = 30;
    studio()->keyframes.base = std::pair{Target::element(11), std::string("opacity")};
    const auto off = insp::form_values(studio(), Appearance::Light, &form);
    EXPECT_EQ(off, before);
    for (const auto& section : form.sections)
      for (const auto& row : section.rows)
        for (const auto& key : row.keys()) EXPECT_FALSE(off.get(key.as_str()).accessory) << key.as_str();
    // Only the active flag changes, with frame and base edit kept. Buttons appearing now show that
    // the checks above passed because recording was off, not because the forms lack keyable
    // fields.
    studio()->keyframes.active = true;
    const auto on = insp::form_values(studio(), Appearance::Light, &form);
    for (const auto& section : form.sections)
      for (const auto& row : section.rows)
        for (const auto& key : row.keys()) buttons += on.get(key.as_str()).accessory ? 1 : 0;
  }
  // The arrange form's position, size and opacity fields are animatable.
  EXPECT_GE(buttons, 5U);
}

}  // namespace
