/*
 * Checks the platform helpers with small tables of inputs and expected results, and with real
 * files, environment variables and ECS worlds where a helper works on those. The settings tests
 * run through one shared guard that sets the environment, since the helpers read their path from
 * it. File tests work in named folders below the test temp folder and remove them at the end.
 * Environment and current folder belong to the whole process, so each test that changes them puts
 * them back before the next one relies on them.
 */
#include "tessarine/platform.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "ecs/ecs.hpp"
#include "tessarine/desktop.hpp"
#include "window/window.hpp"

namespace {

namespace native = tessarine::platform::native;

// The name is given without its dashes and must equal the whole rest of the argument: "fast" finds
// "--fast", while the prefix "fas" does not.
TEST(Flag, IsAnyWholeArgument) {
  const std::vector<std::string> args = {"tessarine", "deck.md", "--fast"};
  EXPECT_TRUE(tessarine::platform::flag(args, "fast"));
  EXPECT_FALSE(tessarine::platform::flag(args, "fas"));
  EXPECT_FALSE(tessarine::platform::flag(args, "new"));
}

// The helper takes the argument list and the environment value as parameters, so these rows need
// no change to the real environment.
TEST(EnvDocument, ChoosesTheStartDocument) {
  struct Case {
    std::vector<std::string> args;
    // No value stands for an unset variable, which is a different case from a set but empty one.
    // Both leave the result without a document when the arguments name none.
    std::optional<std::string_view> env;
    std::optional<std::string> want;
  };
  // The rows fix the order of choice. An explicit --file wins over a plain argument, and a plain
  // argument wins over the environment. Values that belong to other options are passed over: in
  // "--script steps.json /deck.md" the answer is /deck.md, not steps.json. Web addresses, empty
  // arguments and dashed options are passed over too.
  const Case cases[] = {
      {{"t", "--file", "/a.tessarine", "/b.md"}, std::nullopt, "/a.tessarine"},
      {{"t", "--script", "steps.json", "/deck.md"}, std::nullopt, "/deck.md"},
      {{"t", "--out", "/out", "/deck.md"}, std::nullopt, "/deck.md"},
      {{"t", "--shots", "/shots"}, std::nullopt, std::nullopt},
      {{"t", "https://x.example/d", "/deck.md"}, std::nullopt, "/deck.md"},
      {{"t", "", "-v", "/deck.md"}, std::nullopt, "/deck.md"},
      {{"t", "/deck.md", "--file"}, "/env.md", "/deck.md"},  // empty --file leaves the choice
      {{"t", "--file"}, "/env.md", "/env.md"},
      {{"t", "--fast"}, "", std::nullopt},
      {{"/deck.md"}, std::nullopt, std::nullopt},  // the program path is never the document
  };
  for (const auto& c : cases) {
    auto got = native::env_document(c.args, c.env);
    // Compared as text so that a missing document and a path can be checked against the same
    // optional type.
    std::optional<std::string> got_text;
    if (got) got_text = got->string();
    EXPECT_EQ(got_text, c.want) << c.args.back();
  }
}

// The full result depends on the folder the test is run from, so only its absoluteness and its
// last part are checked.
TEST(EnvDocument, MakesRelativePathsAbsolute) {
  const std::vector<std::string> args = {"t", "deck.md"};
  auto got = native::env_document(args, std::nullopt);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->is_absolute());
  EXPECT_EQ(got->filename(), "deck.md");
}

// Sets the three variables the preferences path comes from for one test
// and puts the old values back after it.
class SettingsEnv {
 public:
  // A parameter without a value removes the variable, while an empty string sets it to empty. The
  // path rules treat these differently, so keep the two apart.
  SettingsEnv(std::optional<std::string> settings, std::optional<std::string> xdg, std::optional<std::string> home) {
    set("TESSARINE_SETTINGS", std::move(settings));
    set("XDG_CONFIG_HOME", std::move(xdg));
    set("HOME", std::move(home));
  }
  // A variable that did not exist before is removed again rather than left empty, because an empty
  // TESSARINE_SETTINGS still counts as an override.
  ~SettingsEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  // The old value is copied into a string before setenv runs, as the pointer from getenv may not
  // survive the change. Call this once per name: a second call would save the test's own value
  // over the original.
  void set(const std::string& name, std::optional<std::string> value) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  // Old value by variable name; an entry without a value means the variable was unset.
  std::map<std::string, std::optional<std::string>> saved_;
};

