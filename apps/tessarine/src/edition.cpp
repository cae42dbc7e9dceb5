/*
 * Finds the managed documents folder and turns document titles into unused paths inside it.
 * new_managed_path takes the folder from managed_directory and hands it to new_path_in, which
 * creates it, cleans the title with file_stem and asks free_name for a name. The result is just a
 * path: until the caller creates the file, the same title gives the same answer. The on/off switch
 * is read once per process, while the folder is looked up at each call.
 */
#include "tessarine/edition.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include "common/utf8.hpp"
#include "tessarine/platform.hpp"

namespace tessarine::edition {

namespace fs = std::filesystem;

// Exactly "1" switches this on. An unset variable, an empty one and "true" all leave it off.
bool managed_documents_value(std::optional<std::string_view> value) {
  return value && *value == "1";
}

bool managed_documents() {
  static const bool on = [] {
    const char* value = std::getenv("TESSARINE_MANAGED_DOCUMENTS");
    return managed_documents_value(value ? std::optional<std::string_view>(value) : std::nullopt);
  }();
  return on;
}

std::expected<fs::path, std::string> managed_directory() {
  if (const char* dir = std::getenv("TESSARINE_MANAGED_DOCUMENTS_DIR")) return fs::path(dir);
  auto shared = platform::native::shared_documents_directory();
  if (!shared) return std::unexpected(shared.error());
  // The managed folder is a sibling of the shared one, so there must be a parent to put it in. The
  // parent of a root path is the root itself, which the second test catches.
  if (!shared->has_parent_path() || shared->parent_path() == *shared) {
    return std::unexpected(std::string(platform::native::kInvalidApplicationFolder));
  }
  return shared->parent_path() / "Documents";
}

namespace {

// canonical needs the path to exist; when it fails, the path is used as given.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  auto out = fs::canonical(path, error);
  return error ? path : out;
}

}  // namespace

// Compares whole components, so "/a/Docs2" is not inside "/a/Docs". The folder counts as inside
// itself.
bool is_inside(const fs::path& path, const fs::path& folder) {
  const auto p = resolved(path);
  const auto f = resolved(folder);
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    // A trailing separator adds an empty last component; it names nothing.
    if (fi->empty() && std::next(fi) == f.end()) break;
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

bool is_managed(const fs::path& path) {
  auto folder = managed_directory();
  return folder && is_inside(path, *folder);
}

std::string file_stem(std::string_view title) {
  // Separators and control characters (C0, DEL and C1) become hyphens.
  std::string cleaned;
  const std::string valid = common::to_valid_utf8(title);
  for (std::size_t i = 0; i < valid.size();) {
    // At least one byte is taken per round, so the loop always moves on.
    const auto length = std::max<std::size_t>(1, common::utf8_sequence_length(valid, i));
    const std::string_view ch(valid.data() + i, length);
    const auto b0 = static_cast<unsigned char>(ch[0]);
    // U+0080 to U+009F are encoded as C2 80 to C2 9F. C2 A0, the no-break space, is kept.
    const bool c1 = length == 2 && b0 == 0xc2 && static_cast<unsigned char>(ch[1]) <= 0x9f;
    if (ch == "/" || ch == ":" || ch == "\\" || (length == 1 && (b0 < 0x20 || b0 == 0x7f)) || c1) {
      cleaned.push_back('-');
    } else {
      cleaned.append(ch);
    }
    i += length;
  }
  auto trim = [](std::string_view s) {
    constexpr std::string_view space = " \t\n\v\f\r";
    const auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return std::string_view{};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
  };
  // Leading dots and white space go together, so a title of only dots and
  // spaces leaves nothing (and no stem makes a hidden file).
  std::string_view stem = trim(cleaned);
  // Repeats because trimming can uncover more dots: ".. .a" becomes ".a" and then "a".
  while (stem.starts_with('.')) {
    while (stem.starts_with('.')) stem.remove_prefix(1);
    stem = trim(stem);
  }
  // At most 120 characters, counted as code points.
  std::size_t end = 0;
  // Steps over whole sequences, so the cut never splits a character.
  for (int count = 0; end < stem.size() && count < 120; ++count)
    end += std::max<std::size_t>(1, common::utf8_sequence_length(stem, end));
  std::string out(stem.substr(0, end));
  if (out.empty()) out = "Untitled";
  return out;
}

fs::path free_name(const fs::path& folder, std::string_view stem) {
  auto taken = [](const fs::path& p) {
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as taken.
    return fs::exists(fs::symlink_status(p, error));
  };
  auto first = folder / (std::string(stem) + ".tessarine");
  if (!taken(first)) return first;
  // Numbering starts at 2: after "Plan.tessarine" comes "Plan 2.tessarine".
  for (std::uint64_t n = 2;; ++n) {
    auto next = folder / (std::string(stem) + " " + std::to_string(n) + ".tessarine");
    if (!taken(next)) return next;
  }
}

std::expected<fs::path, std::string> new_path_in(const fs::path& folder, std::string_view title) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(error.message());
  return free_name(folder, file_stem(title));
}

std::expected<fs::path, std::string> new_managed_path(std::string_view title) {
  auto folder = managed_directory();
  if (!folder) return std::unexpected(folder.error());
  return new_path_in(*folder, title);
}

std::expected<fs::path, std::string> export_staging_directory() {
  auto folder = managed_directory();
  if (!folder) return std::unexpected(folder.error());
  // Just names the folder; nothing is created here.
  return *folder / ".Exports";
}

}  // namespace tessarine::edition
