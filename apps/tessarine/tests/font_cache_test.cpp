/*
 * Checks the on-disk store of converted web fonts against the real CJK fallback font. The fixture
 * converts the font once without the cache, and the cache tests compare what the cache returns
 * with those bytes, then look at the entry file itself. Each test works under its own folder path,
 * named after the process and the test, which does not exist when the test begins. The folder
 * lookup is checked separately, through the two environment variables it reads.
 */
#include "tessarine/font_cache.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "deck_text/webfont.hpp"
#include "test_support/paths.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened reads as an empty vector and raises no error, so callers have to
// check the size themselves.
Bytes read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class FontCache : public testing::Test {
 protected:
  void SetUp() override {
    cache_ = fs::temp_directory_path() /
             ("tessarine-font-cache-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left. The folder then stays absent,
    // which the pass-through test relies on.
    fs::remove_all(cache_);
    // The shipped CJK fallback font, the file the program converts at start.
    source_ = read(fs::path(test_support::paths::build_assets()) / "fonts/fallback/NotoSansCJKjp-Regular.woff2");
    ASSERT_GT(source_.size(), 1000u);
    auto converted = deck_text::webfont::prepare_font(source_);
    ASSERT_TRUE(converted && *converted);
    want_ = **converted;
  }
  void TearDown() override { fs::remove_all(cache_); }
  // Failure at either level becomes an empty vector, so a comparison with `want_` fails instead of
  // dereferencing nothing.
  Bytes prepared() const {
    auto font = tessarine::font_cache::prepared(source_, cache_);
    return font && *font ? **font : Bytes{};
  }
  fs::path entry() const { return cache_ / tessarine::font_cache::entry_name(source_); }

  fs::path cache_;
  Bytes source_;
  Bytes want_;
};

TEST_F(FontCache, AConvertedFontIsStoredAndReadBack) {
  EXPECT_EQ(prepared(), want_);
  ASSERT_TRUE(fs::exists(entry()));
  EXPECT_EQ(entry().extension(), ".sfnt");
  EXPECT_EQ(entry().stem().string().size(), 17u) << "the source's CRC-32 and length in hex";

  const Bytes stored = read(entry());
  EXPECT_EQ(prepared(), want_);
  EXPECT_EQ(read(entry()), stored) << "an intact entry is not written again";

  // Another source has an entry of its own. Given this font's entry under
  // that name, it reads the entry instead of converting: a changed last
  // byte would not convert to the same font.
  Bytes other = source_;
  // The length stays the same, so the two names can differ only through the checksum.
  other.back() ^= 1;
  const fs::path other_entry = cache_ / tessarine::font_cache::entry_name(other);
  ASSERT_NE(other_entry, entry());
  fs::copy_file(entry(), other_entry);
  auto font = tessarine::font_cache::prepared(other, cache_);
  ASSERT_TRUE(font && *font);
  EXPECT_EQ(**font, want_);
}

TEST_F(FontCache, ADamagedEntryIsIgnoredAndWrittenAgain) {
  ASSERT_EQ(prepared(), want_);
  const Bytes intact = read(entry());
  // The entry holds more than the font, so the cases below can damage its header and its font
  // bytes separately.
  ASSERT_GT(intact.size(), want_.size());
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes flipped = intact;
  flipped[intact.size() / 2] ^= 0x40;
  Bytes foreign = intact;
  foreign[0] = 'X';
  Bytes longer = intact;
  longer.push_back(0);
  Bytes wrong_length = intact;
  // The file keeps its real size, so the length it records no longer fits what follows.
  wrong_length[8] ^= 1;
  const Case cases[] = {
      {"empty", {}},
      {"cut short", Bytes(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(intact.size() / 3))},
      {"header only", Bytes(intact.begin(), intact.begin() + 20)},
      {"a byte of the font changed", flipped},
      {"another magic", foreign},
      {"bytes after the font", longer},
      {"another length", wrong_length},
  };
  // Each case truncates and rewrites the same entry, so it starts from its own bytes whatever the
  // case before left.
  for (const auto& c : cases) {
    write(entry(), c.bytes);
    EXPECT_EQ(prepared(), want_) << c.what;
    EXPECT_EQ(read(entry()), intact) << c.what << ": the entry is written again";
  }
}

TEST_F(FontCache, FontsThatNeedNoConversionAndMissingFoldersSkipTheCache) {
  // A TrueType font passes through; nothing is stored for it.
  const Bytes plain = want_;
  auto font = tessarine::font_cache::prepared(plain, cache_);
  ASSERT_TRUE(font && *font);
  EXPECT_EQ(**font, plain);
  EXPECT_FALSE(fs::exists(cache_));

  // Without a cache folder the web font is converted all the same.
  font = tessarine::font_cache::prepared(source_, std::nullopt);
  ASSERT_TRUE(font && *font);
  EXPECT_EQ(**font, want_);
}

TEST(FontCacheFolder, FollowsTheXdgCacheHome) {
  // `setenv` may invalidate the pointer `getenv` returned, so the values are copied. Later the
  // pointers only tell whether a variable was set.
  const char* saved_xdg = std::getenv("XDG_CACHE_HOME");
  const std::string xdg = saved_xdg ? saved_xdg : "";
  const char* saved_home = std::getenv("HOME");
  const std::string home = saved_home ? saved_home : "";
  ::setenv("XDG_CACHE_HOME", "/tmp/xdg-cache", 1);
  EXPECT_EQ(tessarine::font_cache::folder(), fs::path("/tmp/xdg-cache/tessarine/fonts"));
  // A relative XDG_CACHE_HOME is not used; the home folder's .cache is.
  ::setenv("XDG_CACHE_HOME", "relative", 1);
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(tessarine::font_cache::folder(), fs::path("/home/someone/.cache/tessarine/fonts"));
  // A variable that was unset is removed again, since an empty one is not the same to other tests
  // in this process.
  if (saved_xdg) ::setenv("XDG_CACHE_HOME", xdg.c_str(), 1);
  else ::unsetenv("XDG_CACHE_HOME");
  if (saved_home) ::setenv("HOME", home.c_str(), 1);
  else ::unsetenv("HOME");
}

}  // namespace
