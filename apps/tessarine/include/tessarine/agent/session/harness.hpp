// Recorded model conversations and the headless agent run: replay files,
// the trace a headless run keeps of its requests, replies and timings, the
// scripted reply queue of automated runs, and `--agent-run` itself (its
// options, the run, and the files it writes).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json_text/value.hpp"
#include "tsr_cloud_client/effort.hpp"
#include "tsr_cloud_client/stream.hpp"

namespace tsr_blocks {
class Editor;
}
namespace tessarine::state {
class Studio;
}
namespace tessarine::engine {
class Engine;
}
namespace deck_runtime::assets {
struct ResolvedSlideImages;
}

namespace tessarine::agent::session::harness {

// A reply or the error text of a failed request.
using ReplyResult = std::variant<tsr_cloud_client::cloud::Reply, std::string>;

inline constexpr std::string_view kUsage =
    "tessarine --agent-run OUTPUT [--input DECK] [--timeout SECONDS] (--replay REPLAY.json | --live --prompt TEXT "
    "[--effort light|medium|high|max])";

json_text::Value empty_arguments();

struct RecordedCall {
  std::optional<std::string> id;
  std::string name;
  json_text::Value arguments = empty_arguments();
};

struct RecordedReply {
  std::string text;
  std::vector<RecordedCall> calls;
  std::optional<std::string> error;
  std::optional<std::string> finish_reason;

  // Revision references resolved against the request's messages, missing
  // ids made ("replay-{messages}-{index}").
  ReplyResult into_reply(const std::vector<json_text::Value>& messages) &&;
  // From an already parsed value (the automation driver's "replies").
  static std::expected<RecordedReply, std::string> from_value(const json_text::Value& value);
};

struct Replay {
  std::string prompt;
  tsr_cloud_client::Effort effort = tsr_cloud_client::Effort::Medium;
  std::deque<RecordedReply> replies;

  // The JSON reader's text on failure.
  static std::expected<Replay, std::string> parse(std::string_view text);
};

struct TraceData {
  std::vector<json_text::Value> requests;
  std::vector<json_text::Value> replies;
  std::vector<json_text::Value> timings;
  std::optional<std::deque<RecordedReply>> replay;
};

// A shared handle on one trace; every access locks it briefly.
class Trace {
 public:
  explicit Trace(std::optional<std::deque<RecordedReply>> replay = std::nullopt);

  std::mutex& mutex() const { return shared_->lock; }
  // Only under `mutex()`.
  TraceData& data() const { return shared_->data; }

  void record_reply(const ReplyResult& result) const;
  // A provider's answer: the reply and its "provider" timing.
  void response(const ReplyResult& result, std::chrono::nanoseconds elapsed) const;
  void render(std::string call, std::chrono::nanoseconds elapsed) const;
  void tool(std::string call, std::string name, std::optional<std::string> error,
            std::chrono::nanoseconds elapsed) const;

 private:
  struct Shared {
    std::mutex lock;
    TraceData data;
  };
  std::shared_ptr<Shared> shared_;
};

// Milliseconds as the trace writes them.
double milliseconds(std::chrono::nanoseconds elapsed);

// The recorded replies of an automated run, taken one per request.
class Scripted {
 public:
  Scripted();
  void push(RecordedReply reply) const;
  std::size_t size() const;
  // "Done." without calls once empty; "$slide" placeholders become `slide`.
  ReplyResult next(const std::vector<json_text::Value>& messages, std::uint64_t slide) const;

 private:
  struct Shared {
    mutable std::mutex lock;
    std::deque<RecordedReply> queue;
  };
  std::shared_ptr<Shared> shared_;
};

// The revisions of earlier design results for `target`, newest first.
std::vector<std::string> design_revisions(const std::vector<json_text::Value>& messages,
                                          const json_text::Value& target);
// Every string exactly "$slide" becomes the slide number.
void substitute_slide(json_text::Value& value, std::uint64_t slide);
// The PNG pictures of tool answers, as "renders/{message:03}-{part}.png".
std::expected<void, std::string> save_tool_renders(const std::filesystem::path& output,
                                                   const std::vector<json_text::Value>& history);

// ---- The headless run

struct Options {
  std::filesystem::path output;
  std::optional<std::filesystem::path> input;
  std::string prompt;
  std::optional<std::deque<RecordedReply>> replay;
  std::chrono::seconds timeout{180};
  tsr_cloud_client::Effort effort = tsr_cloud_client::Effort::Light;

  // The arguments after "--agent-run"; reads the replay file itself.
  static std::expected<Options, std::string> parse(std::span<const std::string> args);
};

// None unless the first argument is "--agent-run"; then the exit code.
std::optional<std::uint8_t> from_args(std::span<const std::string> args);
std::expected<void, std::string> run(Options options);

std::expected<void, std::string> save(const std::filesystem::path& path, state::Studio& studio,
                                      tsr_blocks::Editor& editor);
std::expected<void, std::string> render_artifact(const std::filesystem::path& path, state::Studio& studio,
                                                 const tsr_blocks::Editor& editor, engine::Engine& engine,
                                                 deck_runtime::assets::ResolvedSlideImages& images);
// Pretty-printed, keys sorted, no final line break.
std::expected<void, std::string> write_json(const std::filesystem::path& path, const json_text::Value& value);

}  // namespace tessarine::agent::session::harness
