// Writes the benchmark payloads into one folder: methodResponse documents
// made from a fixed seed, so that every run and every machine reads the same
// bytes, and a manifest.json that lists them for the scripts.
//
//   orvnet-bench-payloads <folder>
//
// P1     an array of 100,000 ints
// P2     an array of 10,000 structs of six members (int, 20-character string
//        with an '&', double, boolean, dateTime.iso8601, 16 bytes of base64)
// P3     structs and arrays alternately nested 200 deep, a scalar at each level
// P1x2, P2x2          twice the elements, for the linearity check
// P3d10/d50/d100/d250 P3 at other depths, for the time per level up to the
//                     library's nesting bound
// small, 1m, 100m     the bodies that nginx answers calls with: a one-string
//                     response, and P2-like arrays of at least 1 MiB and 100 MiB
// empty256m, struct256m, P1at256m, P2at256m, P3at256m
//                     arrays as long as the default response limit (256 MiB)
//                     lets them be, for the peak memory of reading them: of
//                     <value/>, of empty structs, of P1's ints, of P2's
//                     records, and of P3's nests (each 50 deep)
// badend256m          empty256m with its array cut by "<x", a syntax error at
//                     the very end
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// splitmix64: tiny, and its output is fixed by the seed on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : m_state(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  // Uniform in [low, high].
  long long Between(long long low, long long high) {
    return low + static_cast<long long>(Next() % static_cast<std::uint64_t>(high - low + 1));
  }

 private:
  std::uint64_t m_state;
};

constexpr std::uint64_t kSeed = 20240817;

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Of(const unsigned char* data, std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < size; i += 3) {
    const unsigned a = data[i];
    const unsigned b = i + 1 < size ? data[i + 1] : 0;
    const unsigned c = i + 2 < size ? data[i + 2] : 0;
    out += kBase64[a >> 2];
    out += kBase64[((a & 3) << 4) | (b >> 4)];
    out += i + 1 < size ? kBase64[((b & 15) << 2) | (c >> 6)] : '=';
    out += i + 2 < size ? kBase64[c & 63] : '=';
  }
  return out;
}

void Int(std::string& out, Random& rnd) {
  out += "<value><int>" + std::to_string(rnd.Between(-1000000000, 1000000000)) + "</int></value>";
}

// 20 characters, one of them an '&', written escaped.
void String(std::string& out, Random& rnd) {
  const long long amp = rnd.Between(0, 19);
  out += "<value><string>";
  for (long long i = 0; i < 20; ++i) {
    if (i == amp) {
      out += "&amp;";
    } else {
      out += static_cast<char>('a' + rnd.Between(0, 25));
    }
  }
  out += "</string></value>";
}

void Double(std::string& out, Random& rnd) {
  char text[64];
  const double value = static_cast<double>(rnd.Between(-1000000000000LL, 1000000000000LL)) / 1e6;
  std::snprintf(text, sizeof text, "%f", value);
  out += "<value><double>";
  out += text;
  out += "</double></value>";
}

void Boolean(std::string& out, Random& rnd) {
  out += rnd.Next() & 1 ? "<value><boolean>1</boolean></value>"
                        : "<value><boolean>0</boolean></value>";
}

void DateTime(std::string& out, Random& rnd) {
  char text[64];
  std::snprintf(text, sizeof text, "%04lld%02lld%02lldT%02lld:%02lld:%02lld",
                rnd.Between(1970, 2037), rnd.Between(1, 12), rnd.Between(1, 28), rnd.Between(0, 23),
                rnd.Between(0, 59), rnd.Between(0, 59));
  out += "<value><dateTime.iso8601>";
  out += text;
  out += "</dateTime.iso8601></value>";
}

void Binary(std::string& out, Random& rnd) {
  unsigned char bytes[16];
  for (unsigned char& b : bytes) {
    b = static_cast<unsigned char>(rnd.Next() & 0xFF);
  }
  out += "<value><base64>" + Base64Of(bytes, sizeof bytes) + "</base64></value>";
}

