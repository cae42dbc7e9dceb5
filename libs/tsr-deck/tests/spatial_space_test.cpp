// Planes, cameras, flights and flat slides of spatial decks, on the shipped
// layouts ("ribbon" without parameters, "helix" with two) and on scripts of
// the tests' own.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "deck_model/hash.hpp"
#include "tsr_deck/layout_script.hpp"
#include "tsr_deck/space.hpp"
#include "tsr_deck/spatial.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace tsr_deck::spatial {
namespace {

using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

PropValue t(std::string_view s) { return PropValue::text(std::string(s)); }
PropValue n(double v) { return PropValue::number(v); }

// Slides with the ids 100, 101, ...
std::vector<tsr_model::deck::Slide> slides_of(std::size_t count) {
  // Key and index differ on purpose: properties are addressed by key, while planes and anchors are
  // looked up by index, so mixing them up shows.
  std::vector<tsr_model::deck::Slide> out;
  for (std::size_t i = 0; i < count; ++i) {
    tsr_model::deck::Slide slide;
    slide.key = 100 + i;
    slide.index = i;
    out.push_back(slide);
  }
  return out;
}

// Naming an arrangement is what makes the deck spatial. Tests that need a flat deck use an empty
// Props instead.
Props deck(std::string_view layout = "ribbon") {
  Props props;
  props.set(Target::deck(), "theme.arrangement", t(layout));
  return props;
}

// Turns a unit quaternion into its angle, since w is the cosine of half of it: w = 0.9914 gives
// about 15 degrees. The absolute value treats q and -q as the same turn, and the limit of 1 keeps
// rounding from making acos return NaN.
float degrees(deck_model::Quat q) { return 2.0F * std::acos(std::min(std::abs(q.w), 1.0F)) * 180.0F / std::numbers::pi_v<float>; }

TEST(SpatialShipped, TheShippedLayoutsAreSpatialWithScripts) {
  const auto shipped = layouts();
  std::size_t spatial = 0;
  for (const auto& layout : shipped) spatial += layout.script ? 1 : 0;
  EXPECT_GE(spatial, 2U);
  for (const auto& id : {"ribbon", "helix"}) {
    const auto a = arrangement(deck(id));
    ASSERT_TRUE(a.is_spatial()) << id;
    // Every slide of a ten-slide deck gets a place of its own, finite and
    // apart from the others.
    std::vector<deck_model::Vec3> places;
    ::testing::internal::CaptureStderr();
    for (std::uint64_t plane = 0; plane < 10; ++plane) {
      const auto p = placement_with_props(a, plane, nullptr, 0.25F, 1920, 1080);
      // Each plane is compared with every earlier one, so the first checks nothing and the last is
      // measured against nine.
      for (const auto& q : places) EXPECT_GT((p.translation - q).length(), 1.0F) << id << " plane " << plane;
      places.push_back(p.translation);
    }
    // A script that fails yields the identity and writes to stderr, so an empty capture shows that
    // the script itself placed every plane.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << id << " places every plane";
  }
  EXPECT_EQ(arrangement(deck("helix")).parameters().size(), 2U);
}

TEST(SpatialPlanes, MastersShareOrOpenPlanes) {
  auto slides = slides_of(4);
  Props props = deck();
  const char* masters[] = {"A", "A", "B", "A"};
  for (std::size_t i = 0; i < 4; ++i) props.set(Target::slide(slides[i].key), "master", t(masters[i]));
  // Without "theme.planes" the masters do not matter and each slide opens a plane.
  EXPECT_EQ(planes(props, slides), (std::vector<std::size_t>{0, 1, 2, 3}));
  props.set(Target::deck(), "theme.planes", t("master"));
  // Only neighbours share: the last slide is on master A again, but B came between, so it gets
  // plane 2 and not 0.
  EXPECT_EQ(planes(props, slides), (std::vector<std::size_t>{0, 0, 1, 2}));
  props.set(Target::deck(), "theme.planes", t("Master"));
  EXPECT_EQ(planes(props, slides), (std::vector<std::size_t>{0, 1, 2, 3})) << "another letter case";
  // The mode is still the unrecognised "Master", so the sharing seen here comes from the flat
  // slide alone. It stays on plane 0 and the next slide counts on from there.
  props.set(Target::slide(101), "flat", PropValue::boolean(true));
  EXPECT_EQ(planes(props, slides), (std::vector<std::size_t>{0, 0, 1, 2})) << "a flat slide keeps the current plane";
  // This store names no arrangement, so the flat flag has no effect on the numbering, and flats
  // reports false even for the slide that sets it.
  Props flat;
  flat.set(Target::slide(100), "flat", PropValue::boolean(true));
  EXPECT_EQ(planes(flat, slides), (std::vector<std::size_t>{0, 1, 2, 3})) << "a flat deck numbers every slide";
  EXPECT_EQ(flats(flat, slides), (std::vector<bool>{false, false, false, false}));
}

TEST(SpatialPlanes, SettingsAreLimited) {
  struct Case {
    std::string key;
    PropValue value;
    // Wraps each getter as one float reader, so a single table can test them all; framing returns
    // a pair, which the lambdas split into its share and its yaw.
    std::function<float(const Props&)> read;
    float want;
  };
  const auto framed = [](const Props& p) { return framing(p).first; };
  const auto yawed = [](const Props& p) { return framing(p).second; };
  const auto fov_of = [](const Props& p) { return fov(p, 100); };
  const auto elevated = [](const Props& p) { return plane_elevation(p, "regular1"); };
  // Spacing, framing and elevation are given in percent and read as fractions, with the limits
  // applied: 500 becomes 4.0 and 10 becomes 0.2. Angles stay in degrees. A text that is no number,
  // such as "wide", gives the default.
  const Case cases[] = {
      {"theme.spacing", n(500), spacing, 4.0F},
      {"theme.spacing", n(-10), spacing, 0.0F},
      {"theme.framing", n(10), framed, 0.2F},
      {"theme.framing", t("wide"), framed, 1.0F},
      {"theme.camera.yaw", n(90), yawed, 45.0F},
      {"theme.camera.fov", n(200), fov_of, 120.0F},
      {"theme.camera.fov", n(1), fov_of, 5.0F},
      {"theme.plane-elevation", n(1000), elevated, 0.4F},
      {"theme.regular1.plane-elevation", n(-100), elevated, -0.1F},
  };
  for (const auto& c : cases) {
    Props props = deck();
    props.set(Target::deck(), c.key, c.value);
    EXPECT_FLOAT_EQ(c.read(props), c.want) << c.key << " " << c.value.display();
  }
  Props props = deck();
  EXPECT_FLOAT_EQ(spacing(props), 0.25F);
  EXPECT_FLOAT_EQ(fov(props, 100), 30.0F) << "neither set";
  EXPECT_FLOAT_EQ(plane_elevation(props, "regular1"), 0.0F);
  // The slide's key is spelled differently from the deck's. Its 200 wins over the deck's 50 and is
  // limited to 120 like a deck value.
  props.set(Target::slide(100), "camera-fov", n(200));
  props.set(Target::deck(), "theme.camera.fov", n(50));
  EXPECT_FLOAT_EQ(fov(props, 100), 120.0F) << "the slide's own wins";
  EXPECT_FLOAT_EQ(fov(props, 101), 50.0F);
}

TEST(SpatialPlanes, TiltsAreSmallSeededTurns) {
  Props props = deck();
  EXPECT_EQ(plane_tilt(props, 3), deck_model::Quat::identity());
  props.set(Target::deck(), "theme.plane-tilt", n(0));
  // Compared exactly, not within a tolerance: a tilt of zero must leave the plane's rotation
  // untouched.
  EXPECT_EQ(plane_tilt(props, 3), deck_model::Quat::identity()) << "exactly the identity";
  props.set(Target::deck(), "theme.plane-tilt", n(15));
  for (std::uint64_t plane = 0; plane < 40; ++plane) {
    const auto q = plane_tilt(props, plane);
    // The whole turn may exceed the setting a little, so the range for 15 reaches from 14.1 to
    // 16.2 degrees. The small extra margin absorbs rounding in the quaternion and in acos.
    EXPECT_GE(degrees(q), 14.1F - 1e-3F) << plane;
    EXPECT_LE(degrees(q), 16.2F + 1e-3F) << plane;
    // The tilt depends on the plane's number and the settings, not on earlier calls, so asking
    // twice must give the same turn.
    EXPECT_EQ(q, plane_tilt(props, plane)) << "stable";
  }
  props.set(Target::deck(), "theme.plane-tilt", n(90));
  EXPECT_LE(degrees(plane_tilt(props, 1)), 16.2F + 1e-3F) << "limited to 15";
}

TEST(SpatialCameras, FramingTurnsAndBacksOff) {
  deck_model::Slide slide = deck_model::Slide::new_("s");
  // Placed off the origin so that distances measured from the origin instead of from the slide
  // would fail.
  slide.placement.translation = {2, 0, 0};
  const auto square = camera_with_fov(slide, 7, 30);
  EXPECT_EQ(square.id, camera_id(7));
  // The id is a stable hash of this prefix and the slide's key. Changing the prefix changes every
  // camera's id.
  EXPECT_EQ(square.id, deck_model::CameraId::from_u128(deck_model::hash::stable_id("tsr-camera:7")));
  const float d = (square.transform.translation - slide.placement.translation).length();
  // Half the slide's height, 0.54, has to fit into half the field of view, 15 degrees: 0.54 / tan
  // 15° is about 2.015.
  EXPECT_NEAR(d, 0.54F / std::tan(15.0F * std::numbers::pi_v<float> / 180), 1e-4F);
  EXPECT_EQ(camera_framed_with_fov(slide, 7, 0, 1.0F, 0.0F, 30), square);
  // The slide is to fill half the frame, so the camera stands twice as far away, about 4.03.
  const auto far = camera_framed_with_fov(slide, 7, 0, 0.5F, 0.0F, 30);
  EXPECT_NEAR((far.transform.translation - slide.placement.translation).length(), 2 * d, 1e-4F);
  // The third argument is the plane's number. Its parity picks the side: with the same yaw, plane
  // 2 is seen from the right and plane 3 from the left.
  const auto even = camera_framed_with_fov(slide, 7, 2, 1.0F, 20.0F, 30);
  const auto odd = camera_framed_with_fov(slide, 7, 3, 1.0F, 20.0F, 30);
  EXPECT_GT(even.transform.translation.x, slide.placement.translation.x);
  EXPECT_LT(odd.transform.translation.x, slide.placement.translation.x) << "seen from the other side";
  // The camera turns by the yaw as well as moving sideways, so its z axis leans by sin 20°, about
  // 0.342, in x.
  EXPECT_NEAR(even.transform.rotation.rotate({0, 0, 1}).x, std::sin(20.0F * std::numbers::pi_v<float> / 180), 1e-5F);
}

TEST(SpatialPlacement, ScriptsPlaceWithTheirParametersOrFailToTheIdentity) {
  // A catalogue of the test's own, passed as the last argument below; Arrangement(0) and
  // Arrangement(1) are positions in it, not in the shipped list.
  const auto catalogue = parse_layouts(R"([
    {"id": "probe", "title": "Probe", "script": "test/probe.rhai",
     "parameters": [{"key": "theme.probe.k", "name": "k", "label": "K", "min": 0, "max": 10, "step": 1,
                     "default": 4}]},
    {"id": "broken", "title": "Broken", "script": "test/broken.rhai"}
  ])").value();
  // The probe returns its inputs as the position, index in x, gap in y and parameter in z, so each
  // can be read from the translation. The path must match the catalogue's "script" entry.
  ASSERT_TRUE(layout_script::install("test/probe.rhai",
                                     "fn place(i, w, h, s, p) { pose(i.to_float(), s, p.k, w, h, 0.0) }"));
  ASSERT_TRUE(layout_script::install("test/broken.rhai", "fn place(i, w, h, s) { throw \"no room\"; }"));
  Props props;
  props.set(Target::deck(), "theme.probe.k", n(25));
  const auto placed = placement_with_props(Arrangement(0), 3, &props, 0.5F, 1920, 1080, catalogue);
  // Pixels become units at 1000 to one: half of 1920 is 960, hence 0.96. The 25 set for k is cut
  // to its maximum of 10.
  EXPECT_EQ(placed.translation, (deck_model::Vec3{3.0F, 0.96F, 10.0F})) << "index, gap of half a width, k clamped";
  EXPECT_EQ(placement_with_props(Arrangement(0), 3, nullptr, -1.0F, 1920, 1080, catalogue).translation,
            (deck_model::Vec3{3.0F, 0.0F, 4.0F}))
      << "no properties: the default; a negative spacing: no gap";
  // A NaN spacing counts as no gap and must not reach the position.
  EXPECT_EQ(placement_with_props(Arrangement(0), 3, nullptr, std::nanf(""), 1920, 1080, catalogue).translation.y,
            0.0F);
  // An arrangement without a layout places nothing and gives the identity, even with properties
  // and a catalogue at hand.
  EXPECT_EQ(placement_with_props(Arrangement(), 3, &props, 0.5F, 1920, 1080, catalogue), deck_model::Transform3d{});
  ::testing::internal::CaptureStderr();
  // A script that throws does not stop the caller: the plane gets the identity, and the reason
  // goes to stderr once.
  EXPECT_EQ(placement_with_props(Arrangement(1), 5, &props, 0.5F, 1920, 1080, catalogue), deck_model::Transform3d{});
  // The text is matched in full. Position 24 is where "throw" stands in the script above, so
  // editing that script changes the expected message.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not place plane 5: test/broken.rhai: no room (line 1, position 24)\n");
}

