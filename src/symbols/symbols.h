// The symbol table: every name the program defines or uses, kept across passes.
// The definition operations carry the per-pass rules: the same value again is
// silent, a different value in a later pass counts as a moved label (movedLabels), a
// different value twice in one pass is "Label Redefined".
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "image/segments.h"
#include "source/lexpos.h"
#include "source/sources.h"
#include "symbols/name_hash.h"

namespace krv {

class Diagnostics;
class OutputRunAhead;
struct PassState;
struct ExprValue;

enum VarType : uint8_t {
  T_Undef = 0,
  T_Addr = 1,
  T_Var = 2,
  T_Integer = 3,
  T_String = 4,
  T_Float = 5,
  T_Macro = 6,
  T_Segment = 7,
  T_Register = 8,
};

// What a macro definition remembers; kept apart so that ordinary symbols stay small.
struct MacroDefinition {
  ReadingPosition BodyStart{};           // where the body starts
  std::vector<MacroParameter> MacroParams;  // formal parameters (names only)
  // Each formal's position in MacroParams: a macro of thousands of
  // parameters is substituted without a search through all of them.
  std::unordered_map<std::string, int32_t> ParamIndex;
  // Where the macro is defined (source slot, line, column of MACRO): the same
  // definition is met at the same place in every pass.
  int32_t DefinitionSource = -1, DefinitionLine = 0, DefinitionColumn = 0;
};

// The values few symbols have, held apart: most symbols are labels, and an
// empty box is one pointer. A string value (with a float value), the
// definition of a macro and the size of a variable; an empty box reads as
// the empty string, 0, no macro and size 0.
class TRareValues {
 public:
  // Whether the box was ever filled (its values may have been emptied since).
  bool Held() const { return p_ != nullptr; }
  const std::string& Str() const { return p_ ? p_->str : Empty(); }
  void SetStr(std::string_view text) {
    if (!p_ && text.empty()) return;
    Make().str.assign(text);
  }
  void AppendStr(std::string_view text) {
    if (!p_ && text.empty()) return;
    Make().str.append(text);
  }

  double Float() const { return p_ ? p_->flt : 0; }
  void SetFloat(double v) {
    if (!p_ && v == 0 && !std::signbit(v)) return;
    Make().flt = v;
  }

  MacroDefinition* Macro() const { return p_ ? p_->macro.get() : nullptr; }
  MacroDefinition& MakeMacro() {
    Values& v = Make();
    if (!v.macro) v.macro = std::make_unique<MacroDefinition>();
    return *v.macro;
  }

  int32_t VarSize() const { return p_ ? p_->varSize : 0; }
  void SetVarSize(int32_t size) {
    if (!p_ && size == 0) return;
    Make().varSize = size;
  }

 private:
  struct Values {
    std::string str;
    double flt = 0;
    std::unique_ptr<MacroDefinition> macro;
    int32_t varSize = 0;
  };
  Values& Make() {
    if (!p_) p_ = std::make_unique<Values>();
    return *p_;
  }
  static const std::string& Empty();
  std::unique_ptr<Values> p_;
};

// One symbol. Programs have millions of labels, and every byte of the record
// counts where its memory is new to the process, so the record is kept
// small: the name is a view (into the source or the table's own name store),
// rarely used values sit behind one pointer.
struct Symbol {
  // The name as written, with any procedure or expansion prefix: length bytes.
  const char* NameText = nullptr;
  TRareValues Rare;
  int32_t length = 0;
  uint32_t hash = 0;
  int32_t IntValue = 0;
  int32_t ReferenceCount = 0;
  int32_t Line = 0;       // source line where the symbol was first entered
  int32_t definitionItem = 0;
  uint32_t AddressSpace = 0;
  int16_t LastPass = 0;   // pass that created it or last gave it a value (passes stop near 200)
  VarType Mode = T_Undef;
  bool readOnly : 1 = false;
  bool internal : 1 = false;
  // An address-kind value that EQU or an option gave, not a place in the
  // program: the ELF symbol table lists it as an absolute value.
  bool constant : 1 = false;

