// The single-pass reader against the reparsing reader it replaces: tables of
// odd value texts and response documents, then random and mutated texts.
// Every reading must give the same value, or the same exception with the
// same text. Some rows also say whether the single pass reads the text
// itself or hands it back, so that the tables keep exercising the single
// pass and not only the hand-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <locale>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ReaderDiff.h"
#include "ValueTestSupport.h"
#include "frame/ErrorReporting.h"
#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/client/XMLRPCClientImpl.h"
#include "xmlrpc/encoding/DocumentEncoding.h"
#include "xmlrpc/encoding/IncrementalReader.h"
#include "xmlrpc/encoding/PlainFormReader.h"
#include "xmlrpc/encoding/ScalarText.h"

namespace {

using namespace Orv_Net_XMLRPC;
namespace msg = orvan::msg;

// The text is borrowed, so what it points at must outlive the row: string literals in kValueRows,
// a static vector of strings in ResponseRows. As a C string it ends at its first NUL, so a text
// with a NUL byte inside cannot be a row here; TextsFedInPiecesReadAsWhole builds such texts with
// an explicit length.
struct Row {
  const char* text;
};

// A row carries no expected result: the test asks for agreement between the readers, so a text
// that raises is as good a row as one that reads. A new oddity can go in as a bare text. One whose
// exact value or message number matters belongs in WholeTextRows or kExtensionRows, which state
// the outcome.
const Row kValueRows[] = {
    // Scalars, names in any case, declarations and white space around.
    {"<int>5</int>"},
    {"  <?xml version=\"1.0\"?>\n<Int> 12abc </Int>\n"},
    {"<i4>1</i4><int>2</int>"},
    {"<I4>7</I4><i4>8</i4><INT>9</INT><int>10</int>"},
    {"<int>-2147483649</int>"},
    {"<int></int>"},
    {"<int/>"},
    {"<boolean> TRUE </boolean>"},
    {"<boolean>yes</boolean>"},
    {"<boolean>1<!--x-->1</boolean>"},
    {"<double>1e3</double>"},
    {"<double>abc</double>"},
    {"<double> -0.5 x</double>"},
    {"<double>1<!--c-->2</double>"},
    {"<string> a \n\t b  </string>"},
    {"<string>a<!--c-->b</string>"},
    {"<string>a <x>y</x> b</string>"},
    {"<string>&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&#233;&#1A0;&#x1F600;&</string>"},
    {"<string>&bogus;</string>"},
    {"<string>&#1a;</string>"},
    {"<string></string>"},
    {"<dateTime.iso8601>19980717T14:08:55</dateTime.iso8601>"},
    {"<DATETIME.ISO8601>19980717</DATETIME.ISO8601>"},
    {"<dateTime.iso8601>1998-07-17T14:08:55</dateTime.iso8601>"},
    {"<dateTime.iso8601>x</dateTime.iso8601>"},
    {"<dateTime.iso8601>19980717t140855</dateTime.iso8601>"},
    {"<dateTime.iso8601></dateTime.iso8601>"},
    // Zones and fractional seconds, and what may not follow a date-time.
    {"<dateTime.iso8601>19980717T14:08:55Z</dateTime.iso8601>"},
    {"<dateTime.iso8601>19980717T14:08:55.25+01:00</dateTime.iso8601>"},
    {"<dateTime.iso8601> 19980717T14:08:55-0530 \n</dateTime.iso8601>"},
    {"<dateTime.iso8601>00000000T00:00:00Z</dateTime.iso8601>"},
    {"<dateTime.iso8601>19980717+01:00</dateTime.iso8601>"},
    {"<dateTime.iso8601>1998 7 17T1:2:3.5Z</dateTime.iso8601>"},
    {"<dateTime.iso8601>19980717T14:08:55Zjunk</dateTime.iso8601>"},
    {"<dateTime.iso8601>19980717T14:08:55 Z</dateTime.iso8601>"},
    {"<dateTime.iso8601>19980717.5</dateTime.iso8601>"},
    {"<dateTime.iso8601>199807170</dateTime.iso8601>"},
    {"<dateTime.iso8601>19980717T14:08:55<!--c-->Z</dateTime.iso8601>"},
    {"<dateTime.iso8601>19980717T14:08:55&#43;01:00</dateTime.iso8601>"},
    {"<dateTime.iso8601><![CDATA[19980717T14:08:55Z]]></dateTime.iso8601>"},
    {"<dateTime.iso8601>19980717T14:08:55Z<x/></dateTime.iso8601>"},
    {"<struct><member><name>at</name><value><dateTime.iso8601>19980717T14:08:55.5Z"
     "</dateTime.iso8601></value></member><member><name>bad</name><value><dateTime.iso8601>"
     "19980717T14:08:55Z!</dateTime.iso8601></value></member></struct>"},
    {"<array><data><value><array><data><value><dateTime.iso8601>19980717T14:08:55+0100"
     "</dateTime.iso8601></value></data></array></value><value><struct><member><name>d</name>"
     "<value><dateTime.iso8601>19980717Z</dateTime.iso8601></value></member></struct></value>"
     "</data></array>"},
    {"<array><data><value><array><data><value><dateTime.iso8601>19980717T14:08:55+0100"
     "</dateTime.iso8601></value><value><dateTime.iso8601>19980717x</dateTime.iso8601>"
     "</value></data></array></value></data></array>"},
    {"<base64>aGVsbG8=</base64>"},
    {"<base64>aGVs\n bG8=</base64>"},
    {"<base64>!!!</base64>"},
    {"<base64/>"},
    // No type, another type, a wrapper.
    {""},
    {" \n "},
    {"<?xml version=\"1.0\"?>"},
    {"<!--c--><int>1</int>"},
    {"<value><int>1</int></value>"},
    {"<nil/>"},
    {"<a<b>1</a<b>"},
    {"<datetime.iso8601.x>1</datetime.iso8601.x>"},
    // Constructs that make no node.
    {"<!DOCTYPE x [<!ELEMENT a [b]>]><int>4</int>"},
    {"<int><?pi x?>4</int>"},
    {"<!foo><int>1</int>"},
    {"<?XmL version='1.0'?><int>1</int>"},
    {"<int>1</x>"},
    {"<int>1</int  >"},
    {"<int>1</>"},
    // Syntax errors, also after a value that reads, and after one that does
    // not.
    {"<int>1</int> trailing"},
    {"<int>1</int><"},
    {"<int>1"},
    {"<int"},
    {"<>"},
    {"</int>"},
    {"<a b=1/>"},
    {"<a b='1\"/>"},
    {"<int>&#1114112;</int>"},
    {"<int>&#12</int>"},
    {"<int>1</int\n<x>"},
    {"<!-- open"},
    {"<![CDATA[ open"},
    {"<!DOCTYPE x ["},
    {"<?xml "},
    {"<nil/><"},
    {"<dateTime.iso8601>x</dateTime.iso8601>\n\n<x y>"},
    {"<int>1</int>\v"},
    // The text of strings as it stands: runs, ends, tabs, line breaks raw
    // and as references, line ends of every system, white space alone.
    {"<string>&#10;</string>"},
    {"<string>a&#32;</string>"},
    {"<string>  two  spaces\t\n</string>"},
    {"<string>\r\nline\rend\r\n\r\n</string>"},
    {"<string>   </string>"},
    {"<string>\n</string>"},
    {"<string>&#32;&#9;&#10;&#13;\r&#13;\n</string>"},
    {"<string> <!--c--> </string>"},
    {"<string> a <x> b </x> c </string>"},
    {"<string> <?pi?>\t</string>"},
    {"<string><x/> </string>"},
    {"<string>\t<![CDATA[ \r\n ]]>\t</string>"},
    // A reference to NUL, refused by the tree-based reader.
    {"<string>&#0;x</string>"},
    // CDATA, attributes, a byte-order mark: read as the reparsing reader
    // reads them.
    {"<string><![CDATA[ x  y ]]></string>"},
    {"<string a='1'>x</string>"},
    {"\xEF\xBB\xBF<string>x</string>"},
    {"\xEF\xBB\xBF<int>3</int>"},
    {"\xEF\xBB\xBF<struct><member><name>a</name><value><int>1</int></value></member></struct>"},
    {"\xEF\xBB\xBF<dateTime.iso8601>19980717T14:08:55</dateTime.iso8601>"},
    {"\xEF\xBB\xBF<nil/>"},
    // Structs.
    {"<struct><member><name>a</name><value><int>1</int></value></member></struct>"},
    {"<struct/>"},
    {"<struct></struct>"},
    {"<STRUCT><Member><NAME> x \n y </NAME><VALUE><I4>3</I4></VALUE></Member></STRUCT>"},
    {"<struct><member><name>a</name><value><int>1</int></value></member>"
     "<member><name>a</name><value><int>2</int></value></member></struct>"},
    {"<struct><member><value><int>1</int></value><name>late</name></member></struct>"},
    {"<struct><member><name>a</name><name>b</name><value><int>1</int></value>"
     "<value><int>2</int></value></member></struct>"},
    {"<struct><member><name>a<!--c-->b<x>skipped</x>c</name><value/></member></struct>"},
    {"<struct><member><name></name><value>text</value></member></struct>"},
    {"<struct><member><value><int>1</int></value></member></struct>"},
    {"<struct><member><name>a</name></member></struct>"},
    {"<struct><member/></struct>"},
    {"<struct><member><value><dateTime.iso8601>x</dateTime.iso8601></value></member>"
     "</struct>"},
    {"<struct><member><value><dateTime.iso8601>x</dateTime.iso8601></value><name>n</name>"
     "</member></struct>"},
    {"<struct><member><name>n</name><value><dateTime.iso8601>x</dateTime.iso8601></value>"
     "</member><member><value/></member></struct>"},
    {"<struct><member><value><struct><member><value><nil/></value><name>inner</name>"
     "</member></struct></value></member></struct>"},
    {"<struct><member><value><struct><member><value><nil/></value></member></struct>"
     "</value><name>outer</name></member></struct>"},
    {"<struct><member><name>n</name><value><dateTime.iso8601>x</dateTime.iso8601></value>"
     "</member></struct><"},
    {"<struct><x/>junk<!--c--><member><name>a</name><value><int>1</int></value><y/>"
     "</member>more</struct>"},
    {"<struct><member><name>a&amp;b&lt;</name><value><string>&gt;</string></value></member>"
     "</struct>"},
    // Arrays and the contents of <value>.
    {"<array><data><value><int>1</int></value><value>plain  text</value><value></value>"
     "<value/><x/><!--c--></data></array>"},
    {"<array><data/></array>"},
    {"<array/>"},
    {"<array><x/></array>"},
    {"<array><data><value><int>1</int></value></data><data><value><int>2</int></value></data>"
     "</array>"},
    {"<array><x><value><nil/></value></x><data></data></array>"},
    {"<array><data><value><nil/></value></data></array>"},
    {"<array><data><value><value><int>1</int></value></value></data></array>"},
    {"<array><data><value><i4>1</i4><int>2</int></value></data></array>"},
    {"<array><data><value><int>1</int><string>x</string><nil/></value></data></array>"},
    {"<array><data><value><struct><member><name>a</name><value><array><data><value>"
     "<dateTime.iso8601>19980717T</dateTime.iso8601></value></data></array></value>"
     "</member></struct></value></data></array>"},
    {"<array><data><value><array></array></value></data></array>"},
    {"<array><data><value><!--c--><int>1</int></value></data></array>"},
    {"<array><data><value><int>1</int><!--c--></value></data></array>"},
    {"<array><data><value><!--c--></value></data></array>"},
    {"<array><data><value>text<int>1</int></value></data></array>"},
    {"<array><data><value><int>1</int>text</value></data></array>"},
    {"<array><data><value a='1'><int>1</int></value></data></array>"},
    {"<array><data><value><string>&#9;x</string></value></data></array>"},
    // White space in a <value>: the string when no type element comes,
    // layout around one.
    {"<array><data><value>  </value><value> a  b\r\n</value><value>\n  <int>5</int>\n</value>"
     "<value>\t<string> x </string> </value><value>\n<struct>\n</struct>\n</value></data>"
     "</array>"},
    {"<array><data><value> <x/> </value><value> <!--c--> </value></data></array>"},
    {"<array><data><value>&#10;</value></data></array>"},
    {"<array><data><value>&#32;<int>5</int></value></data></array>"},
    {"<array><data><value>&#32;&#32;<int>5</int></value></data></array>"},
    {"<array><data><value>&#10;<int>5</int></value></data></array>"},
    {"<array><data><value> x <int>5</int></value></data></array>"},
    {"<struct><member><name> spaced \n name&#10; </name><value>\t</value></member></struct>"},
    {"<struct><member><name> spaced \r\n name </name><value>\t</value></member></struct>"},
    {"<struct><member><name>m</name><value><string>a&#13;&#10;b</string></value></member>"
     "</struct>"},
    // What the reparsing reader's writing back and reading again does, level
    // by level, to comments, CDATA, attributes, references to white space
    // and text beside a type element.
    {"<array><data><value><struct><member><name>&#32;&#32;a&#10;b </name><value><array>"
     "<data><value><struct><member><name>&#32;&#32;&#32;</name><value><int>&#32;7&#10;</int>"
     "</value></member></struct></value></data></array></value></member></struct></value>"
     "</data></array>"},
    {"<array><data><value><array><data><value><struct><member><name><![CDATA[ a  b\r ]]>"
     "</name><value/></member></struct></value></data></array></value></data></array>"},
    {"<array><data><value><array><data><value>&#10;&#10;x<int>1</int></value></data></array>"
     "</value></data></array>"},
    {"<array><data><value>&#32;&#32;&#32;<int>5</int></value><value>&#13;<int>5</int></value>"
     "</data></array>"},
    {"<array><data><value><array><data><value>&#32;&#32;&#32;<int>5</int></value></data>"
     "</array></value></data></array>"},
    {"<array><data><value><dateTime.iso8601>x</dateTime.iso8601>y</value></data></array>"},
    {"<array><data><value><nil/>y</value></data></array>"},
    {"<array><data><value><!--c--><nil/>\n</value></data></array>"},
    {"<array><data><value>a<!--c-->b</value><value><!--c--> </value><value> <!--c--></value>"
     "</data></array>"},
    {"<array><data><value><![CDATA[ x\r\n ]]></value><value><![CDATA[]]></value>"
     "<value><![CDATA[ ]]><int>1</int></value></data></array>"},
    {"<array><data><value><array><data><value><int><![CDATA[ 12 ]]></int></value><value>"
     "<boolean><![CDATA[ true ]]></boolean></value><value><string><![CDATA[ a\r\nb ]]>"
     "</string></value></data></array></value></data></array>"},
    {"<array a='1'><data b='2'><value c='3'><struct d='4'><member e='5'><name f='6'>n</name>"
     "<value g='7'><int h='8'>1</int></value></member></struct></value></data></array>"},
    // Numbers beyond 32 bits, and the i4 that an int after it makes moot.
    {"<int>2147483647</int>"},
    {"<int>-2147483648</int>"},
    {"<int>2147483648</int>"},
    {"<i4>99999999999999999999</i4><int>1</int>"},
    {"<i4>1</i4><int>99999999999999999999</int>"},
    {"<int>99999999999999999999</int><i4>1</i4>"},
    {"<struct><member><name>a</name><value><i4>-2147483649</i4></value></member>"
     "<member><name>b</name><value><dateTime.iso8601>x</dateTime.iso8601></value></member>"
     "</struct>"},
};

// ValueDifference reports a disagreement as text and agreement as an empty string, so a failing
// row prints what differed. EXPECT_EQ rather than ASSERT_EQ lets the loop go on, and one run then
// lists every row that disagrees.
TEST(ValueReaderDiff, OddValueTextsReadAlike) {
  for (const Row& row : kValueRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(orvdiff::ValueDifference(row.text), "");
  }
}

// The extensions against both settings: each row gives what comes out with
// them off and on, a value (its type and dump) or a message number, and both
// readers must give it.
struct ExtensionRow {
  const char* text;
  // Written just as ExtensionOutcome joins the type number and the dump, since the two are
  // compared as strings. A null pointer, not an empty string, marks a setting under which the text
  // raises.
  const char* off;  // "type N dump", or null when offId is raised
  // Looked at only when off is null; rows that read put 0 here. The pair on and onId works the
  // same way.
  unsigned int offId;
  const char* on;
  unsigned int onId;
};

// For i1, i2, i4 and int the size of the number chooses the type: -3 in an i2 gives type 0,
// 4294967296 in an i2 gives type 9. An i8 or biginteger gives type 9 even for 5. Doubles are
// dumped in hexadecimal, so 2.5 appears as 0x1.4p+1, that is 1.25 times 2, and no rounding in the
// printing can hide a difference. With the extensions on, an empty value element is dumped as an
// empty string element, which keeps it apart from a nil.
const ExtensionRow kExtensionRows[] = {
    {"<nil/>", nullptr, 10414, "type 8 ", 0},
    {"<ex:nil/>", nullptr, 10414, "type 8 ", 0},
    {"<NIL>ignored<x/></NIL>", nullptr, 10414, "type 8 ", 0},
    {"<i8>5</i8>", nullptr, 10414, "type 9 <i8>5</i8>", 0},
    {"<ex:i8> -9223372036854775808 </ex:i8>", nullptr, 10414,
     "type 9 <i8>-9223372036854775808</i8>", 0},
    {"<i8>9223372036854775808</i8>", nullptr, 10414, nullptr, 13005},
    {"<biginteger>7</biginteger>", nullptr, 10414, "type 9 <i8>7</i8>", 0},
    {"<ex:biginteger>99999999999999999999</ex:biginteger>", nullptr, 10414, nullptr, 13005},
    {"<i1>5</i1>", nullptr, 10414, "type 0 <int>5</int>", 0},
    {"<ex:i2>-3</ex:i2>", nullptr, 10414, "type 0 <int>-3</int>", 0},
    {"<i2>4294967296</i2>", nullptr, 10414, "type 9 <i8>4294967296</i8>", 0},
    {"<float>2.5</float>", nullptr, 10414, "type 3 <double>0x1.4p+1</double>", 0},
    {"<ex:bigdecimal>1.25</ex:bigdecimal>", nullptr, 10414, "type 3 <double>0x1.4p+0</double>", 0},
    {"<int>2147483648</int>", nullptr, 13000, "type 9 <i8>2147483648</i8>", 0},
    {"<i4>-2147483649</i4>", nullptr, 13000, "type 9 <i8>-2147483649</i8>", 0},
    {"<int>2147483647</int>", "type 0 <int>2147483647</int>", 0, "type 0 <int>2147483647</int>", 0},
    {"<int>99999999999999999999</int>", nullptr, 13000, nullptr, 13005},
    {"<dom>x</dom>", nullptr, 10414, nullptr, 10414},
    {"<serializable>x</serializable>", nullptr, 10414, nullptr, 10414},
    {"<ex:dom/>", nullptr, 10414, nullptr, 10414},
    {"\xEF\xBB\xBF<int>5</int>", "type 0 <int>5</int>", 0, "type 0 <int>5</int>", 0},
    {"\xEF\xBB\xBF <boolean>1</boolean>", "type 1 <boolean>1</boolean>", 0,
     "type 1 <boolean>1</boolean>", 0},
    {"<struct><member><name>a</name><value><nil/></value></member>"
     "<member><name>b</name><value><i8>1</i8></value></member></struct>",
     nullptr, 10414,
     "type 6 <struct><member><name>a</name><value></value></member>"
     "<member><name>b</name><value><i8>1</i8></value></member></struct>",
     0},
    {"<array><data><value></value><value><ex:nil/></value></data></array>", nullptr, 10414,
     "type 7 <array><data><value><string></string></value><value></value></data></array>", 0},
    {"<array><data><value></value></data></array>",
     "type 7 <array><data><value></value></data></array>", 0,
     "type 7 <array><data><value><string></string></value></data></array>", 0},
};

// "raises N" for the message number N of e.
std::string RaisedMessage(const orvan::COrvException& e) {
  // The wording must match the strings that ExtensionsReadOnlyWhenOn and Expected build from their
  // rows, because outcomes are compared as text.
  return "raises " + std::to_string(e.GetMessageId());
}

// What reading text gives, in the rows' form.
std::string ExtensionOutcome(const std::string& text, const XMLRPCTextSettings& settings) {
  XMLRPCValue value;
  // Only a COrvException becomes an outcome. Another kind of exception leaves the function and
  // fails the test by itself.
  try {
    value.FromXML(text.c_str(), settings);
  } catch (const orvan::COrvException& e) {
    return RaisedMessage(e);
  }
  // The type stands beside the dump because the dump alone does not settle the matter: a nil dumps
  // as nothing at all.
  return "type " + std::to_string(value.GetType()) + " " + orvdiff::Dump(value);
}

TEST(ValueReaderDiff, ExtensionsReadOnlyWhenOn) {
  XMLRPCTextSettings on;
  on.extensions = true;
  for (const ExtensionRow& row : kExtensionRows) {
    SCOPED_TRACE(row.text);
    // The expected strings are put into the two shapes that ExtensionOutcome returns, so one
    // comparison covers both the rows that read and the rows that raise.
    const std::string off =
        row.off != nullptr ? std::string(row.off) : "raises " + std::to_string(row.offId);
    const std::string onOutcome =
        row.on != nullptr ? std::string(row.on) : "raises " + std::to_string(row.onId);
    EXPECT_EQ(ExtensionOutcome(row.text, XMLRPCTextSettings()), off);
    EXPECT_EQ(ExtensionOutcome(row.text, on), onOutcome);
    // The outcomes above come from FromXML alone. These two calls add that the readers agree with
    // one another, under each setting.
    EXPECT_EQ(orvdiff::ValueDifference(row.text), "");
    EXPECT_EQ(orvdiff::ValueDifference(row.text, on), "");
    // The same inside a response, by the client's two readings.
    const std::string response = std::string(
                                     "<?xml version=\"1.0\"?><methodResponse><params>"
                                     "<param><value>") +
                                 row.text + "</value></param></params></methodResponse>";
    EXPECT_EQ(orvdiff::ResponseDifference(response), "");
    EXPECT_EQ(orvdiff::ResponseDifference(response, on), "");
  }
}

// The settings change how a tree is written, not what it holds: the same tree gives nil elements
// with the extensions on and empty value elements with them off. The i8 is written in both cases,
// so switching the extensions off does not keep it out of the text.
TEST(ValueReaderDiff, ExtensionsWriteNil) {
  XMLRPCTextSettings on;
  on.extensions = true;
  XMLRPCValue value;
  EXPECT_EQ(value.ToXML(), "");
  EXPECT_EQ(value.ToXML(on), "<nil/>");
  // Indexing by name turns the empty value into a struct, and AddElement turns the new member b
  // into an array. One nil thus stands as a member and another as an array element.
  value["a"] = XMLRPCValue();
  value["b"].AddElement(XMLRPCValue());
  // The 64-bit type is spelled out to get a long integer; a plain -5 would make an int, which is
  // written with an int element.
  value["c"] = XMLRPCValue(std::int64_t{-5});
  const std::string text = value.ToXML(on);
  EXPECT_EQ(text,
            "<struct><member><name>a</name><value><nil/></value></member>"
            "<member><name>b</name><value><array><data><value><nil/></value></data></array>"
            "</value></member><member><name>c</name><value><i8>-5</i8></value></member>"
            "</struct>");
  EXPECT_EQ(value.ToXML(),
            "<struct><member><name>a</name><value></value></member>"
            "<member><name>b</name><value><array><data><value></value></data></array>"
            "</value></member><member><name>c</name><value><i8>-5</i8></value></member>"
            "</struct>");
  // The text written with the extensions on is the one read back. Under the same settings the
  // other text would not give an equal tree, since an empty value element then reads as an empty
  // string and not as a nil.
  XMLRPCValue back;
  back.FromXML(text.c_str(), on);
  EXPECT_EQ(back, value);
}

// Holds no line break, and Response and Fault add none either, so an error inside a wrapped text
// stands on the same line as in the text alone.
const char kDeclaration[] = "<?xml version=\"1.0\"?>";

// The value goes in as it stands, neither escaped nor checked, so a caller can put broken markup,
// several elements or plain text where a response's value belongs.
std::string Response(const std::string& value) {
  return std::string(kDeclaration) + "<methodResponse><params><param><value>" + value +
         "</value></param></params></methodResponse>";
}

// Unlike Response, there are no params and param around the value. A fault whose struct stands
// without a value element has to be written out by the caller, as FaultFormsReadAlike does.
std::string Fault(const std::string& value) {
  return std::string(kDeclaration) + "<methodResponse><fault><value>" + value +
         "</value></fault></methodResponse>";
}

// The faultString has a space at both ends and a raw line break, so a reader that trims or folds
// string text shows up wherever this struct is used. The constant is built before the tests run,
// and the static table in ResponseRows copies it at its first use.
const std::string kFaultStruct =
    "<struct><member><name>faultCode</name><value><int>4</int></value></member>"
    "<member><name>faultString</name><value><string> too \n many </string></value></member>"
    "</struct>";

// The texts of numbers, flags and strings are read whole, or refused with a
// message that quotes them; struct members of one name keep the last. Each
// row is read as a value text, as a struct member's value, as an array
// element and as a response's value, by all three readers, and every
// reading must give the row's value or its message.
struct WholeTextRow {
  // A std::string, because some rows are joined from parts, such as the double with 400 zeros
  // before its point.
  std::string text;
  XMLRPCValue value;  // when id is 0
  // 0 means that the text reads and that value counts. Otherwise it is the number of the message
  // raised, and value is not looked at.
  unsigned int id;
  // Stays the last field with a default, so that the rows that do not need the extensions can
  // leave it out.
  bool extensions = false;
};

// The rows also fix which refusal comes first. A text that is no integer is refused as such even
// when its digits are too many, so twenty nines followed by x give 13006 and not 13000. An i4 that
// an int follows raises nothing: i4 x and int 5 give 5. A double too small for its type becomes
// zero, while one too large is refused: 1e-400 gives 0 and 1e400 gives 13009.
std::vector<WholeTextRow> WholeTextRows() {
  using Bytes = std::string;
  // The text gives a as 1, then b as 2, then a as x. The later a replaces the earlier one,
  // although another member came between them.
  XMLRPCValue lastWins;
  lastWins["a"] = "x";
  lastWins["b"] = 2;
  // The text gives a as a struct, then as y, then as 3. Nothing of the earlier struct may remain
  // under the name, so the expected tree holds the number alone.
  XMLRPCValue nestedLastWins;
  nestedLastWins["a"] = 3;
  // The argument hour fills hour, minute and second alike, so a row's text has to repeat one
  // number, as 12:12:12 does; -1 stands for a date without a time of day. Dates are passed as
  // written and shifted to the counting of struct tm: 2024, 1, 1 becomes 124, 0, 1, and the date
  // of zeros becomes -1900, -1, 0.
  const auto dated = [](int year, int month, int day, int hour, const char* fraction,
                        const char* zone) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = fields.tm_min = fields.tm_sec = hour;
    // The converter leaves weekday, day of the year and daylight saving at -1, as
    // DateFormsConvertAsTheScanDoes checks, so the expected value has to be built with the same.
    fields.tm_wday = fields.tm_yday = fields.tm_isdst = -1;
    XMLRPCValue value(fields);
    // The fraction goes in without its point, so .5 in the text is "5" here, and the zone keeps
    // its written form, with or without a colon.
    value.SetFractionalSeconds(fraction);
    value.SetTimeZone(zone);
    return value;
  };
  return {
      // Integers: a sign and digits, white space around, nothing else.
      {"<int> +7 </int>", XMLRPCValue(7), 0},
      {"<i4>\n-0042\t</i4>", XMLRPCValue(-42), 0},
      {"<int>1<!--c-->2</int>", XMLRPCValue(12), 0},
      {"<int>&#49;</int>", XMLRPCValue(1), 0},
      {"<int>1e+300</int>", XMLRPCValue(), 13006},
      {"<int>12abc</int>", XMLRPCValue(), 13006},
      {"<int>1.5</int>", XMLRPCValue(), 13006},
      {"<int></int>", XMLRPCValue(), 13006},
      {"<int/>", XMLRPCValue(), 13006},
      {"<i4> </i4>", XMLRPCValue(), 13006},
      {"<int>abc</int>", XMLRPCValue(), 13006},
      {"<int>-</int>", XMLRPCValue(), 13006},
      {"<int>+-1</int>", XMLRPCValue(), 13006},
      {"<int>1 2</int>", XMLRPCValue(), 13006},
      {"<int>0x10</int>", XMLRPCValue(), 13006},
      {"<int>99999999999999999999x</int>", XMLRPCValue(), 13006},
      {"<int>2147483648</int>", XMLRPCValue(), 13000},
      {"<i4>x</i4><int>5</int>", XMLRPCValue(5), 0},
      {"<int>12abc</int>", XMLRPCValue(), 13006, true},
      {"<int>3000000000</int>", XMLRPCValue(std::int64_t{3000000000}), 0, true},
      {"<i8>12abc</i8>", XMLRPCValue(), 13006, true},
      {"<ex:i8></ex:i8>", XMLRPCValue(), 13006, true},
      {"<i1>1.0</i1>", XMLRPCValue(), 13006, true},
      {"<ex:i2>x</ex:i2>", XMLRPCValue(), 13006, true},
      {"<biginteger>1e3</biginteger>", XMLRPCValue(), 13006, true},
      {"<ex:biginteger> -12 </ex:biginteger>", XMLRPCValue(std::int64_t{-12}), 0, true},
      // Doubles: a decimal number, with the exponent forms.
      {"<double>1e+300</double>", XMLRPCValue(1e300), 0},
      {"<double> -1.5E-3 </double>", XMLRPCValue(-1.5e-3), 0},
      {"<double>+.5</double>", XMLRPCValue(0.5), 0},
      {"<double>5.</double>", XMLRPCValue(5.0), 0},
      {"<double>1e-400</double>", XMLRPCValue(0.0), 0},
      {"<double>12abc</double>", XMLRPCValue(), 13007},
      {"<double></double>", XMLRPCValue(), 13007},
      {"<double>.</double>", XMLRPCValue(), 13007},
      {"<double>1e</double>", XMLRPCValue(), 13007},
      {"<double>1e+</double>", XMLRPCValue(), 13007},
      {"<double>0x1p3</double>", XMLRPCValue(), 13007},
      {"<double>inf</double>", XMLRPCValue(), 13007},
      {"<double>-Infinity</double>", XMLRPCValue(), 13007},
      {"<double>nan</double>", XMLRPCValue(), 13007},
      {"<double>1,5</double>", XMLRPCValue(), 13007},
      {"<double>1.5.2</double>", XMLRPCValue(), 13007},
      {"<double>1 e5</double>", XMLRPCValue(), 13007},
      {"<double>1e400</double>", XMLRPCValue(), 13009},
      {"<double>-1" + std::string(400, '0') + ".5</double>", XMLRPCValue(), 13009},
      {"<float>2.5x</float>", XMLRPCValue(), 13007, true},
      {"<ex:bigdecimal>1e3</ex:bigdecimal>", XMLRPCValue(1000.0), 0, true},
      // Booleans: 0, 1, true, false in any case.
      {"<boolean> FALSE </boolean>", XMLRPCValue(false), 0},
      {"<boolean>True</boolean>", XMLRPCValue(true), 0},
      {"<boolean>0</boolean>", XMLRPCValue(false), 0},
      {"<boolean>2</boolean>", XMLRPCValue(), 13008},
      {"<boolean>10</boolean>", XMLRPCValue(), 13008},
      {"<boolean>yes</boolean>", XMLRPCValue(), 13008},
      {"<boolean></boolean>", XMLRPCValue(), 13008},
      {"<boolean/>", XMLRPCValue(), 13008},
      {"<boolean>true1</boolean>", XMLRPCValue(), 13008},
      {"<boolean>-1</boolean>", XMLRPCValue(), 13008},
      // Date-times: a form the readers know, fractional seconds after a
      // time of day and a zone, as written, and nothing else after them.
      {"<dateTime.iso8601>20240101T12:12:12+01:00</dateTime.iso8601>",
       dated(2024, 1, 1, 12, "", "+01:00"), 0},
      {"<dateTime.iso8601>20240101T12:12:12Z</dateTime.iso8601>", dated(2024, 1, 1, 12, "", "Z"),
       0},
      {"<dateTime.iso8601> 20240101T12:12:12.5-0800\n</dateTime.iso8601>",
       dated(2024, 1, 1, 12, "5", "-0800"), 0},
      {"<dateTime.iso8601>00000000T00:00:00Z</dateTime.iso8601>", dated(0, 0, 0, 0, "", "Z"), 0},
      {"<dateTime.iso8601>20240101-05:00</dateTime.iso8601>", dated(2024, 1, 1, -1, "", "-05:00"),
       0},
      {"<dateTime.iso8601>20240101T12:12:12Zx</dateTime.iso8601>", XMLRPCValue(), 13020},
      {"<dateTime.iso8601>20240101T12:12:12 +01:00</dateTime.iso8601>", XMLRPCValue(), 13020},
      {"<dateTime.iso8601>20240101T12:12:12+01</dateTime.iso8601>", XMLRPCValue(), 13020},
      {"<dateTime.iso8601>20240101.5</dateTime.iso8601>", XMLRPCValue(), 13020},
      {"<dateTime.iso8601>2024-01-01</dateTime.iso8601>", XMLRPCValue(), 13020},
      {"<dateTime.iso8601>202401011</dateTime.iso8601>", XMLRPCValue(), 13020},
      // References: the five entities and characters that XML allows.
      {"<string>&#9;&#xA;&#13;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;</string>",
       XMLRPCValue(
           Bytes("\t\n\r \xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBD\xF0\x90\x80\x80\xF4\x8F\xBF\xBF")),
       0},
      {"<string>AT&T &amp c & d; &;</string>", XMLRPCValue("AT&T &amp c & d; &;"), 0},
      {"<string>a&foo;b</string>", XMLRPCValue(), 13010},
      {"<string>&AMP;</string>", XMLRPCValue(), 13010},
      {"<string>&x.y-1:z;</string>", XMLRPCValue(), 13010},
      {"<value>a&foo;b</value>", XMLRPCValue(), 13010},
      {"<string a='&foo;'>x</string>", XMLRPCValue(), 13010},
      {"<int>&foo;</int>", XMLRPCValue(), 13010},
      {"<string>&#12 &foo;</string>", XMLRPCValue(), 13010},
      {"<string>&#1;</string>", XMLRPCValue(), 13011},
      {"<string>&#xD800;</string>", XMLRPCValue(), 13011},
      {"<string>&#xDFFF;</string>", XMLRPCValue(), 13011},
      {"<string>&#xFFFE;</string>", XMLRPCValue(), 13011},
      {"<string>&#xFFFF;</string>", XMLRPCValue(), 13011},
      {"<string>&#x1F;</string>", XMLRPCValue(), 13011},
      {"<string>&#11;</string>", XMLRPCValue(), 13011},
      {"<base64>&#x8;</base64>", XMLRPCValue(), 13011},
      // Raw control characters stay as they came.
      {"<string>a\x01"
       "b\x1B</string>",
       XMLRPCValue("a\x01"
                   "b\x1B"),
       0},
      // A name given again: the last member of that name wins, and an error
      // in any of them counts.
      {"<struct><member><name>a</name><value><int>1</int></value></member>"
       "<member><name>b</name><value><int>2</int></value></member>"
       "<member><name>a</name><value><string>x</string></value></member></struct>",
       lastWins, 0},
      {"<struct><member><name>a</name><value><struct><member><name>b</name><value><int>1</int>"
       "</value></member></struct></value></member><member><name>a</name><value>y</value>"
       "</member><member><name>a</name><value><i4>3</i4></value></member></struct>",
       nestedLastWins, 0},
      {"<struct><member><name>a</name><value><int>1</int></value></member>"
       "<member><name>a</name><value><int>x</int></value></member></struct>",
       XMLRPCValue(), 13006},
      {"<struct><member><name>a</name><value><boolean>x</boolean></value></member>"
       "<member><name>a</name><value><int>1</int></value></member></struct>",
       XMLRPCValue(), 13008},
  };
}

