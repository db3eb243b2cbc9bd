// The text pool hands out one copy per distinct text, and its copies stay
// where they are however many texts follow: reading positions keep views of
// them for the whole run.
#include "source/text_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace krv {
namespace {

TEST(TextPool, EqualTextsShareOneCopyThatNeverMoves) {
  TextPool pool;
  // Short and long texts (one longer than a quarter of a block has a block
  // of its own), texts that differ only in length or in their last byte,
  // the empty text, and enough of them for the table to grow many times.
  std::vector<std::string> texts = {"", "A", "AB", "0X1F", "0X1G", std::string(40, 'q'), std::string(41, 'q'),
                                    std::string(20000, 'z'), std::string("a\0b", 3)};
  for (int i = 0; i < 20000; ++i) texts.push_back("T" + std::to_string(i * 7919));
  std::vector<std::pair<const char*, size_t>> first;
  for (const std::string& t : texts) {
    const std::string_view v = pool.Intern(t);
    EXPECT_EQ(v, t);
    EXPECT_NE(v.data(), t.data());
    EXPECT_EQ(v.data()[v.size()], '\0');
    first.emplace_back(v.data(), v.size());
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string copy = texts[i];  // a new buffer with the same text
    const std::string_view again = pool.Intern(copy);
    EXPECT_EQ(again.data(), first[i].first) << i;
    EXPECT_EQ(again.size(), first[i].second) << i;
    EXPECT_EQ(std::string_view(first[i].first, first[i].second), texts[i]) << i;  // still in place
  }
}

TEST(TextPool, ClearStartsAgain) {
  TextPool pool;
  EXPECT_EQ(pool.Intern("ONE"), "ONE");
  pool.Clear();
  const std::string_view two = pool.Intern("TWO");
  EXPECT_EQ(two, "TWO");
  EXPECT_EQ(pool.Intern(std::string("TWO")).data(), two.data());
  EXPECT_EQ(pool.Intern("ONE"), "ONE");
}

}  // namespace
}  // namespace krv
