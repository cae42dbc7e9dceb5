#include "deck_runtime/player.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace deck_runtime::player;
using deck_model::CameraId;
using deck_model::SlideId;
using deck_model::TransitionKind;

deck_model::Transition transition(TransitionKind kind, float seconds, deck_model::EasingName easing = {}) {
  deck_model::Transition t;
  t.kind = kind;
  t.duration = seconds;
  t.easing = easing;
  return t;
}

deck_model::EasingName linear() { return {deck_model::EasingName::Linear{}}; }

// Cameras i at (10 i, 0, 5), fov 40 + 10 i; cue i shows slide i from camera i.
deck_model::Deck deck_of(std::size_t count, TransitionKind kind = TransitionKind::CameraMove, float seconds = 1) {
  deck_model::Deck deck;
  for (std::size_t i = 0; i < count; ++i) {
    deck_model::CameraSpec cam;
    cam.id = CameraId::from_u128(100 + i);
    cam.transform.translation = {10.0F * static_cast<float>(i), 0, 5};
    cam.fov_degrees = 40.0F + 10.0F * static_cast<float>(i);
    deck.cameras.push_back(cam);
    deck_model::Slide slide;
    slide.id = SlideId::from_u128(200 + i);
    deck.slides.push_back(slide);
    deck_model::Cue cue;
    cue.id = deck_model::CueId::from_u128(300 + i);
    cue.slide = slide.id;
    cue.camera = cam.id;
    cue.transition = transition(kind, seconds, linear());
    deck.cues.push_back(cue);
  }
  return deck;
}

const SlideLookup none = [](SlideId) { return std::optional<deck_model::Slide>(); };

TEST(Player, NoCuesStaysAtTheDefaultPose) {
  Player p = Player::new_(deck_model::Deck{}, 0);
  EXPECT_TRUE(p.at_end());
  EXPECT_FALSE(p.next(none, 0));
  p.jump_to(3, 1);
  const Frame f = p.update(2);
  EXPECT_EQ(f.current, 0U);
  EXPECT_EQ(f.pose.position, (deck_model::Vec3{0, 0, 3}));
  EXPECT_FLOAT_EQ(f.pose.fov, std::numbers::pi_v<float> / 4);
  EXPECT_FALSE(f.transitioning);
}

TEST(Player, LinearFlightIsHalfWayAtHalfTime) {
  Player p = Player::new_(deck_of(2), 0);
  ASSERT_TRUE(p.next(none, 1));
  const CameraPose mid = p.pose_at(1.5);
  EXPECT_NEAR(mid.position.x, 5, 1e-4F);
  EXPECT_NEAR(mid.position.z, 5, 1e-4F);
  EXPECT_NEAR(mid.fov, 45 * 0.017453292F, 1e-5F);
  EXPECT_EQ(p.pose_at(2).position.x, 10);
  EXPECT_TRUE(p.update(1.5).transitioning);
  ASSERT_TRUE(p.flight());
  EXPECT_NEAR(p.flight()->progress, 0.5F, 1e-4F);
  EXPECT_FALSE(p.update(2).transitioning);
  EXPECT_EQ(p.rest_pose().position.x, 10) << "the finished flight's target becomes the rest pose";
  EXPECT_FALSE(p.camera_move());
}

TEST(Player, RotationSlerpsHalfWay) {
  deck_model::Deck deck = deck_of(2);
  deck.cameras[1].transform.rotation = deck_model::Quat::from_axis_angle({0, 1, 0}, 1.0F);
  Player p = Player::new_(deck, 0);
  p.next(none, 0);
  const deck_model::Quat q = p.pose_at(0.5).rotation;
  const deck_model::Quat half = deck_model::Quat::from_axis_angle({0, 1, 0}, 0.5F);
  EXPECT_NEAR(q.y, half.y, 1e-4F);
  EXPECT_NEAR(q.w, half.w, 1e-4F);
}

TEST(Player, ArcBowsAlongTheUpAxis) {
  deck_model::Deck deck = deck_of(2);
  deck.cues[1].transition.arc = 0.5F;
  Player p = Player::new_(deck, 0);
  p.next(none, 0);
  const CameraPose mid = p.pose_at(0.5);
  EXPECT_NEAR(mid.position.x, 5, 1e-3F);
  EXPECT_NEAR(std::abs(mid.position.y), 5, 1e-3F) << "half the 10-unit distance along the shared up axis";
  EXPECT_NEAR(mid.position.z, 5, 1e-3F);
}

TEST(Player, BackOutOvershootsInPositionOnly) {
  deck_model::Deck deck = deck_of(2);
  deck.cues[1].transition.easing = {deck_model::EasingName::BackOut{}};
  deck.cameras[1].transform.rotation = deck_model::Quat::from_axis_angle({0, 1, 0}, 1.0F);
  Player p = Player::new_(deck, 0);
  p.next(none, 0);
  bool overshot = false;
  for (int i = 1; i < 60; ++i) {
    const CameraPose pose = p.pose_at(i / 60.0);
    if (pose.position.x > 10.001F) {
      overshot = true;
      EXPECT_NEAR(pose.fov, 50 * 0.017453292F, 1e-5F) << "frame " << i;
      EXPECT_NEAR(pose.rotation.y, deck.cameras[1].transform.rotation.y, 1e-5F) << "frame " << i;
    }
  }
  EXPECT_TRUE(overshot);
}

