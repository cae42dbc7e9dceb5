// One code walkthrough step placed among a slide's builds. The walkthrough
// makes every cue with offset 0; the slide's build order places it.
#pragma once

#include <cstdint>
#include <string>

#include "tsr_model/walkthrough/model.hpp"

namespace tsr_model::anim {

struct CodeCue {
  std::string label;
  std::uint64_t element = 0;  // the code element
  std::uint64_t step = 0;     // the step's item id
  float offset = 0;           // seconds from the start of its build step
  float duration = 0;         // the step's whole code animation, its delay included
  walkthrough::Trigger trigger = walkthrough::Trigger::Click;
  friend bool operator==(const CodeCue&, const CodeCue&) = default;
};

}  // namespace tsr_model::anim
