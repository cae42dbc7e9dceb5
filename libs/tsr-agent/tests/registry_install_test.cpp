// Installing agents from the ACP Registry: a loopback HTTPS server of ours
// serves real archives (made here with libarchive's writer) that hold the
// test agent; every refusal leaves no version folder behind, and a good
// install answers the start-up probe.
// Asio's coroutine frames trip a false g++ 12 warning on their deallocation.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "net/asio.hpp"
#include "net/testing/http_server.hpp"
#include "net/tls.hpp"
#include "run_job.hpp"
#include "tsr_agent/registry_install.hpp"
#include "tsr_cloud_client/runtime.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tsr_agent::registry;
using net::testing::HttpReply;
using net::testing::HttpRequest;
using net::testing::HttpServer;
using net::testing::TestCa;

using Installed = std::expected<InstalledAgent, std::string>;

// Installs are given longer.
template <class T>
T run_install_job(std::function<net::Awaitable<T>()> make) {
  return tsr_agent_test::run_job<T>(std::move(make), std::chrono::seconds(180));
}

// The test agent is looked for beside the running test binary, through the /proc/self/exe link, so
// the result doesn't depend on the working directory. Both programs must therefore be built into
// one folder.
fs::path agent_path() { return fs::read_symlink("/proc/self/exe").parent_path() / "acp-test-agent"; }

// Gives an empty string, not an error, for a file that can't be opened; SetUp checks that the
// agent exists before it reads it with this.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Gives lowercase hex, two digits for each byte: 0xaf becomes 'a' (0xaf >> 4 is 10) and then 'f'
// (0xaf & 15 is 15). The loop stops at `size`, which is 32 for SHA-256, because the buffer has
// room for the largest digest OpenSSL knows.
std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> sum{};
  unsigned size = 0;
  EVP_Digest(bytes.data(), bytes.size(), sum.data(), &size, EVP_sha256(), nullptr);
  std::string out;
  static constexpr std::string_view kDigits = "0123456789abcdef";
  for (unsigned i = 0; i < size; ++i) {
    out += kDigits[sum[i] >> 4];
    out += kDigits[sum[i] & 15];
  }
  return out;
}

// Changes ASCII letters alone, so the digits of a checksum stay as they are and the result is the
// same sum in another spelling.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// One member of an archive made for a test.
struct Member {
  enum class Kind { File, Folder, Symlink, Hardlink };
  Member(std::string n, std::string d = "", Kind k = Kind::File, unsigned m = 0644, std::string t = "")
      : name(std::move(n)), data(std::move(d)), kind(k), mode(m), target(std::move(t)) {}
  std::string name;
  std::string data;
  Kind kind = Kind::File;
  unsigned mode = 0644;
  std::string target;  // of a link
};

// A success gives an empty string, so comparing the result with a non-empty error also fails the
// test when an install unexpectedly works, without touching error() on a value.
template <class T>
std::string error_of(const std::expected<T, std::string>& got) {
  return got ? std::string() : got.error();
}

enum class Format { TarGz, TarBz2, Tar, Zip };

