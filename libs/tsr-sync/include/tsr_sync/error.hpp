// The error of the collaboration core: what every operation of the mirror
// and its modules returns instead of a value. Library failures keep the
// library's own text; the document's own faults carry a short text of ours.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "crdt/types.hpp"

namespace tsr_sync {

struct Error {
  enum class Kind : std::uint8_t { Crdt, Encode, Json, Invalid, Mismatch, UpdateLimit };

  Kind kind = Kind::Invalid;
  // Crdt, Encode and Json: the library's text; Invalid and Mismatch: ours.
  std::string text;

  static Error from_crdt(const crdt::Error& error) { return {Kind::Crdt, error.display()}; }
  static Error encode(const crdt::Error& error) { return {Kind::Encode, error.display()}; }
  static Error json(std::string text) { return {Kind::Json, std::move(text)}; }
  static Error invalid(std::string_view text) { return {Kind::Invalid, std::string(text)}; }
  static Error mismatch(std::string_view text) { return {Kind::Mismatch, std::string(text)}; }
  static Error update_limit() { return {Kind::UpdateLimit, {}}; }

  // "invalid collaboration document: {}", "collaboration mirror differs
  // from the local {}", "an edit exceeds the collaboration update limit".
  std::string display() const;
  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

// A CRDT library result as ours.
inline std::unexpected<Error> crdt_error(const crdt::Error& error) {
  return std::unexpected(Error::from_crdt(error));
}

}  // namespace tsr_sync
