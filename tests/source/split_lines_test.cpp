// Line splitting reads eight bytes at a time when the text has no CR; it must
// find the same lines as a plain scan, whatever the lengths and endings.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "source/sources.h"

namespace krv {
namespace {

LineStarts PlainSplit(std::string_view t) {
  LineStarts starts;
  size_t i = 0;
  while (i < t.size()) {
    starts.push_back(static_cast<uint32_t>(i));
    while (i < t.size() && t[i] != '\n' && t[i] != '\r') ++i;
    if (i < t.size()) {
      if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
      ++i;
    }
  }
  starts.push_back(static_cast<uint32_t>(t.size()));
  return starts;
}

TEST(SplitLines, AgreesWithAPlainScan) {
  for (const char* t : {"", "\n", "\n\n", "a", "a\n", "\na", "abcdefg\n", "abcdefgh\n", "abcdefgh\nabcdefgh",
                        "\n\n\n\n\n\n\n\n\n\n", "a\r\nb\rc\n\r", "\r", "\r\n", "x\n\xff\x0a\x8a\n"}) {
    EXPECT_EQ(SplitLines(t), PlainSplit(t)) << t;
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::string t(rng() % 70, 'a');
    for (char& c : t) {
      const unsigned r = rng() % 8;
      // Bytes one bit away from a line feed, and high bytes, next to real ones.
      c = r == 0 ? '\n' : r == 1 ? '\x0b' : r == 2 ? '\x8a' : r == 3 && round % 4 == 0 ? '\r' : 'a';
    }
    ASSERT_EQ(SplitLines(t), PlainSplit(t)) << round;
  }
}

}  // namespace
}  // namespace krv
