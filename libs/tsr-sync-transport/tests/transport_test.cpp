// The transport against loopback relays, plain and TLS. Timings are
// shortened through `Timing`; time is asserted only as lower bounds (what
// the rules forbid happening sooner) and generous waits.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "net/asio.hpp"
#include "net/runtime.hpp"
#include "net/testing/ws_server.hpp"
#include "tsr_sync_transport/next.hpp"
#include "tsr_sync_transport/socket.hpp"

namespace tsr_sync_transport {
namespace {

using namespace std::chrono_literals;
using net::testing::Connection;
using net::testing::find_note;
using net::testing::ServerOptions;
using net::testing::WsServer;
using tsr_sync_protocol::ClientMsg;
using tsr_sync_protocol::ServerMsg;

// One runtime serves the tests in this process: the function-local static is built on first use,
// and the connection jobs are spawned on it. The result of create is dereferenced twice, once to
// unwrap it and once to follow the pointer inside.
net::Runtime& runtime() {
  static auto rt = net::Runtime::create({2, 2, "transport-test"});
  return **rt;
}

// Turns an event into a string so that a test can compare it in one EXPECT_EQ. A Message loses its
// contents here, so tests that care about the payload take it out with get_if. An event that is
// neither Connected nor Message is read as Closed, and std::get would throw if it were not.
template <class In>
std::string describe(const Event<In>& e) {
  if (std::holds_alternative<typename Event<In>::Connected>(e.value)) return "Connected";
  if (std::holds_alternative<typename Event<In>::Message>(e.value)) return "Message";
  return "Closed: " + std::get<typename Event<In>::Closed>(e.value).reason;
}

// Gathers events until the latest one is Closed or the limit runs out. Both endings return what
// was gathered, so the caller has to check the size or the last event to tell them apart. Events
// taken by an earlier poll, such as those in until_connected, are not in the result.
template <class Out, class In>
std::vector<Event<In>> until_closed(Socket<Out, In>& socket, std::chrono::milliseconds limit = 30s) {
  std::vector<Event<In>> out;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    for (auto& e : socket.poll()) out.push_back(std::move(e));
    if (!out.empty() && std::holds_alternative<typename Event<In>::Closed>(out.back().value)) break;
    std::this_thread::sleep_for(5ms);
  }
  return out;
}

// Returns as soon as there is an event and judges by the first one, so a connection that closes at
// once gives false without waiting 30 s. The events stay in seen, where last_reason can find the
// cause. The vector must come in empty, or an old event would decide the answer.
template <class Out, class In>
bool until_connected(Socket<Out, In>& socket, std::vector<Event<In>>& seen) {
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end) {
    for (auto& e : socket.poll()) seen.push_back(std::move(e));
    if (!seen.empty()) return std::holds_alternative<typename Event<In>::Connected>(seen.front().value);
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Used mostly for failure messages. The empty case is handled first because back() on an empty
// vector is undefined.
template <class In>
std::string last_reason(const std::vector<Event<In>>& events) {
  if (events.empty()) return "(no events)";
  return describe(events.back());
}

// Connects with no wake callback and hands the job to the shared runtime, which drives the
// connection while the test holds the socket. A structured binding is not moved implicitly on
// return, hence the std::move.
Socket<> open(const std::string& url, ConnectOptions options = {}) {
  auto [socket, job] = Socket<>::connect(url, nullptr, std::move(options));
  runtime().spawn(std::move(job));
  return std::move(socket);
}

// The message must be one that encodes, because the result is dereferenced without a check.
Bytes frame_of(const ServerMsg& m) { return *m.encode(); }

// Reads until the client goes (or the deadline), noting each frame; a
// close frame is answered, as relays do, by closing the TCP stream.
net::Task drain(Connection& c, std::chrono::seconds limit = 20s) {
  // The deadline is set once, before the loop, so the limit covers the whole drain and does not
  // start again with each frame.
  const auto deadline = net::Clock::now() + limit;
  while (auto f = co_await c.read_frame(deadline)) {
    if (f->opcode == net::testing::Close) {
      c.close();
      break;
    }
  }
}

// The contents are fixed, so separate calls encode to the same size. The exchange test depends on
// that when it compares the noted frame size with a fresh encoding.
ClientMsg hello() { return {ClientMsg::Hello{2, {}, {}, tsr_sync_protocol::DocKind::Document, std::nullopt, {0}, false}}; }

// The same conversation runs first over plain ws and then over wss with a test root: the client's
// hello goes out, the relay answers with Ack 7 and a close frame, and the client must see exactly
// Connected, the message and Closed, in that order.
TEST(Transport, ExchangesFramesPlainAndOverTls) {
  auto ca = net::testing::TestCa::create();
  ASSERT_TRUE(ca.has_value());
  auto trust = net::tls::ClientConfig::with_test_root(ca->ca_pem);
  ASSERT_TRUE(trust.has_value());
  for (const bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "wss" : "ws");
    // The handler needs the server to write notes, but the server exists only once start has
    // returned. So the handler captures this pointer by reference, and it is filled in before the
    // client connects.
    WsServer* self = nullptr;
    ServerOptions options;
    options.tls = tls ? &*ca : nullptr;
    auto server = WsServer::start(options, [&self](Connection& c) -> net::Task {
      auto hello_frame = co_await c.read_frame(net::Clock::now() + 20s);
      if (hello_frame && hello_frame->masked) self->note("masked");
      // The absence of the header is recorded as a note of its own, so the later check also fails
      // if the handler never got this far.
      if (c.request().find("User-Agent") == std::string::npos) self->note("no user agent");
      const Bytes ack = frame_of({ServerMsg::Ack{7}});
      co_await c.send(net::testing::Binary, ack);
      co_await c.send(net::testing::Close, {});
      co_await drain(c);
    });
    ASSERT_TRUE(server.has_value()) << server.error();
    self = server->get();
    // The callback shares ownership of the counter, so the counter stays valid for as long as the
    // connection holds the callback, even past this loop turn.
    auto wakes = std::make_shared<std::atomic<int>>(0);
    auto [socket, job] = Socket<>::connect((*server)->url("/relay?ticket=secret"),
                                           std::make_shared<const std::function<void()>>([wakes] { ++*wakes; }),
                                           {{}, tls ? *trust : nullptr});
    runtime().spawn(std::move(job));
    // try_send has three outcomes: true when the frame was queued, false when the queue is full,
    // and an error carrying the reason once the connection has closed. True here does not mean the
    // frame has been sent; the handshake may still be under way.
    EXPECT_EQ(socket.try_send(hello()), true);
    auto events = until_closed(socket);
    ASSERT_EQ(events.size(), 3u) << last_reason(events);
    EXPECT_EQ(describe(events[0]), "Connected");
    auto* message = std::get_if<Event<ServerMsg>::Message>(&events[1].value);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->message, (ServerMsg{ServerMsg::Ack{7}}));
    EXPECT_EQ(describe(events[2]), "Closed: WebSocket closed");
    const auto notes = (*server)->notes();
    // The server notes a frame as its opcode followed by its payload size. Opcode 2 is a binary
    // frame, so this proves that the hello arrived as binary and with its full length.
    EXPECT_TRUE(find_note(notes, "frame 2 " + std::to_string(hello().encode()->size())));
    EXPECT_TRUE(find_note(notes, "masked"));
    EXPECT_TRUE(find_note(notes, "no user agent"));
    EXPECT_EQ(socket.try_send(hello()).error(), "WebSocket closed");
    EXPECT_EQ(wakes->load(), 3);  // one per event
  }
}

