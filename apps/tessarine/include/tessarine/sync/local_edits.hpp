// The local-edit marker: what a caller takes before background work on a
// document and compares afterwards to learn whether it was edited here.
// Kept apart from `tessarine/sync.hpp` so the document files can hold one
// without the collaboration headers.
#pragma once

#include <cstdint>
#include <variant>

namespace tessarine::state {
class Studio;
}
namespace tsr_blocks {
class Editor;
}

namespace tessarine::sync {

// The mirror's own peer with its operation counter (0 before its first).
struct LocalPeerEdits {
  std::uint64_t peer = 0;
  std::uint64_t counter = 0;
  friend bool operator==(const LocalPeerEdits&, const LocalPeerEdits&) = default;
};
// Without a Sync, or when the flush failed.
struct LocalRevisions {
  std::uint64_t editor = 0;
  std::uint64_t props = 0;
  friend bool operator==(const LocalRevisions&, const LocalRevisions&) = default;
};

struct LocalEdits {
  using Peer = LocalPeerEdits;
  using Revisions = LocalRevisions;
  std::variant<Peer, Revisions> value;
  friend bool operator==(const LocalEdits&, const LocalEdits&) = default;
};

// Flushes the document's pending edits into its mirror and returns its
// marker.
LocalEdits local_edits(state::Studio& studio, tsr_blocks::Editor& editor);

}  // namespace tessarine::sync
