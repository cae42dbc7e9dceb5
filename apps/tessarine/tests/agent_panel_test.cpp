// The dock's agent page in a world with one document window: its body
// mounted once, the header, the composer's buttons, chips and result line,
// the transcript's rebuilds and a quiet idle panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "ecs/ecs.hpp"
#include "tessarine/agent.hpp"
#include "tessarine/agent/attachments.hpp"
#include "tessarine/agent/panel.hpp"
#include "tessarine/agent/session.hpp"
#include "tessarine/inspector/panel.hpp"
#include "tessarine/layout/toolbar_controls.hpp"
#include "chat_state.hpp"
#include "tessarine/state.hpp"
#include "tessarine/sync.hpp"
#include "tessarine/sync/chat.hpp"
#include "tsr_sync_ui/chat.hpp"
#include "tessarine/windows.hpp"
#include "tsr_agent/composer.hpp"
#include "tsr_agent/transcript.hpp"
#include "tsr_app_commands/command.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_design/form/controls/buttons.hpp"
#include "tsr_design/fonts.hpp"
#include "tsr_design/popover.hpp"
#include "tsr_design/tokens.hpp"
#include "tsr_agent/settings.hpp"
#include "tsr_design/tooltip.hpp"
#include "tsr_document_session/document.hpp"
#include "tsr_ui_schedule/schedule.hpp"
#include "ui/editable.hpp"
#include "ui/node.hpp"
#include "ui/picking.hpp"
#include "ui/text.hpp"
#include "window/input.hpp"
#include "window/requests.hpp"
#include "window/window.hpp"
#include "agent_panel_rig.hpp"
#include "shared_chat_fixture.hpp"

