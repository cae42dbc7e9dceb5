#include <gtest/gtest.h>

#include "tsr_cloud_client/stream.hpp"

namespace tsr_cloud_client::cloud {
namespace {

struct Seen {
  std::vector<std::pair<std::string, std::string>> events;
  std::expected<bool, std::string> result = false;
};

// Feeds the pieces in order, stopping at a failure or a finish; the handler
// records every event and finishes at one named "end".
Seen feed_pieces(const std::vector<std::string_view>& pieces) {
  Seen seen;
  Events events;
  const std::atomic<bool> stop = false;
  const EventHandler handler = [&](std::string_view name,
                                   std::string_view data) -> std::expected<Flow, std::string> {
    seen.events.emplace_back(std::string(name), std::string(data));
    return name == "end" ? Flow::Finished : Flow::Continue;
  };
  for (auto piece : pieces) {
    seen.result = events.feed(piece, stop, handler);
    if (!seen.result || *seen.result) break;
  }
  return seen;
}

// Every way of cutting text into two pieces, and byte by byte.
std::vector<std::vector<std::string_view>> chunkings(std::string_view text) {
  std::vector<std::vector<std::string_view>> out;
  out.push_back({text});
  for (std::size_t cut = 1; cut < text.size(); ++cut)
    out.push_back({text.substr(0, cut), text.substr(cut)});
  std::vector<std::string_view> bytes;
  for (std::size_t i = 0; i < text.size(); ++i) bytes.push_back(text.substr(i, 1));
  out.push_back(bytes);
  return out;
}

using Events_ = std::vector<std::pair<std::string, std::string>>;

TEST(Events, ParsesAlikeHoweverTheBodyIsCut) {
  struct Case {
    const char* name;
    std::string body;
    Events_ events;
  };
  const Case cases[] = {
      {"no space", "data:x\n\n", {{"", "x"}}},
      {"one space", "data: x\n\n", {{"", "x"}}},
      {"two spaces keep one", "data:  x\n\n", {{"", " x"}}},
      {"two data lines", "data: a\ndata: b\n\n", {{"", "a\nb"}}},
      {"event name trimmed", "event:  delta \ndata: {}\n\n", {{"delta", "{}"}}},
      {"CRLF ends lines", "event: e\r\ndata: x\r\n\r\n", {{"e", "x"}}},
      {"lone CR does not", "data: a\rdata: b\n\n", {{"", "a\rdata: b"}}},
      {"blank line only forgets the name", "event: e\n\ndata: x\n\n", {{"", "x"}}},
      {"comments and other fields", ": hi\nid: 1\nretry: 5\nfoo: 1\nbar\ndata: x\n\n", {{"", "x"}}},
      {"open event lost", "data: x\n\ndata: y\n", {{"", "x"}}},
      {"UTF-8 split anywhere", "event: é\ndata: ✓ 𝄞\n\n", {{"é", "✓ 𝄞"}}},
      {"later name wins", "event: a\nevent: b\ndata: x\n\n", {{"b", "x"}}},
      {"finish stops reading", "event: end\ndata: 1\n\nevent: after\ndata: 2\n\n", {{"end", "1"}}},
  };
  for (const auto& c : cases) {
    for (const auto& pieces : chunkings(c.body)) {
      const Seen seen = feed_pieces(pieces);
      ASSERT_TRUE(seen.result.has_value()) << c.name << ": " << seen.result.error();
      EXPECT_EQ(seen.events, c.events) << c.name << " in " << pieces.size() << " pieces";
      EXPECT_EQ(*seen.result, c.events.size() && c.events.back().first == "end") << c.name;
    }
  }
}

TEST(Events, LimitsAndInvalidLines) {
  const std::string at_limit(kMaxEventBytes - 1, 'a');  // plus its line feed: the limit
  struct Case {
    const char* name;
    std::string body;
    std::expected<bool, std::string> result;
    std::size_t events;
  };
  const std::string oversized = "The server sent an oversized event";
  const Case cases[] = {
      {"a line of exactly the limit", ":" + std::string(kMaxEventBytes - 2, 'a') + "\n", false, 0},
      {"a line over the limit", ":" + std::string(kMaxEventBytes - 1, 'a') + "\n",
       std::unexpected(oversized), 0},
      {"an unfinished line over the limit", std::string(kMaxEventBytes + 1, 'a'),
       std::unexpected(oversized), 0},
      {"data just below the limit",
       "data:" + std::string(kMaxEventBytes / 2, 'a') +
           "\ndata:" + std::string(kMaxEventBytes / 2 - 2, 'b') + "\n\n",
       false, 1},
      {"data reaching the limit",
       "data:" + std::string(kMaxEventBytes / 2, 'a') +
           "\ndata:" + std::string(kMaxEventBytes / 2, 'b') + "\n\n",
       std::unexpected(oversized), 0},
      {"not UTF-8", "data: \xff\n\n",
       std::unexpected(std::string("The server sent an invalid event")), 0},
      {"a cut sequence", "data: \xe2\x9c\n\n",
       std::unexpected(std::string("The server sent an invalid event")), 0},
  };
  for (const auto& c : cases) {
    // Whole, and in pieces of 1000 bytes.
    for (std::size_t size : {c.body.size(), std::size_t{1000}}) {
      std::vector<std::string_view> pieces;
      for (std::size_t at = 0; at < c.body.size(); at += size)
        pieces.push_back(std::string_view(c.body).substr(at, size));
      const Seen seen = feed_pieces(pieces);
      EXPECT_EQ(seen.result, c.result) << c.name << " in pieces of " << size;
      EXPECT_EQ(seen.events.size(), c.events) << c.name;
    }
  }
}

TEST(Events, TheStopFlagAndHandlerFailures) {
  Events events;
  std::atomic<bool> stop = false;
  int calls = 0;
  const EventHandler stopping = [&](std::string_view,
                                    std::string_view data) -> std::expected<Flow, std::string> {
    ++calls;
    if (data == "fail") return std::unexpected(std::string("handler says no"));
    stop = true;
    return Flow::Continue;
  };
  // Set by the first event: the next line is not parsed.
  EXPECT_EQ(events.feed("data: 1\n\ndata: 2\n\n", stop, stopping),
            std::unexpected(std::string("Stopped")));
  EXPECT_EQ(calls, 1);
  Events other;
  stop = false;
  EXPECT_EQ(other.feed("data: fail\n\n", stop, stopping),
            std::unexpected(std::string("handler says no")));
  EXPECT_EQ(other.feed("", stop, stopping), false);
}

TEST(Events, StreamHelpers) {
  EXPECT_EQ(stream_error(json_text::Value::object()),
            "Vandrel Cloud could not complete the request");
  json_text::Value::Object long_message;
  std::string text;
  for (int i = 0; i < 600; ++i) text += "é";
  long_message.push_back(json_text::Member{"message", {}, {}, json_text::Value::string(text)});
  const std::string cut = stream_error(json_text::Value::object(long_message));
  EXPECT_EQ(cut.size(), 1000u);  // 500 two-byte characters

  const auto bad = std::unexpected(std::string("Invalid Cloud result chunk count"));
  EXPECT_EQ(limited_count(nullptr), bad);
  EXPECT_EQ(limited_count(&long_message[0].value), bad);
  const json_text::Value values[] = {
      json_text::Value::unsigned_integer(0), json_text::Value::unsigned_integer(4097),
      json_text::Value::signed_integer(-1), json_text::Value::floating(1.0)};
  for (const auto& v : values) EXPECT_EQ(limited_count(&v), bad);
  const auto one = json_text::Value::unsigned_integer(1);
  const auto most = json_text::Value::unsigned_integer(4096);
  EXPECT_EQ(limited_count(&one), 1u);
  EXPECT_EQ(limited_count(&most), 4096u);

  EXPECT_EQ(ToolCall::replay("c1", "f", "{}").to_json(),
            ToolCall::replay("c1", "f", "{}").to_json());
  EXPECT_EQ(sorted_json(ToolCall::replay("c1", "f", "{\"a\":1}").to_json()),
            R"({"function":{"arguments":"{\"a\":1}","name":"f"},"id":"c1","type":"function"})");
}

}  // namespace
}  // namespace tsr_cloud_client::cloud
