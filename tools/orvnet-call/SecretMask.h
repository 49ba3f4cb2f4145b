// The secrets that --verbose must not show: the password, the session
// token and the parameters that env: arguments gave. Each is masked as
// "********" wherever its text occurs in what the exchange printer prints.
#ifndef ORVNET_TOOLS_SECRETMASK_H
#define ORVNET_TOOLS_SECRETMASK_H

#include <string>
#include <utility>
#include <vector>

#include "xmlrpc/XMLRPCValue.h"

namespace orvcall {

class SecretMask {
 public:
  // A secret text such as a password: masked as it stands and as XML
  // escapes it. The empty text masks nothing.
  void AddText(const std::string& secret);
  // A parameter from the environment: its XML-RPC element as the client
  // writes it (with settings), masked as the element's type around
  // "********", and every string inside it, masked as AddText masks it.
  // So that a short value cannot hide, a number or flag is masked wherever
  // its element occurs, also where another parameter has the same value.
  void AddValue(const Orv_Net_XMLRPC::XMLRPCValue& value,
                const Orv_Net_XMLRPC::XMLRPCTextSettings& settings);

  // text with every secret masked; the longest secrets first, so that one
  // that holds another is masked whole.
  std::string Apply(std::string text) const;

 private:
  void Add(std::string secret, std::string mask);

  // (secret text, what replaces it), longest secret first.
  std::vector<std::pair<std::string, std::string>> m_masks;
};

}  // namespace orvcall

#endif