// Builds the archive in memory and returns its bytes. Members are written in the order given and
// their names aren't checked, which lets the tests make archives with "../", absolute or repeated
// names.
std::string make_archive(Format format, const std::vector<Member>& members) {
  std::string out;
  archive* a = archive_write_new();
  if (format == Format::Zip) {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_pax_restricted(a);
    if (format == Format::TarGz) archive_write_add_filter_gzip(a);
    if (format == Format::TarBz2) archive_write_add_filter_bzip2(a);
  }
  // A last block size of 1 means no padding, so the string ends with the archive's own last byte.
  // DownloadLimit sets its limit from this exact size.
  archive_write_set_bytes_in_last_block(a, 1);
  // libarchive calls this for each block of output and takes the return value as the number of
  // bytes consumed, so it must report the full size. It captures nothing, since it has to convert
  // to a plain C function pointer; the string comes in through `data`.
  const auto write = [](archive*, void* data, const void* buffer, size_t size) -> la_ssize_t {
    static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), size);
    return static_cast<la_ssize_t>(size);
  };
  // `out` is passed as the client data that the callback appends to, so it has to stay alive and
  // in place until the archive is closed.
  archive_write_open(a, &out, nullptr, write, nullptr);
  for (const auto& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_perm(e, m.mode);
    switch (m.kind) {
      case Member::Kind::File:
        archive_entry_set_filetype(e, AE_IFREG);
        // The size has to be known before the header is written, because a tar header comes ahead
        // of the data and states its length.
        archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
        break;
      case Member::Kind::Folder: archive_entry_set_filetype(e, AE_IFDIR); break;
      case Member::Kind::Symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, m.target.c_str());
        break;
      case Member::Kind::Hardlink:
        // A hard link is a regular file entry that carries a link target in place of contents; no
        // data is written for it below.
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, m.target.c_str());
        break;
    }
    archive_write_header(a, e);
    if (m.kind == Member::Kind::File && !m.data.empty()) archive_write_data(a, m.data.data(), m.data.size());
    archive_entry_free(e);
  }
  // Closing writes the end of the archive and flushes the compressor into `out`; returning the
  // string before this would give a truncated archive.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// Each test gets its own server, certificate authority and agents folder. A test puts archives in
// files_ through serve(), builds an Entry that points at them, and hands it to run(), which calls
// install() with options_. Tests change options_.limits between runs, and versions() shows what
// was left on disk.
class RegistryInstall : public ::testing::Test {
 protected:
  // A failed ASSERT here ends the setup, and GoogleTest then skips the test body, so the tests can
  // rely on server_ and agent_bytes_. The authority comes first because both the client's trust
  // and the server's TLS are taken from it.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(agent_path())) << agent_path();
    agent_bytes_ = read_file(agent_path());
    auto ca = TestCa::create();
    ASSERT_TRUE(ca.has_value()) << ca.error();
    ca_ = std::make_unique<TestCa>(std::move(*ca));
    auto trust = net::tls::ClientConfig::with_test_root(ca_->ca_pem);
    ASSERT_TRUE(trust.has_value()) << trust.error();
    options_.network.trust = *trust;
    options_.timeouts.probe_initialize = 60s;
    // Looks the request target up as an exact path and answers 404 for any other. The lock is the
    // one serve() takes, so a reply is copied out whole even if a file is being added.
    auto server = HttpServer::start({.tls = ca_.get()}, [this](const HttpRequest& r) {
      std::lock_guard lock(mutex_);
      auto it = files_.find(r.target);
      if (it != files_.end()) return it->second;
      HttpReply missing;
      missing.status = 404;
      return missing;
    });
    ASSERT_TRUE(server.has_value()) << server.error();
    server_ = std::move(*server);
    // The process id keeps test processes that run at once apart, and the counter keeps the tests
    // of one process apart.
    agents_ = fs::temp_directory_path() / ("acp-agents-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
    // Clears what an earlier process with the same id may have left. The folder isn't created
    // here, so a test can check that a refused install didn't create it either.
    fs::remove_all(agents_);
  }
  void TearDown() override { fs::remove_all(agents_); }

  // Serves bytes at /files/{name}; gives the URL.
  std::string serve(const std::string& name, std::string bytes, bool chunked = false) {
    // A chunked reply carries the bytes as two halves, a plain one as a single body. DownloadLimit
    // uses both, since going over the limit ends in a different error for each.
    HttpReply reply;
    if (chunked)
      reply.chunks = {bytes.substr(0, bytes.size() / 2), bytes.substr(bytes.size() / 2)};
    else
      reply.body = std::move(bytes);
    std::lock_guard lock(mutex_);
    // Serving a name again replaces the earlier reply.
    files_["/files/" + name] = std::move(reply);
    return server_->url() + "files/" + name;
  }