TEST(SpatialFlights, TimingShapeAndKind) {
  struct Case {
    std::string why;
    std::vector<std::pair<std::string, PropValue>> deck, slide;
    deck_model::TransitionKind kind;
    float duration;
    std::optional<std::string> effect;
  };
  using K = deck_model::TransitionKind;
  // The duration comes from the slide, then the theme, then the deck's "slide." default, then 1.0;
  // an unreadable text is skipped like a missing one. Zero is raised to 0.05. A named effect keeps
  // the camera move as its kind and is reported separately.
  const Case cases[] = {
      {"nothing", {}, {}, K::CameraMove, 1.0F, std::nullopt},
      {"the theme's duration", {{"theme.flight.duration", t("2.5")}}, {}, K::CameraMove, 2.5F, std::nullopt},
      {"an unreadable theme duration", {{"theme.flight.duration", t("fast")}}, {}, K::CameraMove, 1.0F, std::nullopt},
      {"falls through to the deck's slides", {{"theme.flight.duration", t("fast")}, {"slide.transition.duration", n(3)}},
       {}, K::CameraMove, 3.0F, std::nullopt},
      {"the slide's own wins", {{"theme.flight.duration", t("2.5")}}, {{"transition.duration", n(0)}}, K::CameraMove,
       0.05F, std::nullopt},
      {"none cuts", {}, {{"transition", t("none")}}, K::Cut, 1.0F, std::nullopt},
      {"default is unset", {}, {{"transition", t("default")}}, K::CameraMove, 1.0F, std::nullopt},
      {"a named effect", {}, {{"transition", t("cube")}}, K::CameraMove, 1.0F, "cube"},
  };
  for (const auto& c : cases) {
    Props props = deck();
    for (const auto& [key, value] : c.deck) props.set(Target::deck(), key, value);
    for (const auto& [key, value] : c.slide) props.set(Target::slide(100), key, value);
    // The result has two parts: the transition that can be played, and the name of an effect that
    // was asked for.
    const auto r = transition(props, 100);
    EXPECT_EQ(r.transition.kind, c.kind) << c.why;
    EXPECT_FLOAT_EQ(r.transition.duration, c.duration) << c.why;
    EXPECT_EQ(r.effect, c.effect) << c.why;
  }
  struct Bend {
    std::string text;
    float want;
  };
  // Percent again, limited to half: 80 gives 0.5 rather than 0.8. Spaces around the number are
  // accepted, and an unreadable text means a straight flight.
  for (const auto& b : {Bend{"80", 0.5F}, Bend{"-3", 0.0F}, Bend{"abc", 0.0F}, Bend{" 20 ", 0.2F}}) {
    Props props = deck();
    props.set(Target::deck(), "theme.flight.arc", t(b.text));
    props.set(Target::deck(), "theme.flight.lift", t(b.text));
    EXPECT_FLOAT_EQ(flight_arc(props), b.want) << b.text;
    EXPECT_FLOAT_EQ(flight_lift(props), b.want) << b.text;
    // The arc must also arrive in the transition itself, not only in its own getter.
    EXPECT_FLOAT_EQ(transition(props, 100).transition.arc, b.want) << b.text;
  }
  // The message uses the arrangement's title, "Ribbon", not its id "ribbon".
  EXPECT_EQ(fallback_message("cube", arrangement(deck())),
            "transition 'cube' cannot play between slides in different places (Ribbon arrangement): the camera "
            "moves instead");
}

