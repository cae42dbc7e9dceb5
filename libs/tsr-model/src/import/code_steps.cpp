// Rewriting code-steps blocks into option lines and one code block: fences,
// directive fields, and the mark specifications with their anchors.
#include "tsr_model/import/code_steps.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "../decimal_id.hpp"
#include "json_text/write.hpp"
#include "tsr_model/props/value.hpp"
#include "tsr_model/walkthrough/model.hpp"

namespace tsr_model::import::code_steps {

namespace {

std::string_view trim(std::string_view text) { return props::trim_unicode_space(text); }
bool blank(std::string_view text) { return trim(text).empty(); }

std::string_view trim_start(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (trimmed.empty()) return trimmed;
  return text.substr(static_cast<std::size_t>(trimmed.data() - text.data()));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::string join(std::span<const std::string> parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

std::string curly(std::string_view text) {
  std::string out = "\u201c";
  out.append(text).append("\u201d");
  return out;
}

bool is_directive(std::string_view line) { return line.starts_with("::") && !line.starts_with(":::"); }

// The fences of a block, or the warning that rejects it.
struct ReadFences {
  std::vector<Fence> fences;
  std::size_t end = 0;  // after the last closing line
};

std::expected<ReadFences, std::string> read_fences(std::span<const std::string> lines, std::size_t index) {
  ReadFences out;
  out.end = index;
  std::size_t i = index;
  for (;;) {
    while (i < lines.size() && blank(lines[i])) ++i;
    if (i >= lines.size()) break;
    auto marker = fence_open(lines[i]);
    if (!marker) break;
    Fence fence;
    fence.marker = std::move(*marker);
    const std::string_view opening = trim_start(lines[i]);
    const std::string_view info = trim(opening.substr(fence.marker.size()));
    const auto info_words = words(info);
    if (!info_words.empty() && info_words.front().find('=') == std::string_view::npos) {
      fence.lang = std::string(info_words.front());
    }
    for (const std::string_view word : info_words) {
      const auto equals = word.find('=');
      if (equals == std::string_view::npos) continue;
      std::string_view value = word.substr(equals + 1);
      while (value.starts_with('"')) value.remove_prefix(1);
      while (value.ends_with('"')) value.remove_suffix(1);
      const std::string_view key = word.substr(0, equals);
      if (key == "step") {
        fence.step = std::string(value);
      } else {
        fence.attrs.emplace_back(std::string(key), std::string(value));
      }
    }
    std::size_t close = i + 1;
    while (close < lines.size() && !fence_close(lines[close], fence.marker)) ++close;
    if (close >= lines.size()) return std::unexpected(std::string("A code-steps fence is not closed."));
    fence.code = join(lines.subspan(i + 1, close - i - 1), "\n");
    out.fences.push_back(std::move(fence));
    i = close + 1;
    out.end = i;
  }
  return out;
}

// A fence named by its step or by its index counted from 0.
std::optional<std::size_t> find_fence(std::span<const Fence> fences, std::string_view name) {
  for (std::size_t i = 0; i < fences.size(); ++i) {
    if (fences[i].step == name) return i;
  }
  if (const auto index = detail::decimal_id(name); index && *index < fences.size()) {
    return static_cast<std::size_t>(*index);
  }
  return std::nullopt;
}

struct Anchor {
  std::string side;  // "at" or "to"
  Tok token;
};

// A pattern as written: "^" anchors it at a line start, a final "$" not
// written "\$" at a line end; "\/" and "\$" stand for the plain characters.
struct PlainPattern {
  std::string text;
  bool at_start = false;
  bool at_end = false;
};

PlainPattern plain_pattern(std::string_view pattern) {
  PlainPattern out;
  while (pattern.starts_with('^')) {
    pattern.remove_prefix(1);
    out.at_start = true;
  }
  if (pattern.ends_with('$') && !(pattern.size() >= 2 && pattern[pattern.size() - 2] == '\\')) {
    pattern.remove_suffix(1);
    out.at_end = true;
  }
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\' && i + 1 < pattern.size() && (pattern[i + 1] == '/' || pattern[i + 1] == '$')) continue;
    out.text.push_back(pattern[i]);
  }
  return out;
}

// Where a pattern anchors in the code: a byte offset, or none when absent.
std::optional<std::size_t> find_pattern(std::string_view code, const PlainPattern& pattern, unsigned occurrence) {
  const std::string& text = pattern.text;
  const bool at_start = pattern.at_start;
  const bool at_end = pattern.at_end;
  unsigned wanted = occurrence == 0 ? 1 : occurrence;
  if (!at_start && !at_end) {
    std::size_t from = 0;
    while (from <= code.size()) {
      const auto at = code.find(text, from);
      if (at == std::string_view::npos) return std::nullopt;
      if (--wanted == 0) return at;
      from = at + std::max<std::size_t>(text.size(), 1);
    }
    return std::nullopt;
  }
  std::size_t offset = 0;
  for (;;) {
    const auto newline = code.find('\n', offset);
    const std::string_view line =
        code.substr(offset, newline == std::string_view::npos ? std::string_view::npos : newline - offset);
    const bool match = at_start && at_end ? line == text : at_start ? line.starts_with(text) : line.ends_with(text);
    if (match && --wanted == 0) return at_start ? offset : offset + line.size() - text.size();
    if (newline == std::string_view::npos) return std::nullopt;
    offset = newline + 1;
  }
}

}  // namespace

std::optional<std::string> fence_open(std::string_view line) {
  const std::string_view rest = trim_start(line);
  if (rest.empty() || (rest.front() != '`' && rest.front() != '~')) return std::nullopt;
  const char c = rest.front();
  const std::size_t run = std::min(rest.find_first_not_of(c), rest.size());
  if (run < 3) return std::nullopt;
  return std::string(rest.substr(0, run));
}

bool fence_close(std::string_view line, std::string_view marker) {
  const std::string_view text = trim(line);
  const char c = marker.empty() ? '`' : marker.front();
  return text.size() >= marker.size() && std::ranges::all_of(text, [c](char x) { return x == c; });
}

std::string quote(std::string_view text) {
  std::string out;
  json_text::append_string(out, text);
  return out;
}

std::vector<std::string> split_fields(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  bool in_quote = false;
  bool in_pattern = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      current.push_back(c);
      if (i + 1 < text.size()) current.push_back(text[++i]);
    } else if (c == '"' && !in_pattern) {
      in_quote = !in_quote;
      current.push_back(c);
    } else if (c == '/' && !in_quote) {
      if (trim_start(current).starts_with("mark:")) in_pattern = !in_pattern;
      current.push_back(c);
    } else if (c == ',' && !in_quote && !in_pattern) {
      out.push_back(std::move(current));
      current.clear();
      in_quote = false;
      in_pattern = false;
    } else {
      current.push_back(c);
    }
  }
  if (!blank(current)) out.push_back(std::move(current));
  return out;
}

