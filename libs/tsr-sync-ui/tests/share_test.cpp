// The share sheet's model: expiry texts, titles, links, the action's debug
// text and equality, `blocked`, the reply records, and `run` against the
// loopback cloud: the calls it makes, the bodies it sends and the checks on
// a `Created` reply.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "session_fixture.hpp"
#include "tsr_sync_ui/kick.hpp"
#include "tsr_sync_ui/share.hpp"

namespace {

namespace share = tsr_sync_ui::share;
using tsr_sync_ui::testing::eventually;
using tsr_sync_ui::testing::Role;
using tsr_sync_ui::testing::uuid;

const common::Uuid kAccount = uuid("aaaaaaaa-0000-4000-8000-00000000000a");
const common::Uuid kDocument = uuid("5e0c4b7a-91d2-4f3e-a6b8-0d1c2b3a4f5e");
const common::Uuid kReplica = uuid("c0c0c0c0-1111-4222-8333-444455556666");
const common::Uuid kSource = uuid("dddddddd-0000-4000-8000-00000000000d");
const common::Uuid kUser = uuid("bbbbbbbb-0000-4000-8000-00000000000b");

TEST(ShareExpiry, ShowsDateTimeAndZoneOrNothing) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"2025-03-14T09:30:00Z", "2025-03-14 09:30 UTC"},
      {"2025-03-14 09:30:00.123456+02:00", "2025-03-14 09:30 UTC+02:00"},
      {"2025-03-14t09:30-00:00", "2025-03-14 09:30 UTC"},
      {"2025-03-14T09:30z", "2025-03-14 09:30 UTC"},
      {"2025-03-14T09:30:00+00:00", "2025-03-14 09:30 UTC"},
      {"2025-03-14T09:30:00-05:30", "2025-03-14 09:30 UTC-05:30"},
      {"9999-99-99T99:99Z", "9999-99-99 99:99 UTC"},  // no calendar checks
      {"2025-03-14T09:30:00", std::nullopt},
      {"2025-03-14T09:30:00+0200", std::nullopt},
      {"2025-03-14T09:30:00+02:00:00", std::nullopt},
      {"2025-03-14", std::nullopt},
      {"2025/03/14T09:30:00Z", std::nullopt},
      {"2025-03-14X09:30Z", std::nullopt},
      {"2025-03-14T0930:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(share::expiry(text), shown) << text;
}

TEST(ShareTitle, KeepsTheFirst200Characters) {
  std::string title;
  for (int i = 0; i < 125; ++i) title += "a\u00e9";  // 250 characters, 375 bytes
  const std::string kept = share::shared_title(title);
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "a\u00e9";
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(share::shared_title("Short"), "Short");
}

TEST(ShareLinks, AppAndEditorLinks) {
  const std::string id = kDocument.to_string();
  EXPECT_EQ(share::url(share::CopyLink::App, id), "tessarine://open?doc=" + id);
  EXPECT_EQ(share::url(share::CopyLink::Editor, id, "https://edit.example/"),
            "https://edit.example/?edit=" + id);
  EXPECT_EQ(share::url(share::CopyLink::Editor, id, "https://edit.example//"),
            "https://edit.example/?edit=" + id);
  EXPECT_EQ(share::url(share::CopyLink::Editor, id, "https://edit.example"),
            "https://edit.example/?edit=" + id);
  EXPECT_EQ(share::copied(share::CopyLink::App), "App link copied.");
  EXPECT_EQ(share::copied(share::CopyLink::Editor), "Editor link copied.");
  EXPECT_EQ(share::debug_name(share::CopyLink::Editor), "Editor");
  EXPECT_EQ(share::debug_name(share::CopyLink::App), "App");
  // This build has no web editor address.
  EXPECT_EQ(share::editor_origin(), "");
}

