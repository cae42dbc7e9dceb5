// A captured text (a dump, a run's output) split into its lines.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace text_lines {

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace text_lines