namespace {

using agent_panel_test::Rig;
namespace session = tessarine::agent::session;
namespace panel = tessarine::agent::panel;
namespace c = tsr_agent::composer;
namespace tokens = tsr_design::tokens;
using tsr_agent::Action;
using tsr_agent::Mode;

// The mount is checked by count: two phase changes, each followed by its own settle so that the
// panel reacts to both, must leave exactly one ComposerValues root. The text checks then describe
// a fresh composer, with an empty prompt and its hints visible.
TEST(AgentPanel, OneBodyPerPageAndAFreshComposer) {
  Rig rig;
  EXPECT_EQ(rig.marked<c::ComposerValues>().size(), 1u);
  rig.state().sessions[*rig.state().current].phase.value = session::Thinking{};
  rig.settle();
  rig.state().sessions[*rig.state().current].phase.value = session::Idle{};
  rig.settle();
  EXPECT_EQ(rig.marked<c::ComposerValues>().size(), 1u) << "later frames mount nothing";
  EXPECT_EQ(rig.world().get<ui::EditableText>(rig.prompt())->text, "");
  EXPECT_TRUE(rig.has_text("/ for commands"));
  EXPECT_TRUE(rig.has_text("Return to send"));
  EXPECT_TRUE(rig.has_text("What should change?"));
  // Each mounted part is visited, and the two that belong to a result or to image mode must be
  // hidden in an idle design session. The part number is printed on failure.
  for (ecs::Entity e : rig.marked<c::Part>()) {
    const auto part = rig.world().get<c::Part>(e)->value;
    if (part == c::Part::ResultPanel || part == c::Part::ImageOptions) {
      EXPECT_FALSE(rig.shown(e)) << int(part);
    }
  }
  // Cancel and Save belong to a shared chat edit, and a fresh session holds none.
  EXPECT_FALSE(rig.button_shown(Action{Action::CancelChatEdit{}}));
  EXPECT_FALSE(rig.button_shown(Action{Action::SaveChatEdit{}}));
}

// The history button is disabled until a conversation is saved, and the title is looked up by
// matching the session's private_id to a saved thread.
TEST(AgentPanel, HeaderFollowsTheSavedConversations) {
  Rig rig;
  const ecs::Entity history = rig.marked<panel::native::HistoryButton>().at(0);
  EXPECT_TRUE(rig.world().get<tokens::Disabled>(history)->value) << "no saved conversations";
  EXPECT_TRUE(rig.has_text("Conversation history"));
  // Each thread gets an id and a single row from "You". No title is set, so the header can only
  // take "second" from the row's text.
  for (auto s : rig.world().query<tessarine::state::Studio>()) {
    for (const char* prompt : {"first", "second", "third"}) {
      session::conversations::Conversation conv;
      conv.id = common::Uuid::new_v4();
      conv.rows.push_back({1, "You", prompt, "", false, 0});
      s->media.conversations.threads.push_back(conv);
    }
  }
  rig.settle();
  EXPECT_FALSE(rig.world().get<tokens::Disabled>(history)->value);
  // The middle thread is selected, so a header that just took the first or the last one would
  // fail.
  for (const auto& s : rig.world().query<const tessarine::state::Studio>())
    rig.active().private_id = s.media.conversations.threads[1].id;
  rig.settle();
  EXPECT_TRUE(rig.has_text("second")) << "the selected conversation's title";
  EXPECT_TRUE(rig.button_shown(Action{Action::DeleteConversation{}}));
}

// button_state and send_token are computed from a Snapshot alone, so this test builds no Rig. The
// snapshots are copied from one another and differ by a field or two, which ties each expected
// change to those fields.
TEST(AgentPanel, ComposerButtonsByState) {
  panel::Snapshot thinking;
  thinking.phase = 1;
  thinking.busy = true;
  thinking.has_prompt = true;
  thinking.can_send = true;
  panel::Snapshot ready;
  ready.has_prompt = true;
  ready.can_send = true;
  panel::Snapshot always = ready;
  // The flag beside the approval's title picks the button: true offers Always Allow, false offers
  // Allow Once, and the two are never shown together.
  always.approval = std::pair{std::string("Run tests"), true};
  panel::Snapshot once = ready;
  once.approval = std::pair{std::string("Run tests"), false};
  panel::Snapshot shared_thinking = thinking;
  shared_thinking.shared = true;
  // This stays busy like shared_thinking, whose Submit is enabled. The lost can_send is therefore
  // what greys Submit here, while the button remains visible.
  panel::Snapshot shared_offline = shared_thinking;
  shared_offline.can_send = false;
  panel::Snapshot editing = ready;
  editing.shared = editing.editing = true;
  // can_send is still true in this copy, so Save is turned off by the missing text alone.
  panel::Snapshot editing_empty = editing;
  editing_empty.has_prompt = false;
  panel::Snapshot editing_result = editing;
  editing_result.phase = 6;
  struct Case {
    const char* name;
    panel::Snapshot s;
    Action action;
    // The first value says whether the button is shown and the second whether it is disabled. A
    // hidden button can still be disabled, as with Submit while thinking. The third is false in
    // every case below.
    panel::ButtonState want;
  };
  const Case cases[] = {
      {"thinking hides Submit", thinking, Action{Action::Submit{}}, {false, true, false}},
      {"thinking shows Stop", thinking, Action{Action::Stop{}}, {true, false, false}},
      {"thinking: no new conversation", thinking, Action{Action::Reset{}}, {true, true, false}},
      {"ready: Submit enabled", ready, Action{Action::Submit{}}, {true, false, false}},
      {"ready: no Stop", ready, Action{Action::Stop{}}, {false, false, false}},
      {"always-allow shows Always Allow", always, Action{Action::AcpAlwaysAllow{}}, {true, false, false}},
      {"always-allow hides Allow Once", always, Action{Action::AcpAllow{}}, {false, false, false}},
      {"always-allow shows Deny", always, Action{Action::AcpDeny{}}, {true, false, false}},
      {"once shows Allow Once", once, Action{Action::AcpAllow{}}, {true, false, false}},
      {"once hides Always Allow", once, Action{Action::AcpAlwaysAllow{}}, {false, false, false}},
      // In the shared chat a message goes out while the agent works; the
      // send button stays grey.
      {"shared thinking: Submit shown", shared_thinking, Action{Action::Submit{}}, {true, false, false}},
      {"shared without a writable chat", shared_offline, Action{Action::Submit{}}, {true, true, false}},
      {"editing hides Submit", editing, Action{Action::Submit{}}, {false, false, false}},
      {"editing shows Save Message", editing, Action{Action::SaveChatEdit{}}, {true, false, false}},
      {"editing without text: Save off", editing_empty, Action{Action::SaveChatEdit{}}, {true, true, false}},
      {"editing shows Cancel", editing, Action{Action::CancelChatEdit{}}, {true, false, false}},
      {"editing hides Attach File", editing, Action{Action::AttachFile{}}, {false, false, false}},
      {"editing hides Refine", editing_result, Action{Action::Refine{}}, {false, true, false}},
      {"no edit: no Save Message", ready, Action{Action::SaveChatEdit{}}, {false, false, false}},
  };
  // EXPECT rather than ASSERT lets the whole table run, and the case name tells which rows failed.
  for (const Case& k : cases) EXPECT_EQ(panel::button_state(k.action, k.s), k.want) << k.name;
  // The colour follows the agent's work, not whether Submit is enabled: shared_thinking gets 13
  // although its Submit can be pressed. Only the ready snapshot gets 19.
  EXPECT_EQ(panel::send_token(thinking), 13);
  EXPECT_EQ(panel::send_token(shared_thinking), 13);
  EXPECT_EQ(panel::send_token(ready), 19);
}

// The document holds the sample shared chat; the session follows it.
struct ChatRig : Rig {
  // Rig's own constructor has already built the world when this body runs. The document entity
  // must be found before the chat can be shared into it, and the settle lets the panel pick the
  // chat up before a test looks.
  ChatRig() {
    for (const auto& [e, studio] : world().query<ecs::Entity, const tessarine::state::Studio>()) document = e;
    (void)shared_chat_fixture::share(world(), document);
    settle();
  }
  // Its initializer runs before the constructor's body, so the entity found there is kept.
  ecs::Entity document{};
  // The component is looked up on each call through mutable access, so no reference has to be
  // stored in the rig.
  tessarine::state::Studio& studio() { return world().get_mut<tessarine::state::Studio>(document)->get(); }
  // The result of get_mut is dereferenced directly, which relies on the constructor having shared
  // the chat.
  tsr_sync_ui::chat::SharedChat& chat() { return *tessarine::sync::chat::get_mut(studio()); }
  // Label 0 is the notice; label 1 is the result line, as ResultLineKeepsNinetyCharacters reads
  // it.
  std::string notice() { return label_text(0); }
  ecs::Entity column() { return marked<c::Transcript>().at(0); }
  // Returns the foreground token of the first text that matches exactly and has an Fg. A text that
  // is absent gives nullopt, which makes a comparison with a number fail instead of crashing.
  std::optional<std::uint8_t> token_of(std::string_view text) {
    for (const auto& [t, color] : world().query<const ui::Text, const tokens::Fg>())
      if (t.text == text) return color.tok.id;
    return std::nullopt;
  }
};

// The button's stored value and the picker's choice must be the same string, "shared", or the open
// picker could not mark the current chat.
TEST(AgentPanel, TheSharedChatTitleValueAndPicker) {
  ChatRig rig;
  EXPECT_TRUE(rig.has_text("Shared chat"));
  const ecs::Entity history = rig.marked<panel::native::HistoryButton>().at(0);
  EXPECT_FALSE(rig.world().get<tokens::Disabled>(history)->value) << "a chat is something to pick";
  EXPECT_EQ(rig.world().get<tsr_design::form::spec::InstanceValues>(history)->values.get("ai.conversation-history").text(),
            "shared");
  using tsr_design::popover::OpenPicker;
  // messages<OpenPicker>() is null while the type is unregistered, and the reads below dereference
  // it.
  if (!rig.world().messages<OpenPicker>()) rig.app.add_message<OpenPicker>();
  ecs::MessageCursor<OpenPicker> cursor;
  // This first read moves the cursor past older messages, so the next one sees only what the click
  // sends.
  cursor.read(*rig.world().messages<OpenPicker>(), [](const auto&) {});
  (void)rig.world().trigger_targets(ui::Pointer<ui::Click>{}, history);
  std::vector<std::string> labels, values;
  // The groups are flattened into two parallel lists, so labels[i] and values[i] describe the same
  // choice.
  cursor.read(*rig.world().messages<OpenPicker>(), [&](const OpenPicker& m) {
    for (const auto& group : m.groups)
      for (const auto& choice : group.choices) {
        labels.push_back(choice.label);
        values.push_back(choice.value);
      }
  });
  // This has to be an ASSERT, because front() on an empty vector is undefined.
  ASSERT_EQ(labels.size(), 1u) << "no saved conversations";
  EXPECT_EQ(labels.front(), "Shared chat");
  EXPECT_EQ(values.front(), "shared") << "the value the button shows";
}

// The cases form one sequence: each starts from the state the previous one left, so reordering
// them changes what is being tested.
TEST(AgentPanel, SharedNoticesInOrder) {
  ChatRig rig;
  EXPECT_EQ(rig.notice(), "Use @agent to ask your agent");
  // This reference is used by every case, so the chat object must stay in place across the
  // settles.
  auto& fields = rig.chat().state();
  // Bob's agent takes a run.
  const common::Uuid bob = rig.chat().members()[1].user;
  // The id is kept because the third case has to finish this same run.
  const common::Uuid bobs_run = common::Uuid::new_v4();
  ASSERT_TRUE(rig.chat().document().begin_run(bobs_run, bob, 1));
  rig.settle();
  EXPECT_EQ(rig.notice(), "Bob\u2019s agent is working");
  struct Case {
    std::function<void(tsr_sync_ui::chat::SharedChat::State&, session::State&, session::Session&)> change;
    std::string want;
  };
  // The scope and the message id are read before any case changes the chat. The lambdas capture
  // them by reference, so they must outlive the loop.
  const auto scope = rig.chat().scope();
  const common::Uuid own = rig.chat().messages()->front().id;
  // The order shows which notice wins. Bob's run is still going when the edit takes over, and the
  // edit is still open when the sign-in notice takes over. Later the chat is still unsynced when
  // the unsent notice replaces the offline one, and unsent is still set when denied replaces it.
  const Case cases[] = {
      {[&](auto&, auto&, auto& s) { s.chat_edit = *session::shared_chat::Edit::begin(rig.studio(), scope, own, ""); },
       "Editing message"},
      {[](auto& f, auto&, auto&) { f.connected_at.reset(); f.synced = false; }, "Sign in to join shared chat"},
      {[&](auto&, auto& state, auto& s) {
         // The account removes the sign-in notice, and the edit and Bob's run are ended so that
         // neither can show instead. What is left is the lost connection from the case before. The
         // ASSERT returns from this lambda only, not from the test.
         state.account.emplace();
         s.chat_edit.reset();
         ASSERT_TRUE(rig.chat().document().finish_run(bobs_run, bob, tsr_sync::chat::RunState::Done, 2));
       },
       "Shared chat is offline"},
      {[](auto& f, auto&, auto&) { f.unsent = "refused"; }, "Some of your chat changes could not be sent"},
      {[](auto& f, auto&, auto&) { f.denied = true; }, "Shared chat access ended"},
  };
  for (const Case& k : cases) {
    k.change(fields, rig.state(), rig.active());
    rig.settle();
    EXPECT_EQ(rig.notice(), k.want);
  }
}

// Counts the column's children to check one block per message, and reads colour tokens to tell an
// ordinary agent label, a tool label and an error apart.
TEST(AgentPanel, SharedMessagesTheirLabelsAndTheLastTwoHundred) {
  ChatRig rig;
  EXPECT_TRUE(rig.has_text("Bob\u2019s agent"));
  EXPECT_EQ(rig.token_of("Bob\u2019s agent"), 23);
  EXPECT_EQ(rig.token_of("Bob\u2019s agent \u00b7 Tool"), 15);
  EXPECT_TRUE(rig.has_text("I increased the title size on slide 1."));
  EXPECT_TRUE(rig.has_text("Edit")) << "the user's own message";
  EXPECT_EQ(rig.world().children(rig.column()).size(), 5u);
  EXPECT_TRUE(rig.button_shown(Action{Action::Submit{}}));

  // Editing: no Edit buttons, the edit's own buttons instead.
  const auto own = rig.chat().messages()->front();
  // The edit is placed straight into the session, without clicking Edit. While it is open, the
  // message's own Edit button goes and Submit gives way to Save and Cancel.
  rig.active().chat_edit = *session::shared_chat::Edit::begin(rig.studio(), rig.chat().scope(), own.id, "");
  rig.settle();
  EXPECT_FALSE(rig.has_text("Edit"));
  EXPECT_FALSE(rig.button_shown(Action{Action::Submit{}}));
  EXPECT_TRUE(rig.button_shown(Action{Action::SaveChatEdit{}}));
  EXPECT_TRUE(rig.button_shown(Action{Action::CancelChatEdit{}}));
  rig.active().chat_edit.reset();

  // A failed agent message is drawn in the error colour.
  ASSERT_TRUE(rig.chat().add(tsr_sync::chat::AuthorKind::Error, "It broke", "", std::nullopt, std::nullopt, false));
  rig.settle();
  // The author label turns to the error token too; an ordinary agent label has 23.
  EXPECT_EQ(rig.token_of("Alice\u2019s agent"), 34);
  EXPECT_EQ(rig.token_of("It broke"), 34);

  // Five messages come from the fixture and the error is the sixth, so numbering from 7 makes each
  // name equal its position. With 250 messages and 200 kept, the first one shown is 250 - 200 + 1
  // = 51, hence m50 is gone and m51 is there.
  for (int i = 7; i <= 250; ++i) ASSERT_TRUE(rig.chat().post_human("m" + std::to_string(i), ""));
  rig.settle();
  EXPECT_EQ(rig.world().children(rig.column()).size(), 200u);
  EXPECT_FALSE(rig.has_text("m50"));
  EXPECT_TRUE(rig.has_text("m51"));
  EXPECT_TRUE(rig.has_text("m250"));
}

// Unlike in the shared chat, text in the prompt does not bring Submit back while the private
// session is thinking. The send button's token is the 13 that send_token gives for such a
// snapshot.
TEST(AgentPanel, ThinkingWithTextInTheWorld) {
  Rig rig;
  rig.world().get_mut<ui::EditableText>(rig.prompt())->get().text = "center it";
  rig.active().phase.value = session::Thinking{};
  rig.settle();
  EXPECT_FALSE(rig.button_shown(Action{Action::Submit{}}));
  EXPECT_TRUE(rig.button_shown(Action{Action::Stop{}}));
  const ecs::Entity send = rig.marked<c::SendButton>().at(0);
  EXPECT_EQ(rig.world().get<tokens::Bg>(send)->tok, tokens::Tok(13));
  EXPECT_TRUE(rig.has_text("Working")) << "the live block";
}

// Chips follow a fixed order: the selection first, then the attachments in the order they are
// stored.
TEST(AgentPanel, PermissionStatusAndAttachmentChips) {
  Rig rig;
  session::Session& s = rig.active();
  s.selection.mode = Mode::Design;
  s.selection.attach_selection = true;
  s.selection.attachments = {{"a.png", tessarine::agent::attachments::Picture{}},
                             {"notes.txt", tessarine::agent::attachments::TextFile{}}};
  rig.settle();
  const ecs::Entity row = rig.marked<c::AttachmentChips>().at(0);
  const auto chips = rig.world().children(row);
  ASSERT_EQ(chips.size(), 3u);
  EXPECT_EQ(rig.world().get<tsr_design::tooltip::Tooltip>(chips[0])->label, "Selection");
  EXPECT_EQ(rig.world().get<tsr_design::tooltip::Tooltip>(chips[1])->label, "a.png");
  EXPECT_EQ(rig.world().get<tsr_design::tooltip::Tooltip>(chips[2])->label, "notes.txt");
  // Each chip's direct children are searched for a FormButton, and the comparison adds 1 when
  // there is one. The selection chip is left out because it is not a named attachment.
  std::size_t removes = 0;
  for (ecs::Entity chip : {chips[1], chips[2]})
    for (ecs::Entity child : rig.world().children(chip))
      removes += rig.world().get<tsr_design::form::controls::buttons::FormButton>(child) != nullptr;
  EXPECT_EQ(removes, 2u) << "each named chip has its remove button";
  for (ecs::Entity chip : chips) {
    // The cap on the width applies to every chip, whatever the length of its name.
    const auto* n = rig.world().get<ui::Node>(chip);
    EXPECT_EQ(n->max_width, ui::Val::px(200));
  }
  s.selection.set_mode(Mode::GenerateImage);
  rig.settle();
  // The row entity was looked up before the mode change and must survive it; only its children go.
  EXPECT_EQ(rig.world().children(row).size(), 0u) << "image mode without the selected image";
}

// script_scene returns something truthy on failure, hence ASSERT_FALSE. It must have put the
// session in Showing, since std::get throws for any other phase.
TEST(AgentPanel, ResultLineKeepsNinetyCharacters) {
  Rig rig;
  ASSERT_FALSE(session::script_scene(rig.world(), "result"));
  auto& showing = std::get<session::Showing>(rig.active().phase.value);
  showing.generation.prompt = std::string(200, 'x');
  rig.settle();
  // Only the prompt counts towards the limit: 200 characters are cut to 90 after the full "Ready
  // to insert" prefix, with no ellipsis added.
  EXPECT_EQ(rig.label_text(1), "Ready to insert \u00b7 " + std::string(90, 'x'));
  EXPECT_TRUE(rig.button_shown(Action{Action::Insert{}}));
  for (ecs::Entity e : rig.marked<c::Preview>()) EXPECT_TRUE(rig.shown(e));
}

// A rebuild is detected by entity identity: rebuilt blocks are new entities, so equal lists mean
// that nothing was remade.
TEST(AgentPanel, TranscriptRebuildsOnlyOnChange) {
  Rig rig;
  ASSERT_FALSE(session::script_scene(rig.world(), "done"));
  rig.settle();
  EXPECT_TRUE(rig.has_text("Looked at 3 things, made 2 edits"));
  EXPECT_TRUE(rig.contains_text("Centered the title and the subtitle on slide 3."));
  const ecs::Entity column = rig.marked<c::Transcript>().at(0);
  const std::vector<ecs::Entity> before(rig.world().children(column).begin(), rig.world().children(column).end());
  (void)rig.state();  // marked changed, nothing shown differs
  rig.settle();
  const std::vector<ecs::Entity> same(rig.world().children(column).begin(), rig.world().children(column).end());
  EXPECT_EQ(before, same) << "an unchanged state rebuilds nothing";

  // A nonzero offset is set first, so a rebuild that reset the scroll would show.
  rig.world().get_mut<ui::ScrollPosition>(column)->get().offset.y = 40;
  rig.world().resource_mut<tsr_agent::transcript::Expanded>()->get().toggle(rig.active().rows.at(1).id);
  rig.settle();
  EXPECT_NE(before.front(), rig.world().children(column).front()) << "rebuilt";
  EXPECT_EQ(rig.world().get<ui::ScrollPosition>(column)->offset.y, 40) << "expanding keeps the scroll";
  EXPECT_TRUE(rig.has_text("Read slides"));

  // Streaming sets a fixed, very large offset instead of a measured height, and it replaces the 40
  // that expanding had kept.
  rig.active().phase.value = session::Thinking{"I will", common::Uuid::new_v4()};
  rig.settle();
  EXPECT_EQ(rig.world().get<ui::ScrollPosition>(column)->offset.y, 1'000'000) << "streamed text scrolls to the end";
}

TEST(AgentPanel, StoppedErrorAndSuggestions) {
  Rig rig;
  ASSERT_FALSE(session::script_scene(rig.world(), "stopped"));
  rig.settle();
  // Starting from false makes the test fail when the text is missing as well as when its size is
  // wrong. The error check below works the same way.
  bool small_stop = false;
  for (const auto& [t, f] : rig.world().query<const ui::Text, const ui::TextFont>())
    if (t.text == "Stopped") small_stop = f.size == tsr_design::tokens::ty::small().size;
  EXPECT_TRUE(small_stop);
  ASSERT_FALSE(session::script_scene(rig.world(), "error"));
  rig.settle();
  bool error_colour = false;
  for (const auto& [t, fg] : rig.world().query<const ui::Text, const tokens::Fg>())
    if (t.text.starts_with("The request could not be sent")) error_colour = fg.tok == tokens::Tok(34);
  EXPECT_TRUE(error_colour);
}

// Takes a picture of texts, looks and node count once the panel has settled, then runs 100 more
// frames and expects the same.
TEST(AgentPanel, QuietWhenSettled) {
  Rig rig;
  rig.settle(10);
  const auto texts = rig.texts();
  // Two kinds of entry share one tuple type: a background token with its hidden flag, and a
  // disabled flag with zero in the token's place. The order of the queries is compared too.
  const auto looks = [&] {
    std::vector<std::tuple<std::uint32_t, bool, bool>> out;
    for (const auto& [bg, n] : rig.world().query<const tokens::Bg, const ui::Node>())
      out.emplace_back(bg.tok.id, n.display == ui::Display::None, false);
    for (const auto& d : rig.world().query<const tokens::Disabled>()) out.emplace_back(0, false, d.value);
    return out;
  };
  const auto before = looks();
  std::size_t nodes = 0;
  // The comma expression adds 1 per node and uses n, which keeps the compiler from warning about
  // it.
  for (const auto& n : rig.world().query<const ui::Node>()) nodes += (void(n), 1);
  for (int i = 0; i < 100; ++i) rig.app.update();
  EXPECT_EQ(rig.texts(), texts);
  EXPECT_EQ(looks(), before) << "no token, display or enabled state moves";
  std::size_t after = 0;
  for (const auto& n : rig.world().query<const ui::Node>()) after += (void(n), 1);
  EXPECT_EQ(after, nodes);
}

// Only labels and positions are checked, with no world. The five entries are four intents and a
// separator at index 3, which sets the theme apart from the three media items.
TEST(AgentPanel, GenerateMenuSendsTheFourIntents) {
  const auto items = tessarine::layout::toolbar::generate_menu();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].label, "Generate Image");
  EXPECT_EQ(items[1].label, "Generate Video");
  EXPECT_EQ(items[2].label, "Generate Diagram");
  EXPECT_TRUE(items[3].is_separator());
  EXPECT_EQ(items[4].label, "Generate Presentation Theme");
}

}  // namespace

