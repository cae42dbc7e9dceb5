// Reconnecting: the back-off delays on an injected clock, and the frames
// each wait asks for.
#include <gtest/gtest.h>

#include "replica.hpp"
#include "session_fixture.hpp"
#include "tsr_cloud_client/cloud.hpp"
#include "tsr_sync_ui/online.hpp"

namespace tsr_sync_ui::testing {
namespace {

using online::backoff_delay;
using online::Online;

// Ids whose last 8 bytes read 0x8444000000000000 and 0x8444000000000102
// (jitter = attempt XOR that, mod 250).
const common::Uuid kPlain = uuid("11111111-2222-4333-8444-000000000000");
// Differs from kPlain only in its last bytes, by 0x102 or 258. Modulo 250 that shifts the jitter
// by 8, so the two documents get different delays for the same attempt.
const common::Uuid kOther = uuid("11111111-2222-4333-8444-000000000102");

TEST(Backoff, DelaysDoubleUpToTheirCapsWithJitterFromTheDocument) {
  struct Case {
    std::uint32_t attempt;
    bool long_form;
    std::int64_t base_ms;
    bool exact;  // the cap, without jitter
  };
  // The base is 1 s doubled per attempt. The short form reaches 16 s at attempt 4, and the 32 s of
  // attempt 5 are cut to 30 s; the long form reaches 256 s at attempt 8, and the 512 s of attempt
  // 9 are cut to 300 s. Attempts 12 and 40 check that the cap holds far beyond that point.
  const Case cases[] = {
      {0, false, 1'000, false},  {1, false, 2'000, false},  {4, false, 16'000, false},
      {5, false, 30'000, true},  {12, false, 30'000, true}, {0, true, 1'000, false},
      {8, true, 256'000, false}, {9, true, 300'000, true},  {40, true, 300'000, true},
  };
  for (const auto& c : cases) {
    for (const auto& document : {kPlain, kOther}) {
      // Written out as literals, so the expected value does not depend on the code under test. For
      // kPlain the remainder is 160, which makes attempt 0 wait 1160 ms and attempt 1 wait 2161
      // ms.
      const std::uint64_t tail = document == kPlain ? 0x8444000000000000ull : 0x8444000000000102ull;
      const auto jitter = static_cast<std::int64_t>((c.attempt ^ tail) % 250);
      const auto got = backoff_delay(c.attempt, c.long_form, document).count();
      if (c.exact) {
        EXPECT_EQ(got, c.base_ms) << c.attempt << (c.long_form ? " long" : "");
      } else {
        EXPECT_EQ(got, c.base_ms + jitter) << c.attempt << (c.long_form ? " long" : "");
        EXPECT_LE(got - c.base_ms, 249);
      }
    }
  }
  EXPECT_NE(backoff_delay(1, false, kPlain), backoff_delay(1, false, kOther))
      << "two documents' jitter differs";
}

TEST(Backoff, EachBackoffSchedulesFromNowAndCountsTheAttempt) {
  ManualClock clock;
  Online session(clock.now());
  // A new session is due at once: its first try does not wait.
  EXPECT_EQ(session.retry_at(), clock.at);
  for (std::uint32_t attempt = 0; attempt < 7; ++attempt) {
    EXPECT_EQ(session.attempt(), attempt);
    session.backoff(clock.at, kPlain);
    // The delay belongs to the attempt number before the call; the check at the top of the next
    // round shows that the call then raised it by one.
    EXPECT_EQ(session.retry_at() - clock.at, backoff_delay(attempt, false, kPlain));
    // Moving the clock between calls shows that each wait counts from the time passed in and not
    // from the previous retry time.
    clock.advance(1s);
  }
  // The last call used attempt 6, one second before the clock's present time. 64 s exceed the cap,
  // so the wait is exactly 30 s without jitter.
  EXPECT_EQ(session.retry_at() - (clock.at - 1s), std::chrono::milliseconds(30'000));
}

class Reconnect : public SessionTest {};

TEST_F(Reconnect, AFailedTicketWaitsForItsRetryFrameAndThenAsksAgain) {
  ManualClock clock;
  Replica r = Replica::shared(kPlain.to_string(), "owner", clock);
  EXPECT_EQ(r.online.status(), "offline");
  EXPECT_EQ(r.online.link_label(), "Offline");

  // No cloud session: the ticket request fails with the client's sentence.
  Cloud cloud = signed_out();
  // The first step only starts the request. Its failure arrives in a later step, which is why the
  // error is polled for below.
  auto first = r.step(cloud);
  EXPECT_FALSE(first.error);
  EXPECT_EQ(r.online.status(), "connecting");
  EXPECT_EQ(r.online.link_label(), "Syncing…");
  std::optional<std::string> error;
  // Polling takes real time, but the manual clock stands still meanwhile, so the retry time can be
  // compared exactly afterwards.
  ASSERT_TRUE(eventually([&] {
    auto got = r.step(cloud);
    error = got.error;
    return error.has_value();
  }));
  EXPECT_EQ(*error, tsr_cloud_client::cloud::kSignIn);
  EXPECT_EQ(r.online.status(), "offline");
  ASSERT_TRUE(r.deadlines.requested);
  EXPECT_EQ(*r.deadlines.requested, r.online.retry_at());
  EXPECT_EQ(r.online.retry_at() - clock.at, backoff_delay(0, false, kPlain));

  // Before the retry time: nothing starts, the same frame is asked for.
  clock.advance(500ms);
  EXPECT_FALSE(r.step(cloud).error);
  EXPECT_EQ(r.online.status(), "offline");
  ASSERT_TRUE(r.deadlines.requested);
  EXPECT_EQ(*r.deadlines.requested, r.online.retry_at());

  // The first wait is 1000 ms plus at most 249 ms of jitter. The 500 ms above still lie within it,
  // while the 1500 ms reached here are past it.
  clock.advance(1s);
  EXPECT_FALSE(r.step(cloud).error);
  EXPECT_EQ(r.online.status(), "connecting") << "the next ticket is requested";
  ASSERT_TRUE(eventually([&] { return r.step(cloud).error.has_value(); }));
  // Starting a new ticket request did not reset the count, so the second failure waits for attempt
  // 1.
  EXPECT_EQ(r.online.retry_at() - clock.at, backoff_delay(1, false, kPlain));
}

TEST_F(Reconnect, TicketCodesDenyWithoutARetryFrame) {
  struct Case {
    std::string code;
    bool ended;
    std::string role_after;
  };
  // Both codes deny access, but only an ended document sets ended() and leaves the role alone.
  // NOT_FOUND lowers the editor to viewer.
  const Case cases[] = {{"DOCUMENT_ENDED", true, "editor"}, {"NOT_FOUND", false, "viewer"}};
  Cloud cloud = signed_in();
  for (const auto& c : cases) {
    answer(404, R"({"error":{"code":")" + c.code + R"(","message":"Gone."}})");
    ManualClock clock;
    // Denial lasts for the life of the session, so each case needs a replica of its own.
    Replica r = Replica::shared(kPlain.to_string(), "editor", clock);
    std::optional<std::string> error;
    ASSERT_TRUE(eventually([&] {
      error = r.step(cloud).error;
      return error.has_value();
    }));
    EXPECT_EQ(*error, "Gone.");
    EXPECT_TRUE(r.online.denied()) << c.code;
    EXPECT_EQ(r.online.ended(), c.ended) << c.code;
    EXPECT_EQ(r.online.status(), "denied");
    EXPECT_EQ(r.online.link_label(), "Access unavailable");
    EXPECT_FALSE(r.deadlines.requested) << c.code << ": no retry frame";
    EXPECT_EQ(r.binding.role, c.role_after) << c.code;
    // Idle from now on.
    clock.advance(10min);
    // Ten minutes are longer than the highest back-off of 300 s, so a retry that had been
    // scheduled after all would be due by now.
    EXPECT_FALSE(r.step(cloud).error);
    EXPECT_FALSE(r.online.ticket_pending());
  }
}

TEST_F(Reconnect, AnUnparsableDocumentIdDoesNothing) {
  ManualClock clock;
  Replica r = Replica::shared("not-a-uuid", "owner", clock);
  // The error comes back from the very first step, without polling, and the status below shows
  // that no ticket request was started.
  EXPECT_EQ(r.step(signed_out()).error, "invalid shared document ID");
  EXPECT_EQ(r.online.status(), "offline");
}

}  // namespace
}  // namespace tsr_sync_ui::testing
