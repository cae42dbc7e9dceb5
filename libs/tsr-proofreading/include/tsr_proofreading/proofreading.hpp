// Proofreading: the findings of a spelling and grammar check of one text and
// the two interfaces the editor asks, a checker and a word completer. Every
// offset is a byte offset into the UTF-8 text under check. No checker of a
// particular kind lives here; see hunspell.hpp.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsr_proofreading {

enum class Kind { Spelling = 0, Grammar = 1 };

// Which checks are wanted; both by default.
struct Checks {
  bool spelling = true;
  bool grammar = true;

  bool includes(Kind kind) const { return kind == Kind::Grammar ? grammar : spelling; }
  friend bool operator==(const Checks&, const Checks&) = default;
};

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// One finding. Spelling findings carry neither a message nor suggestions:
// those are asked for separately, when the user opens the word's menu.
struct Diagnostic {
  ByteRange range;
  Kind kind = Kind::Spelling;
  std::optional<std::string> message;    // grammar only
  std::vector<std::string> suggestions;  // grammar only
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// Receives the findings of one check, exactly once, on any thread.
using CheckDone = std::function<void(std::vector<Diagnostic>)>;

class Backend {
 public:
  virtual ~Backend() = default;
  // Returns at once. With an empty text or no check wanted, `done` runs
  // before this returns, with nothing found; otherwise it may run later on
  // another thread. The text is copied, so it need not outlive the call.
  virtual void check(std::string_view text, Checks wanted, CheckDone done) = 0;
  // Replacements for a finding of `check` on the same text: a grammar
  // finding's own suggestions, or guesses for a misspelt word. A range that
  // is empty, reversed, past the text or not on character boundaries gets
  // none.
  virtual std::vector<std::string> suggestions(std::string_view text,
                                               const Diagnostic& diagnostic) = 0;
};

class CompletionBackend {
 public:
  virtual ~CompletionBackend() = default;
  // Words that complete the partial word text[range]; the same range rules
  // as `Backend::suggestions`.
  virtual std::vector<std::string> complete_word(std::string_view text, ByteRange range) = 0;
};

// Whether range is a non-empty range of whole characters inside text.
bool is_word_range(std::string_view text, ByteRange range);

}  // namespace tsr_proofreading
