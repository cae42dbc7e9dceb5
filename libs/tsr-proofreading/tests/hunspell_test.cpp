/*
 * Runs the spelling checker through its public calls, first on the installed en_US dictionary,
 * then on small dictionaries written for one test. INSTALLED_CHECKER ends a test that cannot have
 * a checker, so it stands before any other use of it. Findings mostly come through check_and_wait,
 * which turns the callback of `check` into a returned list; tests about threads and timing pass
 * callbacks of their own. Dictionary tests write their files through Folder and must do so before
 * calling `create` or `available`. Ranges are half-open byte offsets into UTF-8 text.
 */
#include "tsr_proofreading/hunspell.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace tsr_proofreading {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ByteRange; failed comparisons of range lists then read as 5..8.
void PrintTo(const ByteRange& r, std::ostream* os) { *os << r.start << ".." << r.end; }
}  // namespace tsr_proofreading

namespace tsr_proofreading::hunspell {
namespace {

namespace fs = std::filesystem;

// In kEmoji + " teh" the word starts at byte 5, but at 3 in UTF-16 units and 2 in code points, so
// offsets counted in the wrong unit show up.
const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, four bytes, two UTF-16 units

// The installed en_US dictionary; absent outside CI the test is skipped.
#define INSTALLED_CHECKER(name)                           \
  auto name##_made = SpellChecker::create();              \
  if (!name##_made) {                                     \
    if (std::getenv("CI")) FAIL() << name##_made.error(); \
    GTEST_SKIP() << name##_made.error();                  \
  }                                                       \
  SpellChecker& name = **name##_made

// The findings of one check, waited for with a generous wall bound.
std::vector<Diagnostic> check_and_wait(Backend& backend, std::string_view text, Checks wanted) {
  // Shared with the callback, so an answer that comes after the wait has given up still finds a
  // live promise. A second answer would make set_value throw.
  auto answer = std::make_shared<std::promise<std::vector<Diagnostic>>>();
  auto got = answer->get_future();
  backend.check(text, wanted,
                [answer](std::vector<Diagnostic> found) { answer->set_value(std::move(found)); });
  if (got.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // FAIL returns without a value and would not compile here; ADD_FAILURE marks the test failed
    // and lets it go on with an empty list.
    ADD_FAILURE() << "no answer for \"" << text << "\"";
    return {};
  }
  return got.get();
}

// Keeps the order of the findings, so comparing the result also checks that they come in text
// order.
std::vector<ByteRange> ranges_of(const std::vector<Diagnostic>& found) {
  std::vector<ByteRange> out;
  for (const auto& d : found) out.push_back(d.range);
  return out;
}

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// A folder of its own for one test's dictionary files, removed afterwards.
struct Folder {
  // The process id keeps test processes running side by side apart. Within one process each live
  // Folder needs its own name, since a second one would empty the first.
  explicit Folder(std::string_view name)
      : path(fs::temp_directory_path() /
             ("tsr-proofreading-" + std::to_string(::getpid()) + "-" + std::string(name))) {
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() {
    // With an error code remove_all reports failure instead of throwing, which would end the
    // program from a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  void write(const std::string& file, std::string_view text) const {
    // Binary mode keeps the line ends as written. The temporary stream closes at the end of the
    // statement, so the file is complete before a checker reads it.
    std::ofstream(path / file, std::ios::binary) << text;
  }
  fs::path path;
};

TEST(HunspellChecker, EmptyTextOrNoChecksAnswerAtOnceWithNothing) {
  INSTALLED_CHECKER(checker);
  struct Case {
    std::string_view text;
    Checks wanted;
  };
  // Checks{} wants both kinds, so the first row shows that empty text is enough for an immediate
  // answer, and the "teh" row that wanting nothing is enough too.
  const Case cases[] = {
      {"", Checks{}},
      {"", Checks{true, false}},
      {"teh", Checks{false, false}},
      {"", Checks{false, false}},
  };
  for (const auto& c : cases) {
    bool called = false;
    std::thread::id on;
    // Starts with one finding, so an empty list afterwards proves that the callback replaced it.
    std::vector<Diagnostic> found{Diagnostic{}};
    checker.check(c.text, c.wanted, [&](std::vector<Diagnostic> d) {
      called = true;
      on = std::this_thread::get_id();
      found = std::move(d);
    });
    EXPECT_TRUE(called) << "\"" << c.text << "\" answered later";
    EXPECT_EQ(on, std::this_thread::get_id()) << c.text;
    EXPECT_TRUE(found.empty()) << c.text;
  }
}

TEST(HunspellChecker, MisspeltWordsKeepTheirByteRanges) {
  INSTALLED_CHECKER(checker);
  struct Case {
    std::string text;
    std::vector<ByteRange> want;
  };
  // Offsets follow from the bytes before the word: six Cyrillic letters of two bytes and a space
  // put "teh" at 13, eight Greek ones put "recieve" at 17. The accented Latin word has five
  // one-byte and two two-byte letters, hence 0..9.
  const Case cases[] = {
      {"teh cat", {{0, 3}}},
      {kEmoji + " teh", {{5, 8}}},
      {kEmoji + kEmoji + " teh dog", {{9, 12}}},
      {"\xC2\xA9 2026 teh", {{8, 11}}},  // a sign of two bytes and a number
      // Ideographs are words no alphabetic dictionary spells: not findings.
      {"\xE6\x9D\xB1\xE4\xBA\xAC teh", {{7, 10}}},
      {"teh\nrecieve", {{0, 3}, {4, 11}}},
      // Words of another writing system are another language's.
      {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 teh", {{13, 16}}},
      {"\xCE\xBA\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 recieve", {{17, 24}}},
      // Latin letters the dictionary has no word with are still judged.
      {"na\xC3\xAFvet\xC3\xA9 teh", {{0, 9}, {10, 13}}},
      {"The presentation is ready.", {}},
      // Numbers, ordinals and the typographic apostrophe are all right.
      {"It's 42 on the 21st, don\xE2\x80\x99t worry", {}},
      {" . , !", {}},
  };
  for (const auto& c : cases) {
    const auto found = check_and_wait(checker, c.text, Checks{});
    EXPECT_EQ(ranges_of(found), c.want) << c.text;
    for (const auto& d : found) {
      // A spelling finding carries only its range and kind; replacements are asked for separately
      // through `suggestions`.
      EXPECT_EQ(d.kind, Kind::Spelling) << c.text;
      EXPECT_FALSE(d.message) << c.text;
      EXPECT_TRUE(d.suggestions.empty()) << c.text;
    }
  }
}

TEST(HunspellChecker, AfterAnEmojiTehIsSuggestedThe) {
  INSTALLED_CHECKER(checker);
  const std::string text = kEmoji + " teh";
  const auto found = check_and_wait(checker, text, Checks{});
  // Has to be an ASSERT, because the lines below index the first finding.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].range, (ByteRange{5, 8}));
  EXPECT_TRUE(contains(checker.suggestions(text, found[0]), "the"));
}

TEST(HunspellChecker, GrammarFindsNothing) {
  INSTALLED_CHECKER(checker);
  EXPECT_TRUE(check_and_wait(checker, "Teh cats is here", Checks{false, true}).empty());
  // Both wanted: only the spelling findings.
  const auto both = check_and_wait(checker, "Teh cats is here", Checks{true, true});
  // Only "Teh" is reported; the wrong verb after "cats" yields nothing even with grammar wanted.
  EXPECT_EQ(ranges_of(both), (std::vector<ByteRange>{{0, 3}}));
  for (const auto& d : both) EXPECT_EQ(d.kind, Kind::Spelling);
}

TEST(HunspellChecker, SpellingSuggestionsNeedAWholeWordRange) {
  INSTALLED_CHECKER(checker);
  const std::string text = kEmoji + " teh";
  struct Case {
    ByteRange range;
    bool any;
  };
  // The text is eight bytes long, so 5..8 is "teh" and 5..9 runs one past the end.
  const Case cases[] = {
      {{5, 8}, true},  {{0, 2}, false},  // ends inside the emoji
      {{1, 4}, false},                   // starts inside it
      {{5, 5}, false},                   // empty
      {{8, 5}, false},                   // reversed
      {{5, 9}, false},                   // past the end
  };
  for (const auto& c : cases) {
    const auto got =
        checker.suggestions(text, Diagnostic{c.range, Kind::Spelling, std::nullopt, {}});
    EXPECT_EQ(!got.empty(), c.any) << c.range.start << ".." << c.range.end;
  }
}

TEST(HunspellChecker, GrammarFindingsKeepTheirOwnSuggestions) {
  INSTALLED_CHECKER(checker);
  // The range reaches far beyond the seven bytes of "cats is", so the answer shows that grammar
  // suggestions are handed back without testing the range.
  const Diagnostic grammar{{0, 99}, Kind::Grammar, "Use the plural verb", {"are", "were"}};
  EXPECT_EQ(checker.suggestions("cats is", grammar), (std::vector<std::string>{"are", "were"}));
}

TEST(HunspellChecker, EveryCheckAnswersExactlyOnceFromAnyThread) {
  INSTALLED_CHECKER(checker);
  constexpr int kThreads = 4, kEach = 25;
  std::vector<std::atomic<int>> calls(kThreads * kEach);
  std::mutex m;
  std::condition_variable cv;
  int answered = 0;
  std::vector<std::thread> askers;
  for (int t = 0; t < kThreads; ++t) {
    askers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Gives every check its own number, for example 2 * 25 + 3 = 53 for the fourth check of
        // the third thread.
        const int n = t * kEach + i;
        checker.check("teh " + std::to_string(n) + " recieve", Checks{},
                      [&, n](std::vector<Diagnostic> found) {
                        // "teh" and "recieve" are the two findings; the number between them is
                        // none.
                        if (found.size() != 2)
                          ADD_FAILURE() << "check " << n << " found " << found.size();
                        // Counted before `answered` rises under the lock, so once the waiter sees
                        // 100 all these counts are in.
                        calls[static_cast<std::size_t>(n)]++;
                        std::lock_guard lock(m);
                        ++answered;
                        // Notifying under the lock keeps the test from seeing the last answer and
                        // destroying cv while notify_all still runs.
                        cv.notify_all();
                      });
      }
    });
  }
  // Joining only means that every check was asked for; the answers are waited for below.
  for (auto& a : askers) a.join();
  {
    std::unique_lock lock(m);
    ASSERT_TRUE(
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return answered == kThreads * kEach; }));
  }
  // A total of 100 could hide one check answered twice and another not at all, so each is looked
  // at by itself.
  for (std::size_t n = 0; n < calls.size(); ++n) EXPECT_EQ(calls[n].load(), 1) << n;
}

