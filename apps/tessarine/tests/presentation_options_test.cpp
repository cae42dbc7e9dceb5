// The "Present Fullscreen" sheet as world tests, without a window system:
// the draft's edits and form values, the display entities and their
// choices, and a world with one document, the sheet's plugin and a manual
// clock: what opens it, its rows, Escape, and the options Present sends.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "deck_sources/capture.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/engine.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/presentation_options.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/form/controls.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_model/import.hpp"
#include "tsr_model/props.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/focus.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"
#include "ui_base.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace {

namespace doc = tsr_document_session::document;
namespace po = tessarine::presentation_options;
namespace spec = tsr_design::form::spec;
namespace opts = tsr_app_commands::presentation;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using tsr_app_commands::command::Command;
using tsr_model::props::PropValue;

// Builds the message a form control would send for a field. The key comes from the field itself,
// because the draft matches on that and not on the key's text. An empty value is a reset.
spec::FormEdit edit_of(po::Field::Kind kind, std::optional<PropValue> value) {
  spec::FormEdit e;
  e.key = po::Field{kind}.key();
  e.value = std::move(value);
  return e;
}

// The countdown edits need a draft that already has a countdown: a number sent to a draft without
// one is ignored, as the case "countdown without one" checks.
po::Draft with_countdown() {
  po::Draft d;
  d.options.presenter_duration = std::chrono::minutes(20);
  return d;
}

