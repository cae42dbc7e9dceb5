/*
 * Exercises the editor clipboard without a window: blocks become plain text plus an HTML element
 * whose attribute carries a Base64 JSON fragment, and that fragment is read back into blocks. The
 * helpers at the top build blocks with one embed, pull the JSON out of produced HTML, or wrap
 * handwritten JSON in HTML so that malformed fragments can be tried. Media bytes travel in the
 * fragment from a source Assets to a target Assets, with a small stand-alone store deciding which
 * pictures are accepted. The last tests cover the captured paste target and the polling of
 * transfers.
 */
#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "tessarine/editor/clipboard.hpp"
#include "tsr_blocks/json.hpp"

namespace {

using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Embed;
using tsr_blocks::EmbedKind;
namespace clipboard = tessarine::editor::clipboard;

Block paragraph(std::string text) { return Block(1, BlockKind::Paragraph, std::move(text)); }

// A paragraph whose one embed is a picture (or a video) of that name.
Block with_media(std::string name, bool picture) {
  // The text ends in U+FFFC, the object replacement character, written as its three UTF-8 bytes.
  // "see " takes four places before it, which is why the embed's offset is 4.
  Block block(2, BlockKind::Paragraph, "see \xEF\xBF\xBC");
  Embed embed;
  embed.id = 5;
  embed.offset = 4;
  if (picture)
    embed.kind = EmbedKind::InlineImage{name};
  else
    embed.kind = EmbedKind::Media{tsr_blocks::MediaKind::Video, name};
  block.embeds.push_back(embed);
  return block;
}

std::string fragment_json(const clipboard::Contents& contents) {
  const std::string& html = *contents.html;
  // The marker ends with the attribute's opening quote, so the Base64 starts right after it and
  // runs to the next quote, a character Base64 never contains. Callers must pass contents that
  // have HTML, the marker and valid Base64, because nothing is checked here.
  const auto start = html.find(clipboard::kMarker) + clipboard::kMarker.size();
  const auto decoded =
      common::base64_decode(std::string_view(html).substr(start, html.find('"', start) - start));
  return std::string(decoded->begin(), decoded->end());
}

// The defaults give the usual pre element; other values for before and after place the same
// attribute in different markup. The plain text is "plain" whatever the JSON says.
clipboard::Contents html_of(std::string_view json, std::string before = "<pre ",
                            std::string after = "\">x</pre>") {
  return {"plain", before + std::string(clipboard::kMarker) + common::base64_encode(json) + after};
}

// The picture store of the document layer, as the paste sees it.
std::expected<std::string, std::string> store(tsr_model::file::Assets& assets,
                                              std::string_view name,
                                              std::span<const std::uint8_t> bytes) {
  // The decision rests on the name alone, so the tests can use a few arbitrary bytes as a picture
  // and a .txt name as a refused one.
  if (!name.ends_with(".png")) return std::unexpected(std::string("not a picture"));
  return assets.add(bytes, "png");
}

TEST(EditorClipboard, MarkupIsEscapedOnlyInsideThePre) {
  const std::vector<Block> blocks = {paragraph("a < b > c & d"), paragraph("\"quoted\"")};
  const auto contents = clipboard::Contents::from_blocks(blocks, nullptr);
  EXPECT_EQ(contents.text, "a < b > c & d\n\"quoted\"");
  ASSERT_TRUE(contents.html);
  const std::string& html = *contents.html;
  EXPECT_TRUE(html.starts_with("<pre data-tessarine-v1=\"")) << html;
  // Only the angle brackets and the ampersand are replaced; the quotes in the second paragraph
  // stay as they are inside the element's text.
  EXPECT_TRUE(html.ends_with("\">a &lt; b &gt; c &amp; d\n\"quoted\"</pre>")) << html;
  // First and last position agree when there is a single line break, and the check above has
  // already shown that there is one.
  EXPECT_EQ(html.find('\n'), html.rfind('\n')) << "the only line break is the text's";
  // Without an asset store the assets key is still written, as an empty object. A fragment lacking
  // that key would not paste.
  EXPECT_TRUE(fragment_json(contents).ends_with(",\"assets\":{}}"));
  const auto back = contents.blocks(nullptr);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].text, "a < b > c & d");
}

