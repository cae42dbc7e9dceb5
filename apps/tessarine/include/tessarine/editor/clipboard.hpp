#pragma once
// The editor's clipboard: copied blocks travel as plain text and as HTML
// holding a Base64 JSON fragment of the blocks and their media, so a paste
// between documents keeps kinds, styles, tables and pictures.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ecs/ecs.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_editor_ui/table.hpp"
#include "tsr_model/file.hpp"

namespace tessarine::editor::clipboard {

// A copy carries at most this many asset bytes in all; further media travel
// by name only, like media the source lacks.
inline constexpr std::size_t kCopyAssetLimit = 16u << 20;
// A paste reads at most this much HTML and decoded fragment, else it pastes
// the plain text.
inline constexpr std::size_t kPasteLimit = 64u << 20;

inline constexpr std::string_view kMarker = "data-tessarine-v1=\"";

// The media file an embed carries: a picture's path or a media embed's
// target.
std::optional<std::string> asset_path(const tsr_blocks::Embed& embed);

// Where pasted media files go. Pictures enter through the picture store
// (type and size checked), other media are added as they are; a refused
// file is not imported and its embeds keep their old name.
struct PasteAssets {
  tsr_model::file::Assets* assets = nullptr;
  // (assets, file name, bytes) -> the stored name or why not.
  std::function<std::expected<std::string, std::string>(tsr_model::file::Assets&, std::string_view,
                                                        std::span<const std::uint8_t>)>
      store_picture;
};

struct Contents {
  std::string text;
  std::optional<std::string> html;

  static Contents from_blocks(std::span<const tsr_blocks::Block> blocks,
                              const tsr_model::file::Assets* assets);
  static Contents selection(const tsr_blocks::Editor& editor,
                            const tsr_model::file::Assets* assets);
  // The blocks of the HTML's fragment; none whenever the fragment is
  // missing or unreadable (the caller pastes the text).
  std::optional<std::vector<tsr_blocks::Block>> blocks(const PasteAssets* target) const;
  friend bool operator==(const Contents&, const Contents&) = default;
};

// The result of one clipboard read or write, given once.
class Transfer {
 public:
  using Result = std::expected<Contents, std::string>;
  Transfer() = default;
  explicit Transfer(Result done) : done_(std::move(done)) {}
  explicit Transfer(std::function<std::optional<Result>()> pending)
      : pending_(std::move(pending)) {}
  std::optional<Result> poll();

 private:
  std::optional<Result> done_;
  std::function<std::optional<Result>()> pending_;
};

// The system clipboard as the editor uses it: the window layer's clipboard
// of the world, reached on first use.
class Clipboard {
 public:
  Transfer read(ecs::World& world, bool with_html);
  Transfer write(ecs::World& world, const Contents& contents);

 private:
  bool open(ecs::World& world);
  bool opened_ = false;
};

// Where a paste will land; a paste settles only while this is unchanged.
struct Target {
  std::optional<tsr_blocks::Position> anchor;
  std::optional<tsr_editor_ui::table::CellSelection> cell;
  std::uint64_t revision = 0;
  tsr_blocks::Position cursor;

  static Target capture(const tsr_blocks::Editor& editor,
                        std::optional<tsr_editor_ui::table::CellSelection> cell);
  friend bool operator==(const Target&, const Target&) = default;
};

// What a clipboard operation under way in a view will do once its
// transfer has a result.
enum class PendingKind : std::uint8_t { PastePlain = 0, Paste = 1, Copy = 2, Cut = 3 };

// A clipboard operation under way in a view: its transfer, the target
// captured when it was asked for, and its kind.
struct Pending {
  Transfer transfer;
  Target target;
  PendingKind kind = PendingKind::Paste;
};

}  // namespace tessarine::editor::clipboard
