// HTTPResponseMessage::IsSuccessStatusCode and the status code
// descriptions.
#include "http/HTTPStatusCode.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "frame/ErrorReporting.h"
#include "http/HTTPMessages.h"

namespace {

using Orv_Net_HTTP::HTTPResponseMessage;
using Orv_Net_HTTP::HTTPStatusCode;
using Orv_Net_HTTP::HTTPUtil;

// The cast lets the tests pass numbers that have no enumerator, such as 306 or -1.
HTTPStatusCode Code(std::int32_t value) {
  return static_cast<HTTPStatusCode>(value);
}

TEST(HTTPStatusTest, SuccessIsTwoHundredToTwoNinetyNine) {
  // Both edges are tested from either side: 199 and 300 fail, 200 and 299 succeed. -200 shows that
  // the sign counts.
  const struct {
    std::int32_t code;
    bool success;
  } cases[] = {
      {199, false}, {200, true},   {204, true},      {299, true},      {300, false},
      {0, false},   {-200, false}, {INT_MIN, false}, {INT_MAX, false},
  };
  for (const auto& c : cases) {
    HTTPResponseMessage response;
    response.SetStatusCode(Code(c.code));
    EXPECT_EQ(response.IsSuccessStatusCode(), c.success) << "status " << c.code;
  }
}

// Every code with an enumerator and the message that describes it. The
// numbers do not follow the codes, which is where a mapping goes wrong.
const std::map<std::int32_t, unsigned int>& DescriptionMessages() {
  // Built on the first call and shared by the tests after that. Neighbouring codes can map far
  // apart: 301 goes to 12857 but 302 to 12819, and 504 and 505 skip 12846. A formula on the code
  // would not do.
  static const std::map<std::int32_t, unsigned int> table = {
      {100, 12848}, {101, 12849}, {200, 12850}, {201, 12859}, {202, 12851}, {203, 12852},
      {204, 12853}, {205, 12854}, {206, 12855}, {300, 12856}, {301, 12857}, {302, 12819},
      {303, 12820}, {304, 12821}, {305, 12822}, {307, 12823}, {400, 12824}, {401, 12825},
      {402, 12826}, {403, 12827}, {404, 12828}, {405, 12829}, {406, 12830}, {407, 12831},
      {408, 12832}, {409, 12833}, {410, 12834}, {411, 12835}, {412, 12836}, {413, 12837},
      {414, 12838}, {415, 12839}, {449, 12840}, {500, 12841}, {501, 12842}, {502, 12843},
      {503, 12844}, {504, 12845}, {505, 12847},
  };
  return table;
}

TEST(HTTPStatusTest, DescriptionIsTheTextOfTheMappedMessage) {
  // Guards the table itself, so that a row lost in an edit is noticed.
  ASSERT_EQ(DescriptionMessages().size(), 39u);
  // A set drops duplicates, so two codes sharing one text would make it smaller than the table.
  std::set<std::wstring> texts;
  for (const auto& [code, id] : DescriptionMessages()) {
    const std::wstring description = HTTPUtil::GetHTTPStatusCodeDescription(Code(code));
    // Needed besides the comparison below: LoadMessageText returns an empty text for an unknown
    // number, and two empty strings would compare equal.
    EXPECT_FALSE(description.empty()) << "status " << code;
    EXPECT_EQ(description, orvan::LoadMessageText(id)) << "status " << code;
    texts.insert(description);
  }
  // Each code has a description of its own.
  EXPECT_EQ(texts.size(), DescriptionMessages().size());
}

TEST(HTTPStatusTest, CodesWithoutEnumeratorHaveNoDescription) {
  for (std::int32_t code : {306, 416, 417, 418, 0, -1, 506, 999, INT_MIN, INT_MAX}) {
    EXPECT_EQ(HTTPUtil::GetHTTPStatusCodeDescription(Code(code)), L"") << "status " << code;
  }
  // And nothing between the listed codes slips through.
  for (std::int32_t code = -100; code < 1000; ++code) {
    if (DescriptionMessages().count(code) == 0) {
      EXPECT_EQ(HTTPUtil::GetHTTPStatusCodeDescription(Code(code)), L"") << "status " << code;
    }
  }
}

}  // namespace
