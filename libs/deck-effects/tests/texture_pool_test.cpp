#include "deck_effects/gpu/texture_pool.hpp"

#include <gtest/gtest.h>

#include "gpu_fixture.hpp"

namespace {

using deck_effects::gpu::TexturePool;

class PoolTest : public deck_effects_test::GpuTest {};

TEST_F(PoolTest, ZeroSidesGiveOnePixelFiledUnderOneByOne) {
  TexturePool pool;
  auto texture = pool.acquire(device(), 0, 0);
  ASSERT_TRUE(texture) << texture.error().message;
  EXPECT_EQ(texture->texture.width(), 1U);
  EXPECT_EQ(texture->texture.height(), 1U);
  EXPECT_EQ(texture->texture.format(), gpu::TextureFormat::Rgba16Float);
  EXPECT_EQ(texture->texture.label(), "deck-comp work");
  const auto first = texture->texture.impl;
  pool.release(std::move(*texture));
  EXPECT_EQ(pool.idle().textures, 1U);
  EXPECT_EQ(pool.idle().bytes, 8U);
  auto again = pool.acquire(device(), 1, 1);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->texture.impl, first);
  EXPECT_EQ(pool.created(), 1U);
}

TEST_F(PoolTest, ReleasedInFrameTenIsThereAtFortyAndGoneAtFortyOne) {
  TexturePool pool;
  while (pool.frame() < 10) pool.begin_frame();
  auto texture = pool.acquire(device(), 16, 8);
  ASSERT_TRUE(texture);
  pool.release(std::move(*texture));
  while (pool.frame() < 40) pool.begin_frame();
  EXPECT_EQ(pool.idle().textures, 1U);
  EXPECT_EQ(pool.idle().bytes, 16U * 8U * 8U);
  pool.begin_frame();
  EXPECT_EQ(pool.frame(), 41U);
  EXPECT_EQ(pool.idle().textures, 0U);
  EXPECT_EQ(pool.idle().bytes, 0U);
}

TEST_F(PoolTest, LaterReleaseIsHandedOutFirstAndSizesDoNotMix) {
  TexturePool pool;
  auto a = pool.acquire(device(), 4, 4);
  auto b = pool.acquire(device(), 4, 4);
  auto other = pool.acquire(device(), 4, 5);
  ASSERT_TRUE(a && b && other);
  const auto later = b->texture.impl;
  pool.release(std::move(*a));
  pool.release(std::move(*b));
  pool.release(std::move(*other));
  auto next = pool.acquire(device(), 4, 4);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->texture.impl, later);
  EXPECT_EQ(pool.idle().textures, 2U);
  EXPECT_EQ(pool.created(), 3U);
}

TEST_F(PoolTest, SettlingOnlyInFramesWithoutActivity) {
  TexturePool pool;
  EXPECT_FALSE(pool.settling());
  auto texture = pool.acquire(device(), 2, 2);
  ASSERT_TRUE(texture);
  pool.release(std::move(*texture));
  EXPECT_FALSE(pool.settling());  // activity in this frame
  pool.begin_frame();
  EXPECT_TRUE(pool.settling());
  // An expiring held render returned without counting as activity.
  auto held = pool.acquire(device(), 3, 3);
  ASSERT_TRUE(held);
  pool.begin_frame();
  pool.release_idle(std::move(*held));
  EXPECT_TRUE(pool.settling());
  for (int i = 0; i < 31; ++i) pool.begin_frame();
  EXPECT_EQ(pool.idle().textures, 0U);
  EXPECT_FALSE(pool.settling());
  pool.set_held(1);
  EXPECT_TRUE(pool.settling());
}

}  // namespace
