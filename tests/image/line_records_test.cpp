// The per-statement records of the output pass: which file and line planted
// which bytes, through an include, a macro defined in another file, a loop,
// a skipped IF block and a segment in the EEPROM area.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "support/harness.h"

namespace krv {
namespace {

// One line per record: file:line depth flags segment PC address: bytes. A
// macro definition passes over its body, and a skip its closing ENDIF, so
// neither has a record of its own.
std::string Render(const Assembler& a) {
  std::string text;
  for (const LineRecord& r : a.lines.Records()) {
    char head[96];
    std::snprintf(head, sizeof head, "%s:%d d%u %s%s s%u %X %X:", a.sources.Slot(r.Source).FileName.c_str(), r.Line,
                  r.MacroDepth, r.Flags & LineRecord::kSkipped ? "S" : "-", r.Flags & LineRecord::kContinued ? "C" : "-",
                  r.Segment, static_cast<unsigned>(r.PC), r.Address);
    text += head;
    for (uint8_t b : a.lines.Bytes(r)) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", b);
      text += hex;
    }
    text += '\n';
  }
  return text;
}

struct RecordedRun {
  MemoryFiles files;
  std::ostringstream out, err;
  Assembler a{out, err, files};

  // Assembles main.asm; the records stay readable until the run object goes.
  bool Assemble(bool want) {
    a.symbols.ClearSymbols();
    a.keywords.Build();
    a.sources.ClearSources();
    a.sources.OpenSource("main.asm");
    if (want) a.lines.Want();
    return a.RunPasses();
  }
};

TEST(LineRecords, FilesLinesDepthsAndBytes) {
  RecordedRun r;
  r.files.files["lib.inc"] =
      "twice   MACRO (v)\n"     // 1
      "        LDI r16, v\n"    // 2
      "        DB v, v\n"       // 3
      "        MEND\n";         // 4
  r.files.files["main.asm"] =
      "        INCLUDE \"lib.inc\"\n"           // 1
      "start:  NOP\n"                           // 2
      "        twice(7)\n"                      // 3
      "        LOOP 2\n"                        // 4
      "        INC r1\n"                        // 5
      "        LEND\n"                          // 6
      "        IF 0\n"                          // 7
      "        NOP\n"                           // 8
      "        ; comment\n"                     // 9
      "        ENDIF\n"                         // 10
      "        SEGMENT ee = 0x100000, 0x100\n"  // 11
      "        SEGMENT ee\n"                    // 12
      "        DB 1, 2, 3\n";                   // 13
  ASSERT_TRUE(r.Assemble(true)) << r.err.str();
  EXPECT_EQ(Render(r.a),
            "main.asm:1 d0 -- s0 0 0:\n"
            "lib.inc:1 d0 -- s0 0 0:\n"
            "main.asm:2 d0 -- s0 0 0: 00 00\n"
            "main.asm:3 d0 -- s0 2 2:\n"
            "lib.inc:2 d1 -- s0 2 2: 07 E0\n"
            "lib.inc:3 d1 -- s0 4 4: 07 07\n"
            "lib.inc:4 d1 -- s0 6 6:\n"
            "main.asm:4 d0 -- s0 6 6:\n"
            "main.asm:5 d0 -- s0 6 6: 13 94\n"
            "main.asm:6 d0 -- s0 8 8:\n"
            "main.asm:5 d0 -- s0 8 8: 13 94\n"
            "main.asm:6 d0 -- s0 A A:\n"
            "main.asm:7 d0 -- s0 A A:\n"
            "main.asm:8 d0 S- s0 A A:\n"
            "main.asm:9 d0 S- s0 A A:\n"
            "main.asm:11 d0 -- s0 A A:\n"
            "main.asm:12 d0 -- s0 A A:\n"
            "main.asm:13 d0 -- s1 100000 100000: 01 02 03\n");
}

// A statement taken from a macro argument, a keyword pasted in the body and
// an expansion from inside another: each belongs to its body line.
TEST(LineRecords, ArgumentsAndNestedExpansions) {
  RecordedRun r;
  r.files.files["main.asm"] =
      "do      MACRO (ins)\n"   // 1
      "        ins\n"           // 2
      "        MEND\n"          // 3
      "put     MACRO (op, v)\n" // 4
      "        \\op v\n"       // 5
      "        do(NOP)\n"       // 6
      "        MEND\n"          // 7
      "        put(DW, 9)\n";   // 8
  ASSERT_TRUE(r.Assemble(true)) << r.err.str();
  EXPECT_EQ(Render(r.a),
            "main.asm:1 d0 -- s0 0 0:\n"
            "main.asm:4 d0 -- s0 0 0:\n"
            "main.asm:8 d0 -- s0 0 0:\n"
            "main.asm:5 d1 -- s0 0 0: 09 00\n"
            "main.asm:6 d1 -- s0 2 2:\n"
            "main.asm:2 d2 -- s0 2 2: 00 00\n"
            "main.asm:3 d2 -- s0 4 4:\n"
            "main.asm:7 d1 -- s0 4 4:\n");
}

// Bytes stored at an address of their own, away from the PC, and data
// planted across a DISP: the pieces say where each byte went.
TEST(LineRecords, PiecesAwayFromThePc) {
  RecordedRun r;
  r.files.files["b.bin"] = std::string("\x11\x22", 2);
  r.files.files["main.asm"] =
      "        NOP\n"                          // 1
      "        INCLUDE_BIN \"b.bin\", 0x40\n"  // 2
      "        DISP 0x100\n"                   // 3
      "        DB 5\n";                        // 4
  ASSERT_TRUE(r.Assemble(true)) << r.err.str();
  EXPECT_EQ(Render(r.a),
            "main.asm:1 d0 -- s0 0 0: 00 00\n"
            "main.asm:2 d0 -- s0 2 2:\n"
            "main.asm:2 d0 -C s0 40 40: 11 22\n"
            "main.asm:3 d0 -- s0 2 2:\n"
            "main.asm:4 d0 -- s0 2 102: 05\n");
}

TEST(LineRecords, NoneWithoutARequest) {
  RecordedRun r;
  r.files.files["main.asm"] = "        NOP\n";
  ASSERT_TRUE(r.Assemble(false));
  EXPECT_TRUE(r.a.lines.Records().empty());
}

}  // namespace
}  // namespace krv