TEST(ShareAction, DebugTextAndEquality) {
  using namespace share::actions;
  const share::SessionId session{7};
  EXPECT_EQ((share::Action{Open{session}}.debug()), "Open(SessionId(7))");
  EXPECT_EQ((share::Action{Close{}}.debug()), "Close");
  EXPECT_EQ((share::Action{Copy{share::CopyLink::Editor}}.debug()), "Copy(Editor)");
  EXPECT_EQ((share::Action{Assign{kUser, Role::Viewer}}.debug()),
            "Assign(" + kUser.to_string() + ", Viewer)");
  EXPECT_EQ((share::Action{RemoveFromMenu{session, kUser}}.debug()),
            "RemoveFromMenu(SessionId(7), " + kUser.to_string() + ")");
  EXPECT_EQ((share::Action{Revoke{"a@b.c"}}.debug()), "Revoke(\"a@b.c\")");
  EXPECT_EQ((share::Action{Assign{kUser, Role::Editor}}),
            (share::Action{Assign{kUser, Role::Editor}}));
  EXPECT_NE((share::Action{Assign{kUser, Role::Editor}}),
            (share::Action{Assign{kUser, Role::Viewer}}));
  EXPECT_NE((share::Action{End{}}), (share::Action{ConfirmEnd{}}));
  // As a UI payload.
  const auto a = share::open_invites(session);
  EXPECT_EQ(a, tsr_design::action::Action::message(share::Action{Open{session}}));
  EXPECT_NE(a, tsr_design::action::Action::message(share::Action{Open{share::SessionId{8}}}));
  ASSERT_NE(share::remove_participant(session, kUser).get<share::Action>(), nullptr);
  EXPECT_EQ(*share::remove_participant(session, kUser).get<share::Action>(),
            (share::Action{RemoveFromMenu{session, kUser}}));
  EXPECT_EQ(a.debug(), "Open(SessionId(7))");
}

TEST(ShareSheet, BlockedWhileARequestOfTheSessionIsPending) {
  share::Sheet sheet;
  EXPECT_FALSE(sheet.blocked(share::SessionId{1}));
  auto [tx, rx] = net::channel<tsr_sync_ui::open::Outcome<share::Reply>>(1);
  sheet.pending.push_back(
      share::Pending{std::move(rx), kAccount, share::SessionId{1}, kReplica, kDocument});
  EXPECT_TRUE(sheet.blocked(share::SessionId{1}));
  EXPECT_FALSE(sheet.blocked(share::SessionId{2}));
}

TEST(ShareReplies, RosterShapes) {
  const std::string person =
      R"({"user_id":")" + kUser.to_string() + R"(","name":"Bo","role":"editor"})";
  auto full = share::read_roster(
      R"({"members":[)" + person +
      R"(],"invites":[{"email":"a@b.c","role":"viewer","expires_at":null},{"email":"d@e.f","role":"commenter"},)"
      R"({"email":"g@h.i","role":"editor","expires_at":"2025-03-14T09:30:00Z"}],"extra":1})");
  ASSERT_TRUE(full) << full.error();
  ASSERT_EQ(full->members.size(), 1u);
  EXPECT_EQ(full->members[0], (share::Person{kUser, "Bo", Role::Editor}));
  ASSERT_EQ(full->invites.size(), 3u);
  EXPECT_EQ(full->invites[0].expires_at, std::nullopt);
  EXPECT_EQ(full->invites[1].expires_at, std::nullopt);
  EXPECT_EQ(full->invites[2].expires_at, "2025-03-14T09:30:00Z");
  const char* bad[] = {
      R"({"members":[]})",
      R"({"members":[],"invites":[{"email":"a@b.c"}]})",
      R"({"members":[],"invites":[],"invites":[]})",
      R"({"members":[{"user_id":"nope","name":"x","role":"editor"}],"invites":[]})",
      R"({"members":[],"invites":[{"email":"a@b.c","role":"admin"}]})",
      "not json",
  };
  for (const char* body : bad) {
    auto read = share::read_roster(body);
    ASSERT_FALSE(read) << body;
    EXPECT_EQ(read.error(), "Could not read the Vandrel response") << body;
  }
}

