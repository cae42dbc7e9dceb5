// Whole exports by the program itself under Xvfb, driven by scripted runs:
// a PDF straight after a Markdown import, a folder of pictures chosen on
// the export sheet's Images tab, and the sheet's Markdown copied to the
// clipboard. poppler's tools read the PDF back, the pictures are decoded
// and measured, and xclip reads the clipboard while the program holds it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_display.hpp"
#include "test_support/display.hpp"
#include "test_support/region.hpp"
#include "test_support/xvfb.hpp"
#include "window/screenshot.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A child process started from an argument vector (no shell) on the test
// display, its standard output collected when it is waited for.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::string& display) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, 2);
      ::setenv("DISPLAY", display.c_str(), 1);
      std::vector<char*> argv;
      for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    fd_ = fds[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { (void)wait(); }

  // The output, and the exit code (-1 when it did not exit normally).
  std::string wait(int* code = nullptr) {
    if (fd_ >= 0) {
      char buffer[4096];
      for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) out_.append(buffer, static_cast<std::size_t>(n));
      ::close(fd_);
      fd_ = -1;
    }
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    if (code) *code = code_;
    return out_;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int code_ = -1;
  std::string out_;
};

bool have_tools() {
  for (const char* tool : {"/usr/bin/pdfinfo", "/usr/bin/pdftotext", "/usr/bin/pdftoppm", "/usr/bin/xclip"})
    if (!fs::exists(tool)) return false;
  return true;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A JSON string literal of a path.
std::string js(const fs::path& path) {
  std::string out = "\"";
  for (const char c : path.string()) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

class ExportScript : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    if (!have_tools()) {
      if (test_support::under_ci()) FAIL() << "poppler-utils or xclip are missing";
      GTEST_SKIP() << "poppler-utils or xclip are missing";
    }
    dir_ = fs::path(::testing::TempDir()) / ("tsr-export-script-" + std::to_string(::getpid())) /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream deck(dir_ / "deck.md");
    for (std::size_t i = 0; i < titles_.size(); ++i) deck << (i ? "\n---\n\n" : "") << "# " << titles_[i] << "\n";
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::vector<std::string> args(const std::string& script) const {
    return {TSR_TESSARINE_EXE, "--window-size", "1280x800", "--out", (dir_ / "out").string(), "--script", script,
            "--new"};
  }
  static std::vector<std::string> result_lines(const std::string& output) {
    std::istringstream stream(output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);)
      if (line.starts_with("TSR_SCRIPT")) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> run(const std::string& script, int& code) {
    Child child(args(script), xvfb->display());
    return result_lines(child.wait(&code));
  }
  std::string import_steps() const {
    return "{\"dialog_answer\":{\"import-markdown\":" + js(dir_ / "deck.md") + "}},{\"action\":\"import-markdown\"},";
  }

  const std::vector<std::string> titles_ = {"Opening words", "Second thoughts", "Last light"};
  fs::path dir_;
};

TEST_F(ExportScript, AnImportedDeckExportsOnePdfPagePerSlide) {
  const fs::path pdf = dir_ / "talk.pdf";
  // The export runs in the frame of the import: it must see the imported slides.
  const std::string script = "[" + import_steps() + "{\"dialog_answer\":{\"export-pdf\":" + js(pdf) +
                             "}},{\"action\":\"export-run\"},\"wait_export\",\"dump\",\"shot\"]";
  int code = -1;
  const auto lines = run(script, code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
  ASSERT_TRUE(fs::exists(pdf)) << ::testing::PrintToString(lines);
  EXPECT_FALSE(fs::exists(dir_ / "talk.pdf.part"));

  // The finished export says so, and the hidden status bar comes up for it:
  // the bottom strip of the window holds its text in the middle.
  std::ifstream in(dir_ / "out" / "step-06.txt");
  std::stringstream dump;
  dump << in.rdbuf();
  // The dump cuts long status lines short.
  const auto status = dump.str().find("\nstatus \"");
  ASSERT_NE(status, std::string::npos) << dump.str().substr(0, 1500);
  EXPECT_EQ(dump.str().substr(status + 1, 29), "status \"Exported 3 pages to /")
      << dump.str().substr(status, 200);
  EXPECT_NE(dump.str().find("StatusBar [0,776 1280x24]"), std::string::npos) << dump.str().substr(0, 1500);
  const auto shot = window::load_png(dir_ / "out" / "step-07.png");
  ASSERT_TRUE(shot) << shot.error();
  const test_support::Picture picture{shot->width, shot->height, shot->rgba};
  ASSERT_EQ(picture.height, 800u);
  const auto message = test_support::region(picture, 400, 777, 880, 800);
  EXPECT_LT(message.min[0], 140) << "the sentence's ink: " << message.describe();
  EXPECT_GT(message.mean[0], 200) << "on the light bar: " << message.describe();

  Child info({"pdfinfo", pdf.string()}, xvfb->display());
  const std::string facts = info.wait();
  EXPECT_NE(facts.find("Pages:           3\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("Page size:       960 x 540 pts"), std::string::npos) << facts;
  EXPECT_NE(facts.find("Producer:        Tessarine"), std::string::npos) << facts;
  Child text({"pdftotext", pdf.string(), "-"}, xvfb->display());
  const std::string words = text.wait();
  for (const auto& title : titles_) EXPECT_NE(words.find(title), std::string::npos) << title << " in " << words;
  Child pages({"pdftoppm", "-r", "18", "-png", pdf.string(), (dir_ / "page").string()}, xvfb->display());
  (void)pages.wait();
  std::size_t rendered = 0;
  for (const auto& entry : fs::directory_iterator(dir_))
    if (entry.path().filename().string().starts_with("page") && entry.path().extension() == ".png" &&
        fs::file_size(entry.path()) > 0)
      ++rendered;
  EXPECT_EQ(rendered, titles_.size());
}

// A click focuses the tab it lands on; Escape still closes the sheet.
TEST_F(ExportScript, EscapeClosesTheSheetAfterAClickOnATab) {
  const std::string script = R"js([{"action":"export-sheet"},{"wait":3},{"expect_dump":"export sheet open"},)js"
                             R"js({"click":"Images"},{"wait":2},{"expect_dump":"format images"},)js"
                             R"js({"key":"escape"},{"wait":3},{"expect_dump":"export sheet closed"}])js";
  int code = -1;
  const auto lines = run(script, code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
}

TEST_F(ExportScript, TheImagesTabExportsOnePicturePerSlideNamedByTitle) {
  const fs::path folder = dir_ / "pictures";
  fs::create_directories(folder);
  // The gated step lets the import settle: installing a deck closes sheets.
  const std::string script = "[" + import_steps() +
                             "{\"expect_dump\":\"status \\\"Imported deck.md\\\"\"},"
                             "{\"action\":\"export-sheet\"},"
                             "{\"click\":\"Movie\"},"
                             "{\"expect_dump\":\"export sheet open (the ex.* values below) \u00B7 format movie\"},"
                             "{\"click\":\"Images\"},{\"shot\":\"images-tab\"},"
                             "{\"expect_dump\":\"export sheet open (the ex.* values below) \u00B7 format images\"},"
                             "{\"dialog_answer\":{\"export-folder\":" +
                             js(folder) + "}},{\"action\":\"export-run\"},\"wait_export\"]";
  int code = -1;
  const auto lines = run(script, code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);

  // The sheet in the shot: the Images tab chosen, the tab bar around it.
  const auto shot = window::load_png(dir_ / "out" / "images-tab.png");
  ASSERT_TRUE(shot) << shot.error();
  const test_support::Picture picture{shot->width, shot->height, shot->rgba};
  const auto images_tab = test_support::region(picture, 290, 106, 370, 110);
  const auto pdf_tab = test_support::region(picture, 196, 106, 276, 110);
  EXPECT_TRUE(images_tab.all_near({255, 255, 255, 255}, 6)) << "the chosen tab is white: " << images_tab.describe();
  EXPECT_TRUE(pdf_tab.all_near({0xEC, 0xEC, 0xEF, 255}, 6)) << "the others show the bar: " << pdf_tab.describe();
  // Below the texts and the form the sheet's own background covers the
  // work area (away from the middle, where the display's own pointer may
  // hover a control under the sheet and leave its tooltip).
  for (const auto& [x0, y0, x1, y1] : {std::array{900, 500, 1260, 780}, std::array{190, 480, 560, 780}}) {
    const auto bare = test_support::region(picture, x0, y0, x1, y1);
    EXPECT_TRUE(bare.all_near({0xF7, 0xF7, 0xF8, 255}, 6)) << "the sheet covers the work area at " << x0 << ","
                                                           << y0 << ": " << bare.describe();
  }

  const std::vector<std::string> names = {"01-opening-words.png", "02-second-thoughts.png", "03-last-light.png"};
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, names.size());
  for (const auto& name : names) {
    const auto image = window::load_png(folder / name);
    ASSERT_TRUE(image) << name << ": " << image.error();
    EXPECT_EQ(image->width, 1920U) << name;
    EXPECT_EQ(image->height, 1080U) << name;
    const test_support::Picture slide{image->width, image->height, image->rgba};
    // The title sits in the upper left; the lower right is the slide's plain background.
    const auto corner = test_support::region(slide, 1500, 800, 1900, 1060);
    const auto title = test_support::region(slide, 0, 0, 1920, 540);
    EXPECT_LT(corner.max[0] - corner.min[0], 8) << name << " background " << corner.describe();
    EXPECT_GT(title.max[0] - title.min[0], 100) << name << " title " << title.describe();
  }
}

TEST_F(ExportScript, TheMarkdownSheetCopiesTheDeckToTheClipboard) {
  const fs::path file = dir_ / "deck-out.md";
  // The program keeps running a while after the copy, so that the clipboard,
  // which it owns, can be read; then the same Markdown goes to a file.
  const std::string script = "[" + import_steps() +
                             "{\"expect_dump\":\"status \\\"Imported deck.md\\\"\"},"
                             "{\"action\":\"export-markdown-sheet\"},{\"click\":\"Copy to Clipboard\"},"
                             "{\"expect_dump\":\"status \\\"Markdown copied to clipboard\\\"\"},"
                             "{\"wait_ms\":8000},{\"dialog_answer\":{\"export\":" +
                             js(file) + "}},{\"action\":\"export-run\"}]";
  Child program(args(script), xvfb->display());
  std::string clipboard;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end) {
    Child read({"xclip", "-o", "-selection", "clipboard"}, xvfb->display());
    clipboard = read.wait();
    if (clipboard.find(titles_.back()) != std::string::npos) break;
    std::this_thread::sleep_for(200ms);
  }
  int code = -1;
  const auto lines = result_lines(program.wait(&code));
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
  for (const auto& title : titles_) EXPECT_NE(clipboard.find("# " + title), std::string::npos) << clipboard;
  ASSERT_TRUE(fs::exists(file)) << ::testing::PrintToString(lines);
  EXPECT_EQ(clipboard, read_file(file)) << "the clipboard holds the deck's Markdown";
}

}  // namespace
