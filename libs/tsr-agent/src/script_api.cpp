/*
 * Answers searches of the scripting documentation with JSON text. script_api reads a query, a kind
 * and a page, breaks the query into lower-case words, and lets the kind choose the source: the
 * event guide, the examples, the language primer or the API reference. Entries from the searched
 * sources are scored by how many words they contain, collected as hits, and passed to paged, which
 * sorts them and cuts out one page. Nothing is kept between calls, so a caller walks through the
 * results by repeating the query with the next page number.
 */
#include "tsr_agent/script_api.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "json_text/nlohmann.hpp"
#include "support.hpp"
#include "tsr_agent/scripting.hpp"
#include "tsr_script/api/registry.hpp"

namespace tsr_agent::scripting {

using nlohmann::json;

namespace {

// primer_points searches this text by line and keeps only lines that start with a digit. Each
// point must therefore stay on one line, with its newline at the very end, and begin with its
// number; a point split over two lines would lose its second half in searches. The title and the
// sentence below it appear only in rhai_primer.
constexpr std::string_view kPrimer =
    "# Rhai for JavaScript and Rust writers\n"
    "\n"
    "Scripts run with closures and modules switched off, 32-bit floats and 64-bit integers.\n"
    "\n"
    "1. let declares, const declares a constant; statements end in a semicolon; there is no var, "
    "no type annotation and no ++ (use x += 1).\n"
    "2. A fn sees only its parameters, not the variables around it; pass it what it needs (ctx).\n"
    "3. Anonymous functions exist but capture nothing (no closures).\n"
    "4. () stands for nothing (there is no null or undefined); a missing map key reads as (); a ?? "
    "b gives b when a is (); test with x == ().\n"
    "5. Integers and floats are different types (5 / 2 is 2, 5.0 / 2 is 2.5); mixed arithmetic "
    "gives a float, but the maths functions want floats (sin(1.0), not sin(1)); convert with "
    "to_float and to_int; the application's own functions and setters take either.\n"
    "6. Object maps are written with a leading # before the braces and read as m.a or by the key "
    "in brackets; arrays are [1, 2, 3] with len(), push(v) and for v in arr.\n"
    "7. Ranges: 0..10 excludes 10, 0..=10 includes it.\n"
    "8. if is an expression (let v = if a > 1 { \u2026 } else { \u2026 };); there is no ?: "
    "operator; switch has arms with =>, alternatives with a bar and _ as the default.\n"
    "9. Strings are in double quotes; templates are in back quotes with ${x}; + joins; "
    "to_string, parse_int and parse_float convert.\n"
    "10. x.f(a) is the same call as f(x, a): methods are functions whose first argument is the "
    "value.\n"
    "11. Values are copied on assignment: changing a copy of ctx.state.list leaves the list in "
    "the state as it was, so write it back or change it in place; handles (ctx.element, a slide, "
    "a layer) are not copies, and writing through any copy changes the slide.\n"
    "12. There are no classes, no this, no import and no eval; an error that no try \u2026 catch "
    "catches ends the call, and none of its changes apply.\n"
    "13. print goes nowhere useful; use ctx.log(x).\n"
    "14. Loops are loop, while and do \u2026 while, with break and continue; each call has a "
    "budget of 200 000 operations.\n"
    "15. A property of a call's result cannot be assigned (setting x on the result of "
    "ctx.slide.find directly is a compile error saying that the expression cannot be assigned "
    "to); name the result with let first and assign through the name.\n";

constexpr std::size_t kPageSize = 8;

// The root locale makes the result independent of the machine's language: under a Turkish default,
// "I" would not become "i" and searches would miss. Queries and searched text both pass through
// here, which is what makes matching ignore case.
std::string lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// Letters, digits, other numerals and the underscore make up words. Everything else separates
// them, so "build-in" is searched as "build" and "in".
bool is_word_char(UChar32 c) {
  if (c == '_') return true;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// "ctx.find(Slide)" gives "ctx", "find" and "slide". Repeated words are kept and so count twice in
// the scores. A query of punctuation alone gives an empty list, which script_api treats like no
// query.
std::vector<std::string> query_words(std::string_view query) {
  const std::string text = lower(query);
  std::vector<std::string> out;
  std::string word;
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t at = 0;
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c = 0;
    // Moves at past one whole code point, so start to at spans all its bytes and a multi-byte
    // letter is copied intact. Ill-formed bytes give a negative c and act as a separator.
    U8_NEXT(text.data(), at, length, c);
    if (c >= 0 && is_word_char(c)) {
      word.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // gathered.
      word.clear();
    }
  }
  // No separator follows a word that ends the query, so it is added here.
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// Counts the words that occur at least once, anywhere in the text, even inside a longer word: "in"
// matches "find". Repeats in the text add nothing.
std::size_t word_count(const std::vector<std::string>& words, std::string_view text) {
  const std::string lowered = lower(text);
  std::size_t n = 0;
  for (const auto& w : words)
    if (lowered.find(w) != std::string::npos) ++n;
  return n;
}

struct Hit {
  std::size_t score = 0;
  json value;
};

// A match in the name weighs 5, in the signature 2 and in the description 1, with 10 more when a
// word is the whole member name or path. A one-word query that equals the member and is found in
// name and signature but not in the description scores 10 + 5 + 2 = 17.
std::size_t api_score(const std::vector<std::string>& words, const tsr_script::api::ApiDoc& doc) {
  const std::string member = lower(doc.member());
  const std::string path = lower(doc.name);
  // Query words contain no dots, so equality with the whole path can only happen for a path
  // without any.
  const bool exact = std::any_of(words.begin(), words.end(),
                                 [&](const std::string& w) { return w == member || w == path; });
  return (exact ? 10 : 0) + 5 * word_count(words, doc.name) + 2 * word_count(words, doc.signature) +
         word_count(words, doc.description);
}

std::string paged(std::vector<Hit> hits, std::uint64_t page) {
  // Stable, so equal scores keep the order of their source. Without a query all scores are 0 and
  // the list comes out in its original order.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const Hit& a, const Hit& b) { return a.score > b.score; });
  json results = json::array();
  // Pages count from 0. Comparing by division first keeps page * kPageSize from overflowing for a
  // huge page number. With 20 hits, 20 / 8 is 2: page 2 starts at 16 and shows four, while page 3
  // skips all 20 and gives an empty list.
  const std::uint64_t skip = page > hits.size() / kPageSize ? hits.size() : page * kPageSize;
  for (std::size_t i = skip; i < hits.size() && i < skip + kPageSize; ++i)
    results.push_back(std::move(hits[i].value));
  // The first test bounds page, so the multiplication after it cannot overflow. With 20 hits, page
  // 1 gives 16 < 20 and more is true; page 2 gives 24 < 20 and it is false.
  const bool more = page < hits.size() && (page + 1) * kPageSize < hits.size();
  return detail::text(json{{"results", results}, {"page", page}, {"more", more}});
}

// Used by both the search results and doc_json, so an entry has the same shape in either place.
json doc_value(const tsr_script::api::ApiDoc& doc) {
  return json{{"path", doc.name},
              {"signature", doc.signature},
              {"summary", doc.description},
              {"example", doc.example}};
}

std::string event_guide() {
  return detail::text(json{
      {"triggers", json::array({"enter", "leave", "build-in", "build-out", "appear", "disappear",
                                "click", "swipe"})},
      {"slide_only", json::array({"enter", "leave"})},
      {"element_only", json::array({"build-in", "build-out"})},
      {"about",
       "enter: the slide arrived (after its transition). leave: a forward advance leaves the "
       "slide. build-in / build-out: the element's build starts. appear: the target is first "
       "visible; disappear: its build-out ends or the slide leaves. click / swipe: on the "
       "element (or anywhere on the slide for a slide script); a claimed click does not "
       "advance. A trigger may have a delay in seconds; swipe a direction; appear / disappear "
       "on a slide script a target element."},
      {"ctx_event",
       "ctx.event is #{ kind, x, y, direction }: x and y in slide pixels for a click or swipe, "
       "direction for a swipe; ctx.target is the element the event is about."}});
}

// The views point into kPrimer, which lives as long as the program, so they may be kept without
// copying.
std::vector<std::string_view> primer_points() {
  std::vector<std::string_view> out;
  std::string_view text = kPrimer;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.front() >= '0' && line.front() <= '9') out.push_back(line);
  }
  return out;
}

}  // namespace

