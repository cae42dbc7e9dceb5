// Scratch folders and small documents for the store's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "files/files.hpp"
#include "tsr_storage/store.hpp"

namespace tsr_storage::testing {

namespace fs = std::filesystem;
using native::AssetInput;
using native::AssetSource;
using native::Store;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("store-test-" + files::random_alnum(10));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    files::set_fault_hook({});
    fs::remove_all(dir_);
  }

  fs::path path(std::string_view name) const { return dir_ / std::string(name); }

  static std::shared_ptr<const std::vector<std::uint8_t>> bytes(std::size_t size, std::uint8_t seed = 1) {
    auto out = std::make_shared<std::vector<std::uint8_t>>(size);
    std::uint32_t x = seed;
    for (auto& b : *out) {
      x = x * 1664525 + 1013904223;
      b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
  }

  static AssetInput memory_asset(std::string id, std::shared_ptr<const std::vector<std::uint8_t>> data) {
    return AssetInput{id, id + ".png", "image/png", AssetSource{AssetSource::Bytes{std::move(data)}}};
  }

  // A new document file with the given assets; fails the test on error.
  DocumentVersion create(const fs::path& file, std::string json = R"({"blocks":[]})",
                         std::vector<AssetInput> assets = {}, const SyncState* sync = nullptr) {
    auto made = Store::save_new(file, EditorData{std::move(json), sync}, assets);
    EXPECT_TRUE(made) << made.error().display();
    return made.value_or(DocumentVersion{});
  }

  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      auto name = entry.path().filename().string();
      if (name.starts_with(".tessarine-")) names.push_back(name);
    }
    return names;
  }

  fs::path dir_;
};

inline SyncState shared_sync(std::uint32_t lane = 3) {
  SyncState sync;
  sync.cloud_document_id = "6f1c2b44-5d6e-4f70-8a91-b2c3d4e5f607";
  sync.replica_id = "0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3";
  sync.lane = lane;
  sync.snapshot = {1, 2, 3};
  sync.server_vv = std::vector<std::uint8_t>{9};
  sync.role = "editor";
  return sync;
}

inline SyncState local_sync() {
  SyncState sync;
  sync.replica_id = "0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3";
  sync.snapshot = {7};
  sync.role = "owner";
  return sync;
}

}  // namespace tsr_storage::testing