TEST(PresentationOptionsDraft, EditsFollowEachFieldsRule) {
  const ecs::Entity seven{7, 0};
  // The id needs more than 32 bits (8589934595), so reading the choice's text back into a narrower
  // integer would lose the generation and name another entity.
  const ecs::Entity high{3, 2};  // generation 2: 2^33 + 3
  // Each case brings its own starting draft, so no edit sees the result of another. Where an edit
  // must be ignored, a start value other than the fallback tells "kept" from "reset".
  struct Case {
    const char* name;
    po::Field::Kind field;
    PropValue value;
    po::Draft start;
    std::function<void(const opts::PresentationOptions&)> check;
  };
  // Wraps the minutes in the option's own type, an optional of nanoseconds, so that the checks
  // compare like with like and a missing countdown fails instead of reading as zero.
  const auto minutes = [](std::int64_t m) {
    return std::optional<nanoseconds>(std::chrono::minutes(m));
  };
  // The rules in numbers: a countdown is held to 1 to 1440 whole minutes, so 0 gives 1, 5000 gives
  // 1440 and 12.5 gives 13. Autoplay times are seconds with fractions, held to 0 to 600, so 0.25
  // gives 250 ms, -3 gives 0 and 700 gives 600. Display ids are entity bits in decimal, a leading
  // plus allowed; "auto", zero and text that is no number mean automatic.
  const std::vector<Case> cases = {
      {"countdown 0", po::Field::PresenterDuration, PropValue::number(0), with_countdown(),
       [&](const auto& o) { EXPECT_EQ(o.presenter_duration, minutes(1)); }},
      {"countdown 5000", po::Field::PresenterDuration, PropValue::number(5000), with_countdown(),
       [&](const auto& o) { EXPECT_EQ(o.presenter_duration, minutes(1440)); }},
      {"countdown 12.5 rounds away from zero", po::Field::PresenterDuration,
       PropValue::number(12.5), with_countdown(),
       [&](const auto& o) { EXPECT_EQ(o.presenter_duration, minutes(13)); }},
      {"countdown without one", po::Field::PresenterDuration, PropValue::number(30), po::Draft{},
       [&](const auto& o) { EXPECT_EQ(o.presenter_duration, std::nullopt); }},
      {"countdown text", po::Field::PresenterDuration, PropValue::text("soon"), with_countdown(),
       [&](const auto& o) { EXPECT_EQ(o.presenter_duration, minutes(20)); }},
      {"display auto", po::Field::AudienceDisplay, PropValue::text("auto"), po::Draft{},
       [&](const auto& o) { EXPECT_EQ(o.audience_display, std::nullopt); }},
      {"display +0", po::Field::AudienceDisplay, PropValue::text("+0"), po::Draft{},
       [&](const auto& o) { EXPECT_EQ(o.audience_display, std::nullopt); }},
      {"display x", po::Field::PresenterDisplay, PropValue::text("x"), po::Draft{},
       [&](const auto& o) { EXPECT_EQ(o.presenter_display, std::nullopt); }},
      {"display +7", po::Field::AudienceDisplay, PropValue::text("+7"), po::Draft{},
       [&](const auto& o) { EXPECT_EQ(o.audience_display, seven); }},
      {"display 64-bit id", po::Field::PresenterDisplay,
       PropValue::text(std::to_string(high.bits())), po::Draft{},
       [&](const auto& o) { EXPECT_EQ(o.presenter_display, high); }},
      {"frame rate 48", po::Field::FrameRate, PropValue::text("48"),
       [] {
         // 48 is a number but not one of the limits, so the edit turns the limit off. Starting at
         // 30 makes that change visible.
         po::Draft d;
         d.options.frame_rate = opts::FrameRateLimit::Fps30;
         return d;
       }(),
       [&](const auto& o) { EXPECT_EQ(o.frame_rate, opts::FrameRateLimit::Off); }},
      {"frame rate x", po::Field::FrameRate, PropValue::text("x"),
       [] {
         // Text that is no number leaves the limit alone, unlike 48 above. With Off as the start,
         // the two outcomes would look the same.
         po::Draft d;
         d.options.frame_rate = opts::FrameRateLimit::Fps30;
         return d;
       }(),
       [&](const auto& o) { EXPECT_EQ(o.frame_rate, opts::FrameRateLimit::Fps30); }},
      {"frame rate 25", po::Field::FrameRate, PropValue::text("25"), po::Draft{},
       [&](const auto& o) { EXPECT_EQ(o.frame_rate, opts::FrameRateLimit::Fps25); }},
      {"slide 12", po::Field::SlideDuration, PropValue::number(12), po::Draft{},
       [&](const auto& o) { EXPECT_EQ(o.autoplay.slide, std::chrono::seconds(12)); }},
      {"slide 0.25", po::Field::SlideDuration, PropValue::number(0.25), po::Draft{},
       [&](const auto& o) { EXPECT_EQ(o.autoplay.slide, milliseconds(250)); }},
      {"build -3", po::Field::BuildDuration, PropValue::number(-3), po::Draft{},
       [&](const auto& o) { EXPECT_EQ(o.autoplay.build, nanoseconds(0)); }},
      {"build 700", po::Field::BuildDuration, PropValue::number(700), po::Draft{},
       [&](const auto& o) { EXPECT_EQ(o.autoplay.build, std::chrono::seconds(600)); }},
      {"slide NaN", po::Field::SlideDuration, PropValue::number(std::nan("")),
       [] {
         // NaN compares false with every bound, so a plain clamp lets it through, and converting
         // it to an integer duration is undefined. The edit has to be dropped before either, which
         // leaves the 5 s.
         po::Draft d;
         d.options.autoplay.slide = std::chrono::seconds(5);
         return d;
       }(),
       [&](const auto& o) { EXPECT_EQ(o.autoplay.slide, std::chrono::seconds(5)); }},
      {"autoplay on", po::Field::Autoplay, PropValue::boolean(true), po::Draft{},
       [&](const auto& o) { EXPECT_TRUE(o.autoplay.enabled); }},
      {"loop on", po::Field::Loop, PropValue::boolean(true), po::Draft{},
       [&](const auto& o) { EXPECT_TRUE(o.autoplay.looping); }},
      {"sound from text", po::Field::PlaySound, PropValue::text("true"), po::Draft{},
       [&](const auto& o) { EXPECT_TRUE(o.play_sound); }},
      {"fullscreen not a boolean", po::Field::Fullscreen, PropValue::text("maybe"),
       [] {
         // Text counts as a switch value only when it reads as a boolean: "true" is taken in the
         // case above, "maybe" is not. Starting from true shows that the value is kept and not
         // cleared.
         po::Draft d;
         d.options.fullscreen = true;
         return d;
       }(),
       [&](const auto& o) { EXPECT_TRUE(o.fullscreen); }},
  };
  for (const auto& c : cases) {
    // The checks run inside lambdas shared by one loop, so a failure there would not say which
    // case it belongs to without this trace.
    SCOPED_TRACE(c.name);
    // The cases are const and edit() changes the draft in place, so the edit works on a copy.
    po::Draft d = c.start;
    d.edit(edit_of(c.field, c.value));
    c.check(d.options);
  }
}

