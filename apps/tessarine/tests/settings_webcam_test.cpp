// The Webcam settings page in a world without a window: its form values
// and edits, the camera listing through a scripted lister, the rows that
// follow the background, and the preview's texts when the tab is left.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "deck_runtime/webcam.hpp"
#include "deck_sources/source.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/settings/systems.hpp"
#include "tessarine/settings/webcam.hpp"
#include "tsr_design/form/spec.hpp"
#include "ui/node.hpp"
#include "ui/paint.hpp"
#include "ui/text.hpp"

namespace {

namespace settings = tessarine::settings;
namespace webcam = tessarine::settings::webcam;
namespace spec = tsr_design::form::spec;
using tsr_model::props::PropValue;

// The lister the page calls: each call is kept until the test answers it.
struct Listings {
  // Pending callbacks, oldest first. answer() and drop() both take the last one, so they act on
  // the newest listing.
  std::vector<std::function<void(webcam::Listing)>> calls;
  // The callback is moved out and popped before it runs, so a listing requested from inside it
  // would stay queued. With nothing pending, the assertion fails and returns from this function
  // only, not from the test.
  void answer(webcam::Listing listing) {
    ASSERT_FALSE(calls.empty());
    auto call = std::move(calls.back());
    calls.pop_back();
    call(std::move(listing));
  }
  // The listing thread ends without a result.
  void drop() {
    // Destroying the callback without calling it is the whole signal. The page has to notice that
    // its callback is gone and report it, which ListingResultsReachTheMessageLine checks.
    ASSERT_FALSE(calls.empty());
    calls.pop_back();
  }
};

// Holds the mounted page and runs its systems by hand, with no app or schedule. Messages and
// resources are in place before mount() runs. A test changes the preferences through edit() and
// act(), or directly through live(), and then reads the texts and display flags of the entities.
struct PageWorld {
  ecs::World world;
  ecs::Entity page;
  // Declared after the world, so this pointer is released first. The copy captured by the Lister
  // resource keeps the object alive for as long as the world can still call it.
  std::shared_ptr<Listings> listings = std::make_shared<Listings>();
  // The systems' own state between runs. frame() lends these same two objects each time, so what a
  // system remembers from one frame is there in the next.
  settings::EditsMemory edits_memory;
  webcam::Devices devices;

