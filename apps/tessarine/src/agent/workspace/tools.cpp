// The reading, text, slide, SVG and artwork arms of the dispatcher.
#include "tools.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "json_text/nlohmann.hpp"
#include "tessarine/document/images.hpp"
#include "tessarine/platform.hpp"
#include "tessarine/state.hpp"
#include "tsr_app_commands/walkthrough.hpp"
#include "tsr_blocks/editor.hpp"
#include "tsr_blocks/json.hpp"
#include "tsr_model/groups.hpp"
#include "tsr_svg/animation.hpp"

namespace tessarine::agent::workspace {

using nlohmann::json;
namespace deck = tsr_model::deck;
namespace groups = tsr_model::groups;

namespace {

// UTF-8 continuation bytes have the bit form 10xxxxxx, so masking with 0xC0 keeps just the two
// bits that tell. In "é" (C3 A9), 0xA9 gives 0x80 and is a continuation, while 0xC3 gives 0xC0 and
// starts the character.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The end of the text counts as a boundary and an offset past it does not. The size tests come
// first so that text[offset] is read only in range. For the two-byte "é", 0 and 2 are boundaries
// and 1 is not.
bool on_boundary(std::string_view text, std::size_t offset) {
  return offset <= text.size() &&
         (offset == text.size() || !is_continuation(static_cast<unsigned char>(text[offset])));
}

// Ids go out as decimal strings so that all 64 bits survive a JSON reader that holds numbers as
// doubles.
json id_text_or_null(std::optional<std::uint64_t> id) {
  return id ? json(std::to_string(*id)) : json(nullptr);
}

// The slide whose block range holds the index.
const deck::Slide* slide_holding(const deck::Deck& d, std::size_t index) {
  for (const auto& s : d.slides) {
    // The pointer aims into the deck passed in, so callers keep that deck alive for as long as
    // they use the slide.
    if (s.blocks.contains(index)) return &s;
  }
  return nullptr;
}

// Builds the JSON for one block of read_slide. link_budget belongs to the caller and is lowered by
// the links listed here, so a run of calls shares one allowance.
json block_entry(const tsr_blocks::Editor& editor, const tsr_blocks::Block& block,
                 std::size_t& link_budget) {
  json out = json::object();
  out["block_id"] = block.id;
  // Only whether svg_path succeeds matters here; its error text is dropped.
  out["embedded_svg"] = svg_path(editor, block.id).has_value();
  json images = json::array();
  for (const auto& embed : block.embeds) {
    const std::string* path = nullptr;
    if (const auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&embed.kind.value))
      path = &image->path;
    // The variant holds one alternative at a time, so at most one of these two tests sets the
    // path. It points into the block and is copied when the entry is pushed.
    if (const auto* inline_image =
            std::get_if<tsr_blocks::EmbedKind::InlineImage>(&embed.kind.value)) {
      path = &inline_image->path;
    }
    // Embeds of other kinds leave path null and are not listed. The "image:" plus id form is the
    // one write_svg uses for its target.
    if (path) images.push_back({{"asset", *path}, {"target", "image:" + std::to_string(embed.id)}});
  }
  out["images"] = std::move(images);
  out["kind"] = kind_json(block);
  json links = json::array();
  // A block gets at most 16 links, or fewer when the shared budget runs low. From a budget of 64,
  // four blocks with 16 links each use it up and a fifth lists none.
  const std::size_t allowed = std::min<std::size_t>(16, link_budget);
  for (const auto& span : block.spans) {
    if (links.size() >= allowed) break;
    if (span.style.tag != tsr_blocks::Style::Link) continue;
    const auto [start, end] = span.range;
    // A reversed range would make end - start wrap around, and an offset inside a character would
    // cut the UTF-8 apart, so such spans are passed over without using budget.
    if (start > end || !on_boundary(block.text, start) || !on_boundary(block.text, end)) continue;
    links.push_back(
        {{"text", clip_receipt_text(std::string_view(block.text).substr(start, end - start))},
         {"url", clip_receipt_text(span.style.url)}});
  }
  // Cannot wrap below zero, since the loop stops at allowed, which is no larger than the budget.
  link_budget -= links.size();
  out["links"] = std::move(links);
  // A block without spans has no "spans" key at all, rather than an empty array.
  if (!block.spans.empty()) {
    json spans = spans_json(block);
    if (spans.size() > 64) spans.erase(spans.begin() + 64, spans.end());
    out["spans"] = std::move(spans);
  }
  // The limit is in characters, so the text may take more than 2048 bytes.
  out["text"] = cut_chars(block.text, 2048);
  return out;
}

}  // namespace

