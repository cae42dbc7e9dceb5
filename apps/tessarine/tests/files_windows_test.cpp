// The file commands in an app with document windows, without a window
// system: files delivered to the front document, new windows opening in
// order, failed opens, window titles, the state dump's file texts, quitting
// and the process-per-document mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "document_test_support.hpp"
#include "tessarine/document/controller.hpp"
#include "tessarine/document/plugin.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/document/windows.hpp"
#include "tessarine/dump.hpp"
#include "tessarine/engine/presenting.hpp"
#include "tessarine/preview/playback.hpp"
#include "tessarine/state.hpp"
#include "tessarine/windows.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "window/input.hpp"
#include "window/window.hpp"

namespace tessarine::testing {
namespace {

namespace session = tsr_document_session::document;
using tsr_app_commands::command::Command;
using namespace std::chrono_literals;

// Builds a new state from empty props on each call, so no two rigs or stored files share one.
state::Studio fresh_studio() { return std::move(*state::Studio::create(tsr_model::props::Props{})); }

// A stored document whose first heading reads `text`.
void store(const fs::path& file, const std::string& text) {
  // The ASSERT macros return only from this helper, which is why it returns void; a calling test
  // carries on after a failed store and shows the damage in its own checks.
  auto studio = fresh_studio();
  auto editor = tsr_blocks::Editor::create({heading(1, text)});
  auto data = document::storage::prepare(editor, studio);
  ASSERT_TRUE(data) << data.error();
  ASSERT_TRUE(document::storage::native::save(file, std::nullopt, 0, *data, document::storage::native::Replace::No));
}

// The document plugin beside the window layer, one document in window #1.
struct Rig {
  ecs::App app;
  // The document entity shown in window #1. It stays the same entity when a file is opened into
  // it, so tests can read its status after other windows have come forward.
  ecs::Entity front{};
  ecs::Entity w1{};

  // The document is spawned and made active before the primary window exists, and only then does
  // the first frame run. `scripted` goes straight to the document plugin and decides between a
  // scripted and an interactive run.
  explicit Rig(bool scripted, std::optional<fs::path> path = std::nullopt) {
    app.add_plugins(ecs::TimePlugin{});
    app.add_plugins(window::InputPlugin{});
    tsr_app_commands::command::add_messages(app);
    app.add_plugins(tsr_ui_schedule::UiSchedulePlugin{});
    app.insert_resource(preview::Playback::fresh());
    app.add_plugins(windows::WindowsPlugin{});
    app.add_plugins(document::DocumentPlugin(scripted));
    auto studio = fresh_studio();
    // A path makes the document occupied, so a delivered file or a new deck gets a window of its
    // own instead of replacing it. The file need not exist on disk: some tests pass a.tessarine
    // without storing it.
    studio->path = std::move(path);
    front = world().spawn(session::EditorDocument{tsr_blocks::Editor::create({heading(1, "Front")})},
                          std::move(studio));
    (void)session::activate_document(world(), front);
    w1 = world().spawn(window::Window{}, window::PrimaryWindow{});
    // This first frame links the window to the active document and titles it, so tests may read
    // window numbers and titles straight after construction.
    app.update();
  }
  ecs::World& world() { return app.world(); }
  document::Files& files() { return *world().get_resource<document::Files>(); }
  // Only queues the file; nothing is opened until a later update. Several deliveries before one
  // update therefore arrive together.
  void deliver(const fs::path& file) { files().queue_open(platform::Picked::file(file)); }
  // Like deliver, this has no effect until the next update reads the message.
  void command(Command::Kind kind) { world().write_message(Command(kind)); }
  const state::Studio& studio_of(ecs::Entity doc) { return *world().get<state::Studio>(doc); }
  // Looks the active document up anew on each call, so after an update it follows a change of
  // front window. There must be an active document, as the lookup is dereferenced unchecked.
  const state::Studio& active() { return studio_of(*session::active_document_entity(world())); }