// Both edits aim at the webcam, one with a key that merely has the same text, one with no value.
// Comparing the whole options with a default set also catches an edit that lands in some other
// field.
TEST(PresentationOptionsDraft, EditsOfOtherFormsAndResetsChangeNothing) {
  po::Draft d;
  d.options.webcam = false;
  spec::FormEdit other;
  other.key = spec::FieldId("present.webcam");  // the text, not the bound field
  other.value = PropValue::boolean(true);
  d.edit(other);
  d.edit(edit_of(po::Field::Webcam, std::nullopt));
  EXPECT_EQ(d.options, opts::PresentationOptions{});
}

TEST(PresentationOptionsDraft, ValuesShowEveryFieldAndTheCountdownOnlyWhenSet) {
  po::Draft d;
  // Generation 1 sits in the upper 32 bits, so the picker's value is 4294967300 and not just the
  // index 4.
  d.options.audience_display = ecs::Entity{4, 1};
  d.options.frame_rate = opts::FrameRateLimit::Fps60;
  d.options.autoplay.slide = milliseconds(2500);
  d.options.autoplay.build = std::chrono::seconds(2);
  d.options.presenter = true;
  // A snapshot: later changes to the draft do not reach it, so it is fetched again once the
  // countdown is set.
  auto values = d.values();
  // Captures the variable by reference, so after the reassignment below the same lambda reads the
  // new snapshot.
  const auto shown = [&](po::Field::Kind kind) {
    return values.get(po::Field{kind}.key().as_str()).value;
  };
  EXPECT_EQ(shown(po::Field::AudienceDisplay),
            spec::Value::Text(std::to_string((std::uint64_t{1} << 32) + 4)));
  EXPECT_EQ(shown(po::Field::PresenterDisplay), spec::Value::Text("auto"));
  EXPECT_EQ(shown(po::Field::FrameRate), spec::Value::Text("60"));
  // Durations are shown in seconds with their fraction, the unit the edits take: 2500 ms becomes
  // 2.5.
  EXPECT_EQ(shown(po::Field::SlideDuration), spec::Value::Num(2.5));
  EXPECT_EQ(shown(po::Field::BuildDuration), spec::Value::Num(2));
  EXPECT_EQ(shown(po::Field::Presenter), spec::Value::Bool(true));
  EXPECT_EQ(shown(po::Field::Loop), spec::Value::Bool(false));
  // Twelve fields exist and the countdown is left out while it is unset, which makes eleven. A new
  // field changes this number.
  EXPECT_EQ(values.size(), 11U) << "no countdown key";
  d.options.presenter_duration = std::chrono::minutes(25);
  values = d.values();
  EXPECT_EQ(shown(po::Field::PresenterDuration), spec::Value::Num(25));
  // Step scripts and dumps address the fields by these texts, for example "key:present.autoplay",
  // so renaming a key breaks them as well.
  EXPECT_EQ(po::Field{po::Field::FrameRate}.key().as_str(), "present.frame-rate");
  EXPECT_EQ(po::Field{po::Field::BuildDuration}.key().as_str(), "present.build-duration");
}

TEST(PresentationOptionsDisplays, SortedPrimaryFirstThenByPositionThenEntityAndLabelled) {
  const auto entry = [](std::uint32_t id, const char* name, std::int32_t x, std::int32_t y,
                        bool primary) {
    return po::DisplayEntry{ecs::Entity{id, 0}, window::Monitor{name, x, y, 1920, 1080}, primary};
  };
  // The list is out of order on purpose. The primary 7 comes first, then x decides: 3 at -1280, 8
  // at 0, then the two at 1920. 8 goes before them although its y is 1080, so x counts before y. 5
  // and 9 share a position and fall back to the lower entity.
  std::vector<po::DisplayEntry> list = {
      entry(9, "Right", 1920, 0, false), entry(8, "", 0, 1080, false),
      entry(5, "Twin", 1920, 0, false), entry(3, "Side", -1280, 0, false),
      entry(7, "Built-in", 0, 0, true)};
  po::sort_displays(list);
  std::vector<std::uint32_t> order;
  for (const auto& d : list) order.push_back(d.entity.index);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{7, 3, 8, 5, 9}));
  // Labels are numbered from 1 in list order, so the list has to be sorted first for the numbers
  // to follow the arrangement. The value is the entity's bits as text, the form an edit sends
  // back.
  const auto choices = po::monitor_choices(list);
  ASSERT_EQ(choices.size(), 5U);
  EXPECT_EQ(choices[0].label, "1 \u00b7 Built-in \u00b7 1920 \u00d7 1080 \u00b7 Main");
  EXPECT_EQ(choices[0].value, "7");
  EXPECT_EQ(choices[2].label, "3 \u00b7 Display \u00b7 1920 \u00d7 1080")
      << "a display without a name";
}

