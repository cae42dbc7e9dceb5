// Stepping a presentation through its cues: the current cue, the camera at
// rest or in flight, and the content transitions running between slides.
// A plain value: every time-dependent call takes the presentation clock
// ("now", seconds) from the caller, and nothing here renders.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "deck_anim/types.hpp"
#include "deck_model/cue.hpp"
#include "deck_model/deck.hpp"

namespace deck_runtime::player {

using Time = double;  // seconds on the presentation clock

struct CameraPose {
  deck_model::Quat rotation;
  deck_model::Vec3 position{0.0F, 0.0F, 3.0F};
  float fov = 0.7853982F;

  static CameraPose from_spec(const deck_model::CameraSpec& spec);
  friend bool operator==(const CameraPose&, const CameraPose&) = default;
};

// Named channels over `frames` frames of 1/60 s.
struct Clip {
  std::vector<deck_anim::types::AnimationChannel> channels;
  double frames = 1;
  // The value of the channel named `name` at frame `frame`, when it exists.
  std::optional<double> value(std::string_view name, double frame) const;
};

struct CameraMove {
  Clip clip;
  double frames = 1;
  CameraPose from, to;
  Time start = 0;
  float arc = 0, lift = 0;
  bool retargeted = false;
};

enum class ScreenChange { Enter, Leave, Stay };

struct SlideEffect {
  Clip clip;  // "progress" from 0 to 1, eased
  std::optional<deck_model::Slide> from;
  deck_model::SlideId from_id, to_id;
  deck_model::Transition transition;
  Time start = 0;
  ScreenChange screen = ScreenChange::Stay;
  deck_model::TransitionKind kind = deck_model::TransitionKind::Dissolve;

  // The surface the effect draws on: the outgoing slide when leaving a
  // screen slide, else the incoming one.
  deck_model::SlideId surface() const { return screen == ScreenChange::Leave ? from_id : to_id; }
  bool running(Time now) const;
  // Linear progress 0..1 and the eased progress (not clamped) at `now`.
  float linear(Time now) const;
  float progress(Time now) const;
  // The slide to draw: `from` is the snapshot when there is one, else the
  // deck's outgoing slide; `to` the incoming slide as posed now.
  deck_model::Slide content(const deck_model::Slide& from, const deck_model::Slide& to, Time now) const;
  // A screen slide entering (leaving false) or leaving against nothing.
  deck_model::Slide screen_content(const deck_model::Slide& slide, bool leaving, Time now) const;
};

// An immutable shared list: copies share it.
class Effects {
 public:
  Effects();
  explicit Effects(std::vector<SlideEffect> list);
  std::span<const SlideEffect> slice() const { return *list_; }
  auto begin() const { return list_->begin(); }
  auto end() const { return list_->end(); }
  std::size_t size() const { return list_->size(); }
  bool empty() const { return list_->empty(); }
  // Whether two handles share one list.
  bool shares(const Effects& other) const { return list_ == other.list_; }

 private:
  std::shared_ptr<const std::vector<SlideEffect>> list_;
};

// The last effect drawn on `surface`.
const SlideEffect* effect_on(std::span<const SlideEffect> effects, deck_model::SlideId surface);

struct Frame {
  Effects effects;
  CameraPose pose;
  std::size_t current = 0;
  bool transitioning = false;
};

struct Flight {
  CameraPose from, to;
  float arc = 0, lift = 0;
  float progress = 0;
  float turn = 0;
  bool retargeted = false;
};

// The slide as it shows now, posed at its build state; may answer nothing.
using SlideLookup = std::function<std::optional<deck_model::Slide>(deck_model::SlideId)>;

class Player {
 public:
  static Player new_(const deck_model::Deck& deck, Time now);

  std::size_t cue_count() const { return cues_.size(); }
  std::size_t current() const { return current_; }
  const deck_model::Cue* cue(std::size_t index) const;
  bool at_end() const { return current_ + 1 >= cues_.size(); }
  float cue_elapsed(Time now) const;
  bool is_transitioning(Time now) const;

  // Only cues after the current one can change.
  void set_cue_trigger(std::size_t index, deck_model::CueTrigger trigger);
  void set_cue_transition(std::size_t index, deck_model::Transition transition);

  bool next(const SlideLookup& slides, Time now);
  void previous(Time now);
  void jump_to(std::size_t index, Time now);
  Frame update(Time now);

  CameraPose pose_at(Time now) const;
  std::optional<Flight> flight() const;
  const std::optional<CameraMove>& camera_move() const { return camera_move_; }
  const Effects& effects() const { return effects_; }
  const CameraPose& rest_pose() const { return rest_pose_; }

 private:
  void go_to(std::size_t index, const SlideLookup& slides, Time now);
  bool move_running(Time now) const;
  void settle_at(std::size_t index, Time now, bool finished);

  std::vector<deck_model::Cue> cues_;
  std::size_t current_ = 0;
  std::optional<Time> cue_started_;
  std::optional<Time> settled_at_;
  std::map<deck_model::CameraId, CameraPose> camera_poses_;
  std::set<deck_model::SlideId> screen_slides_;
  CameraPose rest_pose_;
  std::optional<CameraMove> camera_move_;
  std::optional<std::pair<Time, CameraPose>> latest_sample_, previous_sample_;
  Effects effects_;
};

// Frames of 1/60 s a transition of `seconds` lasts: at least 1.
double frames_for(float seconds);

deck_anim::types::PropertyPath cam_path(std::string_view name);
deck_anim::types::AnimationChannel channel(deck_anim::types::PropertyPath path,
                                           deck_anim::types::KeyframeInterpolation interpolation, double from,
                                           double to, double frames);
deck_anim::types::AnimationChannel eased_channel(deck_anim::types::PropertyPath path,
                                                 const deck_model::EasingName& easing, double from, double to,
                                                 double frames);
std::vector<deck_anim::types::AnimationChannel> camera_clip(const CameraPose& from, const CameraPose& to,
                                                            const deck_model::EasingName& easing, double frames);
std::vector<deck_anim::types::AnimationChannel> retarget_clip(deck_model::Vec3 from, deck_model::Vec3 to,
                                                              deck_model::Vec3 velocity_per_frame, double frames);
// The eased value of x in [0, 1].
float ease(const deck_model::EasingName& easing, float x);
// Spherical blend; the shorter way round.
deck_model::Quat slerp(deck_model::Quat a, deck_model::Quat b, float t);

}  // namespace deck_runtime::player
