// The chrome record: the navigator's width rule, which commands an open
// sheet swallows, the exclusive sheets, the kept-window description, the
// panel sizes and the chrome's texts as pure functions.
#include <gtest/gtest.h>

#include <string>

#include "tessarine/layout.hpp"
#include "tessarine/layout/chrome.hpp"
#include "tessarine/layout/panel.hpp"

namespace {

using namespace tessarine::layout;
using Kind = Command::Kind;

// With the inspector at 1000, 1000 − 380 − 561 leaves only 59, so the 132 wanted is a floor and
// not the room itself. At 1600 the same sum leaves 659 and the preference of 176 fits. A hidden
// navigator is 0 even where its preference would fit.
TEST(Chrome, NavigatorWidthFollowsTheWindowAndThePreference) {
  struct Case {
    const char* name;
    float window;
    bool inspector;
    bool layers;
    float preferred;
    bool navigator;
    float want;
  };
  const Case cases[] = {
      {"narrow window with the inspector: squeezed to 132", 1000, true, false, 176, true, 132},
      {"wide window without the inspector: the preference", 2000, false, false, 176, true, 176},
      {"a preference of 600 stops at 480", 2000, false, false, 600, true, 480},
      {"hidden: 0 whatever the window", 2000, true, false, 176, false, 0},
      {"1600 with the inspector: 176", 1600, true, false, 176, true, 176},
      // 1400 - 248 - 380 - 561 = 211 of room; 300 asked for.
      {"the layers pane takes its share", 1400, true, true, 300, true, 211},
      {"halves round away from zero", 2000, false, false, 186.5f, true, 187},
  };
  for (const auto& c : cases) {
    Chrome chrome;
    chrome.inspector = c.inspector;
    chrome.layers = c.layers;
    chrome.navigator_preferred_width = c.preferred;
    chrome.navigator = c.navigator;
    // The widths wanted are whole px after rounding, so exact float equality is fine here.
    EXPECT_EQ(chrome.navigator_width(c.window), c.want) << c.name;
  }
}

// What gets through depends on the sheet and the command together: DeleteSlide passes the light
// table but is held by Project Settings, and Bold is held by both. A new command therefore needs a
// decision for each sheet.
TEST(Chrome, CoversWhatTheOpenSheetSwallows) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table fit only while they capture nothing.
    void (*set)(Chrome&);
    Command command;
    bool covered;
  };
  const Case cases[] = {
      {"welcome holds NewSlide", [](Chrome& c) { c.welcome = true; }, Command(Kind::NewSlide),
       true},
      {"welcome holds Undo", [](Chrome& c) { c.welcome = true; }, Command(Kind::Undo), true},
      {"welcome passes Quit", [](Chrome& c) { c.welcome = true; }, Command(Kind::Quit), false},
      {"welcome passes OpenRecent", [](Chrome& c) { c.welcome = true; }, Command::OpenRecent(2),
       false},
      {"welcome passes SetAppearance", [](Chrome& c) { c.welcome = true; },
       Command::SetAppearance(Appearance::Dark), false},
      {"light table passes DeleteSlide", [](Chrome& c) { c.light_table = true; },
       Command::DeleteSlide(1), false},
      {"light table holds Bold", [](Chrome& c) { c.light_table = true; }, Command(Kind::Bold),
       true},
      {"Project Settings holds DeleteSlide", [](Chrome& c) { c.project_settings = true; },
       Command::DeleteSlide(1), true},
      {"Project Settings holds Bold", [](Chrome& c) { c.project_settings = true; },
       Command(Kind::Bold), true},
      {"Project Settings passes ZoomIn", [](Chrome& c) { c.project_settings = true; },
       Command(Kind::ZoomIn), false},
      {"the export sheet holds Bold", [](Chrome& c) { c.export_sheet = true; }, Command(Kind::Bold),
       true},
      {"Code Animations passes Paste",
       [](Chrome& c) {
         c.code_animations = CodeAnimations{1, 2};
       },
       Command(Kind::Paste), false},
      {"Code Animations holds DeleteElement",
       [](Chrome& c) {
         c.code_animations = CodeAnimations{1, 2};
       },
       Command(Kind::DeleteElement), true},
      {"no sheet covers nothing", [](Chrome&) {}, Command(Kind::Bold), false},
  };
  for (const auto& c : cases) {
    Chrome chrome;
    c.set(chrome);
    EXPECT_EQ(chrome.covers(c.command), c.covered) << c.name;
  }
}

