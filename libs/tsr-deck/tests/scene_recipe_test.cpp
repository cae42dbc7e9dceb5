// Scene parts and recipes: the parts file, recipe kinds and their checks,
// the write-once recipe slot and the file each recipe needs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tsr_deck/scene_recipe.hpp"
#include "tsr_model/resources.hpp"

namespace tsr_deck::scene::recipe {
namespace {

// Checks how recipe JSON becomes a typed recipe inside a Part, and how a catalogue of parts is
// read from the assets folder. install() parses and checks a text, then fills the part's slot
// once; recipe() and dependency() read from that slot. A refused text leaves the slot empty and
// returns a message that starts with the recipe's path. The last test points TESSARINE_ASSETS at a
// folder of its own, so the order of its environment and file steps matters.
constexpr std::string_view kScatter =
    R"({"kind": "scatter", "model": "shapes/rocks.glb", "label": "Rock", "count": 12, "distance": [1, 4],
        "size": [0.1, 0.3], "meshes": MESHES, "spin": [0, 0.2], "emissive": 1, "metallic": 0.2, "roughness": 0.7})";

std::string scatter(std::string_view meshes) {
  std::string s(kScatter);
  // 6 is the length of the placeholder word. It has to occur in the template, because replace()
  // throws when find() returns npos.
  s.replace(s.find("MESHES"), 6, meshes);
  return s;
}

// The last argument is the recipe path, which the tests expect at the front of each install error.
Part part() {
  return Part("rocks", "Rocks", "Stones around the slides", "themes/spatial/rocks.json");
}

TEST(SceneRecipes, KindsChecksAndMessages) {
  struct Case {
    std::string text;
    std::string error;  // a part of the message; empty: installs
  };
  // The rows mix JSON syntax errors, missing or unknown fields and checks on values: an empty mesh
  // list is well-formed JSON but still refused. The array row shows that a recipe may also be
  // given as kind and script by position.
  const Case cases[] = {
      {scatter(R"(["a"])"), ""},
      {scatter("[]"), "themes/spatial/rocks.json: a scatter needs a mesh"},
      {R"({"kind": "effect", "effect": "stars"})", ""},
      {R"({"kind": "effect", "effect": "gates", "gates": {}})", "missing field `positions`"},
      {R"({"kind": "plane", "script": "themes/spatial/plane.rhai"})", ""},
      {R"({"kind": "scene"})", "missing field `script`"},
      {R"({"kind": "orbit"})",
       "unknown variant `orbit`, expected one of `plane`, `scene`, `scatter`, `effect`"},
      {R"(["plane", "themes/spatial/plane.rhai"])", ""},
      {R"({"kind": "plane", "script": "a.rhai"} x)", "trailing characters"},
      {R"({"kind": "effect", "effect": "gates", "count": -1})", "invalid value: integer `-1`"},
  };
  for (const auto& c : cases) {
    // Each row needs a new part, since a successful install would fill the slot and hide the
    // result of the next row.
    const auto p = part();
    const auto done = p.install(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(done) << c.text << ": " << (done ? "" : done.error());
      EXPECT_NE(p.recipe(), nullptr) << c.text;
    } else {
      ASSERT_FALSE(done) << c.text;
      EXPECT_NE(done.error().find(c.error), std::string::npos) << c.text << ": " << done.error();
      EXPECT_TRUE(done.error().starts_with("themes/spatial/rocks.json: ")) << done.error();
      EXPECT_EQ(p.recipe(), nullptr) << "the slot stays empty";
    }
  }
  auto distance = scatter(R"(["a"])");
  // Here 6 is the length of "[1, 4]"; the rest of the recipe stays valid, so only the third number
  // can cause the refusal.
  distance.replace(distance.find("[1, 4]"), 6, "[1, 4, 5]");
  EXPECT_FALSE(part().install(distance)) << "a distance of three numbers";
}

