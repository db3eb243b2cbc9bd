// Reads our Intel HEX and S-record text back with independent tools and
// compares the result with the original bytes. Skipped when a tool is absent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/writers.h"

namespace krv {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCodeSize = 0x40000;

bool HaveTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "krv-roundtrip-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

std::vector<uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A code area of varied bytes (every byte value appears), with an unplanted
// stretch of 0xFF in the middle.
std::vector<uint8_t> VariedCode() {
  std::vector<uint8_t> code(kCodeSize);
  uint32_t x = 12345;
  for (uint8_t& b : code) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  for (uint32_t a = 0x10200; a < 0x10280; ++a) code[a] = 0xFF;
  return code;
}

struct Range {
  uint32_t start, length;
};
// Below 64 KiB (S1 records), and unaligned ranges across the 64 KiB and
// 128 KiB boundaries (S2 records, extended linear address changes).
constexpr Range kRanges[] = {{0x0000, 0x1000}, {0xF123, 0x2345}, {0x1F00F, 0x1FF1}};

// `convert(in, out)` is the shell command turning the text file `in` into a
// raw binary `out` that starts at the first address of the range.
template <typename Convert>
void CheckRoundtrip(Convert convert) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty()) << "cannot create a temporary directory";
  const std::vector<uint8_t> code = VariedCode();
  for (const Range& r : kRanges) {
    const std::vector<uint8_t> original(code.begin() + r.start, code.begin() + r.start + r.length);
    const struct {
      const char* format;
      std::string text;
    } files[] = {
        {"ihex", IntelHexText(code.data(), r.start, r.length)},
        {"srec", SrecText(code.data(), r.start, r.length)},
    };
    for (const auto& f : files) {
      const fs::path in = dir.path() / (std::string("in.") + f.format);
      const fs::path out = dir.path() / "out.bin";
      fs::remove(out);
      WriteText(in, f.text);
      const std::string command = convert(f.format, in.string(), out.string(), r.start) + " 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      EXPECT_EQ(ReadBytes(out), original) << f.format << " at " << r.start << ", length " << r.length;
    }
  }
}

TEST(WriterRoundtrip, SrecCat) {
  if (!HaveTool("srec_cat")) GTEST_SKIP() << "srec_cat is not installed";
  CheckRoundtrip([](const std::string& format, const std::string& in, const std::string& out, uint32_t start) {
    // srec_cat checks every checksum; the offset moves the range to address 0
    // so that the binary output holds just its bytes.
    return "srec_cat '" + in + "' " + (format == "ihex" ? "-Intel" : "-Motorola") + " -offset -" +
           std::to_string(start) + " -o '" + out + "' -Binary";
  });
}

TEST(WriterRoundtrip, AvrObjcopy) {
  if (!HaveTool("avr-objcopy")) GTEST_SKIP() << "avr-objcopy is not installed";
  CheckRoundtrip([](const std::string& format, const std::string& in, const std::string& out, uint32_t) {
    // Binary output starts at the lowest address read.
    return "avr-objcopy -I " + format + " -O binary '" + in + "' '" + out + "'";
  });
}

}  // namespace
}  // namespace krv