  // Every document window by number: the path of its document, "untitled"
  // without one.
  std::vector<std::string> windows() {
    // Pairs sort by number first, and as integers, so #10 would come after #2. Sorting also keeps
    // the result independent of the order in which the query visits the windows.
    std::vector<std::pair<std::uint32_t, std::string>> list;
    for (const auto& [w, shown] : world().query<ecs::Entity, const windows::DocumentWindow>()) {
      (void)w;
      // Only the file name is kept, so the lists in the tests do not depend on the test directory.
      // A document without a studio state also reads as "untitled".
      const auto* studio = world().get<state::Studio>(shown.document);
      list.emplace_back(shown.number,
                        studio && (*studio)->path ? (*studio)->path->filename().string() : std::string("untitled"));
    }
    std::sort(list.begin(), list.end());
    std::vector<std::string> out;
    for (auto& [n, name] : list) out.push_back("#" + std::to_string(n) + " " + name);
    return out;
  }
  // An edit after the document's saved state is recorded, as the session
  // systems record it in the program.
  void edit(ecs::Entity doc) {
    // The saved marker has to be taken before the insert: it then holds the older revision and the
    // document counts as edited. Taken afterwards, it would match the new revision and the
    // document would look saved.
    auto& editor = world().get_mut<session::EditorDocument>(doc)->get().editor;
    auto& studio = world().get_mut<state::Studio>(doc)->get();
    // An existing marker is left alone, so a second edit is still measured against the first saved
    // state.
    if (!studio->saved)
      studio.session().saved = tsr_document_session::SavedMarker{editor.revision(), studio->props.revision()};
    editor.insert_text("more ");
  }
  std::string title(ecs::Entity window) { return world().get<window::Window>(window)->title; }
  // Frames until `done` holds (at most ten seconds of background work).
  template <class F>
  void until(F done) {
    // The condition is tested before the first frame, so one that already holds runs no frame at
    // all. After 2000 rounds of 5 ms the loop gives up silently, so callers check the outcome
    // again afterwards. `done` can run twice in a round and should have no side effects.
    for (int i = 0; i < 2000 && !done(); ++i) {
      app.update();
      if (!done()) std::this_thread::sleep_for(5ms);
    }
  }
  bool exited() {
    // The loop serves only to find out whether there is a message at all. It looks at the newer
    // messages alone, so ask right after the update that should have ended the run.
    for (const auto& item : world().messages<ecs::AppExit>()->newer()) {
      (void)item;
      return true;
    }
    return false;
  }
};

using FileWindows = DocumentFilesTest;

// The front document has no path, so the first file goes into it and only b and c need new
// windows. Each stored heading is its file's own name.
TEST_F(FileWindows, ThreeDeliveredFilesFillTheFrontWindowThenNewOnesInOrder) {
  for (const char* name : {"a.tessarine", "b.tessarine", "c.tessarine"}) store(path(name), name);
  for (const bool scripted : {true, false}) {
    SCOPED_TRACE(scripted ? "scripted run" : "interactive run");
    Rig rig(scripted);
    for (const char* name : {"a.tessarine", "b.tessarine", "c.tessarine"}) rig.deliver(path(name));
    rig.app.update();
    // A scripted run has finished the first open by the end of this one frame, which makes the
    // halfway state predictable: one window filled, two files still incoming. For an interactive
    // run only the end state is checked.
    if (scripted) {
      EXPECT_EQ(rig.windows(), (std::vector<std::string>{"#1 a.tessarine"})) << "the first opens in the front window";
      EXPECT_EQ(rig.files().incoming.size(), 2u) << "the others wait for that open";
    }
    rig.until([&] { return rig.windows().size() == 3 && rig.files().queued.empty(); });
    EXPECT_EQ(rig.windows(), (std::vector<std::string>{"#1 a.tessarine", "#2 b.tessarine", "#3 c.tessarine"}));
    EXPECT_TRUE(rig.files().incoming.empty());
    // The status belongs to the document, not to the program, so the front document still reports
    // a.tessarine after c has come forward.
    EXPECT_EQ(rig.studio_of(rig.front)->status, "Opened " + path("a.tessarine").string());
    // The third window may exist before its document is the active one, hence a second wait.
    rig.until([&] { return rig.active()->path == path("c.tessarine"); });
    EXPECT_EQ(rig.active()->status, "Opened " + path("c.tessarine").string());
    ASSERT_EQ(rig.files().recent.size(), 3u);
    EXPECT_EQ(rig.files().recent.front(), path("c.tessarine")) << "the last opened heads the recents";
  }
}

TEST_F(FileWindows, FailedOpensSayWhyOnTheFrontDocumentAndOpenNoWindow) {
  store(path("a.tessarine"), "Front");
  write_text(path("stale.tessarine"), "not a document store");
  // The bytes 0xff and 0xfe can never occur in valid UTF-8, so the import must refuse the text
  // whatever surrounds them.
  write_file(path("bad.md"), {'#', ' ', 0xff, 0xfe, '\n'});
  struct Case {
    const char* name;
    fs::path file;
    // A prefix of the expected status. For the first two cases it stops after the colon, so the
    // reason that follows is not pinned down.
    std::string status;
    // Only a file that is gone leaves the recents; one that exists but cannot be read keeps its
    // place.
    bool stays_recent;
  };
  const std::vector<Case> cases = {
      {"vanished file", path("gone.tessarine"), "Open failed: " + path("gone.tessarine").string() + ": ", false},
      {"unreadable file that is still there", path("stale.tessarine"),
       "Open failed: " + path("stale.tessarine").string() + ": ", true},
      {"Markdown that is not UTF-8", path("bad.md"), "Import failed: bad.md does not contain UTF-8 text", true},
  };
  for (const bool scripted : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (scripted ? ", scripted" : ", interactive"));
      // The front document has a file of its own, so the file asks for a new window.
      Rig rig(scripted, path("a.tessarine"));
      // The failing file is put in the recents beforehand, since otherwise its removal could not
      // be told from its never having been listed.
      rig.files().recent = {c.file, path("a.tessarine")};
      rig.deliver(c.file);
      // A request may sit in any of these three places on its way, so all must be empty before the
      // open counts as settled.
      rig.until([&] { return rig.files().queued.empty() && rig.files().window_opens.empty() && rig.files().incoming.empty(); });
      // One more frame gives a window that was wrongly asked for the chance to appear before the
      // list is checked.
      rig.app.update();
      EXPECT_EQ(rig.windows(), (std::vector<std::string>{"#1 a.tessarine"})) << "no window opens";
      EXPECT_TRUE(rig.active()->status.starts_with(c.status)) << rig.active()->status;
      EXPECT_TRUE(rig.active()->status_error);
      const bool recent = std::ranges::find(rig.files().recent, c.file) != rig.files().recent.end();
      EXPECT_EQ(recent, c.stays_recent);
    }
  }
}