// --- Text helpers

std::string_view trim(std::string_view text) {
  // Returns the byte length of the white-space character at the chosen edge, or 0 if there is
  // none. It captures text by reference and so sees each shortening below. The text must not be
  // empty, because front() and back() are undefined then; both loops check first.
  const auto space_at = [&](bool back) -> std::size_t {
    // The length of a white-space character at the front (or back).
    static constexpr std::string_view kSpaces[] = {
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
        "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
        "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    const char c = back ? text.back() : text.front();
    // The range from '\t' to '\r' covers the five control characters 9 to 13.
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (const auto s : kSpaces) {
      // Whole byte sequences are compared. Each begins with a lead byte, so in valid UTF-8 a match
      // at the back is a complete character and not the tail of another.
      if (back ? text.ends_with(s) : text.starts_with(s)) return s.size();
    }
    return 0;
  };
  // Only the view shrinks; the result still points into the caller's storage. A no-break space
  // followed by " a" loses 2 bytes, then 1, and leaves "a".
  while (!text.empty()) {
    const std::size_t n = space_at(false);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  // Text made only of white space is already empty here, so this loop does not run.
  while (!text.empty()) {
    const std::size_t n = space_at(true);
    if (n == 0) break;
    text.remove_suffix(n);
  }
  return text;
}

// The ellipsis comes on top of the limit, so a clipped result can be up to three bytes longer than
// limit.
std::string clip_bytes(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // text[limit] exists because the text is longer than limit. With "aéb" (4 bytes) and limit 2,
  // byte 2 is the second half of "é", so end steps back to 1 and the result is "a…".
  std::size_t end = limit;
  while (end > 0 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
  return std::string(text.substr(0, end)) + std::string(kEllipsis);
}

// Counts bytes that start a character. Unlike clip_bytes, it adds no mark where it cuts.
std::string cut_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size(); ++at) {
    if (is_continuation(static_cast<unsigned char>(text[at]))) continue;
    // Stops on the first byte of the character after the last one wanted, so the continuation
    // bytes of the last kept character stay in. For "éab" and count 1, at passes bytes 0 and 1 and
    // stops at 2, giving "é".
    if (seen == count) break;
    ++seen;
  }
  return std::string(text.substr(0, at));
}

// Decodes one character per turn and fails at the first malformed one. Empty text is valid.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte tells how many continuation bytes follow (n) and gives the top bits of the
    // code point (cp). A stray continuation byte, or one from 0xF8 up, fits no form and is
    // refused.
    if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      // A sequence cut off by the end of the text is invalid, and this test also keeps the next
      // read in range.
      if (i + k >= text.size()) return false;
      const auto d = static_cast<unsigned char>(text[i + k]);
      if (!is_continuation(d)) return false;
      // Each continuation byte adds six bits. For E2 80 A6, cp goes from 0x2 to 0x80 to 0x2026.
      cp = (cp << 6) | (d & 0x3F);
    }
    // A code point must use its shortest form. C0 80 decodes to 0 with n = 1, which is below 0x80
    // and so overlong.
    const bool overlong =
        (n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000);
    // Also refuses UTF-16 surrogates and values past the Unicode limit; F4 90 80 80 decodes to
    // 0x110000 and fails.
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