// Options refer to displays by entity, so an entity must outlive changes to the list for as long
// as its monitor stays connected. Otherwise a chosen display would be lost whenever another one is
// plugged in or out.
TEST(PresentationOptionsDisplays, EntitiesFollowTheConnectedDisplays) {
  ecs::World world;
  const window::Monitor a{"A", 0, 0, 1920, 1080}, b{"B", 1920, 0, 2560, 1440};
  world.insert_resource(window::Monitors{{a, b}});
  po::sync_displays(world);
  auto now = po::displays(world);
  ASSERT_EQ(now.size(), 2U);
  EXPECT_TRUE(now[0].primary);
  EXPECT_EQ(now[0].monitor, a);
  // B's entity is remembered across both later syncs: one with an unchanged list and one in which
  // A has gone.
  const ecs::Entity kept = now[1].entity;
  po::sync_displays(world);
  EXPECT_EQ(po::displays(world).size(), 2U) << "an unchanged list spawns nothing";
  // Removing A leaves B first in the list, and the first monitor is the primary one. The flag
  // therefore has to move to an entity that already exists.
  world.get_resource<window::Monitors>()->list = {b};
  po::sync_displays(world);
  now = po::displays(world);
  ASSERT_EQ(now.size(), 1U);
  EXPECT_EQ(now[0].entity, kept) << "a display that stays keeps its entity";
  EXPECT_TRUE(now[0].primary) << "and becomes the primary one";
}

TEST(PresentationOptionsDisplays, GoneDisplaysOfConfiguredOptionsAreReplaced) {
  ecs::World world;
  const window::Monitor a{"A", 0, 0, 1920, 1080}, b{"B", 1920, 0, 2560, 1440},
      c{"C", 4480, 0, 1280, 1024};
  world.insert_resource(window::Monitors{{a, b, c}});
  po::sync_displays(world);
  const auto all = po::displays(world);
  ASSERT_EQ(all.size(), 3U);
  // The entity is alive and carries a monitor, but that monitor is not in the connected list.
  // Being alive is thus not enough for a display to be kept.
  const ecs::Entity gone = world.spawn(window::Monitor{"Unplugged", 9000, 0, 800, 600});
  window::Window w;
  // B spans x from 1920 to 4480 and y from 0 to 1440, so this corner lies on it. It decides the
  // audience display when the chosen one is gone.
  w.position = window::WindowPosition::at(2000, 100);  // on B
  (void)world.spawn(w, window::PrimaryWindow{});
  struct Case {
    const char* name;
    std::optional<ecs::Entity> audience, presenter;
    std::optional<ecs::Entity> want_audience, want_presenter;
  };
  // A is first as the primary, then B at x 1920 and C at x 4480, so the indices match the order of
  // the monitors above.
  const ecs::Entity ea = all[0].entity, eb = all[1].entity, ec = all[2].entity;
  // A lost audience display becomes the one the window is on, here B. A lost presenter display
  // becomes the first that the audience does not use: with the audience on B that is A. With an
  // automatic audience nothing is excluded, so the first display, A, is taken. Connected and
  // automatic choices stay as they are.
  const std::vector<Case> cases = {
      {"both connected", ec, ea, ec, ea},
      {"automatic stays automatic", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"audience gone: the window's monitor", gone, ec, eb, ec},
      {"presenter gone: the first other one", eb, gone, eb, ea},
      {"presenter gone, automatic audience: the first", std::nullopt, gone, std::nullopt, ea},
      {"both gone", gone, gone, eb, ea},
  };
  for (const auto& k : cases) {
    opts::PresentationOptions o;
    o.audience_display = k.audience;
    o.presenter_display = k.presenter;
    po::keep_connected(world, o);
    EXPECT_EQ(o.audience_display, k.want_audience) << k.name;
    EXPECT_EQ(o.presenter_display, k.want_presenter) << k.name;
  }
}

