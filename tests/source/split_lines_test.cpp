// Line splitting reads sixty-four or eight bytes at a time when the text has no
// CR; it must find the same lines as a plain scan, whatever the lengths and
// endings, and where a block of feeds outgrows the table's first room.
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
  for (const size_t feeds : {63, 64, 65, 66, 129, 300}) {
    const std::string t(feeds, '\n');
    EXPECT_EQ(SplitLines(t), PlainSplit(t)) << feeds;
    EXPECT_EQ(SplitLines(t + "a"), PlainSplit(t + "a")) << feeds;
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::string t(rng() % 200, 'a');
    for (char& c : t) {
      const unsigned r = rng() % 8;
      // Bytes one bit away from a line feed, and high bytes, next to real ones.
      c = r == 0 ? '\n' : r == 1 ? '\x0b' : r == 2 ? '\x8a' : r == 3 && round % 4 == 0 ? '\r' : 'a';
    }
    ASSERT_EQ(SplitLines(t), PlainSplit(t)) << round;
  }
}

TEST(SplitLines, CountsTheLinesOfAVeryLargeText) {
  // From 64 MiB on, the line ends are counted before the table is made: with
  // line feeds only it holds exactly the lines' starts. The text repeats a
  // block with endings in every place of a sixteen-byte group, so the starts
  // repeat too.
  for (const bool cr : {false, true}) {
    std::mt19937 rng(11);
    std::string block;
    while (block.size() < 4000) {
      block.append(rng() % 40, 'a');
      const unsigned r = rng() % 4;
      block += cr && r == 0 ? "\r" : cr && r == 1 ? "\r\n" : r == 2 ? "\x0b\n" : "\n";
    }
    block += "\n";
    const size_t repeats = (size_t{64} << 20) / block.size() + 2;
    std::string t;
    t.reserve(repeats * block.size() + 1);
    for (size_t k = 0; k < repeats; ++k) t += block;
    t += "z";  // a last line without an end
    const LineStarts one = PlainSplit(block);
    const size_t m = one.size() - 1;  // lines of a block
    const LineStarts starts = SplitLines(t);
    ASSERT_EQ(starts.size(), repeats * m + 2) << cr;
    size_t i = 0;
    while (i < starts.size() - 1 && starts[i] == one[i % m] + i / m * block.size()) ++i;
    ASSERT_EQ(i, starts.size() - 1) << cr << ": line " << i << " starts at " << starts[i];
    EXPECT_EQ(starts[starts.size() - 1], t.size());
    if (!cr) {
      EXPECT_EQ(starts.capacity(), starts.size()) << "line table sized exactly";
    }
  }
}

}  // namespace
}  // namespace krv
