// The studio theme art designs over hand-placed frames, and their stages
// through the converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "deck_model/hash.hpp"
#include "deck_text/fonts.hpp"
#include "ornament_fixture.hpp"
#include "tsr_deck/brise.hpp"
#include "tsr_deck/builder.hpp"
#include "tsr_deck/convert.hpp"
#include "tsr_deck/counterform.hpp"
#include "tsr_deck/groups.hpp"
#include "tsr_deck/halfspace.hpp"
#include "tsr_deck/iris.hpp"
#include "tsr_deck/look.hpp"
#include "tsr_deck/make_3d.hpp"
#include "tsr_deck/oblique.hpp"

namespace tsr_deck {
namespace {

using namespace ornament_test;
using deck_model::Color;
using deck_model::Layer;
using deck_model::LayerId;

// Expected ids are rebuilt here from their seed text, for example stable("oblique:studio"), so the
// tests pin the exact seed strings. Changing a seed in the art code changes the id and fails these
// checks, even when the layer tree is otherwise the same.
LayerId stable(std::string_view text) {
  return LayerId::from_u128(deck_model::hash::stable_id(text));
}

// Precondition: the layer is a group. kind.children() gives null for other kinds, which flatten
// tests for and this helper does not. The result refers into the layer, so the layer has to
// outlive it.
const std::vector<Layer>& children(const Layer& layer) { return *layer.kind.children(); }

// Every layer of the tree, depth first.
void flatten(const std::vector<Layer>& layers, std::vector<const Layer*>& out) {
  // The pointers refer into the given vectors, so these must stay alive and unchanged while out is
  // in use. A parent is pushed before its children, which lets two trees of the same shape be
  // compared index by index. out is appended to, not cleared.
  for (const auto& layer : layers) {
    out.push_back(&layer);
    // A layer without children gives null, which ends the recursion.
    if (const auto* kids = layer.kind.children()) flatten(*kids, out);
  }
}

// Checks the pose table and the shifts that a slide index adds to it. Indices 0 and 4 give the
// plain table values for the poses tested, while indices 2, 3 and 5 move pose 1, 4 and 0 in turn.
TEST(Oblique, PosesMoveBySlideIndex) {
  using P = oblique::Pose;
  // index is the zero-based slide index, and pose picks one entry of the array that poses returns.
  struct Case {
    std::string_view what, master;
    std::size_t index, pose;
    P want;
  };
  // Sums keep the table value and the shift apart. Index 5 on regular1 gives pose 0 as x 2261 +
  // 32.3 = 2293.3, y 197 + 10.4 = 207.4, an unchanged z of 86 and turns of 2.7, -4.75 and 3.35.
  // Index 3 on title1 gives pose 4 an x of 1518 - 14.35 = 1503.65.
  const Case cases[] = {
      {"regular1 index 0 is the base pose", "regular1", 0, 0, P{2261, 197, 86, 4, -9, 4}},
      {"index 4 is the base pose again", "regular1", 4, 0, P{2261, 197, 86, 4, -9, 4}},
      {"index 4, last pose", "regular1", 4, 4, P{2345, 1043, 201, -20, 12, -9}},
      {"index 5 moves pose 0", "regular1", 5, 0,
       P{2261 + 32.3F, 197 + 10.4F, 86, 4 - 1.3F, -9 + 4.25F, 4 - 0.65F}},
      {"index 2 moves pose 1", "regular1", 2, 1,
       P{2325 - 54 * 0.75F, 374 + 25, 152, -15 + 4, 23 + 6 * 0.75F, 20 + 3}},
      {"index 3 moves pose 4", "title1", 3, 4,
       P{1518 - 41 * 0.35F, 897 + 8 * -0.9F, 383, -15 + 2 * -0.9F, 5 + 2 * 0.35F,
         -7 + 1.5F * -0.9F}},
      {"an unknown master uses the last column", "custom", 0, 2, P{2264, 550, 172, -11, 18, 8}},
      {"code", "code", 0, 4, P{2382, 1082, 261, -15, 8, -10}},
      {"title2", "title2", 0, 4, P{1516, 897, 500, 193, -7, 175}},
      {"regular2", "regular2", 0, 1, P{2251, 405, 145, 14, 197, -4}},
  };
  for (const auto& c : cases) {
    const auto got = oblique::poses(c.master, c.index)[c.pose];
    // Laying both poses out as arrays lets one loop compare them. In a failure message, fields 0
    // to 2 are x, y, z and fields 3 to 5 are rx, ry, rz.
    const std::array<float, 6> g{got.x, got.y, got.z, got.rx, got.ry, got.rz};
    const std::array<float, 6> w{c.want.x, c.want.y, c.want.z, c.want.rx, c.want.ry, c.want.rz};
    // The wanted values are float sums, so they are compared with a tolerance and not exactly.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(g[i], w[i], 1e-3) << c.what << ", field " << i;
  }
}

// Checks the whole stage on one slide: group, scene settings, wall, one posed object, each piece
// of the five objects, and last that the ids do not depend on the slide.
TEST(Oblique, StageHoldsTheWallAndFiveObjects) {
  // Six slides are needed so that index 5 exists. That index shifts pose 0, so the round blank's
  // position below shows that the slide index reaches the stage.
  Deck deck(deck_text({"# One\n\nText.", "# Two\n\nText.", "# Three\n\nText.", "# Four\n\nText.",
                       "# Five\n\nText.", "# Six\n\nText."}));
  const auto layers = deck.art(5, "oblique");
  // Stops the test here if the count is wrong, because layers[0] is read next.
  ASSERT_EQ(layers.size(), 1U);
  const auto& stage = layers[0];
  EXPECT_EQ(stage.name, "Oblique studio");
  EXPECT_EQ(stage.id, oblique::scene_id());
  // Comparing with scene_id() alone would still pass if its seed changed. Spelling the seed out
  // pins the value as well.
  EXPECT_EQ(stage.id, stable("oblique:studio"));
  EXPECT_EQ(box(stage), (std::array<float, 4>{0, 0, 1920, 1080}));
  ASSERT_TRUE(stage.scene_3d);
  // The expected scene starts from the deck's own settings and replaces two fields. Since the
  // whole struct is compared, a change the art makes to another scene field fails here too.
  auto scene = groups::scene_settings(deck.props(), std::nullopt);
  scene.light_radius = 17;
  scene.shadows = 0.92F;
  EXPECT_EQ(*stage.scene_3d, scene);
  // Order counts: the wall is read below as child 0 and the round blank, which takes pose 0, as
  // child 1.
  EXPECT_EQ(names(children(stage)),
            (std::vector<std::string>{"Studio back wall", "Round blank", "Stepped crown",
                                      "Chamfered blade", "Middle rail", "Foreground plinth"}));
  const auto& wall = children(stage)[0];
  // The wall reaches 28 pixels past the slide on each side: 1920 + 2 * 28 = 1976 and 1080 + 2 * 28
  // = 1136.
  EXPECT_EQ(box(wall), (std::array<float, 4>{-28, -28, 1976, 1136}));
  ASSERT_TRUE(wall.extrusion);
  EXPECT_EQ(wall.extrusion->depth, 6);
  EXPECT_EQ(wall.extrusion->offset_z, -3);
  EXPECT_EQ(wall.extrusion->material.finish.base_color, deck_model::Color::rgba(1, 1, 1, 1));
  EXPECT_EQ(wall.extrusion->material.finish.tile_size, 2240);
  EXPECT_EQ(wall.extrusion->material.roughness, 0.44F);
  // This deck sets no map values. MapsComeFromDeckValuesWhenFound covers a deck that does.
  EXPECT_FALSE(wall.extrusion->material.finish.normal_map) << "no maps named";

  // Slide 6 (index 5) moves pose 0: the round blank's centre and turn.
  const auto& blank = children(stage)[1];
  EXPECT_NEAR(blank.transform.position.x, 2261 + 32.3F, 1e-3);
  EXPECT_NEAR(blank.transform.position.y, 197 + 10.4F, 1e-3);
  EXPECT_EQ(blank.transform.size, (deck_model::Vec2{890, 890}));
  ASSERT_TRUE(blank.extrusion);
  // Poses are in degrees, while tilt and roll on the layer are in radians. For tilt.x this is (4 -
  // 1.3) * pi / 180, about 0.0471.
  constexpr float kRad = std::numbers::pi_v<float> / 180;
  EXPECT_NEAR(blank.extrusion->tilt.x, (4 - 1.3F) * kRad, 1e-5);
  EXPECT_NEAR(blank.extrusion->tilt.y, (-9 + 4.25F) * kRad, 1e-5);
  EXPECT_NEAR(blank.extrusion->roll, (4 - 0.65F) * kRad, 1e-5);
  // The pose's z becomes the group's offset_z. Index 5 leaves z alone, so it is still the table's
  // 86.
  EXPECT_EQ(blank.extrusion->offset_z, 86);
  EXPECT_EQ(blank.extrusion->depth, 1);
  // The group itself keeps the default material. The visible materials sit on its pieces, which
  // the table below checks.
  EXPECT_EQ(blank.extrusion->material, deck_model::ExtrusionMaterial{});

  // object names the group and name the piece inside it. rect is x, y, width, height relative to
  // the object's box: the drum faces start at 3.3 and are 883.4 wide, which leaves 3.3 on the far
  // side of the 890 box.
  struct Piece {
    std::string_view object, name;
    std::array<float, 4> rect;
    float depth, bevel, offset_z;
    std::uint32_t base;
  };
  // Lips and faces meet without a gap: the rail lip is 8 high and the rail faces start at y 8, and
  // the plinth does the same at 11. Each enamel tip is deeper than the rail it sits on and lies
  // one unit further from zero, as with the crown's depth 10 and offset 42 against 11 and 43. On
  // the blade both offsets are negative, -38 and -39.
  const Piece pieces[] = {
      {"Round blank", "Drum rim", {0, 0, 890, 890}, 64, 4.5F, 0, 0xC6C7C4},
      {"Round blank", "Drum faces", {3.3F, 3.3F, 883.4F, 883.4F}, 66, 2.1F, 0, 0x4B4B49},
      {"Stepped crown", "Crown shoulders", {0, 0, 1180, 224}, 78, 3, 0, 0x2B3230},
      {"Stepped crown", "Crown inlaid rail", {300, 161, 834, 25}, 10, 2, 42, 0x93968F},
      {"Stepped crown", "Crown enamel tip", {300, 161, 12, 25}, 11, 2, 43, 0xA3CF4D},
      {"Chamfered blade", "Sheared blade", {0, 0, 1260, 249}, 66, 3.6F, 0, 0x353839},
      {"Chamfered blade", "Blade steel lip", {0, 0, 1260, 8.5F}, 67, 2.2F, 0, 0xC6C7C4},
      {"Chamfered blade", "Blade reverse rail", {120, 148, 862, 26}, 12, 2.4F, -38, 0x93968F},
      {"Chamfered blade", "Blade enamel tip", {970, 148, 13, 26}, 14, 2.4F, -39, 0xA3CF4D},
      {"Middle rail", "Rail faces", {0, 8, 1270, 231}, 74, 3.2F, 0, 0x454936},
      {"Middle rail", "Rail steel lip", {0, 0, 1270, 8}, 75, 2.2F, 0, 0xC6C7C4},
      {"Middle rail", "Rail steel insert", {178, 147, 1050, 27}, 14, 2.5F, 41, 0x93968F},
      {"Middle rail", "Rail enamel tip", {178, 147, 13, 27}, 15, 2.5F, 42, 0xA3CF4D},
      {"Foreground plinth", "Plinth faces", {0, 11, 1840, 263}, 62, 3.5F, 0, 0x2E3533},
      {"Foreground plinth", "Plinth steel lip", {0, 0, 1840, 11}, 63.5F, 2.4F, 0, 0xC6C7C4},
  };
  for (const auto& p : pieces) {
    // named gives null when nothing has the name, so each lookup is asserted before use. The piece
    // is searched for inside its own object, which also proves that it hangs under the right
    // group.
    const auto* object = named(children(stage), p.object);
    ASSERT_NE(object, nullptr) << p.object;
    const auto* layer = named(children(*object), p.name);
    ASSERT_NE(layer, nullptr) << p.name;
    // The seed holds the piece name but neither the object nor the slide. Piece names therefore
    // have to be unique across the whole studio, or two layers would share an id.
    EXPECT_EQ(layer->id, stable("oblique:" + std::string(p.name))) << p.name;
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_NEAR(box(*layer)[i], p.rect[i], 1e-3) << p.name << " box " << i;
    ASSERT_TRUE(layer->extrusion) << p.name;
    EXPECT_FLOAT_EQ(layer->extrusion->depth, p.depth) << p.name;
    EXPECT_FLOAT_EQ(layer->extrusion->bevel, p.bevel) << p.name;
    EXPECT_EQ(layer->extrusion->offset_z, p.offset_z) << p.name;
    EXPECT_EQ(layer->extrusion->material.finish.base_color, Color::hex(p.base)) << p.name;
    // The colour of a piece is in its finish, as base_color. The shape's own fill stays white, and
    // both are checked.
    const auto* shape = std::get_if<deck_model::LayerKind::Shape>(&layer->kind.value);
    ASSERT_NE(shape, nullptr) << p.name;
    EXPECT_EQ(shape->shape.fill, Color::rgba(1, 1, 1, 1)) << p.name;
  }
  // Light steel starts from the brushed preset; the face from satin.
  const auto& rim = *named(children(*named(children(stage), "Round blank")), "Drum rim");
  // The environment is compared with the preset itself, so it may change together with the preset.
  // The values after it are literals and pin what the art sets.
  auto steel = make_3d::preset("brushed-aluminium");
  EXPECT_EQ(rim.extrusion->material.environment, steel.environment);
  EXPECT_EQ(rim.extrusion->material.finish.anisotropy, 0.76F);
  EXPECT_EQ(rim.extrusion->material.finish.tile_size, 490);
  EXPECT_EQ(rim.extrusion->material.metallic, 0.54F);
  // named is dereferenced without a check here and above, which relies on the loop having asserted
  // that these pieces exist.
  const auto& faces = *named(children(*named(children(stage), "Round blank")), "Drum faces");
  EXPECT_EQ(faces.extrusion->material.finish.reverse_color, Color::hex(0xA09F9C));
  EXPECT_EQ(faces.extrusion->material.finish.clearcoat, 0.10F);
  const auto* crown = std::get_if<deck_model::LayerKind::Shape>(
      &named(children(*named(children(stage), "Stepped crown")), "Crown shoulders")->kind.value);
  ASSERT_NE(crown, nullptr);
  const auto* path = std::get_if<deck_model::ShapeGeometry::Path>(&crown->shape.geometry.value);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->elements.size(), 9U) << "eight corners and a close";

