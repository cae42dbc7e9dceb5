// The shared assets manifest: per asset id, the file name, MIME type,
// lower-case hexadecimal SHA-256 and size of a media file that belongs to
// the document. The bytes travel outside the CRDT; peers use the manifest
// to know what to fetch and to verify it. Writing and reading the manifest
// are operations of `tsr_sync::Mirror`.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "tsr_sync/error.hpp"

namespace tsr_sync::assets {

inline constexpr std::uint64_t kMaxAssetSize = 536'870'912;  // 512 MiB

struct AssetEntry {
  std::string filename;
  std::string mime;
  std::string hash;
  std::uint64_t size = 0;

  // Fails with "invalid asset manifest entry".
  Result<void> validate(std::string_view id) const;
  friend bool operator==(const AssetEntry&, const AssetEntry&) = default;
};

using Manifest = std::map<std::string, AssetEntry>;

struct CheckedManifest {
  Manifest entries;
  std::set<std::string> rejected;
};

}  // namespace tsr_sync::assets
