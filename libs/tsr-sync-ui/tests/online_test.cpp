// Online sessions of real replicas on the test relay: joining, bootstrap,
// edits both ways in acknowledged batches, roles, refusals, snapshots,
// presence, and the labels and dump the application shows.
#include <gtest/gtest.h>

#include "replica.hpp"
#include "session_fixture.hpp"
#include "tsr_sync_ui/online.hpp"

namespace tsr_sync_ui::testing {
namespace {

using online::Online;
using tsr_model::props::Collection;
using tsr_model::props::Owner;
using tsr_model::props::PropValue;
using tsr_model::props::Target;
using tsr_model::props::WriteAccess;
using tsr_sync_protocol::RejectCode;
using tsr_sync_protocol::ServerMsg;

const common::Uuid kDocument = uuid("5e0c4b7a-91d2-4f3e-a6b8-0d1c2b3a4f5e");
// A member is an id, a name, a colour and a role. The dump prints colours counted from 1, so Ada's
// 2 appears there as #3 and Bo's 5 as #6.
const Member kOwner{uuid("aaaaaaaa-0000-4000-8000-00000000000a"), "Ada", 2, Role::Owner};
const Member kEditor{uuid("bbbbbbbb-0000-4000-8000-00000000000b"), "Bo", 5, Role::Editor};
const Member kCommenter{uuid("cccccccc-0000-4000-8000-00000000000c"), "Cy", 1, Role::Commenter};
const Member kViewer{uuid("dddddddd-0000-4000-8000-00000000000d"), "Di", 0, Role::Viewer};

class OnlineSession : public SessionTest {
 protected:
  // Maps each ticket to the member the relay welcomes for it, so the ticket passed to join decides
  // who a replica is. The owner's ticket is distinctive enough to be searched for in an error
  // sentence.
  std::vector<RelayAccount> accounts() override {
    return {{"t-owner-secret", kOwner}, {"b", kEditor}, {"c", kCommenter}, {"v", kViewer}};
  }

  // A replica with the cloud client its session gets tickets from. Tests drive the session by
  // calling step, mostly through until.
  struct Peer {
    Replica replica;
    Cloud cloud;
    online::StepResult step() { return replica.step(cloud); }
  };

  // Only pairs the two. The session stays offline until its first step.
  Peer join(std::string ticket, Replica replica) {
    return Peer{std::move(replica), signed_in(std::move(ticket))};
  }

  // Steps every peer until pred holds.
  bool until(std::initializer_list<Peer*> peers, const std::function<bool()>& pred) {
    // One round steps each listed peer once and then tests pred. A peer left out of the list is
    // not stepped, so a test that needs its reply has to name it. False means that eventually gave
    // up.
    return eventually([&] {
      for (Peer* p : peers) p->step();
      return pred();
    });
  }

  // The owner, live on the relay with the document it bootstrapped.
  Peer live_owner(std::string text = "hello") {
    Peer a = join("t-owner-secret",
                  Replica::shared(kDocument.to_string(), "owner", clock_, std::move(text)));
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. On failure
    // the peer is still returned, and the message carries its last error.
    EXPECT_TRUE(until({&a}, [&] { return a.replica.online.status() == "live"; }))
        << a.replica.last_error.value_or("");
    return a;
  }

  // Shared by the replicas of a test. It moves only when a test advances it, so retry times and
  // presence deadlines can be compared exactly.
  ManualClock clock_;
};

TEST_F(OnlineSession, TheOwnerBootstrapsAnEmptyRelayAndEditsFlowBothWays) {
  Peer a = join("t-owner-secret", Replica::shared(kDocument.to_string(), "owner", clock_, "hello"));
  EXPECT_EQ(a.replica.online.status(), "offline");
  // One step is enough to leave offline, but going live takes replies from the cloud and the
  // relay, hence the polling below.
  a.step();
  EXPECT_EQ(a.replica.online.status(), "connecting");
  EXPECT_EQ(a.replica.online.link_label(), "Syncing…");
  ASSERT_TRUE(until({&a}, [&] { return a.replica.online.status() == "live"; }))
      << a.replica.last_error.value_or("");
  EXPECT_FALSE(a.replica.last_error);
  EXPECT_EQ(a.replica.online.link_label(), "Live");
  // A Welcome with lane 0 is refused, so a live replica must hold some other lane.
  EXPECT_NE(a.replica.binding.lane, 0u);
  EXPECT_EQ(a.replica.binding.role, "owner");
  EXPECT_EQ(a.replica.online.server_version(), a.replica.m().document().version())
      << "Stored confirms the upload";
  // The binding keeps the server version in encoded form, and it has to stay equal to the one the
  // session holds.
  ASSERT_TRUE(a.replica.binding.server_version);
  EXPECT_EQ(*a.replica.binding.server_version, a.replica.online.server_version().encode());
  EXPECT_TRUE(a.replica.online.manages_members());
  EXPECT_EQ(a.replica.online.member_name(kEditor.user), "Bo");

  Peer b = join("b", Replica::copy_of(a.replica, "editor", clock_));
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.online.status() == "live"; }));
  EXPECT_EQ(b.replica.text(), "hello");
  // The copy starts from the owner's data but joins as a replica of its own, so it must not go on
  // using the owner's lane.
  EXPECT_NE(b.replica.binding.lane, a.replica.binding.lane);
  EXPECT_FALSE(b.replica.editor.is_read_only());

  // Offset 5 is the end of "hello". The editor then inserts at offset 0, which gives "> hello
  // world" on both sides.
  a.replica.type(1, 5, " world");
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.text() == "hello world"; }));
  b.replica.type(1, 0, "> ");
  ASSERT_TRUE(until({&a, &b}, [&] { return a.replica.text() == "> hello world"; }));
  // The texts can agree before the Acks are back. The server version moves with the Acks, so it is
  // awaited separately before the backlog is checked.
  ASSERT_TRUE(until({&a, &b}, [&] {
    return !a.replica.online.in_flight_seq() && !b.replica.online.in_flight_seq() &&
           a.replica.online.server_version() == a.replica.m().document().version();
  }));
  EXPECT_EQ(a.replica.online.backlog(a.replica.m()), 0u);
  EXPECT_FALSE(a.replica.last_error);
  EXPECT_FALSE(b.replica.last_error);

  const std::string dump = a.replica.online.dump(a.replica.binding, a.replica.m());
  EXPECT_TRUE(dump.starts_with("\nsync shared · doc " + kDocument.to_string() + " · replica " +
                               a.replica.binding.replica.to_string() + " lane " +
                               std::to_string(a.replica.binding.lane) +
                               " · role owner · link live\n"))
      << dump;
  // The outbox count in the dump has to agree with the backlog of 0 checked above.
  EXPECT_NE(dump.find("\nsync transport · outbox 0 operations · server vv "), std::string::npos)
      << dump;
  EXPECT_NE(dump.find(" · you \"Ada\" #3"), std::string::npos) << dump;
}

