// The state dump's lines about what is shown and what it costs, over worlds
// without a GPU: videos of the current slide, the presented slide and the
// layers scripts added, the presentation in the 3D space, slide textures
// and the compositor's memory.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "../src/dump/dump_sections.hpp"
#include "deck_runtime/depth_planes.hpp"
#include "deck_runtime/live_sources.hpp"
#include "deck_runtime/present.hpp"
#include "deck_runtime/present_systems.hpp"
#include "deck_runtime/slides.hpp"
#include "render3d/scene.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/engine/preview.hpp"
#include "tessarine/state.hpp"
#include "text_lines.hpp"
#include "tsr_deck/space.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_script/overlay.hpp"

namespace {

using ecs::Entity;
using ecs::World;
namespace dump = tessarine::dump;

using text_lines::lines_of;

// Leaves the id and the layers at their defaults, so tests that match slides by id must set it
// themselves.
deck_model::Slide sized(float w, float h) {
  deck_model::Slide slide;
  slide.size = {w, h};
  return slide;
}

// A deck of full-HD slides with the ids 1 to count.
deck_model::Deck numbered_deck(std::uint64_t count) {
  // Ids equal the slide's place in the deck counted from 1, which lets the tests use one number
  // for both.
  deck_model::Deck deck;
  for (std::uint64_t i = 1; i <= count; ++i) {
    deck_model::Slide s = sized(1920, 1080);
    s.id = deck_model::SlideId::from_u128(i);
    deck.slides.push_back(s);
  }
  return deck;
}

deck_model::Layer layer(std::uint64_t id) {
  deck_model::Layer l;
  l.id = deck_model::LayerId::from_u128(id);
  return l;
}

deck_model::Layer text_layer(std::uint64_t id, std::string text) {
  deck_model::Layer l = layer(id);
  deck_model::TextRun run;
  run.text = std::move(text);
  deck_model::TextBlock block;
  block.runs.push_back(run);
  l.kind.value = deck_model::LayerKind::Text{block};
  return l;
}

// The group has its own id beside those of its children, and counts as a layer of its own where
// layers are counted.
deck_model::Layer group(std::uint64_t id, std::vector<deck_model::Layer> children) {
  deck_model::Layer g = layer(id);
  deck_model::LayerKind::Group kind;
  kind.layers = std::move(children);
  g.kind.value = std::move(kind);
  return g;
}

TEST(DumpMedia, SlideTextures) {
  struct Case {
    const char* name;
    std::vector<std::pair<deck_model::Slide, float>> surfaces;
    std::string want;
  };
  // 1920 × 1080 × 4 is 8,294,400 bytes, shown as 8 MB. In the last case 3840 × 2160 × 4 gives
  // 33,177,600 bytes and the small surface adds only a few thousand. The result of 33 shows that a
  // megabyte is a million bytes here; with 1,048,576 it would be 32.
  const Case cases[] = {
      {"no surfaces", {}, "slide textures 0 · 0 MB\n"},
      {"1280 × 720 at 1.5 is 1920 × 1080 × 4 bytes", {{sized(1280, 720), 1.5F}}, "slide textures 1 · 8 MB\n"},
      {"sides are made whole first", {{sized(1000, 3), 0.5F}, {sized(1920, 1080), 2.0F}},
       "slide textures 2 · 33 MB\n"},
  };
  for (const auto& c : cases) {
    World world;
    for (const auto& [slide, density] : c.surfaces)
      world.spawn(deck_runtime::slides::SlideSurface{slide, {}, density});
    std::string out;
    dump::slide_textures(world, out);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

TEST(DumpMedia, PresentedDensitiesHoldsAndOutOfView) {
  World world;
  world.insert_resource(deck_runtime::present::Presentation::new_(numbered_deck(3)));
  // Spawned out of slide order; a surface of a slide the deck lacks is left out.
  const auto spawn = [&](std::uint64_t id, float density, float hold, std::uint32_t idle) {
    // The slide and its PresentSurface carry the same id, which ties the surface to its place in
    // the presentation's deck.
    deck_model::Slide s = sized(1920, 1080);
    s.id = deck_model::SlideId::from_u128(id);
    deck_runtime::slides::AutoDensity a;
    // A floor above zero is what the dump reports as held; in this test that is slide 1, and slide
    // 9, which the list omits.
    a.floor = hold;
    a.idle = idle;
    world.spawn(deck_runtime::slides::SlideSurface{s, {}, density},
                deck_runtime::present::PresentSurface{deck_model::SlideId::from_u128(id)}, a);
  };
  spawn(3, 0.5F, 0.0F, 61);
  spawn(1, 1.0F, 1.0F, 0);
  spawn(9, 2.0F, 1.0F, 3);
  spawn(2, 0.25F, 0.0F, 0);
  std::string out;
  dump::slide_textures(world, out);
  // The count and the memory take in all four surfaces, slide 9 too: 2,073,600 + 8,294,400 +
  // 33,177,600 + 518,400 bytes is about 44 MB. Only the lists after them leave slide 9 out, and
  // they follow the deck's order, not the order of spawning. Slide 2 has been idle for 0 and is
  // not listed as out of view, while slide 3 with 61 is.
  EXPECT_EQ(out, "slide textures 4 · 44 MB · presented densities 1.00 0.25 0.50 · held [1] · out of view [3]\n");
}

TEST(DumpMedia, DepthPlanes) {
  namespace planes = deck_runtime::depth_planes;
  World world;
  std::string out;
  dump::describe_depth_planes(world, out);
  EXPECT_EQ(out, "") << "no surface with planes";

  world.insert_resource(deck_runtime::present::Presentation::new_(numbered_deck(2)));
  // Without an id the surface gets no PresentSurface, and the dump then takes it for the 3D
  // preview's. The entity is spawned first because DepthPlanes::own needs its id. Each surface
  // made here also carries WithoutDepthLayers, which the closing count of the line adds up.
  const auto surface = [&](std::optional<std::uint64_t> presented) {
    const Entity e = world.spawn(deck_runtime::slides::SlideSurface{sized(1920, 1080), {}, 1.0F});
    world.insert(e, planes::DepthPlanes::own(e));
    world.insert(e, planes::WithoutDepthLayers{});
    if (presented) world.insert(e, deck_runtime::present::PresentSurface{deck_model::SlideId::from_u128(*presented)});
    return e;
  };
  // The parent decides which slide a plane is reported for, and the z of its transform gives
  // distance and side: 0.12 reads as 120 pt in front, -0.0404 as 40 pt behind.
  const auto plane = [&](Entity parent, std::vector<deck_model::Layer> layers, float z) {
    deck_model::Slide s = sized(1920, 1080);
    s.layers = std::move(layers);
    const Entity e = world.spawn(deck_runtime::slides::SlideSurface{s, {}, 1.0F}, planes::DepthPlane{},
                                 render3d::Transform::from_xyz(0, 0, z));
    world.set_parent(e, parent);
  };
  const auto named = [](deck_model::Layer l, std::string name, float opacity = 1.0F) {
    l.name = std::move(name);
    l.opacity = opacity;
    return l;
  };

  // Presented second slide: a plain layer in front, a flat plane's group
  // (named by the layer it wraps) behind, a plane without layers.
  const Entity second = surface(2);
  // An opacity is printed only when it differs from 1 at two decimals, so 0.5 shows here and the
  // 0.996 of "Glow" below does not.
  plane(second, {named(layer(1), "Title", 0.5F)}, 0.12F);
  plane(second, {named(group(2, {named(layer(3), "Photo")}), "flat-plane")}, -0.0404F);
  // Negative zero has to read as "0 pt in front", so the side cannot be taken from the sign bit.
  // With no layer to take a name from, the plane is called "?".
  plane(second, {}, -0.0F);
  // A child that is no plane is passed over.
  world.set_parent(world.spawn(deck_runtime::slides::SlideSurface{sized(1, 1), {}, 1.0F}), second);
  // A presented slide the deck lacks, and the 3D preview's own.
  plane(surface(9), {named(layer(4), "Glow", 0.996F)}, 0.01F);
  // The group wraps nothing here, so there is no inner layer to borrow a name from and
  // "flat-plane" itself is printed.
  plane(surface(std::nullopt), {named(group(5, {}), "flat-plane")}, 0.2F);
  // A surface composited without its layers whose planes are gone.
  surface(1);

  dump::describe_depth_planes(world, out);
  // Five planes are listed, but the four surfaces at the end are counted apart from them: slide 2,
  // slide 9, the preview's and slide 1, which has no plane at all.
  EXPECT_EQ(out,
            "depth planes 5 · \"Title\" 120 pt in front of the presentation's slide 2 (opacity 0.50) · \"Photo\" 40 pt "
            "behind the presentation's slide 2 · \"?\" 0 pt in front of the presentation's slide 2 · \"Glow\" 10 pt in "
            "front of a presentation slide · \"flat-plane\" 200 pt in front of the 3D preview's slide · 4 surfaces "
            "composited without them\n");
}

TEST(DumpMedia, LayerCountsTakeGroupsWhole) {
  // A group counts as itself plus everything below it, at any depth: 3 for the first, 1 for the
  // single layer, and 3 for group 5 with group 6 and layer 7 inside, 7 in all.
  const std::vector<deck_model::Layer> list = {group(1, {layer(2), layer(3)}), layer(4),
                                               group(5, {group(6, {layer(7)})})};
  EXPECT_EQ(dump::dump_presented::count(std::span(list).first(1)), 3U) << "a group of two children";
  EXPECT_EQ(dump::dump_presented::count(list), 7U);
  EXPECT_EQ(dump::dump_presented::count({}), 0U);
}

// A presented slide of two elements: element 10 of layers 101 and 102,
// element 20 of layer 201.
struct Presented {
  World world;
  Entity surface{};
  // The only link between the Presenting entry and the drawn surface, so both must carry it. It
  // differs from the slide number 4 on purpose of the output: the first line prints the number,
  // not this id.
  deck_model::SlideId id = deck_model::SlideId::from_u128(77);

  // The element map is fixed and names layers 101, 102 and 201; only the drawn layers vary between
  // tests. A test can therefore leave out mapped layers or draw some that no element owns.
  explicit Presented(std::vector<deck_model::Layer> drawn_layers) {
    tessarine::engine::Presenting presenting;
    tessarine::engine::PresentedSlide slide;
    slide.id = id;
    slide.map.slide = 4;
    tsr_deck::ElementMap a;
    a.id = 10;
    tsr_deck::PartMap part;
    part.layers = {deck_model::LayerId::from_u128(101), deck_model::LayerId::from_u128(102)};
    a.parts.push_back(part);
    tsr_deck::ElementMap b;
    b.id = 20;
    tsr_deck::PartMap other;
    other.layers = {deck_model::LayerId::from_u128(201)};
    b.parts.push_back(other);
    slide.map.elements = {a, b};
    presenting.slides.push_back(slide);
    world.insert_resource(std::move(presenting));
    deck_model::Slide drawn = sized(1920, 1080);
    drawn.id = id;
    drawn.layers = std::move(drawn_layers);
    surface = world.spawn(deck_runtime::slides::SlideSurface{drawn, {}, 1.0F},
                          deck_runtime::present::PresentSurface{id});
  }
  // Writes into a fresh string on each call, so a test may change the world and ask again.
  std::vector<std::string> lines() {
    std::string out;
    dump::dump_presented::write(world, out);
    return lines_of(out);
  }
};

TEST(DumpMedia, LayersNoScriptAddedAreNotCountedAsAddedByScripts) {
  {
    // Layers beside the mapped ones (a transition's groups, say) with no
    // script running.
    Presented p({layer(101), layer(102), layer(201), layer(900), group(901, {layer(902)})});
    // Five layers at the top and one inside group 901 make the 6. None counts as added, because
    // that needs a script's overlay and this world has none.
    const auto lines = p.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "presented slide 4 · 6 layers · 0 added by scripts");
  }
  {
    // Element 10 is still listed with only one of its two layers drawn, whereas element 20 loses
    // its line because its single layer is missing.
    Presented p({layer(101)});
    const auto lines = p.lines();
    // Stops the test before the indexing below, which would read past the end of an empty list.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "presented slide 4 · 1 layers · 0 added by scripts");
    ASSERT_EQ(lines.size(), 2U) << "element 20 has no drawn layer";
    EXPECT_EQ(lines[1], "  presented element 10 · at 0,0 · opacity 1.00 · visible");
  }
}

// An added layer counts only if an AddElement put it there, its element was not removed later, and
// it is in the drawn slide.
TEST(DumpMedia, LayersAddedByScriptsCountTheirElementsDrawnLayers) {
  using tsr_script::overlay::Op;
  const auto add = [](std::uint64_t id, std::vector<deck_model::Layer> layers) {
    return Op{Op::AddElement{id, {}, std::move(layers), std::nullopt}};
  };
  const auto removed = [](std::uint64_t id) {
    return Op{Op::Remove{tsr_script::overlay::Target::element(id)}};
  };
  // Shared by all the cases. Layer 101 appears in none of the writes, so it must never raise the
  // count.
  deck_model::Slide drawn = sized(1920, 1080);
  drawn.layers = {layer(101), layer(900), group(901, {layer(902)}), layer(950)};
  struct Case {
    const char* what;
    std::vector<Op> ops;
    std::uint32_t added;
  };
  // The group case counts 900, 901 and the nested 902. In the removal case layer 950 is still
  // drawn, yet only 900 is counted, as the later Remove cancels its element. Layer 777 is written
  // by a script but not drawn, so it adds nothing.
  const Case cases[] = {
      {"no write", {}, 0},
      {"a layer and a group of one", {add(1, {layer(900), group(901, {layer(902)})})}, 3},
      {"two elements", {add(1, {layer(900)}), add(2, {layer(950)})}, 2},
      {"an element removed again", {add(1, {layer(900)}), add(2, {layer(950)}), removed(2)}, 1},
      {"an element not drawn", {add(1, {layer(777)})}, 0},
  };
  for (const auto& c : cases) {
    tsr_script::overlay::SlideOverlay overlay;
    overlay.ops = c.ops;
    EXPECT_EQ(dump::dump_presented::added(drawn, &overlay), c.added) << c.what;
  }
  // A null overlay is valid input and means that nothing was added.
  EXPECT_EQ(dump::dump_presented::added(drawn, nullptr), 0U) << "no script session";
}

// Element 10 spans two layers that differ, which shows how its single line is put together, while
// element 20 is one plain layer.
TEST(DumpMedia, PresentedElementLines) {
  deck_model::Layer first = text_layer(101, "Hello");
  first.transform.position = {120.4F, 79.6F};
  first.opacity = 0.5F;
  first.visible = false;
  first.effects.push_back(deck_model::EffectInstance("glow"));
  // Position and opacity stay at their defaults here, so the expected 120,80 and 0.50 can only
  // stem from the first layer. The blend mode is set on this layer alone and must still be
  // reported.
  deck_model::Layer second = text_layer(102, "world");
  second.visible = false;
  second.blend = deck_model::BlendMode::Multiply;
  second.effects.push_back(deck_model::EffectInstance("glow"));
  second.effects.push_back(deck_model::EffectInstance("noise"));
  deck_model::Layer plain = layer(201);
  Presented p({first, second, plain});
  const auto lines = p.lines();
  ASSERT_EQ(lines.size(), 3U);
  // 120.4 and 79.6 are rounded to whole numbers. "glow" is on both layers but listed once, and the
  // two texts are joined with " / " before being quoted with a limit of 40. The blend name comes
  // from the overlay's own function, so the test does not fix its spelling.
  EXPECT_EQ(lines[1], "  presented element 10 · at 120,80 · opacity 0.50 · hidden · blend " +
                          std::string(tsr_script::overlay::blend_name(deck_model::BlendMode::Multiply)) +
                          " · effects [glow, noise] · text " + dump::quoted("Hello / world", 40));
  // The blend, effects and text parts are left out when there is nothing to say, not printed
  // empty.
  EXPECT_EQ(lines[2], "  presented element 20 · at 0,0 · opacity 1.00 · visible");

  // Without a surface of the presented slide the section is empty.
  p.world.despawn(p.surface);
  EXPECT_TRUE(p.lines().empty());
}

// Each source below is set up so that one state has to win over the others, and the lines come out
// in the order the sources were added.
TEST(DumpMedia, VideoStates) {
  using deck_runtime::live_sources::SourceState;
  using deck_runtime::live_sources::SourceStatus;
  World world;
  const deck_model::SlideId shown = deck_model::SlideId::from_u128(5);
  deck_model::Slide preview = sized(1920, 1080);
  preview.id = shown;
  // The PreviewSlide mark makes this surface the one current_slide finds; its slide id 5 then
  // selects the sources to list.
  world.spawn(deck_runtime::slides::SlideSurface{preview, {}, 1.0F}, tessarine::engine::PreviewSlide{});
  const auto video = [&](deck_model::VideoPlayback playback, SourceState::Kind kind, bool finished, bool poster,
                         deck_model::SlideId slide) {
    deck_model::SourceRef::Video v{};
    v.playback = playback;
    v.poster_only = poster;
    SourceStatus s{.source = deck_model::SourceRef{v}};
    s.state.kind = kind;
    // The error is filled only for the errored kind, so the other states carry none.
    if (kind == SourceState::Kind::Errored) s.state.error = deck_runtime::live_sources::SourceError{};
    s.finished = finished;
    s.slide = slide;
    return s;
  };
  using P = deck_model::VideoPlayback;
  using K = SourceState::Kind;
  deck_runtime::live_sources::SlideDiagnostics diagnostics;
  auto& sources = diagnostics.shared->value.sources;
  // Also marked finished, yet it reads "unavailable": an error comes before the end of playback.
  sources.push_back(video(P::Once, K::Errored, true, false, shown));
  sources.push_back(video(P::Loop, K::Showing, true, false, shown));
  sources.push_back(video(P::Loop, K::Waiting, false, false, shown));
  sources.push_back(video(P::Once, K::Showing, false, false, shown));
  // The kind is Showing as for the playing video above, but poster_only takes precedence and gives
  // "poster".
  sources.push_back(video(P::Loop, K::Showing, false, true, shown));
  // Belongs to slide 6, so it must leave no line.
  sources.push_back(video(P::Loop, K::Showing, false, false, deck_model::SlideId::from_u128(6)));
  // On the current slide but not a video, so it is skipped as well.
  SourceStatus camera{.source = deck_model::SourceRef{deck_model::SourceRef::Camera{0}}};
  camera.slide = shown;
  sources.push_back(camera);
  world.insert_resource(diagnostics);
  std::string out;
  dump::dump_videos(world, dump::current_slide(world), out);
  EXPECT_EQ(out,
            "video once: unavailable\n"
            "video loop: finished\n"
            "video loop: loading\n"
            "video once: playing\n"
            "video loop: poster\n");
  std::string none;
  // The sources are still in the world here; without a slide to match them against, nothing is
  // written.
  dump::dump_videos(world, std::nullopt, none);
  EXPECT_EQ(none, "") << "no current slide";
}

TEST(DumpMedia, PresentationTransitionsInTheSpace) {
  World world;
  auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
  auto studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks()));
  ASSERT_TRUE(studio);
  (*studio)->props.set(tsr_model::props::Target::deck(), "theme.arrangement",
                       tsr_model::props::PropValue::text("ribbon"));
  // The property was set after the studio was created, so the deck has to be derived again before
  // the ribbon arrangement can show in it.
  studio->rederive(editor);
  // The space lines need a deck that has a space; stopping here keeps a missing one from looking
  // like a formatting error.
  ASSERT_TRUE(tsr_deck::space((*studio)->deck, (*studio)->props));