  std::string_view Name() const { return std::string_view(NameText, static_cast<size_t>(length)); }
  const std::string& StrValue() const { return Rare.Str(); }
  void SetStrValue(std::string_view text) { Rare.SetStr(text); }
  double FloatValue() const { return Rare.Float(); }
  void SetFloatValue(double v) { Rare.SetFloat(v); }
  // The macro definition, set once the name is a macro.
  MacroDefinition* Macro() const { return Rare.Macro(); }
  MacroDefinition& MakeMacro() { return Rare.MakeMacro(); }
  int32_t VarSize() const { return Rare.VarSize(); }
  void SetVarSize(int32_t size) { Rare.SetVarSize(size); }
};
static_assert(sizeof(Symbol) <= 48, "symbol entries stay small");

class SymbolTable {
 public:
  // A new entry notes the line and item of `position` and the address space
  // of `segment`; definitions count moved labels in `pass` and report to `diag`.
  // A label that moves ends the output pass run in advance (`runAhead`).
  SymbolTable(PassState& pass, Diagnostics& diag, const ReadingPosition& position, SegmentCursor segment,
              OutputRunAhead& runAhead)
      : pass_(pass), diag_(diag), position_(position), segment_(segment), runAhead_(runAhead) {}
  ~SymbolTable() { DestroyEntries(); }
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;

  // Empties the table; a run starts and ends with it.
  void ClearSymbols();
  // Whether the shortcuts are used: the next label tried first, and in a
  // large index the filter, the waiting entries and the filter prefetches.
  // Set while the table is empty.
  void SetShortcuts(bool on) { shortcuts_ = on; }

  // The hash of a name in this table (this run's own; see name_hash.h).
  uint32_t Hash(std::string_view name) const { return hash_(name); }
  Symbol* FindSymbol(std::string_view name, bool countReference);
  Symbol* EnterSymbol(std::string_view name);
  // The same with the name's Hash already known.
  Symbol* FindSymbol(std::string_view name, uint32_t crc, bool countReference);
  Symbol* EnterSymbol(std::string_view name, uint32_t crc);
  // EnterSymbol for a name that is a view into a loaded source or the text
  // pool, which outlive the table: a new entry keeps the view, no copy.
  Symbol* EnterSourceSymbol(std::string_view name, uint32_t crc);
  // Whether new names are being made in a table so large that the first
  // look-up of each waits for memory: the last label entered was new, so the
  // next one likely is.
  bool MakingNames() const { return makingNames_; }
  // Starts fetching the filter word a name with this hash will meet first.
  // A function whose only effect is a plain prefetch counts as free of side
  // effects, and the optimiser drops calls to it whole: hence the asm.
  void PrefetchFilter(uint32_t crc) const {
#if defined(__x86_64__)
    asm volatile("prefetcht0 %0" : : "m"(FilterWord(crc)));
#else
    __builtin_prefetch(&FilterWord(crc));
#endif
  }
  void DefineLabel(Symbol* sym, int32_t value);
  void DefineVariable(Symbol* sym, int32_t value);
  void SetIntegerSymbol(Symbol* sym, int32_t value);
  void SetStringSymbol(Symbol* sym, std::string_view text);
  void SetFloatSymbol(Symbol* sym, double value);
  void SetRegisterSymbol(Symbol* sym, int32_t reg);
  void AssignResult(Symbol* sym, const ExprValue& result, bool readOnly);
  // AssignResult of a string variable's own value with `text` appended.
  void AppendString(Symbol* sym, std::string_view text);
  void DefineInternalInteger(std::string_view name, int32_t value);
  void DefineInternalString(std::string_view name, std::string_view text);
  void FreeMacroParams(Symbol* sym) {
    if (sym && sym->Macro()) {
      sym->Macro()->MacroParams.clear();
      sym->Macro()->ParamIndex.clear();
    }
  }

  // Entries in creation order: 0 .. Count() - 1.
  size_t Count() const { return count_; }
  Symbol& At(size_t i) { return Entry(static_cast<uint32_t>(i)); }
  const Symbol& At(size_t i) const { return blocks_[i / kBlock][i % kBlock].rec; }

 private:
  NameHash hash_;
  // Entries live in blocks that never move, in creation order.
  static constexpr size_t kBlock = 4096;
  // Names are copied into chunks of this size (a longer name gets its own).
  static constexpr size_t kNameChunk = 64 * 1024;

