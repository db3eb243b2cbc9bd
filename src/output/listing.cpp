// The source listing (OUTPUT_LIST): every line of the output pass in the
// order it was assembled, with the address and the bytes it planted, then the
// symbols and the bytes used. It is written from the line records, with the
// lines that hold no statement (comments, blank lines, macro bodies at their
// definition) filled in from the source text.
//
// Fixed columns, so that it reads well in a terminal:
//   line number (6), mark (4), address (9), bytes (8 per line), source text
// The mark is "+" for a line of a macro expansion ("+2" two expansions deep)
// and "skip" for a line passed over by conditional assembly. The address is
// the program counter of the line's segment, led by "tag:" when the segment
// has a SPACE tag other than 0.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "codec/float_text.h"
#include "output/writers.h"

namespace krv {

using writers_detail::AppendHex;
using writers_detail::kEol;

namespace {

constexpr size_t kBytesPerLine = 8;
constexpr size_t kNameColumn = 32, kKindColumn = 10;

void PadTo(std::string& line, size_t width) {
  if (line.size() < width) line.append(width - line.size(), ' ');
}

void EndLine(std::string& out, std::string& line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out += line;
  out += kEol;
  line.clear();
}

// Where reading stands in one file at one macro depth: the last line listed.
struct Frame {
  int32_t source;
  int32_t depth;
  int32_t last;
};

class ListingBuilder {
 public:
  ListingBuilder(const WriterInputs& a, std::string& out) : a_(a), out_(out) {}

  void Lines() {
    const std::vector<LineRecord>& records = a_.lines.Records();
    frames_.push_back({0, 0, 0});
    const LineRecord* prev = nullptr;
    for (const LineRecord& r : records) {
      // A further record of the line just listed (another piece of one
      // statement, or another statement of the line) adds its bytes below it.
      if (prev && prev->Source == r.Source && prev->Line == r.Line && prev->MacroDepth == r.MacroDepth &&
          !(r.Flags & LineRecord::kSkipped) && (r.ByteCount > 0 || (r.Flags & LineRecord::kContinued))) {
        ByteLines(r, 0);
        prev = &r;
        continue;
      }
      Reach(r);
      Statement(r);
      prev = &r;
    }
    // Included files that ended and the rest of the first file.
    while (!frames_.empty()) {
      if (frames_.back().depth == frames_.front().depth) FillTo(frames_.back(), LineCount(frames_.back().source));
      frames_.pop_back();
    }
  }

 private:
  int32_t LineCount(int32_t source) const { return a_.sources.Slot(source).LineCount(); }
  std::string_view Text(int32_t source, int32_t line) const {
    const TSource& s = a_.sources.Slot(source);
    return line >= 1 && line <= s.LineCount() ? s.LineAt(line - 1) : std::string_view();
  }

  // Moves the frames to the record's file and depth, listing the lines that
  // reading passed on the way.
  void Reach(const LineRecord& r) {
    if (r.MacroDepth > frames_.back().depth) {
      // An expansion: its body starts where it starts.
      frames_.push_back({r.Source, r.MacroDepth, r.Line - 1});
    } else {
      while (frames_.size() > 1 && frames_.back().depth > r.MacroDepth) frames_.pop_back();
      if (frames_.back().source != r.Source) {
        size_t back = frames_.size();
        while (back > 0 && !(frames_[back - 1].source == r.Source && frames_[back - 1].depth == r.MacroDepth)) --back;
        if (back > 0) {
          // An included file has ended: the rest of it, then the includer.
          while (frames_.size() > back) {
            FillTo(frames_.back(), LineCount(frames_.back().source));
            frames_.pop_back();
          }
        } else {
          frames_.push_back({r.Source, r.MacroDepth, 0});
        }
      }
    }
    Frame& f = frames_.back();
    FillTo(f, r.Line - 1);
    f.last = r.Line;
  }

  // The lines after the frame's last one up to `to`, which hold no statement.
  void FillTo(Frame& f, int32_t to) {
    for (int32_t line = f.last + 1; line <= to; ++line) {
      Head(f.source, line, f.depth, false);
      PadTo(line_, kTextColumn);
      line_ += Text(f.source, line);
      EndLine(out_, line_);
    }
    if (to > f.last) f.last = to;
  }

