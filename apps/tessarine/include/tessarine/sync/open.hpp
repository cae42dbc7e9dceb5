// Opening shared documents: a request from an app link (`OpenLink`) or
// the cloud list (`OpenShared`) waits for sign-in, runs the preparation of
// a working copy in the background with a 90 s deadline and hands the
// prepared copy to the document opener, either into the window whose
// welcome screen asked for it or through the open queue. `drive` also
// keeps the catalogue of the account's shared documents fresh.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "common/uuid.hpp"
#include "ecs/ecs.hpp"
#include "tessarine/platform/dialogs.hpp"
#include "tessarine/sync/open/invite.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_sync_ui/open.hpp"

namespace tsr_cloud_client::cloud {
class Cloud;
}
namespace tessarine::state {
class Studio;
}

namespace tessarine::sync::open {

inline constexpr std::string_view kOpening = "Opening shared document\u2026";
inline constexpr std::string_view kTimedOut = "Opening the shared document timed out. Try opening it again.";
inline constexpr std::string_view kListInterrupted = "Refreshing Shared Documents was interrupted.";
inline constexpr std::string_view kChecking = "Checking collaboration access\u2026";
inline constexpr std::string_view kNoSavedCopy = "Collaboration ended and there is no saved copy on this device.";
inline constexpr std::string_view kUntitled = "Shared Document";
inline constexpr std::chrono::seconds kOpenLimit{90};

using Instant = std::chrono::steady_clock::time_point;

struct Request {
  common::Uuid document;
  std::optional<ecs::Entity> window;  // the welcome screen's document that asked
  tsr_document_session::SessionId session;
};

struct Opening {
  std::optional<ecs::Entity> window;
  tsr_document_session::SessionId session;
  tsr_sync_ui::open::JobReceiver<platform::Picked> result;
  Instant deadline;
};

struct Pending {
  static constexpr const char* ecs_type_name = "tessarine::sync::open::Pending";
  std::optional<Request> request;
  std::optional<Opening> opening_now;
  std::optional<tsr_sync_ui::open::JobReceiver<tsr_sync_ui::open::List>> listing;
  bool signed_in = false;
  common::Uuid account;
  bool prompted = false;
  bool refresh = false;

  // A request is being prepared (the shared chat reads it).
  bool opening() const { return opening_now.has_value(); }
  bool opening_in_browser(tsr_document_session::SessionId session) const {
    return opening_now && opening_now->window && opening_now->session == session;
  }
};

// True when the document already is that shared document; resumes an
// access the relay had denied and drops a chat denied to this account.
bool resume_active_invite(state::Studio& studio, const common::Uuid& document, const common::Uuid& account);

// What the preparation job captures.
struct Preparation {
  std::string title;
  common::Uuid account;
  common::Uuid document;
  std::optional<common::Uuid> expired_replica;
};
// The job: membership, an existing copy, else download and a new file.
tsr_sync_ui::open::Job<platform::Picked> prepare_job(const tsr_cloud_client::cloud::Cloud& cloud,
                                                     Preparation preparation);
// The editor JSON of a downloaded document.
std::expected<std::string, std::string> metadata(const tsr_sync_ui::open::Initial& initial);
// "Tessarine - {name}.tessarine" for a title: letters, digits, space, "-"
// and "_" kept up to 70, trimmed, "Document" when empty.
std::string copy_name(std::string_view title);

struct DriveState;
void drive(ecs::World& world, ecs::Local<DriveState> state);

// The catalogue, `Pending`, both messages (waking the loop) and `drive` in
// the Commands phase.
class OpenPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tessarine::sync::open::OpenPlugin"; }
};

namespace cache {
// The local steps of a preparation: an existing copy to reuse, else a new
// file from the download (`download` runs only when one is needed).
struct Membership {
  std::optional<tsr_sync_protocol::Role> role;  // none: collaboration ended
  std::string title;
};
using Download = std::function<std::expected<tsr_sync_ui::open::Initial, std::string>()>;
// Reuse or nothing: the found copy when it may be reused.
std::expected<std::optional<platform::Picked>, std::string> reuse(const std::filesystem::path& folder,
                                                                  const Membership& membership,
                                                                  const Preparation& preparation);
// A new working copy in the folder from the initial document.
std::expected<platform::Picked, std::string> write_copy(const std::filesystem::path& folder,
                                                        const Membership& membership,
                                                        const Preparation& preparation,
                                                        const tsr_sync_ui::open::Initial& initial);
// The folder of the account and document, made when there is a role.
std::expected<std::filesystem::path, std::string> prepare(const Membership& membership,
                                                          const Preparation& preparation);
std::expected<std::filesystem::path, std::string> prepare_native(const std::filesystem::path& folder,
                                                                 const Membership& membership);
}  // namespace cache

}  // namespace tessarine::sync::open
