// Opening a document file: a SQLite document (checked as this
// installation's working copy, or copied into an independent one), or an
// older plain-JSON document whose pictures and videos are taken in from
// beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/utf8.hpp"
#include "common/uuid.hpp"
#include "ecs/log.hpp"
#include "errno_text.hpp"
#include "json_object.hpp"
#include "tessarine/document/storage/native.hpp"
#include "tessarine/edition.hpp"
#include "tessarine/pictures.hpp"
#include "tsr_deck/effects.hpp"
#include "tessarine/platform.hpp"
#include "tsr_deck/media.hpp"
#include "tsr_deck/theme_assets.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/resolve.hpp"
#include "tsr_model/resources.hpp"
#include "tsr_svg/svg.hpp"

namespace tessarine::document::storage::native {

namespace fs = std::filesystem;
using tsr_storage::native::Store;

namespace {

using storage::detail::errno_text;

// Tells a document's format from its first 16 bytes or its extension, then loads it as a database
// or as JSON text. On the database path a file may first be copied into the managed folder; the
// copy is then opened in its place. A document with a cloud id must also match this installation's
// marks, or it is copied again without them and that copy is loaded. On the JSON path, pictures
// and videos named in the deck are looked up near the document and queued for embedding, and those
// that can't be taken become warnings instead of errors.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A second owner of the same number would close it twice, perhaps closing a file opened in
  // between.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

constexpr char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                    'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

bool tessarine_extension(const fs::path& path) {
  auto ext = path.extension().string();
  // Lowercased so that "Talk.TESSARINE" counts too. The lambda takes unsigned char because tolower
  // is undefined for negative char values, which bytes of non-ASCII names can be.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".tessarine";
}

// Falls back to read-only after any failure of the writable open, so a file that can't be written
// can still be loaded. When both fail, the caller sees the read-only error.
std::expected<Store, std::string> open_either(const fs::path& path) {
  if (auto store = Store::open(path)) return std::move(*store);
  auto read_only = Store::open_read_only(path);
  if (!read_only) return std::unexpected(read_only.error().display());
  return std::move(*read_only);
}

// Works on its own copy of the object, so the caller's marks stay. Erasing an absent key does
// nothing, and other keys such as replicaAccount are kept.
std::string without_marks(nlohmann::json object) {
  object.erase("replicaOrigin");
  object.erase("replicaFile");
  return storage::detail::write_object(object);
}

// A working copy that is not this installation's (or this file's) becomes
// an independent copy in "Imported Copies", which is opened instead.
std::expected<Loaded, std::string> open_imported_copy(Store& store,
                                                      const tsr_storage::Snapshot& snapshot,
                                                      const nlohmann::json& object) {
  // The marks name another installation or file. Left in, they would make replica_matches refuse
  // the new copy as well; with no replicaOrigin it answers true.
  const auto json = without_marks(object);
  auto shared = platform::native::shared_documents_directory();
  if (!shared) return std::unexpected(shared.error());
  const auto folder = *shared / "Imported Copies";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(error.message());
  const auto copy = folder / ("Imported " + common::Uuid::new_v4().to_string() + ".tessarine");
  // The sync pointer refers into snapshot, which must therefore outlive the save_copy call.
  const tsr_storage::EditorData data{json, snapshot.sync ? &*snapshot.sync : nullptr};
  auto written = store.save_copy(copy, snapshot.document_id, snapshot.revision, data, {},
                                 tsr_storage::native::Replace::No);
  if (!written) return std::unexpected(written.error().display());
  // The lambda funnels the three ways of failing to read the copy into one result, so the cleanup
  // below covers them all. The snapshot is read back from the copy, so the result describes the
  // new file and not the one first asked for.
  auto read = [&]() -> std::expected<Loaded, std::string> {
    auto opened = Store::open_read_only(copy);
    if (!opened) return std::unexpected(opened.error().display());
    auto loaded = opened->load();
    if (!loaded) return std::unexpected(loaded.error().display());
    return Loaded::read_snapshot(copy, *loaded);
  }();
  if (!read) {
    // A failed removal is ignored so that the reading error is the one reported.
    std::error_code ignored;
    fs::remove(copy, ignored);
  }
  return read;
}

// A document opened from outside the managed folder is copied in first.
std::expected<fs::path, std::string> managed_copy(const fs::path& path) {
  // File names on disk are arbitrary bytes, so the stem is made valid UTF-8 before it goes into
  // the new name.
  auto stem = common::to_valid_utf8(path.stem().string());
  if (stem.empty()) stem = "Imported";
  auto target = edition::new_managed_path(stem);
  if (!target) return std::unexpected(target.error());
  auto source = Store::open_read_only(path);
  if (!source) return std::unexpected(source.error().display());
  // The source is verified before anything is written, so an unreadable file leaves no copy
  // behind.
  auto verified = source->verify();
  if (!verified) {
    return std::unexpected(
        common::to_valid_utf8(path.string()) +
        " is not a readable Tessarine presentation: " + verified.error().display());
  }
  auto object = storage::detail::parse_object(verified->json);
  if (!object) return std::unexpected(object.error());
  // The copy lives at a new path, where the old marks would not fit. Without them open_sqlite
  // accepts it and does not import it a second time.
  const auto json = without_marks(std::move(*object));
  const tsr_storage::EditorData data{json, verified->sync ? &*verified->sync : nullptr};
  auto written = source->save_copy(*target, verified->document_id, verified->revision, data, {},
                                   tsr_storage::native::Replace::No);
  if (!written) return std::unexpected(written.error().display());
  return *target;
}

// Expects fd to stand just after the bytes already in head. For a 100-byte file head holds 16 and
// the loop appends the other 84; for a 5-byte file head holds 5 and the first read returns 0.
std::expected<Loaded, std::string> open_legacy(int fd, const fs::path& path, std::string head) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(errno_text(errno));
  // Refuses an oversized file before any memory is reserved for it.
  if (static_cast<std::uint64_t>(info.st_size) > kLegacyLimit)
    return std::unexpected(std::string(kLegacyTooLarge));
  std::string text = std::move(head);
  text.reserve(static_cast<std::size_t>(info.st_size));
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const auto n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_text(errno));
    }
    if (n == 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(n));
    // A file that grew while being read is bounded all the same.
    if (text.size() > kLegacyLimit) return std::unexpected(std::string(kLegacyTooLarge));
  }
  // Checked on the whole text, since a multi-byte character may be split between two reads.
  if (!common::is_valid_utf8(text))
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  auto loaded = Loaded::from_legacy(text);
  if (!loaded) return loaded;
  // Runs after parsing because the names come from the loaded blocks and properties.
  resolve_legacy_media(*loaded, path);
  return loaded;
}

