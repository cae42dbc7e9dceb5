#include "test_support/gpu.hpp"

#include "gpu/readback.hpp"
#include "test_support/xvfb.hpp"

namespace test_support {

void expect_no_validation_messages(const gpu::Instance& instance) {
  for (const auto& message : instance.take_validation_messages()) ADD_FAILURE() << "validation: " << message;
}

void GpuTest::SetUp() {
  use_lavapipe();
  gpu::InstanceDescriptor descriptor;
  descriptor.validation = true;
  auto opened = gpu::open_headless(descriptor, application_);
  if (!opened) {
    if (under_ci()) FAIL() << opened.error().message;
    GTEST_SKIP() << "no Vulkan device with the validation layer: " << opened.error().message;
  }
  gpu.emplace(std::move(*opened));
}

std::vector<std::uint8_t> GpuTest::read(const gpu::Texture& texture) {
  auto bytes = gpu::read_texture(device(), queue(), texture);
  EXPECT_TRUE(bytes) << bytes.error().message;
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

void GpuTest::TearDown() {
  if (!gpu) return;
  auto instance = gpu->instance;
  gpu.reset();  // device destruction may itself be validated
  expect_no_validation_messages(instance);
}

}  // namespace test_support