  void Statement(const LineRecord& r) {
    const bool skipped = r.Flags & LineRecord::kSkipped;
    Head(r.Source, r.Line, r.MacroDepth, skipped);
    if (!skipped) Address(r.AddressSpace, static_cast<uint32_t>(r.PC));
    PadTo(line_, kBytesColumn);
    const std::span<const uint8_t> bytes = a_.lines.Bytes(r);
    Bytes(bytes.subspan(0, std::min(bytes.size(), kBytesPerLine)));
    PadTo(line_, kTextColumn);
    line_ += Text(r.Source, r.Line);
    EndLine(out_, line_);
    ByteLines(r, kBytesPerLine);
  }

  // The bytes of a record from `from` on, a line of them at a time, each
  // with its own address.
  void ByteLines(const LineRecord& r, size_t from) {
    const std::span<const uint8_t> bytes = a_.lines.Bytes(r);
    for (size_t at = from; at < bytes.size(); at += kBytesPerLine) {
      PadTo(line_, kAddressColumn);
      Address(r.AddressSpace, static_cast<uint32_t>(r.PC) + static_cast<uint32_t>(at));
      PadTo(line_, kBytesColumn);
      Bytes(bytes.subspan(at, std::min(bytes.size() - at, kBytesPerLine)));
      EndLine(out_, line_);
    }
  }

  // A "File:" line at every change of file, then the line number and mark.
  void Head(int32_t source, int32_t line, int32_t depth, bool skipped) {
    if (source != shownSource_) {
      out_ += "File: ";
      out_ += a_.sources.Slot(source).FileName;
      out_ += kEol;
      shownSource_ = source;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%6d ", static_cast<int>(line));
    line_ += number;
    if (skipped) {
      line_ += "skip";
    } else if (depth > 0) {
      line_ += '+';
      if (depth > 1) line_ += std::to_string(depth);
    }
  }

  void Address(uint32_t space, uint32_t pc) {
    std::string text;
    if (space != 0) {
      AppendHex(text, space, 1);
      text += ':';
    }
    AppendHex(text, pc, 6);
    PadTo(line_, kAddressColumn + (text.size() < kAddressWidth ? kAddressWidth - text.size() : 0));
    line_ += text;
  }

  void Bytes(std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) {
      AppendHex(line_, b, 2);
      line_ += ' ';
    }
  }

  static constexpr size_t kAddressColumn = 12, kAddressWidth = 9;
  static constexpr size_t kBytesColumn = kAddressColumn + kAddressWidth + 2;
  static constexpr size_t kTextColumn = kBytesColumn + 3 * kBytesPerLine + 1;

