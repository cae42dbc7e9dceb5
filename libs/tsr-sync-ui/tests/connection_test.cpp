// Socket tickets from the cloud, their relay address, and the background
// job launcher of the shared-document flows.
#include <gtest/gtest.h>

#include "json_text/parse.hpp"
#include "session_fixture.hpp"
#include "tsr_cloud_client/account.hpp"
#include "tsr_sync_ui/connection.hpp"
#include "tsr_sync_ui/kick.hpp"

namespace tsr_sync_ui::testing {
namespace {

using connection::TicketResult;

const common::Uuid kTicketDocument = uuid("3f2a9c1e-7b44-4d0a-9e55-0c1d2e3f4a5b");

TEST(Ticket, RepliesReadAsTickets) {
  struct Case {
    std::string reply;
    std::optional<bool> checkpoints;  // none: unreadable
  };
  // A reply without a checkpoints key still reads, with the flag false, and an unknown key such as
  // region is ignored. A missing ticket, a ticket that is not a string, or a reply that is not an
  // object makes the whole reply unreadable.
  const Case cases[] = {
      {R"({"ticket":"t"})", false},
      {R"({"ticket":"t","checkpoints":true,"region":"eu"})", true},
      {R"({"ticket":"t","checkpoints":false})", false},
      {R"({"checkpoints":true})", std::nullopt},
      {R"({"ticket":7})", std::nullopt},
      {R"(["t"])", std::nullopt},
  };
  for (const auto& c : cases) {
    // Every row is valid JSON, so the refusals under test have to come from read_ticket and not
    // from the parser.
    auto parsed = json_text::parse(c.reply);
    ASSERT_TRUE(parsed) << c.reply;
    auto got = connection::read_ticket(*parsed);
    if (!c.checkpoints) {
      ASSERT_FALSE(got) << c.reply;
      EXPECT_EQ(got.error(), "Could not read the Vandrel response");
      continue;
    }
    ASSERT_TRUE(got) << c.reply;
    EXPECT_EQ(got->ticket, "t");
    EXPECT_EQ(got->checkpoints, *c.checkpoints) << c.reply;
  }
}

TEST(Ticket, OnlyTheExactCloudCodesCarryARelayCode) {
  // The match is exact and case-sensitive: NOT_FOUND gives 1 and DOCUMENT_ENDED gives 3, while the
  // same words in another case, an unlisted code and an absent code all give none.
  const std::pair<std::optional<std::string>, std::optional<std::uint8_t>> cases[] = {
      {"NOT_FOUND", 1},
      {"DOCUMENT_ENDED", 3},
      {"not_found", std::nullopt},
      {"Document_Ended", std::nullopt},
      {"FORBIDDEN", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [code, relay] : cases)
    EXPECT_EQ(connection::relay_code(code), relay) << code.value_or("none");
}

class TicketRequest : public SessionTest {
 protected:
  // Polls until a value arrives. A timeout fails the test here and still returns an error result,
  // so the caller's own ASSERT has something to look at instead of an empty optional.
  TicketResult wait(connection::TicketReceiver& receiver) {
    std::optional<TicketResult> got;
    EXPECT_TRUE(eventually([&] {
      auto r = receiver.try_recv();
      if (r.status == net::Received<TicketResult>::Status::Value) got = std::move(*r.value);
      return got.has_value();
    }));
    if (!got) return std::unexpected(connection::TicketError{"no result", std::nullopt});
    return std::move(*got);
  }
};

TEST_F(TicketRequest, ATicketBecomesTheRelayAddressOnTheCloudOrigin) {
  // The ticket holds characters that mean something in a query: the space has to come out as +,
  // and the other three as %2B, %2F and %3D.
  answer_ticket("tk-1 +/=");
  WakeCounter woken;
  auto receiver = connection::request_ticket(signed_in(), kTicketDocument, false, woken.wake());
  auto got = wait(receiver);
  ASSERT_TRUE(got) << got.error().message;
  // The expected address is built on the port of the cloud origin, so a relay address pointing
  // anywhere else fails the comparison.
  const std::string port = std::to_string(port_of(origin_->url()));
  EXPECT_EQ(got->url, "ws://127.0.0.1:" + port + "/shared/tessarine/sync/documents/" +
                          kTicketDocument.to_string() + "/ws?ticket=tk-1+%2B%2F%3D&kind=document");
  EXPECT_FALSE(got->checkpoints);
  // The wake is polled for, since it may come slightly after the value can already be received.
  EXPECT_TRUE(eventually([&] { return woken.count() == 1; }));
  {
    // The lock is limited to this block, so the polling below runs without holding the route's
    // mutex.
    std::lock_guard lock(route_->mutex);
    ASSERT_EQ(route_->targets.size(), 1u);
    EXPECT_EQ(route_->targets[0], "/shared/tessarine/sync/documents/" +
                                      kTicketDocument.to_string() + "/tickets?kind=document");
  }
  // The channel closes after its one value.
  EXPECT_TRUE(eventually([&]() -> bool {
    return receiver.try_recv().status == net::Received<TicketResult>::Status::Closed;
  }));
}

TEST_F(TicketRequest, ChatTicketsAskForTheChatKind) {
  answer_ticket("c", true);
  // The true argument selects kind=chat. The wake callback may be null; the result is then found
  // by polling alone.
  auto receiver = connection::request_ticket(signed_in(), kTicketDocument, true, nullptr);
  auto got = wait(receiver);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_TRUE(got->url.ends_with("/ws?ticket=c&kind=chat")) << got->url;
  EXPECT_TRUE(got->checkpoints);
}

TEST_F(TicketRequest, CloudFailuresKeepTheirSentenceAndMapTheirCode) {
  struct Case {
    unsigned status;
    std::string body;
    std::string message;
    std::optional<std::uint8_t> code;
  };
  // The cloud's sentence is passed on unchanged, and its code goes through the same exact match as
  // relay_code, so the lower-case row keeps its message but has no code. The last row succeeds as
  // a request but lacks a ticket, and so ends in the fixed sentence for unreadable replies.
  const Case cases[] = {
      {404, R"({"error":{"code":"NOT_FOUND","message":"No such document."}})", "No such document.",
       1},
      {410, R"({"error":{"code":"DOCUMENT_ENDED","message":"Sharing ended."}})", "Sharing ended.",
       3},
      {404, R"({"error":{"code":"not_found","message":"Lower case."}})", "Lower case.",
       std::nullopt},
      {200, R"({"checkpoints":true})", "Could not read the Vandrel response", std::nullopt},
  };
  Cloud cloud = signed_in();
  for (const auto& c : cases) {
    // The answer is set before the request starts, and its result is awaited before the next
    // round, so rows cannot mix.
    answer(c.status, c.body);
    auto receiver = connection::request_ticket(cloud, kTicketDocument, false, nullptr);
    auto got = wait(receiver);
    ASSERT_FALSE(got) << c.body;
    EXPECT_EQ(got.error().message, c.message);
    EXPECT_EQ(got.error().code, c.code) << c.body;
  }
}

TEST_F(TicketRequest, ADroppedReceiverDiscardsTheResultButStillWakes) {
  answer_ticket("late");
  WakeCounter woken;
  { auto receiver = connection::request_ticket(signed_in(), kTicketDocument, false, woken.wake()); }
  // The receiver is already gone, so the wake count is the only sign left that the request ran to
  // its end.
  EXPECT_TRUE(eventually([&] { return woken.count() == 1; }));
}

TEST(Kick, TheOutcomeArrivesOnceAndWakes) {
  WakeCounter woken;
  auto receiver =
      open::kick<int>([]() -> net::Awaitable<open::Outcome<int>> { co_return 42; }, woken.wake());
  // Two layers: the optional tells whether the outcome has arrived, and the outcome inside it
  // tells whether the job succeeded.
  std::optional<open::Outcome<int>> got;
  ASSERT_TRUE(eventually([&] {
    auto r = receiver.try_recv();
    if (r.value) got = std::move(*r.value);
    return got.has_value();
  }));
  EXPECT_EQ(*got, 42);
  EXPECT_TRUE(eventually([&] { return woken.count() == 1; }));

  // A job's error takes the same path as its value, and here too the wake may be null.
  auto failing = open::kick<int>(
      []() -> net::Awaitable<open::Outcome<int>> {
        co_return std::unexpected(std::string("no luck"));
      },
      nullptr);
  std::optional<open::Outcome<int>> failed;
  ASSERT_TRUE(eventually([&] {
    auto r = failing.try_recv();
    if (r.value) failed = std::move(*r.value);
    return failed.has_value();
  }));
  EXPECT_EQ(*failed, std::unexpected(std::string("no luck")));
}

TEST(Kick, AJobWhoseReceiverIsDroppedFirstIsAbandonedWithoutAWake) {
  WakeCounter woken;
  // Both are shared with the coroutine, which goes on running after the block that launched it has
  // ended.
  auto release = std::make_shared<net::Notify>();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto wake = woken.wake();
  // Watches the callback without keeping it alive. The only strong reference held here is moved
  // into kick, so once this expires nobody can call the wake any more and the count of 0 below is
  // final.
  std::weak_ptr<const std::function<void()>> held = wake;
  {
    auto receiver = open::kick<int>(
        [release, finished]() -> net::Awaitable<open::Outcome<int>> {
          // The notify below ends this wait; the 30 seconds only bound it.
          co_await net::wait_any(net::Clock::now() + 30s, *release);
          finished->store(true);
          co_return 1;
        },
        std::move(wake));
  }
  release->notify();
  // Dropping the receiver does not cancel the job: it still runs to its end, and just the delivery
  // and the wake fall away.
  ASSERT_TRUE(eventually([&] { return finished->load(); }));
  // The launcher has ended once it let go of the wake callback.
  ASSERT_TRUE(eventually([&] { return held.expired(); }));
  EXPECT_EQ(woken.count(), 0);
}

}  // namespace
}  // namespace tsr_sync_ui::testing