// The client is given no trust configuration, so the test root that signed the relay's certificate
// is unknown to it. The failure comes before any Connected event and is reported with the general
// connect reason.
TEST(Transport, TlsNeedsATrustedRoot) {
  auto ca = net::testing::TestCa::create();
  ASSERT_TRUE(ca.has_value());
  ServerOptions options;
  options.tls = &*ca;
  auto server = WsServer::start(options, [](Connection& c) -> net::Task { co_await drain(c); });
  ASSERT_TRUE(server.has_value());
  auto socket = open((*server)->url());
  auto events = until_closed(socket);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(describe(events[0]), "Closed: Could not connect to the collaboration relay");
}

// Each URL must give a single Closed event, with no Connected before it.
TEST(Transport, ConnectFailuresCloseWithTheirReason) {
  auto server = WsServer::start({}, [](Connection& c) -> net::Task { co_await drain(c); });
  ASSERT_TRUE(server.has_value());
  const std::string port = std::to_string((*server)->port());
  struct Case {
    std::string url;
    std::string_view reason;
  };
  // Two kinds of failure are told apart. A scheme such as ftp, a text that is no URL and an empty
  // host are turned down as invalid, while an http URL aimed at the running server gets past that
  // check and fails as a connection. The last case needs port 1 on loopback to have no listener.
  const Case cases[] = {
      {"ftp://h/x", "Invalid collaboration relay URL"},
      {"ftp://h/x?ticket=secret-ticket", "Invalid collaboration relay URL"},
      {"http://127.0.0.1:" + port + "/?ticket=secret-ticket", "Could not connect to the collaboration relay"},
      {"not a url", "Invalid collaboration relay URL"},
      {"ws:///relay", "Invalid collaboration relay URL"},
      {"http://127.0.0.1:" + port, "Could not connect to the collaboration relay"},
      {"ws://127.0.0.1:1/relay", "Could not connect to the collaboration relay"},
  };
  for (const auto& c : cases) {
    auto socket = open(c.url);
    auto events = until_closed(socket);
    ASSERT_EQ(events.size(), 1u) << c.url;
    EXPECT_EQ(describe(events[0]), "Closed: " + std::string(c.reason)) << c.url;
    EXPECT_EQ(describe(events[0]).find("secret"), std::string::npos) << c.url;  // the ticket never shows
  }
}