TEST(SceneRecipes, FieldsSlotAndDependency) {
  const auto p = part();
  EXPECT_EQ(p.dependency(), std::nullopt) << "nothing before an install";
  ASSERT_TRUE(p.install(scatter(R"(["a", "b"])")));
  const auto* s = std::get_if<Scatter>(p.recipe());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->emissive, 1.0F) << "an integer reads as a float";
  EXPECT_EQ(s->distance, (std::pair{1.0F, 4.0F}));
  EXPECT_EQ(s->count, 12U);
  EXPECT_EQ(p.dependency(), "shapes/rocks.glb");
  EXPECT_TRUE(p.install(R"({"kind": "effect", "effect": "stars"})")) << "a second install succeeds";
  // The stars effect was accepted but not stored, so callers can't use install() to swap a recipe.
  EXPECT_NE(std::get_if<Scatter>(p.recipe()), nullptr) << "and keeps the first recipe";

  const auto e = part();
  const auto refused_path = part().install(R"({"kind": "effect", "effect": "orbit", "path": {"anything": 1}})");
  ASSERT_FALSE(refused_path);
  // The unknown key "anything" isn't what gets reported; the absent required field is.
  EXPECT_NE(refused_path.error().find("missing field `approach`"), std::string::npos) << refused_path.error();
  // An explicit null reads like a left-out path, while an object has to be complete.
  ASSERT_TRUE(e.install(R"({"kind": "effect", "effect": "orbit", "path": null})"));
  const auto& effect = std::get<Effect>(*e.recipe());
  EXPECT_EQ(effect.model, std::nullopt);
  EXPECT_EQ(effect.count, std::nullopt);
  EXPECT_TRUE(effect.meshes.empty() && effect.parameters.empty() && effect.gates == GateProfile{});
  EXPECT_EQ(effect.path, std::nullopt);
  // An effect without a model needs no file, unlike the scatter above, which names its .glb.
  EXPECT_EQ(e.dependency(), std::nullopt);

  const auto m = part();
  auto bad = scatter(R"(["a"])");
  // rfind finds the outer closing brace, so the material lands as the last field of the recipe.
  bad.insert(bad.rfind('}'), R"(, "material": {"roughness": -0.5})");
  const auto refused = m.install(bad);
  ASSERT_FALSE(refused);
  EXPECT_NE(
      refused.error().find("material: roughness must be a number of at least 0, not -0.5 at line"),
      std::string::npos)
      << refused.error();
}

TEST(SceneParts, TheFileAndItsCatalogue) {
  // The unknown key "extra" is ignored, whereas the missing help further down is an error.
  const auto parts =
      parse_parts(R"([{"id": "a", "title": "A", "help": "h", "recipe": "r.json", "extra": 1}])");
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 1U);
  EXPECT_EQ((*parts)[0].id(), "a");
  const auto no_help = parse_parts(R"([{"id": "a", "title": "A", "recipe": "r.json"}])");
  ASSERT_FALSE(no_help);
  EXPECT_NE(no_help.error().find("missing field `help`"), std::string::npos) << no_help.error();
  EXPECT_FALSE(parse_parts(R"({"id": "a"})")) << "an object, not an array";

  // The catalogue's reading of a missing file, in a folder of this process.
  const auto root =
      std::filesystem::path(::testing::TempDir()) / ("parts-" + std::to_string(::getpid()));
  // The process id in the name keeps test processes running side by side out of each other's
  // folder.
  std::filesystem::create_directories(root);
  std::optional<std::string> old;
  // Copied into a string because the pointer from getenv may no longer be valid after setenv.
  if (const char* o = std::getenv("TESSARINE_ASSETS")) old = o;
  setenv("TESSARINE_ASSETS", root.c_str(), 1);
  // The shipped catalogue itself, unless an earlier test of this process
  // has filled it (then it is fixed for the process).
  ::testing::internal::CaptureStderr();
  // This call has to sit inside the capture, as a failed read prints its message to stderr.
  const bool cached = !recipe::catalog().empty();
  const std::string shipped = ::testing::internal::GetCapturedStderr();
  if (!cached) {
    EXPECT_TRUE(shipped.starts_with("Could not open " + (root / PARTS).string() + ": ")) << shipped;
    EXPECT_TRUE(recipe::catalog().empty()) << "tried again, still missing";
  }
  // A catalogue of its own starts unfilled, whatever the shared one already holds.
  tsr_model::resources::Catalog<std::vector<Part>> catalog(PARTS, &parse_parts);
  for (int call = 0; call < 2; ++call) {
    ::testing::internal::CaptureStderr();
    // A failure isn't remembered: both calls try the file again and print one line each.
    EXPECT_EQ(catalog.get(), nullptr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(err.starts_with("Could not open " + (root / PARTS).string() + ": ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line per call";
  }
  std::filesystem::create_directories(root / "themes/spatial");
  // The temporary stream closes at the end of this statement, so the text is on disk before get()
  // reads it.
  std::ofstream(root / PARTS)
      << R"([{"id": "a", "title": "A", "help": "h", "recipe": "missing.json"}])";
  // The same object that failed twice now succeeds, without being rebuilt.
  ASSERT_NE(catalog.get(), nullptr);
  ::testing::internal::CaptureStderr();
  // The entry itself is valid; only its recipe file is absent, which shows up at load() and not
  // when the catalogue is read.
  EXPECT_EQ((*catalog.get())[0].load(), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with((root / "missing.json").string() + ": ")) << err;
  if (old) {
    setenv("TESSARINE_ASSETS", old->c_str(), 1);
  } else {
    // A variable that was unset before is removed again, not left behind as an empty string.
    unsetenv("TESSARINE_ASSETS");
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tsr_deck::scene::recipe
