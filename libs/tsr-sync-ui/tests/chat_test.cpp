// The shared chat: its outbox on disk, its edits and runs, the sample
// conversation, and two replicas talking through the loopback relay.
#include "tsr_sync_ui/chat.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "../src/chat_state.hpp"
#include "crdt/doc.hpp"
#include "json_text/value.hpp"
#include "session_fixture.hpp"
#include "tsr_sync/mirror.hpp"

namespace tsr_sync_ui::chat {
namespace {

namespace fs = std::filesystem;
using tsr_sync_protocol::Role;

// A UUID that is zero apart from its last byte. The same number gives the same UUID, so tests can
// name an account, replica or document again by its number alone.
Uuid id(std::uint8_t last) {
  Uuid u{};
  u.bytes[15] = last;
  return u;
}

// A fresh folder with a random name, removed with its contents at the end of the scope. Declare it
// before the chats that use it: locals are destroyed in reverse order, and a chat dropped with a
// run still working writes one more update to its outbox.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("tsr-chat-" + Uuid::new_v4().to_string());
    fs::create_directories(path);
  }
  ~TempDir() {
    // With an error code a failed removal does not throw, which in a destructor would end the
    // whole test program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A file that cannot be opened reads as no bytes, so comparing the result with a real update fails
// instead of throwing.
crdt::Bytes file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Goes around Outbox, so a test can plant wrong names and damaged bytes. The folder must already
// exist: a failed open or write goes unreported here.
void write_file(const fs::path& p, const crdt::Bytes& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Updates of one replica, each adding one message.
std::vector<Pending> updates(const Uuid& replica, int count) {
  // The peer id comes from the replica just as the outbox readers derive it. Pending::from_bytes
  // refuses bytes whose peer is another one, so a random id here would make the updates
  // unreadable.
  auto chat = *tsr_sync::chat::Chat::create(tsr_sync::replica_peer_id(replica));
  std::vector<Pending> out;
  for (int i = 0; i < count; ++i) {
    // Taken before the message is added, so updates_since returns that one change and not the
    // whole chat. All the updates come from one document, which is why their counters rise in the
    // order of the list.
    const auto before = chat.document().version();
    Message m;
    m.id = Uuid::new_v4();
    m.author = {id(1), "A", AuthorKind::Human};
    m.text = "m" + std::to_string(i);
    EXPECT_TRUE(chat.add(m));
    out.push_back(*Pending::from_bytes(*chat.updates_since(before), chat.document().peer_id()));
  }
  return out;
}

// A chat as if the relay had welcomed it and it had caught up.
void as_connected(SharedChat& chat) {
  // Sets the flags directly, with no socket behind them. Posting works from then on, but nothing
  // is sent, so each change stays in pending(). The member takes the chat's own account, as a
  // matching welcome would give it.
  auto& s = chat.state();
  s.member = Member{s.account, "Alice", 1, Role::Owner};
  s.synced = s.welcomed = true;
  s.first_sync = false;
}

TEST(ChatOutbox, ReadsUpdatesInCounterOrderAndIgnoresEverythingElse) {
  TempDir dir;
  const Uuid replica = id(9);
  const auto peer = tsr_sync::replica_peer_id(replica);
  // A folder that does not exist yet is an empty outbox, not an error: a new replica has never
  // written one.
  EXPECT_TRUE(Outbox::at(dir.path / "missing").pending(peer)->empty());
  auto all = updates(replica, 3);
  // Written as third, first, second, so that the order checked below has to come from the counters
  // and not from the order of writing.
  for (int i : {2, 0, 1}) write_file(dir.path / (std::to_string(all[i].counter) + ".update"), all[i].bytes);
  write_file(dir.path / (Uuid::new_v4().to_string() + ".tmp"), {1, 2});
  write_file(dir.path / "working", {});
  // The folder of set-aside updates lies inside the outbox. A scan that went down into it would
  // meet 99.update and no longer find exactly three.
  fs::create_directories(dir.path / "Unsent" / "5");
  write_file(dir.path / "Unsent" / "5" / "99.update", {7});
  auto read = Outbox::at(dir.path).pending(peer);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ((*read)[i], all[i]);
  EXPECT_LT((*read)[0].counter, (*read)[1].counter);
}

TEST(ChatOutbox, FileNamesMustBeCountersThatMatchTheirRecords) {
  const Uuid replica = id(9);
  const auto peer = tsr_sync::replica_peer_id(replica);
  auto all = updates(replica, 1);
  // A name and the error it must give; nullopt means the file is read. The content is the same
  // good update each time, so the name alone decides.
  struct Case {
    std::string name;
    std::optional<std::string> error;
  } cases[] = {
      {"+" + std::to_string(all[0].counter) + ".update", std::nullopt},
      {"x.update", "Invalid chat outbox filename"},
      {"99999999999.update", "Invalid chat outbox filename"},
      {"3.update", "Chat outbox record has an inconsistent operation counter"},
  };
  // A new folder for each case, because one bad file fails the reading of the whole outbox and
  // would hide the result of the next case.
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir.path / c.name, all[0].bytes);
    auto read = Outbox::at(dir.path).pending(peer);
    if (!c.error) {
      ASSERT_TRUE(read) << c.name << ": " << read.error();
      ASSERT_EQ(read->size(), 1u);
      EXPECT_EQ(read->front().counter, all[0].counter);
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error(), *c.error) << c.name;
    }
  }
  // An update of another replica is refused.
  EXPECT_EQ(Pending::from_bytes(all[0].bytes, peer + 1).error(),
            "Chat update does not belong to this replica");
}