std::string write(const json& value) { return json_text::dump(value); }

// A missing or non-string action, or one that decode does not know, counts as not editing.
bool walkthrough_edits(const json& arguments) {
  const json& action = member(arguments, "action");
  if (!action.is_string()) return false;
  const auto& text = action.get_ref<const std::string&>();
  // This action is answered before decode is asked, so the result does not depend on decode
  // knowing the name.
  if (text == "set_label") return true;
  const auto command = tsr_app_commands::walkthrough::CodeCommand::decode(text);
  return command && command->edits();
}

json kind_json(const tsr_blocks::Block& block) {
  // With exceptions switched off, text that does not parse gives a discarded value instead of a
  // throw.
  return json::parse(tsr_blocks::kind_to_json(block.kind), nullptr, false);
}

// Serializes the block as a document of one block and takes the spans from that, so the form
// matches the one the block document uses.
json spans_json(const tsr_blocks::Block& block) {
  const json blocks = json::parse(tsr_blocks::blocks_to_json(std::span(&block, 1)), nullptr, false);
  // A failed parse is a discarded value and not an array, so it ends here too and yields an empty
  // list.
  if (!blocks.is_array() || blocks.empty() || !blocks[0].contains("spans")) return json::array();
  return blocks[0]["spans"];
}

// --- Reading

std::string outline(const state::Studio& studio, const tsr_blocks::Editor& editor) {
  const deck::Deck d = deck::derive(editor.blocks());
  json slides = json::array();
  // At most 200 slides are listed, numbered from 1 while the index starts at 0.
  for (std::size_t i = 0; i < d.slides.size() && i < 200; ++i) {
    slides.push_back({{"number", i + 1},
                      {"slide_id", d.slides[i].key},
                      {"title", cut_chars(d.slides[i].title(), 150)}});
  }
  // The current slide comes from the session and not from the list, so it is reported whatever the
  // cap leaves out.
  return write({{"current_slide_id", Target::capture(studio.session()).slide},
                {"slides", std::move(slides)}});
}

// Each list has its own cap, and reaching one shortens that list without an error or a mark in the
// result.
std::expected<std::string, std::string> read_slide(std::uint64_t deck_key, std::uint64_t slide_key,
                                                   const state::Studio& studio,
                                                   const tsr_blocks::Editor& editor) {
  auto slide = Target{deck_key, slide_key}.slide_in(studio.session(), editor);
  if (!slide) return std::unexpected(slide.error());
  const auto& blocks = editor.blocks();
  json block_list = json::array();
  // One link budget for the whole slide, handed from block to block; early blocks can use it up.
  std::size_t budget = 64;
  // The end of the slide's range is exclusive. The test against blocks.size() keeps the index
  // valid even if the range runs past the editor's blocks.
  for (std::size_t i = slide->blocks.start;
       i < slide->blocks.end && i < blocks.size() && block_list.size() < 160; ++i) {
    block_list.push_back(block_entry(editor, blocks[i], budget));
  }
  const auto& props = studio->props;
  json elements = json::array();
  std::vector<std::uint64_t> ids;
  for (const auto& element : slide->elements) {
    // The id is kept before the cap is tested, so the group tree below is built from all the
    // slide's elements and not just the first 160.
    ids.push_back(element.id);
    if (elements.size() >= 160) continue;
    // The element's own id goes out as a number and its group's id as a decimal string, or null
    // when it has no group.
    elements.push_back({{"group", id_text_or_null(groups::group_of(props, element.id))},
                        {"id", element.id},
                        {"kind", element.kind.title()}});
  }
  json folders = json::array();
  const groups::Tree tree(props, ids);
  for (const auto node : tree.nodes(std::nullopt)) {
    // Nodes that are not groups are skipped before the cap is tested, so they do not use up the
    // 160 folders.
    if (!groups::is_group(node)) continue;
    if (folders.size() >= 160) break;
    // A folder without a layout reports null, and one without a label is named "Group".
    const auto layout = groups::layout_of(props, node);
    folders.push_back({{"id", std::to_string(node)},
                       {"layout", layout ? json(std::string(groups::id(*layout))) : json(nullptr)},
                       {"name", groups::label(props, node).value_or("Group")},
                       {"parent", id_text_or_null(groups::group_of(props, node))}});
  }
  return write({{"blocks", std::move(block_list)},
                {"elements", std::move(elements)},
                {"folders", std::move(folders)},
                {"slide_id", slide->key}});
}