// What reading gave, in the form of the rows.
std::string Expected(const WholeTextRow& row) {
  if (row.id != 0) {
    return "raises " + std::to_string(row.id);
  }
  return "type " + std::to_string(row.value.GetType()) + " " + orvdiff::Dump(row.value);
}

// Takes the reading as a callable so that it runs inside the try block. A value passed as an
// argument would have been read, and would have raised, before this function began.
template <typename Read>
std::string WholeOutcome(Read read) {
  try {
    const XMLRPCValue value = read();
    return "type " + std::to_string(value.GetType()) + " " + orvdiff::Dump(value);
  } catch (const orvan::COrvException& e) {
    return RaisedMessage(e);
  }
}

// One text is tried in four places: alone, as a member, as an array's second element and in a
// response. The same outcome in each shows that neither the nesting nor the neighbours change what
// is refused or with which message.
TEST(ValueReaderDiff, ValueTextsAreReadWholeAtEveryLevel) {
  for (const WholeTextRow& row : WholeTextRows()) {
    // Some rows hold control characters. PrintToString escapes them, so the trace stays readable.
    SCOPED_TRACE(testing::PrintToString(row.text));
    XMLRPCTextSettings settings;
    settings.extensions = row.extensions;
    const std::string member =
        "<struct><member><name>m</name><value>" + row.text + "</value></member></struct>";
    // The int in front makes the row's text the second element, read below at index 1, so a
    // reading that goes wrong after its first element shows.
    const std::string element =
        "<array><data><value><int>1</int></value><value>" + row.text + "</value></data></array>";
    const std::string response = Response(row.text);
    // Raises whatever FromXML raises; WholeOutcome turns that into an outcome. The settings are
    // captured by reference, which holds because the lambda is not used beyond this turn of the
    // loop.
    const auto fromXML = [&settings](const std::string& text) {
      XMLRPCValue value;
      value.FromXML(text.c_str(), settings);
      return value;
    };
    EXPECT_EQ(WholeOutcome([&] { return fromXML(row.text); }), Expected(row));
    // The return type of the inner lambda is deduced as a plain value, so the member is copied out
    // before the temporary struct is destroyed.
    EXPECT_EQ(WholeOutcome([&] { return fromXML(member)["m"]; }), Expected(row)) << "member";
    EXPECT_EQ(WholeOutcome([&] { return fromXML(element)[1]; }), Expected(row)) << "element";
    // ParseMethodResponse fills a value that it is handed, so the lambda supplies one and returns
    // it, to fit WholeOutcome.
    EXPECT_EQ(WholeOutcome([&] {
                XMLRPCValue value;
                XMLRPCClientImpl::ParseMethodResponse(response.c_str(), value, settings);
                return value;
              }),
              Expected(row))
        << "response";
    // The expected outcomes above test one way in per text. Here the readers are run against each
    // other on the same texts, so one that was not used above cannot differ unnoticed.
    for (const std::string& text : {row.text, member, element}) {
      EXPECT_EQ(orvdiff::ValueDifference(text, settings), "") << text;
    }
    EXPECT_EQ(orvdiff::ResponseDifference(response, settings), "");
  }
}

