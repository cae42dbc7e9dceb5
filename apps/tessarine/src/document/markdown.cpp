/*
 * Supplies the parts of a Markdown import that deal with files: recognising the extension, turning
 * written references into absolute paths, reading files confined to a folder, and storing pictures
 * in the deck. Pictures::resolve ties these together, trying the deck's folder first and the asset
 * root second, and collects a message for each picture that fails. The status functions then sum
 * up those messages and mark the deck as not saved.
 */
#include "tessarine/document/markdown.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "tessarine/document/images.hpp"
#include "tessarine/pictures.hpp"
#include "tessarine/state.hpp"

namespace tessarine::document::markdown {
namespace {

// The second argument must already be lower case. Only ASCII letters are folded, so the result
// does not depend on the locale.
bool equals_lower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

bool is_link(std::string_view reference) {
  return reference.find("://") != std::string_view::npos || reference.starts_with("data:") ||
         reference.starts_with("blob:");
}

}  // namespace

bool is_markdown(std::string_view path) {
  const std::string ext = std::filesystem::path(std::string(path)).extension().string();
  // Rules out an empty extension and a lone dot. A file named just ".md" has no extension by the
  // filesystem library's rules, so it is not Markdown here, while "notes.MD" is.
  if (ext.size() < 2) return false;
  const std::string_view bare = std::string_view(ext).substr(1);
  if (bare.size() >= 16) return false;
  return equals_lower(bare, "md") || equals_lower(bare, "markdown");
}

std::expected<std::vector<std::uint8_t>, std::string> read_inside(const std::filesystem::path& folder,
                                                                 const std::filesystem::path& file,
                                                                 std::uintmax_t limit) {
  std::error_code error;
  const auto root = std::filesystem::canonical(folder, error);
  if (error) return std::unexpected(error.message());
  // Links are resolved first, so one that points out of the folder is refused.
  const auto target = std::filesystem::canonical(file, error);
  if (error) return std::unexpected(error.message());
  const auto relative = target.lexically_relative(root);
  // With the root /decks/a, the target /decks/b/x.png becomes ../b/x.png and is refused. The first
  // component is compared whole, so a file named "..x" inside the folder still passes. An empty
  // result means that no relative path exists.
  if (relative.empty() || *relative.begin() == "..")
    return std::unexpected(std::string("the file is outside the deck's folder"));
  if (!std::filesystem::is_regular_file(target, error)) return std::unexpected(std::string("it is not a file"));
  const auto size = std::filesystem::file_size(target, error);
  if (error) return std::unexpected(error.message());
  // The size is checked before reading so that an oversized file is not pulled into memory; a file
  // of exactly the limit is accepted.
  if (size > limit) return std::unexpected(std::string("the file is too large"));
  std::ifstream in(target, std::ios::binary);
  if (!in) return std::unexpected(std::string("the file could not be opened"));
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::unexpected(std::string("the file could not be read"));
  return bytes;
}

std::string external_path(const std::optional<std::filesystem::path>& folder,
                          std::string_view reference) {
  // These forms come back as written: there is nothing to join them to, or they are links, the
  // word "none", rooted paths, drive paths such as C:\x.png, or network paths. With the folder
  // /decks, "img/../a.png" becomes /decks/a.png.
  if (!folder || reference.empty() || reference == "none" || is_link(reference) ||
      reference.starts_with('/') || (reference.size() >= 2 && reference[1] == ':') ||
      reference.starts_with("\\\\"))
    return std::string(reference);
  std::error_code error;
  auto joined = std::filesystem::absolute(*folder / std::string(reference), error);
  if (error) joined = *folder / std::string(reference);
  return joined.lexically_normal().string();
}

Pictures::Pictures(std::vector<std::string>& messages, std::optional<std::filesystem::path> folder,
                   tsr_model::file::Assets& pictures, std::filesystem::path asset_root)
    : messages_(messages),
      folder_(std::move(folder)),
      pictures_(pictures),
      asset_root_(std::move(asset_root)) {}

std::string Pictures::resolve(std::string_view reference) {
  if (reference.empty() || reference == "none") return std::string(reference);
  // Results are remembered by the reference as written, failures included, so a picture used on
  // ten slides is stored once and reported at most once.
  if (auto found = resolved_.find(reference); found != resolved_.end()) return found->second;
  const std::string absolute = external_path(folder_, reference);
  std::string name = std::filesystem::path(std::string(reference)).filename().string();
  if (name.empty()) name = std::string(reference);
  // The absolute path is the fallback result, so a picture that cannot be stored still points at
  // its file. Links skip the block below and keep their text.
  std::string result = absolute;
  if (!is_link(reference)) {
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string why = "the file was not found";
    if (folder_) {
      auto inside = read_inside(*folder_, absolute, pictures::kMaxPictureFileBytes);
      if (inside) {
        bytes = std::move(*inside);
      } else {
        why = inside.error();
      }
    }
    // The asset root is tried with the original reference, not the joined path. If that fails too,
    // the message gives the reason from the deck's folder.
    if (!bytes) bytes = pictures::confined_file(asset_root_, std::string(reference));
    if (!bytes) {
      messages_.push_back("Picture \"" + std::string(reference) + "\" could not be loaded: " + why);
    } else if (auto stored = store_image_bytes(pictures_, name, *bytes)) {
      if (stored->notice) messages_.push_back(*stored->notice);
      result = stored->id;
    } else {
      messages_.push_back(stored.error());
    }
  }
  resolved_.emplace(std::string(reference), result);
  return result;
}

StatusLine status_line(std::string_view file_name, const std::vector<std::string>& messages) {
  const std::string head = "Imported " + std::string(file_name);
  if (messages.empty()) return {head, false};
  if (messages.size() == 1) return {head + " • " + messages.front(), true};
  // Just the first message is spelled out: three messages give the first one followed by "(+2
  // more)".
  return {head + " • " + messages.front() + " (+" + std::to_string(messages.size() - 1) + " more)",
          true};
}

void status(state::Studio& studio, std::uint64_t editor_revision, std::string_view file_name,
            const std::vector<std::string>& messages) {
  // One less than the current revision cannot match it, so the import counts as unsaved. At
  // revision 0 the unsigned value wraps to the maximum, which differs as well.
  studio->saved = tsr_document_session::SavedMarker{editor_revision - 1, studio->props.revision()};
  // No saved text either: the imported text itself is not saved anywhere.
  studio.saved_text.reset();
  const auto line = status_line(file_name, messages);
  studio->set_status(line.text, line.error);
}

}  // namespace tessarine::document::markdown
