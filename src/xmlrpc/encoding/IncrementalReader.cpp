// Reading XML-RPC text in one pass: a builder that makes the values as the
// elements go by, on the XML reader's grammar (XMLTokenizer), over a whole
// text or over the pieces of one as they come (IncrementalReader).
//
// The builder gives what the reparsing reader gives, and that reader writes
// each typed <value> back to text and reads it again, one level at a time.
// The builder follows that walk without the rewriting: it knows what a
// writing and a second trimmed reading do to a text (Reread), and applies
// that once per level to member names and to a value's text beside its type
// element. The texts of strings come back from it unchanged, and those of
// the other kinds change only in white space, which their conversions take
// alike in any amount. The same knowledge gives comments, CDATA sections,
// attributes, references to white space and text beside a type element the
// reparsing reader's results. An error of the XML text anywhere is raised as
// the tree's reading raises it, in the XML reader's words and on its line.
//
// What writers write goes faster: in a struct or an array, the builder
// reads the members and values that follow in the writers' form without
// tokens or frames (PlainStep), and makes the frames only where that form
// ends.
#include "xmlrpc/encoding/IncrementalReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/COrvException.h"
#include "frame/ErrorReporting.h"
#include "frame/TextConversion.h"
#include "xmlrpc/encoding/ElementNames.h"
#include "xmlrpc/encoding/PlainFormReader.h"
#include "xmlrpc/encoding/PlainScalars.h"
#include "xmlrpc/encoding/ReaderErrors.h"
#include "xmlrpc/encoding/ScalarText.h"
#include "xmlrpc/encoding/TreeBudget.h"
#include "xmlrpc/encoding/XMLTokenizer.h"
#include "xmlrpc/value/ValueBuilding.h"

namespace Orv_Net_XMLRPC {

namespace {

namespace msg = orvan::msg;

// Errors, raised as the reparsing reader raises them, kept until the whole
// text has been read.

std::exception_ptr Captured(unsigned int id, const orvan::MessageInsert& insert) {
  try {
    orvan::ThrowMessage(id, {insert});
  } catch (...) {
    return std::current_exception();
  }
}

std::exception_ptr Captured(unsigned int id) {
  try {
    orvan::ThrowMessage(id);
  } catch (...) {
    return std::current_exception();
  }
}

std::exception_ptr MissingChild(unsigned int id, const char* path) {
  return Captured(id, std::string(NoSuchNode(path).what()));
}

std::exception_ptr TreeTooLarge(std::size_t limit) {
  try {
    RaiseTreeTooLarge(limit);
  } catch (...) {
    return std::current_exception();
  }
}

std::exception_ptr TooDeep(unsigned int id) {
  return Captured(id, std::string(ValuesTooDeep().what()));
}

// White space that the XML reader folds and the writer leaves raw; a
// carriage return it writes as a reference.
bool IsRawSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// text, written by the tree's writer and read again by the trimmed reading.
// The writer escapes markup and a carriage return, and writes a text of
// blanks alone with a reference for its first blank ("&#32;  "), so of what
// it writes raw only white space folds: leading white space goes, each run
// becomes one blank, and one trailing blank goes.
std::string Reread(std::string_view text) {
  if (!text.empty() && text.find_first_not_of(' ') == std::string_view::npos) {
    return text.size() == 1 ? std::string() : std::string(" ");
  }
  std::string again;
  std::size_t i = 0;
  while (i < text.size() && IsRawSpace(text[i])) {
    ++i;
  }
  while (i < text.size()) {
    if (IsRawSpace(text[i])) {
      again += ' ';
      while (i < text.size() && IsRawSpace(text[i])) {
        ++i;
      }
    } else {
      again += text[i++];
    }
  }
  if (!again.empty() && again.back() == ' ') {
    again.pop_back();
  }
  return again;
}

// Whether Reread would change text: most texts are trimmed and folded
// already.
bool RereadChanges(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  if (text.front() == ' ' || text.back() == ' ') {
    return true;
  }
  bool blank = false;
  for (const char c : text) {
    if (c == '\t' || c == '\n' || (c == ' ' && blank)) {
      return true;
    }
    blank = c == ' ';
  }
  return false;
}

// A trimmed text of a value levels deep, after the reparsing reader's
// writings and readings: Reread applied levels times, which after a few
// rounds changes nothing more.
std::string_view Reread(std::string_view text, unsigned int levels, std::string& buffer) {
  for (unsigned int i = 0; i < levels && RereadChanges(text); ++i) {
    buffer = Reread(text);
    text = buffer;
  }
  return text;
}

// The error of text beside a type element: written back before the element,
// as text at the top level of a document, which the XML reader refuses at
// its first character that is not white space (a written carriage return
// is a reference). Null when the text is white space as written.
std::exception_ptr TextBesideTypeError(std::string_view text) {
  std::size_t first = 0;
  if (text.empty()) {
    return nullptr;
  }
  if (text.find_first_not_of(' ') != std::string_view::npos) {
    while (first < text.size() && IsRawSpace(text[first])) {
      ++first;
    }
    if (first == text.size()) {
      return nullptr;
    }
  }
  // Below the declaration line the document starts.
  const auto line = static_cast<unsigned long>(
      2 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(first), '\n'));
  return Captured(msg::kValueReadFailed,
                  orvan::ToWide(SyntaxError("expected <", line).what(), orvplatform::CP_ACP));
}

// lowered, an extension's name other than nil's (ExtensionOf), as a text
// that outlives the reading.
std::string_view ExtensionName(std::string_view lowered) {
  static const char* const kNames[] = {
      "i1",    "i2",    "i8",    "biginteger",    "float",    "bigdecimal",
      "ex:i1", "ex:i2", "ex:i8", "ex:biginteger", "ex:float", "ex:bigdecimal"};
  for (const char* name : kNames) {
    if (lowered == name) {
      return name;
    }
  }
  return std::string_view();
}

// Collects the pieces of an element's text; a single piece that stands in
// the text being read is not copied.
class TextPieces {
 public:
  void Add(const XMLTokenizer& tokens) {
    if (m_count++ == 0 && tokens.textInPlace()) {
      m_first = tokens.text();
      return;
    }
    if (!m_joined) {
      m_text.assign(m_first.data(), m_first.size());
      m_joined = true;
    }
    m_text.append(tokens.text().data(), tokens.text().size());
  }
  void Clear() {
    m_first = std::string_view();
    m_text.clear();
    m_joined = false;
    m_count = 0;
  }
  std::string_view View() const { return m_joined ? std::string_view(m_text) : m_first; }
  // The text being read has moved: move(p) moves a place in it.
  template <typename Move>
  void Rebase(Move move) {
    const char* first = m_first.data();
    move(first);
    m_first = std::string_view(first, m_first.size());
  }
  // The place in the text being read that the pieces keep, or null.
  const char* Kept() const { return m_joined ? nullptr : m_first.data(); }
  std::string String() const { return std::string(View()); }
  bool empty() const { return View().empty(); }

 private:
  std::string_view m_first;
  std::string m_text;
  bool m_joined = false;
  int m_count = 0;
};

enum class Role : unsigned char {
  kSkip,    // an element whose content nothing reads
  kSlot,    // a <value>, or the top level of a value text
  kScalar,  // the element of a scalar kind
  kStruct,
  kMember,
  kName,  // a member's <name>
  kArray,
  kData,  // an array's <data>
  // The envelope of a response document.
  kResponseTop,
  kMethodResponse,
  kFault,
  kParams,
  kParam
};

// A piece of a <value>'s own text: a piece of element text, from where it
// begins to the next '<', or the content of a CDATA section.
struct Piece {
  const char* text;        // kText: where it begins
  std::string_view cdata;  // kCData: its content
};

// One open element. Each role uses the fields named for it.
struct Frame {
  explicit Frame(Role r = Role::kSkip) : role(r), verbatim(r == Role::kSlot) {}

