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
// results are those of ReadValueByReparsing (with the same settings): the same values, the same
// messages with the same inserts, and a syntax error anywhere in the text
// wins over an error in the value, as the reparsing reader reads the whole
// text first.
//
// Some texts are handed back instead: those with a syntax error (the
// reparsing reader forms its message and line), attributes, CDATA sections or comments inside the
// value, a character reference that gives NUL, or white space outside a <string> element, and text
// beside a type element in a <value>. For these it returns false and leaves target as it was; the
// caller runs ReadValueByReparsing (see ReparsingReader.h). Otherwise it returns true with target
// replaced, or raises what ReadValueByReparsing raises, with target unchanged.
//
// The plain form that writers write is read by ReadPlainValue
// (PlainFormReader.h), in a tighter pass; every other text by the builder,
// BuildValue. Both give the same results where the plain reading succeeds,
// and the differential tests run the builder alone too.
bool ReadValueOnce(XMLRPCValue& target, const char* text,
                   const XMLRPCTextSettings& settings = XMLRPCTextSettings());
bool BuildValue(XMLRPCValue& target, const char* text,
                const XMLRPCTextSettings& settings = XMLRPCTextSettings());

// The parts of a <methodResponse> document that the client reads: the
// first methodResponse element's first fault and params/param/value, each
// value read as ReadValueElement (ReparsingReader.h) reads it. The fault's
// value is that of its first <value> or <struct> child (a <struct> as if a
// <value> held it); with neither it stays empty. A value that cannot be
// read keeps the exception that reading it raises.
struct ResponseValues {
  bool hasMethodResponse = false;  // a methodResponse element is there
  bool hasFault = false;           // methodResponse/fault is there
  XMLRPCValue fault;
  std::exception_ptr faultError;
  bool hasParams = false;  // methodResponse/params is there
  bool hasValue = false;   // methodResponse/params/param/value is there
  XMLRPCValue value;
  std::exception_ptr valueError;
};

// Reads a response document in one pass, as ReadValueOnce reads a value:
// the plain form by ReadPlainResponse, the rest by the builder,
// BuildResponse. Returns false for the texts that it hands back (as
// above); the caller then reads the document by the tree.
bool ReadResponseOnce(const char* text, ResponseValues& values,
                      const XMLRPCTextSettings& settings = XMLRPCTextSettings());
bool BuildResponse(const char* text, ResponseValues& values,
                   const XMLRPCTextSettings& settings = XMLRPCTextSettings());

// A value text or a response document read as its bytes come, in pieces
// split anywhere: each piece is read as far as it goes, and a token that a
// piece cuts is read from its start once more bytes are there. The results
// are those of BuildValue and BuildResponse over the whole text: Finish
// returns what they return, and raises what BuildValue raises. The text
// that has come stays (Text()), so that a text handed back can be read by
// the tree; as with a whole text, reading stops at a NUL byte.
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

class IncrementalReader {
 public:
  // A value text: target is replaced when Finish returns true, and left as
  // it was otherwise.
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
  bool Finish();

  // What has come, with a NUL after it.
  const char* Text() const { return m_text.c_str(); }
  std::size_t Size() const { return m_text.size(); }

 private:
  struct State;
  void Start();

  const XMLRPCTextSettings m_settings;
  XMLRPCValue* m_target = nullptr;
  ResponseValues* m_response = nullptr;
  ResultSink* m_sink = nullptr;
  XMLRPCValue m_value;  // a value text's value while it is read
  std::string m_text;
  std::unique_ptr<State> m_state;
  std::size_t m_tried = 0;  // the bytes from the last run's stop to the end, then
};

}  // namespace Orv_Net_XMLRPC

#endif
