// Loading a file into a document at start-up or from an automation script:
// a Markdown file is imported as a new, unsaved deck; anything else is
// opened as a document file. Every outcome is one status sentence.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::document {

// The path a session keeps after an open: the store file actually read, else
// the requested path (none outside the managed folder in managed mode).
std::optional<std::filesystem::path> opened_file(
    const std::optional<std::filesystem::path>& loaded,
    const std::optional<std::filesystem::path>& requested);

// Replaces the editor's and studio's document with the file's; failures
// leave both as they were and say so on the status line. The error is that
// status sentence, for callers that have somewhere else to say it too.
std::expected<void, std::string> load_file(std::string_view path_text, tsr_blocks::Editor& editor,
                                           state::Studio& studio);

// The document named on the command line, before any window exists. A file
// that is not there yet becomes the path a save writes, unless it names
// Markdown: there is nothing to import then, which is a failure like a
// folder or an unreadable file. With `load` off (automated runs) nothing is
// read and only the path is taken. The error is the status sentence.
std::expected<void, std::string> load_start_document(const std::filesystem::path& path, bool load,
                                                     tsr_blocks::Editor& editor, state::Studio& studio);

}  // namespace tessarine::document