  // As newly made for role, keeping the buffers' memory. Only the fields
  // of that role are set back: no role reads another's.
  void Reset(Role r) {
    role = r;
    aborted = false;
    verbatim = r == Role::kSlot;
    level = 0;
    switch (r) {
      case Role::kSlot:
        document = typeSeen = typeFound = commentSeen = intFound = endsWithType = false;
        wanted = std::string_view();
        beside.clear();
        if (i4Error) {
          i4Error = nullptr;  // out of line in the C++ library: only when needed
        }
        target = nullptr;
        type = XMLRPCValue::TypeEmpty;
        text.Clear();
        break;
      case Role::kScalar:
        type = XMLRPCValue::TypeEmpty;
        text.Clear();
        slot = nullptr;
        break;
      case Role::kMember:
        hasName = hasValue = nameRead = valueInPlace = false;
        nameBytes = 0;
        name.clear();
        if (value.GetType() != XMLRPCValue::TypeEmpty) {
          building::Clear(value);
        }
        break;
      case Role::kName:
        member = nullptr;
        break;
      case Role::kStruct:
        members = nullptr;
        break;
      case Role::kArray:
      case Role::kData:
        hasData = false;
        elements = nullptr;
        break;
      case Role::kResponseTop:
      case Role::kMethodResponse:
      case Role::kFault:
      case Role::kParams:
      case Role::kParam:
        childSeen = faultSeen = paramsSeen = false;
        break;
      case Role::kSkip:
        break;
    }
  }

  Role role;
  bool aborted = false;  // an error inside: nothing more is read here
  // Its text is read as it stands: a <value> inside a value or a response,
  // the element of a string.
  bool verbatim = false;
  // How often the reparsing reader has written the element's text back and
  // read it again: once for each typed <value> around it.
  unsigned int level = 0;

  // kSlot
  bool document = false;  // the top level of a value text
  bool typeSeen = false;  // an element came: the first names the type
  // The kind's reader has found its element: the first, unless the tree's
  // comparison of names tells it from the name that the kind was chosen
  // by. Then each later element is looked at for the name wanted.
  bool typeFound = false;
  std::string_view wanted;   // empty unless the first element was not found
  bool commentSeen = false;  // a comment came before any element
  // A fault's <struct> without a <value> around it: the slot stands for
  // the missing <value> and ends with its type element.
  bool endsWithType = false;
  // The slot's own text, beside a type element: where each piece begins in
  // the text being read, or what a CDATA section held.
  std::vector<Piece> beside;
  bool intFound = false;  // of an int: an element named int came
  // Of an int: the error of an <i4> element, which an <int> element after
  // it, read instead, would make moot.
  std::exception_ptr i4Error;
  XMLRPCValue* target = nullptr;  // where the value goes

  // kSlot and kScalar
  XMLRPCValue::Type type = XMLRPCValue::TypeEmpty;  // the kind
  TextPieces text;

  // kScalar
  Frame* slot = nullptr;  // the slot whose value it is

  // kMember
  bool hasName = false;
  bool hasValue = false;
  bool nameRead = false;  // its <name> has closed
  // The value is read straight into the struct's member of that name, as
  // its name came first.
  bool valueInPlace = false;
  std::string name;
  std::size_t nameBytes = 0;  // the name's length as read, once it is known
  XMLRPCValue value;          // the value, when it came before the name

  // kName
  Frame* member = nullptr;  // the member it names

  // kStruct: the struct being filled
  XMLRPCValue* members = nullptr;

  // kArray and kData
  bool hasData = false;             // kArray: its <data> came
  XMLRPCValue* elements = nullptr;  // the array being filled

  // The envelope
  bool childSeen = false;   // kResponseTop, kFault, kParams, kParam: the wanted child came
  bool faultSeen = false;   // kMethodResponse
  bool paramsSeen = false;  // kMethodResponse
};

class Builder {
 public:
  Builder(const char* text, const XMLRPCTextSettings& settings)
      : m_tokens(text),
        m_begin(text),
        m_extensions(settings.extensions),
        m_plainRules(PlainScalarRulesOf(settings)),
        m_budget(settings.treeMemoryLimit) {
    m_frames.reserve(kFramesReserved);
  }
  ~Builder() {
    for (Frame* frame : m_frames) {
      frame->~Frame();
    }
  }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  enum class Status { kRead, kMore };

  // Reads the text on. With end null the text is whole (it runs to its
  // NUL); otherwise the text has come up to end so far, and a token that
  // reaches end, or the end or an error that a later byte could undo, is
  // left to the next run (kMore), which starts where that token started.
  Status Run(const char* end) {
    if (m_scanning) {
      return Scan(end);
    }
    m_end = end != nullptr ? end : position() + std::strlen(position());
    for (;;) {
      const XMLTokenizer::Mark mark = m_tokens.Save();
      if (!mark.closePending && PlainStep()) {
        continue;
      }
      const XMLTokenizer::Token token = m_tokens.Next();
      if (end != nullptr &&
          (m_tokens.position() == end || (token == XMLTokenizer::kError && !Final(end)) ||
           token == XMLTokenizer::kFinished)) {
        m_tokens.Restore(mark);
        return Status::kMore;
      }
      switch (token) {
        case XMLTokenizer::kStart:
          Start();
          ChooseTextMode();
          break;
        case XMLTokenizer::kEnd:
          End();
          ChooseTextMode();
          break;
        case XMLTokenizer::kText:
          Text(false);
          break;
        case XMLTokenizer::kComment:
          Comment();
          break;
        case XMLTokenizer::kCData:
          Text(true);
          break;
        case XMLTokenizer::kNothing:
          break;
        case XMLTokenizer::kFinished:
          Finish();
          return Status::kRead;
        case XMLTokenizer::kError:
          return Failed(mark, end);
      }
    }
  }

  // The error that the tree's reading of the whole text raises before
  // anything else, once the text has been read: it wins over the value's.
  std::exception_ptr m_textError;

  // Of a value text, once read: its error, if any.
  void RaiseErrors() const {
    if (m_textError) {
      std::rethrow_exception(m_textError);
    }
    if (m_valueError) {
      std::rethrow_exception(m_valueError);
    }
  }

  // Where the next run starts.
  const char* position() const { return m_tokens.position(); }

  // The oldest place in the text that the builder still points into: the
  // next token's start, or a piece of text that an open element keeps.
  const char* OldestKept() const {
    const char* oldest = m_tokens.position();
    auto keep = [&oldest](const char* p) {
      if (p != nullptr && std::less<const char*>()(p, oldest)) {
        oldest = p;
      }
    };
    keep(m_faultBegin);
    // Only the roles that keep text read these fields: a frame taken again
    // for another role may hold the places of its last use.
    for (std::size_t i = 0; i < m_depth; ++i) {
      const Frame& frame = *m_frames[i];
      if (frame.role == Role::kScalar) {
        keep(frame.text.Kept());
      } else if (frame.role == Role::kSlot) {
        keep(frame.text.Kept());
        for (const Piece& piece : frame.beside) {
          keep(piece.text);
          keep(piece.cdata.data());
        }
      }
    }
    return oldest;
  }

  // The text of size bytes moved from from to to, whole: every place that
  // the open elements keep in it moves along.
  void Rebase(const char* from, std::size_t size, const char* to) {
    auto move = [from, size, to](const char*& p) {
      const auto at = reinterpret_cast<std::uintptr_t>(p);
      const auto begin = reinterpret_cast<std::uintptr_t>(from);
      if (p != nullptr && at >= begin && at <= begin + size) {
        p = to + (at - begin);
      }
    };
    m_tokens.Rebase(from, to);
    move(m_faultBegin);
    // The bytes before from are gone; their lines still count.
    m_earlierLines += LineOf(m_begin, from) - 1;
    m_begin = to;
    for (std::size_t i = 0; i < m_depth; ++i) {
      Frame& frame = *m_frames[i];
      frame.text.Rebase(move);
      for (Piece& piece : frame.beside) {
        move(piece.text);
        const char* cdata = piece.cdata.data();
        move(cdata);
        piece.cdata = std::string_view(cdata, piece.cdata.size());
      }
    }
  }

