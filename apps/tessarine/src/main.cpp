// The process entry. A start document named on the command line (the first
// plain argument, `--file` or TESSARINE_FILE) is opened headless: a Markdown
// deck is imported and its slides and warnings are printed, then converted
// and the conversion's warnings printed. Without one, the
// program shows the block model at work on a built-in example and on the
// demo document.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tessarine/example_deck.hpp"
#include "tessarine/open_deck.hpp"
#include "tessarine/platform.hpp"
#include "tsr_blocks/editor.hpp"

int main() {
  if (const auto document = tessarine::platform::native::env_document()) {
    const auto imported = tessarine::open::markdown_deck(*document);
    if (!imported) {
      std::fprintf(stderr, "%s\n", imported.error().c_str());
      return 2;
    }
    // Named as from the current folder, the way it was asked for: the
    // output says nothing of where the machine keeps its files.
    std::error_code error;
    const auto shown = std::filesystem::proximate(*document, error);
    std::printf("%s\n", (error ? document->filename() : shown).string().c_str());
    std::fputs(tessarine::open::describe(*imported).c_str(), stdout);
    std::fputs(tessarine::open::convert(*imported, *document).c_str(), stdout);
    return 0;
  }
  std::puts("Tessarine");
  const auto deck = tessarine::example::example_deck();
  std::fputs(tessarine::example::structure_listing(deck).c_str(), stdout);
  // The demo document's first cycle of patterns, written as Markdown.
  std::puts("\n--- demo document (24 blocks) as Markdown\n");
  std::puts(tsr_blocks::Editor::demo(24).to_markdown().c_str());
  return 0;
}