// Covers both ways a file can already be open: in another window, which comes forward, and in the
// front window, which only reports it.
TEST_F(FileWindows, AFileAlreadyOpenInAnotherWindowBringsThatWindowForward) {
  store(path("a.tessarine"), "Front");
  store(path("b.tessarine"), "Back");
  Rig rig(true, path("a.tessarine"));
  rig.deliver(path("b.tessarine"));
  // The front document is occupied, so b gets window #2 and becomes active. The next delivery of a
  // is thus made while a is in the background.
  rig.until([&] { return rig.active()->path == path("b.tessarine"); });
  ASSERT_EQ(rig.windows(), (std::vector<std::string>{"#1 a.tessarine", "#2 b.tessarine"}));
  rig.deliver(path("a.tessarine"));
  rig.until([&] { return rig.active()->path == path("a.tessarine"); });
  // Being primary moves from window to window; here it returns to the window entity that held it
  // at the start.
  EXPECT_EQ(windows::primary_window(rig.world()), rig.w1);
  EXPECT_EQ(rig.windows().size(), 2u) << "no second window for the same file";
  // Delivered to the window that has it, it says so.
  rig.deliver(path("a.tessarine"));
  rig.app.update();
  EXPECT_EQ(rig.active()->status, path("a.tessarine").string() + " is open in this window");
}

TEST_F(FileWindows, NewOnAnOccupiedDocumentOpensANewDeckInAWindowOfItsOwn) {
  Rig rig(true, path("a.tessarine"));
  rig.command(Command::Kind::NewDocument);
  // The path check matters: it holds only once the new, pathless document is active, not merely
  // when a second window exists.
  rig.until([&] { return rig.windows().size() == 2 && !rig.active()->path; });
  EXPECT_EQ(rig.windows(), (std::vector<std::string>{"#1 a.tessarine", "#2 untitled"}));
  EXPECT_EQ(rig.active()->status, "New deck");
  EXPECT_EQ(rig.studio_of(rig.front)->path, path("a.tessarine")) << "the first document stays";
}

