// The inspector's keyframe section in a world with the keyframe plugin:
// accessory clicks written as the form builder writes them become the
// diamond's command or its menu, and "Keys For" edits set the side the
// transition lanes edit. Decks come from Markdown; tracks go through the
// store.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ecs/ecs.hpp"
#include "keyframe_tracks.hpp"
#include "tessarine/keyframes.hpp"
#include "tessarine/keyframes/commands.hpp"
#include "tessarine/keyframes/inspector.hpp"
#include "tessarine/state.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_inspector_ui/bindings.hpp"
#include "tsr_inspector_ui/scope.hpp"
#include "tsr_model/effects.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"

namespace {

namespace kf = tsr_model::keyframes;
namespace kc = tessarine::keyframes::commands;
namespace ki = tessarine::keyframes::inspector;
namespace doc = tsr_document_session::document;
namespace bindings = tsr_inspector_ui::bindings;
using deck_anim::types::EasingFunction;
using deck_anim::types::EasingMode;
using deck_anim::types::KeyframeInterpolation;
using tessarine::keyframes::KeyframeView;
using tessarine::state::Studio;
using tsr_design::form::accessory::AccessoryClick;
using tsr_design::form::spec::FormEdit;
using tsr_design::form::spec::Shown;
using tsr_design::form::spec::Value;
using tsr_design::popover::MenuItem;
using tsr_design::popover::OpenMenu;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using C = kc::KeyframeCommand;

// Three shapes with their own fills; the second and third differ from the
// first.
constexpr const char* kThreeShapes =
    "# Shapes\n\n:: fill: \"#ff0000\"\n[One](rectangle)\n\n:: fill: "
    "\"#00ff00\"\n[Two](rectangle)\n\n"
    ":: fill: \"#0000ff\"\n[Three](rectangle)\n";

using keyframe_tracks::color_track;

// Two text keys, at frames 0 and 60. The first lies under the playhead of a fresh world, which is
// what lets the menu offer the items that need a key there.
kf::Track held_track(const std::string& key) {
  kf::HeldTrack body;
  body.keys.push_back(kf::HeldKey{0, kf::Held::text("hidden")});
  body.keys.push_back(kf::HeldKey{60, kf::Held::text("visible")});
  return kf::Track{kf::Body{std::move(body)}, kf::Address::property(key), kf::Repeat::Hold};
}

// Plays the form's part: a test writes an accessory click or a form edit, step() runs one frame,
// and what the plugin sent in answer is copied into `sent` and `menus` for the test to compare.
// Nothing is drawn; `anchor` is a bare entity in place of the clicked button.
class SectionWorld {
 public:
  using FieldId = tsr_design::form::field::FieldId;

  explicit SectionWorld(const char* markdown = kThreeShapes) {
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    app.add_message<ecs::RequestRedraw>();
    app.add_plugins(tessarine::keyframes::KeyframePlugin{});
    auto imported = tsr_model::import::tessarine_markdown(markdown);
    auto studio = Studio::create(std::move(imported.props)).value();
    // The editor is read here and moved away on the next line, so these two cannot change places.
    studio.rederive(imported.editor);
    document = app.world().spawn(doc::EditorDocument{std::move(imported.editor)});
    app.world().insert(document, std::move(studio));
    // EXPECT and not ASSERT, because ASSERT returns from the enclosing function in a way a
    // constructor does not allow.
    EXPECT_TRUE(doc::activate_document(app.world(), document));
    anchor = app.world().spawn();
    step();
  }

