// The original working copy cache: the record "original.json", writing it
// by rename, and finding a copy through it or in the folder.
#include "tessarine/sync/open/cache.hpp"

#include <fstream>
#include <system_error>

#include "ecs/log.hpp"
#include "json_text/parse.hpp"
#include "json_text/reader.hpp"
#include "json_text/write.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/platform.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "tsr_storage/store.hpp"

namespace tessarine::sync::open::cache {

namespace fs = std::filesystem;
using json_text::Value;

namespace {

// A missing value, a value that is not a string and malformed text all give nullopt. A caller that
// must tell them apart looks at the value first, as read_record does for "document_id".
std::optional<common::Uuid> uuid_of(const Value* v) {
  if (!v || !v->is_string()) return std::nullopt;
  return common::Uuid::parse(v->as_string());
}

// Ignores letter case and looks at the last extension, so "Plan.TESSARINE" matches and
// "plan.tessarine.bak" does not. The cast to unsigned char is needed because tolower is undefined
// for negative char values.
bool is_tessarine(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".tessarine";
}

// With an error code an unreadable path counts as no file instead of throwing.
bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// A file whose marks cannot be read counts as unmarked, so the search moves on to its next
// candidate.
bool marked(const fs::path& path, const common::Uuid& document, const common::Uuid& replica) {
  auto answer = document::storage::native::is_marked_working_copy(path, document.to_string(),
                                                                  replica.to_string());
  return answer && *answer;
}

}  // namespace

// An unknown document id is written as null, which read_record accepts just like a missing key.
std::string write_record(const Marked& record) {
  Value::Object members;
  const auto add = [&](std::string key, Value value) {
    json_text::Member m;
    m.key = std::move(key);
    m.value = std::move(value);
    members.push_back(std::move(m));
  };
  add("path", Value::string(record.path));
  add("replica", Value::string(record.replica.to_string()));
  add("document_id", record.document_id ? Value::string(record.document_id->to_string()) : Value());
  return json_text::write(Value::object(std::move(members)));
}

// Accepts two shapes: a bare JSON string, which is a path alone, and an object with path, replica
// and an optional document id. Unknown extra keys are ignored.
std::expected<OriginalWorkingCopy, std::string> read_record(std::string_view json) {
  constexpr std::string_view kNoVariant =
      "data did not match any variant of untagged enum OriginalWorkingCopy";
  auto parsed = json_text::parse(json);
  if (!parsed) return std::unexpected(parsed.error().message);
  if (parsed->is_string()) return OriginalWorkingCopy{parsed->as_string()};
  if (!parsed->is_object()) return std::unexpected(std::string(kNoVariant));
  const Value* path = parsed->find("path");
  const auto replica = uuid_of(parsed->find("replica"));
  if (!path || !path->is_string() || !replica) return std::unexpected(std::string(kNoVariant));
  Marked out{path->as_string(), *replica, std::nullopt};
  // A present but malformed id refuses the whole record. Treating it as absent would make
  // find_original skip the identity check the record asked for.
  if (const Value* id = parsed->find("document_id"); id && !id->is_null()) {
    out.document_id = uuid_of(id);
    if (!out.document_id) return std::unexpected(std::string(kNoVariant));
  }
  return OriginalWorkingCopy{std::move(out)};
}

// One folder per account and document, so two accounts that share a document on this machine keep
// separate records.
std::expected<fs::path, std::string> folder(const common::Uuid& account,
                                            const common::Uuid& document) {
  auto shared = platform::native::shared_documents_directory();
  if (!shared) return std::unexpected(shared.error());
  return *shared / account.to_string() / document.to_string();
}

// Writes the record to a temporary file and renames it over "original.json", so a failed write
// leaves the previous record in place.
std::expected<void, std::string> write_original(const fs::path& dir, const fs::path& copy,
                                                const common::Uuid& replica,
                                                const std::optional<common::Uuid>& document_id) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return std::unexpected(error.message());
  // A relative path would depend on the current directory of whichever process reads the record
  // later.
  const fs::path absolute = fs::absolute(copy, error);
  if (error) return std::unexpected(error.message());
  const std::string text = write_record(Marked{absolute.string(), replica, document_id});
  // The temporary file sits in the target folder so that the rename stays within one file system.
  // The fresh id keeps simultaneous writers out of each other's file.
  const fs::path temp = dir / ("original-" + common::Uuid::new_v4().to_string() + ".json");
  {
    // The inner block closes the stream before the rename. The flush comes before the test because
    // a buffered write may fail only when it reaches the file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      fs::remove(temp, error);
      return std::unexpected("could not write " + temp.string());
    }
  }
  fs::rename(temp, dir / "original.json", error);
  if (error) {
    // A separate code for the cleanup, so that it does not overwrite the rename error returned
    // below.
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::unexpected(error.message());
  }
  return {};
}

