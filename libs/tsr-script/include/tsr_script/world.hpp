// The script world: everything presentation scripts leave behind between
// calls, as one value (the overlay, each script's state, the frame scripts
// running, the calls waiting for their delay, and the counters behind
// stable ids and random numbers), and the checkpoints that let the
// presenter go back and find the slides as they were.
//
// A checkpoint copies the world. The overlay shares each slide's writes
// with its copies until one of them changes that slide, and script state
// maps share their contents the same way, so a checkpoint costs what
// changed since the last one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "rhai/value.hpp"
#include "tsr_script/events.hpp"
#include "tsr_script/overlay.hpp"
#include "tsr_script/transaction.hpp"

namespace tsr_script::world {

using overlay::ScriptKey;

// A script whose `frame` is called every frame.
struct Running {
  events::Event event;
  std::optional<std::uint64_t> target;
  ScriptKey key;
  std::uint64_t slide = 0;
  double start = 0;  // the clock when its run was called
  friend bool operator==(const Running&, const Running&) = default;
};

// The slides as they were when the presenter left one, for calls that run
// on it after it is gone.
struct Departure {
  transaction::SlideView left;
  std::optional<transaction::SlideView> before;
  std::optional<transaction::SlideView> entered;
};

struct Delayed {
  events::Event event;
  std::optional<std::uint64_t> target;
  ScriptKey key;
  std::uint64_t slide = 0;
  double due = 0;
  std::shared_ptr<const Departure> departure;
  friend bool operator==(const Delayed&, const Delayed&) = default;
};

struct ScriptWorld {
  std::optional<std::uint64_t> arrival;  // a cue whose enter events wait for the slide to arrive
  std::vector<Running> running;
  std::vector<Delayed> delayed;
  overlay::Overlay overlay;
  std::map<ScriptKey, rhai::Map> state;
  std::map<ScriptKey, std::uint32_t> runs;
  std::map<ScriptKey, std::uint64_t> ids;
  std::map<ScriptKey, std::uint64_t> seeds;

  // Something still changes at `now`: a frame script, a waiting call or a
  // moving overlay.
  bool busy(double now) const;
};

struct Checkpoint {
  ScriptWorld world;
  std::uint64_t cue = 0;
  std::uint64_t step = 0;
  double time = 0;
  std::uint64_t mark = 0;  // scene operations issued when it was taken
};

class Checkpoints {
 public:
  void push(std::uint64_t cue, std::uint64_t step, const ScriptWorld& world, std::uint64_t mark,
            double now);
  // With no checkpoints: the empty world and mark 0. Else the first
  // checkpoint at or after (cue, step) comes back, later ones are dropped and
  // time moves on by how long ago it was taken; none, and nothing changes,
  // when every checkpoint is earlier.
  std::optional<std::uint64_t> restore_to(std::uint64_t cue, std::uint64_t step, ScriptWorld& world,
                                          double now);
  void reset(ScriptWorld& world);
  std::size_t len() const { return list_.size(); }
  const std::vector<Checkpoint>& list() const { return list_; }

 private:
  std::vector<Checkpoint> list_;
};

}  // namespace tsr_script::world
