// The XML text operations: reading, the fragment test, named element text,
// writing a node back, escaping, and the nesting bound that keeps hostile
// texts away from the recursive reader.
#include "xmlrpc/encoding/XMLText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "ValueTestSupport.h"

namespace {

using boost::property_tree::ptree_bad_path;
using boost::property_tree::xml_parser_error;
using Orv_Net_XMLRPC::GetElementText;
using Orv_Net_XMLRPC::IsXMLFragment;
using Orv_Net_XMLRPC::kMaxXMLNestingDepth;
using Orv_Net_XMLRPC::ParseXMLText;
using Orv_Net_XMLRPC::WriteXMLSubtree;
using Orv_Net_XMLRPC::XMLTree;

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

std::string Repeat(const std::string& piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) {
    text += piece;
  }
  return text;
}

// depth elements opened by open, each closed by close, with "x" innermost.
std::string Nested(std::size_t depth, const std::string& open = "<a>",
                   const std::string& close = "</a>") {
  return Repeat(open, depth) + "x" + Repeat(close, depth);
}

// The description of the xml_parser_error that reading text raises; empty
// when it raises nothing.
std::string ParseError(const std::string& text) {
  try {
    ParseXMLText(text.c_str());
  } catch (const xml_parser_error& e) {
    return e.what();
  }
  return std::string();
}

TEST(IsXMLFragment, TrimsWhiteSpaceAndLooksAtBothEnds) {
  const struct {
    const char* text;
    bool fragment;
  } cases[] = {
      {"<>", true},       {" \t\n\v\f\r<a/>\r\n ", true},
      {"<a>x</a>", true}, {"<a>x", false},
      {"x</a>", false},   {"<", false},
      {">", false},       {"", false},
      {"   ", false},     {"plain words", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsXMLFragment(c.text), c.fragment);
  }
  EXPECT_FALSE(IsXMLFragment(nullptr));
}

TEST(ParseXMLText, ElementTextIsTrimmedFoldedAndDecoded) {
  const struct {
    const char* text;
    const char* data;
  } cases[] = {
      {"<a>  x \n\t y  </a>", "x y"},  {"<a>&lt;&gt;&amp;&quot;&apos;</a>", "<>&\"'"},
      {"<a>&#65;&#x42;</a>", "AB"},    {"<a>&#233;&#x20AC;</a>", "\xC3\xA9\xE2\x82\xAC"},
      {"<a>one<b/>two</a>", "onetwo"}, {"<a><![CDATA[<raw>]]></a>", "<raw>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const XMLTree tree = ParseXMLText(c.text);
    EXPECT_EQ(tree.get_child("a").data(), c.data);
  }
}

TEST(ParseXMLText, TopLevelOfTheDocument) {
  // Declarations, processing instructions, DOCTYPE and a byte-order mark
  // give no node; comments do; several top-level elements are accepted.
  const XMLTree tree = ParseXMLText(
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e \"v\">]>"
      "<?pi data?><!-- note --><a k=\"v\"/>\n<b>2</b>");
  std::vector<std::string> keys;
  for (const auto& child : tree) {
    keys.push_back(child.first);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"<xmlcomment>", "a", "b"}));
  EXPECT_EQ(tree.front().second.data(), " note ");
  EXPECT_EQ(tree.get_child("a.<xmlattr>.k").data(), "v");
  EXPECT_TRUE(ParseXMLText("").empty());
  EXPECT_TRUE(ParseXMLText(" \n\t ").empty());
  EXPECT_TRUE(ParseXMLText(nullptr).empty());
  // The name of a closing tag is not compared with the element's.
  EXPECT_EQ(ParseXMLText("<a>x</b>").get_child("a").data(), "x");
}

TEST(ParseXMLText, SyntaxErrorsNameLineAndCause) {
  const struct {
    const char* text;
    const char* description;
  } cases[] = {
      {"word <a/>", "<unspecified file>(1): expected <"},
      {"<a>\n<b>", "<unspecified file>(2): unexpected end of data"},
      {"<a x=1/>", "<unspecified file>(1): expected ' or \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseError(c.text), c.description);
  }
}

// The reader would decode a reference to character 0 into a NUL byte inside
// a text, which every later step that takes the text up to its NUL cuts
// short; such a reference is refused in every spelling the reader takes for
// 0, in text and in attribute values, and nowhere else.
TEST(ParseXMLText, RefusesAReferenceToCharacterZero) {
  const char* refused[] = {
      "<a>&#0;</a>",    "<a>x&#x0;y</a>", "<a>&#;</a>",      "<a>&#x;</a>",
      "<a>&#0000;</a>", "<a k='&#0;'/>",  "<a>\n\n&#0;</a>", "<a>&#18446744073709551616;</a>",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    const std::string error = ParseError(text);
    EXPECT_NE(error.find("reference to character 0"), std::string::npos) << error;
  }
  EXPECT_EQ(ParseError("<a>\n\n&#0;</a>"),
            "<unspecified file>(3): reference to character 0, which XML does not allow");
  const char* accepted[] = {"<a>&#48;</a>", "<a>&#x30;</a>", "<a><![CDATA[&#0;]]></a>",
                            "<a><!-- &#0; --></a>", "<a>&amp;#0;</a>"};
  for (const char* text : accepted) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseError(text), "");
  }
}

