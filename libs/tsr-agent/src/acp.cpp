/*
 * Turns a command line into a launch description, converts it to and from JSON, and starts it as a
 * child process joined to the caller by two pipes. A launch is split from typed text or read back
 * from JSON; starting it resolves the program, spawns it and hands the pid and the caller's pipe
 * ends to a Child. The Child owns these until they are released or moved out, and ending it closes
 * the pipes, then kills and reaps the process. Polling for the exit gives up the pid once the
 * status is collected, so a later end sends no signal.
 */
#include "tsr_agent/acp.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "common/launch.hpp"

namespace tsr_agent::acp {
namespace {

using json_text::Member;
using json_text::Value;

// stat follows symbolic links, so a link to a regular file passes. Any one of the three execute
// bits is enough; exec still decides whether this user may run it.
bool executable_file(const std::filesystem::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// A bare name is looked up in the child's own PATH (an `env` PATH counts);
// anything not found is left as given so that exec names the failure.
std::filesystem::path resolve(const Launch& launch) {
  const std::string name = launch.executable.string();
  if (name.empty() || name.find('/') != std::string::npos) return launch.executable;
  std::string search;
  if (auto it = launch.env.find("PATH"); it != launch.env.end()) {
    search = it->second;
  } else if (const char* path = std::getenv("PATH")) {
    search = path;
  }
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = search.find(':', from);
    std::string folder = search.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    // An empty entry means the current folder: "/usr/bin::/bin" is tried as "/usr/bin", "." and
    // "/bin".
    if (folder.empty()) folder = ".";
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (executable_file(candidate)) return candidate;
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  return launch.executable;
}

// The -1 left behind makes a second call on the same variable do nothing.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// The error sentence names the executable as it was given, not the path found for it.
std::expected<Child, std::string> Launch::start(const std::filesystem::path& directory) const {
  const auto failed = [&](std::string_view why) {
    return std::unexpected("Could not start " + executable.string() + ": " + std::string(why));
  };
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  // Close-on-exec keeps the caller's pipe ends out of children. An inherited copy of in[1] would
  // stop the child from ever seeing the end of its input.
  if (::pipe2(in, O_CLOEXEC) != 0) return failed(std::strerror(errno));
  if (::pipe2(out, O_CLOEXEC) != 0) {
    // Saved first, because closing the descriptors can overwrite errno.
    const int err = errno;
    close_fd(in[0]);
    close_fd(in[1]);
    return failed(std::strerror(err));
  }
  std::vector<std::string> argv{resolve(*this).string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> set_env;
  for (const auto& [name, value] : env) set_env.push_back(name + "=" + value);
  common::SpawnOptions options;
  options.lookup = common::Lookup::Exact;
  options.input_fd = in[0];
  options.output_fd = out[1];
  options.errors = common::Stream::Inherit;
  options.set_env = set_env;
  options.directory = directory.string();
  options.die_with_parent = true;
  auto spawned = common::spawn(argv, options);
  // The child's ends are closed whether or not the spawn worked. If out[1] stayed open here,
  // reading out[0] would never reach end of file after the child exits.
  close_fd(in[0]);
  close_fd(out[1]);
  if (!spawned) {
    close_fd(in[1]);
    close_fd(out[0]);
    return failed(spawned.error());
  }
  return Child(*spawned, in[1], out[0]);
}

// Splits words with shell-like quoting but expands nothing: "$", "*" and "|" are ordinary
// characters. The line run 'a b' c#d # note gives "run", "a b" and "c#d", since "#" opens a
// comment only where a word could start.
std::expected<Launch, std::string> Launch::custom(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from the word's text so that a pair of empty quotes still yields an empty argument.
  bool in_word = false;
  std::size_t i = 0;
  const std::size_t n = line.size();
  const auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (i < n) {
    const char c = line[i];
    if (separator(c)) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      ++i;
    } else if (c == '#' && !in_word) {
      while (i < n && line[i] != '\n') ++i;
    } else if (c == '\'') {
      const std::size_t close = line.find('\'', i + 1);
      if (close == std::string_view::npos) return std::unexpected(std::string(kQuotingError));
      word.append(line.substr(i + 1, close - i - 1));
      in_word = true;
      i = close + 1;
    } else if (c == '"') {
      in_word = true;
      ++i;
      for (;;) {
        if (i >= n) return std::unexpected(std::string(kQuotingError));
        const char d = line[i];
        if (d == '"') {
          ++i;
          break;
        }
        if (d == '\\') {
          if (i + 1 >= n) return std::unexpected(std::string(kQuotingError));
          const char e = line[i + 1];
          // Within double quotes a backslash escapes only these four characters. Before a line
          // break both vanish; before anything else the backslash stays, so "\n" typed as two
          // characters remains two.
          if (e == '$' || e == '`' || e == '"' || e == '\\') {
            word.push_back(e);
          } else if (e != '\n') {
            word.push_back('\\');
            word.push_back(e);
          }
          i += 2;
        } else {
          word.push_back(d);
          ++i;
        }
      }
    } else if (c == '\\') {
      if (i + 1 >= n) {
        word.push_back('\\');
        in_word = true;
        ++i;
      } else if (line[i + 1] == '\n') {
        // A continued line leaves in_word alone: it joins the halves of a word but creates no
        // empty one between blanks.
        i += 2;
      } else {
        word.push_back(line[i + 1]);
        in_word = true;
        i += 2;
      }
    } else {
      word.push_back(c);
      in_word = true;
      ++i;
    }
  }
  if (in_word) words.push_back(std::move(word));
  if (words.empty()) return std::unexpected(std::string(kNoCommand));

  Launch launch;
  std::filesystem::path program(words.front());
  // A relative path with a folder part is fixed against the current directory now, because start
  // may give the child another one. With "/work" current, "bin/agent" becomes "/work/bin/agent"; a
  // bare name is left for the PATH search.
  if (!program.is_absolute() && program.has_parent_path()) {
    std::error_code ec;
    const auto here = std::filesystem::current_path(ec);
    if (ec) return std::unexpected(ec.message());
    program = here / program;
  }
  launch.executable = std::move(program);
  launch.args.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
  return launch;
}

Value Launch::to_json() const {
  Value::Array items;
  for (const auto& a : args) items.push_back(Value::string(a));
  Value::Object vars;
  for (const auto& [name, value] : env) vars.push_back(Member{name, {}, {}, Value::string(value)});
  return Value::object({Member{"args", {}, {}, Value::array(std::move(items))},
                        Member{"env", {}, {}, Value::object(std::move(vars))},
                        Member{"executable", {}, {}, Value::string(executable.string())}});
}

json_text::Result<Launch> read_json(const json_text::Reader& r, const Value& v, std::type_identity<Launch>) {
  Launch launch;
  std::string executable;
  auto done = json_text::Record(r, v, "struct Launch")
                  .required("args", launch.args)
                  .required("env", launch.env)
                  .required("executable", executable)
                  .object_only()
                  .finish();
  launch.executable = executable;
  return json_text::finished(std::move(done), std::move(launch));
}

Value Options::to_json() const {
  return Value::object(
      {Member{"effort", {}, {}, Value::string(effort)}, Member{"model", {}, {}, Value::string(model)}});
}

json_text::Result<Options> read_json(const json_text::Reader& r, const Value& v, std::type_identity<Options>) {
  Options options;
  auto done = json_text::Record(r, v, "struct Options")
                  .optional("effort", options.effort)
                  .optional("model", options.model)
                  .object_only()
                  .finish();
  return json_text::finished(std::move(done), std::move(options));
}

// The source keeps only -1 values, so its destructor closes and kills nothing.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      input_(std::exchange(other.input_, -1)),
      output_(std::exchange(other.output_, -1)),
      reaped_(std::exchange(other.reaped_, false)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    // The process held so far is ended before its pid and descriptors are overwritten; the
    // self-check above keeps a self-move from killing it.
    end();
    pid_ = std::exchange(other.pid_, -1);
    input_ = std::exchange(other.input_, -1);
    output_ = std::exchange(other.output_, -1);
    reaped_ = std::exchange(other.reaped_, false);
  }
  return *this;
}

Child::~Child() { end(); }

// The caller must close the returned descriptor; end no longer touches it. A second call returns
// -1.
int Child::release_input() { return std::exchange(input_, -1); }
int Child::release_output() { return std::exchange(output_, -1); }

// Never blocks. An empty optional means still running, a value is the raw wait status, and calls
// after that value has been returned fail with the ECHILD text.
std::expected<std::optional<int>, std::string> Child::try_wait() {
  if (pid_ <= 0) return std::unexpected(std::string(std::strerror(ECHILD)));
  int status = 0;
  pid_t got = 0;
  do {
    got = ::waitpid(pid_, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return std::unexpected(std::string(std::strerror(errno)));
  if (got == 0) return std::optional<int>();
  // The pid may be reused from here on, so it is never signalled again.
  reaped_ = true;
  pid_ = -1;
  return std::optional<int>(status);
}

// Takes the raw status, not an exit code: on Linux 256 reads "exit status: 1" and 9 reads "signal:
// 9".
std::string describe_wait_status(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
  return "wait status: " + std::to_string(status);
}

void Child::end() {
  close_fd(input_);
  close_fd(output_);
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    // SIGKILL can't be caught or ignored, so this blocking wait follows it to collect the process,
    // which would otherwise stay a zombie. An interrupted wait is repeated.
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

}  // namespace tsr_agent::acp