  // The binary is filed under kPlatformKey so that install() finds one for the platform the test
  // runs on. An absent checksum and a wrong one are different cases with different errors, hence
  // the optional.
  Entry entry(std::string url, std::optional<std::string> sha256, std::string cmd = "bin/acp-test-agent",
              std::vector<std::string> args = {}) const {
    Entry e;
    e.id = "test-agent";
    e.name = "Test Agent";
    e.version = "1.2.3";
    e.description = "An agent of the tests";
    e.website = "https://example.com/agent";
    e.distribution.binary[std::string(kPlatformKey)] = Binary{std::move(url), std::move(sha256), std::move(cmd),
                                                               std::move(args), {{"TEST_AGENT_ENV", "1"}}};
    return e;
  }
  // An entry for a served archive with its right checksum.
  Entry served(const std::string& name, const std::string& bytes, std::string cmd = "bin/acp-test-agent") {
    // The sum is taken from the very bytes that are served, so a refusal of such an entry has a
    // cause other than its checksum.
    return entry(serve(name, bytes), sha256_hex(bytes), std::move(cmd));
  }

  // Runs one install to its end. The job captures copies of the entry, folder and options, so it
  // doesn't read those fixture fields while it runs; only the call counter is shared, by pointer.
  // The counter is reset here and so tells about the latest run alone.
  Installed run(Entry e) {
    const fs::path agents = agents_;
    const InstallOptions options = options_;
    provider_calls_ = 0;
    auto calls = &provider_calls_;
    return run_install_job<Installed>([e, agents, options, calls] {
      return install(e, [agents, calls]() -> std::expected<fs::path, std::string> {
        ++*calls;
        return agents;
      }, options);
    });
  }

  // The version folders under the agent's folder.
  std::vector<fs::path> versions() const {
    // With an error_code, a folder that doesn't exist gives an empty list where the plain
    // constructor would throw. An install refused before it made the agent's folder thus counts as
    // leaving no versions.
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& d : fs::directory_iterator(agents_ / "test-agent", ec)) out.push_back(d.path());
    return out;
  }

  // The check is not fatal and the result may still hold an error, so a caller must test it before
  // reading the value.
  Installed expect_installed(Entry e) {
    auto got = run(std::move(e));
    EXPECT_TRUE(got.has_value()) << got.error();
    return got;
  }
  // Fails with exactly `error` and leaves no version folder.
  void expect_refused(Entry e, std::string_view error) {
    auto got = run(std::move(e));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), error);
    EXPECT_TRUE(versions().empty());
  }

  // Three entries: a folder, the agent and a five-byte README. The limit tests count on these
  // numbers. The prefix goes before every name, as in "./bin/acp-test-agent".
  std::vector<Member> good_members(std::string prefix = "") const {
    return {{prefix + "bin", "", Member::Kind::Folder, 0755},
            {prefix + "bin/acp-test-agent", agent_bytes_, Member::Kind::File, 0755},
            {prefix + "README", "hello", Member::Kind::File, 0644}};
  }

  std::string agent_bytes_;
  // Declared before server_, and so destroyed after the server that was given a raw pointer to it.
  std::unique_ptr<TestCa> ca_;
  std::unique_ptr<HttpServer> server_;
  std::mutex mutex_;
  std::map<std::string, HttpReply> files_;
  fs::path agents_;
  InstallOptions options_;
  std::atomic<int> provider_calls_{0};
  static inline int count_ = 0;
};

