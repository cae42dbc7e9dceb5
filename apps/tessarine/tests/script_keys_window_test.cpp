// Scripted keys and typing against the real keyboard, in the program's
// window under Xvfb: the same script, once with its `key` and `type` steps
// and once with the keys pressed through the window system (xdotool),
// leaves the same document and the same keyboard owner. A Return on the
// stage hands the keys to the editor and types nothing, a Return in the
// editor splits the block, "#" and a space make a heading through the
// input rules, and Tab takes the word completion's offer.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "program_display.hpp"
#include "test_support/paths.hpp"
#include "test_support/xvfb.hpp"

namespace {

namespace fs = std::filesystem;

struct KeysCase;

class ScriptKeysWindow : public program_test::ScriptedProgram {
 protected:
  void expect_same_state(const KeysCase& c);

  void SetUp() override {
    ScriptedProgram::SetUp();
    if (stopped()) return;
    if (!test_support::require_tool("xdotool")) GTEST_SKIP() << "no xdotool";
  }

  // The run with the keys pressed by xdotool: the script stops at its
  // "ready" dump and waits `frames` frames, within which the keys arrive.
  ProgramRun run_with_real_keys(const std::string& script, const std::string& keys) {
    const fs::path out = folder / "real";
    fs::remove_all(out);
    const std::string ready = (out / "ready.txt").string();
    const std::string command = "cd '" + folder.string() + "' && " +
                                std::string(TSR_TESSARINE_EXE) + " --window-size 1280x800 --out '" +
                                out.string() + "' --script '" + script + "' > '" +
                                (folder / "log.txt").string() +
                                "' 2>/dev/null & pid=$!; "
                                "for i in $(seq 600); do [ -e '" +
                                ready +
                                "' ] && break; sleep 0.05; done; "
                                "wid=$(xdotool search --onlyvisible --name '^Untitled - "
                                "Tessarine$' 2>/dev/null | head -1); "
                                "xdotool windowfocus --sync \"$wid\" >/dev/null 2>&1; " +
                                keys +
                                " >/dev/null 2>&1; "
                                "wait $pid; echo \"exit $?\"; cat '" +
                                (folder / "log.txt").string() + "'";
    std::istringstream stream(test_support::run_with_display(xvfb->display(), command));
    ProgramRun run;
    for (std::string line; std::getline(stream, line);) {
      if (line.starts_with("exit ")) run.code = std::stoi(line.substr(5));
      if (line.starts_with("TSR_SCRIPT")) run.lines.push_back(line);
    }
    return run;
  }

  // The parts of a dump the keys change: who has the keyboard, the
  // document's state and its blocks with the caret.
  static std::string edited_state(const std::string& dump) {
    std::istringstream in(dump);
    std::string out;
    bool blocks = false;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("## ")) blocks = line.starts_with("## blocks");
      if (blocks || line.starts_with("keyboard ") || line.starts_with("document ") ||
          (line.starts_with("slide ") && !line.starts_with("slide textures")) ||
          line.starts_with("element "))
        out += line + "\n";
    }
    return out;
  }
};

// The same keys, scripted and pressed through xdotool. Each case is a test
// of its own, so that CTest runs the eight program runs side by side.
struct KeysCase {
  const char* name;
  const char* setup;     // script steps before the keys
  const char* injected;  // the keys as script steps
  const char* real;      // the same keys through xdotool
  const char* changed;   // a line the keys must leave in the dump
};

constexpr const char* kEmptyParagraph =
    R"({"cursor":{"block":"One process","offset":9999}},{"key":"return"},{"wait":3},)";

constexpr KeysCase kCases[] = {
    {"Return on the stage",
     R"({"cursor":{"block":"Tessarine","offset":0}},{"stage_click":"element"},{"wait":3},)",
     R"({"key":"return"},)", "xdotool key Return", "keyboard the editor"},
    {"Return in the editor", R"({"cursor":{"block":"Tessarine","offset":9}},)", R"({"key":"return"},)",
     "xdotool key Return", "Paragraph \", drawn by tsr_ecs\" > caret 0"},
    {"# and a space", kEmptyParagraph, R"({"type":"# "},)", "xdotool type '# '", "Heading \"\" > caret 0"},
    {"Tab takes the completion", kEmptyParagraph, R"({"type":"Tessa"},{"wait":40},{"key":"tab"},)",
     "xdotool type Tessa; sleep 1; xdotool key Tab", "Paragraph \"Tessarine"},
};

void ScriptKeysWindow::expect_same_state(const KeysCase& c) {
  const char* editor = R"({"mouse_click":{"text":"Tessarine, drawn by tsr_ecs","nth":1}},{"wait":3},)";
  const std::string before = std::string("[") + editor + c.setup + R"({"dump":"ready"},)";
  const std::string after = R"({"wait":90},{"dump":"after"}])";
  const auto injected = run_script(TSR_TESSARINE_EXE, before + c.injected + after, folder / "injected");
  expect_passed(injected);
  const auto real = run_with_real_keys(before + R"({"wait":150},)" + after, c.real);
  expect_passed(real);
  const std::string ready = edited_state(read("injected/ready.txt"));
  const std::string scripted = edited_state(read("injected/after.txt"));
  const std::string pressed = edited_state(read("real/after.txt"));
  ASSERT_FALSE(scripted.empty()) << c.name << ::testing::PrintToString(injected.lines);
  EXPECT_NE(scripted, ready) << c.name << ": the keys changed nothing\n" << scripted;
  EXPECT_NE(scripted.find(c.changed), std::string::npos) << c.name << "\n" << scripted;
  EXPECT_EQ(scripted, pressed) << c.name << ": the scripted keys left another state than the real keys";
}

TEST_F(ScriptKeysWindow, InjectedReturnOnTheStageLeavesWhatARealOneLeaves) {
  if (!stopped()) expect_same_state(kCases[0]);
}

TEST_F(ScriptKeysWindow, InjectedReturnInTheEditorLeavesWhatARealOneLeaves) {
  if (!stopped()) expect_same_state(kCases[1]);
}

TEST_F(ScriptKeysWindow, InjectedHashAndSpaceLeaveWhatRealOnesLeave) {
  if (!stopped()) expect_same_state(kCases[2]);
}

TEST_F(ScriptKeysWindow, InjectedTabCompletionLeavesWhatARealOneLeaves) {
  if (!stopped()) expect_same_state(kCases[3]);
}

}  // namespace
