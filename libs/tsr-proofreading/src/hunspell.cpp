/*
 * Checks spelling and completes words with one Hunspell dictionary. Creation validates the files,
 * loads Hunspell and builds a sorted completion list and a set of known scripts, both of which
 * stay unchanged afterwards. Checks go through a queue to a single worker thread, while
 * suggestions and completions run on the caller's thread. One mutex guards the queue, the stop
 * flag and the start of the worker; another guards every Hunspell call. The two are never held
 * together, and no callback runs under either.
 */
#include "tsr_proofreading/hunspell.hpp"

#include <hunspell.hxx>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "common/utf8.hpp"
#include "dictionary.hpp"
#include "words.hpp"

namespace tsr_proofreading::hunspell {

namespace {

// Dictionaries are a few MiB; anything far larger is not one.
constexpr std::uintmax_t kMaxDictionaryBytes = 256u << 20;

// Uses the error-code forms of the filesystem calls, so failures come back as sentences and not as
// exceptions. Whatever is not a regular file, a folder included, is reported as missing.
std::expected<std::uintmax_t, std::string> dictionary_file_size(const std::filesystem::path& path) {
  std::error_code ec;
  const bool is_file = std::filesystem::is_regular_file(path, ec);
  if (!is_file) return std::unexpected("The spelling dictionary " + path.string() + " is missing");
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxDictionaryBytes)
    return std::unexpected("The spelling dictionary " + path.string() + " cannot be read");
  return size;
}

std::expected<std::string, std::string> read_dictionary_file(const std::filesystem::path& path) {
  const auto size = dictionary_file_size(path);
  if (!size) return std::unexpected(size.error());
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  // Exactly the measured number of bytes must arrive, so a file that shrank after it was measured
  // is an error. An empty file reads as an empty string.
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
    return std::unexpected("The spelling dictionary " + path.string() + " cannot be read");
  return bytes;
}

bool is_utf8_name(std::string_view encoding) {
  return encoding == "UTF-8" || encoding == "utf-8" || encoding == "UTF8";
}

// A dictionary name becomes part of a path, so it may hold nothing that
// leaves the folder.
bool is_dictionary_name(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// The folded form is what typed text is compared with; the word keeps the dictionary's own
// spelling for display.
struct Completion {
  std::string folded;
  std::string word;
};

// Owns its text, because the caller's view may be gone by the time the worker reaches the job.
struct Job {
  std::string text;
  Checks wanted;
  CheckDone done;
};

}  // namespace

struct SpellChecker::Impl {
  Impl(const std::filesystem::path& aff, const std::filesystem::path& dic)
      : dictionary(aff.c_str(), dic.c_str()) {}

  ~Impl() {
    {
      // The flag is set under the queue mutex so that the worker cannot miss it between testing
      // its condition and going to sleep. The lock must be released before the join, since the
      // worker needs it to empty the queue.
      std::lock_guard lock(queue_mutex);
      stopping = true;
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
  }

  std::vector<Diagnostic> findings(std::string_view text, Checks wanted) {
    std::vector<Diagnostic> out;
    // No grammar engine exists for Hunspell, so only spelling finds anything.
    if (!wanted.includes(Kind::Spelling)) return out;
    // Held for the whole text, so suggestions and completions asked for meanwhile wait until this
    // check has finished.
    std::lock_guard lock(dictionary_mutex);
    for (const ByteRange range : words::letter_words(text)) {
      const std::string word(text.substr(range.start, range.end - range.start));
      // A word in another writing system is another language's, which this
      // dictionary cannot judge.
      if (!common::is_valid_utf8(word) || !scripts.writes(word)) continue;
      if (!dictionary.spell(word))
        out.push_back(Diagnostic{range, Kind::Spelling, std::nullopt, {}});
    }
    return out;
  }

  // Checks run in the order asked, until none is left; only then does a
  // stopping checker's thread end.
  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(queue_mutex);
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        // The wait ends on a job or on stopping, so an empty queue here can only mean stopping.
        // Jobs still queued at that point are run first.
        if (queue.empty()) return;
        job = std::move(queue.front());
        queue.pop_front();
      }
      // The queue lock is already released, so new checks can be queued while this one runs.
      std::vector<Diagnostic> found = findings(job.text, job.wanted);
      // With no lock held, the callback may itself ask for another check or for suggestions
      // without a deadlock.
      job.done(std::move(found));
    }
  }

  std::mutex dictionary_mutex;  // Hunspell keeps state between calls
  Hunspell dictionary;
  // Filled by create before the checker is handed out and only read after that, which is why
  // complete_word searches it without a lock.
  std::vector<Completion> completions;  // sorted by folded form
  words::Scripts scripts;               // of the dictionary's words

  std::mutex queue_mutex;
  std::condition_variable wake;
  std::deque<Job> queue;
  bool stopping = false;
  std::thread worker;  // started by the first check
};