TEST(GetElementText, ReturnsTextThatIsNoFragmentByteForByte) {
  EXPECT_EQ(GetElementText("  plain &amp; text  ", "string"), "  plain &amp; text  ");
  EXPECT_EQ(GetElementText("<not closed", "string"), "<not closed");
  EXPECT_EQ(GetElementText(nullptr, "string"), "");
}

TEST(GetElementText, FindsTheFirstTopLevelElementInAnyCase) {
  EXPECT_EQ(GetElementText("<b>x</b>", "B"), "x");
  EXPECT_EQ(GetElementText("<b>first</b><B>second</B>", "b"), "first");
  // A period in the name is no path separator.
  EXPECT_EQ(GetElementText("<dateTime.iso8601> 1998 </dateTime.iso8601>", "datetime.iso8601"),
            "1998");
  // Only top-level elements count.
  EXPECT_THROW(GetElementText("<a><b>x</b></a>", "b"), ptree_bad_path);
}

TEST(GetElementText, RaisesTheReaderErrors) {
  try {
    GetElementText("<a>x</a>", "string");
    ADD_FAILURE() << "no exception";
  } catch (const ptree_bad_path& e) {
    EXPECT_STREQ(e.what(), "No such node (string)");
  }
  EXPECT_THROW(GetElementText("<a>x</a><b>", "a"), xml_parser_error);
}

TEST(WriteXMLSubtree, WritesTheContentOfANodeCompactly) {
  const XMLTree tree = ParseXMLText("<value>\n  <int>5</int>\n</value>");
  const std::string text = WriteXMLSubtree(tree.get_child("value"));
  EXPECT_EQ(text, kDeclaration + "<int>5</int>");
  EXPECT_EQ(ParseXMLText(text.c_str()).get_child("int").data(), "5");
}

TEST(WriteXMLSubtree, KeepsCommentsAttributesAndEscapedText) {
  const XMLTree tree =
      ParseXMLText("<value><!--c--><s k=\"a&amp;b\">x &lt;&amp;&gt; y</s><e/></value>");
  const std::string text = WriteXMLSubtree(tree.get_child("value"));
  EXPECT_EQ(text, kDeclaration + "<!--c--><s k=\"a&amp;b\">x &lt;&amp;&gt; y</s><e/>");
  const XMLTree again = ParseXMLText(text.c_str());
  EXPECT_EQ(again.get_child("s").data(), "x <&> y");
  EXPECT_EQ(again.get_child("s.<xmlattr>.k").data(), "a&b");
}

// The nesting bound. The scan before the reader must see every element the
// reader enters (never under-count), and must not count what the reader
// does not take for elements.
TEST(NestingBound, AcceptsTheBoundAndRefusesOneLevelMore) {
  EXPECT_EQ(ParseError(Nested(kMaxXMLNestingDepth)), "");
  const std::string error = ParseError(Nested(kMaxXMLNestingDepth + 1));
  EXPECT_NE(error.find("nested too deep"), std::string::npos) << error;
}

TEST(NestingBound, CountsElementsHoweverTheyAreWritten) {
  const std::size_t over = kMaxXMLNestingDepth + 1;
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"attributes", Nested(over, "<a k='1' j=\"2\">")},
      {"markup characters inside attribute values",
       Nested(over, "<a k=\"<!-- ]]> ?> -->\" j='\">'>")},
      {"white space in the tags", Nested(over, "<a\n>", "</a\t>")},
      {"unchecked closing names", Nested(over, "<a>", "</zz>")},
      {"'<' inside an element name", Nested(over, "<a<b>", "</a<b>")},
      {"text, comments and empty elements between the levels",
       "<r>" + Nested(over - 1, "t<!--<a>--><b/><?p <a> ?><![CDATA[<a>]]><a>", "</a>u") + "</r>"},
      {"an unclosed document", Repeat("<a>", over)},
      {"an error after the deepest level", Nested(over) + "<"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = ParseError(c.text);
    EXPECT_NE(error.find("nested too deep"), std::string::npos) << error;
  }
}

TEST(NestingBound, IgnoresWhatTheReaderDoesNotEnter) {
  const std::string deepText = Repeat("<a>", 2 * kMaxXMLNestingDepth);
  const std::string cases[] = {
      "<r><!--" + deepText + "--></r>", "<r><![CDATA[" + deepText + "]]></r>",
      "<?pi " + deepText + "?><r/>",    "<!DOCTYPE r [" + deepText + "]><r/>",
      "<r k=\"" + deepText + "\"/>",    Repeat("<a></a><b/>", 2 * kMaxXMLNestingDepth),
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_EQ(ParseError(text), "");
  }
}

TEST(NestingBound, AMillionLevelsOnASmallStackRaiseAndDoNotCrash) {
  const std::string text = Repeat("<a>", 1000000);
  EXPECT_THROW(orvtest::RunWithStack(1 << 20, [&text] { ParseXMLText(text.c_str()); }),
               xml_parser_error);
}

}  // namespace
