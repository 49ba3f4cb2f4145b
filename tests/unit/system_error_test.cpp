// The calling thread's last system error and its description.
#include "platform/SystemError.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "utility/WinSysHelper.h"

using namespace orvplatform;

// seenByOther starts at 1 so that ERROR_SUCCESS, which is 0, can come only from the read on the
// second thread. The main thread sets its error first, so a slot shared by the whole process would
// show up there as the name error.
TEST(SystemError, EachThreadHasItsOwnLastError) {
  SetLastError(ERROR_INTERNET_NAME_NOT_RESOLVED, L"no such host 'nohost.invalid'");
  DWORD seenByOther = 1;
  std::wstring describedByOther;
  std::thread other([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_INTERNET_TIMEOUT);
    describedByOther = orvan::utility::WinSysHelper::GetLastSystemError();
  });
  // The join orders the threads: the captured locals are read after the other thread has finished
  // writing them.
  other.join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(describedByOther, L"The operation timed out");
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_NAME_NOT_RESOLVED);
  EXPECT_EQ(orvan::utility::WinSysHelper::GetLastSystemError(),
            L"The server name could not be resolved: no such host 'nohost.invalid'");
}

TEST(SystemError, SettingACodeAloneDropsTheEarlierDetail) {
  SetLastError(ERROR_INTERNET_CANNOT_CONNECT, L"connection refused");
  // The same code is set twice, so a detail left over from the first call is the one thing that
  // could lengthen the description.
  SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
  EXPECT_EQ(DescribeLastError(), L"The attempt to connect to the server failed");
}

TEST(SystemError, EveryListedCodeHasItsOwnDescription) {
  const DWORD listed[] = {ERROR_SUCCESS,
                          ERROR_FILE_NOT_FOUND,
                          ERROR_NOT_ENOUGH_MEMORY,
                          ERROR_INVALID_PARAMETER,
                          ERROR_INSUFFICIENT_BUFFER,
                          ERROR_NO_UNICODE_TRANSLATION,
                          ERROR_INVALID_HANDLE,
                          ERROR_INTERNET_TIMEOUT,
                          ERROR_INTERNET_INTERNAL_ERROR,
                          ERROR_INTERNET_INVALID_URL,
                          ERROR_INTERNET_NAME_NOT_RESOLVED,
                          ERROR_INTERNET_INCORRECT_HANDLE_TYPE,
                          ERROR_INTERNET_CONNECTION_ABORTED,
                          ERROR_INTERNET_CONNECTION_RESET,
                          ERROR_INTERNET_CANNOT_CONNECT,
                          ERROR_INTERNET_SEC_CERT_DATE_INVALID,
                          ERROR_INTERNET_SEC_CERT_CN_INVALID,
                          ERROR_INTERNET_INVALID_CA,
                          ERROR_INTERNET_SECURE_FAILURE,
                          ERROR_HTTP_INVALID_SERVER_RESPONSE};
  std::set<std::wstring> seen;
  for (DWORD code : listed) {
    SCOPED_TRACE(code);
    const std::wstring text = DescribeSystemError(code);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix check for the generic text.
    EXPECT_EQ(text.rfind(L"System error", 0), std::wstring::npos) << "generic text";
    EXPECT_TRUE(seen.insert(text).second) << "shared by two codes";
  }
  // A code outside the list falls back to the generic text with its decimal number.
  EXPECT_EQ(DescribeSystemError(54321), L"System error 54321");
}
