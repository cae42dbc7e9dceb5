// Content-derived asset names, the asset table and what a document refers to.
#include <algorithm>
#include <cctype>

#include "tsr_blocks/embed.hpp"
#include "tsr_model/file.hpp"
#include "tsr_model/keyframes/address.hpp"
#include "tsr_model/keyframes/store.hpp"
#include "tsr_model/list_bullets.hpp"

namespace tsr_model::file {

namespace {

// The __extension__ marker keeps GCC and Clang from warning about the non-standard 128-bit type in
// pedantic builds.
__extension__ typedef unsigned __int128 U128;

// The start value and prime of the 128-bit FNV hash, put together from parts because C++ has no
// 128-bit literals. Changing either changes the names asset_name gives, so bytes stored under an
// old name would be added again under a new one.
constexpr U128 kOffsetBasis = (static_cast<U128>(0x6c62272e07bb0142ull) << 64) | 0x62b821756295c58dull;
constexpr U128 kPrime = (static_cast<U128>(1) << 88) + 315;

std::string clean_extension(std::string_view extension) {
  while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  std::string out;
  for (const char c : extension) {
    // The limit counts characters kept, not read. ".JPEG" gives "jpeg", "tar.gz" gives "targz",
    // and an extension with no ASCII letter or digit gives "bin".
    if (out.size() == 8) break;
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalnum(u)) out.push_back(static_cast<char>(std::tolower(u)));
  }
  return out.empty() ? std::string("bin") : out;
}

bool same_bytes(const SharedBytes& stored, std::span<const std::uint8_t> bytes) {
  // The four-iterator form of std::equal also compares lengths, so a prefix does not pass as
  // equal.
  return stored && std::equal(stored->begin(), stored->end(), bytes.begin(), bytes.end());
}

// Collects block and inline pictures. Media embeds are left out here; Assets::used looks at them
// separately to find videos.
void insert_embed_pictures(const tsr_blocks::Editor& document, std::set<std::string>& names) {
  for (const auto& block : document.blocks()) {
    for (const auto& embed : block.embeds) {
      if (const auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&embed.kind.value)) {
        names.insert(image->path);
      } else if (const auto* inline_image = std::get_if<tsr_blocks::EmbedKind::InlineImage>(&embed.kind.value)) {
        names.insert(inline_image->path);
      }
    }
  }
}

}  // namespace

