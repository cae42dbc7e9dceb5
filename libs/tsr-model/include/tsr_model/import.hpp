// A whole deck Markdown text opened as a new document: the block document,
// its properties and the warnings met on the way. The text is CommonMark plus
// line-level markers for what CommonMark cannot carry: slide separators
// ("---", optionally with "::" and slide options), slide options ("*** ::"),
// deck defaults, element options ("::" lines), speaker notes (";;" lines),
// layer folders (";; layer-folder") and code-steps blocks. It reads back what
// the deck dialect of the Markdown export writes.
//
// Importing never fails: every text gives a document, problems become
// warning sentences in the order they arose.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tsr_blocks/editor.hpp"
#include "tsr_model/props.hpp"

namespace tsr_model::import {

struct Imported {
  tsr_blocks::Editor editor;
  props::Props props;  // without undo history
  std::vector<std::string> warnings;
};

Imported tessarine_markdown(std::string_view text);

}  // namespace tsr_model::import