TEST(HunspellChecker, DroppingTheCheckerFinishesTheChecksAskedFor) {
  auto made = SpellChecker::create();
  if (!made) {
    if (std::getenv("CI")) FAIL() << made.error();
    GTEST_SKIP() << made.error();
  }
  std::vector<int> calls(40, 0);
  for (std::size_t n = 0; n < calls.size(); ++n)
    (*made)->check("teh recieve " + std::to_string(n), Checks{},
                   [&calls, n](std::vector<Diagnostic>) { ++calls[n]; });
  // Destroys the checker while `calls` still lives; at the end of the scope `calls`, declared
  // later, would go first. The plain ints can be read next only because no callback is left to
  // run.
  made->reset();
  for (std::size_t n = 0; n < calls.size(); ++n) EXPECT_EQ(calls[n], 1) << n;
}

TEST(HunspellCompletion, PresenCompletesToPresentation) {
  INSTALLED_CHECKER(checker);
  const auto alone = checker.complete_word("presen", {0, 6});
  EXPECT_TRUE(contains(alone, "presentation"));
  EXPECT_FALSE(contains(alone, "presen"));
  for (const auto& w : alone) EXPECT_TRUE(w.starts_with("presen")) << w;
  EXPECT_LE(alone.size(), kMaxCompletions);
  // "A good " takes seven bytes, so the word is at 7..13 and the text before it must not matter.
  EXPECT_TRUE(contains(checker.complete_word("A good presen", {7, 13}), "presentation"));
}