TEST_F(OnlineSession, AnEditorOnAnEmptyRelayWaitsForTheOwnersSnapshot) {
  Peer b = join("b", Replica::shared(kDocument.to_string(), "editor", clock_));
  ASSERT_TRUE(until({&b}, [&] { return b.replica.online.is_connected(); }));
  // That something does not happen cannot be waited for, so twenty more steps after connecting
  // give a wrong upload its chance to show up in the relay's counters.
  for (int i = 0; i < 20; ++i) b.step();
  EXPECT_TRUE(b.replica.online.bootstrapping());
  EXPECT_EQ(b.replica.online.status(), "connecting");
  EXPECT_EQ(relay_->stats().updates, 0u);
  EXPECT_FALSE(b.replica.last_error);
}

TEST_F(OnlineSession, BootstrapPartsCutTheSnapshotIntoPiecesOf131072Bytes) {
  // 300,000 bytes make two full parts at offsets 0 and 131,072, and a last one of 37,856 bytes at
  // offset 262,144.
  crdt::Bytes snapshot(300'000);
  // The low byte of i * 7 repeats only after 256 bytes, so a byte lost or doubled at a cut shifts
  // what follows and shows in the joined copy.
  for (std::size_t i = 0; i < snapshot.size(); ++i) snapshot[i] = static_cast<std::uint8_t>(i * 7);
  auto parts = online::bootstrap_parts(snapshot);
  ASSERT_EQ(parts.size(), 3u);
  crdt::Bytes joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // std::get throws for any other message kind, so this also checks that the pieces are
    // SnapshotPart messages.
    const auto& part = std::get<tsr_sync_protocol::ClientMsg::SnapshotPart>(parts[i].msg);
    EXPECT_EQ(part.offset, i * 131'072);
    EXPECT_EQ(part.total, 300'000u);
    EXPECT_EQ(part.bytes.size(), i < 2 ? 131'072u : 300'000u - 2 * 131'072u);
    joined.insert(joined.end(), part.bytes.begin(), part.bytes.end());
  }
  EXPECT_EQ(joined, snapshot);

  // A document larger than one part goes up in parts of that size; the
  // relay confirms with `Stored` only once the whole snapshot imported.
  Peer a = live_owner(std::string(400'000, 'x'));
  std::size_t full_parts = 0;
  for (const auto& note : relay_->server().notes()) {
    if (!note.starts_with("frame 2 ")) continue;
    // The prefix "frame 2 " is eight characters long; the frame's size in bytes follows it.
    const auto size = std::stoul(note.substr(8));
    // A part's frame: the part, its offset and total, the message kind.
    if (size > 131'072 && size < 131'072 + 32) ++full_parts;
  }
  // The shorter last part and the small frames fall outside the size window, so just the full
  // parts are counted.
  EXPECT_GE(full_parts, 3u);
  Peer b = join("b", Replica::copy_of(a.replica, "editor", clock_));
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.online.status() == "live"; }));
  EXPECT_EQ(b.replica.online.server_version(), a.replica.online.server_version());
}

// The relay takes updates but sends no Ack for them by itself. A test pushes each Ack by hand and
// can look at the session between them.
class HeldAcks : public OnlineSession {
 protected:
  bool hold_acks() override { return true; }
};

TEST_F(HeldAcks, BatchesMoveTheRelayVersionOnlyAtTheLastAck) {
  Peer a = live_owner();
  // Numbers are taken relative to n, so the test does not depend on what the bootstrap used up.
  const std::uint64_t n = a.replica.online.next_seq();
  const crdt::VersionVector before = a.replica.online.server_version();
  // Three edits of 600,000 bytes: no two fit one batch.
  for (int i = 0; i < 3; ++i) {
    a.replica.type(1, 0, std::string(600'000, static_cast<char>('a' + i)));
    // Each edit is flushed on its own before the next is typed, so the mirror holds all three by
    // the time the session steps.
    ASSERT_TRUE(a.replica.m().flush(a.replica.editor, a.replica.store));
  }
  a.step();
  // A single step sends all three batches, as n, n+1 and n+2. in_flight_seq names the last of them
  // and next_seq the number after it.
  ASSERT_EQ(a.replica.online.in_flight_seq(), n + 2) << a.replica.last_error.value_or("");
  EXPECT_EQ(a.replica.online.next_seq(), n + 3);
  ASSERT_TRUE(until({&a}, [&] { return relay_->stats().updates == 3; }));
  // Reaching the relay is not enough: without an Ack the session must not assume that the relay
  // has stored anything.
  EXPECT_EQ(a.replica.online.server_version(), before);

  // Acks n and n+1, then a member list that shows they were read.
  relay_->push(kDocument, {ServerMsg{ServerMsg::Ack{n}}, ServerMsg{ServerMsg::Ack{n + 1}},
                           ServerMsg{ServerMsg::Members{
                               {kOwner, {kEditor.user, "Bo 2", 5, Role::Editor}}, Role::Owner}}});
  ASSERT_TRUE(until({&a}, [&] { return a.replica.online.member_name(kEditor.user) == "Bo 2"; }));
  // The three batches count as one upload that ends with n+2. Two Acks out of three therefore
  // leave both the version and the number in flight as they were.
  EXPECT_EQ(a.replica.online.server_version(), before);
  EXPECT_EQ(a.replica.online.in_flight_seq(), n + 2);

  relay_->push(kDocument, {ServerMsg{ServerMsg::Ack{n + 2}}});
  ASSERT_TRUE(until({&a}, [&] { return !a.replica.online.in_flight_seq(); }));
  // The last Ack moves the version over all three edits at once, and the backlog falls to 0 with
  // it.
  EXPECT_EQ(a.replica.online.server_version(), a.replica.m().document().version());
  EXPECT_EQ(a.replica.online.backlog(a.replica.m()), 0u);
}

TEST_F(OnlineSession, AnEditOverTheLimitStopsUpdatesButRemoteEditsStillArrive) {
  Peer a = live_owner();
  Peer b = join("b", Replica::copy_of(a.replica, "editor", clock_));
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.online.status() == "live"; }));
  // Taken once both peers are live, so the check at the end counts just the updates sent from here
  // on.
  const auto updates = relay_->stats().updates;
  // One property value is one operation: it cannot be cut into batches.
  a.replica.store.set(Target::slide(1), "notes", PropValue::text(std::string(1'048'577, 'z')));
  a.step();
  EXPECT_TRUE(a.replica.online.update_too_large());
  // An edit that is too large is a state of its own and not a connection failure: there is no
  // error and the link stays live. The label and the dump are what tell the user.
  EXPECT_FALSE(a.replica.last_error);
  EXPECT_EQ(a.replica.online.status(), "live");
  EXPECT_EQ(a.replica.online.link_label(), "Edits not shared");
  EXPECT_NE(a.replica.online.dump(a.replica.binding, a.replica.m())
                .find(" · an edit exceeds the update limit"),
            std::string::npos);

  // The owner's blocked upload must not stop it from reading, so B's edit has to arrive as usual.
  b.replica.type(1, 0, "B:");
  ASSERT_TRUE(until({&a, &b}, [&] { return a.replica.text().find("B:") != std::string::npos; }));
  EXPECT_EQ(relay_->stats().updates, updates + 1) << "only B's edit reached the relay";
  // The oversized value was held back whole; no part of it reached the other replica.
  EXPECT_FALSE(b.replica.store.get(Target::slide(1), "notes"));
}

TEST_F(OnlineSession, ACommenterSendsOnlyCommentsAndAViewerOnlyPresence) {
  Peer a = live_owner();
  // Offline edits made before the relay named the roles: a comment first,
  // then a slide property.
  const Target comment = Target::item_of(Owner::slide(1), Collection::Comments, 7);
  Replica c_copy = Replica::copy_of(a.replica, "commenter", clock_);
  // The copies have not connected yet, so their stores accept these writes. The roles come only
  // with the Welcome, and the session therefore has to filter edits that already exist when it
  // sends.
  c_copy.store.set(comment, "text", PropValue::text("a note"));
  c_copy.store.set(Target::slide(1), "layout", PropValue::text("title"));
  Peer c = join("c", std::move(c_copy));
  Replica v_copy = Replica::copy_of(a.replica, "viewer", clock_);
  v_copy.store.set(Target::slide(1), "layout", PropValue::text("quote"));
  // The pointer gives the viewer something it may send, which the owner can then wait for.
  v_copy.presence.pointer = std::array<float, 2>{0.25f, 0.75f};
  Peer v = join("v", std::move(v_copy));

  ASSERT_TRUE(until({&a, &c, &v},
                    [&] {
                      return c.replica.online.status() == "live" &&
                             v.replica.online.status() == "live" &&
                             a.replica.store.get(comment, "text") == PropValue::text("a note");
                    }))
      << c.replica.last_error.value_or("") << v.replica.last_error.value_or("");
  // A commenter's editor is read-only just like a viewer's. The difference lies in the store,
  // which still takes comments from the one and nothing from the other.
  EXPECT_TRUE(c.replica.editor.is_read_only());
  EXPECT_EQ(c.replica.store.write_access(), WriteAccess::CommentsOnly);
  EXPECT_TRUE(v.replica.editor.is_read_only());
  EXPECT_EQ(v.replica.store.write_access(), WriteAccess::None);

  // Seeing Di's pointer proves that the viewer's messages get through, so the absence of an update
  // from the viewer below means something.
  ASSERT_TRUE(until({&a, &c, &v}, [&] {
    for (const auto& p : a.replica.online.peers(a.replica.m()))
      if (p.name == "Di" && p.pointer) return true;
    return false;
  }));
  EXPECT_EQ(relay_->stats().updates, 1u) << "the commenter's comment only; nothing from the viewer";
  // Neither "title" from the commenter nor "quote" from the viewer may have reached the owner.
  EXPECT_FALSE(a.replica.store.get(Target::slide(1), "layout"));
  EXPECT_FALSE(c.replica.last_error);
  EXPECT_FALSE(v.replica.last_error);
}

TEST_F(OnlineSession, PresenceIsSpacedAndAPeersPointerArrivesWithTheirNameAndColour) {
  Peer a = live_owner();
  Peer b = join("b", Replica::copy_of(a.replica, "editor", clock_));
  b.replica.presence.pointer = std::array<float, 2>{0.5f, 0.25f};
  b.replica.presence.slide = 4;
  // Waits for the pointer as well as the entry, since the pointer is optional and is compared
  // below.
  ASSERT_TRUE(until({&a, &b}, [&] {
    auto peers = a.replica.online.peers(a.replica.m());
    return peers.size() == 1 && peers[0].pointer;
  }));
  auto peers = a.replica.online.peers(a.replica.m());
  EXPECT_EQ(peers[0].name, "Bo");
  EXPECT_EQ(peers[0].colour, 5);
  EXPECT_EQ(peers[0].user, kEditor.user.to_string());
  EXPECT_EQ(peers[0].pointer, (std::array<float, 2>{0.5f, 0.25f}));
  EXPECT_EQ(peers[0].slide, 4u);
  const std::string dump = a.replica.online.dump(a.replica.binding, a.replica.m());
  // The dump says 2 where peers() returned 1, because it lists the own member too.
  EXPECT_NE(dump.find("\nsync peers 2 · you \"Ada\" #3 · \"Bo\" #6 slide key 4"), std::string::npos)
      << dump;

  // B published just now: an unchanged state waits for the 10 s heartbeat,
  // a changed one for 50 ms after the last send.
  const auto sent_at = clock_.at;
  b.step();
  ASSERT_TRUE(b.replica.deadlines.requested);
  EXPECT_EQ(*b.replica.deadlines.requested, sent_at + 10s);
  clock_.advance(10ms);
  // The change comes at 10 ms, yet the deadline has to be sent_at + 50 ms and not 60 ms: the
  // spacing runs from the last send, not from the change.
  b.replica.presence.pointer = std::array<float, 2>{0.6f, 0.25f};
  b.step();
  ASSERT_TRUE(b.replica.deadlines.requested);
  EXPECT_EQ(*b.replica.deadlines.requested, sent_at + 50ms);
  // 10 ms and 40 ms add up to exactly the 50 ms deadline, and a deadline that is just reached
  // already counts as due.
  clock_.advance(40ms);
  b.step();
  ASSERT_TRUE(b.replica.deadlines.requested);
  EXPECT_EQ(*b.replica.deadlines.requested, clock_.at + 10s)
      << "sent: the next one is the heartbeat";
  // The exact comparison with 0.6f requires that the coordinate crosses the relay without any
  // rounding.
  ASSERT_TRUE(until({&a, &b}, [&] {
    auto now = a.replica.online.peers(a.replica.m());
    return now.size() == 1 && now[0].pointer && (*now[0].pointer)[0] == 0.6f;
  }));
}

TEST_F(OnlineSession, AWelcomeWithAnInvalidLaneBacksOffWithoutDenying) {
  for (const std::uint32_t lane : {0u, 262'144u}) {
    // Each lane gets a fresh owner, because the refusal leaves the session offline with an error
    // set.
    Peer a = live_owner();
    ServerMsg::Welcome welcome;
    // The remaining fields hold usable values, so the lane is what the session has to object to.
    welcome.lane = lane;
    welcome.role = Role::Owner;
    welcome.granted = Role::Owner;
    welcome.versions = crdt::VersionVector{}.encode();
    welcome.member = kOwner;
    relay_->push(kDocument, {ServerMsg{welcome}});
    ASSERT_TRUE(until({&a}, [&] { return a.replica.last_error.has_value(); }));
    EXPECT_EQ(*a.replica.last_error, "invalid lane from the collaboration relay") << lane;
    // A bad lane says nothing about the account's rights: the session goes offline, but the editor
    // stays writable.
    EXPECT_FALSE(a.replica.online.denied()) << lane;
    EXPECT_EQ(a.replica.online.status(), "offline") << lane;
    EXPECT_FALSE(a.replica.editor.is_read_only());
  }
}

TEST_F(OnlineSession, AWelcomeForAnotherAccountDeniesAndMakesTheCopyReadOnly) {
  Replica copy = Replica::shared(kDocument.to_string(), "owner", clock_);
  // The session is bound to the editor's account while the ticket makes the relay welcome the
  // owner, so the two ids disagree.
  copy.online = Online::for_verified_user(kEditor.user, clock_.now());
  Peer a = join("t-owner-secret", std::move(copy));
  ASSERT_TRUE(until({&a}, [&] { return a.replica.last_error.has_value(); }));
  EXPECT_EQ(*a.replica.last_error, "The collaboration connection belongs to a different account.");
  EXPECT_TRUE(a.replica.online.denied());
  EXPECT_TRUE(a.replica.editor.is_read_only());
  EXPECT_EQ(a.replica.store.write_access(), WriteAccess::None);
  EXPECT_FALSE(a.replica.deadlines.requested) << "no retry frame";
  // The refused Welcome did not replace the verified user. The session still belongs to the
  // editor's account, and the owner therefore still counts as another one.
  EXPECT_TRUE(a.replica.online.belongs_to_another_account(kOwner.user));
}

TEST_F(OnlineSession, AMemberListWithoutUsDeniesAndDemotesToViewer) {
  Peer a = live_owner();
  // The list names just the editor. The owner's own id is missing from it, which the session reads
  // as lost access.
  relay_->push_members(kDocument, {kEditor});
  ASSERT_TRUE(until({&a}, [&] { return a.replica.last_error.has_value(); }));
  EXPECT_EQ(*a.replica.last_error, "This account cannot access the shared document.");
  EXPECT_EQ(a.replica.online.status(), "denied");
  EXPECT_EQ(a.replica.online.link_label(), "Access unavailable");
  // The demotion is written into the binding as well, so the role changes from owner to viewer
  // there and not just in the session.
  EXPECT_EQ(a.replica.binding.role, "viewer");
  EXPECT_TRUE(a.replica.editor.is_read_only());
  EXPECT_FALSE(a.replica.online.current_member());
  EXPECT_FALSE(a.replica.deadlines.requested);
}

TEST_F(OnlineSession, ALostEditRoleDropsQueuedUpdatesAndAppliesAtOnce) {
  Peer a = live_owner();
  Peer b = join("b", Replica::copy_of(a.replica, "editor", clock_));
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.online.status() == "live"; }));
  // Id, name and colour stay the same for Bo, so the role is the only thing the new list changes
  // about this member.
  relay_->push_members(kDocument, {kOwner, {kEditor.user, "Bo", 5, Role::Commenter}});
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.binding.role == "commenter"; }));
  EXPECT_TRUE(b.replica.editor.is_read_only());
  EXPECT_EQ(b.replica.store.write_access(), WriteAccess::CommentsOnly);
  EXPECT_EQ(b.replica.online.member_role(kEditor.user), Role::Commenter);
  // Losing the edit role is not a denial. The narrower rights apply on the open connection, which
  // stays live.
  EXPECT_FALSE(b.replica.online.denied());
  EXPECT_EQ(b.replica.online.status(), "live");
}

