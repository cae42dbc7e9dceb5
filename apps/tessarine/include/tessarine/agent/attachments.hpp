// A file or picture attached to the next agent request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessarine::agent::attachments {

struct Picture {
  std::vector<std::uint8_t> png;  // RGBA, at most 1536 pixels each side
  friend bool operator==(const Picture&, const Picture&) = default;
};
struct TextFile {
  std::string text;  // at most 100,000 bytes, cut at a character boundary
  bool longer = false;
  friend bool operator==(const TextFile&, const TextFile&) = default;
};

struct Attachment {
  std::string name;
  std::variant<Picture, TextFile> content;

  bool is_image() const { return std::holds_alternative<Picture>(content); }
  // The fenced block a text file adds to the prompt; none for a picture.
  std::optional<std::string> prompt_text() const;
  friend bool operator==(const Attachment&, const Attachment&) = default;
};

}  // namespace tessarine::agent::attachments
