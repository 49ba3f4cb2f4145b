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

CurlShare MakeShare(bool cookies) {
  CURLSH* handle = curl_share_init();
  if (handle == nullptr) {
    return nullptr;
  }
  CurlShare share(handle, [](CURLSH* shared) { curl_share_cleanup(shared); });
  // The transfers of a connection handle run on one thread at a time, so
  // the share needs no locks. The names resolved stay with the connections:
  // a multi handle's own cache would go with it, and each request would
  // resolve the name again.
  if (curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) != CURLSHE_OK ||
      curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
      (cookies &&
       curl_share_setopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK)) {
    return nullptr;
  }
  return share;
}

}  // namespace wininet

}  // namespace orvplatform
