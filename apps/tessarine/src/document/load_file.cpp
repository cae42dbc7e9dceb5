/*
 * Loads a deck or imports a Markdown file into the editor and studio, and decides which path the
 * document then belongs to. load_start_document settles whether there is anything to load and
 * passes the rest to load_file, which branches on the extension. Both branches install the content
 * before they set the path and the status, and failures before that point leave the open
 * document's content alone.
 */
#include "tessarine/document/load_file.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "common/utf8.hpp"
#include "tessarine/document/markdown.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/edition.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tessarine/state.hpp"

namespace tessarine::document {
namespace {

std::expected<std::string, std::string> read_text(const std::filesystem::path& path) {
  std::error_code error;
  // Directories are ruled out first because on some platforms a stream opens on one and fails only
  // when read, which would give a misleading result.
  if (std::filesystem::is_directory(path, error))
    return std::unexpected(std::string("Is a directory"));
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
      return std::unexpected(std::string("No such file or directory"));
    return std::unexpected(std::string("the file could not be read"));
  }
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (!common::is_valid_utf8(text))
    return std::unexpected(storage::file_name(path) + " does not contain UTF-8 text");
  return text;
}

}  // namespace

std::optional<std::filesystem::path> opened_file(
    const std::optional<std::filesystem::path>& loaded,
    const std::optional<std::filesystem::path>& requested) {
  // A path reported by the loaded document wins. Otherwise the requested one is kept, except where
  // documents are managed and it lies outside them: the document then has no path.
  if (loaded) return loaded;
  if (!requested) return std::nullopt;
  if (edition::managed_documents() && !edition::is_managed(*requested)) return std::nullopt;
  return requested;
}

std::expected<void, std::string> load_file(std::string_view path_text, tsr_blocks::Editor& editor,
                                           state::Studio& studio) {
  const std::string text_path = common::to_valid_utf8(path_text);
  const std::filesystem::path path(text_path);
  if (markdown::is_markdown(text_path)) {
    auto text = read_text(path);
    if (!text) {
      studio->set_status("Import failed: " + text_path + ": " + text.error(), true);
      return std::unexpected(studio->status);
    }
    const auto picked = platform::Picked::file(path);
    auto read = markdown::Markdown::read(picked, *text);
    storage::Loaded loaded(std::move(read.editor), std::move(read.props), std::move(read.pictures));
    storage::native::resolve_legacy_media(loaded, path);
    auto warnings = std::move(loaded).install(editor, studio);
    // An imported deck must not keep a path, or the Markdown file would pass for the deck's own
    // file.
    studio->path.reset();
    read.messages.insert(read.messages.end(), warnings.begin(), warnings.end());
    // The revision has to be read after the install, because the saved marker is worked out from
    // it.
    markdown::status(studio, editor.revision(), picked.name, read.messages);
    return {};
  }
  auto loaded = storage::native::open(path);
  if (!loaded) {
    studio->set_status("Open failed: " + text_path + ": " + loaded.error(), true);
    return std::unexpected(studio->status);
  }
  // Copied out now because install consumes the loaded document on the next line.
  const std::optional<std::filesystem::path> stored =
      loaded->media.path ? std::optional<std::filesystem::path>(*loaded->media.path) : std::nullopt;
  const auto warnings = std::move(*loaded).install(editor, studio);
  studio->path = opened_file(stored, path);
  if (!warnings.empty()) {
    std::string joined;
    for (const auto& warning : warnings) joined += (joined.empty() ? "" : " ") + warning;
    // Warnings are shown as an error in the status, yet the call succeeds, since the deck is
    // already installed.
    studio->set_status(joined, true);
    return {};
  }
  studio->set_status("Opened " + (studio->path ? studio->path->string() : text_path), false);
  return {};
}

std::expected<void, std::string> load_start_document(const std::filesystem::path& path, bool load,
                                                     tsr_blocks::Editor& editor, state::Studio& studio) {
  std::error_code error;
  // False both for a missing file and for metadata that cannot be read.
  const bool exists = std::filesystem::exists(path, error);
  const bool is_markdown = markdown::is_markdown(path.string());
  // A missing deck file still becomes the document's path, whatever load says, so a new deck can
  // start under that name. A missing Markdown file goes on to load_file, which reports the failure
  // if load is set.
  if (!exists && !is_markdown) {
    studio->path = path;
    return {};
  }
  if (!load) return {};
  return load_file(path.string(), editor, studio);
}

}  // namespace tessarine::document
