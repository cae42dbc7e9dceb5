/*
 * Turns client and server messages into frames and back, and joins a snapshot that arrives in
 * parts. A write emits the variant index and then the fields; the matching read switches on that
 * index and takes the fields in the same order, so both sides must change together. The read
 * functions return a message even after bad input, because the error stays in the WireReader, and
 * the result counts only if the reader is still ok. Encoding ends in a size check on the finished
 * bytes.
 */
#include "tsr_sync_protocol/protocol.hpp"

#include <array>
#include <utility>

namespace tsr_sync_protocol {

std::string FrameError::display() const {
  switch (kind) {
    // The decoder's kind alone ("invalid variant index") does not say that
    // it is the frame that was bad.
    case Kind::Codec: return "malformed collaboration frame: " + std::string(describe(codec));
    case Kind::TooLarge: return "collaboration frame exceeds the size limit";
    case Kind::TrailingBytes: return "trailing bytes in collaboration frame";
    case Kind::InvalidSnapshotPart: return "invalid collaboration snapshot part";
  }
  // Reached only when kind holds a value outside the four cases.
  return "invalid collaboration frame";
}

// The limit is inclusive: a frame of exactly kMaxFrameBytes passes and one byte more fails.
std::expected<void, FrameError> check_frame_size(std::span<const std::uint8_t> frame) {
  if (frame.size() > kMaxFrameBytes) return std::unexpected(FrameError::too_large());
  return {};
}

// Empties the writer first and measures afterwards, so an oversized message is built in full and
// then dropped in favour of the error.
std::expected<Bytes, FrameError> finish_frame(WireWriter& writer) {
  Bytes out = writer.take();
  if (auto size = check_frame_size(out); !size) return std::unexpected(size.error());
  return out;
}

namespace {

// The position in this table is the numeric role value, used on the wire, by as_str() and by the
// JSON reader. Reordering the names without the enum would rename roles: index 2 must stay
// "commenter".
constexpr std::array<std::string_view, 4> kRoleNames = {"owner", "editor", "commenter", "viewer"};

template <class T>
void write_optional(WireWriter& w, const std::optional<T>& v, auto&& write_value) {
  // The tag byte is 1 or 0 and the value follows only after a 1. A lane of 3 becomes 1, 3 and an
  // absent lane becomes 0.
  w.tag(v.has_value());
  if (v) write_value(*v);
}

// A bad index makes variant() record the error and return 0, so the cast stays within the enum.
Role read_role(WireReader& r) { return Role(static_cast<Role::Value>(r.variant(Role::kCount))); }

// Accepts 0 and 1 only; a further kind needs a higher bound here.
DocKind read_doc_kind(WireReader& r) { return static_cast<DocKind>(r.variant(2)); }

void write_member(WireWriter& w, const Member& m) {
  w.uuid(m.user);
  w.text(m.name);
  w.u8(m.colour);
  w.varint(static_cast<std::uint8_t>(Role::Value(m.role)));
}

Member read_member(WireReader& r) {
  Member m;
  m.user = r.uuid();
  m.name = r.text();
  m.colour = r.u8();
  m.role = read_role(r);
  return m;
}

void write_members(WireWriter& w, const std::vector<Member>& members) {
  w.varint(members.size());
  for (const auto& m : members) write_member(w, m);
}

std::vector<Member> read_members(WireReader& r) {
  std::vector<Member> out;
  const std::size_t n = r.count();
  // Stops at the first failed read, so a bad member early in a long list does not make the loop
  // run on to n. The last element may then be partly filled.
  for (std::size_t i = 0; i < n && r.ok(); ++i) out.push_back(read_member(r));
  return out;
}

template <class... Ts>
void write_index(WireWriter& w, const std::variant<Ts...>& v) {
  // The order of the alternatives in the variant is therefore the wire format. Inserting one in
  // the middle renumbers those after it and breaks the case labels in read().
  w.varint(v.index());
}

}  // namespace

std::string_view Role::as_str() const { return kRoleNames[value_]; }
std::span<const std::string_view> Role::names() { return kRoleNames; }

void ClientMsg::write(WireWriter& w) const {
  write_index(w, msg);
  // A message type without a branch, such as Noop, adds nothing after its index.
  std::visit(
      [&]<class M>(const M& m) {
        if constexpr (std::is_same_v<M, Hello>) {
          w.varint(m.version);
          w.uuid(m.replica);
          w.uuid(m.document);
          w.varint(static_cast<std::uint8_t>(m.kind));
          write_optional(w, m.lane, [&](std::uint32_t lane) { w.varint(lane); });
          w.bytes(m.versions);
          w.boolean(m.snapshot);
        } else if constexpr (std::is_same_v<M, Update>) {
          w.varint(m.seq);
          w.bytes(m.update);
        } else if constexpr (std::is_same_v<M, Presence>) {
          w.bytes(m.state);
        } else if constexpr (std::is_same_v<M, SnapshotPart>) {
          w.varint(m.offset);
          w.varint(m.total);
          w.bytes(m.bytes);
        } else if constexpr (std::is_same_v<M, Checkpoint>) {
          w.bytes(m.versions);
        }
      },
      msg);
}

ClientMsg ClientMsg::read(WireReader& r) {
  // variant() refuses an index past the last alternative, which leaves default for Checkpoint. A
  // new alternative needs its own case, or it would be read as a Checkpoint.
  switch (r.variant(std::variant_size_v<Variant>)) {
    case 0: {
      Hello m;
      m.version = r.u16();
      m.replica = r.uuid();
      m.document = r.uuid();
      m.kind = read_doc_kind(r);
      if (r.tag()) m.lane = r.u32();
      m.versions = r.bytes();
      m.snapshot = r.boolean();
      return {m};
    }
    case 1: {
      Update m;
      m.seq = r.u64();
      m.update = r.bytes();
      return {m};
    }
    case 2: return {Presence{r.bytes()}};
    case 3: return {Noop{}};
    case 4: {
      SnapshotPart m;
      m.offset = r.u32();
      m.total = r.u32();
      m.bytes = r.bytes();
      return {m};
    }
    default: return {Checkpoint{r.bytes()}};
  }
}

std::expected<Bytes, FrameError> ClientMsg::encode() const {
  WireWriter w;
  write(w);
  return finish_frame(w);
}

void ServerMsg::write(WireWriter& w) const {
  write_index(w, msg);
  // Noop has no branch here either, so its whole frame is the index byte.
  std::visit(
      [&]<class M>(const M& m) {
        if constexpr (std::is_same_v<M, Welcome>) {
          w.varint(m.lane);
          w.varint(Role::Value(m.role));
          w.varint(Role::Value(m.granted));
          w.bytes(m.versions);
          write_members(w, m.members);
          write_member(w, m.member);
          w.boolean(m.bootstrap);
        } else if constexpr (std::is_same_v<M, Snapshot>) {
          w.varint(m.offset);
          w.varint(m.total);
          w.bytes(m.bytes);
        } else if constexpr (std::is_same_v<M, Update>) {
          w.bytes(m.update);
          write_optional(w, m.origin, [&](const common::Uuid& id) { w.uuid(id); });
        } else if constexpr (std::is_same_v<M, Ack>) {
          w.varint(m.seq);
        } else if constexpr (std::is_same_v<M, Presence>) {
          w.bytes(m.state);
        } else if constexpr (std::is_same_v<M, Members>) {
          write_members(w, m.members);
          w.varint(Role::Value(m.granted));
        } else if constexpr (std::is_same_v<M, Rejected>) {
          w.varint(static_cast<std::uint8_t>(m.code));
          w.text(m.message);
        } else if constexpr (std::is_same_v<M, Stored>) {
          w.bytes(m.versions);
        }
      },
      msg);
}

ServerMsg ServerMsg::read(WireReader& r) {
  // As in the client reader, default stands for the last alternative, here index 8, Stored.
  switch (r.variant(std::variant_size_v<Variant>)) {
    case 0: {
      Welcome m;
      m.lane = r.u32();
      m.role = read_role(r);
      m.granted = read_role(r);
      m.versions = r.bytes();
      m.members = read_members(r);
      m.member = read_member(r);
      m.bootstrap = r.boolean();
      return {m};
    }
    case 1: {
      Snapshot m;
      m.offset = r.u32();
      m.total = r.u32();
      m.bytes = r.bytes();
      return {m};
    }
    case 2: {
      Update m;
      m.update = r.bytes();
      if (r.tag()) m.origin = r.uuid();
      return {m};
    }
    case 3: return {Ack{r.u64()}};
    case 4: return {Presence{r.bytes()}};
    case 5: {
      Members m;
      m.members = read_members(r);
      m.granted = read_role(r);
      return {m};
    }
    case 6: {
      Rejected m;
      // Codes 0 to 6 are accepted. The bound must grow with the enum, or a new code is refused as
      // a bad variant index.
      m.code = static_cast<RejectCode>(r.variant(7));
      m.message = r.text();
      return {m};
    }
    case 7: return {Noop{}};
    default: return {Stored{r.bytes()}};
  }
}

std::expected<Bytes, FrameError> ServerMsg::encode() const {
  WireWriter w;
  write(w);
  return finish_frame(w);
}

// Takes the next part and returns More until the total is reached, then the whole snapshot. With a
// total of 10, parts of 4, 4 and 2 bytes must come at offsets 0, 4 and 8. Every check runs before
// any member changes, so a refused part leaves the transfer as it was and the right part can still
// follow.
std::expected<SnapshotTransfer::Accepted, FrameError> SnapshotTransfer::accept(std::uint32_t offset,
                                                                              std::uint32_t total_bytes,
                                                                              Bytes part) {
  const FrameError invalid{FrameError::Kind::InvalidSnapshotPart, {}};
  if (total_bytes > kMaxSnapshotBytes) return std::unexpected(invalid);
  if (part.empty() || part.size() > kMaxFrameBytes) return std::unexpected(invalid);
  // Widened to 64 bits so that the sum cannot wrap: 4294967295 + 1 must compare as 4294967296, not
  // as 0.
  if (std::uint64_t{offset} + part.size() > total_bytes) return std::unexpected(invalid);
  // The offset must equal the bytes held so far, which refuses gaps and repeats. Since empty parts
  // are refused above, offset 0 passes only when nothing is buffered.
  if (offset != buffer.size()) return std::unexpected(invalid);
  // The first part fixes the total for the later ones. At offset 0 the old total belongs to an
  // earlier transfer and is replaced.
  if (offset != 0 && total_bytes != total) return std::unexpected(invalid);
  total = total_bytes;
  buffer.insert(buffer.end(), part.begin(), part.end());
  // Equality is enough, because a part reaching past the total has already been refused.
  if (buffer.size() == total) {
    Bytes whole = std::move(buffer);
    // An empty buffer lets the same object take a new transfer from offset 0.
    buffer = {};
    return Accepted{std::move(whole)};
  }
  return Accepted{More{}};
}

}  // namespace tsr_sync_protocol