TEST(Player, NextDuringAFlightRetargetsForAtLeast24Frames) {
  Player p = Player::new_(deck_of(3, TransitionKind::CameraMove, 0.1F), 0);
  p.next(none, 0);
  p.update(0.02);
  p.update(0.04);
  ASSERT_TRUE(p.next(none, 0.05));
  ASSERT_TRUE(p.camera_move());
  EXPECT_TRUE(p.camera_move()->retargeted);
  EXPECT_GE(p.camera_move()->frames, 24);
  EXPECT_EQ(p.camera_move()->arc, 0);
  EXPECT_TRUE(p.is_transitioning(0.05 + 0.39));
  EXPECT_FALSE(p.is_transitioning(0.05 + 0.4));
  EXPECT_EQ(p.pose_at(0.5).position.x, 20);
}

TEST(Player, CutLandsAtOnceAndAddsNoEffect) {
  Player p = Player::new_(deck_of(2, TransitionKind::Cut), 0);
  p.next(none, 1);
  EXPECT_FALSE(p.camera_move());
  EXPECT_EQ(p.pose_at(1).position.x, 10);
  EXPECT_TRUE(p.effects().empty());
}

TEST(Player, TimerFiresTwoSecondsAfterTheCueSettled) {
  deck_model::Deck deck = deck_of(3);
  deck.cues[2].trigger = deck_model::CueTrigger::timer(2);
  Player p = Player::new_(deck, 0);
  p.next(none, 0);  // a 1 s flight
  p.update(0.5);
  p.update(1.0);  // settles here
  p.update(2.9);
  EXPECT_EQ(p.current(), 1U);
  p.update(2.99);
  EXPECT_EQ(p.current(), 1U) << "2 s after the start of the flight is not enough";
  p.update(3.0);
  EXPECT_EQ(p.current(), 2U);
}

TEST(Player, AutoChainAdvancesOneCuePerUpdate) {
  deck_model::Deck deck = deck_of(4, TransitionKind::Cut);
  for (std::size_t i = 1; i < 4; ++i) deck.cues[i].trigger = deck_model::CueTrigger::auto_();
  Player p = Player::new_(deck, 0);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(p.update(static_cast<double>(i)).current, i) << "update " << i;
  }
  EXPECT_EQ(p.update(9).current, 3U);
}

TEST(Player, PreviousAndJumpSettleAtOnce) {
  Player p = Player::new_(deck_of(5), 0);
  p.next(none, 0);
  p.previous(0.2);
  EXPECT_EQ(p.current(), 0U);
  EXPECT_EQ(p.cue_elapsed(0.3), std::numeric_limits<float>::infinity());
  EXPECT_FALSE(p.camera_move());
  EXPECT_EQ(p.pose_at(0.3).position.x, 0);
  p.jump_to(1000, 1);
  EXPECT_EQ(p.current(), 4U);
  EXPECT_EQ(p.cue_elapsed(1), 0);
  EXPECT_EQ(p.pose_at(1).position.x, 40);
  p.previous(2);
  p.previous(2);
  EXPECT_EQ(p.current(), 2U);
}

TEST(Player, OnlyLaterCuesCanBeEdited) {
  Player p = Player::new_(deck_of(3), 0);
  p.next(none, 0);
  const deck_model::Transition cut = transition(TransitionKind::Cut, 0);
  p.set_cue_transition(1, cut);
  p.set_cue_transition(0, cut);
  p.set_cue_transition(7, cut);
  EXPECT_EQ(p.cue(1)->transition.kind, TransitionKind::CameraMove);
  EXPECT_EQ(p.cue(0)->transition.kind, TransitionKind::CameraMove);
  p.set_cue_transition(2, cut);
  p.set_cue_trigger(2, deck_model::CueTrigger::auto_());
  EXPECT_EQ(p.cue(2)->transition.kind, TransitionKind::Cut);
  EXPECT_EQ(p.cue(2)->trigger, deck_model::CueTrigger::auto_());
  EXPECT_FALSE(p.cue(3));
}

TEST(Player, BuildStepDissolveReplacesTheEffectIntoItsSlide) {
  deck_model::Deck deck = deck_of(3, TransitionKind::Dissolve);
  deck.cues[2].slide = deck.cues[1].slide;
  deck.cues[2].camera = deck.cues[1].camera;
  Player p = Player::new_(deck, 0);
  p.next(none, 0);
  ASSERT_EQ(p.effects().size(), 1U);
  deck_model::Slide shown;
  shown.name = "as shown";
  const SlideLookup lookup = [&](SlideId id) {
    return id == deck.cues[1].slide ? std::optional(shown) : std::nullopt;
  };
  p.next(lookup, 0.5);
  ASSERT_EQ(p.effects().size(), 1U);
  const SlideEffect& e = *p.effects().begin();
  EXPECT_EQ(e.from_id, e.to_id);
  ASSERT_TRUE(e.from);
  EXPECT_EQ(e.from->name, "as shown");
  EXPECT_EQ(effect_on(p.effects().slice(), e.to_id), &e);
  const Frame a = p.update(0.6);
  const Frame b = p.update(0.7);
  EXPECT_TRUE(a.effects.shares(b.effects)) << "frames share one list while it does not change";
  EXPECT_TRUE(p.update(1.5).effects.empty());
}

TEST(Player, EaseClampsItsInput) {
  EXPECT_FLOAT_EQ(ease(linear(), 0.25F), 0.25F);
  EXPECT_FLOAT_EQ(ease(linear(), -1), 0);
  EXPECT_FLOAT_EQ(ease(linear(), 2), 1);
  EXPECT_EQ(frames_for(0), 1);
  EXPECT_EQ(frames_for(0.5F), 30);
}

}  // namespace
