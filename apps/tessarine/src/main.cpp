// The process entry: until the program opens documents and windows, it shows
// the block model at work on a built-in example and on the demo document.
#include <cstdio>

#include "tessarine/example_deck.hpp"
#include "tessarine/platform.hpp"
#include "tsr_blocks/editor.hpp"

int main() {
  std::puts("Tessarine");
  const auto deck = tessarine::example::example_deck();
  std::fputs(tessarine::example::structure_listing(deck).c_str(), stdout);
  // The demo document's first cycle of patterns, written as Markdown.
  std::puts("\n--- demo document (24 blocks) as Markdown\n");
  std::puts(tsr_blocks::Editor::demo(24).to_markdown().c_str());
  if (auto document = tessarine::platform::native::env_document()) {
    std::printf("start document: %s\n", document->c_str());
  }
  return 0;
}
