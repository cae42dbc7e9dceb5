// The saved form of a deck: one JSON object (the envelope) holding the block
// document, the property store, the property id watermarks and the video
// poster records, plus the in-memory table of the document's pictures and
// media, named by their content.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tsr_blocks/editor.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_model/props.hpp"

namespace json_text {
class Value;
}  // namespace json_text

namespace tsr_model::file {

inline constexpr std::string_view kFormatPrefix = "tessarine-deck/";
inline constexpr std::uint32_t kFormatVersion = 6;
inline constexpr std::string_view kFormatTag = "tessarine-deck/6";

using Bytes = std::vector<std::uint8_t>;
// Shared and immutable, so documents, the clipboard and the mirror can hold
// the same picture without copies.
using SharedBytes = std::shared_ptr<const Bytes>;

struct VideoPoster {
  std::string image;     // asset name of the poster PNG
  std::string revision;  // the media subsystem's version of the video
  friend bool operator==(const VideoPoster&, const VideoPoster&) = default;
};

// 32 lowercase hex digits of the 128-bit FNV-1a hash, ".", then the cleaned
// extension (ASCII letters and digits, at most 8, lower case; "bin" if none).
std::string asset_name(std::span<const std::uint8_t> bytes, std::string_view extension);

class Assets {
 public:
  std::string add(std::span<const std::uint8_t> bytes, std::string_view extension);
  // Bytes already stored under the name win.
  SharedBytes insert_named(const std::string& name, Bytes bytes);
  SharedBytes insert_shared(const std::string& name, SharedBytes bytes);

  SharedBytes get(std::string_view name) const;
  bool contains(std::string_view name) const;
  std::size_t len() const { return blobs_.size(); }
  std::size_t bytes() const;
  std::vector<std::string> names() const;

  std::optional<VideoPoster> video_poster(std::string_view video) const;
  std::vector<std::pair<std::string, VideoPoster>> video_posters() const;
  void remove_video_poster(std::string_view video);
  // True when the poster changed; the picture is added either way.
  bool set_video_poster(const std::string& video, std::string revision, std::span<const std::uint8_t> png);
  // Keeps a poster record whose picture is supplied separately (a stored
  // document's pictures come from the document store).
  void insert_poster(const std::string& video, VideoPoster poster);

  // The subset the document still refers to; bytes are shared.
  Assets used(const tsr_blocks::Editor& document, const props::Props& store) const;

  const std::map<std::string, SharedBytes, std::less<>>& blobs() const { return blobs_; }
  const std::map<std::string, VideoPoster, std::less<>>& poster_map() const { return posters_; }

 private:
  std::map<std::string, SharedBytes, std::less<>> blobs_;
  std::map<std::string, VideoPoster, std::less<>> posters_;
};

struct Document {
  tsr_blocks::Editor document;
  props::Props props;
  Assets assets;
};

// The envelope as a value (keys sorted in every object), or the JSON error.
std::expected<json_text::Value, std::string> metadata(const tsr_blocks::Editor& document,
                                                      const props::Props& store, const Assets& assets);
// The envelope as compact JSON text.
std::expected<std::string, std::string> write_metadata(const tsr_blocks::Editor& document,
                                                       const props::Props& store, const Assets& assets);

// Plain envelope files and the built-in new deck: inline base64 pictures are
// accepted.
std::expected<Document, std::string> read(std::string_view text);
// The envelope kept inside the document store: inline pictures are refused.
std::expected<Document, std::string> read_metadata(std::string_view text);

// The built-in new deck, an old-format envelope read through `read`.
std::string_view new_deck_text();

// The list-bullet rules as the keyframe store asks them: which picture a key's
// text value names.
keyframes::PictureRule picture_rule();
// Every text of the document that could name an asset.
std::set<std::string> referenced_base(const tsr_blocks::Editor& document, const props::Props& store);
// As above plus the texts the keyframe tracks refer to.
std::set<std::string> referenced(const tsr_blocks::Editor& document, const props::Props& store);

}  // namespace tsr_model::file
