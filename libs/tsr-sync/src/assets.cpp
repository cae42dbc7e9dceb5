/*
 * Stores the shared assets manifest in the document's root map "assets", one child map per asset
 * id. `record_asset` is the checked way in: it validates, leaves an existing id untouched and
 * commits. `write_asset` neither validates nor commits, so both fall to its caller. Reading
 * applies the same validation again and sorts the ids into accepted entries and rejected keys.
 */
#include "tsr_sync/assets.hpp"

#include <algorithm>

#include "tsr_sync/mirror.hpp"

namespace tsr_sync {

namespace assets {

Result<void> AssetEntry::validate(std::string_view id) const {
  auto invalid = [] { return std::unexpected(Error::invalid("invalid asset manifest entry")); };
  if (id.empty() || id.size() > 1024) return invalid();
  if (filename.empty() || filename.size() > 4096) return invalid();
  if (mime.empty() || mime.size() > 255 || mime.find_first_of("\r\n") != std::string::npos) return invalid();
  // Uppercase digits are refused, so one hash has one spelling and the string comparison in
  // `record_asset` holds.
  if (hash.size() != 64 || !std::all_of(hash.begin(), hash.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
      }))
    return invalid();
  if (size < 1 || size > kMaxAssetSize) return invalid();
  return {};
}

}  // namespace assets

namespace {

// An entry as stored; none when a field is missing or of another kind.
std::optional<assets::AssetEntry> read_entry(crdt::Doc& doc, const crdt::Value& value) {
  const auto* id = value.container();
  if (!id || id->kind() != crdt::ContainerKind::Map) return std::nullopt;
  auto map = doc.map_at(*id);
  auto text = [&](std::string_view key) -> std::optional<std::string> {
    auto v = map.get(key);
    const auto* s = v ? std::get_if<std::string>(&v->data) : nullptr;
    return s ? std::optional(*s) : std::nullopt;
  };
  auto filename = text("filename"), mime = text("mime"), hash = text("hash");
  auto size = map.get("size");
  const auto* n = size ? std::get_if<std::int64_t>(&size->data) : nullptr;
  // A negative size must stop here: the cast below would turn -1 into 2^64 - 1.
  if (!filename || !mime || !hash || !n || *n < 0) return std::nullopt;
  return assets::AssetEntry{*filename, *mime, *hash, static_cast<std::uint64_t>(*n)};
}

}  // namespace

Result<void> Mirror::write_asset(std::string_view id, const assets::AssetEntry& entry) {
  auto child = doc_->map("assets").child(id, crdt::ContainerKind::Map);
  if (!child) return crdt_error(child.error());
  auto map = doc_->map_at(*child);
  // The size is stored signed; 2^63 or more would turn negative and `read_entry` would refuse the
  // entry.
  const std::pair<std::string_view, crdt::Value> fields[] = {
      {"filename", crdt::Value(entry.filename)},
      {"mime", crdt::Value(entry.mime)},
      {"hash", crdt::Value(entry.hash)},
      {"size", crdt::Value(static_cast<std::int64_t>(entry.size))},
  };
  for (const auto& [key, value] : fields)
    if (auto r = map.set(key, value); !r) return crdt_error(r.error());
  return {};
}

Result<void> Mirror::record_asset(std::string_view id, const assets::AssetEntry& entry) {
  if (auto r = entry.validate(id); !r) return r;
  if (!doc_->map("assets").get(id)) {
    if (auto r = write_asset(id, entry); !r) return r;
    doc_->commit("asset:manifest");
    return {};
  }
  // An id that is already present is never overwritten. Recording an equal entry again succeeds
  // without a commit; a different one is a conflict, and so is a stored entry that fails the
  // checks, because it is missing from `entries`.
  auto manifest = asset_manifest_checked();
  auto found = manifest.entries.find(std::string(id));
  if (found != manifest.entries.end() && found->second == entry) return {};
  return std::unexpected(Error::invalid("conflicting asset identity"));
}

Result<void> Mirror::forget_assets() {
  auto root = doc_->map("assets");
  std::size_t removed = 0;
  for (const auto& key : root.keys()) {
    if (auto r = root.remove(key); !r) return crdt_error(r.error());
    ++removed;
  }
  // An already empty manifest makes no commit.
  if (removed > 0) doc_->commit("asset:manifest");
  return {};
}

assets::CheckedManifest Mirror::asset_manifest_checked() {
  assets::CheckedManifest out;
  auto root = doc_->map("assets");
  for (const auto& key : root.keys()) {
    auto value = root.get(key);
    auto entry = value ? read_entry(*doc_, *value) : std::nullopt;
    // One bad entry costs only its own key; the remaining ones are still returned.
    if (!entry || !entry->validate(key)) {
      out.rejected.insert(key);
      continue;
    }
    out.entries.emplace(key, std::move(*entry));
  }
  return out;
}

}  // namespace tsr_sync
