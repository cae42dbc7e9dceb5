// What the checker reads of a Hunspell dictionary's own files beside
// Hunspell: the affix file's encoding and flag settings, and the word list
// of the .dic file that completions are drawn from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tsr_proofreading::dictionary {

enum class FlagType { Ascii, Long, Number, Utf8 };

struct AffixSettings {
  std::string encoding;  // SET; Hunspell's default is ISO8859-1
  FlagType flag_type = FlagType::Ascii;
  std::string no_suggest;            // NOSUGGEST: words never offered
  std::vector<std::string> aliases;  // AF: flag fields numbered from 1
};

AffixSettings read_affix_settings(std::string_view aff);
// The flags of a dictionary line's flag field (an alias number when the
// affix file has aliases).
std::vector<std::string> flags_of(std::string_view field, const AffixSettings& settings);
// The stems of the .dic text that may be offered: every entry but those
// marked NOSUGGEST, in file order.
std::vector<std::string> offered_words(std::string_view dic, const AffixSettings& settings);

}  // namespace tsr_proofreading::dictionary
