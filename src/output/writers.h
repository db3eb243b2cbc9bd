// Text writers for the output files: each renders a range of the code area as
// the complete contents of one file. They touch no file system; the caller
// saves the text. Hexadecimal digits are upper case and every line, the last
// one included, ends with CR LF.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/cpu.h"
#include "driver/pass_state.h"
#include "image/image.h"
#include "image/line_records.h"
#include "image/segments.h"
#include "output/requests.h"
#include "source/sources.h"
#include "symbols/symbols.h"

namespace krv {

// Request-level writers used by Output::WriteRequests: each fills `bytes` with
// the contents of the requested file and returns false when there is nothing
// to save.
using FileWriter = bool (*)(const WriterInputs& a, const OutputRequest& def, std::string& bytes);
// The writer for a kind of request, or nullptr for kinds that write nothing.
FileWriter WriterFor(OutputKind kind);
// The requested range of the code area, or of the EEPROM area when it starts
// there, clipped to the area.
std::string_view RequestedBytes(const WriterInputs& a, const OutputRequest& def);
// Whether the request's range lies in the EEPROM area, whose files count
// addresses from its start.
bool InEepromArea(const OutputRequest& def);
// The address the request's first byte has in its file.
inline uint32_t FileAddress(const OutputRequest& def) {
  return InEepromArea(def) ? def.Start - Image::kEepromBase : def.Start;
}
bool WriteBinary(const WriterInputs& a, const OutputRequest& def, std::string& bytes);
bool WriteIntelHex(const WriterInputs& a, const OutputRequest& def, std::string& bytes);
bool WriteSRecord(const WriterInputs& a, const OutputRequest& def, std::string& bytes);
bool WriteDbListing(const WriterInputs& a, const OutputRequest& def, std::string& bytes);
bool WriteUnit(const WriterInputs& a, const OutputRequest& def, std::string& bytes);
bool WriteElf(const WriterInputs& a, const OutputRequest& def, std::string& bytes);
// The symbol file of the request's option word; nothing to save when the
// request names no file.
bool WriteSymbolFile(const WriterInputs& a, const OutputRequest& def, std::string& bytes);
// The lines of a symbol file (without line ends): the layout chosen by
// `options`, sorted unless bit 8 is set.
void BuildSymbolLines(const WriterInputs& a, uint32_t options, std::vector<std::string>& lines);
// The order of sorted symbol files and the listing's symbols: ASCII letters
// without case, then by byte value, the same on every machine.
bool NameOrderBefore(std::string_view x, std::string_view y);
// The source listing of the output pass (OUTPUT_LIST).
bool WriteListing(const WriterInputs& a, const OutputRequest& def, std::string& bytes);
// The make dependencies of the run (OUTPUT_DEPS).
bool WriteDependencies(const WriterInputs& a, const OutputRequest& def, std::string& bytes);

// `code` points at the 0x40000-byte code area; [start, start + length) must lie
// inside it. The span forms take the bytes of the range themselves, with the
// address of the first one, so that any 32-bit address range can be rendered.

// Intel HEX with extended linear address records (type 04) and the end record.
std::string IntelHexText(const uint8_t* code, uint32_t start, uint32_t length);
std::string IntelHexText(std::span<const uint8_t> bytes, uint32_t start);

// Motorola S-records: the fixed S0 header, S1, S2 or S3 data records chosen by
// the end address of the range, and the matching S9, S8 or S7 terminator.
std::string SrecText(const uint8_t* code, uint32_t start, uint32_t length);
std::string SrecText(std::span<const uint8_t> bytes, uint32_t start);

// Assembler source that reproduces the range with one "org" and "db" lines.
std::string DbListingText(const uint8_t* code, uint32_t start, uint32_t length);
std::string DbListingText(std::span<const uint8_t> bytes, uint32_t start);

// A Pascal unit declaring the range as a constant byte array. The header
// comment repeats the request as an output_unit directive, hence the file name.
std::string PascalUnitText(const uint8_t* code, uint32_t start, uint32_t length, std::string_view fileName,
                           std::string_view unitName, std::string_view varName, std::string_view comment);

namespace writers_detail {

// Splits [start, start + length) into records of at most 16 bytes that never
// cross a 16-byte address boundary, and calls emit(offset, count) for each,
// where offset is counted from the first byte of the range.
template <typename Emit>
void ForEachRecord(uint32_t start, uint32_t length, Emit&& emit) {
  uint32_t offset = 0;
  while (offset < length) {
    uint32_t room = 16 - ((start + offset) & 15u);
    uint32_t count = length - offset < room ? length - offset : room;
    emit(offset, count);
    offset += count;
  }
}

// Appends value in upper-case hexadecimal with at least `digits` digits.
inline void AppendHex(std::string& out, uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buf[16];
  int n = 0;
  do {
    buf[n++] = kDigits[value & 15u];
    value >>= 4;
  } while (value != 0);
  while (n < digits) buf[n++] = '0';
  while (n > 0) out += buf[--n];
}

inline constexpr std::string_view kEol = "\r\n";

}  // namespace writers_detail
}  // namespace krv
