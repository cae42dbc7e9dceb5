/*
 * Keeps track of the media belonging to a document, from the moment a file is added until a save
 * has stored it. New content gets an id and waits in pending with its source; acknowledge then
 * replaces the stored index with what the save wrote and drops the pending entries it covers.
 * Lookups of name, type and version consult both maps, and differ in which comes first. The free
 * functions supply what these steps share: types from file extensions, display names, new ids and
 * the index by id.
 */
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "common/utf8.hpp"
#include "common/uuid.hpp"
#include "tessarine/document/storage.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/platform/dialogs.hpp"

namespace tessarine::document::storage {

// An empty path means there is no file to remove. The result of unlink is ignored, so a file that
// is already gone does no harm.
TemporaryFile::~TemporaryFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

// Looks at the text after the last dot, without regard to ASCII case: "Clip.MOV" gives "mov" and
// so "video/quicktime". No dot, nothing after it, or an unknown ending gives the general binary
// type. The contents are never examined.
std::string_view media_type(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  // Lowered by hand so that the result does not depend on the locale.
  for (auto& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  struct Row {
    std::string_view ext, type;
  };
  // The returned views point at string literals, so callers may keep them after the name they
  // passed is gone.
  static constexpr Row kTable[] = {
      {"png", "image/png"},     {"jpg", "image/jpeg"},         {"jpeg", "image/jpeg"},
      {"svg", "image/svg+xml"}, {"hdr", "image/vnd.radiance"}, {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},     {"mov", "video/quicktime"},    {"mkv", "video/x-matroska"},
      {"webm", "video/webm"},   {"glb", "model/gltf-binary"},  {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"},     {"wav", "audio/wav"},          {"pdf", "application/pdf"},
      {"csv", "text/csv"},      {"json", "application/json"},  {"ttf", "font/ttf"},
      {"otf", "font/otf"},      {"woff", "font/woff"},         {"woff2", "font/woff2"},
  };
  for (const auto& row : kTable) {
    if (row.ext == ext) return row.type;
  }
  return "application/octet-stream";
}

bool is_picture_type(std::string_view mime_type) { return mime_type.starts_with("image/"); }

std::string file_name(const std::filesystem::path& path) {
  auto last = path.filename().string();
  // "a/b/" names b, as "a/b" does.
  if (last.empty() && path.has_relative_path()) last = path.parent_path().filename().string();
  // These name no file. The empty result lets a caller choose another name, as remember_linked
  // does with the id.
  if (last.empty() || last == "." || last == "..") return {};
  return common::to_valid_utf8(last);
}

// The id is random and not taken from the content, so adding the same file twice gives two
// separate entries.
std::string new_media_id() { return "asset:" + common::Uuid::new_v4().to_string(); }

// Joining the session to the text keeps equal ids in different sessions from giving the same key.
std::string session_key(tsr_document_session::SessionId session, std::string_view text) {
  return session.debug() + ":" + std::string(text);
}

// If an id occurs twice, the later entry wins.
std::map<std::string, AssetInfo> index(std::span<const AssetInfo> assets) {
  std::map<std::string, AssetInfo> out;
  for (const auto& asset : assets) out.insert_or_assign(asset.id, asset);
  return out;
}

// The entry stays pending until acknowledge finds its id among the saved assets. The type is
// settled here from the name and is not worked out again later.
std::string DocumentMedia::insert(std::string_view filename, Source source) {
  auto id = new_media_id();
  pending.insert_or_assign(
      id, Input{id, std::string(filename), std::string(media_type(filename)), std::move(source)});
  return id;
}

std::string DocumentMedia::insert_bytes(std::string_view filename,
                                        std::vector<std::uint8_t> bytes) {
  return insert(
      filename,
      Source{Source::Bytes{std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))}});
}

// A path is preferred over bytes when both are given, and its file is copied at once, so later
// changes to the original do not reach the document. With neither, nothing is inserted.
std::expected<std::string, std::string> DocumentMedia::insert_file(const platform::Picked& picked) {
  if (picked.path) {
    auto source = native::import_copy(*picked.path);
    if (!source) return std::unexpected(source.error());
    return insert(picked.name, std::move(*source));
  }
  if (picked.bytes) return insert_bytes(picked.name, *picked.bytes);
  return std::unexpected("Could not read " + picked.name);
}

// Keeps the id the input came with, since the document may already refer to it. Content already
// known is left alone, so a repeated download changes nothing.
void DocumentMedia::insert_download(Input input) {
  if (stored.contains(input.id) || pending.contains(input.id)) return;
  // Clearing the failure lets pictures_pending count this picture again now that its bytes have
  // arrived.
  failed_pictures.erase(input.id);
  // The key is copied out first, because the input that holds it is moved in the same call.
  auto id = input.id;
  pending.insert_or_assign(std::move(id), std::move(input));
  ++changes;
}

// Unlike insert, it files the copy under the id it is given and replaces any pending entry for it.
// If the copy fails, pending is left as it was.
std::expected<void, std::string> DocumentMedia::remember_linked(const std::string& id,
                                                                const std::filesystem::path& file) {
  std::string name = file_name(file);
  if (name.empty()) name = id;
  auto source = native::import_copy(file);
  if (!source) return std::unexpected(source.error());
  pending.insert_or_assign(id, Input{id, name, std::string(media_type(name)), std::move(*source)});
  return {};
}

void DocumentMedia::remember_picture(const std::string& id, std::string filename) {
  // The first name remembered for an id stays; later calls do not replace it.
  picture_names.try_emplace(id, std::move(filename));
}

// Called with the result of a save. Pending content the save did not include, such as a file added
// meanwhile, remains pending for the next one. The saved count is passed in and not taken from
// changes, so the caller decides which changes the save covered.
void DocumentMedia::acknowledge(std::string file, std::string id, std::uint64_t rev,
                                std::span<const AssetInfo> assets, std::uint64_t saved) {
  path = std::move(file);
  document_id = std::move(id);
  revision = rev;
  stored = index(assets);
  // Tests against the index assigned just above, so the two lines must stay in this order.
  std::erase_if(pending, [&](const auto& entry) { return stored.contains(entry.first); });
  saved_changes = saved;
}

// Falls back step by step from stored to pending to remembered picture names, and finally to the
// id itself, so there is always something to show.
std::string DocumentMedia::name(std::string_view id) const {
  const std::string key(id);
  if (auto it = stored.find(key); it != stored.end()) return it->second.filename;
  if (auto it = pending.find(key); it != pending.end()) return it->second.filename;
  if (auto it = picture_names.find(key); it != picture_names.end()) return it->second;
  return key;
}

bool DocumentMedia::owns(std::string_view id) const {
  const std::string key(id);
  return stored.contains(key) || pending.contains(key);
}

// Remembered picture names are not consulted, so an id known only there has no type.
std::optional<std::string> DocumentMedia::asset_type(std::string_view id) const {
  const std::string key(id);
  if (auto it = stored.find(key); it != stored.end()) return it->second.mime_type;
  if (auto it = pending.find(key); it != pending.end()) return it->second.mime_type;
  return std::nullopt;
}

std::optional<Input> DocumentMedia::pending_asset(std::string_view id) const {
  if (auto it = pending.find(std::string(id)); it != pending.end()) return it->second;
  return std::nullopt;
}

// Despite its name it lists pending pictures too, after the stored ones. An id present in both
// maps is listed twice if both entries are pictures.
std::vector<std::string> DocumentMedia::stored_pictures() const {
  std::vector<std::string> out;
  for (const auto& [id, info] : stored) {
    if (is_picture_type(info.mime_type)) out.push_back(id);
  }
  for (const auto& [id, input] : pending) {
    if (is_picture_type(input.mime_type)) out.push_back(id);
  }
  return out;
}

// The three maps are simply joined, so an id can occur more than once.
std::vector<std::string> DocumentMedia::asset_ids() const {
  std::vector<std::string> out;
  for (const auto& entry : stored) out.push_back(entry.first);
  for (const auto& entry : pending) out.push_back(entry.first);
  for (const auto& entry : picture_names) out.push_back(entry.first);
  return out;
}

std::optional<std::string> DocumentMedia::poster_version(
    std::string_view id, tsr_document_session::SessionId session) const {
  const std::string key(id);
  // Pending is checked first because its content may replace stored content under the same id, and
  // the stored hash would then describe the old bytes. No hash is kept for it yet, so the session
  // and id stand in.
  if (pending.contains(key)) return session_key(session, key);
  if (auto it = stored.find(key); it != stored.end()) return it->second.hash;
  return std::nullopt;
}

void DocumentMedia::refresh_poster(const std::string& id) {
  posters_to_refresh.insert(id);
  ++changes;
}

void DocumentMedia::poster_refreshed(const std::string& id) {
  posters_to_refresh.erase(id);
  // Finishing a refresh counts as a change just as asking for one does, so a request and its
  // completion move the counter by two.
  ++changes;
}

}  // namespace tessarine::document::storage