TEST_F(OnlineSession, RelayRefusalsAndTheirEffects) {
  // The expected state after one refusal. retry_frame tells whether the session still asks for a
  // frame, as it must when it is going to reconnect.
  struct Case {
    RejectCode code;
    bool denied;
    bool ended;
    bool expired;
    std::string role_after;
    bool retry_frame;
  };
  // Failed is the one row that keeps access and retries. The others deny; of these, Ended leaves
  // the role at owner, while the rest demote the copy to viewer. The ended and expired flags each
  // belong to a single code.
  const Case cases[] = {
      {RejectCode::Failed, false, false, false, "owner", true},
      {RejectCode::Forbidden, true, false, false, "viewer", false},
      {RejectCode::Denied, true, false, false, "viewer", false},
      {RejectCode::Ended, true, true, false, "owner", false},
      {RejectCode::ReplicaExpired, true, false, true, "viewer", false},
  };
  for (const auto& c : cases) {
    const auto name = "code " + std::to_string(static_cast<int>(c.code));
    Peer a = live_owner();
    relay_->push_rejected(kDocument, c.code, "Refused for a reason.");
    ASSERT_TRUE(until({&a}, [&] { return a.replica.last_error.has_value(); })) << name;
    EXPECT_EQ(*a.replica.last_error, "Refused for a reason.") << name;
    EXPECT_EQ(a.replica.online.denied(), c.denied) << name;
    EXPECT_EQ(a.replica.online.ended(), c.ended) << name;
    EXPECT_EQ(a.replica.online.replica_expired(), c.expired) << name;
    EXPECT_EQ(a.replica.binding.role, c.role_after) << name;
    EXPECT_EQ(a.replica.deadlines.requested.has_value(), c.retry_frame) << name;
    // Denied sessions ask for no retry, so the backoff is checked only where one is expected.
    if (!c.denied) {
      EXPECT_TRUE(a.replica.online.long_backoff()) << name;
      EXPECT_EQ(a.replica.online.status(), "offline") << name;
    }
  }
}

