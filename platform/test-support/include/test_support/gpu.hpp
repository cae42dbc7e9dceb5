// A headless lavapipe device with the Khronos validation layer for one test;
// any validation message fails the test. Without a Vulkan device the test
// is skipped, except under CI where that is a failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gpu/gpu.hpp"

namespace test_support {

// Fails the running test once for every message the validation layer raised
// on the instance, taking them.
void expect_no_validation_messages(const gpu::Instance& instance);

class GpuTest : public ::testing::Test {
 protected:
  // `application` names the instance to the driver and the layer.
  explicit GpuTest(std::string application) : application_(std::move(application)) {}

  void SetUp() override;
  void TearDown() override;

  gpu::Device& device() { return gpu->device; }
  gpu::Queue& queue() { return gpu->queue; }
  // The texture's bytes as it holds them; none (and a failure) when they
  // cannot be read.
  std::vector<std::uint8_t> read(const gpu::Texture& texture);

  std::optional<gpu::Headless> gpu;

 private:
  std::string application_;
};

}  // namespace test_support
