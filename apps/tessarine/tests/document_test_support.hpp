// Scratch folders, an isolated settings folder and small decks for the
// document file tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "files/files.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_storage/store.hpp"

namespace tessarine::testing {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Copies the old value before changing anything, because the pointer from getenv may dangle once
  // setenv runs. An empty value unsets the variable for the life of the object. The name is kept
  // as a bare pointer, so it must outlive the object, as a string literal does.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  // A variable that did not exist before is removed again, not left set to an empty string, since
  // programs can tell the two apart.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, at some later moment. Deleting the copy also
  // rules out moves, so holders have to build the object in place.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A 1 x 1 PNG.
inline std::vector<std::uint8_t> tiny_png() {
  return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
          0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
          0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
          0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00,
          0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
}

// Makes the missing parent folders first, since ofstream does not, and replaces a file already
// there. Binary mode keeps the bytes as they are given.
inline void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}
inline void write_text(const fs::path& path, std::string_view text) {
  write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}
// The editor JSON of a stored document file ("" when it does not read).
inline std::string stored_json(const fs::path& file) {
  auto store = tsr_storage::native::Store::open_read_only(file);
  EXPECT_TRUE(store) << store.error().display();
  auto json = store->editor_json();
  EXPECT_TRUE(json);
  return json.value_or("");
}

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A block showing one picture, and one showing a video.
inline tsr_blocks::Block picture_block(std::uint64_t id, std::string name) {
  tsr_blocks::Block block;
  block.id = id;
  block.kind = tsr_blocks::BlockKind{tsr_blocks::BlockKind::Image};
  block.text = std::string(tsr_blocks::kPlaceholder);
  // The number is derived from the block's id, so block 3 gets 300 and blocks with different small
  // ids do not collide.
  block.embeds = {tsr_blocks::Embed{id * 100, 0, tsr_blocks::embeds::Image{std::move(name)}}};
  return block;
}
// Leaves the kind at the block's default, unlike the picture block; only the embed makes it a
// video.
inline tsr_blocks::Block video_block(std::uint64_t id, std::string target) {
  tsr_blocks::Block block;
  block.id = id;
  block.text = std::string(tsr_blocks::kPlaceholder);
  block.embeds = {tsr_blocks::Embed{
      id * 100, 0, tsr_blocks::embeds::Media{tsr_blocks::MediaKind::Video, std::move(target)}}};
  return block;
}
inline tsr_blocks::Block heading(std::uint64_t id, std::string text) {
  tsr_blocks::Block block;
  block.id = id;
  block.kind = tsr_blocks::BlockKind{tsr_blocks::BlockKind::Heading};
  block.text = std::move(text);
  return block;
}

// A scratch folder with its own settings (and so its own "Shared
// Documents" and installation identity) and its own private folder.
class DocumentFilesTest : public ::testing::Test {
 protected:
  // Everything lives under one randomly named folder, so tests running at the same time stay
  // apart. The run folder must exist before its mode is set, and 0700 is what the XDG rules ask of
  // a runtime directory. The config folder is only named here, not created.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tsr-doc-files-" + files::random_alnum(10));
    fs::create_directories(dir_ / "run");
    ::chmod((dir_ / "run").c_str(), 0700);
    settings_.emplace("TESSARINE_SETTINGS", (dir_ / "config" / "settings.json").string());
    runtime_.emplace("XDG_RUNTIME_DIR", (dir_ / "run").string());
  }
  // Restores the environment before the folder goes, so the variables do not point at deleted
  // paths. The error code overload keeps a failed removal from throwing.
  void TearDown() override {
    settings_.reset();
    runtime_.reset();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path path(std::string_view name) const { return dir_ / std::string(name); }
  fs::path shared_documents() const { return dir_ / "config" / "Shared Documents"; }
  fs::path private_dir() const { return dir_ / "run" / "tessarine"; }
  // Directory order is unspecified, so the names are sorted to compare with a fixed list. A folder
  // that cannot be opened gives the end iterator and so an empty list.
  std::vector<std::string> names_in(const fs::path& folder) const {
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
      out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir_;
  // Optional because the values depend on dir_, which SetUp chooses; emplace then builds the
  // uncopyable objects in place.
  std::optional<ScopedEnv> settings_;
  std::optional<ScopedEnv> runtime_;
};

}  // namespace tessarine::testing