  void BeginValueText(XMLRPCValue* target) {
    Frame& slot = Push(Role::kSlot);
    slot.document = true;
    slot.verbatim = false;
    slot.target = target;
    m_slotBase = 0;
    m_slotError = &m_valueError;
    Charge(kValueCost);
  }

  void BeginResponse(ResponseValues* values) {
    Push(Role::kResponseTop);
    m_response = values;
  }

  // The result's elements or members go to sink as they close.
  void HandResultTo(ResultSink* sink) { m_sink = sink; }

  std::exception_ptr m_valueError;

 private:
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
  // How far past its position the tokenizer looks ahead ("<!DOCTYPE" and
  // the blank after it): an error further from the end of what has come
  // than this, no later byte can undo.
  static constexpr std::size_t kLookahead = 16;

  bool Final(const char* end) const {
    return static_cast<std::size_t>(end - m_tokens.position()) > kLookahead;
  }

  // The tokenizer has stopped at an error: the tree's reading would raise
  // it, unless it is the XML reader's refusal of a reference. The checks
  // before that reading (ScanText in XMLText.cpp) read on past such a
  // reference and raise a later reference that XML does not define, or
  // elements nested too deep, first; so the text is read on in the same way.
  Status Failed(const XMLTokenizer::Mark& mark, const char* end) {
    m_textError = TextError();
    if (m_tokens.failure() != XMLTokenizer::Failure::kBadReference) {
      return Status::kRead;
    }
    m_tokens.Restore(mark);
    m_tokens.SetReferences(XMLTokenizer::References::kLenient);
    m_scanning = true;
    return Scan(end);
  }

  // Reads on past a refused reference, building nothing, to the end of the
  // text or the next error.
  Status Scan(const char* end) {
    for (;;) {
      const XMLTokenizer::Mark mark = m_tokens.Save();
      const XMLTokenizer::Token token = m_tokens.Next();
      if (token == XMLTokenizer::kError && (end == nullptr || Final(end))) {
        if (m_tokens.failure() != XMLTokenizer::Failure::kSyntax) {
          m_textError = TextError();
        }
        return Status::kRead;
      }
      if (end != nullptr && (m_tokens.position() == end || token == XMLTokenizer::kError ||
                             token == XMLTokenizer::kFinished)) {
        m_tokens.Restore(mark);
        return Status::kMore;
      }
      if (token == XMLTokenizer::kFinished) {
        return Status::kRead;
      }
    }
  }

  // The tokenizer's error as the tree's reading of the text raises it: the
  // XML reader's in its words, or what the checks before it raise, each on
  // its line.
  std::exception_ptr TextError() const {
    const XMLTokenizer::Failure failure = m_tokens.failure();
    const char* at = m_tokens.failureAt();
    long line = static_cast<long>(m_earlierLines + LineOf(m_begin, at));
    if (failure == XMLTokenizer::Failure::kSyntax ||
        failure == XMLTokenizer::Failure::kBadReference) {
      line -= m_tokens.failureLostLineFeeds();
    }
    const auto shown = static_cast<unsigned long>(line);
    try {
      switch (failure) {
        case XMLTokenizer::Failure::kUnknownEntity:
        case XMLTokenizer::Failure::kCharacterNotXML:
          RaiseReferenceNotXML(failure, at, shown);
        case XMLTokenizer::Failure::kTooDeep:
          throw ElementsTooDeep(shown);
        case XMLTokenizer::Failure::kNulReference:
          throw ReferenceToNul(shown);
        default:
          throw SyntaxError(m_tokens.failureWords(), shown);
      }
    } catch (const boost::property_tree::ptree_error& error) {
      if (m_response != nullptr) {
        return Captured(msg::kResponseReadFailed, std::string(error.what()));
      }
      return Captured(msg::kValueReadFailed, orvan::ToWide(error.what(), orvplatform::CP_ACP));
    } catch (...) {
      return std::current_exception();
    }
  }
  // A methodResponse holding a scalar needs six frames, a value text of
  // plain structs and arrays three.
  static constexpr std::size_t kFramesReserved = 8;

  Frame& Push(Role role) {
    // Frames are kept when they close and taken again, so that a stack
    // that swings up and down allocates nothing.
    if (m_depth == m_frames.size()) {
      if (m_frames.size() % kFramesReserved == 0) {
        m_blocks.push_back(std::make_unique<FrameBlock>());
      }
      m_frames.push_back(new (m_blocks.back()->frames[m_frames.size() % kFramesReserved]) Frame());
    }
    m_frames[m_depth]->Reset(role);
    Frame& frame = *m_frames[m_depth];
    if (m_depth > 0) {
      frame.level = m_frames[m_depth - 1]->level;
    }
    ++m_depth;
    return frame;
  }

  void PushSkip() { Push(Role::kSkip); }

  Frame& Top() { return *m_frames[m_depth - 1]; }

  // The text of a <string>, and of a <value> that turns out to hold no type
  // element, is kept as it stands; every other text is trimmed and folded.
  void ChooseTextMode() { m_tokens.SetVerbatim(Top().verbatim); }

  // White space alone, as a <value> holds it around its type element.
  static bool IsLayout(std::string_view text) {
    for (const char c : text) {
      if (!xmlchars::Is(c, xmlchars::kSpace)) {
        return false;
      }
    }
    return true;
  }

  // The level of the texts inside slot: its content was written back and
  // read again once more, unless it is the top level of a value text.
  static unsigned int ContentLevel(const Frame& slot) { return slot.document ? 0 : slot.level + 1; }

  // An error of the value being read: it is kept, and nothing more of that
  // value is read, only the names of the members around it are looked for.
  void Fail(std::exception_ptr error) {
    *m_slotError = std::move(error);
    for (std::size_t i = m_slotBase; i < m_depth; ++i) {
      m_frames[i]->aborted = true;
    }
  }

  // The plain form that writers write, read at the position without tokens
  // or frames: in an array's <data> or a struct, each <value> or member
  // that holds a scalar, a struct or an array in that form, with the end
  // tags of those it opened (PlainScalars.h). It stops at anything else,
  // and at whatever the tree's bound or a nesting bound would stop, and
  // leaves it to the tokens, with the frames made that they would have made
  // up to there. It reads nothing past what has come, and what it reads
  // ends with a start or end tag, which no later byte can undo. True when
  // it read anything. Kept out of the token loop, with its children read
  // in line (PlainChild): one step reads many, in a loop of its own.
  __attribute__((noinline)) bool PlainStep() {
    Frame& top = Top();
    if ((top.role != Role::kData && top.role != Role::kStruct) || top.aborted) {
      return false;
    }
    // The result's own elements and members go out one by one, by the
    // tokens (HandElement); what they hold is read here.
    if (HandsOut(top.role == Role::kData ? m_depth - 2 : m_depth - 1)) {
      return false;
    }
    bool read = false;
    for (;;) {
      XMLRPCValue* composite = top.role == Role::kStruct ? top.members : top.elements;
      bool isStruct = top.role == Role::kStruct;
      if (m_plainOpened != 0) {
        composite = m_plainOpen[m_plainOpened - 1].value;
        isStruct = m_plainOpen[m_plainOpened - 1].isStruct;
      }
      const Plain child = PlainChild(*composite, isStruct);
      if (child == Plain::kInside) {
        return true;
      }
      if (child == Plain::kNone && !PlainClose()) {
        break;
      }
      read = true;
    }
    if (m_plainOpened != 0) {
      OpenPlainFrames();
    }
    return read;
  }

