// INCLUDE reads another source file in place; INCLUDE_BIN and IMPORT_BIN copy
// the bytes of any file into the image.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "driver/assembler.h"
#include "statements/handlers.h"

namespace krv {

void HandleInclude(Assembler& a) {
  Lexer& lex = a.lex;
  SourceTable& src = a.sources;
  ExprValue name;
  a.eval.EvalExpression(name);
  if (name.kind != kStringValue) {
    a.diag.ReportError(eSyntaxError);
    return;
  }
  const int slot = src.OpenSource(name.Str, lex.position.activeSource);
  if (slot < 0) {
    a.diag.ReportError(eInternalError);
    return;
  }
  if (src.Slot(slot).missing) {
    a.diag.ReportErrorText(eFileNotFound, " : \"" + name.Str + "\"");
    return;
  }
  if (src.Slot(slot).unreadable) {
    a.diag.ReportErrorText(eFileUnreadable, " : \"" + name.Str + "\": " + src.Slot(slot).ReadError);
    return;
  }
  src.Activate(slot, slot);
  for (int i = 0; i <= src.includeDepth; ++i) {
    if (src.includeStack[i].SourceSlot == slot) {    // a file may not include itself
      a.diag.ReportError(eSyntaxError);
      return;
    }
  }
  if (src.includeDepth + 1 >= SourceTable::kIncludeDepth) {
    a.diag.ReportError(eOutOfResources);
    return;
  }
  IncludeEntry& e = src.includeStack[++src.includeDepth];
  e.SourceSlot = slot;
  lex.Save(e.ReturnPos);
  lex.position.activeSource = slot;
  lex.StartSource();
}

namespace {

// A run of the bytes taken from the file: bytes first to end, counted from the
// first byte taken.
struct Piece {
  uint64_t first, end;
};

// The bytes of a run of `count` bytes, the first at address `base` and each
// next one at the next address (wrapping after 0xFFFFFFFF), whose addresses
// lie in [lo, hi).
void AddPieces(uint32_t base, uint64_t count, uint64_t lo, uint64_t hi, std::vector<Piece>& pieces) {
  constexpr uint64_t kWrap = uint64_t{1} << 32;
  const uint64_t before = std::min(count, kWrap - base);  // up to the wrap
  auto add = [&](uint64_t from, uint64_t to, uint64_t firstByte) {
    const uint64_t a = std::max(from, lo), b = std::min(to, hi);
    if (a < b) pieces.push_back(Piece{firstByte + (a - from), firstByte + (b - from)});
  };
  add(base, base + before, 0);
  if (count > before) add(0, count - before, before);
}

// Pieces in order, overlapping ones joined.
void Join(std::vector<Piece>& pieces) {
  std::sort(pieces.begin(), pieces.end(), [](const Piece& x, const Piece& y) { return x.first < y.first; });
  size_t n = 0;
  for (const Piece& p : pieces) {
    if (n > 0 && p.first <= pieces[n - 1].end) {
      pieces[n - 1].end = std::max(pieces[n - 1].end, p.end);
    } else {
      pieces[n++] = p;
    }
  }
  pieces.resize(n);
}

// Hands the file's bytes of each piece to `take(byte number, value)`, read
// a block at a time; false when a read fails.
template <typename Take>
bool ReadPieces(const BinaryFile& file, int64_t offset, const std::vector<Piece>& pieces, Take&& take) {
  std::vector<uint8_t> buf(std::min<uint64_t>(uint64_t{1} << 16, pieces.empty() ? 0 : pieces.back().end));
  for (const Piece& p : pieces) {
    for (uint64_t at = p.first; at < p.end;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), p.end - at));
      if (!file.Read(offset + static_cast<int64_t>(at), n, buf.data())) return false;
      for (size_t k = 0; k < n; ++k) take(at + k, buf[k]);
      at += n;
    }
  }
  return true;
}

