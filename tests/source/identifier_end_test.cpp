// The end of an identifier is found sixteen bytes at a time; it must be the
// byte a scan with the character classes stops at, for every byte value and
// for identifiers that run over one or more blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "source/scan.h"

namespace krv {
namespace {

const char* PlainEnd(const char* p) {
  while (scan::ClassOf(*p) & scan::kIdentChar) ++p;
  return p;
}

// `text` with the zero padding a source text has after it.
std::string Padded(std::string text) { return text + std::string(kLinePadding, '\0'); }

TEST(IdentifierEnd, StopsWhereTheClassesStop) {
  for (int c = 0; c < 256; ++c) {
    const std::string t = Padded(std::string("ab") + static_cast<char>(c) + "cd:");
    EXPECT_EQ(scan::IdentifierEnd(t.data()) - t.data(), PlainEnd(t.data()) - t.data()) << c;
  }
  for (const size_t length : {1, 15, 16, 17, 31, 32, 33, 100}) {
    const std::string t = Padded(std::string(length, 'Z') + ":");
    EXPECT_EQ(scan::IdentifierEnd(t.data()) - t.data(), static_cast<ptrdiff_t>(length));
    const std::string end = Padded(std::string(length, '9'));  // up to the padding
    EXPECT_EQ(scan::IdentifierEnd(end.data()) - end.data(), static_cast<ptrdiff_t>(length));
  }
  std::mt19937 rng(11);
  const std::string alphabet = "azAZ09_$%@[`{/:;. \t\x80\xff";
  for (int n = 0; n < 2000; ++n) {
    std::string t;
    const size_t length = rng() % 40;
    for (size_t i = 0; i < length; ++i) t += rng() % 4 ? 'a' + static_cast<char>(rng() % 26) : alphabet[rng() % alphabet.size()];
    t = Padded(t);
    for (size_t at = 0; at < length; ++at)
      ASSERT_EQ(scan::IdentifierEnd(t.data() + at), PlainEnd(t.data() + at)) << t << " at " << at;
  }
}

}  // namespace
}  // namespace krv