  // The same ids on every slide.
  std::vector<const Layer*> first, sixth;
  // Kept in a variable because first will hold pointers into it. Flattening a temporary would
  // leave them dangling.
  const auto other = deck.art(0, "oblique");
  flatten(other, first);
  flatten(layers, sixth);
  // The loop indexes both lists with one counter, so equal sizes have to be asserted first.
  ASSERT_EQ(first.size(), sixth.size());
  for (std::size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(first[i]->id, sixth[i]->id) << first[i]->name;
}

// Calls the theme art with its own image lookup and follows two deck values into the materials:
// one picture for the wall, the other for the metal pieces, and none for the enamel tips.
TEST(Oblique, MapsComeFromDeckValuesWhenFound) {
  Deck deck(deck_text({"# One\n\nText."}));
  deck.theme("theme.oblique.normal-map", PropValue::text("wall.png"));
  deck.theme("theme.oblique.brushed-map", PropValue::text("brushed.png"));
  // Two different ids, so that a swap of the wall map and the brushed map would show.
  const auto wall = deck_model::AssetId::from_u128(11),
             brushed = deck_model::AssetId::from_u128(12);
  // Stands in for the deck's picture store: it knows two paths and answers nullopt, meaning not
  // found, for others. It captures the ids by reference, so they must live as long as the lookup
  // is used.
  theme_art::ImageLookup lookup = [&](std::string_view path) -> std::optional<ImageInfo> {
    ImageInfo info;
    if (path == "wall.png")
      info.asset = wall;
    else if (path == "brushed.png")
      info.asset = brushed;
    else
      return std::nullopt;
    return info;
  };
  // The slide and the look below are named locals because the Art is built from them and is used
  // after this statement.
  const auto& s = deck.slide(0);
  const auto look = look::for_slide(deck.props(), s);
  theme_art::Art art{.frames = {},
                     .text_lines = {},
                     .image_info = lookup,
                     .blocks = deck.imported.editor.blocks(),
                     .measure = [](const deck_model::TextBlock&) { return std::array<float, 3>{}; },
                     .slide = s,
                     .props = deck.props(),
                     .look = look};
  // The stage is copied out. A reference into a temporary vector would be left dangling once the
  // statement ends, and the loop below still needs the children.
  const auto stage = theme_art::Art::layers(art, "oblique").at(0);
  std::vector<const Layer*> all;
  flatten(children(stage), all);
  for (const auto* layer : all) {
    // Groups are skipped because the objects carry an extrusion too. Theirs holds the default
    // material, not the finish of a piece, so the brushed map is not expected there.
    if (!layer->extrusion || layer->kind.is_group()) continue;
    const auto& map = layer->extrusion->material.finish.normal_map;
    // Enamel is recognised by the word in the layer name, as in "Crown enamel tip". Renaming such
    // a piece changes which map this test expects of it.
    const bool enamel = layer->name.find("enamel") != std::string::npos;
    if (layer->name == "Studio back wall")
      EXPECT_EQ(map, wall) << layer->name;
    else if (enamel)
      EXPECT_FALSE(map) << layer->name;
    else
      EXPECT_EQ(map, brushed) << layer->name;
  }
}

// Takes a markdown text through the real path: the constructor imports it, a test then sets props
// on imported, and run derives the slides and converts them. Members are initialised in the order
// declared, so fonts must stay before context, which is built from it.
struct Converted {
  tsr_model::import::Imported imported;
  // With system fonts off, the layout does not depend on what is installed on the machine running
  // the test.
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  // The image lookup finds nothing, so a picture path in the text stays unresolved.
  layout::ConvertContext context{fonts, [](std::string_view) { return std::optional<ImageInfo>(); },
                                 false, false};
  explicit Converted(std::string_view text)
      : imported(tsr_model::import::tessarine_markdown(text)) {}
  // The return type is qualified because this struct has the same name as the converter's result
  // and hides it in this scope.
  tsr_deck::Converted run() {
    // The deck is derived and the props are read at the time of the call, so props set after
    // construction still count.
    const auto deck = tsr_model::deck::derive(imported.editor.blocks());
    return tsr_deck::convert(deck, imported.editor.blocks(), imported.props, context);
  }
  // Props that belong to one slide are addressed by this key and not by the index. run derives the
  // slides again, so the tests rely on unchanged blocks giving the same key both times. at throws
  // when the index is out of range.
  std::uint64_t slide_key(std::size_t i) {
    return tsr_model::deck::derive(imported.editor.blocks()).slides.at(i).key;
  }
};

// Through the converter: the stage is drawn last, the extruded title rides
// on it, a plain slide gets neither and nothing warns of missing art.
TEST(Studios, ConvertedSlidesMountTheTitleOnTheStage) {
  // Both ornaments go through the same cases, because mounting the title is the converter's work
  // and should not differ between stages.
  for (const std::string_view ornament : {"oblique", "brise"}) {
    const auto scene = ornament == "oblique" ? oblique::scene_id() : brise::scene_id();
    // plain gives the slide its own background, stage says whether the studio is expected, and
    // mounted whether an extruded title is expected inside it. No case has mounted without stage.
    struct Case {
      std::string_view what, master;
      bool plain, stage, mounted;
    };
    const Case cases[] = {
        {"title slide", "title1", false, true, true},
        {"title2 slide", "title2", false, true, true},
        {"regular slide: no primary title", "regular1", false, true, false},
        {"plain title slide", "title1", true, false, false},
    };
    for (const auto& c : cases) {
      Converted doc(deck_text({"# Hello\n\nText."}));
      doc.imported.props.set(tsr_model::props::Target::deck(), "theme.ornament",
                             PropValue::text(std::string(ornament)));
      // Oblique extrudes its titles by default; brise when the deck asks.
      if (ornament == "brise")
        doc.imported.props.set(tsr_model::props::Target::deck(), "theme.display.extrude",
                               PropValue::boolean(true));
      doc.imported.props.set(tsr_model::props::Target::slide(doc.slide_key(0)), "master",
                             PropValue::text(std::string(c.master)));
      // A background colour set on the slide itself is what makes it plain, and it takes the place
      // of the stage.
      if (c.plain)
        doc.imported.props.set(tsr_model::props::Target::slide(doc.slide_key(0)), "background",
                               PropValue::text("#102030"));
      const auto out = doc.run();
      for (const auto& w : out.warnings)
        EXPECT_NE(w.message, "theme art is not drawn yet") << ornament << ", " << c.what;
      const auto& layers = out.deck.slides.at(0).layers;
      // Found by id, since other layers may stand before or after it in the slide.
      const auto stage = std::ranges::find(layers, scene, &Layer::id);
      // Compares presence with the expectation in either direction. An assertion is needed because
      // the iterator is dereferenced further down.
      ASSERT_EQ(stage != layers.end(), c.stage) << ornament << ", " << c.what;
      // Without a stage the iterator is the end of the list, and the checks below would read past
      // it.
      if (!c.stage) continue;
      EXPECT_TRUE(std::none_of(layers.begin(), stage,
                               [](const Layer& l) {
                                 return std::holds_alternative<deck_model::LayerKind::Text>(
                                     l.kind.value);
                               }))
          << ornament << ", " << c.what << ": the stage is the backdrop, under every element";
      EXPECT_TRUE(std::any_of(stage + 1, layers.end(),
                              [](const Layer& l) {
                                return std::holds_alternative<deck_model::LayerKind::Text>(
                                    l.kind.value);
                              }))
          << ornament << ", " << c.what << ": the paragraph is drawn over the stage";
      const auto& kids = children(*stage);
      // Extruded and text together mark a title. The stage's own pieces are extruded as well, but
      // they are shapes and groups, so testing the extrusion alone would match them.
      const bool has_title = std::ranges::any_of(kids, [](const Layer& l) {
        return l.extrusion && std::holds_alternative<deck_model::LayerKind::Text>(l.kind.value);
      });
      EXPECT_EQ(has_title, c.mounted) << ornament << ", " << c.what;
      // Together with has_title this shows that the title was moved and not copied. A second
      // extruded title left at the top level would be drawn as well as the mounted one.
      EXPECT_EQ(std::ranges::count_if(layers,
                                      [](const Layer& l) {
                                        return l.extrusion &&
                                               std::holds_alternative<deck_model::LayerKind::Text>(
                                                   l.kind.value);
                                      }),
                0)
          << ornament << ", " << c.what << ": no extruded title layer is left at the top level";
    }
  }
}

namespace brise_test {

using brise::Angles;

Angles filled(float v) {
  Angles a;
  a.fill(v);
  return a;
}

// Angles are compared as text, rounded to whole degrees, so small float errors drop out and a
// failure prints all the fins at once. The integer cast also turns a negative zero into "0", which
// matters because stage_angles negates the tilt of fins standing at 0.
std::string shown(const Angles& a) {
  std::string out;
  for (const float v : a) out += std::to_string(static_cast<int>(std::lround(v))) + " ";
  return out;
}

// The angles of the fins, read from the stage's fin groups.
Angles stage_angles(const std::vector<Layer>& layers) {
  Angles out{};
  const auto& kids = children(layers.at(0));
  // Child 0 is the wall, so fin i is child i + 1. The layer holds the turn in radians and with the
  // opposite sign: a tilt.y of about -1.0472 reads back as 60 degrees.
  for (std::size_t i = 0; i < brise::kFins; ++i)
    out[i] = -kids.at(i + 1).extrusion->tilt.y * 180.0F / std::numbers::pi_v<float>;
  return out;
}

// Checks the angle table directly, without a stage. Each master has a base angle that most fins
// keep, and the slide index turns some of the last fins away from it.
TEST(Brise, PatternsByMasterAndIndex) {
  struct Case {
    std::string_view what, master;
    std::size_t index;
    Angles want;
  };
  // Starts with all fins at the base and overwrites the listed ones, so a case names just the fins
  // it cares about. The listed values are final angles and are not added to the base.
  const auto with = [](float base, std::initializer_list<std::pair<std::size_t, float>> fins) {
    auto a = filled(base);
    for (const auto& [k, v] : fins) a[k] = v;
    return a;
  };
  // Angles are not wrapped. On title1 at index 2 the fins from 6 on step by 37, from 37 up to 7 *
  // 37 = 259. On title2 the listed 170 is the base 120 plus 50, and 25 is 120 less 95.
  const Case cases[] = {
      {"regular1 index 5", "regular1", 5, with(0, {{10, 0}, {11, 30}, {12, 66}})},
      {"regular1 index 0", "regular1", 0, with(0, {{10, 24}, {11, 48}, {12, 72}})},
      {"an unknown master, index 3", "custom", 3, with(0, {{10, -60}, {11, -40}, {12, -18}})},
      {"title1 index 2", "title1", 2,
       with(0, {{6, 37}, {7, 74}, {8, 111}, {9, 148}, {10, 185}, {11, 222}, {12, 259}})},
      {"title2 index 0 adds to 120", "title2", 0,
       with(120, {{9, 170}, {10, 265}, {11, 25}, {12, 60}})},
      {"regular2 index 2", "regular2", 2, with(-120, {{11, -106}, {12, -96}})},
      {"code index 1", "code", 1, with(0, {{11, 10}, {12, 34}})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown(brise::poses(c.master, c.index)), shown(c.want)) << c.what;
}

// A deck of `n` one-heading slides (no frames unless set).
Deck headings(std::size_t n) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < n; ++i) texts.push_back("# Slide " + std::to_string(i + 1));
  return Deck(deck_text(texts));
}

// A slide with much or wide content gets a quiet background: the index pattern is dropped and all
// fins stand at the master's base. There are four triggers here: six elements, a table, a code
// block and a chart.
TEST(Brise, BusySlidesStandAtTheBaseAngle) {
  struct Case {
    std::string_view what, body, master;
    float base;
  };
  // Each case uses another master, so the three bases 0, 120 and -120 are all seen. The first body
  // counts six elements: the heading and five paragraphs.
  const Case cases[] = {
      {"six elements", "# A\n\nB\n\nC\n\nD\n\nE\n\nF", "regular1", 0},
      {"a table", "# A\n\n| a | b |\n|---|---|\n| 1 | 2 |", "title2", 120},
      {"a code block", "# A\n\n```\ncode\n```", "regular2", -120},
      {"a chart", "# A\n\n```chart\ntype: bar\n```", "title1", 0},
  };
  for (const auto& c : cases) {
    // Index 5, where every master's pattern turns some fins.
    std::vector<std::string> texts(5, "# Before");
    // The five filler slides put the body under test at index 5.
    texts.emplace_back(c.body);
    Deck deck(deck_text(texts));
    deck.on_slide(5, "master", PropValue::text(std::string(c.master)));
    const auto layers = deck.art(5, "brise");
    // For comparison, regular1 at index 5 without busy content turns fin 11 to 30 and fin 12 to
    // 66, as PatternsByMasterAndIndex shows.
    EXPECT_EQ(shown(stage_angles(layers)), shown(filled(c.base))) << c.what;
  }
}

// Follows how element frames change the fins. Fins behind content stand at the base, and a free
// fin next to the picture turns to 60 as an accent. If the nearest one is covered the next one
// outward may take it, and in one case none does.
TEST(Brise, CoveredFinsGoBackAndOneFreeFinTakesTheAccent) {
  struct Frame {
    // element is the index within the slide and rect is x, y, width, height. line_right is the
    // right end of the widest text line; without it no text lines are given for that element.
    std::size_t element;
    theme_art::Rect rect;
    std::optional<float> line_right;
  };
  struct Case {
    std::string_view what, body;
    std::vector<Frame> frames;
    std::vector<std::pair<std::size_t, float>> want;  // fins not at 0
  };
  // A picture from x 1280 to 1800 puts the accent on fin 7, and text from 1120 to 1270 covers that
  // fin and moves it to fin 8. A picture from 100 to 760 mirrors this with fins 5 and 4. In the
  // line cases the text frame is 960 wide, yet the measured line decides: ending at 500 it leaves
  // fin 4 free, ending at 700 it covers it.
  const Case cases[] = {
      {"an image on the right: fin 7", "![](a.png)", {{0, {1280, 200, 520, 400}, {}}}, {{7, 60}}},
      {"fin 7 covered: fin 8",
       "Text\n\n![](a.png)",
       {{0, {1120, 100, 150, 80}, {}}, {1, {1280, 200, 520, 400}, {}}},
       {{8, 60}}},
      {"an image on the left: fin 5", "![](a.png)", {{0, {100, 200, 660, 400}, {}}}, {{5, 60}}},
      {"fin 5 covered: fin 4",
       "Text\n\n![](a.png)",
       {{0, {800, 100, 100, 80}, {}}, {1, {100, 200, 660, 400}, {}}},
       {{4, 60}}},
      {"the widest line ends at 500: fins 0 to 3 only, fin 4 free",
       "Text\n\n![](a.png)",
       {{0, {0, 100, 960, 80}, 500.0F}, {1, {400, 600, 250, 200}, {}}},
       {{4, 60}}},
      {"the widest line ends at 700: fins 3 and 4 covered, no accent",
       "Text\n\n![](a.png)",
       {{0, {0, 100, 960, 80}, 700.0F}, {1, {400, 600, 250, 200}, {}}},
       {}},
      {"equal areas: the later picture decides",
       "![](a.png)\n\n![](b.png)",
       {{0, {100, 200, 660, 400}, {}}, {1, {1280, 200, 520, 510}, {}}},
       {{7, 60}}},
  };
  for (const auto& c : cases) {
    Deck deck(deck_text({std::string(c.body)}));
    // An unknown master has the base angle 0, so wanted fins that no case names are simply 0.
    deck.on_slide(0, "master", PropValue::text("custom"));
    for (const auto& f : c.frames) {
      const auto id = deck.element(0, f.element);
      deck.frames[id] = f.rect;
      // The line starts at the left of the frame and ends where the case says, so the text can be
      // much narrower than its frame.
      if (f.line_right) deck.lines[id] = theme_art::TextLines{f.rect[0], *f.line_right, 20, 20, 10};
    }
    // Index 0 of an unknown master turns fins 10 to 12; keep them out of
    // the way unless a case names them.
    Angles want = brise::poses("custom", 0);
    // Fins 0 to 9 start at the base and the case then sets its accent. Fins 10 to 12 keep the
    // pattern of index 0, because the art leaves them turned in these cases.
    for (std::size_t k = 0; k < 10; ++k) want[k] = 0;
    for (const auto& [k, v] : c.want) want[k] = v;
    EXPECT_EQ(shown(stage_angles(deck.art(0, "brise"))), shown(want)) << c.what;
  }
}

// In a two-column slide the accent belongs to the fin in the gutter. The same slide is built
// twice, and just the width of the left column differs.
TEST(Brise, TwoColumnGutterAccentOnlyWhenItsFinIsFree) {
  for (const bool covered : {false, true}) {
    Deck deck(deck_text({"# Title\n\nLeft text\n\nRight text\n\n![](a.png)"}));
    deck.on_slide(0, "master", PropValue::text("regular2"));
    deck.on_slide(0, "alignment", PropValue::text("two_column"));
    // The body gives four elements in this order: title, left text, right text, picture. The
    // indices below depend on it.
    const auto& elements = deck.slide(0).elements;
    deck.frames[elements[0].id] = {110, 90, 800, 80};
    // The left column ends at 110 + 880 = 990 when covered, past the gutter near x 960, and at 110
    // + 700 = 810 when free. The right column starts at 1130 in both.
    deck.frames[elements[1].id] = {110, 300, covered ? 880.0F : 700.0F, 100};
    deck.frames[elements[2].id] = {1130, 300, 680, 100};
    deck.frames[elements[3].id] = {1300, 600, 500, 300};
    const auto layers = deck.art(0, "brise");
    const auto angles = stage_angles(layers);
    // The base for regular2 is -120, and the accent stands 60 degrees from the base: -120 + 60 =
    // -60. Raw angles are compared, since rounding would accept a fin that is merely close.
    const bool accent =
        std::ranges::any_of(angles, [](float a) { return std::abs(a - -60.0F) < 1e-3; });
    EXPECT_EQ(accent, !covered) << "covered gutter fin: " << covered << "; " << shown(angles);
    if (!covered) {
      EXPECT_NEAR(angles[6], -60, 1e-3) << "the gutter near x 960 is fin 6";
    }
  }
}

// Checks the geometry of the wall and of one fin in detail, then that the ids stay the same across
// slides with different masters.
TEST(Brise, StageWallAndFinsWithTheSameIdsEverywhere) {
  auto deck = headings(3);
  // The third slide gets another master and so another fin pattern. The ids have to match those of
  // the first slide all the same.
  deck.on_slide(2, "master", PropValue::text("title1"));
  const auto first = deck.art(0, "brise"), third = deck.art(2, "brise");
  ASSERT_EQ(first.size(), 1U);
  const auto& stage = first[0];
  EXPECT_EQ(stage.name, "Brise studio");
  EXPECT_EQ(stage.id, stable("brise:studio"));
  EXPECT_EQ(stage.id, brise::scene_id());
  ASSERT_TRUE(stage.scene_3d);
  // As in the oblique test, the expected scene is the deck's own with two fields replaced, and it
  // is compared as a whole.
  auto scene = groups::scene_settings(deck.props(), std::nullopt);
  scene.light_radius = 2.5F;
  scene.shadows = 0.8F;
  EXPECT_EQ(*stage.scene_3d, scene);
  const auto& kids = children(stage);
  // The wall and thirteen fins.
  ASSERT_EQ(kids.size(), 14U);
  EXPECT_EQ(kids[0].name, "Concrete wall");
  // The wall overhangs by 120 at the sides and 80 at top and bottom: 1920 + 240 = 2160 and 1080 +
  // 160 = 1240.
  EXPECT_EQ(box(kids[0]), (std::array<float, 4>{-120, -80, 2160, 1240}));
  EXPECT_EQ(kids[0].extrusion->offset_z, -230);
  EXPECT_EQ(kids[0].extrusion->depth, 6);
  EXPECT_EQ(kids[0].extrusion->material.finish.base_color, Color::hex(0xB9B2A7));
  EXPECT_FALSE(kids[0].extrusion->material.finish.normal_map) << "no normal-map pictures found";
  EXPECT_EQ(kids[0].extrusion->material.finish.tile_size, 1280);
  // Fin k is child k + 1, so the last fin is child 13.
  const auto& fin12 = kids[13];
  EXPECT_EQ(fin12.name, "fin 12");
  EXPECT_EQ(box(fin12), (std::array<float, 4>{1900, 440, 200, 200}))
      << "partly beyond the right edge";
  // A fin is a flat profile extruded along its depth. The quarter turn about x stands that depth
  // upright, so the depth of 1180 checked below becomes the height of the fin, 100 more than the
  // slide's.
  EXPECT_NEAR(fin12.extrusion->tilt.x, std::numbers::pi_v<float> / 2, 1e-6);
  // This is 80 / sqrt(3), the distance from the centre of an equilateral triangle of side 160 to
  // one of its sides. The profile checked below has that shape.
  EXPECT_NEAR(fin12.extrusion->offset_z, -46.18802F, 1e-4);
  EXPECT_EQ(fin12.extrusion->depth, 1);
  // Three sides, each with a face and two arrises, make nine parts. Their order is used below:
  // child 1 is an arris of A and child 3 the face of B.
  const std::vector<std::string> parts{"fin 12 A face", "fin 12 A arris 1", "fin 12 A arris 2",
                                       "fin 12 B face", "fin 12 B arris 1", "fin 12 B arris 2",
                                       "fin 12 C face", "fin 12 C arris 1", "fin 12 C arris 2"};
  EXPECT_EQ(names(children(fin12)), parts);
  const auto& b_face = children(fin12)[3];
  EXPECT_EQ(b_face.id, stable("brise:fin 12 B face"));
  // The part's box is the whole 200 by 200 box of the fin and not the bounds of its own outline,
  // so path points can be read directly in fin coordinates.
  EXPECT_EQ(box(b_face), (std::array<float, 4>{0, 0, 200, 200}));
  EXPECT_EQ(b_face.extrusion->depth, 1180);
  EXPECT_EQ(b_face.extrusion->material.finish.base_color, Color::hex(0x17379E));
  EXPECT_EQ(b_face.extrusion->material.finish.clearcoat, 0.12F);
  const auto* shape = std::get_if<deck_model::LayerKind::Shape>(&b_face.kind.value);
  ASSERT_NE(shape, nullptr);
  const auto* path = std::get_if<deck_model::ShapeGeometry::Path>(&shape->shape.geometry.value);
  ASSERT_NE(path, nullptr);
  // Asserted first because elements 0 and 1 are read by index.
  ASSERT_EQ(path->elements.size(), 4U);
  // The centre, then b moved 0.75 towards c, all planned into the box.
  const auto* start = std::get_if<deck_model::PathEl::MoveTo>(&path->elements[0].value);
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(start->p, (deck_model::Vec2{100, 100}));
  const auto* second = std::get_if<deck_model::PathEl::LineTo>(&path->elements[1].value);
  ASSERT_NE(second, nullptr);
  // Corner b is at (180, 146.188). Moving 0.75 along the side towards c, which runs at 60 degrees,
  // takes off 0.75 / 2 = 0.375 in x and 0.75 * sqrt(3) / 2 = 0.65 in y, giving about (179.625,
  // 145.539).
  EXPECT_NEAR(second->p.x, 180 - 0.375F, 1e-3);
  EXPECT_NEAR(second->p.y, 146.18802F - 0.75F * std::sqrt(3.0F) / 2, 1e-3);
  const auto& a_arris = children(fin12)[1];
  // The wanted colour comes from the same mix function, so it can be compared exactly without
  // rounding trouble.
  EXPECT_EQ(a_arris.extrusion->material.finish.base_color,
            look::mix(Color::hex(0xF7FDFF), Color::hex(0xFFFCF5), 0.1F));
  std::vector<const Layer*> a, b;
  flatten(first, a);
  flatten(third, b);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i]->id, b[i]->id) << a[i]->name;
}

}  // namespace brise_test

