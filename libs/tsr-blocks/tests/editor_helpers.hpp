// Small builders shared by the editor tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tsr_blocks/editor.hpp"

namespace tsr_blocks::testing {

inline Block para(std::uint64_t id, std::string text, std::uint8_t indent = 0) {
  Block b(id, BlockKind::Paragraph, std::move(text));
  b.indent = indent;
  return b;
}

inline Block block(std::uint64_t id, BlockKind kind, std::string text, std::uint8_t indent = 0) {
  Block b(id, kind, std::move(text));
  b.indent = indent;
  return b;
}

inline std::vector<std::string> texts(const Editor& e) {
  std::vector<std::string> out;
  for (const Block& b : e.blocks()) out.push_back(b.text);
  return out;
}

inline std::vector<std::uint64_t> ids(const Editor& e) {
  std::vector<std::uint64_t> out;
  for (const Block& b : e.blocks()) out.push_back(b.id);
  return out;
}

// Types one character at a time at the caret, as the input rules do.
inline void type(Editor& e, std::string_view text) {
  for (char ch : text) {
    e.as_typing([&](Editor& ed) {
      const Position c = ed.cursor();
      Block b = ed.blocks()[c.block];
      b.text.insert(c.offset, 1, ch);
      ed.replace_block(c.block, std::move(b), c.offset + 1);
    });
  }
}

inline void backspace(Editor& e) {
  const Position c = e.cursor();
  e.with_run(RunKind::DeleteBackward, e.previous_position(c.block, c.offset), c);
}

inline void delete_forward(Editor& e) {
  const Position c = e.cursor();
  e.with_run(RunKind::DeleteForward, c, e.next_position(c.block, c.offset));
}

inline std::size_t undo_all(Editor& e) {
  std::size_t steps = 0;
  while (e.undo()) ++steps;
  return steps;
}

}  // namespace tsr_blocks::testing