// The setters keep the sheets exclusive: opening one closes whichever was open. Writing the flags
// directly, as the test of covered commands does, skips that rule and the bookkeeping of marks and
// snapshot.
TEST(Chrome, AtMostOneExclusiveSheetIsOpen) {
  Chrome c;
  c.set_project_settings(true, 7);
  EXPECT_EQ(c.project_history_mark, 7u);
  // Filled in by hand while the sheet is open, so the check below sees the snapshot being dropped
  // and not merely never set.
  c.project_snapshot = tsr_model::props::Props{};
  c.set_export_sheet(true);
  EXPECT_TRUE(c.export_sheet);
  EXPECT_FALSE(c.project_settings) << "opening the export sheet closes Project Settings";
  EXPECT_FALSE(c.project_snapshot) << "and its snapshot goes, so Cancel has nothing to restore";
  c.set_light_table(true);
  EXPECT_TRUE(c.light_table);
  EXPECT_FALSE(c.export_sheet);
  // This opening replaces the history mark of 7 with 0. The later call with 9 finds the sheet
  // already open and must leave that 0 in place.
  c.set_project_settings(true, 0);
  EXPECT_TRUE(c.project_settings);
  EXPECT_FALSE(c.light_table);
  EXPECT_FALSE(c.export_sheet);
  const auto mark = c.project_journal_mark;
  c.set_project_settings(true, 9);
  EXPECT_EQ(c.project_journal_mark, mark) << "opening an open sheet changes nothing";
  EXPECT_EQ(c.project_history_mark, 0u);
}

// The description lists only what differs from a default record, joined by middle dots, and is
// empty when nothing differs. An inspector split of 0.4 is written as 40%.
TEST(Chrome, DescribesAKeptWindowAndCarriesTheAppFields) {
  Chrome kept;
  EXPECT_FALSE(describe_kept(kept)) << "a default record has no description";
  kept.navigator = false;
  kept.inspector = false;
  kept.inspector_split = 0.4f;
  kept.project_settings = true;
  kept.project_tab = tsr_inspector_ui::project_tab::Tab::Presets;
  EXPECT_EQ(describe_kept(kept).value_or(""),
            "navigator closed \xC2\xB7 inspectors closed \xC2\xB7 split 40% \xC2\xB7 project "
            "settings on Presets");
  kept = Chrome{};
  // The default split is 0.5, so 0.504 is off by 0.004 and counts as unchanged.
  kept.inspector_split = 0.504f;
  EXPECT_FALSE(describe_kept(kept)) << "within 0.005 of the default";

  // The closed navigator is the counterexample: it is set in the source like the other fields, yet
  // must not arrive. The 70.4 can be compared exactly because it is copied, not computed.
  Chrome from;
  from.appearance = Appearance::Dark;
  from.system_dark = true;
  from.navigator_aligned = true;
  from.editor_cables = true;
  from.autocomplete = false;
  from.window_buttons_end = 70.4f;
  from.navigator = false;
  Chrome to;
  carry_app_fields(from, to);
  EXPECT_EQ(to.appearance, Appearance::Dark);
  EXPECT_TRUE(to.system_dark && to.navigator_aligned && to.editor_cables);
  EXPECT_FALSE(to.autocomplete);
  EXPECT_EQ(to.window_buttons_end, 70.4f);
  EXPECT_TRUE(to.navigator) << "columns belong to the window";
}

