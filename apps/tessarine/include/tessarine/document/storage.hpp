// A document's media bookkeeping as its studio carries it: the file the
// stored media belong to, media added since the last save, the names
// in-memory pictures came with, the two change counters and the saved agent
// conversations. Only the record lives here; the operations that fill and
// write it come with the document files.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tessarine::document::storage {

// An asset row of the document file.
struct AssetInfo {
  std::string id;
  std::string filename;
  std::string mime_type;
  std::string hash;  // lowercase hex SHA-256
  std::uint64_t size = 0;
  friend bool operator==(const AssetInfo&, const AssetInfo&) = default;
};

// A media input waiting to be stored: only its texts so far.
struct PendingInput {
  std::string id;
  std::string name;
  std::string mime_type;
  friend bool operator==(const PendingInput&, const PendingInput&) = default;
};

// The saved agent conversations, kept as the JSON text they were read as,
// with the counter every change raises.
struct Conversations {
  std::optional<std::string> json;
  std::uint64_t changes = 0;
  friend bool operator==(const Conversations&, const Conversations&) = default;
};

struct DocumentMedia {
  std::optional<std::string> path;
  std::optional<std::string> document_id;
  std::uint64_t revision = 0;
  std::map<std::string, AssetInfo> stored;
  std::map<std::string, PendingInput> pending;
  std::map<std::string, std::string> picture_names;
  std::uint64_t changes = 0;
  std::uint64_t saved_changes = 0;
  std::set<std::string> posters_to_refresh;
  std::set<std::string> failed_pictures;
  Conversations conversations;
  friend bool operator==(const DocumentMedia&, const DocumentMedia&) = default;
};

}  // namespace tessarine::document::storage
