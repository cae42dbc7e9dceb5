// The live presenting room in a world without a window: the invitation,
// the relay's messages and steps, back-off, ending and resetting, the
// pictures' bookkeeping and the dump's line.
#include <gtest/gtest.h>

#include <algorithm>

#include "live_world.hpp"
#include "tessarine/agent/live_requests.hpp"

namespace live_test {
namespace {

using tsr_sync_protocol::live::Position;

std::vector<Position> positions(const std::vector<LiveHostMsg>& messages) {
  std::vector<Position> out;
  for (const auto& m : messages)
    if (const auto* p = std::get_if<Position>(&m.msg)) out.push_back(*p);
  return out;
}

std::size_t count_paused(const std::vector<LiveHostMsg>& messages) {
  return static_cast<std::size_t>(std::ranges::count_if(
      messages, [](const LiveHostMsg& m) { return std::holds_alternative<LiveHostMsg::Paused>(m.msg); }));
}

TEST_F(LiveRoomTest, InvitingWithoutAClientAsksToSignIn) {
  LiveWorld w;
  w.present();
  w.frame();
  EXPECT_EQ(w.label(), "") << "no room, no status";
  w.press();
  w.frame();
  EXPECT_EQ(w.label(), "Sign in under Settings \u2192 Account to invite");
  EXPECT_EQ(w.remote().describe(), "remote none \u00b7 Sign in under Settings \u2192 Account to invite");
  EXPECT_EQ(room_posts(), 0U);
}

TEST_F(LiveRoomTest, TheRoomRequestCarriesWhereThePresentationStands) {
  LiveWorld w;
  room_delay_ = 300ms;
  relay_->set_answer(Relay::welcome());
  w.present();
  w.sign_in(client());
  w.frame();
  w.press();
  w.frame();
  EXPECT_EQ(w.label(), "Creating invitation\u2026");
  EXPECT_EQ(w.remote().describe(), "remote inviting \u00b7 Creating invitation\u2026");
  // A press while the room is being created does nothing.
  w.press();
  w.frame();
  ASSERT_TRUE(w.until([&] { return w.remote().room.has_value(); })) << w.label();
  EXPECT_EQ(room_posts(), 1U);
  std::lock_guard lock(mutex_);
  ASSERT_EQ(room_bodies_.size(), 1U);
  EXPECT_EQ(room_bodies_[0],
            R"({"navigation":{"next":true,"overview":false,"previous":false,"step":0},"slide":1,"total":3})");
}

TEST_F(LiveRoomTest, ACloudWithoutSocketsAsksForAnUpdate) {
  LiveWorld w;
  room_reply_ = std::string(R"({"code":"1","id":")") + kRoomId + R"("})";
  w.present();
  w.sign_in(client());
  w.frame();
  w.press();
  ASSERT_TRUE(w.until([&] { return !w.remote().request; }));
  w.frame();
  EXPECT_EQ(w.label(), "Update Vandrel Cloud to use the remote \u00b7 Retry invite");
  EXPECT_FALSE(w.remote().room);
}

// Without a system clipboard the invitation is shown for copying by hand;
// once that notice expires the label counts the co-presenters.
TEST_F(LiveRoomTest, TheInvitationAndTheGuestCounts) {
  LiveWorld w;
  relay_->set_answer([](const LiveHostMsg& m) -> std::vector<std::optional<LiveServerMsg>> {
    if (std::holds_alternative<LiveHostMsg::Hello>(m.msg))
      return {LiveServerMsg{LiveServerMsg::Welcome{0, 1, {}}}};
    return {};
  });
  w.present();
  w.sign_in(client());
  w.frame();
  w.press();
  ASSERT_TRUE(w.until([&] { return w.remote().room && !w.remote().transfer; }));
  w.frame();
  const std::string link = origin_->url() + "shared/tessarine/live/" + kRoomId;
  EXPECT_EQ(w.remote().room->invite(), link + "\nAccess code: 482913");
  EXPECT_EQ(w.label(), link + " \u00b7 Access code: 482913") << "the clipboard write failed";
  ASSERT_TRUE(w.until([&] { return w.remote().guests == 1; }));
  w.advance(29.0);
  w.frame();
  EXPECT_EQ(w.label(), link + " \u00b7 Access code: 482913");
  w.advance(1.5);
  w.frame();
  EXPECT_EQ(w.label(), "1 co-presenter \u00b7 Copy invitation");
  auto* connected = std::get_if<live::Link::Connected>(&w.remote().link.state);
  ASSERT_NE(connected, nullptr);
  ASSERT_TRUE(connected->open);
  w.remote().guests = 0;
  w.frame();
  EXPECT_EQ(w.label(), "Copy invitation");
  w.remote().guests = 2;
  w.frame();
  EXPECT_EQ(w.label(), "2 co-presenters \u00b7 Copy invitation");
}

TEST_F(LiveRoomTest, TheHostGreetsFirstAndSendsPicturesBeforeThePositionsNamingThem) {
  LiveWorld w;
  ASSERT_NO_FATAL_FAILURE(open_room(w));
  ASSERT_TRUE(eventually([&] {
    w.frame();
    const auto got = positions(relay_->messages());
    return !got.empty() && got.back().picture.has_value() && got.back().next && got.back().next->picture;
  })) << w.remote().describe().value_or("");
  const auto messages = relay_->messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), (LiveHostMsg{LiveHostMsg::Hello{1}}));
  std::vector<std::uint64_t> pictures;
  for (const auto& m : messages) {
    if (const auto* picture = std::get_if<LiveHostMsg::Picture>(&m.msg)) pictures.push_back(picture->key);
    if (const auto* p = std::get_if<Position>(&m.msg)) {
      if (p->picture) {
        EXPECT_NE(std::ranges::find(pictures, *p->picture), pictures.end()) << "current";
      }
      if (p->next && p->next->picture) {
        EXPECT_NE(std::ranges::find(pictures, *p->next->picture), pictures.end()) << "next";
      }
    }
  }
  const auto last = positions(messages).back();
  EXPECT_EQ(last.slide, 1U);
  EXPECT_EQ(last.slides, 3U);
  EXPECT_EQ(last.navigation, (tsr_sync_protocol::live::Navigation{0, false, true, false}));
  ASSERT_TRUE(last.next);
  EXPECT_EQ(last.next->kind.kind, (tsr_sync_protocol::live::NextKind{tsr_sync_protocol::live::NextKind::Build{1, 2}}.kind));
  w.advance(31.0);  // past the notice of the failed clipboard write
  w.frame();
  EXPECT_EQ(w.label(), "Copy invitation") << "no guests";
}

// Answers the first Position with a co-presenter's step.
Relay::Answer step_after_position(std::int8_t delta, std::uint64_t revision) {
  auto stepped = std::make_shared<bool>(false);
  return [=](const LiveHostMsg& m) -> std::vector<std::optional<LiveServerMsg>> {
    if (std::holds_alternative<LiveHostMsg::Hello>(m.msg)) return {LiveServerMsg{LiveServerMsg::Welcome{}}};
    if (std::holds_alternative<Position>(m.msg) && !std::exchange(*stepped, true))
      return {LiveServerMsg{LiveServerMsg::Step{delta, revision}}};
    return {};
  };
}

TEST_F(LiveRoomTest, AStepMovesThePresentationAndIsAcknowledgedOnceConsumed) {
  LiveWorld w;
  ASSERT_NO_FATAL_FAILURE(open_room(w, step_after_position(1, 5)));
  // Frames of the room alone: the key waits for the presentation.
  ASSERT_TRUE(w.until([&] { return w.remote().pending_ack.has_value(); }, false));
  EXPECT_EQ(w.presenting()->remote.key, window::KeyCode::ArrowRight);
  EXPECT_EQ(*w.remote().pending_ack, 5U);
  EXPECT_EQ(w.remote().revision, 0U);
  // The presentation takes the key, but a step is still pending.
  auto& keys = *w.world.get_resource<window::KeyCodeInput>();
  keys.clear();
  tessarine::engine::present_drive(w.world);
  EXPECT_EQ(w.presenting()->clock.step, 1U) << "the right arrow stepped a build";
  w.input().next = 1;
  w.frame(false);
  EXPECT_EQ(w.remote().revision, 0U) << "steps are pending";
  ASSERT_TRUE(eventually([&] {
    w.frame(false);
    const auto got = positions(relay_->messages());
    return !got.empty() && got.back().navigation.step == 1;
  }));
  EXPECT_EQ(positions(relay_->messages()).back().revision, 0U) << "the old revision while steps are pending";
  w.input().next = 0;
  ASSERT_TRUE(w.until([&] {
    const auto got = positions(relay_->messages());
    return !got.empty() && got.back().revision == 5;
  }));
  EXPECT_FALSE(w.remote().pending_ack);
  EXPECT_EQ(positions(relay_->messages()).back().navigation.step, 1U);
}

TEST_F(LiveRoomTest, AnotherDeltaIsAcknowledgedAtOnce) {
  LiveWorld w;
  ASSERT_NO_FATAL_FAILURE(open_room(w, step_after_position(2, 7)));
  ASSERT_TRUE(w.until([&] { return w.remote().revision == 7; }));
  EXPECT_FALSE(w.remote().pending_ack);
  EXPECT_FALSE(w.presenting()->remote.key);
  EXPECT_EQ(w.presenting()->clock.step, 0U) << "nothing moved";
  ASSERT_TRUE(w.until([&] {
    const auto got = positions(relay_->messages());
    return !got.empty() && got.back().revision == 7;
  }));
}

TEST_F(LiveRoomTest, LeavingThePresentationPausesOnceAndAStepThenIsAcknowledged) {
  LiveWorld w;
  auto stepped = std::make_shared<bool>(false);
  ASSERT_NO_FATAL_FAILURE(open_room(w, [stepped](const LiveHostMsg& m) -> std::vector<std::optional<LiveServerMsg>> {
    if (std::holds_alternative<LiveHostMsg::Hello>(m.msg)) return {LiveServerMsg{LiveServerMsg::Welcome{}}};
    if (std::holds_alternative<LiveHostMsg::Paused>(m.msg) && !std::exchange(*stepped, true))
      return {LiveServerMsg{LiveServerMsg::Step{1, 9}}};
    return {};
  }));
  ASSERT_TRUE(w.until([&] { return !positions(relay_->messages()).empty(); }));
  auto saved = w.world.remove_resource<tessarine::engine::Presenting>();
  ASSERT_TRUE(saved);
  ASSERT_TRUE(w.until([&] { return w.remote().revision == 9; }));
  EXPECT_FALSE(w.remote().pending_ack) << "not presenting: acknowledged at once";
  EXPECT_FALSE(w.remote().pictures.worker) << "the picture worker stops";
  for (int i = 0; i < 20; ++i) w.frame();
  EXPECT_EQ(count_paused(relay_->messages()), 1U);
  EXPECT_TRUE(std::holds_alternative<live::Sent::Paused>(w.remote().sent.value));
  const std::size_t before = positions(relay_->messages()).size();
  w.world.insert_resource(std::move(*saved));
  ASSERT_TRUE(w.until([&] { return positions(relay_->messages()).size() > before; }));
  EXPECT_EQ(positions(relay_->messages()).back().revision, 9U);
  EXPECT_EQ(count_paused(relay_->messages()), 1U);
}

TEST_F(LiveRoomTest, AWelcomeOfFiveKeysKeepsTheLastFour) {
  LiveWorld w;
  ASSERT_NO_FATAL_FAILURE(open_room(w, Relay::welcome(0, {11, 12, 13, 14, 15})));
  const std::deque<std::uint64_t> want{12, 13, 14, 15};
  EXPECT_EQ(w.remote().pictures.received, want);
}

TEST_F(LiveRoomTest, RejectionsAndAForgottenRoomEndTheRemote) {
  using tsr_sync_protocol::live::LiveRejectCode;
  struct Case {
    std::string name;
    std::optional<LiveRejectCode> code;  // none: the ticket is answered NOT_FOUND
    std::string want;
  };
  const Case cases[] = {
      {"failed", LiveRejectCode::Failed, "The room is full \u00b7 Retry invite"},
      {"expired", LiveRejectCode::Expired, "Session expired \u00b7 Invite again"},
      {"ended", LiveRejectCode::Ended, "Session expired \u00b7 Invite again"},
      {"ticket not found", std::nullopt, "Session expired \u00b7 Invite again"},
  };
  LiveWorld w;
  w.present();
  w.sign_in(client());
  w.frame();
  for (const auto& c : cases) {
    {
      std::lock_guard lock(mutex_);
      ticket_status_ = c.code ? 200 : 404;
      ticket_reply_ = c.code ? R"({"ticket":"t-1"})" : R"({"error":{"code":"NOT_FOUND","message":"No such room"}})";
    }
    const auto code = c.code;
    relay_->set_answer([code](const LiveHostMsg& m) -> std::vector<std::optional<LiveServerMsg>> {
      if (code && std::holds_alternative<LiveHostMsg::Hello>(m.msg))
        return {LiveServerMsg{LiveServerMsg::Rejected{*code, "The room is full"}}};
      return {};
    });
    const std::size_t posts = room_posts();
    w.press();
    ASSERT_TRUE(w.until([&] { return room_posts() > posts && w.remote().room.has_value(); })) << c.name;
    ASSERT_TRUE(w.until([&] { return !w.remote().room.has_value(); })) << c.name << ": " << w.label();
    w.advance(31.0);
    w.frame();
    EXPECT_EQ(w.label(), c.want) << c.name;
    EXPECT_EQ(w.remote().describe(), "remote none \u00b7 " + c.want) << c.name;
  }
  EXPECT_TRUE(eventually([&] { return deletes() == std::size(cases); })) << "every ended room is ended on the cloud";
}

TEST_F(LiveRoomTest, AClosedSocketReconnectsWithBackoff) {
  LiveWorld w;
  relay_->set_answer([](const LiveHostMsg& m) -> std::vector<std::optional<LiveServerMsg>> {
    if (std::holds_alternative<LiveHostMsg::Hello>(m.msg)) return {std::nullopt};
    return {};
  });
  w.present();
  w.sign_in(client());
  w.frame();
  w.press();
  ASSERT_TRUE(w.until([&] { return w.remote().room.has_value(); }));
  const double delays[] = {2, 4, 8, 16, 30, 30};
  for (std::size_t i = 0; i < std::size(delays); ++i) {
    ASSERT_TRUE(w.until([&] { return w.remote().failures == i + 1; })) << "attempt " << i;
    const auto* waiting = std::get_if<live::Link::Waiting>(&w.remote().link.state);
    ASSERT_NE(waiting, nullptr) << "attempt " << i;
    EXPECT_DOUBLE_EQ(waiting->retry_at - w.now(), delays[i]) << "attempt " << i;
    w.advance(31.0);  // past every notice
    w.frame();
    if (i == 0) {
      EXPECT_EQ(w.label(), "Reconnecting\u2026");
      EXPECT_TRUE(w.remote().describe()->starts_with("remote session 6f1c2a3b \u00b7 "));
    }
    w.advance(delays[i]);
  }
  ASSERT_TRUE(w.until([&] { return relay_->connections >= 7; }));
}

TEST_F(LiveRoomTest, AnotherDocumentInTheStudioEndsTheRoom) {
  LiveWorld w;
  ASSERT_NO_FATAL_FAILURE(open_room(w));
  auto imported = tsr_model::import::tessarine_markdown("# Other\n");
  ASSERT_TRUE(w.studio().start_document(std::move(imported.props)));
  w.frame(false);
  EXPECT_FALSE(w.remote().room);
  EXPECT_TRUE(std::holds_alternative<live::Link::Waiting>(w.remote().link.state));
  EXPECT_EQ(w.remote().owner, w.studio()->id);
  EXPECT_TRUE(eventually([&] { return deletes() == 1; })) << "the host DELETE";
}

// ---- Without the network

TEST(LivePictures, KeepAndReceivedStayBounded) {
  live::Pictures p;
  for (std::uint64_t k = 1; k <= 7; ++k) p.keep(k, {static_cast<std::uint8_t>(k)});
  ASSERT_EQ(p.ready.size(), 6U) << "seven renders keep the newest six";
  EXPECT_EQ(p.ready.front().first, 2U);
  EXPECT_EQ(p.ready_bytes(1), nullptr);
  ASSERT_NE(p.ready_bytes(7), nullptr);
  p.keep(3, {99});
  EXPECT_EQ(p.ready.back(), (std::pair<std::uint64_t, live::pictures::Bytes>{3, {99}})) << "re-kept at the back";
  EXPECT_EQ(p.ready.size(), 6U);
  for (std::uint64_t k : {1, 2, 3, 4, 5, 2}) p.mark_received(k);
  EXPECT_EQ(p.received, (std::deque<std::uint64_t>{3, 4, 5, 2}));
  std::vector<std::pair<std::uint64_t, deck_model::Slide>> wanted{{7, {}}, {42, {}}};
  p.want(wanted);
  ASSERT_EQ(wanted.size(), 1U);
  EXPECT_EQ(wanted[0].first, 42U) << "a key already rendered is not rendered again";
}

TEST(LivePictures, OneSlidesContentKeepsItsKeyWherever) {
  LiveWorld w;
  w.present();
  w.frame();
  const auto& slides = w.presenting()->slides;
  ASSERT_EQ(slides.size(), 3U);
  const auto key = live::pictures::key(slides[1].completed);
  EXPECT_EQ(live::pictures::key(slides[1].completed), key);
  EXPECT_NE(live::pictures::key(slides[0].completed), key);
  // The same content later in the deck.
  auto moved = slides[1].completed;
  EXPECT_EQ(live::pictures::key(moved), key);
}

TEST(LivePictures, QueuedJobsMergeToTheNewest) {
  auto [tx, rx] = live::pictures::unbounded<live::pictures::Job>();
  deck_model::Slide slide;
  std::vector<deck_comp::ImageData> images(1);
  images[0].width = 5;
  ASSERT_TRUE(tx.send({{{1, slide}}, images}));
  ASSERT_TRUE(tx.send({{{2, slide}}, std::nullopt}));
  ASSERT_TRUE(tx.send({{{3, slide}, {4, slide}}, std::nullopt}));
  auto job = live::pictures::next_job(rx);
  ASSERT_TRUE(job);
  ASSERT_EQ(job->slides.size(), 2U) << "only the newest slides";
  EXPECT_EQ(job->slides[0].first, 3U);
  ASSERT_TRUE(job->images) << "an image list handed over in between still counts";
  EXPECT_EQ(job->images->at(0).width, 5U);
  EXPECT_EQ(rx.queued(), 0U) << "nothing left pending";
  { auto gone = std::move(tx); }
  EXPECT_FALSE(live::pictures::next_job(rx)) << "a closed channel ends the worker";
}

TEST(LivePictures, TheSizeLimitAndTheImageSignature) {
  EXPECT_TRUE(live::pictures::checked(live::pictures::Bytes(262'144)));
  const auto over = live::pictures::checked(live::pictures::Bytes(262'145));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "the picture is too large");
  const std::vector<deck_comp::ImageData> none;
  EXPECT_NE(live::pictures::image_signature(none), 0U);
  auto a = deck_comp::ImageData::srgb({}, 1, 1, {1, 2, 3, 4});
  auto b = deck_comp::ImageData::srgb({}, 1, 1, {1, 2, 3, 4});
  const std::vector<deck_comp::ImageData> first{a};
  EXPECT_EQ(live::pictures::image_signature(first), live::pictures::image_signature(std::vector{a}))
      << "the same storage";
  EXPECT_NE(live::pictures::image_signature(first), live::pictures::image_signature(std::vector{b}))
      << "new pixel storage";
}

// A worker answering "too large" sets the failure the dump line ends with.
TEST(LivePictures, AnOversizedPictureFailsInTheDumpLine) {
  LiveWorld w;
  w.world.insert_resource(live::pictures::Drawing{[](const std::vector<deck_comp::ImageData>&) {
    return std::expected<live::pictures::Draw, std::string>(
        [](const deck_model::Slide&) -> live::pictures::Rendered { return live::pictures::Bytes(300'000, 1); });
  }});
  w.present();
  w.frame();
  ASSERT_TRUE(live::script_offline(w.world));
  ASSERT_TRUE(w.until([&] { return w.remote().pictures.failed.has_value(); }));
  const auto line = w.remote().describe();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->ends_with(" \u00b7 pictures 0 rendered (failed: the picture is too large)")) << *line;
  EXPECT_TRUE(line->starts_with("remote session 00000000 \u00b7 offline (scripted) \u00b7 guests 0 \u00b7 revision 0"))
      << *line;
  EXPECT_TRUE(line->find(" \u00b7 slide 1 of 3 \u00b7 step 0 \u00b7 current no picture \u00b7 next build 1 of 2 no picture") !=
              std::string::npos)
      << *line;
}

TEST(LiveScripted, PressesNeedARoomAndStepThePresentation) {
  LiveWorld w;
  w.present();
  w.frame();
  EXPECT_EQ(live::script_press(w.world, 1), std::unexpected(std::string("the document has no remote")));
  EXPECT_EQ(w.remote().describe(), std::nullopt) << "no room, request nor status: no line";
  ASSERT_TRUE(live::script_offline(w.world));
  w.frame();
  ASSERT_TRUE(live::script_press(w.world, 1));
  w.press();  // the scripted room ignores the invite button
  ASSERT_TRUE(w.until([&] { return w.remote().revision == 1; }));
  EXPECT_EQ(w.presenting()->clock.step, 1U);
  EXPECT_EQ(w.remote().room->id, live::scripted_room_id());
  EXPECT_FALSE(w.remote().transfer);
  EXPECT_EQ(w.label(), "Copy invitation");
  const auto line = w.remote().describe();
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->starts_with("remote session 00000000 \u00b7 offline (scripted) \u00b7 guests 0 \u00b7 revision 1"))
      << *line;
  EXPECT_GT(w.remote().messages, 0U) << "every message counts as sent";
}

TEST(LiveScripted, WithoutADocumentThereIsNoRemote) {
  ecs::World world;
  EXPECT_EQ(live::script_offline(world), std::unexpected(std::string("no active document")));
  EXPECT_EQ(live::script_press(world, -1), std::unexpected(std::string("no active document")));
}

TEST(LiveBackoff, DoublesToThirtySeconds) {
  const double want[] = {2, 4, 8, 16, 30, 30, 30};
  for (std::uint32_t i = 0; i < std::size(want); ++i) EXPECT_EQ(live::retry_delay(i + 1), want[i]) << i + 1;
}

}  // namespace
}  // namespace live_test
