// Shared pieces of the document tests: a document with its own peer id, the
// two-way exchange that brings a pair up to date, and a seeded generator.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "crdt/doc.hpp"

namespace crdt::test {

inline Doc peer(PeerId id) {
  Doc d;
  EXPECT_TRUE(d.set_peer_id(id));
  return d;
}

inline void sync(Doc& a, Doc& b) {
  auto ab = a.export_updates(b.version());
  auto ba = b.export_updates(a.version());
  ASSERT_TRUE(ab && ba);
  ASSERT_TRUE(b.import(*ab));
  ASSERT_TRUE(a.import(*ba));
}

// A seeded linear congruential generator, so that a failing seed replays.
struct Rng {
  std::uint64_t state;
  std::uint64_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : next() % n; }
  bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }
};

}  // namespace crdt::test
