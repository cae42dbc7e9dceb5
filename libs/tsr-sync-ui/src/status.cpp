// The queries, labels and small operations of an online session.
#include <algorithm>
#include <cstdio>

#include "tsr_blocks/editor.hpp"
#include "tsr_sync/mirror.hpp"
#include "tsr_sync_ui/online.hpp"

namespace tsr_sync_ui::online {

namespace {

// A text in double quotes with quotes, backslashes and control characters
// escaped, as the state dump writes names.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Where char is signed, the bytes of UTF-8 text are negative: 0xC3 would be -61, fall below
    // 0x20 and be escaped. The unsigned value keeps such bytes out of that branch, so they are
    // copied unchanged.
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\0') {
      out += "\\0";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch == '\r') {
      out += "\\r";
    } else if (ch == '\t') {
      out += "\\t";
    } else if (byte < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", byte);
      out += buffer;
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

// Returns a view into the caller's text and copies nothing, so it must not outlive that text. A
// text of nothing but whitespace becomes empty.
std::string_view trim_end(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                           text.back() == '\r' || text.back() == '\f' || text.back() == '\v'))
    text.remove_suffix(1);
  return text;
}

}  // namespace

// The order of the tests is the priority: denied wins over stopped, and both win over any
// connection state. A connected session whose bootstrap is still set is not live yet and falls
// through to the socket and ticket test.
std::string_view Online::status() const {
  if (denied_) return "denied";
  if (stopped_) return "stopped";
  if (connected_ && !bootstrap_) return "live";
  if (socket_ || ticket_) return "connecting";
  return "offline";
}

// Walks through the same states in the same order as status(), so the two must be changed
// together. Once live, only an oversized update turns the label to "Edits not shared"; before
// that, and when offline, a refusal does.
std::string_view Online::link_label() const {
  if (denied_) return "Access unavailable";
  if (stopped_) return "Sync stopped";
  if (connected_ && !bootstrap_) return update_too_large_ ? "Edits not shared" : "Live";
  if (socket_ || ticket_) return refused_ ? "Edits not shared" : "Syncing…";
  return refused_ ? "Edits not shared" : "Offline";
}

// The addition appears only if the message equals the stored refusal exactly, before trimming.
// Trimming then lets the sentences join with one space: "Too big.\n" becomes "Too big. Your edits
// stay…".
std::string Online::error_status(std::string_view message) const {
  if (refused_ && *refused_ == message)
    return std::string(trim_end(message)) +
           " Your edits stay in this copy and are sent again later.";
  return "Collaboration: " + std::string(message);
}

namespace {
// The own entry is tried first and wins if the list holds the same account too. The pointer leads
// into the caller's data and is valid only until that changes, so the callers below copy the value
// out at once.
const Member* find_member(const std::optional<Member>& own, const std::vector<Member>& members,
                          const common::Uuid& account) {
  if (own && own->user == account) return &*own;
  auto it = std::ranges::find(members, account, &Member::user);
  return it == members.end() ? nullptr : &*it;
}
}  // namespace

std::optional<std::string> Online::member_name(const common::Uuid& account) const {
  const Member* m = find_member(member_, members_, account);
  return m ? std::optional(m->name) : std::nullopt;
}

std::optional<Role> Online::member_role(const common::Uuid& account) const {
  const Member* m = find_member(member_, members_, account);
  return m ? std::optional(m->role) : std::nullopt;
}

std::optional<std::uint8_t> Online::member_colour(const common::Uuid& account) const {
  const Member* m = find_member(member_, members_, account);
  return m ? std::optional(m->colour) : std::nullopt;
}

// Touches the list only. The user's own entry in member_ stays, so the lookups above still find
// that account.
void Online::forget_member(const common::Uuid& account) {
  std::erase_if(members_, [&](const Member& m) { return m.user == account; });
}

// The lookup handed to presence searches members_ alone and not member_, unlike find_member. An
// account that is not listed yields nullopt.
std::vector<tsr_sync::presence::Peer> Online::peers(tsr_sync::Mirror& mirror) {
  return presence_->peers(
      mirror, [this](const common::Uuid& user) -> std::optional<tsr_sync::presence::MemberInfo> {
        auto it = std::ranges::find(members_, user, &Member::user);
        if (it == members_.end()) return std::nullopt;
        return tsr_sync::presence::MemberInfo{it->name, it->colour};
      });
}

// While no account has been verified the answer is false: an unknown owner is not treated as a
// different one.
bool Online::belongs_to_another_account(const common::Uuid& account) const {
  return verified_ && *verified_ != account;
}

