// The steps around the Markdown converter: recognising Markdown files,
// making the file references of an imported deck absolute, reading the
// pictures it names (each once) and the import's status sentence.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsr_model::file {
class Assets;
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

struct StatusLine {
  std::string text;
  bool error = false;
};
// "Imported {}" alone, else with the first message and how many others.
StatusLine status_line(std::string_view file_name, const std::vector<std::string>& messages);

}  // namespace tessarine::document::markdown