using FileTitles = DocumentFilesTest;

TEST_F(FileTitles, WindowsAreTitledAfterTheirDocumentAndASaveRetitlesInItsFrame) {
  EXPECT_EQ(document::window_title("a.tessarine"), "a.tessarine - Tessarine");
  Rig rig(true);
  EXPECT_EQ(rig.title(rig.w1), "Untitled - Tessarine");
  const auto* shown = rig.world().get_resource<document::WindowDocument>();
  ASSERT_NE(shown, nullptr);
  // The three values are the title, the path of the file and the edited mark. An untitled document
  // has no path.
  EXPECT_EQ(*shown, (document::WindowDocument{"Untitled - Tessarine", std::nullopt, false}));

  // The answer to the save dialog is queued before the command, because the save takes it within
  // the same frame. It has no extension; the save adds one, so "a" ends up as a.tessarine.
  rig.files().answer(platform::Ask::Save, path("a"));
  rig.command(Command::Kind::Save);
  rig.app.update();
  EXPECT_EQ(rig.active()->status, "Saved " + path("a.tessarine").string());
  EXPECT_EQ(rig.title(rig.w1), "a.tessarine - Tessarine") << "retitled in the frame of the save";
  // The resource is fetched again after each update instead of trusting the earlier pointer.
  shown = rig.world().get_resource<document::WindowDocument>();
  EXPECT_EQ(*shown, (document::WindowDocument{"a.tessarine - Tessarine", path("a.tessarine"), false}));

  // An edit flips only the edited mark.
  rig.world().get_mut<session::EditorDocument>(rig.front)->get().editor.insert_text("more ");
  // No marker is set by hand here, unlike in edit(): after a save the insert alone is enough to
  // count as a change.
  rig.app.update();
  shown = rig.world().get_resource<document::WindowDocument>();
  EXPECT_EQ(*shown, (document::WindowDocument{"a.tessarine - Tessarine", path("a.tessarine"), true}));

  // A background window keeps its own document's title.
  rig.command(Command::Kind::NewDocument);
  rig.until([&] { return rig.windows().size() == 2 && windows::primary_window(rig.world()) != rig.w1; });
  // An extra frame after the switch lets the titles follow the new front window before both are
  // compared.
  rig.app.update();
  EXPECT_EQ(rig.title(rig.w1), "a.tessarine - Tessarine");
  EXPECT_EQ(rig.title(*windows::primary_window(rig.world())), "Untitled - Tessarine");
}

using FileDescribe = DocumentFilesTest;