// The refused texts are quoted in their messages, trimmed and bounded; a
// reference is quoted as written, with its line.
TEST(ValueReaderDiff, RefusedTextsAreQuoted) {
  // This is 71 bytes, more than the 64 that are quoted. The x that makes it no integer falls
  // behind the cut, so the message shows sevens and an ellipsis while the refusal still rests on
  // the whole text.
  const std::string longText = std::string(70, '7') + "x";
  // The quoted piece includes the quotation marks or spaces around the text, so a text left
  // untrimmed at either end would not match. In the last row the ampersand and 62 letters make 63
  // bytes, and the next character would take bytes 64 and 65. The quote therefore ends after 63.
  const struct {
    std::string text;
    unsigned int id;
    std::string quoted;
  } cases[] = {
      {"<int>\n 12abc </int>", msg::kNotIntegerText, "\"12abc\""},
      {"<int>" + longText + "</int>", msg::kNotIntegerText,
       "\"" + longText.substr(0, 64) + "...\""},
      {"<double>1e400</double>", msg::kDoubleOutOfRange, " 1e400 "},
      {"<boolean> yes </boolean>", msg::kNotBooleanText, "\"yes\""},
      // Levels deep, white space that a reference made is quoted as the
      // writings and readings between leave it: folded with its neighbours.
      {"<array><data><value><int>x&#10; b </int></value></data></array>", msg::kNotIntegerText,
       "\"x b\""},
      {"<struct><member><name>m</name><value><boolean>&#9; no&#10;\n </boolean></value>"
       "</member></struct>",
       msg::kNotBooleanText, "\"no\""},
      {"<struct>\n<member><name>n</name>\n<value>&unknown;</value></member></struct>",
       msg::kUnknownEntity, "\"&unknown;\" on line 3"},
      {"<string>\n&#xFFFE;</string>", msg::kCharacterNotXML, "\"&#xFFFE;\", on line 2"},
      // Cut before a character that the 64 bytes would split.
      {"<string>&" + std::string(62, 'a') + "\xC3\xA9\xC3\xA9;</string>", msg::kUnknownEntity,
       "\"&" + std::string(62, 'a') + "...\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_RAISES_MESSAGE_WITH(XMLRPCValue().FromXML(c.text.c_str()), c.id, c.quoted);
    // Dereferencing the unique_ptr gives an lvalue without a named variable, and the object lives
    // to the end of the full expression, past the call.
    EXPECT_RAISES_MESSAGE_WITH(ReadValueByReparsing(*std::make_unique<XMLRPCValue>(),
                                                    c.text.c_str(), XMLRPCTextSettings()),
                               c.id, c.quoted);
  }
  // Nothing that a document type declares is expanded.
  EXPECT_RAISES_MESSAGE_WITH(
      XMLRPCValue().FromXML("<!DOCTYPE s [<!ENTITY e \"x\">]><string>&e;</string>"),
      msg::kUnknownEntity, "\"&e;\"");
}

// A C++ locale whose case folding leaves every letter as it is: names then
// compare as the tree compares them, by their bytes, while the kinds are
// still chosen by the C library's lower-casing. Each kind's reader looks on
// for an element by its own name, as it does in a locale where the two
// part ways.
class ExactCase final : public std::ctype<char> {
 protected:
  // std::ctype offers upper-casing for one character and for a range, and both have to be
  // overridden: code that folds a whole range would otherwise still change the letters.
  // Lower-casing is left as inherited.
  char do_toupper(char c) const override { return c; }
  // The range form works in place and returns the end of the range. Leaving the characters alone
  // and returning end makes it the identity.
  const char* do_toupper(char*, const char* end) const override { return end; }
};

TEST(ValueReaderDiff, NamesThatTheTreeComparesApartReadAlike) {
  // The locale owns the facet, whose reference argument is left at its default, and deletes it
  // when no locale uses it any more. The call to global returns the former locale, which is kept
  // for putting back at the end of the test.
  const std::locale before =
      std::locale::global(std::locale(std::locale::classic(), new ExactCase));
  // Some texts have a name in another case alone, others follow it with an element spelled as the
  // tree expects. In INT 5 followed by int 6 the first element chooses the kind, but the search by
  // exact name passes over it and comes to the second.
  const std::string texts[] = {
      "<INT>5</INT>",
      "<INT>5</INT><int>6</int>",
      "<Int>5</Int><i4>6</i4><i4>x</i4>",
      "<I4>1</I4><i4>2</i4><int>3</int>",
      "<I4>1</I4><i4>x</i4>",
      "<STRING>a</STRING><x/><string> b </string>",
      "<Boolean>1</Boolean>",
      "<Double>1</Double><double>2.5</double>",
      "<dateTime.ISO8601>x</dateTime.ISO8601>",
      "<dateTime.ISO8601>x</dateTime.ISO8601><dateTime.iso8601>19980717T14:08:55"
      "</dateTime.iso8601>",
      "<Base64>QQ==</Base64><base64>!!</base64>",
      "<STRUCT><member><name>a</name><value><int>1</int></value></member></STRUCT><struct>"
      "<member><name>b</name><value><Int>2</Int></value></member></struct>",
      "<Array><data><value>1</value></data></Array>",
      "<Array/><array><data><value><STRING>s</STRING><string>t</string></value></data></array>",
      "<I8>1</I8><i8>2</i8>",
      "<Ex:I8>1</Ex:I8>",
      "<NIL/>",
      "<Struct></Struct>",
  };
  XMLRPCTextSettings extensions;
  extensions.extensions = true;
  // The checks in this test are EXPECT and not ASSERT, because an early return would skip the last
  // statement and leave the changed locale to the tests that run afterwards.
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(orvdiff::ValueDifference(text), "");
    EXPECT_EQ(orvdiff::ValueDifference(text, extensions), "");
    EXPECT_EQ(orvdiff::ResponseDifference(Response(text)), "");
    // Inside an array the kind is chosen anew for what the value element holds, so the search by
    // name is tried one level down as well.
    EXPECT_EQ(orvdiff::ValueDifference("<array><data><value>" + text + "</value></data></array>"),
              "");
  }
  // The case matters to the tree here: the int's element is not found.
  try {
    // Shows that the locale took effect. Had it not, the comparisons above could agree simply
    // because case was folded as usual.
    XMLRPCValue().FromXML("<INT>5</INT>");
    ADD_FAILURE() << "read an int without its element";
  } catch (const orvan::COrvException& e) {
    EXPECT_EQ(e.GetMessageId(), msg::kIntElementMissing);
  }
  std::locale::global(before);
}

