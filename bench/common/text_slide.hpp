// A slide of text elements built by hand, shared by the benchmarks that
// arrange or lay out slides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tsr_blocks/block.hpp"
#include "tsr_model/deck.hpp"
#include "tsr_model/props.hpp"

namespace bench_fixture {

inline std::string words(std::size_t count) {
  static const char* kWords[] = {"slides", "carry", "ideas", "across", "a", "room", "with", "clear", "type"};
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ' ';
    out += kWords[i % 9];
  }
  return out;
}

struct TextSlide {
  tsr_model::props::Props props;
  std::vector<tsr_blocks::Block> blocks;
  tsr_model::deck::Slide slide;

  // One paragraph block per element, ids from 100.
  std::uint64_t add(tsr_model::deck::ElementKind kind, std::string text) {
    const auto id = 100 + blocks.size();
    blocks.emplace_back(id, tsr_blocks::BlockKind::Paragraph, text);
    tsr_model::deck::Element e;
    e.id = id;
    e.kind = kind;
    e.blocks = {blocks.size() - 1, blocks.size()};
    e.lines = {std::move(text)};
    slide.elements.push_back(std::move(e));
    return id;
  }
};

}  // namespace bench_fixture
