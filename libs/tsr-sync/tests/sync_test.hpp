// Fixtures of the mirror tests: a document (editor, property store and its
// mirror with both journals on) and a recorder of the mirror's commits.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tsr_blocks/editor.hpp"
#include "tsr_model/props.hpp"
#include "tsr_sync/mirror.hpp"

namespace tsr_sync::testing {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Editor;
using tsr_model::props::Collection;
using tsr_model::props::Owner;
using tsr_model::props::Props;
using tsr_model::props::PropValue;
using tsr_model::props::Target;

inline Block para(std::uint64_t id, std::string text) { return Block(id, BlockKind::Paragraph, std::move(text)); }

struct Document {
  Editor editor;
  Props store;
  std::optional<Mirror> mirror;

  Mirror& m() { return *mirror; }
  Result<std::size_t> flush() { return mirror->flush(editor, store); }
};

// The blocks behind the leading separator (id 1), under peer 1.
inline Document document(std::vector<Block> blocks = {para(2, "")}, crdt::PeerId peer = 1) {
  Document d;
  d.editor = Editor::create(std::move(blocks));
  auto mirror = Mirror::from_stores(d.editor, d.store, peer);
  EXPECT_TRUE(mirror) << (mirror ? "" : mirror.error().display());
  if (mirror) d.mirror.emplace(std::move(*mirror));
  d.editor.set_journal_enabled(true);
  d.store.set_journal_enabled(true);
  return d;
}

struct Commit {
  std::string origin;
  std::string message;
  crdt::IdSpan span;
};

// Every local commit of a document from now on.
class Commits {
 public:
  explicit Commits(crdt::Doc& doc) : doc_(&doc) {
    id_ = doc.subscribe_local_commits([this](const crdt::CommitEvent& e) {
      list.push_back({e.origin, e.message.value_or(""), e.span});
    });
  }
  ~Commits() { doc_->unsubscribe_local_commits(id_); }
  std::vector<std::string> origins() const {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.origin);
    return out;
  }
  std::vector<Commit> list;

 private:
  crdt::Doc* doc_;
  std::uint64_t id_ = 0;
};

inline void type(Editor& editor, std::size_t block, std::size_t offset, std::string_view text) {
  editor.move_cursor(block, offset, false);
  editor.as_typing([&](Editor& e) { e.insert_text(text); });
}

}  // namespace tsr_sync::testing

namespace tsr_blocks {
// Readable failures: id, kind tag, text and span count.
inline void PrintTo(const Block& b, std::ostream* os) {
  *os << "{" << b.id << " k" << int(b.kind.tag) << " '" << b.text << "' s" << b.spans.size() << " i" << int(b.indent)
      << "}";
}
}  // namespace tsr_blocks