TEST_F(OnlineSession, ARefusedUpdateIsSentAgainAfterTheNextConnection) {
  Peer a = live_owner();
  // The trailing spaces and newline show how the text is treated: the sentence for the user is
  // trimmed, while the dump keeps them and prints the newline as an escape.
  relay_->push_rejected(kDocument, RejectCode::Refused, "The relay is full.  \n");
  ASSERT_TRUE(until({&a}, [&] { return a.replica.last_error.has_value(); }));
  EXPECT_EQ(a.replica.online.link_label(), "Edits not shared");
  EXPECT_EQ(a.replica.online.error_status(*a.replica.last_error),
            "The relay is full. Your edits stay in this copy and are sent again later.");
  // The promise to send the edits again belongs to the standing refusal alone; any other text just
  // gets the general prefix.
  EXPECT_EQ(a.replica.online.error_status("Something else."), "Collaboration: Something else.");
  EXPECT_NE(a.replica.online.dump(a.replica.binding, a.replica.m())
                .find(" · refused \"The relay is full.  \\n\""),
            std::string::npos);

  // Offline edits, then the retry time: they go out and the Ack clears it.
  a.replica.type(1, 0, "again ");
  // The cast cuts the remaining time down to whole milliseconds, so 1 ms is added to be sure that
  // the retry time has been reached.
  clock_.advance(std::chrono::duration_cast<std::chrono::milliseconds>(a.replica.online.retry_at() -
                                                                       clock_.at) +
                 1ms);
  a.step();
  EXPECT_EQ(a.replica.online.link_label(), "Edits not shared") << "still refused while connecting";
  // Waiting for live alone could stop too early, since the refusal is cleared by the Ack and not
  // by the new connection.
  ASSERT_TRUE(until(
      {&a}, [&] { return !a.replica.online.refused() && a.replica.online.status() == "live"; }));
  EXPECT_EQ(a.replica.online.link_label(), "Live");
  // With the refusal gone, the same text is an ordinary error again: prefixed and no longer
  // trimmed.
  EXPECT_EQ(a.replica.online.error_status("The relay is full.  \n"),
            "Collaboration: The relay is full.  \n");
}

