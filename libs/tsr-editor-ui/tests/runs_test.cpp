/*
 * Checks how a block's text becomes styled spans, one stage at a time. Code text is split into
 * classified tokens, a block is cut into runs at token, span and embed bounds, each run gets a
 * font, colour and decorations, and a run is finally spawned as a child of a text entity. Offsets
 * are bytes into the block's text at each stage, so the literals hold multi-byte characters to
 * test the bounds. No window is opened; the last test needs just a bare world.
 */
#include "tsr_editor_ui/render/runs.hpp"

#include <gtest/gtest.h>

#include "tsr_design/fonts.hpp"

namespace {

using namespace tsr_editor_ui::render;
using tsr_blocks::Block;
using tsr_blocks::BlockKind;
using tsr_blocks::Style;
using tsr_editor_ui::style::EditorStyle;

// Holds the token's words instead of its offsets, so a failed comparison can be read without
// counting bytes.
struct Tok {
  std::string text;
  TokenClass cls;
  friend bool operator==(const Tok&, const Tok&) = default;
};
// Text that belongs to no class yields no token, which is why plain names and punctuation are
// missing from the expected lists.
std::vector<Tok> tokens_of(std::string_view text) {
  std::vector<Tok> out;
  for (const auto& t : code_tokens(text)) out.push_back({std::string(text.substr(t.start, t.end - t.start)), t.cls});
  return out;
}

TEST(CodeTokens, KeywordsCallsAndStrings) {
  using K = TokenClass;
  struct Case {
    const char* text;
    std::vector<Tok> want;
  };
  // The near misses matter here. An unclosed double quote runs to the end of the text, but the
  // apostrophe in "don't" starts nothing. An escaped quote does not end a string. A name is a call
  // when "(" follows, also after "!", and the "!" stays out of the token. Keywords depend on case,
  // so "SELF" is none, and "9abc" is not a name.
  const Case cases[] = {
      {"let x = foo(1);", {{"let", K::Keyword}, {"foo", K::Call}}},
      {"println!(\"hi\")", {{"println", K::Call}, {"\"hi\"", K::String}}},
      {"c = 'x'", {{"'x'", K::String}}},
      {"don't stop", {}},
      {"s = \"open", {{"\"open", K::String}}},
      {"\"a\\\"b\" end", {{"\"a\\\"b\"", K::String}}},
      {"call", {}},
      {"call(", {{"call", K::Call}}},
      {"bang!", {}},
      {"Self self SELF", {{"Self", K::Keyword}, {"self", K::Keyword}}},
      {"def f(): return 1", {{"def", K::Keyword}, {"f", K::Call}, {"return", K::Keyword}}},
      {"x2y_z(3) 9abc", {{"x2y_z", K::Call}}},
  };
  for (const auto& c : cases) EXPECT_EQ(tokens_of(c.text), c.want) << c.text;
}

// Unlike a token list, runs cover the text without gaps; an empty token marks the plain stretches
// between.
struct Piece {
  std::string text;
  std::optional<TokenClass> token;
  friend bool operator==(const Piece&, const Piece&) = default;
};

TEST(TextRuns, CodeRunsFollowTheTokens) {
  const Block b(1, BlockKind::Code, "let x = foo(1);");
  std::vector<Piece> got;
  for (const TextRun& r : cut_runs(b)) got.push_back({b.text.substr(r.start, r.end - r.start), r.token});
  const std::vector<Piece> want = {
      {"let", TokenClass::Keyword}, {" x = ", std::nullopt}, {"foo", TokenClass::Call}, {"(1);", std::nullopt}};
  EXPECT_EQ(got, want);
  const Block para(1, BlockKind::Paragraph, "let x = foo(1);");
  EXPECT_EQ(cut_runs(para).size(), 1u) << "only code blocks are tokenized";
}

TEST(TextRuns, CutAtSpansAndEmbeds) {
  // The placeholder takes 3 bytes, so the text is a 0, b 1, placeholder 2 to 5, c 5, d 6, and ends
  // at 7.
  Block b(1, BlockKind::Paragraph, std::string("ab") + std::string(tsr_blocks::kPlaceholder) + "cd");
  b.spans.push_back({{1, 2}, Style::Bold});
  b.embeds.push_back({5, 2, tsr_blocks::EmbedKind::Like{1}});
  const auto runs = cut_runs(b);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0], (TextRun{0, 1, std::nullopt, std::nullopt}));
  EXPECT_EQ(runs[1], (TextRun{1, 2, std::nullopt, std::nullopt}));
  // The third value is the embed's index in the block's list, 0, and not the 5 that the embed
  // carries as its first field.
  EXPECT_EQ(runs[2], (TextRun{2, 5, 0, std::nullopt})) << "the embed's own run";
  EXPECT_EQ(runs[3], (TextRun{5, 7, std::nullopt, std::nullopt}));
  // Bounds off character boundaries are not drawn.
  Block bad(1, BlockKind::Paragraph, "\xC3\xA9t\xC3\xA9");
  // The first letter takes bytes 0 and 1, so a span starting at 1 begins inside it. Cutting there
  // would produce invalid UTF-8.
  bad.spans.push_back({{1, 3}, Style::Italic});
  for (const TextRun& r : cut_runs(bad)) {
    EXPECT_NE(r.start, 1u);
    EXPECT_NE(r.end, 1u);
  }
}

