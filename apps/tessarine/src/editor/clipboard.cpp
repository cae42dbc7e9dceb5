/*
 * Turns blocks into clipboard contents and back. A copy holds plain text and an HTML pre element
 * that shows the same text and carries the blocks and their files as Base64 JSON behind a marker.
 * For a paste, Clipboard::read returns a Transfer that is polled until its result comes, and
 * Contents::blocks then decodes the fragment from the HTML. Given a target, it also stores the
 * carried files there and points the embeds to their new names.
 */
#include "tessarine/editor/clipboard.hpp"

#include <map>
#include <set>

#include "common/base64.hpp"
#include "json_text/parse.hpp"
#include "json_text/write.hpp"
#include "tsr_blocks/json.hpp"
#include "window/clipboard.hpp"

namespace tessarine::editor::clipboard {

namespace {

using tsr_blocks::Block;

// One pass over the text, so the ampersands it writes are not escaped again. Quotes stay as they
// are, which is enough for text between tags but not for an attribute value.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

bool is_picture(const tsr_blocks::Embed& embed) {
  return embed.kind.is<tsr_blocks::EmbedKind::Image>() ||
         embed.kind.is<tsr_blocks::EmbedKind::InlineImage>();
}

// Handles the same three kinds as asset_path. A kind added to one needs the other, or its files
// would be stored with no embed pointing to them.
void rename(tsr_blocks::Embed& embed, const std::string& name) {
  if (auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&embed.kind.value))
    image->path = name;
  else if (auto* inline_image = std::get_if<tsr_blocks::EmbedKind::InlineImage>(&embed.kind.value))
    inline_image->path = name;
  else if (auto* media = std::get_if<tsr_blocks::EmbedKind::Media>(&embed.kind.value))
    media->target = name;
}

struct Fragment {
  std::vector<Block> blocks;
  std::map<std::string, std::string> assets;  // name -> Base64
};

// Reads an object with blocks and assets in either order, or an array of those two. Other keys are
// ignored, but both parts must be there and an asset that is not a string spoils the whole
// fragment.
std::optional<Fragment> parse_fragment(std::string_view bytes) {
  auto value = json_text::parse(bytes);
  if (!value) return std::nullopt;
  const json_text::Value* blocks = nullptr;
  const json_text::Value* assets = nullptr;
  if (value->is_object()) {
    for (const auto& member : value->members()) {
      const json_text::Value** slot = member.key == "blocks"   ? &blocks
                                      : member.key == "assets" ? &assets
                                                               : nullptr;
      if (!slot) continue;
      if (*slot) return std::nullopt;  // a key twice
      *slot = &member.value;
    }
  } else if (value->is_array() && value->items().size() == 2) {
    blocks = &value->items()[0];
    assets = &value->items()[1];
  }
  if (!blocks || !assets || !assets->is_object()) return std::nullopt;
  auto parsed = tsr_blocks::blocks_from_json(json_text::write(*blocks));
  if (!parsed) return std::nullopt;
  Fragment fragment{std::move(*parsed), {}};
  for (const auto& member : assets->members()) {
    if (!member.value.is_string()) return std::nullopt;
    fragment.assets.emplace(member.key, member.value.as_string());
  }
  return fragment;
}

// The part after the last dot: a.tar.gz gives gz, and a name with no dot gives bin.
std::string extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "bin";
  return std::string(name.substr(dot + 1));
}

}  // namespace

std::optional<std::string> asset_path(const tsr_blocks::Embed& embed) {
  if (const auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&embed.kind.value))
    return image->path;
  if (const auto* inline_image = std::get_if<tsr_blocks::EmbedKind::InlineImage>(&embed.kind.value))
    return inline_image->path;
  if (const auto* media = std::get_if<tsr_blocks::EmbedKind::Media>(&embed.kind.value))
    return media->target;
  return std::nullopt;
}

Contents Contents::from_blocks(std::span<const Block> blocks,
                               const tsr_model::file::Assets* assets) {
  std::string text;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) text += '\n';
    text += blocks[i].clipboard_text();
  }
  // Names sort by their bytes, as the fragment lists them.
  std::map<std::string, std::string> carried;
  std::size_t carried_bytes = 0;
  if (assets) {
    for (const auto& block : blocks) {
      for (const auto& embed : block.embeds) {
        const auto name = asset_path(embed);
        if (!name || carried.contains(*name)) continue;
        const auto bytes = assets->get(*name);
        if (!bytes) continue;
        // Counts raw bytes, before Base64 adds about a third. Smaller files after one that does
        // not fit can still go in: at a limit of 100, sizes 60, 50 and 30 carry the first and the
        // last.
        if (carried_bytes + bytes->size() > kCopyAssetLimit) continue;  // by name only
        carried_bytes += bytes->size();
        carried.emplace(*name, common::base64_encode(std::span<const std::uint8_t>(*bytes)));
      }
    }
  }
  // With nothing carried, assets is written as an empty object, since parse_fragment demands it.
  std::string json = "{\"blocks\":" + tsr_blocks::blocks_to_json(blocks) + ",\"assets\":{";
  bool first = true;
  for (const auto& [name, base64] : carried) {
    if (!first) json += ',';
    first = false;
    json_text::append_string(json, name);
    json += ':';
    json_text::append_string(json, base64);
  }
  json += "}}";
  std::string html = "<pre ";
  // The marker leaves a quoted attribute open. Base64 has no quote in it, so Contents::blocks can
  // take the first quote after the marker as the end.
  html += std::string_view(kMarker);
  html += common::base64_encode(json);
  html += "\">";
  html += escape(text);
  html += "</pre>";
  return Contents{std::move(text), std::move(html)};
}

