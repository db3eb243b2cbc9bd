// The symbol file: the symbol table as text lines in one of four layouts
// chosen by the option word of the EXPORT_SYM request.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/float_text.h"
#include "keywords/ascii.h"
#include "output/writers.h"

namespace krv {

using writers_detail::AppendHex;

namespace {

// Option bits.
constexpr uint32_t kFormatMask = 0x003;  // general layout: number format
constexpr uint32_t kIntegers = 0x004;    // general layout: integer constants
constexpr uint32_t kFloats = 0x008;      // general layout: float symbols
constexpr uint32_t kStrings = 0x010;     // general layout: string symbols
constexpr uint32_t kDotted = 0x020;      // general layout: dotted names too
constexpr uint32_t kSegments = 0x040;    // general layout: segments with their bounds
constexpr uint32_t kNoLabels = 0x080;    // general layout: labels not as values
constexpr uint32_t kSpaceMask = 0x0FF;   // address-space layout: the tag to select
constexpr uint32_t kUnsorted = 0x100;
constexpr uint32_t kLabelLayout = 0x200;
constexpr uint32_t kVariableLayout = 0x400;
constexpr uint32_t kSpaceLayout = 0x800;
constexpr uint32_t kInternals = 0x1000;  // general layout: predefined symbols too

// The value column of the general and address-space layouts.
constexpr size_t kValueColumn = 32;


// A 32-bit value as its two's complement, so a negative one gets 8 digits.
void AppendHex32(std::string& out, int32_t value, int digits) {
  AppendHex(out, static_cast<uint32_t>(value), digits);
}

void PadTo(std::string& line, size_t width) {
  if (line.size() < width) line.append(width - line.size(), ' ');
}

// Names entered inside a procedure or a macro expansion carry a "." prefix.
bool IsDotted(const Symbol& r) { return r.Name().find('.') != std::string::npos; }

// Hidden from the label, variable and address-space layouts.
bool IsHidden(const Symbol& r) { return r.internal || IsDotted(r); }

// A name that was only referenced (a forward reference that never got a
// value, the bare name of a local label): it is no symbol, and written with
// a value it would give the next tool a wrong one.
bool IsUndefined(const Symbol& r) { return r.Mode == T_Undef; }

void LabelLines(const WriterInputs& a, std::vector<std::string>& lines) {
  for (size_t i = 0; i < a.symbols.Count(); ++i) {
    const Symbol* r = &a.symbols.At(i);
    if (IsHidden(*r) || r->IntValue < 0) continue;
    if (r->Mode != T_Addr && r->Mode != T_Var && r->Mode != T_Integer) continue;
    std::string line = "L";
    AppendHex32(line, r->IntValue, 4);
    line += ' ';
    line += r->Name();
    lines.push_back(std::move(line));
  }
}

void VariableLines(const WriterInputs& a, std::vector<std::string>& lines) {
  for (size_t i = 0; i < a.symbols.Count(); ++i) {
    const Symbol* r = &a.symbols.At(i);
    if (IsHidden(*r) || r->Mode != T_Var) continue;
    std::string line;
    AppendHex(line, r->AddressSpace, 2);
    line += ',';
    line += r->Name();
    line += ',';
    AppendHex32(line, r->IntValue, 8);
    line += ',';
    AppendHex32(line, r->VarSize(), 8);
    lines.push_back(std::move(line));
  }
}

void SpaceLines(const WriterInputs& a, uint32_t space, std::vector<std::string>& lines) {
  for (size_t i = 0; i < a.symbols.Count(); ++i) {
    const Symbol* r = &a.symbols.At(i);
    if (IsHidden(*r) || IsUndefined(*r) || r->AddressSpace != space) continue;
    std::string line = "  ";
    line += r->Name();
    PadTo(line, kValueColumn);
    line += "= $";
    AppendHex32(line, r->IntValue, 8);
    line += ';';
    lines.push_back(std::move(line));
  }
}

// The value part of a general-layout line for a symbol that is not a segment
// written with its bounds.
void AppendValue(std::string& line, const Symbol& r, uint32_t options) {
  const bool number = (r.Mode == T_Addr && !(options & kNoLabels)) || r.Mode == T_Var ||
                      (r.Mode == T_Integer && (options & kIntegers));
  if (number) {
    // At least four hexadecimal digits, and as many more as the value
    // needs: an address above 0xFFFF cut to 16 bits would send the next
    // tool to a different address.
    switch (options & kFormatMask) {
      case 0:
        line += "EQU $";
        AppendHex32(line, r.IntValue, 4);
        break;
      case 1:
        line += '$';
        AppendHex32(line, r.IntValue, 4);
        break;
      case 2:
        line += "EQU ";
        line += std::to_string(r.IntValue);
        break;
      default:
        line += std::to_string(r.IntValue);
        break;
    }
  } else if (r.Mode == T_Float && (options & kFloats)) {
    line += "EQU ";
    line += codec::FloatText(r.FloatValue());
  } else if (r.Mode == T_String && (options & kStrings)) {
    line += "EQU \"";
    line += r.StrValue();
    line += '"';
  } else if (r.Mode == T_Macro) {
    line += "MACRO (";
    if (r.Macro()) {
      bool first = true;
      for (const MacroParameter& p : r.Macro()->MacroParams) {
        if (!first) line += ',';
        first = false;
        line += p.Name;
        line += "[]";
      }
    }
    line += ')';
  } else {
    line += "unknown symbol";
  }
}

void GeneralLines(const WriterInputs& a, uint32_t options, std::vector<std::string>& lines) {
  for (size_t i = 0; i < a.symbols.Count(); ++i) {
    const Symbol* r = &a.symbols.At(i);
    if ((r->internal && !(options & kInternals)) || IsUndefined(*r)) continue;
    std::string line(r->Name());
    line += ' ';
    PadTo(line, kValueColumn);
    if (r->Mode == T_Segment && (options & kSegments) && r->IntValue >= 0 && r->IntValue < Segments::kSegments) {
      const TSegment& s = a.segments.table[static_cast<size_t>(r->IntValue)];
      line += "EQU $";
      AppendHex(line, s.Start, 5);
      line += "; Length = $";
      AppendHex(line, s.Length, 5);
      line += ", Final PC = $";
      AppendHex32(line, s.PC, 5);
      line += ", Est. size = $";
      // A signed 64-bit difference: below the start it shows all 16 digits.
      AppendHex(line, static_cast<uint64_t>(int64_t{s.PC} - int64_t{s.Start}), 5);
    } else {
      if (IsDotted(*r) && !(options & kDotted)) continue;
      AppendValue(line, *r, options);
    }
    lines.push_back(std::move(line));
  }
}

// The "L" and the address of a label-layout line.
std::string_view AddressPart(const std::string& line) {
  return std::string_view(line).substr(0, line.find(' '));
}

// Keeps the first line of every run of lines for one address.
void RemoveRepeatedAddresses(std::vector<std::string>& lines) {
  auto kept = lines.begin();
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    if (it != lines.begin() && AddressPart(*it) == AddressPart(*(kept - 1))) continue;
    if (kept != it) *kept = std::move(*it);
    ++kept;
  }
  lines.erase(kept, lines.end());
}

}  // namespace