// One document in a 1280 × 800 window with the sheet's plugin.
class SheetWorld {
 public:
  // Monitors and an active document are in place before the plugin's first frame. One frame has
  // run when the constructor returns, so a test can open the sheet at once.
  SheetWorld() {
    clock = std::make_shared<ecs::ManualClock>();
    app.set_clock(clock);
    ui_base::add_ui(app);
    primary = ui_base::spawn_primary(app, 1280);
    app.world().init_resource<ui::InputFocus>();
    app.world().insert_resource(window::Monitors{{window::Monitor{"Studio", 0, 0, 1920, 1080}}});
    document = add_document();
    (void)doc::activate_document(app.world(), document);
    app.add_plugins(po::PresentationOptionsPlugin{});
    step();
  }
  // Spawns a two-slide document with its editor and studio on one entity. It does not bring the
  // document to the front: the caller activates it, which lets a test choose when the active
  // document changes.
  ecs::Entity add_document() {
    auto imported = tsr_model::import::tessarine_markdown("# One\n\n---\n\n# Two\n");
    auto made = tessarine::state::Studio::create(imported.props).value();
    const ecs::Entity e = app.world().spawn(doc::EditorDocument{std::move(imported.editor)});
    app.world().insert(e, std::move(made));
    return e;
  }
  // Runs one frame of 16 ms. The clock and the frame's time step are moved by the same amount, so
  // both agree and nothing depends on real time.
  void step() {
    clock->advance(milliseconds(16));
    app.world().insert_resource(ecs::TimeUpdateStrategy::manual_duration(milliseconds(16)));
    app.update();
  }
  // Asks for the sheet by command and runs the frame that handles it. It does not check the
  // result, since a running presentation must keep the sheet closed.
  void open() {
    app.world().write_message(Command(Command::Kind::PresentFullscreen));
    step();
  }
  // Sends the edit through the world's messages and not straight to the draft, so the sheet's own
  // handling and the update of its rows run too.
  void send(po::Field::Kind field, PropValue value) {
    app.world().write_message(edit_of(field, std::move(value)));
    step();
  }
  void escape() {
    ui_base::tap_key(app.world(), primary, window::KeyCode::Escape, window::Key::named("Escape"));
    step();
  }
  // Reads the resource anew on each call. The draft inside is present only while the sheet is
  // open, so tests assert open() before they follow it.
  const po::Modal& modal() { return *app.world().get_resource<po::Modal>(); }
  // The text must match exactly, and the first entity that has it decides. A text that exists in a
  // hidden row gives false; use exists() to tell hidden from missing.
  bool shows(const std::string& text) {
    for (auto [e, t] : app.world().query<ecs::Entity, const ui::Text>())
      if (t.text == text) return visible(e);
    return false;
  }
  // Whether the node and every ancestor are displayed.
  bool visible(ecs::Entity e) {
    // Walks up the parents to the root, because hiding a row sets its display on the row and not
    // on the texts inside. An entity without a node hides nothing, and the walk goes on past it.
    for (std::optional<ecs::Entity> at = e; at;) {
      if (const auto* n = app.world().get<ui::Node>(*at); n && n->display == ui::Display::None)
        return false;
      const auto* up = app.world().get<ecs::ChildOf>(*at);
      at = up ? std::optional<ecs::Entity>(up->parent) : std::nullopt;
    }
    return true;
  }
  // Ignores visibility, so a false result means the row was not built at all or has been removed.
  bool exists(const std::string& text) {
    for (auto [e, t] : app.world().query<ecs::Entity, const ui::Text>())
      if (t.text == text) return true;
    return false;
  }
  // Returns the commands written since the previous call, because the cursor keeps its place
  // between calls. Tests call it once and drop the result to get past the command that opened the
  // sheet.
  std::vector<Command> commands() {
    std::vector<Command> out;
    if (auto* queue = app.world().messages<Command>())
      cursor.read(*queue, [&](const Command& c) { out.push_back(c); });
    return out;
  }

  ecs::App app;
  std::shared_ptr<ecs::ManualClock> clock;
  ecs::Entity primary, document;
  ecs::MessageCursor<Command> cursor;
};