// The room is the window less the navigator, the layers pane and 1 px: 1600 − 176 − 0 − 1 = 1423
// here, and 1249 − 0 − 248 − 1 = 1000 in the layered case.
TEST(PanelSizes, RoomMinimaAndHeights) {
  Chrome c;
  PanelSizes s = panel_sizes(c, 1600, 960, false);
  EXPECT_EQ(s.nav, 176);
  EXPECT_EQ(s.layers, 0);
  EXPECT_EQ(s.room, 1423);
  EXPECT_EQ(s.inspector_min, 561);
  EXPECT_EQ(s.workspace_min, 380);

  // The heights 358 and 359 pin both sides of the limit. Without a height there is nothing to
  // compare, and the result is not tall.
  EXPECT_FALSE(panel_sizes(c, 1600, 358, false).tall) << "358 px gets no minimum heights";
  EXPECT_TRUE(panel_sizes(c, 1600, 359, false).tall);
  EXPECT_FALSE(panel_sizes(c, 1600, std::nullopt, false).tall) << "no single workspace";

  // Room 1000 with the layers pane: the reserve is 210.
  Chrome layered;
  layered.layers = true;
  layered.layers_width = 248;
  layered.inspector_split = 0.4f;
  layered.navigator = false;
  s = panel_sizes(layered, 1249, 960, false);
  EXPECT_EQ(s.layers, 248);
  EXPECT_EQ(s.room, 1000);
  EXPECT_EQ(s.inspector_min, 561);
  EXPECT_EQ(s.workspace_min, 380);
  // Only the split changes. Half of 1000 is 500, which cannot hold 561, so the inspector's minimum
  // falls to 320 while the workspace's stays at 380.
  layered.inspector_split = 0.5f;
  s = panel_sizes(layered, 1249, 960, false);
  EXPECT_EQ(s.inspector_min, 320) << "room × 0.5 is below 561";
  EXPECT_EQ(s.workspace_min, 380) << "1000 − 320 clamped to 380";

  // The last argument asks for the preview, which hides both side columns. The navigator's width
  // becomes 0 although the record itself still has it open.
  s = panel_sizes(c, 1600, 960, true);
  EXPECT_FALSE(s.navigator_visible);
  EXPECT_FALSE(s.inspector_visible);
  EXPECT_TRUE(s.preview_visible);
  EXPECT_EQ(s.nav, 0);
}

TEST(PanelLayout, LinuxToolbarLeadsWithTwelve) {
  Chrome c;
  EXPECT_EQ(leading_padding(c), 12);
  c.window_buttons_end = 70.4f;
  EXPECT_EQ(leading_padding(c), 12) << "no title-bar buttons sit in a Linux toolbar";
}

// The ellipsis counts towards the limit: 45 characters cut to 40 become 39 and the ellipsis, while
// a text of exactly 40 stays whole.
TEST(ChromeTexts, TruncateKeepsAtMostN) {
  const std::string forty_five(45, 'a');
  const std::string shown = chrome::truncate(forty_five, 40);
  EXPECT_EQ(shown, std::string(39, 'a') + "\xE2\x80\xA6");
  EXPECT_EQ(chrome::truncate(std::string(40, 'b'), 40), std::string(40, 'b'));
  // The cut keeps five characters, abc and two spaces. The spaces are then trimmed, so the result
  // has four characters and not six.
  EXPECT_EQ(chrome::truncate("abc   defghij", 6), "abc\xE2\x80\xA6") << "trailing spaces go";
  // Three characters in six bytes: a limit of 2 keeps one whole two-byte character and adds the
  // ellipsis.
  EXPECT_EQ(chrome::truncate("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xE2\x80\xA6")
      << "characters, not bytes";
}

TEST(ChromeTexts, APlainStatusExpiresAfterFourSeconds) {
  using namespace std::chrono_literals;
  // Made-up time points, so nothing waits on the real clock. The limit is strict: exactly 4 s
  // still shows the status and 4001 ms does not.
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  EXPECT_FALSE(chrome::status_expired(t0, t0 + 4s));
  EXPECT_TRUE(chrome::status_expired(t0, t0 + 4001ms));
  EXPECT_FALSE(chrome::status_expired(t0, t0 + 1s));
}

}  // namespace