// Needs a machine with an IPv6 loopback. The scheme and the bracketed host are exactly ten
// characters, so the comparison stops just before the port, which changes from run to run.
TEST(Transport, ConnectsToAnIpv6Literal) {
  ServerOptions options;
  options.ipv6 = true;
  auto server = WsServer::start(options, [](Connection& c) -> net::Task { co_await drain(c, 5s); });
  ASSERT_TRUE(server.has_value()) << server.error();
  EXPECT_EQ((*server)->url().substr(0, 10), "ws://[::1]");
  auto socket = open((*server)->url());
  std::vector<Event<ServerMsg>> seen;
  EXPECT_TRUE(until_connected(socket, seen)) << last_reason(seen);
}

TEST(Transport, QueueHoldsSixteenFramesAndAnUnansweredHandshakeTimesOut) {
  ServerOptions options;
  // The server takes the connection but leaves the upgrade request unanswered, so the client stays
  // in its connecting phase and nothing empties the send queue.
  options.answer_handshake = false;
  auto server = WsServer::start(options, [](Connection& c) -> net::Task { co_await drain(c); });
  ASSERT_TRUE(server.has_value());
  ConnectOptions connect;
  connect.timing.connect_limit = 500ms;
  // Taken before the connection is opened, so the measured time includes the whole connect limit
  // and the lower bound below cannot fail through a late start.
  const auto began = std::chrono::steady_clock::now();
  auto socket = open((*server)->url(), connect);
  // The sends must finish within the 500 ms connect limit, since after it try_send returns an
  // error. Sixteen frames fill the queue, and the seventeenth gives false, which means full and
  // not closed.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(socket.try_send(hello()), true) << i;
  EXPECT_EQ(socket.try_send(hello()), false);
  auto events = until_closed(socket);
  ASSERT_EQ(events.size(), 1u) << last_reason(events);
  EXPECT_EQ(describe(events[0]), "Closed: WebSocket connection timed out");
  EXPECT_GE(std::chrono::steady_clock::now() - began, 500ms);
  // The noted request shows that the client had connected and sent its upgrade, so the time ran
  // out waiting for the answer.
  EXPECT_TRUE(find_note((*server)->notes(), "request"));
  EXPECT_EQ(socket.try_send(hello()).error(), "WebSocket closed");
}