Contents Contents::selection(const tsr_blocks::Editor& editor,
                             const tsr_model::file::Assets* assets) {
  const auto blocks = editor.selected_blocks();
  return from_blocks(blocks, assets);
}

// An empty result means the HTML holds no usable fragment. Without a target the blocks keep the
// names they were copied with, and no file is stored.
std::optional<std::vector<Block>> Contents::blocks(const PasteAssets* target) const {
  if (!html || html->size() > kPasteLimit) return std::nullopt;
  const auto marker = html->find(kMarker);
  if (marker == std::string::npos) return std::nullopt;
  const std::size_t start = marker + kMarker.size();
  const auto close = html->find('"', start);
  if (close == std::string::npos) return std::nullopt;
  const auto decoded = common::base64_decode(std::string_view(*html).substr(start, close - start));
  if (!decoded || decoded->size() > kPasteLimit) return std::nullopt;
  auto fragment = parse_fragment(
      std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
  if (!fragment || fragment->blocks.empty()) return std::nullopt;
  if (!target || !target->assets) return std::move(fragment->blocks);

  // Decode every carried file first: one that does not decode spoils the
  // whole fragment.
  std::map<std::string, std::pair<std::vector<std::uint8_t>, bool>>
      files;  // name -> (bytes, picture)
  // Nothing is added to the target until this loop has ended, so a bad file leaves it untouched.
  // The first embed with a name settles whether its file counts as a picture.
  for (const auto& block : fragment->blocks) {
    for (const auto& embed : block.embeds) {
      const auto name = asset_path(embed);
      if (!name || files.contains(*name)) continue;
      const auto found = fragment->assets.find(*name);
      if (found == fragment->assets.end()) continue;
      auto bytes = common::base64_decode(found->second);
      if (!bytes) return std::nullopt;
      files.emplace(*name, std::make_pair(std::move(*bytes), is_picture(embed)));
    }
  }
  std::map<std::string, std::string> renamed;
  for (const auto& [name, file] : files) {
    const auto& [bytes, picture] = file;
    if (picture) {
      if (!target->store_picture) continue;
      const auto stored = target->store_picture(*target->assets, name, bytes);
      if (stored) renamed.emplace(name, *stored);  // a refused picture keeps its name
    } else {
      renamed.emplace(name, target->assets->add(bytes, extension_of(name)));
    }
  }
  // An embed is looked up once, by its old name. If a became b and b became c, an embed of a ends
  // as b.
  for (auto& block : fragment->blocks) {
    for (auto& embed : block.embeds) {
      const auto name = asset_path(embed);
      if (!name) continue;
      const auto found = renamed.find(*name);
      if (found != renamed.end()) rename(embed, found->second);
    }
  }
  return std::move(fragment->blocks);
}

// A result is handed over once. An empty answer can mean not yet or already given, so the caller
// has to keep what it gets.
std::optional<Transfer::Result> Transfer::poll() {
  if (done_) {
    auto out = std::move(done_);
    done_.reset();
    return out;
  }
  if (!pending_) return std::nullopt;
  auto out = pending_();
  if (out) pending_ = nullptr;
  return out;
}

bool Clipboard::open(ecs::World& world) {
  opened_ = world.get_resource<window::Clipboard>() != nullptr;
  return opened_;
}

// The function holds its own copy of the pending read, so polling needs no World. Without
// with_html the HTML is dropped, and Contents::blocks then finds no fragment.
Transfer Clipboard::read(ecs::World& world, bool with_html) {
  if (!open(world)) return Transfer(Transfer::Result(std::unexpected("no system clipboard")));
  window::ClipboardRead pending = world.get_resource<window::Clipboard>()->read();
  return Transfer(std::function<std::optional<Transfer::Result>()>(
      [pending, with_html]() -> std::optional<Transfer::Result> {
        auto got = pending.poll();
        if (!got) return std::nullopt;
        if (!*got) return Transfer::Result(std::unexpected((*got).error()));
        Contents contents{(*got)->text, std::nullopt};
        if (with_html) contents.html = (*got)->html;
        return Transfer::Result(std::move(contents));
      }));
}

// Unlike read, this has its result on return, and success is an empty Contents.
Transfer Clipboard::write(ecs::World& world, const Contents& contents) {
  if (!open(world)) return Transfer(Transfer::Result(std::unexpected("no system clipboard")));
  auto written = world.get_resource<window::Clipboard>()->write(contents.text, contents.html);
  if (!written) return Transfer(Transfer::Result(std::unexpected(written.error())));
  return Transfer(Transfer::Result(Contents{}));
}

// Anchor, revision and cursor are taken in one go, so they describe the same state of the editor.
Target Target::capture(const tsr_blocks::Editor& editor,
                       std::optional<tsr_editor_ui::table::CellSelection> cell) {
  return Target{editor.anchor(), std::move(cell), editor.revision(), editor.cursor()};
}

}  // namespace tessarine::editor::clipboard
