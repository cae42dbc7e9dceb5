// The presentation's script session: while a deck is presented, one runner
// holds every script of every presented cue. The presenting driver calls the
// session once per frame to move the scripts to the presenter's moment, to
// turn pointer presses into clicks and swipes, to learn where scripts want
// to go, and to draw the scripts' overlay onto every slide it shows. The
// session never touches the engine's entities: scene writes wait in
// `commands` for the scene bridge, and errors become deck warnings.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "deck_model/deck.hpp"
#include "render3d/math.hpp"
#include "tsr_deck/maps.hpp"
#include "tsr_model/anim/build.hpp"
#include "tsr_model/scripts.hpp"
#include "tsr_script/api/scene.hpp"
#include "tsr_script/events.hpp"
#include "tsr_script/overlay.hpp"
#include "tsr_script/runner.hpp"
#include "tsr_script/transaction.hpp"

namespace tessarine::state {
class Studio;
}
namespace tessarine::engine {
class Engine;
struct DeckFacts;
}
namespace tsr_blocks {
class Block;
}
namespace tsr_model::props {
class Props;
}
namespace tsr_model::deck {
struct ElementKind;
struct Slide;
}

namespace tessarine::scripting::host {

// A batch of scene operations of one runner call, or a rollback of the
// scene bridge's journal down to a mark (0 undoes everything).
struct SceneCommand {
  struct Ops {
    std::vector<tsr_script::api::scene::SceneOp> ops;
    friend bool operator==(const Ops&, const Ops&) = default;
  };
  struct Restore {
    std::uint64_t mark = 0;
    friend bool operator==(const Restore&, const Restore&) = default;
  };
  std::variant<Ops, Restore> value;
  friend bool operator==(const SceneCommand&, const SceneCommand&) = default;
};

// One presented slide as the session is made from it.
struct Presented {
  tsr_deck::SlideMap record;
  std::vector<tsr_model::anim::Step> steps;
  deck_model::SlideId render_id;
  std::size_t index = 0;  // among the document's slides
};

struct Cue {
  std::string title;
  tsr_script::events::Timeline timeline;
  deck_model::SlideId render_id;
  std::uint64_t slide = 0;
  std::size_t index = 0;
  std::map<std::uint64_t, std::string> kinds;
  bool clicks = false;
  bool swipes = false;
};

// A slide scripts may touch this frame.
struct FrameSlide {
  std::uint64_t cue = 0;
  const deck_model::Slide* render = nullptr;
  const tsr_deck::SlideMap* map = nullptr;
};

struct Frame {
  std::vector<FrameSlide> slides;  // ascending cue, once each
  double now = 0;
  std::uint64_t cue = 0;
  float dt = 0;

  const FrameSlide* slide(std::uint64_t cue_index) const;
};

struct Press {
  float x = 0, y = 0;  // window position
  double at = 0;       // seconds
  bool armed = false;
};

struct Gesture {
  enum class Kind : std::uint8_t { None, Click, Swipe };
  Kind kind = Kind::None;
  tsr_model::scripts::SwipeDirection direction = tsr_model::scripts::SwipeDirection::Any;
  float x = 0, y = 0;  // where the press began
  friend bool operator==(const Gesture&, const Gesture&) = default;
};

// A slide converted again under script property overrides.
struct Reconverted {
  deck_model::Slide slide;
  tsr_deck::SlideMap map;
  std::vector<tsr_model::anim::Step> steps;
  std::vector<float> durations;
};

class Session {
 public:
  Session(const state::Studio& studio, std::span<const Presented> presented,
          tsr_script::transaction::DeckInfo deck);

  tsr_script::runner::Outcome tick(const tsr_script::events::Moment& moment, const Frame& frame,
                                   const state::Studio& studio);
  tsr_script::runner::Outcome click(const tsr_deck::SlideMap& record, const Frame& frame,
                                    const state::Studio& studio, float x, float y);
  tsr_script::runner::Outcome swipe(tsr_model::scripts::SwipeDirection direction,
                                    const tsr_deck::SlideMap& record, const Frame& frame,
                                    const state::Studio& studio, float x, float y);
  Gesture track_press(bool pressed, bool released, std::optional<std::pair<float, float>> cursor,
                      bool armed, double now);

