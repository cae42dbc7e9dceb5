/*
 * Parses the text of a Hunspell .aff and .dic file without touching the disk. The affix settings
 * must be read first, since they say how the flags in the word list are written and which flag
 * keeps a word from being offered. Both readers walk their text line by line with string views and
 * copy only what they return. Malformed flag fields raise no error; they give fewer flags or none.
 */
#include "dictionary.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "common/utf8.hpp"

namespace tsr_proofreading::dictionary {

namespace {

// A carriage return counts as a blank, so files with CRLF line ends parse like those with LF. The
// newline is left out because each_line has already split on it.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The whitespace-separated fields of one line.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// Passes lines without their newline. A last line with no newline is still passed, and a newline
// at the very end adds no empty line.
template <typename F>
void each_line(std::string_view text, F&& f) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    f(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace

// The first SET, FLAG and NOSUGGEST line wins and later ones are ignored. An unknown FLAG value
// leaves the type at Ascii.
AffixSettings read_affix_settings(std::string_view aff) {
  AffixSettings s;
  bool set = false, flag = false, no_suggest = false;
  std::size_t aliases_left = 0;
  each_line(aff, [&](std::string_view line) {
    const auto f = fields(line);
    if (f.size() < 2) return;
    if (f[0] == "SET" && !set) {
      set = true;
      s.encoding = std::string(f[1]);
    } else if (f[0] == "FLAG" && !flag) {
      flag = true;
      if (f[1] == "long") s.flag_type = FlagType::Long;
      if (f[1] == "num") s.flag_type = FlagType::Number;
      if (f[1] == "UTF-8") s.flag_type = FlagType::Utf8;
    } else if (f[0] == "NOSUGGEST" && !no_suggest) {
      no_suggest = true;
      s.no_suggest = std::string(f[1]);
    } else if (f[0] == "AF") {
      // The first AF line counts the alias lines that follow it.
      std::size_t count = 0;
      // The count must fill the whole field. "AF 2", "AF AB", "AF CD" gives the aliases AB and CD;
      // while aliases are still due, even a numeric field is taken as an alias, not as a new
      // count.
      const auto [end, ec] = std::from_chars(f[1].data(), f[1].data() + f[1].size(), count);
      if (s.aliases.empty() && aliases_left == 0 && ec == std::errc() &&
          end == f[1].data() + f[1].size()) {
        aliases_left = count;
      } else if (aliases_left > 0) {
        s.aliases.emplace_back(f[1]);
        --aliases_left;
      }
    }
  });
  if (!set) s.encoding = "ISO8859-1";
  return s;
}

std::vector<std::string> flags_of(std::string_view field, const AffixSettings& settings) {
  if (!settings.aliases.empty()) {
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), n);
    // Aliases count from 1, so 0 is as invalid as a number past the list. The entry then has no
    // flags, and offered_words keeps it.
    if (ec != std::errc() || end != field.data() + field.size() || n == 0 ||
        n > settings.aliases.size())
      return {};
    field = settings.aliases[n - 1];
  }
  std::vector<std::string> out;
  switch (settings.flag_type) {
    case FlagType::Ascii:
      for (char c : field) out.emplace_back(1, c);
      break;
    case FlagType::Long:
      // Flags are pairs of bytes, and an odd last byte is dropped: "AaBbC" gives "Aa" and "Bb".
      for (std::size_t i = 0; i + 1 < field.size(); i += 2) out.emplace_back(field.substr(i, 2));
      break;
    case FlagType::Number:
      while (!field.empty()) {
        const std::size_t comma = field.find(',');
        // Numbers stay text, so a flag matches NOSUGGEST only when both are written with the same
        // digits.
        out.emplace_back(trim(field.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        field.remove_prefix(comma + 1);
      }
      break;
    case FlagType::Utf8:
      for (std::size_t i = 0; i < field.size();) {
        // The step is at least one byte, so the loop moves on even if the sequence length comes
        // out as zero.
        const std::size_t n = std::max<std::size_t>(1, common::utf8_sequence_length(field, i));
        out.emplace_back(field.substr(i, n));
        i += n;
      }
      break;
  }
  return out;
}

std::vector<std::string> offered_words(std::string_view dic, const AffixSettings& settings) {
  std::vector<std::string> out;
  bool first = true;
  each_line(dic, [&](std::string_view line) {
    // The first line is the entry count.
    if (std::exchange(first, false)) return;
    // Morphological fields follow a tab.
    line = trim(line.substr(0, line.find('\t')));
    std::string word;
    std::size_t i = 0;
    // Stops at the first unescaped slash, where the flags begin: "and\/or/MS" gives the word
    // "and/or" and the flags "MS".
    for (; i < line.size() && line[i] != '/'; ++i) {
      // "\/" is a slash inside the word.
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '/') ++i;
      word.push_back(line[i]);
    }
    std::string_view flags = i < line.size() ? line.substr(i + 1) : std::string_view{};
    flags = flags.substr(0, flags.find(' '));
    // A space before a morphological field ends the word too.
    if (const std::size_t space = word.find(' '); space != std::string::npos) word.resize(space);
    if (word.empty() || !common::is_valid_utf8(word)) return;
    // Flags are split only when there is a NOSUGGEST flag to look for, which spares the work for
    // dictionaries without one.
    if (!settings.no_suggest.empty() && !flags.empty()) {
      const auto f = flags_of(flags, settings);
      if (std::find(f.begin(), f.end(), settings.no_suggest) != f.end()) return;
    }
    out.push_back(std::move(word));
  });
  return out;
}

}  // namespace tsr_proofreading::dictionary
