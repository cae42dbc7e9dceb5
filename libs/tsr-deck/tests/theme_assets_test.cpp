/*
 * Checks how a theme's resource list is read and used to find pictures and fonts. A JSON text is
 * parsed into a list of font pairs and picture names; the lookups then work on a pointer to that
 * list, which may be null. Tests that need real files use a fixture that points the asset folder
 * at a temporary one, and the last test works on the list shipped with the program.
 */
#include "tsr_deck/theme_assets.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "deck_text/fonts.hpp"
#include "tsr_model/resources.hpp"

namespace tsr_deck::theme_assets {
namespace {

namespace fs = std::filesystem;

TEST(ThemeAssets, ParseNeedsBothFieldsAndRefusesEscapes) {
  struct Case {
    std::string_view what, text;
    bool ok;
  };
  // Both fields are required, but unknown ones are ignored. A repeated field and an escape
  // sequence are refused even though the text is valid JSON. The raw string literal keeps the
  // backslash, so the parser really sees the escape.
  const Case cases[] = {
      {"both fields", R"({"fonts": [["Inter", "fonts/Inter.ttf"]], "images": ["a.png"]})", true},
      {"other fields ignored", R"({"fonts": [], "images": [], "version": 3})", true},
      {"accents as plain UTF-8", R"({"fonts": [["Café Sans", "fonts/cafe.ttf"]], "images": []})", true},
      {"no images", R"({"fonts": []})", false},
      {"no fonts", R"({"images": []})", false},
      {"a repeated field", R"({"fonts": [], "images": [], "images": []})", false},
      {"a wrong type", R"({"fonts": [["Inter"]], "images": []})", false},
      {"an escape sequence", R"({"fonts": [], "images": ["a\u0062.png"]})", false},
      {"not JSON", "{", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text).has_value(), c.ok) << c.what;
  const auto accented = parse(R"({"fonts": [["Café Sans", "f.ttf"]], "images": []})");
  ASSERT_TRUE(accented);
  EXPECT_EQ(accented->fonts.at(0).first, "Café Sans");
}

TEST(ThemeAssets, PicturePathsAndFamilies) {
  const auto resources =
      parse(R"({"fonts": [["A", "fonts/a1.ttf"], ["B", "fonts/b.ttf"], ["A", "fonts/a2.ttf"]], "images": ["x.png"]})")
          .value();
  struct Case {
    std::string_view asked;
    std::optional<std::string> want;
  };
  // Leading "./" and "assets/" are removed as often as they occur, so "././assets/assets/x.png"
  // ends as "x.png". What remains must equal a listed name, including its case; another folder
  // such as "themes/" is not removed.
  const Case cases[] = {{"./assets/x.png", "x.png"}, {"assets/x.png", "x.png"}, {"x.png", "x.png"},
                        {"././assets/assets/x.png", "x.png"}, {"themes/x.png", std::nullopt},
                        {"X.png", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(image_path(&resources, c.asked), c.want) << c.asked;
  // Family A has two files but is named once, at the place of its first entry.
  EXPECT_EQ(families(&resources), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(families(nullptr).empty());
  EXPECT_EQ(image_path(nullptr, "x.png"), std::nullopt);
}

// Gives a test its own asset folder through TESSARINE_ASSETS. The process id in the folder name
// keeps test processes that run at the same time apart. The variable belongs to the whole process,
// so it is unset afterwards; otherwise later lookups would go to a deleted folder.
class ThemeAssetsRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("theme-assets-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "themes");
    ::setenv("TESSARINE_ASSETS", root_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TESSARINE_ASSETS");
    fs::remove_all(root_);
  }
  // The stream is a temporary, so the file is closed and complete when the statement ends. Only
  // the root and "themes" folders exist to write into.
  void write(const std::string& name, std::string_view text) { std::ofstream(root_ / name, std::ios::binary) << text; }
  fs::path root_;
};

TEST_F(ThemeAssetsRoot, AFileWithoutImagesGivesNoResourcesAndSaysSo) {
  write("themes/resources.json", R"({"fonts": [["A", "fonts/a.ttf"]]})");
  tsr_model::resources::Catalog<Resources> catalog("themes/resources.json", parse);
  ::testing::internal::CaptureStderr();
  // A list that fails to parse gives null and a message on stderr. The capture surrounds this call
  // because the report is made while it runs.
  EXPECT_EQ(catalog.get(), nullptr);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string start = "Could not open " + (root_ / "themes/resources.json").string() + ": themes/resources.json: ";
  EXPECT_TRUE(err.starts_with(start)) << err;
  EXPECT_NE(err.find("missing field `images`"), std::string::npos) << err;
}

TEST_F(ThemeAssetsRoot, AListedPictureWithoutItsFileHasAPathButNoBytes) {
  write("here.png", "PNG bytes");
  const auto resources = parse(R"({"fonts": [], "images": ["here.png", "gone.png"]})").value();
  // The path comes from the list alone, without a look at the disk; reading the bytes is what
  // needs the file.
  EXPECT_EQ(image_path(&resources, "assets/gone.png"), "gone.png");
  EXPECT_EQ(image(&resources, "assets/gone.png"), std::nullopt);
  const auto bytes = image(&resources, "./here.png");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "PNG bytes");
  EXPECT_EQ(image(&resources, "unlisted.png"), std::nullopt);
}

// The shipped list names the fonts the build installs; registering them
// skips what is missing and makes the families known to new font sets.
TEST(ThemeAssets, TheShippedFontsRegister) {
  const auto* shipped = resources();
  ASSERT_NE(shipped, nullptr);
  const std::vector<std::string> want{"IBM Plex Mono", "Inter",       "Martian Mono",
                                      "Archivo",       "EB Garamond", "JetBrains Mono"};
  EXPECT_EQ(families(), want);
  // The made-up font is added to a copy, which leaves the shared shipped list as it was.
  auto with_missing = *shipped;
  with_missing.fonts.emplace_back("Nowhere", "fonts/Nowhere.ttf");
  register_fonts(&with_missing);
  // With system fonts disabled, a family found here must come from the registration and not from
  // the machine. The set is created after registering, since it is new sets that are promised the
  // families.
  deck_text::Fonts fonts{deck_text::SystemFonts::Disabled};
  for (const auto& family : want) EXPECT_TRUE(fonts.has_family("\"" + family + "\"")) << family;
  EXPECT_FALSE(fonts.has_family("Nowhere"));
}

}  // namespace
}  // namespace tsr_deck::theme_assets