std::expected<std::string, std::string> selected_context(const state::Studio& studio,
                                                         const tsr_blocks::Editor& editor) {
  const auto& session = studio.session();
  const auto selected = session.selected();
  const Target target = Target::capture(session);
  // With nothing selected, the answer is the whole current slide in read_slide's form, with
  // "blocks" and "elements" in place of the "selected_" keys.
  if (selected.empty()) return read_slide(target.session, target.slide, studio, editor);
  json blocks = json::array();
  // Walks the document rather than the selection, so blocks come out in document order, and only
  // the first 32 selected ones are given.
  for (const auto& block : editor.blocks()) {
    if (blocks.size() >= 32) break;
    if (std::ranges::find(selected, block.id) == selected.end()) continue;
    blocks.push_back({{"block_id", block.id},
                      {"kind", kind_json(block)},
                      {"text", cut_chars(block.text, 2048)}});
  }
  json layers = json::array();
  for (const auto node : session.selected_nodes()) layers.push_back(std::to_string(node));
  return write({{"current_slide_id", target.slide},
                {"selected_blocks", std::move(blocks)},
                {"selected_layers", std::move(layers)}});
}

// --- Text and slides

std::expected<std::string, std::string> edit_text(const json& arguments, state::Studio& studio,
                                                  tsr_blocks::Editor& editor) {
  (void)studio;
  // Everything is checked before the editor is changed, so each error return below leaves the
  // document as it was.
  const auto block_id = id(arguments, "block_id");
  if (!block_id) return std::unexpected(block_id.error());
  const auto old_text = required_text(arguments, "old_text");
  if (!old_text) return std::unexpected(old_text.error());
  const auto new_text = required_text(arguments, "new_text");
  if (!new_text) return std::unexpected(new_text.error());
  const auto index = content::block_index(editor, *block_id);
  if (!index) return std::unexpected(index.error());
  // The range's offsets are byte positions in the block's text, used as such for the preview and
  // for the cursor.
  const auto range = content::exact_range(editor, *index, *old_text);
  if (!range) return std::unexpected(range.error());
  // insert_art uses U+FFFC as the text that carries an embed, so a replacement may not bring one
  // in as plain text.
  if (new_text->size() > 32000 || new_text->find('\r') != std::string::npos ||
      new_text->find(kObjectReplacement) != std::string::npos) {
    return std::unexpected(
        "Use up to 32000 bytes of replacement text without an embedded object or carriage return");
  }
  const std::string& text = editor.blocks()[*index].text;
  // Builds the text as it would be after the edit, because a harmless replacement can still form a
  // separator: in "x--", replacing "x" with "-" gives "---". Trimming catches the same dashes with
  // spaces around them.
  const std::string after =
      text.substr(0, range->first.offset) + *new_text + text.substr(range->second.offset);
  if (trim(after) == "---") return std::unexpected("A text edit cannot create a slide separator");
  // slide points into d, so d has to live until the receipt is written.
  const deck::Deck d = deck::derive(editor.blocks());
  const deck::Slide* slide = slide_holding(d, *index);
  if (!slide) return std::unexpected("That block has no slide");
  // The clipped block text is the fallback label; the first element whose range holds the block
  // replaces it.
  std::string label = clip_receipt_text(text);
  for (const auto& element : slide->elements) {
    if (element.blocks.contains(*index)) {
      label = element.label();
      break;
    }
  }
  // text refers to the editor's own block, so the old wording is copied before the edit can change
  // it.
  const std::string previous = clip_receipt_text(text);
  const std::uint64_t revision = editor.revision();
  // Equal texts skip the edit, which leaves the revision alone and yields "already_satisfied".
  if (*old_text != *new_text) {
    // The change is made in a scratch editor and then committed as one step. The first move sets
    // the cursor at the start of the old text and the second stretches the selection to its end,
    // so the insertion replaces it.
    auto scratch = editor.scratch();
    (void)scratch.move_cursor(*index, range->first.offset, false);
    (void)scratch.move_cursor(*index, range->second.offset, true);
    scratch.insert_within_block(*new_text);
    (void)editor.commit_scratch(scratch);
  }
  // The outcome follows from the editor's revision and not from the arguments, so it tells whether
  // the document really moved on.
  const bool changed = editor.revision() != revision;
  const std::string id_text = std::to_string(*block_id);
  return write({{"current", clip_receipt_text(editor.blocks()[*index].text)},
                {"outcome", changed ? "changed" : "already_satisfied"},
                {"previous", previous},
                {"slide_id", slide->key},
                {"slide_title", slide->title()},
                {"summary", changed ? "Edited block " + id_text
                                    : "Block " + id_text + " already has the requested text"},
                {"target", "block:" + id_text},
                {"target_label", label}});
}