// In each case the handshake succeeds, so Connected comes first, and then one act of the relay
// ends the connection with its own reason.
TEST(Transport, WhatTheRelaySendsCanEndTheConnection) {
  enum Action { Text, Oversized, Masked, Undecodable, CloseFrame, EndOfStream };
  struct Case {
    Action action;
    std::string_view reason;
  };
  const Case cases[] = {
      {Text, "The relay sent a non-binary WebSocket message"},
      {Oversized, "Could not read from the collaboration relay"},
      {Masked, "Could not read from the collaboration relay"},
      {Undecodable, "malformed collaboration frame: invalid variant index"},
      {CloseFrame, "WebSocket closed"},
      {EndOfStream, "WebSocket closed"},
  };
  for (const auto& c : cases) {
    auto server = WsServer::start({}, [action = c.action](Connection& conn) -> net::Task {
      const Bytes noop = frame_of({ServerMsg::Noop{}});
      switch (action) {
        // The payload is a valid Noop, so the text opcode alone can be the cause of the close.
        case Text: co_await conn.send(net::testing::Text, noop); break;
        // 4 x 1,048,576 is 4,194,304, so this payload is one byte longer than 4 MiB.
        case Oversized: co_await conn.send(net::testing::Binary, Bytes(4'194'305, 7)); break;
        // The last argument masks the frame. WebSocket allows masking only from client to server,
        // so the client must refuse this frame although its payload is a valid Noop.
        case Masked: co_await conn.send(net::testing::Binary, noop, true); break;
        // A single byte of 9 names a message variant that does not exist, so the frame itself is
        // read correctly and the decoding fails.
        case Undecodable: co_await conn.send(net::testing::Binary, Bytes(1, 9)); break;
        case CloseFrame: co_await conn.send(net::testing::Close, {}); break;
        // The stream ends with no close frame, which the client reports in the same words as a
        // proper close. There is nothing left to drain, so the handler returns at once.
        case EndOfStream: conn.close(); co_return;
      }
      co_await drain(conn);
    });
    ASSERT_TRUE(server.has_value());
    auto socket = open((*server)->url());
    auto events = until_closed(socket);
    ASSERT_EQ(events.size(), 2u) << c.reason << ": " << last_reason(events);
    EXPECT_EQ(describe(events[0]), "Connected") << c.reason;
    EXPECT_EQ(describe(events[1]), "Closed: " + std::string(c.reason)) << c.reason;
  }
}

// The ping limits are short and the other two long, so that stall and connect_limit do not end a
// connection first. A silent relay is pinged after 300 ms of quiet and given up after 600 ms more
// without an answer, so no sooner than 900 ms. The tick adds some delay on top.
native::Timing quick() {
  native::Timing t;
  t.tick = 50ms;
  t.idle = 300ms;
  t.pong = 600ms;
  t.stall = 5s;
  t.connect_limit = 10s;
  return t;
}