TEST_F(OnlineSession, AfterAFailureTheSessionReconnectsAndSendsWhatTheRelayLacks) {
  Peer a = live_owner();
  Peer b = join("b", Replica::copy_of(a.replica, "editor", clock_));
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.online.status() == "live"; }));
  a.replica.type(1, 5, " one");
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.text() == "hello one"; }));
  // With nothing left in flight, the edit typed offline below is the only one the relay lacks.
  ASSERT_TRUE(until({&a, &b}, [&] { return !a.replica.online.in_flight_seq(); }));

  // The refusal reaches both connections; the editor has to read its own
  // before the clock moves, or it backs off from the later time and misses
  // the retry below.
  relay_->push_rejected(kDocument, RejectCode::Busy, "Relay restarting.");
  ASSERT_TRUE(until({&a, &b}, [&] {
    return a.replica.last_error == "Relay restarting." &&
           b.replica.last_error == "Relay restarting.";
  }));
  EXPECT_EQ(a.replica.online.status(), "offline");
  EXPECT_EQ(a.replica.online.attempt(), 1u);
  // Remembered to check that reconnecting brings the same lane back.
  const auto lane = a.replica.binding.lane;

  // Edited while offline; nothing goes out before the retry time.
  a.replica.type(1, 9, " two");
  // The clock stands still during these steps, so the retry time cannot come and the edit has to
  // stay local.
  for (int i = 0; i < 5; ++i) a.step();
  EXPECT_EQ(a.replica.online.status(), "offline");
  EXPECT_EQ(b.replica.text(), "hello one");

  // No extra millisecond is added here: arriving at the retry time has to be enough for the next
  // step to reconnect.
  clock_.advance(std::chrono::duration_cast<std::chrono::milliseconds>(a.replica.online.retry_at() -
                                                                       clock_.at));
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.text() == "hello one two"; }))
      << a.replica.last_error.value_or("");
  EXPECT_EQ(a.replica.binding.lane, lane) << "the replica keeps its lane";
  ASSERT_TRUE(until({&a, &b}, [&] { return !a.replica.online.in_flight_seq(); }));
  // The failure had raised the attempt count to 1. It returns to 0 once the relay has acknowledged
  // an update, so a later failure starts from a fresh count.
  EXPECT_EQ(a.replica.online.attempt(), 0u) << "an Ack is progress";
  EXPECT_FALSE(a.replica.online.long_backoff());
}