namespace splice_test {

// Checks which flats a slide gets. A chart or code block leads to the margin pieces whatever the
// master, and otherwise the master and the column layout decide.
TEST(Splice, PiecesByMasterAndContent) {
  struct Case {
    std::string_view what, body, master;
    bool two_column;
    // Names in drawing order. last_colour is the fill of the last one, which tells a rose margin
    // edge from a vermilion one when the names are the same.
    std::vector<std::string> names;
    std::optional<Color> last_colour;
  };
  const Case cases[] = {
      {"two columns, nothing busy",
       "# T\n\nLeft\n\nRight",
       "regular2",
       true,
       {"Ground", "Comparison leaf"},
       Color::hex(0xFFB8D9)},
      {"two columns with a chart",
       "# T\n\nLeft\n\n```chart\ntype: bar\n```",
       "regular2",
       true,
       {"Ground", "Margin return", "Margin edge"},
       Color::hex(0xFFB8D9)},
      {"title1 with code: a rose margin edge",
       "# T\n\n```\nx\n```",
       "title1",
       false,
       {"Ground", "Margin return", "Margin edge"},
       Color::hex(0xFFB8D9)},
      {"title1",
       "# T",
       "title1",
       false,
       {"Ground", "Ultramarine field", "Rose upright", "Rose lower return"},
       Color::hex(0xFFB8D9)},
      {"title2",
       "# T",
       "title2",
       false,
       {"Ground", "Blue return", "Rose diagonal"},
       Color::hex(0xFFB8D9)},
      {"regular1: a vermilion margin edge",
       "# T\n\nText",
       "regular1",
       false,
       {"Ground", "Margin return", "Margin edge"},
       Color::hex(0xFF492E)},
  };
  for (const auto& c : cases) {
    Deck deck(deck_text({std::string(c.body)}));
    deck.on_slide(0, "master", PropValue::text(std::string(c.master)));
    if (c.two_column) {
      deck.on_slide(0, "alignment", PropValue::text("two_column"));
      const auto& elements = deck.slide(0).elements;
      // Element 0 is the title. After it the x alternates: element 1 gives 110 + 900 * (2 % 2) =
      // 110 and element 2 gives 110 + 900 * (3 % 2) = 1010. The columns run from 110 to 910 and
      // from 1010 to 1810, so the gutter lies around x 960.
      for (std::size_t i = 0; i < elements.size(); ++i)
        deck.frames[elements[i].id] =
            i == 0 ? theme_art::Rect{110, 90, 800, 80}
                   : theme_art::Rect{110.0F + 900.0F * float((i + 1) % 2), 300, 800, 100};
    }
    const auto layers = deck.art(0, "splice");
    ASSERT_EQ(layers.size(), 1U) << c.what;
    const auto& stage = layers[0];
    EXPECT_EQ(stage.name, "Splice flats");
    // The slide key is part of the seed, so flats on different slides have different ids. The
    // oblique and brise studios keep one id on all the slides compared.
    EXPECT_EQ(stage.id, stable("splice:" + std::to_string(deck.slide(0).key) + ":Stage")) << c.what;
    ASSERT_TRUE(stage.scene_3d);
    EXPECT_EQ(stage.scene_3d->light_radius, 11) << c.what;
    EXPECT_EQ(stage.scene_3d->shadows, 0.81F) << c.what;
    const auto& kids = children(stage);
    EXPECT_EQ(names(kids), c.names) << c.what;
    ASSERT_FALSE(kids.empty());
    const auto* last = std::get_if<deck_model::LayerKind::Shape>(&kids.back().kind.value);
    ASSERT_NE(last, nullptr) << c.what;
    // Flats carry their colour in the shape's fill, unlike the oblique pieces, whose fill is white
    // and whose colour is in the finish.
    EXPECT_EQ(last->shape.fill, c.last_colour) << c.what;
    // The leaf's left edge is derived from the frames set above, so it is checked as a range
    // around the gutter. Its right edge is fixed at 1928, 8 pixels past the slide.
    if (c.names[1] == "Comparison leaf") {
      const auto gutter = box(kids[1])[0];
      EXPECT_GT(gutter, 800) << c.what;
      EXPECT_LT(gutter, 1100) << c.what << ": the leaf starts at the gutter";
      EXPECT_NEAR(box(kids[1])[0] + box(kids[1])[2], 1928, 1e-3) << c.what;
    }
  }
}

// Looks at the title1 flats in detail, once moving and once still. Geometry and material must be
// the same in both, and just the entrances go away.
TEST(Splice, FlatsAreExtrudedPlanksThatEnterUnlessStill) {
  for (const bool still : {false, true}) {
    Deck deck(deck_text({"# T"}));
    deck.still = still;
    deck.on_slide(0, "master", PropValue::text("title1"));
    const auto layers = deck.art(0, "splice");
    const auto& kids = children(layers.at(0));
    // The checks below pick pieces by position: 0 is the ground and 2 the rose upright, in the
    // order the test above lists for title1.
    ASSERT_EQ(kids.size(), 4U);
    const auto& ground = kids[0];
    // Overhangs the slide by 12 at the sides and 8 at top and bottom: 1920 + 24 = 1944 and 1080 +
    // 16 = 1096.
    EXPECT_EQ(box(ground), (std::array<float, 4>{-12, -8, 1944, 1096}));
    EXPECT_FALSE(ground.entrance_3d) << "the ground never enters";
    EXPECT_EQ(ground.extrusion->depth, 5);
    const auto& upright = kids[2];
    EXPECT_EQ(upright.id, stable("splice:" + std::to_string(deck.slide(0).key) + ":Rose upright"));
    // Runs off the slide on two sides: 1614 + 316 = 1930 is past 1920, and 141 + 951 = 1092 is
    // past 1080.
    EXPECT_EQ(box(upright), (std::array<float, 4>{1614, 141, 316, 951}));
    ASSERT_TRUE(upright.extrusion);
    EXPECT_EQ(upright.extrusion->depth, 14);
    EXPECT_EQ(upright.extrusion->offset_z, 63);
    EXPECT_EQ(upright.extrusion->bevel, 1.6F);
    EXPECT_EQ(upright.extrusion->material.roughness, 0.62F);
    EXPECT_EQ(upright.extrusion->material.finish.clearcoat, 0.11F);
    const auto* shape = std::get_if<deck_model::LayerKind::Shape>(&upright.kind.value);
    const auto* path = std::get_if<deck_model::ShapeGeometry::Path>(&shape->shape.geometry.value);
    ASSERT_NE(path, nullptr);
    const auto* second = std::get_if<deck_model::PathEl::LineTo>(&path->elements.at(1).value);
    ASSERT_NE(second, nullptr);
    // In slide pixels this corner is (1614 + 316, 141 + 131) = (1930, 272).
    EXPECT_EQ(second->p, (deck_model::Vec2{316, 131})) << "corners relative to the box";
    if (still) {
      for (const auto& k : kids) EXPECT_FALSE(k.entrance_3d) << k.name;
    } else {
      ASSERT_TRUE(upright.entrance_3d);
      // The upright starts 5 degrees short of a quarter turn, nearly edge-on, and swings round to
      // face the slide.
      EXPECT_EQ(upright.entrance_3d->yaw_degrees, -85);
      EXPECT_EQ(upright.entrance_3d->delay, 0.04F);
      EXPECT_EQ(upright.entrance_3d->duration, 0.69F);
    }
  }
}

}  // namespace splice_test