  deck_model::Deck deck;
  // Cue i shows slide i, so the cue numbers expected below can be read off the slide ids. This
  // deck belongs to the presentation and is separate from the studio's.
  for (std::uint64_t i = 1; i <= 2; ++i) {
    deck_model::Slide s = sized(1920, 1080);
    s.id = deck_model::SlideId::from_u128(i);
    deck.slides.push_back(s);
    deck_model::Cue cue;
    cue.slide = s.id;
    deck.cues.push_back(cue);
  }
  auto presentation = deck_runtime::present::Presentation::new_(deck);
  // This entry alone produces the line saying that cue 2 is on the screen; the Enter of the
  // transition is reported in its own line.
  presentation.screens.insert(deck_model::SlideId::from_u128(2));
  deck_runtime::player::SlideEffect onto;
  onto.clip.frames = 60;
  onto.to_id = deck_model::SlideId::from_u128(2);
  onto.kind = deck_model::TransitionKind::Dissolve;
  onto.screen = deck_runtime::player::ScreenChange::Enter;
  // Copied once the first effect is complete, so it keeps the same clip and kind. It differs in
  // its target, which no cue shows, in staying off the screen, and in naming an effect.
  deck_runtime::player::SlideEffect nowhere = onto;
  nowhere.to_id = deck_model::SlideId::from_u128(42);
  nowhere.screen = deck_runtime::player::ScreenChange::Stay;
  nowhere.transition.effect = "ripple";
  deck_runtime::player::Frame frame;
  frame.current = 1;
  frame.effects = deck_runtime::player::Effects(std::vector{onto, nowhere});
  presentation.last_frame = frame;
  world.insert_resource(std::move(presentation));
  ecs::Time time;
  // A quarter of a second, which comes out as the 0.25 at the end of both transition lines.
  time.update_with_duration(std::chrono::milliseconds(250));
  world.insert_resource(time);