TEST(HunspellCompletion, TheTypedCaseCarriesOver) {
  INSTALLED_CHECKER(checker);
  struct Case {
    std::string_view typed, want;
  };
  const Case cases[] = {
      {"presen", "presentation"},
      {"Presen", "Presentation"},
      {"PRESEN", "PRESENTATION"},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(contains(checker.complete_word(c.typed, {0, c.typed.size()}), c.want)) << c.typed;
}

TEST(HunspellCompletion, RangesOfPartCharactersOrNothingGetNone) {
  INSTALLED_CHECKER(checker);
  const std::string text = kEmoji + "presen";
  struct Case {
    ByteRange range;
    bool any;
  };
  // Four bytes of emoji and six letters make ten, so 4..10 is exactly "presen".
  const Case cases[] = {
      {{4, 10}, true},  {{2, 10}, false},  // starts inside the emoji
      {{0, 2}, false},                     // ends inside it
      {{4, 4}, false},                     // empty
      {{4, 11}, false},                    // past the end
  };
  for (const auto& c : cases)
    EXPECT_EQ(!checker.complete_word(text, c.range).empty(), c.any)
        << c.range.start << ".." << c.range.end;
}

TEST(HunspellCompletion, ShortestFirstAndNeverWhatTheDictionaryHoldsBack) {
  struct Case {
    std::string_view name, aff, dic;
  };
  // "plank" is marked never to be suggested (by a plain, a long and an
  // aliased flag); "plantx" is a stem that needs an affix.
  const Case cases[] = {
      {"ascii", "SET UTF-8\nNOSUGGEST !\nNEEDAFFIX X\nSFX S Y 1\nSFX S 0 s .\n",
       "6\nplanetarium\nplanner\nplan\nplank/!\nplanet/S\nplantx/XS\n"},
      {"long", "SET UTF-8\nFLAG long\nNOSUGGEST !!\nNEEDAFFIX XX\nSFX SS Y 1\nSFX SS 0 s .\n",
       "6\nplanetarium\nplanner\nplan\nplank/!!\nplanet/SS\nplantx/XXSS\n"},
      {"alias",
       "SET UTF-8\nAF 3\nAF !\nAF S\nAF XS\nNOSUGGEST !\nNEEDAFFIX X\nSFX S Y 1\nSFX S 0 s .\n",
       "6\nplanetarium\nplanner\nplan\nplank/1\nplanet/2\nplantx/3\n"},
  };
  for (const auto& c : cases) {
    Folder folder(c.name);
    folder.write("xx_TEST.aff", c.aff);
    folder.write("xx_TEST.dic", c.dic);
    auto made = SpellChecker::create(folder.path, "xx_TEST");
    ASSERT_TRUE(made) << c.name << ": " << made.error();
    EXPECT_EQ((*made)->complete_word("pla", {0, 3}),
              (std::vector<std::string>{"plan", "planet", "planner", "planetarium"}))
        << c.name;
    // The typed word itself completes nothing.
    EXPECT_FALSE(contains((*made)->complete_word("plan", {0, 4}), "plan")) << c.name;
  }
}

TEST(HunspellDictionary, MissingOrUnusableDictionariesAreRefusedWithTheirPath) {
  Folder folder("refused");
  const std::string base = (folder.path / "xx_TEST").string();
  folder.write("only_aff.aff", "SET UTF-8\n");
  folder.write("latin.aff", "SET ISO8859-1\n");
  folder.write("latin.dic", "1\nplan\n");
  // Without a SET line Hunspell takes the encoding to be ISO8859-1, hence the same refusal as for
  // "latin".
  folder.write("unset.aff", "TRY abc\n");
  folder.write("unset.dic", "1\nplan\n");
  struct Case {
    std::string_view language;
    std::string want;
  };
  const Case cases[] = {
      {"xx_TEST", "The spelling dictionary " + base + ".aff is missing"},
      {"only_aff",
       "The spelling dictionary " + (folder.path / "only_aff.dic").string() + " is missing"},
      {"latin", "The spelling dictionary " + (folder.path / "latin.aff").string() +
                    " is in ISO8859-1, not UTF-8"},
      {"unset", "The spelling dictionary " + (folder.path / "unset.aff").string() +
                    " is in ISO8859-1, not UTF-8"},
      {"../xx_TEST", "Not a spelling dictionary name: ../xx_TEST"},
      {"", "Not a spelling dictionary name: "},
  };
  for (const auto& c : cases) {
    auto made = SpellChecker::create(folder.path, c.language);
    ASSERT_FALSE(made) << c.language;
    EXPECT_EQ(made.error(), c.want);
    // The quick look ahead refuses it with the same words.
    auto usable = SpellChecker::available(folder.path, c.language);
    ASSERT_FALSE(usable) << c.language;
    EXPECT_EQ(usable.error(), c.want);
  }
  // A sound pair in the same folder is accepted, so the refusals above come from the dictionaries
  // and not from the folder.
  folder.write("usable.aff", "SET UTF-8\n");
  folder.write("usable.dic", "1\nplan\n");
  EXPECT_TRUE(SpellChecker::available(folder.path, "usable"));
  EXPECT_TRUE(SpellChecker::create(folder.path, "usable"));
}

}  // namespace
}  // namespace tsr_proofreading::hunspell
