// The table of loaded source files, the active-source array through which the
// lexer reaches lines, and the three stacks that let reading jump elsewhere and
// come back: includes, macro calls and macro-argument texts.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "source/files.h"
#include "source/item_cache.h"
#include "source/lexpos.h"

namespace krv {

class Diagnostics;
class OutputRunAhead;

// Bytes that follow the last line of every loaded text, so that the lexer may
// read a few bytes past the end of a line at once.
inline constexpr size_t kLinePadding = 16;

struct TSource {
  std::string FileName;   // resolved name; the key of a loaded file
  std::string ShortName;  // text after the last "\" or ":" of the name as written
  // The name in line references: a path that opens the file from the current
  // directory (the resolved name, with "/" for "\").
  std::string RefName;
  // Decoded text, one byte per character, followed in memory by at least
  // kLinePadding zero bytes: a view of OwnText.
  std::string_view Text;
  TextBuffer OwnText;
  LineStarts LineStart;  // offsets of the lines in Text, plus one end offset
  // Items recorded from the lines for the passes after the first: a record of
  // how the text reads, not part of it, so the lexer adds to it through the
  // read-only view it has of the source.
  mutable ItemCache Items;
  bool loaded = false;    // a slot without lines is free
  bool missing = false;   // no file was found: read as empty text
  // The file exists but could not be read (ReadError says why): read as
  // empty text, and reported where it is included.
  bool unreadable = false;
  std::string ReadError;
  // The file read, whatever name reached it (an output must not replace it).
  FileId Id{};
  bool identified = false;

  int32_t LineCount() const { return LineStart.empty() ? 0 : static_cast<int32_t>(LineStart.size() - 1); }
  std::string_view LineAt(int32_t i) const {
    uint32_t from = LineStart[i], to = LineStart[i + 1];
    // Drop the terminator: CR LF, LF or CR (a line's own text holds neither).
    if (to > from && Text[to - 1] == '\n') --to;
    if (to > from && Text[to - 1] == '\r') --to;
    return std::string_view(Text.data() + from, to - from);
  }
};

struct TActiveSource {
  const TSource* source = nullptr;
  std::string_view ShortName;
  std::string_view RefName;
};

struct IncludeEntry {
  int32_t SourceSlot = 0;
  SavedPlace ReturnPos{};
};

struct MacroParameter {
  std::string Name;  // formal parameter name
  SavedPlace Pos{};  // start of the actual argument's text in the calling line
  int32_t ArgumentEndLine = 0, ArgumentEndColumn = 0, ArgumentEndSource = 0;  // where the argument ends
};

struct MacroDefinition;

struct MacroExpansion {
  SavedPlace ReturnPos{};
  const MacroDefinition* Definition = nullptr;  // the macro expanded, for its parameter index
  // Kept allocated between calls: clearing keeps the capacity, so repeated
  // expansions do not allocate.
  std::vector<MacroParameter> Arguments;
  int32_t paramCount = 0;  // entries of Arguments in use
  std::string_view Name;  // the macro's name as called, for notes
};

struct ArgumentReturn {
  SavedPlace ReturnPos{};
  int32_t ArgumentEndLine = 0, ArgumentEndColumn = 0, ArgumentEndSource = 0;
};

// Converts raw file bytes to one byte per character: a UTF-8 or UTF-16 byte-order
// mark selects that decoding (characters above 0xFF become "?"), otherwise each
// byte is one character.
std::string DecodeSourceText(std::string_view bytes);
// Whether the bytes start with a UTF-8 or UTF-16 byte-order mark.
bool HasByteOrderMark(std::string_view bytes);
// The same in place: bytes without a byte-order mark are left as they are.
void DecodeSourceTextInPlace(TextBuffer& bytes);
// Splits text into lines at CR LF, LF or CR; returns the start offsets plus an end offset.
LineStarts SplitLines(std::string_view text);
// The file part used in line references: after the last "\" or ":".
std::string ShortNameOf(std::string_view name);

// A stack of N entries made on its first change: most sources call no macro,
// and clearing the macro and argument stacks' 100 KB at the start of every
// run cost more than the rest of a small run's start-up. Until then every
// entry reads as a fresh one.
template <class T, size_t N>
class LazyStack {
 public:
  T& operator[](size_t i) {
    if (!entries_) entries_ = std::make_unique<std::array<T, N>>();
    return (*entries_)[i];
  }
  const T& operator[](size_t i) const { return entries_ ? (*entries_)[i] : kFresh; }
  bool Made() const { return entries_ != nullptr; }