namespace iris_test {

// Checks the assembly in two ways: by formula for each master, then with literal numbers for
// title2. The part list and the shapes of single parts are checked on title2 alone.
TEST(Iris, PartsDepthsAndPlacementByMaster) {
  struct Case {
    std::string_view master;
    // Rotation and yaw are in degrees. c multiplies the depth offsets of the parts, so a larger
    // value pulls the assembly further apart along z.
    float x, y, rotation, scale, yaw, c;
  };
  // The last two rows are equal because an unknown master falls back to the regular1 placement.
  const Case cases[] = {
      {"title1", 1395, 544, -18, 1.03F, -31, 1.0F},   {"title2", 1438, 554, -29, 0.99F, 48, 2.8F},
      {"regular2", 1748, 590, 18, 1.28F, -13, 1.0F},  {"code", 2005, 530, 25, 0.78F, 48, 1.4F},
      {"regular1", 1600, 560, -16, 0.78F, -43, 1.6F}, {"custom", 1600, 560, -16, 0.78F, -43, 1.6F},
  };
  tsr_model::props::Props props;
  for (const auto& c : cases) {
    // Calls the layer function directly with slide key 7, no stillness and an empty lookup, so no
    // deck or frames are needed.
    const auto group = iris::layer(props, 7, c.master, false, {});
    EXPECT_EQ(group.name, "Optical assembly");
    EXPECT_EQ(group.id, stable("penumbra:7:assembly")) << c.master;
    EXPECT_NEAR(group.transform.position.x, c.x, 1e-3) << c.master;
    EXPECT_NEAR(group.transform.position.y, c.y, 1e-3) << c.master;
    EXPECT_NEAR(group.transform.rotation, c.rotation * std::numbers::pi_v<float> / 180, 1e-5)
        << c.master;
    EXPECT_EQ(group.transform.scale, (deck_model::Vec2{c.scale, c.scale})) << c.master;
    ASSERT_TRUE(group.scene_3d);
    EXPECT_EQ(group.scene_3d->yaw, c.yaw) << c.master;
    const auto& parts = children(group);
    ASSERT_EQ(parts.size(), 26U) << c.master;
    // Dereferences without checks, so the names used below must exist among the parts.
    const auto z = [&](std::string_view name) { return named(parts, name)->extrusion->offset_z; };
    EXPECT_NEAR(z("Lacquer barrel"), -58 * c.c, 1e-3) << c.master;
    EXPECT_NEAR(z("Aperture scale"), 94 * c.c, 1e-3) << c.master;
    // The main offsets grow with c, but the ticks and numbers add a fixed 11.8 and 11.9. That
    // keeps them at the same distance from the scale however far the parts are spread, with the
    // numbers 0.1 in front of the ticks. For title2 the ticks lie at 94 * 2.8 + 11.8 = 275.
    EXPECT_NEAR(z("Scale divisions"), 94 * c.c + 11.8F, 1e-3) << c.master;
    EXPECT_NEAR(z("5.6"), 94 * c.c + 11.9F, 1e-3) << c.master;
    EXPECT_NEAR(z("Diaphragm leaf 4"), 64 * c.c, 1e-3) << c.master;
  }
  // The acceptance numbers on "title2".
  const auto title2 = iris::layer(props, 7, "title2", false, {});
  const auto& parts = children(title2);
  // The value of c for title2 is 2.8, so these are -58 * 2.8 and 94 * 2.8. As literals they do not
  // depend on the formula used in the loop above.
  EXPECT_NEAR(named(parts, "Lacquer barrel")->extrusion->offset_z, -162.4F, 1e-3);
  EXPECT_NEAR(named(parts, "Aperture scale")->extrusion->offset_z, 263.2F, 1e-3);
  // Seven barrel and scale parts, eight numbers, the well, nine leaves and the objective make the
  // 26 parts counted above.
  EXPECT_EQ(names(parts), (std::vector<std::string>{"Lacquer barrel",
                                                    "Turned focusing collar",
                                                    "Ceramic index band",
                                                    "Machined bevel",
                                                    "Aperture scale",
                                                    "Ceramic datum",
                                                    "Scale divisions",
                                                    "1.4",
                                                    "2",
                                                    "2.8",
                                                    "4",
                                                    "5.6",
                                                    "8",
                                                    "11",
                                                    "16",
                                                    "Iris well",
                                                    "Diaphragm leaf 1",
                                                    "Diaphragm leaf 2",
                                                    "Diaphragm leaf 3",
                                                    "Diaphragm leaf 4",
                                                    "Diaphragm leaf 5",
                                                    "Diaphragm leaf 6",
                                                    "Diaphragm leaf 7",
                                                    "Diaphragm leaf 8",
                                                    "Diaphragm leaf 9",
                                                    "Coated objective"}));
  const auto& leaf1 = *named(parts, "Diaphragm leaf 1");
  const auto& leaf9 = *named(parts, "Diaphragm leaf 9");
  EXPECT_EQ(leaf1.transform.rotation, 0.0F);
  // Nine leaves share the circle in steps of 40 degrees, so leaf 9 stands at 8 * 40 = 320 and leaf
  // 1 at 0.
  EXPECT_NEAR(leaf9.transform.rotation, 320 * std::numbers::pi_v<float> / 180, 1e-5);
  // This is 1.25 degrees in radians, a slight tilt of the leaf.
  EXPECT_NEAR(leaf9.extrusion->tilt.x, 0.0218166F, 1e-7);
  EXPECT_EQ(leaf9.extrusion->material.finish.base_color, Color::hex(0x455553)) << "odd leaves";
  EXPECT_EQ(named(parts, "Diaphragm leaf 8")->extrusion->material.finish.base_color,
            Color::hex(0x384849));
  const auto& barrel = *named(parts, "Lacquer barrel");
  // 53 + 794 + 53 = 900, so the barrel is centred in a 900 by 900 space. Its centre at 450 is the
  // origin for the label and tick positions below.
  EXPECT_EQ(box(barrel), (std::array<float, 4>{53, 53, 794, 794}));
  EXPECT_EQ(barrel.extrusion->depth, 155);
  const auto* shape = std::get_if<deck_model::LayerKind::Shape>(&barrel.kind.value);
  ASSERT_NE(shape, nullptr);
  const auto* revolved =
      std::get_if<deck_model::ShapeGeometry::Revolved>(&shape->shape.geometry.value);
  ASSERT_NE(revolved, nullptr);
  EXPECT_EQ(revolved->profile.size(), 8U);
  const auto* collar = std::get_if<deck_model::ShapeGeometry::Revolved>(
      &std::get_if<deck_model::LayerKind::Shape>(
           &named(parts, "Turned focusing collar")->kind.value)
           ->shape.geometry.value);
  ASSERT_NE(collar, nullptr);
  EXPECT_EQ(collar->profile.size(), 28U) << "four points and six grooves of four";
  const auto* objective = std::get_if<deck_model::ShapeGeometry::Revolved>(
      &std::get_if<deck_model::LayerKind::Shape>(&named(parts, "Coated objective")->kind.value)
           ->shape.geometry.value);
  ASSERT_NE(objective, nullptr);
  EXPECT_EQ(objective->profile.size(), 19U);
  EXPECT_NEAR(objective->profile[16].x, 0, 1e-6) << "cos(pi/2) clamps at the axis";
  const auto& label = *named(parts, "16");
  // The number 16 sits at 92 degrees on a circle of radius 345 around the centre: 450 + 345 *
  // cos(92 degrees) is about 437.96.
  EXPECT_NEAR(label.transform.position.x,
              450 + 345 * std::cos(92 * std::numbers::pi_v<float> / 180), 1e-3);
  EXPECT_EQ(label.transform.size, (deck_model::Vec2{46, 24}));
  // The extra 90 degrees sets the text across the radius, so that the number follows the ring
  // instead of pointing along the spoke.
  EXPECT_NEAR(label.transform.rotation, (92 + 90) * std::numbers::pi_v<float> / 180, 1e-5);
  const auto* divisions = std::get_if<deck_model::ShapeGeometry::Path>(
      &std::get_if<deck_model::LayerKind::Shape>(&named(parts, "Scale divisions")->kind.value)
           ->shape.geometry.value);
  ASSERT_NE(divisions, nullptr);
  // All 72 ticks are in one path, five elements each. Tick n therefore starts at element 5 * n.
  EXPECT_EQ(divisions->elements.size(), 72U * 5U);
  // Tick 0 is a major one: from radius 310 to 325 along +x, half-width 1.65.
  const auto* far = std::get_if<deck_model::PathEl::LineTo>(&divisions->elements[1].value);
  ASSERT_NE(far, nullptr);
  // Element 1 is the outer end of tick 0: x is 450 + 325 = 775 and y is 450 - 1.65 = 448.35.
  EXPECT_NEAR(far->p.x, 775, 1e-3);
  EXPECT_NEAR(far->p.y, 448.35F, 1e-3);
}

// Compares three builds that differ in one input each: moving against still, and slide key 7
// against slide key 8.
TEST(Iris, StillStopsTheSweepAndIdsFollowTheSlide) {
  tsr_model::props::Props props;
  const auto moving = iris::layer(props, 7, "title1", false, {});
  const auto still = iris::layer(props, 7, "title1", true, {});
  const auto other = iris::layer(props, 8, "title1", false, {});
  ASSERT_TRUE(moving.scene_3d && still.scene_3d);
  ASSERT_TRUE(moving.scene_3d->sweep);
  EXPECT_EQ(*moving.scene_3d->sweep, (deck_model::StudioSweep{7.5F, 26.0F, 22.0F, 0.0F}));
  EXPECT_FALSE(still.scene_3d->sweep);
  EXPECT_EQ(moving.scene_3d->light_radius, 12);
  EXPECT_EQ(moving.scene_3d->shadows, 0.63F);
  EXPECT_FALSE(moving.scene_3d->reflections.panorama);
  // Removing the sweep from a copy and comparing the whole scene proves that stillness changes
  // nothing else in it.
  auto unswept = *moving.scene_3d;
  unswept.sweep.reset();
  EXPECT_EQ(unswept, *still.scene_3d) << "only the sweep differs";
  EXPECT_EQ(children(moving), children(still));
  EXPECT_NE(moving.id, other.id);
  // The slide key is in the seed of each part, so the same part on two slides has two ids. The
  // part name is the rest of the seed, which means names have to stay unique within the assembly.
  for (std::size_t i = 0; i < children(moving).size(); ++i) {
    EXPECT_NE(children(moving)[i].id, children(other)[i].id) << children(moving)[i].name;
    EXPECT_EQ(children(moving)[i].id, stable("penumbra:7:" + children(moving)[i].name));
  }
  // Without maps nothing has one.
  const auto& collar = *named(children(moving), "Turned focusing collar");
  EXPECT_FALSE(collar.extrusion->material.finish.normal_map);
  EXPECT_FALSE(collar.extrusion->material.finish.roughness_map);
}

// Follows three deck values through the lookup: two maps to the parts and the environment picture
// to the scene's reflections. The last one is set under theme.studio and not under theme.iris.
TEST(Iris, MapsAndPanoramaFromDeckValues) {
  Deck deck(deck_text({"# One"}));
  deck.theme("theme.iris.normal-map", PropValue::text("n.png"));
  deck.theme("theme.iris.roughness-map", PropValue::text("r.png"));
  deck.theme("theme.studio.environment-map", PropValue::text("env.png"));
  // Each path gets its own id, so a map that ends up in the wrong slot is noticed. Unknown paths
  // count as not found.
  theme_art::ImageLookup lookup = [](std::string_view path) -> std::optional<ImageInfo> {
    ImageInfo info;
    if (path == "n.png")
      info.asset = deck_model::AssetId::from_u128(1);
    else if (path == "r.png")
      info.asset = deck_model::AssetId::from_u128(2);
    else if (path == "env.png")
      info.asset = deck_model::AssetId::from_u128(3);
    else
      return std::nullopt;
    return info;
  };
  const auto group = iris::layer(deck.props(), 7, "title1", false, lookup);
  EXPECT_EQ(group.scene_3d->reflections.panorama, deck_model::AssetId::from_u128(3));
  const auto& collar = *named(children(group), "Turned focusing collar");
  EXPECT_EQ(collar.extrusion->material.finish.normal_map, deck_model::AssetId::from_u128(1));
  EXPECT_EQ(collar.extrusion->material.finish.roughness_map, deck_model::AssetId::from_u128(2));
  const auto& leaf = *named(children(group), "Diaphragm leaf 2");
  EXPECT_EQ(leaf.extrusion->material.finish.normal_map, deck_model::AssetId::from_u128(1));
  EXPECT_FALSE(leaf.extrusion->material.finish.roughness_map) << "leaves have no roughness map";
  // Through the frame: one layer.
  EXPECT_EQ(deck.art(0, "iris").size(), 1U);
}

}  // namespace iris_test

