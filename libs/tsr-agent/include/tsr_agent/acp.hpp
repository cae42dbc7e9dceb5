// The command line of an external agent that speaks the Agent Client
// Protocol over its standard streams (`Launch`), the model and effort kept
// for one agent (`Options`), their stored form inside "ai", and the running
// child (`Child`).
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json_text/reader.hpp"

namespace tsr_agent::acp {

class Child;

struct Launch {
  // An absolute path, or a bare name looked up in the child's search path.
  std::filesystem::path executable;
  std::vector<std::string> args;
  // Set for the child on top of the inherited environment.
  std::map<std::string, std::string, std::less<>> env;

  // Starts the agent in `directory` without a shell: stdin and stdout are
  // pipes to us, stderr is ours; the child never sees
  // TESSARINE_CLOUD_SIGNING_SEED (nor the publishable key), even when `env`
  // sets it, and dies with this process. Failure: "Could not start {path}:
  // {system text}".
  std::expected<Child, std::string> start(const std::filesystem::path& directory) const;

  // The user's own command line, split like a POSIX shell without expansion.
  static std::expected<Launch, std::string> custom(std::string_view line);

  // {"args", "env", "executable"}.
  json_text::Value to_json() const;

  friend bool operator==(const Launch&, const Launch&) = default;
};

inline constexpr std::string_view kQuotingError = "Check the quoting in your ACP command";
inline constexpr std::string_view kNoCommand = "Add an ACP agent in Settings → AI Models → Agent.";

// Requires "args", "env" and "executable"; other members are ignored.
json_text::Result<Launch> read_json(const json_text::Reader& r, const json_text::Value& v,
                                    std::type_identity<Launch>);

struct Options {
  std::string model;   // "" = no choice made
  std::string effort;  // "" = no choice made

  // {"effort", "model"}.
  json_text::Value to_json() const;
  friend bool operator==(const Options&, const Options&) = default;
};

// Both members optional, "" by default.
json_text::Result<Options> read_json(const json_text::Reader& r, const json_text::Value& v,
                                     std::type_identity<Options>);

// A running agent. Dropping it kills the process and reaps it; moving it
// moves the ownership.
class Child {
 public:
  Child(int pid, int input, int output) : pid_(pid), input_(input), output_(output) {}
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  int pid() const { return pid_; }
  // The write end of the child's standard input and the read end of its
  // standard output, owned by the child handle; the connection wraps them
  // in the runtime's stream descriptors (or takes them with `release_*`).
  int input() const { return input_; }
  int output() const { return output_; }
  int release_input();
  int release_output();
  // The wait status once the process has ended (it is then reaped, and
  // dropping the handle signals nothing); nothing while it runs; the
  // system's text when waiting fails.
  std::expected<std::optional<int>, std::string> try_wait();

 private:
  void end();

  int pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool reaped_ = false;
};

// "exit status: 3", "signal: 9".
std::string describe_wait_status(int status);

}  // namespace tsr_agent::acp