TEST_F(RegistryInstall, InstallsEachArchiveKindAndAnswersTheProbe) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string cmd;
  };
  const std::vector<Case> cases = {
      {"agent.tar.gz", make_archive(Format::TarGz, good_members("./")), "bin/acp-test-agent"},
      {"agent.tar.bz2", make_archive(Format::TarBz2, good_members()), "bin/acp-test-agent"},
      {"agent.zip", make_archive(Format::Zip, good_members()), "./bin/acp-test-agent"},
      // No ending and no magic bytes: the bare program, placed under "cmd".
      {"acp-test-agent", agent_bytes_, "tools/agent"},
      // The bytes tell the kind when the name does not.
      {"download", make_archive(Format::TarGz, good_members()), "bin/acp-test-agent"},
  };
  // All cases share one id and version, so this set shows that each install still got a folder of
  // its own.
  std::set<fs::path> folders;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = expect_installed(served(c.name, c.bytes, c.cmd));
    // expect_installed has already reported the failure; going on lets the other kinds be tested.
    if (!got) continue;
    EXPECT_EQ(got->name, "Test Agent");
    EXPECT_EQ(got->version, "1.2.3");
    EXPECT_EQ(got->website, "https://example.com/agent");
    const auto* binary = std::get_if<InstalledLaunch::Binary>(&got->launch.form);
    ASSERT_NE(binary, nullptr);
    const fs::path exe = binary->launch.executable;
    EXPECT_TRUE(exe.is_absolute()) << exe;
    // Only the last part is compared, because one case spells its command with a leading "./".
    EXPECT_EQ(exe.filename(), fs::path(c.cmd).filename());
    EXPECT_EQ(binary->launch.env, (Env{{"TEST_AGENT_ENV", "1"}}));
    // {agents}/test-agent/1.2.3-XXXXXX/agent/{cmd}
    const fs::path version = exe.parent_path().parent_path().parent_path();
    // The expected side is made canonical because the temporary directory may itself be reached
    // through a symbolic link. The three parent steps above fit a command that lies one folder
    // deep, as both "bin/acp-test-agent" and "tools/agent" do.
    EXPECT_EQ(version.parent_path(), fs::canonical(agents_ / "test-agent"));
    const std::string folder = version.filename().string();
    // "1.2.3-" is 6 characters and the random part 6 more, which makes 12. The check is fatal
    // because substr(6) below throws on a name shorter than 6.
    ASSERT_EQ(folder.size(), 12u) << folder;
    EXPECT_TRUE(folder.starts_with("1.2.3-")) << folder;
    for (char ch : folder.substr(6)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << folder;
    EXPECT_FALSE(fs::exists(version / "download"));
    // The mask keeps all twelve mode bits, so a set-user-id or sticky bit would fail the
    // comparison too. For the bare program no archive states a mode, so 0755 has to come from the
    // install.
    EXPECT_EQ(fs::status(exe).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
    EXPECT_EQ(read_file(exe), agent_bytes_);
    EXPECT_TRUE(got->launch_command().has_value());
    EXPECT_TRUE(folders.insert(version).second);
  }
  EXPECT_EQ(versions().size(), cases.size());
}

TEST_F(RegistryInstall, TwoInstallsOfOneEntryGetTwoFolders) {
  const Entry e = served("agent.tar.gz", make_archive(Format::TarGz, good_members()));
  auto first = expect_installed(e);
  auto second = expect_installed(e);
  // Both results are dereferenced next, so a failed install must stop the test here.
  ASSERT_TRUE(first && second);
  EXPECT_NE(std::get<InstalledLaunch::Binary>(first->launch.form).launch.executable,
            std::get<InstalledLaunch::Binary>(second->launch.form).launch.executable);
  EXPECT_EQ(versions().size(), 2u);
}

TEST_F(RegistryInstall, ChecksumsAreRequiredAndCompared) {
  const std::string bytes = make_archive(Format::TarGz, good_members());
  const std::string url = serve("agent.tar.gz", bytes);
  // No checksum: refused before anything exists on disk.
  auto missing = run(entry(url, std::nullopt));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), kNoChecksum);
  EXPECT_FALSE(fs::exists(agents_ / "test-agent"));
  // No request reached the server, so the refusal came before the download.
  EXPECT_EQ(server_->requests().size(), 0u);

  std::string wrong = sha256_hex(bytes);
  // Changes one digit to another valid one, so the sum keeps its length and form and differs in
  // value alone: "a…" becomes "0…", and "0…" becomes "1…".
  wrong[0] = wrong[0] == '0' ? '1' : '0';
  expect_refused(entry(url, wrong), kChecksumMismatch);
  expect_refused(entry(url, ""), kChecksumMismatch);
  // The right sum with two digits added: a comparison of only the first 64 characters would accept
  // it.
  expect_refused(entry(url, sha256_hex(bytes) + "00"), kChecksumMismatch);
  // Hex digits match in either case. This good install comes last because expect_refused needs the
  // agent's folder to hold no versions.
  EXPECT_TRUE(expect_installed(entry(url, upper(sha256_hex(bytes)))).has_value());
}

