/*
 * Drives browser and email sign-in, token renewal, sign-out and restore against a fake server and
 * a credential store held by the fixture. A browser sign-in runs from start_auth, which stores an
 * attempt and opens a URL, through the fake server's authorize, to the callback's code and then
 * exchange, which swaps the stored attempt for a session. A script named xdg-open stands in for
 * the browser and records what it was given, so tests can read the URL back and search it for
 * secrets. PATH and HOME are changed for the whole process during each fixture test and put back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cloud_fixture.hpp"

namespace tsr_cloud_client::cloud::testing {
namespace {

namespace fs = std::filesystem;
using Signed = std::expected<Account, std::string>;
using Done = std::expected<void, std::string>;
using Value = std::expected<json_text::Value, std::string>;
using Flag = std::expected<bool, std::string>;
using TokensOr = std::expected<Tokens, std::string>;
using IdentityOr = std::expected<AccountIdentity, std::string>;
using Pending = std::expected<std::optional<PendingAuth>, std::string>;

// A missing file reads as an empty string and not as an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text of every file under dir.
std::string everything_under(const fs::path& dir) {
  std::string out;
  // With an error code the walk ends quietly at a directory it cannot read, where the other
  // overload would throw.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) out += read_file(it->path());
  return out;
}

// A fake xdg-open first on PATH that writes its arguments and environment
// to files (outside HOME) and exits with the status in "status", and a
// HOME of the test's own.
class SignIn : public CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    char pattern[] = "/tmp/tsr-sign-in-XXXXXX";
    // mkdtemp replaces the X's in pattern itself, so the buffer must be a writable array, and it
    // is copied to dir_ only after the call.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "home");
    std::ofstream script(dir_ / "bin" / "xdg-open");
    // The script appends each argument on a line of its own, so argv grows over several launches
    // within one test. It exits with 0 unless a status file is present.
    script << "#!/bin/sh\n"
           << "out='" << dir_.string() << "'\n"
           << "printf '%s\\n' \"$@\" >> \"$out/argv\"\n"
           << "env >> \"$out/env\"\n"
           << "[ -f \"$out/status\" ] && exit $(cat \"$out/status\")\n"
           << "exit 0\n";
    // Closed before use, so that the text is on disk and the file is not still open for writing
    // when it is executed.
    script.close();
    fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The old values are copied because setenv may invalidate the pointers getenv returned. A
    // variable that was unset comes back as an empty one.
    old_path_ = path ? path : "";
    const char* home = std::getenv("HOME");
    old_home_ = home ? home : "";
    // The fake comes first, while the system directories stay on the path because the script
    // itself runs env and cat.
    setenv("PATH", ((dir_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
    setenv("HOME", (dir_ / "home").c_str(), 1);
  }
  void TearDown() override {
    // The environment is restored before the directory goes, so PATH and HOME do not point at
    // removed directories.
    setenv("PATH", old_path_.c_str(), 1);
    setenv("HOME", old_home_.c_str(), 1);
    fs::remove_all(dir_);
    CloudTest::TearDown();
  }
  // The URL the browser was last asked to open.
  std::string opened() {
    // The last line is the latest URL because the launcher passes the URL as its only argument.
    // With no launch yet the result is empty.
    std::istringstream lines(read_file(dir_ / "argv"));
    std::string line, last;
    while (std::getline(lines, line)) last = line;
    return last;
  }
  static std::string query_value(const std::string& url, const std::string& name) {
    // The first match wins and a missing name gives an empty string. For a URL without a question
    // mark, npos + 1 wraps to 0 and the whole string is parsed.
    for (const auto& [k, v] : form_decode(url.substr(url.find('?') + 1)))
      if (k == name) return v;
    return {};
  }

  fs::path dir_;
  std::string old_path_, old_home_;
};

bool lower_hex(std::string_view s) {
  // An empty string passes too, so callers check the length separately.
  return std::ranges::all_of(
      s, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

TEST_F(SignIn, StartAuthOpensTheSignInPage) {
  Cloud cloud = make();
  const auto document = *common::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
  auto pending = cloud.start_auth(false, document);
  ASSERT_TRUE(pending.has_value()) << pending.error();
  // 64 hex digits carry 32 bytes, and the 32 digits of the state carry 16.
  EXPECT_EQ(pending->verifier.size(), 64u);
  EXPECT_TRUE(lower_hex(pending->verifier));
  EXPECT_EQ(pending->state.size(), 32u);
  EXPECT_TRUE(lower_hex(pending->state));
  // Guards against a verifier made of one 16-byte value written twice.
  EXPECT_NE(pending->verifier.substr(0, 32), pending->verifier.substr(32));

  const std::string url = opened();
  EXPECT_TRUE(url.starts_with(fake_->cloud_url() + "desktop-auth?challenge=")) << url;
  const std::string challenge = query_value(url, "challenge");
  // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character, unpadded base64url needs 43
  // characters.
  EXPECT_EQ(challenge.size(), 43u);
  EXPECT_EQ(challenge, pkce_challenge(pending->verifier));
  // The whole URL is compared, so an extra parameter would fail here as well.
  EXPECT_EQ(url, fake_->cloud_url() + "desktop-auth?challenge=" + challenge +
                     "&state=" + pending->state + "&intent=sign-in");
  // The stored attempt keeps its declared key order.
  EXPECT_EQ(store_->items().at(cloud.pending_id()),
            R"({"verifier":")" + pending->verifier + R"(","state":")" + pending->state +
                R"(","started":)" + std::to_string(pending->started) +
                R"(,"web_document":"67e55044-10b1-426f-9247-bb680e5fe0c8"})");
  // Reading the stored text back must give an equal attempt, the document ID included.
  EXPECT_EQ(cloud.restore_pending(), Pending(std::optional<PendingAuth>(*pending)));

  auto creating = cloud.start_auth(true, std::nullopt);
  ASSERT_TRUE(creating.has_value());
  EXPECT_TRUE(opened().ends_with("&intent=create"));
  // Both attempts use the same store key, so the second has replaced the first. An absent document
  // leaves its key out altogether instead of writing null.
  EXPECT_EQ(store_->items().at(cloud.pending_id()).find("web_document"), std::string::npos);
  // The browser is given the URL alone; neither the verifier nor the seed reach it.
  const std::string child = read_file(dir_ / "argv") + read_file(dir_ / "env");
  EXPECT_EQ(child.find(pending->verifier), std::string::npos);
  EXPECT_EQ(child.find(creating->verifier), std::string::npos);
  EXPECT_EQ(child.find(tsr_cloud_client::testing::seed_text(test_seed())), std::string::npos);
  // The variable's name is searched for as well as its value, which shows that it was taken out of
  // the child's environment and not merely blanked.
  EXPECT_EQ(child.find("TESSARINE_CLOUD_SIGNING_SEED"), std::string::npos);
}

TEST_F(SignIn, AFailingBrowserRemovesTheAttempt) {
  // The temporary stream closes at the end of the statement, so the script can read the 3 when it
  // runs.
  std::ofstream(dir_ / "status") << "3";
  Cloud cloud = make();
  EXPECT_EQ(cloud.start_auth(false, std::nullopt).error(), "Could not open your browser");
  // The attempt must not stay behind when the browser fails, or a later restore would offer a
  // sign-in whose page was never opened.
  EXPECT_FALSE(store_->items().contains(cloud.pending_id()));
  EXPECT_EQ(cloud.restore_pending(), Pending(std::optional<PendingAuth>()));

  // A clock before 1970 starts nothing.
  fs::remove(dir_ / "status");
  // With the record of the first launch removed, a file found at the end of the test could only
  // come from a second one.
  fs::remove(dir_ / "argv");
  Options o = options();
  // The clock reads one second before the epoch, a time that the unsigned start field could not
  // hold.
  o.clock = std::make_shared<common::ManualClock>(-1'000);
  Cloud before = make(o);
  EXPECT_EQ(before.start_auth(false, std::nullopt).error(), "The system clock is invalid");
  EXPECT_FALSE(store_->items().contains(before.pending_id()));
  EXPECT_FALSE(fs::exists(dir_ / "argv"));
}

TEST(PendingAuthCallback, TheCallbackTable) {
  // The attempt starts at 1,000,000 seconds and the clock below reads 1,000,000,000 ms, the same
  // moment, so no row fails because of its age.
  PendingAuth pending{std::string(64, 'a'), "0123456789abcdef0123456789abcdef", 1'000'000,
                      std::nullopt};
  const common::ManualClock clock(1'000'000'000);
  const std::string state = "state=" + pending.state;
  // The longest code accepted; the table's last row adds one byte and is treated as having no
  // code.
  const std::string code_4096(4096, 'c');
  const std::string invalid = "The sign-in link is invalid or has expired";
  const std::string other = "The sign-in link belongs to a different attempt";
  const std::string no_code = "The sign-in link has no authorization code";
  const std::string error =
      "Vandrel couldn\u2019t complete this sign-in link. Start sign-in again.";
  struct Case {
    std::string url;
    std::expected<std::string, std::string> want;
  };
  // The rows also fix which complaint wins. The URL's shape comes first, then the state, which
  // must appear exactly once and match, then a reported error, even beside a good code, and last
  // the code, which must appear once and not be empty. Parameter order is free, and values are
  // form-decoded, so a+b%2Fc becomes "a b/c".
  const Case cases[] = {
      {"tessarine://auth/callback?" + state + "&code=abc", "abc"},
      {"tessarine://auth/callback?code=a+b%2Fc&" + state, "a b/c"},
      {"tessarine://auth/callback/?" + state + "&code=abc", std::unexpected(invalid)},
      {"tessarine://auth:8080/callback?" + state + "&code=abc", std::unexpected(invalid)},
      {"tessarine://Auth/callback?" + state + "&code=abc", std::unexpected(invalid)},
      {"tessarine://auth/Callback?" + state + "&code=abc", std::unexpected(invalid)},
      {"tessarines://auth/callback?" + state + "&code=abc", std::unexpected(invalid)},
      {"tessarine://user@auth/callback?" + state + "&code=abc", std::unexpected(invalid)},
      {"tessarine://auth/callback?" + state + "&code=abc#frag", std::unexpected(invalid)},
      {"not a url at all", std::unexpected(std::string("Invalid sign-in callback"))},
      {"tessarine://auth/callback?code=abc", std::unexpected(other)},
      {"tessarine://auth/callback?" + state + "&" + state + "&code=abc", std::unexpected(other)},
      {"tessarine://auth/callback?state=ffff&code=abc", std::unexpected(other)},
      {"tessarine://auth/callback?" + state + "&code=abc&error_code=otp_expired",
       std::unexpected(error)},
      {"tessarine://auth/callback?" + state + "&error=access_denied", std::unexpected(error)},
      {"tessarine://auth/callback?" + state, std::unexpected(no_code)},
      {"tessarine://auth/callback?" + state + "&code=", std::unexpected(no_code)},
      {"tessarine://auth/callback?" + state + "&code=a&code=b", std::unexpected(no_code)},
      {"tessarine://auth/callback?" + state + "&code=" + code_4096, code_4096},
      {"tessarine://auth/callback?" + state + "&code=" + code_4096 + "c", std::unexpected(no_code)},
  };
  // The label is cut to 120 characters so that a failing row with a 4096-byte code stays readable.
  for (const auto& c : cases) EXPECT_EQ(pending.code(c.url, clock), c.want) << c.url.substr(0, 120);
}

TEST(PendingAuthCallback, AttemptsLast900Seconds) {
  // The start is kept in seconds while the clock gives milliseconds, so this attempt is valid from
  // 5,000,000 ms up to but not including 5,900,000 ms.
  PendingAuth pending{std::string(64, 'a'), std::string(32, 'b'), 5'000, std::nullopt};
  const std::string url = "tessarine://auth/callback?state=" + pending.state + "&code=x";
  struct Case {
    std::int64_t now_ms;
    bool expired;
  };
  // A clock before the start counts as expired too, so turning the clock back does not lengthen an
  // attempt. The -1 row covers a negative time, which must not turn into a huge unsigned one.
  const Case cases[] = {{4'999'999, true},  {5'000'000, false}, {5'899'999, false},
                        {5'899'000, false}, {5'900'000, true},  {-1, true}};
  for (const auto& c : cases) {
    const common::ManualClock clock(c.now_ms);
    EXPECT_EQ(pending.expired(clock), c.expired) << c.now_ms;
    // code checks the age as well, so a caller that never asks expired still cannot use a stale
    // link.
    EXPECT_EQ(pending.code(url, clock).has_value(), !c.expired) << c.now_ms;
  }
  // In plain 64-bit arithmetic, max - 10 plus 900 would wrap round to 889.
  PendingAuth late{"v", "s", std::numeric_limits<std::uint64_t>::max() - 10, std::nullopt};
  EXPECT_TRUE(late.expired(common::ManualClock(1'000)));  // the end saturates
}

TEST_F(SignIn, ABrowserSignInStoresTheSessionAndDropsTheAttempt) {
  // A manual clock set to the present lets the test step past the expiry later without waiting.
  auto clock = std::make_shared<common::ManualClock>(common::system_clock().now_ms());
  Options o = options();
  o.clock = clock;
  Cloud cloud = make(o);
  auto pending = cloud.start_auth(false, std::nullopt);
  ASSERT_TRUE(pending.has_value());
  // The sign-in page hands the browser back to the application.
  const std::string code = fake_->authorize(query_value(opened(), "challenge"));
  const std::string callback =
      "tessarine://auth/callback?state=" + pending->state + "&code=" + code;
  // The callback is checked locally first; only the code it yields is passed to exchange.
  auto got = pending->code(callback, *clock);
  ASSERT_TRUE(got.has_value()) << got.error();
  auto account = run_job<Signed>([&] { return cloud.exchange(*pending, *got); });
  ASSERT_TRUE(account.has_value()) << account.error();
  EXPECT_EQ(account->name(), "Ada");
  EXPECT_EQ(account->efforts, (std::vector<Effort>{Effort::Light, Effort::Max}));
  // Success stores the session and removes the attempt, which leaves nothing for restore_pending
  // to pick up.
  EXPECT_TRUE(store_->items().contains(cloud.credential_id()));
  EXPECT_FALSE(store_->items().contains(cloud.pending_id()));
  const auto exchanged = fake_->requests(Side::Auth);
  // The exchange costs a single request to the auth side.
  ASSERT_EQ(exchanged.size(), 1u);
  EXPECT_EQ(exchanged[0].request.target, "/auth/v1/token?grant_type=pkce");
  EXPECT_EQ(exchanged[0].request.body,
            R"({"auth_code":")" + code + R"(","code_verifier":")" + pending->verifier + R"("})");
  expect_all_signed();

  // A code used twice, or an attempt past its time, goes nowhere.
  EXPECT_EQ(run_job<Signed>([&] { return cloud.exchange(*pending, *got); }).error(),
            "Vandrel could not renew or complete this sign-in. Start sign-in again.");
  // The clock has not moved since the start, so 900 seconds more reaches the excluded end of the
  // attempt's life.
  clock->advance(900'000);
  // The same call now gives the expiry sentence in place of the server's refusal, so the attempt's
  // age decides before the used code does.
  EXPECT_EQ(run_job<Signed>([&] { return cloud.exchange(*pending, *got); }).error(),
            "The sign-in link is invalid or has expired");
  // An expired stored attempt is dropped at restore.
  ASSERT_TRUE(store_->save(cloud.pending_id(), pending->to_json()).has_value());
  EXPECT_EQ(cloud.restore_pending(), Pending(std::optional<PendingAuth>()));
  EXPECT_FALSE(store_->items().contains(cloud.pending_id()));
  // Here the verifier is a number and not a string. Unreadable data is reported as an error,
  // unlike an expired attempt, which restores as none.
  ASSERT_TRUE(store_->save(cloud.pending_id(), "{\"verifier\":1}").has_value());
  EXPECT_EQ(cloud.restore_pending().error(), "Could not read the stored sign-in attempt");
}

TEST_F(SignIn, TheEmailTable) {
  Cloud cloud = make();
  const std::string address = "Enter the email address that received the code.";
  const std::string numeric = "Enter the numeric code from your latest email.";
  struct Case {
    std::string email, code, want;
  };
  // Each row has one bad field. The email needs an @ sign, no white space inside, the two-byte
  // no-break space included, and at most 254 bytes; the code needs 6 to 10 ASCII digits. The last
  // row has six Arabic-Indic digits, which are digits in Unicode but not in ASCII.
  const Case cases[] = {
      {"", "123456", address},
      {"ada.example.com", "123456", address},
      {"ada @example.com", "123456", address},
      {"ada\u00a0x@example.com", "123456", address},
      {std::string(243, 'a') + "@example.com", "123456", address},  // 255 bytes
      {"ada@example.com", "12345", numeric},
      {"ada@example.com", "12345678901", numeric},
      {"ada@example.com", "12345a", numeric},
      {"ada@example.com", "\u0661\u0662\u0663\u0664\u0665\u0666", numeric},
  };
  for (const auto& c : cases) {
    auto got = run_job<Signed>([&] { return cloud.verify_email_code(c.email, c.code); });
    EXPECT_EQ(got.error(), c.want) << c.email << " " << c.code;
  }
  // The refusals are made locally, so a mistyped address or code does not use up a sign-in attempt
  // on the server.
  EXPECT_TRUE(fake_->requests().empty());

  // 242 letters and the 12 bytes of "@example.com" make 254, and the code has 10 digits, so both
  // fields sit at their upper limits.
  const std::string longest = std::string(242, 'a') + "@example.com";  // 254 bytes
  fake_->expect_email(longest, "0123456789");
  EXPECT_TRUE(
      run_job<Signed>([&] { return cloud.verify_email_code(longest, "0123456789"); }).has_value());
  fake_->expect_email("ada@example.com", "654321");
  // White space round either field is trimmed, and the body checked below holds the trimmed
  // values.
  auto account =
      run_job<Signed>([&] { return cloud.verify_email_code("  ada@example.com \n", " 654321\t"); });
  ASSERT_TRUE(account.has_value()) << account.error();
  const auto seen = fake_->requests(Side::Auth);
  // The two successful sign-ins account for both requests, so index 1 is the trimmed one.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].request.target, "/auth/v1/verify");
  EXPECT_EQ(seen[1].request.body, R"({"email":"ada@example.com","token":"654321","type":"email"})");
  EXPECT_EQ(seen[1].request.header("apikey"), fake_->publishable_key());
  // A code the server refuses.
  EXPECT_EQ(
      run_job<Signed>([&] { return cloud.verify_email_code("ada@example.com", "654321"); }).error(),
      "The code was rejected. Request a fresh email and use its code before opening the link.");
  expect_all_signed();
}

TEST_F(SignIn, AuthStatusesBecomeSentences) {
  Cloud cloud = make();
  struct Case {
    unsigned status;
    std::string email_want, renew_want;
  };
  const std::string rejected =
      "The code was rejected. Request a fresh email and use its code before opening the link.";
  const std::string refused =
      "Vandrel could not renew or complete this sign-in. Start sign-in again.";
  // Rate limiting and an outage read the same whichever call meets them. A plain refusal depends
  // on the call: an email code asks for a fresh email, while a renewal asks the user to start
  // again.
  const Case cases[] = {
      {429, "Too many sign-in attempts. Wait a moment before trying again.",
       "Too many sign-in attempts. Wait a moment before trying again."},
      {503, "Vandrel Auth is temporarily unavailable. Try again in a moment.",
       "Vandrel Auth is temporarily unavailable. Try again in a moment."},
      {400, rejected, refused},
  };
  for (const auto& c : cases) {
    fake_->force_auth_status(c.status);
    EXPECT_EQ(run_job<Signed>([&] {
                return cloud.verify_email_code("ada@example.com", "123456");
              }).error(),
              c.email_want)
        << c.status;
    // auth_token is called directly, with an empty object as its body, since the forced status
    // alone decides the answer.
    EXPECT_EQ(run_job<TokensOr>([&] { return cloud.auth_token("refresh_token", "{}"); }).error(),
              c.renew_want)
        << c.status;
  }
  // A success status is not enough; a reply without tokens must fail as unreadable and not sign in
  // with empty ones.
  fake_->force_auth_status(200);  // 2xx without tokens
  EXPECT_EQ(
      run_job<Signed>([&] { return cloud.verify_email_code("ada@example.com", "123456"); }).error(),
      "Could not read the Vandrel response");

  // The address is read when a Cloud is made, so this has to come before make. The existing cloud
  // keeps the old one.
  setenv("TESSARINE_SUPABASE_URL",
         ("http://127.0.0.1:" + std::to_string(net::testing::closed_port())).c_str(), 1);
  Cloud nowhere = make();
  EXPECT_EQ(run_job<Signed>([&] {
              return nowhere.verify_email_code("ada@example.com", "123456");
            }).error(),
            "Could not connect to Vandrel Auth");
}

TEST_F(SignIn, LongTokensAreStoredWithoutTheAccessToken) {
  // The access token is made long enough that the session is stored without it, as the empty field
  // below shows.
  fake_->set_access_length(3000);
  fake_->expect_email("ada@example.com", "123456");
  {
    // The block ends the first Cloud's life, so the later one can only know what the store holds.
    Cloud cloud = make();
    ASSERT_TRUE(run_job<Signed>([&] {
                  return cloud.verify_email_code("ada@example.com", "123456");
                }).has_value());
    auto stored = parse_as<Tokens>(store_->items().at(cloud.credential_id()));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->access_token, "");
    // The refresh token must survive, because it alone lets the next start renew the session.
    EXPECT_FALSE(stored->refresh_token.empty());
  }
  // The next start restores the refresh token; its first request renews and resends.
  Cloud restarted = make();
  EXPECT_EQ(run_job<Flag>([&] { return restarted.restore(); }), true);
  // Signing in may already have made requests on this side, so the test counts from here.
  const std::size_t before = fake_->requests(Side::Cloud).size();
  auto got = run_job<Value>(
      [&] { return restarted.json(Method::Get, "v1/me", std::nullopt, std::nullopt); });
  ASSERT_TRUE(got.has_value()) << got.error();
  const auto seen = fake_->requests(Side::Cloud);
  // The first request is refused for its empty token, and the second is the same request sent
  // again after the renewal.
  ASSERT_EQ(seen.size(), before + 2);
  // An empty bearer token (the server's parser drops the trailing space).
  EXPECT_EQ(seen[before].request.header("authorization"), "Bearer");
  EXPECT_EQ(fake_->count(Side::Auth, "/auth/v1/token?grant_type=refresh_token"), 1u);
  expect_all_signed();
}

TEST_F(SignIn, TwoConcurrent401sMakeOneRefresh) {
  const Tokens old = fake_->issue();
  Cloud cloud = signed_in(old);
  // Only the server's view changes; the client still holds the token and learns of its expiry from
  // the 401.
  fake_->expire(old.access_token);
  // The delay keeps the first refresh under way while the second request gets its own 401. Without
  // it the two might run one after the other and never compete.
  fake_->set_refresh_delay(300ms);
  std::promise<Value> first, second;
  auto one = first.get_future(), two = second.get_future();
  Cloud a = cloud, b = cloud;  // clones share the slot
  // Both requests are spawned before either is waited for; run_job would finish the first before
  // starting the second.
  runtime::spawn([&]() -> net::Task {
    first.set_value(co_await a.json(Method::Get, "v1/me", std::nullopt, std::nullopt));
  });
  runtime::spawn([&]() -> net::Task {
    second.set_value(co_await b.json(Method::Get, "v1/me", std::nullopt, std::nullopt));
  });
  ASSERT_EQ(one.wait_for(30s), std::future_status::ready);
  ASSERT_EQ(two.wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(one.get().has_value());
  EXPECT_TRUE(two.get().has_value());
  // The later caller has to wait for the refresh in progress and use its result instead of
  // spending the refresh token again.
  EXPECT_EQ(fake_->count(Side::Auth, "/auth/v1/token?grant_type=refresh_token"), 1u);
  // Each of the two requests is sent twice, once with the expired token and once with the new one.
  EXPECT_EQ(fake_->count(Side::Cloud, "/v1/me"), 4u);
}

TEST_F(SignIn, SignOutRestoreAndTheirKeyringErrors) {
  Cloud cloud = make();
  EXPECT_TRUE(run_job<Done>([&] { return cloud.sign_out(); }).has_value());  // nothing stored
  // An empty store is a plain false and not an error.
  EXPECT_EQ(run_job<Flag>([&] { return cloud.restore(); }), false);

  ASSERT_TRUE(store_->save(cloud.credential_id(), "not json").has_value());
  EXPECT_EQ(run_job<Flag>([&] { return cloud.restore(); }).error(),
            "The stored account session could not be read");

  Cloud in = signed_in(fake_->issue());
  // A pending attempt is added to the session so that the later sign-out has two entries to
  // remove.
  ASSERT_TRUE(in.start_auth(false, std::nullopt).has_value());
  store_->set_failing(true);
  // Sign-out must report that the store refused. Clearing memory alone would look like success,
  // and the session would come back at the next start.
  EXPECT_EQ(run_job<Done>([&] { return in.sign_out(); }).error(),
            "Could not remove the Vandrel Cloud session from the keyring");
  // The slot was left as it was.
  EXPECT_TRUE(run_job<Value>([&] {
                return in.json(Method::Get, "v1/me", std::nullopt, std::nullopt);
              }).has_value());
  EXPECT_EQ(run_job<Flag>([&] { return in.restore(); }).error(),
            "Could not read the Vandrel Cloud session from the keyring");
  EXPECT_EQ(in.restore_pending().error(),
            "Could not read the Vandrel Cloud session from the keyring");
  store_->set_failing(false);

  EXPECT_TRUE(run_job<Done>([&] { return in.sign_out(); }).has_value());
  // Sign-out removes the pending attempt along with the session.
  EXPECT_TRUE(store_->items().empty());
  // With the slot empty the call gives this local sentence and not an authorization failure from
  // the server.
  EXPECT_EQ(run_job<Value>([&] {
              return in.json(Method::Get, "v1/me", std::nullopt, std::nullopt);
            }).error(),
            "Sign in to Vandrel Cloud first");
}

TEST_F(SignIn, DeploymentsKeepTheirOwnSessions) {
  Cloud here = make();
  // The address is changed between the two calls to make, so each Cloud belongs to its own
  // deployment.
  setenv("TESSARINE_CLOUD_URL", "http://localhost:1", 1);
  Cloud there = make();
  // The store key depends on the deployment, which keeps a token issued by one from being sent to
  // another.
  EXPECT_NE(here.credential_id(), there.credential_id());
  ASSERT_TRUE(store_->save(here.credential_id(), fake_->issue().to_json()).has_value());
  EXPECT_EQ(run_job<Flag>([&] { return there.restore(); }), false);
  EXPECT_EQ(run_job<Flag>([&] { return here.restore(); }), true);
}

TEST_F(SignIn, TheAccountName) {
  Cloud cloud = signed_in(fake_->issue());
  auto saved = run_job<IdentityOr>([&] { return cloud.save_account_name("  Ada L "); });
  ASSERT_TRUE(saved.has_value()) << saved.error();
  // The name is sent and returned with its spaces, unlike the email and code, which are trimmed.
  EXPECT_EQ(saved->display_name, "  Ada L ");
  const auto seen = fake_->requests(Side::Cloud);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request.method + " " + seen[0].request.target,
            "PATCH /shared/tessarine/live/account");
  EXPECT_EQ(seen[0].request.body, R"({"display_name":"  Ada L "})");
  // An account without an ID is refused as unreadable, even though it has a name.
  fake_->set_account(R"({"account":{"display_name":"no id"}})");
  EXPECT_EQ(run_job<Signed>([&] { return cloud.account(); }).error(),
            "Could not read the Vandrel response");
  expect_all_signed();
}

TEST_F(SignIn, NoSecretReachesStderrOrHome) {
  ::testing::internal::CaptureStderr();
  Cloud cloud = make();
  auto pending = cloud.start_auth(false, std::nullopt);
  ASSERT_TRUE(pending.has_value());
  const std::string code = fake_->authorize(query_value(opened(), "challenge"));
  auto account = run_job<Signed>([&] { return cloud.exchange(*pending, code); });
  ASSERT_TRUE(account.has_value());
  // The tokens are read from the store now because the renewal replaces them and sign-out removes
  // them.
  auto tokens = parse_as<Tokens>(store_->items().at(cloud.credential_id()));
  ASSERT_TRUE(tokens.has_value());
  // Expiring the token makes the next request renew it, so a second pair of tokens passes through
  // the code being watched.
  fake_->expire(tokens->access_token);
  (void)run_job<Value>(
      [&] { return cloud.json(Method::Get, "v1/me", std::nullopt, std::nullopt); });
  auto renewed = parse_as<Tokens>(store_->items().at(cloud.credential_id()));
  ASSERT_TRUE(renewed.has_value());
  (void)run_job<Done>([&] { return cloud.sign_out(); });
  // Captured after sign-out, so the output of the whole session is searched.
  const std::string err = ::testing::internal::GetCapturedStderr();

  const std::string secrets[] = {tsr_cloud_client::testing::seed_text(test_seed()),
                                 pending->verifier,
                                 code,
                                 tokens->access_token,
                                 tokens->refresh_token,
                                 renewed->access_token,
                                 renewed->refresh_token,
                                 fake_->publishable_key()};
  // HOME was set to this directory, while the script's own records lie outside it and are searched
  // separately.
  const std::string home = everything_under(dir_ / "home");
  const std::string child = read_file(dir_ / "argv") + read_file(dir_ / "env");
  for (const auto& secret : secrets) {
    EXPECT_EQ(err.find(secret), std::string::npos) << secret;
    EXPECT_EQ(home.find(secret), std::string::npos) << secret;
    EXPECT_EQ(child.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace tsr_cloud_client::cloud::testing