static unsigned char FoldCase(char c) { return static_cast<unsigned char>(AsciiLower(c)); }

// Case-insensitive over ASCII letters, then by byte value: the same order on
// every machine, whatever its locale.
bool NameOrderBefore(std::string_view x, std::string_view y) {
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char cx = FoldCase(x[i]), cy = FoldCase(y[i]);
    if (cx != cy) return cx < cy;
  }
  if (x.size() != y.size()) return x.size() < y.size();
  return x < y;
}

void BuildSymbolLines(const WriterInputs& a, uint32_t options, std::vector<std::string>& lines) {
  lines.clear();
  if (options & kLabelLayout) {
    LabelLines(a, lines);
  } else if (options & kVariableLayout) {
    VariableLines(a, lines);
  } else if (options & kSpaceLayout) {
    SpaceLines(a, options & kSpaceMask, lines);
  } else {
    GeneralLines(a, options, lines);
  }
  if (!(options & kUnsorted)) std::stable_sort(lines.begin(), lines.end(), NameOrderBefore);
  if (options & kLabelLayout) RemoveRepeatedAddresses(lines);
}

bool WriteSymbolFile(const WriterInputs& a, const OutputRequest& def, std::string& bytes) {
  if (def.FileName.empty()) return false;
  std::vector<std::string> lines;
  BuildSymbolLines(a, def.Options, lines);
  bytes.clear();
  for (const std::string& line : lines) {
    bytes += line;
    bytes += writers_detail::kEol;
  }
  return true;
}

}  // namespace krv