TEST(ChatOutbox, WritesDurablyOnceAndKeepsDamagedFiles) {
  TempDir dir;
  const Uuid replica = id(9);
  auto all = updates(replica, 2);
  // Neither "a" nor "b" exists: the first write has to create the whole path.
  auto box = Outbox::at(dir.path / "a" / "b");
  ASSERT_TRUE(box.write(all[0]));
  const auto file = box.path() / (std::to_string(all[0].counter) + ".update");
  EXPECT_EQ(file_bytes(file), all[0].bytes);
  // Mode 0600: the file holds chat text, and no other user of the machine gets to read it.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(box.write(all[0]));  // the same bytes again
  // A second update under a counter already on disk. It must be refused and not overwrite, since
  // the file may be the one copy of a change the relay has not taken yet.
  Pending different = all[1];
  different.counter = all[0].counter;
  EXPECT_FALSE(box.write(different));
  EXPECT_EQ(file_bytes(file), all[0].bytes);
  // No temporary file is left over, neither by the successful writes nor by the refused one.
  for (const auto& entry : fs::directory_iterator(box.path()))
    EXPECT_NE(entry.path().extension(), ".tmp");

  // A flipped byte fails the reading and the file stays.
  auto damaged = all[0].bytes;
  // XOR with a nonzero value always changes the byte, and the length stays the same, so the
  // reading has to notice the content itself.
  damaged[damaged.size() / 2] ^= 0x10;
  write_file(file, damaged);
  auto read = box.pending(tsr_sync::replica_peer_id(replica));
  EXPECT_FALSE(read);
  // Opening the chat fails as well. Going on without the damaged update would silently lose a
  // change of the user's.
  auto opened = SharedChat::open({id(3), replica, id(1)}, box.path());
  EXPECT_FALSE(opened);
  EXPECT_EQ(file_bytes(file), damaged);

  // An acknowledgement goes by the counter and does not read the file, so it removes even the
  // damaged one. The second call finds no file and still succeeds, which makes a repeated ack
  // harmless.
  EXPECT_TRUE(box.ack(all[0].counter));
  EXPECT_TRUE(box.ack(all[0].counter));
  EXPECT_FALSE(fs::exists(file));
}

TEST(ChatOutbox, SetsAsideAndKeepsTheRunMarker) {
  TempDir dir;
  auto all = updates(id(9), 2);
  auto box = Outbox::at(dir.path);
  ASSERT_TRUE(box.write(all[0]));
  // This counter was never written to the folder; acknowledging it is no error.
  ASSERT_TRUE(box.ack(all[1].counter));
  ASSERT_TRUE(box.set_aside(all));  // the second was never there
  EXPECT_TRUE(box.pending(tsr_sync::replica_peer_id(id(9)))->empty());
  ASSERT_TRUE(fs::exists(dir.path / "Unsent"));
  // Set-aside updates land in a subfolder of "Unsent" whose name the test does not know, so it
  // takes the first and here sole entry.
  auto stamp = fs::directory_iterator(dir.path / "Unsent")->path();
  EXPECT_TRUE(fs::exists(stamp / (std::to_string(all[0].counter) + ".update")));

  EXPECT_EQ(box.has_run_marker(), false);
  ASSERT_TRUE(box.set_run_marker(true));
  EXPECT_EQ(box.has_run_marker(), true);
  ASSERT_TRUE(box.set_run_marker(false));
  // Clearing a marker that is already gone succeeds, so callers need not ask first.
  ASSERT_TRUE(box.set_run_marker(false));
  EXPECT_EQ(box.has_run_marker(), false);
}

TEST(SharedChat, OpensWithItsOutboxAndReportsItsState) {
  TempDir dir;
  const Uuid replica = id(9);
  auto all = updates(replica, 2);
  auto box = Outbox::at(dir.path);
  for (const auto& u : all) ASSERT_TRUE(box.write(u));
  ASSERT_TRUE(box.set_run_marker(true));
  auto chat = SharedChat::open({id(3), replica, id(1)}, dir.path);
  ASSERT_TRUE(chat) << chat.error();
  // The outbox comes back in two ways: as changes still to be sent, and replayed into the
  // document, so the user's own unsent messages show before any connection.
  EXPECT_EQ(chat->pending().size(), 2u);
  EXPECT_EQ(chat->messages()->size(), 2u);
  EXPECT_TRUE(chat->run_marker());
  EXPECT_FALSE(chat->in_memory());
  // Not writable although messages are there: a chat has to catch up with the relay once before it
  // takes new ones.
  EXPECT_FALSE(chat->writable());
  EXPECT_FALSE(chat->connected());
  EXPECT_EQ(chat->scope(), (ChatScope{id(3), replica, id(1)}));
  // Without a folder the chat keeps its pending changes in memory and has no outbox on disk.
  EXPECT_TRUE(SharedChat::create(id(3), replica, id(1), std::nullopt)->in_memory());

  Instant now{};
  // The clock reads `now` by reference, so changing that variable moves the chat's time without
  // any waiting.
  auto timed = SharedChat::create(id(3), replica, id(1), std::nullopt, [&] { return now; });
  timed->mark_typing();
  EXPECT_TRUE(timed->typing());
  now += std::chrono::seconds(3);
  // Typing lapses by time alone: three seconds after the last mark it is over, with no call to end
  // it.
  EXPECT_FALSE(timed->typing());

  timed->state().denied = true;
  // A refusal holds for the account it was given to. Someone else signing in on this device is not
  // denied by it.
  EXPECT_TRUE(timed->denied_for(id(1)));
  EXPECT_FALSE(timed->denied_for(id(2)));
}