// Where a legacy media name was looked for.
struct Lookup {
  std::optional<fs::path> found;       // inside an allowed folder
  std::optional<std::string> refused;  // a file exists, but may not be taken
};

bool regular_file(const fs::path& path) {
  std::error_code error;
  // status follows symbolic links, and with an error code it does not throw: a path that can't be
  // examined simply counts as no regular file.
  return fs::is_regular_file(fs::status(path, error));
}

// Tries the document's folder, its "assets" subfolder, then the shared asset folder, and the first
// allowed file wins. For /a/talk.json and "pic.png" that is /a/pic.png, /a/assets/pic.png, then
// pic.png under the asset root.
Lookup look_up(const fs::path& document, std::string_view name) {
  const fs::path folder = document_folder(document);
  const fs::path asset_root = tsr_model::resources::asset_root();
  const std::pair<fs::path, fs::path> candidates[] = {
      {folder / std::string(name), folder},
      {folder / "assets" / std::string(name), folder},
      {asset_root / std::string(name), asset_root},
  };
  Lookup out;
  for (const auto& [candidate, base] : candidates) {
    if (!regular_file(candidate)) continue;
    // Joining doesn't confine a name: "../x.png" climbs out, and an absolute name replaces the
    // folder altogether. Hence the test on each existing candidate.
    if (edition::is_inside(candidate, base)) {
      out.found = candidate;
      return out;
    }
    if (!out.refused)
      out.refused = "it lies outside the presentation's folder and the asset folder";
  }
  // Also tries the bare name, relative to the working directory. This can't make the file
  // acceptable; it only lets the warning say "outside" instead of "missing".
  if (!out.refused && regular_file(fs::path(std::string(name)))) {
    out.refused = "it lies outside the presentation's folder and the asset folder";
  }
  return out;
}

