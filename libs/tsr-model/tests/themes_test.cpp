/*
 * Follows a theme from manifest JSON to the deck's chosen theme. The first tests call
 * `read_manifest` on strings to pin down which shapes load, what refusals say and which defaults
 * fill the gaps. The catalog tests then look up themes by id in the test assets, where asking for
 * a theme's bundle yields its manifest or null with a report on stderr. The last test skips the
 * catalog functions and the environment variable and reads the shipped assets straight from the
 * source tree.
 */
#include "tsr_model/themes/theme.hpp"

#include <filesystem>

#include "json_text/parse.hpp"
#include "tsr_model/resources.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include "test_support/paths.hpp"

namespace tsr_model::themes {
namespace {

using props::PropValue;

// Written exactly as a track serialises, including key order and `0.0`, because a test below
// compares `to_payload()` with it character by character.
constexpr std::string_view kTrack =
    R"({"keys":[{"frame":0,"interpolation":{"linear":{}},"value":0.0},)"
    R"({"frame":30,"interpolation":{"linear":{}},"value":1.0}],"limits":{},"type":"number","version":1})";

TEST(Manifest, Shapes) {
  struct Case {
    std::string text;
    bool loads;
  };
  // A manifest is either a bare list of key and value pairs or an object of named sections.
  // `values` must be a list of pairs even in the object form, since order and repeated keys matter
  // there. Unknown or repeated sections are refused, as are a shader without a source and params
  // of any length but four. In an animation a property may appear once and its name may not
  // contain a space.
  const Case cases[] = {
      {"[]", true},
      {"{}", true},
      {R"([["theme.font", "Inter"], ["theme.accent", "#007aff"]])", true},
      {R"({"values": {"theme.font": "Inter"}})", false},
      {R"({"values": [["a", 1, 2]]})", false},
      {R"({"colours": {}})", false},
      {R"({"tokens": {}, "tokens": {}})", false},
      {R"({"shaders": {"s": {"speed": 2}}})", false},  // no source
      {R"({"shaders": {"s": {"source": "x", "params": [1, 2, 3]}}})", false},
      {R"({"code_themes": {"c": {}}})", true},
      {R"({"animations": {"a": [["opacity", )" + std::string(kTrack) + "], [\"x\", " + std::string(kTrack) + "]]}}", true},
      {R"({"animations": {"a": [["opacity", )" + std::string(kTrack) + "], [\"opacity\", " + std::string(kTrack) + "]]}}", false},
      {R"({"animations": {"a": [["opacity", {}]]}})", false},  // not a track payload
      {R"({"animations": {"a": [["a b", )" + std::string(kTrack) + "]]}}", false},
      {R"({"animations": {"a": [["transition.duration", {}]]}})", false},
      {R"({"animations": {"a": [["theme-animation", {}]]}})", false},
      {R"({"animations": {"a": [["master", {}]]}})", false},
  };
  for (const auto& c : cases) {
    auto manifest = read_manifest(c.text);
    EXPECT_EQ(manifest.has_value(), c.loads) << c.text << (manifest ? "" : ": " + manifest.error());
    // A refusal has to say where in the text it arose, so its message must mention a line.
    if (!c.loads && manifest.error().find("line") == std::string::npos) {
      ADD_FAILURE() << "the refusal carries its position: " << manifest.error();
    }
    if (!c.loads) {
      EXPECT_TRUE(manifest.error().starts_with("data did not match any variant of untagged enum ManifestFile"))
          << manifest.error();
    }
  }
  // Broken JSON is reported as a syntax error with its own position, without the prefix that a
  // well-formed but unsuitable manifest gets.
  auto syntax = read_manifest("{");
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error(), "EOF while parsing an object at line 1 column 1");
}

TEST(Manifest, FieldsAndDefaults) {
  auto animated = read_manifest(R"({"animations": {"fade": [["opacity", )" + std::string(kTrack) + "]]}}");
  ASSERT_TRUE(animated) << animated.error();
  ASSERT_EQ(animated->animations.at("fade").size(), 1u);
  EXPECT_EQ(animated->animations.at("fade")[0].to_payload(), kTrack);

  // Gives the shader nothing but its required source and the code theme nothing at all, so the
  // values checked below are the defaults.
  auto manifest = read_manifest(R"({"shaders": {"drift": {"source": "s"}}, "code_themes": {"c": {}},
      "scripts": {"intro": {"trigger": "load", "source": "x", "params": {"n": [1, {"a": true}]}}}})");
  ASSERT_TRUE(manifest) << manifest.error();
  const auto& shader = manifest->shaders.at("drift");
  EXPECT_EQ(shader.speed, normal_speed());
  EXPECT_EQ(shader.params, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_FALSE(shader.base);
  // A missing base reads as empty text, while a missing keyword stays unset.
  EXPECT_EQ(manifest->code_themes.at("c").base, "");
  EXPECT_FALSE(manifest->code_themes.at("c").keyword);
  // Script parameters are kept as compact JSON text: the spaces of the input are gone and the
  // nesting remains.
  EXPECT_EQ(manifest->scripts.at("intro").params.at("n"), R"([1,{"a":true}])");
}

// Points the asset lookup at the test folder, whose catalog holds a repeated id and themes with a
// broken and a missing manifest.
class ThemeCatalog : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("TESSARINE_ASSETS", test_support::paths::in_source("libs/tsr-model/tests/assets").c_str(), 1); }
  void TearDown() override { ::unsetenv("TESSARINE_ASSETS"); }
};