TEST(SharedChat, PostingChecksTextsAndStartsRuns) {
  TempDir dir;
  auto chat = *SharedChat::open({id(3), id(9), id(1)}, dir.path);
  // The text is fine; the post fails because the chat has not caught up yet. The same chat takes
  // messages after as_connected.
  EXPECT_EQ(chat.post_human("hello", "").error(), "Wait for the shared chat to connect");
  as_connected(chat);
  EXPECT_EQ(chat.post_human("   ", "").error(), "Enter a message");
  // One byte over the limit fails and exactly 24,000 passes, so the limit itself is allowed. It
  // counts bytes, not characters.
  EXPECT_EQ(chat.post_human(std::string(24'001, 'a'), "").error(),
            "Shorten the message to 24,000 bytes or less");
  auto plain = chat.post_human(std::string(24'000, 'a'), "");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_FALSE(plain->run);
  // Inside a word "@agent" does not address the agent: an e-mail address must not start a run. The
  // missing marker file below confirms it.
  EXPECT_FALSE(chat.post_human("mail@agent please", "")->run);
  EXPECT_FALSE(fs::exists(dir.path / "working"));

  const auto revision = chat.revision();
  auto run = chat.post_human("@agent make it bold", "");
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(run->run);
  EXPECT_GT(chat.revision(), revision);
  // The marker is on disk as soon as the run starts, so a program that dies in the middle still
  // finds it at the next opening.
  EXPECT_TRUE(fs::exists(dir.path / "working"));
  EXPECT_TRUE(chat.run_marker());
  EXPECT_TRUE(chat.owns_working_run(*run->run));
  // working() lists accounts, not runs: id(1) is the third part of the scope the chat was opened
  // with.
  EXPECT_EQ(chat.working(), std::vector<Uuid>{id(1)});
  auto posted = chat.document().get(run->message);
  ASSERT_TRUE(posted);
  EXPECT_TRUE(posted->addressed);
  // Every change waits on disk until the relay acknowledges it.
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir.path)) files += e.path().extension() == ".update";
  EXPECT_EQ(files, chat.pending().size());
  // Three posts went through: the longest text, the mail address and the run. The message and its
  // run share one update, so the run adds no fourth file; the refused posts wrote nothing.
  EXPECT_EQ(files, 3u);
}

TEST(SharedChat, LongRunTextsSplitAndShrink) {
  auto chat = *SharedChat::create(id(3), id(9), id(1), std::nullopt);
  as_connected(chat);
  const Uuid run = *chat.post_human("@agent go", "")->run;
  // One message holds at most 65,536 bytes, and the rest goes on in continuation messages: 150,000
  // = 65,536 + 65,536 + 18,928, so the first message and two more.
  auto first = chat.append(AuthorKind::Agent, std::string(150'000, 'x'), "", run, std::nullopt);
  ASSERT_TRUE(first) << first.error();
  const auto& chain = chat.continuations(*first);
  ASSERT_EQ(chain.size(), 2u);
  auto size_of = [&](const Uuid& m) { return chat.document().get(m)->text.size(); };
  EXPECT_EQ(size_of(*first), 65'536u);
  EXPECT_EQ(size_of(chain[0]), 65'536u);
  EXPECT_EQ(size_of(chain[1]), 18'928u);
  // A continuation carries the run of the message it continues.
  EXPECT_EQ(chat.document().get(chain[1])->run, run);
  // An edit spreads the new text over the same chain: 65,536 bytes in the first message, 4,464 in
  // the second and none in the third. The third is emptied, not removed, so its id stays valid.
  ASSERT_TRUE(chat.edit_text(*first, std::string(70'000, 'y')));
  EXPECT_EQ(size_of(*first), 65'536u);
  EXPECT_EQ(size_of(chain[0]), 70'000u - 65'536u);
  EXPECT_EQ(size_of(chain[1]), 0u);

  // A detail is cut, not split: the first 262,098 bytes stay and the kShortened notice follows
  // them.
  auto detailed = chat.append(AuthorKind::Tool, "t", std::string(300'000, 'd'), run, std::nullopt);
  ASSERT_TRUE(detailed) << detailed.error();
  const auto detail = chat.document().get(*detailed)->detail;
  EXPECT_EQ(detail.size(), 262'098u + kShortened.size());
  EXPECT_TRUE(detail.ends_with(kShortened));

  json_text::Value::Object entry;
  // A long history entry is accepted as well: its caller gets success, not an error about the
  // size.
  entry.push_back({"content", {}, {}, json_text::Value::string(std::string(200'000, 'c'))});
  ASSERT_TRUE(chat.record(run, json_text::Value::object(std::move(entry))));

  const auto pending = chat.pending().size();
  const auto revision = chat.revision();
  // Callers may repeat an edit freely: the same text makes no update to send and does not raise
  // the revision.
  ASSERT_TRUE(chat.edit_text(*first, std::string(70'000, 'y')));  // nothing changes
  EXPECT_EQ(chat.pending().size(), pending);
  EXPECT_EQ(chat.revision(), revision);

  ASSERT_TRUE(chat.finish_run(run, RunState::Done));
  // Once a run is finished, adding text, finishing it again and recording history all fail with
  // the same sentence. Done therefore cannot turn into Stopped later.
  for (auto error : {chat.append(AuthorKind::Agent, "late", "", run, std::nullopt).error(),
                     chat.finish_run(run, RunState::Stopped).error(),
                     chat.record(run, json_text::Value::string("x")).error()})
    EXPECT_EQ(error, "This agent run is no longer active on this replica");
}

TEST(SharedChat, EditHumanRefusesAMessageChangedMeanwhile) {
  auto chat = *SharedChat::create(id(3), id(9), id(1), std::nullopt);
  as_connected(chat);
  auto posted = chat.post_human("first", "");
  // The second argument is the text the user began from. The edit goes through while the message
  // still reads so; the next call passes the outdated "first" and is refused, which keeps "second"
  // from being overwritten unseen.
  ASSERT_TRUE(chat.edit_human(posted->message, "first", "second"));
  EXPECT_EQ(chat.human_text(posted->message), "second");
  EXPECT_EQ(chat.edit_human(posted->message, "first", "third").error(),
            "This message changed. Cancel and reopen it to edit the latest text.");
  EXPECT_EQ(chat.human_text(posted->message), "second");
}

TEST(SharedChat, ShrinkFindsTheLastLongestString) {
  json_text::Value::Array items;
  items.push_back(json_text::Value::string("abc"));
  items.push_back(json_text::Value::string("xyz"));
  auto value = json_text::Value::array(std::move(items));
  auto* longest = shrink_event::longest(value);
  ASSERT_TRUE(longest);
  // Both strings have three bytes; of equal lengths the later one wins.
  EXPECT_EQ(*longest, "xyz");
  auto number = json_text::Value::unsigned_integer(3);
  // A value without any string gives null, so callers must check before they shorten.
  EXPECT_EQ(shrink_event::longest(number), nullptr);
  // An empty text is one empty piece, not zero pieces, so there is a first piece for the first
  // message in every case.
  EXPECT_EQ(pieces(""), std::vector<std::string>{""});
}

TEST(ScriptedChat, HoldsTheSampleConversation) {
  auto chat = scripted_chat(id(0x40));
  ASSERT_TRUE(chat) << chat.error();
  EXPECT_TRUE(chat->in_memory());
  EXPECT_TRUE(chat->connected());
  EXPECT_TRUE(chat->writable());
  EXPECT_FALSE(chat->connecting());
  auto messages = *chat->messages();
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[0].text, "The opening slide is ready for review.");
  EXPECT_EQ(messages[1].id, id(0x6d));
  EXPECT_EQ(messages[2].id, id(0x69));
  EXPECT_TRUE(messages[2].addressed);
  EXPECT_EQ(messages[3].id, id(0x6b));
  EXPECT_EQ(messages[4].id, id(0x6c));
  EXPECT_TRUE(chat->working().empty());
  auto runs = chat->document().document().map("runs");
  // The run is looked up in the raw document: "runs" maps the run's id as text to a map of its
  // own, which holds the state and the history list.
  auto run = tsr_sync::chat::as_map(chat->document().document(), runs.get(id(0x6a).to_string()));
  ASSERT_TRUE(run);
  EXPECT_EQ(tsr_sync::chat::string(*run, "state"), "done");
  auto history = run->get("history");
  ASSERT_TRUE(history && history->container());
  EXPECT_EQ(chat->document().document().list_at(*history->container()).size(), 1u);
  // The imported conversation does not count as this replica's unsent work; the message posted
  // next is the first pending change.
  EXPECT_TRUE(chat->pending().empty());
  ASSERT_TRUE(chat->post_human("one more", ""));
  EXPECT_EQ(chat->pending().size(), 1u);
  // Written after the imported messages, not after the chat's own first one.
  EXPECT_EQ(chat->messages()->back().text, "one more");
  // An in-memory chat is never connected: nothing leaves it.
  chat->pause_if_idle();
  EXPECT_EQ(chat->pending().size(), 1u);
}

// --- Through the loopback relay

class ChatRelayTest : public testing::SessionTest {
 protected:
  // The relay's tokens and whom they stand for. A test's chat must be opened with the account id
  // of the token it signs in with, or the welcome is taken for someone else's.
  std::vector<testing::RelayAccount> accounts() override {
    return {{"t-alice", Member{id(1), "Alice", 1, Role::Owner}},
            {"t-bob", Member{id(2), "Bob", 2, Role::Editor}}};
  }

  // Steps the chat until pred holds.
  bool drive(SharedChat& chat, testing::Cloud& cloud, const std::function<bool()>& pred,
             std::vector<std::string>* errors = nullptr) {
    // Each try runs one frame and then asks pred, so at least one update happens even if pred
    // already held. Errors are dropped unless a list is passed; a test that cares about them has
    // to pass one.
    return testing::eventually([&] {
      tsr_ui_schedule::Deadlines deadlines;
      if (auto e = chat.update(true, cloud, 0, nullptr, deadlines); e && errors)
        errors->push_back(*e);
      return pred();
    });
  }
};

TEST_F(ChatRelayTest, TwoReplicasSeeEachOthersMessages) {
  TempDir dir;
  const Uuid doc = id(0x30);
  auto alice_cloud = signed_in("t-alice");
  auto bob_cloud = signed_in("t-bob");
  // Each replica has its own replica id and its own outbox folder. An outbox holding another
  // replica's updates would not open.
  auto alice = *SharedChat::open({doc, id(0x41), id(1)}, dir.path / "a");
  auto bob = *SharedChat::open({doc, id(0x42), id(2)}, dir.path / "b");
  std::vector<std::string> errors;
  ASSERT_TRUE(drive(alice, alice_cloud, [&] { return alice.connected(); }, &errors))
      << (errors.empty() ? "" : errors.back());
  EXPECT_EQ(route_->targets.front().find("kind=chat") != std::string::npos, true);
  ASSERT_TRUE(drive(bob, bob_cloud, [&] { return bob.connected(); }, &errors));
  ASSERT_TRUE(alice.post_human("hello from alice", ""));
  // Pending runs empty when the relay has acknowledged the message, not when it was sent. Bob is
  // driven after that, so the relay already has what he waits for.
  ASSERT_TRUE(drive(alice, alice_cloud, [&] { return alice.pending().empty(); }));
  EXPECT_FALSE(fs::exists(dir.path / "a" / "1.update"));
  ASSERT_TRUE(drive(bob, bob_cloud, [&] { return bob.messages()->size() == 1; }));
  EXPECT_EQ(bob.messages()->front().text, "hello from alice");
  ASSERT_TRUE(bob.post_human("hi alice", ""));
  ASSERT_TRUE(drive(bob, bob_cloud, [&] { return bob.pending().empty(); }));
  ASSERT_TRUE(drive(alice, alice_cloud, [&] { return alice.messages()->size() == 2; }));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ChatRelayTest, AfterReopeningARunLeftWorkingIsStopped) {
  TempDir dir;
  const Uuid doc = id(0x31);
  auto cloud = signed_in("t-alice");
  std::optional<Uuid> run;
  {
    auto chat = *SharedChat::open({doc, id(0x41), id(1)}, dir.path);
    ASSERT_TRUE(drive(chat, cloud, [&] { return chat.connected(); }));
    run = chat.post_human("@agent do it", "")->run;
    ASSERT_TRUE(run);
    // Dropped offline: the "stopped" lands in the outbox, the marker stays.
    chat.state().socket.reset();
    chat.state().welcomed = false;
  }
  EXPECT_TRUE(fs::exists(dir.path / "working"));
  // The same replica id as before: the updates left in the folder belong to it and are refused for
  // any other.
  auto chat = *SharedChat::open({doc, id(0x41), id(1)}, dir.path);
  EXPECT_TRUE(chat.run_marker());
  // The "stopped" written while closing is replayed from the outbox, so the run is over here even
  // though the marker still stands.
  EXPECT_FALSE(chat.owns_working_run(*run));
  ASSERT_TRUE(drive(chat, cloud, [&] { return chat.connected() && chat.pending().empty(); }));
  // The marker goes after the chat has connected and its outbox has been acknowledged. Until then
  // it is the reminder that a run may have been cut off.
  ASSERT_TRUE(drive(chat, cloud, [&] { return !chat.run_marker(); }));
  EXPECT_FALSE(fs::exists(dir.path / "working"));
}

TEST_F(ChatRelayTest, AWelcomeForAnotherAccountEndsTheConnection) {
  TempDir dir;
  auto cloud = signed_in("t-bob");
  // The chat belongs to id(1), but the token is Bob's, so the welcome names id(2).
  auto chat = *SharedChat::open({id(0x32), id(0x41), id(1)}, dir.path);
  std::vector<std::string> errors;
  ASSERT_TRUE(drive(chat, cloud, [&] { return !errors.empty(); }, &errors));
  EXPECT_EQ(errors.front(), "Unexpected identity or bootstrap for the shared chat");
  EXPECT_FALSE(chat.connected());
}

TEST_F(ChatRelayTest, AWelcomeAskingForABootstrapEndsTheConnection) {
  TempDir dir;
  const Uuid doc = id(0x3a);
  auto cloud = signed_in("t-alice");
  auto chat = *SharedChat::open({doc, id(0x41), id(1)}, dir.path);
  std::vector<std::string> errors;
  ASSERT_TRUE(drive(chat, cloud, [&] { return chat.connected(); }, &errors));
  // A second welcome that fits Alice in every respect but the bootstrap flag, so the error can
  // come from that flag alone.
  tsr_sync_protocol::ServerMsg::Welcome welcome;
  welcome.role = welcome.granted = Role::Owner;
  welcome.versions = crdt::VersionVector().encode();
  welcome.member = Member{id(1), "Alice", 1, Role::Owner};
  welcome.members = {welcome.member};
  welcome.bootstrap = true;
  relay_->push(doc, {tsr_sync_protocol::ServerMsg{welcome}}, tsr_sync_protocol::DocKind::Chat);
  ASSERT_TRUE(drive(chat, cloud, [&] { return !errors.empty(); }, &errors));
  EXPECT_EQ(errors.front(), "Unexpected identity or bootstrap for the shared chat");
  EXPECT_FALSE(chat.connected());
  // This ends the connection, not the right to the chat: the account is not marked as denied.
  EXPECT_FALSE(chat.access_denied());
}

TEST_F(ChatRelayTest, AMemberListWithoutUsEndsTheMembership) {
  TempDir dir;
  const Uuid doc = id(0x33);
  auto cloud = signed_in("t-bob");
  auto chat = *SharedChat::open({doc, id(0x42), id(2)}, dir.path);
  std::vector<std::string> errors;
  ASSERT_TRUE(drive(chat, cloud, [&] { return chat.connected(); }, &errors))
      << (errors.empty() ? "" : errors.back());
  // The chat room's connections only: the document's have nothing to do with it.
  relay_->push_members(doc, {Member{id(1), "Alice", 1, Role::Owner}},
                       tsr_sync_protocol::DocKind::Document);
  relay_->push_members(doc, {Member{id(1), "Alice", 1, Role::Owner}},
                       tsr_sync_protocol::DocKind::Chat);
  ASSERT_TRUE(drive(chat, cloud, [&] { return !errors.empty(); }, &errors));
  EXPECT_EQ(errors, std::vector<std::string>{"Membership in this chat ended"});
  EXPECT_TRUE(chat.access_denied());
  EXPECT_TRUE(chat.denied_for(id(2)));
}


// --- Sends, refusals and retries on a manual clock

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using tsr_sync_protocol::DocKind;
using tsr_sync_protocol::RejectCode;
using tsr_sync_protocol::ServerMsg;
using Flight = std::deque<std::pair<std::uint64_t, std::int32_t>>;

// The chat's time, moved only by the test.
struct ManualClock {
  // Shared, because the chat keeps the function from now() while the test moves the time. Both
  // sides point to the same instant, and copies of the clock do too.
  std::shared_ptr<Instant> time = std::make_shared<Instant>(std::chrono::steady_clock::now());
  Instant at() const { return *time; }
  void advance(milliseconds by) { *time += by; }
  Now now() const {
    auto t = time;
    return [t] { return *t; };
  }
};

// Counts the folder itself and not its subfolders, so updates under "Unsent" are left out. A
// missing folder counts as 0.
std::size_t updates_in(const fs::path& folder) {
  std::size_t n = 0;
  if (fs::is_directory(folder))
    for (const auto& e : fs::directory_iterator(folder)) n += e.path().extension() == ".update";
  return n;
}

// Its last 8 bytes read 0x8444000000000102: the jitter of attempt k is
// (k XOR that) mod 250.
const Uuid kJittered = testing::uuid("11111111-2222-4333-8444-000000000102");
// 1, 2, 4, 8, 16 and then 32 s, plus the jitter.
constexpr std::int64_t kDelays[] = {1'168, 2'169, 4'166, 8'167, 16'172, 32'173, 32'170, 32'171};

TEST_F(ChatRelayTest, FailuresRetryAfterDoublingDelaysAndAreShownOnce) {
  TempDir dir;
  ManualClock clock;
  auto chat = *SharedChat::open({kJittered, id(0x41), id(1)}, dir.path, clock.now());
  auto& s = chat.state();
  auto frame = [&](testing::Cloud& cloud, tsr_ui_schedule::Deadlines& deadlines) {
    return chat.update(true, cloud, 0, nullptr, deadlines);
  };
  // Signed out: every ticket request fails with the same sentence.
  auto out = signed_out();
  std::vector<std::string> errors;
  // Seven failures, each checked against its delay. Attempt 2 waits 4,000 ms plus a jitter of 166,
  // so 4,166; from attempt 5 on the doubling stays at 32 s and only the jitter differs.
  for (std::uint32_t attempt = 0; attempt < 7; ++attempt) {
    SCOPED_TRACE(attempt);
    tsr_ui_schedule::Deadlines asking;
    EXPECT_FALSE(frame(out, asking));
    ASSERT_TRUE(s.ticket) << "the retry is due: the frame asks for a ticket";
    // The clock stands still while the request fails in real time, so retry_at minus the clock
    // below is exactly the delay.
    ASSERT_TRUE(testing::eventually([&] {
      tsr_ui_schedule::Deadlines deadlines;
      if (auto e = frame(out, deadlines)) errors.push_back(*e);
      return !s.ticket;
    }));
    EXPECT_EQ(s.retry_at - clock.at(), milliseconds(kDelays[attempt]));
    EXPECT_EQ(s.attempt, attempt + 1);
    EXPECT_FALSE(chat.access_denied());
    // Just before the retry a frame only asks to be woken at it.
    clock.advance(milliseconds(kDelays[attempt]) - 1ms);
    tsr_ui_schedule::Deadlines waiting;
    EXPECT_FALSE(frame(out, waiting));
    EXPECT_FALSE(s.ticket);
    // The frame has to ask for exactly this time. With a later wake-up the retry would be late,
    // and with none it might not happen until something else caused a frame.
    EXPECT_EQ(waiting.requested, s.retry_at);
    clock.advance(1ms);
  }
  ASSERT_EQ(errors.size(), 1u) << "a repeated failure is shown once";

  // Signed in, the chat connects; a connection that lasted 30 s starts the
  // back-off again, and the failure that ends it is shown (a connection
  // clears the last error).
  auto in = signed_in("t-alice");
  ASSERT_TRUE(drive(chat, in, [&] { return chat.connected(); }, &errors)) << errors.back();
  EXPECT_EQ(errors.size(), 1u);
  // Exactly 30 s is enough to count as lasting: the delay goes back to the first one, although
  // seven failures came before.
  clock.advance(30s);
  relay_->push_rejected(kJittered, RejectCode::Busy, "Relay restarting.", DocKind::Chat);
  ASSERT_TRUE(drive(chat, in, [&] { return !chat.connected(); }, &errors));
  EXPECT_EQ(errors.back(), "Relay restarting.");
  EXPECT_EQ(s.retry_at - clock.at(), milliseconds(kDelays[0]));
  EXPECT_TRUE(chat.writable()) << "offline, the chat still takes edits";

  // A quick failure after the reconnect waits longer.
  clock.advance(milliseconds(kDelays[0]));
  ASSERT_TRUE(drive(chat, in, [&] { return chat.connected(); }, &errors)) << errors.back();
  relay_->push_rejected(kJittered, RejectCode::Busy, "Relay restarting.", DocKind::Chat);
  ASSERT_TRUE(drive(chat, in, [&] { return !chat.connected(); }, &errors));
  // No time passed on the manual clock between this connect and its failure, so the back-off goes
  // on to its second delay instead of starting again.
  EXPECT_EQ(s.retry_at - clock.at(), milliseconds(kDelays[1]));
  EXPECT_EQ(errors.size(), 3u);
}

class ChatHeldAcksTest : public ChatRelayTest {
 protected:
  // The relay takes updates without answering, so the test decides which acknowledgement arrives
  // and when.
  bool hold_acks() override { return true; }
};

TEST_F(ChatHeldAcksTest, SixPendingGoFourAtATimeAndAnAckReleasesTheFirst) {
  TempDir dir;
  const Uuid doc = id(0x34);
  auto cloud = signed_in("t-alice");
  auto chat = *SharedChat::open({doc, id(0x41), id(1)}, dir.path);
  auto& s = chat.state();
  std::vector<std::string> errors;
  ASSERT_TRUE(drive(chat, cloud, [&] { return chat.connected(); }, &errors));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(chat.post_human("m" + std::to_string(i), ""));
  ASSERT_EQ(chat.pending().size(), 6u);
  // A copy, because pending() shrinks with the acknowledgements and the checks below need the
  // counters of the first state.
  const std::vector<Pending> all(chat.pending().begin(), chat.pending().end());
  ASSERT_EQ(updates_in(dir.path), 6u);

  tsr_ui_schedule::Deadlines deadlines;
  EXPECT_FALSE(chat.update(true, cloud, 0, nullptr, deadlines));
  // Pairs of the number given to the send and the update's counter. An acknowledgement names the
  // first, the outbox file the second.
  const Flight four{{1, all[0].counter}, {2, all[1].counter}, {3, all[2].counter}, {4, all[3].counter}};
  EXPECT_EQ(s.in_flight, four);
  EXPECT_FALSE(chat.update(true, cloud, 0, nullptr, deadlines));
  EXPECT_EQ(s.in_flight, four) << "no more than four wait for the relay";
  ASSERT_TRUE(testing::eventually([&] { return relay_->stats().updates == 4; }));

  // The second acknowledgement is for what is not first in flight: ignored.
  relay_->push(doc, {ServerMsg{ServerMsg::Ack{3}}, ServerMsg{ServerMsg::Ack{1}}}, DocKind::Chat);
  // Of the two acknowledgements only number 1 counts, so six become five and not four. The frame
  // that handles it also sends the fifth message as number 5, which is why in_flight can be
  // checked right away; the sixth still waits.
  ASSERT_TRUE(drive(chat, cloud, [&] { return chat.pending().size() == 5; }, &errors));
  EXPECT_FALSE(fs::exists(dir.path / (std::to_string(all[0].counter) + ".update")));
  EXPECT_EQ(updates_in(dir.path), 5u);
  EXPECT_EQ(chat.pending().front(), all[1]);
  EXPECT_EQ(s.in_flight,
            (Flight{{2, all[1].counter}, {3, all[2].counter}, {4, all[3].counter}, {5, all[4].counter}}))
      << "the freed place goes to the fifth";
  ASSERT_TRUE(testing::eventually([&] { return relay_->stats().updates == 5; }));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ChatRelayTest, FiveRefusalsOfTheFirstUpdateSetEverythingAside) {
  // n is how many changes are set aside in the end: the refused one alone, or with a second
  // written before the last refusal. Each pass has its own document, replica and folder, so
  // nothing carries over.
  for (const std::size_t n : {std::size_t{1}, std::size_t{2}}) {
    SCOPED_TRACE(n);
    TempDir dir;
    ManualClock clock;
    const Uuid doc = id(static_cast<std::uint8_t>(0x35 + n));
    auto cloud = signed_in("t-alice");
    auto chat = *SharedChat::open({doc, id(static_cast<std::uint8_t>(0x50 + n)), id(1)}, dir.path,
                                  clock.now());
    auto& s = chat.state();
    std::vector<std::string> errors;
    ASSERT_TRUE(drive(chat, cloud, [&] { return chat.connected(); }, &errors));
    ASSERT_TRUE(chat.post_human("refused", ""));
    // Kept before the bytes in memory are spoiled, to compare with the outbox file at the end.
    const Pending first = s.pending.front();
    // What the relay cannot import; the outbox file keeps the real bytes.
    s.pending.front().bytes = {0xFF, 0xFF};

    for (std::uint32_t round = 1; round <= 5; ++round) {
      SCOPED_TRACE(round);
      // Written while the chat is offline after the fourth refusal. The relay never refused this
      // message itself, but it goes aside together with the first.
      if (round == 5 && n == 2) {
        ASSERT_TRUE(chat.post_human("written offline", ""));
      }
      // The fifth refusal sets the count back to 0, so waiting for rejections == 5 would never
      // end; the notice in s.unsent marks that round instead.
      ASSERT_TRUE(drive(chat, cloud, [&] { return s.rejections == round || s.unsent; }, &errors));
      EXPECT_FALSE(chat.connected());
      if (round < 5) {
        EXPECT_EQ(s.rejected_counter, first.counter);
        EXPECT_TRUE(chat.writable());
        EXPECT_EQ(updates_in(dir.path), 1u);
      }
      // Longer than the longest delay, 32 s plus at most 249 ms of jitter, so the next round can
      // connect at once.
      clock.advance(40s);
    }
    // Each refusal ends a connection that had caught up, so each is shown.
    ASSERT_EQ(errors.size(), 5u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(errors[i], errors[0]);
    // The reason stands in brackets inside a sentence with its own full stop, so its final dots
    // are taken off.
    std::string reason = errors[0];
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    const std::string notice =
        n == 1 ? "1 of your chat change could not be sent (" + reason +
                     "). It is kept on this device and left out of the shared chat."
               : "2 of your chat changes could not be sent (" + reason +
                     "). They are kept on this device and left out of the shared chat.";
    EXPECT_EQ(errors[4], notice);
    EXPECT_EQ(chat.unsent(), notice);
    EXPECT_TRUE(chat.pending().empty());
    EXPECT_TRUE(chat.messages()->empty()) << "the chat starts again from nothing";
    EXPECT_EQ(s.rejections, 0u);
    EXPECT_FALSE(s.rejected_counter);
    // The chat is empty and has to catch up again before it takes messages, as if newly opened.
    EXPECT_FALSE(chat.writable());
    EXPECT_EQ(updates_in(dir.path), 0u);
    ASSERT_TRUE(fs::is_directory(dir.path / "Unsent"));
    const auto kept = fs::directory_iterator(dir.path / "Unsent")->path();
    EXPECT_EQ(updates_in(kept), n);
    // The kept file has the bytes as first written, not the two spoiled ones from memory, so the
    // user's text is still there.
    EXPECT_EQ(file_bytes(kept / (std::to_string(first.counter) + ".update")), first.bytes);

    // It joins again with an empty chat and takes new messages.
    ASSERT_TRUE(drive(chat, cloud, [&] { return chat.connected(); }, &errors));
    EXPECT_EQ(chat.unsent(), notice) << "the notice stays until an update gets through";
    ASSERT_TRUE(chat.post_human("after the reset", ""));
    ASSERT_TRUE(drive(chat, cloud, [&] { return chat.pending().empty(); }, &errors));
    // The first acknowledged update clears the notice: sending works again.
    EXPECT_FALSE(chat.unsent());
    EXPECT_EQ(errors.size(), 5u) << errors.back();
  }
}

TEST_F(ChatRelayTest, AfterAReconnectOurInterruptedRunIsStoppedAndAPeersIsNot) {
  TempDir dir;
  ManualClock clock;
  const Uuid doc = id(0x38);
  auto alice_cloud = signed_in("t-alice");
  auto bob_cloud = signed_in("t-bob");
  auto alice = *SharedChat::open({doc, id(0x41), id(1)}, dir.path / "a", clock.now());
  auto bob = *SharedChat::open({doc, id(0x42), id(2)}, dir.path / "b", clock.now());
  std::vector<std::string> errors;
  ASSERT_TRUE(drive(alice, alice_cloud, [&] { return alice.connected(); }, &errors));
  ASSERT_TRUE(drive(bob, bob_cloud, [&] { return bob.connected(); }, &errors));
  const Uuid mine = *alice.post_human("@agent go", "")->run;
  const Uuid theirs = *bob.post_human("@agent also", "")->run;
  ASSERT_TRUE(drive(bob, bob_cloud, [&] { return bob.pending().empty(); }, &errors));
  // Waits until Alice knows both runs. Otherwise Bob's run could be missing from her list and the
  // check that she leaves it alone would prove nothing.
  ASSERT_TRUE(drive(alice, alice_cloud, [&] {
    return alice.pending().empty() && alice.active_runs().size() == 2;
  }, &errors));

  relay_->push_rejected(doc, RejectCode::Busy, "Relay restarting.", DocKind::Chat);
  ASSERT_TRUE(drive(alice, alice_cloud, [&] { return !alice.connected(); }, &errors));
  EXPECT_TRUE(alice.owns_working_run(mine)) << "nothing is stopped while offline";
  clock.advance(5s);
  // She stops her own run after catching up again, and the cleared marker shows that it is done.
  // Bob's run also looks unfinished to her, but only his replica may end it.
  ASSERT_TRUE(drive(alice, alice_cloud, [&] { return alice.connected() && !alice.run_marker(); }, &errors));
  const std::vector<ActiveRun> left = alice.active_runs();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.front().run, theirs);
  EXPECT_FALSE(fs::exists(dir.path / "a" / "working"));
  EXPECT_EQ(errors, std::vector<std::string>{"Relay restarting."});
  // Bob's connection went the same way.
  ASSERT_TRUE(drive(bob, bob_cloud, [&] { return !bob.connected(); }));
  // Bob's frames did not run during the first five seconds, so he notices the break only now and
  // his retry counts from the present time. The clock has to move once more.
  clock.advance(5s);
  ASSERT_TRUE(drive(bob, bob_cloud, [&] {
    const auto runs = bob.active_runs();
    return std::none_of(runs.begin(), runs.end(), [&](const ActiveRun& r) { return r.run == mine; });
  })) << "the \"stopped\" reached the other replica";
}

TEST_F(ChatRelayTest, DroppingAConnectedChatSendsItsRunsStopFirst) {
  TempDir dir;
  const Uuid doc = id(0x39);
  auto alice_cloud = signed_in("t-alice");
  auto bob_cloud = signed_in("t-bob");
  auto bob = *SharedChat::open({doc, id(0x42), id(2)}, dir.path / "b");
  ASSERT_TRUE(drive(bob, bob_cloud, [&] { return bob.connected(); }));
  {
    auto alice = *SharedChat::open({doc, id(0x41), id(1)}, dir.path / "a");
    ASSERT_TRUE(drive(alice, alice_cloud, [&] { return alice.connected(); }));
    ASSERT_TRUE(alice.post_human("@agent go", ""));
    // With the start of the run acknowledged the outbox is empty, so the one file counted at the
    // end can only be the "stopped".
    ASSERT_TRUE(drive(alice, alice_cloud, [&] { return alice.pending().empty(); }));
    ASSERT_TRUE(drive(bob, bob_cloud, [&] { return bob.active_runs().size() == 1; }));
  }
  // Bob can learn this from the relay alone, so the change was sent while Alice's chat was being
  // destroyed. In the reopening test above the socket was gone first, and the change waited for
  // the next connection.
  ASSERT_TRUE(drive(bob, bob_cloud, [&] { return bob.active_runs().empty(); }))
      << "the run's \"stopped\" went out as the chat was dropped";
  // Never acknowledged to the dropped chat, the change waits in its outbox.
  EXPECT_EQ(updates_in(dir.path / "a"), 1u);
}

}  // namespace
}  // namespace tsr_sync_ui::chat
