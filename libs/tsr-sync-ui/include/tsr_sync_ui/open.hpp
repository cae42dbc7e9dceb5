// What the shared-document flows share: the catalogue of the account's
// shared documents and of this device's offline copies, the app link
// "tessarine://open?doc={id}" and its reader, the cloud's reply records,
// the two messages, `kick` (the launcher of background jobs whose one
// outcome a system polls, see "tsr_sync_ui/kick.hpp") and the two jobs that
// fetch a shared document's first state for a new working copy. The
// application's open flow owns the systems; nothing here touches a world.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/uuid.hpp"
#include "net/channel.hpp"
#include "net/task.hpp"
#include "tsr_sync_protocol/protocol.hpp"
#include "tsr_sync_transport/socket.hpp"

namespace boost::urls {
class url_view_base;
}
namespace tsr_cloud_client::cloud {
class Cloud;
}

namespace tsr_sync_ui::open {

// The set of shared documents may have changed; carries nothing.
struct CatalogChanged {
  static constexpr const char* ecs_type_name = "tsr_sync_ui::open::CatalogChanged";
};

// Open the shared document with this id (from an app link).
struct OpenLink {
  static constexpr const char* ecs_type_name = "tsr_sync_ui::open::OpenLink";
  common::Uuid document;
};

enum class CatalogState : std::uint8_t { SignedOut = 0, Loading = 1, Ready = 2, Failed = 3 };

// The signed-in account's shared documents and this device's offline
// copies of shared documents; lives for the run, never saved.
struct Catalog {
  static constexpr const char* ecs_type_name = "tsr_sync_ui::open::Catalog";
  std::vector<std::pair<common::Uuid, std::string>> documents;  // (id, title), reply order
  std::vector<std::pair<common::Uuid, common::Uuid>> copies;    // (document, copy)
  CatalogState state = CatalogState::SignedOut;

  // (copy id, label) per copy, in order: the title alone for the one copy
  // of a known document, else "{title} · {8 hex digits of the copy}" with
  // "Shared document" for an unknown one.
  std::vector<std::pair<common::Uuid, std::string>> offline_copies() const;
  // The title of a listed document.
  std::optional<std::string> title(const common::Uuid& document) const;
};

// The document id of an app link; none for anything else (never an error:
// the inbox then reads the text as a sign-in callback).
std::optional<common::Uuid> native_link(std::string_view text);
// The UUID of the one query parameter of that (decoded) name.
std::optional<common::Uuid> query_id(const boost::urls::url_view_base& url, std::string_view name);

// The cloud's replies. Keys a record does not know are ignored; a record
// may also come as an array of its values in field order.
struct Named {
  common::Uuid id;
  std::string title;
  friend bool operator==(const Named&, const Named&) = default;
};
struct List {
  std::vector<Named> documents;
  friend bool operator==(const List&, const List&) = default;
};
struct Membership {
  common::Uuid user;
  tsr_sync_protocol::Role role;
  std::optional<std::string> title;  // absent and null alike
  friend bool operator==(const Membership&, const Membership&) = default;
};
// The JSON reader's text on failure ("missing field `role`", …).
std::expected<List, std::string> read_list(std::string_view body);
std::expected<Membership, std::string> read_membership(std::string_view body);

inline constexpr std::string_view kDocumentsPath = "shared/tessarine/sync/documents";

// A shared document's first state for a new working copy.
struct Initial {
  std::string document;  // lower-case hyphenated
  std::string replica;   // the new replica, lower-case hyphenated
  std::string role;      // the granted session role's wire name
  std::uint32_t lane = 0;
  std::vector<std::uint8_t> version;  // the `Welcome`'s encoded version vector
  std::vector<std::uint8_t> snapshot;
  friend bool operator==(const Initial&, const Initial&) = default;
};

inline constexpr std::string_view kTicketInterrupted = "Ticket request interrupted";
inline constexpr std::string_view kSocketClosed = "Collaboration socket closed";
inline constexpr std::string_view kHandshakeBusy = "Collaboration handshake is busy.";
inline constexpr std::string_view kAccountChanged = "The signed-in collaboration account changed.";
inline constexpr std::string_view kIncompleteSnapshot =
    "The collaboration relay did not send a complete document snapshot.";

using Wake = tsr_sync_transport::Wake;

template <class T>
using Outcome = std::expected<T, std::string>;
template <class T>
using Job = std::function<net::Awaitable<Outcome<T>>()>;
template <class T>
using JobReceiver = net::Receiver<Outcome<T>>;

// Ticket, connection, then `initial_document` (the job clones the client).
Job<Initial> snapshot(const tsr_cloud_client::cloud::Cloud& cloud, common::Uuid document,
                      common::Uuid account);
// The join, the `Welcome` and the snapshot parts on a fresh socket, which
// the job owns and drops (closing it) when it ends.
Job<Initial> initial_document(tsr_sync_transport::Socket<> socket, common::Uuid document,
                              common::Uuid account);

namespace detail {
// The non-template part of `kick`: starts `run` on the network runtime and
// races it with `abandoned`; `deliver` runs only when `run` finished first,
// and then the wake once. An abandoned job's wake is dropped uncalled.
void race(std::function<net::Task(std::shared_ptr<bool>)> run, std::function<bool()> abandoned,
          std::function<void()> deliver, Wake wake);
}  // namespace detail

// Runs job on the network runtime; the receiver carries at most one
// outcome. Dropping it cancels the job quietly. Defined in "kick.hpp".
template <class T>
JobReceiver<T> kick(Job<T> job, Wake wake);

}  // namespace tsr_sync_ui::open