TEST_F(OnlineSession, ARefusalInOneBurstDropsTheUpdateBehindIt) {
  Peer a = live_owner();
  // An update from a third replica that would add a block of text.
  Replica other = Replica::copy_of(a.replica, "editor", clock_);
  // The version before the edit, so updates_since returns just what the third replica typed and
  // not the shared history.
  const auto since = other.m().document().version();
  other.type(1, 0, "never seen ");
  // The typed text has to be flushed into the mirror first, because the update is taken from the
  // mirror and not from the editor.
  ASSERT_TRUE(other.m().flush(other.editor, other.store));
  auto update = other.m().updates_since(since);
  ASSERT_TRUE(update);

  // This Welcome repeats the lane, role and version the session already has, so it gives no reason
  // to stop. The refusal behind it is what has to end the burst.
  ServerMsg::Welcome welcome;
  welcome.lane = a.replica.binding.lane;
  welcome.role = Role::Owner;
  welcome.granted = Role::Owner;
  welcome.versions = a.replica.online.server_version().encode();
  welcome.members = {kOwner};
  welcome.member = kOwner;
  // The order within the push matters. The update is good in itself and would put "never seen " in
  // front of the text, so just its place behind the refusal can keep it out.
  relay_->push(kDocument, {ServerMsg{welcome},
                           ServerMsg{ServerMsg::Rejected{RejectCode::Failed, "Try later."}},
                           ServerMsg{ServerMsg::Update{*update, std::nullopt}}});
  ASSERT_TRUE(until({&a}, [&] { return a.replica.last_error.has_value(); }));
  EXPECT_EQ(*a.replica.last_error, "Try later.");
  // The clock does not move, so no reconnection happens here. The extra steps only give a wrongly
  // kept update the chance to appear.
  for (int i = 0; i < 10; ++i) a.step();
  EXPECT_EQ(a.replica.text(), "hello");
}

class Snapshots : public OnlineSession {
 protected:
  // The parts of a snapshot pushed to every connection of the document.
  void push_snapshot(const crdt::Bytes& snapshot) {
    // bootstrap_parts cuts the snapshot into upload messages from a client. Each one is repacked
    // as the relay's Snapshot message with the same offset and total, and all go out in one push
    // so that they arrive in order.
    std::vector<ServerMsg> parts;
    for (auto& m : online::bootstrap_parts(snapshot)) {
      auto& p = std::get<tsr_sync_protocol::ClientMsg::SnapshotPart>(m.msg);
      parts.push_back({ServerMsg::Snapshot{p.offset, p.total, std::move(p.bytes)}});
    }
    relay_->push(kDocument, std::move(parts));
  }
};