  // The queues are read after the update, so messages sent during the frame are caught in that
  // same step. Commands the test wrote itself are caught too, not just the plugin's. Both lists
  // grow until something clears them.
  void step() {
    app.update();
    if (auto* q = app.world().messages<C>())
      commands.read(*q, [&](const C& c) { sent.push_back(c); });
    if (auto* q = app.world().messages<OpenMenu>())
      menu_cursor.read(*q, [&](const OpenMenu& m) { menus.push_back(m); });
  }
  // step() records the SetMode command written here, so `sent` is emptied afterwards and a test
  // can then expect it to be empty until the first click.
  void open() {
    app.world().write_message(C(C::SetMode{true}));
    step();
    sent.clear();
  }
  Studio& studio() { return app.world().get_mut<Studio>(document)->get(); }
  KeyframeView& view() { return app.world().resource_mut<KeyframeView>()->get(); }
  // The slide's shapes, after its title.
  std::vector<std::uint64_t> elements() {
    std::vector<std::uint64_t> out;
    for (const auto& e : studio()->deck.slides.at(0).elements) out.push_back(e.id);
    // The guard matters because erasing begin() of an empty vector is undefined. With kThreeShapes
    // three ids are left, in the order One, Two, Three.
    if (!out.empty()) out.erase(out.begin());
    return out;
  }
  // Replaces the selection and runs a frame, so that systems have seen it before the test clicks.
  void select(std::vector<std::uint64_t> ids) {
    studio().select_nodes(ids, false, std::nullopt);
    step();
  }
  // A failed ASSERT returns from put() alone; the failure is recorded but the calling test carries
  // on.
  void put(const Owner& owner, const kf::Track& track) {
    ASSERT_TRUE(kf::put(studio()->props, owner, track).has_value());
  }
  // Writes the click the accessory would write and runs the frame that
  // reads it; the messages it sent are returned and kept.
  void click(const FieldId& field, Shown shown, bool secondary) {
    // Both lists are emptied first, so what a test reads after click() belongs to this click and
    // not to an earlier one.
    sent.clear();
    menus.clear();
    // The empty second field is the scope: without one the click applies to the current selection.
    // A test that needs a scope writes the message itself.
    app.world().write_message(
        AccessoryClick{field, std::nullopt, std::move(shown), anchor, secondary});
    step();
  }
  // Gives the targets of the first diamond command, or an empty list if none was sent. It cannot
  // tell one command from two, so tests that care check diamonds() as well.
  std::vector<kc::DiamondTarget> diamond_targets() {
    for (const C& c : sent)
      if (const auto* d = std::get_if<C::Diamond>(&c.value)) return d->targets;
    return {};
  }
  std::size_t diamonds() {
    return static_cast<std::size_t>(std::ranges::count_if(
        sent, [](const C& c) { return std::holds_alternative<C::Diamond>(c.value); }));
  }

  ecs::App app;
  ecs::Entity document, anchor;
  // One cursor for each message type; each keeps its own read position, so a message is copied
  // once however many steps follow.
  ecs::MessageCursor<C> commands;
  ecs::MessageCursor<OpenMenu> menu_cursor;
  std::vector<C> sent;
  std::vector<OpenMenu> menus;
};

// Searches the top level only, not the children of a submenu, and returns the first match or null.
// The pointer leads into the given vector, so it is good only until the next click() clears
// `menus`.
const MenuItem* item(const std::vector<MenuItem>& items, std::string_view label) {
  for (const auto& i : items)
    if (i.label == label) return &i;
  return nullptr;
}

// Separators appear in the result as "-", which lets one comparison check both the items and their
// grouping.
std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.label);
  return out;
}

// Gives nothing both for an item without an action and for one whose action holds some other
// message type.
std::optional<C> command_of(const MenuItem& item) {
  if (!item.action) return std::nullopt;
  if (const auto* c = item.action->get<C>()) return *c;
  return std::nullopt;
}