// Every error of the XML reader, each on a line other than the first, where
// its reading has by then changed its copy of the text: white space folded
// (a line feed lost), references decoded in place (the bytes between
// written and read left as they were, line feeds among them), names ended
// with a NUL. The readers raise the same message on the same line, and a
// later reference that XML does not define, or a reference to NUL, wins
// over a refused reference before it, as the check before the tree's
// reading finds it first.
TEST(ValueReaderDiff, SyntaxErrorsReadAlike) {
  const struct {
    std::string text;
    std::string said;  // the reference reader's words and line, or empty
  } rows[] = {
      {"<int>1</int>\n\n trailing", "(3): expected <"},
      {"<int>1</int\n\n<x>", "(3): expected >"},
      {"<a\n b='1' /x>", "(2): expected >"},
      {"<a\n b='1' x>", "(2): expected ="},
      {"<a\nb>", "(2): expected ="},
      {"<a b=\n1>", "(2): expected ' or \""},
      {"<a b='x\n", "(2): expected ' or \""},
      {"<a b\n=\n1/>", "(2): expected ' or \""},
      {"<int>1</int>\n<>", "(2): expected element name"},
      {"\n< x>", "(2): expected element name"},
      {"<int>\n1", "(2): unexpected end of data"},
      {"<string>a\n\nb\n", "(2): unexpected end of data"},
      {"<string>\n\n x  y \n z \n\n", "(5): unexpected end of data"},
      {"<!-- \n\n open", "(3): unexpected end of data"},
      {"<![CDATA[\n open", "(2): unexpected end of data"},
      {"<!DOCTYPE x [\n", "(2): unexpected end of data"},
      {"<!DOCTYPE x\n", "(2): unexpected end of data"},
      {"<?xml \n", "(2): unexpected end of data"},
      {"\n<?pi ", "(2): unexpected end of data"},
      {"<!foo\n", "(2): unexpected end of data"},
      {"<string>\n&#1114112;</string>", "(2): invalid numeric character entity"},
      {"<string>x\n\n\n&#x110000;</string>", "(1): invalid numeric character entity"},
      {"<string>x\n\n\n&#x110000</string>", "(1): invalid numeric character entity"},
      {"<a b='\n\n&#x110000;'/>", "(3): invalid numeric character entity"},
      {"<string>\n&#12</string>", "(2): expected ;"},
      {"<string>a&#10;&#10;&#12x</string>", "(3): expected ;"},
      {"<string>a\n&amp;&amp;\n\n&#12x</string>", "(3): expected ;"},
      {"<a\nb='&amp;\n\n&#9'/>", "(6): expected ;"},
      {"<a b='&amp;\n\n'\n/>\n<", "(7): expected element name"},
      {"<a b='\n&amp;\n'/>\n<", "(5): expected element name"},
      {"<a\n>\n</a>\n<", "(3): expected element name"},
      {"<a\n/>\n<", "(2): expected element name"},
      {"<a>\n<b\n>x</b\n>\n</a>\n<", "(5): expected element name"},
      {"<a>x \n</a>\n<", "(3): expected element name"},
      {"<a>x&#32;\n\n</a>\n<", "(4): expected element name"},
      {"<string>&#10;&#10;</string>\n<", "(4): expected element name"},
      // Line feeds folded inside values that the writers' form reads.
      {"<struct><member><name>a</name><value><string> x\n y </string></value></member>"
       "</struct>\n<",
       "(2): expected element name"},
      {"<array><data><value><string>a\n\nb</string></value><value><i4>1</i4></value>"
       "</data></array>\n<",
       "(2): expected element name"},
      // After a refused reference: what the check before the tree's reading
      // finds first.
      {"<a><b>&#12 x</b><c>&#0;</c></a>", ""},
      {"<a>&#12 x<b>\n&bogus;</b></a>", ""},
      {"<a>&#1114112; x<b>\n&#xFFFE;</b></a>", ""},
      {"<a>&#12 x</a>\njunk<b>&#0;</b>", "(1): expected ;"},
      {"<a b='&#12'>&#12</a>", "(1): expected ;"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(orvdiff::ValueDifference(row.text), "");
    // Read once as a whole document, where the error is not inside a response, and once wrapped,
    // where it is met within a response's value.
    EXPECT_EQ(orvdiff::ResponseDifference(row.text), "");
    EXPECT_EQ(orvdiff::ResponseDifference(Response(row.text)), "");
    // Words and line are looked up in the reparsing reader's message alone. The comparisons above
    // already tie the messages of the other readers to it.
    const orvdiff::Outcome reference =
        orvdiff::Capture([&row](XMLRPCValue& v) { ReadValueByReparsing(v, row.text.c_str()); });
    // Without an exception there would be no message to search, so the test stops here.
    ASSERT_TRUE(reference.threw);
    // The rows without words are those where a later reference beats an earlier one; for them the
    // agreement between the readers is what counts.
    if (!row.said.empty()) {
      EXPECT_NE(orvdiff::Narrow(reference.message).find(row.said), std::string::npos)
          << orvdiff::Narrow(reference.message);
    }
  }
  // An error further on than a piece that has come, and one at the end of
  // a long text.
  EXPECT_EQ(orvdiff::SplitValueDifference("<int>1</int> junk" + std::string(5000, ' ')), "");
  // 2000 empty values with a line feed before every seventh, counted from the first, which makes
  // 286 line feeds. The line of the error at the end thus has to be counted over a long text with
  // many elements.
  std::string empties = "<array><data>";
  for (int i = 0; i < 2000; ++i) {
    empties += i % 7 == 0 ? "\n<value/>" : "<value/>";
  }
  // The last tag is not closed, so the text fails at its very end, after the whole array has been
  // gone through.
  EXPECT_EQ(orvdiff::ValueDifference(empties + "</data></array><x"), "");
}

const std::vector<Row>& ResponseRows() {
  // Has to be declared before rows and stay unchanged: rows keeps c_str() pointers into these
  // strings, which a change to the vector could leave dangling. Statics in a function are
  // initialised in the order in which control reaches them, so the strings exist when the pointers
  // are taken.
  static const std::vector<std::string> texts = {
      Response("<int>5</int>"),
      Response("plain text"),
      Response("  plain \r\n text\t"),
      Response("\n  <int>5</int>\n"),
      Response("<string>line one\n  line two\n</string>"),
      Response("<int>4294967296</int>"),
      Response("x<int>1</int>"),
      Response("<!--c--><int>1</int>"),
      Response("&#10;<int>1</int>\n&#10;y"),
      Response("<![CDATA[ raw ]]>"),
      Fault("<struct><member><name>faultString</name><value><string><![CDATA[ a \r\n b ]]>"
            "</string></value></member><member><name>faultCode</name><value a='1'><int>&#32;3"
            "</int></value></member></struct>"),
      Fault("<struct><member><name>faultCode</name><value><int>4294967296</int></value></member>"
            "<member><name>faultString</name><value>x</value></member></struct>"),
      Response(""),
      Response("<nil/>"),
      Response("<dateTime.iso8601>x</dateTime.iso8601>"),
      Response("<dateTime.iso8601>20240101T12:00:00+01:00</dateTime.iso8601>"),
      Response("<dateTime.iso8601>20240101T12:00:00Z0</dateTime.iso8601>"),
      Fault(kFaultStruct),
      Fault("<int>1</int>"),
      Fault("<struct><member><name>faultCode</name><value><int>1</int></value></member>"
            "</struct>"),
      Fault("<struct><member><name>faultString</name><value>plain</value></member></struct>"),
      Fault("<struct><member><name>faultString</name><value><int>2</int></value></member>"
            "</struct>"),
      Fault("<struct><member><value><int>2</int></value></member></struct>"),
      "<methodResponse><params><param><value><int>1</int></value></param></params>"
      "<fault><value>" +
          kFaultStruct + "</value></fault></methodResponse>",
      "<methodResponse><fault><value>" + kFaultStruct +
          "</value></fault><params><param>"
          "<value><nil/></value></param></params></methodResponse>",
      "<methodResponse><fault/><params><param><value><i4>3</i4></value></param></params>"
      "</methodResponse>",
      "<METHODRESPONSE><Params><PARAM><Value><INT>6</INT></Value></PARAM></Params>"
      "</METHODRESPONSE>",
      "<methodResponse><params><param><value><int>1</int></value></param><param><value>"
      "<int>2</int></value></param></params></methodResponse>",
      "<methodResponse><params><param/><param><value><int>2</int></value></param></params>"
      "</methodResponse>",
      "<methodResponse><params></params></methodResponse>",
      "<methodResponse><params><param></param></params><params><param><value><int>1</int>"
      "</value></param></params></methodResponse>",
      "<methodResponse/>",
      "<x/><methodResponse><params><param><value><int>7</int></value></param></params>"
      "</methodResponse><methodResponse/>",
      "<methodResponse xmlns:x='urn:x' a=\"&amp;&#10;\"><params b='1'><param><value>"
      "<int>8</int></value></param></params></methodResponse>",
      // A reference to NUL is refused wherever it stands, attributes included.
      "<string a='&#x0;'>x</string>",
      "<methodResponse a='&#0;'><params><param><value><int>8</int></value></param></params>"
      "</methodResponse>",
      "<html><body><p>Not an XML-RPC server</p></body></html>",
      "",
      "hello",
      Response("<int>1</int>") + "<",
      Response("<dateTime.iso8601>x</dateTime.iso8601>") + "\n\n<x y>",
      Fault("<nil/>") + "</",
      "\xEF\xBB\xBF" + Response("<int>9</int>"),
      Response("<int>1</int><!--c-->"),
      Response("<![CDATA[x]]>"),
      "<methodResponse><params><param><value a='1'><int>1</int></value></param></params>"
      "</methodResponse>",
  };
  // Built once, by a lambda called on the spot. It needs no capture, because texts is static.
  static const std::vector<Row> rows = [] {
    std::vector<Row> built;
    for (const std::string& text : texts) {
      built.push_back({text.c_str()});
    }
    return built;
  }();
  return rows;
}

// The bound on a read tree's memory: each row's text with what it is
// counted at. Every reader, fed whole and in pieces, as a value text and as
// a response's value, reads it at every bound up to that count alike, and
// refuses it just below the count with the bound named.
TEST(ValueReaderDiff, TreeBoundsReadAlike) {
  // A value counts 32. A string, base64, date, array or struct counts 64 more, and strings and
  // base64 also count their decoded bytes. A struct member adds 64 and the bytes of its name to
  // what its value counts. Two members named a&b with scalars thus give 32 + 64 + 2 * (64 + 32 +
  // 3) = 294. An empty value element counts the bare 32.
  const struct {
    std::string text;
    // 0 marks a text that does not read at any bound, because one of its values is no integer.
    // There is no count to test against, so for such a row the readers are compared and nothing
    // more.
    std::size_t cost;
  } rows[] = {
      {"<int>1</int>", 32},
      {"<string>abc</string>", 32 + 64 + 3},
      {"<base64>AAEC</base64>", 32 + 64 + 3},
      {"<dateTime.iso8601>19980717T14:08:55</dateTime.iso8601>", 32 + 64},
      {"<array><data><value/><value>x</value><value><double>1.5</double></value></data></array>",
       32 + 64 + 32 + (32 + 64 + 1) + 32},
      // A name that comes again is counted again; a reference counts as what it gives.
      {"<struct><member><name>a&amp;b</name><value><i4>1</i4></value></member>"
       "<member><name>a&amp;b</name><value><boolean>1</boolean></value></member></struct>",
       32 + 64 + 2 * (64 + 32 + 3)},
      {"<struct><member><value><int>1</int></value><name>n</name></member></struct>",
       32 + 64 + 64 + 32 + 1},
      // The bound passed before an error, and an error before the bound.
      {"<array><data><value><string>aaaa</string></value><value><int>x</int></value></data>"
       "</array>",
       0},
      {"<array><data><value><int>x</int></value><value><string>aaaa</string></value></data>"
       "</array>",
       0},
      {"<array><data><value><string>aa<!-- c -->aa</string></value></data></array>",
       32 + 64 + 32 + 64 + 4},
      // Structs and arrays inside others, in the writers' form and with a
      // text in another form deepest.
      {"<array><data><value><struct><member><name>ab</name><value><array><data>"
       "<value><int>1</int></value></data></array></value></member></struct></value></data>"
       "</array>",
       32 + 64 + (32 + 64) + (64 + 32 + 64 + 2) + 32},
      {"<array><data><value><struct><member><name>ab</name><value><array><data>"
       "<value><int> 1 </int></value></data></array></value></member></struct></value></data>"
       "</array>",
       32 + 64 + (32 + 64) + (64 + 32 + 64 + 2) + 32},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    XMLRPCTextSettings settings;
    // One past the count, so the bounds tried take in the last that refuses, the first that reads
    // and one with room to spare. For the rows that do not read, 300 lies above the 228 that their
    // array, string of four bytes and int would come to.
    const std::size_t top = row.cost == 0 ? 300 : row.cost + 1;
    for (std::size_t bound = 0; bound <= top; ++bound) {
      settings.treeMemoryLimit = bound;
      SCOPED_TRACE(bound);
      // ASSERT stops at the first bound where the readers differ. With EXPECT one disagreement
      // could be reported again at hundreds of bounds.
      ASSERT_EQ(orvdiff::ValueDifference(row.text, settings), "");
      ASSERT_EQ(orvdiff::ResponseDifference(Response(row.text), settings), "");
    }
    if (row.cost == 0) {
      continue;
    }
    // The bound itself is still allowed: a lone int, counted at 32, reads at 32 and raises at 31.
    settings.treeMemoryLimit = row.cost;
    EXPECT_NO_THROW(XMLRPCValue().FromXML(row.text.c_str(), settings));
    settings.treeMemoryLimit = row.cost - 1;
    // Starts with a value of its own, so that the last check can show that a refused reading
    // leaves it as it was.
    XMLRPCValue value(7);
    try {
      value.FromXML(row.text.c_str(), settings);
      ADD_FAILURE() << "read past the bound";
    } catch (const orvan::COrvException& e) {
      EXPECT_EQ(e.GetMessageId(), 13012u);
      // The message names the bound in force, not the amount that the text would have needed.
      EXPECT_NE(orvdiff::Narrow(e.GetFullMessage()).find(std::to_string(row.cost - 1)),
                std::string::npos);
    }
    EXPECT_EQ(value, XMLRPCValue(7));
  }
}

// Documents that are no response at all, such as an HTML page or a bare word, are rows like the
// others: what they give is not stated, but it must be the same from each reader.
TEST(ValueReaderDiff, OddResponsesReadAlike) {
  for (const Row& row : ResponseRows()) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(orvdiff::ResponseDifference(row.text), "");
  }
}