using Opt = std::optional<std::string>;

TEST(Settings, PathComesFromTheFirstVariableThatIsSetAndNotEmpty) {
  struct Case {
    Opt settings, xdg, home;
    Opt want;
    // Expected answer of settings_override(), which follows whether the first variable is set, not
    // whether its text is used as the path.
    bool override_;
  };
  const Case cases[] = {
      {"/p/mine.json", "/x", "/h", "/p/mine.json", true},
      {"", "/x", "/h", "/x/tessarine/settings.json", true},  // empty: not the path, still an override
      {std::nullopt, "/x", "/h", "/x/tessarine/settings.json", false},
      {std::nullopt, "", "/h", "/h/.config/tessarine/settings.json", false},
      {std::nullopt, std::nullopt, "/h", "/h/.config/tessarine/settings.json", false},
      {std::nullopt, std::nullopt, "", std::nullopt, false},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so each row starts from the restored environment.
    SettingsEnv env(c.settings, c.xdg, c.home);
    const auto got = native::settings_path();
    const Opt got_text = got ? Opt(got->string()) : std::nullopt;
    // A dash marks an unset variable in the failure text, so it can be told from an empty one.
    const std::string name = c.settings.value_or("-") + " | " + c.xdg.value_or("-") + " | " + c.home.value_or("-");
    EXPECT_EQ(got_text, c.want) << name;
    EXPECT_EQ(native::settings_override(), c.override_) << name;
  }
}

TEST(Settings, FolderErrorsWithoutAPathOrItsParent) {
  {
    SettingsEnv env(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(native::save_settings("{}").error(), "no folder for the settings (HOME is not set)");
    EXPECT_FALSE(native::load_settings());
    EXPECT_EQ(native::acp_agents_dir().error(), "Could not locate Tessarine’s settings folder.");
    EXPECT_EQ(native::shared_documents_directory().error(), "Could not locate the Tessarine application folder.");
  }
  {
    SettingsEnv env("/", std::nullopt, std::nullopt);  // the root folder has no parent
    EXPECT_EQ(native::acp_agents_dir().error(), "Could not locate Tessarine’s settings folder.");
    EXPECT_EQ(native::shared_documents_directory().error(), "Invalid Tessarine application folder.");
  }
  {
    // Both folders are siblings of the settings file: /conf/t/settings.json has the parent
    // /conf/t, and each folder name is added to that.
    SettingsEnv env("/conf/t/settings.json", std::nullopt, std::nullopt);
    EXPECT_EQ(native::acp_agents_dir().value(), "/conf/t/acp-agents");
    EXPECT_EQ(native::shared_documents_directory().value(), "/conf/t/Shared Documents");
  }
}

TEST(Settings, SaveReplacesTheFileThroughAProcessNumberedTemporary) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "tsr-settings-save";
  std::filesystem::remove_all(dir);
  const auto file = dir / "deep" / "settings.json";
  // Points the environment at the same file, so load_settings() reads back what the overload with
  // an explicit path wrote.
  SettingsEnv env(file.string(), std::nullopt, std::nullopt);

  // A stale temporary of this process id is overwritten, then renamed away.
  std::filesystem::create_directories(file.parent_path());
  // The temporary's name is the file name, the process number and "tmp": 4242 gives
  // settings.json.4242.tmp. The unnamed stream closes at the end of the statement, so the stale
  // text is on disk before the save.
  std::ofstream(dir / "deep" / "settings.json.4242.tmp") << "stale";
  auto saved = native::save_settings(file, "{\"a\":1}", 4242);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, file.string());
  EXPECT_EQ(native::load_settings(), "{\"a\":1}");
  EXPECT_FALSE(std::filesystem::exists(dir / "deep" / "settings.json.4242.tmp"));

  // The real process id, missing parents created.
  std::filesystem::remove_all(dir);
  // This overload finds the path through the environment and has to create both missing folders,
  // since the whole tree was just removed.
  saved = native::save_settings("{}");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(native::load_settings(), "{}");
  // One entry in the folder means just settings.json is there, whatever process number the
  // temporary carried.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1) << "no temporary left";

  // A failed rename (a folder in the file's place) leaves no temporary and
  // reports the system's text.
  std::filesystem::remove_all(dir);
  // A folder at the settings path makes the final rename fail after the temporary has been
  // written, which is the case where cleanup matters.
  std::filesystem::create_directories(file / "occupied");
  saved = native::save_settings(file, "{}", 7);
  ASSERT_FALSE(saved);
  EXPECT_FALSE(saved.error().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "deep" / "settings.json.7.tmp"));
  EXPECT_TRUE(std::filesystem::is_directory(file / "occupied")) << "the old entry is untouched";

  // A parent that cannot be created.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // A regular file where a folder is needed makes creating the parent fail, even for a user with
  // full rights.
  std::ofstream(dir / "plain") << "x";
  saved = native::save_settings(dir / "plain" / "settings.json", "{}", 7);
  ASSERT_FALSE(saved);
  EXPECT_FALSE(saved.error().empty());
  std::filesystem::remove_all(dir);
}