// Each case reads the menu at frame 0, where the playhead of a fresh world stands. Labels and
// order are the same in all three cases; the track and its key decide only which items are
// disabled.
TEST(KeyframeInspectorMenu, ItemsFollowTheTrackAndTheKeyAtThePlayhead) {
  struct Case {
    const char* name;
    const char* key;
    std::optional<kf::Track> track;
    // What the case expects to be enabled: moving between keys and editing the base value,
    // inheriting at the key, and choosing an interpolation. The held track has the first two but
    // not the third.
    bool navigates, inherits, interpolates;
  } cases[] = {
      {"no track", "fill", std::nullopt, false, false, false},
      {"a colour key at the playhead", "fill", color_track("fill"), true, true, true},
      {"a held key at the playhead", "visibility", held_track("visibility"), true, true, false},
  };
  for (const Case& c : cases) {
    // A new world for each case, so no track, selection or playhead carries over from the one
    // before.
    SectionWorld w;
    const auto id = w.elements().front();
    if (c.track) w.put(Owner::element(id), *c.track);
    w.select({id});
    w.open();
    // The text "x" merely fills the row's value; none of the expectations below depend on it.
    w.click(bindings::property(bindings::Scope::Element, c.key), Shown::own(Value::Text("x")),
            true);
    ASSERT_EQ(w.menus.size(), 1U) << c.name;
    EXPECT_TRUE(w.sent.empty()) << c.name << ": a right click only opens the menu";
    const auto& menu = w.menus.front();
    EXPECT_EQ(menu.anchor, w.anchor) << c.name;
    const auto& items = menu.items;
    EXPECT_EQ(labels(items), (std::vector<std::string>{
                                 "Previous Key", "Next Key", "-", "Edit Base Value",
                                 "Use Inherited Value at This Key", "Interpolation", "-",
                                 "Reset Curve", "After Last Key", "Copy Curve", "Paste Curve"}))
        << c.name;
    for (const char* label : {"Previous Key", "Next Key", "Edit Base Value"})
      EXPECT_EQ(item(items, label)->disabled, !c.navigates) << c.name << ": " << label;
    EXPECT_EQ(item(items, "Use Inherited Value at This Key")->disabled, !c.inherits) << c.name;
    const MenuItem* curves = item(items, "Interpolation");
    ASSERT_EQ(curves->children.size(), 5U) << c.name;
    for (const auto& choice : curves->children)
      EXPECT_EQ(choice.disabled, !c.interpolates) << c.name << ": " << choice.label;
    // Reset Curve needs just a track, of either kind: it stays enabled for the held track, whose
    // interpolations are all disabled.
    EXPECT_EQ(item(items, "Reset Curve")->disabled, !c.track) << c.name;

    // The commands are compared in the case without a track too, so a disabled item must still
    // carry its command. GoToKeyOf's last argument is the direction: false for the previous key,
    // true for the next.
    const Owner owner = Owner::element(id);
    const kf::Address address = kf::Address::property(c.key);
    EXPECT_EQ(command_of(*item(items, "Previous Key")), C(C::GoToKeyOf{owner, address, false}))
        << c.name;
    EXPECT_EQ(command_of(*item(items, "Next Key")), C(C::GoToKeyOf{owner, address, true}))
        << c.name;
    EXPECT_EQ(command_of(*item(items, "Edit Base Value")),
              C(C::EditBase{Target::element(id), c.key}))
        << c.name;
    EXPECT_EQ(command_of(*item(items, "Use Inherited Value at This Key")),
              C(C::InheritAt{owner, address, 0}))
        << c.name;
  }
}

// Run at frame 90 and not at 0, so that a command which ignored the playhead and used frame 0
// would fail the comparison.
TEST(KeyframeInspectorMenu, TheInterpolationsAreHoldLinearAndCubicEases) {
  SectionWorld w;
  const auto id = w.elements().front();
  w.put(Owner::element(id), color_track("fill"));
  w.select({id});
  w.open();
  // The playhead is moved on the view directly and not by a command; the step then runs a frame
  // with it at 90 before the menu is opened.
  w.view().go_to(90);
  w.step();
  w.click(bindings::property(bindings::Scope::Element, "fill"), Shown::own(Value::Text("#0000FF")),
          true);
  ASSERT_EQ(w.menus.size(), 1U);
  const MenuItem* curves = item(w.menus.front().items, "Interpolation");
  ASSERT_NE(curves, nullptr);
  const Owner owner = Owner::element(id);
  const kf::Address fill = kf::Address::property("fill");
  const std::pair<const char*, KeyframeInterpolation> want[] = {
      {"Hold", KeyframeInterpolation::hold()},
      {"Linear", KeyframeInterpolation::linear()},
      {"Ease In", KeyframeInterpolation::ease(EasingFunction::Cubic, EasingMode::EaseIn)},
      {"Ease Out", KeyframeInterpolation::ease(EasingFunction::Cubic, EasingMode::EaseOut)},
      {"Ease In Out", KeyframeInterpolation::ease(EasingFunction::Cubic, EasingMode::EaseInOut)},
  };
  // The sizes must match before the loop, because it indexes both lists with the same i.
  ASSERT_EQ(curves->children.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(curves->children[i].label, want[i].first);
    EXPECT_FALSE(curves->children[i].disabled) << want[i].first << ": the key at frame 90";
    // The frame is part of the command: picking "Linear" here has to give linear for the key at 90
    // of this element's fill.
    EXPECT_EQ(command_of(curves->children[i]),
              C(C::InterpolationAt{owner, fill, 90, want[i].second}))
        << want[i].first;
  }
}