std::expected<std::string, std::string> set_text_link(const json& arguments, state::Studio& studio,
                                                      tsr_blocks::Editor& editor) {
  (void)studio;
  const auto block_id = id(arguments, "block_id");
  if (!block_id) return std::unexpected(block_id.error());
  const auto index = content::block_index(editor, *block_id);
  if (!index) return std::unexpected(index.error());
  const auto text = required_text(arguments, "text");
  if (!text) return std::unexpected(text.error());
  const auto range = content::exact_range(editor, *index, *text);
  if (!range) return std::unexpected(range.error());
  // The matched text alone is not enough: the block's kind must also support inline properties.
  if (!editor.blocks()[*index].supports_inline_properties()) {
    return std::unexpected("Select link text in a text block");
  }
  // A null url removes the link while a missing one is an error, so presence is tested apart from
  // the value.
  const bool present = arguments.is_object() && arguments.contains("url");
  const json& url = member(arguments, "url");
  if (!present ||
      !(url.is_null() || (url.is_string() && url.get_ref<const std::string&>().size() <= 8192))) {
    return std::unexpected("Supply a link URL of up to 8192 bytes, or null to remove it");
  }
  // Stays empty when url is null, which is how set_link is told to remove the link.
  std::optional<std::string> link;
  if (url.is_string()) {
    const auto parsed = platform::presentation_link(url.get_ref<const std::string&>());
    if (!parsed) return std::unexpected("Use an HTTP, HTTPS, or mailto URL");
    // The URL as the parser returns it is stored and reported, not the raw argument.
    link = parsed->url;
  }
  const deck::Deck d = deck::derive(editor.blocks());
  // The slide is looked up before the link is set, so a failure here changes nothing.
  const deck::Slide* slide = slide_holding(d, *index);
  if (!slide) return std::unexpected("That block has no slide");
  const std::uint64_t revision = editor.revision();
  editor.set_link(range->first, range->second, link);
  const bool changed = editor.revision() != revision;
  const std::string id_text = std::to_string(*block_id);
  return write({{"current", link ? json(*link) : json(nullptr)},
                {"outcome", changed ? "changed" : "already_satisfied"},
                {"slide_id", slide->key},
                {"slide_title", slide->title()},
                {"summary", changed ? "Updated the link in block " + id_text
                                    : "Block " + id_text + " already has the requested link state"},
                {"target", "block:" + id_text}});
}

