// The benchmark payloads: the documents that every benchmark program and the
// Python peers read, generated once into the data folder of the build.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orvbench {

// One payload as the generator writes it: a methodResponse document whose
// single param holds the value under test.
struct PayloadInfo {
  std::string name;    // "P1", "P2x2", "P3d50", ...
  std::string file;    // file name inside the data folder
  std::string family;  // "decode" for the codec payloads, "call" for bodies nginx serves
  std::size_t bytes = 0;
  std::size_t values = 0;  // every value of the document, containers included
  int depth = 0;           // nesting depth, 0 for the flat payloads
};

// The codec payloads in the order the tables list them.
const std::vector<std::string>& CodecPayloadNames();

// The folder the generator wrote: $ORVNET_BENCH_DATA when set, otherwise the
// build's own data folder.
std::string DataDir();

// Reads <DataDir()>/<name>.xml whole. Exits with a message naming the file
// when it cannot be read, since every figure after that would be meaningless.
std::string LoadPayload(const std::string& name);

// The text of the value that a methodResponse document returns: the content
// of the first param's value element (the type element without the value
// tags). Empty when the document has no such element.
std::string ResultValueText(const std::string& document);

// The number of values in an XML-RPC document: every value is wrapped in
// exactly one value element.
std::size_t CountValues(const std::string& document);

// The port of the local nginx that scripts/bench started ($ORVNET_BENCH_PORT),
// or 0 when none runs.
int ServerPort();

// http://127.0.0.1:<port><path>
std::string ServerURL(const std::string& path);

// A library message for a benchmark's error line: ASCII kept, the rest as '?'.
std::string Printable(const std::wstring& text);

// The peak resident size of this process image, KiB (VmHWM). getrusage's
// ru_maxrss survives exec and so can report a large parent's peak.
long PeakKiB();

// The request bodies of the call benchmarks, the same for every client.
// A small call: one int parameter.
std::string SmallCallDocument();
// One string parameter of 64 KiB.
std::string LargeCallDocument();
// The string parameter that LargeCallDocument carries.
std::string LargeCallString();

}  // namespace orvbench