  std::string out;
  dump::dump_space(world, *studio, out);
  const auto lines = lines_of(out);
  // Taken from the model's own naming, so the test checks the layout of the line and not the
  // spelling of the kind.
  const std::string dissolve(deck_model::json_name(deck_model::TransitionKind::Dissolve));
  // Looks for whole lines among all that dump_space writes, so other lines about the space do not
  // disturb the test.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "presentation cue 2 is on the screen"), lines.end()) << out;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "presentation transition to cue 2 · " + dissolve + " · onto the screen · 0.25"),
            lines.end())
      << out;
  // The effect's name follows the kind after a space, and the part about the screen is missing
  // because this transition stays.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "presentation transition to cue 0 · " + dissolve + " ripple · 0.25"),
            lines.end())
      << "a slide in no cue is cue 0: " << out;
}

TEST(DumpMedia, FadesFromThePresentationCamera) {
  // The same deck is dumped without and with fading, so the fade line is shown to depend on the
  // property and not merely on a camera being there.
  for (const bool fade : {false, true}) {
    World world;
    auto editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
    auto studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks()));
    ASSERT_TRUE(studio);
    (*studio)->props.set(tsr_model::props::Target::deck(), "theme.arrangement",
                         tsr_model::props::PropValue::text("ribbon"));
    if (fade)
      (*studio)->props.set(tsr_model::props::Target::deck(), "theme.fade", tsr_model::props::PropValue::boolean(true));
    studio->rederive(editor);
    const auto space = tsr_deck::space((*studio)->deck, (*studio)->props);
    ASSERT_TRUE(space);
    // An empty deck is enough, since only the camera pose of the last frame matters to the fade
    // line.
    auto presentation = deck_runtime::present::Presentation::new_(deck_model::Deck{});
    deck_runtime::player::Frame frame;
    frame.pose.position = {0.4F, 0.2F, 2.5F};
    presentation.last_frame = frame;
    world.insert_resource(std::move(presentation));
    world.insert_resource(ecs::Time{});
    std::string out;
    dump::dump_space(world, *studio, out);
    std::string want;
    // Builds the expected text from the same space and camera position that the dump uses. Slides
    // without a fade are skipped but keep their number: with fades at indexes 0 and 2 the entries
    // are numbered 1 and 3. Each entry gives the opacity of the face, then that of the edge.
    for (std::size_t i = 0; i < space->fades.size(); ++i)
      if (space->fades[i])
        want += (want.empty() ? "" : " · ") + std::to_string(i + 1) + " " +
                dump::fixed(space->fades[i]->opacity(frame.pose.position), 2) + "/" +
                dump::fixed(space->fades[i]->edge_opacity(frame.pose.position), 2);
    // Stays empty when no line starts with the prefix, which is exactly what the run without
    // fading expects.
    std::string got;
    for (const auto& line : lines_of(out))
      if (line.starts_with("fade from the ")) got = line;
    if (!fade) {
      EXPECT_EQ(got, "") << "no slide fades: no fade line, though a camera is known";
      continue;
    }
    // Guards against a deck in which nothing fades, where the comparison below would say nothing
    // about the numbers.
    ASSERT_FALSE(want.empty()) << "the deck fades its slides";
    EXPECT_EQ(got, "fade from the presentation camera (face/edge) · " + want);
  }
}

