// The steps around the Markdown converter: recognising Markdown files,
// making the file references of an imported deck absolute, reading the
// pictures it names (each once) and the import's status sentence.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tsr_blocks/editor.hpp"
#include "tsr_model/file.hpp"
#include "tsr_model/props.hpp"

namespace tessarine::platform {
struct Picked;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::document::markdown {

// "md" or "markdown" in any ASCII case; no extension, or one of 16 bytes or
// more, is not Markdown.
bool is_markdown(std::string_view path);

// The reference made absolute against the Markdown file's folder; URLs,
// "data:" and "blob:" references, absolute and drive paths, "none" and the
// empty text stay as they are, and so does everything without a folder.
std::string external_path(const std::optional<std::filesystem::path>& folder,
                          std::string_view reference);

// The bytes of `file` when, links resolved, it is a regular file of at most
// `limit` bytes inside `folder`; otherwise why not, as a clause for a
// message. A deck names its files, so it must not reach beyond its folder.
std::expected<std::vector<std::uint8_t>, std::string> read_inside(const std::filesystem::path& folder,
                                                                 const std::filesystem::path& file,
                                                                 std::uintmax_t limit);

// Resolves the picture references of one import into picture ids of
// `pictures`. A reference is read only where it stays inside the Markdown
// file's folder tree (links resolved), or by name under the asset root;
// anything else is reported as not loaded.
class Pictures {
 public:
  Pictures(std::vector<std::string>& messages, std::optional<std::filesystem::path> folder,
           tsr_model::file::Assets& pictures, std::filesystem::path asset_root);

  std::string resolve(std::string_view reference);

 private:
  std::vector<std::string>& messages_;
  std::optional<std::filesystem::path> folder_;
  tsr_model::file::Assets& pictures_;
  std::filesystem::path asset_root_;
  std::map<std::string, std::string, std::less<>> resolved_;
};

// A Markdown file read as a deck: its pictures in `pictures`, its chart
// data files read into the charts, its videos, models and look-up tables
// referred to by absolute paths; the converter's warnings, then every
// reference that could not be used, in `messages`.
struct Markdown {
  tsr_blocks::Editor editor;
  tsr_model::props::Props props;
  std::vector<std::string> messages;
  tsr_model::file::Assets pictures;

  static Markdown read(const platform::Picked& file, std::string_view text);
  // As `read`, pictures named without a folder looked for under `asset_root`.
  static Markdown read(const platform::Picked& file, std::string_view text,
                       const std::filesystem::path& asset_root);
};

struct StatusLine {
  std::string text;
  bool error = false;
};
// "Imported {}" alone, else with the first message and how many others.
StatusLine status_line(std::string_view file_name, const std::vector<std::string>& messages);
// After an import is installed: marks it unsaved (one editor revision
// behind the saved marker, so saving asks for a place) and reports it.
void status(state::Studio& studio, std::uint64_t editor_revision, std::string_view file_name,
            const std::vector<std::string>& messages);

}  // namespace tessarine::document::markdown