// A picture is taken only when its copy decodes.
std::expected<void, std::string> check_picture(const Input& input) {
  // Works on the temporary copy and not on the linked original, so what is tested is what would be
  // embedded.
  const auto* copy = std::get_if<Source::Temporary>(&input.source.value);
  if (!copy || !copy->file) return std::unexpected(std::string("no file"));
  auto bytes = read_picture_file(copy->file->path());
  if (!bytes) return std::unexpected(bytes.error());
  if (input.mime_type == "image/svg+xml") {
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (auto tree = tsr_svg::parse(text); !tree) return std::unexpected(tree.error());
    return {};
  }
  // The decoded picture is dropped; only success or failure matters here, so an empty asset id
  // will do.
  if (auto decoded = pictures::decode_image(deck_model::AssetId{}, *bytes); !decoded) {
    return std::unexpected(decoded.error());
  }
  return {};
}

}  // namespace

// A bare "talk.json" has an empty parent, so "." stands in for the current folder; "/a/talk.json"
// gives "/a".
fs::path document_folder(const fs::path& document) {
  const auto parent = document.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// Gives nullopt both for a missing file and for one that is refused; the reason is lost here.
std::optional<fs::path> legacy_media_file(const fs::path& document, std::string_view name) {
  return look_up(document, name).found;
}

std::expected<Loaded, std::string> open(const fs::path& requested) {
  fs::path path = requested;
  {
    // The inner scope closes this descriptor before the store opens the same file. With POSIX
    // locks, closing any descriptor of a file drops the process's locks on it, so it must not stay
    // open alongside SQLite.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(errno_text(errno));
    // Filled with zeros so that the 16-byte comparison below has defined bytes even when the file
    // is shorter.
    std::string head(16, '\0');
    std::size_t got = 0;
    while (got < head.size()) {
      const auto n = ::read(fd.get(), head.data() + got, head.size() - got);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno_text(errno));
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    // The extension alone is enough, so a damaged .tessarine file gets a store error instead of
    // being parsed as JSON.
    const bool database =
        std::memcmp(head.data(), kSqliteHeader, 16) == 0 || tessarine_extension(path);
    if (!database) {
      // Cuts off the zero padding; otherwise a 5-byte file would reach the parser with 11 extra
      // NUL bytes.
      head.resize(got);
      return open_legacy(fd.get(), path, std::move(head));
    }
  }
  if (edition::managed_documents() && !edition::is_managed(path)) {
    auto copy = managed_copy(path);
    if (!copy) return std::unexpected(copy.error());
    path = *copy;
  }
  return open_sqlite(path);
}

std::expected<Loaded, std::string> open_sqlite(const fs::path& path) {
  auto store = open_either(path);
  if (!store) return std::unexpected(store.error());
  auto snapshot = store->load();
  if (!snapshot) return std::unexpected(snapshot.error().display());
  // Documents without a cloud id skip the mark check and open as they are.
  if (snapshot->sync && !snapshot->sync->cloud_document_id.empty()) {
    auto object = storage::detail::parse_object(snapshot->json);
    if (!object) return std::unexpected(object.error());
    auto matches = storage::detail::replica_matches(path, snapshot->sync->replica_id, *object);
    if (!matches) return std::unexpected(matches.error());
    if (!*matches) return open_imported_copy(*store, *snapshot, *object);
  }
  return Loaded::read_snapshot(path, *snapshot);
}

// Unlike open, this makes no copy: a file whose marks don't match is refused with kNotOriginal.
// Without access details the document loads as an ordinary one.
std::expected<Loaded, std::string> open_invite(const fs::path& path,
                                               const std::optional<sync::open::InviteAccess>& access) {
  auto store = open_either(path);
  if (!store) return std::unexpected(store.error());
  auto snapshot = store->load();
  if (!snapshot) return std::unexpected(snapshot.error().display());
  if (snapshot->sync && !snapshot->sync->cloud_document_id.empty()) {
    auto object = storage::detail::parse_object(snapshot->json);
    if (!object) return std::unexpected(object.error());
    auto matches = storage::detail::replica_matches(path, snapshot->sync->replica_id, *object);
    if (!matches) return std::unexpected(matches.error());
    if (!*matches) return std::unexpected(std::string(kNotOriginal));
  }
  if (!access) return Loaded::read_snapshot(path, *snapshot);
  return Loaded::from_invite_snapshot(path, *snapshot, *access);
}

void resolve_legacy_media(Loaded& loaded, const fs::path& document) {
  const auto deck = tsr_model::deck::derive(loaded.editor.blocks());
  // A set, so a picture used on ten slides is looked up once and gives at most one warning.
  std::set<std::string> names;
  for (const auto& block : loaded.editor.blocks()) {
    for (const auto& embed : block.embeds) {
      if (const auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&embed.kind.value))
        names.insert(image->path);
      if (const auto* image = std::get_if<tsr_blocks::EmbedKind::InlineImage>(&embed.kind.value)) {
        names.insert(image->path);
      }
    }
  }
  for (const auto& slide : deck.slides) {
    const auto effective = tsr_model::resolve::effective(
        loaded.props, tsr_model::props::Target::slide(slide.key), "background_image", "slide");
    if (effective.value) {
      auto text = effective.value->display();
      if (!text.empty()) names.insert(std::move(text));
    }
  }
  // Pictures that effect parameters name (a LUT's table, a fill image).
  for (auto& name : tsr_deck::effects::image_paths(loaded.props)) names.insert(std::move(name));
  for (const auto& name : names) {
    if (name.empty() || name.find("://") != std::string::npos ||
        !is_picture_type(media_type(name)) || loaded.assets.contains(name)) {
      continue;
    }
    const auto lookup = look_up(document, name);
    if (lookup.found) {
      auto linked = loaded.media.remember_linked(name, *lookup.found);
      if (linked) {
        // Relies on remember_linked having stored its entry under this name. A copy that fails to
        // decode is erased again, so it can't be embedded later, and the failure becomes the
        // warning.
        if (auto decodes = check_picture(loaded.media.pending.at(name)); !decodes) {
          loaded.media.pending.erase(name);
          linked = std::unexpected(decodes.error());
        }
      }
      if (!linked) {
        loaded.warnings.push_back("Could not embed picture " + name + ": " + linked.error() +
                                  ". Use Replace Media to locate and embed it.");
      }
    } else if (lookup.refused) {
      loaded.warnings.push_back("Could not embed picture " + name + ": " + *lookup.refused +
                                ". Use Replace Media to locate and embed it.");
    } else if (!tsr_deck::theme_assets::image(name)) {
      loaded.warnings.push_back("Missing picture " + name +
                                ". Use Replace Media to locate and embed it.");
    }
  }
  for (const auto& name : tsr_deck::media::videos(deck.slides, loaded.props)) {
    if (name.empty() || name.find("://") != std::string::npos) continue;
    const auto lookup = look_up(document, name);
    std::optional<std::string> refused = lookup.refused;
    // The type is judged from the name, so an existing "clip.txt" is refused. Video content is not
    // decoded, unlike that of pictures.
    if (lookup.found && !media_type(name).starts_with("video/")) refused = "it is not a video file";
    if (lookup.found && !refused) {
      if (auto linked = loaded.media.remember_linked(name, *lookup.found); !linked)
        refused = linked.error();
    }
    if (refused) {
      loaded.warnings.push_back("Could not embed video " + name + ": " + *refused +
                                ". Use Replace Media to locate and embed it.");
    } else if (!lookup.found) {
      loaded.warnings.push_back("Missing video " + name +
                                ". Use Replace Media to locate and embed it.");
    }
  }
}

}  // namespace tessarine::document::storage::native
