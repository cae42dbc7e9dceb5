/*
 * Adds automatic hyphenation around a text shaper. Before shaping, prepare runs dictionary
 * patterns over the words of a block and returns a copy with break characters inserted, plus a
 * TextSource that converts offsets between the two texts. After shaping, at_break checks whether a
 * line ended on a soft hyphen, and LineHyphen::mark turns that into an outline placed beside the
 * last cluster. Dictionaries and the word iterator are kept per thread. The offset maps rely on
 * insertions being in ascending order.
 */
#include "deck_text/hyphens.hpp"

#include <hyphen.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "richtext/lines.hpp"

namespace deck_text {

void BezPath::translate(double dx, double dy) {
  for (auto& cmd : commands) {
    for (std::size_t i = 0; i < 6; i += 2) {
      cmd.p[i] += dx;
      cmd.p[i + 1] += dy;
    }
  }
}

namespace hyphens {

namespace {

using Verb = PathCommand::Verb;

struct Language {
  std::string_view code;
  std::string_view dictionary;  // file under /usr/share/hyphen; empty: none packaged
  // Fewest characters that must stay before and after a break: 2 and 3 for English forbid leaving
  // one letter behind or carrying two over.
  int left, right;
};

// Every language with patterns, by ISO 639-1 code. Debian packages no
// patterns for the ones without a file.
constexpr Language kLanguages[] = {
    {"af", "hyph_af_ZA.dic", 1, 2}, {"sq", "", 2, 2},  {"as", "hyph_as_IN.dic", 2, 2},
    {"be", "hyph_be_BY.dic", 2, 2}, {"bn", "hyph_bn_IN.dic", 2, 2}, {"bg", "hyph_bg_BG.dic", 2, 2},
    {"ca", "hyph_ca_ES.dic", 2, 2}, {"hr", "hyph_hr_HR.dic", 2, 2}, {"cs", "hyph_cs_CZ.dic", 2, 2},
    {"da", "hyph_da_DK.dic", 2, 2}, {"nl", "hyph_nl_NL.dic", 2, 2}, {"en", "hyph_en_US.dic", 2, 3},
    {"et", "", 2, 3},               {"fi", "", 2, 2},               {"fr", "hyph_fr_FR.dic", 2, 2},
    {"gl", "hyph_gl_ES.dic", 2, 2}, {"ka", "", 1, 2},               {"de", "hyph_de_DE.dic", 2, 2},
    {"el", "hyph_el_GR.dic", 1, 1}, {"gu", "hyph_gu_IN.dic", 2, 2}, {"hi", "hyph_hi_IN.dic", 2, 2},
    {"hu", "hyph_hu_HU.dic", 2, 2}, {"is", "hyph_is_IS.dic", 2, 2}, {"it", "hyph_it_IT.dic", 2, 2},
    {"kn", "hyph_kn_IN.dic", 2, 2}, {"ku", "", 2, 2},               {"la", "", 2, 2},
    {"lt", "hyph_lt_LT.dic", 2, 2}, {"ml", "hyph_ml_IN.dic", 2, 2}, {"mr", "hyph_mr_IN.dic", 2, 2},
    {"mn", "hyph_mn_MN.dic", 2, 2}, {"nb", "hyph_nb_NO.dic", 2, 2}, {"nn", "hyph_nn_NO.dic", 2, 2},
    {"no", "hyph_nb_NO.dic", 2, 2}, {"or", "hyph_or_IN.dic", 2, 2}, {"pa", "hyph_pa_IN.dic", 2, 2},
    {"pl", "hyph_pl_PL.dic", 2, 2}, {"pt", "hyph_pt_PT.dic", 2, 3}, {"ru", "hyph_ru_RU.dic", 2, 2},
    {"sa", "", 2, 2},               {"sr", "hyph_sr_RS.dic", 2, 2}, {"sk", "hyph_sk_SK.dic", 2, 3},
    {"sl", "hyph_sl_SI.dic", 2, 2}, {"es", "hyph_es_ES.dic", 2, 2}, {"sv", "hyph_sv_SE.dic", 2, 2},
    {"ta", "hyph_ta_IN.dic", 2, 2}, {"te", "hyph_te_IN.dic", 2, 2}, {"tr", "", 2, 2},
    {"tk", "", 2, 2},               {"uk", "hyph_uk_UA.dic", 2, 2},
};

// Indic scripts break without a visible hyphen.
constexpr std::string_view kZeroWidth[] = {"as", "bn", "gu", "hi", "kn", "ml",
                                           "mr", "or", "pa", "sa", "ta", "te"};

// Matches only the primary subtag, ignoring ASCII case: "PT-br" becomes "pt". An empty tag counts
// as English. The result points into the static table, so it does not expire.
const Language* language_of(std::string_view tag) {
  if (tag.empty()) tag = "en";
  const std::string_view primary = tag.substr(0, tag.find('-'));
  if (primary.size() != 2) return nullptr;
  std::string code(primary);
  for (char& c : code)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& lang : kLanguages)
    if (lang.code == code) return &lang;
  return nullptr;
}

struct DictDeleter {
  void operator()(HyphenDict* d) const { hnj_hyphen_free(d); }
};

// Loaded dictionaries, per thread like the rest of a font system's scratch.
HyphenDict* dictionary(const Language& lang) {
  // The string_view keys stay valid because they view literals in kLanguages. Languages that name
  // the same file share an entry, as nb and no do.
  thread_local std::map<std::string_view, std::unique_ptr<HyphenDict, DictDeleter>> cache;
  if (lang.dictionary.empty()) return nullptr;
  auto it = cache.find(lang.dictionary);
  if (it == cache.end()) {
    const std::string path = "/usr/share/hyphen/" + std::string(lang.dictionary);
    // A failed load is stored as null, so a thread tries the file once rather than for every
    // block.
    it = cache.emplace(lang.dictionary, hnj_hyphen_load(path.c_str())).first;
  }
  return it->second.get();
}

struct Char {
  std::size_t offset;  // in the text
  char32_t c;
};

std::vector<Char> decode(std::string_view s) {
  std::vector<Char> out;
  const auto* b = reinterpret_cast<const std::uint8_t*>(s.data());
  for (int32_t i = 0; i < static_cast<int32_t>(s.size());) {
    // U8_NEXT moves i past the character, so its start is saved first. An ill-formed sequence
    // gives a negative value and becomes U+FFFD, while offset still points at the original bytes.
    const int32_t at = i;
    UChar32 c = 0;
    U8_NEXT(b, i, static_cast<int32_t>(s.size()), c);
    out.push_back({static_cast<std::size_t>(at), c < 0 ? 0xFFFDU : static_cast<char32_t>(c)});
  }
  return out;
}

// The word lower-cased in the dictionary's encoding; none when a character
// cannot be encoded.
std::optional<std::string> encode(
    const HyphenDict& dict, const std::vector<Char>& word) {
  std::string out;
  if (dict.utf8) {
    for (std::size_t k = 0; k < word.size(); ++k) {
      // u_tolower maps one code point to one code point, so the result keeps the character count
      // of word and marks can be matched by index.
      const auto lower = static_cast<UChar32>(u_tolower(static_cast<UChar32>(word[k].c)));
      char buf[4];
      int32_t n = 0;
      UBool error = false;
      U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, 4, lower, error);
      if (error) return std::nullopt;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(dict.cset, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // Stop makes an unencodable character an error; the default callback would substitute another
  // one and the patterns would run on a different word.
  ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  bool ok = U_SUCCESS(status);
  for (std::size_t k = 0; ok && k < word.size(); ++k) {
    const auto lower = static_cast<UChar32>(u_tolower(static_cast<UChar32>(word[k].c)));
    UChar u[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(u, n, lower);
    char buf[8];
    status = U_ZERO_ERROR;
    const int32_t len = ucnv_fromUChars(cnv, buf, 8, u, n, &status);
    // One byte per character keeps byte k equal to character k, which syllables relies on when it
    // reads the marks. Anything longer rejects the whole word.
    if (U_FAILURE(status) || len != 1) {
      ok = false;
      break;
    }
    out.push_back(buf[0]);
  }
  ucnv_close(cnv);
  if (!ok) return std::nullopt;
  return out;
}

// Character counts before which a break is allowed inside the word.
std::vector<std::size_t> syllables(HyphenDict& dict, const std::vector<Char>& word, int left,
                                   int right) {
  std::vector<std::size_t> out;
  const auto bytes = encode(dict, word);
  if (!bytes) return out;
  // libhyphen requires the mark buffer to be five bytes longer than the word.
  std::vector<char> marks(bytes->size() + 5, 0);
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  if (hnj_hyphen_hyphenate2(&dict, bytes->c_str(), static_cast<int>(bytes->size()), marks.data(),
                            nullptr, &rep, &pos, &cut) != 0) {
    return out;
  }
  // libhyphen marks characters, not bytes (it folds UTF-8 marks back onto
  // their characters): an odd mark after character k is a break there.
  for (std::size_t k = 0; k + 1 < word.size(); ++k) {
    if ((marks[k] & 1) == 0) continue;
    if (rep != nullptr && rep[k] != nullptr) continue;  // non-standard: spelling changes
    // In a six-letter word with limits 2 and 3, a mark at k = 1 gives 2 before and 4 after and is
    // kept; one at k = 3 gives 4 and 2 and is dropped.
    const std::size_t before = k + 1;
    if (before < static_cast<std::size_t>(left)) continue;
    if (word.size() - before < static_cast<std::size_t>(right)) continue;
    out.push_back(before);
  }
  // libhyphen allocates these arrays and leaves them to the caller. rep stays null when no
  // replacement was needed, and free accepts its null entries.
  if (rep != nullptr) {
    for (std::size_t i = 0; i < bytes->size(); ++i) std::free(rep[i]);
    std::free(rep);
  }
  std::free(pos);
  std::free(cut);
  return out;
}

void append_utf8(std::string& s, char32_t c) {
  char buf[4];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, 4, static_cast<UChar32>(c), error);
  if (!error) s.append(buf, static_cast<std::size_t>(n));
}

// Must agree with what append_utf8 writes, because the offset maps add this length for an
// insertion: 2 for U+00AD, 3 for U+200B.
std::size_t utf8_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

icu::BreakIterator* word_iterator() {
  // Initialised once per thread, so a failed creation stays null there. The iterator's current
  // text is shared too, so one use must finish before the next begins.
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> w(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) w.reset();
    return w;
  }();
  return it.get();
}

}  // namespace

// Depends on the language alone; prepare checks separately for a dictionary. at_break looks for
// the soft hyphen's bytes, so a break at U+200B gets no drawn hyphen.
std::optional<char32_t> inserted_character(std::string_view language) {
  const Language* lang = language_of(language);
  if (lang == nullptr) return std::nullopt;
  for (auto code : kZeroWidth)
    if (code == lang->code) return U'\u200B';
  return U'\u00AD';
}

// Maps a shaped offset back to the source, measuring from the last insertion at or before o.
// Offsets inside the inserted character collapse onto its source position. With a soft hyphen at
// source 2, shaped 2 and base 0: 1 gives 1, 2 to 4 give 2, and 5 gives 3.
std::size_t TextSource::index(std::size_t o) const {
  const auto it = std::upper_bound(insertions.begin(), insertions.end(), o,
                                   [](std::size_t v, const Insertion& i) { return v < i.shaped; });
  if (it == insertions.begin()) return o + base;
  const Insertion& ins = *(it - 1);
  const std::size_t past = ins.shaped + utf8_len(ins.ch);
  return ins.source + (o > past ? o - past : 0) + base;
}

// The opposite direction. A position exactly at an insertion maps past the inserted character:
// with soft hyphens at source 2 and 5, shaped 2 and 7, 2 gives 4 and 5 gives 9. Positions below
// base clamp to 0.
std::size_t TextSource::shaped(std::size_t p) const {
  const std::size_t s = p > base ? p - base : 0;
  const auto it = std::upper_bound(insertions.begin(), insertions.end(), s,
                                   [](std::size_t v, const Insertion& i) { return v < i.source; });
  if (it == insertions.begin()) return s;
  const Insertion& ins = *(it - 1);
  return s + ins.shaped + utf8_len(ins.ch) - ins.source;
}

// Returns no block when nothing was inserted, and the plain map then goes with the original. text
// must be the run texts joined in order, because runs are cut from it by length; base is its start
// in source offsets. The first run's language decides for the whole block.
std::pair<std::optional<deck_model::TextBlock>, TextSource> prepare(
    const deck_model::TextBlock& block, std::string_view text, std::size_t base) {
  TextSource plain = TextSource::from_start(base);
  if (block.flow.hyphens != deck_model::Hyphens::Auto) return {std::nullopt, plain};
  const std::string_view tag =
      block.runs.empty() ? std::string_view() : std::string_view(block.runs[0].style.typography.language);
  const Language* lang = language_of(tag);
  const auto ch = inserted_character(tag);
  if (lang == nullptr || !ch) return {std::nullopt, plain};
  HyphenDict* dict = dictionary(*lang);
  if (dict == nullptr) return {std::nullopt, plain};

  TextSource source = plain;
  icu::BreakIterator* words = word_iterator();
  if (words == nullptr) return {std::nullopt, plain};
  UErrorCode status = U_ZERO_ERROR;
  UText ut = UTEXT_INITIALIZER;
  // Over a UTF-8 UText the iterator reports byte offsets, so a and b can slice text directly.
  utext_openUTF8(&ut, text.data(), static_cast<int64_t>(text.size()), &status);
  words->setText(&ut, status);
  std::size_t inserted = 0;
  for (int32_t a = words->first(), b = words->next(); U_SUCCESS(status) && b != icu::BreakIterator::DONE;
       a = b, b = words->next()) {
    const std::string_view segment = text.substr(static_cast<std::size_t>(a),
                                                 static_cast<std::size_t>(b - a));
    if (segment.find("\xC2\xAD") != std::string_view::npos) continue;  // the author's own breaks
    const auto word = decode(segment);
    const bool alphabetic = std::any_of(word.begin(), word.end(), [](const Char& c) {
      return u_isUAlphabetic(static_cast<UChar32>(c.c)) != 0;
    });
    if (!alphabetic) continue;
    for (const std::size_t k : syllables(*dict, word, lang->left, lang->right)) {
      const std::size_t at = static_cast<std::size_t>(a) + word[k].offset;
      // The shaped offset is the source offset plus the bytes inserted so far: soft hyphens at 2
      // and 5 are recorded at 2 and 7. Segments and syllables both ascend, so the list comes out
      // sorted for the binary searches in TextSource.
      source.insertions.push_back({at, at + inserted, *ch});
      inserted += utf8_len(*ch);
    }
  }
  utext_close(&ut);
  if (source.insertions.empty()) return {std::nullopt, plain};

  deck_model::TextBlock copy;
  copy.align = block.align;
  copy.line_height = block.line_height;
  copy.flow = block.flow;
  std::size_t run_start = 0, next = 0;
  for (std::size_t r = 0; r < block.runs.size(); ++r) {
    const auto& run = block.runs[r];
    const std::size_t run_end = run_start + run.text.size();
    deck_model::TextRun out;
    out.style = run.style;
    std::size_t at = run_start;
    // An insertion on a run boundary goes to the end of the earlier run: if run 0 ends at 5, a
    // break at 5 takes run 0's style.
    while (next < source.insertions.size() && source.insertions[next].source <= run_end &&
           (source.insertions[next].source > run_start || r == 0)) {
      const Insertion& ins = source.insertions[next++];
      out.text.append(text.substr(at, ins.source - at));
      append_utf8(out.text, ins.ch);
      at = ins.source;
    }
    // Runs are copied one for one, even empty ones, so a run index means the same in both blocks.
    out.text.append(text.substr(at, run_end - at));
    copy.runs.push_back(std::move(out));
    run_start = run_end;
  }
  return {std::move(copy), std::move(source)};
}

// Decides from the shaped text, so a soft hyphen typed in the source is treated like an inserted
// one. The result holds indices into this Shaped and must be used with it.
std::optional<LineHyphen> at_break(const Shaped& shaped, std::size_t n) {
  const richtext::Layout& layout = shaped.layout;
  if (n >= layout.lines.size()) return std::nullopt;
  const richtext::Line& line = layout.lines[n];
  if (line.reason != richtext::BreakReason::Regular) return std::nullopt;
  const std::string& text = layout.text;
  const std::size_t e = line.end;
  if (e < 2 || text.compare(e - 2, 2, "\xC2\xAD") != 0) return std::nullopt;
  // With white space next, the line could break there without the soft hyphen, so no hyphen is
  // shown.
  if (e < text.size()) {
    auto i = static_cast<int32_t>(e);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i,
            static_cast<int32_t>(text.size()), c);
    if (c >= 0 && u_isUWhiteSpace(c)) return std::nullopt;
  }
  if (e - 2 == 0) return std::nullopt;
  // For "hy", a soft hyphen and "phen", with the line ending at byte 4, this is byte 1, the y. The
  // cluster holding it supplies the hyphen's font and size.
  const std::size_t before = e - 3;  // a byte of the character before the hyphen
  for (const auto& li : line.items) {
    if (li.kind != richtext::Item::Kind::Run) continue;
    const richtext::Run& run = layout.runs[li.index];
    for (std::uint32_t c = li.first; c < li.last; ++c) {
      const auto& cl = run.clusters[c];
      if (cl.start > before || before >= cl.end) continue;
      if (!run.font) return std::nullopt;
      auto glyph = run.font.glyph(U'\u2010');
      if (!glyph) glyph = run.font.glyph(U'-');
      if (!glyph) return std::nullopt;
      const auto advance = richtext::glyph_advance(run.font, *glyph, run.size, run.variations);
      if (!advance) return std::nullopt;
      return LineHyphen{n, li.index, c, *glyph, *advance};
    }
  }
  return std::nullopt;
}

std::optional<Mark> LineHyphen::mark(const Shaped& shaped, const TextSource& source, double x,
                                     double y) const {
  const richtext::Layout& layout = shaped.layout;
  if (line >= layout.lines.size() || run >= layout.runs.size()) return std::nullopt;
  const richtext::Line& l = layout.lines[line];
  const richtext::Run& r = layout.runs[run];
  if (!r.font) return std::nullopt;
  std::optional<double> visual;
  for (const auto& pc : richtext::placed_clusters(layout, l)) {
    if (pc.run == run && pc.cluster == cluster) {
      // The hyphen follows the cluster in reading direction. For a cluster at 40 with advance 8
      // and a hyphen 5 wide, left-to-right text puts it at 48 to 53, right-to-left text at 35 to
      // 40.
      visual = r.rtl() ? pc.x - advance : pc.x + r.clusters[cluster].advance;
      break;
    }
  }
  if (!visual) return std::nullopt;
  Mark m;
  m.x0 = *visual + x;
  m.x1 = m.x0 + advance;
  const double baseline = y + l.baseline;
  Pen pen(m.path);
  if (!richtext::glyph_outline(r.font, glyph, r.size, r.variations, pen)) return std::nullopt;
  // The outline is moved before the decorations are added, because rect already uses final
  // coordinates and would be shifted twice.
  m.path.translate(m.x0, baseline);
  const TextBrush& brush = shaped.brush(r);
  // At size 20 the bars are 1.2 thick; at size 10 the minimum of 1 applies.
  const double thickness = std::max(0.06 * r.size, 1.0);
  const auto rect = [&](double top) {
    m.path.commands.push_back({Verb::Move, {m.x0, top}});
    m.path.commands.push_back({Verb::Line, {m.x1, top}});
    m.path.commands.push_back({Verb::Line, {m.x1, top + thickness}});
    m.path.commands.push_back({Verb::Line, {m.x0, top + thickness}});
    m.path.commands.push_back({Verb::Close, {}});
  };
  if (brush.underline) rect(baseline + 0.11 * r.size);
  if (brush.strikethrough) rect(baseline - 0.27 * r.size);
  m.y0 = y + l.top;
  m.y1 = y + l.bottom;
  m.color = brush.color;
  // The hyphen has no source text here, so it reports the cluster it follows, and selections and
  // link hits treat the two alike.
  m.source_index = source.index(r.clusters[cluster].start);
  return m;
}

// Font outlines have y pointing up and the layout has it pointing down, so the Pen methods that
// take points negate y. Points stay relative to the glyph origin until mark translates them.
void Pen::move_to(float x, float y) { path_.commands.push_back({Verb::Move, {x, -y}}); }
void Pen::line_to(float x, float y) { path_.commands.push_back({Verb::Line, {x, -y}}); }
void Pen::quad_to(float cx, float cy, float x, float y) {
  path_.commands.push_back({Verb::Quad, {cx, -cy, x, -y}});
}
void Pen::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  path_.commands.push_back({Verb::Cubic, {c1x, -c1y, c2x, -c2y, x, -y}});
}
void Pen::close() { path_.commands.push_back({Verb::Close, {}}); }

}  // namespace hyphens
}  // namespace deck_text
