// The process entry: the exit code is the result of one run function.
#include <cstdio>

#include "tessarine/example_deck.hpp"
#include "tessarine/platform.hpp"

int main() {
  std::puts("Tessarine");
  const auto deck = tessarine::example::example_deck();
  std::fputs(tessarine::example::structure_listing(deck).c_str(), stdout);
  if (auto document = tessarine::platform::native::env_document()) {
    std::printf("start document: %s\n", document->c_str());
  }
  return 0;
}
