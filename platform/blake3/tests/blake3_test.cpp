/*
 * Checks the hash against two outside references: a JSON file of known results for the three
 * modes, and the `b3sum` program on one larger input. Where a reference is not installed the test
 * is skipped, but with `CI` set in the environment it fails, so a build there cannot pass without
 * the comparison.
 */
#include "blake3/blake3.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

// The official test vectors, as Debian ships them with the Go package.
constexpr const char* kVectors = "/usr/share/gocode/src/lukechampine.com/blake3/testdata/vectors.json";

// The input pattern the expected results are compared on: 0 to 250, repeating. As 251 is no
// multiple of the block size, neighbouring 64-byte blocks differ.
std::vector<std::uint8_t> vector_input(std::size_t len) {
  std::vector<std::uint8_t> input(len);
  for (std::size_t i = 0; i < len; ++i) input[i] = static_cast<std::uint8_t>(i % 251);
  return input;
}

std::string xof_hex(const blake3::Hasher& hasher, std::size_t len, std::uint64_t seek = 0) {
  std::vector<std::uint8_t> out(len);
  hasher.finalize_xof(out, seek);
  return blake3::to_hex(out);
}

TEST(Blake3, MatchesTheOfficialVectors) {
  std::ifstream in(kVectors);
  if (!in) {
    if (std::getenv("CI")) FAIL() << "missing " << kVectors;
    GTEST_SKIP() << "no test vectors at " << kVectors;
  }
  const auto doc = nlohmann::json::parse(in);
  const std::string key_text = doc.at("key");
  std::array<std::uint8_t, blake3::kKeyLen> key{};
  // Must hold before the copy, which would otherwise write past the end of `key`.
  ASSERT_EQ(key_text.size(), key.size());
  std::copy(key_text.begin(), key_text.end(), key.begin());
  const std::string context = "BLAKE3 2019-12-27 16:29:52 test vectors context";
  ASSERT_GE(doc.at("cases").size(), 20u);
  for (const auto& c : doc.at("cases")) {
    const std::size_t len = c.at("input_len");
    const auto input = vector_input(len);
    const std::string want = c.at("hash");
    // Two digits make one byte. The seek check below skips 67 bytes, or 134 digits, which starts
    // it inside the second output block.
    const std::size_t out_len = want.size() / 2;

    blake3::Hasher plain;
    plain.update(input);
    EXPECT_EQ(xof_hex(plain, out_len), want) << "hash, input_len " << len;
    EXPECT_EQ(blake3::to_hex(plain.finalize()), want.substr(0, 64)) << len;
    // Seeking into the output stream gives the same bytes as reading up to there.
    EXPECT_EQ(xof_hex(plain, out_len - 67, 67), want.substr(134)) << "seek, input_len " << len;

    // Feeding the input in uneven pieces must not change the result.
    blake3::Hasher pieces;
    // The steps are 1, 4, 13, 40, 121 and so on, with the last one cut to what remains, so pieces
    // end inside blocks and chunks.
    for (std::size_t at = 0, step = 1; at < len; at += step, step = step * 3 + 1) {
      pieces.update(std::span(input).subspan(at, std::min(step, len - at)));
    }
    EXPECT_EQ(blake3::to_hex(pieces.finalize()), want.substr(0, 64)) << "pieces, input_len " << len;

    auto keyed = blake3::Hasher::keyed(key);
    keyed.update(input);
    EXPECT_EQ(xof_hex(keyed, out_len), c.at("keyed_hash").get<std::string>()) << "keyed " << len;

    auto derive = blake3::Hasher::derive_key(context);
    derive.update(input);
    EXPECT_EQ(xof_hex(derive, out_len), c.at("derive_key").get<std::string>()) << "derive " << len;
  }
}

// b3sum is a second, independent oracle over a larger input.
TEST(Blake3, AgreesWithB3sum) {
  if (std::system("command -v b3sum >/dev/null 2>&1") != 0) {
    if (std::getenv("CI")) FAIL() << "b3sum is missing";
    GTEST_SKIP() << "b3sum is not installed";
  }
  auto path = std::filesystem::temp_directory_path() / ("blake3-test-" + std::to_string(::getpid()));
  // 3072 full chunks and 17 bytes more, so finalizing joins a short last chunk with two waiting
  // subtrees (2048 and 1024 chunks).
  std::vector<std::uint8_t> data(3 * 1048576 + 17);
  // A fixed start value makes the data the same on every run.
  std::uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245 + 12345;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  {
    // The inner scope closes the file, so its data is flushed before `b3sum` reads it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
  std::string command = "b3sum --no-names " + path.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  ::pclose(pipe);
  std::filesystem::remove(path);
  // Takes the 64 digits and leaves out the line break that `fgets` keeps.
  EXPECT_EQ(blake3::to_hex(blake3::hash(data)), std::string(line, 64));
}

}  // namespace
