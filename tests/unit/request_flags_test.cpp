// The flags with which the HTTP client opens its requests.
#include <gtest/gtest.h>

#include "http/RequestFlags.h"
#include "platform/WinInet.h"

namespace {

using Orv_Net_HTTP::RequestFlags;

TEST(RequestFlags, NoCacheKeptConnectionNoAuthAndTLSWhenSecure) {
  EXPECT_EQ(RequestFlags(false), 0x84440000U);
  EXPECT_EQ(RequestFlags(true), 0x84C40000U);
  EXPECT_EQ(orvplatform::HTTP_QUERY_STATUS_CODE | orvplatform::HTTP_QUERY_FLAG_NUMBER, 0x20000013U);
}

}  // namespace