// The relay reads but stays silent, apart from answering the first ping in the second round. With
// no answer the client sends one ping and needs at least 300 + 600 = 900 ms. With one answer the
// quiet period starts again, giving two pings and at least 2 x 300 + 600 = 1,200 ms.
TEST(Transport, ASilentRelayIsPingedThenGivenUp) {
  for (const int answered : {0, 1}) {
    SCOPED_TRACE(answered ? "first ping answered" : "no ping answered");
    auto server = WsServer::start({}, [answered](Connection& c) -> net::Task {
      int pongs = 0;
      const auto deadline = net::Clock::now() + 20s;
      while (auto f = co_await c.read_frame(deadline)) {
        if (f->opcode == net::testing::Ping && pongs < answered) {
          ++pongs;
          // A pong has to carry the payload of the ping it answers.
          co_await c.send(net::testing::Pong, f->payload);
        }
      }
    });
    ASSERT_TRUE(server.has_value());
    const auto t = quick();
    // The quiet time counts from before the connection's clock starts.
    const auto began = std::chrono::steady_clock::now();
    auto socket = open((*server)->url(), {t, nullptr});
    std::vector<Event<ServerMsg>> seen;
    ASSERT_TRUE(until_connected(socket, seen));
    auto events = until_closed(socket);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(describe(events.back()), "Closed: The collaboration relay stopped responding");
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_GE(took, (answered + 1) * t.idle + t.pong);
    std::size_t pings = 0;
    // Opcode 9 is a ping, and these have an empty payload. The comparison gives 0 or 1, so the sum
    // counts the pings.
    for (const auto& n : (*server)->notes()) pings += n == "frame 9 0";
    EXPECT_EQ(pings, static_cast<std::size_t>(answered + 1));
  }
}