std::expected<std::string, std::string> write_slide(const json& arguments, std::uint64_t deck_key,
                                                    std::uint64_t slide_key, state::Studio& studio,
                                                    tsr_blocks::Editor& editor) {
  const auto slide = Target{deck_key, slide_key}.slide_in(studio.session(), editor);
  if (!slide) return std::unexpected(slide.error());
  const auto title = required_text(arguments, "title");
  if (!title) return std::unexpected(title.error());
  if (auto checked = line(*title); !checked) return std::unexpected(checked.error());
  const json& paragraphs = member(arguments, "paragraphs");
  // An empty array is allowed and gives a slide with only a title.
  if (!paragraphs.is_array() || paragraphs.size() > 40)
    return std::unexpected("Supply up to 40 paragraphs");
  std::vector<tsr_blocks::Block> blocks;
  // The "---" paragraph is the separator that opens the new slide, and the level 1 heading after
  // it carries the title. The blocks are built with id 0; the id that counts is read back from the
  // editor after the insertion.
  blocks.emplace_back(0, tsr_blocks::BlockKind::Paragraph, "---");
  blocks.emplace_back(0, tsr_blocks::BlockKind::heading(1), *title);
  // The blocks are still local here, so a bad paragraph, even the last, returns without a
  // half-written slide.
  for (const auto& paragraph : paragraphs) {
    if (!paragraph.is_string()) return std::unexpected("Paragraphs must be plain text");
    auto checked = line(paragraph.get_ref<const std::string&>());
    if (!checked) return std::unexpected(checked.error());
    blocks.emplace_back(0, tsr_blocks::BlockKind::Paragraph, std::move(*checked));
  }
  const std::size_t at = slide->blocks.end;
  // An empty range, from at to at, removes nothing and only inserts. If the current slide covers
  // blocks 5 to 8, its end is 9, so the separator lands at 9 and the heading at 10.
  editor.replace_blocks(at, at, std::move(blocks));
  // The separator's id is the key under which the new slide is looked up; 0 marks that no block
  // was found at that index.
  const std::uint64_t separator = at < editor.blocks().size() ? editor.blocks()[at].id : 0;
  // The deck is derived again because the new slide exists only in the changed blocks.
  const deck::Deck d = deck::derive(editor.blocks());
  const deck::Slide* added = d.slide_by_key(separator);
  if (!added || separator == 0) return std::unexpected("The inserted slide could not be found");
  return write({{"after_slide_id", slide_key},
                {"current", {{"number", added->index + 1}, {"title", added->title()}}},
                {"outcome", "changed"},
                {"slide_id", added->key},
                {"summary", "Inserted slide after slide ID " + std::to_string(slide_key)},
                {"target", "slide:" + std::to_string(added->key)},
                {"target_label", added->title()}});
}

// --- SVG

std::expected<std::string, std::string> read_svg(const json& arguments, const state::Studio& studio,
                                                 const tsr_blocks::Editor& editor) {
  // On success the result is the SVG source itself, not a JSON receipt as in the editing arms.
  const auto block_id = id(arguments, "block_id");
  if (!block_id) return std::unexpected(block_id.error());
  const auto path = svg_path(editor, *block_id);
  if (!path) return std::unexpected(path.error());
  const auto bytes = studio->assets.get(*path);
  if (!bytes) return std::unexpected("The deck is still loading this embedded SVG");
  // The limit is 192 KiB (192 × 1024 = 196608), and a file of just that size still passes.
  if (bytes->size() > 196608)
    return std::unexpected("This SVG is too large to send in a chat tool result");
  std::string source(bytes->begin(), bytes->end());
  if (!valid_utf8(source)) return std::unexpected("Invalid SVG source");
  return source;
}