TEST_F(ThemeCatalog, LoadsThemesAndManifests) {
  ASSERT_EQ(catalog().size(), 4u);
  const Theme* harbor = theme("harbor");
  ASSERT_NE(harbor, nullptr);
  EXPECT_EQ(harbor->title(), "Harbor") << "the first record of an id wins";
  // `raw` returns the value as written, with its token reference not yet resolved.
  EXPECT_EQ(harbor->raw("theme.font"), PropValue::text("var(--sans)")) << "the first pair of a key";
  EXPECT_EQ(harbor->token("gap"), PropValue::number(24));
  const Manifest* manifest = harbor->bundle();
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->values.size(), 5u);
  EXPECT_EQ(manifest->tokens.begin()->first, "blue");
  EXPECT_EQ(manifest->shaders.at("drift").speed, 0.5f);
  EXPECT_EQ(manifest->shaders.at("drift").colors.size(), 2u);
  EXPECT_TRUE(manifest->effects.contains("glow"));
  EXPECT_EQ(manifest->code_themes.at("harbor").keyword, "#1f5fbf");
  EXPECT_TRUE(manifest->animations.empty());
  // `install` can be called on a const theme, but once a manifest is in place it has no further
  // effect. The pointer compared below stays the same, so a manifest obtained earlier remains
  // valid.
  EXPECT_TRUE(harbor->install("{}")) << "a second install succeeds and changes nothing";
  EXPECT_EQ(harbor->bundle(), manifest);
}

TEST_F(ThemeCatalog, BrokenAndMissingManifestsAreReported) {
  ::testing::internal::CaptureStderr();
  // The capture has to start before these calls, because it is asking for the bundle that writes
  // the reports.
  EXPECT_EQ(theme("broken")->bundle(), nullptr);
  EXPECT_EQ(theme("missing")->bundle(), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The path shows up twice: the report names the full file, and the error it quotes begins with
  // the manifest's relative path.
  EXPECT_NE(err.find("Could not load " + test_support::paths::in_source("libs/tsr-model/tests/assets") +
                     "/themes/broken/manifest.json: themes/broken/manifest.json: data did not match any variant of "
                     "untagged enum ManifestFile"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("themes/missing/manifest.json: No such file or directory"), std::string::npos) << err;
  // The failed load doesn't count as an installed manifest, so this text is really read, and
  // refused because 1 is not a pair.
  auto bad = theme("broken")->install("[1]");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("themes/broken/manifest.json: ")) << bad.error();
}

TEST_F(ThemeCatalog, ChoosingATheme) {
  props::Props store;
  EXPECT_EQ(chosen(store), nullptr);
  EXPECT_TRUE(choose(store, "harbor"));
  EXPECT_EQ(chosen(store), theme("harbor"));
  store.set(props::Target::deck(), "theme.name", PropValue::number(3));
  EXPECT_EQ(chosen(store), nullptr) << "a number names no theme";
  // An empty id removes the choice. The result tells whether anything was removed, which is why
  // the same request without an id returns false right after.
  EXPECT_TRUE(choose(store, ""));
  EXPECT_FALSE(store.get(props::Target::deck(), "theme.name"));
  EXPECT_FALSE(choose(store, std::nullopt)) << "nothing left to remove";
  // `chosen` looks the stored name up in the catalog, so an unknown id gives null just as no
  // choice does.
  choose(store, "nowhere");
  EXPECT_EQ(chosen(store), nullptr);
}

}  // namespace
}  // namespace tsr_model::themes

namespace tsr_model::themes {
namespace {

// The theme shipped with the program reads cleanly.
TEST(ShippedThemes, CatalogAndManifestsRead) {
  const std::filesystem::path root = std::filesystem::path(TSR_SOURCE_DIR) / "assets";
  auto catalog_text = resources::detail::read_file(root / "themes/catalog.json");
  ASSERT_TRUE(catalog_text) << catalog_text.error();
  auto catalog = json_text::parse(*catalog_text);
  ASSERT_TRUE(catalog) << catalog.error().display();
  // Without this check an empty catalog would skip the loop and the test would pass having read no
  // manifest.
  ASSERT_FALSE(catalog->items().empty());
  for (const auto& entry : catalog->items()) {
    // Each catalog record must have a `manifest` entry holding a path relative to the assets
    // folder; the result of `find` is used without a null check.
    const std::string path = entry.find("manifest")->as_string();
    auto text = resources::detail::read_file(root / path);
    ASSERT_TRUE(text) << path << ": " << text.error();
    auto manifest = read_manifest(*text);
    ASSERT_TRUE(manifest) << path << ": " << manifest.error();
    // Stricter than `read_manifest`, which accepts a manifest without values.
    EXPECT_FALSE(manifest->values.empty()) << path;
  }
}

}  // namespace
}  // namespace tsr_model::themes