  const WriterInputs& a_;
  std::string& out_;
  std::string line_;
  std::vector<Frame> frames_;
  int32_t shownSource_ = -1;
};

const char* KindName(VarType mode) {
  switch (mode) {
    case T_Addr: return "label";
    case T_Var: return "variable";
    case T_Integer: return "integer";
    case T_String: return "string";
    case T_Float: return "float";
    case T_Macro: return "macro";
    case T_Segment: return "segment";
    case T_Register: return "register";
    case T_Undef: break;
  }
  return "undefined";
}

void AppendSymbolValue(const WriterInputs& a, const Symbol& r, std::string& line) {
  switch (r.Mode) {
    case T_Addr:
      AppendHex(line, static_cast<uint32_t>(r.IntValue), 6);
      break;
    case T_Var:
      // A DV variable has a size; a loop variable has none.
      AppendHex(line, static_cast<uint32_t>(r.IntValue), 6);
      if (r.VarSize() != 0) {
        line += ", size ";
        line += std::to_string(r.VarSize());
      }
      break;
    case T_Integer:
      AppendHex(line, static_cast<uint32_t>(r.IntValue), 8);
      line += ' ';
      line += std::to_string(r.IntValue);
      break;
    case T_String:
      line += '"';
      line += r.StrValue();
      line += '"';
      break;
    case T_Float:
      line += codec::FloatText(r.FloatValue());
      break;
    case T_Macro: {
      line += '(';
      if (r.Macro()) {
        bool first = true;
        for (const MacroParameter& p : r.Macro()->MacroParams) {
          if (!first) line += ", ";
          first = false;
          line += p.Name;
        }
      }
      line += ')';
      break;
    }
    case T_Segment:
      if (r.IntValue >= 0 && r.IntValue < Segments::kSegments) {
        const TSegment& s = a.segments.table[static_cast<size_t>(r.IntValue)];
        AppendHex(line, s.Start, 6);
        line += ", length ";
        AppendHex(line, s.Length, 1);
      }
      break;
    case T_Register:
      line += 'r';
      line += std::to_string(r.IntValue);
      break;
    case T_Undef:
      break;
  }
}

// The symbols the program defined, sorted: no predefined ones, and no labels
// local to a macro expansion (their names carry the expansion's mark).
void Symbols(const WriterInputs& a, std::string& out) {
  std::vector<const Symbol*> shown;
  for (size_t i = 0; i < a.symbols.Count(); ++i) {
    const Symbol& r = a.symbols.At(i);
    if (r.internal || r.Mode == T_Undef || r.Name().find('[') != std::string_view::npos) continue;
    shown.push_back(&r);
  }
  std::stable_sort(shown.begin(), shown.end(),
                   [](const Symbol* x, const Symbol* y) { return NameOrderBefore(x->Name(), y->Name()); });
  out += kEol;
  out += "Symbols";
  out += kEol;
  std::string line;
  for (const Symbol* r : shown) {
    line += r->Name();
    line += ' ';
    PadTo(line, kNameColumn);
    line += KindName(r->Mode);
    PadTo(line, kNameColumn + kKindColumn);
    AppendSymbolValue(a, *r, line);
    EndLine(out, line);
  }
}

// The name of segment `index`: the symbol that names it, "(default)" for 0.
std::string SegmentName(const WriterInputs& a, uint32_t index) {
  if (index == 0) return "(default)";
  for (size_t i = 0; i < a.symbols.Count(); ++i) {
    const Symbol& r = a.symbols.At(i);
    if (r.Mode == T_Segment && r.IntValue == static_cast<int32_t>(index)) return std::string(r.Name());
  }
  return "?";
}

// Bytes planted per segment, and how many addresses of the code and EEPROM
// areas hold a planted byte.
void Usage(const WriterInputs& a, std::string& out) {
  uint64_t perSegment[Segments::kSegments] = {};
  std::vector<bool> code(Image::kCodeSize), eeprom(Image::kEepromSize);
  uint32_t codeUsed = 0, eepromUsed = 0;
  for (const LineRecord& r : a.lines.Records()) {
    perSegment[r.Segment] += r.ByteCount;
    for (uint32_t i = 0; i < r.ByteCount; ++i) {
      const uint32_t at = r.Address + i;
      if (at < Image::kCodeSize) {
        codeUsed += !code[at];
        code[at] = true;
      } else if (at - Image::kEepromBase < Image::kEepromSize) {
        eepromUsed += !eeprom[at - Image::kEepromBase];
        eeprom[at - Image::kEepromBase] = true;
      }
    }
  }
  out += kEol;
  out += "Bytes used";
  out += kEol;
  std::string line;
  char count[32];
  for (uint32_t s = 0; s < Segments::kSegments; ++s) {
    if (perSegment[s] == 0) continue;
    line += "segment ";
    line += SegmentName(a, s);
    line += ' ';
    PadTo(line, kNameColumn);
    std::snprintf(count, sizeof count, "%8llu", static_cast<unsigned long long>(perSegment[s]));
    line += count;
    EndLine(out, line);
  }
  std::snprintf(count, sizeof count, "%8u of %u", codeUsed, Image::kCodeSize);
  line += "code area";
  PadTo(line, kNameColumn);
  line += count;
  EndLine(out, line);
  if (eepromUsed > 0) {
    std::snprintf(count, sizeof count, "%8u of %u", eepromUsed, Image::kEepromSize);
    line += "EEPROM area";
    PadTo(line, kNameColumn);
    line += count;
    EndLine(out, line);
  }
}

}  // namespace

bool WriteListing(const WriterInputs& a, const OutputRequest&, std::string& bytes) {
  bytes.clear();
  ListingBuilder(a, bytes).Lines();
  Symbols(a, bytes);
  Usage(a, bytes);
  return true;
}

}  // namespace krv
