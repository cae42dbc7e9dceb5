// The share sheet's data and its one background operation: the `Sheet` and
// `ShareDocument` resources, the `Action` every control of the sheet sends,
// the cloud service's replies, and `run`, which carries out one share
// request. The application reads the actions, starts `run` on the network
// runtime and applies the replies; the sheet's drawing is in
// "tsr_sync_ui/share_ui.hpp".
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/uuid.hpp"
#include "ecs/ecs.hpp"
#include "tsr_blocks/ids.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_design/action.hpp"
#include "tsr_document_session/session.hpp"
#include "tsr_sync_protocol/protocol.hpp"
#include "tsr_sync_ui/open.hpp"

namespace tsr_sync_ui::share {

using tsr_document_session::SessionId;
using tsr_sync_protocol::Role;

inline constexpr std::string_view kBadBinding = "Invalid document binding from Vandrel Cloud";
inline constexpr std::string_view kBadLane = "Invalid collaboration lane";
inline constexpr std::string_view kDocumentsPath = "shared/tessarine/sync/documents";

struct Person {
  common::Uuid user_id;
  std::string name;
  Role role;
  friend bool operator==(const Person&, const Person&) = default;
};

struct Invite {
  std::string email;
  Role role;
  std::optional<std::string> expires_at;
  friend bool operator==(const Invite&, const Invite&) = default;
};

struct Roster {
  std::vector<Person> members;
  std::vector<Invite> invites;
  friend bool operator==(const Roster&, const Roster&) = default;
};

// The reply to starting collaboration.
struct Created {
  common::Uuid user;
  common::Uuid source;
  common::Uuid id;
  common::Uuid replica;
  std::uint32_t lane = 0;
  Role role;
};

// Reads a reply body; anything but that JSON shape (a key given twice
// included) gives "Could not read the Vandrel response".
std::expected<Roster, std::string> read_roster(std::string_view body);
std::expected<Created, std::string> read_created(std::string_view body);

enum class CopyLink : std::uint8_t { Editor, App };
// "Editor" or "App".
std::string_view debug_name(CopyLink link);
std::ostream& operator<<(std::ostream& os, CopyLink link);

// The web editor's origin of this build (a build setting; empty without one).
std::string_view editor_origin();
// "tessarine://open?doc={id}" for `App`; for `Editor` the origin without
// trailing "/" followed by "/?edit={id}".
std::string url(CopyLink link, std::string_view id, std::string_view origin = editor_origin());
// "App link copied." or "Editor link copied.".
std::string_view copied(CopyLink link);
// "Owner", "Editor", "Commenter" or "Viewer".
std::string_view role_label(Role role);

namespace actions {
struct Open {
  SessionId session;
  friend bool operator==(const Open&, const Open&) = default;
};
struct Close {
  friend bool operator==(const Close&, const Close&) = default;
};
struct Save {
  friend bool operator==(const Save&, const Save&) = default;
};
struct Account {
  friend bool operator==(const Account&, const Account&) = default;
};
struct Start {
  friend bool operator==(const Start&, const Start&) = default;
};
struct End {
  friend bool operator==(const End&, const End&) = default;
};
struct CancelEnd {
  friend bool operator==(const CancelEnd&, const CancelEnd&) = default;
};
struct ConfirmEnd {
  friend bool operator==(const ConfirmEnd&, const ConfirmEnd&) = default;
};
struct Refresh {
  friend bool operator==(const Refresh&, const Refresh&) = default;
};
struct Copy {
  CopyLink link = CopyLink::App;
  friend bool operator==(const Copy&, const Copy&) = default;
};
struct SetInviteRole {
  Role role;
  friend bool operator==(const SetInviteRole&, const SetInviteRole&) = default;
};
struct Invite {
  friend bool operator==(const Invite&, const Invite&) = default;
};
struct Assign {
  common::Uuid user;
  Role role;
  friend bool operator==(const Assign&, const Assign&) = default;
};
struct Remove {
  common::Uuid user;
  friend bool operator==(const Remove&, const Remove&) = default;
};
struct RemoveFromMenu {
  SessionId session;
  common::Uuid user;
  friend bool operator==(const RemoveFromMenu&, const RemoveFromMenu&) = default;
};
struct Revoke {
  std::string email;
  friend bool operator==(const Revoke&, const Revoke&) = default;
};
}  // namespace actions

// What a control of the sheet asks for; also the sheet's UI payload.
struct Action {
  static constexpr const char* ecs_type_name = "tsr_sync_ui::share::Action";
  using Kind =
      std::variant<actions::Open, actions::Close, actions::Save, actions::Account, actions::Start,
                   actions::End, actions::CancelEnd, actions::ConfirmEnd, actions::Refresh,
                   actions::Copy, actions::SetInviteRole, actions::Invite, actions::Assign,
                   actions::Remove, actions::RemoveFromMenu, actions::Revoke>;
  Kind v;

