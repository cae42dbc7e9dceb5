/*
 * Implements the value types that the rest of the library passes around, together with their
 * binary and JSON forms. Version vectors and frontiers are encoded through codec::Writer and
 * decoded through codec::Reader, where the first failure is returned as an Error and leftover
 * bytes are refused. A container id is a single text that spells its path from the root; parents,
 * depth and keys are found by parsing that text again. Values are written as a tag and a payload,
 * and a container inside a value travels as its kind alone, so whoever reads it must give it its
 * real id afterwards.
 */
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "codec.hpp"
#include "crdt/doc.hpp"

namespace crdt {

// Only NewerVersion uses the `version` and `supported` fields. The return after the switch covers
// a code outside the listed ones.
std::string Error::display() const {
  switch (code) {
    case ErrorCode::InvalidPeer:
      return "the peer id is reserved";
    case ErrorCode::Truncated:
      return "the encoded data ends early";
    case ErrorCode::CountTooLarge:
      return "a count in the encoded data exceeds its size";
    case ErrorCode::NewerVersion:
      return "encoded with format version " + std::to_string(version) + ", newer than version " +
             std::to_string(supported) + " this replica reads";
    case ErrorCode::Malformed:
      return "the encoded data is malformed";
    case ErrorCode::WrongKind:
      return "the encoded data is of another kind";
    case ErrorCode::OutOfBounds:
      return "a position is out of bounds";
    case ErrorCode::NotFound:
      return "no such container or element";
    case ErrorCode::ShallowMismatch:
      return "history before the shallow start is not available";
    case ErrorCode::CounterOverflow:
      return "the peer's operation counter is exhausted";
    case ErrorCode::Checksum:
      return "the update's checksum does not match its contents";
  }
  return "unknown error";
}

// The number is an exclusive end, so 0 means that nothing of this peer is known. A lookup does not
// add an entry.
Counter VersionVector::get(PeerId peer) const {
  auto it = ends_.find(peer);
  return it == ends_.end() ? 0 : it->second;
}

// Setting 0 removes the entry, since get() answers 0 for a missing peer anyway. That way "nothing
// known" has one form and takes no room in the encoding.
void VersionVector::set(PeerId peer, Counter end) {
  if (end == 0)
    ends_.erase(peer);
  else
    ends_[peer] = end;
}

// Walking the other side's peers is enough, as peers known only here cannot break inclusion. For
// {1:5} against {1:3, 2:1}, peer 1 passes but get(2) is 0, below 1, so the answer is false. An
// empty vector is included in any other.
bool VersionVector::includes_all(const VersionVector& other) const {
  for (auto [p, c] : other.ends_)
    if (get(p) < c) return false;
  return true;
}

Bytes VersionVector::encode() const {
  codec::Writer w;
  w.varint(ends_.size());
  for (auto [p, c] : ends_) {
    w.varint(p);
    w.zigzag(c);
  }
  return w.take();
}

Result<VersionVector> VersionVector::decode(std::span<const std::uint8_t> bytes) {
  codec::Reader r(bytes);
  // Two is the fewest bytes an entry takes, one for the peer and one for the counter.
  auto n = r.count(2);
  if (!n) return std::unexpected(n.error());
  VersionVector vv;
  for (std::size_t i = 0; i < *n; ++i) {
    auto p = r.varint();
    if (!p) return std::unexpected(p.error());
    auto c = r.counter();
    if (!c) return std::unexpected(c.error());
    if (*c < 0) return std::unexpected(Error{ErrorCode::Malformed});
    // Goes through set(), so an encoded end of 0 leaves no entry, and a repeated peer keeps its
    // last end.
    vv.set(*p, *c);
  }
  // The bytes must hold the vector and nothing else; a caller that embeds one has to cut out its
  // exact span first.
  if (!r.done()) return std::unexpected(Error{ErrorCode::Malformed});
  return vv;
}

Bytes Frontiers::encode() const {
  codec::Writer w;
  // Unlike a version vector, encoded frontiers start with a format version, which decode() checks
  // before anything else.
  w.varint(codec::kFrontiersVersion);
  w.varint(ids.size());
  for (auto id : ids) {
    w.varint(id.peer);
    w.zigzag(id.counter);
  }
  return w.take();
}

Result<Frontiers> Frontiers::decode(std::span<const std::uint8_t> bytes) {
  codec::Reader r(bytes);
  if (auto v = codec::read_version(r, codec::kFrontiersVersion); !v)
    return std::unexpected(v.error());
  auto n = r.count(2);
  if (!n) return std::unexpected(n.error());
  Frontiers f;
  for (std::size_t i = 0; i < *n; ++i) {
    auto p = r.varint();
    if (!p) return std::unexpected(p.error());
    auto c = r.counter();
    if (!c) return std::unexpected(c.error());
    f.ids.push_back({*p, *c});
  }
  if (!r.done()) return std::unexpected(Error{ErrorCode::Malformed});
  // Sorting makes the result independent of the order in which the ids were written, so equal sets
  // decode to equal lists.
  std::sort(f.ids.begin(), f.ids.end());
  return f;
}

// Repr: components separated by '/', each a kind digit, the key length in
// decimal, ':' and the key bytes. Length prefixes keep any key unambiguous.
namespace {
// Kind and length stand side by side with no separator, which works because the kind is exactly
// one digit: key "ab" with kind digit 0 becomes "02:ab". The length counts bytes, not characters.
void append_component(std::string& repr, std::string_view key, ContainerKind kind) {
  repr.push_back(static_cast<char>('0' + static_cast<int>(kind)));
  repr += std::to_string(key.size());
  repr.push_back(':');
  repr.append(key);
}

// `key` points into the parsed text, so a component must not outlive the string it came from.
struct Component {
  ContainerKind kind;
  std::size_t begin;  // of the component
  std::string_view key;
};

// Gives every component or none: one malformed piece rejects the whole text, and so does an empty
// text. "02:ab/13:x/y" yields key "ab" at 0 and key "x/y" at 6; the slash inside the second key is
// skipped by its length and not taken for a separator.
std::optional<std::vector<Component>> components(std::string_view repr) {
  std::vector<Component> out;
  std::size_t i = 0;
  while (i < repr.size()) {
    if (!out.empty()) {
      if (repr[i] != '/') return std::nullopt;
      ++i;
    }
    std::size_t begin = i;
    // The bounds test also catches a trailing '/', after which no component begins.
    if (i >= repr.size() || repr[i] < '0' || repr[i] > '3') return std::nullopt;
    auto kind = static_cast<ContainerKind>(repr[i] - '0');
    ++i;
    std::size_t len = 0;
    // For an unsigned target from_chars takes no sign or leading space, and it reports a length
    // too large for size_t as an error.
    auto [ptr, ec] = std::from_chars(repr.data() + i, repr.data() + repr.size(), len);
    if (ec != std::errc{} || ptr == repr.data() + i) return std::nullopt;
    i = static_cast<std::size_t>(ptr - repr.data());
    if (i >= repr.size() || repr[i] != ':') return std::nullopt;
    ++i;
    // Compared with the bytes left instead of adding `len` to `i`, since that sum could wrap for a
    // huge length.
    if (len > repr.size() - i) return std::nullopt;
    out.push_back({kind, begin, repr.substr(i, len)});
    i += len;
  }
  if (out.empty()) return std::nullopt;
  return out;
}
}  // namespace

// Does not check that `kind` agrees with the last component of `repr`; callers must pass a
// matching pair. The text is immutable once made, so copies of the id can share it.
ContainerId ContainerId::make(std::string repr, ContainerKind kind) {
  ContainerId id;
  id.text_ = std::make_shared<const Text>(Text{std::move(repr), kind});
  return id;
}

// A default id has no text, and the static empty string gives the returned reference something
// lasting to refer to.
const std::string& ContainerId::repr() const {
  static const std::string none;
  return text_ ? text_->repr : none;
}

ContainerId ContainerId::root(std::string_view name, ContainerKind kind) {
  std::string repr;
  append_component(repr, name, kind);
  return make(std::move(repr), kind);
}

ContainerId ContainerId::child(std::string_view key, ContainerKind kind) const {
  std::string repr = this->repr();
  repr.push_back('/');
  append_component(repr, key, kind);
  return make(std::move(repr), kind);
}

// Builds the component that the child should end in and compares text, without parsing either id.
// With parent "02:ab" and key "c", a child of kind digit 1 must read "02:ab/11:c". A grandchild
// fails because everything after the slash has to equal that one component.
bool ContainerId::is_child_of(const ContainerId& parent, std::string_view key) const {
  const auto& mine = repr();
  const auto& theirs = parent.repr();
  // The size test comes first, so reading the byte behind the parent's text stays in range. The
  // '/' there shows that the parent's last key really ends at that point.
  if (!text_ || mine.size() <= theirs.size() || !mine.starts_with(theirs) || mine[theirs.size()] != '/')
    return false;
  std::string tail;
  append_component(tail, key, kind());
  return std::string_view(mine).substr(theirs.size() + 1) == tail;
}

// The id's own kind is that of its last component; those before it are its ancestors.
std::optional<ContainerId> ContainerId::parse(std::string_view repr) {
  auto c = components(repr);
  if (!c || c->size() > kMaxContainerDepth) return std::nullopt;
  return make(std::string(repr), c->back().kind);
}

std::size_t ContainerId::depth() const {
  auto c = components(repr());
  return c ? c->size() : 0;
}

bool ContainerId::is_root() const {
  auto c = components(repr());
  return c && c->size() == 1;
}

std::optional<ContainerId> ContainerId::parent() const {
  auto c = components(repr());
  if (!c || c->size() < 2) return std::nullopt;
  // `begin` is the first byte of the last component and the byte before it is the '/', so both are
  // cut: "02:ab/11:c" has begin 6 and keeps 5 bytes, "02:ab". The kind comes from the last
  // component but one.
  return make(repr().substr(0, c->back().begin - 1), (*c)[c->size() - 2].kind);
}

std::string ContainerId::key() const {
  auto c = components(repr());
  return c ? std::string(c->back().key) : std::string();
}

// Different alternatives are unequal even when they mean the same number, such as integer 1 and
// double 1.0. Lists and maps are compared by contents, since comparing the shared pointers would
// only tell whether they are the same object. The pointers must not be null.
bool operator==(const Value& a, const Value& b) {
  if (a.data.index() != b.data.index()) return false;
  if (auto l = std::get_if<std::shared_ptr<ValueList>>(&a.data))
    return **l == *std::get<std::shared_ptr<ValueList>>(b.data);
  if (auto m = std::get_if<std::shared_ptr<ValueMap>>(&a.data))
    return **m == *std::get<std::shared_ptr<ValueMap>>(b.data);
  if (auto d = std::get_if<double>(&a.data)) {
    double e = std::get<double>(b.data);
    // Comparing bits makes a NaN equal to itself, so a value always equals its own copy; in
    // exchange 0.0 and -0.0 differ.
    return std::bit_cast<std::uint64_t>(*d) == std::bit_cast<std::uint64_t>(e);
  }
  return a.data == b.data;
}

std::string to_string(ContainerKind kind) {
  switch (kind) {
    case ContainerKind::Map:
      return "Map";
    case ContainerKind::List:
      return "List";
    case ContainerKind::MovableList:
      return "MovableList";
    case ContainerKind::Text:
      return "Text";
  }
  return "Map";
}

namespace {
void json_string(std::string& out, std::string_view s) {
  out.push_back('"');
  // The byte must be unsigned: as a signed char, bytes from 0x80 up would be negative and fall
  // under the control character test. They pass through as they are, which keeps UTF-8 intact.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

void json_value(std::string& out, const Value& v) {
  struct Visit {
    std::string& out;
    void operator()(const Null&) { out += "null"; }
    void operator()(bool b) { out += b ? "true" : "false"; }
    void operator()(std::int64_t i) { out += std::to_string(i); }
    void operator()(double d) {
      // JSON has no notation for infinity or NaN.
      if (!std::isfinite(d)) {
        out += "null";
        return;
      }
      char buf[32];
      // Writes the shortest text that reads back as the same double, whatever the locale. A whole
      // number gets no decimal point, so 1.0 comes out as 1, just like the integer.
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
      out.append(buf, p);
    }
    void operator()(const std::string& s) { json_string(out, s); }
    // Bytes become an array of numbers: 1 and 255 give [1,255].
    void operator()(const Binary& b) {
      out.push_back('[');
      for (std::size_t i = 0; i < b.bytes.size(); ++i) {
        if (i) out.push_back(',');
        out += std::to_string(b.bytes[i]);
      }
      out.push_back(']');
    }
    void operator()(const std::shared_ptr<ValueList>& l) {
      out.push_back('[');
      for (std::size_t i = 0; i < l->size(); ++i) {
        if (i) out.push_back(',');
        json_value(out, (*l)[i]);
      }
      out.push_back(']');
    }
    void operator()(const std::shared_ptr<ValueMap>& m) {
      out.push_back('{');
      bool first = true;
      for (auto& [k, x] : *m) {
        if (!first) out.push_back(',');
        first = false;
        json_string(out, k);
        out.push_back(':');
        json_value(out, x);
      }
      out.push_back('}');
    }
    // Prints the child's id as a string; its contents are not looked up.
    void operator()(const ContainerId& c) { json_string(out, c.repr()); }
  };
  std::visit(Visit{out}, v.data);
}
}  // namespace

std::string value_json(const Value& value) {
  std::string out;
  json_value(out, value);
  return out;
}

namespace codec {

void Writer::f64(double d) {
  auto bits = std::bit_cast<std::uint64_t>(d);
  // Lowest byte first on every host. 1.0 has the bits 0x3FF0000000000000 and is written as six
  // zero bytes, then F0 and 3F.
  for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

Result<double> Reader::f64() {
  // Checked before any byte is taken, so a failed read leaves the position where it was.
  if (left() < 8) return std::unexpected(Error{ErrorCode::Truncated});
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(in_[pos_ + i]) << (8 * i);
  pos_ += 8;
  return std::bit_cast<double>(bits);
}

// Accepts any version from 1 up to `supported`; handling the differences between older ones is
// left to the caller, which is not told the number.
Result<void> read_version(Reader& r, std::uint32_t supported) {
  auto v = r.varint();
  if (!v) return std::unexpected(v.error());
  if (*v == 0) return std::unexpected(Error{ErrorCode::Malformed});
  if (*v > supported) {
    // Capped instead of cut off: 2^32 + 1 is reported as the largest 32-bit number and not as
    // version 1.
    auto found = static_cast<std::uint32_t>(std::min<std::uint64_t>(*v, UINT32_MAX));
    return std::unexpected(Error{ErrorCode::NewerVersion, found, supported});
  }
  return {};
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
    // byte in lead position, or a lead of 0xF8 and up, gives 0 and is refused.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 << 6 | 0x29, which
      // is 0xE9, "é".
      cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses scalars written in more bytes than they need, such as C0 80 for zero, as well as
    // surrogates and numbers past the Unicode range.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n;
  }
  return true;
}

void write_value(Writer& w, const Value& v) {
  // The tag is the alternative's index in the variant, and read_value() switches on the same
  // numbers. Reordering the alternatives would change the format.
  w.u8(static_cast<std::uint8_t>(v.data.index()));
  struct Visit {
    Writer& w;
    void operator()(const Null&) {}
    void operator()(bool b) { w.u8(b ? 1 : 0); }
    void operator()(std::int64_t i) { w.zigzag(i); }
    void operator()(double d) { w.f64(d); }
    void operator()(const std::string& s) { w.str(s); }
    void operator()(const Binary& b) { w.bytes(b.bytes); }
    void operator()(const std::shared_ptr<ValueList>& l) {
      w.varint(l->size());
      for (auto& x : *l) write_value(w, x);
    }
    void operator()(const std::shared_ptr<ValueMap>& m) {
      w.varint(m->size());
      for (auto& [k, x] : *m) {
        w.str(k);
        write_value(w, x);
      }
    }
    // Only the kind travels: the child's id derives from where it sits.
    void operator()(const ContainerId& c) { w.u8(static_cast<std::uint8_t>(c.kind())); }
  };
  std::visit(Visit{w}, v.data);
}

Result<Value> read_value(Reader& r, int depth) {
  // Each nested list or map adds one to the depth, so deeply nested input ends in an error instead
  // of exhausting the stack.
  if (depth > 64) return std::unexpected(Error{ErrorCode::Malformed});
  auto tag = r.u8();
  if (!tag) return std::unexpected(tag.error());
  switch (*tag) {
    case 0:
      return Value{};
    case 1: {
      auto b = r.u8();
      if (!b) return std::unexpected(b.error());
      // Only 0 and 1 are taken, so each boolean has a single encoding.
      if (*b > 1) return std::unexpected(Error{ErrorCode::Malformed});
      return Value{*b == 1};
    }
    case 2: {
      auto i = r.zigzag();
      if (!i) return std::unexpected(i.error());
      return Value{*i};
    }
    case 3: {
      auto d = r.f64();
      if (!d) return std::unexpected(d.error());
      return Value{*d};
    }
    case 4: {
      auto s = r.str();
      if (!s) return std::unexpected(s.error());
      if (!valid_utf8(*s)) return std::unexpected(Error{ErrorCode::Malformed});
      return Value{std::move(*s)};
    }
    case 5: {
      auto b = r.bytes();
      if (!b) return std::unexpected(b.error());
      return Value{Binary{std::move(*b)}};
    }
    case 6: {
      // A value is at least its tag byte, hence 1; a map entry below needs a key length and a tag,
      // hence 2.
      auto n = r.count(1);
      if (!n) return std::unexpected(n.error());
      ValueList l;
      l.reserve(*n);
      for (std::size_t i = 0; i < *n; ++i) {
        auto x = read_value(r, depth + 1);
        if (!x) return std::unexpected(x.error());
        l.push_back(std::move(*x));
      }
      return Value{std::move(l)};
    }
    case 7: {
      auto n = r.count(2);
      if (!n) return std::unexpected(n.error());
      ValueMap m;
      for (std::size_t i = 0; i < *n; ++i) {
        auto k = r.str();
        if (!k) return std::unexpected(k.error());
        if (!valid_utf8(*k)) return std::unexpected(Error{ErrorCode::Malformed});
        auto x = read_value(r, depth + 1);
        if (!x) return std::unexpected(x.error());
        // A key that occurs twice keeps its last value.
        m[std::move(*k)] = std::move(*x);
      }
      return Value{std::move(m)};
    }
    case 8: {
      auto k = r.u8();
      if (!k) return std::unexpected(k.error());
      // Checked before the cast below, so no ContainerKind outside the four known ones is made.
      if (*k > 3) return std::unexpected(Error{ErrorCode::Malformed});
      // A placeholder id carrying only the kind; the container places it.
      return Value{ContainerId::root("", static_cast<ContainerKind>(*k))};
    }
    default:
      return std::unexpected(Error{ErrorCode::Malformed});
  }
}

}  // namespace codec
}  // namespace crdt
