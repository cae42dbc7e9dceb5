// The installation identity, replica origins and the account binding of
// working copies.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "document_test_support.hpp"
#include "tessarine/document/storage/loaded.hpp"
#include "tessarine/document/storage/native.hpp"

namespace tessarine::testing {
namespace {

namespace storage = document::storage;
namespace native = document::storage::native;

using DocumentReplica = DocumentFilesTest;

// An empty string passes, so a caller that needs a digest has to check the length as well.
bool lower_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The first call creates the file and the second has to read it back. The 37 bytes are the 36
// characters of the UUID's text form plus a newline.
TEST_F(DocumentReplica, TheIdentityIsMadeOnceAndReadEveryTime) {
  auto first = native::installation_id();
  ASSERT_TRUE(first) << first.error();
  const auto file = shared_documents() / "installation-id";
  const auto text = read_text(file);
  EXPECT_EQ(text.size(), 37u);
  EXPECT_EQ(text, first->to_string() + "\n");
  EXPECT_EQ(first->version(), 4);
  auto second = native::installation_id();
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(read_text(file), text) << "never rewritten";
  // No temporary is left beside it.
  EXPECT_EQ(names_in(shared_documents()), std::vector<std::string>{"installation-id"});
}

TEST_F(DocumentReplica, TheIdentityFileIsTrimmedOrRefused) {
  const auto file = shared_documents() / "installation-id";
  const std::string id = "67e55044-10b1-426f-9247-bb680e5fe0c8";
  struct Case {
    std::string text;
    bool ok;
  };
  // Surrounding blanks and newlines are dropped, and upper case is accepted but comes back in
  // lower case, since both good cases are compared with the same id. Extra text after a valid UUID
  // is refused. An empty file counts as damaged, not as absent, so no new identity is made for it.
  const Case cases[] = {
      {"  " + id + "  \n\n", true},
      {"67E55044-10B1-426F-9247-BB680E5FE0C8\n", true},
      {"not a uuid\n", false},
      {id + " extra\n", false},
      {"", false},
  };
  // Each round overwrites the same file within one process, so the call must read the disk every
  // time. An identity remembered from the first two cases would make the refused ones succeed.
  for (const auto& c : cases) {
    write_text(file, c.text);
    auto read = native::installation_id();
    if (c.ok) {
      ASSERT_TRUE(read) << c.text << ": " << read.error();
      EXPECT_EQ(read->to_string(), id) << c.text;
    } else {
      ASSERT_FALSE(read) << c.text;
      EXPECT_EQ(read.error(), "Invalid Tessarine installation identity") << c.text;
      EXPECT_EQ(read_text(file), c.text) << "a damaged file is not repaired";
    }
  }
}

TEST_F(DocumentReplica, RacingThreadsAndProcessesShareOneIdentity) {
  const auto folder = path("race");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // The fork comes before the test starts its threads, so the child is not copied while one of
  // them holds a lock. The child reports through the pipe and leaves with _exit, which keeps it
  // from running the rest of the test program.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto id = native::installation_id_in(folder);
    const std::string text = id ? id->to_string() : "error: " + id.error();
    (void)!::write(pipe_fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // The vector has its full size before any thread starts, so the references stay valid, and each
  // thread writes only its own slot without a lock. The slots are read after the joins.
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) {
    threads.emplace_back([&] {
      auto id = native::installation_id_in(folder);
      slot = id ? id->to_string() : "error: " + id.error();
    });
  }
  for (auto& t : threads) t.join();
  std::string from_child(64, '\0');
  // The parent has already closed its write end, so a child that dies without writing gives 0 here
  // instead of blocking forever. The child is reaped before the assertion on n, which could leave
  // the test early.
  const auto n = ::read(pipe_fds[0], from_child.data(), from_child.size());
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_GT(n, 0);
  from_child.resize(static_cast<std::size_t>(n));
  const auto winner = read_text(folder / "installation-id");
  ASSERT_EQ(winner.size(), 37u);
  const auto id = winner.substr(0, 36);
  EXPECT_EQ(from_child, id);
  for (const auto& s : seen) EXPECT_EQ(s, id);
}

TEST_F(DocumentReplica, OriginsAreSha256OfTheIdentityAndTheReplica) {
  const auto a = *common::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
  const auto b = *common::Uuid::parse("0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3");
  const auto origin = native::replica_origin(a, "replica");
  // SHA-256 gives 32 bytes, written as 64 hex digits.
  EXPECT_EQ(origin.size(), 64u);
  EXPECT_TRUE(lower_hex(origin));
  EXPECT_NE(origin, native::replica_origin(b, "replica"));
  EXPECT_NE(origin, native::replica_origin(a, "other"));
  // SHA-256 of sixteen zero bytes and nothing else.
  EXPECT_EQ(native::replica_origin(common::Uuid{}, ""),
            "374708fff7719dd5979ec875d56cd2286f6d3cf7ec317a3b25632aab28ec37bb");
}

TEST_F(DocumentReplica, AccountsAreBoundAndRead) {
  const auto account = *common::Uuid::parse("3b7e8a52-7a1f-4c6e-9d2b-5f0e1c2d3a4b");
  const auto other = *common::Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
  // The old value "x" is no UUID, yet binding replaces it without complaint. The other members
  // survive, and the result is compact with its keys in sorted order: z, first in the input, comes
  // last.
  auto bound = storage::bind_replica_account(R"({"z":1,"replicaAccount":"x","a":[2]})", account);
  ASSERT_TRUE(bound) << bound.error();
  EXPECT_EQ(*bound, R"({"a":[2],"replicaAccount":"3b7e8a52-7a1f-4c6e-9d2b-5f0e1c2d3a4b","z":1})");
  auto rebound = storage::bind_replica_account(*bound, other);
  ASSERT_TRUE(rebound);
  // value_or folds a failed read into an empty optional, so both an error and a missing account
  // fail this comparison.
  EXPECT_EQ(storage::replica_account(*rebound).value_or(std::nullopt),
            std::optional<common::Uuid>(other));
  // A missing account is a successful read with no value, while a malformed one is an error.
  auto absent = storage::replica_account(R"({"a":1})");
  ASSERT_TRUE(absent);
  EXPECT_EQ(*absent, std::nullopt);
  EXPECT_FALSE(storage::replica_account(R"({"replicaAccount":"nope"})"));
  EXPECT_FALSE(storage::bind_replica_account("[1]", account));
}

TEST_F(DocumentReplica, TheReplicaCheckFollowsTheMarks) {
  auto installation = native::installation_id();
  ASSERT_TRUE(installation);
  const std::string replica = "0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3";
  const auto origin = native::replica_origin(*installation, replica);
  const auto file = path("doc.tessarine");
  write_text(file, "x");
  // The file is written before its stamp is taken and is not changed afterwards, so one stamp
  // serves all the cases.
  auto stamp = tsr_storage::native::replica_file_stamp(file, origin);
  ASSERT_TRUE(stamp);
  struct Case {
    std::string json;
    bool matches;
  };
  // With no origin recorded there is nothing to contradict, so the check passes. An origin that is
  // present must equal the computed one, and a value of the wrong type is a mismatch, not an
  // error. A matching origin is enough alone, but a recorded replicaFile must then equal the stamp
  // too.
  const Case cases[] = {
      {R"({})", true},
      {R"({"replicaOrigin":5})", false},
      {R"({"replicaOrigin":"abc"})", false},
      {R"({"replicaOrigin":")" + origin + R"("})", true},
      {R"({"replicaOrigin":")" + origin + R"(","replicaFile":")" + *stamp + R"("})", true},
      {R"({"replicaOrigin":")" + origin + R"(","replicaFile":"other"})", false},
  };
  for (const auto& c : cases) {
    auto matches = native::replica_matches_installation(file, replica, c.json);
    ASSERT_TRUE(matches) << c.json << ": " << matches.error();
    EXPECT_EQ(*matches, c.matches) << c.json;
  }
}

}  // namespace
}  // namespace tessarine::testing