TEST(SpatialFlights, WhoPlaysItsOwnTransition) {
  auto slides = slides_of(6);
  Props props = deck();
  props.set(Target::deck(), "theme.planes", t("master"));
  // Planes: 100 and 101 share one (one master); 102 is flat; 103 flat;
  // 104 skipped; 105 spatial on a new master.
  props.set(Target::slide(102), "flat", PropValue::boolean(true));
  props.set(Target::slide(103), "flat", PropValue::boolean(true));
  props.set(Target::slide(104), "skip", PropValue::boolean(true));
  props.set(Target::slide(105), "master", t("other"));
  // Computed after all properties are set, because the numbering is a plain list that does not
  // follow later changes.
  const auto p = planes(props, slides);
  struct Case {
    std::size_t index;
    bool shares, crosses;
  };
  // Index 4 is left out since that slide is skipped. For index 5 the comparison therefore goes
  // back to 103, a flat slide, which makes it a crossing.
  const Case cases[] = {
      {0, false, false},  // the first slide
      {1, true, false},   // one plane
      {2, false, true},   // flat after spatial
      {3, true, false},   // flat after flat
      {5, false, true},   // spatial after flat, over the skipped slide
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shares_plane(props, slides, p, c.index), c.shares) << c.index;
    EXPECT_EQ(crosses_screen(props, slides, c.index), c.crosses) << c.index;
    // A slide plays its own transition when it stays on one plane or when it passes between screen
    // and space; otherwise the camera flies.
    EXPECT_EQ(own_transition(props, slides, p, c.index), c.shares || c.crosses) << c.index;
  }
  EXPECT_FALSE(shares_plane(props, slides, p, 9)) << "beyond the deck";
}