TEST(PresentationOptionsSheet, OneDisplayListsCurrentDisplayThenItsEntry) {
  SheetWorld w;
  w.open();
  ASSERT_TRUE(w.modal().open());
  EXPECT_TRUE(w.shows("Present Fullscreen"));
  EXPECT_TRUE(w.shows("Presentation display"));
  std::vector<std::string> labels;
  // The picker is found by its field key, and its groups are flattened so that the order of the
  // entries across groups is checked too.
  for (auto [e, ctl] : w.app.world().query<ecs::Entity, const tsr_design::form::PickerCtl>())
    if (ctl.field == po::Field{po::Field::AudienceDisplay}.key())
      for (const auto& group : ctl.groups)
        for (const auto& c : group.choices) labels.push_back(c.label);
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "Current Display", "1 \u00b7 Studio \u00b7 1920 \u00d7 1080 \u00b7 Main"}));
  const auto& o = w.modal().draft->options;
  EXPECT_TRUE(o.fullscreen);
  EXPECT_TRUE(o.play_sound);
  EXPECT_FALSE(o.presenter) << "automatic with one display";
  EXPECT_EQ(o.presenter_duration, std::nullopt);
}

TEST(PresentationOptionsSheet, WithoutDisplaysBothDisplayRowsAreMissing) {
  SheetWorld w;
  // The frame after clearing lets the display entities follow the empty list before the sheet is
  // built from them.
  w.app.world().get_resource<window::Monitors>()->list.clear();
  w.step();
  w.open();
  ASSERT_TRUE(w.modal().open());
  EXPECT_FALSE(w.exists("Presentation display"));
  EXPECT_FALSE(w.exists("Presenter display"));
  EXPECT_TRUE(w.shows("Presenter window"));
}

TEST(PresentationOptionsSheet, SwitchesShowAndHideTheirRows) {
  SheetWorld w;
  // The test world has no settings of its own. They are filled in before the sheet opens because
  // the draft takes its countdown from them at that moment: a visible clock in remaining mode
  // gives 20 minutes.
  w.app.world().insert_resource(tessarine::settings::Settings{});
  auto* settings = w.app.world().get_resource<tessarine::settings::Settings>();
  settings->prefs.presenter_layout.clock = true;
  settings->prefs.presenter_layout.timer_mode =
      deck_runtime::present::PresenterTimerMode::Remaining;
  w.open();
  ASSERT_TRUE(w.modal().open());
  EXPECT_EQ(w.modal().draft->options.presenter_duration, std::chrono::minutes(20))
      << "a clock counting down";
  // Asks only for existence: with one display the presenter window starts off, so the row is built
  // but hidden until the switch below.
  EXPECT_TRUE(w.exists("Presenter countdown"));
  w.send(po::Field::Presenter, PropValue::boolean(true));
  EXPECT_TRUE(w.shows("Presenter display"));
  EXPECT_TRUE(w.shows("Presenter countdown"));
  w.send(po::Field::Presenter, PropValue::boolean(false));
  EXPECT_FALSE(w.shows("Presenter display"));
  EXPECT_FALSE(w.shows("Presenter countdown"));
  for (const char* text :
       {"Each slide", "Each build", "Loop", "Timings apply where a click is needed."})
    EXPECT_FALSE(w.shows(text)) << text;
  w.send(po::Field::Autoplay, PropValue::boolean(true));
  for (const char* text :
       {"Each slide", "Each build", "Loop", "Timings apply where a click is needed."})
    EXPECT_TRUE(w.shows(text)) << text;
  // The form shows the draft's values.
  std::optional<spec::FormValues> values;
  // The values are read from the form's own entity, which shows that edits travel from the draft
  // back to the controls. The countdown is still 20 there although the presenter switch is off:
  // hiding a row does not clear its value.
  for (auto [e, v] :
       w.app.world()
           .query<ecs::Entity, const spec::InstanceValues, ecs::With<po::PresentationForm>>())
    values = v.values;
  ASSERT_TRUE(values);
  EXPECT_EQ(values->get("present.autoplay").value, spec::Value::Bool(true));
  EXPECT_EQ(values->get("present.presenter-duration").value, spec::Value::Num(20));
}