// Faults in every form that servers send: codes of each kind (read as sent,
// or set aside when they cannot be read), the struct without its <value>,
// and faults that are none. All readers alike, with the extensions off and
// on.
TEST(ValueReaderDiff, FaultFormsReadAlike) {
  // Both strings go in unescaped, so a value can be an element, bare text or nothing.
  const auto member = [](const std::string& name, const std::string& value) {
    return "<member><name>" + name + "</name><value>" + value + "</value></member>";
  };
  const std::string text = member("faultString", "<string>x</string>");
  // Codes that fit an int, codes of other types, numbers beyond 32 and 64 bits, and texts that
  // raise by themselves. Whether an i8 can be read depends on the settings, so one and the same
  // response may go two ways in the two comparisons at the end.
  const std::vector<std::string> codes = {
      "<int>4</int>",
      "<string>E42</string>",
      "E42",
      "<i8>5</i8>",
      "<i8>9000000000</i8>",
      "<int>4294967296</int>",
      "<int>-2147483649</int>",
      "<int>99999999999999999999</int>",
      "<int>abc</int>",
      "<nil/>",
      "<double>1.5</double>",
      "",
      "<struct></struct>",
      "<dateTime.iso8601>x</dateTime.iso8601>",
  };
  std::vector<std::string> faults;
  for (const std::string& code : codes) {
    // The code comes once before and once after the text. A reader that takes the members in order
    // then meets an unreadable code before it knows whether a faultString follows, or when it
    // already has one.
    faults.push_back("<struct>" + member("faultCode", code) + text + "</struct>");
    faults.push_back("<struct>" + text + member("faultCode", code) + "</struct>");
  }
  std::vector<std::string> texts;
  for (const std::string& fault : faults) {
    texts.push_back(Fault(fault));
    // The same struct directly inside the fault, without a value element; the third form adds line
    // breaks and spaces around it. With 14 codes in two orders this gives 84 texts.
    texts.push_back(std::string(kDeclaration) + "<methodResponse><fault>" + fault +
                    "</fault></methodResponse>");
    texts.push_back("<methodResponse>\n<fault>\n " + fault + "\n</fault>\n</methodResponse>");
  }
  // An i8 needs the extensions, so with them off this code cannot be read as a number. The texts
  // below are built around it to show where it may be set aside and where an i8 in another member
  // still counts as an error.
  const std::string i8Code = member("faultCode", "<i8>7</i8>");
  const std::string bare = "<struct>" + i8Code + text + "</struct>";
  // Several of these turn on which child of the fault is taken when there is more than one, so the
  // order of the pieces matters. The last text leaves the fault and the response open, and its
  // error therefore comes after a struct that is complete.
  const std::vector<std::string> odd = {
      // Faults that are none: empty, no struct, no string faultString.
      "<methodResponse><fault/></methodResponse>",
      "<methodResponse><fault> </fault></methodResponse>",
      "<methodResponse><fault><int>1</int></fault></methodResponse>",
      "<methodResponse><fault/><params><param><value><int>3</int></value></param></params>"
      "</methodResponse>",
      Fault("<int>1</int>"),
      Fault(""),
      "<methodResponse><fault><struct>" + i8Code + "</struct></fault></methodResponse>",
      "<methodResponse><fault><struct>" + i8Code + member("faultString", "<nil/>") +
          "</struct></fault></methodResponse>",
      "<methodResponse><fault><struct>" + i8Code + member("faultString", "<i8>1</i8>") +
          "</struct></fault></methodResponse>",
      // An error beside the code stays the fault's error.
      "<methodResponse><fault><struct>" + i8Code + text +
          member("detail", "<array><data><value><i8>1</i8></value></data></array>") +
          "</struct></fault></methodResponse>",
      Fault("<!--c-->" + bare),
      Fault("y" + bare),
      // Other elements beside the code's member, one of them hiding the
      // fault's text.
      "<methodResponse><fault><struct>" + i8Code + "<x>" + text +
          "</x></struct></fault>"
          "</methodResponse>",
      Fault("<struct>" + i8Code + "<x></x>" + text + "</struct>"),
      // Which child holds the fault, and how it is written.
      "<methodResponse><fault>" + bare + "<value><int>1</int></value></fault></methodResponse>",
      "<methodResponse><fault><value><int>1</int></value>" + bare + "</fault></methodResponse>",
      "<methodResponse><fault><x/><!--c-->z" + bare + "z</fault></methodResponse>",
      "<methodResponse><FAULT><Struct a='1'>" + i8Code + text +
          "</Struct></FAULT></methodResponse>",
      "<methodResponse><fault><struct><member><name> faultCode </name><value><i8>7</i8></value>"
      "</member>" +
          text + "</struct></fault></methodResponse>",
      "<methodResponse><fault><struct>" + member("faultCode", "<int>1</int>") + i8Code + text +
          "</struct></fault></methodResponse>",
      "<methodResponse><fault><struct>" + text +
          member("nested", "<struct>" + i8Code + text + "</struct>") +
          "</struct></fault></methodResponse>",
      "<methodResponse><fault>" + bare + "</fault>" +
          "<fault><value><int>1</int></value></fault>"
          "</methodResponse>",
      "<methodResponse><fault><struct>" + text + "</struct>",
  };
  texts.insert(texts.end(), odd.begin(), odd.end());
  XMLRPCTextSettings on;
  on.extensions = true;
  for (const std::string& response : texts) {
    SCOPED_TRACE(response);
    EXPECT_EQ(orvdiff::ResponseDifference(response), "");
    EXPECT_EQ(orvdiff::ResponseDifference(response, on), "");
  }
}

// Structs and arrays in turn, depth levels deep, an int at the bottom.
std::string Nested(int depth) {
  // The opening string grows at its end and the closing one at its front, so the tags close in
  // reverse order. Depth 2 gives a struct whose member m holds an array whose one value is the
  // int; depth 0 gives the int alone.
  std::string open;
  std::string close;
  for (int level = 0; level < depth; ++level) {
    if (level % 2 == 0) {
      open += "<struct><member><name>m</name><value>";
      close = "</value></member></struct>" + close;
    } else {
      open += "<array><data><value>";
      close = "</value></data></array>" + close;
    }
  }
  return open + "<int>1</int>" + close;
}