// Copies `count` bytes of the file from `offset` as the import does, one byte
// after the other: stored from `address` on, or planted at the program
// counter. Only the bytes whose store can have an effect are read at all:
// an image holds a few hundred KiB, and the file may be many GiB.
bool ImportBytes(Assembler& a, const BinaryFile& file, int64_t offset, uint64_t count, bool hasAddress,
                 int64_t address) {
  std::vector<Piece> pieces;
  if (hasAddress) {
    const uint32_t base = static_cast<uint32_t>(address);
    for (const Image::AddressRange& r : a.image.EffectiveRanges()) AddPieces(base, count, r.first, r.end, pieces);
    Join(pieces);
    return ReadPieces(file, offset, pieces, [&](uint64_t i, uint8_t byte) {
      a.image.StoreImageByte(static_cast<uint32_t>(base + i), byte);
    });
  }
  if (a.data.inStruct) {   // no byte is planted in a structure
    a.image.PlantDataByte(0);
    return true;
  }
  TSegment& seg = a.CurrentSegment();
  const int32_t pc = seg.PC;
  const uint32_t base = static_cast<uint32_t>(pc) + static_cast<uint32_t>(seg.Disp);
  // Where a byte is planted without an error; the first byte planted
  // anywhere else is planted too, for its error, and the others there only
  // move the program counter (an error is reported once per line).
  std::array<Image::AddressRange, 2> good = a.image.PlantableRanges();
  if (good[0].end == good[1].first) good = {{{good[0].first, good[1].end}, {good[1].end, good[1].end}}};
  if (a.pass.outputPass) {
    for (const Image::AddressRange& g : good)
      for (const Image::AddressRange& r : a.image.EffectiveRanges())
        AddPieces(base, count, std::max(r.first, g.first), std::min(r.end, g.end), pieces);
  }
  uint64_t bad = 0;
  for (const Image::AddressRange& g : good)
    if (base >= g.first && base < g.end) bad = g.end - base;
  if (bad < count) pieces.push_back(Piece{bad, bad + 1});
  Join(pieces);
  const bool read = ReadPieces(file, offset, pieces, [&](uint64_t i, uint8_t byte) {
    seg.PC = static_cast<int32_t>(static_cast<uint32_t>(pc) + static_cast<uint32_t>(i));
    a.image.PlantDataByte(byte);
  });
  seg.PC = static_cast<int32_t>(static_cast<uint32_t>(pc) + static_cast<uint32_t>(count));
  seg.flow = false;
  return read;
}

}  // namespace

void HandleIncludeBin(Assembler& a) {
  Lexer& lex = a.lex;
  ExprValue name;
  a.eval.EvalExpression(name);
  bool hasAddress = false;
  int64_t address = 0, length = std::numeric_limits<int32_t>::max(), offset = 0;  // the whole file
  lex.PeekItem();
  if (lex.IsChar(",")) {
    lex.AcceptItem();
    address = a.eval.EvalInteger();
    hasAddress = true;
    lex.PeekItem();
    if (lex.IsChar(",")) {
      lex.AcceptItem();
      length = a.eval.EvalInteger();
      lex.PeekItem();
      if (lex.IsChar(",")) {
        lex.AcceptItem();
        offset = a.eval.EvalInteger();
      }
    }
  }
  bool ok = false;
  std::string why;  // the note under the error: what was wrong with the file
  if (name.kind == kStringValue && offset >= 0) {
    std::string path = name.Str;
    for (char& ch : path)
      if (ch == '\\') ch = '/';
    std::unique_ptr<BinaryFile> file = a.files.FileExists(path) ? a.files.OpenBinary(path) : nullptr;
    why = "no file \"" + path + "\" was found: the name is read as written, from the directory krv runs in";
    if (file) {
      why = file->Size() == 0 ? "the file \"" + path + "\" is empty"
                              : "nothing of the file's " + std::to_string(file->Size()) + " bytes is in the range asked for";
      // The output pass reads the bytes themselves, which may fail where
      // the other passes read nothing.
      a.runAhead.Leave();
      if (a.pass.outputPass) a.output.binaryReads.push_back(path);
      const int64_t size = file->Size();
      if (length > size) length = size;
      if (offset >= size) length = 0;
      else if (offset + length > size) length = size - offset;
      if (length > 0) {
        ok = ImportBytes(a, *file, offset, static_cast<uint64_t>(length), hasAddress, address);
        if (!ok) why = "the file \"" + path + "\" could not be read";
      }
    }
  }
  if (name.kind == kStringValue && offset < 0) why = "the offset into the file is negative";
  if (!ok) {
    a.diag.ReportError(eSyntaxError);
    if (!why.empty()) a.diag.Note(why);
  }
}

}  // namespace krv