namespace {

// Replaces the mode chip's choices with two values that differ only in case, so that only a
// byte-exact comparison ticks one of them.
TEST(AgentPanel, ChipsTickTheByteEqualValueAndBarsStepUp) {
  Rig rig;
  namespace spec = tsr_design::form::spec;
  auto& choices = rig.world().init_resource<tsr_design::popover::PickerChoices>();
  choices.set(std::vector<spec::FieldId>{spec::FieldId(std::string("ai.composer.mode"))},
              {tsr_agent::settings::group({spec::Choice::new_("design", "Design"), spec::Choice::new_("Design", "Upper"),
                                           std::move(spec::Choice::new_("generate_video", "Video")).with_disabled(true)})});
  const ecs::Entity root = rig.marked<c::ComposerValues>().at(0);
  rig.world().get_mut<spec::InstanceValues>(root)->get().values.set(spec::FieldId(std::string("ai.composer.mode")),
                                                                     spec::Shown::own(spec::Value::Text("design")));
  // There is no settle after the writes, so the menu is read straight from the choices and the
  // value just stored.
  const auto items = c::chip_menu(rig.world(), "ai.composer.mode");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].checked);
  EXPECT_FALSE(items[1].checked) << "letter case differs";
  EXPECT_TRUE(items[2].disabled);
  EXPECT_TRUE(c::chip_menu(rig.world(), "ai.composer.size").empty()) << "no choices, no menu";

  // Keyed by bar index, so a repeated index would leave fewer than four entries. The pointers lead
  // into the world's storage and are used before anything there changes.
  std::map<std::uint8_t, const ui::Node*> bars;
  for (const auto& [bar, n] : rig.world().query<const c::EffortBar, const ui::Node>()) bars[bar.index] = &n;
  ASSERT_EQ(bars.size(), 4u);
  for (const auto& [i, n] : bars) {
    EXPECT_EQ(n->width, ui::Val::px(2.5f));
    // Each bar is 2.2 taller than the one before: index 0 gives 4.4, index 1 gives 6.6 and index 3
    // gives 11. The tolerance allows for float rounding.
    EXPECT_NEAR(n->height.value, 4.4f + 2.2f * i, 1e-4) << int(i);
  }
}

}  // namespace