namespace halfspace_test {

// The corners of a flag in slide pixels.
std::vector<deck_model::Vec2> corners(const Layer& layer) {
  std::vector<deck_model::Vec2> out;
  // Path points are relative to the layer's box, so its origin is added to each of them.
  const auto b = box(layer);
  const auto* shape = std::get_if<deck_model::LayerKind::Shape>(&layer.kind.value);
  if (shape == nullptr) return out;
  const auto* path = std::get_if<deck_model::ShapeGeometry::Path>(&shape->shape.geometry.value);
  if (path == nullptr) return out;
  // Path elements without an end point of this kind, such as the close, are skipped. A four-sided
  // flag thus gives four corners, in drawing order. A layer that is no path shape gives an empty
  // list, which callers notice by its size.
  for (const auto& el : path->elements) {
    if (const auto* m = std::get_if<deck_model::PathEl::MoveTo>(&el.value))
      out.push_back({b[0] + m->p.x, b[1] + m->p.y});
    if (const auto* l = std::get_if<deck_model::PathEl::LineTo>(&el.value))
      out.push_back({b[0] + l->p.x, b[1] + l->p.y});
  }
  return out;
}

const Layer& flag_of(const std::vector<Layer>& layers, std::string_view name) {
  // Both names have to exist. The result refers into layers, so the caller must keep that vector.
  return *named(children(*named(layers, "Halfspace studio")), name);
}

void near(deck_model::Vec2 got, deck_model::Vec2 want, std::string_view what) {
  // The wanted coordinates are written with two or three decimals, so the tolerance is a little
  // wider than that rounding.
  EXPECT_NEAR(got.x, want.x, 2e-3) << what;
  EXPECT_NEAR(got.y, want.y, 2e-3) << what;
}

// Checks the plain case with two text boxes and no picture: the opening point, both flag edges
// that pass around it, the grain on the studio group and the spill of light behind it.
TEST(Halfspace, RegularSlideWithTwoTextBoxes) {
  Deck deck(deck_text({"First text\n\nSecond text"}));
  deck.frames[deck.element(0, 0)] = {100, 100, 800, 100};
  deck.frames[deck.element(0, 1)] = {100, 300, 800, 100};
  deck.on_slide(0, "master", PropValue::text("regular1"));
  const auto layers = deck.art(0, "halfspace");
  EXPECT_EQ(names(layers), (std::vector<std::string>{"Lavender spill", "Halfspace studio"}));
  const auto& s = deck.slide(0);
  const auto look = look::for_slide(deck.props(), s);
  // Built by hand from the same frames so that Opening::for_slide can be called directly. Its
  // result is the point the layers are then compared with: the near edge stands at x 1810 and the
  // spill is centred on (1810, 285).
  const theme_art::Art art{.frames = {deck.frames.begin(), deck.frames.end()},
                           .text_lines = {},
                           .image_info = {},
                           .blocks = deck.imported.editor.blocks(),
                           .measure = {},
                           .slide = s,
                           .props = deck.props(),
                           .look = look};
  const auto o = halfspace::Opening::for_slide(art);
  EXPECT_EQ(o.e, 1810);
  EXPECT_EQ(o.y, 285);
  const auto far = corners(flag_of(layers, "Far flag"));
  ASSERT_EQ(far.size(), 4U);
  // The flags reach 128 pixels past the slide, from x -128 to 1920 + 128 = 2048 and down to 1080 +
  // 128 = 1208. The edge rises by 54.4 over 2176 pixels, a slope of -0.025.
  near(far[0], {-128, 1108.45F}, "far edge at the left");
  near(far[1], {2048, 1054.05F}, "far edge at the right");
  near(far[2], {2048, 1208}, "far flag below its edge");
  const auto nearf = corners(flag_of(layers, "Near flag"));
  // Corners 0 and 3 have the same x, so on this master the near edge is exactly upright.
  near(nearf[0], {1810, -128}, "near edge at the top");
  near(nearf[3], {1810, 1208}, "near edge at the bottom");
  const auto& stage = *named(layers, "Halfspace studio");
  EXPECT_EQ(stage.id, halfspace::id(s.key, "studio"));
  ASSERT_EQ(stage.effects.size(), 1U);
  EXPECT_EQ(stage.effects[0].effect, "grain");
  EXPECT_EQ(stage.effects[0].f("seed"), 61.0F);
  EXPECT_EQ(stage.effects[0].f("intensity"), 0.035F);
  EXPECT_EQ(stage.effects[0].f("size"), 0.9F);
  EXPECT_EQ(stage.effects[0].id, deck_model::EffectId::from_u128(deck_model::hash::stable_id(
                                     "halfspace:" + std::to_string(s.key) + ":grain")));
  ASSERT_TRUE(stage.scene_3d);
  EXPECT_EQ(stage.scene_3d->light_radius, 15);
  EXPECT_EQ(stage.scene_3d->shadows, 0.74F);
  const auto& far_layer = flag_of(layers, "Far flag");
  EXPECT_EQ(far_layer.id, stable("halfspace:" + std::to_string(s.key) + ":Far flag"));
  EXPECT_EQ(far_layer.extrusion->depth, 11);
  EXPECT_EQ(far_layer.extrusion->offset_z, 14);
  EXPECT_EQ(far_layer.extrusion->material.roughness, 0.72F);
  ASSERT_TRUE(far_layer.entrance_3d);
  // The flag slides in from -64 * 0.23 = -14.72 pixels.
  EXPECT_NEAR(far_layer.entrance_3d->offset.y, -64 * 0.23F, 1e-4);
  const auto& spill = *named(layers, "Lavender spill");
  EXPECT_EQ(spill.transform.position, (deck_model::Vec2{1810, 285}));
  EXPECT_EQ(spill.transform.size, (deck_model::Vec2{1024, 1024}));
  // The layer is drawn 1024 wide and scaled, so its radius of 512 comes out as 430 on the slide.
  EXPECT_NEAR(spill.transform.scale.x, 430.0F / 512, 1e-6);
  const auto* g = std::get_if<deck_model::LayerKind::Gradient>(&spill.kind.value);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->gradient.stops.size(), 6U);
  // The last stop equals the slide's background, which lets the spill fade out without a visible
  // rim.
  EXPECT_EQ(g->gradient.stops.back().second, look.background) << "the rim is the background";
  EXPECT_EQ(g->gradient.stops.front().second, look::mix(look.background, look.accent, 0.77F));
}

