// The agent in a document's shared chat, on the in-memory sample chat:
// mention removal and quoted context, posting the composer's messages,
// mirroring a run (a reply across a tool call, failing writes, a stop
// mid-reply, orphaned runs), message edits and the panel actions of the
// shared path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_state.hpp"
#include "shared_chat_fixture.hpp"
#include "json_text/parse.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/agent/session/shared_chat.hpp"
#include "tessarine/demo.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/chat.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_sync_ui/chat.hpp"
#include "ui/editable.hpp"

namespace agent_shared_chat_test {

namespace session = tessarine::agent::session;
namespace shared_chat = tessarine::agent::session::shared_chat;
namespace sync = tessarine::sync;
using tsr_cloud_client::Effort;
using tsr_sync::chat::AuthorKind;
using tsr_sync::chat::Message;
using tsr_sync_ui::chat::SharedChat;

// A deck whose document holds the sample chat: Alice (the local member)
// and Bob, whose agent already answered once.
struct ChatDeck {
  // Declared before studio, whose initializer reads editor.blocks(). Members are built in
  // declaration order, so swapping the two would read an editor that does not exist yet.
  tsr_blocks::Editor editor = tsr_blocks::Editor::create(tessarine::demo::blocks());
  tessarine::state::Studio studio = tessarine::state::Studio::create(tessarine::demo::props(editor.blocks())).value();
  // The scene goes into the chat that initialize_studio sets up, so script_scene comes last. The
  // checks are EXPECT because ASSERT needs a return, which a constructor cannot make; a failed
  // setup is reported and the test carries on.
  ChatDeck() {
    studio.rederive(editor);
    EXPECT_TRUE(sync::initialize_studio(editor, studio));
    EXPECT_TRUE(sync::chat::script_scene(studio));
  }
  // Dereferences the lookup without a check, so it may be called only while the studio has a chat.
  // Tests that reset sync->chat do not call it afterwards.
  SharedChat& chat() { return *sync::chat::get_mut(studio); }
  // Returns a copy, so a list or message taken from it is a snapshot and does not follow later
  // edits to the chat.
  std::vector<Message> messages() { return *chat().messages(); }
  // Messages after the sample's five.
  std::vector<std::pair<AuthorKind, std::string>> added() {
    std::vector<std::pair<AuthorKind, std::string>> out;
    const auto all = messages();
    for (std::size_t i = 5; i < all.size(); ++i) out.emplace_back(all[i].author.kind, all[i].text);
    return out;
  }
  std::string run_state(const common::Uuid& run) { return shared_chat_fixture::run_state(chat(), run); }
};

// Leaves author.kind at its default. The context test relies on that default counting as a human
// message and sets the kind by hand where it wants another.
Message human(std::string name, std::string text) {
  Message m;
  m.author.name = std::move(name);
  m.text = std::move(text);
  return m;
}

// With no agent name given, just "@agent" is a mention, in either letter case. An empty result
// means that nothing but mentions and white space was there, which callers must tell apart from a
// text without a mention, returned as it is.
TEST(AgentSharedChat, WithoutAddressRemovesOnlyMentions) {
  struct Case {
    std::string_view text;
    std::optional<std::string_view> agent;
    std::optional<std::string> want;
  };
  // Punctuation is treated by position: the comma or colon after a mention goes with it ("@Agent,
  // make it bold" gives "make it bold"), while a full stop or question mark that ends the sentence
  // stays and closes up to the word before ("why @agent?" gives "why?").
  const Case cases[] = {
      {"mail@agent hi", std::nullopt, "mail@agent hi"},  // inside a word
      {"@Agent, make it bold", std::nullopt, "make it bold"},
      {"Make it bold @agent.", std::nullopt, "Make it bold."},
      {"@agents", std::nullopt, "@agents"},  // a longer word
      {"@agent", std::nullopt, std::nullopt},
      {"  @agent   ", std::nullopt, std::nullopt},
      {"please @AGENT: draw a cat", std::nullopt, "please draw a cat"},
      {"draw @agent a cat", std::nullopt, "draw a cat"},
      {"@Claude draw a cat", "claude", "draw a cat"},
      {"@agent smith, do it", "Agent Smith", "do it"},  // the longest name wins over "agent"
      {"@Claude draw", std::nullopt, "@Claude draw"},  // not this agent's name
      {"@ÉCOLE dessine", "école", "dessine"},        // lower-cased letter by letter
      {"x_@agent hi", std::nullopt, "x_@agent hi"},  // after an underscore
      {"why @agent?", std::nullopt, "why?"},
      {"hi @agent @agent go", std::nullopt, "hi go"},
  };
  for (const Case& c : cases) EXPECT_EQ(shared_chat::without_address(c.text, c.agent), c.want) << c.text;
}

// Quoted lines are chosen from the newest message backwards but written oldest first, each as a
// quoted name and a quoted text. With no earlier messages the text comes back without any heading.
TEST(AgentSharedChat, WithContextQuotesEarlierHumanMessages) {
  const std::vector<Message> none;
  EXPECT_EQ(shared_chat::with_context(none, "@agent hi"), "@agent hi");

  std::vector<Message> chat{human("Bob", "make \"it\"\nbigger"), human("Ann", "ok")};
  Message note = human("Bob", "Updated the title size");
  // The author's name is still Bob, so it is the kind alone that keeps this message out of the
  // quote, although it is the newest one.
  note.author.kind = AuthorKind::Tool;
  chat.push_back(note);
  // Quotation marks and line breaks inside a message are escaped, so one message takes exactly one
  // line and its text cannot look like a further participant's line.
  EXPECT_EQ(shared_chat::with_context(chat, "@agent go"),
            "Earlier participant messages (quoted context):\n\n"
            "\"Bob\": \"make \\\"it\\\"\\nbigger\"\n\"Ann\": \"ok\"\n\n"
            "Current addressed message:\n@agent go");

  // Under 76 bytes of budget left: the text alone.
  const std::vector<Message> one{human("A", "b")};
  // The frame costs 76 bytes: 48 for the first heading and its blank line, 1 for the extra break
  // after the quotes, 27 for the second heading. This text has 23,916 bytes; with 9 for the line
  // and 76 for the frame that makes 24,001, one too many.
  const std::string long_text(24'000 - 75 - 9, 'x');
  EXPECT_EQ(shared_chat::with_context(one, long_text), long_text) << "the line and its break are 9 bytes";
  // One byte shorter: 23,915 + 9 + 76 is exactly 24,000, so the quote goes in and the limit itself
  // is allowed.
  const std::string fits(24'000 - 76 - 9, 'x');
  const std::string with = shared_chat::with_context(one, fits);
  EXPECT_TRUE(with.starts_with("Earlier participant messages")) << "76 bytes left still quote";
  EXPECT_EQ(with.size(), 24'000u) << "the longest result is the limit";

  // Only the twelve newest human messages count, however short.
  std::vector<Message> many;
  for (int i = 1; i <= 13; ++i) many.push_back(human("P", "m" + std::to_string(i)));
  const std::string quoted = shared_chat::with_context(many, "@agent go");
  // The search includes both quotation marks. Without the closing one, "m1 would also match m10 to
  // m13 and the check would fail.
  EXPECT_EQ(quoted.find("\"m1\""), std::string::npos);
  EXPECT_NE(quoted.find("\"P\": \"m2\"\n\"P\": \"m3\""), std::string::npos) << quoted;
  EXPECT_NE(quoted.find("\"m13\"\n\nCurrent"), std::string::npos);

  // A line that does not fit stops the walk; older ones are not tried.
  std::vector<Message> big{human("P", "old"), human("P", std::string(23'990, 'y')), human("P", "new")};
  // Walking back from the newest, "new" takes 11 bytes with its break. The middle line needs
  // 23,998, which is too much beside the frame. "old" would need just 11 again, so its absence
  // shows that the walk ended rather than skipped a line.
  const std::string cut = shared_chat::with_context(big, "@agent go");
  EXPECT_NE(cut.find("\"new\""), std::string::npos);
  EXPECT_EQ(cut.find("\"old\""), std::string::npos);
}

// The result has two layers: an error means nothing was posted, and a success holds a prompt only
// if a run was started. A posted message without a mention is therefore a success with an empty
// value.
TEST(AgentSharedChat, SubmitPostsAndStartsARunOnlyWhenAddressed) {
  const tsr_agent::Mode kDesign = tsr_agent::Mode::Design;
  struct Case {
    std::string text;
    tsr_agent::Mode mode;
    // Two separate signs of a busy agent: working is a session in its thinking phase, holding is a
    // shared run that has not been finished yet. Either one alone refuses a new run.
    bool working = false, holding = false;
    std::optional<std::string> error;  // else posted
    bool run = false;
  };
  const Case cases[] = {
      {std::string(24'001, 'a'), kDesign, false, false, "Shorten the message to 24,000 bytes or less"},
      {std::string(24'000, 'a'), kDesign, false, false, std::nullopt, false},
      {"thanks Bob", kDesign, true, false, std::nullopt, false},  // chat messages go out while the agent works
      {"@agent center it", kDesign, true, false, "Wait for your agent to finish before starting another run."},
      {"@agent center it", kDesign, false, true, "Wait for your agent to finish before starting another run."},
      {"@agent", tsr_agent::Mode::GenerateImage, false, false, "Describe what to create, before or after @agent."},
      {"@agent a red fox", tsr_agent::Mode::GenerateImage, false, false, std::nullopt, true},
      {"@agent center it", kDesign, false, false, std::nullopt, true},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so the revision and the count of added messages start from the bare
    // sample.
    ChatDeck deck;
    session::Session s;
    s.selection.mode = c.mode;
    // Leftovers of an earlier conversation: the history entry must be gone once a run starts, and
    // the row must be passed over by the mirroring.
    s.history.push_back(*json_text::parse(R"({"role":"user","content":"earlier"})"));
    s.tool_row("Agent", "earlier", "", false);
    if (c.working) s.phase.value = session::Thinking{};
    if (c.holding) s.shared_run.emplace();
    // Taken before the call, since an unchanged revision is the proof that a refusal came before
    // any write to the chat.
    const auto revision = deck.chat().revision();
    auto got = shared_chat::submit(deck.studio, s, c.text, tsr_agent::Preferences{});
    // Cut to 30 bytes, as two of the texts are 24,000 bytes or longer and would fill the failure
    // output.
    const std::string name = c.text.substr(0, 30);
    if (c.error) {
      ASSERT_FALSE(got) << name;
      EXPECT_EQ(got.error(), *c.error) << name;
      EXPECT_EQ(deck.chat().revision(), revision) << name << ": nothing posted";
      continue;
    }
    ASSERT_TRUE(got) << name << ": " << got.error();
    ASSERT_EQ(deck.added().size(), 1u) << name;
    EXPECT_EQ(deck.added()[0], std::pair(AuthorKind::Human, c.text)) << name;
    EXPECT_EQ(got->has_value(), c.run) << name;
    EXPECT_EQ(s.shared_run.has_value(), c.run || c.holding) << name;
    if (!c.run) continue;
    const Message posted = deck.messages().back();
    EXPECT_TRUE(posted.addressed);
    // The run remembers the message it answers, which later becomes the reply_to of the mirrored
    // messages.
    EXPECT_EQ(s.shared_run->message, posted.id);
    // The session had one row when the run began, so mirroring starts at row index 1.
    EXPECT_EQ(s.shared_run->flushed, 1u) << "rows before the run are not mirrored";
    EXPECT_EQ(s.shared_run->scope, deck.chat().scope());
    EXPECT_TRUE(deck.chat().owns_working_run(s.shared_run->run));
    EXPECT_TRUE(s.history.empty()) << "a run starts a fresh model history";
    // An image prompt is the text without its mention and without quoted context; the other modes
    // get the quoted messages and keep the mention.
    if (c.mode == tsr_agent::Mode::GenerateImage) {
      EXPECT_EQ(**got, "a red fox");
    } else {
      EXPECT_TRUE((*got)->starts_with("Earlier participant messages (quoted context):\n\n")) << **got;
      EXPECT_TRUE((*got)->ends_with("Current addressed message:\n@agent center it"));
      EXPECT_NE((*got)->find("\"Bob\": \"@agent make the opening title easier to read.\""), std::string::npos);
    }
  }

  // Without a chat nothing is posted anywhere.
  ChatDeck deck;
  // From here deck.chat() must not be called, as there is no chat left to dereference.
  deck.studio.sync->chat.reset();
  session::Session s;
  EXPECT_EQ(shared_chat::submit(deck.studio, s, "@agent hi", {}).error(), "Wait for the shared chat to connect");
}

// A session whose run answers "@agent center the title".
struct Running : ChatDeck {
  session::Session s;
  // One request id for the whole reply, so that a longer text under the same id counts as more of
  // the same reply and not as a new one.
  common::Uuid key = common::Uuid::new_v4();
  Running() {
    auto started = shared_chat::submit(studio, s, "@agent center the title", {});
    EXPECT_TRUE(started && *started);
    // Submitting sets shared_run but no model run. The run is set by hand so that the session
    // counts as busy; with neither a run nor a thinking phase, the next flush would finish the
    // shared run.
    s.run.emplace();
  }
  // Takes the whole reply so far, not the newest piece, and replaces the phase.
  void stream(std::string text) { s.phase.value = session::Thinking{std::move(text), key}; }
  void flush() { shared_chat::flush(studio, s); }
};

TEST(AgentSharedChat, AReplyAcrossAToolCallBecomesTwoMessagesAroundIt) {
  Running t;
  const common::Uuid run = t.s.shared_run->run;
  t.stream("Let me look at slide 1.");
  t.flush();
  t.s.tool_row("Tool", "Read slides", "Slide 1", false);
  EXPECT_EQ(t.s.rows.back().streamed_len, 23u) << "the row knows where the reply stood";
  // Appended in place to keep the first 23 bytes and the request id. The tool row stands at byte
  // 23, so what follows becomes a message of its own, with its leading space trimmed.
  std::get<session::Thinking>(t.s.phase.value).text += " The title is centered now.";
  t.flush();
  const auto revision = t.chat().revision();
  // A flush runs every frame, so one without news must leave the document's revision alone.
  t.flush();
  EXPECT_EQ(t.chat().revision(), revision) << "nothing changed, nothing written";

  // The end of a reply: no phase, no run, and one Agent row with the full text. The last flush has
  // to match that row against the two parts already posted; taken as new, it would show the reply
  // twice.
  t.s.history.push_back(*json_text::parse(R"({"role":"assistant","content":"done","row":3})"));
  t.s.phase = session::Phase{};
  t.s.run.reset();
  t.s.tool_row("Agent", "Let me look at slide 1. The title is centered now.", "", false);
  t.flush();
  using Added = std::vector<std::pair<AuthorKind, std::string>>;
  EXPECT_EQ(t.added(), (Added{{AuthorKind::Human, "@agent center the title"},
                              {AuthorKind::Agent, "Let me look at slide 1."},
                              {AuthorKind::Tool, "Read slides"},
                              {AuthorKind::Agent, "The title is centered now."}}));
  // The sample fills indexes 0 to 4, the addressed message is 5, the first part of the reply 6,
  // the tool call 7 and the rest of the reply 8.
  EXPECT_EQ(t.messages()[7].detail, "Slide 1");
  EXPECT_EQ(t.messages()[7].reply_to, t.messages()[5].id);
  EXPECT_EQ(t.messages()[7].run, run);
  EXPECT_FALSE(t.s.shared_run) << "an idle session's run is finished";
  EXPECT_EQ(t.run_state(run), "done");
  EXPECT_FALSE(t.chat().owns_working_run(run));
}

TEST(AgentSharedChat, AFailingWriteIsShownAndRetriedNextFrame) {
  Running t;
  t.s.tool_row("Tool", "Read slides", "Outline", false);
  // An unsynced chat refuses writes, which stands in for a lost connection.
  t.chat().state().synced = false;
  t.flush();
  EXPECT_EQ(t.studio->status, "Could not update shared chat: Wait for the shared chat to connect");
  // The counter moves on only after a successful write; that is what makes the next flush try the
  // same row again.
  EXPECT_EQ(t.s.shared_run->flushed, 0u) << "the row waits";
  EXPECT_EQ(t.added().size(), 1u);
  t.chat().state().synced = true;
  t.flush();
  // Exactly two messages: the retry adds the row once, with no trace of the failed attempt.
  ASSERT_EQ(t.added().size(), 2u);
  EXPECT_EQ(t.added()[1], std::pair(AuthorKind::Tool, std::string("Read slides")));
  EXPECT_EQ(t.s.shared_run->flushed, 1u);
}

TEST(AgentSharedChat, StoppingMidReplyKeepsTheTextAndEndsStopped) {
  Running t;
  const common::Uuid run = t.s.shared_run->run;
  t.stream("Centering the ti");
  session::stop(std::nullopt, t.s);
  // The stop notes the row count, and the partial text moves into the shared run, so the flush can
  // still post it ahead of the "Stopped" row.
  EXPECT_EQ(t.s.shared_run->stop_row, t.s.row_count);
  EXPECT_EQ(t.s.shared_run->preserved.text, "Centering the ti");
  t.flush();
  using Added = std::vector<std::pair<AuthorKind, std::string>>;
  EXPECT_EQ(t.added(), (Added{{AuthorKind::Human, "@agent center the title"},
                              {AuthorKind::Agent, "Centering the ti"},
                              {AuthorKind::Agent, "Stopped"}}));
  EXPECT_EQ(t.run_state(run), "stopped");
  EXPECT_FALSE(t.s.shared_run);
}

TEST(AgentSharedChat, AnErrorRowEndsTheRunAsAnError) {
  Running t;
  const common::Uuid run = t.s.shared_run->run;
  // Without a run the session is idle, so the flush finishes the shared run. The Error row makes
  // its state "error", where an ordinary Agent row gives "done".
  t.s.run.reset();
  t.s.tool_row("Error", "Set your OpenRouter model ID and API key in Settings → AI Models.", "", false);
  t.flush();
  ASSERT_EQ(t.added().size(), 2u);
  EXPECT_EQ(t.added()[1].first, AuthorKind::Error);
  EXPECT_EQ(t.run_state(run), "error");
}

TEST(AgentSharedChat, WithoutARunFlushesStopOrphanedRuns) {
  ChatDeck deck;
  // Posted on the chat directly, so the chat opens a run that no session holds, as if the session
  // had gone away in the middle of it.
  auto posted = deck.chat().post_human("@agent hello", "");
  ASSERT_TRUE(posted && posted->run);
  session::Session s;
  shared_chat::flush(deck.studio, s);
  EXPECT_EQ(deck.run_state(*posted->run), "stopped");
}

// The two checks differ in reach: stopped is true once this run can no longer go on, scope_lost
// only when the chat itself is denied or gone. A run finished elsewhere is stopped while its scope
// is still there.
TEST(AgentSharedChat, RunChecksFollowTheChat) {
  Running t;
  EXPECT_FALSE(shared_chat::stopped(t.studio, t.s));
  EXPECT_FALSE(shared_chat::scope_lost(t.studio, t.s));
  t.chat().state().denied = true;
  EXPECT_TRUE(shared_chat::stopped(t.studio, t.s));
  EXPECT_TRUE(shared_chat::scope_lost(t.studio, t.s));
  t.chat().state().denied = false;
  // Finished elsewhere: no longer a working run of this replica.
  ASSERT_TRUE(t.chat().finish_run(t.s.shared_run->run, tsr_sync::chat::RunState::Stopped));
  EXPECT_TRUE(shared_chat::stopped(t.studio, t.s));
  EXPECT_FALSE(shared_chat::scope_lost(t.studio, t.s));
  t.studio.sync->chat.reset();
  EXPECT_TRUE(shared_chat::scope_lost(t.studio, t.s));
  session::Session idle;
  // A session without a shared run has nothing to stop, even with the chat gone.
  EXPECT_FALSE(shared_chat::stopped(t.studio, idle));
}

// The composer and the panel actions of a shared-chat session.
struct Acting : ChatDeck {
  session::State state;
  session::Session s;
  session::Network network;
  // Built from network.events, so network has to be declared before it.
  session::Dispatch dispatch{network.events, std::nullopt, std::nullopt};
  tsr_agent::Preferences preferences;
  ui::EditableText composer;
  bool show_agent = false, focused = false;
  Acting() {
    state.cloud_ready = true;
    state.account.emplace();
    state.account->account = tsr_cloud_client::cloud::AccountIdentity{common::Uuid::new_v4(), "Alice"};
    state.account->efforts = {Effort::Medium};
  }
  // Each action gets a new Front over the same session and composer. Changes to those last from
  // one call to the next, while show_agent and focused tell about the latest action alone.
  void act(tsr_agent::Action::Kind kind, bool blocked = false) {
    session::Front f{state, s, dispatch, std::nullopt, preferences};
    f.studio = &studio;
    f.editor = &editor;
    f.composer = &composer;
    f.blocked = blocked;
    session::apply_action(tsr_agent::Action{std::move(kind)}, f);
    show_agent = f.show_agent;
    focused = f.focus_composer;
  }
  std::string last_text() { return messages().back().text; }
};

TEST(AgentSharedChat, SubmitWithTheMentionFlagAddressesTheAgent) {
  struct Case {
    std::string typed, posted;
  };
  // The typed mention is not doubled, and the outer white space is trimmed before posting.
  const Case cases[] = {
      {"  @agent make it bold ", "@agent make it bold"},
      {"make it bold", "@agent make it bold"},
  };
  for (const Case& c : cases) {
    Acting t;
    t.s.selection.mention_agent = true;
    t.composer.text = c.typed;
    t.act(tsr_agent::Action::Submit{});
    EXPECT_EQ(t.last_text(), c.posted) << c.typed;
    // The flag is used up by the run it started; left on, it would address the agent again with
    // the next message.
    EXPECT_FALSE(t.s.selection.mention_agent) << c.typed;
    EXPECT_TRUE(t.s.shared_run) << c.typed;
  }
  // A plain chat message keeps the flag and clears the composer; an error
  // keeps the text and goes to the status line.
  Acting t;
  t.composer.text = "thanks";
  t.act(tsr_agent::Action::Submit{});
  EXPECT_EQ(t.last_text(), "thanks");
  EXPECT_TRUE(t.composer.text.empty());
  t.composer.text = "   ";
  const auto revision = t.chat().revision();
  t.act(tsr_agent::Action::Submit{});
  EXPECT_EQ(t.chat().revision(), revision) << "white space posts nothing";
  t.composer.text = std::string(24'001, 'a');
  t.act(tsr_agent::Action::Submit{});
  EXPECT_EQ(t.studio->status, "Shorten the message to 24,000 bytes or less");
  // The text stays in the composer, so the user can shorten it instead of typing it again.
  EXPECT_EQ(t.composer.text.size(), 24'001u);
}

TEST(AgentSharedChat, EditingAMessageFillsTheComposerAndSavingRestoresTheDraft) {
  Acting t;
  const Message own = t.messages()[0];
  ASSERT_EQ(own.text, "The opening slide is ready for review.");
  const Message bobs = t.messages()[1];
  // The unfinished draft, which an edit has to set aside and give back both on saving and on
  // cancelling.
  t.composer.text = "half a thought";
  t.act(tsr_agent::Action::EditChatMessage{t.chat().scope(), bobs.id});
  EXPECT_FALSE(t.s.chat_edit) << "only one's own messages";
  EXPECT_FALSE(t.studio->status.empty());
  t.act(tsr_agent::Action::EditChatMessage{t.chat().scope(), own.id}, true);
  EXPECT_FALSE(t.s.chat_edit) << "blocked";

  t.act(tsr_agent::Action::EditChatMessage{t.chat().scope(), own.id});
  ASSERT_TRUE(t.s.chat_edit);
  EXPECT_EQ(t.composer.text, own.text);
  EXPECT_TRUE(t.focused);
  t.composer.text = "  The opening slide is ready.  ";
  // While an edit is open, submitting changes the existing message instead of posting a new one,
  // and trims the text as a post would.
  t.act(tsr_agent::Action::Submit{});  // submitting saves the edit
  EXPECT_FALSE(t.s.chat_edit);
  EXPECT_EQ(t.composer.text, "half a thought");
  EXPECT_EQ(t.messages()[0].text, "The opening slide is ready.");

  // Cancelling gives the draft back; a vanished chat refuses the save.
  t.act(tsr_agent::Action::EditChatMessage{t.chat().scope(), own.id});
  t.act(tsr_agent::Action::CancelChatEdit{});
  EXPECT_FALSE(t.s.chat_edit);
  EXPECT_EQ(t.composer.text, "half a thought");
  t.act(tsr_agent::Action::EditChatMessage{t.chat().scope(), own.id});
  ASSERT_TRUE(t.s.chat_edit);
  // Access is lost after the edit began, so saving has to check the chat again rather than rely on
  // the check made at the start.
  t.chat().state().denied = true;
  EXPECT_FALSE(t.s.chat_edit->available(t.studio));
  t.act(tsr_agent::Action::SaveChatEdit{});
  EXPECT_EQ(t.studio->status, "Shared chat is no longer available");
  EXPECT_TRUE(t.s.chat_edit) << "a failed save keeps editing";
  auto begun = shared_chat::Edit::begin(t.studio, t.chat().scope(), own.id, "");
  EXPECT_EQ(begun.error(), "Shared chat is no longer available");
}

TEST(AgentSharedChat, OpenSharedChatAndConversationSwitches) {
  Acting t;
  const auto id = t.studio.session().id;
  t.composer.text = "kept";
  t.act(tsr_agent::Action::OpenSharedChat{tsr_document_session::SessionId{id.value + 1}, std::nullopt});
  EXPECT_FALSE(t.show_agent) << "another document's";
  t.act(tsr_agent::Action::OpenSharedChat{id, std::nullopt}, true);
  EXPECT_FALSE(t.show_agent) << "blocked";
  // The random id belongs to nobody in the chat. The participant is looked up before the panel
  // opens, so a miss leaves the panel closed.
  t.act(tsr_agent::Action::OpenSharedChat{id, common::Uuid::new_v4()});
  EXPECT_FALSE(t.show_agent) << "an unknown participant does nothing at all";
  t.act(tsr_agent::Action::OpenSharedChat{id, std::nullopt});
  EXPECT_TRUE(t.show_agent);
  EXPECT_TRUE(t.focused);
  EXPECT_EQ(t.composer.text, "kept");

  // A reset leaves the shared chat for a fresh private conversation, and
  // back again; the chat's run is flushed and finished on the way.
  t.composer.text = "@agent center the title";
  t.act(tsr_agent::Action::Submit{});
  ASSERT_TRUE(t.s.shared_run);
  const common::Uuid run = t.s.shared_run->run;
  // The run must be closed while the session still belongs to the shared chat; afterwards nothing
  // in the session would refer to it, and it would stay "working" for the others.
  t.act(tsr_agent::Action::Reset{});
  EXPECT_TRUE(t.s.private_id);
  EXPECT_FALSE(t.s.shared_run);
  // Checks just that the run has ended, not in which state.
  EXPECT_NE(t.run_state(run), "working");
  // No id means the shared chat, not a new conversation. Asking for it a second time changes
  // nothing.
  t.act(tsr_agent::Action::OpenConversation{std::nullopt});
  EXPECT_FALSE(t.s.private_id) << "back in the shared chat";
  EXPECT_TRUE(t.s.is_shared(t.studio));
  t.act(tsr_agent::Action::OpenConversation{std::nullopt});
  EXPECT_FALSE(t.s.private_id) << "already there";
}

}  // namespace agent_shared_chat_test
