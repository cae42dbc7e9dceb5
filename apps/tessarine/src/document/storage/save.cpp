// Writing a document file: a new file, a copy to another file or a save in
// place, then the file read back to prove it holds what was written.
#include "tessarine/document/storage/native.hpp"

namespace tessarine::document::storage::native {

namespace fs = std::filesystem;
using tsr_storage::native::AssetSource;
using tsr_storage::native::Store;

namespace {
// Writes a document in one of three ways, chosen by comparing the target with the file that was
// opened: no opened file makes a new one, the same path commits in place, and another path makes a
// copy. Media inputs are first turned into store inputs, and shared documents get this
// installation's mark unless they are being copied. The target is then opened afresh, and its id
// and revision must equal those just written before a result is returned.
thread_local std::function<void(const fs::path&)> save_written_hook;
}  // namespace

// The hook is thread-local, so it affects saves on the thread that set it. An empty function turns
// it off.
void detail::set_save_written_hook(std::function<void(const fs::path&)> hook) {
  save_written_hook = std::move(hook);
}

tsr_storage::native::AssetInput asset_input(const Input& input) {
  // Starts with empty bytes, which remain if a temporary input has no file.
  tsr_storage::native::AssetInput out{input.id, input.filename, input.mime_type,
                                      AssetSource{AssetSource::Bytes{}}};
  if (const auto* bytes = std::get_if<Source::Bytes>(&input.source.value)) {
    out.source.value = AssetSource::Bytes{bytes->bytes};
  } else if (const auto* file = std::get_if<Source::File>(&input.source.value)) {
    out.source.value = AssetSource::Path{file->path};
  } else if (const auto& temporary = std::get<Source::Temporary>(input.source.value);
             temporary.file) {
    // Passes just the path, so the temporary file must exist until the store has read it.
    out.source.value = AssetSource::Path{temporary.file->path()};
  }
  return out;
}

std::expected<Saved, std::string> save(const fs::path& target,
                                       const std::optional<OpenedFile>& opened,
                                       std::uint64_t revision, const SaveData& data,
                                       Replace replace) {
  std::vector<tsr_storage::native::AssetInput> inputs;
  inputs.reserve(data.inputs.size());
  for (const auto& input : data.inputs) inputs.push_back(asset_input(input));

  // Compares the paths as written, without asking the file system.
  const bool in_place = opened && opened->path == target;
  const bool copy = opened && !in_place;
  std::string json = data.json;
  // A copy is left unmarked, so the origin mark stays with the working copy it was made from.
  if (data.shared() && !copy) {
    auto marked = shared_metadata(json, *data.sync);
    if (!marked) return std::unexpected(marked.error());
    json = std::move(*marked);
  }
  const tsr_storage::EditorData editor{std::move(json), data.sync ? &*data.sync : nullptr};
  const auto store_replace = replace == Replace::Yes ? tsr_storage::native::Replace::Yes
                                                     : tsr_storage::native::Replace::No;

  // A placeholder error, since the type needs a value; each branch below overwrites it.
  tsr_storage::native::Result<tsr_storage::DocumentVersion> written =
      std::unexpected(tsr_storage::native::Error::busy());
  if (!opened) {
    written = replace == Replace::Yes ? Store::save_new_replacing(target, editor, inputs)
                                      : Store::save_new(target, editor, inputs);
  } else if (copy) {
    auto source = Store::open_read_only(opened->path);
    if (!source) return std::unexpected(source.error().display());
    written = data.shared()
                  ? source->save_copy(target, opened->document_id, revision, editor, inputs,
                                      store_replace)
                  : source->save_copy_keeping_replica(target, opened->document_id, revision, editor,
                                                      inputs, store_replace);
  } else {
    // The replace choice plays no part here: committing to the opened file updates it by design.
    auto store = Store::open(target);
    if (!store) return std::unexpected(store.error().display());
    written = store->commit(opened->document_id, revision, editor, inputs);
  }
  if (!written) return std::unexpected(written.error().display());
  // Runs between writing and reading back, so a change the hook makes to the file is seen by the
  // check below.
  if (save_written_hook) save_written_hook(target);

  auto reader = Store::open_read_only(target);
  if (!reader) return std::unexpected(reader.error().display());
  auto receipt = reader->save_receipt();
  if (!receipt) return std::unexpected(receipt.error().display());
  // A different id or revision means that the file no longer holds this save, even though the
  // write succeeded.
  if (receipt->document_id != written->document_id || receipt->revision != written->revision) {
    return std::unexpected(std::string(kChangedDuringSave));
  }
  // The checkpoint is passed on for a new file or a save in place; a copy gets none.
  Saved saved{target,
              written->document_id,
              std::move(receipt->assets),
              copy ? nullptr : data.checkpoint,
              std::nullopt,
              written->revision};
  if (copy && data.shared()) {
    // A shared copy has to report its own replica id, so one without it is an error although the
    // file has been written.
    if (!receipt->replica_id) return std::unexpected(std::string(kCopyLostReplica));
    saved.replica_id = receipt->replica_id;
  }
  return saved;
}

}  // namespace tessarine::document::storage::native