  // One slot of the open-addressing index: the hash, and the entry number
  // plus one (0 marks a free slot). Probing compares hashes without touching
  // the entries.
  struct Slot {
    uint32_t crc = 0;
    uint32_t entry = 0;
  };
  // New entries wait this many creations before they take their slot: the
  // slot's cache line, fetched when the entry is made, has arrived by then.
  static constexpr size_t kWaiting = 16;
  // From this many slots on (1 MiB of them).
  static constexpr size_t kWaitFrom = size_t{1} << 17;
  // From this many slots on (a filter of 2 MiB), a filter word fetched ahead
  // of its look-up saves more than finding the name ahead costs; below, the
  // filter mostly sits in the caches and it does not.
  static constexpr size_t kPrefetchFrom = size_t{1} << 21;

  // Sets a value of one fixed kind: allowed on an undefined symbol or one of that kind.
  bool TakeKind(Symbol* sym, VarType kind);
  // The value of a label or variable (kind T_Addr or T_Var), under the
  // per-pass rules above.
  void TakeValue(Symbol* sym, VarType kind, int32_t value);
  Symbol& Entry(uint32_t i) { return blocks_[i / kBlock][i % kBlock].rec; }
  // Ends the lifetime of every entry made.
  void DestroyEntries();
  // The entry number plus one of a name, 0 when it is not in the table.
  uint32_t FindEntry(std::string_view name, uint32_t crc);
  // The same for a name that is likely new: the filter answers most of those
  // without a look at the index.
  uint32_t FindNewEntry(std::string_view name, uint32_t crc);
  // FindEntry among the entries still waiting for their slots.
  [[gnu::noinline]] uint32_t FindWaiting(std::string_view name, uint32_t crc);
  uint32_t Home(uint32_t crc) const { return (crc * 0x9E3779B1u) >> shift_; }
  // Whether the index is large enough to keep the filter and waiting entries.
  bool Filtered() const { return shortcuts_ && slots_.size() >= kWaitFrom; }
  // A hash's filter word, the word of the group of eight slots its home is
  // in, and the two bits the hash sets in it.
  uint64_t& FilterWord(uint32_t crc) { return filter_[Home(crc) >> 3]; }
  const uint64_t& FilterWord(uint32_t crc) const { return filter_[Home(crc) >> 3]; }
  static uint64_t FilterBits(uint32_t crc) { return (uint64_t{1} << (crc & 63)) | (uint64_t{1} << ((crc >> 6) & 63)); }
  // The k-th waiting entry from the oldest.
  Slot& Waiting(size_t k) { return waiting_[(waitFirst_ + k) % kWaiting]; }
  // Puts an entry in its slot.
  void Place(const Slot& s);
  void PlaceWaiting();
  Symbol* Create(std::string_view name, uint32_t crc, bool copyName);
  std::string_view CopyName(std::string_view name);
  void Grow();

  PassState& pass_;
  Diagnostics& diag_;
  const ReadingPosition& position_;
  SegmentCursor segment_;
  OutputRunAhead& runAhead_;
  // Room for one entry, constructed only when the entry is made: a new block
  // costs nothing for the entries it does not hold yet.
  union EntrySlot {
    EntrySlot() {}
    ~EntrySlot() {}
    Symbol rec;
  };
  std::vector<std::unique_ptr<EntrySlot[]>> blocks_;  // entries 0..count_-1 are constructed
  size_t count_ = 0;
  std::vector<std::unique_ptr<char[]>> names_;
  char* nameChunk_ = nullptr;  // the chunk names are copied into
  size_t nameUsed_ = 0;        // bytes used in it
  // A power of two in size, at most half full (seven eighths from a million
  // slots on, where memory counts more): short probe runs.
  std::vector<Slot> slots_;
  uint32_t shift_ = 32;
  // From kWaitFrom slots on (empty below): one word for every eight slots,
  // with two bits set for each hash whose home is among them. A clear bit
  // proves a name absent without a look at the index, which may be far
  // larger than the caches: the first look-up of every new label would
  // otherwise wait for memory.
  std::vector<uint64_t> filter_;
  // Entries made but not yet in their slots (their filter bits are set), oldest at waitFirst_.
  Slot waiting_[kWaiting];
  size_t waitFirst_ = 0, waitCount_ = 0;
  size_t nextLabel_ = 0;  // entry after the last one EnterSourceSymbol returned
  bool makingNames_ = false;  // that one was new, with kPrefetchFrom slots or more
  bool shortcuts_ = true;
};

}  // namespace krv
