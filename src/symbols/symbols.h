// The symbol table: every name the program defines or uses, kept across passes.
// The definition operations carry the per-pass rules: the same value again is
// silent, a different value in a later pass counts as a moved label (nRedef), a
// different value twice in one pass is "Label Redefined".
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "source/lexpos.h"
#include "source/sources.h"

namespace krv {

class Assembler;
struct TExpRes;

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
struct TMacroDefn {
  TLexPos StartLex{};                    // where the body starts
  std::vector<TMacroParam> MacroParams;  // formal parameters (names only)
  // Where the macro is defined (source slot, line, column of MACRO): the same
  // definition is met at the same place in every pass.
  int32_t DefnSrc = -1, DefnLine = 0, DefnCol = 0;
};

// One symbol. The fields are ordered to pack tightly: programs have hundreds
// of thousands of labels.
struct TRec {
  std::string Name;  // as written, with any procedure or expansion prefix
  std::string StrValue;
  TRec* AllSymbolsNext = nullptr;  // creation order
  TRec* ListNext = nullptr;        // same hash bucket
  std::unique_ptr<TMacroDefn> pMacro;  // set once the name is a macro
  double FltValue = 0;
  int32_t Len = 0;
  uint32_t CRC = 0;
  int32_t Line = 0;       // source line where the symbol was first entered
  int32_t LastPass = 0;   // pass that created it or last gave it a value
  int32_t cItem_Defn = 0;
  int32_t IntValue = 0;
  int32_t VarSize = 0;
  uint32_t AddressSpace = 0;
  int32_t ReferenceCount = 0;
  VarType Mode = T_Undef;
  bool bReadOnly = false;
  bool bInternal = false;
};

class SymbolTable {
 public:
  explicit SymbolTable(Assembler& a) : a_(a) {}

  void InitSymbols() { ClearSymbols(); }
  void ClearSymbols();

  TRec* FindSymbol(std::string_view name, bool countReference);
  TRec* EnterSymbol(std::string_view name);
  // The same with the name's hash already known.
  TRec* FindSymbol(std::string_view name, uint32_t crc, bool countReference);
  TRec* EnterSymbol(std::string_view name, uint32_t crc);
  void DefineLabel(TRec* sym, int32_t value);
  void DefineVariable(TRec* sym, int32_t value);
  void SetIntegerSymbol(TRec* sym, int32_t value);
  void SetStringSymbol(TRec* sym, std::string_view text);
  void SetFloatSymbol(TRec* sym, double value);
  void SetRegisterSymbol(TRec* sym, int32_t reg);
  void AssignResult(TRec* sym, const TExpRes& result, bool readOnly);
  void DefineInternalInteger(std::string_view name, int32_t value);
  void DefineInternalString(std::string_view name, std::string_view text);
  void FreeMacroParams(TRec* sym) {
    if (sym && sym->pMacro) sym->pMacro->MacroParams.clear();
  }

  TRec* First() const { return pFirstSymbol; }
  size_t Count() const { return store_.size(); }

 private:
  // Sets a value of one fixed kind: allowed on an undefined symbol or one of that kind.
  bool TakeKind(TRec* sym, VarType kind);
  void Rehash(size_t buckets);

  Assembler& a_;
  std::deque<TRec> store_;  // owns the entries; references stay valid
  // The chains use the name hash; the table grows so that chains stay short
  // however many labels a program has.
  std::vector<TRec*> buckets_;
  TRec* pFirstSymbol = nullptr;
  TRec* pLastSymbol = nullptr;
};

}  // namespace krv