// A relay that begins a 60,000-byte frame and then sends one byte at a time
// keeps bytes arriving, so no ping is ever missed; the frame must still
// bring a buffer's worth (or its end) within each `stall` period. A frame
// that comes in as fast as it is sent, a few bytes at a time, is delivered.
TEST(Transport, AFrameTricklingInIsGivenUp) {
  for (const bool trickle : {true, false}) {
    SCOPED_TRACE(trickle ? "one byte at a time" : "the whole frame in pieces");
    // 1 once the header is out, 2 once a byte could not be sent.
    auto stage = std::make_shared<std::atomic<int>>(0);
    auto server = WsServer::start({}, [trickle, stage](Connection& c) -> net::Task {
      // A binary frame with a 16-bit length: 0xEA60 = 60,000 bytes.
      const Bytes header = {0x82, 126, 0xEA, 0x60};
      // 0x82 is the final-fragment bit with the binary opcode, and 126 says that the length
      // follows in the next two bytes. The mask bit is clear, as it must be in frames from a
      // server.
      if (!co_await c.send_raw(header)) co_return;
      *stage = 1;
      if (!trickle) {
        // A Noop message is one byte of payload; padding it to 60,000 bytes
        // would not decode, so the frame's bytes are an undecodable blob and
        // its end is seen as a decode error after the whole frame arrived.
        for (int piece = 0; piece < 60; ++piece)
          if (!co_await c.send_raw(Bytes(1000, 9))) co_return;
        co_await drain(c);
        co_return;
      }
      // At one byte per 10 ms the frame would need at least 600 s, and a 200 ms stall period
      // brings about 20 bytes. The connection is therefore never quiet, yet the frame makes too
      // little progress.
      for (int i = 0; i < 60'000; ++i) {
        // A failed send is how the relay learns that the client has gone, and stage 2 passes this
        // on to the test.
        if (!co_await c.send_raw(Bytes(1, 9))) {
          *stage = 2;
          break;
        }
        co_await net::sleep_until(net::Clock::now() + 10ms);
      }
    });
    ASSERT_TRUE(server.has_value());
    auto t = quick();
    // Shorter than in quick(), so the trickled frame is given up soon, while the frame sent in
    // pieces should still arrive in time.
    t.stall = 200ms;
    auto socket = open((*server)->url(), {t, nullptr});
    auto events = until_closed(socket);
    ASSERT_EQ(events.size(), 2u) << last_reason(events);
    EXPECT_EQ(describe(events[0]), "Connected");
    EXPECT_EQ(describe(events[1]), trickle ? "Closed: Receiving from the collaboration relay timed out"
                                           : "Closed: malformed collaboration frame: invalid variant index");
    // This second connection runs the same handler on the same server and shares the stage counter
    // with the first.
    if (trickle) {
      // The live room's socket is the same connection task: it gives up alike.
      auto [live, job] = LiveSocket::connect((*server)->url(), nullptr, {t, nullptr});
      runtime().spawn(std::move(job));
      auto live_events = until_closed(live);
      EXPECT_EQ(last_reason(live_events), "Closed: Receiving from the collaboration relay timed out");
    }
    EXPECT_GE(stage->load(), 1);
    // A send can still succeed for a short time after the other side has closed, because the bytes
    // only go into a local buffer. So the test waits up to 10 s for the failure.
    if (trickle) {
      // The client closed the stream: a later byte of the relay's failed.
      const auto end = std::chrono::steady_clock::now() + 10s;
      while (stage->load() != 2 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
      EXPECT_EQ(stage->load(), 2) << "the relay could still send";
    }
  }
}

// While the test leaves events untaken, the event queue fills and the reader stops. That time must
// not count as silence from the relay: no ping may go out and no timeout may close the connection
// until the events are taken.
TEST(Transport, UndrainedEventsHoldTheReaderAndItsTimeouts) {
  auto server = WsServer::start({}, [](Connection& c) -> net::Task {
    const Bytes ack = frame_of({ServerMsg::Ack{1}});
    for (int i = 0; i < 40; ++i) co_await c.send(net::testing::Binary, ack);
    co_await drain(c);
  });
  ASSERT_TRUE(server.has_value());
  const auto t = quick();
  auto socket = open((*server)->url(), {t, nullptr});
  // Well past idle + pong + tick while the queue is full.
  std::this_thread::sleep_for(3 * (t.idle + t.pong + t.tick));
  // The sleep above lasts 3 x (300 + 600 + 50) = 2,850 ms, several times what a silent relay would
  // be allowed.
  auto first = socket.poll();
  // 32 waited in the queue; the reader may add more while they are taken.
  ASSERT_GE(first.size(), 32u) << last_reason(first);
  for (const auto& e : first) EXPECT_NE(describe(e).substr(0, 6), "Closed");
  EXPECT_FALSE(find_note((*server)->notes(), "frame 9 0"));
  // With the queue emptied the reader goes on and the clocks run again. The relay has sent its 40
  // messages and drain answers no pings, so the connection now ends with the ping timeout.
  auto rest = until_closed(socket);
  // Connected is among the events but is not counted. The 40 Acks are added up over both batches,
  // so a message lost while the reader was held would show here.
  std::size_t messages = 0;
  for (const auto& e : first) messages += describe(e) == "Message";
  for (const auto& e : rest) messages += describe(e) == "Message";
  EXPECT_EQ(messages, 40u);
  EXPECT_EQ(last_reason(rest), "Closed: The collaboration relay stopped responding");
}

// The socket is destroyed straight after the last try_send, while updates may still be queued. The
// relay must receive the three updates first and the close frame after them.
TEST(Transport, DroppingTheSocketSendsWhatIsQueuedAndACloseFrame) {
  auto server = WsServer::start({}, [](Connection& c) -> net::Task { co_await drain(c); });
  ASSERT_TRUE(server.has_value());
  std::size_t update_size = 0;
  {
    auto socket = open((*server)->url());
    std::vector<Event<ServerMsg>> seen;
    ASSERT_TRUE(until_connected(socket, seen));
    for (std::uint64_t seq = 1; seq <= 3; ++seq) {
      const ClientMsg update{ClientMsg::Update{seq, Bytes(100, 1)}};
      // The size from the last round stands for all three updates, so the test needs sequence
      // numbers 1 to 3 to encode to the same length.
      update_size = update.encode()->size();
      EXPECT_EQ(socket.try_send(update), true);
    }
  }
  const std::string update_note = "frame 2 " + std::to_string(update_size);
  const bool closed = (*server)->wait_for(
      [&](const std::vector<std::string>& notes) {
        // Opcode 8 with size 0 is a close frame without a payload. The updates are counted only up
        // to its position, so one that arrived after the close would not satisfy the condition.
        auto close = find_note(notes, "frame 8 0");
        if (!close) return false;
        std::size_t updates = 0;
        for (std::size_t i = 0; i < *close; ++i) updates += notes[i] == update_note;
        return updates == 3;
      },
      10s);
  // The notes are joined into one string so that a failure shows what the relay did receive.
  std::string notes;
  for (const auto& n : (*server)->notes()) notes += n + "; ";
  EXPECT_TRUE(closed) << notes;
}

// LiveSocket reports the same kinds of events as Socket<> but carries other message types. The
// order is as in the exchange test: hello, one message back, then a close.
TEST(Transport, TheLiveRoomSocketCarriesItsOwnMessages) {
  using tsr_sync_protocol::live::LiveHostMsg;
  using tsr_sync_protocol::live::LiveServerMsg;
  WsServer* self = nullptr;
  auto server = WsServer::start({}, [&self](Connection& c) -> net::Task {
    auto f = co_await c.read_frame(net::Clock::now() + 20s);
    // The raw bytes are compared instead of a decoded message, which pins the wire form of
    // Hello{1} to exactly the two bytes 0 and 1.
    if (f && f->payload.size() == 2 && f->payload[0] == 0 && f->payload[1] == 1) self->note("live hello");
    const Bytes step = *LiveServerMsg{LiveServerMsg::Step{1, 4}}.encode();
    co_await c.send(net::testing::Binary, step);
    co_await c.send(net::testing::Close, {});
    co_await drain(c);
  });
  ASSERT_TRUE(server.has_value());
  self = server->get();
  // The wake callback and the options are left out, so their defaults apply.
  auto [socket, job] = LiveSocket::connect((*server)->url("/live/host/ws?kind=host"));
  runtime().spawn(std::move(job));
  EXPECT_EQ(socket.try_send(LiveHostMsg{LiveHostMsg::Hello{1}}), true);
  auto events = until_closed(socket);
  ASSERT_EQ(events.size(), 3u) << last_reason(events);
  auto* message = std::get_if<Event<LiveServerMsg>::Message>(&events[1].value);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->message, (LiveServerMsg{LiveServerMsg::Step{1, 4}}));
  EXPECT_TRUE(find_note((*server)->notes(), "live hello"));
}