TEST_F(FileDescribe, TheDumpDescribesTheDocumentAndItsFileRequests) {
  Rig rig(true);
  auto text = document::describe(rig.world());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "document \"Untitled\" \u00b7 file untitled \u00b7 saved \u00b7 0 pictures (0 bytes)\n"
            "recent documents none\n"
            "process per document off\n"
            "unsaved-changes dialog closed\n"
            "file dialogs scripted (none is opened) \u00b7 no answers queued");

  auto& studio = rig.world().get_mut<state::Studio>(rig.front)->get();
  // The pictures go in as b, then a, but are listed by name. Their sizes add up to 3 + 1000 = 1003
  // bytes.
  studio->assets.insert_named("b.png", std::vector<std::uint8_t>(3, 0));
  studio->assets.insert_named("a.png", std::vector<std::uint8_t>(1000, 0));
  rig.edit(rig.front);
  rig.files().recent = {path("x.tessarine"), path("y.tessarine")};
  // Answers are listed in the order they were queued, and one without a path reads as cancel. No
  // update runs in this test after the rig is built, so nothing uses them up.
  rig.files().answer(platform::Ask::Open, path("x.tessarine"));
  rig.files().answer(platform::Ask::Save, std::nullopt);
  // The request is placed directly instead of through a Quit command, because the description only
  // reads state.
  rig.world().get_resource<document::WindowFiles>()->pending_request = document::Request{document::FileRequest::Quit, 0};
  text = document::describe(rig.world());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "document \"Untitled\" \u00b7 file untitled \u00b7 edited \u00b7 2 pictures (1003 bytes)\n"
            "pictures a.png (1000 bytes) \u00b7 b.png (3 bytes)\n"
            "recent documents " + path("x.tessarine").string() + " \u00b7 " + path("y.tessarine").string() + "\n"
            "process per document off\n"
            "unsaved-changes dialog open (before Quit): Save \u00b7 Don't Save \u00b7 Cancel\n"
            "file dialogs scripted (none is opened) \u00b7 answers queued: open \u2192 " +
                path("x.tessarine").string() + ", save \u2192 cancel");
  // A dialog under way is named instead of the answers.
  rig.world().get_mut<document::DocumentFiles>(rig.front)->get().dialog.emplace(
      document::DialogPurpose::save(std::nullopt), platform::Dialog(nullptr));
  text = document::describe(rig.world());
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->ends_with("\nfile dialogs scripted (none is opened) \u00b7 one is open (save)")) << *text;
  // The dialog is taken away again before the whole dump is made.
  rig.world().get_mut<document::DocumentFiles>(rig.front)->get().dialog.reset();
  // The whole dump carries the line and the window title after it.
  const std::string report = dump::dump(rig.world(), "step-01", 1);
  const auto at = report.find("\ndocument \"Untitled\" \u00b7 file untitled");
  ASSERT_NE(at, std::string::npos) << report;
  // The search starts at `at`, so the title line must follow the document line. It still says "not
  // edited" although the document has been edited: the window's record is renewed by an update,
  // and none has run since the edit.
  EXPECT_NE(report.find("\nwindow title \"Untitled - Tessarine\" \u00b7 not edited \u00b7 represents no file\n", at),
            std::string::npos)
      << report;
}

TEST_F(FileDescribe, ABackgroundWindowsLineListsItsDocumentsFileJobs) {
  Rig rig(true, path("a.tessarine"));
  rig.command(Command::Kind::NewDocument);
  rig.until([&] { return windows::primary_window(rig.world()) != rig.w1; });
  const auto keeps = [&] {
    // Returns the line for window #1 without its newlines, or an empty string if there is none.
    // With the leading newline at 10 and the next at 40, it takes 29 characters from position 11.
    const std::string report = dump::dump(rig.world(), "step-01", 1);
    const auto at = report.find("\nwindow #1 keeps ");
    return at == std::string::npos ? std::string() : report.substr(at + 1, report.find('\n', at + 1) - at - 1);
  };
  ASSERT_TRUE(keeps().starts_with("window #1 keeps ")) << keeps();
  EXPECT_EQ(keeps().find("a step waiting"), std::string::npos) << keeps();
  // Set by hand on the background document, with no update before the next dump that could act on
  // it.
  rig.world().get_mut<document::DocumentFiles>(rig.front)->get().waiting =
      document::Request{document::FileRequest::Open, 0};
  EXPECT_TRUE(keeps().ends_with(" a step waiting for the window")) << keeps();
}

// The jobs are set in a different order from the one expected, which shows that the list has a
// fixed order of its own. No app is needed, as the description depends on the struct alone.
TEST_F(FileDescribe, FileJobsAreListedInTheirOrder) {
  document::DocumentFiles jobs;
  EXPECT_FALSE(jobs.describe());
  jobs.save.emplace();
  const auto now = std::chrono::steady_clock::now();
  jobs.autosave.due = now;
  EXPECT_EQ(jobs.describe(), "a save under way") << "an autosave is due only within a burst of changes";
  // Both times are needed: `due` alone was not listed above, and with `first` set as well the
  // autosave appears.
  jobs.autosave.first = now;
  EXPECT_EQ(jobs.describe(), "a save under way \u00b7 an autosave due");
  jobs.waiting = document::Request{document::FileRequest::Open, 0};
  jobs.open.emplace();
  jobs.dialog.emplace(document::DialogPurpose::save(std::nullopt), platform::Dialog(nullptr));
  EXPECT_EQ(jobs.describe(),
            "a file dialog (save) \u00b7 an open under way \u00b7 a save under way \u00b7 a step waiting for the "
            "window \u00b7 an autosave due");
  document::WindowFiles kept;
  EXPECT_FALSE(document::describe_kept(kept));
  kept.pending_request = document::Request{document::FileRequest::CloseWindow, 0};
  EXPECT_EQ(document::describe_kept(kept), "unsaved-changes dialog (before Close)");
}

