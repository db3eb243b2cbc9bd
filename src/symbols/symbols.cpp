/*
 * Keeps symbols in blocks that stay put, so pointers handed out last until the table is cleared,
 * and finds them by hash through an open-addressing index. A look-up probes from the name's home
 * slot and, at a free slot, tries the entries still waiting for theirs. Entering a name not yet
 * present leads to Create, which enlarges the index first if needed. The definition operations
 * then give the entry a kind and a value; the pass number stamped on it tells a label that moved
 * since an earlier pass from one defined twice in this pass.
 */
#include "symbols/symbols.h"

#include <cstring>
#include <new>

#include "diag/diagnostics.h"
#include "driver/pass_state.h"
#include "driver/run_ahead.h"
#include "expr/evaluator.h"

namespace krv {

// Str returns a reference, so an empty box needs a string that outlives the call; all empty boxes
// share this one.
const std::string& TRareValues::Empty() {
  static const std::string empty;
  return empty;
}

// Entries are destroyed before their blocks are released, because freeing a block runs no Symbol
// destructor. Pointers to symbols and to copied names are invalid afterwards.
void SymbolTable::ClearSymbols() {
  // In creation order, as the entries were made.
  DestroyEntries();
  blocks_.clear();
  count_ = 0;
  names_.clear();
  nameChunk_ = nullptr;
  nameUsed_ = 0;
  slots_.assign(1024, Slot{});
  shift_ = 32 - 10;
  // 1024 slots are 2^10, so Home keeps the top 10 of 32 bits as the slot number. The shift must
  // follow the size of the index: Grow lowers it by one for each doubling.
  filter_.clear();
  waitFirst_ = waitCount_ = 0;
  nextLabel_ = 0;
  makingNames_ = false;
}

// Setting the count to 0 makes a second call harmless, as when the destructor runs after
// ClearSymbols.
void SymbolTable::DestroyEntries() {
  for (size_t i = 0; i < count_; ++i) Entry(static_cast<uint32_t>(i)).~Symbol();
  count_ = 0;
}

Symbol* SymbolTable::FindSymbol(std::string_view name, bool countReference) {
  return FindSymbol(name, Hash(name), countReference);
}

Symbol* SymbolTable::FindSymbol(std::string_view name, uint32_t crc, bool countReference) {
  const uint32_t entry = FindEntry(name, crc);
  if (entry == 0) return nullptr;
  Symbol& r = Entry(entry - 1);
  if (countReference) ++r.ReferenceCount;
  return &r;
}

namespace {

// Copying the bytes permits any alignment: names start anywhere in a text.
template <class T>
T Load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Two texts of the same length n; names are short, and a library compare of
// a few bytes costs more than these: from 4 bytes on, the first and the last
// word of the text, which overlap when it is shorter than two.
bool SameText(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    // Two words cover at most 16 bytes: at 17 they would span bytes 0-7 and 9-16 and miss byte 8.
    if (n > 16) return std::memcmp(a, b, n) == 0;
    // With n = 11 the words span bytes 0-7 and 3-10, so each byte is compared at least once.
    return Load<uint64_t>(a) == Load<uint64_t>(b) && Load<uint64_t>(a + n - 8) == Load<uint64_t>(b + n - 8);
  }
  if (n >= 4) return Load<uint32_t>(a) == Load<uint32_t>(b) && Load<uint32_t>(a + n - 4) == Load<uint32_t>(b + n - 4);
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

uint32_t SymbolTable::FindEntry(std::string_view name, uint32_t crc) {
  if (slots_.empty()) return 0;
  const int32_t len = static_cast<int32_t>(name.size());
  const uint32_t mask = static_cast<uint32_t>(slots_.size() - 1);
  // The loop ends because the load limit in Create always leaves free slots; the mask wraps the
  // probe from the last slot to the first.
  for (uint32_t i = Home(crc);; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    // Entries are not removed singly, so a free slot proves that the name has no slot further on.
    // It may still be among the waiting entries.
    if (s.entry == 0) return waitCount_ == 0 ? 0 : FindWaiting(name, crc);
    if (s.crc != crc) continue;
    const Symbol& r = Entry(s.entry - 1);
    if (r.length == len && SameText(r.NameText, name.data(), name.size())) return s.entry;
  }
}

uint32_t SymbolTable::FindWaiting(std::string_view name, uint32_t crc) {
  for (size_t k = 0; k < waitCount_; ++k) {
    const Slot& s = Waiting(k);
    if (s.crc != crc) continue;
    const Symbol& r = Entry(s.entry - 1);
    if (r.Name() == name) return s.entry;
  }
  return 0;
}

Symbol* SymbolTable::EnterSymbol(std::string_view name) { return EnterSymbol(name, Hash(name)); }

uint32_t SymbolTable::FindNewEntry(std::string_view name, uint32_t crc) {
  if (Filtered()) {
    const uint64_t bits = FilterBits(crc);
    // Both bits set may come from other names, so that case still needs the full look-up. Waiting
    // entries are covered too, since Create sets their bits at once.
    if ((FilterWord(crc) & bits) != bits) return 0;
  }
  return FindEntry(name, crc);
}

Symbol* SymbolTable::EnterSymbol(std::string_view name, uint32_t crc) {
  if (const uint32_t entry = FindNewEntry(name, crc)) return &Entry(entry - 1);
  return Create(name, crc, true);
}

Symbol* SymbolTable::EnterSourceSymbol(std::string_view name, uint32_t crc) {
  // Labels are met in the same order in every pass: the entry after the
  // last label entered is the likely one, and checking it first spares a
  // probe at a random place of a large index.
  if (shortcuts_ && nextLabel_ < count_) {
    // Only a guess: hash, length and text must all match, otherwise the normal look-up follows.
    Symbol& r = Entry(static_cast<uint32_t>(nextLabel_));
    if (r.hash == crc && r.length == static_cast<int32_t>(name.size()) &&
        SameText(r.NameText, name.data(), name.size())) {
      ++nextLabel_;
      makingNames_ = false;
      return &r;
    }
  }
  if (const uint32_t entry = FindNewEntry(name, crc)) {
    // FindNewEntry returns the entry number plus one, which is already the number of the following
    // entry: finding entry 4 gives 5, the next one to try.
    nextLabel_ = entry;
    makingNames_ = false;
    return &Entry(entry - 1);
  }
  Symbol* r = Create(name, crc, false);
  nextLabel_ = count_;
  makingNames_ = Filtered() && slots_.size() >= kPrefetchFrom;
  return r;
}

std::string_view SymbolTable::CopyName(std::string_view name) {
  if (name.empty()) return {};
  char* at;
  // Above 16384 bytes a name gets an array of its own, and the current chunk stays in use for
  // later names. The tail lost when a chunk is replaced is thus always under a quarter of it.
  if (name.size() > kNameChunk / 4) {
    // Left unset (no make_unique): the name is copied in at once.
    names_.push_back(std::unique_ptr<char[]>(new char[name.size()]));
    at = names_.back().get();
  } else {
    if (!nameChunk_ || nameUsed_ + name.size() > kNameChunk) {
      names_.push_back(std::unique_ptr<char[]>(new char[kNameChunk]));
      nameChunk_ = names_.back().get();
      nameUsed_ = 0;
    }
    at = nameChunk_ + nameUsed_;
    nameUsed_ += name.size();
  }
  std::memcpy(at, name.data(), name.size());
  return std::string_view(at, name.size());
}

Symbol* SymbolTable::Create(std::string_view name, uint32_t crc, bool copyName) {
  if (slots_.empty()) ClearSymbols();
  // With 1024 slots the limit is 512, so the 513th entry doubles the index first. Waiting entries
  // count as well, so there is room for them when they are placed.
  const size_t limit = slots_.size() < (size_t{1} << 20) ? slots_.size() / 2 : slots_.size() / 8 * 7;
  if (count_ + 1 > limit) Grow();
  if (count_ % kBlock == 0) blocks_.push_back(std::make_unique<EntrySlot[]>(kBlock));
  const uint32_t index = static_cast<uint32_t>(count_);
  Symbol& r = *new (&blocks_[index / kBlock][index % kBlock].rec) Symbol();
  ++count_;
  r.NameText = (copyName ? CopyName(name) : name).data();
  r.length = static_cast<int32_t>(name.size());
  r.hash = crc;
  r.Mode = T_Undef;
  r.Line = position_.line;
  r.AddressSpace = segment_().AddressSpace;
  r.LastPass = pass_.number;
  // DefineLabel compares this item number to recognise a macro's own definition in later passes.
  r.definitionItem = position_.itemCount;
  const Slot slot{crc, index + 1};
  // A small index sits in the caches; in a large one the slot's line is
  // fetched now and the slot taken a few entries later, the filter knowing
  // the name meanwhile.
  if (!Filtered()) {
    Place(slot);
    return &r;
  }
  FilterWord(crc) |= FilterBits(crc);
  __builtin_prefetch(&slots_[Home(crc)], 1);
  // The ring is full at 16: the oldest entry takes its slot, and the new one goes into the ring
  // place it leaves.
  if (waitCount_ == kWaiting) {
    Place(Waiting(0));
    waitFirst_ = (waitFirst_ + 1) % kWaiting;
    --waitCount_;
  }
  Waiting(waitCount_) = slot;
  ++waitCount_;
  return &r;
}

void SymbolTable::Place(const Slot& s) {
  const uint32_t mask = static_cast<uint32_t>(slots_.size() - 1);
  uint32_t i = Home(s.crc);
  while (slots_[i].entry != 0) i = (i + 1) & mask;
  slots_[i] = s;
}

void SymbolTable::PlaceWaiting() {
  for (size_t k = 0; k < waitCount_; ++k) Place(Waiting(k));
  waitFirst_ = waitCount_ = 0;
}

void SymbolTable::Grow() {
  // Must come first: the loop below moves only entries that have slots, and the filter is rebuilt
  // from those alone, so a waiting entry would lose its filter bits.
  PlaceWaiting();
  std::vector<Slot> old(slots_.size() * 2);
  // After the swap slots_ is the empty table of double size and old holds the former slots; Place
  // and Filtered below work on the new one.
  old.swap(slots_);
  --shift_;
  const bool filtered = Filtered();
  if (filtered) filter_.assign(slots_.size() / 8, 0);
  // Homes keep their order when the table doubles, so the moves below walk
  // both tables and the filter from start to end.
  for (const Slot& s : old) {
    if (s.entry == 0) continue;
    Place(s);
    if (filtered) FilterWord(s.crc) |= FilterBits(s.crc);
  }
}

void SymbolTable::DefineLabel(Symbol* sym, int32_t value) {
  if (!sym) return;
  sym->AddressSpace = segment_().AddressSpace;
  if (sym->Mode == T_Macro) {
    // A macro definition is met at the same item of every pass.
    if (position_.itemCount != sym->definitionItem) diag_.ReportError(eLabelRedefined);
    return;
  }
  TakeValue(sym, T_Addr, value);
}

void SymbolTable::DefineVariable(Symbol* sym, int32_t value) {
  if (!sym) return;
  TakeValue(sym, T_Var, value);
}

// A label at 100 in pass 1 and 102 in pass 2 takes 102 and counts as moved; if 104 follows within
// pass 2, it is an error and 102 stays.
void SymbolTable::TakeValue(Symbol* sym, VarType kind, int32_t value) {
  if (sym->Mode == T_Undef) {
    sym->Mode = kind;
    sym->SetVarSize(0);
    sym->IntValue = value;
    sym->LastPass = pass_.number;
  } else if (sym->Mode != kind) {
    diag_.ReportError(eSyntaxError);
  } else if (sym->IntValue == value) {
    sym->LastPass = pass_.number;
  } else if (sym->LastPass == pass_.number) {
    diag_.ReportError(eLabelRedefined);
  } else {
    runAhead_.Leave();
    sym->IntValue = value;
    sym->LastPass = pass_.number;
    ++pass_.movedLabels;
  }
}

// A null symbol is refused silently, another kind with an error. On false the callers leave the
// value untouched.
bool SymbolTable::TakeKind(Symbol* sym, VarType kind) {
  if (!sym) return false;
  if (sym->Mode == T_Undef) sym->Mode = kind;
  if (sym->Mode != kind) {
    diag_.ReportError(eSyntaxError);
    return false;
  }
  return true;
}

void SymbolTable::SetIntegerSymbol(Symbol* sym, int32_t value) {
  if (!TakeKind(sym, T_Integer)) return;
  sym->IntValue = value;
  sym->LastPass = pass_.number;
}

void SymbolTable::SetFloatSymbol(Symbol* sym, double value) {
  if (!TakeKind(sym, T_Float)) return;
  sym->SetFloatValue(value);
  sym->LastPass = pass_.number;
}

void SymbolTable::SetRegisterSymbol(Symbol* sym, int32_t reg) {
  if (!TakeKind(sym, T_Register)) return;
  sym->IntValue = reg;
  sym->LastPass = pass_.number;
}

void SymbolTable::SetStringSymbol(Symbol* sym, std::string_view text) {
  if (!sym) return;
  // Read before TakeKind, which changes the kind of an undefined symbol. LastPass is set only at
  // the first definition here.
  const bool wasUndef = sym->Mode == T_Undef;
  if (!TakeKind(sym, T_String)) return;
  sym->SetStrValue(text);
  if (wasUndef) sym->LastPass = pass_.number;
}

// The result decides the kind, so a variable may change from integer to string. An error result is
// reported and leaves value and kind as they were.
void SymbolTable::AssignResult(Symbol* sym, const ExprValue& result, bool readOnly) {
  if (!sym) return;
  auto store = [&] {
    switch (result.kind) {
      case kIntValue:
        sym->IntValue = result.Int;
        sym->Mode = T_Integer;
        break;
      case kStringValue:
        sym->SetStrValue(result.Str);
        sym->Mode = T_String;
        break;
      case kFloatValue:
        sym->SetFloatValue(static_cast<double>(result.Float));
        sym->Mode = T_Float;
        break;
      case kErrorValue: diag_.ReportError(eSyntaxError); break;
    }
  };
  switch (sym->Mode) {
    case T_Undef:
      sym->LastPass = pass_.number;
      // Taken from the argument only while the symbol is undefined; later assignments follow the
      // stored flag.
      sym->readOnly = readOnly;
      store();
      break;
    case T_Integer:
    case T_String:
    case T_Float:
      sym->LastPass = pass_.number;
      if (sym->readOnly) {
        // A constant may be defined again only with the same kind and value.
        bool same = (sym->Mode == T_Integer && result.kind == kIntValue && result.Int == sym->IntValue) ||
                    (sym->Mode == T_String && result.kind == kStringValue && result.Str == sym->StrValue()) ||
                    (sym->Mode == T_Float && result.kind == kFloatValue &&
                     static_cast<double>(result.Float) == sym->FloatValue());
        // After a constant 5, another integer 5 is silent, while integer 6 or float 5.0 is an
        // error; the stored value stays in each case.
        if (!same) diag_.ReportError(eSyntaxError);
      } else {
        store();
      }
      break;
    default: diag_.ReportError(eSyntaxError); break;
  }
}

// The caller must pass a non-null symbol that is already a string variable: neither the kind nor
// readOnly is checked here.
void SymbolTable::AppendString(Symbol* sym, std::string_view text) {
  sym->LastPass = pass_.number;
  sym->Rare.AppendStr(text);
  sym->Mode = T_String;
}

// EnterSymbol copies the name, so the caller's text need not outlive the call.
void SymbolTable::DefineInternalInteger(std::string_view name, int32_t value) {
  Symbol* sym = EnterSymbol(name);
  SetIntegerSymbol(sym, value);
  sym->internal = true;
}

void SymbolTable::DefineInternalString(std::string_view name, std::string_view text) {
  Symbol* sym = EnterSymbol(name);
  SetStringSymbol(sym, text);
  sym->internal = true;
}

}  // namespace krv