namespace {

// Returns the parent of the first exact match, because the click belongs to the row and not to its
// text. A match without a parent is passed over, and no match gives a null entity, which callers
// must check.
ecs::Entity row_with_text(Rig& rig, std::string_view text) {
  for (const auto& [e, t] : rig.world().query<ecs::Entity, const ui::Text>())
    if (t.text == text)
      if (const auto* up = rig.world().get<ecs::ChildOf>(e)) return up->parent;
  return {};
}

TEST(AgentPanel, ASuggestionReplacesThePromptAndSendsNothing) {
  Rig rig;
  // Existing text is put in first, so appending instead of replacing would be noticed.
  rig.world().get_mut<ui::EditableText>(rig.prompt())->get().text = "something else";
  const ecs::Entity row = row_with_text(rig, "Tidy the layout of this slide");
  ASSERT_FALSE(row.is_null());
  // A sent message would add a row or leave idle; both are checked after the click.
  const std::size_t rows_before = rig.active().rows.size();
  (void)rig.world().trigger_targets(ui::Pointer<ui::Click>{}, row);
  rig.settle();
  EXPECT_EQ(rig.world().get<ui::EditableText>(rig.prompt())->text, "Tidy the layout of this slide");
  EXPECT_EQ(rig.active().rows.size(), rows_before) << "nothing was sent";
  EXPECT_TRUE(rig.active().phase.idle());
}

TEST(AgentPanel, ADisabledRoundButtonIsInert) {
  Rig rig;
  ASSERT_FALSE(session::script_scene(rig.world(), "working"));
  rig.settle();
  const ecs::Entity send = rig.marked<c::SendButton>().at(0);
  EXPECT_TRUE(rig.world().get<tokens::Disabled>(send)->value);
  ecs::MessageCursor<Action> cursor;
  // Skips the actions sent before the click. The same cursor is used throughout, so each later
  // read covers only the click just before it.
  cursor.read(*rig.world().messages<Action>(), [](const Action&) {});
  (void)rig.world().trigger_targets(ui::Pointer<ui::Click>{}, send);
  std::size_t sent = 0;
  cursor.read(*rig.world().messages<Action>(), [&](const Action&) { ++sent; });
  EXPECT_EQ(sent, 0u);
  // The stop button shows that the click path works at all; without it, a button that never sent
  // anything would also pass. Comparing the whole vector also rules out a second action.
  const ecs::Entity stop = *rig.button(Action{Action::Stop{}});
  (void)rig.world().trigger_targets(ui::Pointer<ui::Click>{}, stop);
  std::vector<Action> stops;
  cursor.read(*rig.world().messages<Action>(), [&](const Action& a) { stops.push_back(a); });
  EXPECT_EQ(stops, std::vector<Action>{Action{Action::Stop{}}}) << "an enabled one sends its action";
}

}  // namespace

