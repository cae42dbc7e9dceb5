#include "deck_runtime/player.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "deck_anim/evaluator.hpp"
#include "deck_model/placement.hpp"

namespace deck_runtime::player {

namespace types = deck_anim::types;
using deck_model::Quat;
using deck_model::Vec3;

namespace {

constexpr double kFps = 60.0;

double elapsed_frames(Time start, Time now) { return (now - start) * kFps; }

float distance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

float dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

bool differ(const CameraPose& a, const CameraPose& b) {
  if (distance(a.position, b.position) >= 0.0001F) return true;
  const float d = std::min(std::abs(dot(a.rotation, b.rotation)), 1.0F);
  return 2 * std::acos(d) >= 0.0001F;
}

}  // namespace

CameraPose CameraPose::from_spec(const deck_model::CameraSpec& spec) {
  return {spec.transform.rotation, spec.transform.translation, spec.fov_degrees * 0.017453292F};
}

std::optional<double> Clip::value(std::string_view name, double frame) const {
  for (const types::AnimationChannel& c : channels) {
    if (c.path().property == name) return deck_anim::evaluator::value(c, frame);
  }
  return std::nullopt;
}

bool SlideEffect::running(Time now) const { return elapsed_frames(start, now) < clip.frames; }

Effects::Effects() {
  static const auto empty = std::make_shared<const std::vector<SlideEffect>>();
  list_ = empty;
}

Effects::Effects(std::vector<SlideEffect> list) {
  if (list.empty()) {
    *this = Effects();
  } else {
    list_ = std::make_shared<const std::vector<SlideEffect>>(std::move(list));
  }
}

const SlideEffect* effect_on(std::span<const SlideEffect> effects, deck_model::SlideId surface) {
  for (auto it = effects.rbegin(); it != effects.rend(); ++it) {
    if (it->surface() == surface) return &*it;
  }
  return nullptr;
}

double frames_for(float seconds) { return std::max(static_cast<double>(seconds) * kFps, 1.0); }

types::PropertyPath cam_path(std::string_view name) {
  // A target kind without an identifier that is not a layer: camera
  // channels belong to no layer.
  return {types::PathTarget::of(4), std::string(name)};
}

types::AnimationChannel channel(types::PropertyPath path, types::KeyframeInterpolation interpolation, double from,
                                double to, double frames) {
  auto made = types::AnimationChannel::create(
      path, {types::Keyframe::with(std::move(interpolation), 0, from), types::Keyframe(frames, to)});
  if (made) return *std::move(made);
  // Only non-finite values get here: the channel rests at 0.
  return *types::AnimationChannel::create(std::move(path), {types::Keyframe(0, 0)});
}

types::AnimationChannel eased_channel(types::PropertyPath path, const deck_model::EasingName& easing, double from,
                                      double to, double frames) {
  return channel(std::move(path), easing.interpolation(), from, to, frames);
}

std::vector<types::AnimationChannel> camera_clip(const CameraPose& from, const CameraPose& to,
                                                 const deck_model::EasingName& easing, double frames) {
  return {eased_channel(cam_path("position.x"), easing, from.position.x, to.position.x, frames),
          eased_channel(cam_path("position.y"), easing, from.position.y, to.position.y, frames),
          eased_channel(cam_path("position.z"), easing, from.position.z, to.position.z, frames),
          eased_channel(cam_path("turn"), easing, 0, 1, frames)};
}

std::vector<types::AnimationChannel> retarget_clip(Vec3 from, Vec3 to, Vec3 v, double frames) {
  const double third = frames / 3;
  const auto axis = [&](const char* name, float a, float b, float va) {
    return channel(cam_path(name),
                   types::KeyframeInterpolation::bezier(types::ControlOffset(third, third * va),
                                                        types::ControlOffset(-third, 0)),
                   a, b, frames);
  };
  return {axis("position.x", from.x, to.x, v.x), axis("position.y", from.y, to.y, v.y),
          axis("position.z", from.z, to.z, v.z),
          channel(cam_path("turn"),
                  types::KeyframeInterpolation::ease(types::EasingFunction::Cubic, types::EasingMode::EaseOut), 0, 1,
                  frames)};
}

float ease(const deck_model::EasingName& easing, float x) {
  Clip clip{{eased_channel(cam_path("progress"), easing, 0, 1, 600)}, 600};
  const float u = std::isnan(x) ? 0.0F : std::clamp(x, 0.0F, 1.0F);
  return static_cast<float>(clip.value("progress", u * 600.0).value_or(1.0));
}

Quat slerp(Quat a, Quat b, float t) {
  float d = dot(a, b);
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  if (d > 0.99999988F) {
    Quat q{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
    const float n = std::sqrt(dot(q, q));
    return n > 0 ? Quat{q.x / n, q.y / n, q.z / n, q.w / n} : b;
  }
  const float angle = std::acos(d);
  const float s = std::sin(angle);
  const float wa = std::sin((1 - t) * angle) / s;
  const float wb = std::sin(t * angle) / s;
  return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

Player Player::new_(const deck_model::Deck& deck, Time now) {
  Player p;
  for (const deck_model::CameraSpec& spec : deck.cameras) p.camera_poses_.emplace(spec.id, CameraPose::from_spec(spec));
  p.cues_ = deck.cues;
  for (const deck_model::Slide& slide : deck.slides) {
    if (slide.screen) p.screen_slides_.insert(slide.id);
  }
  p.cue_started_ = now;
  p.settled_at_ = now;
  if (!p.cues_.empty()) {
    if (auto it = p.camera_poses_.find(p.cues_.front().camera); it != p.camera_poses_.end()) p.rest_pose_ = it->second;
  }
  return p;
}

const deck_model::Cue* Player::cue(std::size_t index) const { return index < cues_.size() ? &cues_[index] : nullptr; }

float Player::cue_elapsed(Time now) const {
  if (!cue_started_) return std::numeric_limits<float>::infinity();
  return static_cast<float>(std::max(now - *cue_started_, 0.0));
}

bool Player::move_running(Time now) const {
  return camera_move_ && elapsed_frames(camera_move_->start, now) < camera_move_->frames;
}

bool Player::is_transitioning(Time now) const {
  return move_running(now) ||
         std::any_of(effects_.begin(), effects_.end(), [&](const SlideEffect& e) { return e.running(now); });
}

void Player::set_cue_trigger(std::size_t index, deck_model::CueTrigger trigger) {
  if (current_ < index && index < cues_.size()) cues_[index].trigger = std::move(trigger);
}

void Player::set_cue_transition(std::size_t index, deck_model::Transition transition) {
  if (current_ < index && index < cues_.size()) cues_[index].transition = std::move(transition);
}

bool Player::next(const SlideLookup& slides, Time now) {
  if (current_ + 1 >= cues_.size()) return false;
  go_to(current_ + 1, slides, now);
  return true;
}

void Player::settle_at(std::size_t index, Time now, bool finished) {
  current_ = index;
  cue_started_ = finished ? std::nullopt : std::optional<Time>(now);
  camera_move_.reset();
  effects_ = Effects();
  if (auto it = camera_poses_.find(cues_[index].camera); it != camera_poses_.end()) rest_pose_ = it->second;
  settled_at_ = now;
  latest_sample_.reset();
  previous_sample_.reset();
}

void Player::previous(Time now) {
  if (current_ == 0 || cues_.empty()) return;
  settle_at(current_ - 1, now, true);
}

void Player::jump_to(std::size_t index, Time now) {
  if (cues_.empty()) return;
  settle_at(std::min(index, cues_.size() - 1), now, false);
}

void Player::go_to(std::size_t index, const SlideLookup& slides, Time now) {
  const deck_model::Cue from = cues_[current_];
  const deck_model::Cue to = cues_[index];
  const auto known = camera_poses_.find(to.camera);
  const CameraPose target = known != camera_poses_.end() ? known->second : rest_pose_;
  const bool moving = move_running(now);
  const CameraPose here = pose_at(now);
  const bool a = screen_slides_.contains(from.slide);
  const bool b = screen_slides_.contains(to.slide);
  const ScreenChange screen = a && !b ? ScreenChange::Leave : b && !a ? ScreenChange::Enter : ScreenChange::Stay;
  const deck_model::Transition& tr = to.transition;

  bool jump = false;
  if (screen == ScreenChange::Leave || tr.kind == deck_model::TransitionKind::Cut) {
    camera_move_.reset();
    jump = true;
  } else if (moving) {
    const double frames = std::max(std::max(static_cast<double>(tr.duration), 0.4) * kFps, 1.0);
    Vec3 v{};
    if (latest_sample_ && previous_sample_ && latest_sample_->first > previous_sample_->first) {
      const auto dt = static_cast<float>(latest_sample_->first - previous_sample_->first);
      const Vec3 p1 = latest_sample_->second.position;
      const Vec3 p0 = previous_sample_->second.position;
      v = {(p1.x - p0.x) / dt / 60.0F, (p1.y - p0.y) / dt / 60.0F, (p1.z - p0.z) / dt / 60.0F};
    }
    camera_move_ = CameraMove{{retarget_clip(here.position, target.position, v, frames), frames},
                              frames, here, target, now, 0, 0, true};
  } else if (differ(here, target)) {
    const double frames = frames_for(tr.duration);
    const bool bends = tr.kind == deck_model::TransitionKind::CameraMove;
    camera_move_ = CameraMove{{camera_clip(here, target, tr.easing, frames), frames},
                              frames, here, target, now, bends ? tr.arc : 0.0F, bends ? tr.lift : 0.0F, false};
  } else {
    camera_move_.reset();
    rest_pose_ = here;
  }

  if (deck_model::is_content(tr.kind)) {
    std::optional<deck_model::Slide> snapshot = slides ? slides(from.slide) : std::nullopt;
    std::vector<SlideEffect> kept;
    for (const SlideEffect& e : effects_) {
      if (e.to_id == from.slide && e.screen != ScreenChange::Leave) continue;
      kept.push_back(e);
    }
    const double frames = frames_for(tr.duration);
    SlideEffect effect{{{eased_channel(cam_path("progress"), tr.easing, 0, 1, frames)}, frames},
                       std::move(snapshot), from.slide, to.slide, tr, now, screen, tr.kind};
    kept.push_back(std::move(effect));
    effects_ = Effects(std::move(kept));
  }
  if (jump) rest_pose_ = target;
  current_ = index;
  cue_started_ = now;
  settled_at_.reset();
}

Frame Player::update(Time now) {
  const bool any_effect =
      std::any_of(effects_.begin(), effects_.end(), [&](const SlideEffect& e) { return e.running(now); });
  if (!move_running(now) && !any_effect && !settled_at_) {
    settled_at_ = now;
    if (camera_move_) {
      rest_pose_ = camera_move_->to;
      camera_move_.reset();
    }
  }
  if (current_ + 1 < cues_.size() && settled_at_) {
    const auto& trigger = cues_[current_ + 1].trigger.value;
    bool advance = std::holds_alternative<deck_model::CueTrigger::Auto>(trigger);
    if (const auto* timer = std::get_if<deck_model::CueTrigger::Timer>(&trigger)) {
      advance = now - *settled_at_ >= static_cast<double>(timer->seconds);
    }
    if (advance) go_to(current_ + 1, SlideLookup{}, now);
  }
  const CameraPose pose = pose_at(now);
  previous_sample_ = latest_sample_;
  latest_sample_ = std::pair{now, pose};
  if (std::any_of(effects_.begin(), effects_.end(), [&](const SlideEffect& e) { return !e.running(now); })) {
    std::vector<SlideEffect> running;
    for (const SlideEffect& e : effects_) {
      if (e.running(now)) running.push_back(e);
    }
    effects_ = Effects(std::move(running));
  }
  return Frame{effects_, pose, current_, is_transitioning(now)};
}

CameraPose Player::pose_at(Time now) const {
  if (!camera_move_) return rest_pose_;
  const CameraMove& m = *camera_move_;
  const double e = elapsed_frames(m.start, now);
  if (e >= m.frames) return m.to;
  const auto turn = static_cast<float>(m.clip.value("turn", e).value_or(0.0));
  const float t = std::clamp(turn, 0.0F, 1.0F);
  CameraPose out;
  if (m.arc == 0 && m.lift == 0) {
    out.position = {static_cast<float>(m.clip.value("position.x", e).value_or(0.0)),
                    static_cast<float>(m.clip.value("position.y", e).value_or(0.0)),
                    static_cast<float>(m.clip.value("position.z", e).value_or(0.0))};
  } else {
    const deck_model::FlightBend bend = deck_model::flight_bend(m.from.rotation, m.to.rotation, m.arc, m.lift);
    out.position = deck_model::flight_point(m.from.position, m.to.position, bend.direction, bend.length, turn);
  }
  out.rotation = slerp(m.from.rotation, m.to.rotation, t);
  out.fov = m.from.fov + t * (m.to.fov - m.from.fov);
  return out;
}

std::optional<Flight> Player::flight() const {
  if (!latest_sample_ || !camera_move_) return std::nullopt;
  const CameraMove& m = *camera_move_;
  const double e = elapsed_frames(m.start, latest_sample_->first);
  if (e >= m.frames) return std::nullopt;
  return Flight{m.from,
                m.to,
                m.arc,
                m.lift,
                static_cast<float>(std::clamp(e / std::max(m.frames, 1e-9), 0.0, 1.0)),
                static_cast<float>(m.clip.value("turn", e).value_or(1.0)),
                m.retargeted};
}

}  // namespace deck_runtime::player