TEST_F(RegistryInstall, RefusedBeforeAnyFolder) {
  const std::string bytes = make_archive(Format::TarGz, good_members());
  const std::string url = serve("agent.tar.gz", bytes);
  const std::string sum = sha256_hex(bytes);
  // Dropping the 5 characters of "https" leaves "://…", so this is the same address under plain
  // http.
  const std::string http = "http" + url.substr(5);
  std::string with_user = url;
  with_user.insert(8, "user@");
  struct Case {
    Entry e;
    std::string_view error;
  };
  // The first two entries have a bad address and the other three a bad command, each with all else
  // valid. These errors are bare, without the kUnpackFailed prefix that the same kUnsafePath
  // carries when it comes from a name inside an archive.
  const Case cases[] = {
      {entry(http, sum), kInvalidDownloadUrl},
      {entry(with_user, sum), kInvalidDownloadUrl},
      {entry(url, sum, "/bin/acp-test-agent"), kUnsafePath},
      {entry(url, sum, "../acp-test-agent"), kUnsafePath},
      {entry(url, sum, "bin/../../x"), kUnsafePath},
  };
  for (const auto& c : cases) {
    auto got = run(c.e);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.error) << c.e.distribution.binary.begin()->second.archive;
    EXPECT_FALSE(fs::exists(agents_ / "test-agent"));
  }
  EXPECT_EQ(server_->requests().size(), 0u);
}

TEST_F(RegistryInstall, HostileArchivesAreRefusedAndLeaveNothing) {
  const std::string unpack(kUnpackFailed);
  // Adds members to an otherwise good archive. At the end, they are met after the agent has been
  // unpacked, so the refusal also has files to remove; with `first` they are met before any good
  // member.
  const auto with = [&](std::vector<Member> extra, bool first = false) {
    std::vector<Member> members = good_members();
    members.insert(first ? members.begin() : members.end(), extra.begin(), extra.end());
    return members;
  };
  using K = Member::Kind;
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
    std::string cmd = "bin/acp-test-agent";
  };
  // Tar and zip links are refused with different texts. The repeated README shows that a later
  // member may not overwrite an earlier file. The last three archives are harmless but their
  // command isn't a usable program: it is absent, it is a folder, or it is ".", which
  // safe_relative turns into an empty path.
  const std::vector<Case> cases = {
      {"t1.tar.gz", make_archive(Format::TarGz, with({{"link", "", K::Symlink, 0777, "/etc/passwd"}})),
       unpack + std::string(kLinkOrSpecial)},
      {"t2.tar.gz", make_archive(Format::TarGz, with({{"hard", "", K::Hardlink, 0644, "README"}})),
       unpack + std::string(kLinkOrSpecial)},
      {"t3.tar.gz", make_archive(Format::TarGz, with({{"../escape", "x"}}, true)), unpack + std::string(kUnsafePath)},
      {"t4.tar.gz", make_archive(Format::TarGz, with({{"/tmp/escape", "x"}}, true)), unpack + std::string(kUnsafePath)},
      {"t5.tar.gz", make_archive(Format::TarGz, with({{"a\\b", "x"}})), unpack + std::string(kUnsafePath)},
      {"t6.tar.gz", make_archive(Format::TarGz, with({{"c:d", "x"}})), unpack + std::string(kUnsafePath)},
      {"t7.tar.gz", make_archive(Format::TarGz, with({{"README", "again"}})), unpack + "File exists"},
      {"z1.zip", make_archive(Format::Zip, with({{"link", "", K::Symlink, 0777, "/etc/passwd"}})),
       unpack + std::string(kSymbolicLink)},
      {"z2.zip", make_archive(Format::Zip, with({{"../escape", "x"}}, true)), unpack + std::string(kUnsafePath)},
      {"none.tar.gz", make_archive(Format::TarGz, {{"README", "only"}}),
       unpack + std::string(kMissingRegistryExecutable)},
      {"folder.tar.gz", make_archive(Format::TarGz, good_members()), unpack + std::string(kMissingRegistryExecutable),
       "bin"},
      {"dot.tar.gz", make_archive(Format::TarGz, good_members()), unpack + std::string(kNoExecutable), "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused(served(c.name, c.bytes, c.cmd), c.error);
    EXPECT_FALSE(fs::exists(agents_ / "escape"));
    EXPECT_FALSE(fs::exists("/tmp/escape"));
  }

  // A ".zip" that holds gzip bytes goes to the zip reader, which says why.
  auto gz = run(served("gz.zip", make_archive(Format::TarGz, good_members())));
  ASSERT_FALSE(gz.has_value());
  EXPECT_TRUE(gz.error().starts_with(unpack)) << gz.error();
  // Longer than the prefix means that some reason follows it. The wording belongs to the zip
  // reader, so it isn't compared.
  EXPECT_GT(gz.error().size(), unpack.size()) << gz.error();
  EXPECT_TRUE(versions().empty());
}

