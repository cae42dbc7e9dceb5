// The script runner: runs the presentation scripts of one deck. Scripts are
// compiled once; the runner follows the presenter through the slides as
// moments, fires the scripts whose triggers the movement crosses (at once
// or after their delay), calls `frame` of the running scripts once per
// frame, keeps each script's `ctx.state`, collects the writes of every call
// through a transaction into the overlay, checkpoints per build step passed
// and slide left, and restores when the presenter goes back. Everything about
// the presentation comes through `HostContext`; errors are values, and a
// script whose call fails is disabled while presenting goes on.
//
// "print" and "debug" of a script go to standard error as one line
// "script {key}: {text}"; every script-made text leaving the runner (printed
// text, log lines, error messages) has its control characters escaped, so
// no script text starts a line of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "deck_model/deck.hpp"
#include "rhai/rhai.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/scripts.hpp"
#include "tsr_script/api/scene.hpp"
#include "tsr_script/events.hpp"
#include "tsr_script/props.hpp"
#include "tsr_script/transaction.hpp"
#include "tsr_script/world.hpp"

namespace tsr_script::runner {

using overlay::ScriptKey;

inline constexpr std::size_t kMaxLogLines = 50;

struct ScriptSource {
  ScriptKey key;
  std::optional<tsr_model::scripts::TriggerSpec> trigger;  // none: loaded, never fired
  std::string name;
  std::string source;
  std::string params;  // a JSON object or blank
  std::uint64_t slide = 0;
  bool enabled = true;

  // An attached script with its resolved source text, on that slide; its
  // description names it.
  static ScriptSource from_script(const tsr_model::scripts::Script& script, std::string source,
                                  std::uint64_t slide);
  // The owner id when the owner is an element.
  std::optional<std::uint64_t> element() const;
};

struct Compiled {
  ScriptSource source;
  rhai::Map params;
  rhai::Ast program;
  bool has_frame = false;
};

struct ScriptError {
  std::optional<std::uint64_t> element;
  std::optional<std::uint32_t> line;
  std::optional<std::uint32_t> column;
  ScriptKey key;
  std::string name;
  std::string message;
  std::uint64_t slide = 0;

  // "Script “{name}”: line {line}: {message}", the line part only with a line.
  std::string display() const;
  friend bool operator==(const ScriptError&, const ScriptError&) = default;
};

struct Outcome {
  std::optional<std::uint64_t> restored;  // roll the 3D scene back to this many operations
  std::optional<transaction::Navigation> navigate;
  std::vector<ScriptError> errors;
  std::vector<ScriptKey> ran;
  std::vector<api::scene::SceneOp> scene_ops;
  bool handled = false;
};

// A cue as the host lends it; everything is borrowed for the call.
struct HostSlide {
  std::string_view title;
  const deck_model::Slide* render = nullptr;
  const tsr_deck::SlideMap* map = nullptr;
  const events::Timeline* timeline = nullptr;
  std::uint64_t slide = 0;
  std::uint64_t index = 0;
  const std::map<std::uint64_t, std::string>* kinds = nullptr;

  transaction::SlideView view() const;
};

class HostContext {
 public:
  virtual ~HostContext() = default;
  virtual double now() const = 0;
  virtual float dt() const = 0;
  virtual std::uint64_t cue() const = 0;
  virtual std::uint64_t cues() const = 0;
  virtual std::optional<HostSlide> slide(std::uint64_t cue) const = 0;
  virtual transaction::DeckInfo deck() const = 0;
  virtual const api::scene::SceneSnapshot* scene() const = 0;
  virtual props::DocProps props() const = 0;
};

struct StaticSlide {
  deck_model::Slide render;
  std::uint64_t slide = 0;
  std::uint64_t index = 0;
  std::map<std::uint64_t, std::string> kinds;
  tsr_deck::SlideMap map;
  std::string title;
  events::Timeline timeline;

  StaticSlide(std::uint64_t slide_index, std::string slide_title, deck_model::Slide slide,
              tsr_deck::SlideMap slide_map, std::span<const tsr_model::anim::Step> steps);
};

// A host of fixed values, for checks and previews.
class StaticHost final : public HostContext {
 public:
  api::scene::SceneSnapshot scene_;
  double now_ = 0;
  std::uint64_t cue_ = 0;
  props::DocProps props_;
  transaction::DeckInfo deck_;
  std::vector<StaticSlide> slides;
  float dt_ = 0;

  double now() const override { return now_; }
  float dt() const override { return dt_; }
  std::uint64_t cue() const override { return cue_; }
  std::uint64_t cues() const override { return slides.size(); }
  std::optional<HostSlide> slide(std::uint64_t cue) const override;
  transaction::DeckInfo deck() const override;
  const api::scene::SceneSnapshot* scene() const override { return &scene_; }
  props::DocProps props() const override { return props_; }
};

class Runner {
 public:
  Runner();

