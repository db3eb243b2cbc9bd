#include "codec/mt19937.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace krv::codec {
namespace {

// The next count outputs of g, indexed from 1 (element 0 is unused).
std::vector<uint32_t> Draw(MT19937& g, int count) {
  std::vector<uint32_t> out(1, 0);
  for (int i = 0; i < count; ++i) out.push_back(g.Next());
  return out;
}

// Outputs of the 1998 reference generator (sgenrand / genrand). Draws 624 and
// 625 straddle the first regeneration of the state. first2002 is the first
// output of the later 2002 initialisation (init_genrand) for the same seed,
// which must not come out.
struct Reference {
  uint32_t seed;
  uint32_t d1, d2, d3, d4, d5, d624, d625, d1000;
  uint32_t first2002;
};
const Reference kReference[] = {
    {4357, 2867219139u, 1585203162u, 3113124129u, 2953900839u, 2463794868u, 589403970u,
     1044672925u, 1030650439u, 4293858116u},
    {1, 3556162021u, 4012392791u, 221657543u, 586320575u, 3355844478u, 2524562135u,
     2383753642u, 1033021715u, 1791095845u},
    {0, 477480905u, 3667282373u, 2229421029u, 2807835183u, 2861012660u, 899856095u,
     1355199074u, 3192690272u, 2357136044u},
    {0xFFFFFFFFu, 1255396560u, 1275255859u, 2016717621u, 2624248258u, 2399519616u,
     2964406229u, 4183942541u, 868056460u, 419326371u},
};

TEST(MT19937, MatchesReference1998) {
  for (const Reference& r : kReference) {
    MT19937 g;
    g.Seed(r.seed);
    const std::vector<uint32_t> d = Draw(g, 1000);
    EXPECT_EQ(d[1], r.d1) << "seed " << r.seed;
    EXPECT_EQ(d[2], r.d2) << "seed " << r.seed;
    EXPECT_EQ(d[3], r.d3) << "seed " << r.seed;
    EXPECT_EQ(d[4], r.d4) << "seed " << r.seed;
    EXPECT_EQ(d[5], r.d5) << "seed " << r.seed;
    EXPECT_EQ(d[624], r.d624) << "seed " << r.seed;
    EXPECT_EQ(d[625], r.d625) << "seed " << r.seed;
    EXPECT_EQ(d[1000], r.d1000) << "seed " << r.seed;
    EXPECT_NE(d[1], r.first2002) << "2002 seeding, seed " << r.seed;
  }
}

TEST(MT19937, NeverSeededDrawsWithSeed4357) {
  MT19937 unseeded;
  MT19937 seeded;
  seeded.Seed(4357);
  const std::vector<uint32_t> d = Draw(unseeded, 1000);
  EXPECT_EQ(d[1], 2867219139u);
  EXPECT_EQ(d, Draw(seeded, 1000));
}

// Reseeding restarts the sequence, whether the old state was fresh, part used
// or already regenerated, and independent generators do not interfere.
TEST(MT19937, ReseedRestartsSequence) {
  MT19937 g;
  g.Seed(1);
  const std::vector<uint32_t> first = Draw(g, 700);
  for (int used : {0, 3, 623, 624, 625, 1500}) {
    MT19937 other;
    other.Seed(4357);
    g.Seed(99);
    for (int i = 0; i < used; ++i) {
      g.Next();
      other.Next();
    }
    g.Seed(1);
    EXPECT_EQ(Draw(g, 700), first) << "after " << used << " draws";
  }
}

}  // namespace
}  // namespace krv::codec
