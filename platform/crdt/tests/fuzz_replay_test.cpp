/*
 * Runs the fuzz target over each corpus file, all its shorter prefixes and 200 damaged copies;
 * surviving the calls is the check.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "crdt/types.hpp"
#include "test_support/paths.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace crdt {
namespace {

TEST(FuzzReplay, SeedsAndTheirDamagedCopiesDecodeWithoutFaults) {
  std::size_t seeds = 0;
  for (auto& entry : std::filesystem::directory_iterator(test_support::paths::in_source("fuzz/corpus/crdt_decode"))) {
    std::ifstream in(entry.path(), std::ios::binary);
    // Without the extra parentheses this would declare a function.
    Bytes seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ++seeds;
    SCOPED_TRACE(entry.path().filename().string());
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    for (std::size_t cut = 0; cut < seed.size(); ++cut) LLVMFuzzerTestOneInput(seed.data(), cut);
    // Starting from the file's size makes the damage repeatable.
    std::uint64_t state = seed.size();
    for (int round = 0; round < 200 && !seed.empty(); ++round) {
      Bytes bad = seed;
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      bad[(state >> 33) % bad.size()] = static_cast<std::uint8_t>(state >> 24);
      LLVMFuzzerTestOneInput(bad.data(), bad.size());
    }
  }
  // Keeps a nearly empty corpus directory from passing unnoticed.
  EXPECT_GE(seeds, 6u);
}

}  // namespace
}  // namespace crdt