  enum class Plain {
    kNone,    // nothing read
    kRead,    // a child read whole, or a struct or array opened
    kInside,  // the start of a child read, its frames made for the tokens
  };

  // One child of composite (a struct's member, or an array's <value>).
  __attribute__((always_inline)) Plain PlainChild(XMLRPCValue& composite, bool isStruct) {
    if (m_tokens.depth() + 4 > kMaxXMLNestingDepth) {
      return Plain::kNone;
    }
    const char* p = SkipSpace(m_tokens.position());
    std::string_view name;
    if (isStruct) {
      if ((p = PastLiteral(p, m_end, "<member>")) == nullptr ||
          (p = PastLiteral(SkipSpace(p), m_end, "<name>")) == nullptr) {
        return Plain::kNone;
      }
      const char* const nameBegin = p;
      while (xmlchars::Is(*p, xmlchars::kPlain)) {
        ++p;
      }
      name = std::string_view(nameBegin, static_cast<std::size_t>(p - nameBegin));
      if ((p = PastLiteral(p, m_end, "</name>")) == nullptr) {
        return Plain::kNone;
      }
      p = SkipSpace(p);
    }
    if ((p = PastLiteral(p, m_end, "<value>")) == nullptr ||
        !m_budget.Take(isStruct ? kMemberCost + kValueCost : kValueCost)) {
      return Plain::kNone;
    }
    // From the <value> on, what the tokens would do at its start is done.
    XMLRPCValue& value =
        isStruct ? building::MemberNamed(composite, name) : building::Element(composite);
    const int opened = isStruct ? 2 : 1;
    const char* const type = SkipSpace(p);
    const char* inside = nullptr;
    if (type[0] == '<' && type[1] == 's' &&
        (inside = PastLiteral(type, m_end, "<struct>")) != nullptr) {
      if (PlainOpen(value, isStruct, name.size(), inside, opened + 1, true)) {
        return Plain::kRead;
      }
    } else if (type[0] == '<' && type[1] == 'a' &&
               (inside = PastLiteral(type, m_end, "<array>")) != nullptr) {
      inside = PastLiteral(SkipSpace(inside), m_end, "<data>");
      if (inside != nullptr && PlainOpen(value, isStruct, name.size(), inside, opened + 2, false)) {
        return Plain::kRead;
      }
    } else {
      std::size_t cost = name.size();  // a member's name counts at its end
      const char* past = PlainValueContent(p, type, value, cost);
      if (past != nullptr && isStruct) {
        past = PastLiteral(SkipSpace(past), m_end, "</member>");
      }
      if (past != nullptr && m_budget.Take(cost)) {
        m_tokens.Skip(past);
        return Plain::kRead;
      }
      if (value.GetType() != XMLRPCValue::TypeEmpty) {
        building::Clear(value);
      }
    }
    m_tokens.Skip(p, opened);
    OpenPlainFrames();
    OpenValueFrames(value, isStruct, name.size());
    ChooseTextMode();
    return Plain::kInside;
  }

  // A struct (isStruct) or an array and its <data> in the plain <value>
  // value, which the tokens would open at their start tags; inside is past
  // them, and opened the elements open from the step's position to there.
  bool PlainOpen(XMLRPCValue& value, bool inMember, std::size_t nameBytes, const char* inside,
                 int opened, bool isStruct) {
    if (m_composites == XMLRPCValue::kMaxReadDepth || !m_budget.Take(kHeapKindCost)) {
      return false;
    }
    if (isStruct) {
      building::SetStruct(value);
    } else {
      building::SetArray(value);
    }
    ++m_composites;
    m_plainOpen[m_plainOpened++] = {&value, nameBytes, isStruct, inMember};
    m_tokens.Skip(inside, opened);
    return true;
  }

  // The end tags of the struct or array that PlainOpen opened last, up to
  // those of its <value> and member; false, nothing read, for any other
  // text.
  bool PlainClose() {
    if (m_plainOpened == 0) {
      return false;
    }
    const PlainOpened& open = m_plainOpen[m_plainOpened - 1];
    const char* p = SkipSpace(m_tokens.position());
    int closed = open.isStruct ? 2 : 3;
    if (open.isStruct) {
      p = PastLiteral(p, m_end, "</struct>");
    } else if ((p = PastLiteral(p, m_end, "</data>")) != nullptr) {
      p = PastLiteral(SkipSpace(p), m_end, "</array>");
    }
    if (p == nullptr || (p = PastLiteral(SkipSpace(p), m_end, "</value>")) == nullptr) {
      return false;
    }
    if (open.inMember) {
      // A member's name counts at its end.
      if ((p = PastLiteral(SkipSpace(p), m_end, "</member>")) == nullptr ||
          !m_budget.Take(open.nameBytes)) {
        return false;
      }
      ++closed;
    }
    --m_composites;
    --m_plainOpened;
    m_tokens.Skip(p, -closed);
    return true;
  }

  // The frames that the tokens make at a <value>'s start tag in a member
  // whose name came first (inMember) or in an array's <data>.
  Frame& OpenValueFrames(XMLRPCValue& value, bool inMember, std::size_t nameBytes) {
    if (inMember) {
      Frame& member = Push(Role::kMember);
      member.hasName = member.nameRead = member.hasValue = member.valueInPlace = true;
      member.nameBytes = nameBytes;
    }
    Frame& slot = Push(Role::kSlot);
    slot.target = &value;
    return slot;
  }

  // The frames that the tokens would have made for the structs and arrays
  // that plain steps left open, and their members and <value> elements.
  void OpenPlainFrames() {
    for (std::size_t i = 0; i < m_plainOpened; ++i) {
      const PlainOpened& open = m_plainOpen[i];
      Frame& slot = OpenValueFrames(*open.value, open.inMember, open.nameBytes);
      slot.typeSeen = true;
      slot.type = open.isStruct ? XMLRPCValue::TypeStruct : XMLRPCValue::TypeArray;
      Frame& frame = Push(open.isStruct ? Role::kStruct : Role::kArray);
      frame.level = ContentLevel(slot);
      if (open.isStruct) {
        frame.members = open.value;
      } else {
        frame.hasData = true;
        frame.elements = open.value;
        Push(Role::kData).elements = open.value;
      }
    }
    m_plainOpened = 0;
    ChooseTextMode();
  }

  // A plain <value>'s content and end tag, from content past its start tag
  // (p past the white space there): a scalar's type element, or a string's
  // text without one. cost grows by what the content counts.
  const char* PlainValueContent(const char* content, const char* p, XMLRPCValue& value,
                                std::size_t& cost) {
    if (*p == '<' && p[1] != '/') {
      p = ReadPlainScalar(p, m_end, m_plainRules, value, cost);
      return p == nullptr ? nullptr : PastLiteral(SkipSpace(p), m_end, "</value>");
    }
    // Without a type element the text is a string; the empty text, which
    // the extensions read apart, is left to the tokens.
    std::string& text = building::SetString(value);
    p = ReadPlainText(content, m_end, text);
    if (p == nullptr || text.empty()) {
      return nullptr;
    }
    cost += kHeapKindCost + text.size();
    return PastLiteral(p, m_end, "</value>");
  }

  static const char* SkipSpace(const char* p) {
    while (xmlchars::Is(*p, xmlchars::kSpace)) {
      ++p;
    }
    return p;
  }