TEST(KeyframeInspectorMenu, ARouteWithoutAValueKindHasNoCurveItems) {
  SectionWorld w;
  const auto id = w.elements().front();
  w.select({id});
  w.open();
  // A layer name is editor metadata: it routes, but never animates.
  w.click(bindings::property(bindings::Scope::Element, "layer-name"),
          Shown::own(Value::Text("One")), true);
  ASSERT_EQ(w.menus.size(), 1U);
  // Six labels where a property that can animate has eleven: the second separator and the four
  // curve items after it are gone, while Interpolation stays.
  EXPECT_EQ(labels(w.menus.front().items),
            (std::vector<std::string>{"Previous Key", "Next Key", "-", "Edit Base Value",
                                      "Use Inherited Value at This Key", "Interpolation"}));
}

// A primary click on a row shared by three shapes. The value on the row goes to the first target
// alone, and only when the row is not mixed; the others are keyed with their own fills. A row
// showing "#123456" thus gives "#123456", "#00ff00", "#0000ff", and a mixed row gives "#ff0000",
// "#00ff00", "#0000ff".
TEST(KeyframeInspectorDiamonds, ThreeSelectedElementsAreOneCommandWithThreeTargets) {
  struct Case {
    const char* name;
    Shown shown;
    // The value expected for the first target; the other two are the same in every case.
    std::string first;
  } cases[] = {
      {"the row's value", Shown::own(Value::Text("#123456")), "#123456"},
      {"a mixed row", Shown::make_mixed(), "#ff0000"},
      // A mixed row that still carries some value keys each target's own.
      {"a mixed row with a value", Shown{Value::Text("#123456"), false, true, false, {}},
       "#ff0000"},
  };
  for (const Case& c : cases) {
    SectionWorld w;
    const auto ids = w.elements();
    ASSERT_EQ(ids.size(), 3U);
    w.select(ids);
    w.open();
    w.click(bindings::property(bindings::Scope::Element, "fill"), c.shown, false);
    // Counted apart from the targets, because diamond_targets() would look right even if a second
    // command followed the first.
    EXPECT_EQ(w.diamonds(), 1U) << c.name;
    EXPECT_TRUE(w.menus.empty()) << c.name;
    const auto targets = w.diamond_targets();
    ASSERT_EQ(targets.size(), 3U) << c.name;
    // Slot 0 is null because it is not read: for i == 0 the expected value comes from the case.
    const char* effective[] = {nullptr, "#00ff00", "#0000ff"};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(targets[i].target, Target::element(ids[i])) << c.name << " " << i;
      EXPECT_EQ(targets[i].key, "fill") << c.name;
      // ASSERT, since the next check dereferences the optional value.
      ASSERT_TRUE(targets[i].shown) << c.name << " " << i;
      const std::string want = i == 0 ? c.first : effective[i];
      EXPECT_EQ(targets[i].shown->display(), PropValue::text(want).display()) << c.name << " " << i;
    }
    // The next frame applies it: each shape gets its key at the playhead.
    w.step();
    for (const auto id : ids) {
      const auto track =
          kf::track(w.studio()->props, Owner::element(id), kf::Address::property("fill"));
      ASSERT_TRUE(track) << c.name;
      // A single key at frame 0 on each shape shows that the one command reached all three owners.
      EXPECT_EQ(track->track.frames(), (std::vector<std::uint32_t>{0})) << c.name;
    }
  }
}