// The loopback cloud answers the share routes with what a test set, and
// keeps every request of them.
class ShareRun : public tsr_sync_ui::testing::SessionTest {
 protected:
  struct Seen {
    std::string method, target, body;
  };
  void SetUp() override {
    SessionTest::SetUp();
    fake_->route(
        [this](const net::testing::HttpRequest& r) -> std::optional<net::testing::HttpReply> {
          if (r.target.find("/shared/tessarine/sync/documents") != 0 ||
              r.target.find("/tickets") != std::string::npos)
            return std::nullopt;
          std::lock_guard lock(mutex_);
          seen_.push_back({r.method, r.target, r.body});
          if (r.method == "GET") return net::testing::HttpReply::json(roster_status_, roster_);
          if (r.target == "/shared/tessarine/sync/documents")
            return net::testing::HttpReply::json(200, created_);
          return net::testing::HttpReply::json(change_status_, "{}");
        });
  }

  std::string created(const common::Uuid& id, std::uint32_t lane, std::string_view role = "owner",
                      const common::Uuid& replica = kReplica, const common::Uuid& user = kAccount) {
    return R"({"user":")" + user.to_string() + R"(","source":")" + kSource.to_string() +
           R"(","id":")" + id.to_string() + R"(","replica":")" + replica.to_string() +
           R"(","lane":)" + std::to_string(lane) + R"(,"role":")" + std::string(role) + R"("})";
  }

  tsr_sync_ui::open::Outcome<share::Reply> run(share::Request request) {
    auto job = share::run(cloud_ ? *cloud_ : *(cloud_ = signed_in()), kAccount, kDocument, kReplica,
                          std::move(request));
    auto rx = tsr_sync_ui::open::kick<share::Reply>(std::move(job), nullptr);
    std::optional<tsr_sync_ui::open::Outcome<share::Reply>> out;
    EXPECT_TRUE(eventually([&] {
      auto got = rx.try_recv();
      if (got.status == net::Received<tsr_sync_ui::open::Outcome<share::Reply>>::Status::Value)
        out = std::move(*got.value);
      return out.has_value();
    }));
    return out ? std::move(*out) : std::unexpected(std::string("no result"));
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::string created_;
  std::string roster_ = R"({"members":[],"invites":[]})";
  unsigned roster_status_ = 200;
  unsigned change_status_ = 200;
  std::optional<tsr_cloud_client::cloud::Cloud> cloud_;
};

const std::string kMembers =
    "/shared/tessarine/sync/documents/" + kDocument.to_string() + "/members";

