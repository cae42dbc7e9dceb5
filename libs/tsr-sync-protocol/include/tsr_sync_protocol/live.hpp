// Messages of the live presenting room: what the presenting host sends to
// the live relay (`LiveHostMsg`) and what the relay sends back
// (`LiveServerMsg`). Same serialisation, frame limit and errors as the
// collaboration relay's messages.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tsr_sync_protocol/protocol.hpp"

namespace tsr_sync_protocol::live {

struct Navigation {
  std::uint32_t step = 0;
  bool previous = false;
  bool next = false;
  bool overview = false;
  friend bool operator==(const Navigation&, const Navigation&) = default;
};

struct NextKind {
  // No member initialisers: the variant's first alternative is value-initialised.
  struct Build {
    std::uint32_t index;
    std::uint32_t count;
    friend bool operator==(const Build&, const Build&) = default;
  };
  struct Slide {
    std::uint32_t index;
    friend bool operator==(const Slide&, const Slide&) = default;
  };
  struct End {
    friend bool operator==(const End&, const End&) = default;
  };
  std::variant<Build, Slide, End> kind;
  friend bool operator==(const NextKind&, const NextKind&) = default;
};

struct Next {
  NextKind kind;
  std::optional<std::uint64_t> picture;
  std::optional<std::string> text;
  friend bool operator==(const Next&, const Next&) = default;
};

struct Position {
  std::uint32_t slide = 1;
  std::uint32_t slides = 0;
  std::uint64_t revision = 0;
  Navigation navigation;
  std::optional<std::uint64_t> picture;
  std::optional<Next> next;
  friend bool operator==(const Position&, const Position&) = default;
};

struct LiveHostMsg {
  struct Hello {
    std::uint16_t version = 1;
    friend bool operator==(const Hello&, const Hello&) = default;
  };
  struct Picture {
    std::uint64_t key = 0;
    Bytes bytes;
    friend bool operator==(const Picture&, const Picture&) = default;
  };
  struct Paused {
    friend bool operator==(const Paused&, const Paused&) = default;
  };
  struct Noop {
    friend bool operator==(const Noop&, const Noop&) = default;
  };
  using Variant = std::variant<Hello, Position, Picture, Paused, Noop>;
  Variant msg;

  std::expected<Bytes, FrameError> encode() const;
  void write(WireWriter& w) const;
  static LiveHostMsg read(WireReader& r);
  friend bool operator==(const LiveHostMsg&, const LiveHostMsg&) = default;
};

enum class LiveRejectCode : std::uint8_t { Failed, Expired, Ended };

struct LiveServerMsg {
  struct Welcome {
    std::uint64_t revision = 0;
    std::uint32_t guests = 0;
    std::vector<std::uint64_t> pictures;
    friend bool operator==(const Welcome&, const Welcome&) = default;
  };
  struct Step {
    std::int8_t delta = 0;
    std::uint64_t revision = 0;
    friend bool operator==(const Step&, const Step&) = default;
  };
  struct Guests {
    std::uint32_t count = 0;
    friend bool operator==(const Guests&, const Guests&) = default;
  };
  struct Rejected {
    LiveRejectCode code = LiveRejectCode::Failed;
    std::string message;
    friend bool operator==(const Rejected&, const Rejected&) = default;
  };
  struct Noop {
    friend bool operator==(const Noop&, const Noop&) = default;
  };
  using Variant = std::variant<Welcome, Step, Guests, Rejected, Noop>;
  Variant msg;

  static std::expected<LiveServerMsg, FrameError> decode(std::span<const std::uint8_t> frame) {
    return tsr_sync_protocol::decode<LiveServerMsg>(frame);
  }
  // The relay's side, for test relays and round trips.
  std::expected<Bytes, FrameError> encode() const;
  void write(WireWriter& w) const;
  static LiveServerMsg read(WireReader& r);
  friend bool operator==(const LiveServerMsg&, const LiveServerMsg&) = default;
};

}  // namespace tsr_sync_protocol::live