  bool wants_clicks(std::uint64_t cue) const;
  bool wants_swipes(std::uint64_t cue) const;
  std::pair<bool, std::uint64_t> departed_cue(std::uint64_t cue) const;
  // The next tick enters the cue from scratch; a press begun before the
  // jump is forgotten, so its release is no gesture.
  void jumped() {
    last.reset();
    press.reset();
  }
  void held(std::uint64_t builds);
  std::optional<std::uint64_t> checkpoint_builds(std::uint64_t cue) const;

  std::vector<std::pair<std::uint64_t, tsr_script::overlay::PropOverrides>> prop_changes();
  std::optional<Reconverted> convert(engine::Engine& engine, const state::Studio& studio,
                                     std::span<const tsr_blocks::Block> blocks, std::uint64_t slide_id,
                                     const tsr_script::overlay::PropOverrides& overrides);
  void set_timeline(std::uint64_t slide_id, std::span<const tsr_model::anim::Step> steps,
                    const tsr_deck::SlideMap& record);
  bool neighbours_changed(double now);
  void apply(std::uint64_t slide_id, deck_model::Slide& slide, const tsr_deck::SlideMap& record,
             double now) const;
  void record(std::span<const tsr_script::runner::ScriptError> errors, const state::Studio& studio);
  std::string describe(std::size_t journal) const;

  // The element under slide point (x, y) of the frame's current cue, as
  // scripts have changed it.
  std::optional<std::uint64_t> hit(const tsr_deck::SlideMap& record, const Frame& frame, float x,
                                   float y) const;

  tsr_script::api::scene::SceneSnapshot scene;
  tsr_script::runner::Runner runner;
  std::vector<Cue> cues;
  tsr_script::transaction::DeckInfo deck;
  std::vector<tsr_deck::Warning> warnings;
  std::vector<SceneCommand> commands;
  std::optional<Press> press;
  std::optional<tsr_script::events::Moment> last;
  std::shared_ptr<const tsr_model::props::Props> props;
  tsr_script::overlay::Overlay shown;
  std::map<std::uint64_t, tsr_script::overlay::PropOverrides> sent;
  std::uint64_t conversions = 0;
  bool moving = false;

 private:
  void handle(tsr_script::runner::Outcome& outcome, const state::Studio& studio);
  tsr_script::runner::Outcome gesture(std::optional<tsr_model::scripts::SwipeDirection> direction,
                                      const tsr_deck::SlideMap& record, const Frame& frame,
                                      const state::Studio& studio, float x, float y);
};

// Holds the session while a presentation runs; empty otherwise.
struct ScriptHost {
  static constexpr const char* ecs_type_name = "tessarine::scripting::host::ScriptHost";
  std::optional<Session> session;
};

// What a script's navigation request asks of the player.
struct Navigation {
  std::uint32_t advance = 0;
  std::uint32_t retreat = 0;
  std::optional<std::size_t> jump;  // a cue index
  friend bool operator==(const Navigation&, const Navigation&) = default;
};
Navigation navigation(std::uint8_t kind, std::uint64_t target, std::span<const Cue> cues);

// An element kind as scripts name it ("headline", "image", ...).
std::string kind_name(const tsr_model::deck::ElementKind& kind);

// The scripts of one slide as a presentation runs them: the slide's own,
// then each element's, each owner's attached scripts before its theme
// script; scripts whose source does not resolve are left out.
struct SlideScript {
  tsr_model::scripts::Script script;
  std::string source;
};
std::vector<SlideScript> slide_scripts(const tsr_model::props::Props& store, const tsr_model::deck::Slide& slide);

// The engine's deck facts in the form scripts read.
tsr_script::transaction::DeckInfo deck_info(const engine::DeckFacts& facts);

// The slide point under window point (x, y) of a viewport `width` ×
// `height`, seen through a perspective camera (field of view in radians)
// onto a surface showing a slide of `size`; none off the slide.
std::optional<std::pair<float, float>> slide_point(float fov, const render3d::Mat4& camera,
                                                   const render3d::Mat4& surface, deck_model::Vec2 size,
                                                   float x, float y, float width, float height);

}  // namespace tessarine::scripting::host