  std::vector<ScriptError> load(std::vector<ScriptSource> sources);
  Outcome jump(const events::Moment& moment, const HostContext& host);
  Outcome step(const events::Moment& from, const events::Moment& to, const HostContext& host);
  Outcome click(std::optional<std::uint64_t> element, const HostContext& host, float x, float y);
  Outcome swipe(tsr_model::scripts::SwipeDirection direction, std::optional<std::uint64_t> element,
                const HostContext& host, float x, float y);
  Outcome frame(const HostContext& host);
  Outcome run_now(const ScriptKey& key, const events::Event& event,
                  std::optional<std::uint64_t> target, const HostContext& host);
  void checkpoint(std::uint64_t cue, std::uint64_t step, double now);
  std::optional<std::uint64_t> restore(std::uint64_t cue, std::uint64_t step, double now);

  std::size_t checkpoint_count() const { return checkpoints_.len(); }
  std::optional<events::Position> position() const { return position_; }
  std::vector<ScriptKey> running() const;
  std::size_t op_count() const { return world_.overlay.op_count(); }
  bool busy(double now) const { return world_.busy(now); }
  const std::deque<std::string>& log() const { return log_; }
  const std::map<ScriptKey, Compiled>& scripts() const { return scripts_; }
  rhai::Engine& engine() { return engine_; }
  bool active(const ScriptKey& key) const;
  const std::vector<ScriptError>& errors() const { return errors_; }
  const world::ScriptWorld& world() const { return world_; }
  const world::Checkpoints& checkpoints() const { return checkpoints_; }
  void apply(std::uint64_t slide_id, deck_model::Slide& slide, const tsr_deck::SlideMap& map,
             double now) const {
    world_.overlay.apply(slide_id, slide, map, now);
  }

  // A detailed record of every successful call, while present.
  std::optional<std::vector<std::string>> trace;
  // Scene operations the host has applied; the base of checkpoint marks.
  std::uint64_t scene_applied = 0;

  // The targets the script fires for on the event: empty or one (which may
  // itself be none).
  std::vector<std::optional<std::uint64_t>> targets(const Compiled& script,
                                                    const events::Event& event) const;
  struct Match {
    ScriptKey key;
    std::optional<std::uint64_t> target;
    float delay = 0;
  };
  std::vector<Match> matching(std::uint64_t slide_id, const events::Event& event) const;
  std::optional<std::uint64_t> cue_of(const HostContext& host, std::uint64_t slide_id) const;

 private:
  using DeparturePtr = std::shared_ptr<const world::Departure>;
  void call(const ScriptKey& key, bool frame_call, const events::Event& event,
            std::optional<std::uint64_t> target, const DeparturePtr& departure,
            const HostContext& host, double start, Outcome& outcome);
  void call_run(const ScriptKey& key, const events::Event& event,
                std::optional<std::uint64_t> target, const DeparturePtr& departure,
                const HostContext& host, Outcome& outcome);
  void start(const ScriptKey& key, std::uint64_t slide_id, const events::Event& event,
             std::optional<std::uint64_t> target, const DeparturePtr& departure,
             const HostContext& host, float delay, Outcome& outcome);
  void fire_on(const events::Event& event, std::uint64_t slide_id, const HostContext& host,
               Outcome& outcome);
  Outcome input(const events::Event& event, const HostContext& host);
  void fire_derived(const events::Moment& from, const events::Moment& to, const HostContext& host,
                    Outcome& outcome);
  void enter_if_arrived(std::uint64_t cue, bool arrived, const HostContext& host, Outcome& outcome);
  void walk(const events::Moment& from, const events::Moment& to, const HostContext& host,
            Outcome& outcome);
  void frames(const HostContext& host, Outcome& outcome);
  void add_log(std::string line);
  std::uint64_t mark() const { return scene_applied + scene_ops_.size(); }

  rhai::Engine engine_;
  world::ScriptWorld world_;
  std::optional<events::Position> position_;
  world::Checkpoints checkpoints_;
  std::vector<ScriptError> errors_;
  std::deque<std::string> log_;
  std::vector<api::scene::SceneOp> scene_ops_;
  std::map<ScriptKey, Compiled> scripts_;
  std::set<ScriptKey> failed_;
  std::uint64_t spawned_ = 0;
  // The key display of the call under way, for print lines; shared with the
  // engine's print handlers so that a moved runner keeps them valid.
  std::shared_ptr<std::string> printing_ = std::make_shared<std::string>();
};

// (line, message, column) of an evaluation error: the innermost error's
// position, the thrown value's text, Rhai's position suffix cut off.
std::tuple<std::optional<std::uint32_t>, std::string, std::optional<std::uint32_t>> describe_error(
    const rhai::Engine& engine, const rhai::Error& error);
// Whether a value may be kept in `ctx.state`: no host values or functions
// anywhere in it.
bool plain(const rhai::Dynamic& value);

}  // namespace tsr_script::runner