TEST(PresentationLink, WebLinksNeedAHostAndMailNeedsAPath) {
  struct Case {
    std::string_view text;
    Opt want;
  };
  const Case cases[] = {
      {"https://example.com/deck", "https://example.com/deck"},
      {"  http://example.com  ", "http://example.com"},
      {"HTTPS://Example.com", "HTTPS://Example.com"},
      {"https://user@example.com:8080/x?y#z", "https://user@example.com:8080/x?y#z"},
      {"https://[::1]/x", "https://[::1]/x"},
      {"https://", std::nullopt},
      {"http://:80/", std::nullopt},
      {"ftp://example.com/file", std::nullopt},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"mailto:", std::nullopt},
      {"mailto:?subject=hi", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"example.com", std::nullopt},
      {"", std::nullopt},
      {"https://exa mple.com", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = tessarine::platform::presentation_link(c.text);
    const Opt got_text = got ? Opt(got->url) : std::nullopt;
    EXPECT_EQ(got_text, c.want) << "'" << c.text << "'";
  }
}

TEST(PresentationLink, OpensThroughXdgOpenWithTheUrlAsOneArgument) {
  const auto link = tessarine::platform::presentation_link("https://example.com/a b;rm -rf x");
  EXPECT_FALSE(link) << "white space inside is not a URL";
  // Built directly, without the parser, so the command is checked with shell characters in the
  // URL. They must arrive unchanged in the second element of the argument list.
  const tessarine::platform::PresentationLink odd{"https://example.com/$(touch x);y"};
  EXPECT_EQ(native::presentation_link_command(odd),
            (std::vector<std::string>{"xdg-open", "https://example.com/$(touch x);y"}));
}