TEST(DumpMedia, FlightLines) {
  // Progress and eased differ on purpose, to show which of them places the camera: from 0 to 2 the
  // eased 0.25 gives x = 0.5, while the progress of 0.5 would give 1.
  dump::FlightRecord straight;
  straight.from = {0, 0, 0};
  straight.to = {2, 0, 0};
  straight.progress = 0.5F;
  straight.eased = 0.25F;
  // On the chord a quarter of the way: nothing lifted, on the path.
  EXPECT_EQ(dump::flight_line("presentation", straight, {0.5F, 0, 0}),
            "camera flight presentation · progress 0.500 · eased 0.250 · arc 0% · lift 0% · at 0.500,0.000,0.000 · "
            "lifted 0.000 · off the path 0.0000");
  // Raised one unit off the chord, with no bend in the path either.
  straight.interrupted = true;
  straight.arc = 0.3F;
  // The camera is now at height 1 above the chord, hence "lifted 1.000", while the lift of the
  // path itself stays at 0%. The text searched for below ends before the distance off the path, so
  // that value is left open.
  const std::string line = dump::flight_line("preview", straight, {0.5F, 1, 0});
  EXPECT_TRUE(line.starts_with("camera flight preview (interrupted: on to a new destination) · progress 0.500"))
      << line;
  EXPECT_NE(line.find(" · arc 30% · lift 0% · at 0.500,1.000,0.000 · lifted 1.000 · off the path "), std::string::npos)
      << line;
}

TEST(DumpMedia, CompositorMemory) {
  World world;
  std::string none;
  dump::dump_memory(world, none);
  EXPECT_EQ(none, "") << "without the statistics";
  deck_runtime::slides::SharedCompStats shared;
  {
    // The inner block releases the lock before dump_memory runs, so the statistics are not read
    // with the mutex still held by the test.
    std::lock_guard lock(shared.render_work->mutex);
    auto& w = shared.render_work->value;
    w.pool_created = 12;
    w.pool_idle = 3;
    // Rounded to whole millions, 24,600,000 gives 25 MB and the 1,400,000 bytes of text rasters
    // give 1 MB.
    w.pool_idle_bytes = 24'600'000;
    w.held = 40;
    w.held_bytes = 1'400'000;
  }
  // The resource is inserted after the numbers are filled in; until then dump_memory finds no
  // statistics and writes nothing, as the first call shows.
  world.insert_resource(shared);
  std::string out;
  dump::dump_memory(world, out);
  EXPECT_EQ(out, "working textures 12 created · 3 idle (25 MB)\ntext rasters 40 · 1 MB\n");
}

}  // namespace