TEST(PresentationOptionsSheet, PresentSendsTheOptionsAndReopeningShowsTheDefaults) {
  SheetWorld w;
  w.open();
  (void)w.commands();
  w.send(po::Field::Autoplay, PropValue::boolean(true));
  w.send(po::Field::FrameRate, PropValue::text("30"));
  w.app.world().write_message(po::ModalAction{po::ModalAction::Start});
  w.step();
  EXPECT_FALSE(w.modal().open());
  // The modal closes in the frame that handles the action; the sheet's nodes are checked one frame
  // later.
  w.step();
  EXPECT_FALSE(w.shows("Present Fullscreen")) << "the sheet went";
  const auto sent = w.commands();
  ASSERT_EQ(sent.size(), 1U);
  const auto* p = sent[0].get<tsr_app_commands::command::payload::PlayConfigured>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->session, w.app.world().get<tessarine::state::Studio>(w.document)->session().id);
  EXPECT_TRUE(p->options.autoplay.enabled);
  EXPECT_EQ(p->options.frame_rate, opts::FrameRateLimit::Fps30);
  // The edits went out with the command and are not remembered: reopening builds a new draft, with
  // autoplay and the frame rate limit off again.
  w.open();
  ASSERT_TRUE(w.modal().open());
  EXPECT_FALSE(w.modal().draft->options.autoplay.enabled);
  EXPECT_EQ(w.modal().draft->options.frame_rate, opts::FrameRateLimit::Off);
  EXPECT_EQ(
      w.modal().describe(),
      "presentation options open \u00b7 presenter off \u00b7 fullscreen on \u00b7 autoplay off");
  w.send(po::Field::Autoplay, PropValue::boolean(true));
  w.send(po::Field::SlideDuration, PropValue::number(2.5));
  w.send(po::Field::Loop, PropValue::boolean(true));
  // The two times are slide, then build. Only the slide time was edited, so the 2 s is the default
  // build time.
  EXPECT_EQ(w.modal().describe(),
            "presentation options open \u00b7 presenter off \u00b7 fullscreen on \u00b7 autoplay "
            "2.5 s / 2 s \u00b7 loop");
  w.app.world().write_message(po::ModalAction{po::ModalAction::Cancel});
  w.step();
  EXPECT_FALSE(w.modal().open());
  EXPECT_EQ(w.modal().describe(), "presentation options closed");
  EXPECT_TRUE(w.commands().empty()) << "Cancel sends nothing";
}

TEST(PresentationOptionsSheet, TextTypedIntoEachSlideCountsWithoutLeavingTheField) {
  SheetWorld w;
  w.open();
  w.send(po::Field::Autoplay, PropValue::boolean(true));
  (void)w.commands();
  std::optional<ecs::Entity> field;
  // Other entities may carry the same field key, so the one with the editable text is picked: that
  // is where typing goes.
  for (auto [e, ctl] : w.app.world().query<ecs::Entity, const tsr_design::form::FieldCtl>())
    if (ctl.key == po::Field{po::Field::SlideDuration}.key() &&
        w.app.world().get<ui::EditableText>(e))
      field = e;
  ASSERT_TRUE(field);
  // Text and focus are set directly and no edit is sent, as when a user types and presses Present
  // without leaving the field. The start itself has to take over the focused text, or the show
  // would run with the old slide time.
  w.app.world().resource_mut<ui::InputFocus>()->get().set(*field);
  w.app.world().get_mut<ui::EditableText>(*field)->get().text = "12";
  w.app.world().write_message(po::ModalAction{po::ModalAction::Start});
  w.step();
  const auto sent = w.commands();
  ASSERT_EQ(sent.size(), 1U);
  const auto* p = sent[0].get<tsr_app_commands::command::payload::PlayConfigured>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->options.autoplay.slide, std::chrono::seconds(12));
}

