// Versions of the document's history: who changed what after a version.

#include <algorithm>
#include <string>
#include <variant>

#include "tsr_sync/blocks.hpp"
#include "tsr_sync/mirror.hpp"

namespace tsr_sync {

namespace {

bool is_property_root(std::string_view name) { return name == "props" || name == "orders"; }

}  // namespace

std::string_view cut_utf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  // Back off continuation bytes so the cut falls before a character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

ChangeSummary Mirror::changes_since(const crdt::VersionVector& since) {
  ChangeSummary summary;
  const auto current = doc_->version();
  const auto shallow = doc_->shallow_since_version();

  auto add_key = [&](const std::string& key, const ChangeAuthor& author) {
    summary.keys.insert(key);
    summary.key_authors[key].insert(author);
  };
  auto lost = [&](crdt::PeerId peer) {
    summary.structure_changed = true;
    summary.authors.insert(ChangeAuthor{peer, std::nullopt, false});
  };
  // Listed blocks by list position, for paths into "blocks".
  std::vector<const BlockRef*> listed;
  for (const auto& r : shadow_)
    if (r.listed()) listed.push_back(&r);

  auto place = [&](const crdt::ContainerId& container, const ChangeAuthor& author) {
    if (container.is_root()) {
      const std::string name = container.key();
      if (name == "blocks")
        summary.structure_changed = true;
      else
        add_key(name, author);
      return;
    }
    auto parent = container.parent();
    // A map's child keyed by its map key (the same container on every replica).
    if (parent && parent->is_root() && parent->kind() == crdt::ContainerKind::Map) {
      const std::string root = parent->key();
      if (is_property_root(root))
        add_key(container.key(), author);
      else
        add_key(root + "/" + container.key(), author);
      return;
    }
    auto path = doc_->path_to(container);
    if (!path || path->size() < 2 || !std::holds_alternative<std::string>((*path)[0])) {
      summary.structure_changed = true;
      return;
    }
    const std::string& root = std::get<std::string>((*path)[0]);
    const auto& second = (*path)[1];
    if (is_property_root(root) && std::holds_alternative<std::string>(second)) {
      add_key(std::get<std::string>(second), author);
    } else if (root == "blocks" && std::holds_alternative<std::size_t>(second)) {
      const std::size_t position = std::get<std::size_t>(second);
      if (position >= listed.size()) {
        summary.structure_changed = true;
        return;
      }
      const BlockRef& ref = *listed[position];
      if (!ref.shown()) return;
      const Block block = ref.project(*doc_);
      summary.blocks[ref.id] = std::string(cut_utf8(block.text, ChangeSummary::kMaxBlockText));
      summary.block_authors[ref.id].insert(author);
    } else {
      summary.structure_changed = true;
    }
  };

  for (const auto& [peer, end] : current.entries()) {
    const crdt::Counter start = since.get(peer);
    if (start >= end) continue;
    const crdt::Counter kept = shallow.get(peer);
    if (start < kept) lost(peer);
    for (crdt::Counter at = std::max(start, kept); at < end;) {
      auto change = doc_->change_at({peer, at});
      if (!change || change->id.counter + change->length <= at) {
        lost(peer);
        break;
      }
      const crdt::Counter part_end = std::min<crdt::Counter>(change->id.counter + change->length, end);
      const ChangeAuthor author = ChangeAuthor::from_message(peer, change->message.value_or(""));
      summary.authors.insert(author);
      for (const auto& container : doc_->changed_containers({peer, at, part_end})) place(container, author);
      at = part_end;
    }
  }
  return summary;
}

}  // namespace tsr_sync