TEST(Desktop, DoubleClickIntervalIsCappedAndNeedsAPositiveTime) {
  using std::chrono::milliseconds;
  struct Case {
    double seconds;
    std::optional<std::chrono::nanoseconds> want;
  };
  // 8 s is cut to the 5 s cap and 5 s itself passes. Infinity is not cut to the cap but gives no
  // interval, like zero, negative values and NaN.
  const Case cases[] = {
      {8.0, std::chrono::seconds(5)}, {0.4, milliseconds(400)}, {5.0, std::chrono::seconds(5)},
      {0.0, std::nullopt},            {-1.0, std::nullopt},     {std::numeric_limits<double>::infinity(), std::nullopt},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(tessarine::desktop::double_click_interval(c.seconds), c.want) << c.seconds;
}

// Only a real switch marks the window changed: the window layer reapplies a
// changed description, and a repeated F press must not flicker the window.
TEST(Fullscreen, SwitchesTheModeAndLeavesAnUnchangedWindowUnmarked) {
  ecs::World world;
  const ecs::Entity e = world.spawn(window::Window{});
  int changed = 0;
  // The filter lets through windows changed since this system last ran, so each run counts the
  // changes made after the one before it.
  auto watch = ecs::make_system("watch", [&](ecs::Query<const window::Window, ecs::Changed<window::Window>> q) {
    for (const window::Window& w : q) {
      (void)w;
      ++changed;
    }
  });
  // Uses up the mark that spawning leaves; without this run the first set(false) would count one
  // change.
  watch->run(world);  // the new window
  // Returns how many windows the watcher saw as changed by this one call. Since the mutable access
  // is taken each time, an expected 0 also shows that taking it leaves no mark by itself.
  const auto set = [&](bool on) {
    changed = 0;
    auto w = world.get_mut<window::Window>(e);
    native::set_fullscreen(*w, on);
    watch->run(world);
    return changed;
  };
  EXPECT_EQ(set(false), 0) << "already windowed";
  EXPECT_EQ(set(true), 1);
  EXPECT_TRUE(native::is_fullscreen(*world.get<window::Window>(e)));
  EXPECT_EQ(world.get<window::Window>(e)->mode, window::WindowMode::BorderlessFullscreen);
  EXPECT_EQ(set(true), 0) << "already full screen";
  EXPECT_EQ(set(false), 1);
  EXPECT_FALSE(native::is_fullscreen(*world.get<window::Window>(e)));
}

TEST(ImageBytes, ReadsBelowTheCurrentFolderButNoBareAbsolutePath) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "tsr-image-bytes";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "pic.png", std::ios::binary) << "PNG";
  const auto old = std::filesystem::current_path();
  // The relative names below are resolved against this folder. It is left again before the folder
  // is deleted.
  std::filesystem::current_path(dir);
  EXPECT_EQ(native::image_bytes("pic.png"), (std::vector<std::uint8_t>{'P', 'N', 'G'}));
  EXPECT_FALSE(native::image_bytes((dir / "pic.png").string())) << "an absolute path is refused";
  // This path leads back to the picture that was just read, so the refusal is due to the climb and
  // not to a missing file.
  EXPECT_FALSE(native::image_bytes("../tsr-image-bytes/pic.png")) << "climbing out is refused";
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}

TEST(Tour, TheShotsFolderIsCreatedWithItsParents) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "tsr-tour";
  std::filesystem::remove_all(dir);
  const std::vector<std::string> args = {"t", "--shots", (dir / "a" / "b").string()};
  EXPECT_EQ(native::tour(args), dir / "a" / "b");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
  const std::vector<std::string> last = {"t", "--shots"};
  EXPECT_FALSE(native::tour(last)) << "an empty value";
  const std::vector<std::string> none = {"t"};
  EXPECT_FALSE(native::tour(none));
  // A regular file as the parent makes creating the folder below it fail, and the tour then
  // reports no folder.
  std::ofstream(dir / "file") << "x";
  const std::vector<std::string> blocked = {"t", "--shots", (dir / "file" / "sub").string()};
  EXPECT_FALSE(native::tour(blocked)) << "a folder that cannot be created";
  std::filesystem::remove_all(dir);
}

TEST(Tour, FinishedEndsTheRunWithZero) {
  ecs::App app;
  // The message type is registered before the update that runs the writing system, and its store
  // is read afterwards.
  app.add_message<ecs::AppExit>();
  app.add_systems(ecs::Update, "test::finish", [](ecs::MessageWriter<ecs::AppExit> exit) { native::tour_finished(exit); });
  app.update();
  std::vector<ecs::AppExit> seen;
  // A new cursor starts with nothing read, so it picks up the message from the update above.
  // Comparing whole lists also catches a second exit message.
  ecs::MessageCursor<ecs::AppExit> cursor;
  cursor.read(*app.world().messages<ecs::AppExit>(), [&](const ecs::AppExit& e) { seen.push_back(e); });
  EXPECT_EQ(seen, std::vector<ecs::AppExit>{ecs::AppExit::success()});
}

}  // namespace
