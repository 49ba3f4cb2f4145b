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

namespace wininet {

CookieStore MakeCookieStore() {
  CURLSH* share = curl_share_init();
  if (share == nullptr) {
    return nullptr;
  }
  CookieStore store(share, [](CURLSH* handle) { curl_share_cleanup(handle); });
  // The transfers of a connection handle run on one thread at a time, so
  // the store needs no locks.
  if (curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
    return nullptr;
  }
  return store;
}

}  // namespace wininet

}  // namespace orvplatform