// With a picture on the slide the edge point follows the picture instead of the text, within
// limits that keep it on the slide.
TEST(Halfspace, PicturesPlaceTheEdgePoint) {
  struct Case {
    float x, y, w, h;
    float e, edge_y;
  };
  // The picture from 100 to 500 gives its right edge, 500, and the one starting at 800 gives its
  // left edge. A left edge at 1900 is held at 1872. In height the point lies 0.44 of the way down:
  // 200 + 0.44 * 300 = 332. For y -300 that would be -168, which is held at 80.
  const Case cases[] = {{100, 200, 400, 300, 500, 332},
                        {800, 200, 400, 300, 800, 332},
                        {1900, 200, 400, 300, 1872, 332},
                        {800, -300, 400, 300, 800, 80}};
  for (const auto& c : cases) {
    Deck deck(deck_text({"Text\n\n![](a.png)"}));
    deck.frames[deck.element(0, 0)] = {100, 100, 400, 100};
    deck.frames[deck.element(0, 1)] = {c.x, c.y, c.w, c.h};
    const auto& s = deck.slide(0);
    const auto look = look::for_slide(deck.props(), s);
    const theme_art::Art art{.frames = {deck.frames.begin(), deck.frames.end()},
                             .text_lines = {},
                             .image_info = {},
                             .blocks = deck.imported.editor.blocks(),
                             .measure = {},
                             .slide = s,
                             .props = deck.props(),
                             .look = look};
    const auto o = halfspace::Opening::for_slide(art);
    EXPECT_EQ(o.e, c.e) << "picture at x " << c.x;
    EXPECT_NEAR(o.y, c.edge_y, 1e-3) << "picture at y " << c.y;
    // The width of the spill does not depend on where the picture is.
    EXPECT_EQ(o.spill_width, 170) << c.x;
  }
}