  PageWorld() {
    world.add_message<spec::FormEdit>();
    world.add_message<webcam::DeviceAction>();
    world.add_message<ecs::RequestRedraw>();
    settings::Settings s;
    // Together these three lines present the dialog as open on the Webcam tab. The preview test
    // later leaves the page by changing the tab alone.
    s.surface = settings::DialogSurface{};
    s.requested = true;
    s.tab = settings::Tab::Webcam;
    world.insert_resource(std::move(s));
    // Stores the callback and returns at once, so a listing stays unfinished for as many frames as
    // the test wants, without a thread or a real camera.
    world.insert_resource(webcam::Lister{[l = listings](std::function<void(webcam::Listing)> done) {
      l->calls.push_back(std::move(done));
    }});
    const ecs::Entity root = world.spawn(ui::Node{});
    page = webcam::mount(world, root);
  }
  // Mutable access that bypasses the edit messages, for setting up states the form would not
  // produce in one step. The page sees such a change at the next frame().
  settings::Settings& live() { return world.resource_mut<settings::Settings>()->get(); }
  const webcam::WebcamPreferences& prefs() { return world.get_resource<settings::Settings>()->prefs.webcam; }
  // Edits are applied before the page is synced, so the texts and rows checked right after edit()
  // already reflect the new preferences. The preview runs last, on the settings the other two
  // leave behind.
  void frame() {
    settings::apply_edits(world, ecs::Local<settings::EditsMemory>(edits_memory));
    webcam::sync(world, ecs::Local<webcam::Devices>(devices));
    webcam::preview(world);
  }
  // Sends one form edit and runs the frame that consumes it. A nullopt value is an edit that
  // carries nothing, which the colour test uses to show that the stored value survives.
  void edit(std::string key, std::optional<PropValue> value) {
    spec::FormEdit e;
    e.key = spec::FieldId(std::move(key));
    e.value = std::move(value);
    world.write_message(std::move(e));
    frame();
  }
  void act(webcam::DeviceAction action) {
    world.write_message(action);
    frame();
  }
  // Finds the single entity that carries the marker C. The size check turns a page part that was
  // mounted twice into a failure, where taking the first would hide it.
  template <class C>
  ecs::Entity one() {
    const auto* storage = world.storage_if<C>();
    EXPECT_TRUE(storage && storage->entities.size() == 1);
    return storage->entities.front();
  }
  template <class C>
  std::string text() {
    return world.get<ui::Text>(one<C>())->text;
  }
  template <class C>
  bool shown(ecs::Entity e) {
    // Only the node's own display value is read. A node inside a folded parent still counts as
    // shown here.
    return world.get<ui::Node>(e)->display != ui::Display::None;
  }
  // The row component keeps its background as a byte, hence the cast. A missing row is reported as
  // a failure of its own, so it can't pass for a row that is merely hidden.
  bool row_shown(webcam::Background value) {
    for (const ecs::Entity e : world.storage_if<webcam::BackgroundRow>()->entities)
      if (world.get<webcam::BackgroundRow>(e)->value == static_cast<std::uint8_t>(value))
        return world.get<ui::Node>(e)->display != ui::Display::None;
    ADD_FAILURE() << "no row";
    return false;
  }
  // Every text under the node, in tree order.
  std::vector<std::string> texts_under(ecs::Entity e) {
    // A node's own text comes before those of its children, and the children are visited in order,
    // so the indexes used in the tests follow the page from top to bottom.
    std::vector<std::string> out;
    if (const auto* t = world.get<ui::Text>(e)) out.push_back(t->text);
    for (const ecs::Entity c : world.children(e))
      for (auto& s : texts_under(c)) out.push_back(std::move(s));
    return out;
  }
};

// Gives the form's value for a key as a plain string, so that text and number fields compare
// alike. Numbers lose their fraction, and a missing value or one of another kind becomes a
// question mark.
std::string filled(const webcam::WebcamPreferences& prefs, std::string_view key) {
  spec::FormValues values;
  webcam::fill(prefs, values);
  const auto shown = values.get(key);
  if (!shown.value) return "?";
  if (const auto* t = shown.value->if_text()) return *t;
  if (const auto* n = shown.value->if_num()) return std::to_string(static_cast<int>(*n));
  return "?";
}

TEST(WebcamSettingsPage, ColourTextsAreTakenAsHexAndShownUpperCase) {
  PageWorld w;
  w.frame();
  // The surrounding spaces and lower-case digits are accepted: the text is stored as the bytes
  // 0x35, 0x6D, 0xA6 and written back in upper case without the spaces.
  w.edit("settings.webcam.color", PropValue::text(" #356da6 "));
  EXPECT_EQ(w.prefs().color, (std::array<std::uint8_t, 3>{0x35, 0x6D, 0xA6}));
  EXPECT_EQ(filled(w.prefs(), "settings.webcam.color"), "#356DA6");
  // Neither a word that is not hex nor an edit without a value may touch the stored colour.
  w.edit("settings.webcam.color", PropValue::text("blue"));
  w.edit("settings.webcam.color", std::nullopt);
  EXPECT_EQ(w.prefs().color, (std::array<std::uint8_t, 3>{0x35, 0x6D, 0xA6}));
  // The current-colour swatch follows.
  const auto* swatch = w.world.get<ui::BackgroundColor>(w.one<webcam::CurrentColor>());
  // The swatch takes channels from 0 to 1, so each stored byte is divided by 255. It is opaque
  // whatever the colour.
  EXPECT_EQ(swatch->color, ui::Color::srgba(0x35 / 255.0F, 0x6D / 255.0F, 0xA6 / 255.0F, 1.0F));
  EXPECT_EQ(filled(webcam::WebcamPreferences{}, "settings.webcam.color"), "#2D3A50");
}

TEST(WebcamSettingsPage, BlurStrengthIsRoundedAndClamped) {
  struct Case {
    PropValue value;
    std::uint8_t stored;
  };
  // The order matters because the cases share one world. 49.5 rounds to 50, -3 and 250 stop at the
  // ends 0 and 100, and true counts as 1. The last two are refused, so they expect the 1 that true
  // left behind.
  const Case cases[] = {
      {PropValue::number(49.5), 50}, {PropValue::number(-3), 0},       {PropValue::number(250), 100},
      {PropValue::text(" 12.4 "), 12}, {PropValue::boolean(true), 1},  {PropValue::text("lots"), 1},
      {PropValue::number(std::numeric_limits<double>::infinity()), 1},
  };
  PageWorld w;
  w.frame();
  for (const Case& c : cases) {
    w.edit("settings.webcam.blur_strength", c.value);
    EXPECT_EQ(w.prefs().blur_strength, c.stored) << c.value.display();
  }
  EXPECT_EQ(filled(w.prefs(), "settings.webcam.blur_strength"), "1");
}

TEST(WebcamSettingsPage, ChoicesTakeKnownIdentifiersOnly) {
  PageWorld w;
  w.frame();
  w.edit("settings.webcam.corner", PropValue::text("top-left"));
  w.edit("settings.webcam.size", PropValue::text("large"));
  w.edit("settings.webcam.shape", PropValue::text("circle"));
  // An unknown name and a known one in the wrong case are both ignored, so the circle and the
  // large size set just before must remain.
  w.edit("settings.webcam.shape", PropValue::text("hexagon"));
  w.edit("settings.webcam.size", PropValue::text("Large"));
  EXPECT_EQ(w.prefs().corner, webcam::WebcamCorner::TopLeft);
  EXPECT_EQ(w.prefs().size, webcam::WebcamSize::Large);
  EXPECT_EQ(w.prefs().shape, webcam::WebcamShape::Circle);
  EXPECT_EQ(filled(w.prefs(), "settings.webcam.corner"), "top-left");
  EXPECT_EQ(filled(w.prefs(), "settings.webcam.shape"), "circle");
}

TEST(WebcamSettingsPage, TheBlurAndColourRowsFollowTheBackground) {
  struct Case {
    const char* background;
    bool blur, color;
  };
  const Case cases[] = {
      {"original", false, false}, {"remove", false, false}, {"blur", true, false}, {"color", false, true}};
  // One world serves all the cases, so moving from blur to color also proves that the blur row is
  // hidden again. No first frame is needed since edit() runs one.
  PageWorld w;
  for (const Case& c : cases) {
    w.edit("settings.webcam.background", PropValue::text(c.background));
    EXPECT_EQ(w.row_shown(webcam::Background::Blur), c.blur) << c.background;
    EXPECT_EQ(w.row_shown(webcam::Background::Color), c.color) << c.background;
  }
}

TEST(WebcamSettingsPage, EachPickerIsTitledWithItsRowLabel) {
  struct Case {
    const char* field;
    const char* title;
  };
  const Case cases[] = {{"settings.webcam.corner", "Corner"},
                        {"settings.webcam.size", "Size"},
                        {"settings.webcam.shape", "Shape"},
                        {"settings.webcam.background", "Background"}};
  PageWorld w;
  const auto* pickers = w.world.storage_if<tsr_design::form::PickerCtl>();
  ASSERT_NE(pickers, nullptr);
  for (const Case& c : cases) {
    const tsr_design::form::PickerCtl* found = nullptr;
    // Pickers are matched by their field key, not by position, so reordering the page does not
    // break the test. The assertion after the loop stops before a missing picker is dereferenced.
    for (const ecs::Entity e : pickers->entities)
      if (const auto* p = w.world.get<tsr_design::form::PickerCtl>(e); p->field.as_str() == c.field) found = p;
    ASSERT_NE(found, nullptr) << c.field;
    EXPECT_EQ(found->title, c.title) << c.field;
  }
}

TEST(WebcamSettingsPage, AChosenCameraMissingFromTheListIsShownUnavailable) {
  PageWorld w;
  // Set before the first frame, so the page starts with a chosen camera that it has not yet seen
  // in a listing.
  w.live().prefs.webcam.camera_id = "usb-old";
  w.live().prefs.webcam.camera_name = "Old Cam";
  w.frame();
  // The first frame asks for exactly one listing. Until it is answered nobody knows whether the
  // camera is there, so the name carries no mark.
  ASSERT_EQ(w.listings->calls.size(), 1U);
  EXPECT_EQ(w.text<webcam::CameraName>(), "Old Cam");
  EXPECT_EQ(w.text<webcam::CameraMessage>(), "Looking for cameras…");
  // The answer only hands over the result. The frame after it is what brings the result to the
  // texts.
  w.listings->answer(std::vector<deck_sources::CameraDevice>{{"usb-new", "New Cam"}});
  w.frame();
  EXPECT_EQ(w.text<webcam::CameraName>(), "Old Cam (unavailable)");
  EXPECT_FALSE(w.shown<webcam::CameraMessage>(w.one<webcam::CameraMessage>()));
  // The unfolded list: System default, the missing camera's line, the listed one.
  w.act(webcam::DeviceAction::Choose);
  const ecs::Entity list = w.one<webcam::CameraOptions>();
  EXPECT_TRUE(w.shown<webcam::CameraOptions>(list));
  // Three lines are expected although one camera was listed: the default, the chosen camera that
  // is missing, and the listed one.
  EXPECT_EQ(w.world.children(list).size(), 3U);
  const auto texts = w.texts_under(list);
  // Guards the indexes below. It is a lower bound because a line may hold more than one text.
  ASSERT_GE(texts.size(), 3U);
  EXPECT_EQ(texts[0], "System default");
  EXPECT_EQ(texts[1], "Old Cam (unavailable)");
  EXPECT_EQ(texts[2], "New Cam");
  // Refresh: the remembered name alone while the listing runs.
  w.act(webcam::DeviceAction::Refresh);
  EXPECT_EQ(w.text<webcam::CameraName>(), "Old Cam");
  // The id is still set, so the choice stands, but with no remembered name a general wording takes
  // its place.
  w.live().prefs.webcam.camera_name.reset();
  w.frame();
  EXPECT_EQ(w.text<webcam::CameraName>(), "Selected camera");
}

TEST(WebcamSettingsPage, PickingACameraStoresItsNameAndFoldsTheList) {
  PageWorld w;
  w.frame();
  const deck_sources::CameraDevice cam{"usb-desk", "Desk Cam"};
  w.listings->answer(std::vector<deck_sources::CameraDevice>{cam});
  w.act(webcam::DeviceAction::Choose);
  EXPECT_TRUE(w.shown<webcam::CameraOptions>(w.one<webcam::CameraOptions>()));
  spec::FormEdit pick;
  // The bound key carries the device along with the field name. That is where the page gets the
  // camera's name, since the value holds only the id.
  pick.key = spec::FieldId::bound("settings.webcam.device", cam);
  pick.value = PropValue::text("usb-desk");
  // Written by hand because edit() builds its key from text alone and could not carry the device.
  w.world.write_message(pick);
  w.frame();
  EXPECT_EQ(w.prefs().camera_id, "usb-desk");
  EXPECT_EQ(w.prefs().camera_name, "Desk Cam");
  EXPECT_EQ(w.text<webcam::CameraName>(), "Desk Cam");
  EXPECT_FALSE(w.shown<webcam::CameraOptions>(w.one<webcam::CameraOptions>()));
  // An unbound pick keeps no name; System default clears both.
  w.edit("settings.webcam.device", PropValue::text("usb-desk"));
  EXPECT_EQ(w.prefs().camera_name, std::nullopt);
  w.edit("settings.webcam.device", PropValue::text(""));
  EXPECT_EQ(w.prefs().camera_id, std::nullopt);
  EXPECT_EQ(w.text<webcam::CameraName>(), "System default");
  EXPECT_EQ(filled(w.prefs(), "settings.webcam.device"), "");
}

TEST(WebcamSettingsPage, ListingResultsReachTheMessageLine) {
  struct Case {
    const char* name;
    std::function<void(Listings&)> result;
    const char* message;
  };
  // Three ways a listing can end: a success without cameras, an error shown with its kind in
  // front, and a callback destroyed uncalled, which is worded as a failure with a hint to refresh.
  const Case cases[] = {
      {"empty", [](Listings& l) { l.answer(std::vector<deck_sources::CameraDevice>{}); }, "No cameras found."},
      {"denied",
       [](Listings& l) { l.answer(deck_sources::SourceError::denied("Camera access has not been allowed for this session")); },
       "denied: Camera access has not been allowed for this session"},
      {"dropped", [](Listings& l) { l.drop(); }, "failed: Camera discovery stopped. Refresh to try again."},
  };
  for (const Case& c : cases) {
    // A new world for each case, so no message or listing is left over from the one before.
    PageWorld w;
    w.frame();
    c.result(*w.listings);
    w.frame();
    EXPECT_EQ(w.text<webcam::CameraMessage>(), c.message) << c.name;
    EXPECT_TRUE(w.shown<webcam::CameraMessage>(w.one<webcam::CameraMessage>())) << c.name;
    // Refresh starts over.
    w.act(webcam::DeviceAction::Refresh);
    EXPECT_EQ(w.text<webcam::CameraMessage>(), "Looking for cameras…") << c.name;
  }
}

TEST(WebcamSettingsPage, LeavingTheTabStopsThePreviewAndForgetsTheListing) {
  PageWorld w;
  // The feed holds no picture, so once the preview is switched on its status stays at the starting
  // text.
  w.world.insert_resource(deck_runtime::webcam::WebcamFeed{});
  w.frame();
  EXPECT_EQ(w.text<webcam::PreviewStatus>(), "Camera preview is off");
  w.act(webcam::DeviceAction::Preview);
  EXPECT_TRUE(w.world.get_resource<settings::Settings>()->camera_preview);
  EXPECT_EQ(w.text<webcam::PreviewStatus>(), "Starting camera…");
  EXPECT_EQ(w.texts_under(w.one<webcam::PreviewButton>()), std::vector<std::string>{"Stop Preview"});
  // No message announces that the tab was left. The next frame has to notice the changed tab and
  // switch the preview off by itself.
  w.live().tab = settings::Tab::General;
  w.frame();
  EXPECT_FALSE(w.world.get_resource<settings::Settings>()->camera_preview);
  // A listing that ends after the page was left is dropped.
  w.listings->answer(std::vector<deck_sources::CameraDevice>{});
  w.live().tab = settings::Tab::Webcam;
  w.frame();
  EXPECT_EQ(w.text<webcam::PreviewStatus>(), "Camera preview is off");
  EXPECT_EQ(w.texts_under(w.one<webcam::PreviewButton>()), std::vector<std::string>{"Start Preview"});
  EXPECT_EQ(w.text<webcam::CameraMessage>(), "Looking for cameras…");
  // The listing from the first frame was consumed by the late answer, so the one still waiting is
  // the new listing begun on return.
  EXPECT_EQ(w.listings->calls.size(), 1U);
}

TEST(WebcamSettingsPage, TheCircleShowsTheCentreOfTheCameraPicture) {
  // The circle's side is the smaller of 306.8 and 202.8. The crop's numbers fit a picture of 640
  // by 480: the middle 720 of 1280 columns become 360 of 640, leaving (640 - 360) / 2 = 140 on
  // either side, at full height.
  const auto fit = webcam::fit_picture(webcam::WebcamShape::Circle, {306.8F, 202.8F}, 1280, 720);
  EXPECT_FLOAT_EQ(fit.width, 202.8F);
  EXPECT_FLOAT_EQ(fit.height, 202.8F);
  ASSERT_TRUE(fit.crop);
  EXPECT_FLOAT_EQ(fit.crop->width(), 360.0F);
  EXPECT_FLOAT_EQ(fit.crop->height(), 480.0F);
  EXPECT_FLOAT_EQ(fit.crop->min.x, 140.0F);
  EXPECT_FLOAT_EQ(fit.crop->min.y, 0.0F);
  const auto rounded = webcam::fit_picture(webcam::WebcamShape::Rounded, {306.8F, 202.8F}, 1280, 720);
  EXPECT_FLOAT_EQ(rounded.width, 306.8F);
  // The width is the limit here: 306.8 * 720 / 1280 = 172.575, which fits within 202.8. The whole
  // picture is shown, so there is no crop, and the corner radius follows the fitted height.
  EXPECT_NEAR(rounded.height, 172.575F, 1e-3);
  EXPECT_NEAR(rounded.radius, 0.3F * 172.575F, 1e-3);
  EXPECT_FALSE(rounded.crop);
}

}  // namespace