TEST(ValueReaderDiff, NestingBoundsReadAlike) {
  // PlainRows marks 256 levels as plain and 257 as not, so these depths lie on both sides of that
  // step. Every level adds three elements, either struct, member and value or array, data and
  // value, so at 300 levels the int is the 901st element on its path.
  for (const int depth : {255, 256, 257, 258, 300}) {
    SCOPED_TRACE(depth);
    EXPECT_EQ(orvdiff::ValueDifference(Nested(depth)), "");
    EXPECT_EQ(orvdiff::ResponseDifference(Response(Nested(depth))), "");
  }
  // Elements nested past the XML reader's bound, inside and outside a value.
  std::string elements;
  // The elements are left open, so the text ends in an error in any case. What is compared is
  // which error the readers raise.
  for (int i = 0; i < 801; ++i) {
    elements += "<e>";
  }
  EXPECT_EQ(orvdiff::ValueDifference("<string>" + elements), "");
  EXPECT_EQ(orvdiff::ResponseDifference(elements), "");
}

// A struct and arrays in turn, depth levels deep, with name as every
// member's name and text in a string beside each level and at the bottom.
std::string NestedWithText(int depth, const std::string& name, const std::string& text) {
  // A struct level has two members, the text under name and the next level under name with a 2
  // added, so neither replaces the other. An array level holds the text first and the next level
  // second. Text and nesting thus stand side by side on each level.
  std::string open;
  std::string close;
  for (int level = 0; level < depth; ++level) {
    if (level % 2 == 0) {
      open += "<struct><member><name>" + name + "</name><value><string>" + text +
              "</string></value></member><member><name>" + name + "2</name><value>";
      close = "</value></member></struct>" + close;
    } else {
      // Here the text stands bare in its value element, while the struct levels wrap it in a
      // string element, so from depth 2 on both ways of writing a string are covered.
      open += "<array><data><value>" + text + "</value><value>";
      close = "</value></data></array>" + close;
    }
  }
  return open + "<string>" + text + "</string>" + close;
}

// The characters of a text of single bytes, each as one UTF-16 unit.
std::string InUTF16(const std::string& bytes, bool lowFirst) {
  // A byte-order mark, then two bytes for each character, with the byte itself in the low half.
  // This suits ISO-8859-1, whose codes are the first 256 code points: the byte FC becomes FC 00
  // with the low byte first and 00 FC otherwise. The windows-1252 byte 80 would come out as a
  // control character and not as the euro sign.
  std::string out = lowFirst ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : bytes) {
    out += lowFirst ? c : '\0';
    out += lowFirst ? '\0' : c;
  }
  return out;
}

// Texts in the other character sets that the client reads, their letters
// beyond ASCII in member names and strings at several levels: converted,
// they read alike in every reader, and as the same text written in UTF-8.
TEST(ValueReaderDiff, TextsInOtherCharacterSetsReadAlike) {
  // Depth 1 has the letters in one struct, depth 2 adds an array inside it, and depth 3 a struct
  // inside that, so at 3 the member names occur on two levels.
  for (const int depth : {1, 2, 3}) {
    SCOPED_TRACE(depth);
    // The e is a literal of its own because a hexadecimal escape takes in every hexadecimal digit
    // after it. Written together, 9F and e would be read as one escape, too large for a char.
    const std::string inUTF8 = Response(NestedWithText(depth,
                                                       "Gr\xC3\xBC\xC3\x9F"
                                                       "e",
                                                       "Windm\xC3\xBChle \xE2\x82\xAC"));
    // Has no euro sign, because ISO-8859-1 has none. The windows-1252 row builds its own body,
    // where that sign is the byte 80.
    const std::string latin1Body = NestedWithText(depth,
                                                  "Gr\xFC\xDF"
                                                  "e",
                                                  "Windm\xFChle ");
    const std::string latin1 = Response(latin1Body);
    const struct {
      const char* what;
      std::string text;
      std::string expected;  // in UTF-8
    } rows[] = {
        {"ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?>" + latin1,
         Response(NestedWithText(depth,
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e",
                                 "Windm\xC3\xBChle "))},
        {"windows-1252",
         "<?xml version='1.0' encoding='windows-1252'?>" +
             Response(NestedWithText(depth,
                                     "Gr\xFC\xDF"
                                     "e",
                                     "Windm\xFChle \x80")),
         inUTF8},
        {"UTF-16LE", InUTF16(latin1, true),
         Response(NestedWithText(depth,
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e",
                                 "Windm\xC3\xBChle "))},
        {"UTF-16BE", InUTF16(latin1, false),
         Response(NestedWithText(depth,
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e",
                                 "Windm\xC3\xBChle "))},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      std::string converted;
      // The length is passed along with the pointer because the UTF-16 texts are full of NUL bytes
      // and would end at once if taken as C strings. A null result stops the test before converted
      // is used.
      ASSERT_NE(DocumentInUTF8(row.text.data(), row.text.size(), "", converted), nullptr);
      EXPECT_EQ(orvdiff::ResponseDifference(converted), "");
      XMLRPCValue read;
      XMLRPCValue expected;
      // Agreement between the readers says nothing about the conversion, since a wrong letter
      // would be wrong for all of them. The value read is therefore also compared with that of the
      // same text written in UTF-8 from the start.
      XMLRPCClientImpl::ParseMethodResponse(converted.c_str(), read);
      XMLRPCClientImpl::ParseMethodResponse(row.expected.c_str(), expected);
      EXPECT_EQ(read, expected);
    }
    // XMLRPCValue::FromXML reads a declared set too.
    const std::string value = "<?xml version=\"1.0\" encoding=\"latin1\"?>" + latin1Body;
    // No conversion comes first this time: the body is still in single bytes, and the set named in
    // the declaration has to be heeded while reading.
    EXPECT_EQ(orvdiff::ValueDifference(value), "");
    XMLRPCValue read;
    read.FromXML(value.c_str());
    XMLRPCValue expected;
    expected.FromXML(NestedWithText(depth,
                                    "Gr\xC3\xBC\xC3\x9F"
                                    "e",
                                    "Windm\xC3\xBChle ")
                         .c_str());
    EXPECT_EQ(read, expected);
  }
}

// The plain form, which its own reader takes before the builder sees it,
// and texts just beside it, which go to the builder. Every row must read
// alike by all three readers, and the plain reader must take exactly the
// rows marked so.
struct PlainRow {
  std::string text;
  // Says whether ReadPlainValue takes the text, not whether the text can be read: an int with a
  // plus sign is marked false and still reads, by way of the builder.
  bool plain;
  // Part of what makes a row plain: 2147483648 in an int is refused by the plain reader with the
  // extensions off and taken with them on, so that text has a row for each.
  bool extensions = false;
};

std::vector<PlainRow> PlainRows() {
  // This is 1e400 written out, above the largest double of about 1.8e308. The plain reader has to
  // leave it alone, so that the range message comes from the builder.
  const std::string huge = "1" + std::string(400, '0');
  // This is 5e-321, below the smallest normal double of about 2.2e-308 but not zero. Few
  // significant bits remain at that size, so a conversion that rounds differently from the C
  // library's would show.
  const std::string subnormal = "0." + std::string(320, '0') + "5";
  // The layout stands between elements, also inside the value element that holds the array, and
  // nowhere inside a name or a scalar's text.
  const std::string pretty =
      "<struct>\n  <member>\n    <name>a</name>\n    <value><int>1</int></value>\n"
      "  </member>\n  <member>\n    <name>b</name>\n    <value>\n      <array>\n"
      "        <data>\n          <value><string>x</string></value>\n"
      "          <value>y</value>\n        </data>\n      </array>\n    </value>\n"
      "  </member>\n</struct>\n";
  // The border runs through small differences. An int may have a minus and leading zeros but no
  // plus. A double with a point needs digits on both sides of it. A string may hold the five
  // entities, but no numeric reference and no carriage return. With the extensions on, 18 digits
  // are plain while 9223372036854775807, with 19, is not, although it fits into 64 bits. A base64
  // text with a line break is not plain, yet one of three exclamation marks is.
  return {
      // Scalars in the writers' forms, and forms their conversions read
      // otherwise.
      {"<int>5</int>", true},
      {"<?xml version=\"1.0\"?>\n<int>-2147483648</int>\n", true},
      {"\xEF\xBB\xBF<i4>007</i4>", true},
      {"<int>-0</int>", true},
      {"<int>2147483648</int>", false},
      {"<int>2147483648</int>", true, true},
      {"<i4>-999999999999999999</i4>", true, true},
      {"<int>9223372036854775807</int>", false, true},
      {"<int>+1</int>", false},
      {"<int> 1</int>", false},
      {"<int></int>", false},
      {"<Int>1</Int>", false},
      {"<int>1</int >", false},
      {"<int>1</i4>", false},
      {"<int a='1'>1</int>", false},
      {"<boolean>1</boolean>", true},
      {"<boolean>0</boolean>", true},
      {"<boolean>true</boolean>", false},
      {"<double>-123456.789012</double>", true},
      {"<double>0.1</double>", true},
      {"<double>17</double>", true},
      {"<double>" + subnormal + "</double>", true},
      {"<double>" + huge + "</double>", false},
      {"<double>1e3</double>", false},
      {"<double>1.</double>", false},
      {"<double>.5</double>", false},
      {"<double>-</double>", false},
      {"<string>a &amp; b &lt;&gt;&quot;&apos; c</string>", true},
      {"<string></string>", true},
      {"<string> \t\n </string>", true},
      {"<string>&#65;</string>", false},
      {"<string>&amp</string>", false},
      {"<string>a\r\nb</string>", false},
      {"<string>x<!--c--></string>", false},
      {"<string/>", false},
      {"<dateTime.iso8601>19980717T14:08:55</dateTime.iso8601>", true},
      {"<dateTime.iso8601>19980717</dateTime.iso8601>", true},
      {"<dateTime.iso8601>1998-07-17T14:08:55</dateTime.iso8601>", false},
      {"<dateTime.iso8601>19980717T14:08:5</dateTime.iso8601>", false},
      {"<dateTime.iso8601>19980717T14:08:55Z</dateTime.iso8601>", true},
      {"<dateTime.iso8601>19980717T14:08:55.25+01:00</dateTime.iso8601>", true},
      {"<dateTime.iso8601>19980717-0530</dateTime.iso8601>", true},
      {"<dateTime.iso8601>00000000T00:00:00Z</dateTime.iso8601>", true},
      {"<array><data><value><dateTime.iso8601>19980717T14:08:55.123-08:00</dateTime.iso8601>"
       "</value></data></array>",
       true},
      {"<dateTime.iso8601>19980717T14:08:55Z </dateTime.iso8601>", false},
      {"<dateTime.iso8601>19980717T14:08:55Zjunk</dateTime.iso8601>", false},
      {"<dateTime.iso8601>19980717T14:08:55+01</dateTime.iso8601>", false},
      {"<dateTime.iso8601>19980717T14:08:55-+01:00</dateTime.iso8601>", false},
      {"<dateTime.iso8601>19980717.5</dateTime.iso8601>", false},
      {"<datetime.iso8601>19980717</datetime.iso8601>", false},
      {"<base64>aGVsbG8=</base64>", true},
      {"<base64></base64>", true},
      {"<base64>!!!</base64>", true},
      {"<base64>aGVs\nbG8=</base64>", false},
      // Structs and arrays, written tight and laid out as servers lay them
      // out.
      {"<struct></struct>", true},
      {pretty, true},
      {"<struct><member><name></name><value>x</value></member></struct>", true},
      {"<struct><member><name>a b</name><value>x</value></member></struct>", false},
      {"<struct><member><name>a&amp;b</name><value>x</value></member></struct>", false},
      {"<struct><member><name>a</name><value><int>1</int></value></member>"
       "<member><name>a</name><value><int>2</int></value></member></struct>",
       true},
      {"<struct><member><name>a</name><value><struct><member><name>b</name><value>"
       "<int>1</int></value></member></struct></value></member><member><name>a</name>"
       "<value>x</value></member><member><name>a</name><value><int>3</int></value></member>"
       "</struct>",
       true},
      {"<struct><member><value><int>1</int></value><name>a</name></member></struct>", false},
      {"<struct><member><name>a</name><value/></member></struct>", false},
      {"<array><data></data></array>", true},
      {"<array><data><value> </value><value>\n<int>5</int>\n</value></data></array>", true},
      {"<array><data><value></value></data></array>", false},
      {"<array><data><value></value></data></array>", false, true},
      {"<array><data><value>x<int>1</int></value></data></array>", false},
      {"<array><data><value><int>1</int>x</value></data></array>", false},
      {"<array></array>", false},
      {"<array><data/></array>", false},
      {"<array><data><value><i4>1</i4><int>2</int></value></data></array>", false},
      {"<int>1</int><int>2</int>", false},
      {"<int>1</int>x", false},
      {"<nil/>", false, true},
      {Nested(256), true},
      {Nested(257), false},
  };
}