TEST_F(RegistryInstall, ArchiveLimits) {
  const std::string unpack(kUnpackFailed);
  // As many entries as the limit unpack; one more is refused (the limit is
  // lowered here; RegistryLimits.TheDefaults holds the real one).
  options_.limits.entries = 8;
  // Starts from 3 members, and the loop adds "d/3" to "d/7" to reach 8. No entry names "d" itself,
  // so the install has to create that parent, and it passes only if the parent isn't counted as a
  // ninth entry.
  std::vector<Member> many = good_members();
  while (many.size() < 8) many.push_back({"d/" + std::to_string(many.size()), "", Member::Kind::Folder, 0755});
  ASSERT_TRUE(expect_installed(served("many.tar.gz", make_archive(Format::TarGz, many))).has_value());
  many.push_back({"d/last", "", Member::Kind::Folder, 0755});
  // One good install is already on disk, so the refusals below are checked by an unchanged count,
  // not by an empty folder.
  const std::size_t before = versions().size();
  auto too_many = run(served("many2.tar.gz", make_archive(Format::TarGz, many)));
  EXPECT_EQ(error_of(too_many), unpack + std::string(kTooManyFiles));
  EXPECT_EQ(versions().size(), before);

  // A zip with too many entries is refused before anything is written.
  options_.limits.entries = 3;
  std::vector<Member> four = good_members();
  four.push_back({"extra", "", Member::Kind::Folder, 0755});
  auto zip = run(served("many.zip", make_archive(Format::Zip, four)));
  EXPECT_EQ(error_of(zip), unpack + std::string(kTooManyFiles));
  EXPECT_EQ(versions().size(), before);
  // Back to the default, so that the checks below depend on the size budget alone.
  options_.limits.entries = Limits{}.entries;

  // The files of an archive may add up to the budget, not one byte more.
  const std::string tar = make_archive(Format::TarGz, good_members());
  options_.limits.unpacked = agent_bytes_.size() + 5;  // the agent and "hello"
  ASSERT_TRUE(expect_installed(served("exact.tar.gz", tar)).has_value());
  // The same archive with the budget one byte short, so the sum of the files must be over it by
  // exactly one.
  options_.limits.unpacked -= 1;
  auto big = run(served("over.tar.gz", tar));
  EXPECT_EQ(error_of(big), unpack + std::string(kUnpackedTooLarge));
  EXPECT_EQ(versions().size(), before + 1);
}

TEST_F(RegistryInstall, DownloadLimit) {
  const std::string tar = make_archive(Format::TarGz, good_members());
  // This limit is on the bytes as downloaded, still compressed. A file of exactly that size must
  // pass, both as one body and in chunks.
  options_.limits.download = tar.size();
  ASSERT_TRUE(expect_installed(entry(serve("exact.tar.gz", tar), sha256_hex(tar))).has_value());
  ASSERT_TRUE(expect_installed(entry(serve("exact2.tar.gz", tar, true), sha256_hex(tar))).has_value());
  options_.limits.download = tar.size() - 1;
  // Both replies are one byte over the limit, yet the errors differ: the chunked one ends in
  // kDownloadTooLarge, the one with a plain body in kOverLimit.
  EXPECT_EQ(error_of(run(entry(serve("chunked.tar.gz", tar, true), sha256_hex(tar)))), kDownloadTooLarge);
  EXPECT_EQ(error_of(run(entry(serve("declared.tar.gz", tar), sha256_hex(tar)))), kOverLimit);
  EXPECT_EQ(versions().size(), 2u);
}

