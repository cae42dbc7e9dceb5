// The shared media of every open shared document, once per frame: what the
// document references, what the manifest describes and what this copy
// holds decide one transfer at a time per document and user; finished
// uploads go into the manifest, finished downloads into the document;
// failures wait with a doubling delay, and media that fail verification
// three times are given up until the document is reopened.
#include <algorithm>
#include <charconv>

#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/assets.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"

namespace tessarine::sync::assets {

namespace doc = tsr_document_session::document;

namespace {

// The ASCII ranges are spelled out so the result does not depend on the locale and negative char
// values are simply refused.
bool hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The prefix of a numbered name: a decimal in 32 unsigned bits, "+" allowed.
std::optional<std::uint32_t> number(std::string_view text) {
  // from_chars does not accept a plus sign, so it is removed first. A second one, as in "++2",
  // then fails the digit check.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value past 32 bits ends here: 4294967295 is accepted and 4294967296 is not.
  if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

bool owned_locally(const state::Studio& studio, std::string_view name) {
  return studio.media.owns(name) || studio->assets.contains(name);
}

// Any key of the manifest, valid or not.
bool manifest_has(const Sync& sync, std::string_view name) {
  // The cast is there to reach the document from a const Sync. Only a lookup follows.
  auto& mirror = const_cast<Sync&>(sync).mirror;
  return mirror.document().map("assets").get(name).has_value();
}

// The delays are 30, 60, 120, 240, 480 and 960 seconds, and 1800 from the seventh failure on.
// Limiting the shift to 6 keeps it from overflowing at high counts; 30 shifted by 6 is 1920, which
// the outer limit cuts.
std::chrono::seconds retry_delay(std::uint32_t failures) {
  const std::uint32_t shift = std::min<std::uint32_t>(failures == 0 ? 0 : failures - 1, 6);
  return std::chrono::seconds(std::min<std::uint64_t>(std::uint64_t{30} << shift, 1800));
}

}  // namespace

// Accepts two shapes: "asset:" with a UUID, or 32 hex digits with an extension of one to eight
// letters or digits. The second may carry a number and a hyphen in front.
bool document_asset_id(std::string_view name) {
  if (name.starts_with("asset:")) {
    if (common::Uuid::parse(name.substr(6))) return true;
  }
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view stem = name.substr(0, dot);
  const std::string_view extension = name.substr(dot + 1);
  std::string_view digest = stem;
  if (const auto hyphen = stem.find('-'); hyphen != std::string_view::npos && hyphen != 0) {
    // Only numbers from 2 up are taken as a prefix. With "1-" the whole stem is measured, which
    // makes 34 characters and fails the length check.
    if (auto n = number(stem.substr(0, hyphen)); n && *n >= 2) digest = stem.substr(hyphen + 1);
  }
  return digest.size() == 32 && std::all_of(digest.begin(), digest.end(), hex_digit) &&
         !extension.empty() && extension.size() <= 8 &&
         std::all_of(extension.begin(), extension.end(), alnum);
}

// Locally held media count in any document. Otherwise the document must be shared, and then the
// shape of the name or a manifest key is enough, even if that entry is invalid.
bool manages_media(const state::Studio& studio, std::string_view name) {
  if (owned_locally(studio, name)) return true;
  if (!studio.sync || !studio.sync->is_shared()) return false;
  if (document_asset_id(name)) return true;
  return manifest_has(*studio.sync, name);
}

bool ready_to_pin(const tsr_blocks::Editor& editor, const state::Studio& studio) {
  if (!studio.sync) return false;
  const auto manifest = studio.sync->mirror.asset_manifest();
  for (const auto& name : storage::referenced_media(editor, studio)) {
    // A referenced name holds the result back only while it is absent from the manifest and is
    // either shaped like a document asset or held locally. Other names are not waited for.
    if (manifest.contains(name)) continue;
    if (document_asset_id(name) || owned_locally(studio, name)) return false;
  }
  return true;
}

namespace {

// The next transfer of a document: the first referenced name, byte-wise,
// that is due and has something to move.
std::optional<std::pair<std::string, Job>> choose(const MediaWork& work,
                                                  const state::Studio& studio,
                                                  std::string_view role, ecs::Instant now) {
  const bool may_upload = role == "owner" || role == "editor";
  for (const auto& name : work.referenced) {
    // A retry time equal to now is already due.
    if (auto at = work.retry_at.find(name); at != work.retry_at.end() && at->second > now) continue;
    if (work.abandoned.contains(name)) continue;
    // A manifest entry settles the direction: the medium is downloaded if it is not held here,
    // whatever the role, and is never uploaded again.
    if (auto entry = work.manifest.find(name); entry != work.manifest.end()) {
      if (owned_locally(studio, name)) continue;
      return std::pair{name, Job{Job::Download{entry->second}}};
    }
    // A name whose manifest entry was rejected is not uploaded over that entry.
    if (work.invalid.contains(name) || !may_upload) continue;
    // Local copies are tried in order: pending media, then media stored in the document file, then
    // bytes in the session's assets. A name with none of them is passed over.
    if (auto pending = studio.media.pending_asset(name))
      return std::pair{
          name, Job{Job::Upload{transfer::Local{transfer::Local::Pending{std::move(*pending)}}}}};
    if (auto stored = studio.media.stored.find(name);
        stored != studio.media.stored.end() && studio.media.path) {
      return std::pair{name, Job{Job::Upload{transfer::Local{transfer::Local::Stored{
                                 std::filesystem::path(*studio.media.path), stored->second}}}}};
    }
    if (auto bytes = studio->assets.get(name)) {
      std::string filename = studio.media.name(name);
      std::string mime(storage::media_type(filename));
      storage::Input input{name, std::move(filename), std::move(mime),
                           storage::Source{storage::Source::Bytes{bytes}}};
      return std::pair{
          name, Job{Job::Upload{transfer::Local{transfer::Local::Pending{std::move(input)}}}}};
    }
  }
  return std::nullopt;
}

// The outcome of a finished transfer of `name`; a status text when there
// is one to show.
std::optional<std::string> finish(MediaWork& work, state::Studio& studio, const std::string& name,
                                  Outcome outcome, ecs::Instant now) {
  std::optional<std::string> failure;
  if (!outcome) {
    failure = std::move(outcome.error());
  } else if (auto* hydrated = std::get_if<Hydrated>(&outcome->value)) {
    hydrated->apply(studio);
  } else {
    const auto& entry = std::get<Complete::Uploaded>(outcome->value).entry;
    Sync& sync = *studio.sync;
    // Read again here because the role may have changed while the upload ran. Without the right to
    // edit, nothing is written to the manifest.
    if (sync.binding.role == "owner" || sync.binding.role == "editor") {
      // A refused manifest entry counts as a failed transfer, so the name goes through the same
      // delay as a network error.
      if (auto recorded = sync.mirror.record_asset(name, entry); !recorded)
        failure = recorded.error().display();
      else
        studio.media.posters_changed();  // the document media's change counter
    }
  }
  // Success forgets the earlier failures, so a later problem starts again at the shortest delay.
  if (!failure) {
    work.retry_at.erase(name);
    work.attempts.erase(name);
    return std::nullopt;
  }
  auto& attempts = work.attempts[name];
  ++attempts.failures;
  // Verification failures have their own count, which other failures in between neither raise nor
  // reset.
  if (transfer::failed_verification(*failure)) {
    ++attempts.verification;
    if (attempts.verification >= 3) {
      work.retry_at.erase(name);
      // choose skips abandoned names for as long as this work entry lives. A new session id or a
      // change of document starts a fresh entry.
      work.abandoned.insert(name);
      return "Collaboration media: " + name + " failed verification " +
             std::to_string(attempts.verification) +
             " times and will not be downloaded again until the deck is reopened";
    }
  }
  work.retry_at[name] = now + retry_delay(attempts.failures);
  return "Collaboration media: " + *failure;
}

// If none of these three counters moved, the list of referenced media is still valid and need not
// be gathered again.
std::array<std::uint64_t, 3> stamp(const tsr_blocks::Editor& editor, const state::Studio& studio) {
  return {editor.revision(), studio->props.revision(), studio.media.changes};
}

}  // namespace

// For each document, collects the running transfer if it has ended, refreshes the cached
// references and manifest, then starts at most one new transfer. Work is kept per session and
// user, so switching accounts does not carry over delays or abandoned names.
void sync_assets(ecs::World& world) {
  auto& registry = world.init_resource<WorkRegistry>();
  std::optional<common::Uuid> user;
  std::optional<tsr_cloud_client::cloud::Cloud> client;
  if (const auto* credentials = world.get_resource<Credentials>()) {
    user = credentials->account;
    client = credentials->cloud;
  }
  if (!user || !client) {
    // Without an account or a client all work is dropped, including its failure counts.
    registry.entries.clear();
    return;
  }
  const auto* clock = world.get_resource<tsr_ui_schedule::DeadlineClock>();
  const auto wake =
      deck_runtime::assets::AssetWake::new_(world.get_resource<ecs::EventLoopProxy>());
  std::set<WorkKey> seen;
  // The entities are collected first, so the query is over before the loop takes mutable access to
  // the world.
  std::vector<ecs::Entity> entities;
  for (ecs::Entity e :
       world.query<ecs::Entity, ecs::With<doc::EditorDocument>, ecs::With<state::Studio>>())
    entities.push_back(e);
  for (ecs::Entity e : entities) {
    const auto* read = world.get<state::Studio>(e);
    if (!read->sync) continue;
    const auto document = common::Uuid::parse(read->sync->binding.document);
    if (!document) continue;
    const auto& online = read->sync->online;
    // Leaving before the key is marked as seen makes the sweep at the end discard this document's
    // work.
    if (online && online->access_denied_for(user)) continue;
    // Being offline only prevents new transfers. One that is already running is still polled and
    // its result is used.
    const bool may_start = online && online->status() == "live";
    const WorkKey key{read->session().id, *user};
    seen.insert(key);
    auto& work = registry.entries[key];
    // The same session can become bound to another document, and what was learned about the old
    // one must not apply to it.
    if (!work.document || *work.document != *document) {
      work = MediaWork{};
      work.document = *document;
    }
    const ecs::Instant now =
        clock && clock->clock ? clock->clock->now() : std::chrono::steady_clock::now();
    auto editor_mut = world.get_mut<doc::EditorDocument>(e);
    auto studio_mut = world.get_mut<state::Studio>(e);
    // This runs every frame, so mere access must not mark the components as changed. The report
    // below marks the studio when there is something to show.
    const tsr_blocks::Editor& editor = editor_mut->bypass_change_detection().editor;
    state::Studio& studio = studio_mut->bypass_change_detection();
    std::optional<std::string> status;
    bool changed = false;

    if (work.task) {
      auto polled = work.task->task.poll();
      // A document with a running transfer is done for this frame, which keeps it to one at a
      // time.
      if (polled.pending()) continue;
      const std::string name = std::move(work.task->name);
      work.task.reset();
      // A task that is neither pending nor ready gave no result. It is treated as a failure and so
      // gets a retry.
      Outcome outcome = polled.ready() ? std::move(*polled.value)
                                       : Outcome(std::unexpected(std::string(kTaskEnded)));
      status = finish(work, studio, name, std::move(outcome), now);
      changed = true;
    }
    const auto report = [&] {
      if (status) studio.session().set_status(*status, true);
      if (changed || status) studio_mut->set_changed();
    };
    if (!may_start) {
      report();
      continue;
    }
    // Each retry time still ahead is registered as a deadline, so that a due retry does not have
    // to wait for some other event.
    if (auto* deadlines = world.get_resource<tsr_ui_schedule::Deadlines>()) {
      for (const auto& [name, at] : work.retry_at)
        if (at > now) deadlines->request(at);
    }
    if (const auto current = stamp(editor, studio); work.referenced_stamp != current) {
      work.referenced = storage::referenced_media(editor, studio);
      work.referenced_stamp = current;
    }
    auto version = studio.sync->mirror.document().version();
    if (work.manifest_version != version) {
      auto checked = studio.sync->mirror.asset_manifest_checked();
      // Gathered before the old set is replaced, so an entry that stays invalid is reported once
      // and not at every new manifest version.
      std::vector<std::string> fresh;
      for (const auto& name : checked.rejected)
        if (!work.invalid.contains(name)) fresh.push_back(name);
      work.manifest = std::move(checked.entries);
      work.invalid = std::move(checked.rejected);
      work.manifest_version = std::move(version);
      if (!fresh.empty()) {
        std::string names;
        for (const auto& name : fresh) names += (names.empty() ? "" : ", ") + name;
        status = "Collaboration media: ignored " + std::to_string(fresh.size()) +
                 " invalid manifest entries (" + names + ")";
      }
    }
    if (auto next = choose(work, studio, studio.sync->binding.role, now)) {
      auto& [name, job] = *next;
      work.task.emplace(
          MediaWork::Running{name, start(*client, std::move(job), name, *document, wake)});
    }
    report();
  }
  // Drops the work of documents that were closed, unbound or denied, and of other accounts.
  std::erase_if(registry.entries, [&](const auto& item) { return !seen.contains(item.first); });
}

void AssetsPlugin::build(ecs::App& app) {
  app.init_resource<tsr_ui_schedule::Deadlines>();
  // Running after synchronize lets the pass work with the manifest as that system left it in the
  // same frame.
  app.add_systems(ecs::Update, ecs::system("tessarine::sync::assets::sync_assets", &sync_assets)
                                   .in_set(tsr_ui_schedule::set(tsr_ui_schedule::UiPhase::Sync))
                                   .after("tessarine::sync::synchronize"));
}

}  // namespace tessarine::sync::assets