TEST(ValueReaderDiff, PlainFormReadsAlike) {
  XMLRPCTextSettings extensions;
  extensions.extensions = true;
  for (const PlainRow& row : PlainRows()) {
    SCOPED_TRACE(row.text);
    // One arm is an lvalue and the other a temporary, so the conditional yields a temporary, a
    // copy of extensions in the first case. Binding it to a const reference keeps it alive to the
    // end of the loop's body.
    const XMLRPCTextSettings& settings = row.extensions ? extensions : XMLRPCTextSettings();
    EXPECT_EQ(orvdiff::ValueDifference(row.text, settings), "");
    // Starts as 1 and not as an empty value, because an empty one would not show a reader that
    // clears its target before it gives up.
    XMLRPCValue value(1);
    EXPECT_EQ(ReadPlainValue(value, row.text.c_str(), settings), row.plain);
    if (!row.plain) {
      EXPECT_EQ(value, XMLRPCValue(1));  // left as it was
    }
  }
  // Numbers of every length, which the plain form reads by its own means
  // (the builder by the C library's).
  std::mt19937 random(1224);
  // Takes its digits straight from the engine, whose output the standard fixes for a given seed,
  // so the numbers are the same with every library. Leading zeros come up as well.
  auto digits = [&random](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      text += static_cast<char>('0' + random() % 10);
    }
    return text;
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string sign = random() % 2 ? "-" : "";
    // 1 to 21 digits before the point and, three times in four, 1 to 25 after it. Many numbers
    // thus have more than the 17 digits that settle a double, and the two conversions have to
    // round them to the same bits.
    std::string number = sign + digits(1 + static_cast<int>(random() % 21));
    if (random() % 4 != 0) {
      number += "." + digits(1 + static_cast<int>(random() % 25));
    }
    SCOPED_TRACE(number);
    ASSERT_EQ(orvdiff::ValueDifference("<double>" + number + "</double>"), "");
    // Up to 20 digits goes over both limits: a number of 10 digits may pass 32 bits, and one of 19
    // or 20 may pass 64. There the readers have to agree on a message instead of a value, which is
    // why the extensions are on.
    const std::string integer = sign + digits(1 + static_cast<int>(random() % 20));
    ASSERT_EQ(orvdiff::ValueDifference("<int>" + integer + "</int>", extensions), "");
  }
  // A response is plain when it holds one param or one fault with a plain value, with or without
  // layout between the elements. An empty params, a second param, a value that is not plain or a
  // stray character behind the document leaves it to the other readers.
  const struct {
    std::string text;
    bool plain;
  } responses[] = {
      {Response("<int>5</int>"), true},
      {Fault(kFaultStruct), true},
      {"<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n"
       "<value><string>ok</string></value>\n</param>\n</params>\n</methodResponse>\n",
       true},
      {"<methodResponse><params></params></methodResponse>", false},
      {"<methodResponse><params><param><value><int>1</int></value></param><param><value>"
       "<int>2</int></value></param></params></methodResponse>",
       false},
      {Response("<int>1</int>") + "<", false},
      {Response("<int>2147483648</int>"), false},
  };
  for (const auto& row : responses) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(orvdiff::ResponseDifference(row.text), "");
    ResponseValues values;
    EXPECT_EQ(ReadPlainResponse(row.text.c_str(), values), row.plain);
  }
}

// Random value texts from a grammar that likes the corners: names in any
// case, white space and comments in odd places, unknown and repeated
// elements, members without names or values, entities and character
// references, now and then an attribute, CDATA or text beside an element.
class TextGenerator {
 public:
  // The engine is the generator's whole state, so a seed together with the order of the draws
  // determines the texts. Adding or removing a draw anywhere shifts the texts that come after it.
  explicit TextGenerator(unsigned int seed) : m_random(seed) {}

  std::string Value(int depth) {
    // Beyond depth 4 the choice ends at case 7, before structs and arrays, and this ends the
    // recursion. ValueElement adds one to the depth for each struct or array around it, so from
    // depth 0 at most five of them nest. Cases 8 and 9 both give a struct, which makes it twice as
    // likely as an array.
    switch (Pick(depth > 4 ? 8 : 11)) {
      case 0:
        return Element("int", Number());
      case 1:
        // One i4 in three is followed by an int, the pair in which the int decides and the text of
        // the i4 raises nothing.
        return Element("i4", Number()) + (Chance(3) ? Element("int", Number()) : "");
      case 2:
        return Element("boolean", Word({"1", "0", " true ", "TRUE", "yes", ""}));
      case 3:
        return Element("string", Words());
      case 4:
        return Element("double", Word({"2.5", "1e3", "-0.000001", "abc", " 7 ", ""}));
      case 5:
        return Element("dateTime.iso8601",
                       Word({"19980717T14:08:55", "19980717", "1998-07-17T14:08:55", "x",
                             "19980717T14", " 19980717T14:08:55Z", "19980717T14:08:55.5+01:00",
                             "00000000T00:00:00Z", "19980717-0800", "19980717T14:08:55Z?"}));
      case 6:
        return Element("base64", Word({"aGVsbG8=", "", "!!", "aGVs bG8=", "QQ"}));
      case 7:
        // Each draw in a statement of its own: the order in which a call's
        // arguments or an expression's operands are made is the compiler's,
        // and each compiler would make other texts from the same seed.
        if (Chance(2)) {
          // These names get free text, while the number names in the other branch get number
          // texts. That way the checks of form and range behind those names are reached, and not
          // just the refusal of a name.
          const std::string name = Word({"nil", "value", "ex:i8", "Ex:Nil", "dom"});
          return Element(name, Words());
        } else {
          const std::string name =
              Word({"i8", "I8", "ex:i8", "biginteger", "i1", "ex:i2", "float", "ex:bigdecimal"});
          return Element(name, Number());
        }
      case 8:
      case 9:
        return Struct(depth);
      default:
        return Array(depth);
    }
  }

  std::string ValueElement(int depth) {
    std::string content;
    // Eight of the twelve numbers fall to the default, a type element with optional layout around
    // it. The others make the shapes in which a reader has to decide whether the content is a
    // string or a type element: nothing, free text, white space alone, or something odd in front
    // of the element.
    switch (Pick(12)) {
      case 0:
        content = "";
        break;
      case 1:
        content = Words();
        break;
      case 11:
        content = Space();
        break;
      case 2:
        // Two statements and not one sum, for the reason given in Value: the draws for the odd
        // piece have to come before those for the value.
        content = Odd();
        content += Value(depth + 1);
        break;
      default:
        content = Space();
        content += Value(depth + 1);
        content += Space();
        break;
    }
    return Tag("value", content);
  }

  std::string Document(int depth) {
    std::string text = Chance(2) ? "<?xml version=\"1.0\"?>" : "";
    text += Space();
    text += Value(depth);
    text += Space();
    // Behind the value a comment changes nothing, while junk is a syntax error that comes after a
    // value has already been read, so both ways of ending are covered.
    if (Chance(8)) {
      text += Odd();
    }
    return text;
  }

  std::string Response() {
    std::string body;
    if (Chance(4)) {
      body += Tag("fault", ValueElement(0));
    }
    // Without a fault the params always come. Beside a fault they come in one case of five, so
    // about one document in twenty has both, and the readers have to agree on which of the two
    // counts.
    if (Chance(5) || body.empty()) {
      std::string params = Tag("param", Chance(10) ? "" : ValueElement(0));
      if (Chance(4)) {
        params += Tag("param", ValueElement(0));
      }
      body += Tag("params", params);
    }
    // An empty params element in front of the rest makes it matter which element of that name a
    // reader takes.
    if (Chance(6)) {
      body = Tag("params", "") + body;
    }
    const std::string before = Chance(6) ? "<x/>" : "";
    return "<?xml version=\"1.0\"?>" + before + Tag("methodResponse", body);
  }

  // The text with a few characters deleted, replaced or inserted.
  std::string Mutated(std::string text) {
    // Mostly characters that steer the parser: brackets, quotes, the marks of references, comments
    // and declarations, and white space. Dropped into a text they open, close or break a construct
    // more often than letters would.
    static const char kAlphabet[] = "<>/&;#!-[]? \n\"'=xaT1";
    const int edits = 1 + Pick(3);
    // Deletions can empty a short text. Pick would then be asked for the range 0 to -1, which the
    // distribution does not allow, so the loop ends early.
    for (int i = 0; i < edits && !text.empty(); ++i) {
      const std::size_t at = static_cast<std::size_t>(Pick(static_cast<int>(text.size())));
      // One less than the array's size leaves out the literal's closing NUL, which would cut the
      // text short for a reader of C strings. The character is drawn for a deletion too, where it
      // goes unused.
      const char c = kAlphabet[Pick(sizeof kAlphabet - 1)];
      switch (Pick(3)) {
        case 0:
          text.erase(at, 1);
          break;
        case 1:
          text[at] = c;
          break;
        default:
          // The position is below the text's size, so an insertion lands in front of some
          // character and not behind the last.
          text.insert(at, 1, c);
          break;
      }
    }
    return text;
  }

 private:
  // Gives 0 to n - 1, so n has to be at least 1. How the distribution maps the engine's output to
  // the range is left to the library, so a seed repeats its texts with the same standard library.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
  // True once in oneIn calls on average. Its place in a condition matters: behind a short-circuit
  // operator the draw may be skipped, and the texts that follow change.
  bool Chance(int oneIn) { return Pick(oneIn) == 0; }

  // A word listed twice is drawn twice as often, which Space and Member make use of.
  std::string Word(std::initializer_list<const char*> words) {
    const int at = Pick(static_cast<int>(words.size()));
    return *(words.begin() + at);
  }

  std::string Number() {
    // The numbers sit at the limits: 2147483648 is one past an int, 9223372036854775808 one past
    // 64 bits, and its negative the lowest that still fits. One text has letters behind its digits
    // and one is empty, for the checks of form.
    return Word({"5", "-7", " 12abc ", "", "2147483648", "+3", "-9223372036854775808",
                 "9223372036854775808"});
  }

  std::string Words() {
    std::string text;
    // Up to three pieces, joined without a separator, so white space, references to white space
    // and comments can stand directly side by side, where folding and decoding affect each other.
    const int count = Pick(4);
    for (int i = 0; i < count; ++i) {
      text += Word({"a", " b ", "c\n\td", "&amp;", "&lt;x&gt;", "&#65;", "&#xE9;", "&quot;",
                    "&#10;", "&#32;", "&bogus;", "  ", "\r\n", "\r", "\t\t", "&#13;"});
      if (Chance(8)) {
        text += "<!--c-->";
      }
    }
    return text;
  }

  // The empty string is three of the seven words, so texts without layout stay common.
  std::string Space() { return Word({"", "", "", " ", "\n  ", "\t", "\r\n"}); }

  // Something a reader must skip, or must not.
  std::string Odd() {
    return Word({"<!--c-->", "<x/>", "junk", "<?pi?>", "<![CDATA[ c ]]>", "<y a='1'/>"});
  }

  std::string Name(const std::string& name) {
    std::string cased = name;
    // Three names in four stay in the written case. In the others a lower-case letter is raised
    // with even odds, while dots, digits and colons stay as they are.
    if (Chance(4)) {
      for (char& c : cased) {
        if (Chance(2)) {
          c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
      }
    }
    return cased;
  }

  std::string Tag(const std::string& name, const std::string& content) {
    const std::string n = Name(name);
    // The content is looked at first, because the short form has no room for any. An element with
    // content therefore makes no draw at this point.
    if (content.empty() && Chance(3)) {
      return "<" + n + "/>";
    }
    const std::string attribute = Chance(40) ? " a='1'" : "";
    // One end tag in ten has no name, like the bare end tag among kValueRows. Otherwise it repeats
    // the cased name of the start tag, so the two match to the letter.
    const std::string closing = Chance(10) ? "" : n;
    return "<" + n + attribute + ">" + content + "</" + closing + ">";
  }

  std::string Element(const std::string& name, const std::string& content) {
    // The odd piece goes inside the element, behind its content, so a scalar's text is now and
    // then followed by a comment, CDATA, an unknown element or more text.
    return Tag(name, Chance(20) ? content + Odd() : content);
  }

  std::string Member(int depth) {
    std::vector<std::string> parts;
    // Name and value are each left out once in twelve. The name a stands twice in the list, so
    // several members of one name within a struct are common, and an empty and a spaced name are
    // there as well.
    if (!Chance(12)) {
      parts.push_back(Tag("name", Word({"a", "b", " spaced \n name ", "&amp;", "", "a"})));
    }
    if (!Chance(12)) {
      parts.push_back(ValueElement(depth));
    }
    if (Chance(10)) {
      parts.push_back(Odd());
    }
    // Exchanges whatever stands first and second. With both parts present the value comes before
    // its name; with one of them left out, the odd piece moves in front of the other.
    if (Chance(6) && parts.size() > 1) {
      std::swap(parts[0], parts[1]);
    }
    // A second name behind everything else, or the only one when the first was left out.
    if (Chance(10)) {
      parts.push_back(Tag("name", "late"));
    }
    std::string text;
    for (const std::string& part : parts) {
      text += part;
    }
    return Tag("member", text);
  }

  std::string Struct(int depth) {
    std::string members;
    const int count = Pick(4);
    for (int i = 0; i < count; ++i) {
      members += Chance(10) ? Odd() : Member(depth);
    }
    return Tag("struct", members);
  }

  std::string Array(int depth) {
    std::string values;
    const int count = Pick(4);
    for (int i = 0; i < count; ++i) {
      values += Chance(10) ? Odd() : ValueElement(depth);
    }
    // One array in fifteen holds its values directly, without a data element. In the others an odd
    // piece may stand in front of data.
    if (Chance(15)) {
      return Tag("array", values);
    }
    const std::string before = Chance(10) ? Odd() : "";
    return Tag("array", before + Tag("data", values));
  }

  std::mt19937 m_random;
};

TEST(ValueReaderDiff, RandomAndMutatedTextsReadAlike) {
  TextGenerator generate(20261222);
  XMLRPCTextSettings extensions;
  extensions.extensions = true;
  int plain = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string text = generate.Document(0);
    // Every second text is damaged and the rest stay as the grammar made them, so one run covers
    // texts that mostly read and texts that are a few characters away from them.
    if (i % 2 == 1) {
      text = generate.Mutated(text);
    }
    // The text is printed with the failure because the seed alone does not lead to it: each text
    // depends on all the draws made before it.
    ASSERT_EQ(orvdiff::ValueDifference(text), "") << text;
    const std::string difference = orvdiff::ValueDifference(text, extensions);
    ASSERT_EQ(difference, "") << "with extensions: " << text;
    XMLRPCValue value;
    // Counts the texts that the plain reader takes under the default settings. Without the count,
    // a change to the grammar could stop producing such texts while the comparisons still passed.
    plain += ReadPlainValue(value, text.c_str()) ? 1 : 0;
  }
  // Some of them exercise the plain form.
  EXPECT_GT(plain, 200);
}

