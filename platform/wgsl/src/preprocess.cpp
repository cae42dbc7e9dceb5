// Conditional sections and named-module imports.
#include "wgsl/preprocess.hpp"

#include <map>
#include <set>

namespace wgsl {

namespace {

// Filters a shader source by its conditional sections and pastes in the text of the modules it
// imports. run walks the source line by line with a stack of Frames, one for each open section,
// and calls itself on the text of an imported module. Defines and import sets belong to the
// Preprocessor, so nested runs share them: a #define inside a module still holds for the
// importer's later lines. Defines steer conditions but are not substituted into kept text. The
// first error ends the whole expansion.
struct Frame {
  bool active;         // lines here are kept
  bool parent_active;  // the enclosing section is kept
  bool taken;          // some branch of this #if was kept
  bool seen_else;
  std::uint32_t offset;
};

// '\r' is stripped at the back so that directives in files with CRLF line ends still match.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Both parts are views into s, so the text behind s must outlive them. "define N 4" gives "define"
// and "N 4".
std::pair<std::string_view, std::string_view> split_word(std::string_view s) {
  s = trim(s);
  std::size_t i = 0;
  while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
  return {s.substr(0, i), trim(s.substr(i))};
}

class Preprocessor {
 public:
  explicit Preprocessor(const PreprocessOptions& o) : options_(o) {
    for (const auto& [k, v] : o.defines) defines_[k] = v;
  }

  // The source itself runs at depth 0 with an empty module name, which cannot clash with an import
  // because empty import names are rejected.
  std::expected<std::string, Diagnostic> run(std::string_view source, std::string_view module_name,
                                             int depth) {
    if (depth > 32)
      return std::unexpected(
          make_diagnostic(ErrorKind::Preprocess, "imports nest too deeply", Span{}, source));
    std::string out;
    std::vector<Frame> stack;
    std::size_t pos = 0;
    while (pos <= source.size()) {
      std::size_t end = source.find('\n', pos);
      if (end == std::string_view::npos) end = source.size();
      const std::string_view line = source.substr(pos, end - pos);
      const std::string_view body = trim(line);
      const bool active = stack.empty() || stack.back().active;
      // Errors on a directive point at its '#', past any indentation.
      const Span span{
          static_cast<std::uint32_t>(pos + (body.starts_with("#") ? line.find('#') : 0)),
          static_cast<std::uint32_t>(body.size())};
      auto error = [&](std::string msg) {
        return std::unexpected(
            make_diagnostic(ErrorKind::Preprocess, std::move(msg), span, source));
      };
      if (body.starts_with("#")) {
        auto [word, rest] = split_word(body.substr(1));
        if (word == "ifdef" || word == "ifndef" || word == "if") {
          bool cond = false;
          if (word == "if") {
            auto c = condition(rest);
            if (!c) return error("malformed #if condition '" + std::string(rest) + "'");
            cond = *c;
          } else {
            cond = defines_.contains(std::string(split_word(rest).first)) == (word == "ifdef");
          }
          // A frame is pushed even inside a dropped section, so that the nested #endif closes its
          // own #if and not the outer one.
          stack.push_back(Frame{active && cond, active, cond, false, span.offset});
        } else if (word == "else") {
          if (stack.empty() || stack.back().seen_else) return error("#else without #if");
          Frame& f = stack.back();
          f.seen_else = true;
          // Within a dropped parent both branches stay dropped, whatever the condition gave.
          f.active = f.parent_active && !f.taken;
          f.taken = true;
        } else if (word == "endif") {
          if (stack.empty()) return error("#endif without #if");
          stack.pop_back();
        } else if (!active) {
          // Directives inside a dropped section are ignored.
        } else if (word == "define") {
          auto [name, value] = split_word(rest);
          if (name.empty()) return error("#define needs a name");
          defines_[std::string(name)] = std::string(value);
        } else if (word == "define_import_path") {
        } else if (word == "import") {
          std::string name(split_word(rest).first);
          if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            name = name.substr(1, name.size() - 2);
          if (name.empty()) return error("#import needs a module name");
          // This test must come before the one on imported_: a module still being expanded is in
          // both sets, and a cycle would otherwise pass as a repeated import.
          if (name == module_name || importing_.contains(name))
            return error("module '" + name + "' imports itself");
          // A module's text goes in at its first import; later imports of it add just the line
          // break below.
          if (!imported_.contains(name)) {
            imported_.insert(name);
            std::optional<std::string> text =
                options_.resolve ? options_.resolve(name) : std::nullopt;
            if (!text) return error("unknown module '" + name + "'");
            importing_.insert(name);
            auto sub = run(*text, name, depth + 1);
            importing_.erase(name);
            if (!sub) {
              // Line and column in a nested error refer to the module's own text, so the prefix
              // names that module. Prefixes stack up from the outermost import inwards.
              Diagnostic d = sub.error();
              d.message = "in module '" + name + "': " + d.message;
              d.rendered = "in module '" + name + "': " + d.rendered;
              return std::unexpected(d);
            }
            out += *sub;
            if (!out.empty() && out.back() != '\n') out += '\n';
          }
        } else {
          return error("unknown directive '#" + std::string(word) + "'");
        }
        // Directives and dropped lines leave an empty line behind, so line numbers match the
        // source until an import adds text.
        if (end < source.size()) out += '\n';
      } else {
        if (active) out += line;
        if (end < source.size()) out += '\n';
      }
      if (end >= source.size()) break;
      pos = end + 1;
    }
    if (!stack.empty())
      return std::unexpected(make_diagnostic(ErrorKind::Preprocess, "#if without #endif",
                                             Span{stack.back().offset, 1}, source));
    return out;
  }

 private:
  // Returns nullopt for a malformed condition. A leading '!' negates the whole test: with A
  // defined as 1, "!A == 1" is false.
  std::optional<bool> condition(std::string_view c) {
    c = trim(c);
    bool negate = false;
    if (c.starts_with("!")) {
      negate = true;
      c = trim(c.substr(1));
    }
    for (std::string_view op : {"==", "!="}) {
      const auto k = c.find(op);
      if (k == std::string_view::npos) continue;
      const std::string name(trim(c.substr(0, k)));
      const std::string value(trim(c.substr(k + 2)));
      if (name.empty() || value.empty()) return std::nullopt;
      auto it = defines_.find(name);
      // An undefined name equals no value, so "A != 1" holds when A is not defined.
      const bool eq = it != defines_.end() && it->second == value;
      return (op == "==" ? eq : !eq) != negate;
    }
    if (c.empty() || c.find(' ') != std::string_view::npos) return std::nullopt;
    if (c == "true") return !negate;
    if (c == "false") return negate;
    auto it = defines_.find(std::string(c));
    // A bare name is on when it is defined as anything but "false" or "0", which includes a
    // #define without a value.
    const bool on = it != defines_.end() && it->second != "false" && it->second != "0";
    return on != negate;
  }

  // Held by reference, so the options must outlive this object.
  const PreprocessOptions& options_;
  std::map<std::string, std::string> defines_;
  std::set<std::string> imported_;
  std::set<std::string> importing_;
};

}  // namespace

std::expected<std::string, Diagnostic> preprocess(std::string_view source,
                                                  const PreprocessOptions& options) {
  Preprocessor p(options);
  return p.run(source, "", 0);
}

}  // namespace wgsl