std::expected<std::vector<Tok>, std::string> tokens(std::string_view spec) {
  std::vector<Tok> out;
  std::size_t i = 0;
  const std::size_t n = spec.size();
  for (;;) {
    while (i < n && is_space(spec[i])) ++i;
    if (i >= n) break;
    if (spec[i] == '"') {
      std::string text;
      std::size_t j = i + 1;
      bool closed = false;
      while (j < n) {
        if (spec[j] == '\\' && j + 1 < n) {
          text.push_back(spec[j + 1]);
          j += 2;
        } else if (spec[j] == '"') {
          closed = true;
          break;
        } else {
          text.push_back(spec[j++]);
        }
      }
      if (!closed) return std::unexpected(std::string("a quote is not closed"));
      out.emplace_back(tok::Quoted{std::move(text)});
      i = j + 1;
    } else if (spec[i] == '/') {
      std::string text;
      std::size_t j = i + 1;
      bool closed = false;
      while (j < n) {
        if (spec[j] == '\\' && j + 1 < n && spec[j + 1] == '/') {
          text.append("\\/");
          j += 2;
        } else if (spec[j] == '/') {
          closed = true;
          break;
        } else {
          text.push_back(spec[j++]);
        }
      }
      if (!closed) return std::unexpected(std::string("a /pattern/ is not closed"));
      std::size_t k = j + 1;
      while (k < n && spec[k] >= '0' && spec[k] <= '9') ++k;
      unsigned occurrence = 1;
      if (k > j + 1) {
        unsigned parsed = 0;
        const auto [end, error] = std::from_chars(spec.data() + j + 1, spec.data() + k, parsed);
        if (error == std::errc{} && end == spec.data() + k) occurrence = parsed;
      }
      out.emplace_back(tok::Pattern{std::move(text), occurrence});
      i = k;
    } else if (spec.substr(i).starts_with("->")) {
      out.emplace_back(tok::Arrow{});
      i += 2;
    } else {
      const std::size_t start = i;
      while (i < n && !is_space(spec[i])) ++i;
      const std::string_view word = spec.substr(start, i - start);
      if (word.starts_with("..@") && word.size() > 3) {
        out.emplace_back(tok::Until{std::string(word.substr(3))});
      } else if (word == "..end") {
        out.emplace_back(tok::Until{"end"});
      } else if (word.starts_with('@') && word.size() > 1) {
        out.emplace_back(tok::At{std::string(word.substr(1))});
      } else if (word.size() >= 2 && word.front() == 'L' &&
                 std::ranges::all_of(word.substr(1), [](char c) { return (c >= '0' && c <= '9') || c == ':' || c == '-'; })) {
        out.emplace_back(tok::Lines{std::string(word)});
      } else {
        out.emplace_back(tok::Word{std::string(word)});
      }
    }
  }
  return out;
}

