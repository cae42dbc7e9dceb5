// Every decoder of the CRDT given the same bytes: update and snapshot import
// into an empty and into a populated document, version vectors, frontiers,
// cursors and ephemeral store blobs. What decodes is encoded and decoded
// again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "crdt/doc.hpp"
#include "crdt/ephemeral.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto doc = crdt::Doc::from_snapshot(bytes)) {
    (void)doc->deep_value_json();
    if (auto again = doc->export_snapshot()) (void)crdt::Doc::from_snapshot(*again);
    if (auto shallow = doc->export_shallow_snapshot()) (void)crdt::Doc::from_snapshot(*shallow);
  }
  crdt::Doc busy;
  (void)busy.set_peer_id(7);
  (void)busy.text("t").insert(0, "abc");
  (void)busy.movable_list("l").insert(0, crdt::Value{1});
  (void)busy.map("m").set("k", crdt::Value{2});
  if (busy.import(bytes)) {
    (void)busy.deep_value_json();
    (void)busy.text("t").runs();
  }
  if (auto vv = crdt::VersionVector::decode(bytes)) (void)crdt::VersionVector::decode(vv->encode());
  if (auto f = crdt::Frontiers::decode(bytes)) (void)crdt::Frontiers::decode(f->encode());
  if (auto c = crdt::Cursor::decode(bytes)) {
    (void)busy.resolve_cursor(*c);
    (void)crdt::Cursor::decode(c->encode());
  }
  crdt::EphemeralStore store(30'000, [] { return std::int64_t{0}; });
  if (store.apply(bytes)) (void)crdt::EphemeralStore::decode(store.encode_all());
  return 0;
}