TEST(SpatialFlights, StandInNamesTheWayTheContentMoves) {
  auto slides = slides_of(3);
  Props props = deck();
  // The content moves against the camera: a camera flying to the right makes the slides pass to
  // the left.
  EXPECT_EQ(stand_in(props, slides, 1), "left") << "the ribbon's next plane lies to the right";
  // The transition belongs to the slide being entered, so it is set on 102 and asked for at index
  // 2.
  props.set(Target::slide(102), "transition", t("none"));
  EXPECT_EQ(stand_in(props, slides, 2), std::nullopt) << "a cut";
  EXPECT_EQ(stand_in(Props(), slides, 1), std::nullopt) << "a flat deck";
  EXPECT_EQ(stand_in(deck("helix"), slides, 1), "left") << "the helix turns to the right";
}

TEST(SpatialFlat, AnchorsCamerasAndScreens) {
  auto slides = slides_of(4);
  Props props = deck();
  props.set(Target::slide(100), "flat", PropValue::boolean(true));
  props.set(Target::slide(101), "skip", PropValue::boolean(true));
  EXPECT_EQ(anchor(props, slides, 0), 2U) << "a flat first slide anchors to the next spatial one";
  // Slide 3 is spatial itself, yet the earlier spatial slide is chosen: the search goes back
  // first, and forward only when nothing lies behind, as for slide 0.
  EXPECT_EQ(anchor(props, slides, 3), 2U);
  EXPECT_EQ(anchor(props, slides, 9), std::nullopt);
  Props all_flat = deck();
  for (const auto& s : slides) all_flat.set(Target::slide(s.key), "flat", PropValue::boolean(true));
  EXPECT_EQ(anchor(all_flat, slides, 1), std::nullopt);

  deck_model::Slide slide = deck_model::Slide::new_("flat");
  slide.background = deck_model::Color::rgba(1.0F, 0.5F, 0.0F, 0.5F);
  // Edge, fade and shadows are set only so that on_screen has something to remove.
  slide.edge = deck_model::SlideEdge{10, 0, {}};
  slide.fade = deck_model::SlideFade{};
  slide.shadows = 0.5F;
  deck_model::CameraSpec anchor_camera;
  anchor_camera.transform.translation = {4, 1, 3};
  anchor_camera.fov_degrees = 40;
  anchor_camera.aperture_f_stops = 1.4F;
  anchor_camera.focus_distance = 3;
  // The camera takes the anchor's pose and field of view but has an id from the flat slide's own
  // key. The focus distance set above is dropped.
  const auto camera = screen_camera(slide, 100, anchor_camera);
  EXPECT_EQ(camera.id, camera_id(100));
  EXPECT_EQ(camera.transform, anchor_camera.transform);
  EXPECT_EQ(camera.fov_degrees, 40.0F);
  EXPECT_EQ(camera.focus_distance, std::nullopt);
  const auto shown = on_screen(props, slide, camera);
  // Half opaque over black, each channel is multiplied by 0.5 and the alpha becomes 1: (1, 0.5, 0)
  // turns into (0.5, 0.25, 0).
  EXPECT_EQ(shown.background, deck_model::Color::rgba(0.5F, 0.25F, 0.0F, 1.0F)) << "halved towards black";
  EXPECT_TRUE(shown.screen);
  EXPECT_EQ(shown.edge, std::nullopt);
  EXPECT_EQ(shown.fade, std::nullopt);
  EXPECT_EQ(shown.shadows, 0.0F);
  EXPECT_EQ(shown.placement.scale, (deck_model::Vec3{0.1F, 0.1F, 0.1F}));
  // The camera stands at z = 3 without rotation and looks along negative z, so a smaller z lies in
  // front of it.
  EXPECT_LT(shown.placement.translation.z, 3.0F) << "in front of the camera";
  slide.background.a = 1.0F;
  EXPECT_EQ(on_screen(props, slide, camera).background, slide.background) << "opaque stays";

  deck_model::Slide clear = deck_model::Slide::new_("clear");
  clear.background = deck_model::Color::rgba(0.2F, 0.4F, 0.6F, 0.0F);
  EXPECT_EQ(flat_backdrop(props, clear), std::nullopt) << "no space colour";
  // With this switch the slide's own colour becomes the backdrop. Its alpha of 0 is replaced by 1,
  // so a fully transparent slide still gives a solid colour.
  props.set(Target::deck(), "look.space.flat-slide-color", PropValue::boolean(true));
  EXPECT_EQ(flat_backdrop(props, clear), deck_model::Color::rgba(0.2F, 0.4F, 0.6F, 1.0F));
  EXPECT_EQ(with_flat_backdrop(props, clear).background, deck_model::Color::rgba(0.2F, 0.4F, 0.6F, 1.0F));
  EXPECT_EQ(flat_backdrop(Props(), clear), std::nullopt) << "a flat deck";
  props.set(Target::deck(), "look.space", t("#ffffff"));
  clear.background.a = 0.5F;
  // Changes the slide in place, whereas with_flat_backdrop returns the changed slide. Half of the
  // slide's colour over white gives 0.5 * 0.2 + 0.5 = 0.6 in red.
  on_space(props, clear);
  EXPECT_NEAR(clear.background.r, 0.6F, 1e-6F) << "over the space colour";
  EXPECT_NEAR(clear.background.g, 0.7F, 1e-6F);
  EXPECT_NEAR(clear.background.b, 0.8F, 1e-6F);
  EXPECT_EQ(clear.background.a, 1.0F);
}

