/*
 * Types key strings at the vim engine and checks the text, cursor, registers, mode and requests
 * that come out. A small host keeps a string, a cursor, a selection and a version number, and
 * hands the engine a view of them with every call. When the engine answers with a request, the
 * host logs it, carries it out on the string and resumes the engine with the answer, until nothing
 * is left to do. Most tests therefore run whole key sequences synchronously, while a few talk to
 * the engine directly to pin down a refusal or a mode change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vim/engine.hpp"

namespace vim {
namespace {

// A host over one plain string: applies edits, moves the cursor and logs
// every request, as a block host would but without blocks.
struct Host {
  explicit Host(std::string t, std::size_t c = 0) : text(std::move(t)), cursor(c) {}
  std::string text;
  std::size_t cursor = 0;
  std::optional<Visual> visual;
  // Goes up with every edit that replaces something, and carry refuses a request made against
  // another number.
  std::uint64_t version = 1;
  std::string query;  // what n and N look for
  Engine engine;
  std::vector<Request> requests;

  // Built anew for each call into the engine, because carry may have changed the text, cursor,
  // selection or version since the last one.
  View view() const { return View{text, {}, cursor, visual, version, {}}; }

  void keys(std::string_view keys) {
    for (const Input& in : parse_keys(keys)) feed(in);
  }

  // One input can set off a chain of outcomes, so this loops until the outcome is neither a
  // request nor another input and no macro key is waiting. A test may then look at the host at
  // once, with no work left half done.
  void feed(const Input& in) {
    Outcome o = engine.feed(in, view());
    for (;;) {
      if (auto* r = std::get_if<Request>(&o)) {
        // Logged before it is carried out, so refused requests show up in all() too.
        requests.push_back(*r);
        const Answer a = carry(*r);
        o = engine.resume(a, view());
      } else if (auto* f = std::get_if<FeedInput>(&o)) {
        o = engine.feed(f->input, view());
      } else if (auto next = engine.next_macro_input(version)) {
        // Macro keys are drawn only here, after the previous outcome has been dealt with, so each
        // replayed key sees the text its predecessor left.
        o = engine.feed(*next, view());
      } else {
        break;
      }
    }
  }

  Answer carry(const Request& r) {
    if (r.version != version) return Refused{};
    if (const auto* e = std::get_if<Edit>(&r.what)) {
      Applied applied;
      // Goes from the last replacement to the first, because all ranges refer to the text before
      // the edit. With insertions at 0 and 4, doing 4 first leaves 0 correct, while doing 0 first
      // would push the second place to 5. This relies on the ranges being in ascending order
      // without overlap.
      for (auto it = e->replacements.rbegin(); it != e->replacements.rend(); ++it) {
        const auto& range = it->range;
        // The old text has to be copied out before the replace on the next line overwrites it.
        applied.edits.push_back({range, it->text, text.substr(range.start, range.end - range.start)});
        text.replace(range.start, range.end - range.start, it->text);
      }
      // An edit without replacements may still move the cursor, but it keeps the version, so views
      // taken before it are not outdated.
      if (!e->replacements.empty()) ++version, applied.changed = true;
      cursor = e->cursor;
      visual = e->visual;
      return applied;
    }
    if (const auto* c = std::get_if<CursorUpdate>(&r.what)) {
      cursor = c->cursor;
      visual = c->visual;
      return Applied{};
    }
    if (const auto* s = std::get_if<Search>(&r.what)) {
      // Only repeated searches are served. A fresh / or ? is refused, as is n while no query is
      // set.
      if (!s->repeat || query.empty()) return Refused{};
      // Starting one past the cursor keeps a forward search from finding the match it already
      // stands on.
      auto at = s->forward ? text.find(query, cursor + 1) : text.rfind(query, cursor ? cursor - 1 : 0);
      // Nothing found on this side, so wrap round: forward searches start again from the
      // beginning, backward ones from the end.
      if (at == std::string::npos) at = s->forward ? text.find(query) : text.rfind(query);
      if (at == std::string::npos) return Refused{};
      // Going forward from 0 to a match at 3 gives 0 and 3, the stretch that dn deletes. When the
      // match lies before the cursor both numbers are the match itself.
      return MotionRange{{std::min(at, cursor), at}};
    }
    // History, indentation and other requests are accepted without touching the text, so tests can
    // check only what was asked for, not its effect.
    return Applied{};
  }

  template <typename T>
  std::vector<T> all() const {
    std::vector<T> out;
    for (const auto& r : requests) {
      if (const auto* t = std::get_if<T>(&r.what)) out.push_back(*t);
    }
    return out;
  }
};

TEST(Engine, AcceptanceRequests) {
  {
    Host h{"foo bar"};
    // The word takes its trailing blank along, hence the range 0 to 4 and not 0 to 3.
    h.keys("dw");
    const auto edits = h.all<Edit>();
    ASSERT_EQ(edits.size(), 1u);
    ASSERT_EQ(edits[0].replacements.size(), 1u);
    EXPECT_EQ(edits[0].replacements[0], (Replacement{{0, 4}, ""}));
    EXPECT_EQ(edits[0].undo_hint, 0);
    EXPECT_EQ(edits[0].action, Action::Delete);
    EXPECT_EQ(h.text, "bar");
  }
  {
    Host h{"a\nb\nc\nd"};
    const auto before = h.engine.registers().version();
    // A yank fills both the unnamed register and register 0, and it raises the register version.
    h.keys("3yy");
    const auto reg = h.engine.registers().get('"');
    ASSERT_TRUE(reg);
    EXPECT_TRUE(reg->linewise);
    EXPECT_EQ(reg->text, "a\nb\nc\n");
    EXPECT_GT(h.engine.registers().version(), before);
    EXPECT_EQ(h.engine.registers().get('0')->text, "a\nb\nc\n");
  }
  {
    Host h{"x"};
    // Recording already types one "!", giving "x!", and the two replays add two more. The @@ below
    // repeats the last macro once, for a fourth.
    h.keys("qaA!<Esc>q2@a");
    EXPECT_EQ(h.text, "x!!!");
    EXPECT_EQ(h.engine.mode(), Mode::Normal);
    h.keys("@@");
    EXPECT_EQ(h.text, "x!!!!");
  }
  {
    Host h{"abc"};
    // The count travels inside a single request instead of producing three of them, and a missing
    // count arrives as 1.
    h.keys("3u<C-r>");
    const auto history = h.all<History>();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_FALSE(history[0].redo);
    EXPECT_EQ(history[0].count, 3u);
    EXPECT_TRUE(history[1].redo);
    EXPECT_EQ(history[1].count, 1u);
  }
  {
    Host h{"a\nb\nc"};
    // The first range covers line "a" with its line feed. After j the cursor is on "b", and <j
    // takes "b" and "c", ending at 5 because the last line has no line feed.
    h.keys(">>");
    h.keys("j<j");
    const auto indents = h.all<IndentLines>();
    ASSERT_EQ(indents.size(), 2u);
    EXPECT_EQ(indents[0].range, (Range{0, 2}));
    EXPECT_FALSE(indents[0].outdent);
    EXPECT_EQ(indents[1].range, (Range{2, 5}));
    EXPECT_TRUE(indents[1].outdent);
  }
  {
    Host h{"ab"};
    // Each typed character is an edit of its own, and leaving insert mode sends a final one
    // without replacements. The hints 1, 2 and 3 mark this sequence, whereas the single dw above
    // carries 0. The cursor steps back from 2 onto the "Y" at 1.
    h.keys("iXY<Esc>");
    const auto edits = h.all<Edit>();
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].undo_hint, 1);
    EXPECT_EQ(edits[1].undo_hint, 2);
    EXPECT_EQ(edits[2].undo_hint, 3);
    EXPECT_TRUE(edits[2].replacements.empty());
    EXPECT_EQ(h.text, "XYab");
    EXPECT_EQ(h.cursor, 1u);
  }
}

// Key sequences and the text and cursor they leave.
TEST(Engine, KeySequences) {
  // Both cursors are byte offsets, the first before the keys are typed and the second after them.
  struct Case {
    std::string_view text;
    std::size_t cursor;
    std::string_view keys;
    std::string_view want;
    std::size_t want_cursor;
  };
  // Some rows worth tracing: 2d3w multiplies its counts to six words, more than the four there
  // are, so everything goes. 4rx on three characters changes nothing at all. In the row with "ayw
  // and "Ayw the capital letter appends, so register a holds "a a ", and putting it after the "c"
  // at 4 leaves the cursor on its last byte, 8. With 3ix the "x" is typed once and <Esc> adds the
  // other two.
  const Case cases[] = {
      {"one two three four", 0, "2d3w", "", 0},
      {"one two three four", 0, "d2w", "three four", 0},
      {"one two", 0, "cwX<Esc>", "X two", 0},
      {"one two", 4, "dw", "one ", 3},
      {"one two", 0, "de", " two", 0},
      {"one two", 6, "db", "one o", 4},
      {"one two", 0, "x", "ne two", 0},
      {"one two", 0, "3x", " two", 0},
      {"one two", 2, "X", "oe two", 1},
      {"one two", 3, "D", "one", 2},
      {"one two", 3, "CX<Esc>", "oneX", 3},
      {"abc", 1, "sX<Esc>", "aXc", 1},
      {"abc\ndef", 4, "SX<Esc>", "abc\nX", 4},
      {"a\nb\nc", 2, "dd", "a\nc", 2},
      {"a\nb\nc", 4, "dd", "a\nb", 2},
      {"a\nb\nc", 0, "2dd", "c", 0},
      {"a\nb\nc", 0, "dj", "c", 0},
      {"a\nb\nc", 4, "dk", "a", 0},
      {"a\nb\nc", 0, "dG", "", 0},
      {"a\nb\nc", 4, "dgg", "", 0},
      {"a\nb\nc", 0, "yyp", "a\na\nb\nc", 2},
      {"a\nb\nc", 4, "yyp", "a\nb\nc\nc", 6},
      {"a\nb\nc", 2, "yyP", "a\nb\nb\nc", 2},
      {"a\nb\nc", 0, "dd2p", "b\na\na\nc", 2},
      {"abc", 0, "ylp", "aabc", 1},
      {"abc", 0, "yl3p", "aaaabc", 3},
      {"abc", 1, "xp", "acb", 2},
      {"a b c", 0, "\"ayw\"Ayw2w\"ap", "a b ca a ", 8},
      {"one", 0, "\"_ddp", "", 0},
      {"ab cd", 0, "fcD", "ab ", 2},
      {"a,b,c,d", 0, "dt,", ",b,c,d", 0},
      {"a,b,c,d", 0, "f,;D", "a,b", 2},
      {"a,b,c,d", 6, "F,;D", "a,b", 2},
      {"a,b,c,d", 0, "2f,D", "a,b", 2},
      {"f(a, b) x", 3, "di(", "f() x", 2},
      {"f(a, b) x", 3, "da(", "f x", 1},
      {"say \"hi there\" ok", 6, "ci\"X<Esc>", "say \"X\" ok", 5},
      {"say \"hi\" ok", 6, "da\"", "say ok", 4},
      {"one two three", 5, "diw", "one  three", 4},
      {"one two three", 5, "daw", "one three", 4},
      {"a.b c", 1, "daW", "c", 0},
      {"a\nb\n\nc", 0, "dip", "\nc", 0},
      {"a\nb\n\nc", 0, "dap", "c", 0},
      {"x{a[b]c}y", 3, "di{", "x{}y", 2},
      {"(a(b)c)", 3, "d2i(", "()", 1},
      {"(a)", 0, "d%", "", 0},
      {"abc", 0, "~", "Abc", 1},
      {"abc", 0, "3~", "ABC", 2},
      {"abc def", 0, "gUw", "ABC def", 0},
      {"ABC def", 0, "guu", "abc def", 0},
      {"aBc", 0, "g~~", "AbC", 0},
      {"abc", 0, "rx", "xbc", 0},
      {"abc", 0, "2rx", "xxc", 1},
      {"abc", 0, "4rx", "abc", 0},
      {"abc", 1, "r<CR>", "a\nc", 2},
      {"abcd", 1, "RXY<Esc>", "aXYd", 2},
      {"ab", 1, "RXYZ<Esc>", "aXYZ", 3},
      {"a\n  b\nc", 0, "J", "a b\nc", 1},
      {"a\n  b\nc", 0, "3J", "a b c", 3},
      {"a\n  b", 0, "gJ", "a  b", 1},
      {"a \nb", 0, "J", "a b", 2},
      {"a\n)", 0, "J", "a)", 1},
      {"a\nb", 0, "oX<Esc>", "a\nX\nb", 2},
      {"a\nb", 2, "OX<Esc>", "a\nX\nb", 2},
      {"ab", 0, "aX<Esc>", "aXb", 1},
      {"  ab", 3, "IX<Esc>", "  Xab", 2},
      {"ab", 0, "AX<Esc>", "abX", 2},
      {"ab", 0, "i<BS>X<CR><Esc>", "X\nab", 2},
      {"ab", 0, "i<Del><Esc>", "b", 0},
      {"one two", 0, "vey", "one two", 0},
      {"one two", 0, "ved", " two", 0},
      {"one two", 4, "vbd", "wo", 0},
      {"a\nb\nc", 0, "Vjd", "c", 0},
      {"a\nb\nc", 2, "Vx", "a\nc", 2},
      {"one two", 0, "vecX<Esc>", "X two", 0},
      {"abc\ndef\nghi", 1, "<C-v>jld", "a\nd\nghi", 0},
      {"abc\ndef", 0, "<C-v>jrx", "xbc\nxef", 0},
      {"abc\ndef", 0, "vjrx", "xxx\nxef", 0},
      {"abc", 0, "vlU", "ABc", 0},
      {"ABC", 0, "vlu", "abC", 0},
      {"one two", 4, "viwy0viwp", "two two", 0},
      {"a\nb", 0, "yyjVp", "a\na", 2},
      {"a\nb\nc", 0, "VjJ", "a b\nc", 1},
      {"one two", 0, "vawd", "two", 0},
      {"ab cd", 0, "v$d", "", 0},
      {"ab", 0, "vd", "b", 0},
      {"abc", 0, "lvohd", "c", 0},
      {"abc\ndef", 1, "jyyP", "abc\ndef\ndef", 4},
      {"w1 w2 w3", 0, "wD", "w1 ", 2},
      {"a b", 0, "W", "a b", 2},
      {"a b", 2, "B", "a b", 0},
      {"ab cd", 0, "eD", "a", 0},
      {"ab cd", 4, "geD", "a", 0},
      {"ab\ncd", 0, "$D", "a\ncd", 0},
      {"  ab", 3, "^D", "  ", 1},
      {"ab", 1, "0D", "", 0},
      {"a\nb\nc", 0, "jjkD", "a\n\nc", 2},
      {"a\n b", 0, "+D", "a\n ", 2},
      {"a\nb\n\nc\nd\n", 0, "}dd", "a\nb\nc\nd\n", 4},
      {"a\n\nb", 3, "{D", "a\n\nb", 2},
      {"a\nb\nc", 0, "2GD", "a\n\nc", 2},
      {"ab", 0, "<Right>D", "a", 0},
      {"a\nb", 0, "<Down>x", "a\n", 2},
      {"ab", 1, "<Home>D", "", 0},
      {"ab", 0, "<End>D", "a", 0},
      {"a\nb", 0, "<CR>D", "a\n", 2},
      // Edges: the ends of the text, empty texts and registers.
      {"ab", 1, "wwx", "a", 0},
      {"ab", 0, "bbx", "b", 0},
      {"ab", 1, "eex", "a", 0},
      {"", 0, "ddx~J", "", 0},
      {"e\xCC\x81x", 0, "x", "x", 0},  // a letter with its combining mark
      {"abcd\nx\nabcd", 3, "jjx", "abcd\nx\nabc", 9},
      {"ab\nabcd", 0, "$jx", "ab\nabc", 5},
      {"x (a) y", 0, "%x", "x (a y", 4},
      {"one two", 5, "yiwP", "one twotwo", 6},
      {"a\nb\nc", 0, "3GD", "a\nb\n", 4},
      {"a\nb\nc", 4, "ggD", "\nb\nc", 0},
      {"abc", 0, "dl", "bc", 0},
      {"a,b", 0, "ct,X<Esc>", "X,b", 0},
      {"ab", 0, "d<Esc>x", "b", 0},
      {"ab", 0, "3ix<Esc>", "xxxab", 2},
      {"ab", 0, "2Ayz<Esc>", "abyzyz", 5},
      {"ab", 0, "2ixy<BS><Esc>", "xxab", 1},
      {"ab", 0, "3i<Esc>", "ab", 0},
      {"abc\ndef", 0, "<C-v>jIX<Esc>", "Xabc\nXdef", 0},
      {"abc\ndef", 0, "<C-v>jAX<Esc>", "aXbc\ndXef", 1},
      {"abc\nd\nabc", 1, "<C-v>jjIX<Esc>", "aXbc\nd\naXbc", 1},
      {"abc\ndef", 0, "<C-v>jlcX<Esc>", "Xc\nXf", 0},
  };
  for (const auto& c : cases) {
    // A new host per row keeps registers, counts and modes from leaking into the next one.
    Host h{std::string(c.text), c.cursor};
    h.keys(c.keys);
    EXPECT_EQ(h.text, c.want) << c.text << " / " << c.keys;
    EXPECT_EQ(h.cursor, c.want_cursor) << c.text << " / " << c.keys;
    // Every row has to end in normal mode, so sequences that enter insert or replace mode need a
    // closing <Esc>.
    EXPECT_EQ(h.engine.mode(), Mode::Normal) << c.keys;
  }
}

TEST(Engine, RegistersAndDeleteHistory) {
  Host h{"a\nb\nc\nd"};
  // Two separate dd commands: the newest deletion sits in register 1 and the older one has moved
  // on to 2.
  h.keys("dddd");
  EXPECT_EQ(h.engine.registers().get('1')->text, "b\n");
  EXPECT_EQ(h.engine.registers().get('2')->text, "a\n");
  // The text is now "c" and "d" on two lines. A deletion within a line goes to the small delete
  // register and makes the unnamed register characterwise again.
  h.keys("x");
  EXPECT_EQ(h.engine.registers().get('-')->text, "c");
  EXPECT_FALSE(h.engine.registers().get('"')->linewise);
  // The x emptied the current line, so each yank is a bare line feed. The capital B appends to b,
  // which gives two of them.
  h.keys("\"byy\"Byy");
  EXPECT_EQ(h.engine.registers().get('b')->text, "\n\n");
  EXPECT_TRUE(h.engine.registers().get('b')->linewise);
  EXPECT_FALSE(h.engine.registers().get('_'));
}

TEST(Engine, PendingStateAndModes) {
  Host h{"abc def"};
  h.keys("2");
  EXPECT_TRUE(h.engine.count_pending());
  h.keys("d");
  EXPECT_TRUE(h.engine.operator_pending());
  ASSERT_TRUE(h.engine.pending_operator());
  EXPECT_EQ(h.engine.pending_operator()->op, Operator::Delete);
  h.keys("f");
  EXPECT_TRUE(h.engine.awaiting_key());
  // Drops the awaited character, the operator and the count together, leaving the text as it was.
  h.keys("<Esc>");
  EXPECT_FALSE(h.engine.operator_pending());
  EXPECT_EQ(h.text, "abc def");
  h.keys("v");
  EXPECT_EQ(h.engine.mode(), Mode::Visual);
  EXPECT_STREQ(mode_name(h.engine.mode()), "VISUAL");
  // Another visual key switches the kind of selection instead of ending it.
  h.keys("V");
  EXPECT_EQ(h.engine.mode(), Mode::VisualLine);
  h.keys("<C-v>");
  EXPECT_EQ(h.engine.mode(), Mode::VisualBlock);
  h.keys("<Esc>R");
  EXPECT_EQ(h.engine.mode(), Mode::Replace);
  h.engine.reset();
  EXPECT_EQ(h.engine.mode(), Mode::Replace);  // reset keeps insert and replace
  h.engine.force_mode(Mode::Normal);
  EXPECT_EQ(h.engine.mode(), Mode::Normal);
  // A key the engine has no use for goes back to the host.
  EXPECT_TRUE(std::holds_alternative<NotHandled>(h.engine.feed(Key::character('s', true), h.view())));
}

TEST(Engine, SearchesAskTheHost) {
  Host h{"ab ab ab"};
  h.keys("/");
  ASSERT_EQ(h.all<Search>().size(), 1u);
  EXPECT_FALSE(h.all<Search>()[0].repeat);
  h.keys("n");  // no query: refused, nothing moves
  EXPECT_EQ(h.cursor, 0u);
  h.query = "ab";
  h.keys("n");
  EXPECT_EQ(h.cursor, 3u);
  // The engine passes the count on in one request, though this host steps a single match whatever
  // the count is.
  h.keys("2n");
  EXPECT_EQ(h.all<Search>().back().count, 2u);
  h.keys("?");
  EXPECT_FALSE(h.all<Search>().back().forward);
  h.cursor = 0;
  // The expected text shows that n still searches forward after the refused ?. From 0 the next
  // match is at 3, so "ab " is deleted.
  h.keys("dn");
  EXPECT_EQ(h.text, "ab ab");
}

// Works without Host so that it can choose the answer itself. The engine enters insert mode as
// soon as it asks for the new line, before the answer is known, so a refusal has to take it back
// to normal mode.
TEST(Engine, StaleAnswersAreRefusedAndModeRestored) {
  Engine e;
  const std::string text = "a\nb";
  const View v{text, {}, 0, std::nullopt, 7, {}};
  auto o = e.feed(Key::character('o'), v);
  ASSERT_TRUE(std::holds_alternative<Request>(o));
  EXPECT_EQ(std::get<Request>(o).version, 7u);
  EXPECT_EQ(e.mode(), Mode::Insert);
  o = e.resume(Refused{}, v);
  EXPECT_TRUE(std::holds_alternative<Done>(o));
  EXPECT_EQ(e.mode(), Mode::Normal);
}

TEST(Engine, CountedMovesFromTheHost) {
  Host h{"a\nb\nc\nd\ne"};
  // Each line is two bytes long, so three lines down from 0 is offset 6.
  h.feed(MoveLines{3});
  EXPECT_EQ(h.cursor, 6u);
  h.keys("2");
  // The typed 2 multiplies the host's move: two lines up from 6 is 2.
  h.feed(MoveLines{-1});
  EXPECT_EQ(h.cursor, 2u);
  h.feed(MoveChars{-1});
  EXPECT_EQ(h.cursor, 2u);  // at the line start h cannot move
}

TEST(Engine, CaseMapperIsTheHosts) {
  Host h{"ab"};
  h.engine.set_case_mapper([](std::string_view t, CaseMode) { return std::string(t.size(), '*'); });
  // The stars can only come from the function set above, which shows that gU uses it for the one
  // character it covers.
  h.keys("gUl");
  EXPECT_EQ(h.text, "*b");
}

}  // namespace
}  // namespace vim
