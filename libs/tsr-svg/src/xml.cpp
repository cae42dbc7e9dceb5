// The XML reader: expat checks well-formedness and UTF-8 and reports each
// start tag's byte position and length; our scan of the tag's bytes gives
// each attribute's byte range, which expat does not expose.
#include <expat.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "tsr_svg/svg.hpp"

namespace tsr_svg {

const Attribute* Element::attribute(std::string_view local_name, std::string_view ns_uri) const {
  for (const auto& a : attributes)
    if (a.local == local_name && a.ns == ns_uri) return &a;
  return nullptr;
}

namespace {

// Namespace URI and local name are joined by this byte in expat's names.
constexpr char kSeparator = '\x01';

void split_name(std::string_view name, std::string& ns, std::string& local) {
  if (const auto cut = name.find(kSeparator); cut != std::string_view::npos) {
    ns.assign(name.substr(0, cut));
    local.assign(name.substr(cut + 1));
  } else {
    ns.clear();
    local.assign(name);
  }
}

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Scanned {
  std::string_view qname;
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The attributes of a well-formed start tag `tag` (from "<" to ">") in
// written order, with byte ranges relative to the tag.
std::vector<Scanned> scan_tag(std::string_view tag) {
  std::vector<Scanned> out;
  std::size_t i = 1;
  while (i < tag.size() && !xml_space(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
  while (i < tag.size()) {
    while (i < tag.size() && xml_space(tag[i])) ++i;
    if (i >= tag.size() || tag[i] == '/' || tag[i] == '>') break;
    const std::size_t begin = i;
    while (i < tag.size() && !xml_space(tag[i]) && tag[i] != '=') ++i;
    const std::string_view qname = tag.substr(begin, i - begin);
    while (i < tag.size() && xml_space(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') break;
    ++i;
    while (i < tag.size() && xml_space(tag[i])) ++i;
    if (i >= tag.size()) break;
    const char quote = tag[i];
    const std::size_t close = tag.find(quote, i + 1);
    if (close == std::string_view::npos) break;
    i = close + 1;
    out.push_back({qname, begin, i});
  }
  return out;
}

struct Reader {
  XML_Parser parser = nullptr;
  std::string_view text;
  Document document;
  std::vector<std::size_t> open;  // indices of the open elements
  std::size_t nodes = 0;
  bool in_text = false;
  std::optional<std::string> error;

  void fail(std::string message) {
    if (!error) error = std::move(message);
    XML_StopParser(parser, XML_FALSE);
  }
  bool count_node() {
    if (++nodes > kMaxNodes) {
      fail("the document has more than " + std::to_string(kMaxNodes) + " nodes");
      return false;
    }
    return true;
  }
};

void on_start(void* data, const XML_Char* name, const XML_Char** atts) {
  auto& r = *static_cast<Reader*>(data);
  r.in_text = false;
  if (!r.count_node()) return;
  Element element;
  split_name(name, element.ns, element.local);
  const auto at = static_cast<std::size_t>(XML_GetCurrentByteIndex(r.parser));
  const auto length = static_cast<std::size_t>(XML_GetCurrentByteCount(r.parser));
  element.tag_begin = at;
  element.tag_end = at + length;
  if (!r.open.empty()) element.parent = r.open.back();
  element.depth = r.open.size() + 1;
  // Namespace declarations are not attributes of the element; the rest come
  // in written order, as expat hands them over.
  std::vector<Scanned> scanned = scan_tag(r.text.substr(at, length));
  std::erase_if(scanned, [](const Scanned& s) { return s.qname == "xmlns" || s.qname.starts_with("xmlns:"); });
  std::size_t k = 0;
  for (; atts[k] != nullptr; k += 2) {
    Attribute attribute;
    split_name(atts[k], attribute.ns, attribute.local);
    attribute.value = atts[k + 1];
    const std::size_t index = k / 2;
    if (index < scanned.size()) {
      attribute.begin = at + scanned[index].begin;
      attribute.end = at + scanned[index].end;
    }
    element.attributes.push_back(std::move(attribute));
  }
  if (k / 2 != scanned.size()) {
    r.fail("an attribute could not be placed in the source");
    return;
  }
  r.open.push_back(r.document.elements.size());
  r.document.elements.push_back(std::move(element));
}

void on_end(void* data, const XML_Char*) {
  auto& r = *static_cast<Reader*>(data);
  r.in_text = false;
  if (!r.open.empty()) r.open.pop_back();
}

void on_text(void* data, const XML_Char*, int) {
  auto& r = *static_cast<Reader*>(data);
  // Expat may hand one run of text over in pieces; it is one node.
  if (r.in_text) return;
  r.in_text = true;
  r.count_node();
}

void on_other(void* data) {
  auto& r = *static_cast<Reader*>(data);
  r.in_text = false;
  r.count_node();
}

void on_comment(void* data, const XML_Char*) { on_other(data); }
void on_instruction(void* data, const XML_Char*, const XML_Char*) { on_other(data); }

void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Reader*>(data)->fail("document type declarations are not allowed");
}

struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < s.size()) {
    const unsigned c = byte(i);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) { ++i; continue; }
    if (c >= 0xC2 && c <= 0xDF) { n = 1; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 2; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 3; cp = c & 0x07; }
    else return false;
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const unsigned d = byte(i + k);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

std::expected<Document, std::string> xml(std::string_view text) {
  Reader r;
  r.text = text;
  r.document.source = text;
  const XML_Char separator[2] = {kSeparator, 0};
  // The encoding is fixed: a declaration naming another one does not apply.
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS("UTF-8", separator[0]));
  if (!parser) return std::unexpected(std::string("out of memory"));
  r.parser = parser.get();
  XML_SetUserData(r.parser, &r);
  XML_SetElementHandler(r.parser, on_start, on_end);
  XML_SetCharacterDataHandler(r.parser, on_text);
  XML_SetCommentHandler(r.parser, on_comment);
  XML_SetProcessingInstructionHandler(r.parser, on_instruction);
  XML_SetStartDoctypeDeclHandler(r.parser, on_doctype);
  XML_SetParamEntityParsing(r.parser, XML_PARAM_ENTITY_PARSING_NEVER);
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return std::unexpected(std::string("the document is too large"));
  const auto status = XML_Parse(r.parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
  if (r.error)
    return std::unexpected(*r.error + " (line " + std::to_string(XML_GetCurrentLineNumber(r.parser)) + ")");
  if (status != XML_STATUS_OK)
    return std::unexpected(std::string(XML_ErrorString(XML_GetErrorCode(r.parser))) + " (line " +
                           std::to_string(XML_GetCurrentLineNumber(r.parser)) + ", column " +
                           std::to_string(XML_GetCurrentColumnNumber(r.parser) + 1) + ")");
  if (r.document.elements.empty()) return std::unexpected(std::string("no element found"));
  return std::move(r.document);
}

std::expected<Document, std::string> checked_xml(std::string_view source) {
  if (source.size() > kMaxSourceBytes) return std::unexpected(std::string("The SVG exceeds the 2 MiB source limit"));
  if (!valid_utf8(source)) return std::unexpected(std::string("The SVG must be UTF-8"));
  auto document = xml(source);
  if (!document) return std::unexpected("Could not read the SVG: " + document.error());
  if (document->root().local != "svg") return std::unexpected(std::string("The picture needs an SVG root element"));
  const std::string standalone = "Use a standalone SVG with local shapes, paths, and text";
  for (const auto& element : document->elements) {
    // The document node is one more link of the chain.
    if (element.depth + 1 > kMaxDepthChain) return std::unexpected(std::string("The SVG is nested too deeply"));
    if (element.local == "image" || element.local == "foreignObject" || element.local == "script")
      return std::unexpected(standalone);
    for (const auto& a : element.attributes) {
      if (a.local.starts_with("on")) return std::unexpected(standalone);
      if (a.local == "href" && !a.value.starts_with("#")) return std::unexpected(standalone);
    }
  }
  return document;
}

}  // namespace tsr_svg