TEST(SpatialFlat, EdgesShadowsAndFades) {
  struct Case {
    std::vector<std::pair<std::string, PropValue>> set;
    std::optional<deck_model::SlideEdge> want;
  };
  const auto accent = deck_model::Color::hex(0x007AFF);
  // The depth decides whether there is an edge at all: unset or 0 gives none. Otherwise it is
  // limited to 160, a negative radius becomes 0 and an unreadable colour becomes the accent. A
  // depth set for the master works like the deck-wide one.
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"theme.plane-depth", n(0)}}, std::nullopt},
      {{{"theme.plane-depth", n(500)}}, deck_model::SlideEdge{160, 0, accent}},
      {{{"theme.plane-depth", n(20)}, {"theme.plane-color", t("nope")}, {"theme.plane-radius", n(-4)}},
       deck_model::SlideEdge{20, 0, accent}},
      {{{"theme.regular1.plane-depth", n(30)}, {"theme.plane-color", t("#ff0000")}, {"theme.plane-radius", n(12)}},
       deck_model::SlideEdge{30, 12, deck_model::Color::hex(0xff0000)}},
  };
  for (const auto& c : cases) {
    Props props = deck();
    for (const auto& [key, value] : c.set) props.set(Target::deck(), key, value);
    EXPECT_EQ(slide_edge(props, "regular1"), c.want) << (c.set.empty() ? "-" : c.set[0].first);
  }
  Props props = deck();
  EXPECT_EQ(plane_shadows(props), 0.0F);
  props.set(Target::deck(), "theme.plane-shadows", n(250));
  // Shadow strength is a percentage limited to 1.0.
  EXPECT_EQ(plane_shadows(props), 1.0F);
  props.set(Target::deck(), "theme.fade.near", n(3000));
  props.set(Target::deck(), "theme.fade.far", n(1000));
  // Distances alone do not start a fade; "theme.fade" has to be on.
  EXPECT_EQ(slide_fade(props, {1, 2, 3}), std::nullopt) << "fade off";
  props.set(Target::deck(), "theme.fade", PropValue::boolean(true));
  const auto fade = slide_fade(props, {1, 2, 3}).value();
  EXPECT_FLOAT_EQ(fade.near, 3.0F);
  // The far distance was set below the near one. It is pushed to 0.01 beyond it, from 1.0 to 3.01,
  // so the fade keeps a positive length.
  EXPECT_FLOAT_EQ(fade.far, 3.01F);
  EXPECT_EQ(fade.eye, (deck_model::Vec3{1, 2, 3}));
  Props defaults = deck();
  defaults.set(Target::deck(), "theme.fade", PropValue::boolean(true));
  // With only the switch set, the built-in near and far distances apply, and the eye is the point
  // passed in.
  EXPECT_EQ(slide_fade(defaults, {}), (deck_model::SlideFade{{}, 0.56F, 5.12F, 0.0F}));
}

}  // namespace
}  // namespace tsr_deck::spatial
