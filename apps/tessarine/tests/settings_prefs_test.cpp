// The preferences file: lenient reading, the sorted writer, the three-way
// merge with another process's file, and the store/focus systems in a
// world without a window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "json_text/parse.hpp"
#include "tessarine/document/files.hpp"
#include "tessarine/layout.hpp"
#include "tessarine/settings.hpp"
#include "tessarine/settings/systems.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_design/form/spec.hpp"
#include "tsr_document_session/document.hpp"
#include "ui/node.hpp"
#include "ui/text.hpp"

namespace tessarine::settings {
namespace {

using deck_runtime::present::PresenterLayout;
using tsr_app_commands::presentation::FrameRateLimit;

// Reads small preference files and checks that each member is judged on its own: a wrong type or
// an unknown word falls back for that member alone, and a number out of range is clamped. A text
// that is not a JSON object gives plain defaults. The tests after it follow the same preferences
// outwards: writing them, merging them with a file that another process changed, and then the
// systems, where `load` reads the file, a test changes a resource, and `store` writes the
// difference. The last ones cover page edits and the presenter preview.
TEST(SettingsPrefs, ReadsLeniently) {
  struct Case {
    const char* text;
    std::function<bool(const Prefs&)> holds;
  };
  // The frame rate accepts known whole numbers only: 48, 30.5, -1 and the text "30" all end as
  // Off. Strings are matched exactly, so "Dark" with a capital is unknown and gives Auto.
  const Case cases[] = {
      {R"({"presentation_framerate": 48})", [](const Prefs& p) { return p.presentation_framerate == FrameRateLimit::Off; }},
      {R"({"presentation_framerate": 30})", [](const Prefs& p) { return p.presentation_framerate == FrameRateLimit::Fps30; }},
      {R"({"presentation_framerate": 30.5})", [](const Prefs& p) { return p.presentation_framerate == FrameRateLimit::Off; }},
      {R"({"presentation_framerate": "30"})", [](const Prefs& p) { return p.presentation_framerate == FrameRateLimit::Off; }},
      {R"({"presentation_framerate": -1})", [](const Prefs& p) { return p.presentation_framerate == FrameRateLimit::Off; }},
      {R"({"recent": ["a","b","","c",4,"d","e","f","g","h","i","j"]})",
       [](const Prefs& p) {
         // Of the twelve entries the empty one and the number are dropped, which leaves exactly
         // ten in their old order.
         return p.recent == std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
       }},
      {R"({"presenter_layout": {"notes_size": 100}})",
       [](const Prefs& p) {
         // 100 is clamped to the upper limit of 48. The comparison with a whole default layout
         // also shows that the other fields were left alone.
         PresenterLayout want;
         want.notes_size = 48;
         return p.presenter_layout == want;
       }},
      {R"({"presenter_layout": {"notes_size": "big", "current": false}})",
       [](const Prefs& p) { return p.presenter_layout == PresenterLayout{}; }},
      {R"({"presenter_layout": {"clock_size": 10}})", [](const Prefs& p) { return p.presenter_layout.clock_size == 24; }},
      {R"({"webcam": {"corner": "middle", "shape": "circle", "blur_strength": 250, "camera_id": ""}})",
       [](const Prefs& p) {
         // The unknown corner falls back without taking the valid circle shape with it. 250 is
         // clamped to 100, and an empty camera id is read as no camera.
         return p.webcam.corner == webcam::WebcamCorner::BottomRight && p.webcam.shape == webcam::WebcamShape::Circle &&
                p.webcam.blur_strength == 100 && !p.webcam.camera_id;
       }},
      {R"({"webcam": {"color": [1, 2, 3, 4]}})",
       [](const Prefs& p) { return p.webcam.color == std::array<std::uint8_t, 3>{45, 58, 80}; }},
      {R"({"comment_visits": {"a": 5, "b": -1}})", [](const Prefs& p) { return p.comment_visits.empty(); }},
      {R"({"comment_visits": {"a": 5}})", [](const Prefs& p) { return p.comment_visits.at("a") == 5; }},
      {R"({"appearance": "Dark"})",
       [](const Prefs& p) { return p.appearance == tsr_app_commands::payloads::Appearance::Auto; }},
      {R"({"presenter_window": "yes"})", [](const Prefs& p) { return p.presenter_window == PresenterWindow::Auto; }},
      {R"({"presenter_window": "off"})", [](const Prefs& p) { return p.presenter_window == PresenterWindow::Off; }},
      {R"({"reduce_motion": "never"})",
       [](const Prefs& p) { return p.reduce_motion == tsr_design::motion::ReduceMotion::System; }},
      {R"({"vim": "yes", "autocomplete": false})", [](const Prefs& p) { return !p.vim && !p.autocomplete; }},
      {R"({"interface_text_size": "extra-large"})",
       [](const Prefs& p) { return p.interface_text_size == InterfaceTextSize::ExtraLarge; }},
      {"[1]", [](const Prefs& p) { return p == Prefs{}; }},
      {"{", [](const Prefs& p) { return p == Prefs{}; }},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.holds(Prefs::from_json(c.text))) << c.text;
}

TEST(SettingsPrefs, WritesSixteenSortedMembersAndReadsThemBack) {
  Prefs p;
  p.vim = true;
  p.recent = {"/a", "/b"};
  // A slash in the key has to survive the round trip checked at the end.
  p.comment_visits["x/y"] = 7;
  const std::string text = p.to_json();
  const auto parsed = json_text::parse(text);
  ASSERT_TRUE(parsed && parsed->is_object());
  std::vector<std::string> keys;
  for (const auto& m : parsed->members()) keys.push_back(m.key);
  // The members come in alphabetical order, whichever of them were changed. A new preference has
  // to be added here and to the count in the store test.
  const std::vector<std::string> want{"ai", "align_navigator", "animate_background", "appearance", "autocomplete",
                                      "comment_visits", "gray_toolbar_icons", "interface_text_size",
                                      "presentation_framerate", "presenter_layout", "presenter_window", "recent",
                                      "reduce_motion", "version", "vim", "webcam"};
  EXPECT_EQ(keys, want);
  // Fixes the layout of the text as well: two spaces for each level, and the nested record has
  // sorted keys too, so "acp_command" comes first in it.
  EXPECT_NE(text.find("\n  \"ai\": {\n    \"acp_command\": \"\",\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), '\n');
  // Reading back must give an equal record, so a member that is written but not read, or the other
  // way round, fails here.
  EXPECT_EQ(Prefs::from_json(text), p);
}

TEST(SettingsPrefs, MergesRecentLists) {
  using V = std::vector<std::string>;
  struct Case {
    // `base` is what this process last stored, `current` its list now, and `file` what is on disk.
    // The difference between the first two tells what this process did.
    V base, current, file, want;
  };
  // In the first row "b" was moved ahead of "a" here, so "b" leads and the file's remaining order
  // "c", "a" follows. In the last row six new entries and six from the file make twelve, so "e"
  // and "f" fall off the end.
  const Case cases[] = {
      // Reopened here moves to the front; the other process's entries stay.
      {{"a", "b"}, {"b", "a"}, {"c", "a", "b"}, {"b", "c", "a"}},
      // Cleared here: only what this process had stored goes.
      {{"a", "b"}, {}, {"c", "a", "b"}, {"c"}},
      // Nothing changed here: the file's list wins.
      {{"a"}, {"a"}, {"x", "a"}, {"x", "a"}},
      // Ten at most.
      {{}, {"1", "2", "3", "4", "5", "6"}, {"a", "b", "c", "d", "e", "f"}, {"1", "2", "3", "4", "5", "6", "a", "b", "c", "d"}},
  };
  for (const auto& c : cases) EXPECT_EQ(merge_recents(c.base, c.current, c.file), c.want);
}

TEST(SettingsPrefs, MergeKeepsOtherWritersAndUnknownMembers) {
  Prefs base;
  Prefs a = base;
  // The one change this process made. The merge finds it by comparing with `base`, so everything
  // else must come from the file.
  a.vim = true;
  // Another process switched the appearance and keeps a member of its own.
  Prefs b = base;
  b.appearance = tsr_app_commands::payloads::Appearance::Dark;
  auto file = json_text::parse(b.to_json());
  // A member this program does not know. Writing the file from the known preferences alone would
  // lose it.
  file->members().push_back({"future", {}, {}, json_text::Value::string("kept")});
  const std::string on_disk = pretty(sorted(*file));
  // `a` still has the old appearance, but equal to `base`, so the file's Dark stands; `vim`
  // differs from `base` and is taken from `a`.
  const Merged merged = merge_for_store(on_disk, base, a);
  ASSERT_TRUE(merged.text);
  const Prefs read = Prefs::from_json(*merged.text);
  EXPECT_TRUE(read.vim);
  EXPECT_EQ(read.appearance, tsr_app_commands::payloads::Appearance::Dark);
  EXPECT_NE(merged.text->find("\"future\": \"kept\""), std::string::npos);
  // No file: the whole current text; not an object: nothing to write.
  EXPECT_EQ(merge_for_store(std::nullopt, base, a).text, a.to_json());
  // An empty text counts as unreadable, unlike a file that does not exist: the latter is created,
  // the former is reported and left alone.
  for (const char* bad : {"{", "[1]", ""}) {
    const Merged m = merge_for_store(std::string(bad), base, a);
    EXPECT_FALSE(m.text) << bad;
    EXPECT_TRUE(m.unreadable_file) << bad;
  }
}

TEST(SettingsPrefs, PresenterEditsClampAndFallBack) {
  struct Case {
    const char* suffix;
    tsr_model::props::PropValue value;
    std::uint16_t notes, clock;
  };
  using tsr_model::props::PropValue;
  // The notes size runs from 14 to 48, so "100" and "3" land on the two ends. Text that is not a
  // number gives the defaults, 24 for the notes and 44 for the clock, not the nearest limit.
  const Case cases[] = {{"notes-size", PropValue::text("100"), 48, 44}, {"notes-size", PropValue::text("3"), 14, 44},
                        {"notes-size", PropValue::text("abc"), 24, 44}, {"clock-size", PropValue::text(""), 24, 44},
                        {"clock-size", PropValue::text("64"), 24, 64}};
  for (const auto& c : cases) {
    PresenterLayout layout;
    // 30 is neither the default nor a limit, so "abc" visibly resets it to 24, and the clock rows
    // can show that the notes were not touched.
    layout.notes_size = 30;
    tsr_design::form::spec::FormEdit edit;
    edit.value = c.value;
    EXPECT_TRUE(edit_presenter_layout(layout, c.suffix, edit));
    EXPECT_EQ(layout.notes_size, std::string(c.suffix) == "notes-size" ? c.notes : 30) << c.suffix;
    EXPECT_EQ(layout.clock_size, c.clock) << c.suffix;
  }
  EXPECT_EQ(presenter_from_id("on"), PresenterWindow::On);
  EXPECT_EQ(presenter_from_id("off"), PresenterWindow::Off);
  // An id that is not known means Auto, the same result as when the file is read.
  EXPECT_EQ(presenter_from_id("maybe"), PresenterWindow::Auto);
}

// A world with the settings resource, the chrome and the recent list, its
// file in a scratch folder named by TESSARINE_SETTINGS.
class SettingsStore : public ::testing::Test {
 protected:
  // The process id and the test name make the folder unique, so tests running side by side do not
  // share a file. Anything left there under the same name is removed first.
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("tsr-settings-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    path = folder / "settings.json";
    ::setenv("TESSARINE_SETTINGS", path.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TESSARINE_SETTINGS");
    // Removing the contents needs write permission on the folder, so it is given back before the
    // cleanup.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(folder);
  }
  // The world is built on the heap, so the references that tests take to it stay valid when the
  // owner is returned or moved.
  static std::unique_ptr<ecs::World> world_of() {
    auto owned = std::make_unique<ecs::World>();
    ecs::World& world = *owned;
    Settings settings;
    // Without this flag the store leaves the disk alone, which `WithoutPersistNothingIsTouched`
    // checks.
    settings.persist = true;
    world.insert_resource(std::move(settings));
    world.insert_resource(layout::Chrome{});
    world.insert_resource(document::Files{});
    world.add_message<window::WindowFocused>();
    return owned;
  }
  // One store pass, then the messages advance. The memory belongs to the caller because it has to
  // last between frames, and a test with two processes needs one for each.
  static void frame(ecs::World& world, StoreMemory& memory) {
    store(world, ecs::Local<StoreMemory>(memory));
    world.update_messages();
  }
  // A missing file reads as an empty string, so tests that care about the difference ask
  // `exists()`.
  std::string read() const {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces the whole content. The stream is a temporary that closes at the end of the statement,
  // so the text is on disk before the next call reads it.
  void write(const std::string& text) const { std::ofstream(path) << text; }
  std::filesystem::path folder, path;
};

TEST_F(SettingsStore, FirstChangeWritesTheWholeFileAndAnUnchangedFrameNothing) {
  auto owned = world_of();
  ecs::World& world = *owned;
  // Loading without a file leaves the defaults in place and does not create one.
  load(world);
  EXPECT_FALSE(std::filesystem::exists(path));
  world.resource_mut<Settings>()->get().loaded.reset();
  StoreMemory memory;
  frame(world, memory);
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing changed";
  // The chrome holds the live value of this setting; the store picks it up from there and compares
  // it with what it stored last.
  world.resource_mut<layout::Chrome>()->get().autocomplete = false;
  frame(world, memory);
  const auto text = read();
  const auto parsed = json_text::parse(text);
  ASSERT_TRUE(parsed && parsed->is_object());
  // One setting changed, but with no file to merge into all sixteen members are written.
  EXPECT_EQ(parsed->members().size(), 16u);
  EXPECT_FALSE(Prefs::from_json(text).autocomplete);
  // With the file gone, any further write would bring it back, which makes an unwanted write easy
  // to see.
  std::filesystem::remove(path);
  frame(world, memory);
  EXPECT_FALSE(std::filesystem::exists(path)) << "an unchanged frame writes nothing";
}

TEST_F(SettingsStore, AFileThatIsNotAnObjectStaysUnchanged) {
  // One text is not JSON at all, the other is valid but not an object. Neither has members to
  // merge into.
  for (const std::string bad : {"{", "[1]"}) {
    write(bad);
    auto owned = world_of();
  ecs::World& world = *owned;
    load(world);
    world.resource_mut<Settings>()->get().loaded.reset();
    StoreMemory memory;
    // A real change, so the store has a reason to write and has to hold back because of the file.
    world.resource_mut<layout::Chrome>()->get().autocomplete = false;
    frame(world, memory);
    EXPECT_EQ(read(), bad);
  }
}

TEST_F(SettingsStore, TwoProcessesOnOneFile) {
  // Both worlds load the same defaults, so they have a common base for the merges that follow.
  write(Prefs{}.to_json());
  auto owned_a = world_of();
  auto owned_b = world_of();
  ecs::World& a = *owned_a;
  ecs::World& b = *owned_b;
  load(a);
  load(b);
  for (auto* w : {&a, &b}) w->resource_mut<Settings>()->get().loaded.reset();
  // Each process has its own memory of what it stored last; a shared one would hide the conflict
  // this test is about.
  StoreMemory ma, mb;
  // A opens two documents, B one of its own.
  a.resource_mut<document::Files>()->get().recent = {"/a1", "/a2"};
  frame(a, ma);
  // B has not seen A's two documents. Its base list is empty, so "/b1" is new and goes in front of
  // what the file holds, and nothing of A's is dropped.
  b.resource_mut<document::Files>()->get().recent = {"/b1"};
  frame(b, mb);
  EXPECT_EQ(Prefs::from_json(read()).recent, (std::vector<std::string>{"/b1", "/a1", "/a2"}));
  // A switches vim... (its mirror is the chrome here: autocomplete), B the appearance.
  a.resource_mut<layout::Chrome>()->get().autocomplete = false;
  frame(a, ma);
  // B still has autocomplete on from its load, but it never changed it, so storing the appearance
  // must not undo what A wrote.
  b.resource_mut<layout::Chrome>()->get().appearance = tsr_app_commands::payloads::Appearance::Dark;
  frame(b, mb);
  Prefs now = Prefs::from_json(read());
  EXPECT_FALSE(now.autocomplete);
  EXPECT_EQ(now.appearance, tsr_app_commands::payloads::Appearance::Dark);
  // A reopens /a2: it moves first, B's entry stays.
  a.resource_mut<document::Files>()->get().recent = {"/a2", "/a1"};
  // The same shape as the first row of `MergesRecentLists`: base a1 a2, now a2 a1, file b1 a1 a2.
  // The entry that moved leads and the file's order follows.
  frame(a, ma);
  EXPECT_EQ(Prefs::from_json(read()).recent, (std::vector<std::string>{"/a2", "/b1", "/a1"}));
  // B gains focus: it adopts the file's list without writing.
  const auto before = std::filesystem::last_write_time(path);
  const std::string text = read();
  b.write_message(window::WindowFocused{ecs::Entity{}, true});
  FocusMemory fm;
  // Has to run before `frame()`, which advances the messages and would let the focus event pass.
  // The store then sees the adopted list and must not take it for a change made here.
  follow_stored_recents(b, ecs::Local<FocusMemory>(fm));
  frame(b, mb);
  ASSERT_EQ(b.get_resource<document::Files>()->recent.size(), 3u);
  EXPECT_EQ(b.get_resource<document::Files>()->recent.front(), "/a2");
  EXPECT_EQ(read(), text);
  // Equal text alone would not rule out a rewrite with the same bytes; the unchanged write time
  // does.
  EXPECT_EQ(std::filesystem::last_write_time(path), before);
}

// "ai" between two processes: an agent change in one survives the other's
// unrelated changes, and an unreadable record one of them loaded is never
// written back over what the other stored.
TEST_F(SettingsStore, TwoProcessesAndTheAgentSettings) {
  // Reads the file again at every call, so each check sees what is on disk and not what a world
  // holds in memory.
  const auto ai = [&] { return Prefs::from_json(read()).ai; };
  // The stored member as plain JSON. An unreadable record can be compared only this way, as `ai()`
  // would return the defaults for it.
  const auto ai_member = [&] { return *json_text::parse(read())->find("ai"); };
  const auto setup = [&](ecs::World& w) {
    load(w);
    w.resource_mut<Settings>()->get().loaded.reset();
  };
  {
    Prefs stored;
    stored.ai.acp_command = "agent";
    write(stored.to_json());
    auto owned_a = world_of();
    auto owned_b = world_of();
    ecs::World& a = *owned_a;
    ecs::World& b = *owned_b;
    setup(a);
    setup(b);
    StoreMemory ma, mb;
    EXPECT_EQ(a.get_resource<Settings>()->ai().acp_command, "agent");
    b.resource_mut<Settings>()->get().ai_mut().mcp_enabled = true;
    frame(b, mb);
    EXPECT_TRUE(ai().mcp_enabled);
    // A loaded its copy before B switched MCP on, so its own record still says off. An unrelated
    // change must not write that old record out.
    a.resource_mut<layout::Chrome>()->get().autocomplete = false;
    frame(a, ma);
    EXPECT_TRUE(ai().mcp_enabled) << "A changed no agent setting";
    EXPECT_EQ(ai().acp_command, "agent");
    EXPECT_FALSE(Prefs::from_json(read()).autocomplete);
    // "ai" is one member: A's own agent change stores A's whole record.
    a.resource_mut<Settings>()->get().ai_mut().provider = tsr_agent::Provider::Acp;
    frame(a, ma);
    EXPECT_EQ(ai().provider, tsr_agent::Provider::Acp);
    EXPECT_FALSE(ai().mcp_enabled);
  }
  {
    // The unknown provider makes the whole record unreadable: the valid `mcp_enabled` next to it
    // is not taken over either, as the check for plain defaults below shows.
    const std::string bad = R"({"mcp_enabled":true,"provider":"x"})";
    write(R"({"ai":)" + bad + R"(,"version":1})");
    auto owned_a = world_of();
    auto owned_b = world_of();
    ecs::World& a = *owned_a;
    ecs::World& b = *owned_b;
    setup(a);
    setup(b);
    StoreMemory ma, mb;
    EXPECT_EQ(b.get_resource<Settings>()->ai(), tsr_agent::Preferences{}) << "the defaults are in use";
    // A change outside the agent settings, so the store has to carry the record over exactly as it
    // found it.
    b.resource_mut<layout::Chrome>()->get().autocomplete = false;
    frame(b, mb);
    EXPECT_EQ(ai_member(), *json_text::parse(bad)) << "kept as stored";
    // The first agent edit ends the keeping: A's defaults with this one change replace the
    // unreadable record in the file.
    a.resource_mut<Settings>()->get().ai_mut().script_model = "s";
    frame(a, ma);
    EXPECT_EQ(ai().script_model, "s");
    // B still holds what it could not read; it must not bring it back.
    b.resource_mut<layout::Chrome>()->get().navigator_aligned = true;
    frame(b, mb);
    const Prefs now = Prefs::from_json(read());
    // Had B written its kept copy back, the file would again hold a record that cannot be read,
    // and A's script model would be gone.
    EXPECT_FALSE(now.ai_unread);
    EXPECT_EQ(now.ai.script_model, "s");
    EXPECT_TRUE(now.align_navigator);
  }
}

// An AI Models edit is an agent setting change like any other: the store
// writes it, and a file it cannot read is kept and reported.
TEST_F(SettingsStore, AiModelsEditsGoThroughTheStore) {
  // The empty string stands for no file at all, while "{" is a file that exists but cannot be
  // parsed.
  for (const std::string& before : {std::string(), std::string("{")}) {
    if (!before.empty()) write(before);
    auto owned = world_of();
    ecs::World& world = *owned;
    world.add_message<tsr_design::form::spec::FormEdit>();
    // The store reports through the status of the active document, so the test needs one to read
    // the message from.
    const ecs::Entity document = world.spawn(state::Studio{});
    world.insert_resource(tsr_document_session::document::ActiveDocumentEntity{document});
    load(world);
    world.resource_mut<Settings>()->get().loaded.reset();
    StoreMemory memory;
    EditsMemory edits;
    tsr_design::form::spec::FormEdit edit;
    edit.key = tsr_design::form::spec::FieldId("ai.default.openrouter-model");
    edit.value = tsr_model::props::PropValue::text("  my/model  ");
    world.write_message(std::move(edit));
    // The edit goes into the settings first and the store runs after it, so both happen within one
    // frame. The spaces around the model name are trimmed on the way.
    apply_edits(world, ecs::Local<EditsMemory>(edits));
    // Holds in both passes: an edit takes effect in memory even when the file then refuses it.
    EXPECT_EQ(world.get_resource<Settings>()->ai().openrouter_model, "my/model");
    frame(world, memory);
    const std::string status = (*world.get<state::Studio>(document))->status;
    if (before.empty()) {
      EXPECT_EQ(Prefs::from_json(read()).ai.openrouter_model, "my/model");
      EXPECT_EQ(status, "");
    } else {
      EXPECT_EQ(read(), before) << "left unchanged";
      EXPECT_EQ(status, "The settings could not be stored: " + path.string() +
                            " is not a settings file; it was left unchanged");
    }
    // Removes the file of this pass so the next one starts from its own `before` alone.
    std::filesystem::remove(path);
  }
}

TEST_F(SettingsStore, WithoutPersistNothingIsTouched) {
  auto owned = world_of();
  ecs::World& world = *owned;
  // Turned off before `load()`, so neither loading nor storing runs with it on.
  world.resource_mut<Settings>()->get().persist = false;
  load(world);
  StoreMemory memory;
  world.resource_mut<layout::Chrome>()->get().autocomplete = false;
  frame(world, memory);
  EXPECT_FALSE(std::filesystem::exists(path));
  // Only the start and the end of the line are checked; what stands between them may change
  // without touching this test. The end has to tell the user that nothing is stored.
  const std::string line = world.get_resource<Settings>()->describe();
  EXPECT_TRUE(line.starts_with("settings closed \u00b7 appearance light \u00b7 interface text default")) << line;
  EXPECT_TRUE(line.ends_with(" \u00b7 not stored (scripted run)")) << line;
}


// A write that fails (the folder cannot take the file) reports once and is
// tried again only after the next change.
TEST_F(SettingsStore, AFailedWriteReportsOnceAndRetriesAfterTheNextChange) {
  const std::filesystem::path locked = folder / "locked";
  std::filesystem::create_directories(locked);
  // The folder can still be entered and listed, but no file can be created in it.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (::access(locked.c_str(), W_OK) == 0) {
    // Permissions do not bind this user (root): a plain file where the
    // folder should be fails the write the same way.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(locked);
    std::ofstream(locked) << "x";
  }
  // The member is changed along with the environment variable, so the helpers and the store go on
  // naming the same file.
  path = locked / "settings.json";
  ::setenv("TESSARINE_SETTINGS", path.c_str(), 1);
  auto owned = world_of();
  ecs::World& world = *owned;
  const ecs::Entity document = world.spawn(state::Studio{});
  world.insert_resource(tsr_document_session::document::ActiveDocumentEntity{document});
  load(world);
  world.resource_mut<Settings>()->get().loaded.reset();
  StoreMemory memory;
  const auto status = [&]() -> std::string { return (*world.get<state::Studio>(document))->status; };
  // Emptying the status between frames is what tells a second report from the first one still
  // standing there.
  const auto clear = [&] { (*world.get_mut<state::Studio>(document)->get()).status.clear(); };
  world.resource_mut<layout::Chrome>()->get().autocomplete = false;
  frame(world, memory);
  const std::string first = status();
  EXPECT_TRUE(first.starts_with("The settings could not be stored: ")) << first;
  // The text is longer than its fixed beginning, so a reason follows it. The reason itself comes
  // from the system and differs between the two setups above.
  EXPECT_GT(first.size(), std::string("The settings could not be stored: ").size()) << "with the system's text";
  EXPECT_TRUE((*world.get<state::Studio>(document))->status_error);
  clear();
  // Nothing changed since the failure. A store that went by "not yet on disk" would try again here
  // and report in every frame.
  frame(world, memory);
  frame(world, memory);
  EXPECT_EQ(status(), "") << "the same preferences are not tried again";
  // Another setting this time: any difference from the preferences that failed is enough for a new
  // attempt, which fails with the same text.
  world.resource_mut<layout::Chrome>()->get().navigator_aligned = true;
  frame(world, memory);
  EXPECT_EQ(status(), first) << "the next change tries again";
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  // `TearDown` gives back the rights of the outer folder only, so the inner one is unlocked here.
  // In the other setup it is a plain file and is left alone.
  if (std::filesystem::is_directory(locked)) std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// The page edits applied in one place: vim asks the editor through its
// command only when the state differs; presenter sizes fall back.
TEST(SettingsEdits, VimWithoutAnEditorSendsTheCommandOnlyToSwitchOn) {
  namespace spec = tsr_design::form::spec;
  using tsr_app_commands::command::Command;
  using tsr_model::props::PropValue;
  struct Case {
    std::string key;
    std::optional<PropValue> value;
    int vim_commands;
  };
  // No editor is open, so vim counts as off. Switching it on differs from that and sends one
  // command; switching it off and resetting it change nothing and send none.
  const Case cases[] = {
      {"ui.vim", PropValue::boolean(true), 1},
      {"ui.vim", PropValue::boolean(false), 0},
      {"ui.vim", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    // A new world for every row, so no command or memory of an earlier one is counted.
    ecs::World world;
    world.insert_resource(Settings{});
    world.add_message<spec::FormEdit>();
    world.add_message<Command>();
    spec::FormEdit edit;
    edit.key = c.key;
    edit.value = c.value;
    world.write_message(std::move(edit));
    EditsMemory memory;
    apply_edits(world, ecs::Local<EditsMemory>(memory));
    int sent = 0;
    ecs::MessageCursor<Command> cursor;
    cursor.read(*world.messages<Command>(), [&](const Command& command) {
      // Other commands are passed over, so the count stays right even if the edit sends something
      // else as well.
      if (command.kind() == Command::Kind::Vim) ++sent;
    });
    EXPECT_EQ(sent, c.vim_commands) << c.key << " " << (c.value ? c.value->display() : "reset");
  }
  // A presenter size that is not a number is the default.
  ecs::World world;
  world.insert_resource(Settings{});
  world.add_message<spec::FormEdit>();
  world.add_message<Command>();
  // 40 lies between the limits and is not the default, so the 24 expected below can come only from
  // the fallback.
  world.resource_mut<Settings>()->get().prefs.presenter_layout.notes_size = 40;
  world.write_message(spec::FormEdit{"settings.presenter.notes-size", PropValue::text("abc")});
  EditsMemory memory;
  apply_edits(world, ecs::Local<EditsMemory>(memory));
  EXPECT_EQ(world.get_resource<Settings>()->prefs.presenter_layout.notes_size, 24);
}

// The Presenter page's miniature in a world of its own.
class SettingsPresenterPreview : public ::testing::Test {
 protected:
  // Mounts the preview once for each test. The settings go in first, and every later layout change
  // needs a call of `sync_preview` before the nodes show it.
  void SetUp() override {
    world.insert_resource(Settings{});
    root = world.spawn(ui::Node{});
    (void)presenter::mount(world, root);
  }
  // Returns the first node marked with the section, or the null entity when there is none.
  // `display()` reads the node without asking, so it is meant for sections that were mounted.
  ecs::Entity section(presenter::PreviewSection wanted) {
    for (const auto& [e, n] : world.query<ecs::Entity, const presenter::PreviewNode>())
      if (n.section == wanted) return e;
    return ecs::Entity::null();
  }
  ui::Display display(presenter::PreviewSection wanted) { return world.get<ui::Node>(section(wanted))->display; }
  ecs::World world;
  ecs::Entity root{};
};

TEST_F(SettingsPresenterPreview, SixSwitchesOffShowThatEveryPanelIsHidden) {
  using presenter::PreviewSection;
  presenter::sync_preview(world);
  EXPECT_EQ(display(PreviewSection::Empty), ui::Display::None);
  EXPECT_EQ(display(PreviewSection::Main), ui::Display::Flex);
  // A reference into the settings resource: the changes made through it are what the next
  // `sync_preview` reads.
  auto& l = world.resource_mut<Settings>()->get().prefs.presenter_layout;
  // All six have to be off. With the default layout, checked above, the main part is visible and
  // the notice is not.
  l.current = l.next = l.notes = l.clock = l.ready_to_advance = l.show_builds_left = false;
  presenter::sync_preview(world);
  EXPECT_EQ(display(PreviewSection::Main), ui::Display::None);
  EXPECT_EQ(display(PreviewSection::Side), ui::Display::None);
  const ecs::Entity empty = section(PreviewSection::Empty);
  EXPECT_EQ(display(PreviewSection::Empty), ui::Display::Flex);
  std::vector<std::string> texts;
  // Collects the texts directly under the notice, so a text left elsewhere in the hidden panels
  // does not count.
  for (const auto& [e, text] : world.query<ecs::Entity, const ui::Text>())
    if (const auto* parent = world.get<ecs::ChildOf>(e); parent && parent->parent == empty) texts.push_back(text.text);
  EXPECT_EQ(texts, std::vector<std::string>{"All presenter panels are hidden"});
}

TEST_F(SettingsPresenterPreview, TheTimerAndNotesDrawAtAThirdOfTheirSizes) {
  using presenter::PreviewSection;
  auto& l = world.resource_mut<Settings>()->get().prefs.presenter_layout;
  // The two sizes are an upper and a lower limit, the largest clock and the smallest notes.
  l.clock_size = 64;
  l.notes_size = 14;
  l.timer_mode = deck_runtime::present::PresenterTimerMode::Remaining;
  l.ready_to_advance = true;
  presenter::sync_preview(world);
  const auto size = [&](PreviewSection s) { return world.get<ui::TextFont>(section(s))->size; };
  EXPECT_EQ(size(PreviewSection::Timer).unit, ui::Val::Unit::Px);
  // The preview draws at 0.36 of the real size: 64 × 0.36 = 23.04, and for the notes 14 × 0.36 =
  // 5.04. The tolerance takes up the rounding of floats.
  EXPECT_NEAR(size(PreviewSection::Timer).value, 23.04f, 1e-4f);
  EXPECT_NEAR(size(PreviewSection::NotesText).value, 5.04f, 1e-4f);
  EXPECT_EQ(world.get<ui::Text>(section(PreviewSection::Timer))->text, "20:00");
  EXPECT_EQ(world.get<ui::Text>(section(PreviewSection::Status))->text, "Ready to advance");
  // `ready_to_advance` stays on. With both switched on, the status line shows the builds left and
  // not the ready text.
  world.resource_mut<Settings>()->get().prefs.presenter_layout.show_builds_left = true;
  presenter::sync_preview(world);
  EXPECT_EQ(world.get<ui::Text>(section(PreviewSection::Status))->text, "2 builds left");
}

}  // namespace
}  // namespace tessarine::settings
