#include "tessarine/open_deck.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/utf8.hpp"
#include "tsr_model/deck.hpp"

namespace tessarine::open {

namespace {

bool is_markdown_name(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".md" || extension == ".markdown";
}

}  // namespace

std::expected<tsr_model::import::Imported, std::string> markdown_deck(const std::filesystem::path& path) {
  const std::string shown = path.string();
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return std::unexpected("The file " + shown + " does not exist.");
  if (std::filesystem::is_directory(status)) {
    return std::unexpected(shown + " is a folder, not a Markdown deck.");
  }
  if (!is_markdown_name(path)) {
    return std::unexpected(shown + " is not a Markdown deck (a .md or .markdown file).");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("The file " + shown + " cannot be read.");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected("The file " + shown + " cannot be read.");
  return tsr_model::import::tessarine_markdown(common::to_valid_utf8(bytes));
}

std::string describe(const tsr_model::import::Imported& imported) {
  const auto deck = tsr_model::deck::derive(imported.editor.blocks());
  std::string out;
  for (const auto& slide : deck.slides) {
    out += std::to_string(slide.index + 1) + ". " + slide.title();
    if (!slide.elements.empty()) {
      out += ":";
      for (std::size_t i = 0; i < slide.elements.size(); ++i) {
        out += i ? ", " : " ";
        out += slide.elements[i].kind.title();
      }
    }
    out += "\n";
  }
  if (!imported.warnings.empty()) {
    out += "Warnings:\n";
    for (const auto& warning : imported.warnings) out += "- " + warning + "\n";
  }
  return out;
}

}  // namespace tessarine::open