// Runs as a blocking task because it touches the disk. The arguments are captured by copy since
// the task can outlive this call. The caller learns nothing of a failure, which is just logged.
void remember_original(common::Uuid account, common::Uuid document, common::Uuid replica,
                       std::optional<common::Uuid> document_id, fs::path copy) {
  tsr_cloud_client::runtime::spawn_blocking([=] {
    auto dir = folder(account, document);
    auto written = dir ? write_original(*dir, copy, replica, document_id)
                       : std::expected<void, std::string>(std::unexpected(dir.error()));
    if (!written)
      ecs::log::warn("Could not register original shared working copy: " + written.error());
  });
}

// Reads the document's own id from the file's save receipt. With check set and an expected id
// given, a different id is refused; otherwise a readable id is enough.
std::optional<Found> verified_original(const fs::path& path, bool check,
                                       const std::optional<common::Uuid>& expected) {
  auto store = tsr_storage::native::Store::open_read_only(path);
  if (!store) return std::nullopt;
  auto receipt = store->save_receipt();
  if (!receipt) return std::nullopt;
  const auto id = common::Uuid::parse(receipt->document_id);
  if (!id) return std::nullopt;
  if (check && expected && *id != *expected) return std::nullopt;
  return Found{path, *id};
}

// Tries the record in falling order of certainty: the recorded path with its marks, a marked file
// beside it, the recorded path by document id, and last the recorded file's own content. An
// unreadable record or no match gives nullopt.
std::optional<Found> find_original(const fs::path& dir, const common::Uuid& document) {
  std::ifstream in(dir / "original.json", std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto record = read_record(text);
  if (!record) return std::nullopt;
  const Marked* mark = std::get_if<Marked>(&*record);
  const fs::path recorded = mark ? fs::path(mark->path) : fs::path(std::get<std::string>(*record));
  if (mark) {
    const bool check = mark->document_id.has_value();
    // The marks settle which file it is, so the answer of verified_original is final: a marked
    // file with the wrong document id ends the search.
    if (is_file(recorded) && marked(recorded, document, mark->replica))
      return verified_original(recorded, check, mark->document_id);
    // Renamed or moved within its folder: found by its marks.
    std::error_code error;
    fs::directory_iterator it(recorded.parent_path(), error);
    if (!error) {
      for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        const fs::path candidate = it->path();
        // The recorded path is passed over because it has just failed the same test.
        if (candidate == recorded || !is_tessarine(candidate)) continue;
        if (marked(candidate, document, mark->replica))
          return verified_original(candidate, check, mark->document_id);
      }
    }
    // The marks are gone but the id is known, so a file at the recorded path with that id still
    // counts. This returns either way, so the code below serves bare paths and marked records
    // without an id.
    if (mark->document_id) return verified_original(recorded, true, mark->document_id);
  }
  auto store = tsr_storage::native::Store::open_read_only(recorded);
  if (!store) return std::nullopt;
  auto snapshot = store->load();
  if (!snapshot) return std::nullopt;
  auto receipt = store->save_receipt();
  if (!receipt) return std::nullopt;
  const auto own = common::Uuid::parse(receipt->document_id);
  if (!own) return std::nullopt;
  const std::string text_id = document.to_string();
  // The content has to name this cloud document and, if the record has a replica, that replica as
  // well. Failing that, a file whose own id equals the document is accepted.
  const bool names_it = snapshot->sync && snapshot->sync->cloud_document_id == text_id &&
                        (!mark || snapshot->sync->replica_id == mark->replica.to_string());
  if (names_it || *own == document) return Found{recorded, *own};
  return std::nullopt;
}

// Looks for the copy without a record, by opening the tessarine files in the folder. A folder that
// cannot be opened is an error, files that cannot be read or do not fit are skipped, and finding
// none is a success holding nullopt. The first match wins, and directory order is unspecified.
std::expected<std::optional<Found>, std::string> find_uncatalogued_original(
    const fs::path& dir, const common::Uuid& document, const common::Uuid& account) {
  std::error_code error;
  fs::directory_iterator it(dir, error);
  if (error) return std::unexpected(error.message());
  const std::string text_id = document.to_string();
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return std::unexpected(error.message());
    const fs::path path = it->path();
    if (!is_tessarine(path)) continue;
    auto store = tsr_storage::native::Store::open_read_only(path);
    if (!store) continue;
    auto snapshot = store->load();
    if (!snapshot) continue;
    auto receipt = store->save_receipt();
    if (!receipt) continue;
    const auto own = common::Uuid::parse(receipt->document_id);
    if (!own) continue;
    if (!snapshot->sync || snapshot->sync->cloud_document_id != text_id) continue;
    auto bound = document::storage::replica_account(snapshot->json);
    // A file bound to no account passes, while one bound to another account is skipped.
    if (!bound || (*bound && **bound != account)) continue;
    // Naming the right document is not enough: the file must also be the local working copy of the
    // replica its snapshot names.
    auto local = document::storage::native::is_local_working_copy(path, snapshot->sync->replica_id,
                                                                  snapshot->json);
    if (!local || !*local) continue;
    return Found{path, *own};
  }
  return std::optional<Found>();
}

}  // namespace tessarine::sync::open::cache
