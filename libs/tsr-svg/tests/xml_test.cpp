#include <gtest/gtest.h>

#include <string>

#include "tsr_svg/svg.hpp"

namespace {

const std::string kStandalone = "Use a standalone SVG with local shapes, paths, and text";

std::string svg(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" "
         "height=\"10\">" + body + "</svg>";
}

// An SVG whose deepest element is at `depth` (the root at 1).
std::string nested(std::size_t depth) {
  std::string open, close;
  for (std::size_t k = 1; k < depth; ++k) {
    open += "<g>";
    close += "</g>";
  }
  return svg(open + close);
}

TEST(SvgChecks, EachCheckGivesItsSentence) {
  struct Case {
    std::string name;
    std::string source;
    std::string error;  // empty: passes
  };
  const Case cases[] = {
      {"plain", svg("<rect width='1' height='1'/>"), ""},
      {"bad UTF-8", svg("<text>\xC3\x28</text>"), "The SVG must be UTF-8"},
      {"overlong UTF-8", svg("<text>\xC0\xAF</text>"), "The SVG must be UTF-8"},
      {"surrogate", svg("<text>\xED\xA0\x80</text>"), "The SVG must be UTF-8"},
      {"upper-case root", "<SVG xmlns=\"http://www.w3.org/2000/svg\"/>", "The picture needs an SVG root element"},
      {"other root", "<html/>", "The picture needs an SVG root element"},
      {"no namespace", "<svg><rect/></svg>", ""},
      {"prefixed", "<s:svg xmlns:s=\"http://www.w3.org/2000/svg\"><s:rect/></s:svg>", ""},
      {"script", svg("<script>x</script>"), kStandalone},
      {"image", svg("<image href='#a'/>"), kStandalone},
      {"foreignObject", svg("<foreignObject/>"), kStandalone},
      {"event handler", svg("<rect onclick='x()'/>"), kStandalone},
      {"merely on", svg("<rect onward='1'/>"), kStandalone},
      {"other file", svg("<use href='other.svg'/>"), kStandalone},
      {"xlink other file", svg("<use xlink:href='other.svg#a'/>"), kStandalone},
      {"data URL", svg("<use href='data:image/svg+xml,%3Csvg/%3E'/>"), kStandalone},
      {"empty href", svg("<use href=''/>"), kStandalone},
      {"local use", svg("<rect id='a' width='1' height='1'/><use href='#a'/>"), ""},
      {"local xlink use", svg("<rect id='a' width='1' height='1'/><use xlink:href='#a'/>"), ""},
      {"depth 127", nested(127), ""},
      {"depth 128", nested(128), "The SVG is nested too deeply"},
  };
  for (const auto& c : cases) {
    const auto got = tsr_svg::checked_xml(c.source);
    if (c.error.empty())
      EXPECT_TRUE(got.has_value()) << c.name << ": " << (got ? "" : got.error());
    else
      EXPECT_EQ(got ? std::string("passes") : got.error(), c.error) << c.name;
  }
}

TEST(SvgChecks, ReaderErrorsAreWrapped) {
  const char* cases[] = {
      "<!DOCTYPE svg [<!ENTITY a 'b'>]><svg>&a;</svg>",
      "<!DOCTYPE svg><svg/>",
      "<svg><g></svg>",
      "",
  };
  for (const char* source : cases) {
    const auto got = tsr_svg::checked_xml(source);
    ASSERT_FALSE(got.has_value()) << source;
    EXPECT_TRUE(got.error().starts_with("Could not read the SVG: ")) << source << ": " << got.error();
    EXPECT_GT(got.error().size(), std::string("Could not read the SVG: ").size()) << source;
  }
  EXPECT_NE(tsr_svg::checked_xml(cases[0]).error().find("document type"), std::string::npos);
}

TEST(SvgChecks, SourceLimitIsExact) {
  const std::string head = svg("<rect width='1' height='1'/>");
  std::string exact = head + std::string(tsr_svg::kMaxSourceBytes - head.size(), ' ');
  ASSERT_EQ(exact.size(), 2'097'152U);
  EXPECT_TRUE(tsr_svg::checked_xml(exact).has_value());
  // At the limit the later steps still run: a bad byte there is reported as such.
  std::string exact_bad = exact;
  exact_bad.back() = '\xFF';
  EXPECT_EQ(tsr_svg::checked_xml(exact_bad).error(), "The SVG must be UTF-8");
  const std::string over = exact + " ";
  EXPECT_EQ(tsr_svg::checked_xml(over).error(), "The SVG exceeds the 2 MiB source limit");
  std::string over_bad = exact + "\xFF";
  EXPECT_EQ(tsr_svg::checked_xml(over_bad).error(), "The SVG exceeds the 2 MiB source limit");
}

TEST(SvgXml, NodeLimitStopsTheReader) {
  std::string body;
  for (int k = 0; k < 23'990; ++k) body += "<g/>";
  EXPECT_TRUE(tsr_svg::xml("<svg>" + body + "</svg>").has_value());
  for (int k = 0; k < 20; ++k) body += "<g/>";
  const auto got = tsr_svg::xml("<svg>" + body + "</svg>");
  ASSERT_FALSE(got.has_value());
  EXPECT_NE(got.error().find("24000"), std::string::npos) << got.error();
}

TEST(SvgXml, AttributesKnowTheirBytes) {
  const std::string source =
      "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'>\n"
      "  <rect\tx = \"1\" fill='a&amp;b' xlink:href=\"#r\"/><g/></svg>";
  const auto doc = tsr_svg::xml(source);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  ASSERT_EQ(doc->elements.size(), 3U);
  const auto& rect = doc->elements[1];
  EXPECT_EQ(rect.local, "rect");
  EXPECT_EQ(rect.ns, "http://www.w3.org/2000/svg");
  EXPECT_EQ(rect.depth, 2U);
  EXPECT_EQ(rect.parent, std::optional<std::size_t>(0));
  EXPECT_EQ(source.substr(rect.tag_begin, rect.tag_end - rect.tag_begin),
            "<rect\tx = \"1\" fill='a&amp;b' xlink:href=\"#r\"/>");
  ASSERT_EQ(rect.attributes.size(), 3U);
  const auto text = [&](const tsr_svg::Attribute& a) { return source.substr(a.begin, a.end - a.begin); };
  EXPECT_EQ(text(rect.attributes[0]), "x = \"1\"");
  EXPECT_EQ(text(rect.attributes[1]), "fill='a&amp;b'");
  EXPECT_EQ(rect.attributes[1].value, "a&b");
  EXPECT_EQ(text(rect.attributes[2]), "xlink:href=\"#r\"");
  ASSERT_NE(rect.attribute("href", tsr_svg::kXlinkNamespace), nullptr);
  EXPECT_EQ(rect.attribute("href"), nullptr);
}

}  // namespace
