// `--theme-previews` run by the program itself: the flat pictures of every
// theme, then, with a spatial theme in the catalog, its stills presented in
// the program's window under Xvfb, read back and written over the flat ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "tsr_model/resources.hpp"
#include "tsr_model/themes/theme.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;

fs::file_time_type written_at(const fs::path& path) { return fs::last_write_time(path); }

class ThemePreviewsProgram : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    dir_ = fs::path(::testing::TempDir()) / ("theme-previews-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  ProgramRun previews(const fs::path& out, const std::string& env = "") {
    return run_program(env + std::string(TSR_TESSARINE_EXE) + " --theme-previews '" + out.string() + "'", {"wrote"});
  }
  // An asset root that is the shipped one but for its catalog, which adds
  // a copy of the first theme arranged in a helix.
  fs::path spatial_assets() {
    const fs::path shipped = tsr_model::resources::asset_root();
    const fs::path root = dir_ / "assets";
    fs::create_directories(root / "themes" / "helixed");
    for (const auto& entry : fs::directory_iterator(shipped))
      if (entry.path().filename() != "themes") fs::create_directory_symlink(entry.path(), root / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(shipped / "themes")) {
      if (entry.path().filename() == "catalog.json") continue;
      if (entry.is_directory())
        fs::create_directory_symlink(entry.path(), root / "themes" / entry.path().filename());
      else
        fs::create_symlink(entry.path(), root / "themes" / entry.path().filename());
    }
    const auto& first = tsr_model::themes::catalog().front();
    std::ifstream in(shipped / first.manifest_path());
    std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string flat = "[\"theme.arrangement\", \"stack\"]";
    const auto at = manifest.find(flat);
    EXPECT_NE(at, std::string::npos) << "the first theme names its arrangement";
    if (at != std::string::npos) manifest.replace(at, flat.size(), "[\"theme.arrangement\", \"helix\"]");
    std::ofstream(root / "themes" / "helixed" / "manifest.json") << manifest;
    std::ofstream(root / "themes" / "catalog.json")
        << "[{\"id\": \"" << first.id() << "\", \"title\": \"Flat\", \"description\": \"\", \"manifest\": \""
        << first.manifest_path() << "\"},\n"
        << " {\"id\": \"helixed\", \"title\": \"Helixed\", \"description\": \"\", "
           "\"manifest\": \"themes/helixed/manifest.json\"}]\n";
    return root;
  }
  fs::path dir_;
};

TEST_F(ThemePreviewsProgram, EveryThemeGetsFourPicturesInPassOrder) {
  const auto& catalog = tsr_model::themes::catalog();
  ASSERT_FALSE(catalog.empty()) << "the shipped catalog loads";
  const fs::path out = dir_ / "tp";
  const auto run = previews(out);
  EXPECT_EQ(run.code, 0);
  const std::size_t n = 4 * (catalog.size() + 1);
  EXPECT_EQ(run.lines, std::vector<std::string>{"wrote " + std::to_string(n) + " theme previews to " + out.string()})
      << "no spatial theme ships: the run ends after the first line";
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, n);

  // Thumbnails first, the built-in look at the head of each pass.
  const auto t0 = written_at(out / "default-0.png");
  const auto t2 = written_at(out / "default-2.png");
  const auto l0 = written_at(out / "default-0-large.webp");
  const auto l2 = written_at(out / "default-2-large.webp");
  EXPECT_LE(t0, t2);
  EXPECT_LE(t2, l0);
  EXPECT_LE(l0, l2);
  for (const auto& theme : catalog) {
    EXPECT_LE(t2, written_at(out / (theme.id() + "-0.png"))) << theme.id();
    EXPECT_LE(written_at(out / (theme.id() + "-2.png")), l0) << theme.id();
    EXPECT_LE(l2, written_at(out / (theme.id() + "-2-large.webp"))) << theme.id();
  }

  // A thumbnail is a picture, not one flat colour: the title's light text
  // on its dark ground.
  const auto thumb = load_shot(out / "default-0.png");
  ASSERT_EQ(thumb.width, 160U);
  ASSERT_EQ(thumb.height, 90U);
  const auto whole = test_support::region(thumb, 0, 0, 160, 90);
  EXPECT_GT(whole.max[0] - whole.min[0], 100) << whole.describe();
  const auto corner = test_support::region(thumb, 0, 0, 12, 12);
  const auto title = test_support::region(thumb, 20, 30, 140, 50);
  EXPECT_GT(title.max[1], corner.mean[1] + 80) << title.describe() << " over " << corner.describe();
  EXPECT_GT(fs::file_size(out / "default-0-large.webp"), fs::file_size(out / "default-0.png"));
}

TEST_F(ThemePreviewsProgram, ASpatialThemeGetsItsStillsFromThePresentation) {
  const fs::path root = spatial_assets();
  const fs::path out = dir_ / "tp";
  const auto run = previews(out, "TESSARINE_ASSETS='" + root.string() + "' ");
  EXPECT_EQ(run.code, 0);
  const std::size_t n = 4 * (tsr_model::themes::catalog().size() == 0 ? 0 : 3);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"wrote " + std::to_string(n) + " theme previews to " + out.string(),
                                                 "wrote 2 spatial theme previews to " + out.string()}));
  // The flat pass writes thumbnails before large pictures; a still writes
  // its large picture, then its thumbnail.
  const std::string flat = tsr_model::themes::catalog().front().id();
  EXPECT_LT(written_at(out / (flat + "-0.png")), written_at(out / (flat + "-0-large.webp")));
  for (const char* slide : {"0", "2"}) {
    const std::string stem = std::string("helixed-") + slide;
    EXPECT_GE(written_at(out / (stem + ".png")), written_at(out / (stem + "-large.webp"))) << stem;
  }

  // Each still shows its own slide filling the frame: the title's dark
  // ground, the regular slide's light one.
  const auto title = load_shot(out / "helixed-0.png");
  const auto regular = load_shot(out / "helixed-2.png");
  ASSERT_EQ(title.width, 160U);
  ASSERT_EQ(regular.width, 160U);
  const auto title_ground = test_support::region(title, 0, 0, 160, 20);
  const auto regular_ground = test_support::region(regular, 0, 60, 160, 90);
  EXPECT_LT(title_ground.luminance(), 90) << title_ground.describe();
  EXPECT_GT(regular_ground.luminance(), 200) << regular_ground.describe();
  const auto text = test_support::region(title, 20, 30, 140, 50);
  EXPECT_GT(text.max[1], title_ground.mean[1] + 80) << text.describe();
}

}  // namespace