TEST(ValueReaderDiff, RandomAndMutatedResponsesReadAlike) {
  TextGenerator generate(4711);
  XMLRPCTextSettings extensions;
  extensions.extensions = true;
  int plain = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text = generate.Response();
    if (i % 2 == 1) {
      text = generate.Mutated(text);
    }
    ASSERT_EQ(orvdiff::ResponseDifference(text), "") << text;
    const std::string difference = orvdiff::ResponseDifference(text, extensions);
    ASSERT_EQ(difference, "") << "with extensions: " << text;
    ResponseValues values;
    plain += ReadPlainResponse(text.c_str(), values) ? 1 : 0;
  }
  // The floor is far lower than for value texts, because here the elements around the value have
  // to be in the plain form too, with a single param or a fault.
  EXPECT_GT(plain, 10);
}

}  // namespace

namespace {

// An index past the end counts as no digit, so callers can look ahead without checking the length.
// Comparing with '0' and '9' also holds for bytes above 127, which may be negative as a char.
bool IsDigitAt(const std::string& text, std::size_t at) {
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// What may follow a date-time's seconds, written out on its own: fractional
// seconds (only after a time of day), then "Z" or a sign and hh:mm or
// hhmm, each optional.
bool IsSuffix(const std::string& text, bool hasTime) {
  // For .25+01:00 the loop stops at 3, the sign. The hours are at 4 and 5, the colon at 6 is
  // skipped, the minutes are at 7 and 8, and 9 is the size. Without a time of day the point is not
  // looked for, so .5 behind a bare date fails at the test for a sign.
  std::size_t at = 0;
  if (hasTime && !text.empty() && text[0] == '.') {
    for (at = 1; IsDigitAt(text, at); ++at) {
    }
    // The loop ended where it began: a point with no digit behind it, as in .Z.
    if (at == 1) {
      return false;
    }
  }
  if (at == text.size()) {
    return true;
  }
  // Only the capital letter counts, and nothing may follow it.
  if (text[at] == 'Z') {
    return at + 1 == text.size();
  }
  if ((text[at] != '+' && text[at] != '-') || !IsDigitAt(text, at + 1) ||
      !IsDigitAt(text, at + 2)) {
    return false;
  }
  at += 3;
  if (at < text.size() && text[at] == ':') {
    ++at;
  }
  // Two digits and then the end, so +01 fails for want of minutes and +01:00+01:00 for what comes
  // after them.
  return IsDigitAt(text, at) && IsDigitAt(text, at + 1) && at + 2 == text.size();
}

// The date-time texts that the converter takes without its scan must come
// out as the scan takes them, and what follows the scanned fields must be
// a suffix (IsSuffix), then white space at most; else the text raises
// 13020.
TEST(ValueReaderDiff, DateFormsConvertAsTheScanDoes) {
  // Some texts scan in ways that surprise. 1998-07-17 gives 1998, then -0, then 7, and leaves -17,
  // which is no suffix, so it has to raise. 1998071 gives the day 1 with nothing left and is
  // accepted. A blank before a number is skipped by the scan, so 1998 7 17T1:2:3 reads as well.
  for (const char* text : {"19980717",
                           "19980717T14:08:55",
                           "19980717T14:08:55Z",
                           "199807170",
                           "1998071",
                           "19980717T14:08:5",
                           "19980717T14:0855",
                           "00000000T00:00:00",
                           "99999999T99:99:99",
                           "19980717 T14:08:55",
                           "1998-07-17",
                           "00000000T00:00:00Z",
                           "19980717T14:08:55.25+01:00",
                           "19980717T14:08:55+0100",
                           "19980717T14:08:55-05:00",
                           "19980717T14:08:55.123456789-0800",
                           "19980717T14:08:55.5",
                           "19980717Z",
                           "19980717+01:00",
                           "19980717.5",
                           "19980717T14:08:55.Z",
                           "19980717T14:08:55+01",
                           "19980717T14:08:55+01:0",
                           "19980717T14:08:55z",
                           "19980717T14:08:55 ",
                           "19980717T14:08:55 Z",
                           "19980717T14:08:55Zjunk",
                           " 19980717T14:08:55Z \n",
                           "19980717T1:2:3.5Z",
                           "1998 7 17T1:2:3+0100",
                           "19980717T14:08:55+01:00+01:00",
                           "19980717T14:08:55\t\v\f\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    struct tm scanned {};
    int fields;
    // The %n stores how many characters were read and does not count in the result, so a full scan
    // returns 6 or 3. It is reached only when everything before it matched, hence the start at 0
    // and the look at fieldsRead before end is used.
    int end = 0;
    // The T alone chooses the format. With a blank in front of it, as in 19980717 T14:08:55, the
    // scan stops after three of six fields and the text counts as not read.
    const bool hasTime = std::string(text).find('T') != std::string::npos;
    if (hasTime) {
      fields =
          std::sscanf(text, "%4d%2d%2dT%2d:%2d:%2d%n", &scanned.tm_year, &scanned.tm_mon,
                      &scanned.tm_mday, &scanned.tm_hour, &scanned.tm_min, &scanned.tm_sec, &end);
    } else {
      fields = std::sscanf(text, "%4d%2d%2d%n", &scanned.tm_year, &scanned.tm_mon, &scanned.tm_mday,
                           &end);
      // A date without a time of day has -1 in these three, which keeps it apart from midnight.
      scanned.tm_hour = scanned.tm_min = scanned.tm_sec = -1;
    }
    const bool fieldsRead = fields == (hasTime ? 6 : 3);
    std::string rest = fieldsRead ? std::string(text + end) : std::string();
    // When nothing but white space is left, find_last_not_of gives npos. Adding 1 wraps that to 0,
    // and the whole of rest is erased.
    rest.erase(rest.find_last_not_of(" \t\n\v\f\r") + 1);
    const bool whole = fieldsRead && IsSuffix(rest, hasTime);
    try {
      std::string_view suffix;
      const struct tm converted = DateTimeFromText(text, suffix);
      // Getting here means that nothing was raised, so the text must be one that the scan and
      // IsSuffix both accept. Otherwise the scanned fields would be no measure for the comparisons
      // that follow.
      ASSERT_TRUE(whole);
      // The scan keeps the numbers as written, while the converter gives them in the counting of
      // struct tm: 1998 and 7 become 98 and 6.
      EXPECT_EQ(converted.tm_year, scanned.tm_year - 1900);
      EXPECT_EQ(converted.tm_mon, scanned.tm_mon - 1);
      EXPECT_EQ(converted.tm_mday, scanned.tm_mday);
      EXPECT_EQ(converted.tm_hour, scanned.tm_hour);
      EXPECT_EQ(converted.tm_min, scanned.tm_min);
      EXPECT_EQ(converted.tm_sec, scanned.tm_sec);
      EXPECT_EQ(converted.tm_wday, -1);
      EXPECT_EQ(converted.tm_yday, -1);
      EXPECT_EQ(converted.tm_isdst, -1);
      // White space behind the suffix does not belong to it: a Z followed by a blank and a line
      // feed gives Z alone.
      EXPECT_EQ(suffix, rest);
    } catch (const orvan::COrvException& e) {
      EXPECT_FALSE(whole);
      // When the fields themselves did not scan, the refusal is checked and its message is not.
      if (fieldsRead) {
        orvtest::ExpectMessageWithInsert(e, orvan::msg::kDateTimeTrailingText, "19");
      }
    }
  }
}

// The written forms' check, which takes eight characters at once, against
// one that takes them one by one, and its fields against the scan's: on
// both forms, bare and with a fraction and a zone, with each character
// replaced by every other byte, and on lengths around them.
TEST(ValueReaderDiff, WrittenDateFormsAreTheFormsCharacterByCharacter) {
  // Measures DateTimeFromWrittenText by the letter of the form: eight digits, then T and a time
  // with two digits in each field, then a suffix. This is stricter than the scan, so
  // 19980717T14:08:5 is no written form although DateTimeFromText takes it.
  const auto isAnyForm = [](const std::string& text) {
    for (std::size_t at = 0; at < 8; ++at) {
      if (!IsDigitAt(text, at)) {
        return false;
      }
    }
    const bool hasTime = text.size() > 8 && text[8] == 'T';
    if (hasTime &&
        !(IsDigitAt(text, 9) && IsDigitAt(text, 10) && text.size() > 11 && text[11] == ':' &&
          IsDigitAt(text, 12) && IsDigitAt(text, 13) && text.size() > 14 && text[14] == ':' &&
          IsDigitAt(text, 15) && IsDigitAt(text, 16))) {
      return false;
    }
    // 17 is the length of the date, the T and hh:mm:ss; 8 is that of the date alone. Any ninth
    // character other than T goes to IsSuffix as the start of a zone.
    return IsSuffix(text.substr(hasTime ? 17 : 8), hasTime);
  };
  std::vector<std::string> texts;
  for (const std::string base :
       {"19980717", "19980717-05:00", "20261224T23:59:08", "20261224T23:59:08.25",
        "20261224T23:59:08.5+01:00", "20261224T23:59:08-0130"}) {
    for (std::size_t at = 0; at < base.size(); ++at) {
      // Starts at 1 and so leaves out NUL. One of the 255 bytes is the character already there, so
      // the unchanged form is among the texts too.
      for (int byte = 1; byte < 256; ++byte) {
        std::string text = base;
        text[at] = static_cast<char>(byte);
        texts.push_back(text);
      }
    }
    // A check that takes eight characters at once has its edges at the end of the text, so each
    // form is also tried one character shorter and one longer. Some of these are forms again: .25
    // with a 0 behind it is still a fraction.
    texts.push_back(base.substr(0, base.size() - 1));
    texts.push_back(base + "0");
  }
  int taken = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    struct tm value {};
    std::string_view suffix;
    const bool written = DateTimeFromWrittenText(text, value, suffix);
    // ASSERT, because a text taken wrongly could make DateTimeFromText raise below and end the
    // test without saying why.
    ASSERT_EQ(written, isAnyForm(text));
    if (!written) {
      continue;
    }
    ++taken;
    std::string_view scannedSuffix;
    // The measure for the fields is DateTimeFromText, which the test before this one holds against
    // sscanf. Both suffixes are views into the same text and are compared by their characters.
    const struct tm scanned = DateTimeFromText(text, scannedSuffix);
    EXPECT_EQ(value.tm_year, scanned.tm_year);
    EXPECT_EQ(value.tm_mon, scanned.tm_mon);
    EXPECT_EQ(value.tm_mday, scanned.tm_mday);
    EXPECT_EQ(value.tm_hour, scanned.tm_hour);
    EXPECT_EQ(value.tm_min, scanned.tm_min);
    EXPECT_EQ(value.tm_sec, scanned.tm_sec);
    EXPECT_EQ(suffix, scannedSuffix);
  }
  // If no text were taken, the loop would compare no fields and still pass; this floor keeps that
  // from going unnoticed. Replacing a digit by any of the ten digits leaves a form, which is where
  // most of the accepted texts come from.
  EXPECT_GT(taken, 800);
}

}  // namespace

// What a feeding in pieces must carry over from piece to piece: a byte-order
// mark cut before its third byte, a NUL byte after which nothing is read, a
// long string whose one token spans many pieces as the buffer grows under
// it, and a syntax error cut anywhere (handed back whole).
TEST(ValueReaderDiff, TextsFedInPiecesReadAsWhole) {
  // The reference comes behind 5000 characters, so it has to be decoded at the end of a token that
  // began long before.
  const std::string longString = "<string>" + std::string(5000, 'x') + "&amp;</string>";
  // The explicit lengths keep the NUL bytes and what follows them; from a bare literal the string
  // would end at the first NUL. They have to be counted again when such a row changes: 12 for the
  // first int, 1 for the NUL and 12 for the second int make 25.
  const std::string rows[] = {
      "\xEF\xBB\xBF<int>1</int>",
      std::string("<int>1</int>\0<int>2</int>", 25),
      std::string("<string>a\0b</string>", 20),
      "<struct><member><name>a</name><value>" + longString + "</value></member></struct>",
      "<array><data><value><int>1</int></value><value><int>2</int></data></array>",
      "<array><data><value><!-- open",
  };
  for (const std::string& text : rows) {
    EXPECT_EQ(orvdiff::SplitValueDifference(text), "") << text;
    EXPECT_EQ(orvdiff::SplitResponseDifference("<methodResponse><params><param><value>" + text +
                                               "</value></param></params>"),
              "")
        << text;
  }
  // The mark cut after its first byte is still skipped, not handed back.
  XMLRPCValue value;
  // The reader is given value here and fills it from the pieces fed. The result is looked at after
  // Finish, which tells the reader that no more text will come.
  IncrementalReader reader(value, XMLRPCTextSettings());
  reader.Feed("\xEF", 1);
  // 14 bytes: the two that are left of the mark and the 12 of the int element.
  reader.Feed("\xBB\xBF<int>7</int>", 14);
  reader.Finish();
  EXPECT_EQ(value.AsInt(), 7);
}
