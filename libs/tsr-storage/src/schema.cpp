#include <string_view>

#include "store_impl.hpp"

namespace tsr_storage::native::detail {

namespace {

// The whole schema of a document file. A new file runs everything above the
// marker line; the upgrade to version 2 runs what follows it.
constexpr std::string_view kSchema = R"sql(PRAGMA application_id = 0x54535244;
PRAGMA user_version = 1;

CREATE TABLE document (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  document_id TEXT NOT NULL CHECK (length(document_id) = 36),
  revision INTEGER NOT NULL CHECK (revision > 0),
  json TEXT NOT NULL
) STRICT;

CREATE TABLE asset_blobs (
  hash TEXT PRIMARY KEY NOT NULL
    CHECK (length(hash) = 64 AND hash NOT GLOB '*[^0-9a-f]*'),
  size INTEGER NOT NULL CHECK (size >= 0)
) STRICT;

CREATE TABLE assets (
  id TEXT PRIMARY KEY NOT NULL,
  filename TEXT NOT NULL,
  mime_type TEXT NOT NULL,
  hash TEXT NOT NULL REFERENCES asset_blobs(hash)
) STRICT;

CREATE TABLE asset_chunks (
  hash TEXT NOT NULL REFERENCES asset_blobs(hash),
  chunk_index INTEGER NOT NULL CHECK (chunk_index >= 0),
  bytes BLOB NOT NULL CHECK (length(bytes) BETWEEN 1 AND 1048576),
  PRIMARY KEY (hash, chunk_index)
) STRICT, WITHOUT ROWID;

-- Schema v2
CREATE TABLE sync_state (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  cloud_document_id TEXT NOT NULL,
  replica_id TEXT NOT NULL CHECK (length(replica_id) = 36),
  lane INTEGER NOT NULL CHECK (lane >= 0 AND lane < 262144),
  snapshot BLOB NOT NULL CHECK (length(snapshot) > 0),
  server_vv BLOB,
  role TEXT NOT NULL
    CHECK (role IN ('owner', 'editor', 'commenter', 'viewer')),
  CHECK (
    (lane = 0 AND cloud_document_id = '' AND server_vv IS NULL
      AND role = 'owner')
    OR (lane > 0 AND length(cloud_document_id) = 36)
  )
) STRICT;

PRAGMA user_version = 2;
)sql";

constexpr std::string_view kMarker = "-- Schema v2\n";
static_assert(kSchema.find(kMarker) != std::string_view::npos,
              "bundled schema includes the v2 migration");

}  // namespace

std::string_view schema_v1() { return kSchema.substr(0, kSchema.find(kMarker)); }

std::string_view schema_v2() { return kSchema.substr(kSchema.find(kMarker) + kMarker.size()); }

}  // namespace tsr_storage::native::detail