TEST(TextRuns, SpanLooks) {
  const EditorStyle s;
  const auto [body, lh] = font("Public Sans", 15, 24);
  const ui::Color text = s.text;
  // An empty font stands for the body font. The base size 15 and line height 24 are passed
  // unchanged whichever font is given.
  const auto look = [&](Block b, std::size_t start, std::size_t end, ui::TextFont f = {}) {
    if (f.family.empty()) f = body;
    return run_look(b, start, end, f, lh, text, 15, 24, s);
  };
  Block b(1, BlockKind::Paragraph, "hello world");
  {
    Block c = b;
    c.spans.push_back({{0, 5}, Style::Code});
    const RunLook l = look(c, 0, 5);
    EXPECT_EQ(l.font.family, "\"Fira Mono\"");
    EXPECT_EQ(l.font.size, ui::Val::px(13)) << "inline code in a 15 px paragraph";
    // The code size follows the font passed in, not the base size of 15.
    EXPECT_EQ(look(c, 0, 5, font("Public Sans", 10, 14).first).font.size, ui::Val::px(9)) << "in a 10 px one";
    EXPECT_EQ(look(c, 0, 6).font.family, body.family) << "a span that does not cover the run";
  }
  {
    Block c = b;
    c.spans.push_back({{0, 11}, Style::link("https://x.org")});
    c.spans.push_back({{0, 5}, Style::foreground(tsr_blocks::InlineColor{255, 0, 0, 255})});
    const RunLook l = look(c, 0, 5);
    EXPECT_EQ(l.color, ui::Color::srgba(1, 0, 0, 1)) << "foreground wins over the link colour";
    EXPECT_TRUE(l.underline) << "the link keeps its underline";
    EXPECT_EQ(look(c, 6, 11).color, s.link);
  }
  struct Size {
    std::uint16_t percent;
    float want;
  };
  // The percentage applies to the base size of 15 and is held between 10 and 400: 5% gives 1.5,
  // 1000% gives 60, and 200% gives 30 unchanged. Line height keeps the ratio 24 / 15, so 30 px
  // text gets 48 px.
  for (const Size z : {Size{5, 1.5f}, Size{1000, 60}, Size{200, 30}}) {
    Block c = b;
    c.spans.push_back({{0, 11}, Style::Code});
    c.spans.push_back({{0, 11}, Style::font_size(z.percent)});
    const RunLook l = look(c, 0, 11);
    EXPECT_EQ(l.font.size, ui::Val::px(z.want)) << z.percent << "% replaces the code size too";
    EXPECT_EQ(l.line_height, ui::LineHeight::px(24 * z.want / 15)) << z.percent;
  }
  {
    Block c = b;
    c.spans.push_back({{0, 11}, Style::Bold});
    c.spans.push_back({{0, 11}, Style::Italic});
    c.spans.push_back({{0, 11}, Style::Strikethrough});
    c.spans.push_back({{0, 11}, Style::background(tsr_blocks::InlineColor{0, 0, 255, 128})});
    const RunLook l = look(c, 0, 11);
    EXPECT_EQ(l.font.weight, 700);
    // Bold has to reach the variable font's weight axis as well as the weight field.
    EXPECT_NE(l.font.axes.find("\"wght\" 700"), std::string::npos) << l.font.axes;
    EXPECT_TRUE(l.font.italic);
    EXPECT_TRUE(l.strikethrough);
    ASSERT_TRUE(l.background);
    EXPECT_NEAR(l.background->a, 128 / 255.0f, 1e-6);
  }
  Block task(1, BlockKind::task(true), "done");
  // No span is involved; the strike comes from the block's kind.
  EXPECT_TRUE(look(task, 0, 4).strikethrough) << "a checked task is struck through";
  EXPECT_FALSE(look(Block(1, BlockKind::task(false), "todo"), 0, 4).strikethrough);
}

TEST(TextRuns, FontFamilies) {
  const auto [ui_font, ui_lh] = font("Public Sans", 15, 24);
  // This family takes the design system's own font, whereas another family, as below, is named in
  // quotes.
  EXPECT_EQ(ui_font, tsr_design::tokens::pixel_font(15)) << "the design system's UI font";
  EXPECT_EQ(ui_lh, ui::LineHeight::px(24));
  const auto [mono, mono_lh] = font("Fira Mono", 13, 20);
  EXPECT_EQ(mono.family, "\"Fira Mono\"");
  EXPECT_EQ(mono.size, ui::Val::px(13));
  EXPECT_EQ(mono_lh, ui::LineHeight::px(20));
}

TEST(TextRuns, SpawnedSpansReplacePlaceholders) {
  ecs::World w;
  const EditorStyle s;
  const ecs::Entity text = w.spawn(ui::Text{});
  Block b(1, BlockKind::Paragraph, std::string("a") + std::string(tsr_blocks::kPlaceholder) + "b");
  b.spans.push_back({{0, 5}, Style::Underline});
  const auto [f, lh] = font("Public Sans", 15, 24);
  // The run covers the 5 bytes: a, the 3-byte placeholder, b. The child count below shows that the
  // second call, ending at byte 2, adds nothing.
  spawn_styled_text_span(w, text, b, 0, 5, f, lh, s.text, 15, 24, s);
  spawn_styled_text_span(w, text, b, 0, 2, f, lh, s.text, 15, 24, s);  // inside the placeholder: skipped
  ASSERT_EQ(w.children(text).size(), 1u);
  const ecs::Entity span = w.children(text)[0];
  // The placeholder becomes a zero-width space. The literal is split because a hex escape takes as
  // many hex digits as follow, and "b" is one.
  EXPECT_EQ(w.get<ui::TextSpan>(span)->text, "a\xE2\x80\x8B" "b");
  EXPECT_NE(w.get<ui::Underline>(span), nullptr);
  EXPECT_EQ(w.get<ui::Strikethrough>(span), nullptr);
  // Letter spacing is a component of its own on each span, taken from the run's font.
  EXPECT_EQ(w.get<ui::LetterSpacing>(span)->px, tsr_design::tokens::ui_letter_spacing(f).px);
}

}  // namespace
