// The emission paths that only instructions reach: guarded instruction words
// and the warning after a skip instruction.
#include <gtest/gtest.h>

#include "support/harness.h"

namespace krv {
namespace {

struct ImageTest : ::testing::Test {
  // A final output pass, so that bytes are stored and warnings printed.
  test::Harness h{"", 2, true};
  Image& image = h.a.image;
  TSegment& seg = h.a.segments.table[0];

  ImageTest() {
    h.a.pass.outputPass = true;
    h.a.cpu.state.Flags = 0x5;
    h.a.diag.statementLine = 7;
    h.out.str("");
    h.err.str("");
  }
};

constexpr const char* kDataInFlow =
    "t.asm:    7  : warning:  - this creates data or space that could be executed. (Use noflow?)\n";
constexpr const char* kAfterSkip = "t.asm:    7  : warning:  - this is potentially skipped and that could cause problems\n";

TEST_F(ImageTest, FeatureWordPlantsWhenTheMaskMeetsTheFlags) {
  image.PlantFeatureWord(0x9409, false, 0x4);
  EXPECT_EQ(seg.PC, 2);
  EXPECT_EQ(image.Code()[0], 0x09);
  EXPECT_EQ(image.Code()[1], 0x94);
  EXPECT_FALSE(seg.Flows());  // the given flow wins over the word's
  image.PlantFeatureWord(0x9509, true, 0x3);
  EXPECT_EQ(seg.PC, 4);
  EXPECT_TRUE(seg.Flows());
  EXPECT_EQ(h.a.pass.errors, 0);
}

TEST_F(ImageTest, FeatureWordOutsideTheFlagsIsRefused) {
  image.PlantFeatureWord(0x9519, true, 0x2);
  EXPECT_EQ(h.a.pass.errors, 1);
  EXPECT_EQ(h.err.str(), "t.asm:    7  : error: Instruction not supported by this CPU\n");
  EXPECT_EQ(seg.PC, 0);
  EXPECT_EQ(image.Code()[0], 0xFF);
  EXPECT_TRUE(seg.Flows());
}

TEST_F(ImageTest, DataAfterASkipGetsBothWarningsInOrder) {
  image.PlantWord(0xFD00);  // a skip instruction: the encoder sets afterSkip after its word
  seg.afterSkip = true;
  image.FlowCheck();
  EXPECT_EQ(h.out.str(), std::string(kAfterSkip) + kDataInFlow);
  EXPECT_FALSE(seg.Flows());
  image.PlantWord(0x0000);  // the next word is no longer skippable
  EXPECT_FALSE(seg.afterSkip);
}

TEST_F(ImageTest, AReturnWordLeavesNoFlow) {
  image.PlantWordNoFlow(0x9508);
  image.FlowCheck();
  EXPECT_EQ(h.out.str(), "");
  image.PlantWord(0x0000);
  image.FlowCheck();
  EXPECT_EQ(h.out.str(), kDataInFlow);
}

TEST_F(ImageTest, TheEepromAreaKeepsItsBytesAndTheirExtent) {
  EXPECT_FALSE(image.EepromUsed());
  EXPECT_EQ(image.Eeprom()[0], 0xFF);  // read before any byte is stored
  image.StoreImageByte(Image::kEepromBase + 5, 0x12);
  image.StoreImageByte(Image::kEepromBase + 2, 0x34);
  image.StoreImageByte(Image::kEepromBase + 0x1FF, 0x56);
  ASSERT_TRUE(image.EepromUsed());
  EXPECT_EQ(image.EepromLow(), 2u);
  EXPECT_EQ(image.EepromHigh(), 0x1FFu);
  EXPECT_EQ(image.Eeprom()[2], 0x34);
  EXPECT_EQ(image.Eeprom()[3], 0xFF);
  EXPECT_EQ(image.Eeprom()[5], 0x12);
  image.ClearImage();
  EXPECT_FALSE(image.EepromUsed());
  EXPECT_EQ(image.Eeprom()[5], 0xFF);
}

}  // namespace
}  // namespace krv