std::expected<std::vector<std::pair<std::string, std::string>>, std::string> mark(std::string_view spec,
                                                                                   std::span<const Fence> fences) {
  auto toks = tokens(spec);
  if (!toks) return std::unexpected(std::move(toks.error()));
  const auto* first = toks->empty() ? nullptr : std::get_if<tok::Word>(&toks->front());
  const auto kind = first ? walkthrough::parse_mark_kind(first->text) : std::nullopt;
  if (!kind) {
    return std::unexpected(
        std::string("it starts with its kind (highlight, label, arrow, bracket, badge, inline, strike)"));
  }
  const std::string_view kind_id = walkthrough::id(*kind);
  std::vector<Anchor> anchors;
  bool next_to = false;
  std::size_t fence = 0;
  std::optional<std::string> until, text, placement, side, head, style;
  bool dashed = false;
  const auto styles = walkthrough::styles(*kind);
  for (std::size_t i = 1; i < toks->size(); ++i) {
    const Tok& token = (*toks)[i];
    if (std::holds_alternative<tok::Pattern>(token) || std::holds_alternative<tok::Lines>(token)) {
      anchors.push_back({next_to ? "to" : "at", token});
      next_to = false;
    } else if (std::holds_alternative<tok::Arrow>(token)) {
      next_to = true;
    } else if (const auto* at = std::get_if<tok::At>(&token)) {
      const auto found = find_fence(fences, at->text);
      if (!found) return std::unexpected("no fence is named " + curly(at->text));
      fence = *found;
    } else if (const auto* until_token = std::get_if<tok::Until>(&token)) {
      if (until_token->text == "end") {
        until = "end";
      } else {
        const auto found = find_fence(fences, until_token->text);
        if (!found) return std::unexpected("no fence is named " + curly(until_token->text));
        until = std::to_string(*found);
      }
    } else if (const auto* quoted = std::get_if<tok::Quoted>(&token)) {
      text = quote(quoted->text);
    } else if (const auto* word = std::get_if<tok::Word>(&token)) {
      const std::string& w = word->text;
      if (w == "left" || w == "right") {
        (*kind == walkthrough::MarkKind::Bracket ? side : placement) = w;
      } else if (w == "free" || w == "auto" || w == "above" || w == "below") {
        placement = w;
      } else if (*kind == walkthrough::MarkKind::Arrow && (w == "both" || w == "dot" || w == "none")) {
        head = w;
      } else if (w == "dashed") {
        dashed = true;
      } else if (std::ranges::any_of(styles, [&w](const auto& s) { return s.first == w; })) {
        style = w;
      } else {
        return std::unexpected(curly(w) + " is not a style, a placement or an option of a " + std::string(kind_id));
      }
    }
  }

  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back("", std::string(kind_id));
  const std::string_view code = fence < fences.size() ? std::string_view(fences[fence].code) : std::string_view();
  for (const auto& anchor : anchors) {
    if (const auto* lines = std::get_if<tok::Lines>(&anchor.token)) {
      out.emplace_back(anchor.side, lines->text);
    } else {
      const auto& pattern = std::get<tok::Pattern>(anchor.token);
      const PlainPattern plain = plain_pattern(pattern.text);
      const auto offset = find_pattern(code, plain, pattern.occurrence);
      if (!offset) return std::unexpected("/" + pattern.text + "/ is not in the code of its fence");
      out.emplace_back(anchor.side, quote(plain.text));
      out.emplace_back(anchor.side + "-hint", std::to_string(*offset));
    }
    if (fence + 1 < fences.size()) out.emplace_back(anchor.side + "-version", std::to_string(fence + 1));
  }
  out.emplace_back("from", fence == 0 ? std::string("start") : std::to_string(fence));
  if (until) out.emplace_back("until", *until);
  if (dashed) out.emplace_back("dashed", "true");
  if (head) out.emplace_back("head", *head);
  if (placement) out.emplace_back("placement", *placement);
  if (side) out.emplace_back("side", *side);
  if (style) out.emplace_back("style", *style);
  if (text) out.emplace_back("text", *text);
  return out;
}

