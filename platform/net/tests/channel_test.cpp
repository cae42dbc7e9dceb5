/*
 * Checks the channel without any runtime: the try calls return at once and report their outcome as
 * a status, and waiters are plain callbacks. The cases cover a full queue, closing from either
 * end, one-time wake-ups and the single-value variant.
 */
#include "net/channel.hpp"

#include <gtest/gtest.h>

#include <string>

namespace net {
namespace {

TEST(Channel, BoundedAndClosedEitherWay) {
  auto [tx, rx] = channel<int>(2);
  EXPECT_EQ(tx.try_send(1), SendStatus::Sent);
  EXPECT_EQ(tx.try_send(2), SendStatus::Sent);
  int third = 3;
  EXPECT_EQ(tx.try_send(third), SendStatus::Full);
  EXPECT_EQ(third, 3);  // left with the caller
  auto got = rx.try_recv();
  ASSERT_EQ(got.status, Received<int>::Status::Value);
  EXPECT_EQ(*got.value, 1);
  EXPECT_EQ(tx.try_send(third), SendStatus::Sent);

  Sender<int> copy = tx;
  // Dropping one sender must not close the channel. The receiver first drains 2 and 3, then sees
  // Empty while the copy lives and Closed once it is gone.
  tx.reset();
  EXPECT_EQ(rx.try_recv().value, 2);
  EXPECT_EQ(rx.try_recv().value, 3);
  EXPECT_EQ(rx.try_recv().status, Received<int>::Status::Empty);  // a copy still sends
  copy.reset();
  EXPECT_EQ(rx.try_recv().status, Received<int>::Status::Closed);

  auto [tx2, rx2] = channel<std::string>(4);
  rx2.reset();
  EXPECT_TRUE(tx2.is_closed());
  EXPECT_EQ(tx2.try_send(std::string("late")), SendStatus::Closed);
}

TEST(Channel, WaitersWakeOnceAndReadinessIsImmediate) {
  auto [tx, rx] = channel<int>(1);
  int wakes = 0;
  // A nonzero id means the callback was registered; zero means ready now, with nothing registered.
  const auto id = rx.subscribe([&] { ++wakes; });
  ASSERT_NE(id, 0u);
  tx.try_send(7);
  tx.try_send(8);  // full: no second wake-up
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(rx.subscribe([&] { ++wakes; }), 0u);  // an item waits: ready at once
  EXPECT_EQ(tx.subscribe([&] { ++wakes; }) != 0u, true);
  rx.try_recv();  // room again: the sender's waiter wakes
  EXPECT_EQ(wakes, 2);
  // Adding 100 would make a call after unsubscribe unmistakable in the count.
  const auto gone = rx.subscribe([&] { wakes += 100; });
  rx.unsubscribe(gone);
  tx.try_send(9);
  EXPECT_EQ(wakes, 2);
}

TEST(Channel, OneshotDeliversOnceAndSurvivesAMissingReceiver) {
  auto [tx, rx] = oneshot<std::string>();
  EXPECT_TRUE(std::move(tx).send("done"));
  EXPECT_EQ(*rx.try_recv().value, "done");
  // Sending uses up the only sender, so the state after the value is Closed and not Empty.
  EXPECT_EQ(rx.try_recv().status, Received<std::string>::Status::Closed);

  auto [tx2, rx2] = oneshot<int>();
  rx2.reset();
  EXPECT_FALSE(std::move(tx2).send(1));
}

}  // namespace
}  // namespace net
