// Recent documents and the path operations every file operation shares:
// the recent list, its labels for menus and the welcome window, giving a
// path the document extension, and canonical paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessarine::document {

// At most this many recent documents are kept.
inline constexpr std::size_t kRecentLimit = 10;
// The document file extension, compared without ASCII case.
inline constexpr std::string_view kDocumentExtension = "tessarine";

// Paths compare component by component: "a/b" and "a//b/" are one path.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Puts `path` at the front of `recent` (most recent first), dropping any
// equal entry and cutting the list to `kRecentLimit`.
void remember(std::vector<std::filesystem::path>& recent, const std::filesystem::path& path);

// One label per path, in list order: the file stem when `extension` matches
// the path's (without ASCII case), else the file name; a label shared by two
// or more paths is followed by " — " and the parent folder.
std::vector<std::string> recent_labels(const std::vector<std::filesystem::path>& paths,
                                       std::optional<std::string_view> extension);

// The path with the document extension ("Deck.md" → "Deck.tessarine"); a
// path that already has it, in any case, is unchanged.
std::filesystem::path document_extension(const std::filesystem::path& path);

// The path resolved by the file system; when that fails (a missing file),
// made absolute against the current directory without resolving.
std::filesystem::path canonical(const std::filesystem::path& path);

}  // namespace tessarine::document