TEST_F(FileDescribe, ScriptedRunsAutosaveOnlyWhenAsked) {
  struct Case {
    bool scripted;
    std::optional<std::string> env;
    bool want;
  };
  // In a scripted run only "1" turns autosaving on; "0" counts the same as unset. The flag
  // concerns scripted runs alone, so it stays false in the interactive case.
  for (const Case& c : {Case{true, std::nullopt, false}, Case{true, "0", false}, Case{true, "1", true},
                        Case{false, std::nullopt, false}}) {
    // Must be in place before the rig is built, as the flag is read right after construction.
    ScopedEnv env("TESSARINE_AUTOSAVE", c.env);
    Rig rig(c.scripted);
    EXPECT_EQ(rig.files().autosave_in_scripted_runs, c.want) << c.env.value_or("unset");
  }
}

TEST_F(FileDescribe, TheScreenshotTourAnswersItsDialogsBesideItsDocument) {
  struct Case {
    std::optional<fs::path> start;
    // The expected path without its extension. A start file of talk.md gives talk.tessarine and
    // talk.md beside it; without a start file the name is tessarine in the current directory.
    fs::path deck;
  };
  const fs::path here = fs::current_path();
  for (const Case& c : {Case{path("talk.md"), path("talk")}, Case{std::nullopt, here / "tessarine"}}) {
    document::Files files;
    document::answer_for_shots(files, c.start);
    EXPECT_EQ(files.describe_answers(),
              (std::vector<std::string>{"save \u2192 " + c.deck.string() + ".tessarine",
                                        "export \u2192 " + c.deck.string() + ".md",
                                        "open \u2192 " + c.deck.string() + ".tessarine"}));
  }
}

TEST_F(FileWindows, AFileQueuedForAWindowIsNotQueuedTwice) {
  store(path("b.tessarine"), "Back");
  Rig rig(false, path("a.tessarine"));
  rig.deliver(path("b.tessarine"));
  rig.deliver(path("b.tessarine"));
  rig.app.update();
  // After one frame the load may or may not be done: one queued and one window, or none queued and
  // two windows. Both add up to 2, while a duplicate would make 3.
  EXPECT_EQ(rig.files().queued.size() + rig.windows().size(), 2u) << "one load, or its window";
  rig.until([&] { return rig.files().queued.empty(); });
  EXPECT_EQ(rig.windows(), (std::vector<std::string>{"#1 a.tessarine", "#2 b.tessarine"}));
}

using FileQuit = DocumentFilesTest;

TEST_F(FileQuit, QuitEndsTheRunAtOnceOnlyWithNothingUnsaved) {
  {
    Rig rig(true);
    rig.command(Command::Kind::Quit);
    rig.app.update();
    EXPECT_TRUE(rig.exited()) << "nothing unsaved: the run ends in that frame";
  }
  struct Case {
    const char* name;
    Command::Kind answer;
    bool exits;
  };
  for (const Case& c : {Case{"Don't Save", Command::Kind::ConfirmDiscard, true},
                        Case{"Cancel", Command::Kind::ConfirmCancel, false}}) {
    SCOPED_TRACE(c.name);
    Rig rig(true);
    // Without this edit the quit would go through at once, as in the block above, and no question
    // would be asked.
    rig.edit(rig.front);
    rig.command(Command::Kind::Quit);
    rig.app.update();
    EXPECT_FALSE(rig.exited());
    const auto* asked = rig.world().get_resource<document::WindowFiles>();
    ASSERT_TRUE(asked->pending_request);
    EXPECT_EQ(asked->pending_request->kind, document::FileRequest::Quit);
    // Meanwhile Save is ignored.
    rig.command(Command::Kind::Save);
    rig.app.update();
    // An empty status shows that the save never ran: it would have reported either success or
    // failure there.
    EXPECT_EQ(rig.active()->status, "");
    rig.command(c.answer);
    rig.app.update();
    EXPECT_EQ(rig.exited(), c.exits);
  }
}