SpellChecker::SpellChecker(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the unique_ptr needs the complete Impl, whose destructor
// finishes the queue and joins the worker.
SpellChecker::~SpellChecker() = default;

std::expected<std::unique_ptr<SpellChecker>, std::string> SpellChecker::create() {
  return create(std::filesystem::path(kDictionaryFolder), kLanguage);
}

std::expected<void, std::string> SpellChecker::available() {
  return available(std::filesystem::path(kDictionaryFolder), kLanguage);
}

namespace {

// The checks both `available` and `create` make: the name, both files and
// the affix file's encoding. The affix settings when all hold.
std::expected<dictionary::AffixSettings, std::string> usable_settings(const std::filesystem::path& folder,
                                                                      std::string_view language) {
  if (!is_dictionary_name(language))
    return std::unexpected("Not a spelling dictionary name: " + std::string(language));
  const std::filesystem::path aff = folder / (std::string(language) + ".aff");
  // The affix file is read in full, as its encoding has to be known. The word list is only
  // measured here, which keeps `available` quick.
  auto aff_text = read_dictionary_file(aff);
  if (!aff_text) return std::unexpected(aff_text.error());
  if (auto size = dictionary_file_size(folder / (std::string(language) + ".dic")); !size)
    return std::unexpected(size.error());
  dictionary::AffixSettings settings = dictionary::read_affix_settings(*aff_text);
  // Texts are UTF-8 and reach Hunspell as they are.
  if (!is_utf8_name(settings.encoding))
    return std::unexpected("The spelling dictionary " + aff.string() + " is in " + settings.encoding +
                           ", not UTF-8");
  return settings;
}

}  // namespace

std::expected<void, std::string> SpellChecker::available(const std::filesystem::path& folder,
                                                         std::string_view language) {
  auto settings = usable_settings(folder, language);
  if (!settings) return std::unexpected(settings.error());
  return {};
}

std::expected<std::unique_ptr<SpellChecker>, std::string> SpellChecker::create(
    const std::filesystem::path& folder, std::string_view language) {
  const auto settings = usable_settings(folder, language);
  if (!settings) return std::unexpected(settings.error());
  const std::filesystem::path aff = folder / (std::string(language) + ".aff");
  const std::filesystem::path dic = folder / (std::string(language) + ".dic");
  auto dic_text = read_dictionary_file(dic);
  if (!dic_text) return std::unexpected(dic_text.error());

  // Hunspell loads both files itself from their paths. The text read above serves only the
  // completion list and the scripts.
  auto impl = std::make_unique<Impl>(aff, dic);
  std::vector<std::string> offered = dictionary::offered_words(*dic_text, *settings);
  impl->completions.reserve(offered.size());
  for (std::string& w : offered) {
    // The scripts and the folded form are taken from w before it is moved into the list.
    impl->scripts.add(w);
    std::string folded = words::fold(w);
    impl->completions.push_back({std::move(folded), std::move(w)});
  }
  // complete_word's binary search depends on this order by folded form. The word itself breaks
  // ties, so "March" and "march" stand in a fixed order.
  std::sort(impl->completions.begin(), impl->completions.end(),
            [](const Completion& a, const Completion& b) {
              return std::tie(a.folded, a.word) < std::tie(b.folded, b.word);
            });
  // The constructor is private, so std::make_unique cannot reach it.
  return std::unique_ptr<SpellChecker>(new SpellChecker(std::move(impl)));
}

void SpellChecker::check(std::string_view text, Checks wanted, CheckDone done) {
  // Without a callback nobody could receive the findings, so nothing is queued.
  if (!done) return;
  if (text.empty() || (!wanted.spelling && !wanted.grammar)) {
    done({});
    return;
  }
  Impl& m = *impl_;
  bool threaded = true;
  {
    // Starting the worker and queuing the job share one lock, so two first checks at the same time
    // cannot start two threads.
    std::lock_guard lock(m.queue_mutex);
    if (!m.worker.joinable()) {
      try {
        // The thread refers to the Impl, which outlives it because its destructor joins the
        // worker.
        m.worker = std::thread([&m] { m.run(); });
      } catch (const std::system_error&) {
        threaded = false;
      }
    }
    // `done` is moved only when the job is queued, so the path without a thread below can still
    // call it.
    if (threaded) m.queue.push_back(Job{std::string(text), wanted, std::move(done)});
  }
  // This runs after the lock is released, because a callback that asked for another check would
  // otherwise lock the queue mutex twice.
  if (!threaded) {
    // Without a thread of its own the check runs here, late but once.
    done(m.findings(text, wanted));
    return;
  }
  m.wake.notify_one();
}

std::vector<std::string> SpellChecker::suggestions(std::string_view text,
                                                   const Diagnostic& diagnostic) {
  // Grammar findings bring their own replacements, so their range is not examined.
  if (diagnostic.kind == Kind::Grammar) return diagnostic.suggestions;
  if (!is_word_range(text, diagnostic.range)) return {};
  const std::string word(
      text.substr(diagnostic.range.start, diagnostic.range.end - diagnostic.range.start));
  if (!common::is_valid_utf8(word)) return {};
  std::lock_guard lock(impl_->dictionary_mutex);
  return impl_->dictionary.suggest(word);
}

std::vector<std::string> SpellChecker::complete_word(std::string_view text, ByteRange range) {
  if (!is_word_range(text, range)) return {};
  const std::string_view partial = text.substr(range.start, range.end - range.start);
  if (!common::is_valid_utf8(partial)) return {};
  // Folding the typed part as the list was folded makes the search ignore case.
  const std::string prefix = words::fold(partial);
  if (prefix.empty()) return {};

  const auto& all = impl_->completions;
  auto it =
      std::lower_bound(all.begin(), all.end(), prefix,
                       [](const Completion& c, const std::string& p) { return c.folded < p; });
  std::vector<const Completion*> found;
  // Words sharing a prefix lie side by side from here on. For "hel" the walk might cover "held",
  // "hello" and "help" and stop at "hem". An entry equal to the prefix is skipped, as it would
  // complete nothing.
  for (; it != all.end() && it->folded.starts_with(prefix); ++it)
    if (it->folded != prefix) found.push_back(&*it);
  // Without word frequencies, the shortest completions come first: they are
  // the ones a few more letters finish.
  std::stable_sort(found.begin(), found.end(), [](const Completion* a, const Completion* b) {
    // Length is counted in UTF-8 bytes, and words of equal length follow in byte order.
    return std::pair(a->word.size(), std::string_view(a->word)) <
           std::pair(b->word.size(), std::string_view(b->word));
  });

  std::vector<std::string> out;
  std::lock_guard lock(impl_->dictionary_mutex);
  // The cap counts accepted results only, so rejected stems and duplicates take up no place.
  for (const Completion* c : found) {
    if (out.size() >= kMaxCompletions) break;
    // Stems that only occur with an affix or inside compounds, and
    // forbidden words, are not words of their own.
    if (!impl_->dictionary.spell(c->word)) continue;
    // Duplicates can arise only from shaping: for a typed "Mar", both "march" and "March" become
    // "March". That is why the comparison comes after it.
    std::string shaped = words::shape_like(partial, c->word);
    if (std::find(out.begin(), out.end(), shaped) == out.end()) out.push_back(std::move(shaped));
  }
  return out;
}

}  // namespace tsr_proofreading::hunspell
