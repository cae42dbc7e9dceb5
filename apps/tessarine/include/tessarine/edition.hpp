// The managed-documents mode: documents kept in a folder of the program's
// own instead of places the user chooses. Save goes to a free name there,
// files opened from elsewhere are copied in. Off unless
// TESSARINE_MANAGED_DOCUMENTS is exactly "1"; the folder functions also serve
// the staging folder of export copies in the ordinary mode.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessarine::edition {

// TESSARINE_MANAGED_DOCUMENTS is exactly "1"; read once per process.
bool managed_documents();
// The answer for a given value of the variable (none: unset).
bool managed_documents_value(std::optional<std::string_view> value);

// TESSARINE_MANAGED_DOCUMENTS_DIR when set, else "Documents" beside the
// "Shared Documents" folder.
std::expected<std::filesystem::path, std::string> managed_directory();
// Whether the path lies inside the managed folder, both resolved through
// the file system where that works, compared component by component.
bool is_managed(const std::filesystem::path& path);
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// The title made a file stem: separators and control characters become
// "-", white space and leading dots are trimmed, at most 120 characters,
// "Untitled" when nothing is left.
std::string file_stem(std::string_view title);
// "{stem}.tessarine" in the folder, else "{stem} {n}.tessarine" from n = 2,
// the first no file uses.
std::filesystem::path free_name(const std::filesystem::path& folder, std::string_view stem);
// A free path for a new document of that title, the folder created first.
std::expected<std::filesystem::path, std::string> new_managed_path(std::string_view title);
std::expected<std::filesystem::path, std::string> new_path_in(const std::filesystem::path& folder,
                                                              std::string_view title);
// ".Exports" inside the managed folder.
std::expected<std::filesystem::path, std::string> export_staging_directory();

}  // namespace tessarine::edition