// A denied session is denied for everyone, even with no account given. Otherwise it takes two
// known accounts that differ.
bool Online::access_denied_for(const std::optional<common::Uuid>& account) const {
  if (denied_) return true;
  return account && verified_ && *verified_ != *account;
}

// Returns true only if the switch to `account` ends in a denial. An unchanged scope returns at
// once and leaves the running session as it is.
bool Online::scope_account(const std::optional<common::Uuid>& account, const Binding& binding,
                           tsr_blocks::Editor& editor, tsr_model::props::Props& store) {
  if (scope_ == account) return false;
  Online fresh(now_);
  // The assignment below replaces the whole session, so whatever should survive must be copied
  // into `fresh` first. The verified account has to survive because the test after it depends on
  // it.
  fresh.verified_ = verified_;
  fresh.scope_ = account;
  *this = std::move(fresh);
  if (account && verified_ && *verified_ != *account) {
    deny_account(editor, store);
    return true;
  }
  binding.apply_role(editor, store);
  return false;
}

bool Online::retry_invite(const common::Uuid& account) {
  if (!verified_ || *verified_ != account) return false;
  Online fresh(now_);
  fresh.verified_ = verified_;
  // Unlike scope_account this keeps the scope, so the next call there with the same account
  // returns early and does not reset the session a second time.
  fresh.scope_ = scope_;
  *this = std::move(fresh);
  return true;
}

bool Online::needs_checkpoint_save(const Binding& binding, tsr_sync::Mirror& mirror) const {
  if (!checkpoints_ || !connected_ || bootstrap_) return false;
  if (binding.checkpoint && *binding.checkpoint == server_version_) return false;
  // Equality is required in both directions: a local edit the server lacks, or a server edit
  // missing here, means there is nothing to save yet.
  return mirror.document().version() == server_version_;
}

// Adds up, peer by peer, how far the local document is ahead of the server. With local A:10, B:4
// and server A:7, B:6 the result is 3, since B is behind and counts as zero, not as -2.
std::uint64_t Online::backlog(tsr_sync::Mirror& mirror) const {
  std::uint64_t total = 0;
  const crdt::VersionVector local = mirror.document().version();
  for (const auto& [peer, end] : local.entries()) {
    // A negative entry is treated as nothing acknowledged; otherwise the subtraction below would
    // count more operations than the peer has.
    const std::int64_t relay = std::max<std::int64_t>(0, server_version_.get(peer));
    if (end > relay) total += static_cast<std::uint64_t>(end - relay);
  }
  return total;
}

// Each part starts with a line break, so the text can be appended to other output. Names go
// through quoted(), which keeps a line break inside a name from starting a new line in the dump.
std::string Online::dump(const Binding& binding, tsr_sync::Mirror& mirror) {
  std::string out = "\nsync shared · doc " + binding.document + " · replica " +
                    binding.replica.to_string() + " lane " + std::to_string(binding.lane) +
                    " · role " + binding.role + " · link " + std::string(status());
  out += "\nsync transport · outbox " + std::to_string(backlog(mirror)) +
         " operations · server vv " + std::to_string(server_version_.entries().size()) + " peers";
  if (update_too_large_) out += " · an edit exceeds the update limit";
  if (refused_) out += " · refused " + quoted(*refused_);
  const auto present = peers(mirror);
  // The user is counted on top of the peers as soon as the own entry is known. Colours are stored
  // from 0 and written from 1, so colour 0 reads "#1".
  out += "\nsync peers " + std::to_string(present.size() + (member_ ? 1 : 0));
  if (member_)
    out += " · you " + quoted(member_->name) + " #" + std::to_string(member_->colour + 1);
  for (const auto& p : present) {
    out += " · " + quoted(p.name) + " #" + std::to_string(p.colour + 1);
    if (p.slide) out += " slide key " + std::to_string(*p.slide);
    if (p.caret) {
      out += " caret block " + std::to_string(p.caret->block) + " offset " +
             std::to_string(p.caret->offset);
      // A selection needs both ends, so the anchor is looked at only when there is a caret. It is
      // written anchor first, which keeps the direction visible: a backward selection reads
      // 5:9..5:2.
      if (p.anchor)
        out += " selection " + std::to_string(p.anchor->block) + ":" +
               std::to_string(p.anchor->offset) + ".." + std::to_string(p.caret->block) + ":" +
               std::to_string(p.caret->offset);
    }
    if (!p.elements.empty()) {
      out += " elements [";
      for (std::size_t i = 0; i < p.elements.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(p.elements[i]);
      }
      out += "]";
    }
    if (p.typing) out += " typing-chat";
  }
  return out;
}

}  // namespace tsr_sync_ui::online
