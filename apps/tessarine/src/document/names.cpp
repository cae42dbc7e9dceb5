/*
 * Works on document paths as text and names: comparing them, keeping the recent list, labelling
 * its entries, and giving a path the document extension. Except for canonical, and same_path and
 * remember included, these functions do not touch the disk, so two spellings that meet through a
 * link count as different paths.
 */
#include "tessarine/document/names.hpp"

#include <algorithm>
#include <cstddef>
#include <system_error>

namespace tessarine::document {
namespace {

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

// The components that name something: repeated and trailing separators and
// interior "." add nothing.
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : path) {
    // A trailing separator shows up as an empty last component. A leading "." is kept, so "a/./b/"
    // equals "a/b", but "./a" does not equal "a".
    if (part.empty()) continue;
    if (part == "." && !out.empty()) continue;
    out.push_back(part);
  }
  return out;
}

// The path without trailing separators, so "/a/" names "a" as its file.
std::filesystem::path trimmed(const std::filesystem::path& path) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return std::filesystem::path(text);
}

// Text of a path for display; file names are bytes, shown as they are.
std::string display(const std::filesystem::path& path) { return path.string(); }

std::string plain_label(const std::filesystem::path& raw,
                        std::optional<std::string_view> extension) {
  const std::filesystem::path path = trimmed(raw);
  const std::filesystem::path name = path.filename();
  // Such paths have no usable file name, so the whole text is shown as given.
  if (name.empty() || name == ".." || name == "." || path == path.root_path()) return display(raw);
  if (extension) {
    std::string ext = path.extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    // The extension is hidden only when it matches: for "abc", /x/Plan.ABC gives "Plan" and
    // /x/Plan.txt stays "Plan.txt".
    if (!ext.empty() && equals_ascii_nocase(ext, *extension)) return path.stem().string();
  }
  return name.string();
}

std::string parent_text(const std::filesystem::path& raw) {
  const std::filesystem::path path = trimmed(raw);
  if (path == path.root_path()) return {};
  return display(path.parent_path());
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components(a) == components(b);
}

void remember(std::vector<std::filesystem::path>& recent, const std::filesystem::path& path) {
  // Removing equal entries first moves a reopened document to the front without a duplicate. The
  // path must not refer to an element of the list, because erasing shifts the elements while it is
  // still being compared.
  std::erase_if(recent, [&](const std::filesystem::path& entry) { return same_path(entry, path); });
  recent.insert(recent.begin(), path);
  if (recent.size() > kRecentLimit) recent.resize(kRecentLimit);
}

std::vector<std::string> recent_labels(const std::vector<std::filesystem::path>& paths,
                                       std::optional<std::string_view> extension) {
  std::vector<std::string> plain;
  plain.reserve(paths.size());
  for (const auto& path : paths) plain.push_back(plain_label(path, extension));
  std::vector<std::string> labels;
  labels.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Labels that occur more than once get their folder added, so /a/Plan and /b/Plan become "Plan
    // — /a" and "Plan — /b". The result keeps the order of paths, one label each.
    const auto count = std::count(plain.begin(), plain.end(), plain[i]);
    labels.push_back(count >= 2 ? plain[i] + " — " + parent_text(paths[i]) : plain[i]);
  }
  return labels;
}

std::filesystem::path document_extension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  if (equals_ascii_nocase(ext, kDocumentExtension)) return path;
  std::filesystem::path out = path;
  // Another extension is replaced, not extended, and a name without one gains it.
  out.replace_extension(std::string(kDocumentExtension));
  return out;
}

std::filesystem::path canonical(const std::filesystem::path& path) {
  std::error_code error;
  auto resolved = std::filesystem::canonical(path, error);
  if (!error) return resolved;
  // Resolving fails for a file that does not exist yet; the absolute form then serves, with links
  // and ".." left in. The call resets error, so the return tests this second step.
  auto absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute;
}

}  // namespace tessarine::document