// The form calls the switch "on", but the stored property has another name and may sit on another
// target: "enabled" on the effect's own item for an added effect, "shadow.enabled" on the element
// for the built-in shadow.
TEST(KeyframeInspectorDiamonds, AnEffectsOnSwitchKeysItsEnabledProperty) {
  SectionWorld w;
  const auto id = w.elements().front();
  const Owner owner = Owner::element(id);
  const auto glow = tsr_model::effects::add(w.studio()->props, owner, "glow");
  // The id is dereferenced in the table below, so the test has to stop here if the effect was not
  // added.
  ASSERT_TRUE(glow);
  w.select({id});
  w.open();
  struct Case {
    const char* name;
    std::uint64_t entry;
    Target target;
    const char* key;
  } cases[] = {
      {"an effect of the stack", *glow, tsr_model::effects::item_target(owner, *glow), "enabled"},
      {"the built-in shadow", tsr_model::effects::kShadow, Target::element(id), "shadow.enabled"},
  };
  // The cases share one world; click() empties `sent`, so the second does not see the first one's
  // command.
  for (const Case& c : cases) {
    const auto field = bindings::effect(bindings::Scope::Element, c.entry, "on");
    // The mapping is checked by itself before the click, so a failure shows whether the lookup or
    // the click's handling went wrong.
    EXPECT_EQ(ki::stored(w.studio(), field, w.studio()->selection()), (ki::Stored{c.target, c.key}))
        << c.name;
    w.click(field, Shown::own(Value::Bool(true)), false);
    const auto targets = w.diamond_targets();
    ASSERT_EQ(targets.size(), 1U) << c.name;
    EXPECT_EQ(targets[0], (kc::DiamondTarget{c.target, c.key, PropValue::boolean(true)})) << c.name;
  }
  // A parameter of the same effect is that parameter.
  const auto amount = bindings::effect(bindings::Scope::Element, *glow, "radius");
  // Unlike "on", the name "radius" passes through unchanged, and the target is again the effect's
  // item.
  EXPECT_EQ(ki::stored(w.studio(), amount, w.studio()->selection()),
            (ki::Stored{tsr_model::effects::item_target(owner, *glow), "radius"}));
}

// Two reasons for silence are covered: three fields that have no stored property to key, and one
// that has but is clicked while the dock is closed. Both buttons are tried on each.
TEST(KeyframeInspectorDiamonds, UnkeyableFieldsAndAClosedDockSendNothing) {
  struct Case {
    const char* name;
    tsr_design::form::field::FieldId field;
    bool open;
  } cases[] = {
      {"a structured field's part", bindings::property(bindings::Scope::Element, "padding.top"),
       true},
      {"an interface field", bindings::field(bindings::UiField::Pane), true},
      {"the Add Effect picker", bindings::add_effect(bindings::Scope::Element), true},
      {"a keyable field with the dock closed", bindings::property(bindings::Scope::Element, "fill"),
       false},
  };
  for (const Case& c : cases) {
    SectionWorld w;
    w.select({w.elements().front()});
    if (c.open) w.open();
    // The closed case is also the one with a keyable field, so !c.open doubles as "has a stored
    // property". That the lookup succeeds there shows the click is held back by the closed dock
    // and not by the field.
    EXPECT_EQ(ki::stored(w.studio(), c.field, w.studio()->selection()).has_value(), !c.open)
        << c.name;
    // Taken after the selection and the opening, so any difference at the end would come from the
    // clicks.
    const auto revision = w.studio()->props.revision();
    for (const bool secondary : {false, true}) {
      w.click(c.field, Shown::own(Value::Num(4)), secondary);
      // A command is applied in the frame after it was sent, so a second step is needed before the
      // revision can show a write. `sent` covers both steps, as click() clears it only at its
      // start.
      w.step();
      EXPECT_TRUE(w.sent.empty()) << c.name << (secondary ? ", right click" : ", left click");
      EXPECT_TRUE(w.menus.empty()) << c.name;
    }
    EXPECT_EQ(w.studio()->props.revision(), revision) << c.name;
  }
}

TEST(KeyframeInspectorDiamonds, AClickFromAnotherSessionsFormIsDropped) {
  // This world has a selection and an open dock, and fill is a keyable property, so the foreign
  // scope is the one thing left that can stop the click.
  SectionWorld w;
  const auto id = w.elements().front();
  w.select({id});
  w.open();
  // A scope made in a session that is not this one selects nothing here.
  SectionWorld other;
  other.select({other.elements().front()});
  // Built from the other world's studio, selection and element, in the way a form over there would
  // get its scope.
  const auto scope = tsr_inspector_ui::edit_scope(*other.studio(), other.studio()->selection(),
                                                  {other.elements().front()});
  w.sent.clear();
  // Written by hand because click() sends no scope, and without one the click would fall back on
  // this world's own selection.
  w.app.world().write_message(AccessoryClick{bindings::property(bindings::Scope::Element, "fill"),
                                             scope, Shown::own(Value::Text("#ffffff")), w.anchor,
                                             false});
  w.step();
  EXPECT_EQ(w.diamonds(), 0U);
}

