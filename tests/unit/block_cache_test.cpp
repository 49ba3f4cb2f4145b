// The per-thread caches of the blocks that values live in: blocks freed on
// another thread than the one that made them, threads that end with full
// caches, and blocks of every size class and beyond. The sanitizer runs
// (AddressSanitizer with leak detection, ThreadSanitizer) are what watch
// these.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "xmlrpc/XMLRPCValue.h"
#include "xmlrpc/value/BlockCache.h"

namespace {

using Orv_Net_XMLRPC::XMLRPCValue;

// A struct of n members, each an array of a few scalars of several kinds.
XMLRPCValue Tree(int n) {
  XMLRPCValue tree = XMLRPCValue::EmptyStruct();
  for (int i = 0; i < n; ++i) {
    XMLRPCValue& member = tree[("m" + std::to_string(i)).c_str()];
    member.AddElement(XMLRPCValue(i));
    member.AddElement(XMLRPCValue(std::string(40, 'x')));
    member.AddElement(XMLRPCValue(0.5 * i));
  }
  return tree;
}

TEST(BlockCache, ValuesMadeOnOneThreadAreReleasedOnAnother) {
  for (int round = 0; round < 3; ++round) {
    std::vector<XMLRPCValue> made(4);
    std::vector<std::thread> makers;
    for (std::size_t t = 0; t < made.size(); ++t) {
      makers.emplace_back([&made, t] {
        made[t] = Tree(2000);
        XMLRPCValue read;
        read.FromXML(made[t].ToXML().c_str());
        EXPECT_EQ(read, made[t]);
      });
    }
    for (std::thread& maker : makers) {
      maker.join();
    }
    // Each tree goes to another thread, which releases it and builds more
    // from the blocks it got back.
    std::vector<std::thread> releasers;
    for (std::size_t t = 0; t < made.size(); ++t) {
      releasers.emplace_back([&made, t] {
        XMLRPCValue taken = std::move(made[(t + 1) % made.size()]);
        EXPECT_EQ(taken.MemberCount(), 2000u);
        taken = XMLRPCValue();
        EXPECT_EQ(Tree(100).MemberCount(), 100u);
      });
    }
    for (std::thread& releaser : releasers) {
      releaser.join();
    }
  }
}

TEST(BlockCache, EverySizeComesBackWhole) {
  using Orv_Net_XMLRPC::AllocateBlock;
  using Orv_Net_XMLRPC::ReleaseBlock;
  // More blocks of each size than one thread keeps, so that some go back
  // to the allocator; each block is written whole while it is held.
  for (std::size_t size = 1; size <= Orv_Net_XMLRPC::kLargestCachedBlock + 32; size += 7) {
    SCOPED_TRACE(size);
    const std::size_t count = Orv_Net_XMLRPC::kCachedBytes / 64 + 10;
    std::vector<unsigned char*> blocks;
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t i = 0; i < count; ++i) {
        auto* block = static_cast<unsigned char*>(AllocateBlock(size));
        std::fill(block, block + size, static_cast<unsigned char>(i));
        blocks.push_back(block);
      }
      for (std::size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(blocks[i][size - 1], static_cast<unsigned char>(i));
        ReleaseBlock(blocks[i], size);
      }
      blocks.clear();
    }
  }
}

// A released string or binary kind stays with the thread, its buffer with
// it, and a later reading fills it again: each text read must come out as
// its own, whatever length the spare it lands in had, and a Base64 text in
// another form than the writers' must not leave a spare's bytes behind.
TEST(BlockCache, SpareKindsHoldOnlyWhatTheNextReadingGivesThem) {
  const auto document = [](const std::vector<XMLRPCValue>& elements) {
    XMLRPCValue array = XMLRPCValue::EmptyArray();
    for (const XMLRPCValue& element : elements) {
      array.AddElement(element);
    }
    return array;
  };
  std::vector<XMLRPCValue> first;
  for (int i = 0; i < 300; ++i) {
    first.emplace_back(std::string(40 + i % 3, static_cast<char>('a' + i % 26)));
    first.emplace_back(std::vector<unsigned char>(30 + i % 5, static_cast<unsigned char>(i)));
  }
  std::vector<XMLRPCValue> second;
  for (std::size_t length : {0, 1, 15, 16, 39, 41, 44, 100, 255, 256, 257, 1000}) {
    second.emplace_back(std::string(length, 'z'));
    second.emplace_back(std::vector<unsigned char>(length, 0xA5));
  }
  second.emplace_back("a&b<c>");
  const std::string firstText = document(first).ToXML();
  std::string secondText = document(second).ToXML();
  // Base64 with a line break, as wrapping writers send it: not the plain form.
  const std::string wrapped = "<value><base64>QUJD\nREVG</base64></value>";
  secondText.insert(secondText.find("<value>"), wrapped);
  XMLRPCValue expected = document(second);
  std::vector<XMLRPCValue> all = {
      XMLRPCValue(std::vector<unsigned char>{'A', 'B', 'C', 'D', 'E', 'F'})};
  for (const XMLRPCValue& element : expected.Elements()) {
    all.push_back(element);
  }
  expected = document(all);

  const auto readTwice = [&] {
    for (int round = 0; round < 3; ++round) {
      XMLRPCValue read;
      read.FromXML(firstText.c_str());
      EXPECT_EQ(read, document(first));
      read = XMLRPCValue();
      read.FromXML(secondText.c_str());
      EXPECT_EQ(read, expected);
    }
  };
  readTwice();
  // Spares made by a release on another thread than the reading.
  XMLRPCValue made;
  made.FromXML(firstText.c_str());
  std::thread([&made, &readTwice] {
    made = XMLRPCValue();
    readTwice();
  }).join();
}

}  // namespace
