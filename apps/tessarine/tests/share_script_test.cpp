// The share sheet as a user meets it: the program under Xvfb on its
// untitled deck, signed out, with Collaborate picked from the command
// list; read through the script's expectations and screenshots.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/region.hpp"

namespace {

class ShareScript : public program_test::ScriptedProgram {
 protected:
  ProgramRun run(const std::string& script) {
    const std::string env =
        "TESSARINE_SETTINGS='" + (folder / "prefs" / "settings.json").string() + "' ";
    return run_script(env + std::string(TSR_TESSARINE_EXE), script);
  }
  static std::string described(const ProgramRun& r) { return ::testing::PrintToString(r.lines); }
};

TEST_F(ShareScript, CollaborateOnAnUnsavedDeckSignedOutOffersSavingAndSigningIn) {
  const auto r = run(
      R"(["shot",{"action":"collaborate"},{"wait":10},"shot",)"
      R"({"expect":"Share this deck"},{"expect":"Save this document\u2026"},{"expect":"Sign in to Vandrel Cloud\u2026"},)"
      R"("dump",{"key":"Escape"},{"wait":5},"shot",{"expect_not":"Share this deck"}])");
  ASSERT_EQ(r.code, 0) << described(r);
  // "Start collaboration" is no button here; the finder's fallback would
  // match it inside the section's sentence, so the dump's labels are read.
  const std::string dump = read("step-08.txt");
  ASSERT_FALSE(dump.empty());
  EXPECT_EQ(dump.find("\"Start collaboration\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"Save this document\u2026\""), std::string::npos) << dump;

  // The backdrop veils the stage beside the panel and goes with the sheet;
  // the panel's body, right of its buttons, is one light surface.
  const auto before = shot_region(folder / "step-01.png", 210, 300, 380, 380);
  const auto veiled = shot_region(folder / "step-04.png", 210, 300, 380, 380);
  const auto after = shot_region(folder / "step-11.png", 210, 300, 380, 380);
  EXPECT_LT(before.luminance(), 80) << before.describe();
  EXPECT_GT(veiled.luminance(), before.luminance() + 60) << veiled.describe();
  EXPECT_NEAR(after.luminance(), before.luminance(), 6) << after.describe();
  const auto body = shot_region(folder / "step-04.png", 790, 445, 880, 480);
  EXPECT_GT(body.luminance(), 230) << body.describe();
  for (int c = 0; c < 3; ++c) EXPECT_LE(body.max[c] - body.min[c], 4) << body.describe();
  // The header's badge is a darker well (token 5) holding the share icon.
  const auto badge = shot_region(folder / "step-04.png", 409, 327, 441, 359);
  EXPECT_LT(badge.min[0], body.min[0] - 20) << badge.describe();
}

}  // namespace