// The form builder's own diamond button: the middle button sends nothing,
// the secondary opens the menu and the primary keys the property.
TEST(KeyframeInspectorDiamonds, TheButtonsClicksArriveButNotTheMiddleButtons) {
  SectionWorld w;
  const auto id = w.elements().front();
  w.select({id});
  w.open();
  auto& world = w.app.world();
  const auto fill = bindings::property(bindings::Scope::Element, "fill");
  // The row shows "#808080" while the shape's own fill is "#ff0000", so the last check can tell
  // that the key took its value from the row.
  tsr_design::form::spec::InstanceValues values;
  values.values.set(fill,
                    Shown::own(Value::Text("#808080"))
                        .with_accessory(tsr_design::form::accessory::Accessory::new_(
                            tsr_design::form::accessory::AccessoryGlyph::Empty, "Add a key")));
  const ecs::Entity host = world.spawn(ui::Node{}, std::move(values));
  // From here on the real button is used: no test code writes an AccessoryClick, so the button's
  // own handler has to turn the pointer click into one.
  const ecs::Entity button = tsr_design::form::accessory::spawn_accessory(world, host, fill);
  // Clears both lists before triggering the click, so each press is judged alone and the order of
  // the three does not matter.
  const auto press = [&](ui::PointerButton b) {
    w.sent.clear();
    w.menus.clear();
    world.trigger_targets(ui::Pointer<ui::Click>{.hit = button, .event = {b}}, button);
    w.step();
  };
  press(ui::PointerButton::Middle);
  EXPECT_TRUE(w.sent.empty());
  EXPECT_TRUE(w.menus.empty());
  press(ui::PointerButton::Secondary);
  ASSERT_EQ(w.menus.size(), 1U);
  EXPECT_EQ(w.menus.front().anchor, button) << "the menu hangs from the button";
  EXPECT_TRUE(w.sent.empty());
  press(ui::PointerButton::Primary);
  EXPECT_EQ(
      w.diamond_targets(),
      (std::vector<kc::DiamondTarget>{{Target::element(id), "fill", PropValue::text("#808080")}}));
}

// The match is exact: "Departure" with a capital, a number and a reset all give Arrival. These
// values actively set the side to Arrival and do not merely leave it as it was, which is why each
// case begins on the opposite side.
TEST(KeyframeInspectorKeysFor, DepartureOnlyForTheTextDeparture) {
  struct Case {
    const char* name;
    // Empty stands for a reset of the field, which the edit message carries as a missing value.
    std::optional<PropValue> value;
    kf::TransitionScope side;
  } cases[] = {
      {"departure", PropValue::text("departure"), kf::TransitionScope::Departure},
      {"arrival", PropValue::text("arrival"), kf::TransitionScope::Arrival},
      {"another text", PropValue::text("Departure"), kf::TransitionScope::Arrival},
      {"a number", PropValue::number(1), kf::TransitionScope::Arrival},
      {"a reset", std::nullopt, kf::TransitionScope::Arrival},
  };
  const auto keys_for = bindings::field(bindings::UiField::TransitionSide);
  for (const Case& c : cases) {
    SectionWorld w;
    w.open();
    // Start from the other side so that every case moves the view.
    w.view().side = c.side == kf::TransitionScope::Departure ? kf::TransitionScope::Arrival
                                                             : kf::TransitionScope::Departure;
    w.app.world().write_message(FormEdit{keys_for, c.value, std::nullopt});
    w.step();
    w.step();
    EXPECT_EQ(w.view().side, c.side) << c.name;
    // Checked besides the view because the session holds its own copy of the side, and the two
    // must agree.
    EXPECT_EQ(w.studio()->keyframes.scope, c.side) << c.name << ": the session's context follows";
  }
  // Other fields leave the side alone.
  SectionWorld w;
  w.open();
  // "departure" is the one text that would move the side had it come from the Keys For field. Sent
  // from the slide's transition property, it has to leave the side at Arrival, so the field is
  // checked and not just the value.
  w.app.world().write_message(FormEdit{bindings::property(bindings::Scope::Slide, "transition"),
                                       PropValue::text("departure"), std::nullopt});
  w.step();
  w.step();
  EXPECT_EQ(w.view().side, kf::TransitionScope::Arrival);
  // open() emptied the list, so this covers the two steps after the edit: no keyframe command came
  // of it.
  EXPECT_TRUE(w.sent.empty());
}

}  // namespace