TEST(EditorClipboard, APictureTravelsAndIsStoredOnceWhenPastedTwice) {
  tsr_model::file::Assets source;
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
  const std::string name = source.add(png, "png");
  const std::vector<Block> blocks = {with_media(name, true)};
  const auto contents = clipboard::Contents::from_blocks(blocks, &source);
  // The picture's name is a key of the assets object, followed by the opening quote of its Base64
  // string.
  EXPECT_NE(fragment_json(contents).find("\"" + name + "\":\""), std::string::npos);

  tsr_model::file::Assets target;
  const clipboard::PasteAssets paste{&target, store};
  // Both pastes go into the same target, so the second meets bytes that are already stored. It
  // must yield the same path and leave the count at one.
  const auto first = contents.blocks(&paste);
  const auto second = contents.blocks(&paste);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(target.len(), 1u);
  const auto stored = clipboard::asset_path((*first)[0].embeds[0]);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(target.contains(*stored));
  EXPECT_EQ(clipboard::asset_path((*second)[0].embeds[0]), stored);
}

TEST(EditorClipboard, MissingRefusedAndLargeMediaKeepTheirNames) {
  tsr_model::file::Assets source;
  // 20 << 20 is 20,971,520 bytes, enough for the media to be left out of the fragment although the
  // source holds it.
  const std::vector<std::uint8_t> big(20u << 20, 7);
  const std::string video = source.add(big, "mp4");
  const std::vector<std::uint8_t> small = {1, 2, 3};
  const std::string note = source.add(small, "txt");
  // Not a picture to the store: refused.
  const std::vector<Block> blocks = {with_media("absent.png", true), with_media(video, false),
                                     with_media(note, true), with_media("clip", false)};
  const auto contents = clipboard::Contents::from_blocks(blocks, &source);
  const std::string json = fragment_json(contents);
  // Searching for the name with its closing quote and a colon matches it only as a key of the
  // assets object. The same name also occurs as a value in the blocks, which must not count.
  EXPECT_EQ(json.find("absent.png\":"), std::string::npos);
  EXPECT_EQ(json.find(video + "\":"), std::string::npos) << "20 MiB travels by name";
  // The text file is small and present in the source, so its bytes do travel. The refusal comes
  // later, when the store sees its name on pasting.
  EXPECT_NE(json.find(note + "\":"), std::string::npos);

  tsr_model::file::Assets target;
  const clipboard::PasteAssets paste{&target, store};
  const auto pasted = contents.blocks(&paste);
  ASSERT_TRUE(pasted);
  // A paste succeeds even when media cannot be stored; each embed then keeps the name it was
  // copied with, and the target stays empty.
  EXPECT_EQ(clipboard::asset_path((*pasted)[0].embeds[0]), "absent.png");
  EXPECT_EQ(clipboard::asset_path((*pasted)[1].embeds[0]), video);
  EXPECT_EQ(clipboard::asset_path((*pasted)[2].embeds[0]), note) << "refused by the store";
  EXPECT_EQ(target.len(), 0u);
}

TEST(EditorClipboard, CarriedMediaGoInUnderTheirExtensionOrBin) {
  const std::string blocks = tsr_blocks::blocks_to_json(
      std::vector<Block>{with_media("clip.webm", false), with_media("raw", false)});
  // The fragment is written by hand so that the keys can be chosen: one name has an extension and
  // the other has none.
  const std::string json = "{\"assets\":{\"clip.webm\":\"" + common::base64_encode("abc") +
                           "\",\"raw\":\"" + common::base64_encode("xyz") +
                           "\"},\"blocks\":" + blocks + "}";
  tsr_model::file::Assets target;
  const clipboard::PasteAssets paste{&target, store};
  const auto pasted = html_of(json).blocks(&paste);
  ASSERT_TRUE(pasted);
  const auto clip = clipboard::asset_path((*pasted)[0].embeds[0]);
  const auto raw = clipboard::asset_path((*pasted)[1].embeds[0]);
  ASSERT_TRUE(clip && raw);
  // The store would refuse both names, yet both files land in the target. These embeds are videos,
  // and their stored names take the carried extension, or .bin where there is none.
  EXPECT_TRUE(clip->ends_with(".webm")) << *clip;
  EXPECT_TRUE(raw->ends_with(".bin")) << *raw;
  EXPECT_TRUE(target.contains(*clip) && target.contains(*raw));
}