TEST_F(Snapshots, ARelaySnapshotReplacesAnEmptyMirror) {
  Peer a = live_owner("shared text");
  auto shallow = a.replica.m().shallow_snapshot();
  ASSERT_TRUE(shallow);

  Replica empty = Replica::shared(kDocument.to_string(), "editor", clock_, "");
  // Swaps the replica's mirror for one over an empty document, so there is no local history the
  // snapshot would have to account for.
  empty.mirror.emplace(tsr_sync::Mirror::with_doc(crdt::Doc(), {}));
  // The new document knows nothing of the replica, so its peer id has to be derived from the
  // binding again before anything is written with it.
  ASSERT_TRUE(empty.m().document().set_peer_id(tsr_sync::replica_peer_id(empty.binding.replica)));
  Peer b = join("b", std::move(empty));
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.online.status() == "live"; }));
  push_snapshot(*shallow);
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.text() == "shared text"; }))
      << b.replica.last_error.value_or("");
  // Equal versions say more than equal text: the mirror has taken over the relay's history and not
  // just its content.
  EXPECT_EQ(b.replica.m().document().version(), a.replica.m().document().version());
}

TEST_F(Snapshots, ARelaySnapshotMergesIntoAMirrorThatReachesItsStart) {
  Peer a = live_owner("base");
  Peer b = join("b", Replica::copy_of(a.replica, "editor", clock_));
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.online.status() == "live"; }));
  // The relay's history moves on without B seeing it as an update.
  Replica ahead = Replica::copy_of(a.replica, "owner", clock_);
  // Offset 4 is the end of "base". This replica never joins, so the snapshot is the only way its
  // edit can reach B.
  ahead.type(1, 4, " and more");
  ASSERT_TRUE(ahead.m().flush(ahead.editor, ahead.store));
  // A full snapshot is used here, not a shallow one, so the history B already holds is part of it
  // and the two can be merged.
  auto full = ahead.m().snapshot();
  ASSERT_TRUE(full);
  push_snapshot(*full);
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.text() == "base and more"; }))
      << b.replica.last_error.value_or("");
  EXPECT_FALSE(b.replica.online.stopped());
}

TEST_F(Snapshots, ASnapshotThatCannotAccountForLocalEditsStopsTheSession) {
  Peer a = live_owner("theirs");
  auto shallow = a.replica.m().shallow_snapshot();
  ASSERT_TRUE(shallow);
  // A copy with a history of its own that the shallow snapshot does not reach.
  Peer b = join("b", Replica::shared(kDocument.to_string(), "editor", clock_, "mine"));
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.online.is_connected(); }));
  push_snapshot(*shallow);
  ASSERT_TRUE(until({&a, &b}, [&] { return b.replica.online.stopped().has_value(); }));
  // The session stops instead of replacing the copy, since taking the snapshot would lose the
  // local text "mine". The sentence tells the user how to keep it.
  EXPECT_EQ(*b.replica.last_error,
            "This saved copy has unsynchronized edits that predate the shared history. Save a "
            "local copy to keep "
            "them.");
  EXPECT_EQ(b.replica.online.status(), "stopped");
  EXPECT_EQ(b.replica.online.link_label(), "Sync stopped");
  // A stopped session asks for no further frame, whereas one that lost its connection asks for one
  // at its retry time.
  EXPECT_FALSE(b.replica.deadlines.requested);
}

TEST_F(OnlineSession, ALostRelayBacksOffWithASentenceThatHoldsNoTicket) {
  Peer a = live_owner();
  // The connection breaks without any refusal from the relay, so there is no sentence to pass on
  // and the session has to word the failure itself.
  relay_.reset();
  ASSERT_TRUE(until({&a}, [&] { return a.replica.last_error.has_value(); }));
  // The relay address carries the ticket in its query. An error that quoted the address would show
  // the ticket to the user, so both are searched for.
  EXPECT_EQ(a.replica.last_error->find("t-owner-secret"), std::string::npos)
      << *a.replica.last_error;
  EXPECT_EQ(a.replica.last_error->find("ws://"), std::string::npos) << *a.replica.last_error;
  EXPECT_EQ(a.replica.online.status(), "offline");
  EXPECT_FALSE(a.replica.online.denied());
  ASSERT_TRUE(a.replica.deadlines.requested);
  // The frame is asked for at exactly the retry time; without it an idle application would have no
  // reason to step the session again.
  EXPECT_EQ(*a.replica.deadlines.requested, a.replica.online.retry_at());
}

class Checkpoints : public OnlineSession {
 protected:
  void SetUp() override {
    // The base has to set up the route before it can be locked and changed here. The flag is set
    // before any peer joins, because a session learns of it from its ticket.
    OnlineSession::SetUp();
    std::lock_guard lock(route_->mutex);
    route_->checkpoints = true;
  }
};