// The two title masters slope the far edge in opposite directions, with the flag below it on
// title1 and above it on title2. The lights must follow the edge, so most numbers here can be
// worked out from its two ends.
TEST(Halfspace, TitleSetsTiltTheEdgesAndAddLights) {
  Deck deck(deck_text({"# Title", "# Title two"}));
  deck.on_slide(0, "master", PropValue::text("title1"));
  deck.on_slide(1, "master", PropValue::text("title2"));
  const auto layers = deck.art(0, "halfspace");
  // The order is the drawing order: the spill and the raking light lie under the studio, and the
  // bounce lies over it.
  EXPECT_EQ(names(layers), (std::vector<std::string>{"Lavender spill", "Raking edge light",
                                                     "Halfspace studio", "Diffuse bounce"}));
  const auto far = corners(flag_of(layers, "Far flag"));
  // The edge falls from 847.709 to 580.061 over 2176 pixels, a slope of -0.123. The raking light's
  // rotation below is the arctangent of that same slope.
  near(far[0], {-128, 847.709F}, "title1 far edge left");
  near(far[1], {2048, 580.061F}, "title1 far edge right");
  near(far[2], {2048, 1208}, "title1 far flag below");
  const auto nearf = corners(flag_of(layers, "Near flag"));
  // The near edge leans: x drops by 98.864 over a height of 1336, or 0.074 for each pixel down.
  near(nearf[0], {1512.794F, -128}, "title1 near edge top");
  near(nearf[3], {1413.930F, 1208}, "title1 near edge bottom");
  const auto& raking = *named(layers, "Raking edge light");
  // At x 1235 the edge is at 847.709 - 0.123 * 1363 = 680.06. The light lies 5 pixels below that,
  // on the flag's side.
  near(raking.transform.position, {1235, 685.06F}, "raking light");
  EXPECT_NEAR(raking.transform.rotation, std::atan(-0.123F), 1e-6);
  EXPECT_EQ(raking.opacity, 0.72F);
  EXPECT_FALSE(raking.entrance_3d);
  const auto& bounce = *named(layers, "Diffuse bounce");
  // At x 715 the edge is at 847.709 - 0.123 * 843 = 744.02, so the bounce starts right on it.
  // Anchored at its top centre, it spreads down over the flag.
  near(bounce.transform.position, {715, 744.02F}, "bounce");
  EXPECT_EQ(bounce.transform.anchor, (deck_model::Vec2{0.5F, 0}));
  EXPECT_EQ(bounce.opacity, 0.095F);
  ASSERT_TRUE(bounce.entrance_3d);

  const auto raised = deck.art(1, "halfspace");
  const auto top = corners(flag_of(raised, "Far flag"));
  // The slope is (401.64 - 118.76) / 2176 = 0.13. At x 1200 the edge is at 291.4, and the raking
  // light lies 5 pixels above it, since here the flag is above.
  near(top[0], {-128, 118.76F}, "title2 far edge left");
  near(top[1], {2048, 401.64F}, "title2 far edge right");
  near(top[2], {2048, -128}, "title2 far flag above its edge");
  near(named(raised, "Raking edge light")->transform.position, {1200, 286.4F},
       "title2 raking light");
  // The entrance offset changes sign along with the flag's side: 64 * 0.92 = 58.88 here, against
  // the negative offset of a flag below its edge.
  EXPECT_NEAR(flag_of(raised, "Far flag").entrance_3d->offset.y, 58.88F, 1e-3);
  // Anchored at the bottom centre, the bounce spreads upwards over the raised flag.
  EXPECT_EQ(named(raised, "Diffuse bounce")->transform.anchor, (deck_model::Vec2{0.5F, 1}));

  // Busy title slides take the busy row: no lights.
  Deck busy(deck_text({"# T\n\n```\nx\n```"}));
  busy.on_slide(0, "master", PropValue::text("title1"));
  // The spill and the studio are what remains.
  EXPECT_EQ(busy.art(0, "halfspace").size(), 2U);
}

