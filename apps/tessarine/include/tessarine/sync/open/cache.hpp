// The original working copy of a shared document: the folder each account
// keeps per shared document ("Shared Documents/{account}/{document}"), its
// record "original.json" naming the copy, writing that record, and finding
// and verifying a copy through the record or, without one, in the folder.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "common/uuid.hpp"

namespace tessarine::sync::open::cache {

// A copy found: its path and its own document id.
struct Found {
  std::filesystem::path path;
  common::Uuid document_id;
  friend bool operator==(const Found&, const Found&) = default;
};

// The record: the marked form, or a bare path (read, never written).
struct Marked {
  std::string path;
  common::Uuid replica;
  std::optional<common::Uuid> document_id;
  friend bool operator==(const Marked&, const Marked&) = default;
};
using OriginalWorkingCopy = std::variant<Marked, std::string>;
// Compact JSON: {"path":…,"replica":…,"document_id":…}.
std::string write_record(const Marked& record);
// The marked form first, then the path form.
std::expected<OriginalWorkingCopy, std::string> read_record(std::string_view json);

// "{shared documents}/{account}/{document}".
std::expected<std::filesystem::path, std::string> folder(const common::Uuid& account,
                                                         const common::Uuid& document);

// Writes "original.json" in the folder through a temporary file and a rename.
std::expected<void, std::string> write_original(const std::filesystem::path& folder,
                                                const std::filesystem::path& copy,
                                                const common::Uuid& replica,
                                                const std::optional<common::Uuid>& document_id);
// On the network runtime's blocking pool; a failure is only logged.
void remember_original(common::Uuid account, common::Uuid document, common::Uuid replica,
                       std::optional<common::Uuid> document_id, std::filesystem::path copy);

std::optional<Found> verified_original(const std::filesystem::path& path, bool check,
                                       const std::optional<common::Uuid>& expected);
std::optional<Found> find_original(const std::filesystem::path& folder,
                                   const common::Uuid& document);
std::expected<std::optional<Found>, std::string> find_uncatalogued_original(
    const std::filesystem::path& folder, const common::Uuid& document, const common::Uuid& account);

}  // namespace tessarine::sync::open::cache