TEST_F(RegistryInstall, AnAgentThatFailsTheProbeLeavesNoFolder) {
  const std::string tar = make_archive(Format::TarGz, good_members());
  // The archive and its checksum are good, and the same members install well in other tests, so
  // what makes this install fail is starting the agent with these arguments.
  Entry e = entry(serve("agent.tar.gz", tar), sha256_hex(tar), "bin/acp-test-agent", {"--exit-first", "3"});
  auto got = run(e);
  ASSERT_FALSE(got.has_value());
  EXPECT_FALSE(got.error().empty());
  EXPECT_TRUE(versions().empty());
  EXPECT_TRUE(fs::exists(agents_ / "test-agent")) << "the agent's folder itself stays";
}

TEST_F(RegistryInstall, PackageEntriesCreateNothing) {
  Entry e;
  e.id = "pkg-agent";
  e.name = "Package Agent";
  e.version = "1.4.2";
  // The package asks for 1.4.3 while the entry's version is 1.4.2. The refusal has to come before
  // the folder provider is called, which the counter below shows.
  e.distribution.npx = Package{"agent@1.4.3", {}, {}};
  auto pinned = run(e);
  EXPECT_EQ(error_of(pinned), kBadPackage);
  EXPECT_EQ(provider_calls_.load(), 0);
  EXPECT_FALSE(fs::exists(agents_));

  e.distribution.npx = Package{"agent", {}, {}};
  // This refusal can be seen only on a machine without npx; where npx is found, the block is
  // skipped.
  if (!runner("npx")) {
    auto no_node = run(e);
    EXPECT_EQ(error_of(no_node), kNeedsNpx);
    EXPECT_EQ(provider_calls_.load(), 0);
    EXPECT_FALSE(fs::exists(agents_));
  }

  Entry nothing;
  nothing.id = "none";
  EXPECT_EQ(error_of(run(nothing)), kNoDistribution);
  EXPECT_EQ(provider_calls_.load(), 0);
}

// In MiB these are 256 for the download, 832 for the tar stream and 768 for the unpacked files.
// The stream has 64 MiB more than the files it holds, which is 4096 bytes for each of 16,384
// entries, as room for headers and padding.
TEST(RegistryLimits, TheDefaults) {
  const Limits limits;
  EXPECT_EQ(limits.download, 268'435'456u);
  EXPECT_EQ(limits.tar_stream, 872'415'232u);
  EXPECT_EQ(limits.unpacked, 805'306'368u);
  EXPECT_EQ(limits.entries, 16'384u);
}

// Parts that are empty or "." are dropped, so "a//b/" gives "a/b". A ".." is refused wherever it
// stands, even in "a/../b", which would stay inside the folder. A backslash or a colon is refused
// as well, on every platform.
TEST(RegistrySafeRelative, Paths) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> safe;
  };
  const Case cases[] = {
      {"bin/agent", "bin/agent"}, {"./bin/./agent", "bin/agent"}, {"", ""},      {".", ""},
      {"a//b/", "a/b"},           {"/bin/agent", std::nullopt},   {"..", std::nullopt},
      {"a/../b", std::nullopt},   {"a\\b", std::nullopt},         {"c:agent", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = safe_relative(c.path);
    // An empty path is an accepted result and differs from no value, which stands for a refusal.
    // Callers that need a file name have to check for it themselves, as the "." command in the
    // archive tests shows.
    if (c.safe) {
      ASSERT_TRUE(got.has_value()) << c.path;
      EXPECT_EQ(got->generic_string(), *c.safe) << c.path;
    } else {
      EXPECT_EQ(error_of(got), kUnsafePath) << c.path;
    }
  }
}

}  // namespace
