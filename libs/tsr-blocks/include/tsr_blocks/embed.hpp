// Embeds: the objects of a block that are not text. Each stands in its
// block's text as one U+FFFC placeholder (three bytes) at its offset.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tsr_blocks/table.hpp"

namespace tsr_blocks {

// The placeholder of an embed, U+FFFC in UTF-8.
inline constexpr std::string_view kPlaceholder = "\xEF\xBF\xBC";
// What a placeholder without an embed becomes, U+FFFD (also three bytes).
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

enum class MediaKind : std::uint8_t { Video, Webcam, Window, Screen, WebPage, Model };

// "Video", "Webcam", "Window", "Screen", "Web page", "3D Object".
std::string_view label(MediaKind kind);

// The variants of EmbedKind, declared outside it so that each is complete
// (and default-constructible) where the variant is declared.
namespace embeds {

struct Like {
  std::uint32_t count = 0;
  friend bool operator==(const Like&, const Like&) = default;
};
struct Attachment {
  std::string name;
  std::optional<std::string> asset;
  friend bool operator==(const Attachment&, const Attachment&) = default;
};
struct Image {
  std::string path;
  friend bool operator==(const Image&, const Image&) = default;
};
struct InlineImage {
  std::string path;
  friend bool operator==(const InlineImage&, const InlineImage&) = default;
};
struct Table {
  table::Rows rows;
  table::TableFormatting formatting;
  friend bool operator==(const Table&, const Table&) = default;
};
struct Media {
  MediaKind kind = MediaKind::Video;
  std::string target;
  friend bool operator==(const Media&, const Media&) = default;
};
struct Shape {
  std::string shape;
  friend bool operator==(const Shape&, const Shape&) = default;
};
struct Chart {
  table::Rows rows;
  friend bool operator==(const Chart&, const Chart&) = default;
};

}  // namespace embeds

struct EmbedKind {
  using Like = embeds::Like;
  using Attachment = embeds::Attachment;
  using Image = embeds::Image;
  using InlineImage = embeds::InlineImage;
  using Table = embeds::Table;
  using Media = embeds::Media;
  using Shape = embeds::Shape;
  using Chart = embeds::Chart;

  std::variant<Like, Attachment, Image, InlineImage, Table, Media, Shape, Chart> value;

  EmbedKind() = default;
  // Only the variants convert: an unconstrained template would claim that
  // anything converts, and std::expected's constructors, which ask whether
  // EmbedKind can be made from an expected, would depend on themselves.
  template <typename T>
    requires(std::same_as<T, Like> || std::same_as<T, Attachment> || std::same_as<T, Image> ||
             std::same_as<T, InlineImage> || std::same_as<T, Table> || std::same_as<T, Media> ||
             std::same_as<T, Shape> || std::same_as<T, Chart>)
  EmbedKind(T v) : value(std::move(v)) {}  // NOLINT: each variant converts

  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  // Kinds that make a block of one placeholder an object block.
  bool is_object() const;

  // The rows of a Table or a Chart.
  const table::Rows* rows() const;
  // The formatting of a Table (not of a Chart).
  const table::TableFormatting* table_formatting() const;
  // A Table with these rows and empty formatting, or a Chart with these rows.
  std::optional<EmbedKind> with_rows(table::Rows rows) const;

  friend bool operator==(const EmbedKind&, const EmbedKind&) = default;
};

struct Embed {
  std::uint64_t id = 0;
  std::size_t offset = 0;
  EmbedKind kind;
  friend bool operator==(const Embed&, const Embed&) = default;
};

}  // namespace tsr_blocks
