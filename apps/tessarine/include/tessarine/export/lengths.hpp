// How long each video of the deck plays, so that the movie estimate can
// count videos that play to their end. Lengths are measured off the main
// thread, once per version of a video, and posted into an inbox that the
// `read` system drains once per frame.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ecs/ecs.hpp"
#include "ecs/task.hpp"

namespace tessarine::export_::lengths {

// One measurement: (video path, version, seconds; none when unreadable).
using Measured = std::tuple<std::string, std::string, std::optional<double>>;

struct Inbox {
  std::mutex mutex;
  std::vector<Measured> entries;
  void post(Measured entry);
  std::vector<Measured> take();
};

struct VideoLengths {
  static constexpr const char* ecs_type_name = "tessarine::export::lengths::VideoLengths";

  std::map<std::string, std::pair<std::string, std::optional<double>>> known;
  std::set<std::string> pending;
  std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();

  std::optional<double> seconds(const std::string& path) const;
  // Files the drained results into `known`; true when any arrived.
  bool collect();
};

// What `read` last looked at, and the measurements of the document's own
// media under way (dropping one would cancel it).
struct ReadState {
  using Key = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, bool>;
  std::optional<Key> seen;
  std::vector<ecs::Task<bool>> stored;
};

void read(ecs::World& world, ecs::Local<ReadState> state);

}  // namespace tessarine::export_::lengths