std::optional<Replacement> walkthrough(std::span<const std::string> lines, std::size_t index,
                                       std::span<const std::string> fields, std::vector<std::string>& warnings) {
  auto read = read_fences(lines, index);
  if (!read) {
    warnings.push_back(std::move(read.error()));
    return std::nullopt;
  }
  const auto& fences = read->fences;
  if (fences.empty()) {
    warnings.emplace_back("\u201c" "code-steps\u201d needs the code's versions as fences right after it.");
    return std::nullopt;
  }

  std::vector<std::string> kept;
  for (const auto& field : fields) {
    const std::string_view trimmed = trim(field);
    if (!trimmed.empty() && trimmed != "code-steps") kept.emplace_back(trimmed);
  }
  std::vector<std::string> specs;
  std::size_t next = read->end;
  for (std::size_t i = next;;) {
    while (i < lines.size() && blank(lines[i])) ++i;
    if (i >= lines.size() || !is_directive(lines[i])) break;
    const auto line_fields = split_fields(std::string_view(lines[i]).substr(2));
    if (std::ranges::none_of(line_fields, [](const std::string& f) { return trim_start(f).starts_with("mark:"); })) {
      break;
    }
    for (const auto& field : line_fields) {
      const std::string_view start = trim_start(field);
      if (start.starts_with("mark:")) {
        specs.emplace_back(trim(start.substr(5)));
      } else if (!blank(field)) {
        kept.emplace_back(trim(field));
      }
    }
    next = ++i;
  }

  std::vector<std::string> generated;
  const std::size_t n = fences.size();
  for (std::size_t v = 1; v < n; ++v) {
    const auto& fence = fences[v - 1];
    generated.push_back("version-" + std::to_string(v) + ": " + quote(fence.code));
    if (fence.step) generated.push_back("version-" + std::to_string(v) + "-name: " + quote(*fence.step));
  }
  for (std::size_t k = 1; k < n; ++k) {
    const std::string key = "step-" + std::to_string(k);
    generated.push_back(key + ": " + (k == n - 1 ? std::string("final") : std::to_string(k + 1)));
    for (const auto& [name, value] : fences[k].attrs) generated.push_back(key + "-" + name + ": " + quote(value));
  }
  std::uint64_t first_mark = 1;
  for (const auto& option : kept) {
    if (!option.starts_with("mark-")) continue;
    const std::string_view rest = std::string_view(option).substr(5);
    const auto digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
    if (digits == 0) continue;
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + digits, number);
    if (error != std::errc{} || number == std::numeric_limits<std::uint64_t>::max()) continue;
    first_mark = std::max(first_mark, number + 1);
  }
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const std::string prefix = "mark-" + std::to_string(first_mark + i);
    auto options = mark(specs[i], fences);
    if (!options) {
      warnings.push_back("Code mark " + curly(specs[i]) + ": " + options.error());
      continue;
    }
    for (const auto& [key, value] : *options) {
      generated.push_back((key.empty() ? prefix : prefix + "-" + key) + ": " + value);
    }
  }

  Replacement out;
  out.next = next;
  if (!kept.empty()) out.lines.push_back(":: " + join(kept, ", "));
  out.lines.push_back(":: " + join(generated, ", "));
  const Fence& last = fences.back();
  out.lines.push_back(last.marker + last.lang);
  if (!last.code.empty()) {
    std::string_view code = last.code;
    for (;;) {
      const auto newline = code.find('\n');
      out.lines.emplace_back(code.substr(0, newline));
      if (newline == std::string_view::npos) break;
      code.remove_prefix(newline + 1);
    }
  }
  out.lines.push_back(last.marker);
  return out;
}

std::string expand(std::string_view text, std::vector<std::string>& warnings) {
  if (text.find("code-steps") == std::string_view::npos) return std::string(text);
  std::vector<std::string> lines;
  {
    std::string_view rest = text;
    for (;;) {
      const auto newline = rest.find('\n');
      if (newline == std::string_view::npos) {
        if (!rest.empty()) lines.emplace_back(rest);
        break;
      }
      std::string_view line = rest.substr(0, newline);
      if (line.ends_with('\r')) line.remove_suffix(1);
      lines.emplace_back(line);
      rest.remove_prefix(newline + 1);
    }
  }
  std::vector<std::string> out;
  out.reserve(lines.size());
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string& line = lines[i];
    if (const auto marker = fence_open(line)) {
      out.push_back(line);
      ++i;
      while (i < lines.size()) {
        out.push_back(lines[i]);
        if (fence_close(lines[i++], *marker)) break;
      }
      continue;
    }
    if (is_directive(line)) {
      const auto fields = split_fields(std::string_view(line).substr(2));
      if (std::ranges::any_of(fields, [](const std::string& f) { return trim(f) == "code-steps"; })) {
        if (auto replaced = walkthrough(lines, i + 1, fields, warnings)) {
          for (auto& emitted : replaced->lines) out.push_back(std::move(emitted));
          i = replaced->next;
          continue;
        }
      }
    }
    out.push_back(line);
    ++i;
  }
  std::string result = join(out, "\n");
  if (text.ends_with('\n')) result.push_back('\n');
  return result;
}

}  // namespace tsr_model::import::code_steps