// Works in two ways: without a usable replace_block_id it adds a new block at the end of the
// slide, and with one it swaps the image in that block.
std::expected<std::string, std::string> write_svg(const json& arguments, std::uint64_t deck_key,
                                                  std::uint64_t slide_key, state::Studio& studio,
                                                  tsr_blocks::Editor& editor) {
  const auto source = required_text(arguments, "source");
  if (!source) return std::unexpected(source.error());
  // Only reported in the receipt; source without a readable animation is still accepted.
  const bool animated = tsr_svg::animation::Animation::read(*source).has_value();
  const json& replace = member(arguments, "replace_block_id");
  const std::vector<std::uint8_t> bytes(source->begin(), source->end());
  // nlohmann::json keeps signed and unsigned integers as separate types, so a non-negative number
  // may arrive as either. A missing, null, negative, fractional or text value leads to the
  // insertion of a new SVG.
  if (!replace.is_number_unsigned() &&
      !(replace.is_number_integer() && replace.get<std::int64_t>() >= 0)) {
    const auto slide = Target{deck_key, slide_key}.slide_in(studio.session(), editor);
    if (!slide) return std::unexpected(slide.error());
    // The end is noted before the insertion because insert_art puts its block at that very index,
    // and that is how the new block is found afterwards.
    const std::size_t at = slide->blocks.end;
    if (auto inserted = insert_art(deck_key, slide_key, studio, editor, Art{bytes, "svg"});
        !inserted) {
      return std::unexpected(inserted.error());
    }
    const auto& block = editor.blocks()[at];
    const auto current = svg_path(editor, block.id);
    if (!current) return std::unexpected(current.error());
    // Read from the editor after the insertion, since insert_art builds the embed with id 0.
    const std::uint64_t embed = block.embeds.empty() ? 0 : block.embeds.front().id;
    return write({{"animated", animated},
                  {"block_id", block.id},
                  {"current", *current},
                  {"outcome", "changed"},
                  {"slide_id", slide->key},
                  {"slide_title", slide->title()},
                  {"target", "image:" + std::to_string(embed)},
                  {"target_label", "New SVG"}});
  }
  const std::uint64_t block_id = replace.get<std::uint64_t>();
  // The block must already hold an embedded SVG; this path is also the one the embed search below
  // looks for.
  const auto previous = svg_path(editor, block_id);
  if (!previous) return std::unexpected(previous.error());
  const auto& blocks = editor.blocks();
  const auto found = std::ranges::find(blocks, block_id, &tsr_blocks::Block::id);
  if (found == blocks.end()) return std::unexpected("That SVG was removed");
  const std::size_t index = static_cast<std::size_t>(found - blocks.begin());
  const deck::Deck d = deck::derive(blocks);
  const deck::Slide* slide = slide_holding(d, index);
  if (!slide) return std::unexpected("That SVG has no slide");
  // A block can carry several embeds, so the one whose path is the current SVG is picked. Only the
  // Image kind is matched here.
  const auto embed = std::ranges::find_if(found->embeds, [&](const tsr_blocks::Embed& e) {
    const auto* image = std::get_if<tsr_blocks::EmbedKind::Image>(&e.kind.value);
    return image && image->path == *previous;
  });
  if (embed == found->embeds.end()) return std::unexpected("That block has no SVG");
  // The id is copied out because update_embed may change the embed list that the iterator points
  // into.
  const std::uint64_t embed_id = embed->id;
  const auto stored = studio->assets.get(*previous);
  // Compares byte for byte. An asset that is not available counts as different, so the source is
  // then stored.
  const bool same = stored && std::ranges::equal(*stored, bytes);
  if (!same) {
    auto image = document::store_image(studio, "AI Artwork.svg", bytes);
    if (!image) return std::unexpected(image.error());
    // The embed is pointed at the newly stored image. Block and embed keep their place, so the
    // receipt can go on naming the same ids.
    editor.update_embed(index, embed_id, tsr_blocks::EmbedKind::Image{image->id});
  }
  // The path is read back from the editor; when nothing was replaced it equals the previous one.
  const auto current = svg_path(editor, block_id);
  if (!current) return std::unexpected(current.error());
  return write({{"animated", animated},
                {"block_id", block_id},
                {"current", *current},
                {"outcome", same ? "already_satisfied" : "changed"},
                {"previous", *previous},
                {"slide_id", slide->key},
                {"slide_title", slide->title()},
                {"target", "image:" + std::to_string(embed_id)},
                {"target_label", "Embedded SVG"}});
}