  // Attributes are read by no reader, and the writing of a subtree leaves
  // only those of its root out: they change nothing.
  void Start() {
    const std::string_view name = m_tokens.name();
    Frame& top = Top();
    switch (top.role) {
      case Role::kSlot:
        SlotChild(top, name);
        return;
      case Role::kStruct:
        if (!top.aborted && m_names.Is(name, "member")) {
          Push(Role::kMember);
          return;
        }
        break;
      case Role::kMember:
        if (!top.hasName && m_names.Is(name, "name")) {
          top.hasName = true;
          if (top.aborted) {
            break;
          }
          Frame& frame = Push(Role::kName);
          frame.member = &top;
          return;
        }
        if (!top.aborted && !top.hasValue && m_names.Is(name, "value")) {
          top.hasValue = true;
          // Once a member has its name and its value, nothing can fail it
          // any more: an error inside the value fails the whole value.
          XMLRPCValue* target = &top.value;
          if (top.nameRead && !HandsOut(m_depth - 2)) {
            target = &building::Member(*m_frames[m_depth - 2]->members, MemberName(top));
            top.valueInPlace = true;
          }
          Frame& slot = Push(Role::kSlot);
          slot.target = target;
          Charge(kMemberCost + kValueCost);
          return;
        }
        break;
      case Role::kArray:
        if (!top.aborted && !top.hasData && m_names.Is(name, "data")) {
          top.hasData = true;
          Frame& data = Push(Role::kData);
          data.elements = top.elements;
          return;
        }
        break;
      case Role::kData:
        if (!top.aborted && m_names.Is(name, "value")) {
          XMLRPCValue& element =
              HandsOut(m_depth - 2) ? m_handed : building::Element(*top.elements);
          Frame& slot = Push(Role::kSlot);
          slot.target = &element;
          Charge(kValueCost);
          return;
        }
        break;
      case Role::kResponseTop:
        if (!top.childSeen && m_names.Is(name, "methodResponse")) {
          top.childSeen = true;
          m_response->hasMethodResponse = true;
          Push(Role::kMethodResponse);
          return;
        }
        break;
      case Role::kMethodResponse:
        if (!top.faultSeen && m_names.Is(name, "fault")) {
          top.faultSeen = true;
          m_response->hasFault = true;
          Push(Role::kFault);
          return;
        }
        if (!top.paramsSeen && m_names.Is(name, "params")) {
          top.paramsSeen = true;
          m_response->hasParams = true;
          Push(Role::kParams);
          return;
        }
        break;
      case Role::kFault:
        // The fault's value is its first <value>, or its first <struct>
        // as some servers send it, without the <value>.
        if (!top.childSeen && m_names.Is(name, "value")) {
          top.childSeen = true;
          m_faultBegin = m_tokens.rawText().data();
          BeginSlot(&m_response->fault, &m_response->faultError);
          return;
        }
        if (!top.childSeen && m_names.Is(name, "struct")) {
          top.childSeen = true;
          m_faultBegin = m_tokens.rawText().data();
          BeginSlot(&m_response->fault, &m_response->faultError);
          Frame& slot = Top();
          slot.endsWithType = true;
          SlotChild(slot, name);
          return;
        }
        break;
      case Role::kParams:
        if (!top.childSeen && m_names.Is(name, "param")) {
          top.childSeen = true;
          Push(Role::kParam);
          return;
        }
        break;
      case Role::kParam:
        if (!top.childSeen && m_names.Is(name, "value")) {
          top.childSeen = true;
          m_response->hasValue = true;
          BeginSlot(&m_response->value, &m_response->valueError);
          return;
        }
        break;
      case Role::kScalar:
      case Role::kName:
      case Role::kSkip:
        break;
    }
    PushSkip();
    return;
  }

  void BeginSlot(XMLRPCValue* target, std::exception_ptr* error) {
    m_slotBase = m_depth;
    m_slotError = error;
    Frame& slot = Push(Role::kSlot);
    slot.target = target;
    slot.level = 0;
    m_budget = TreeBudget(m_budget.limit());
    Charge(kValueCost);
  }

  // An element inside a <value> (or at the top level of a value text).
  void SlotChild(Frame& slot, std::string_view name) {
    if (slot.aborted) {
      slot.typeSeen = true;
      PushSkip();
      return;
    }
    if (slot.typeSeen) {
      // Only an int reader looks further: for an element named int when
      // the type element was named i4.
      if (slot.type == XMLRPCValue::TypeInt && !slot.intFound && m_names.Is(name, "int")) {
        slot.intFound = slot.typeFound = true;
        Frame& scalar = Push(Role::kScalar);
        scalar.slot = &slot;
        scalar.type = XMLRPCValue::TypeInt;
        scalar.level = ContentLevel(slot);
        return;
      }
      if (!slot.typeFound && !slot.wanted.empty() && m_names.Is(name, slot.wanted)) {
        slot.typeFound = true;
        OpenTypeElement(slot, slot.type);
        return;
      }
      PushSkip();
      return;
    }
    slot.typeSeen = true;
    // A comment before the type element is the first node of the text
    // written back, and names no type.
    if (slot.commentSeen) {
      Fail(Captured(msg::kUnknownValueType));
      PushSkip();
      return;
    }
    const XMLRPCValue::Type type = m_names.KindOf(name);
    slot.type = type;
    if (type == XMLRPCValue::TypeEmpty) {
      if (m_extensions) {
        ExtensionChild(slot, name);
        return;
      }
      Fail(Captured(msg::kUnknownValueType));
      PushSkip();
      return;
    }
    // The kind finds its element by the tree's comparison of names, which
    // agrees with the C library's lower-casing in every usual locale; in a
    // locale where the two part ways, it looks on among the elements after.
    if (type == XMLRPCValue::TypeInt) {
      slot.intFound = m_names.Is(name, "int");
      slot.typeFound = slot.intFound || m_names.Is(name, "i4");
    } else {
      slot.typeFound = m_names.Is(name, SearchName(type));
    }
    if (type == XMLRPCValue::TypeStruct || type == XMLRPCValue::TypeArray) {
      if (m_composites == XMLRPCValue::kMaxReadDepth) {
        Fail(TooDeep(type == XMLRPCValue::TypeStruct ? msg::kStructReadFailed
                                                     : msg::kArrayReadFailed));
        PushSkip();
        return;
      }
      if (!slot.typeFound) {
        Charge(kHeapKindCost);
      }
    }
    if (!slot.typeFound) {
      slot.wanted = type == XMLRPCValue::TypeInt ? "i4" : SearchName(type);
      PushSkip();
      return;
    }
    OpenTypeElement(slot, type);
    return;
  }

  // Opens the element of slot's kind type, which the reader has found.
  void OpenTypeElement(Frame& slot, XMLRPCValue::Type type) {
    if (type == XMLRPCValue::TypeStruct || type == XMLRPCValue::TypeArray) {
      const bool isStruct = type == XMLRPCValue::TypeStruct;
      const bool charged = slot.wanted.empty();
      ++m_composites;
      if (isStruct) {
        building::SetStruct(*slot.target);
        Frame& frame = Push(Role::kStruct);
        frame.members = slot.target;
        frame.level = ContentLevel(slot);
      } else {
        building::SetArray(*slot.target);
        Frame& frame = Push(Role::kArray);
        frame.elements = slot.target;
        frame.level = ContentLevel(slot);
      }
      if (charged) {
        Charge(kHeapKindCost);
      }
      return;
    }
    Frame& scalar = Push(Role::kScalar);
    scalar.slot = &slot;
    scalar.type = type;
    scalar.verbatim = type == XMLRPCValue::TypeString;
    scalar.level = ContentLevel(slot);
  }

  // The error of slot's kind when the reader has not found its element.
  std::exception_ptr TypeElementMissing(const Frame& slot) const {
    switch (slot.type) {
      case XMLRPCValue::TypeInt:
        return Captured(msg::kIntElementMissing);
      case XMLRPCValue::TypeBoolean:
        return MissingChild(msg::kBooleanReadFailed, "boolean");
      case XMLRPCValue::TypeString:
        return MissingChild(msg::kStringReadFailed, "string");
      case XMLRPCValue::TypeDouble:
        return MissingChild(msg::kDoubleReadFailed, "double");
      case XMLRPCValue::TypeDateTime:
        return MissingChild(msg::kDateTimeReadFailed, "datetime.iso8601");
      case XMLRPCValue::TypeBinary:
        return MissingChild(msg::kBinaryReadFailed, "base64");
      case XMLRPCValue::TypeStruct:
        return MissingChild(msg::kStructReadFailed, "struct");
      case XMLRPCValue::TypeArray:
        return MissingChild(msg::kArrayReadFailed, "array/data");
      default:
        // An extension, read by the name lower-cased.
        return Captured(msg::kValueReadFailed,
                        orvan::ToWide(NoSuchNode(std::string(slot.wanted).c_str()).what(),
                                      orvplatform::CP_ACP));
    }
  }

