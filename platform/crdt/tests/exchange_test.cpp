/*
 * Checks how replicas exchange history as bytes: updates, full snapshots and shallow snapshots,
 * along with the version vectors, frontiers and cursors that go with them. The usual path is to
 * edit one document, export from it, import into another and compare the JSON value, version and
 * frontiers of the two. Where an export could not produce the wanted bytes, a blob is damaged or
 * put together by hand to reach one particular refusal. Changes that arrive before what they
 * depend on are held as pending, and several tests watch that queue empty itself. The corpus tests
 * tie the current format to blobs written in older ones.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "../src/state.hpp"
#include "crdt/doc.hpp"
#include "crdt_test.hpp"

namespace crdt {
namespace {

using test::peer;

// Zigzag maps a counter n to 2n when it is not negative, so 5 is written as 10. In the last case
// the entries come out in ascending peer order whatever order they were set in: peer 2 with
// counter 64 (128, two bytes: 0x80 0x01), then peer 300 (0xAC 0x02) with counter 1.
TEST(VersionVector, EncodesEntryCountThenPeerAndZigzagCounter) {
  struct Case {
    std::vector<std::pair<PeerId, Counter>> entries;
    Bytes bytes;
  };
  const Case cases[] = {
      {{}, {0}},
      {{{1, 5}}, {1, 1, 10}},
      {{{300, 1}, {2, 64}}, {2, 2, 0x80, 0x01, 0xAC, 0x02, 2}},
  };
  for (auto& c : cases) {
    VersionVector vv;
    for (auto [p, n] : c.entries) vv.set(p, n);
    EXPECT_EQ(vv.encode(), c.bytes) << c.entries.size() << " entries";
    auto back = VersionVector::decode(c.bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, vv);
  }
}

// An entry takes at least two bytes, one for the peer and one for the counter, so a count can be
// checked against the bytes left before any entry is read: {1, 1} promises one entry but has a
// single byte for it. The count 0xFF 0xFF 0xFF 0x0F is 33,554,431. The over-long varint runs to
// twelve bytes where a 64-bit value needs at most ten.
TEST(VersionVector, RefusesBadBytes) {
  struct Case {
    const char* name;
    Bytes bytes;
    ErrorCode code;
  };
  const Case cases[] = {
      {"empty", {}, ErrorCode::Truncated},
      {"cut after the peer", {1, 0x81, 0x01}, ErrorCode::Truncated},
      {"count beyond two bytes an entry", {1, 1}, ErrorCode::CountTooLarge},
      {"count beyond the bytes", {0xFF, 0xFF, 0xFF, 0x0F}, ErrorCode::CountTooLarge},
      {"over-long varint",
       {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0},
       ErrorCode::Malformed},
      {"trailing bytes", {0, 0}, ErrorCode::Malformed},
  };
  for (auto& c : cases) {
    auto r = VersionVector::decode(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code, c.code) << c.name;
  }
}

TEST(Exchange, NewerFormatVersionsAreRefusedNamingBoth) {
  auto d = peer(1);
  ASSERT_TRUE(d.map("m").set("k", Value{1}));
  auto update = *d.export_updates({});
  auto snapshot = *d.export_snapshot();
  auto frontiers = d.frontiers().encode();
  auto cursor = d.text("t").capture_cursor(0)->encode();
  // Looping over pointers makes the overwrite hit the original blob, and comparing addresses then
  // picks the decoder that belongs to it.
  for (Bytes* blob : {&update, &snapshot, &frontiers, &cursor}) {
    (*blob)[0] = 9;
    Error e;
    if (blob == &frontiers)
      e = Frontiers::decode(*blob).error();
    else if (blob == &cursor)
      e = Cursor::decode(*blob).error();
    else
      e = peer(2).import(*blob).error();
    // Updates and snapshots read up to format 4, frontiers and cursors 1.
    const bool changes = blob == &update || blob == &snapshot;
    EXPECT_EQ(e.code, ErrorCode::NewerVersion);
    EXPECT_EQ(e.version, 9u);
    EXPECT_EQ(e.supported, changes ? 4u : 1u);
    EXPECT_EQ(e.display(), std::string("encoded with format version 9, newer than version ") +
                               (changes ? "4" : "1") + " this replica reads");
  }
}

TEST(Exchange, UpdatesCarryAChecksumTheMetadataReaderChecks) {
  auto d = peer(1);
  ASSERT_TRUE(d.text("t").insert(0, "hello world"));
  auto update = *d.export_updates({});
  ASSERT_EQ(update[0], 4u);
  ASSERT_TRUE(read_blob_versions(update, true));
  // A flipped byte inside a string passes the decoder but not the checksum.
  auto damaged = update;
  // The minus one leaves out the literal's terminating zero. In the blob a space follows "hello",
  // so a search that included the zero would find nothing.
  auto at = std::search(damaged.begin(), damaged.end(), std::begin("hello"), std::end("hello") - 1);
  ASSERT_NE(at, damaged.end());
  *at ^= 0x01;
  auto checked = read_blob_versions(damaged, true);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().code, ErrorCode::Checksum);
  EXPECT_EQ(checked.error().display(), "the update's checksum does not match its contents");
  // Unchecked readers (relay frames) still read it.
  EXPECT_TRUE(read_blob_versions(damaged, false));
  // A damaged checksum alone is refused too.
  auto bad_sum = update;
  // The checksum is the last four bytes, so this leaves the contents as they were.
  bad_sum.back() ^= 0x80;
  EXPECT_FALSE(read_blob_versions(bad_sum, true));
  // Version-3 blobs without a checksum still read and import.
  Bytes old(update.begin(), update.end() - 4);
  // With the checksum cut off, relabelling the first byte is enough, since the layout in between
  // is the same.
  old[0] = 3;
  ASSERT_TRUE(read_blob_versions(old, true));
  auto e = peer(2);
  ASSERT_TRUE(e.import(old));
  EXPECT_EQ(e.text("t").to_string(), "hello world");
}

TEST(Exchange, ABlobImportedTwiceReportsNoChange) {
  auto a = peer(1), b = peer(2);
  ASSERT_TRUE(a.text("t").insert(0, "hello"));
  auto blob = *a.export_updates({});
  auto first = b.import(blob);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->changed);
  // The version of b already covers these operations, so the import succeeds and reports no change
  // instead of an error.
  auto again = b.import(blob);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->changed);
  EXPECT_EQ(b.text("t").to_string(), "hello");
}

TEST(Exchange, AChangeWaitsForItsMissingPredecessor) {
  auto a = peer(1), b = peer(2);
  ASSERT_TRUE(a.map("m").set("x", Value{1}));
  a.commit();
  ASSERT_TRUE(a.map("m").set("y", Value{2}));
  a.commit();
  // Spans are peer, start and end, with the end left out. Each set takes one counter, so x is
  // operation 0 and y operation 1, and the commits in between make them separate changes.
  IdSpan first{1, 0, 1}, second{1, 1, 2};
  auto late = *a.export_updates_in(std::span(&second, 1));
  auto early = *a.export_updates_in(std::span(&first, 1));
  auto held = b.import(late);
  ASSERT_TRUE(held);
  EXPECT_FALSE(held->changed);
  EXPECT_EQ(held->pending, 1u);
  // A held change must not show in the frontiers, or b would claim history it cannot yet apply.
  EXPECT_TRUE(b.frontiers().ids.empty());
  auto done = b.import(early);
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->changed);
  EXPECT_EQ(done->pending, 0u);
  EXPECT_EQ(b.frontiers(), a.frontiers());
  EXPECT_EQ(b.deep_value_json(), a.deep_value_json());
}

TEST(Exchange, IdSpansCutInsideChangesImportOneByOne) {
  auto a = peer(1);
  ASSERT_TRUE(a.text("t").insert(0, "abcdef"));
  ASSERT_TRUE(a.map("m").set("k", Value{"v"}));
  ASSERT_TRUE(a.text("t").remove(1, 2));
  a.commit("user", "one change");
  auto b = peer(2);
  // The insert takes counters 0 to 5, one per character, the set takes 6 and the remove takes 7, a
  // single counter although it deletes two characters. The first span therefore ends after "ab",
  // the second carries "cdef" and the set, and the third the remove.
  const IdSpan spans[] = {{1, 0, 2}, {1, 2, 7}, {1, 7, 8}};
  for (auto& s : spans) {
    auto blob = a.export_updates_in(std::span(&s, 1));
    ASSERT_TRUE(blob);
    auto r = b.import(*blob);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->changed) << s.start;
  }
  EXPECT_EQ(b.deep_value_json(), a.deep_value_json());
  EXPECT_EQ(b.version(), a.version());
  // The piece holding operation 7 came in a blob of its own, so a change's message has to travel
  // with its later pieces too.
  EXPECT_EQ(b.change_at({1, 7})->message, "one change");
}

TEST(Exchange, BatchesImportOutOfOrder) {
  auto a = peer(1);
  std::vector<Bytes> blobs;
  for (int i = 0; i < 5; ++i) {
    // Taking the version before the insert limits each blob to that one insert. Once the list is
    // reversed, every blob but the last depends on one that comes after it.
    auto before = a.version();
    ASSERT_TRUE(a.movable_list("l").insert(0, Value{i}));
    blobs.push_back(*a.export_updates(before));
  }
  std::reverse(blobs.begin(), blobs.end());
  auto b = peer(2);
  auto r = b.import_batch(blobs);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->changed);
  EXPECT_EQ(b.deep_value_json(), a.deep_value_json());
}

TEST(Exchange, SnapshotsLoadToTheSameDocument) {
  auto a = peer(1);
  ASSERT_TRUE(a.text("t").insert(0, "hello"));
  ASSERT_TRUE(a.text("t").mark(0, 2, "bold", Value{true}));
  auto child = a.movable_list("l").insert_container(0, ContainerKind::Map);
  ASSERT_TRUE(child);
  ASSERT_TRUE(a.map_at(*child).set("k", Value{1}));
  ASSERT_TRUE(a.movable_list("l").insert(0, Value{"x"}));
  // The move swaps the two items, leaving the map first and "x" second, so the snapshot has to
  // carry an order that differs from the one the inserts produced.
  ASSERT_TRUE(a.movable_list("l").move(0, 1));
  a.commit("user", "msg");
  for (bool shallow : {false, true}) {
    auto bytes = shallow ? a.export_shallow_snapshot() : a.export_snapshot();
    ASSERT_TRUE(bytes);
    auto b = Doc::from_snapshot(*bytes);
    ASSERT_TRUE(b) << shallow;
    EXPECT_EQ(b->deep_value_json(), a.deep_value_json()) << shallow;
    EXPECT_EQ(b->version(), a.version()) << shallow;
    EXPECT_EQ(b->frontiers(), a.frontiers()) << shallow;
    EXPECT_EQ(b->text("t").runs(), a.text("t").runs()) << shallow;
    EXPECT_EQ(b->is_shallow(), shallow);
    if (shallow) {
      // A shallow snapshot taken at the current version starts where the document ends: the state
      // is complete, but the changes behind it are gone, so operation 0 can no longer be looked
      // up.
      EXPECT_EQ(b->shallow_since_version(), a.version());
      EXPECT_EQ(b->shallow_since_frontiers(), a.frontiers());
      EXPECT_FALSE(b->change_at({1, 0}));
    } else {
      EXPECT_EQ(b->change_at({1, 0})->message, "msg");
    }
  }
}

TEST(Exchange, AShallowReplicaKeepsSyncingWithAFullOne) {
  auto full = peer(1);
  ASSERT_TRUE(full.text("t").insert(0, "base text"));
  ASSERT_TRUE(full.map("m").set("k", Value{1}));
  auto shallow = *Doc::from_snapshot(*full.export_shallow_snapshot());
  // The snapshot's history belongs to peer 1, which the full replica goes on using. Without a peer
  // of its own, this replica could give new operations ids that the other one also uses.
  ASSERT_TRUE(shallow.set_peer_id(2));
  // Concurrent edits on both sides, naming elements from before the snapshot.
  ASSERT_TRUE(full.text("t").insert(4, " full"));
  ASSERT_TRUE(shallow.text("t").insert(0, "shallow "));
  ASSERT_TRUE(shallow.text("t").mark(0, 4, "bold", Value{true}));
  ASSERT_TRUE(shallow.map("m").set("s", Value{2}));
  // Both exports happen before either import, which keeps the two sets of edits concurrent.
  auto to_full = shallow.export_updates(full.version());
  auto to_shallow = full.export_updates(shallow.version());
  ASSERT_TRUE(to_full && to_shallow);
  ASSERT_TRUE(full.import(*to_full));
  ASSERT_TRUE(shallow.import(*to_shallow));
  EXPECT_EQ(full.deep_value_json(), shallow.deep_value_json());
  EXPECT_EQ(full.text("t").runs(), shallow.text("t").runs());
  EXPECT_EQ(full.frontiers(), shallow.frontiers());
  // History before the shallow start is not there to give.
  EXPECT_EQ(shallow.export_updates({}).error().code, ErrorCode::ShallowMismatch);
  // Operations 0 and 1 lie in the base text, which the shallow replica holds as state and not as
  // changes.
  const IdSpan before_start{1, 0, 2};
  EXPECT_EQ(shallow.export_updates_in(std::span(&before_start, 1)).error().code, ErrorCode::ShallowMismatch);
  // The shallow replica's own full snapshot keeps its base and later changes.
  auto again = Doc::from_snapshot(*shallow.export_snapshot());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->deep_value_json(), full.deep_value_json());
  EXPECT_EQ(again->version(), full.version());
}

TEST(Exchange, DamagedBlobsGiveErrorsAndChangeNothing) {
  auto a = peer(1);
  ASSERT_TRUE(a.text("t").insert(0, "héllo"));
  ASSERT_TRUE(a.text("t").mark(1, 3, "link", Value{"u"}));
  ASSERT_TRUE(a.movable_list("l").insert(0, Value{ValueMap{{"k", Value{Binary{{1, 2}}}}}}));
  ASSERT_TRUE(a.movable_list("l").insert(1, Value{2.5}));
  ASSERT_TRUE(a.movable_list("l").move(0, 1));
  ASSERT_TRUE(a.map("m").set("k", Value{"v"}));
  std::vector<Bytes> blobs = {*a.export_updates({}), *a.export_snapshot(),
                              *a.export_shallow_snapshot()};
  for (std::size_t which = 0; which < blobs.size(); ++which) {
    auto& blob = blobs[which];
    auto b = peer(2);
    ASSERT_TRUE(b.map("own").set("x", Value{1}));
    auto before = b.deep_value_json();
    // Cuts run from the empty blob to one byte short of the whole, so each import must fail and
    // leave the replica's own map as it was.
    for (std::size_t cut = 0; cut < blob.size(); ++cut) {
      Bytes part(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(cut));
      auto r = b.import(part);
      EXPECT_FALSE(r) << "blob " << which << " cut at " << cut;
      EXPECT_EQ(b.deep_value_json(), before) << "blob " << which << " cut at " << cut;
    }
    // Flipped bytes must never crash; whatever imports is a valid document.
    std::uint64_t seed = 12345 + which;
    for (int round = 0; round < 300; ++round) {
      Bytes bad = blob;
      // A multiply-and-add generator that wraps at 64 bits. Its fixed start gives each blob the
      // same damage on every run, so a failure can be repeated.
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      // The XOR value lies between 1 and 255 and is never zero, so each round really alters one
      // byte.
      bad[(seed >> 33) % bad.size()] ^= static_cast<std::uint8_t>(1 + (seed >> 20) % 255);
      // A fresh document for each round keeps a damaged import from influencing the next one.
      auto c = peer(3);
      (void)c.import(bad);
      (void)c.deep_value_json();
    }
  }
  // A count larger than the bytes left is refused before anything is reserved.
  Bytes huge = {1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
  // After the version and the kind, the five count bytes read as 4,294,967,295.
  EXPECT_EQ(peer(4).import(huge).error().code, ErrorCode::CountTooLarge);
}

// Writes seven bits at a time, lowest first, with the high bit set on each byte that has another
// after it. For 300 that gives 0xAC, then 0x02; zero still writes one byte.
void varint(Bytes& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

// Writes the peer, then the counter in zigzag form, so that small negative counters stay short: 0
// becomes 0, -1 becomes 1 and -3 becomes 5. The right shift of a negative counter yields all ones,
// which the XOR uses to flip the doubled value. Negative counters matter here because the snapshot
// cases below need them.
void id(Bytes& out, Id i) {
  varint(out, i.peer);
  varint(out, (static_cast<std::uint64_t>(std::int64_t{i.counter}) << 1) ^
                  static_cast<std::uint64_t>(std::int64_t{i.counter} >> 63));
}

// One update holding the changes of the given one-change updates, in their order.
Bytes one_update(const std::vector<Bytes>& singles) {
  std::vector<Change> changes;
  for (auto& s : singles) {
    codec::Reader r(s);
    // Moves the reader past the header to where the changes begin. The single change is then read
    // in the layout without a checksum, and the four checksum bytes at the end of the blob are
    // left unread.
    EXPECT_TRUE(r.varint() && r.u8());  // version, kind
    auto read = read_changes(r, codec::kUpdateVersion);
    EXPECT_TRUE(read && read->size() == 1);
    if (read) changes.insert(changes.end(), read->begin(), read->end());
  }
  codec::Writer w;
  // Written under the version that has no checksum, so the joined blob needs none computed for it.
  w.varint(codec::kUpdateVersion);
  w.u8(1);
  write_changes(w, changes);
  return w.take();
}

TEST(Exchange, OutOfOrderChangesImportInBoundedWork) {
  constexpr Counter kChanges = 2000;
  struct Case {
    const char* name;
    bool ping_pong;  // two peers, each change building on the other's last
  };
  for (auto c : {Case{"one peer's changes newest first", false},
                 Case{"two peers' chain newest first", true}}) {
    SCOPED_TRACE(c.name);
    auto a = peer(1), b = peer(2);
    std::vector<Bytes> singles;
    for (Counter i = 0; i < kChanges; ++i) {
      // In the ping-pong case b writes the odd changes and a the even ones. Importing the other's
      // work first makes each change depend on the one before it, across peers.
      Doc& d = c.ping_pong && i % 2 ? b : a;
      Doc& other = &d == &a ? b : a;
      if (c.ping_pong && i > 0) {
        ASSERT_TRUE(d.import(*other.export_updates(d.version())));
      }
      // Seven keys are overwritten again and again, so the final value is right only if the newest
      // write of each key wins although it arrives first.
      ASSERT_TRUE(d.map("m").set("k" + std::to_string(i % 7), Value{std::int64_t{i}}));
      d.commit();
      // The version holds the next free counter, so the operation just committed is one below it.
      // After the first set the version is 1 and the span is {1, 0, 1}.
      Counter at = d.version().get(d.peer_id()) - 1;
      IdSpan span{d.peer_id(), at, at + 1};
      singles.push_back(*d.export_updates_in(std::span(&span, 1)));
    }
    // The last change has the odd index 1,999 and is therefore b's; a needs it before it can serve
    // as the expected result.
    if (c.ping_pong) {
      ASSERT_TRUE(a.import(*b.export_updates(a.version())));
    }
    // Newest first is the hardest order: every change except the oldest has to wait for one that
    // comes later in the blob.
    std::reverse(singles.begin(), singles.end());
    auto blob = one_update(singles);
    auto fresh = peer(3);
    auto r = fresh.import(blob);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->changed);
    EXPECT_EQ(r->pending, 0u);
    EXPECT_EQ(fresh.deep_value_json(), a.deep_value_json());
    EXPECT_EQ(fresh.frontiers(), a.frontiers());
    // A few looks at each change and its dependencies, never one per other
    // held change (which would be kChanges * kChanges / 2 here).
    EXPECT_LE(fresh.state().pending.steps, 16u * kChanges);
    // The upper limit is 32,000 steps, against 2,000,000 for comparing all pairs. This lower limit
    // keeps it from passing just because the counter never moved.
    EXPECT_GE(fresh.state().pending.steps, static_cast<std::uint64_t>(kChanges));
  }
}

// A shallow snapshot of text "t" holding one element `elem`, its version
// {1: 1} and frontier `frontier`, optionally one mark starting at `mark`.
Bytes shallow_state(Id elem, Id frontier, std::optional<Id> mark) {
  // The fields follow one another without names, so the appends below must stay in the order the
  // reader takes them.
  Bytes out = {1, 3, 1};
  // The leading 3 is the length of the vector, which holds one entry: peer 1 with counter 1, in
  // zigzag form 2.
  out.insert(out.end(), {3, 1, 1, 2});  // the version vector's bytes
  out.push_back(1);
  id(out, frontier);
  out.push_back(1);  // next lamport
  out.push_back(1);  // one container
  // The 4 is the length of the container id "31:t" that follows it.
  out.insert(out.end(), {4, '3', '1', ':', 't', 1, 0, 1});
  id(out, elem);
  out.insert(out.end(), {0, 0, 'a', 0});
  out.push_back(mark ? 1 : 0);
  if (mark) {
    out.push_back(1);
    id(out, *mark);
    out.insert(out.end(), {0, 1, 'b', 1, 1, 0, 1});
  }
  out.push_back(0);  // no changes
  return out;
}

// The version {1: 1} covers only counter 0 of peer 1, which is why element {1, 4} lies beyond it.
// The sound state comes from the same builder and loads, so the others can be put down to the one
// id in which they differ from it.
TEST(Exchange, SnapshotStatesRefuseIdsNoEditMakes) {
  struct Case {
    const char* name;
    Id elem, frontier;
    std::optional<Id> mark;
    bool loads;
  };
  const Case cases[] = {
      {"a sound state", {1, 0}, {1, 0}, Id{1, 0}, true},
      {"element of the reserved peer", {kReservedPeer, 0}, {1, 0}, std::nullopt, false},
      {"element with a negative counter", {1, -1}, {1, 0}, std::nullopt, false},
      {"element beyond the version", {1, 4}, {1, 0}, std::nullopt, false},
      {"frontier of the reserved peer", {1, 0}, {kReservedPeer, 0}, std::nullopt, false},
      {"frontier with a negative counter", {1, 0}, {1, -3}, std::nullopt, false},
      {"mark anchored on the reserved peer", {1, 0}, {1, 0}, Id{kReservedPeer, 2}, false},
      {"mark anchored on a negative counter", {1, 0}, {1, 0}, Id{1, -1}, false},
  };
  for (auto& c : cases) {
    auto blob = shallow_state(c.elem, c.frontier, c.mark);
    auto doc = Doc::from_snapshot(blob);
    if (c.loads) {
      ASSERT_TRUE(doc) << c.name << ": " << doc.error().display();
      EXPECT_EQ(doc->text("t").to_string(), "a") << c.name;
      EXPECT_EQ(doc->text("t").runs().front().marks.at("b"), Value{true}) << c.name;
    } else {
      ASSERT_FALSE(doc) << c.name;
      EXPECT_EQ(doc.error().code, ErrorCode::Malformed) << c.name;
    }
  }
}

TEST(Frontiers, RoundTripAndRefuseDamage) {
  Frontiers f{{{300, 4}}};
  auto bytes = f.encode();
  EXPECT_EQ(Frontiers::decode(bytes), f);
  // The last byte is the whole counter, since 4 fits in one byte, so dropping it ends the input
  // inside an entry.
  bytes.pop_back();
  EXPECT_EQ(Frontiers::decode(bytes).error().code, ErrorCode::Truncated);
  EXPECT_EQ(Frontiers::decode(Frontiers{{{1, 4}, {9, 0}}}.encode()), (Frontiers{{{1, 4}, {9, 0}}}));
  EXPECT_EQ(Frontiers::decode(Bytes{1, 0xFF, 0x0F}).error().code, ErrorCode::CountTooLarge);
}

}  // namespace
}  // namespace crdt

#include <filesystem>
#include <fstream>
#include "test_support/paths.hpp"

namespace crdt {
namespace {

// A file that cannot be opened gives empty bytes instead of an error, so callers have to check for
// that. Binary mode keeps line-end bytes from being translated on platforms that do so.
Bytes corpus_file(const char* name) {
  std::ifstream in(std::filesystem::path(test_support::paths::in_source("fuzz/corpus/crdt_decode")) / name, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Blobs written in every format (the decoder corpus's updates and full
// snapshots) load, and what they load to survives a round trip through the
// current format, which writes the older ones smaller.
TEST(Exchange, BlobsOfEveryFormatLoad) {
  struct Case {
    const char* name;
    std::uint8_t version;
  };
  for (const auto& c : {Case{"update", 1}, Case{"snapshot", 1}, Case{"update_v2", 2},
                        Case{"snapshot_v2", 2}, Case{"update_v3", 3}, Case{"snapshot_v3", 3}}) {
    const char* name = c.name;
    SCOPED_TRACE(name);
    const auto old = corpus_file(name);
    ASSERT_FALSE(old.empty());
    ASSERT_EQ(old[0], c.version);
    auto d = peer(7);
    auto r = d.import(old);
    ASSERT_TRUE(r) << r.error().display();
    EXPECT_TRUE(r->changed);
    EXPECT_NE(d.deep_value_json(), "{}");
    auto again = d.export_snapshot();
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)[0], codec::kSnapshotVersion);
    auto loaded = Doc::from_snapshot(*again);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->deep_value_json(), d.deep_value_json());
    EXPECT_EQ(loaded->version(), d.version());
    EXPECT_EQ(loaded->frontiers(), d.frontiers());
    auto update = d.export_updates({});
    ASSERT_TRUE(update);
    // The current format is the version-3 layout plus a 4-byte checksum.
    ASSERT_EQ((*update)[0], codec::kChecksummedVersion);
    // The four checksum bytes are left out so that the sizes compare like with like. Versions 1
    // and 2 must shrink strictly, while a version-3 blob may already be as small as the new body.
    const std::size_t body = update->size() - 4;
    if (c.version < codec::kUpdateVersion)
      EXPECT_LT(body, old.size());
    else
      EXPECT_LE(body, old.size());
  }
}

// Consecutive changes of one peer write one flag byte each for their
// header, and containers and messages once.
TEST(Exchange, ConsecutiveChangesWriteTheirHeadersOnce) {
  auto d = peer(1);
  auto text = d.text("t");
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(text.insert(static_cast<std::size_t>(i), "x"));
    // Committing after each character makes a hundred separate changes, and using the same word
    // for origin and message lets a single stored copy serve them all.
    d.commit("user", "user");
  }
  auto update = d.export_updates({});
  ASSERT_TRUE(update);
  // Per change: the flag, the operation count, kind, container, reference
  // (tag and distance back) and the one-character text.
  EXPECT_LE(update->size(), 100u * 8 + 32);
  auto e = peer(2);
  ASSERT_TRUE(e.import(*update));
  EXPECT_EQ(e.text("t").to_string(), std::string(100, 'x'));
  // The text alone would not show a wrongly restored header, so the changes themselves are
  // compared as well.
  EXPECT_EQ(e.changes_json({1, 0, 100}), d.changes_json({1, 0, 100}));
}

}  // namespace
}  // namespace crdt

namespace crdt {
namespace {

TEST(Exchange, BlobVersionsReadWhereAnUpdateStartsAndEnds) {
  auto a = test::peer(1);
  ASSERT_TRUE(a.map("m").set("k", Value{1}));
  ASSERT_TRUE(a.map("m").set("j", Value{2}));
  a.commit();
  // Peer 1 has written two operations by now. The tail exported from here therefore starts at {1:
  // 2} and ends at {1: 3, 2: 1}, once a's third set and b's own are included.
  const VersionVector middle = a.version();
  ASSERT_TRUE(a.map("m").set("k", Value{3}));
  a.commit();
  auto b = test::peer(2);
  ASSERT_TRUE(b.import(*a.export_updates({})));
  ASSERT_TRUE(b.map("m").set("x", Value{4}));
  b.commit();

  auto tail = read_blob_versions(*b.export_updates(middle));
  ASSERT_TRUE(tail) << tail.error().display();
  EXPECT_EQ(tail->start, middle);
  EXPECT_EQ(tail->end, b.version());
  EXPECT_NE(tail->start, tail->end);

  // Nothing was imported anywhere: the reader has no document.
  auto whole = read_blob_versions(*b.export_snapshot());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->end, b.version());

  auto shallow = read_blob_versions(*b.export_shallow_snapshot());
  ASSERT_TRUE(shallow);
  // A shallow snapshot carries no changes after its base, so it starts and ends at the same
  // version.
  EXPECT_EQ(shallow->start, b.version());
  EXPECT_EQ(shallow->end, b.version());

  EXPECT_FALSE(read_blob_versions(Bytes{1, 9}));
  EXPECT_FALSE(read_blob_versions(Bytes{}));
}

}  // namespace
}  // namespace crdt
