// Export copies: a complete, independent document file written elsewhere,
// proved by reading it back before it reaches its destination, and the
// check that a deck holds every media file it shows.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "common/uuid.hpp"
#include "json_object.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/edition.hpp"
#include "tessarine/state.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_deck/theme_assets.hpp"
#include "tsr_model/file.hpp"

namespace tessarine::document::storage {

namespace fs = std::filesystem;

namespace native {

namespace {

// Each thread has its own hook, so one set on a thread is called only by exports run on that same
// thread. It starts empty, and export_copy then skips the call.
thread_local std::function<void(const fs::path&)> export_written_hook;

// Removes the staging file whatever happens; a failed removal is ignored.
struct Staged {
  fs::path path;
  ~Staged() {
    std::error_code ignored;
    // The error_code overload does not throw, which matters in a destructor, and a file that is
    // already gone is not an error.
    fs::remove(path, ignored);
  }
};

}  // namespace

void detail::set_export_written_hook(std::function<void(const fs::path&)> hook) {
  export_written_hook = std::move(hook);
}

// Writes the copy under a random name in the staging folder, reopens and verifies it there, and
// only then publishes it to the destination. The destination is first used in the publishing step,
// so a failure before that leaves whatever is there untouched.
std::expected<void, std::string> export_copy(const std::optional<OpenedFile>& opened, std::uint64_t revision,
                                             const SaveData& data, const fs::path& destination,
                                             Replace replace) {
  using tsr_storage::native::Store;
  auto folder = edition::export_staging_directory();
  if (!folder) return std::unexpected(folder.error());
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) return std::unexpected(folder->string() + ": " + error.message());
  // Built before anything is written, so every return below removes the file. The random name
  // keeps two exports running at once from sharing a staging file.
  const Staged staged{*folder / (common::Uuid::new_v4().to_string() + ".tessarine")};

  std::vector<tsr_storage::native::AssetInput> inputs;
  inputs.reserve(data.inputs.size());
  for (const auto& input : data.inputs) inputs.push_back(asset_input(input));

  // An export copy is never a working copy.
  auto object = storage::detail::parse_object(data.json);
  if (!object) return std::unexpected(object.error());
  // Erasing a key that is absent does nothing, so a document without these keys passes through
  // with its content unchanged.
  object->erase("replicaOrigin");
  object->erase("replicaFile");
  const std::string json = storage::detail::write_object(*object);

  // A Result must hold something before the branch is chosen. Both branches assign it, so this
  // error is never the one reported.
  tsr_storage::native::Result<tsr_storage::DocumentVersion> written =
      std::unexpected(tsr_storage::native::Error::busy());
  // Without an opened file there is no store to copy from, so a new one is made from the JSON, the
  // sync row and the inputs alone.
  if (!opened) {
    // Works on its own copy of the row, because data belongs to the caller and is also what an
    // ordinary save would use.
    std::optional<tsr_storage::SyncState> sync = data.sync;
    if (sync && !sync->cloud_document_id.empty()) {
      // Belonging to no cloud document, the replica is a local one: the
      // store accepts no cloud lane, server clock or shared role without it.
      sync->cloud_document_id.clear();
      sync->lane = 0;
      sync->server_vv.reset();
      sync->role = "owner";
    }
    written = Store::save_new(staged.path, tsr_storage::EditorData{json, sync ? &*sync : nullptr}, inputs);
  } else {
    // The opened document is only read. Its id and the revision are passed along to say which
    // state the copy is to be made from.
    auto source = Store::open_read_only(opened->path);
    if (!source) return std::unexpected(source.error().display());
    written = source->save_copy(staged.path, opened->document_id, revision,
                                tsr_storage::EditorData{json, data.sync ? &*data.sync : nullptr}, inputs,
                                tsr_storage::native::Replace::No);
  }
  if (!written) return std::unexpected(written.error().display());
  // Called between writing and verifying, so whatever the hook does to the staged file is still
  // subject to the check below.
  if (export_written_hook) export_written_hook(staged.path);

  {
    // The inner block ends the reader's life before the permissions are changed and the file is
    // published.
    auto reader = Store::open_read_only(staged.path);
    if (!reader) return std::unexpected("The exported copy did not verify: " + reader.error().display());
    auto verified = reader->verify();
    if (!verified) return std::unexpected("The exported copy did not verify: " + verified.error().display());
  }
  // Private like every document file the store writes: an exported copy
  // holds the same content.
  fs::permissions(staged.path, fs::perms(0600), fs::perm_options::replace, error);
  if (error) return std::unexpected(staged.path.string() + ": " + error.message());
  auto published = tsr_storage::native::publish_file(
      staged.path, destination,
      replace == Replace::Yes ? tsr_storage::native::Replace::Yes : tsr_storage::native::Replace::No);
  if (!published) return std::unexpected(published.error().display());
  return {};
}

}  // namespace native

namespace {

// Tells names the document must hold itself from addresses and inline data. A name such as
// "asset:x" is local, because only "://" anywhere or a leading "data:" rules a name out. An empty
// name is not local, so an unset reference is not reported.
bool local(std::string_view name) {
  return !name.empty() && name.find("://") == std::string_view::npos && !name.starts_with("data:");
}

// Content counts as held when it is in the saved file, waiting to be saved, or loaded in the
// studio's assets. These are the same three places prepare looks in when it gathers a save.
bool held(const state::Studio& studio, const std::string& name) {
  return studio.media.stored.contains(name) || studio.media.pending.contains(name) ||
         studio->assets.contains(name);
}

std::string missing(std::string_view what, std::string_view name) {
  return "the " + std::string(what) + " " + std::string(name) +
         " is not in the presentation. Use Replace Media to locate and embed it.";
}

}  // namespace

// Returns a message for the first missing item, checking videos, then models, then pictures, or
// nullopt when nothing is missing. Later gaps show up only once the first is mended.
std::optional<std::string> portability(const tsr_blocks::Editor& editor, const state::Studio& studio) {
  const auto& slides = studio->deck.slides;
  for (const auto& video : tsr_deck::media::videos(slides, studio->props)) {
    if (local(video) && !held(studio, video)) return missing("video", video);
  }
  for (const auto& model : tsr_deck::media::models(slides, studio->props)) {
    if (local(model) && !held(studio, model)) return missing("3D object", model);
  }
  for (const auto& name : tsr_model::file::referenced(editor, studio->props)) {
    // The type comes from the name's ending alone: "a.png" is checked here and "a.pdf" is passed
    // over.
    if (!media_type(name).starts_with("image/")) continue;
    if (local(name) && !held(studio, name) && !tsr_deck::theme_assets::image_path(name))
      return missing("picture", name);
  }
  return std::nullopt;
}

}  // namespace tessarine::document::storage