  // The type element of slot when its name is none of the eight kinds,
  // with the extensions on.
  void ExtensionChild(Frame& slot, std::string_view name) {
    NameMatcher::LoweredName buffer;
    const std::string_view lowered = m_names.Lowered(name, buffer);
    XMLRPCValue::Type type = XMLRPCValue::TypeEmpty;
    switch (ExtensionOf(lowered)) {
      case Extension::kNone:
        Fail(Captured(msg::kUnknownValueType));
        PushSkip();
        return;
      case Extension::kNil:
        // Nothing inside is read: the value stays empty.
        PushSkip();
        return;
      case Extension::kInt:
        type = XMLRPCValue::TypeInt;
        // Read as its own element, with no <int> looked for after it.
        slot.intFound = true;
        break;
      case Extension::kInt64:
        type = XMLRPCValue::TypeInt64;
        break;
      case Extension::kDouble:
        type = XMLRPCValue::TypeDouble;
        break;
    }
    slot.type = type;
    // As for the eight kinds: the element is looked for by the tree's
    // comparison, by the name lower-cased.
    slot.typeFound = m_names.Is(name, lowered);
    if (!slot.typeFound) {
      slot.wanted = ExtensionName(lowered);
      PushSkip();
      return;
    }
    OpenTypeElement(slot, type);
    return;
  }

  // A piece of element text (cdata false) or a CDATA section's content.
  void Text(bool cdata) {
    Frame& top = Top();
    switch (top.role) {
      case Role::kSlot:
        if (top.document) {
          break;  // only a CDATA section stands at the top level
        }
        if (cdata) {
          const std::string_view raw = m_tokens.rawText();
          top.beside.push_back({nullptr, raw.substr(9, raw.size() - 12)});
        } else if (!IsLayout(m_tokens.rawText())) {
          top.beside.push_back({m_tokens.rawText().data(), std::string_view()});
        }
        if (!top.aborted && !top.typeSeen) {
          top.text.Add(m_tokens);
        }
        break;
      case Role::kScalar:
        if (!top.aborted) {
          top.text.Add(m_tokens);
        }
        break;
      case Role::kName:
        if (!top.aborted) {
          top.member->name.append(m_tokens.text().data(), m_tokens.text().size());
        }
        break;
      default:
        break;
    }
  }

  void Comment() {
    Frame& top = Top();
    if (top.role != Role::kSlot || top.typeSeen) {
      return;
    }
    if (top.document) {
      // A value text whose first node is a comment names no type.
      top.typeSeen = true;
      if (!top.aborted) {
        Fail(Captured(msg::kUnknownValueType));
      }
      return;
    }
    top.commentSeen = true;
  }

  void End() {
    Frame& top = Top();
    switch (top.role) {
      case Role::kSlot:
        CloseSlot(top);
        if (top.target == &m_handed) {
          HandElement(top);
        }
        break;
      case Role::kScalar:
        if (!top.aborted) {
          CloseScalar(top);
        }
        break;
      case Role::kStruct:
      case Role::kArray:
        --m_composites;
        if (top.role == Role::kArray && !top.aborted && !top.hasData) {
          Fail(MissingChild(msg::kArrayReadFailed, "array/data"));
        }
        break;
      case Role::kMember:
        CloseMember(top);
        break;
      case Role::kName:
        top.member->nameRead = true;
        break;
      default:
        break;
    }
    const bool endsSlot = m_depth - 1 == m_slotBase;
    --m_depth;
    if (endsSlot) {
      if (m_faultBegin != nullptr && *m_slotError) {
        // Kept for SalvageFault.
        m_response->faultText.assign(m_faultBegin, m_tokens.position());
      }
      m_faultBegin = nullptr;
      m_slotBase = kNoSlot;
    } else if (Top().role == Role::kSlot && Top().endsWithType) {
      End();
      return;
    }
    return;
  }

  void CloseSlot(Frame& slot) {
    if (!slot.typeFound && !slot.wanted.empty() && !slot.aborted) {
      Fail(TypeElementMissing(slot));
    }
    if (slot.i4Error && !slot.aborted) {
      Fail(std::move(slot.i4Error));
    }
    if (slot.document) {
      if (!slot.aborted && !slot.typeSeen) {
        Fail(Captured(msg::kUnknownValueType));
      }
      return;
    }
    if (slot.typeSeen) {
      // The reparsing reader refuses text beside the type element before it
      // reads anything inside: that error wins over any from inside.
      if (!slot.beside.empty()) {
        if (std::exception_ptr error = TextBesideTypeError(BesideText(slot))) {
          Fail(std::move(error));
        }
      }
      return;
    }
    if (slot.aborted) {
      return;
    }
    if (!slot.text.empty()) {
      // No type element: the text is a string, white space alone included.
      SetString(*slot.target, slot.text.String());
    } else if (slot.commentSeen) {
      // Written back, the comment is the text's first node.
      Fail(Captured(msg::kUnknownValueType));
    } else if (m_extensions && Charge(kHeapKindCost)) {
      // <value></value>, which the peers read as the empty string.
      building::SetString(*slot.target);
    }
  }

  // The trimmed text of slot beside its type element, as the reparsing
  // reader writes it back.
  std::string BesideText(const Frame& slot) {
    std::string text;
    for (const Piece& piece : slot.beside) {
      if (piece.text != nullptr) {
        text += XMLTokenizer::FoldedPiece(piece.text);
      } else {
        text.append(piece.cdata.data(), piece.cdata.size());
      }
    }
    return std::string(Reread(text, slot.level, m_reread));
  }

  void CloseScalar(Frame& scalar) {
    // The scalar kinds' conversions take white space for white space, any
    // amount of it, and Reread changes nothing else: their texts are read
    // as the first reading gives them (only member names need Reread).
    XMLRPCValue& target = *scalar.slot->target;
    const std::string_view text = scalar.text.View();
    try {
      switch (scalar.type) {
        case XMLRPCValue::TypeInt:
          try {
            // An <int> after an <i4> is read instead.
            if (target.GetType() != XMLRPCValue::TypeEmpty) {
              building::Clear(target);
            }
            SetInteger(target, text);
            scalar.slot->i4Error = nullptr;
          } catch (const orvan::COrvException&) {
            if (!scalar.slot->intFound) {
              scalar.slot->i4Error = QuotedAsReread(scalar, text, std::current_exception());
              return;
            }
            throw;
          }
          break;
        case XMLRPCValue::TypeInt64: {
          const std::int64_t number = Int64FromText(text);
          building::Clear(target);
          building::SetInt64(target, number);
          break;
        }
        case XMLRPCValue::TypeBoolean: {
          const bool flag = BooleanFromText(text);
          building::Clear(target);
          building::SetBoolean(target, flag);
          break;
        }
        case XMLRPCValue::TypeString:
          SetString(target, scalar.text.String());
          break;
        case XMLRPCValue::TypeDouble: {
          const double number = DoubleFromText(text);
          building::Clear(target);
          building::SetDouble(target, number);
          break;
        }
        case XMLRPCValue::TypeDateTime: {
          std::string_view suffix;
          const struct tm fields = DateTimeFromText(text, suffix);
          if (Charge(kHeapKindCost)) {
            building::SetDateTime(target, fields, suffix);
          }
          break;
        }
        case XMLRPCValue::TypeBinary: {
          std::size_t size = 0;
          try {
            std::vector<unsigned char>& bytes = building::SetBinary(target);
            BinaryFromText(text, bytes);
            size = bytes.size();
          } catch (const orvan::COrvException&) {
            building::Clear(target);
            throw;
          }
          Charge(kHeapKindCost + size);
          break;
        }
        default:
          break;
      }
    } catch (const orvan::COrvException&) {
      // A text that its kind refuses: the value's error.
      Fail(QuotedAsReread(scalar, text, std::current_exception()));
    }
  }