TEST(PresentationOptionsSheet, EscapeAfterAPickerClosesAndOtherDocumentsAndShowsCloseIt) {
  SheetWorld w;
  w.open();
  // A picker stands open while the sheet's frame runs.
  auto popover = std::make_shared<bool>(true);
  // The order matters: the popover is marked open before the sheet's system looks at Escape in the
  // same frame. The flag is shared by pointer because the system stays in the app and has to be
  // switched off later.
  w.app.add_systems(
      ecs::Update, ecs::system("test::popover",
                               [popover](ecs::World& world) {
                                 auto& state =
                                     world.resource_mut<tsr_design::popover::PopoverState>()->get();
                                 if (*popover) state.open = tsr_design::popover::Open{};
                               })
                       .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::BeforePanels))
                       .before("tessarine::presentation_options::show"));
  w.escape();
  EXPECT_TRUE(w.modal().open()) << "the Escape that closes a picker";
  *popover = false;
  // Clearing the flag only stops the system from opening the popover again. The state it set last
  // is still there and has to be reset by hand.
  w.app.world().resource_mut<tsr_design::popover::PopoverState>()->get().open.reset();
  w.step();
  w.escape();
  EXPECT_FALSE(w.modal().open()) << "a second Escape";
  w.step();
  EXPECT_FALSE(w.exists("Present Fullscreen"));

  w.open();
  ASSERT_TRUE(w.modal().open());
  // The sheet belongs to the document it was opened for, so activating another one closes it
  // without an Escape or a Cancel.
  const ecs::Entity other = w.add_document();
  (void)doc::activate_document(w.app.world(), other);
  w.step();
  EXPECT_FALSE(w.modal().open()) << "another document window in front";
  (void)doc::activate_document(w.app.world(), w.document);
  w.step();

  // The presence of this resource is what marks a running show; its content is left at the
  // defaults.
  w.app.world().insert_resource(tessarine::engine::Presenting{});
  w.open();
  EXPECT_FALSE(w.modal().open()) << "a running presentation keeps it closed";
}

TEST(PresentationOptionsSheet, PresentWithTheWebcamOverlayAsksForTheCameraOnly) {
  int asked = 0;
  // The prompt is set outside the world and holds a reference to the local counter, so it has to
  // be cleared before the test returns. It counts camera requests and refuses them; the command is
  // still sent with the webcam option on.
  deck_sources::capture::set_permission_prompt([&asked](deck_sources::capture::ConsentKind kind) {
    if (kind == deck_sources::capture::ConsentKind::Camera) ++asked;
    return deck_sources::capture::Permission::Denied;
  });
  SheetWorld w;
  // Off runs first so that the counter is still 0 when it is checked; the second round with the
  // webcam on then brings it to exactly 1.
  for (const bool webcam : {false, true}) {
    w.open();
    (void)w.commands();
    w.send(po::Field::Webcam, PropValue::boolean(webcam));
    w.app.world().write_message(po::ModalAction{po::ModalAction::Start});
    w.step();
    const auto sent = w.commands();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].get<tsr_app_commands::command::payload::PlayConfigured>()->options.webcam, webcam);
    EXPECT_EQ(asked, webcam ? 1 : 0) << webcam;
  }
  // Cancel with the overlay on asks nothing.
  w.open();
  w.send(po::Field::Webcam, PropValue::boolean(true));
  w.app.world().write_message(po::ModalAction{po::ModalAction::Cancel});
  w.step();
  EXPECT_EQ(asked, 1);
  deck_sources::capture::set_permission_prompt({});
}

TEST(PresentationOptionsWindowed, TheOptionsOfAStartWithoutTheSheet) {
  SheetWorld w;
  // The frame rate limit and the presenter switch come from the caller, the rest from defaults.
  // Unlike the sheet, this start is not fullscreen.
  auto o = po::windowed(w.app.world(), w.document, opts::FrameRateLimit::Fps24, true);
  EXPECT_EQ(o.autoplay.slide, std::chrono::seconds(5));
  EXPECT_EQ(o.autoplay.build, std::chrono::seconds(2));
  EXPECT_FALSE(o.autoplay.enabled);
  EXPECT_FALSE(o.autoplay.looping);
  EXPECT_TRUE(o.presenter);
  EXPECT_FALSE(o.fullscreen);
  EXPECT_TRUE(o.play_sound);
  EXPECT_FALSE(o.webcam);
  EXPECT_EQ(o.frame_rate, opts::FrameRateLimit::Fps24);
  EXPECT_EQ(o.audience_display, std::nullopt);
  EXPECT_EQ(o.presenter_duration, std::nullopt);
  // The webcam choice is kept on the document's entity, so it reaches both ways of starting: the
  // windowed options and the draft of a newly opened sheet.
  w.app.world().insert(w.document, po::PresentationCamera{true});
  EXPECT_TRUE(po::windowed(w.app.world(), w.document, opts::FrameRateLimit::Off, false).webcam)
      << "the document's camera flag";
  w.open();
  ASSERT_TRUE(w.modal().open());
  EXPECT_TRUE(w.modal().draft->options.webcam) << "the sheet starts from it";
}

}  // namespace
