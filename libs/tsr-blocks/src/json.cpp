#include "tsr_blocks/json.hpp"

#include "json_text/reader.hpp"
#include "json_text/write.hpp"
#include "text.hpp"
#include "tsr_blocks/editor.hpp"

namespace tsr_blocks {

using json_text::Member;
using json_text::Reader;
using json_text::Record;
using json_text::Result;
using json_text::finished;
using json_text::Value;
using json_text::VariantAccess;

// ---- Writing ----

namespace {

Value str(std::string_view s) { return Value::string(std::string(s)); }
Value uint(std::uint64_t n) { return Value::unsigned_integer(n); }

Value to_value(const InlineColor& c) {
  return Value::array({uint(c.red), uint(c.green), uint(c.blue), uint(c.alpha)});
}

std::string_view numbering_name(structure::Numbering n) {
  switch (n) {
    case structure::Numbering::Decimal: return "Decimal";
    case structure::Numbering::Alphabetic: return "Alphabetic";
    case structure::Numbering::Roman: return "Roman";
  }
  return "Decimal";
}

constexpr std::string_view kKindNames[] = {"Paragraph",    "Heading", "Quote",  "Code",  "ListItem",
                                           "NumberedList", "Task",    "Toggle", "Image", "Table"};
constexpr std::string_view kStyleNames[] = {"Underline",     "Bold",       "Italic",     "Code",    "Link",
                                            "Strikethrough", "Foreground", "Background", "FontSize"};
constexpr std::string_view kNumberingNames[] = {"Decimal", "Alphabetic", "Roman"};
constexpr std::string_view kEmbedNames[] = {"Like",  "Attachment", "Image", "InlineImage",
                                            "Table", "Media",      "Shape", "Chart"};
constexpr std::string_view kMediaNames[] = {"Video", "Webcam", "Window", "Screen", "WebPage", "Model"};

Member kv(std::string_view key, Value value) {
  Member m;
  m.key = std::string(key);
  m.value = std::move(value);
  return m;
}

Value tagged(std::string_view name, Value data) { return Value::object({kv(name, std::move(data))}); }

Value to_value(const BlockKind& kind) {
  const std::string_view name = kKindNames[kind.tag];
  switch (kind.tag) {
    case BlockKind::Heading: return tagged(name, uint(kind.level));
    case BlockKind::NumberedList:
      return tagged(name, Value::object({kv("start", uint(kind.start)), kv("numbering", str(numbering_name(kind.numbering)))}));
    case BlockKind::Task: return tagged(name, Value::object({kv("checked", Value::boolean(kind.checked))}));
    case BlockKind::Toggle: return tagged(name, Value::object({kv("open", Value::boolean(kind.open))}));
    default: return str(name);
  }
}

Value to_value(const Style& style) {
  const std::string_view name = kStyleNames[style.tag];
  switch (style.tag) {
    case Style::Link: return tagged(name, str(style.url));
    case Style::Foreground:
    case Style::Background: return tagged(name, to_value(style.color));
    case Style::FontSize: return tagged(name, uint(style.size));
    default: return str(name);
  }
}

Value to_value(const Span& span) {
  return Value::object({kv("range", Value::object({kv("start", uint(span.range.start)), kv("end", uint(span.range.end))})),
                        kv("style", to_value(span.style))});
}

Value spans_value(const std::vector<Span>& spans) {
  Value::Array items;
  for (const auto& s : spans) items.push_back(to_value(s));
  return Value::array(std::move(items));
}

Value rows_value(const table::Rows& rows) {
  Value::Array out;
  for (const auto& row : rows) {
    Value::Array cells;
    for (const auto& cell : row) cells.push_back(str(cell));
    out.push_back(Value::array(std::move(cells)));
  }
  return Value::array(std::move(out));
}

Value to_value(const table::TableFormatting& f) {
  Value::Object members;
  if (!f.cells.empty()) {
    Value::Array cells;
    for (const auto& c : f.cells) {
      cells.push_back(Value::object({kv("row", uint(c.row)), kv("col", uint(c.col)), kv("spans", spans_value(c.spans))}));
    }
    members.push_back(kv("cells", Value::array(std::move(cells))));
  }
  if (!f.merges.empty()) {
    Value::Array merges;
    for (const auto& m : f.merges) {
      merges.push_back(
          Value::object({kv("row", uint(m.row)), kv("col", uint(m.col)), kv("rows", uint(m.rows)), kv("cols", uint(m.cols))}));
    }
    members.push_back(kv("merges", Value::array(std::move(merges))));
  }
  return Value::object(std::move(members));
}

Value to_value(const EmbedKind& kind) {
  const std::string_view name = kEmbedNames[kind.value.index()];
  return std::visit(
      [&](const auto& e) -> Value {
        using T = std::decay_t<decltype(e)>;
        Value::Object fields;
        if constexpr (std::is_same_v<T, embeds::Like>) {
          fields.push_back(kv("count", uint(e.count)));
        } else if constexpr (std::is_same_v<T, embeds::Attachment>) {
          fields.push_back(kv("name", str(e.name)));
          if (e.asset) fields.push_back(kv("asset", str(*e.asset)));
        } else if constexpr (std::is_same_v<T, embeds::Image> || std::is_same_v<T, embeds::InlineImage>) {
          fields.push_back(kv("path", str(e.path)));
        } else if constexpr (std::is_same_v<T, embeds::Table>) {
          fields.push_back(kv("rows", rows_value(e.rows)));
          if (!e.formatting.is_empty()) fields.push_back(kv("formatting", to_value(e.formatting)));
        } else if constexpr (std::is_same_v<T, embeds::Media>) {
          fields.push_back(kv("kind", str(kMediaNames[static_cast<std::size_t>(e.kind)])));
          fields.push_back(kv("target", str(e.target)));
        } else if constexpr (std::is_same_v<T, embeds::Shape>) {
          fields.push_back(kv("shape", str(e.shape)));
        } else {
          fields.push_back(kv("rows", rows_value(e.rows)));
        }
        return tagged(name, Value::object(std::move(fields)));
      },
      kind.value);
}

Value to_value(const Embed& embed) {
  return Value::object({kv("id", uint(embed.id)), kv("offset", uint(embed.offset)), kv("kind", to_value(embed.kind))});
}

Value to_value(const Block& block) {
  Value::Array embeds;
  for (const auto& e : block.embeds) embeds.push_back(to_value(e));
  Value::Object members = {kv("id", uint(block.id)),
                           kv("kind", to_value(block.kind)),
                           kv("text", str(block.text)),
                           kv("spans", spans_value(block.spans)),
                           kv("embeds", Value::array(std::move(embeds)))};
  if (block.indent != 0) members.push_back(kv("indent", uint(block.indent)));
  return Value::object(std::move(members));
}

Value blocks_value(std::span<const Block> blocks) {
  Value::Array items;
  items.reserve(blocks.size());
  for (const auto& b : blocks) items.push_back(to_value(b));
  return Value::array(std::move(items));
}

json_text::Layout layout_of(JsonLayout layout) {
  return layout == JsonLayout::Indented ? json_text::Layout::Indented : json_text::Layout::Compact;
}

}  // namespace

// ---- Reading ----
// The readers are found by argument-dependent lookup, so they live in this
// namespace; they are static to stay private to this file.

static Result<ByteRange> read_json(const Reader& r, const Value& v, std::type_identity<ByteRange>);
static Result<InlineColor> read_json(const Reader& r, const Value& v, std::type_identity<InlineColor>);
static Result<Style> read_json(const Reader& r, const Value& v, std::type_identity<Style>);
static Result<Span> read_json(const Reader& r, const Value& v, std::type_identity<Span>);
static Result<BlockKind> read_json(const Reader& r, const Value& v, std::type_identity<BlockKind>);
static Result<MediaKind> read_json(const Reader& r, const Value& v, std::type_identity<MediaKind>);
static Result<EmbedKind> read_json(const Reader& r, const Value& v, std::type_identity<EmbedKind>);
static Result<Embed> read_json(const Reader& r, const Value& v, std::type_identity<Embed>);
static Result<Block> read_json(const Reader& r, const Value& v, std::type_identity<Block>);

namespace structure {
static Result<Numbering> read_json(const Reader& r, const Value& v, std::type_identity<Numbering>);
}  // namespace structure

namespace table {
static Result<CellStyle> read_json(const Reader& r, const Value& v, std::type_identity<CellStyle>);
static Result<CellMerge> read_json(const Reader& r, const Value& v, std::type_identity<CellMerge>);
static Result<TableFormatting> read_json(const Reader& r, const Value& v, std::type_identity<TableFormatting>);
}  // namespace table

namespace {

}  // namespace

static Result<ByteRange> read_json(const Reader& r, const Value& v, std::type_identity<ByteRange>) {
  ByteRange out;
  auto done = Record(r, v, "struct Range")
                      .array_phrase("struct Range")
                      .required("start", out.start)
                      .required("end", out.end)
                      .deny_unknown()
                      .finish();
  return finished(std::move(done), out);
}

static Result<InlineColor> read_json(const Reader& r, const Value& v, std::type_identity<InlineColor>) {
  auto parts = r.read<std::array<std::uint8_t, 4>>(v);
  if (!parts) return std::unexpected(std::move(parts.error()));
  return InlineColor{(*parts)[0], (*parts)[1], (*parts)[2], (*parts)[3]};
}

static Result<Style> read_json(const Reader& r, const Value& v, std::type_identity<Style>) {
  return json_text::read_enum<Style>(r, v, kStyleNames, [&](const VariantAccess& a) -> Result<Style> {
    const auto tag = static_cast<Style::Tag>(a.index());
    switch (tag) {
      case Style::Link: {
        auto url = a.newtype<std::string>();
        if (!url) return std::unexpected(std::move(url.error()));
        return Style::link(std::move(*url));
      }
      case Style::Foreground:
      case Style::Background: {
        auto color = a.newtype<InlineColor>();
        if (!color) return std::unexpected(std::move(color.error()));
        return tag == Style::Foreground ? Style::foreground(*color) : Style::background(*color);
      }
      case Style::FontSize: {
        auto size = a.newtype<std::uint16_t>();
        if (!size) return std::unexpected(std::move(size.error()));
        return Style::font_size(*size);
      }
      default:
        if (auto u = a.unit(); !u) return std::unexpected(std::move(u.error()));
        return Style(tag);
    }
  });
}

static Result<Span> read_json(const Reader& r, const Value& v, std::type_identity<Span>) {
  Span out;
  auto done = Record(r, v, "struct Span").required("range", out.range).required("style", out.style).finish();
  return finished(std::move(done), out);
}

namespace structure {

static Result<Numbering> read_json(const Reader& r, const Value& v, std::type_identity<Numbering>) {
  auto index = json_text::read_unit_enum(r, v, kNumberingNames);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<Numbering>(*index);
}

}  // namespace structure

static Result<BlockKind> read_json(const Reader& r, const Value& v, std::type_identity<BlockKind>) {
  return json_text::read_enum<BlockKind>(r, v, kKindNames, [&](const VariantAccess& a) -> Result<BlockKind> {
    BlockKind kind(static_cast<BlockKind::Tag>(a.index()));
    switch (kind.tag) {
      case BlockKind::Heading: {
        auto level = a.newtype<std::uint8_t>();
        if (!level) return std::unexpected(std::move(level.error()));
        kind.level = *level;
        return kind;
      }
      case BlockKind::NumberedList:
      case BlockKind::Task:
      case BlockKind::Toggle: {
        auto data = a.struct_data();
        if (!data) return std::unexpected(std::move(data.error()));
        Result<void> done;
        if (kind.tag == BlockKind::NumberedList) {
          done = Record(r, **data, "struct variant BlockKind::NumberedList")
                     .required("start", kind.start)
                     .required("numbering", kind.numbering)
                     .finish();
        } else if (kind.tag == BlockKind::Task) {
          done = Record(r, **data, "struct variant BlockKind::Task").required("checked", kind.checked).finish();
        } else {
          done = Record(r, **data, "struct variant BlockKind::Toggle").required("open", kind.open).finish();
        }
        return finished(std::move(done), kind);
      }
      default:
        if (auto u = a.unit(); !u) return std::unexpected(std::move(u.error()));
        return kind;
    }
  });
}

static Result<MediaKind> read_json(const Reader& r, const Value& v, std::type_identity<MediaKind>) {
  auto index = json_text::read_unit_enum(r, v, kMediaNames);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<MediaKind>(*index);
}

namespace table {

static Result<CellStyle> read_json(const Reader& r, const Value& v, std::type_identity<CellStyle>) {
  CellStyle out;
  auto done = Record(r, v, "struct CellStyle")
                      .required("row", out.row)
                      .required("col", out.col)
                      .required("spans", out.spans)
                      .finish();
  return finished(std::move(done), out);
}

static Result<CellMerge> read_json(const Reader& r, const Value& v, std::type_identity<CellMerge>) {
  CellMerge out;
  auto done = Record(r, v, "struct CellMerge")
                      .required("row", out.row)
                      .required("col", out.col)
                      .required("rows", out.rows)
                      .required("cols", out.cols)
                      .finish();
  return finished(std::move(done), out);
}

static Result<TableFormatting> read_json(const Reader& r, const Value& v, std::type_identity<TableFormatting>) {
  TableFormatting out;
  auto done = Record(r, v, "struct TableFormatting")
                      .optional("cells", out.cells)
                      .optional("merges", out.merges)
                      .finish();
  return finished(std::move(done), out);
}

}  // namespace table

static Result<EmbedKind> read_json(const Reader& r, const Value& v, std::type_identity<EmbedKind>) {
  return json_text::read_enum<EmbedKind>(r, v, kEmbedNames, [&](const VariantAccess& a) -> Result<EmbedKind> {
    auto data = a.struct_data();
    if (!data) return std::unexpected(std::move(data.error()));
    const Value& fields = **data;
    switch (a.index()) {
      case 0: {
        embeds::Like e;
        auto done = Record(r, fields, "struct variant EmbedKind::Like").required("count", e.count).finish();
  return finished(std::move(done), EmbedKind(e));
      }
      case 1: {
        embeds::Attachment e;
        auto done = Record(r, fields, "struct variant EmbedKind::Attachment")
                            .required("name", e.name)
                            .optional("asset", e.asset)
                            .finish();
  return finished(std::move(done), EmbedKind(e));
      }
      case 2: {
        embeds::Image e;
        auto done = Record(r, fields, "struct variant EmbedKind::Image").required("path", e.path).finish();
  return finished(std::move(done), EmbedKind(e));
      }
      case 3: {
        embeds::InlineImage e;
        auto done = Record(r, fields, "struct variant EmbedKind::InlineImage").required("path", e.path).finish();
  return finished(std::move(done), EmbedKind(e));
      }
      case 4: {
        embeds::Table e;
        auto done = Record(r, fields, "struct variant EmbedKind::Table")
                            .required("rows", e.rows)
                            .optional("formatting", e.formatting)
                            .finish();
  return finished(std::move(done), EmbedKind(e));
      }
      case 5: {
        embeds::Media e;
        auto done = Record(r, fields, "struct variant EmbedKind::Media")
                            .required("kind", e.kind)
                            .required("target", e.target)
                            .finish();
  return finished(std::move(done), EmbedKind(e));
      }
      case 6: {
        embeds::Shape e;
        auto done = Record(r, fields, "struct variant EmbedKind::Shape").required("shape", e.shape).finish();
  return finished(std::move(done), EmbedKind(e));
      }
      default: {
        embeds::Chart e;
        auto done = Record(r, fields, "struct variant EmbedKind::Chart").required("rows", e.rows).finish();
  return finished(std::move(done), EmbedKind(e));
      }
    }
  });
}

static Result<Embed> read_json(const Reader& r, const Value& v, std::type_identity<Embed>) {
  Embed out;
  std::uint64_t offset = 0;
  auto done = Record(r, v, "struct Embed")
                  .required("id", out.id)
                  .required("offset", offset)
                  .required("kind", out.kind)
                  .finish();
  out.offset = static_cast<std::size_t>(offset);
  return finished(std::move(done), std::move(out));
}

static Result<Block> read_json(const Reader& r, const Value& v, std::type_identity<Block>) {
  Block out;
  auto done = Record(r, v, "struct Block")
                      .required("id", out.id)
                      .required("kind", out.kind)
                      .required("text", out.text)
                      .optional("spans", out.spans)
                      .optional("embeds", out.embeds)
                      .optional("indent", out.indent)
                      .finish();
  return finished(std::move(done), std::move(out));
}

namespace {

struct Document {
  std::vector<Block> blocks;
  bool leading_separator = false;
  std::uint64_t next_id = 0;
};

Result<Document> read_document(const Reader& r, const Value& v) {
  Document out;
  auto done = Record(r, v, "struct Document")
                      .required("blocks", out.blocks)
                      .optional("leading_separator", out.leading_separator)
                      .optional("next_id", out.next_id)
                      .finish();
  return finished(std::move(done), std::move(out));
}

template <typename T, typename F>
std::expected<T, std::string> read_text_with(std::string_view text, F&& read) {
  auto value = json_text::parse(text);
  if (!value) return std::unexpected(value.error().display());
  const Reader reader;
  auto got = read(reader, *value);
  if (!got) return std::unexpected(got.error().display());
  return std::move(*got);
}

template <typename T>
std::expected<T, std::string> read_text(std::string_view text) {
  return read_text_with<T>(text, [](const Reader& r, const Value& v) { return r.read<T>(v); });
}

}  // namespace

std::string blocks_to_json(std::span<const Block> blocks, JsonLayout layout) {
  return json_text::write(blocks_value(blocks), layout_of(layout));
}

std::expected<std::vector<Block>, std::string> blocks_from_json(std::string_view text) {
  return read_text<std::vector<Block>>(text);
}

std::string kind_to_json(const BlockKind& kind) { return json_text::write(to_value(kind)); }

std::expected<BlockKind, std::string> kind_from_json(std::string_view text) { return read_text<BlockKind>(text); }

std::string embed_kind_to_json(const EmbedKind& kind) { return json_text::write(to_value(kind)); }

std::expected<EmbedKind, std::string> embed_kind_from_json(std::string_view text) {
  return read_text<EmbedKind>(text);
}

std::string document_to_json(const Editor& editor, JsonLayout layout) {
  Value::Object members = {kv("blocks", blocks_value(editor.blocks()))};
  if (editor.has_leading_separator()) members.push_back(kv("leading_separator", Value::boolean(true)));
  members.push_back(kv("next_id", uint(editor.ids().next_id())));
  return json_text::write(Value::object(std::move(members)), layout_of(layout));
}

std::string Editor::to_json() const { return document_to_json(*this, JsonLayout::Indented); }

std::expected<Editor, std::string> Editor::from_json(std::string_view text) {
  auto value = json_text::parse(text);
  if (!value) return std::unexpected(value.error().display());
  return from_json(*value);
}

std::expected<Editor, std::string> Editor::from_json(const json_text::Value& value) {
  auto document = read_document(Reader{}, value);
  if (!document) return std::unexpected(document.error().display());
  if (document->leading_separator) {
    const auto& blocks = document->blocks;
    const bool separator = blocks.size() >= 2 && blocks[0].kind.tag == BlockKind::Paragraph &&
                           blocks[0].indent == 0 && text::trim(blocks[0].text) == "---";
    if (!separator) return std::unexpected(std::string("invalid leading slide separator"));
  }
  Editor editor = fragment(std::move(document->blocks));
  editor.leading_separator_ = document->leading_separator;
  editor.cursor_ = Position{document->leading_separator ? 1u : 0u, 0};
  if (document->next_id != 0) editor.ids_.set_next_id(document->next_id);
  return editor;
}

}  // namespace tsr_blocks
