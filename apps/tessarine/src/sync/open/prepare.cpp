// g++ 12 pairs Asio's coroutine-frame allocator with the wrong operator
// new in some frames (a false positive, as in the cloud client's pipeline).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Preparing a working copy of a shared document: the membership, a copy
// already on this device, else the download and a new document file
// recorded as the document's original working copy.
#include <system_error>

#include "json_text/write.hpp"
#include "net/asio.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/sync/open.hpp"
#include "tessarine/sync/open/cache.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_cloud_client/account.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_model/file.hpp"
#include "tsr_model/props.hpp"
#include "tsr_storage/store.hpp"
#include "tsr_sync/mirror.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tessarine::sync::open {

namespace fs = std::filesystem;
using tsr_sync_ui::open::Initial;
using tsr_sync_ui::open::Outcome;

namespace {

// Alphabetic, or a number of any kind (decimal, letter or other).
bool alphanumeric(UChar32 cp) {
  if (u_isUAlphabetic(cp)) return true;
  const auto type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

// Turns a title into the variable part of a file name. Letters, numbers, spaces, hyphens and
// underscores are kept, the rest is left out, and outer spaces are trimmed. For example, "
// Q3/Plan: 2 " first becomes " Q3Plan 2 " and then "Q3Plan 2".
std::string copy_name(std::string_view title) {
  std::string kept;
  std::size_t count = 0;
  const auto length = static_cast<std::int32_t>(title.size());
  std::int32_t at = 0;
  // The limit counts kept characters, not bytes, so dropped ones do not use it up. At four bytes
  // at most for a UTF-8 character, the result stays within 280 bytes.
  while (at < length && count < 70) {
    const std::int32_t start = at;
    UChar32 cp = 0;
    // U8_NEXT moves past the whole sequence and yields a negative value for malformed bytes, which
    // the test below then drops.
    U8_NEXT(title.data(), at, length, cp);
    const bool keep = cp >= 0 && (alphanumeric(cp) || cp == ' ' || cp == '-' || cp == '_');
    if (!keep) continue;
    kept.append(title.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    ++count;
  }
  const auto first = kept.find_first_not_of(" \t\r\n");
  // Reached when nothing was kept or only spaces were, as with a title made of punctuation.
  if (first == std::string::npos) return "Document";
  const auto last = kept.find_last_not_of(" \t\r\n");
  return kept.substr(first, last - first + 1);
}

// Produces the document metadata for a downloaded snapshot. The snapshot is loaded into a mirror
// under the peer id of the new replica, projected onto an empty editor and property store, and
// written out from there without assets.
std::expected<std::string, std::string> metadata(const Initial& initial) {
  const auto replica = common::Uuid::parse(initial.replica);
  if (!replica) return std::unexpected("invalid UUID `" + initial.replica + "`");
  tsr_blocks::Editor editor;
  tsr_model::props::Props store;
  auto mirror = tsr_sync::Mirror::from_snapshot(initial.snapshot, tsr_sync::replica_peer_id(*replica));
  if (!mirror) return std::unexpected(mirror.error().display());
  const auto projection = mirror->rebuild();
  if (auto applied = projection.apply(editor, store); !applied) return std::unexpected(applied.error().display());
  return tsr_model::file::write_metadata(editor, store, tsr_model::file::Assets{});
}

namespace cache {

// With a role, the folder is created along with its parents. Without one there is nothing to
// download, so a missing folder already means that no copy was saved, and none is created.
std::expected<fs::path, std::string> prepare_native(const fs::path& dir, const Membership& membership) {
  std::error_code error;
  if (!membership.role) {
    if (!fs::is_directory(dir, error)) return std::unexpected(std::string(kNoSavedCopy));
    return dir;
  }
  fs::create_directories(dir, error);
  if (error) return std::unexpected(error.message());
  return dir;
}

// The folder depends on both account and document, so two accounts on one device do not share a
// working copy.
std::expected<fs::path, std::string> prepare(const Membership& membership, const Preparation& preparation) {
  auto dir = folder(preparation.account, preparation.document);
  if (!dir) return std::unexpected(dir.error());
  return prepare_native(*dir, membership);
}

// Looks for a copy already on this device. An empty optional means that none can be used and the
// caller should download; an error ends the preparation.
std::expected<std::optional<platform::Picked>, std::string> reuse(const fs::path& dir,
                                                                  const Membership& membership,
                                                                  const Preparation& preparation) {
  std::error_code error;
  std::optional<Found> found;
  // An existing record decides alone: if it leads to no copy, the folder is not searched. The
  // search is for folders without a record.
  if (fs::exists(dir / "original.json", error)) {
    found = find_original(dir, preparation.document);
  } else {
    auto listed = find_uncatalogued_original(dir, preparation.document, preparation.account);
    if (!listed) return std::unexpected(listed.error());
    found = *listed;
  }
  if (!found) return std::optional<platform::Picked>();
  auto store = tsr_storage::native::Store::open(found->path);
  // Only the replica id is read here, so a file that cannot be opened for writing can still be
  // recognised through a read-only store.
  if (!store) store = tsr_storage::native::Store::open_read_only(found->path);
  if (!store) return std::unexpected(store.error().display());
  auto replica = store->collaboration_replica(preparation.document.to_string());
  if (!replica) return std::unexpected(replica.error().display());
  bool reused = false;
  // After the collaboration has ended, the copy found is taken whatever its replica, since no new
  // one can be downloaded. With a role, a copy must have a replica for this document, and not the
  // expired one: if R1 expired, a copy on R1 is passed over and one on R2 is reused.
  if (!membership.role) {
    reused = true;
  } else if (*replica) {
    // A copy bound to the replica the relay expired must not come back.
    reused = !(preparation.expired_replica && preparation.expired_replica->to_string() == **replica);
  }
  if (!reused) return std::optional<platform::Picked>();
  platform::Picked picked = platform::Picked::file(found->path);
  // The invitation names the id of the copy just found, so InviteAccess::apply can refuse if the
  // path holds another document by the time it is applied.
  picked.invitation = InviteAccess(preparation.document, preparation.account, membership.role)
                          .for_working_copy(found->document_id);
  return std::optional<platform::Picked>(std::move(picked));
}

// Builds the metadata, binds the account, saves the file and records it as the original, in that
// order. A failure at any step returns before the record is written, so the record does not point
// to a file that was not saved.
std::expected<platform::Picked, std::string> write_copy(const fs::path& dir, const Membership& membership,
                                                        const Preparation& preparation, const Initial& initial) {
  const InviteAccess access(preparation.document, preparation.account, membership.role);
  const std::string name = copy_name(membership.title);
  fs::path path = dir / ("Tessarine - " + name + ".tessarine");
  std::error_code error;
  // The exists call follows links and reports false for a link whose target is gone, so links are
  // tested separately. When the name is taken, a random id is added: "Tessarine - Q3Plan
  // 2.tessarine" becomes "Tessarine - Q3Plan 2 - id.tessarine".
  if (fs::exists(path, error) || fs::is_symlink(path, error))
    path = dir / ("Tessarine - " + name + " - " + common::Uuid::new_v4().to_string() + ".tessarine");
  auto json = metadata(initial);
  if (!json) return std::unexpected(json.error());
  auto bound = document::storage::bind_replica_account(*json, preparation.account);
  if (!bound) return std::unexpected(bound.error());
  // The first sync state repeats what was downloaded, so the stored snapshot and server version
  // describe the same point.
  tsr_storage::SyncState state;
  state.cloud_document_id = initial.document;
  state.replica_id = initial.replica;
  state.lane = initial.lane;
  state.snapshot = initial.snapshot;
  state.server_vv = initial.version;
  state.role = initial.role;
  auto marked = document::storage::native::shared_metadata(*bound, state);
  if (!marked) return std::unexpected(marked.error());
  // The data holds a pointer to the local state, which therefore has to live until the save has
  // returned.
  const tsr_storage::EditorData data{*marked, &state};
  // Replacement is ruled out here too, because another process may have created the path since the
  // check above.
  auto saved = tsr_storage::native::Store::save_initial(path, data, {}, tsr_storage::native::Replace::No);
  if (!saved) return std::unexpected(saved.error().display());
  // The local document id comes from the save, so it can be read only now. It differs in role from
  // the cloud document id: it identifies this one file.
  const auto copy = common::Uuid::parse(saved->document_id);
  if (!copy) return std::unexpected("invalid UUID `" + saved->document_id + "`");
  const auto replica = common::Uuid::parse(initial.replica);
  if (!replica) return std::unexpected("invalid UUID `" + initial.replica + "`");
  if (auto written = write_original(dir, path, *replica, *copy); !written) return std::unexpected(written.error());
  platform::Picked picked = platform::Picked::file(path);
  picked.invitation = access.for_working_copy(*copy);
  return picked;
}

}  // namespace cache

// Returns a job that does nothing until it is called. It then checks the membership, tries a saved
// copy and downloads as a last resort. Client and preparation are captured by value, so the job
// does not lean on the caller's variables.
tsr_sync_ui::open::Job<platform::Picked> prepare_job(const tsr_cloud_client::cloud::Cloud& cloud,
                                                     Preparation preparation) {
  auto client = std::make_shared<tsr_cloud_client::cloud::Cloud>(cloud);
  return [client, preparation]() -> net::Awaitable<Outcome<platform::Picked>> {
    namespace cloud = tsr_cloud_client::cloud;
    // The role stays empty unless the membership reply supplies one. An empty role is what the
    // steps below treat as an ended collaboration.
    cache::Membership membership{std::nullopt, preparation.title};
    const std::string path = std::string(tsr_sync_ui::open::kDocumentsPath) + "/" + preparation.document.to_string();
    auto reply = co_await client->json_with_error_code(cloud::Method::Get, path);
    if (!reply) {
      // An ended collaboration still opens the copy saved on this device.
      if (reply.error().code != "DOCUMENT_ENDED") co_return std::unexpected(reply.error().message);
    } else {
      auto member = tsr_sync_ui::open::read_membership(json_text::write(*reply));
      if (!member) co_return std::unexpected(std::string(tsr_cloud_client::cloud::kUnreadable));
      // The reply names the user it was made for. If that is not the account that asked, the
      // sign-in changed on the way, and going on would store the copy under the wrong account.
      if (member->user != preparation.account)
        co_return std::unexpected(std::string(tsr_sync_ui::open::kAccountChanged));
      membership.role = member->role;
      if (member->title) {
        // A title of nothing but whitespace is ignored, leaving the one the preparation came with.
        const auto first = member->title->find_first_not_of(" \t\r\n");
        if (first != std::string::npos) membership.title = *member->title;
      }
    }
    auto dir = cache::prepare(membership, preparation);
    if (!dir) co_return std::unexpected(dir.error());
    auto reused = cache::reuse(*dir, membership, preparation);
    if (!reused) co_return std::unexpected(reused.error());
    if (*reused) co_return std::move(**reused);
    // Reached when the folder exists but holds no usable copy. The download below needs a
    // membership, so an ended collaboration stops here.
    if (!membership.role) co_return std::unexpected(std::string(kNoSavedCopy));
    // The snapshot call returns a job, which the second pair of parentheses starts. The temporary
    // job lives to the end of the full expression, and so throughout the wait.
    auto initial = co_await tsr_sync_ui::open::snapshot(*client, preparation.document, preparation.account)();
    if (!initial) co_return std::unexpected(initial.error());
    co_return cache::write_copy(*dir, membership, preparation, *initial);
  };
}

}  // namespace tessarine::sync::open
