/*
 * Checks the shared chat: adding, reading and editing messages, recording agent runs, and the text
 * helpers for mentions and prefixes. Most tests run a table of cases, many of them at the exact
 * limit and one byte beyond. Refused writes are followed by a check that the version or the
 * message is unchanged, so errors must be raised before anything is written. Tests of the readers
 * put entries into the document by hand, since add wouldn't produce such malformed ones.
 */
#include <gtest/gtest.h>

#include "json_text/value.hpp"
#include "tsr_sync/chat.hpp"

namespace tsr_sync::chat {
namespace {

const Uuid kAna = *Uuid::parse("11111111-1111-4111-8111-111111111111");
const Uuid kBo = *Uuid::parse("22222222-2222-4222-8222-222222222222");
const Uuid kRun = *Uuid::parse("33333333-3333-4333-8333-333333333333");

// Puts n into the last byte and sets the version digit to 4. Only the low 8 bits of n count, so 1
// and 257 would give the same id.
Uuid id(int n) {
  Uuid u;
  u.bytes[15] = static_cast<std::uint8_t>(n);
  u.bytes[6] = 0x40;
  return u;
}

// Both the id and the time follow from n, so messages with rising n also have rising times, and
// reusing an n gives a duplicate id.
Message message(int n, std::string text = "hi", Uuid user = kAna,
                AuthorKind kind = AuthorKind::Human) {
  Message m;
  m.id = id(n);
  m.at = 1'700'000'000'000 + n;
  m.author = {user, "Ana", kind};
  m.text = std::move(text);
  return m;
}

// Uses peer 7 each time. A second replica that exchanges updates with it needs another number, as
// in the round trip with peer 8.
Chat chat() {
  auto c = Chat::create(7);
  EXPECT_TRUE(c);
  return std::move(*c);
}

// Turns success into "(ok)", so one comparison covers accepted and refused cases and prints the
// error text when it fails.
std::string error_text(const Result<void>& r) { return r ? "(ok)" : r.error().text; }

// The largest 64-bit number can't be used as a peer; the one below it can.
TEST(Chat, RefusesTheReservedPeer) {
  auto c = Chat::create(18'446'744'073'709'551'615ull);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().kind, Error::Kind::Crdt);
  EXPECT_TRUE(Chat::create(18'446'744'073'709'551'614ull));
}

// Limits count bytes and are inclusive: 65,536 bytes of text pass and 65,537 don't. Each case goes
// over at most one limit, so the expected error is unambiguous.
TEST(Chat, AddChecksItsLimitsBeforeWriting) {
  struct Case {
    const char* name;
    std::size_t text, detail, author;
    const char* error;  // "" accepted
  };
  const Case cases[] = {
      {"text of 65,536 bytes", 65'536, 0, 3, ""},
      {"text of 65,537 bytes", 65'537, 0, 3,
       "the chat message is longer than the shared chat accepts"},
      {"detail of 262,144 bytes", 1, 262'144, 3, ""},
      {"detail of 262,145 bytes", 1, 262'145, 3,
       "the chat message detail is longer than the shared chat accepts"},
      {"author name of 1,024 bytes", 1, 0, 1'024, ""},
      {"author name of 1,025 bytes", 1, 0, 1'025,
       "the author name is longer than the shared chat accepts"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own chat, so the counts of 0 and 1 below concern this message alone.
    auto ch = chat();
    Message m = message(++n, std::string(c.text, 'x'));
    m.detail = std::string(c.detail, 'd');
    m.author.name = std::string(c.author, 'n');
    const auto before = ch.document().version();
    EXPECT_EQ(error_text(ch.add(m)), *c.error ? c.error : "(ok)") << c.name;
    if (*c.error) {
      EXPECT_EQ(ch.document().version(), before) << c.name;
      EXPECT_TRUE(ch.messages().empty()) << c.name;
    } else {
      ASSERT_EQ(ch.messages().size(), 1u) << c.name;
      EXPECT_EQ(ch.messages()[0], m) << c.name;
    }
  }
}

// Fills the optional fields and uses text beyond ASCII, so a field lost in writing or reading
// breaks the comparison.
TEST(Chat, MessagesRoundTripThroughAnotherReplica) {
  auto a = chat();
  Message m = message(1, "Grüße @agent");
  m.detail = "tool output";
  m.run = kRun;
  // No message with this id is in the chat; add accepts a reply to it all the same.
  m.reply_to = id(9);
  m.addressed = true;
  m.author.kind = AuthorKind::Tool;
  ASSERT_TRUE(a.add(m));
  ASSERT_TRUE(a.add(message(2, "second")));
  auto b = Chat::create(8);
  ASSERT_TRUE(b);
  auto bytes = a.updates_since({});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(b->import(*bytes), true);
  // The same bytes bring nothing new the second time, which is reported as false and not as an
  // error.
  EXPECT_EQ(b->import(*bytes), false);
  EXPECT_EQ(b->messages(), a.messages());
  ASSERT_EQ(b->messages().size(), 2u);
  EXPECT_EQ(b->messages()[0], m);
  // The id alone decides, although the text differs from the stored message.
  EXPECT_EQ(error_text(a.add(message(2, "again"))), "duplicate chat message");
  // Bytes that aren't an update come back as an error result.
  EXPECT_EQ(b->import(crdt::Bytes{9, 9}).error().kind, Error::Kind::Crdt);
}

// Elements written by another program: the readers take what reads.
TEST(Chat, ReadersSkipWhatDoesNotReadAndFindIdsInAnyCase) {
  auto ch = chat();
  auto& doc = ch.document();
  auto list = doc.list("messages");
  // The ASSERTs inside leave only this lambda, not the test, so a failed one still lets the lines
  // after the call run.
  auto element = [&](std::string id_text, bool with_at, std::string text) {
    auto cid = list.insert_container(list.size(), crdt::ContainerKind::Map);
    ASSERT_TRUE(cid);
    auto map = doc.map_at(*cid);
    ASSERT_TRUE(map.set("id", crdt::Value(id_text)));
    if (with_at) {
      ASSERT_TRUE(map.set("at", crdt::Value(std::int64_t{5})));
    }
    // The author has no name on purpose; it reads as an empty name, and the message still counts.
    ASSERT_TRUE(
        map.set("author", crdt::Value(crdt::ValueMap{{"user", crdt::Value(kAna.to_string())},
                                                     {"kind", crdt::Value("human")}})));
    auto t = map.child("text", crdt::ContainerKind::Text);
    ASSERT_TRUE(t);
    ASSERT_TRUE(doc.text_at(*t).insert(0, text));
  };
  ASSERT_TRUE(list.insert(0, crdt::Value("not a map")));
  element(id(1).to_string(), false, "no at");
  Uuid upper_id = *Uuid::parse("ABCDEF01-2345-4678-9ABC-DEF012345678");
  // The same id in upper and lower case. messages() returns both elements, while get() matches by
  // value and returns the later one.
  element("ABCDEF01-2345-4678-9ABC-DEF012345678", true, "first");
  element("abcdef01-2345-4678-9abc-def012345678", true, "later");
  element("not a uuid", true, "no id");
  doc.commit();
  auto all = ch.messages();
  // Five elements were written. The plain string, the one without "at" and the one without a valid
  // id are left out.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].text, "first");
  EXPECT_EQ(all[0].author.name, "");
  EXPECT_EQ(all[0].detail, "");
  EXPECT_FALSE(all[0].run);
  ASSERT_TRUE(ch.get(upper_id));
  EXPECT_EQ(ch.get(upper_id)->text, "later");
  EXPECT_FALSE(ch.get(id(1)));  // found, but it does not read
  // The duplicate check goes by the id entry, so an element that can't be read still keeps its id
  // taken.
  EXPECT_EQ(error_text(ch.add(message(1))), "duplicate chat message");
}

// Each reader returns nothing for an entry of another kind, without converting it. A text
// container isn't a string value, and a map value isn't a map container.
TEST(Chat, EntryReadersTakeOnlyTheirKind) {
  auto ch = chat();
  auto& doc = ch.document();
  auto map = doc.map("m");
  ASSERT_TRUE(map.set("text", crdt::Value("hello")));
  ASSERT_TRUE(map.set("upper", crdt::Value("ABCDEF01-2345-4678-9ABC-DEF012345678")));
  ASSERT_TRUE(map.set("number", crdt::Value(std::int64_t{4})));
  ASSERT_TRUE(map.set("plain", crdt::Value(crdt::ValueMap{{"a", crdt::Value(1)}})));
  ASSERT_TRUE(map.child("child", crdt::ContainerKind::Map));
  ASSERT_TRUE(map.child("words", crdt::ContainerKind::Text));
  doc.commit();
  struct Case {
    const char* key;
    std::optional<std::string> string;
    bool uuid;
    bool map;
  };
  const Case cases[] = {
      {"text", "hello", false, false},
      {"upper", "ABCDEF01-2345-4678-9ABC-DEF012345678", true, false},
      {"number", std::nullopt, false, false},
      {"plain", std::nullopt, false, false},  // a map value, not a container
      {"child", std::nullopt, false, true},
      {"words", std::nullopt, false, false},  // a text container
      {"missing", std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(string(map, c.key), c.string) << c.key;
    EXPECT_EQ(uuid(map, c.key).has_value(), c.uuid) << c.key;
    EXPECT_EQ(as_map(doc, map.get(c.key)).has_value(), c.map) << c.key;
  }
  // The stored text is in upper case, but the parsed ids are equal by value.
  EXPECT_EQ(uuid(map, "upper"), Uuid::parse("abcdef01-2345-4678-9abc-def012345678"));
}

// The cases follow the order of the checks: the author map, then its user, then its kind. Each is
// right up to the point where it should fail.
TEST(Chat, ReadAuthorNamesWhatIsWrong) {
  struct Case {
    const char* name;
    std::optional<crdt::Value> author;
    const char* error;
  };
  const Case cases[] = {
      {"missing", std::nullopt, "missing chat author"},
      {"a text", crdt::Value("Ana"), "missing chat author"},
      {"user not a UUID",
       crdt::Value(crdt::ValueMap{{"user", crdt::Value("x")}, {"kind", crdt::Value("human")}}),
       "invalid chat author user"},
      {"no kind", crdt::Value(crdt::ValueMap{{"user", crdt::Value(kAna.to_string())}}),
       "missing chat author kind"},
      {"unknown kind",
       crdt::Value(
           crdt::ValueMap{{"user", crdt::Value(kAna.to_string())}, {"kind", crdt::Value("robot")}}),
       "unknown message author kind"},
  };
  auto ch = chat();
  int n = 0;
  for (const auto& c : cases) {
    // A new root map for each case, so the one without an author doesn't find an author from an
    // earlier case.
    auto map = ch.document().map("m" + std::to_string(++n));
    if (c.author) {
      ASSERT_TRUE(map.set("author", *c.author));
    }
    auto got = read_author(map);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().text, c.error) << c.name;
  }
}

TEST(Chat, EditsAreCharacterEditsByTheAuthorOnly) {
  auto ch = chat();
  ASSERT_TRUE(ch.add(message(1, "hello world")));
  ASSERT_TRUE(ch.add(message(2, "agent says", kAna, AuthorKind::Agent)));
  std::vector<crdt::IdSpan> spans;
  // Subscribed after the two adds, so spans holds just the commits of the edits.
  ch.document().subscribe_local_commits(
      [&](const crdt::CommitEvent& e) { spans.push_back(e.span); });
  ASSERT_TRUE(ch.edit_text(id(1), kAna, "hello, world"));
  ASSERT_EQ(spans.size(), 1u);
  // Adding the comma takes one insert, so the commit spans one operation. Replacing the whole text
  // would take more and would merge badly with someone else's edit.
  EXPECT_EQ(spans[0].end - spans[0].start, 1) << ch.document().changes_json(spans[0]);
  EXPECT_NE(ch.document().changes_json(spans[0]).find("\"insert\""), std::string::npos);
  EXPECT_EQ(ch.get(id(1))->text, "hello, world");
  // Removes, replaces and appends in one edit, with a two-byte character among the changes, so
  // offsets must not cut through it.
  ASSERT_TRUE(ch.edit_text(id(1), kAna, "hi wörld!"));
  EXPECT_EQ(ch.get(id(1))->text, "hi wörld!");
  ASSERT_TRUE(ch.edit_text(id(2), kAna, "agent said"));  // one's own agent's message

  struct Case {
    const char* name;
    Uuid message;
    Uuid editor;
    std::size_t length;
    const char* error;
  };
  const Case cases[] = {
      {"65,536 bytes", id(1), kAna, 65'536, ""},
      {"65,537 bytes", id(1), kAna, 65'537,
       "the chat message is longer than the shared chat accepts"},
      {"another account", id(1), kBo, 3, "chat message belongs to another author"},
      {"no such message", id(5), kAna, 3, "missing chat message"},
  };
  for (const auto& c : cases) {
    // For the missing message this is empty both before and after, and the comparison still holds.
    const auto before = ch.get(c.message);
    EXPECT_EQ(error_text(ch.edit_text(c.message, c.editor, std::string(c.length, 'e'))),
              *c.error ? c.error : "(ok)")
        << c.name;
    if (*c.error) {
      EXPECT_EQ(ch.get(c.message), before) << c.name;
    }
  }

  // The text of 65,536 bytes came from the first case above. The refused edits after it must have
  // left it in place.
  EXPECT_EQ(ch.human_text(id(1), kAna).value_or("?"), std::string(65'536, 'e'));
  struct Asking {
    const char* name;
    Uuid message;
    Uuid user;
    const char* error;
  };
  // Stricter than editing: kAna could change her agent's message 2 above, but human_text refuses
  // it because a person didn't write it.
  const Asking asks[] = {
      {"another account", id(1), kBo, "Only the author can edit this message"},
      {"an agent's message", id(2), kAna, "Only the author can edit this message"},
      {"no such message", id(5), kAna, "missing chat message"},
  };
  for (const auto& a : asks) {
    auto got = ch.human_text(a.message, a.user);
    ASSERT_FALSE(got) << a.name;
    EXPECT_EQ(got.error().text, a.error) << a.name;
  }
}

// A run starts as working and may be recorded to and finished by its owner alone. The checks cover
// a second start, history limits, foreign owners and a state that doesn't end the run.
TEST(Chat, RunsGoFromWorkingToATerminalStateWithTheirHistory) {
  auto ch = chat();
  ASSERT_TRUE(ch.begin_run(kRun, kAna, 100));
  EXPECT_EQ(error_text(ch.begin_run(kRun, kAna, 101)), "duplicate agent run");
  auto entry = [](std::size_t bytes) {
    // A JSON string of n bytes with its quotes.
    return json_text::Value::string(std::string(bytes - 2, 'h'));
  };
  struct Case {
    const char* name;
    Uuid run;
    Uuid owner;
    std::size_t bytes;
    const char* error;
  };
  const Uuid other_run = *Uuid::parse("44444444-4444-4444-8444-444444444444");
  const Case cases[] = {
      {"131,072 bytes", kRun, kAna, 131'072, ""},
      {"131,073 bytes", kRun, kAna, 131'073,
       "the agent run history entry is longer than the shared chat accepts"},
      {"another owner", kRun, kBo, 10, "agent run belongs to another user"},
      {"no such run", other_run, kAna, 10, "missing agent run"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_text(ch.record(c.run, c.owner, entry(c.bytes))), *c.error ? c.error : "(ok)")
        << c.name;

  auto run = ch.owned_run(kRun, kAna);
  ASSERT_TRUE(run);
  auto history = run->get("history");
  ASSERT_TRUE(history && history->container());
  // Of the four records above just the first was accepted, so the refused ones left no entry.
  EXPECT_EQ(ch.document().list_at(*history->container()).size(), 1u);

  const auto before = ch.document().version();
  EXPECT_EQ(error_text(ch.finish_run(kRun, kAna, RunState::Working, 200)),
            "a finished run must be terminal");
  // Working isn't an end state, and the refusal comes before any write.
  EXPECT_EQ(ch.document().version(), before);
  EXPECT_EQ(string(*run, "state"), "working");
  EXPECT_EQ(error_text(ch.finish_run(kRun, kBo, RunState::Done, 200)),
            "agent run belongs to another user");
  ASSERT_TRUE(ch.finish_run(kRun, kAna, RunState::Stopped, 200));
  // `run` was fetched before the run was finished and still shows the new state, so it reads the
  // document live and isn't a copy.
  EXPECT_EQ(string(*run, "state"), "stopped");
  ASSERT_TRUE(ch.finish_run(kRun, kAna, RunState::Error, 300));  // finished again by its owner
  EXPECT_EQ(string(*run, "state"), "error");
  // The second finish replaced the end time 200 with 300.
  EXPECT_EQ(run->get("ended"), crdt::Value(std::int64_t{300}));
  EXPECT_EQ(uuid(*run, "owner"), kAna);
}

// A mention counts only if no letter, digit or underscore touches it on either side, also beyond
// ASCII. Case is ignored, again beyond ASCII, as É and é show. In "x@ana @ana." the first hit
// fails because of the x, so the search has to go on to the second.
TEST(Chat, MentionsFollowWordBoundaries) {
  struct Case {
    const char* text;
    const char* name;
    bool mentioned;
  };
  const Case cases[] = {
      {"@Ana, look", "ana", true},
      {"hi @ana", "Ana", true},
      {"@ana", "ana", true},
      {"(@ana) yes", "ana", true},
      {"x@ana", "ana", false},
      {"@ana_b", "ana", false},
      {"@ana1", "ana", false},
      {"@anab", "ana", false},
      {"é@ana", "ana", false},
      {"@anaé", "ana", false},
      {"@ana @ana_b", "ana_b", true},
      {"@ÉLODIE!", "élodie", true},
      {"x@ana @ana.", "ana", true},
      {"@", "ana", false},
      {"@ana", "", false},
      {"٣@ana", "ana", false},  // an Arabic-Indic digit is a number
  };
  for (const auto& c : cases)
    EXPECT_EQ(mentions(c.text, c.name), c.mentioned) << c.text << " / " << c.name;
  // Unlike mentions(), this does no case folding, so a caller has to fold both sides first.
  EXPECT_FALSE(contains_mention("@Ana", "ana"));  // byte-exact

  // "@agent" works in any case, whether or not the agent has a name. A given name works too, but
  // it needs the @, and "mail@agent" fails on the letter in front.
  struct Agent {
    const char* text;
    std::optional<std::string_view> agent;
    bool addressed;
  };
  const Agent agents[] = {
      {"@AGENT do this", std::nullopt, true}, {"@Agent", "Claude", true},
      {"hey @claude", "Claude", true},        {"hey @CLAUDE", "claude", true},
      {"hey claude", "Claude", false},        {"@agents", std::nullopt, false},
      {"mail@agent", std::nullopt, false},
  };
  for (const auto& a : agents)
    EXPECT_EQ(addressed_to_agent(a.text, a.agent), a.addressed) << a.text;
}

// A character that doesn't fit whole is dropped. "aéb" has 1, 2 and 1 bytes, so 2 bytes give "a"
// and 3 give "aé"; "€" needs 3, so 2 bytes of "€x" give nothing. A count beyond the end returns
// the whole text.
TEST(Chat, PrefixEndsOnACharacterBoundary) {
  struct Case {
    std::string_view text;
    std::size_t bytes;
    std::string_view expected;
  };
  const Case cases[] = {
      {"aéb", 2, "a"}, {"aéb", 3, "aé"}, {"aéb", 4, "aéb"}, {"aéb", 9, "aéb"},
      {"é", 1, ""},    {"", 0, ""},      {"abc", 0, ""},    {"€x", 2, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(prefix(c.text, c.bytes), c.expected) << c.text << " at " << c.bytes;
}

}  // namespace
}  // namespace tsr_sync::chat