void Member(std::string& out, const char* name) {
  out += "<member><name>";
  out += name;
  out += "</name>";
}

void Record(std::string& out, Random& rnd) {
  out += "<value><struct>";
  Member(out, "id");
  Int(out, rnd);
  out += "</member>";
  Member(out, "name");
  String(out, rnd);
  out += "</member>";
  Member(out, "score");
  Double(out, rnd);
  out += "</member>";
  Member(out, "active");
  Boolean(out, rnd);
  out += "</member>";
  Member(out, "when");
  DateTime(out, rnd);
  out += "</member>";
  Member(out, "blob");
  Binary(out, rnd);
  out += "</member>";
  out += "</struct></value>";
}

const char kHead[] = "<?xml version=\"1.0\"?><methodResponse><params><param>";
const char kTail[] = "</param></params></methodResponse>";

std::string IntArray(std::size_t count) {
  Random rnd(kSeed);
  std::string out = kHead;
  out += "<value><array><data>";
  for (std::size_t i = 0; i < count; ++i) {
    Int(out, rnd);
  }
  out += "</data></array></value>";
  return out + kTail;
}

// With minBytes set, as many records as it takes for the document to reach it.
std::string RecordArray(std::size_t count, std::size_t minBytes = 0) {
  Random rnd(kSeed + 1);
  std::string out = kHead;
  out += "<value><array><data>";
  const std::size_t closing = std::string("</data></array></value>").size() + sizeof kTail - 1;
  for (std::size_t i = 0; i < count || out.size() + closing < minBytes; ++i) {
    Record(out, rnd);
  }
  out += "</data></array></value>";
  return out + kTail;
}

void Scalar(std::string& out, Random& rnd, int level) {
  switch (level % 4) {
    case 0:
      Int(out, rnd);
      break;
    case 1:
      String(out, rnd);
      break;
    case 2:
      Double(out, rnd);
      break;
    default:
      Boolean(out, rnd);
      break;
  }
}

// Level 1 is a struct, level 2 an array, and so on; each holds its scalar and
// then the next level, the deepest one its scalar only.
std::string Nested(int depth) {
  Random rnd(kSeed + 2);
  std::string out = kHead;
  std::vector<const char*> closers;
  for (int level = 1; level <= depth; ++level) {
    if (level % 2 == 1) {
      out += "<value><struct>";
      Member(out, "scalar");
      Scalar(out, rnd, level);
      out += "</member>";
      if (level < depth) {
        Member(out, "next");
        closers.push_back("</member></struct></value>");
      } else {
        closers.push_back("</struct></value>");
      }
    } else {
      out += "<value><array><data>";
      Scalar(out, rnd, level);
      closers.push_back("</data></array></value>");
    }
  }
  for (auto it = closers.rbegin(); it != closers.rend(); ++it) {
    out += *it;
  }
  return out + kTail;
}

// An array of the values that add appends, as many as fit a response of at
// most maxBytes.
template <typename Add>
std::string Filled(std::size_t maxBytes, Add add) {
  std::string out = kHead;
  out += "<value><array><data>";
  const std::size_t closing = std::string("</data></array></value>").size() + sizeof kTail - 1;
  std::string next;
  for (;;) {
    next.clear();
    add(next);
    if (out.size() + next.size() + closing > maxBytes) {
      break;
    }
    out += next;
  }
  out += "</data></array></value>";
  return out + kTail;
}

// The body of Nested(depth), the value alone.
std::string NestedValue(int depth) {
  const std::string whole = Nested(depth);
  const std::size_t head = sizeof kHead - 1;
  return whole.substr(head, whole.size() - head - (sizeof kTail - 1));
}

std::string SmallResponse() {
  return std::string(kHead) + "<value><string>ok</string></value>" + kTail;
}

