#include "Transfer.h"

namespace orvplatform {

bool AppendToList(CurlList& list, const std::string& line) {
  curl_slist* head = curl_slist_append(list.get(), line.c_str());
  if (head == nullptr) {
    return false;
  }
  // Appending to a list keeps its head; only the first append makes one.
  if (head != list.get()) {
    list.reset(head);
  }
  return true;
}

}  // namespace orvplatform