  // The error of a scalar's text that its kind refused, quoting the text as
  // the reparsing reader has it levels deep: Reread leaves a text's worth
  // alone, but the message shows its white space. raised is the error of
  // the text as it came; another is made only where Reread changes it.
  std::exception_ptr QuotedAsReread(const Frame& scalar, std::string_view text,
                                    std::exception_ptr raised) {
    const unsigned int levels = scalar.level;
    if (levels == 0 || !RereadChanges(text)) {
      return raised;
    }
    std::string buffer;
    const std::string_view reread = Reread(text, levels, buffer);
    try {
      switch (scalar.type) {
        case XMLRPCValue::TypeInt:
          if (!m_extensions) {
            static_cast<void>(IntFromText(reread));
          } else {
            static_cast<void>(Int64FromText(reread));
          }
          break;
        case XMLRPCValue::TypeInt64:
          static_cast<void>(Int64FromText(reread));
          break;
        case XMLRPCValue::TypeBoolean:
          static_cast<void>(BooleanFromText(reread));
          break;
        case XMLRPCValue::TypeDouble:
          static_cast<void>(DoubleFromText(reread));
          break;
        case XMLRPCValue::TypeDateTime: {
          std::string_view suffix;
          static_cast<void>(DateTimeFromText(reread, suffix));
          break;
        }
        case XMLRPCValue::TypeBinary: {
          std::vector<unsigned char> bytes;
          BinaryFromText(reread, bytes);
          break;
        }
        default:
          break;
      }
    } catch (const orvan::COrvException&) {
      return std::current_exception();
    }
    return raised;
  }

  // Gives target an integer's text: an int, or with the extensions on a
  // 64-bit integer beyond 32 bits.
  void SetInteger(XMLRPCValue& target, std::string_view number) const {
    if (!m_extensions) {
      building::SetInt(target, IntFromText(number));
    } else {
      building::SetInteger(target, Int64FromText(number));
    }
  }

  void CloseMember(Frame& member) {
    // The reparsing reader looks for the name, then for the value, and
    // reads the value last: a missing name wins over anything inside.
    if (member.aborted) {
      if (!member.hasName) {
        Fail(MissingChild(msg::kStructReadFailed, "name"));
      }
      return;
    }
    if (!member.hasName) {
      Fail(MissingChild(msg::kStructReadFailed, "name"));
      return;
    }
    if (!member.hasValue) {
      Fail(MissingChild(msg::kStructReadFailed, "value"));
      return;
    }
    if (HandsOut(m_depth - 2)) {
      m_sink->Member(MemberName(member), std::move(member.value));
      ForgetHanded();
      return;
    }
    if (!member.valueInPlace) {
      // A name that comes again takes the member's place: the last wins.
      building::Member(*m_frames[m_depth - 2]->members, MemberName(member)) =
          std::move(member.value);
    }
    Charge(member.nameBytes);
  }

  // Whether the composite of the frame at index is the result's own, whose
  // elements or members go to the sink.
  bool HandsOut(std::size_t index) const {
    return m_sink != nullptr && m_slotError == &m_response->valueError && index == m_slotBase + 1;
  }

  void HandElement(const Frame& slot) {
    if (!slot.aborted) {
      m_sink->Element(std::move(m_handed));
    }
    if (m_handed.GetType() != XMLRPCValue::TypeEmpty) {
      building::Clear(m_handed);
    }
    ForgetHanded();
  }

  // What a handed-out value took is counted no more: the budget is as it
  // was once the result's slot and its composite had opened.
  void ForgetHanded() {
    m_budget = TreeBudget(m_budget.limit());
    m_budget.Take(kValueCost + kHeapKindCost);
  }

  // The name of member, as the reparsing reader reads it levels deep.
  std::string MemberName(Frame& member) {
    if (member.level > 0 && RereadChanges(member.name)) {
      std::string name(Reread(member.name, member.level, m_reread));
      member.nameBytes = name.size();
      return name;
    }
    member.nameBytes = member.name.size();
    return std::move(member.name);
  }

  // Counts bytes against the tree's bound; past it, the value fails.
  bool Charge(std::size_t bytes) {
    if (m_budget.Take(bytes)) {
      return true;
    }
    Fail(TreeTooLarge(m_budget.limit()));
    return false;
  }

  void SetString(XMLRPCValue& target, std::string&& text) {
    if (Charge(kHeapKindCost + text.size())) {
      building::SetString(target, std::move(text));
    }
  }

  void Finish() {
    if (m_depth == 1 && Top().role == Role::kSlot) {
      CloseSlot(Top());
    }
    return;
  }

  XMLTokenizer m_tokens;
  const char* m_begin;               // the first byte of the text still held
  unsigned long m_earlierLines = 0;  // the line feeds in the bytes before it
  bool m_scanning = false;           // reading on past a refused reference (Scan)
  const bool m_extensions;           // the reader accepts the extensions
  NameMatcher m_names;
  const PlainScalarRules m_plainRules;
  const char* m_end = nullptr;  // the end of what has come, in this run
  // The structs and arrays that plain steps opened, whose frames are made
  // only when a step stops inside them; m_composites keeps them within the
  // values' depth bound.
  struct PlainOpened {
    XMLRPCValue* value;
    std::size_t nameBytes;  // in a member: the length of its name
    bool isStruct;
    bool inMember;
  };
  PlainOpened m_plainOpen[XMLRPCValue::kMaxReadDepth];
  std::size_t m_plainOpened = 0;
  // The frames in blocks of kFramesReserved, so that a frame's address
  // stays put as the stack grows (frames point at each other), and a deep
  // text allocates a block for every few levels rather than every frame.
  // A frame is made when the stack first reaches it.
  struct FrameBlock {
    alignas(Frame) unsigned char frames[kFramesReserved][sizeof(Frame)];
  };
  std::vector<std::unique_ptr<FrameBlock>> m_blocks;
  std::vector<Frame*> m_frames;
  std::size_t m_depth = 0;  // the frames in use
  std::size_t m_slotBase = kNoSlot;
  std::exception_ptr* m_slotError = nullptr;
  unsigned int m_composites = 0;
  ResponseValues* m_response = nullptr;
  const char* m_faultBegin = nullptr;  // where the fault's value being read begins
  std::string m_reread;                // the buffer of Reread
  TreeBudget m_budget;                 // what the value being read may still take

  ResultSink* m_sink = nullptr;  // takes the result's elements or members
  XMLRPCValue m_handed;          // an element of the result while it is read
};

}  // namespace

void ReadValueOnce(XMLRPCValue& target, const char* text, const XMLRPCTextSettings& settings) {
  if (!ReadPlainValue(target, text, settings)) {
    BuildValue(target, text, settings);
  }
}

void ReadResponseOnce(const char* text, ResponseValues& values,
                      const XMLRPCTextSettings& settings) {
  if (!ReadPlainResponse(text, values, settings)) {
    BuildResponse(text, values, settings);
  }
}

// The builder over the text that has come, made once its first three bytes
// are there (or it has ended) so that a byte-order mark is seen whole.
struct IncrementalReader::State {
  State(const char* text, const XMLRPCTextSettings& settings) : builder(text, settings) {}
  Builder builder;
  Builder::Status status = Builder::Status::kMore;
};

IncrementalReader::IncrementalReader(XMLRPCValue& target, const XMLRPCTextSettings& settings)
    : m_settings(settings), m_target(&target) {
}