namespace {

TEST(AgentPanel, ModeMenuAndEffortWithoutAChoice) {
  Rig rig;
  // choose must fail here, because the dim effort bars and the "Unavailable" chip below depend on
  // there being no model choice.
  ASSERT_FALSE(rig.state().choose({}, rig.active().selection, Mode::Design)) << "no provider in a test world";
  // These are the panel's own five modes, not choices supplied by the test.
  const auto items = c::chip_menu(rig.world(), "ai.composer.mode");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[1].label, "Generate Image");
  EXPECT_TRUE(items[0].checked) << "design is the session's mode";
  EXPECT_FALSE(items[1].checked);
  for (const auto& [bar, bg] : rig.world().query<const c::EffortBar, const tokens::Bg>())
    EXPECT_EQ(bg.tok, tokens::Tok(10)) << "dim without a choice: " << int(bar.index);
  EXPECT_TRUE(rig.has_text("Unavailable"));
  // The settle has to come before the menu is read again, so that the composer's shown value
  // follows the session's new mode. Video mode also brings in the "16:9" chip.
  rig.active().selection.set_mode(Mode::GenerateVideo);
  rig.settle();
  EXPECT_TRUE(c::chip_menu(rig.world(), "ai.composer.mode")[2].checked);
  EXPECT_TRUE(rig.has_text("16:9"));
}

}  // namespace
