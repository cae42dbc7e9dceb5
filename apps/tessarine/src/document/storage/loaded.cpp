/*
 * Carries a document from its stored form into the running studio and back into the data a save
 * writes. read_snapshot parses the JSON, indexes the assets and restores the sync state into a
 * Loaded, which install then moves into the window's editor and the studio, raising revisions so
 * the change is noticed. In the other direction, prepare collects the sync row, the JSON and the
 * media the file does not hold yet. The keys prepare adds beside the model's JSON are those
 * read_snapshot looks up, so the two must stay in step. The remaining functions work out which
 * pictures still need loading and read their bytes from the document, memory or a file.
 */
#include "tessarine/document/storage/loaded.hpp"

#include <algorithm>
#include <utility>

#include "ecs/log.hpp"
#include "json_object.hpp"
#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"

namespace tessarine::document::storage {

namespace fs = std::filesystem;

namespace {

// The top-level keys read beside the envelope; a key given twice fails the
// read as the typed reader would.
constexpr std::string_view kReadKeys[] = {"agentConversations", "expiredReplica", "replicaAccount",
                                          "replicaOrigin", "replicaFile"};

// Parses the JSON a second time, beside the model's own reader, to reach keys that reader does not
// hand over. Duplicates are looked for only among kReadKeys, so a key read here later belongs in
// that list too.
std::expected<json_text::Value, std::string> top_level(std::string_view json) {
  auto parsed = json_text::parse(json);
  if (!parsed) return std::unexpected(parsed.error().display());
  if (!parsed->is_object())
    return std::unexpected(std::string("invalid type: expected a JSON object"));
  for (const auto key : kReadKeys) {
    int seen = 0;
    for (const auto& member : parsed->members()) {
      // The counter moves only when the key matches. The first match makes it 1 and is passed
      // over; the second makes it 2 and is reported at its own position in the text.
      if (member.key != key || ++seen < 2) continue;
      return std::unexpected(
          json_text::Error{"duplicate field `" + std::string(key) + "`", member.key_from}
              .display());
    }
  }
  return std::move(*parsed);
}

// Callers dereference the result of Uuid::parse on the same text, so this test has to come first.
bool is_uuid_text(const json_text::Value& value) {
  return value.is_string() && common::Uuid::parse(value.as_string()).has_value();
}

}  // namespace

Loaded::Loaded(tsr_blocks::Editor e, tsr_model::props::Props p, tsr_model::file::Assets a)
    : editor(std::move(e)), props(std::move(p)), assets(std::move(a)) {}
Loaded::Loaded(Loaded&&) noexcept = default;
Loaded& Loaded::operator=(Loaded&&) noexcept = default;
Loaded::~Loaded() = default;

// Builds the whole state before returning it, so a failure at any step leaves the open document as
// it was.
std::expected<Loaded, std::string> Loaded::read_snapshot(const fs::path& path,
                                                         const tsr_storage::Snapshot& snapshot) {
  auto document = tsr_model::file::read_metadata(snapshot.json);
  if (!document) return std::unexpected(document.error());
  auto object = top_level(snapshot.json);
  if (!object) return std::unexpected(object.error());
  Loaded loaded(std::move(document->document), std::move(document->props),
                std::move(document->assets));
  auto& media = loaded.media;
  media.path = path.string();
  media.document_id = snapshot.document_id;
  media.revision = snapshot.revision;
  media.stored = index(snapshot.assets);
  // A missing key and an explicit null both mean no conversations. A value that is present but
  // malformed fails the whole load.
  if (const auto* conversations = object->find("agentConversations");
      conversations && !conversations->is_null()) {
    auto list = Conversations::read(*conversations);
    if (!list) return std::unexpected(std::move(list.error().message));
    media.conversations = std::move(*list);
  }
  // Without a sync row the document is complete here, and the replica keys are not looked at.
  if (!snapshot.sync) return loaded;
  const auto& row = *snapshot.sync;
  std::optional<common::Uuid> account;
  // An account is looked up only for a row bound to a cloud document, and a failed lookup stops
  // the load before any sync state is restored.
  if (!row.cloud_document_id.empty()) {
    auto bound = replica_account(snapshot.json);
    if (!bound) return std::unexpected(bound.error());
    account = *bound;
  }
  auto restored = sync::restore_storage(row, loaded.editor, loaded.props);
  if (!restored) return std::unexpected(restored.error());
  auto state = std::make_unique<sync::Sync>(std::move(restored->sync));
  // prepare writes this key only for a document that is not shared, so for a shared one it is
  // ignored here.
  if (!state->is_shared()) {
    if (const auto* expired = object->find("expiredReplica"); expired && !expired->is_null()) {
      // The array must hold exactly two UUID texts, the document and then the replica, in the
      // order prepare writes them.
      if (!expired->is_array() || expired->items().size() != 2 || !is_uuid_text(expired->items()[0]) ||
          !is_uuid_text(expired->items()[1])) {
        return std::unexpected(std::string("invalid value for `expiredReplica`: expected two UUID texts"));
      }
      state->restore_expired_replica(sync::ExpiredReplica{*common::Uuid::parse(expired->items()[0].as_string()),
                                                          *common::Uuid::parse(expired->items()[1].as_string())});
    }
  }
  if (account) state->load_replica_account(*account);
  // What was just read is by definition what the file holds, so its checkpoint, if there is one,
  // is confirmed at once.
  if (auto checkpoint = state->clean_checkpoint()) state->confirm_checkpoint(std::move(*checkpoint));
  // A repair does not stop the load. The user is told through a warning, which install hands back
  // to its caller.
  if (restored->repaired)
    loaded.warnings.emplace_back("Recovered the editor from its saved collaboration history. Save to keep the repair.");
  loaded.sync = std::move(state);
  return loaded;
}

std::expected<Loaded, std::string> Loaded::from_invite_snapshot(const fs::path& path,
                                                                 const tsr_storage::Snapshot& snapshot,
                                                                 const sync::open::InviteAccess& access) {
  // The access changes the snapshot it is given, so it works on a copy and the caller's stays as
  // read.
  tsr_storage::Snapshot applied = snapshot;
  auto changed = access.apply(applied);
  if (!changed) return std::unexpected(changed.error());
  auto loaded = read_snapshot(path, applied);
  // The loaded content now differs from the file, and install uses this flag to show the document
  // as unsaved.
  if (loaded && *changed) loaded->modified = true;
  return loaded;
}

// Text alone carries no file path, asset index or sync state, so those stay at their defaults.
std::expected<Loaded, std::string> Loaded::from_legacy(std::string_view text) {
  auto document = tsr_model::file::read(text);
  if (!document) return std::unexpected(document.error());
  return Loaded(std::move(document->document), std::move(document->props),
                std::move(document->assets));
}

// Consumes the Loaded: its parts are moved into the window, so it can be called only on an rvalue
// and must not be used afterwards.
std::vector<std::string> Loaded::install(tsr_blocks::Editor& window_editor,
                                         state::Studio& studio) && {
  // The new revision is above both the loaded and the current one. With 4 loaded and 9 in the
  // window it becomes 10, so anything that compares revisions sees a change even though the
  // document was replaced.
  const auto editor_revision = std::max(editor.revision(), window_editor.revision()) + 1;
  const auto props_revision = std::max(props.revision(), studio->props.revision()) + 1;
  editor.raise_revision(editor_revision);
  props.raise_revision(props_revision);
  // A refused session id does not undo the install. It is logged, added to the warnings, and the
  // rest of the state is still put in place.
  if (!studio.start_document(std::move(props))) {
    ecs::log::error(std::string(tsr_document_session::kSessionIdsExhausted));
    warnings.emplace_back(tsr_document_session::kSessionIdsExhausted);
  }
  studio->assets = std::move(assets);
  studio.media = std::move(media);
  studio.sync = std::move(sync);
  studio->saved = tsr_document_session::SavedMarker{editor_revision, studio->props.revision()};
  // Has to be taken before the editor is moved into the window below.
  studio.saved_text = state::Studio::SavedText{editor.undo_top(), editor.blocks()};
  studio.saved_conversations = studio.media.conversations.revision;
  // The saved marker above keeps the lower number. With the marker at 10 the editor goes to 11, so
  // the two differ and the document counts as changed.
  if (modified) editor.raise_revision(editor_revision + 1);
  window_editor = std::move(editor);
  return std::move(warnings);
}

// Gathers the ids a save has to carry: what the model refers to, the posters of videos in use,
// attachments, and video and model embeds. An embed's target is taken as it stands, even if it
// names nothing the document holds.
std::set<std::string> referenced_media(const tsr_blocks::Editor& editor,
                                       const state::Studio& studio) {
  auto ids = tsr_model::file::referenced(editor, studio->props);
  for (const auto& [video, poster] : studio->assets.used(editor, studio->props).video_posters()) {
    ids.insert(poster.image);
  }
  for (const auto& block : editor.blocks()) {
    for (const auto& embed : block.embeds) {
      if (const auto* attachment =
              std::get_if<tsr_blocks::EmbedKind::Attachment>(&embed.kind.value)) {
        if (attachment->asset) ids.insert(*attachment->asset);
      } else if (const auto* media = std::get_if<tsr_blocks::embeds::Media>(&embed.kind.value)) {
        if (media->kind == tsr_blocks::MediaKind::Video ||
            media->kind == tsr_blocks::MediaKind::Model) {
          ids.insert(media->target);
        }
      }
    }
  }
  return ids;
}

// Builds everything a save needs without touching the file. The inputs hold only content the file
// lacks, so saving a small edit does not carry the existing media again.
std::expected<SaveData, std::string> prepare(tsr_blocks::Editor& editor, state::Studio& studio) {
  SaveData data;
  auto row = sync::storage_snapshot(editor, studio);
  if (!row) return std::unexpected(row.error());
  data.sync = std::move(*row);
  // Taken with the row, so a save in place confirms the version it wrote.
  if (auto checkpoint = studio.sync->clean_checkpoint())
    data.checkpoint = std::make_shared<const tsr_sync_ui::online::Checkpoint>(std::move(*checkpoint));
  auto json = tsr_model::file::write_metadata(editor, studio->props, studio->assets);
  if (!json) return std::unexpected(json.error());
  data.json = std::move(*json);
  const sync::Sync& state = *studio.sync;
  const auto account = state.is_shared() ? state.replica_account() : std::nullopt;
  const auto expired = state.is_shared() ? std::nullopt : state.expired_replica();
  const bool conversations = !studio.media.conversations.is_empty();
  // The JSON is parsed and written again only when there is a key to add; otherwise the model's
  // text is used unchanged.
  if (account || expired || conversations) {
    auto object = detail::parse_object(data.json);
    if (!object) return std::unexpected(object.error());
    // The JSON library reports trouble by throwing, while callers expect an error value, so
    // exceptions are turned into one here.
    try {
      // The account binds a shared copy; the expired replica belongs to
      // one that is not shared.
      if (account) (*object)["replicaAccount"] = account->to_string();
      if (expired)
        (*object)["expiredReplica"] = nlohmann::json::array({expired->document.to_string(), expired->replica.to_string()});
      if (conversations)
        (*object)["agentConversations"] = nlohmann::json::parse(json_text::write(studio.media.conversations.to_json()));
    } catch (const std::exception& error) {
      return std::unexpected(std::string(error.what()));
    }
    data.json = detail::write_object(*object);
  }
  for (const auto& id : referenced_media(editor, studio)) {
    if (studio.media.stored.contains(id)) continue;
    // Pending content comes before the bytes in the studio's assets, since it already has its own
    // name and type. An id found in neither adds no input.
    if (auto pending = studio.media.pending_asset(id)) {
      data.inputs.push_back(std::move(*pending));
    } else if (auto bytes = studio->assets.get(id)) {
      // Bytes in the assets have no name of their own. The remembered picture name is used if
      // there is one, else the id, and the type follows from that choice.
      std::string name = id;
      if (auto it = studio.media.picture_names.find(id); it != studio.media.picture_names.end())
        name = it->second;
      // The view points at constant text inside media_type and not into name, so it stays valid
      // when name is moved below.
      const auto type = media_type(name);
      data.inputs.push_back(
          Input{id, std::move(name), std::string(type), Source{Source::Bytes{std::move(bytes)}}});
    }
  }
  return data;
}

// Lists the referenced pictures whose bytes can be read, from the file or from pending content.
// Unlike referenced_media it takes the posters of all videos, not just those in use, and it drops
// ids found in neither place.
std::set<std::string> picture_ids(const tsr_blocks::Editor& editor, const state::Studio& studio) {
  auto candidates = tsr_model::file::referenced(editor, studio->props);
  for (const auto& [video, poster] : studio->assets.video_posters())
    candidates.insert(poster.image);
  std::set<std::string> out;
  for (const auto& id : candidates) {
    if (auto it = studio.media.stored.find(id); it != studio.media.stored.end()) {
      // A stored picture over the limit is left out, because read_picture asks the store for no
      // more than the same limit.
      if (is_picture_type(it->second.mime_type) && it->second.size <= kPictureLimit) out.insert(id);
    } else if (auto pending = studio.media.pending.find(id);
               pending != studio.media.pending.end()) {
      if (is_picture_type(pending->second.mime_type)) out.insert(id);
    }
  }
  return out;
}

// A picture that failed is not counted as pending; otherwise this would stay true for as long as
// the document refers to it.
bool pictures_pending(const tsr_blocks::Editor& editor, const state::Studio& studio) {
  for (const auto& id : picture_ids(editor, studio)) {
    if (!studio->assets.contains(id) && !studio.media.failed_pictures.contains(id)) return true;
  }
  return false;
}

// Only collects what run needs. Nothing is read until run is called.
PictureRead read_picture(std::string id, std::string document, std::optional<Input> pending) {
  return PictureRead{std::move(id), std::move(document), std::move(pending)};
}

// Without a pending input the picture is read from the document file by id; otherwise the kind of
// source decides between memory and a file on disk.
std::expected<std::vector<std::uint8_t>, std::string> PictureRead::run() const {
  if (!pending) return native::read_picture(document, id);
  const auto& source = pending->source.value;
  if (const auto* bytes = std::get_if<Source::Bytes>(&source)) {
    // A null pointer counts as an empty picture and not as an error.
    if (!bytes->bytes) return std::vector<std::uint8_t>{};
    return *bytes->bytes;
  }
  if (const auto* file = std::get_if<Source::File>(&source))
    return native::read_picture_file(file->path);
  const auto& temporary = std::get<Source::Temporary>(source);
  if (!temporary.file) return std::unexpected(std::string("no file"));
  return native::read_picture_file(temporary.file->path());
}

}  // namespace tessarine::document::storage
