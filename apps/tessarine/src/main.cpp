// The process entry: the exit code is the result of one run function.
#include <cstdio>

#include "tessarine/platform.hpp"

int main() {
  std::puts("Tessarine");
  if (auto document = tessarine::platform::native::env_document()) {
    std::printf("start document: %s\n", document->c_str());
  }
  return 0;
}
