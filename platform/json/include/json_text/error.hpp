// The error every JSON reading step returns: a message in the reader's
// standard wording and, when the text is known, where reading stopped.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "json_text/value.hpp"

namespace json_text {

struct Error {
  std::string message;               // "missing field `id`"
  std::optional<Position> position;  // none when reading an already parsed value

  // The message followed by " at line L column C" when there is a position.
  std::string display() const;
  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

}  // namespace json_text
