// The shared-document catalogue's labels, the app link reader, the reply
// records, and the first-contact handshake against scripted relays.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "crdt/types.hpp"
#include "net/asio.hpp"
#include "net/testing/ws_server.hpp"
#include "session_fixture.hpp"
#include "tsr_cloud_client/runtime.hpp"
#include "tsr_sync_ui/connection.hpp"
#include "tsr_sync_ui/open.hpp"

namespace {

using namespace std::chrono_literals;
using common::Uuid;
using net::testing::Connection;
using net::testing::WsServer;
using tsr_sync_protocol::ClientMsg;
using tsr_sync_protocol::Role;
using tsr_sync_protocol::ServerMsg;
using tsr_sync_ui::open::Catalog;
using tsr_sync_ui::open::Initial;
using tsr_sync_ui::open::Outcome;

constexpr std::string_view kDoc = "67e55044-10b1-426f-9247-bb680e5fe0c8";

Uuid id_of(std::string_view text) { return *Uuid::parse(text); }

TEST(OpenLinks, NativeLinkReadsOnlyTheAppLink) {
  const std::string doc(kDoc);
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"tessarine://open?doc=" + doc, true},
      {"tessarine://open/?doc=" + doc, true},
      {"TESSARINE://open?doc=" + doc, true},
      {"tessarine://open?doc=" + doc + "&from=mail", true},       // other parameters ignored
      {"tessarine://open?%64oc=" + doc, true},                    // the decoded name counts
      {"tessarine://open?doc=" + std::string("67E55044-10B1-426F-9247-BB680E5FE0C8"), true},
      {"tessarine://open?doc=" + doc + "&doc=" + doc, false},      // two, even when equal
      {"tessarine://open?doc=" + doc + "#top", false},
      {"tessarine://open:8080?doc=" + doc, false},
      {"tessarine://ana@open?doc=" + doc, false},
      {"tessarine://ana:secret@open?doc=" + doc, false},
      {"tessarine://OPEN?doc=" + doc, false},
      {"tessarine://auth/?doc=" + doc, false},
      {"tessarine://open/x?doc=" + doc, false},
      {"https://open?doc=" + doc, false},
      {"tessarine://open?doc=not-a-uuid", false},
      {"tessarine://open?doc", false},
      {"tessarine://open", false},
      {"tessarine:open?doc=" + doc, false},
      {"open?doc=" + doc, false},
      {"", false},
  };
  for (const auto& c : cases) {
    const auto got = tsr_sync_ui::open::native_link(c.text);
    if (c.accepted)
      EXPECT_EQ(got, id_of(kDoc)) << c.text;
    else
      EXPECT_EQ(got, std::nullopt) << c.text;
  }
}

TEST(OpenLinks, OfflineCopiesAreLabelledByTitleAndCopy) {
  const Uuid titled = id_of("11111111-1111-4111-8111-111111111111");
  const Uuid twice = id_of("22222222-2222-4222-8222-222222222222");
  const Uuid unknown = id_of("33333333-3333-4333-8333-333333333333");
  const Uuid a = id_of("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
  const Uuid b = id_of("0123abcd-ef01-4234-8567-89abcdef0123");
  const Uuid c = id_of("fedcba98-7654-4321-8fed-cba987654321");
  const Uuid d = id_of("12345678-9abc-4def-8123-456789abcdef");
  Catalog catalog;
  catalog.documents = {{titled, "Roadmap"}, {twice, "Launch"}};
  catalog.copies = {{titled, a}, {twice, b}, {unknown, c}, {twice, d}};
  const std::vector<std::pair<Uuid, std::string>> want = {
      {a, "Roadmap"},
      {b, "Launch \u00b7 0123abcd"},
      {c, "Shared document \u00b7 fedcba98"},
      {d, "Launch \u00b7 12345678"},
  };
  EXPECT_EQ(catalog.offline_copies(), want);
  EXPECT_TRUE(Catalog{}.offline_copies().empty());
}

TEST(OpenLinks, RepliesReadAsTheirRecords) {
  const std::string doc(kDoc);
  auto list = tsr_sync_ui::open::read_list(R"({"documents":[{"id":")" + doc + R"(","title":"Plan","x":1}]})");
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->documents.size(), 1u);
  EXPECT_EQ(list->documents[0], (tsr_sync_ui::open::Named{id_of(kDoc), "Plan"}));
  auto empty = tsr_sync_ui::open::read_list(R"({"documents":[]})");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->documents.empty());

  struct Case {
    std::string body;
    std::optional<std::string> title;
    std::optional<std::string> error_part;
  };
  const Case cases[] = {
      {R"({"user":")" + doc + R"(","role":"editor"})", std::nullopt, std::nullopt},
      {R"({"user":")" + doc + R"(","role":"editor","title":null})", std::nullopt, std::nullopt},
      {R"({"user":")" + doc + R"(","role":"editor","title":"Plan"})", "Plan", std::nullopt},
      {R"([")" + doc + R"(","viewer","Plan"])", "Plan", std::nullopt},
      {R"({"user":")" + doc + R"("})", std::nullopt, "missing field `role`"},
      {R"({"user":"x","role":"editor"})", std::nullopt, "UUID"},
      {R"({"user":")" + doc + R"(","role":"boss"})", std::nullopt, "boss"},
  };
  for (const auto& c : cases) {
    auto got = tsr_sync_ui::open::read_membership(c.body);
    if (c.error_part) {
      ASSERT_FALSE(got) << c.body;
      EXPECT_NE(got.error().find(*c.error_part), std::string::npos) << c.body << " → " << got.error();
      continue;
    }
    ASSERT_TRUE(got) << c.body << " → " << got.error();
    EXPECT_EQ(got->user, id_of(kDoc));
    EXPECT_EQ(got->title, c.title) << c.body;
  }
}