 private:
  static inline const T kFresh{};
  std::unique_ptr<std::array<T, N>> entries_;
};

class SourceTable {
 public:
  static constexpr int kSlots = 33;
  static constexpr int kActive = 256;
  static constexpr int kIncludeDepth = 256;  // entries 0..255
  static constexpr int kMacroDepth = 255;    // entries 1..255
  static constexpr int kArgumentDepth = 255;  // entries 1..255

  // Loads files through `files` and reports each to `diag`; the resets of the
  // stacks also reset `position` and `scope`, the lexer's state that points
  // into them.
  // A file loaded in the middle of a pass ends the output pass run in advance
  // (`runAhead`).
  SourceTable(const FileAccess& files, Diagnostics& diag, ReadingPosition& position, Scope& scope,
              OutputRunAhead& runAhead)
      : files_(files), diag_(diag), position_(position), scope_(scope), runAhead_(runAhead) {}

  // Whether sources loaded from now on record their items for later passes (a
  // run setting: reading without records must give the same results).
  bool recordItems = true;
  // Whether their lines are read into the records before the first pass
  // reaches them, so that it takes items back like the later passes; and
  // whether a large source is read so on several threads.
  bool readAhead = true;
  bool readThreads = true;
  // Whether the end of a line finds the next line's records and text from
  // its own record and the line's, when the next line follows at once.
  bool lineEndShortcut = true;

  // Macro arguments substituted in this pass. Arguments whose text names
  // parameters again can make the substitutions grow exponentially while
  // their nesting stays shallow: past the limit the run is stopped.
  static constexpr int64_t kMaxSubstitutions = 10000000;
  int64_t substitutions = 0;
  int64_t maxSubstitutions = kMaxSubstitutions;  // a fuzzer lowers it

  void ClearSources();
  // Finds or loads a file; returns the slot or -1 when the table is full.
  // `includer` is the slot of the file holding an INCLUDE, or -1.
  int OpenSource(std::string_view name, int includer = -1);
  int FindSourceByName(std::string_view resolved) const;
  int FreeSourceSlot() const;
  // Resolves a name by the look-up order: as written, beside the including
  // file, the executable's directory (with the name, then its file part), and
  // the data directory ../share/krv/ from there (the file part).
  std::string ResolveName(std::string_view name, int includer) const;

  void ResetParserState();
  void ResetParser();
  void ResetReading();
  void ReleaseMacroEntry(int index);
  void ReleaseMacroStack();
  // Makes a slot the source read at active index `index`.
  void Activate(int index, int slot);

  const TSource& Slot(int i) const { return slots_[i]; }

  std::array<TActiveSource, kActive> active{};
  std::array<IncludeEntry, kIncludeDepth> includeStack{};
  int32_t includeDepth = 0;
  LazyStack<MacroExpansion, kMacroDepth + 1> macroStack;
  int32_t macroDepth = 0;
  LazyStack<ArgumentReturn, kArgumentDepth + 1> argumentStack;
  // The deepest entries of the macro and argument stacks written since the
  // parser state was last reset: the entries above them are still reset.
  int32_t macroHigh = 0;
  int32_t argumentHigh = 0;

 private:
  const FileAccess& files_;
  Diagnostics& diag_;
  ReadingPosition& position_;
  Scope& scope_;
  OutputRunAhead& runAhead_;
  std::array<TSource, kSlots> slots_;
};

}  // namespace krv