std::string asset_name(std::span<const std::uint8_t> bytes, std::string_view extension) {
  U128 hash = kOffsetBasis;
  for (const std::uint8_t byte : bytes) {
    // FNV-1a order: the byte is mixed in before the multiplication, which wraps modulo 2 to the
    // power of 128 as unsigned arithmetic does.
    hash ^= byte;
    hash *= kPrime;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  // Filled from the last digit backwards, four bits at a time; 128 bits make exactly 32 digits,
  // and leading zeros are kept.
  for (int i = 31; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kHex[static_cast<unsigned>(hash & 0xf)];
    hash >>= 4;
  }
  out.push_back('.');
  out += clean_extension(extension);
  return out;
}

// Returns the name under which the bytes are stored, reusing an entry with equal content. The name
// includes the extension, so the same bytes added as "png" and "jpg" become two entries.
std::string Assets::add(std::span<const std::uint8_t> bytes, std::string_view extension) {
  const std::string base = asset_name(bytes, extension);
  std::string name = base;
  for (std::uint64_t counter = 2;; ++counter) {
    const auto found = blobs_.find(name);
    if (found == blobs_.end()) {
      blobs_.emplace(name, std::make_shared<const Bytes>(bytes.begin(), bytes.end()));
      return name;
    }
    if (same_bytes(found->second, bytes)) return name;
    // Reached when the name is taken by different bytes. The next tries are "2-" and then "3-"
    // before the base name, until one is free or holds the same bytes.
    name = std::to_string(counter) + "-" + base;
  }
}

// The first entry under a name wins: later bytes are dropped without comparison, and the caller
// gets what is stored.
SharedBytes Assets::insert_named(const std::string& name, Bytes bytes) {
  if (const auto found = blobs_.find(name); found != blobs_.end()) return found->second;
  return insert_shared(name, std::make_shared<const Bytes>(std::move(bytes)));
}

SharedBytes Assets::insert_shared(const std::string& name, SharedBytes bytes) {
  // A null pointer becomes an empty blob, because Assets::bytes dereferences the entries without a
  // check.
  if (!bytes) bytes = std::make_shared<const Bytes>();
  return blobs_.try_emplace(name, std::move(bytes)).first->second;
}

SharedBytes Assets::get(std::string_view name) const {
  const auto found = blobs_.find(name);
  return found == blobs_.end() ? nullptr : found->second;
}

bool Assets::contains(std::string_view name) const { return blobs_.find(name) != blobs_.end(); }

std::size_t Assets::bytes() const {
  std::size_t total = 0;
  for (const auto& [name, blob] : blobs_) total += blob->size();
  return total;
}

std::vector<std::string> Assets::names() const {
  std::vector<std::string> out;
  out.reserve(blobs_.size());
  for (const auto& [name, blob] : blobs_) out.push_back(name);
  return out;
}

std::optional<VideoPoster> Assets::video_poster(std::string_view video) const {
  const auto found = posters_.find(video);
  if (found == posters_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::pair<std::string, VideoPoster>> Assets::video_posters() const {
  return {posters_.begin(), posters_.end()};
}

void Assets::remove_video_poster(std::string_view video) {
  if (const auto found = posters_.find(video); found != posters_.end()) posters_.erase(found);
}

// Stores the picture first, since its name is needed for the comparison, and returns false if
// image and revision are both unchanged. A replaced picture stays in the table; Assets::used
// leaves it out of its copy if nothing else refers to it.
bool Assets::set_video_poster(const std::string& video, std::string revision, std::span<const std::uint8_t> png) {
  std::string image = add(png, "png");
  const auto found = posters_.find(video);
  if (found != posters_.end() && found->second.image == image && found->second.revision == revision) return false;
  posters_.insert_or_assign(video, VideoPoster{std::move(image), std::move(revision)});
  return true;
}

// Records the link alone; the picture has to be added to the table separately.
void Assets::insert_poster(const std::string& video, VideoPoster poster) {
  posters_.insert_or_assign(video, std::move(poster));
}

keyframes::PictureRule picture_rule() {
  // The rule receives the text first, while asset_reference takes the key first, so the arguments
  // are swapped here.
  return [](std::string_view text, std::string_view key) { return list_bullets::asset_reference(key, text); };
}

std::set<std::string> referenced_base(const tsr_blocks::Editor& document, const props::Props& store) {
  std::set<std::string> names;
  insert_embed_pictures(document, names);
  for (const auto& target : store.targets()) {
    // Keyframe items are handled by keyframes::referenced_texts, whose results referenced and
    // Assets::used add to this set.
    if (target.is_item() && target.collection == props::Collection::Keyframes) continue;
    const auto* entries = store.entries(target);
    if (entries == nullptr) continue;
    for (const auto& key : store.content_keys(target)) {
      const auto value = entries->find(key);
      if (value == entries->end()) continue;
      const auto text = value->second.as_str();
      if (!value->second.is_text() || !text) continue;
      if (auto name = list_bullets::asset_reference(key, *text)) names.insert(std::move(*name));
    }
  }
  return names;
}

std::set<std::string> referenced(const tsr_blocks::Editor& document, const props::Props& store) {
  auto names = referenced_base(document, store);
  for (auto& [address, text] : keyframes::referenced_texts(store, picture_rule())) names.insert(std::move(text));
  return names;
}

// Builds a reduced table in steps whose order matters: gather names and videos, keep the posters
// of those videos, add the poster pictures to the names, then take over the blobs. Copying blobs
// earlier would lose the poster pictures.
Assets Assets::used(const tsr_blocks::Editor& document, const props::Props& store) const {
  auto names = referenced_base(document, store);
  std::set<std::string, std::less<>> videos;
  for (auto& [address, text] : keyframes::referenced_texts(store, picture_rule())) {
    // The text must be copied into the video set before the next line moves it away.
    if (address.name() == "source") videos.insert(text);
    names.insert(std::move(text));
  }
  for (const auto& block : document.blocks()) {
    for (const auto& embed : block.embeds) {
      const auto* media = std::get_if<tsr_blocks::EmbedKind::Media>(&embed.kind.value);
      if (media != nullptr && media->kind == tsr_blocks::MediaKind::Video) videos.insert(media->target);
    }
  }
  for (const auto& target : store.targets()) {
    const auto* entries = store.entries(target);
    if (entries == nullptr) continue;
    for (const auto& key : store.content_keys(target)) {
      if (key != "source") continue;
      const auto value = entries->find(key);
      if (value != entries->end() && value->second.is_text()) videos.insert(std::string(*value->second.as_str()));
    }
  }
  Assets kept;
  for (const auto& [video, poster] : posters_) {
    if (!videos.contains(video)) continue;
    kept.posters_.emplace(video, poster);
    names.insert(poster.image);
  }
  for (const auto& name : names) {
    // Names without a stored blob are passed over silently. The kept entries share their bytes
    // with this table instead of duplicating them.
    if (const auto found = blobs_.find(name); found != blobs_.end()) kept.blobs_.emplace(name, found->second);
  }
  return kept;
}

}  // namespace tsr_model::file
