// The asset root, the folder of shipped themes, artwork, fonts, layout
// scripts and shapes, and the lazily loaded JSON catalogs below it. A catalog
// reads its file once it is first asked for, keeps the text and the parsed
// value for the life of the process, and reports a missing or broken file by
// one line on standard error; callers carry on without it.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace tsr_model::resources {

// `TESSARINE_ASSETS` when set (even to the empty text); else, beside an
// installed executable, `<exe dir>/../share/tessarine/assets`, then
// `<exe dir>/assets` when either exists; else the source tree's `assets/`.
// Computed anew on every call; the folder is not checked.
std::filesystem::path asset_root();

// Where this build writes the fonts it converts and copies: a program run
// from its build folder, whose asset root is the source tree's, finds them
// there.
std::filesystem::path build_assets();

namespace detail {
// The source tree's `assets/`; with `build_assets`, written by the build
// into a file of its own, the one compile that differs between clones.
const char* source_assets_dir();
const char* build_assets_dir();
// The whole file as text, or the system's error text.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);
void report(const std::string& line);
}  // namespace detail

// One JSON resource below the asset root. `parse` turns the text into T or
// answers the reader's message with its line and column.
template <typename T>
class Catalog {
 public:
  using Parse = std::expected<T, std::string> (*)(std::string_view text);

  Catalog(std::string_view path, Parse parse) : path_(path), parse_(parse) {}
  // The catalogs the program uses are statics and live until exit; one
  // made for a while (a test's) takes its text and value with it.
  ~Catalog() {
    delete value_.load(std::memory_order_acquire);
    delete text_.load(std::memory_order_acquire);
  }
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  std::string_view path() const { return path_; }

  // The loaded value, or null while the file cannot be read or parsed (every
  // call tries again). Safe from any thread; lock-free once loaded.
  const T* get() {
    if (const T* loaded = value_.load(std::memory_order_acquire)) return loaded;
    const auto full = asset_root() / std::string(path_);
    auto text = detail::read_file(full);
    if (!text) {
      detail::report("Could not open " + full.string() + ": " + text.error());
      return value_.load(std::memory_order_acquire);
    }
    if (value_.load(std::memory_order_acquire)) return value_.load(std::memory_order_acquire);
    const std::string& stored = install(std::move(*text));
    auto parsed = parse_(stored);
    if (!parsed) {
      detail::report("Could not open " + full.string() + ": " + path_ + ": " + parsed.error());
      return value_.load(std::memory_order_acquire);
    }
    auto* fresh = new T(std::move(*parsed));
    const T* expected = nullptr;
    if (!value_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) delete fresh;
    return value_.load(std::memory_order_acquire);
  }

  // Keeps the first text read for good: a file that was read but did not
  // parse stays failed even once it is corrected on disk.
  const std::string& install(std::string text) {
    auto* fresh = new std::string(std::move(text));
    const std::string* expected = nullptr;
    if (!text_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
      delete fresh;
      return *expected;
    }
    return *fresh;
  }

 private:
  std::string path_;
  Parse parse_;
  // Set once and kept until the process ends, so values may point into the
  // text.
  std::atomic<const std::string*> text_{nullptr};
  std::atomic<const T*> value_{nullptr};
};

}  // namespace tsr_model::resources