// Two unsaved documents in windows the file commands opened: the active one
// is asked first, then the review brings the other window forward and asks
// there; Cancel on the second keeps the run and both windows.
TEST_F(FileQuit, QuitAsksTheActiveDocumentFirstThenTheOtherWindow) {
  for (const bool cancel_second : {true, false}) {
    SCOPED_TRACE(cancel_second ? "cancel on the second" : "don't save both");
    Rig rig(true, path("a.tessarine"));
    rig.command(Command::Kind::NewDocument);
    rig.until([&] { return windows::primary_window(rig.world()) != rig.w1; });
    const ecs::Entity w2 = *windows::primary_window(rig.world());
    const ecs::Entity second = *session::active_document_entity(rig.world());
    ASSERT_NE(second, rig.front);
    rig.edit(rig.front);
    rig.edit(second);
    rig.command(Command::Kind::Quit);
    rig.app.update();
    EXPECT_FALSE(rig.exited());
    // Reads the request afresh at each call, so the checks below see the question that is current
    // after each update.
    const auto asked = [&] { return rig.world().get_resource<document::WindowFiles>()->pending_request; };
    ASSERT_TRUE(asked());
    EXPECT_EQ(asked()->kind, document::FileRequest::Quit);
    // The new deck's window is in front at this point, so its document is reviewed before the one
    // in window #1.
    EXPECT_EQ(rig.files().quit_review.current, second) << "the active window's document first";

    rig.command(Command::Kind::ConfirmDiscard);
    // The window check is what makes this wait: asked() can still hold from the first question,
    // before the answer has been read.
    rig.until([&] { return windows::primary_window(rig.world()) == rig.w1 && asked(); });
    ASSERT_EQ(windows::primary_window(rig.world()), rig.w1) << "the review brings the other window forward";
    ASSERT_TRUE(asked());
    EXPECT_EQ(asked()->kind, document::FileRequest::Quit);
    EXPECT_EQ(rig.files().quit_review.current, rig.front);
    EXPECT_FALSE(rig.exited());

    rig.command(cancel_second ? Command::Kind::ConfirmCancel : Command::Kind::ConfirmDiscard);
    rig.app.update();
    // Discarding on the last document ends the run in that same frame. Cancelling ends the review
    // instead, and in both cases it is no longer active.
    EXPECT_EQ(rig.exited(), !cancel_second);
    EXPECT_FALSE(rig.files().quit_review.active);
    EXPECT_TRUE(windows::is_document_window(rig.world(), w2)) << "a quit closes no window itself";
  }
}

TEST_F(FileQuit, TheReviewEndsARunningPresentationBeforeBringingTheOtherWindowForward) {
  for (const bool recording : {false, true}) {
    SCOPED_TRACE(recording ? "a movie recording" : "a presentation");
    Rig rig(true, path("a.tessarine"));
    rig.command(Command::Kind::NewDocument);
    rig.until([&] { return windows::primary_window(rig.world()) != rig.w1; });
    const ecs::Entity w2 = *windows::primary_window(rig.world());
    const ecs::Entity second = *session::active_document_entity(rig.world());
    rig.edit(rig.front);
    rig.edit(second);
    rig.command(Command::Kind::Quit);
    rig.app.update();
    ASSERT_EQ(rig.files().quit_review.current, second);
    // Inserted by hand between the question and its answer, so the review meets a running show
    // just when it wants to switch windows. Giving `recording` a value, even 0, makes it a movie
    // recording.
    engine::Presenting presenting;
    if (recording) presenting.recording = 0;
    rig.world().insert_resource(std::move(presenting));
    rig.command(Command::Kind::ConfirmDiscard);
    // A fixed number of frames, not until(), because the point is that the window does not change.
    for (int i = 0; i < 8; ++i) rig.app.update();
    EXPECT_EQ(windows::primary_window(rig.world()), w2) << "the running show holds its window";
    EXPECT_EQ(rig.world().get_resource<engine::Presenting>()->ended, !recording)
        << "a presentation is asked to end; a recording runs on";
    // Once it is over the review goes on.
    (void)rig.world().remove_resource<engine::Presenting>();
    // No further command is sent: the review resumes by itself once the show is gone.
    rig.until([&] { return windows::primary_window(rig.world()) == rig.w1; });
    EXPECT_EQ(windows::primary_window(rig.world()), rig.w1);
    EXPECT_EQ(rig.files().quit_review.current, rig.front);
  }
}

