// The operation log: every change a replica holds, per peer in counter
// order, kept in the compact form of the update encoding instead of as
// operation records. Containers, map and mark keys and commit messages are
// held once each in tables; an entry's operations are bytes in a shared
// chunk, read back into `Change`s on demand. A change that continues the
// peer's previous one (next counter and Lamport number, depending on it
// alone, same message) joins that entry while the entry stays small, and a
// text insertion typed on from the entry's last one joins that operation,
// so a typed stretch committed a few characters at a time costs one
// operation. Joined changes mean the same as the separate ones: the ids,
// Lamport numbers and dependencies of every operation are kept.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <deque>
#include <vector>

#include "codec.hpp"
#include "crdt/doc.hpp"

namespace crdt {

struct Change;
struct Op;

// Map and mark keys by their place in a table, as format 2 names them.
using KeyTable = std::map<std::string, std::size_t, std::less<>>;

class Log {
 public:
  Log();
  ~Log();
  Log(Log&&) noexcept;
  Log& operator=(Log&&) noexcept;

  // Where the log keeps a container's place in its table: a slot of the
  // container's state, so the log needs no index of its own.
  using PlaceSlot = std::function<std::uint32_t&(const ContainerId&)>;
  static constexpr std::uint32_t kNoPlace = UINT32_MAX;
  // The change must start at the peer's next counter.
  void append(const Change& change, const PlaceSlot& slot);
  bool empty() const { return peers_.empty(); }
  std::vector<PeerId> peers() const;
  // Each stored change of the peer overlapping [from, to), whole, in order.
  void visit(PeerId peer, Counter from, Counter to, const std::function<void(Change&&)>& f) const;
  // The change holding an id as it was committed, without its operations.
  std::optional<ChangeInfo> info(Id id) const;
  // Each stored change's id, length and dependencies, in order.
  void visit_headers(PeerId peer,
                     const std::function<void(Id, Counter, std::span<const Id>)>& f) const;

 private:
  struct Entry {
    Counter counter = 0;
    Counter len = 0;
    Lamport lamport = 0;
    std::uint32_t message = 0;  // 0: none, else its place + 1
    std::uint32_t deps = 0;     // first in deps_, or kChained
    std::uint32_t deps_count = 0;
    std::uint32_t ops = 0;      // operations in the bytes
    std::uint32_t chunk = 0, offset = 0, size = 0;
    // The starts of the joined changes after the first, in starts_.
    std::uint32_t joined_at = 0, joined = 0;
  };
  static constexpr std::uint32_t kChained = UINT32_MAX;  // depends on {peer, counter - 1} alone
  struct PeerLog {
    std::vector<Entry> entries;
  };
  // The peer's last entry, open for joining: its last operation as decoded
  // and where its bytes start.
  struct Tail {
    PeerId peer = 0;
    std::size_t entry = 0;
    std::uint32_t last_op_at = 0;
    Counter last_op_counter = 0;
    std::unique_ptr<Op> last_op;
  };

  Change decode(PeerId peer, const Entry& e) const;
  std::uint32_t container_index(const ContainerId& id, const PlaceSlot& slot);
  std::uint32_t message_index(const std::optional<std::string>& message);
  void deps_of(PeerId peer, const Entry& e, std::vector<Id>& out) const;
  // Where n bytes go: the end of the last chunk, or a fresh one.
  std::pair<std::uint32_t, std::uint32_t> place(std::size_t n);
  // `prev`: the container of the operation before it in its entry, if any.
  void encode_op(codec::Writer& w, const Op& op, Id self, const PlaceSlot& slot,
                 const ContainerId* prev);

  std::map<PeerId, PeerLog> peers_;
  std::vector<ContainerId> containers_;
  std::vector<std::string> keys_;
  KeyTable key_index_;
  std::vector<std::string> messages_;
  std::map<std::string, std::uint32_t, std::less<>> message_index_;
  std::vector<Id> deps_;
  // A double-ended queue, which grows without doubling its room.
  std::deque<Counter> starts_;
  struct Chunk {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t size = 0, used = 0;
  };
  std::vector<Chunk> chunks_;
  Tail tail_;
};

}  // namespace crdt
