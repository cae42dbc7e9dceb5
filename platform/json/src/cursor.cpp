#include "json_text/cursor.hpp"

#include <vector>

#include "parser.hpp"

namespace json_text {

struct Cursor::State {
  State(std::string_view text, ParseOptions options) : parser(text, options) {}
  struct Frame {
    char close;  // ']' or '}'
    bool first = true;
  };
  detail::Parser parser;
  std::size_t base_depth = 0;
  std::vector<Frame> frames;

  std::size_t depth() const { return base_depth + frames.size(); }
  Error take_error() {
    Error e = parser.error_ ? std::move(*parser.error_) : Error{"invalid JSON", std::nullopt};
    parser.error_.reset();
    return e;
  }
};

Cursor::Cursor(std::string_view text, ParseOptions options)
    : state_(std::make_unique<State>(text, options)) {}
Cursor::~Cursor() = default;
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;

std::size_t Cursor::depth() const { return state_->depth(); }

Error Cursor::error(std::string message) const {
  return Error{std::move(message), state_->parser.position_of(state_->parser.i_)};
}

Result<Kind> Cursor::peek() {
  auto& p = state_->parser;
  p.skip_ws();
  if (p.eof()) {
    p.fail_peek("EOF while parsing a value");
    return std::unexpected(state_->take_error());
  }
  switch (p.src_[p.i_]) {
    case 'n':
      return Kind::Null;
    case 't':
    case 'f':
      return Kind::Bool;
    case '"':
      return Kind::String;
    case '[':
      return Kind::Array;
    case '{':
      return Kind::Object;
    default:
      if (p.src_[p.i_] == '-' || detail::is_digit(p.src_[p.i_])) return Kind::Number;
      p.fail_peek("expected value");
      return std::unexpected(state_->take_error());
  }
}

namespace {

Result<void> enter(Cursor::State& s, char open) {
  auto& p = s.parser;
  p.skip_ws();
  if (p.eof()) {
    p.fail_peek("EOF while parsing a value");
    return std::unexpected(s.take_error());
  }
  if (p.src_[p.i_] != open) {
    p.fail_peek(open == '[' ? "expected `[`" : "expected `{`");
    return std::unexpected(s.take_error());
  }
  if (s.depth() + 1 >= p.options_.max_depth) {
    p.fail_peek("recursion limit exceeded");
    return std::unexpected(s.take_error());
  }
  ++p.i_;
  s.frames.push_back({open == '[' ? ']' : '}', true});
  return {};
}

// Consumes the closing bracket or the comma before the next member; true
// when a member follows.
Result<bool> advance(Cursor::State& s, char close) {
  auto& p = s.parser;
  auto& frame = s.frames.back();
  const char* eof_message =
      close == ']' ? "EOF while parsing a list" : "EOF while parsing an object";
  p.skip_ws();
  if (p.eof()) {
    p.fail_peek(eof_message);
    return std::unexpected(s.take_error());
  }
  if (p.src_[p.i_] == close) {
    ++p.i_;
    s.frames.pop_back();
    return false;
  }
  if (!frame.first) {
    if (p.src_[p.i_] != ',') {
      p.fail_peek(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
      return std::unexpected(s.take_error());
    }
    ++p.i_;
    p.skip_ws();
    if (close == ']' && !p.eof() && p.src_[p.i_] == ']') {
      p.fail_peek("trailing comma");
      return std::unexpected(s.take_error());
    }
  }
  frame.first = false;
  return true;
}

}  // namespace

Result<void> Cursor::enter_array() { return enter(*state_, '['); }
Result<void> Cursor::enter_object() { return enter(*state_, '{'); }

Result<bool> Cursor::next_item() {
  if (state_->frames.empty() || state_->frames.back().close != ']')
    return std::unexpected(error("next_item outside an array"));
  return advance(*state_, ']');
}

Result<std::optional<std::string>> Cursor::next_key() {
  if (state_->frames.empty() || state_->frames.back().close != '}')
    return std::unexpected(error("next_key outside an object"));
  auto more = advance(*state_, '}');
  if (!more) return std::unexpected(std::move(more.error()));
  if (!*more) return std::optional<std::string>();
  std::string key;
  if (!state_->parser.scan_key(key)) return std::unexpected(state_->take_error());
  return std::optional<std::string>(std::move(key));
}

Result<Value> Cursor::scalar() {
  auto kind = peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == Kind::Array || *kind == Kind::Object)
    return std::unexpected(error(*kind == Kind::Array ? "expected a scalar, found a sequence"
                                                      : "expected a scalar, found a map"));
  Value v;
  if (!state_->parser.parse_value(v, state_->depth())) return std::unexpected(state_->take_error());
  return v;
}

Result<void> Cursor::skip() {
  if (!state_->parser.scan_value(state_->depth(), false))
    return std::unexpected(state_->take_error());
  return {};
}

Result<Cursor::Mark> Cursor::hold() {
  auto& p = state_->parser;
  p.skip_ws();
  const Mark mark{p.i_, p.line_, p.line_start_, state_->depth()};
  if (!p.scan_value(state_->depth(), true)) return std::unexpected(state_->take_error());
  return mark;
}

Cursor Cursor::at(const Mark& mark) const {
  Cursor out(state_->parser.src_, state_->parser.options_);
  auto& p = out.state_->parser;
  p.i_ = mark.offset;
  p.line_ = mark.line;
  p.line_start_ = mark.line_start;
  out.state_->base_depth = mark.depth;
  return out;
}

Result<void> Cursor::finish() {
  auto& p = state_->parser;
  if (!state_->frames.empty()) return std::unexpected(error("finish inside an array or object"));
  p.skip_ws();
  if (!p.eof()) {
    p.fail_peek("trailing characters");
    return std::unexpected(state_->take_error());
  }
  return {};
}

}  // namespace json_text