struct Written {
  std::string name;
  std::string family;
  std::size_t bytes;
  std::size_t values;
  int depth;
};

std::size_t CountValues(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("<value>"); at != std::string::npos;
       at = text.find("<value>", at + 7)) {
    ++count;
  }
  return count;
}

bool Write(const std::string& folder, const std::string& name, const std::string& family,
           const std::string& text, int depth, std::vector<Written>& written) {
  const std::string path = folder + "/" + name + ".xml";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "orvnet-bench-payloads: cannot write %s\n", path.c_str());
    return false;
  }
  written.push_back({name, family, text.size(), CountValues(text), depth});
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvnet-bench-payloads <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<Written> written;
  const bool ok = Write(folder, "P1", "decode", IntArray(100000), 0, written) &&
                  Write(folder, "P2", "decode", RecordArray(10000), 0, written) &&
                  Write(folder, "P3", "decode", Nested(200), 200, written) &&
                  Write(folder, "P1x2", "decode", IntArray(200000), 0, written) &&
                  Write(folder, "P2x2", "decode", RecordArray(20000), 0, written) &&
                  Write(folder, "P3d10", "decode", Nested(10), 10, written) &&
                  Write(folder, "P3d50", "decode", Nested(50), 50, written) &&
                  Write(folder, "P3d100", "decode", Nested(100), 100, written) &&
                  Write(folder, "P3d250", "decode", Nested(250), 250, written) &&
                  Write(folder, "small", "call", SmallResponse(), 0, written) &&
                  Write(folder, "1m", "call", RecordArray(0, 1024 * 1024), 0, written) &&
                  Write(folder, "100m", "call", RecordArray(0, 100 * 1024 * 1024), 0, written);
  constexpr std::size_t kLimit = std::size_t{256} << 20;  // the default response limit
  Random ints(kSeed);
  Random records(kSeed + 1);
  const std::string nest = NestedValue(50);
  std::string badEnd = Filled(kLimit, [](std::string& out) { out += "<value/>"; });
  badEnd.replace(badEnd.rfind("</data></array>"), std::string("</data></array>").size(), "<x");
  const bool limitOk =
      ok &&
      Write(folder, "empty256m", "rss", Filled(kLimit, [](std::string& out) { out += "<value/>"; }),
            0, written) &&
      Write(folder, "struct256m", "rss",
            Filled(kLimit, [](std::string& out) { out += "<value><struct/></value>"; }), 0,
            written) &&
      Write(folder, "P1at256m", "rss",
            Filled(kLimit, [&ints](std::string& out) { Int(out, ints); }), 0, written) &&
      Write(folder, "P2at256m", "rss",
            Filled(kLimit, [&records](std::string& out) { Record(out, records); }), 0, written) &&
      Write(folder, "P3at256m", "rss", Filled(kLimit, [&nest](std::string& out) { out += nest; }),
            0, written) &&
      Write(folder, "badend256m", "rss", badEnd, 0, written);
  if (!limitOk) {
    return 1;
  }
  std::string manifest = "{\"seed\": " + std::to_string(kSeed) + ", \"payloads\": [\n";
  for (std::size_t i = 0; i < written.size(); ++i) {
    const Written& w = written[i];
    manifest += "  {\"name\": \"" + w.name + "\", \"file\": \"" + w.name +
                ".xml\", \"family\": \"" + w.family + "\", \"bytes\": " + std::to_string(w.bytes) +
                ", \"values\": " + std::to_string(w.values) +
                ", \"depth\": " + std::to_string(w.depth) + "}";
    manifest += i + 1 < written.size() ? ",\n" : "\n";
  }
  manifest += "]}\n";
  std::ofstream out(folder + "/manifest.json", std::ios::trunc);
  out << manifest;
  out.close();
  if (!out) {
    std::fprintf(stderr, "orvnet-bench-payloads: cannot write the manifest\n");
    return 1;
  }
  return 0;
}