std::string_view rhai_primer() { return kPrimer; }

json_text::Value doc_json(const tsr_script::api::ApiDoc& doc) {
  return json_text::from_nlohmann(doc_value(doc));
}

// Never fails: an argument that is absent or of the wrong type counts as not given, and an unknown
// kind falls through to a search of the whole reference.
std::string script_api(const json_text::Value& args) {
  const auto* query_value = detail::member(args, "query");
  const auto* kind_value = detail::member(args, "kind");
  const auto* page_value = detail::member(args, "page");
  const std::string_view query =
      query_value && query_value->is_string() ? std::string_view(query_value->as_string()) : "";
  const std::optional<std::string_view> kind =
      kind_value && kind_value->is_string()
          ? std::optional<std::string_view>(kind_value->as_string())
          : std::nullopt;
  const std::uint64_t page = page_value && page_value->is_number() &&
                                     page_value->number_kind() == json_text::NumberKind::Unsigned
                                 ? page_value->as_unsigned()
                                 : 0;
  const auto words = query_words(query);
  // Without words nothing can score, so everything is kept; otherwise an entry needs at least one
  // match.
  const auto keep = [&](std::size_t score) { return score > 0 || words.empty(); };

  if (kind == "event") return event_guide();

  std::vector<Hit> hits;
  if (kind == "example") {
    for (const auto& e : examples()) {
      const std::string title = header(e.source, "title").value_or(std::string(e.key));
      const std::string when = header(e.source, "when").value_or("");
      const auto params = header(e.source, "params");
      const std::string heading = std::string(e.key) + " " + title + " " + when;
      // The heading weighs three times the source: a word found in both gives 3 + 1 = 4, and one
      // found only in the code gives 1.
      const auto score = 3 * word_count(words, heading) + word_count(words, e.source);
      if (!keep(score)) continue;
      hits.push_back({score, json{{"example", e.key},
                                  {"title", title},
                                  {"when", when},
                                  {"params", params ? json(*params) : json(nullptr)},
                                  {"source", e.source}}});
    }
    return paged(std::move(hits), page);
  }
  if (kind == "rhai") {
    const auto points = primer_points();
    for (const auto line : points) {
      const auto score = word_count(words, line);
      if (keep(score)) hits.push_back({score, json(line)});
    }
    // Only a query that matches no point gets here. It receives the whole primer at once, without
    // the page and more fields that paged adds.
    if (hits.empty()) {
      json all = json::array();
      for (const auto line : points) all.push_back(line);
      return detail::text(json{{"results", all}});
    }
    return paged(std::move(hits), page);
  }

  const auto reference = tsr_script::api::reference();
  if (kind == kSceneKind) {
    for (const auto& doc : reference) {
      // The name alone decides what is listed. keep is not applied, so the query only changes the
      // order and entries scoring 0 stay in.
      if (lower(doc.name).find("scene") == std::string::npos) continue;
      hits.push_back(
          {3 * word_count(words, doc.name) + word_count(words, doc.description), doc_value(doc)});
    }
    if (hits.empty())
      return detail::text(json{{"results", json::array()},
                               {"note",
                                "This build has no ctx.scene: the 3D scene cannot be scripted. "
                                "Move elements instead."}});
    return paged(std::move(hits), page);
  }
  if (kind == "type") {
    for (const auto& doc : reference) {
      const auto type = lower(doc.type_name());
      // One query word must equal the type's name in full, so an empty query gives an empty page.
      // The remaining words only rank: "slide find" lists everything on a type named Slide,
      // entries mentioning find first.
      if (std::find(words.begin(), words.end(), type) == words.end()) continue;
      hits.push_back({api_score(words, doc), doc_value(doc)});
    }
    return paged(std::move(hits), page);
  }
  const bool globals_only = kind == "function";
  for (const auto& doc : reference) {
    if (globals_only && doc.type_name() != "Globals") continue;
    const auto score = api_score(words, doc);
    if (keep(score)) hits.push_back({score, doc_value(doc)});
  }
  return paged(std::move(hits), page);
}

}  // namespace tsr_agent::scripting