// A relay that reads the join, sends the given messages and then either
// keeps reading until the client goes or closes at once.
struct Scripted {
  std::unique_ptr<WsServer> server;
  std::shared_ptr<std::optional<ClientMsg>> join = std::make_shared<std::optional<ClientMsg>>();
};

Scripted scripted(std::vector<ServerMsg> replies) {
  Scripted out;
  auto join = out.join;
  auto server = WsServer::start({}, [replies, join](Connection& c) -> net::Task {
    const auto deadline = net::Clock::now() + 20s;
    while (auto frame = co_await c.read_frame(deadline)) {
      if (frame->opcode != net::testing::Binary) continue;
      tsr_sync_protocol::WireReader reader(frame->payload);
      *join = ClientMsg::read(reader);
      break;
    }
    for (const auto& m : replies) co_await c.send(net::testing::Binary, *m.encode());
    while (auto frame = co_await c.read_frame(deadline)) {
      if (frame->opcode == net::testing::Close) break;
    }
    c.close();
  });
  EXPECT_TRUE(server) << server.error();
  out.server = std::move(*server);
  return out;
}

Outcome<Initial> handshake(tsr_sync_transport::Socket<> socket, const Uuid& account) {
  auto job = tsr_sync_ui::open::initial_document(std::move(socket), id_of(kDoc), account);
  return tsr_sync_ui::testing::run_job<Outcome<Initial>>([&] { return job(); });
}

ServerMsg welcome(const Uuid& account, bool bootstrap = false, std::uint32_t lane = 7) {
  ServerMsg::Welcome w;
  w.lane = lane;
  w.role = Role::Editor;
  w.granted = Role::Editor;
  w.versions = crdt::VersionVector().encode();
  w.member = tsr_sync_protocol::Member{account, "Ana", 3, Role::Editor};
  w.bootstrap = bootstrap;
  return {w};
}

ServerMsg part(std::uint32_t offset, std::uint32_t total, std::vector<std::uint8_t> bytes) {
  return {ServerMsg::Snapshot{offset, total, std::move(bytes)}};
}

TEST(OpenHandshake, AssemblesTheSnapshotAfterTheWelcome) {
  const Uuid account = id_of("44444444-4444-4444-8444-444444444444");
  auto relay = scripted({welcome(account), part(0, 5, {1, 2, 3}), part(3, 5, {4, 5})});
  auto got = handshake(tsr_sync_ui::connection::connect(relay.server->url(), nullptr), account);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->document, std::string(kDoc));
  EXPECT_EQ(got->role, "editor");
  EXPECT_EQ(got->lane, 7u);
  EXPECT_EQ(got->snapshot, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(got->version, crdt::VersionVector().encode());
  const auto replica = Uuid::parse(got->replica);
  ASSERT_TRUE(replica);
  EXPECT_EQ(replica->version(), 4);
  ASSERT_TRUE(*relay.join);
  const auto* hello = std::get_if<ClientMsg::Hello>(&(*relay.join)->msg);
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->version, 2);
  EXPECT_EQ(hello->replica, *replica);
  EXPECT_EQ(hello->document, id_of(kDoc));
  EXPECT_EQ(hello->lane, std::nullopt);
  EXPECT_TRUE(hello->snapshot);
  EXPECT_EQ(hello->versions, crdt::VersionVector().encode());
}

TEST(OpenHandshake, RefusesWhatIsNotACompleteSnapshot) {
  const Uuid account = id_of("44444444-4444-4444-8444-444444444444");
  const Uuid other = id_of("55555555-5555-4555-8555-555555555555");
  const std::string incomplete(tsr_sync_ui::open::kIncompleteSnapshot);
  const std::string misplaced = "invalid collaboration snapshot part";
  ServerMsg::Rejected rejected{tsr_sync_protocol::RejectCode::Denied, "Access denied for this document."};
  struct Case {
    std::string name;
    std::vector<ServerMsg> replies;
    std::string want;
  };
  const Case cases[] = {
      {"bootstrap welcome", {welcome(account, true)}, incomplete},
      {"lane 0", {welcome(account, false, 0)}, incomplete},
      {"second welcome", {welcome(account), part(0, 4, {1}), welcome(account)}, incomplete},
      {"update before the snapshot", {welcome(account), ServerMsg{ServerMsg::Update{{1, 2}, std::nullopt}}}, incomplete},
      {"part before the welcome", {part(0, 2, {1, 2})}, incomplete},
      {"another account", {welcome(other)}, std::string(tsr_sync_ui::open::kAccountChanged)},
      {"misplaced part", {welcome(account), part(2, 5, {1})}, misplaced},
      {"relay error", {ServerMsg{rejected}}, "Access denied for this document."},
  };
  for (const auto& c : cases) {
    auto relay = scripted(c.replies);
    auto got = handshake(tsr_sync_ui::connection::connect(relay.server->url(), nullptr), account);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.want) << c.name;
  }
}

TEST(OpenHandshake, AnEndedStreamIsAClosedSocket) {
  const Uuid account = id_of("44444444-4444-4444-8444-444444444444");
  // The connection task never runs: its end of the events goes with it.
  auto [socket, job] = tsr_sync_transport::Socket<>::connect("ws://127.0.0.1:9/relay");
  job = nullptr;
  auto got = handshake(std::move(socket), account);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), tsr_sync_ui::open::kSocketClosed);
}

}  // namespace