// Both slides have the same text and master, so their layer trees match in shape and differ by the
// slide key alone.
TEST(Halfspace, StillHasNoEntrancesAndIdsFollowTheSlide) {
  Deck deck(deck_text({"# Title", "# Title"}));
  deck.on_slide(0, "master", PropValue::text("title1"));
  deck.on_slide(1, "master", PropValue::text("title1"));
  deck.still = true;
  const auto a = deck.art(0, "halfspace"), b = deck.art(1, "halfspace");
  std::vector<const Layer*> all_a, all_b;
  flatten(a, all_a);
  flatten(b, all_b);
  ASSERT_EQ(all_a.size(), all_b.size());
  for (std::size_t i = 0; i < all_a.size(); ++i) {
    EXPECT_FALSE(all_a[i]->entrance_3d) << all_a[i]->name;
    EXPECT_NE(all_a[i]->id, all_b[i]->id) << all_a[i]->name;
  }
}

}  // namespace halfspace_test

namespace counterform_test {

bool has_id(const std::vector<Layer>& layers, std::uint64_t slide, std::string_view suffix) {
  // Searches the given list itself and not the children of its layers. The seed holds the slide
  // key, so an id from another slide does not match.
  const auto want = stable("counterform:" + std::to_string(slide) + ":" + std::string(suffix));
  return std::ranges::any_of(layers, [&](const Layer& l) { return l.id == want; });
}

// Checks that glyph outlines come from the font and that fitted scales and centres them in a box.
TEST(Counterform, TheBuiltInSerifGivesRealOutlines) {
  const auto& q = counterform::glyph(U'Q');
  ASSERT_FALSE(q.empty()) << "Instrument Serif has a Q";
  EXPECT_GE(q.size(), 2U) << "the bowl's outer and inner contours";
  // Contours with next to no area would be broken outlines. The absolute value is needed because
  // the sign depends on the winding direction, which differs between outer and inner contours.
  for (const auto& c : q) EXPECT_GT(std::abs(counterform::signed_area(c)), 1.0F);
  EXPECT_FALSE(counterform::glyph(U'\u201C').empty()) << "the opening quotation mark";
  // Comparing addresses proves that the second call returns the stored outline. The quotation mark
  // was loaded in between, so an entry must also stay in place when another is added, or q would
  // dangle.
  EXPECT_EQ(&counterform::glyph(U'Q'), &q) << "cached per thread";
  // The first four values are the box: x from 1132 to 2092 and y from 36 to 1044. The bounds
  // collected below are compared with it.
  const auto fit = counterform::fitted(q, {1132, 36, 960, 1008, 17, 1.22F});
  // The bounds start inside out, so the first point sets all four.
  float lo_x = 1e9F, hi_x = -1e9F, lo_y = 1e9F, hi_y = -1e9F;
  for (const auto& c : fit)
    for (const auto& p : c) {
      lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x), lo_y = std::min(lo_y, p.y),
      hi_y = std::max(hi_y, p.y);
    }
  EXPECT_GE(lo_x, 1132 - 1e-2F);
  EXPECT_LE(hi_x, 1132 + 960 + 1e-2F);
  EXPECT_GE(lo_y, 36 - 1e-2F);
  EXPECT_LE(hi_y, 36 + 1008 + 1e-2F);
  // The glyph keeps its proportions, so it touches the box in one direction and may fall short in
  // the other. Which one depends on the letter's shape, hence the or.
  EXPECT_TRUE(std::abs(hi_x - lo_x - 960) < 0.1F || std::abs(hi_y - lo_y - 1008) < 0.1F)
      << "fills one side";
  EXPECT_NEAR((lo_x + hi_x) / 2, 1132 + 480, 0.1F) << "centred";
}

// Checks when a slide gets the large raised character, while the printer's mark appears in each of
// the cases. The end of the test checks which letter is chosen.
TEST(Counterform, InitialsAndQuotationMarks) {
  struct Case {
    std::string_view what, body, master;
    bool emboss;
  };
  const Case cases[] = {
      {"a heading opening with a quotation mark embosses Q", "# \u201cQuotes\u201d matter\n\nText",
       "title1", true},
      {"a lone quote on regular1 embosses the mark", "> A quotation", "regular1", true},
      {"a quote with a heading embosses nothing on regular1", "# Heading\n\n> A quotation",
       "regular1", false},
      {"regular2 without columns and several elements: no emboss", "# Heading\n\nText", "regular2",
       false},
  };
  for (const auto& c : cases) {
    Deck deck(deck_text({std::string(c.body)}));
    deck.on_slide(0, "master", PropValue::text(std::string(c.master)));
    // All elements share one frame, because the choice tested here depends on the content and the
    // master.
    for (const auto& e : deck.slide(0).elements) deck.frames[e.id] = {160, 200, 800, 100};
    const auto layers = deck.art(0, "counterform");
    EXPECT_EQ(named(layers, "Raised cotton face") != nullptr, c.emboss) << c.what;
    EXPECT_NE(named(layers, "Vermilion printer\u2019s mark"), nullptr) << c.what;
  }
  Deck deck(deck_text({"# \u201cquotes\u201d matter"}));
  // No frames are needed: the initial is taken from the text of the blocks.
  const auto& s = deck.slide(0);
  const auto look = look::for_slide(deck.props(), s);
  const theme_art::Art art{.frames = {},
                           .text_lines = {},
                           .image_info = {},
                           .blocks = deck.imported.editor.blocks(),
                           .measure = {},
                           .slide = s,
                           .props = deck.props(),
                           .look = look};
  EXPECT_EQ(counterform::initial(art), U'Q') << "upper-cased, past the quotation mark";
}

// Runs four combinations. The bottom of the lowest element decides about the square mark, and
// stillness decides about the entrances and the approaching copies of the embossed letter.
TEST(Counterform, TitleMarksAndPasses) {
  for (const bool still : {false, true}) {
    for (const float bottom : {700.0F, 1000.0F}) {
      Deck deck(deck_text({"# Results"}));
      deck.still = still;
      deck.on_slide(0, "master", PropValue::text("title1"));
      // The frame is 100 high, so starting at bottom - 100 puts its lower edge exactly at bottom.
      deck.frames[deck.element(0, 0)] = {160, bottom - 100, 800, 100};
      const auto layers = deck.art(0, "counterform");
      const auto key = deck.slide(0).key;
      // The square hangs 43 below the lowest element and is 54 high. Under 700 it ends at 797, but
      // under 1000 it would end at 1097, past the slide's 1080, so it is left out.
      EXPECT_EQ(has_id(layers, key, "square"), bottom < 1000) << "lowest element at " << bottom;
      EXPECT_TRUE(has_id(layers, key, "emboss:face"));
      // The approaching copies are numbered in their ids. One hit among the eight tried is enough,
      // so the test does not fix which of them exist.
      bool approaching = false;
      for (int b = 0; b < 8; ++b)
        approaching |= has_id(layers, key, "emboss:approaching:" + std::to_string(b));
      EXPECT_EQ(approaching, !still) << "still: " << still;
      const auto entrances =
          std::ranges::count_if(layers, [](const Layer& l) { return l.entrance_3d.has_value(); });
      if (still) {
        EXPECT_EQ(entrances, 0);
      } else {
        // A lower bound and not an exact count, so that layers can be added or merged without
        // touching this test.
        EXPECT_GT(entrances, 4);
      }
      if (bottom < 1000) {
        const auto& square = *std::ranges::find(
            layers, stable("counterform:" + std::to_string(key) + ":square"), &Layer::id);
        EXPECT_EQ(box(square), (std::array<float, 4>{159, 743, 54, 54}))
            << "left 155 + 4, bottom 700 + 43";
      }
    }
  }
}

// Checks the dash and the lower rule, then that the rule gives way when content comes close to it.
TEST(Counterform, RulesOnRegularSlides) {
  Deck deck(deck_text({"# Heading\n\nText"}));
  deck.on_slide(0, "master", PropValue::text("regular1"));
  deck.frames[deck.element(0, 0)] = {160, 200, 800, 100};
  deck.frames[deck.element(0, 1)] = {160, 400, 800, 100};
  const auto layers = deck.art(0, "counterform");
  const auto key = deck.slide(0).key;
  EXPECT_TRUE(has_id(layers, key, "dash"));
  // The rule is made of two layers, a shadow and a light.
  EXPECT_TRUE(has_id(layers, key, "lower-rule:shadow"));
  EXPECT_TRUE(has_id(layers, key, "lower-rule:light"));
  const auto& shadow = *std::ranges::find(
      layers, stable("counterform:" + std::to_string(key) + ":lower-rule:shadow"), &Layer::id);
  // The shadow sits at 1080 - 67.2 - 1 = 1011.8.
  EXPECT_NEAR(box(shadow)[1], 1080 - 67.2F - 1, 1e-3) << "moved up by one";
  EXPECT_EQ(box(shadow)[2], 205);
  // An element within 23 pixels of the lower rule removes it.
  deck.frames[deck.element(0, 1)] = {160, 400, 800, 600};
  // The element now ends at 400 + 600 = 1000, about 12 pixels above the rule, while before it
  // ended at 500. The art is built again by this call, so the changed frame is taken into account,
  // and the slide key stays the same.
  EXPECT_FALSE(has_id(deck.art(0, "counterform"), key, "lower-rule:shadow"));
}

}  // namespace counterform_test

}  // namespace
}  // namespace tsr_deck