TEST_F(ShareRun, CreateChecksTheBinding) {
  struct Case {
    std::string reply;
    std::optional<std::string> error;  // none: Started
  };
  const std::vector<Case> cases = {
      {created(kDocument, 7), std::nullopt},
      {created(kDocument, 262'143), std::nullopt},
      {created(kDocument, 262'144), "Invalid collaboration lane"},
      {created(kDocument, 7, "editor"), "Invalid document binding from Vandrel Cloud"},
      {created(kDocument, 0), "Invalid document binding from Vandrel Cloud"},
      {created(kDocument, 7, "owner", kSource), "Invalid document binding from Vandrel Cloud"},
      {created(kDocument, 7, "owner", kReplica, kUser),
       "Invalid document binding from Vandrel Cloud"},
      {created(kSource, 7), "Invalid document binding from Vandrel Cloud"},
      {R"({"user":"x"})", "Could not read the Vandrel response"},
  };
  for (const Case& c : cases) {
    created_ = c.reply;
    auto out = run(share::requests::Create{"Deck", std::nullopt});
    if (!c.error) {
      ASSERT_TRUE(out) << out.error() << " for " << c.reply;
      const auto* started = std::get_if<share::replies::Started>(&*out);
      ASSERT_NE(started, nullptr);
      EXPECT_EQ(started->source, kSource);
    } else {
      ASSERT_FALSE(out) << c.reply;
      EXPECT_EQ(out.error(), *c.error) << c.reply;
    }
  }
  const auto requests = seen();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/shared/tessarine/sync/documents");
  EXPECT_EQ(requests[0].body, R"({"id":")" + kDocument.to_string() + R"(","replica":")" +
                                  kReplica.to_string() + R"(","title":"Deck"})");
}

TEST_F(ShareRun, AnExpiredShareOfTheSameIdIsSharedAgainUnderTheReplica) {
  created_ = created(kReplica, 9);
  auto out = run(share::requests::Create{"Deck", kDocument});
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(std::get<share::replies::Started>(*out).lane.index(), 9u);
  EXPECT_NE(seen().at(0).body.find(R"("id":")" + kReplica.to_string()), std::string::npos);
  // The reply must echo the id sent.
  created_ = created(kDocument, 9);
  auto mismatch = run(share::requests::Create{"Deck", kDocument});
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error(), "Invalid document binding from Vandrel Cloud");
}

TEST_F(ShareRun, MemberCallsAndTheirRosters) {
  roster_ = R"({"members":[{"user_id":")" + kUser.to_string() +
            R"(","name":"Bo","role":"viewer"}],"invites":[]})";
  auto loaded = run(share::requests::Load{});
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(std::get<share::replies::Loaded>(*loaded).roster.members.at(0).role, Role::Viewer);

  auto invited = run(share::requests::Invite{"a@b.c", Role::Commenter});
  ASSERT_TRUE(invited) << invited.error();
  EXPECT_EQ(std::get<share::replies::Invited>(*invited).email, "a@b.c");

  auto assigned = run(share::assign(kUser, Role::Editor));
  ASSERT_TRUE(assigned) << assigned.error();
  EXPECT_TRUE(std::holds_alternative<share::replies::Loaded>(*assigned));

  auto revoked = run(share::revoke("a@b.c"));
  ASSERT_TRUE(revoked) << revoked.error();

  auto removed = run(share::requests::Remove{kUser});
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(std::get<share::replies::Removed>(*removed).user, kUser);

  auto ended = run(share::requests::End{});
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_TRUE(std::holds_alternative<share::replies::Ended>(*ended));

  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"GET", kMembers, ""},
      {"POST", kMembers, R"({"email":"a@b.c","role":"commenter"})"},
      {"GET", kMembers, ""},
      {"POST", kMembers, R"({"role":"editor","user":")" + kUser.to_string() + R"("})"},
      {"GET", kMembers, ""},
      {"DELETE", kMembers, R"({"email":"a@b.c"})"},
      {"GET", kMembers, ""},
      {"DELETE", kMembers, R"({"user":")" + kUser.to_string() + R"("})"},
      {"DELETE", "/shared/tessarine/sync/documents/" + kDocument.to_string(), ""},
  };
  const auto requests = seen();
  ASSERT_EQ(requests.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(requests[i].method, std::get<0>(expected[i])) << i;
    EXPECT_EQ(requests[i].target, std::get<1>(expected[i])) << i;
    EXPECT_EQ(requests[i].body, std::get<2>(expected[i])) << i;
  }
}

TEST_F(ShareRun, FailuresStopTheRunAndARosterWithoutInvitesIsUnreadable) {
  roster_ = R"({"members":[]})";
  auto loaded = run(share::requests::Load{});
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "Could not read the Vandrel response");
  // A failed first call reads no roster.
  change_status_ = 500;
  const std::size_t before = seen().size();
  auto invited = run(share::requests::Invite{"a@b.c", Role::Editor});
  ASSERT_FALSE(invited);
  EXPECT_EQ(seen().size(), before + 1);
  // The change made, the roster read failing: its error is the result.
  change_status_ = 200;
  roster_status_ = 500;
  auto assigned = run(share::assign(kUser, Role::Viewer));
  ASSERT_FALSE(assigned);
  EXPECT_EQ(seen().size(), before + 3);
}

}  // namespace
