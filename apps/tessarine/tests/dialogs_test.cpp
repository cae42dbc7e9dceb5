// File dialogs and the save question through a fake zenity on PATH that
// records its arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "document_test_support.hpp"
#include "tessarine/platform/dialogs.hpp"

namespace tessarine::testing {
namespace {

using platform::Ask;
using platform::Picked;
using platform::SaveChoice;
using platform::SavePrompt;

// Checks the dialog kinds and picked files as values, then runs the native dialogs against a shell
// script that stands in for zenity. The fixture writes the script and points PATH at it;
// environment variables decide what it prints, how it exits and whether it waits. Those variables
// have to be set before a dialog is opened, because the child process takes its environment at
// launch. The tests then poll until an answer arrives and compare it, and the arguments the script
// recorded, with what is expected.
TEST(DialogKinds, IdsRoundTripAndNothingElseMatches) {
  std::size_t saving = 0;
  for (const auto& row : platform::asks()) {
    EXPECT_EQ(Ask::from_id(row.id), row.ask) << row.id;
    EXPECT_EQ(row.ask.id(), row.id);
    saving += row.ask.saves();
  }
  // The totals are fixed on purpose: a new kind makes this fail until its place among the saving
  // or opening kinds is settled here.
  EXPECT_EQ(platform::asks().size(), 14u);
  EXPECT_EQ(saving, 6u);
  // Choosing an export folder counts as saving although its dialog is given no save option.
  EXPECT_TRUE(Ask(Ask::ExportFolder).saves());
  EXPECT_FALSE(Ask(Ask::Attachment).saves());
  // Ids match exactly: capitals, a trailing space or an empty text find no kind.
  for (const auto text : {"Open", "", "open ", "OPEN", "export_pdf"})
    EXPECT_EQ(Ask::from_id(text), std::nullopt) << text;
}

TEST(DialogKinds, PickedFilesAreNamedByTheirPath) {
  struct Case {
    std::string path, name;
  };
  // A path that ends in ".." or is just the root gives an empty name. The standard filename()
  // would return ".." for the first.
  const Case cases[] = {{"/a/b.png", "b.png"}, {"/a/..", ""}, {"/", ""}, {"rel/c d.md", "c d.md"}};
  for (const auto& c : cases) {
    const auto picked = Picked::file(c.path);
    EXPECT_EQ(picked.name, c.name) << c.path;
    EXPECT_EQ(picked.path, fs::path(c.path));
    EXPECT_FALSE(picked.bytes || picked.invitation);
  }
  EXPECT_EQ(platform::save_question("Talk"), "Do you want to save the changes made to “Talk”?");
}

// Replaces PATH for the length of a test, so the dialogs start the script and never a zenity
// installed on the machine.
class Dialogs : public DocumentFilesTest {
 protected:
  void SetUp() override {
    DocumentFilesTest::SetUp();
    fs::create_directories(path("bin"));
    // The script first writes its arguments, each ended by a zero byte, then may wait for a file
    // to appear, for 1000 rounds of 0.01 seconds at most. Last it prints the chosen output and
    // exits with the chosen code, or 0. It calls sleep by its full path because PATH holds just
    // the test's own folder.
    write_text(path("bin/zenity"),
               "#!/bin/sh\n"
               "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$FAKE_ZENITY_LOG\"\n"
               "if [ -n \"$FAKE_ZENITY_WAIT\" ]; then n=0; while [ ! -e \"$FAKE_ZENITY_WAIT\" ] && "
               "[ $n -lt 1000 ]; do /bin/sleep 0.01; n=$((n+1)); done; fi\n"
               "printf '%s' \"$FAKE_ZENITY_OUT\"\n"
               "exit \"${FAKE_ZENITY_EXIT:-0}\"\n");
    ::chmod(path("bin/zenity").c_str(), 0755);
    fs::create_directories(path("empty"));
    path_.emplace("PATH", path("bin").string());
    log_.emplace("FAKE_ZENITY_LOG", path("argv").string());
  }
  void TearDown() override {
    // The overrides end before the base class tears down, the reverse of the set-up order.
    path_.reset();
    log_.reset();
    DocumentFilesTest::TearDown();
  }
  // Splits the log at its zero bytes, so arguments that contain newlines stay whole. For "ab",
  // zero, "c", zero, it cuts at positions 2 and 4 and returns "ab" and "c". The program's own name
  // is not in the log.
  std::vector<std::string> argv() const {
    const auto text = read_text(path("argv"));
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\0') continue;
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
    return out;
  }
  // Polls for about ten seconds. The successful poll is itself returned, since it has taken the
  // answer and a second one would find nothing.
  static platform::Dialog::Poll wait(platform::Dialog& dialog) {
    for (int i = 0; i < 1000; ++i) {
      auto poll = dialog.poll();
      if (poll.ready) return poll;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the dialog never answered";
    // The recorded failure does not stop the test; the empty poll returned here is not ready, so
    // the caller's own assertion ends it.
    return {};
  }
  static SavePrompt::Poll wait(SavePrompt& prompt) {
    for (int i = 0; i < 1000; ++i) {
      auto poll = prompt.poll();
      // Any state but Waiting ends the loop, so a question that could not be asked returns as Gone
      // at once instead of running into the time limit.
      if (poll.state != SavePrompt::State::Waiting) return poll;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the question never answered";
    return {};
  }
  // Optional so that they can begin in SetUp and end in TearDown instead of living as long as the
  // fixture object.
  std::optional<ScopedEnv> path_, log_;
};

TEST_F(Dialogs, SaveOffersTheNameUnderItsFilter) {
  // The script prints the path with a newline after it, as the answer would come from zenity, and
  // the newline must not end up in the picked path.
  ScopedEnv out("FAKE_ZENITY_OUT", path("chosen/Talk.tessarine").string() + "\n");
  ScopedEnv code("FAKE_ZENITY_EXIT", "0");
  auto dialog = platform::native::open_dialog(Ask::Save, "Talk.tessarine", dir_);
  auto answer = wait(dialog);
  ASSERT_TRUE(answer.ready);
  ASSERT_TRUE(answer.picked);
  EXPECT_EQ(*answer.picked, Picked::file(path("chosen/Talk.tessarine")));
  const std::vector<std::string> want{"--file-selection",
                                      "--title=Save As",
                                      "--file-filter=Tessarine document | *.tessarine",
                                      "--save",
                                      "--confirm-overwrite",
                                      "--filename=" + (dir_ / "Talk.tessarine").string()};
  EXPECT_EQ(argv(), want);
  EXPECT_FALSE(dialog.poll().ready) << "the answer is taken once";
}

TEST_F(Dialogs, EachKindAsksInItsForm) {
  struct Case {
    Ask ask;
    std::vector<std::string> want;
  };
  // All rows are given the same name and a start folder that does not exist. Just the saving kind
  // with a file passes the name on, without a folder, and joined by "=" so that its leading dashes
  // are not read as an option.
  const Case cases[] = {
      {Ask::Open,
       {"--file-selection", "--title=Open",
        "--file-filter=Tessarine and Markdown documents | *.tessarine *.json *.md *.markdown"}},
      {Ask::Attachment, {"--file-selection", "--title=Attach a File"}},
      {Ask::ExportFolder, {"--file-selection", "--title=Export Images to a Folder", "--directory"}},
      {Ask::ExportMovie,
       {"--file-selection", "--title=Export Movie", "--file-filter=MPEG-4 movie | *.mp4", "--save",
        "--confirm-overwrite", "--filename=--movie.mp4"}},
  };
  for (const auto& c : cases) {
    auto command = platform::native::dialog_command(c.ask, "--movie.mp4", path("no-such-folder"));
    // Drops the program itself, so the comparison covers the arguments alone.
    command.erase(command.begin());
    EXPECT_EQ(command, c.want) << c.ask.id();
  }
  // An existing start folder opens the dialog there.
  const auto open = platform::native::dialog_command(Ask::Image, "", dir_);
  EXPECT_EQ(open.back(), "--filename=" + dir_.string() + "/");
}

TEST_F(Dialogs, UntilTheUserAnswersThePollIsNotReady) {
  ScopedEnv wait_for("FAKE_ZENITY_WAIT", path("answered").string());
  ScopedEnv out("FAKE_ZENITY_OUT", path("x.png").string() + "\n");
  auto dialog = platform::native::open_dialog(Ask::Image, "", std::nullopt);
  // Twenty polls 5 milliseconds apart stand for about 100 milliseconds of frames in which the user
  // has not answered.
  for (int frame = 0; frame < 20; ++frame) {
    EXPECT_FALSE(dialog.poll().ready) << "frame " << frame;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Creating this file releases the script, which then prints its answer and exits.
  write_text(path("answered"), "");
  auto answer = wait(dialog);
  ASSERT_TRUE(answer.ready);
  EXPECT_EQ(answer.picked, Picked::file(path("x.png")));
}

TEST_F(Dialogs, CancellingAnswersNothingOnce) {
  ScopedEnv code("FAKE_ZENITY_EXIT", "1");
  auto dialog = platform::native::open_dialog(Ask::Image, "", std::nullopt);
  auto answer = wait(dialog);
  ASSERT_TRUE(answer.ready);
  // A cancelled dialog is ready with nothing picked, which differs from one that is still open.
  EXPECT_FALSE(answer.picked);
  EXPECT_FALSE(dialog.poll().ready);
}

TEST_F(Dialogs, TheQuestionMapsItsButtons) {
  struct Case {
    std::string exit, out;
    SaveChoice want;
  };
  // Exit code 0 means Save whatever was printed. Otherwise the printed label of the extra button
  // means Don't Save, and anything else, such as code 5, is Cancel, so an unexpected exit does not
  // discard changes.
  const Case cases[] = {
      {"0", "", SaveChoice::Save},
      {"1", "Don’t Save\n", SaveChoice::DontSave},
      {"1", "", SaveChoice::Cancel},
      {"5", "", SaveChoice::Cancel},
      {"0", "Don’t Save\n", SaveChoice::Save},
  };
  for (const auto& c : cases) {
    ScopedEnv code("FAKE_ZENITY_EXIT", c.exit);
    ScopedEnv out("FAKE_ZENITY_OUT", c.out);
    auto prompt = platform::native::confirm_save("Talk", 123);
    auto answer = wait(prompt);
    EXPECT_EQ(answer.state, SavePrompt::State::Answered) << c.exit << " " << c.out;
    EXPECT_EQ(answer.choice, c.want) << c.exit << " " << c.out;
    EXPECT_EQ(prompt.poll().state, SavePrompt::State::Gone) << "one answer only";
  }
  // The script overwrites its log on each run, so this is the command of the last case. The switch
  // against markup keeps a document name with "<" or "&" as plain text.
  const std::vector<std::string> want{
      "zenity",
      "--question",
      "--title=Tessarine",
      "--no-markup",
      "--text=Do you want to save the changes made to “Talk”?\n\nYour changes will be "
      "lost if you don’t save them.",
      "--ok-label=Save",
      "--cancel-label=Cancel",
      "--extra-button=Don’t Save",
      "--attach=123"};
  auto recorded = argv();
  recorded.insert(recorded.begin(), "zenity");
  EXPECT_EQ(recorded, want);
}

TEST_F(Dialogs, WithoutZenityDialogsCancelAndTheQuestionIsGone) {
  // Overrides the fixture's PATH with an empty folder, so no zenity can be found.
  ScopedEnv empty("PATH", path("empty").string());
  auto dialog = platform::native::open_dialog(Ask::Open, "", std::nullopt);
  auto answer = wait(dialog);
  ASSERT_TRUE(answer.ready);
  EXPECT_FALSE(answer.picked);
  auto prompt = platform::native::confirm_save("Talk", std::nullopt);
  // A failed file dialog looks like a cancelled one, but the question reports Gone, so the caller
  // can tell that nobody was asked.
  EXPECT_EQ(wait(prompt).state, SavePrompt::State::Gone);
}

TEST_F(Dialogs, PickedFilesAreReadAndWritten) {
  write_text(path("on-disk.txt"), "disk");
  Picked both = Picked::file(path("on-disk.txt"));
  // Bytes held in memory win over the file at the same path, which contains "disk".
  both.bytes = std::vector<std::uint8_t>{'m', 'e', 'm'};
  EXPECT_EQ(platform::native::read_picked(both), (std::vector<std::uint8_t>{'m', 'e', 'm'}));
  EXPECT_EQ(platform::native::read_picked(Picked::file(path("on-disk.txt"))),
            (std::vector<std::uint8_t>{'d', 'i', 's', 'k'}));
  auto missing = platform::native::read_picked(Picked::file(path("missing.txt")));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), path("missing.txt").string() + ": No such file or directory");
  EXPECT_EQ(platform::native::read_picked(Picked{}).error(), "no file");

  const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
  // A name alone is no destination: without a path the delivery fails.
  EXPECT_EQ(platform::native::deliver(Picked{"x", std::nullopt, std::nullopt, std::nullopt}, bytes)
                .error(),
            "no file");
  auto written = platform::native::deliver(Picked::file(path("on-disk.txt")), bytes);
  ASSERT_TRUE(written) << written.error();
  // Success returns the path that was written, and the old contents are replaced.
  EXPECT_EQ(*written, path("on-disk.txt").string());
  EXPECT_EQ(read_text(path("on-disk.txt")), "new");
}

}  // namespace
}  // namespace tessarine::testing
