// Messages between a collaboration client and the collaboration relay, one
// message per binary WebSocket frame: the client's `ClientMsg`, the relay's
// `ServerMsg`, members and roles, the 4 MiB frame rule and the reassembly of
// snapshots that arrive in parts. Pure: nothing here holds a connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/uuid.hpp"
#include "tsr_sync_protocol/wire.hpp"

namespace tsr_sync_protocol {

inline constexpr std::size_t kMaxFrameBytes = 4'194'304;
inline constexpr std::uint32_t kMaxSnapshotBytes = 67'108'864;
inline constexpr std::size_t kSnapshotPartBytes = 131'072;
inline constexpr std::uint16_t kProtocolVersion = 2;

struct FrameError {
  enum class Kind : std::uint8_t { Codec, TooLarge, TrailingBytes, InvalidSnapshotPart };
  Kind kind = Kind::Codec;
  CodecError codec = CodecError::None;  // only for Codec

  static FrameError of(CodecError e) { return {Kind::Codec, e}; }
  static FrameError too_large() { return {Kind::TooLarge, CodecError::None}; }
  std::string display() const;
  friend bool operator==(const FrameError&, const FrameError&) = default;
};

std::expected<void, FrameError> check_frame_size(std::span<const std::uint8_t> frame);

// Size check, one message, nothing after it. M reads itself with
// `static M read(WireReader&)`.
template <class M>
std::expected<M, FrameError> decode(std::span<const std::uint8_t> frame) {
  if (auto size = check_frame_size(frame); !size) return std::unexpected(size.error());
  WireReader reader(frame);
  M message = M::read(reader);
  if (!reader.ok()) return std::unexpected(FrameError::of(reader.error()));
  if (reader.remaining() != 0) return std::unexpected(FrameError{FrameError::Kind::TrailingBytes, {}});
  return message;
}

// The bytes written by `write`, refused when above the frame limit.
std::expected<Bytes, FrameError> finish_frame(WireWriter& writer);

class Role {
 public:
  enum Value : std::uint8_t { Owner, Editor, Commenter, Viewer };
  static constexpr std::uint32_t kCount = 4;

  constexpr Role(Value v = Viewer) : value_(v) {}
  constexpr operator Value() const { return value_; }
  std::string_view as_str() const;
  bool can_edit() const { return value_ == Owner || value_ == Editor; }
  bool can_comment() const { return value_ != Viewer; }
  // The four names, in index order.
  static std::span<const std::string_view> names();

 private:
  Value value_;
};

enum class DocKind : std::uint8_t { Document, Chat };

struct Member {
  common::Uuid user;
  std::string name;
  std::uint8_t colour = 0;
  Role role;

  friend bool operator==(const Member&, const Member&) = default;
};

enum class RejectCode : std::uint8_t { Failed, Forbidden, Denied, Ended, Busy, Refused, ReplicaExpired };

struct ClientMsg {
  struct Hello {
    std::uint16_t version = kProtocolVersion;
    common::Uuid replica;
    common::Uuid document;
    DocKind kind = DocKind::Document;
    std::optional<std::uint32_t> lane;
    Bytes versions;
    bool snapshot = false;
    friend bool operator==(const Hello&, const Hello&) = default;
  };
  struct Update {
    std::uint64_t seq = 0;
    Bytes update;
    friend bool operator==(const Update&, const Update&) = default;
  };
  struct Presence {
    Bytes state;
    friend bool operator==(const Presence&, const Presence&) = default;
  };
  struct Noop {
    friend bool operator==(const Noop&, const Noop&) = default;
  };
  struct SnapshotPart {
    std::uint32_t offset = 0;
    std::uint32_t total = 0;
    Bytes bytes;
    friend bool operator==(const SnapshotPart&, const SnapshotPart&) = default;
  };
  struct Checkpoint {
    Bytes versions;
    friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
  };
  using Variant = std::variant<Hello, Update, Presence, Noop, SnapshotPart, Checkpoint>;
  Variant msg;

  std::expected<Bytes, FrameError> encode() const;
  void write(WireWriter& w) const;
  static ClientMsg read(WireReader& r);
  friend bool operator==(const ClientMsg&, const ClientMsg&) = default;
};

struct ServerMsg {
  struct Welcome {
    std::uint32_t lane = 0;
    Role role;
    Role granted;
    Bytes versions;
    std::vector<Member> members;
    Member member;
    bool bootstrap = false;
    friend bool operator==(const Welcome&, const Welcome&) = default;
  };
  struct Snapshot {
    std::uint32_t offset = 0;
    std::uint32_t total = 0;
    Bytes bytes;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  struct Update {
    Bytes update;
    std::optional<common::Uuid> origin;
    friend bool operator==(const Update&, const Update&) = default;
  };
  struct Ack {
    std::uint64_t seq = 0;
    friend bool operator==(const Ack&, const Ack&) = default;
  };
  struct Presence {
    Bytes state;
    friend bool operator==(const Presence&, const Presence&) = default;
  };
  struct Members {
    std::vector<Member> members;
    Role granted;
    friend bool operator==(const Members&, const Members&) = default;
  };
  struct Rejected {
    RejectCode code = RejectCode::Failed;
    std::string message;
    friend bool operator==(const Rejected&, const Rejected&) = default;
  };
  struct Noop {
    friend bool operator==(const Noop&, const Noop&) = default;
  };
  struct Stored {
    Bytes versions;
    friend bool operator==(const Stored&, const Stored&) = default;
  };
  using Variant = std::variant<Welcome, Snapshot, Update, Ack, Presence, Members, Rejected, Noop, Stored>;
  Variant msg;

  static std::expected<ServerMsg, FrameError> decode(std::span<const std::uint8_t> frame) {
    return tsr_sync_protocol::decode<ServerMsg>(frame);
  }
  // The relay's side, for test relays and round trips.
  std::expected<Bytes, FrameError> encode() const;
  void write(WireWriter& w) const;
  static ServerMsg read(WireReader& r);
  friend bool operator==(const ServerMsg&, const ServerMsg&) = default;
};

// The reassembly state of one incoming snapshot.
struct SnapshotTransfer {
  struct More {};
  using Accepted = std::variant<Bytes, More>;  // the whole snapshot, or more parts needed

  Bytes buffer;
  std::uint32_t total = 0;

  std::expected<Accepted, FrameError> accept(std::uint32_t offset, std::uint32_t total, Bytes part);
};

}  // namespace tsr_sync_protocol