IncrementalReader::IncrementalReader(ResponseValues& values, const XMLRPCTextSettings& settings)
    : m_settings(settings), m_response(&values) {
}

IncrementalReader::IncrementalReader(ResponseValues& values, const XMLRPCTextSettings& settings,
                                     ResultSink& sink)
    : m_settings(settings), m_response(&values), m_sink(&sink) {
}

IncrementalReader::~IncrementalReader() = default;

void IncrementalReader::Feed(const char* bytes, std::size_t size) {
  if (size == 0 || (m_state && m_state->status != Builder::Status::kMore)) {
    return;  // nothing after an error that no later byte undoes is read
  }
  if (m_state && m_text.capacity() - m_text.size() < size) {
    Compact();
  }
  if (m_text.capacity() - m_text.size() < size) {
    // Grown into a new buffer while the old one still stands, so that the
    // builder's places in it move along.
    std::string grown;
    grown.reserve(std::max(m_text.size() + size, 2 * m_text.capacity()));
    grown.assign(m_text);
    if (m_state) {
      m_state->builder.Rebase(m_text.data(), m_text.size(), grown.data());
    }
    m_text.swap(grown);
  }
  m_text.append(bytes, size);
  if (!m_state && m_text.size() < 3) {
    return;
  }
  Start();
  // A token that has not come whole is read again from its start: only once
  // the bytes after that start have doubled, so that a long one is not
  // read again for every piece.
  const auto pending =
      static_cast<std::size_t>(m_text.data() + m_text.size() - m_state->builder.position());
  if (pending < 2 * m_tried) {
    return;
  }
  m_state->status = m_state->builder.Run(m_text.data() + m_text.size());
  m_tried = static_cast<std::size_t>(m_text.data() + m_text.size() - m_state->builder.position());
}

void IncrementalReader::Compact() {
  const char* keep = m_state->builder.OldestKept();
  const auto gone = static_cast<std::size_t>(keep - m_text.data());
  if (gone == 0 || 2 * gone < m_text.size()) {
    return;
  }
  const std::size_t rest = m_text.size() - gone;
  m_state->builder.Rebase(keep, rest, m_text.data());
  std::memmove(&m_text[0], keep, rest);
  m_text.resize(rest);
}

void IncrementalReader::Start() {
  if (m_state) {
    return;
  }
  m_state = std::make_unique<State>(m_text.c_str(), m_settings);
  if (m_target != nullptr) {
    m_state->builder.BeginValueText(&m_value);
  } else {
    m_state->builder.BeginResponse(m_response);
    m_state->builder.HandResultTo(m_sink);
  }
}

void IncrementalReader::Finish() {
  Start();
  if (m_state->status == Builder::Status::kMore) {
    m_state->status = m_state->builder.Run(nullptr);
  }
  if (m_target != nullptr) {
    m_state->builder.RaiseErrors();
    *m_target = std::move(m_value);
  } else {
    m_response->textError = m_state->builder.m_textError;
  }
}

void BuildValue(XMLRPCValue& target, const char* text, const XMLRPCTextSettings& settings) {
  if (text == nullptr) {
    text = "";
  }
  XMLRPCValue value;
  Builder builder(text, settings);
  builder.BeginValueText(&value);
  builder.Run(nullptr);
  builder.RaiseErrors();
  target = std::move(value);
}

namespace {

// A fault's <value> (or bare <struct>) text, as SalvageFault reads it: the
// text without the members named faultCode of the struct that it holds
// (names compare as the tree compares them, their text as its trimmed
// reading gives it), and the <value> of the last of those members.
struct FaultParts {
  bool holdsStruct = false;  // the first element inside is a struct
  bool hasCode = false;      // it has a member named faultCode
  std::string rest;
  std::string code;  // empty when the last such member has no <value>
};

FaultParts SplitFault(const std::string& text) {
  FaultParts parts;
  const NameMatcher names;
  XMLTokenizer tokens(text.c_str());
  auto offset = [&text](const char* p) { return static_cast<std::size_t>(p - text.data()); };
  std::size_t depth = 0;
  std::size_t members = 0;  // the depth of the struct's members, once found
  bool childSeen = false;
  bool inMember = false;  // a member of the struct is open
  std::size_t memberBegin = 0;
  std::size_t valueBegin = std::string::npos;  // of the member's first <value>
  std::size_t valueEnd = 0;
  bool nameSeen = false;
  bool inName = false;
  std::string name;
  std::size_t kept = 0;  // rest holds the text before this, less what was cut
  for (XMLTokenizer::Token token = tokens.Next();
       token != XMLTokenizer::kFinished && token != XMLTokenizer::kError; token = tokens.Next()) {
    if (token == XMLTokenizer::kStart) {
      ++depth;
      const std::string_view element = tokens.name();
      if (depth == 1 && !names.Is(element, "value")) {
        members = 2;  // a bare struct
      } else if (depth == 2 && members == 0 && !childSeen) {
        childSeen = true;
        members = names.Is(element, "struct") ? 3 : 0;
      } else if (members != 0 && depth == members && names.Is(element, "member")) {
        inMember = true;
        memberBegin = offset(tokens.rawText().data());
        valueBegin = std::string::npos;
        nameSeen = false;
        name.clear();
      } else if (inMember && depth == members + 1) {
        if (!nameSeen && names.Is(element, "name")) {
          nameSeen = inName = true;
        } else if (valueBegin == std::string::npos && names.Is(element, "value")) {
          valueBegin = offset(tokens.rawText().data());
        }
      }
    } else if (token == XMLTokenizer::kText || token == XMLTokenizer::kCData) {
      if (inName && depth == members + 1) {
        name.append(tokens.text().data(), tokens.text().size());
      }
    } else if (token == XMLTokenizer::kEnd) {
      if (inMember && depth == members + 1) {
        inName = false;
        if (valueBegin != std::string::npos && valueEnd < valueBegin) {
          valueEnd = offset(tokens.position());
        }
      } else if (inMember && depth == members) {
        inMember = false;
        if (name == "faultCode") {
          parts.hasCode = true;
          parts.code = valueBegin == std::string::npos
                           ? std::string()
                           : text.substr(valueBegin, valueEnd - valueBegin);
          parts.rest.append(text, kept, memberBegin - kept);
          kept = offset(tokens.position());
        }
      }
      --depth;
    }
  }
  parts.holdsStruct = members != 0;
  parts.rest.append(text, kept, std::string::npos);
  return parts;
}

}  // namespace

void BuildResponse(const char* text, ResponseValues& values, const XMLRPCTextSettings& settings) {
  Builder builder(text == nullptr ? "" : text, settings);
  builder.BeginResponse(&values);
  builder.Run(nullptr);
  values.textError = builder.m_textError;
}

void SalvageFault(const ResponseValues& values, XMLRPCValue& fault,
                  const XMLRPCTextSettings& settings) {
  const FaultParts parts = SplitFault(values.faultText);
  if (!parts.holdsStruct || !parts.hasCode) {
    std::rethrow_exception(values.faultError);
  }
  auto readFault = [](const std::string& slot, const XMLRPCTextSettings& with) {
    ResponseValues read;
    BuildResponse(("<methodResponse><fault>" + slot + "</fault></methodResponse>").c_str(), read,
                  with);
    if (read.faultError || read.textError) {
      read.fault = XMLRPCValue();
      read.hasFault = false;
    }
    return read;
  };
  XMLRPCTextSettings extended = settings;
  extended.extensions = true;
  XMLRPCValue code;
  if (!parts.code.empty()) {
    code = std::move(readFault(parts.code, extended).fault);
  }
  ResponseValues rest = readFault(parts.rest, settings);
  if (!rest.hasFault) {
    std::rethrow_exception(values.faultError);
  }
  if (rest.fault.IsStruct()) {
    rest.fault["faultCode"] = std::move(code);
  }
  fault = std::move(rest.fault);
}

}  // namespace Orv_Net_XMLRPC