  template <class T>
  const T* as() const {
    return std::get_if<T>(&v);
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v);
  }
  // The variant's name, then its payloads in parentheses: "Assign(…, Editor)".
  std::string debug() const;
  friend bool operator==(const Action&, const Action&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Action& a) { return os << a.debug(); }
};

namespace requests {
struct Create {
  std::string title;
  std::optional<common::Uuid> previous;
};
struct End {};
struct Load {};
struct Change {
  tsr_cloud_client::cloud::Method method = tsr_cloud_client::cloud::Method::Post;
  std::string body;  // compact JSON
};
struct Remove {
  common::Uuid user;
};
struct Invite {
  std::string email;
  Role role;
};
}  // namespace requests
using Request = std::variant<requests::Create, requests::End, requests::Load, requests::Change,
                             requests::Remove, requests::Invite>;

// The member calls of `Assign` and `Revoke`.
requests::Change assign(const common::Uuid& user, Role role);
requests::Change revoke(std::string_view email);

namespace replies {
struct Started {
  common::Uuid source;
  tsr_blocks::journal::IdLane lane;
};
struct Ended {};
struct Loaded {
  Roster roster;
};
struct Removed {
  common::Uuid user;
};
struct Invited {
  std::string email;
  Roster roster;
};
}  // namespace replies
using Reply = std::variant<replies::Started, replies::Ended, replies::Loaded, replies::Removed,
                           replies::Invited>;

// One share request in flight and the values it was started with.
struct Pending {
  open::JobReceiver<Reply> reply;
  common::Uuid account;
  SessionId session;
  common::Uuid replica;
  common::Uuid document;
};

struct Sheet {
  static constexpr const char* ecs_type_name = "tsr_sync_ui::share::Sheet";
  std::optional<SessionId> document;  // none: closed
  Roster roster;
  std::string status;
  std::vector<Pending> pending;
  std::optional<std::string> invited;
  std::optional<common::Uuid> account;
  bool confirm_end = false;
  std::optional<Role> invite_role;  // none stands for Editor

  // A request of that session is in flight.
  bool blocked(SessionId session) const;
};

struct ShareRecord {
  std::string role;
  std::string title;
  SessionId session;
  std::optional<std::string> status;
  bool shared = false;
  bool saved = false;
  friend bool operator==(const ShareRecord&, const ShareRecord&) = default;
};

// The document in front, for the sheet: none while the sheet is closed, open
// for another session, or the document has no collaboration state.
struct ShareDocument {
  static constexpr const char* ecs_type_name = "tsr_sync_ui::share::ShareDocument";
  std::optional<ShareRecord> record;
  friend bool operator==(const ShareDocument&, const ShareDocument&) = default;
};

// The first 200 characters (code points) of the title.
std::string shared_title(std::string_view title);
// The expiry of an invitation as "YYYY-MM-DD HH:MM UTC[±hh:mm]", or none.
std::optional<std::string> expiry(std::string_view expires_at);

// The actions the participants menu gives its entries.
tsr_design::action::Action open_invites(SessionId session);
tsr_design::action::Action remove_participant(SessionId session, common::Uuid user);

// One share request against the cloud service; no I/O until driven.
open::Job<Reply> run(tsr_cloud_client::cloud::Cloud cloud, common::Uuid account,
                     common::Uuid document, common::Uuid replica, Request request);

// The set of the sheet's widgets; the application's share systems run before it.
inline ecs::SystemSet share_widgets() { return "tsr_sync_ui::share::ShareWidgets"; }

// Registers `Sheet`, `ShareDocument` and `Action`, and adds `ui::draw` in the
// Commands phase, in the set `ShareWidgets`.
class ShareUiPlugin final : public ecs::Plugin {
 public:
  void build(ecs::App& app) override;
  std::string name() const override { return "tsr_sync_ui::share::ShareUiPlugin"; }
};

}  // namespace tsr_sync_ui::share