// Reads the events with next() from a coroutine, where the other tests poll. The relay sends an
// Ack and a close frame, and the task collects what it sees until next() has no more values.
TEST(Transport, ATaskCanAwaitTheNextEvent) {
  auto server = WsServer::start({}, [](Connection& c) -> net::Task {
    const Bytes ack = frame_of({ServerMsg::Ack{3}});
    co_await c.send(net::testing::Binary, ack);
    co_await c.send(net::testing::Close, {});
    co_await drain(c);
  });
  ASSERT_TRUE(server.has_value());
  // The task holds its own reference, so the socket lives as long as either the task or the test
  // needs it.
  auto socket = std::make_shared<Socket<>>(open((*server)->url()));
  // Carries the finished list from the runtime's thread to the test's thread.
  std::promise<std::vector<std::string>> seen;
  runtime().spawn([socket, &seen]() -> net::Task {
    std::vector<std::string> out;
    for (;;) {
      // The deadline is set anew on each turn, so each event may take up to 20 s.
      auto got = co_await socket->next(net::Clock::now() + 20s);
      if (got.status != net::Received<Event<ServerMsg>>::Status::Value) {
        // The Closed status differs from the Closed event: the event arrives as a normal value
        // with its reason, and the next call then reports that the stream has ended.
        out.push_back(got.status == net::Received<Event<ServerMsg>>::Status::Closed ? "end" : "timeout");
        break;
      }
      out.push_back(describe(*got.value));
    }
    seen.set_value(out);
  });
  auto f = seen.get_future();
  ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
  // Three events and then the end of the stream, so the reason for closing is delivered before
  // next() reports the end.
  EXPECT_EQ(f.get(), (std::vector<std::string>{"Connected", "Message", "Closed: WebSocket closed", "end"}));
}

}  // namespace
}  // namespace tsr_sync_transport