// --- Artwork

Outcome generate_art(const json& arguments, std::uint64_t deck_key, std::uint64_t slide_key,
                     const state::Studio& studio, const tsr_blocks::Editor& editor) {
  const auto output = required_text(arguments, "output");
  if (!output) return std::unexpected(output.error());
  // Names must match exactly. The number beside the name is what the Artwork value carries, so
  // "video" travels as 2.
  static constexpr std::pair<std::string_view, std::uint8_t> kOutputs[] = {
      {"image", 1}, {"video", 2}, {"vector", 3}, {"animated_vector", 4}};
  const auto kind = std::ranges::find(kOutputs, std::string_view(*output),
                                      &std::pair<std::string_view, std::uint8_t>::first);
  if (kind == std::end(kOutputs))
    return std::unexpected("Choose image, video, vector, or animated vector output");
  // The slide is looked up only to fail early. The request carries the two keys and not the slide,
  // and insert_art looks the slide up again from keys of the same sort.
  if (auto slide = Target{deck_key, slide_key}.slide_in(studio.session(), editor); !slide) {
    return std::unexpected(slide.error());
  }
  const auto prompt = required_text(arguments, "prompt");
  if (!prompt) return std::unexpected(prompt.error());
  if (auto checked = line(*prompt); !checked) return std::unexpected(checked.error());
  return ToolResult{Artwork{*prompt, deck_key, slide_key, kind->second}};
}

std::expected<void, std::string> insert_art(std::uint64_t deck_key, std::uint64_t slide_key,
                                            state::Studio& studio, tsr_blocks::Editor& editor,
                                            const Art& art) {
  const auto slide = Target{deck_key, slide_key}.slide_in(studio.session(), editor);
  if (!slide) return std::unexpected(slide.error());
  // Closes the open undo group, so that the insertion is not undone together with the edits before
  // it.
  editor.end_undo_group();
  std::optional<tsr_blocks::Block> block;
  // Only "mp4" goes to the media store as video; any other extension is stored as an image and
  // becomes part of the file name.
  if (art.extension == "mp4") {
    const std::string media = studio.media.insert_bytes("AI Video.mp4", art.bytes);
    // The block's text is the single character U+FFFC, which holds the place of the embed in the
    // text.
    block.emplace(0, tsr_blocks::BlockKind::Paragraph, std::string(kObjectReplacement));
    block->embeds.push_back(
        tsr_blocks::Embed{0, 0, tsr_blocks::EmbedKind::Media{tsr_blocks::MediaKind::Video, media}});
  } else {
    // The image is stored before a block is built, so a failed store leaves the slide without an
    // empty block.
    auto image = document::store_image(studio, "AI Artwork." + art.extension, art.bytes);
    if (!image) return std::unexpected(image.error());
    block.emplace(0, tsr_blocks::BlockKind::Image, std::string(kObjectReplacement));
    block->embeds.push_back(tsr_blocks::Embed{0, 0, tsr_blocks::EmbedKind::Image{image->id}});
  }
  // Puts the block last on the slide, at the end index found above. write_svg relies on this
  // position.
  editor.insert_block(slide->blocks.end, std::move(*block));
  return {};
}

// The saved effort wins if it is on offer, otherwise the lowest one offered is used. The offers
// need no order.
std::optional<tsr_cloud_client::Effort> generation_effort(
    const tsr_agent::Preferences& preferences, tsr_agent::Mode mode,
    std::span<const tsr_cloud_client::Effort> offered) {
  const auto saved = preferences.effort(mode);
  if (std::ranges::find(offered, saved) != offered.end()) return saved;
  // Must come before the last line, since taking the minimum of an empty range would dereference
  // its end.
  if (offered.empty()) return std::nullopt;
  return *std::ranges::min_element(offered);
}

}  // namespace tessarine::agent::workspace
