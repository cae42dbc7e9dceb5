// Scripted runs of the program on a document the test makes and saves in
// its own folder; the run writes its shots and dumps to "out" there.
#pragma once

#include <filesystem>
#include <string>

#include "program_display.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/state.hpp"
#include "test_support/paths.hpp"

namespace program_test {

class SavedDocumentScript : public ScriptedProgram {
 protected:
  // The document saved as "keyed.tessarine" in the test's folder.
  std::filesystem::path save_document(tsr_blocks::Editor& editor, tessarine::state::Studio& studio) {
    auto data = tessarine::document::storage::prepare(editor, studio);
    EXPECT_TRUE(data) << (data ? "" : data.error());
    const std::filesystem::path path = folder / "keyed.tessarine";
    namespace native = tessarine::document::storage::native;
    if (data) {
      const auto saved = native::save(path, std::nullopt, 0, *data, native::Replace::No);
      EXPECT_TRUE(saved) << (saved ? "" : saved.error());
    }
    return path;
  }

  // The program in a 1280 x 800 window on `document`, driven by `script`.
  ProgramRun run(const std::string& script, const std::filesystem::path& document) {
    const std::string command = "timeout 240 " + std::string(TSR_TESSARINE_EXE) +
                                " --window-size 1280x800 --out '" + (folder / "out").string() +
                                "' --script '" + script + "' '" + document.string() + "' 2>'" +
                                (folder / "stderr.log").string() + "'";
    return run_program(command);
  }
  std::string dump(const std::string& name) { return read_file(folder / "out" / (name + ".txt")); }
  std::string stderr_text() { return read_file(folder / "stderr.log"); }
};

}  // namespace program_test
