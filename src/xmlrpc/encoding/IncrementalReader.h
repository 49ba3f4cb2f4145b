// Reading XML-RPC value text and response documents in one pass, without a
// tree, from a whole text or from pieces as they come. Library-internal.
#ifndef ORVNET_XMLRPC_ENCODING_INCREMENTALREADER_H
#define ORVNET_XMLRPC_ENCODING_INCREMENTALREADER_H

#include <cstddef>
#include <exception>
#include <memory>
#include <string>

#include "xmlrpc/XMLRPCValue.h"

namespace Orv_Net_XMLRPC {

// What XMLRPCValue::FromXML does, in one pass over the text: a tokenizer
// that accepts exactly what the XML reader accepts builds the values as it
// goes, without a tree and without writing anything back to text. The
// results are those of ReadValueByReparsing (with the same settings): the
// same values, the same messages with the same inserts and lines, and an
// error of the XML text anywhere wins over an error in the value, as the
// reparsing reader reads the whole text first. Replaces target, or raises
// with target unchanged.
//
// The plain form that writers write is read by ReadPlainValue
// (PlainFormReader.h), in a tighter pass; every other text by the builder,
// BuildValue. Both give the same results where the plain reading succeeds,
// and the differential tests run the builder alone too.
void ReadValueOnce(XMLRPCValue& target, const char* text,
                   const XMLRPCTextSettings& settings = XMLRPCTextSettings());
void BuildValue(XMLRPCValue& target, const char* text,
                const XMLRPCTextSettings& settings = XMLRPCTextSettings());

// The parts of a <methodResponse> document that the client reads: the
// first methodResponse element's first fault and params/param/value, each
// value read as ReadValueElement (ReparsingReader.h) reads it. The fault's
// value is that of its first <value> or <struct> child (a <struct> as if a
// <value> held it); with neither it stays empty. A value that cannot be
// read keeps the exception that reading it raises.
struct ResponseValues {
  // The document is no XML that the tree's reading takes: its error, raised
  // before anything else.
  std::exception_ptr textError;
  bool hasMethodResponse = false;  // a methodResponse element is there
  bool hasFault = false;           // methodResponse/fault is there
  XMLRPCValue fault;
  std::exception_ptr faultError;
  // Of a fault whose value cannot be read: the text of its <value> (or
  // <struct>), for SalvageFault.
  std::string faultText;
  bool hasParams = false;  // methodResponse/params is there
  bool hasValue = false;   // methodResponse/params/param/value is there
  XMLRPCValue value;
  std::exception_ptr valueError;
};

// Reads a response document in one pass, as ReadValueOnce reads a value:
// the plain form by ReadPlainResponse, the rest by the builder,
// BuildResponse.
void ReadResponseOnce(const char* text, ResponseValues& values,
                      const XMLRPCTextSettings& settings = XMLRPCTextSettings());
void BuildResponse(const char* text, ResponseValues& values,
                   const XMLRPCTextSettings& settings = XMLRPCTextSettings());

// The fault of values, whose value could not be read (faultError), read
// once more with its faultCode members set aside: the last of them is read
// on its own as if the extensions were on (an <i8>, an int beyond 32 bits),
// and left empty when even that fails, so that an error about the code
// never hides the fault's text. Raises faultError when the rest of the
// fault cannot be read either, or it holds no struct with such a member.
// Faults are rare and small: their text is read again.
void SalvageFault(const ResponseValues& values, XMLRPCValue& fault,
                  const XMLRPCTextSettings& settings);

// Takes the result of a response read by an IncrementalReader as it comes:
// each element of its top-level array, or each member of its top-level
// struct (duplicates included), moved out as it closes. The result itself
// keeps only its type: an empty array or struct. An element that fails
// fails the result, and nothing after it is handed out. The tree's bound
// (treeMemoryLimit) holds for each element, which is no longer counted once
// handed out. What a function throws leaves the reader in no state to go
// on: it is to be dropped.
class ResultSink {
 public:
  virtual void Element(XMLRPCValue&& value) = 0;
  virtual void Member(std::string&& name, XMLRPCValue&& value) = 0;

 protected:
  ~ResultSink() = default;
};

// A value text or a response document read as its bytes come, in pieces
// split anywhere: each piece is read as far as it goes, and a token that a
// piece cuts is read from its start once more bytes are there. The results
// are those of BuildValue and BuildResponse over the whole text: Finish
// raises what BuildValue raises. Of the text
// that has come it keeps only the bytes from the oldest place that it still
// needs (the token being read, the text of an element still open) on, so
// that its memory is the value's plus about the longest such piece; as with
// a whole text, reading stops at a NUL byte, and after an error that no
// later byte can undo it reads nothing more.
class IncrementalReader {
 public:
  // A value text: target is replaced when Finish returns, and left as it
  // was when it raises.
  IncrementalReader(XMLRPCValue& target, const XMLRPCTextSettings& settings);
  // A response document, read into values as the elements close.
  IncrementalReader(ResponseValues& values, const XMLRPCTextSettings& settings);
  // A response document whose result goes to sink as it comes.
  IncrementalReader(ResponseValues& values, const XMLRPCTextSettings& settings, ResultSink& sink);
  ~IncrementalReader();
  IncrementalReader(const IncrementalReader&) = delete;
  IncrementalReader& operator=(const IncrementalReader&) = delete;

  void Feed(const char* bytes, std::size_t size);
  // The text has ended.
  void Finish();

 private:
  struct State;
  void Start();
  // When the buffer is full: drops the bytes before the oldest place still
  // needed once they are at least half of those held, and moves the rest
  // down, so that the work stays linear in the text.
  void Compact();

  const XMLRPCTextSettings m_settings;
  XMLRPCValue* m_target = nullptr;
  ResponseValues* m_response = nullptr;
  ResultSink* m_sink = nullptr;
  XMLRPCValue m_value;  // a value text's value while it is read
  std::string m_text;   // the bytes still needed, with a NUL after them
  std::unique_ptr<State> m_state;
  std::size_t m_tried = 0;  // the bytes from the last run's stop to the end, then
};

}  // namespace Orv_Net_XMLRPC

#endif
