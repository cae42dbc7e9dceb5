// A whole PDF export by the program itself under Xvfb: a scripted run
// imports a Markdown deck, answers the PDF dialog, runs the export and
// waits for it; poppler's tools read the file back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/display.hpp"
#include "test_support/xvfb.hpp"

namespace {

namespace fs = std::filesystem;

// The standard output of a tool run from an argument vector (no shell);
// empty when it cannot start.
std::string output_of(const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, 2);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return out;
}

bool have_poppler() { return fs::exists("/usr/bin/pdfinfo") && fs::exists("/usr/bin/pdftotext") && fs::exists("/usr/bin/pdftoppm"); }

class ExportScript : public program_test::ProgramDisplay {
 protected:
  void SetUp() override {
    ProgramDisplay::SetUp();
    if (stopped()) return;
    if (!have_poppler()) {
      if (test_support::under_ci()) FAIL() << "poppler-utils are missing";
      GTEST_SKIP() << "poppler-utils are missing";
    }
    dir_ = fs::path(::testing::TempDir()) / ("tsr-export-script-" + std::to_string(::getpid())) /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::vector<std::string> run(const std::string& script, int& code) {
    const std::string command = std::string(TSR_TESSARINE_EXE) + " --window-size 1280x800 --out '" +
                                (dir_ / "out").string() + "' --script '" + script +
                                "' --new 2>/dev/null; echo \"exit $?\"";
    std::istringstream stream(test_support::run_with_display(xvfb->display(), command));
    std::vector<std::string> lines;
    for (std::string line; std::getline(stream, line);) {
      if (line.starts_with("exit ")) code = std::stoi(line.substr(5));
      if (line.starts_with("TSR_SCRIPT")) lines.push_back(line);
    }
    return lines;
  }

  fs::path dir_;
};

TEST_F(ExportScript, AnImportedDeckExportsOnePdfPagePerSlide) {
  const std::vector<std::string> titles = {"Opening words", "Second thoughts", "Last light"};
  {
    std::ofstream deck(dir_ / "deck.md");
    for (std::size_t i = 0; i < titles.size(); ++i) deck << (i ? "\n---\n\n" : "") << "# " << titles[i] << "\n";
  }
  const fs::path pdf = dir_ / "talk.pdf";
  const std::string script = "[{\"dialog_answer\":{\"import-markdown\":\"" + (dir_ / "deck.md").string() +
                             "\"}},{\"action\":\"import-markdown\"},"
                             // The import reads the file in the background; the export starts after it.
                             "{\"expect_dump\":\"status \\\"Imported deck.md\\\"\"},"
                             "{\"dialog_answer\":{\"export-pdf\":\"" +
                             pdf.string() + "\"}},{\"action\":\"export-run\"},\"wait_export\"]";
  int code = -1;
  const auto lines = run(script, code);
  EXPECT_EQ(code, 0) << ::testing::PrintToString(lines);
  ASSERT_TRUE(fs::exists(pdf)) << ::testing::PrintToString(lines);
  EXPECT_FALSE(fs::exists(dir_ / "talk.pdf.part"));

  const std::string info = output_of({"pdfinfo", pdf.string()});
  EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       960 x 540 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Producer:        Tessarine"), std::string::npos) << info;
  const std::string text = output_of({"pdftotext", pdf.string(), "-"});
  for (const auto& title : titles) EXPECT_NE(text.find(title), std::string::npos) << title << " in " << text;
  const fs::path pages = dir_ / "page";
  (void)output_of({"pdftoppm", "-r", "18", "-png", pdf.string(), pages.string()});
  std::size_t rendered = 0;
  for (const auto& entry : fs::directory_iterator(dir_))
    if (entry.path().filename().string().starts_with("page") && entry.path().extension() == ".png" &&
        fs::file_size(entry.path()) > 0)
      ++rendered;
  EXPECT_EQ(rendered, titles.size());
}

}  // namespace