TEST(EditorClipboard, FragmentsThatPasteAndThatFallBackToText) {
  const std::string blocks = tsr_blocks::blocks_to_json(std::vector<Block>{paragraph("one")});
  struct Case {
    const char* name;
    clipboard::Contents contents;
    bool pastes;
  };
  // Unknown keys are tolerated and a two-element array stands for blocks and assets, but a missing
  // assets key, a repeated key or an empty block list falls back to text. The oversized case pads
  // a valid fragment with 67,108,865 spaces, so its size is the only thing wrong with it.
  const std::vector<Case> cases = {
      {"plain fragment", html_of("{\"blocks\":" + blocks + ",\"assets\":{}}"), true},
      {"marker inside another element",
       html_of("{\"blocks\":" + blocks + ",\"assets\":{}}", "<div><span class=\"x\" ",
               "\"></span></div>"),
       true},
      {"extra key", html_of("{\"v\":1,\"blocks\":" + blocks + ",\"assets\":{}}"), true},
      {"two-element array", html_of("[" + blocks + ",{}]"), true},
      {"no assets", html_of("{\"blocks\":" + blocks + "}"), false},
      {"blocks twice",
       html_of("{\"blocks\":" + blocks + ",\"blocks\":" + blocks + ",\"assets\":{}}"), false},
      {"no blocks", html_of("{\"blocks\":[],\"assets\":{}}"), false},
      {"bad asset Base64", html_of("{\"blocks\":" + blocks + ",\"assets\":{\"a\":\"!!\"}}"), true},
      {"no closing quote",
       {"plain", "<pre " + std::string(clipboard::kMarker) + common::base64_encode("{}")},
       false},
      {"no marker", {"plain", "<pre>plain</pre>"}, false},
      {"no html", {"plain", std::nullopt}, false},
      {"bad Base64", {"plain", "<pre " + std::string(clipboard::kMarker) + "a\">x</pre>"}, false},
      {"over 64 MiB of html",
       {"plain", html_of("{\"blocks\":" + blocks + ",\"assets\":{}}").html.value() +
                     std::string((64u << 20) + 1, ' ')},
       false},
  };
  // Without a paste target the carried files are not needed, which is why the row with bad asset
  // Base64 still pastes.
  for (const Case& c : cases) {
    EXPECT_EQ(c.contents.blocks(nullptr).has_value(), c.pastes) << c.name;
  }
}

TEST(EditorClipboard, AnUndecodableCarriedFileSpoilsThePasteIntoADocument) {
  const std::string blocks =
      tsr_blocks::blocks_to_json(std::vector<Block>{with_media("a.png", true)});
  tsr_model::file::Assets target;
  const clipboard::PasteAssets paste{&target, store};
  // The same kind of bad Base64 pastes without a target; with one, the file has to be decoded, and
  // its failure rejects the whole paste rather than a single embed.
  EXPECT_FALSE(html_of("{\"blocks\":" + blocks + ",\"assets\":{\"a.png\":\"!!\"}}").blocks(&paste));
}

TEST(EditorClipboard, APasteTargetChangesWithTheDocument) {
  auto editor = tsr_blocks::Editor::create({paragraph("hello")});
  const auto before = clipboard::Target::capture(editor, std::nullopt);
  // Two captures of an unchanged editor compare equal, so the inequality after the edit comes from
  // the edit and not from capturing twice.
  EXPECT_EQ(clipboard::Target::capture(editor, std::nullopt), before);
  editor.insert_text("x");
  EXPECT_NE(clipboard::Target::capture(editor, std::nullopt), before);
  const auto now = clipboard::Target::capture(editor, std::nullopt);
  tsr_editor_ui::table::CellSelection cell;
  // The editor is the same as for the capture above; having a cell selection at all, even a
  // default one, makes it another target.
  EXPECT_NE(clipboard::Target::capture(editor, cell), now);
}

TEST(EditorClipboard, ATransferGivesItsResultOnce) {
  clipboard::Transfer transfer(clipboard::Transfer::Result(clipboard::Contents{"t", std::nullopt}));
  const auto first = transfer.poll();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->text, "t");
  // The result is handed out by the first poll, so a later one reports nothing, just as a transfer
  // still waiting would.
  EXPECT_FALSE(transfer.poll());
  int polls = 0;
  clipboard::Transfer later(std::function<std::optional<clipboard::Transfer::Result>()>(
      [&]() -> std::optional<clipboard::Transfer::Result> {
        // The first call reports pending and the second gives an error. The third poll below must
        // not call the function again, so the count stays at 2.
        if (++polls < 2) return std::nullopt;
        return clipboard::Transfer::Result(std::unexpected(std::string("busy")));
      }));
  EXPECT_FALSE(later.poll());
  const auto failed = later.poll();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error(), "busy");
  EXPECT_FALSE(later.poll());
  EXPECT_EQ(polls, 2);
}

TEST(EditorClipboard, WithoutASystemClipboardReadsAndWritesFail) {
  ecs::World world;
  clipboard::Clipboard board;
  auto read = board.read(world, true);
  // The world has no clipboard resource, so there is nothing to wait for: the first poll already
  // holds a result, and that result is an error.
  const auto result = read.poll();
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);
}

}  // namespace