TEST_F(Checkpoints, ACleanSaveIsAskedForConfirmedAndAnnouncedOnce) {
  Peer a = live_owner();
  EXPECT_TRUE(a.replica.online.checkpoints());
  // A checkpoint describes a copy that equals the relay, so nothing may still be waiting for its
  // Ack.
  ASSERT_TRUE(until({&a}, [&] { return !a.replica.online.in_flight_seq(); }));
  EXPECT_TRUE(a.replica.online.needs_checkpoint_save(a.replica.binding, a.replica.m()));
  auto clean = a.replica.binding.clean_checkpoint(a.replica.m());
  ASSERT_TRUE(clean);
  // Nothing is written to disk in this test; confirming the checkpoint stands for a save that
  // succeeded. Only after that does the session stop asking for one.
  a.replica.binding.confirm_checkpoint(std::move(*clean));
  EXPECT_FALSE(a.replica.online.needs_checkpoint_save(a.replica.binding, a.replica.m()));
  a.step();
  // The session remembers which checkpoint it sent. As long as it equals the one in the binding,
  // later steps have nothing new to announce.
  EXPECT_EQ(a.replica.online.checkpoint_sent(), a.replica.binding.checkpoint);
  ASSERT_TRUE(until({&a}, [&] { return relay_->stats().checkpoints == 1; }));
  for (int i = 0; i < 5; ++i) a.step();
  EXPECT_EQ(relay_->stats().checkpoints, 1u) << "announced once";
  // An unsent edit: the copy no longer equals the relay.
  a.replica.type(1, 0, "x");
  ASSERT_TRUE(a.replica.m().flush(a.replica.editor, a.replica.store));
  // The answer is false for another reason than before: the copy is now ahead of the relay, so
  // there is no clean state to save.
  EXPECT_FALSE(a.replica.online.needs_checkpoint_save(a.replica.binding, a.replica.m()));
}

TEST(OnlineQueries, MembersAccountsAndLabelsBetweenSteps) {
  ManualClock clock;
  Replica r = Replica::shared(kDocument.to_string(), "editor", clock);
  Online& s = r.online;
  // Before any Welcome there are no members, no roles and no verified account, and each query has
  // to answer without them.
  EXPECT_FALSE(s.manages_members());
  EXPECT_FALSE(s.member_role(kOwner.user));
  EXPECT_FALSE(s.access_denied_for(std::nullopt));
  EXPECT_FALSE(s.access_denied_for(kOwner.user)) << "no verified account yet";
  EXPECT_EQ(s.error_status("Broken."), "Collaboration: Broken.");
  EXPECT_FALSE(s.needs_checkpoint_save(r.binding, r.m()));

  // Scoped to an account: twice the same changes nothing.
  EXPECT_FALSE(s.scope_account(kEditor.user, r.binding, r.editor, r.store));
  EXPECT_FALSE(s.scope_account(kEditor.user, r.binding, r.editor, r.store));
  EXPECT_FALSE(r.editor.is_read_only());

  // A replica verified for another account is denied when scoped to this one.
  Online verified = Online::for_verified_user(kOwner.user, clock.now());
  EXPECT_TRUE(verified.belongs_to_another_account(kEditor.user));
  EXPECT_FALSE(verified.belongs_to_another_account(kOwner.user));
  EXPECT_TRUE(verified.access_denied_for(kEditor.user));
  // The session is separate from r.online but acts on the binding, editor and store it is given,
  // which is why r's editor turns read-only below. The result is true here, where access is taken
  // away, and false in the two calls above.
  EXPECT_TRUE(verified.scope_account(kEditor.user, r.binding, r.editor, r.store));
  EXPECT_TRUE(verified.denied());
  EXPECT_EQ(verified.status(), "denied");
  EXPECT_TRUE(r.editor.is_read_only());
  // Once denied, the session answers so even when no account is named, unlike the fresh session at
  // the start.
  EXPECT_TRUE(verified.access_denied_for(std::nullopt));
  EXPECT_FALSE(verified.retry_invite(kEditor.user)) << "another account's invitation";
  EXPECT_TRUE(verified.denied());
  // Only the verified account can lift the denial. The session then goes back to offline, from
  // where it can connect again, and still belongs to the same account.
  EXPECT_TRUE(verified.retry_invite(kOwner.user));
  EXPECT_FALSE(verified.denied());
  EXPECT_EQ(verified.verified_user(), kOwner.user);
  EXPECT_EQ(verified.status(), "offline");
}

TEST_F(OnlineSession, TheOwnRecordAnswersBeforeTheMemberList) {
  Peer a = live_owner();
  // A welcome whose list disagrees with the own record.
  ServerMsg::Welcome welcome;
  welcome.lane = a.replica.binding.lane;
  welcome.role = Role::Owner;
  welcome.granted = Role::Owner;
  welcome.versions = a.replica.online.server_version().encode();
  // The list calls the owner "Listed" with the role of a viewer, while the member field below says
  // Ada and owner. The answers therefore show which of the two was used.
  welcome.members = {{kOwner.user, "Listed", 9, Role::Viewer}, kEditor};
  welcome.member = kOwner;
  relay_->push(kDocument, {ServerMsg{welcome}});
  // A list of exactly two entries shows that the pushed Welcome has been read.
  ASSERT_TRUE(until({&a}, [&] { return a.replica.online.members().size() == 2; }));
  EXPECT_EQ(a.replica.online.member_role(kOwner.user), Role::Owner);
  EXPECT_EQ(a.replica.online.member_name(kOwner.user), "Ada");
  // There is no own record for Bo in this session, so the colour 5 has to come from the list.
  EXPECT_EQ(a.replica.online.member_colour(kEditor.user), 5);
  a.replica.online.forget_member(kEditor.user);
  EXPECT_FALSE(a.replica.online.member_name(kEditor.user));
  // This removes the "Listed" entry and leaves the list empty, but the name still comes from the
  // own record.
  a.replica.online.forget_member(kOwner.user);
  EXPECT_EQ(a.replica.online.member_name(kOwner.user), "Ada") << "the own record stays";
  EXPECT_TRUE(a.replica.online.members().empty());
}

}  // namespace
}  // namespace tsr_sync_ui::testing