TEST_F(FileQuit, AnAnsweredCloseClosesTheDocumentsOwnWindow) {
  Rig rig(true, path("a.tessarine"));
  rig.command(Command::Kind::NewDocument);
  rig.until([&] { return windows::primary_window(rig.world()) != rig.w1; });
  const ecs::Entity second = *windows::primary_window(rig.world());
  // Stands for a close request on the active window, here the new deck's. Answering it must close
  // that window and leave window #1 alone.
  rig.world().get_resource<document::WindowFiles>()->pending_request =
      document::Request{document::FileRequest::CloseWindow, 0};
  rig.command(Command::Kind::ConfirmDiscard);
  rig.until([&] { return !windows::is_document_window(rig.world(), second); });
  EXPECT_EQ(rig.windows(), (std::vector<std::string>{"#1 a.tessarine"}));
  // With the front window closed, the remaining one becomes primary again.
  EXPECT_EQ(windows::primary_window(rig.world()), rig.w1);
  EXPECT_FALSE(rig.exited()) << "another window is left";
}

using FileProcesses = DocumentFilesTest;

TEST_F(FileProcesses, AnOccupiedDocumentOpensFilesInProcessesOfTheirOwn) {
  store(path("b.tessarine"), "Back");
  write_text(path("child"),
             "#!/bin/sh\n"
             "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; printf 'file=%s\\n' "
             "\"${TESSARINE_FILE-unset}\";\n"
             "  /bin/cat; printf 'end\\n'; } > \"$0.out\"\n");
  ::chmod(path("child").c_str(), 0755);
  ScopedEnv mode("TESSARINE_PROCESS_PER_DOCUMENT", "1");
  // Set in this process to show that it is not handed on: the child must report "unset" and take
  // its file from --file alone.
  ScopedEnv file("TESSARINE_FILE", "/should/not/reach/the/child.tessarine");
  {
    // An interactive run, since a scripted one starts no process.
    Rig rig(false, path("a.tessarine"));
    rig.files().program = path("child");
    rig.deliver(path("b.tessarine"));
    rig.app.update();
    EXPECT_EQ(rig.active()->status, "Opening " + path("b.tessarine").string() + " in a new window");
    // Waits up to five seconds for the child's last line, so a half-written report is not
    // compared. The child prints "end" only after its input has closed, and nothing between the
    // file line and "end" means that input was empty.
    for (int i = 0; i < 500 && read_text(path("child.out")).find("end\n") == std::string::npos; ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(read_text(path("child.out")), "--file\n" + path("b.tessarine").string() + "\nfile=unset\nend\n");
    EXPECT_EQ(rig.windows(), (std::vector<std::string>{"#1 a.tessarine"})) << "no window in this process";
    EXPECT_EQ(rig.files().recent.front(), path("b.tessarine"));
    // A missing file starts nothing.
    rig.deliver(path("gone.tessarine"));
    rig.app.update();
    // The file is looked for before a process is started, so the failure shows on the front
    // document after one frame.
    EXPECT_EQ(rig.active()->status, "Open failed: " + path("gone.tessarine").string() + " is not there");
  }
  {
    // In a scripted run the launches are only recorded. The file and the new deck are listed in
    // the order they were asked for, while the status shows the later one.
    Rig rig(true, path("a.tessarine"));
    rig.deliver(path("b.tessarine"));
    rig.command(Command::Kind::NewDocument);
    rig.app.update();
    rig.app.update();
    EXPECT_EQ(rig.active()->status, "Would open a new deck in a new window (a scripted run starts no process)");
    const auto text = document::describe(rig.world());
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\nprocess per document on \u00b7 launched " + path("b.tessarine").string() +
                         " \u00b7 a new deck\n"),
              std::string::npos)
        << *text;
  }
  {
    // Overrides the "1" set above: another word such as "yes" does not turn the mode on.
    ScopedEnv other("TESSARINE_PROCESS_PER_DOCUMENT", "yes");
    EXPECT_FALSE(document::processes::separate());
  }
}

}  // namespace
}  // namespace tessarine::testing
