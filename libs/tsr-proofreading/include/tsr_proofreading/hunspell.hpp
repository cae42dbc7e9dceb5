// A spell checker over Hunspell and one installed dictionary. Spelling
// findings are the words of a text (Unicode word boundaries, letter words
// only) that the dictionary does not accept; suggestions are Hunspell's
// guesses; completions come from the dictionary's own word list, shortest
// first. There is no grammar engine: a grammar check finds nothing.
//
// Checks run one after another on a thread the checker starts for them;
// suggestions and completions answer on the calling thread. All three may
// be asked from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tsr_proofreading/proofreading.hpp"

namespace tsr_proofreading::hunspell {

// Where Debian installs Hunspell dictionaries, and the one looked for.
inline constexpr std::string_view kDictionaryFolder = "/usr/share/hunspell";
inline constexpr std::string_view kLanguage = "en_US";
// Completions of one partial word are capped; the editor shows a handful.
inline constexpr std::size_t kMaxCompletions = 32;

class SpellChecker final : public Backend, public CompletionBackend {
 public:
  // The en_US dictionary in /usr/share/hunspell. The error is a sentence
  // naming the file that is missing or unusable.
  static std::expected<std::unique_ptr<SpellChecker>, std::string> create();
  // The dictionary `<language>.aff` and `<language>.dic` in folder. The
  // dictionary must be in UTF-8.
  static std::expected<std::unique_ptr<SpellChecker>, std::string> create(
      const std::filesystem::path& folder, std::string_view language);
  // Whether `create` would find the dictionary usable (its name, both files
  // and the affix file's encoding), with the error it would give. Quick
  // beside `create`, which builds the word list: a caller can make the
  // checker later, on another thread, knowing it will be there.
  static std::expected<void, std::string> available();
  static std::expected<void, std::string> available(const std::filesystem::path& folder,
                                                    std::string_view language);

  // Finishes the checks already asked for, so every callback runs once.
  // Never drop the checker from inside one of its own callbacks.
  ~SpellChecker() override;
  SpellChecker(const SpellChecker&) = delete;
  SpellChecker& operator=(const SpellChecker&) = delete;

  void check(std::string_view text, Checks wanted, CheckDone done) override;
  std::vector<std::string> suggestions(std::string_view text,
                                       const Diagnostic& diagnostic) override;
  std::vector<std::string> complete_word(std::string_view text, ByteRange range) override;

 private:
  struct Impl;
  explicit SpellChecker(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tsr_proofreading::hunspell
