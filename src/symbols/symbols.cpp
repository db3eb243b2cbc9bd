#include "symbols/symbols.h"

#include "driver/assembler.h"
#include "keywords/crc.h"

namespace krv {

void SymbolTable::ClearSymbols() {
  store_.clear();
  buckets_.assign(256, nullptr);
  pFirstSymbol = pLastSymbol = nullptr;
}

void SymbolTable::Rehash(size_t buckets) {
  buckets_.assign(buckets, nullptr);
  const size_t mask = buckets - 1;
  for (TRec* r = pFirstSymbol; r; r = r->AllSymbolsNext) {
    TRec*& head = buckets_[r->CRC & mask];
    r->ListNext = head;
    head = r;
  }
}

TRec* SymbolTable::FindSymbol(std::string_view name, bool countReference) {
  return FindSymbol(name, NameCRC(name), countReference);
}

TRec* SymbolTable::FindSymbol(std::string_view name, uint32_t crc, bool countReference) {
  if (buckets_.empty()) return nullptr;
  const int32_t len = static_cast<int32_t>(name.size());
  for (TRec* r = buckets_[crc & (buckets_.size() - 1)]; r; r = r->ListNext) {
    if (r->CRC == crc && r->Len == len && r->Name == name) {
      if (countReference) ++r->ReferenceCount;
      return r;
    }
  }
  return nullptr;
}

TRec* SymbolTable::EnterSymbol(std::string_view name) { return EnterSymbol(name, NameCRC(name)); }

TRec* SymbolTable::EnterSymbol(std::string_view name, uint32_t crc) {
  if (TRec* found = FindSymbol(name, crc, false)) return found;
  if (buckets_.empty()) buckets_.assign(256, nullptr);
  TRec& r = store_.emplace_back();
  r.Name = std::string(name);
  r.Len = static_cast<int32_t>(name.size());
  r.CRC = crc;
  r.Mode = T_Undef;
  r.Line = a_.lex.S.Line;
  r.AddressSpace = a_.segments.table[a_.lex.S.pCurrSegment].AddressSpace;
  r.LastPass = a_.pass.nPass;
  r.cItem_Defn = a_.lex.S.cItem;
  if (pLastSymbol) pLastSymbol->AllSymbolsNext = &r;
  else pFirstSymbol = &r;
  pLastSymbol = &r;
  if (store_.size() > buckets_.size()) {
    Rehash(buckets_.size() * 4);
  } else {
    TRec*& head = buckets_[r.CRC & (buckets_.size() - 1)];
    r.ListNext = head;
    head = &r;
  }
  return &r;
}

void SymbolTable::DefineLabel(TRec* sym, int32_t value) {
  if (!sym) return;
  sym->AddressSpace = a_.segments.table[a_.lex.S.pCurrSegment].AddressSpace;
  switch (sym->Mode) {
    case T_Undef:
      sym->Mode = T_Addr;
      sym->VarSize = 0;
      sym->IntValue = value;
      sym->LastPass = a_.pass.nPass;
      break;
    case T_Addr:
      if (sym->IntValue == value) {
        sym->LastPass = a_.pass.nPass;
      } else if (sym->LastPass == a_.pass.nPass) {
        a_.diag.ReportError(eLabelRedefined);
      } else {
        sym->IntValue = value;
        sym->LastPass = a_.pass.nPass;
        ++a_.pass.nRedef;
      }
      break;
    case T_Macro:
      // A macro definition is met at the same item of every pass.
      if (a_.lex.S.cItem != sym->cItem_Defn) a_.diag.ReportError(eLabelRedefined);
      break;
    default:
      a_.diag.ReportError(eSyntaxError);
      break;
  }
}

void SymbolTable::DefineVariable(TRec* sym, int32_t value) {
  if (!sym) return;
  switch (sym->Mode) {
    case T_Undef:
      sym->Mode = T_Var;
      sym->VarSize = 0;
      sym->IntValue = value;
      sym->LastPass = a_.pass.nPass;
      break;
    case T_Var:
      if (sym->IntValue == value) {
        sym->LastPass = a_.pass.nPass;
      } else if (sym->LastPass == a_.pass.nPass) {
        a_.diag.ReportError(eLabelRedefined);
      } else {
        sym->IntValue = value;
        sym->LastPass = a_.pass.nPass;
        ++a_.pass.nRedef;
      }
      break;
    default:
      a_.diag.ReportError(eSyntaxError);
      break;
  }
}

bool SymbolTable::TakeKind(TRec* sym, VarType kind) {
  if (!sym) return false;
  if (sym->Mode == T_Undef) sym->Mode = kind;
  if (sym->Mode != kind) {
    a_.diag.ReportError(eSyntaxError);
    return false;
  }
  return true;
}

void SymbolTable::SetIntegerSymbol(TRec* sym, int32_t value) {
  if (!TakeKind(sym, T_Integer)) return;
  sym->IntValue = value;
  sym->LastPass = a_.pass.nPass;
}

void SymbolTable::SetFloatSymbol(TRec* sym, double value) {
  if (!TakeKind(sym, T_Float)) return;
  sym->FltValue = value;
  sym->LastPass = a_.pass.nPass;
}

void SymbolTable::SetRegisterSymbol(TRec* sym, int32_t reg) {
  if (!TakeKind(sym, T_Register)) return;
  sym->IntValue = reg;
  sym->LastPass = a_.pass.nPass;
}

void SymbolTable::SetStringSymbol(TRec* sym, std::string_view text) {
  if (!sym) return;
  const bool wasUndef = sym->Mode == T_Undef;
  if (!TakeKind(sym, T_String)) return;
  sym->StrValue = std::string(text);
  if (wasUndef) sym->LastPass = a_.pass.nPass;
}

void SymbolTable::AssignResult(TRec* sym, const TExpRes& result, bool readOnly) {
  if (!sym) return;
  auto store = [&] {
    switch (result.Sort) {
      case erInteger:
        sym->IntValue = result.Int;
        sym->Mode = T_Integer;
        break;
      case erString:
        sym->StrValue = result.Str;
        sym->Mode = T_String;
        break;
      case erFloat:
        sym->FltValue = static_cast<double>(result.Float);
        sym->Mode = T_Float;
        break;
      case erError:
        a_.diag.ReportError(eSyntaxError);
        break;
    }
  };
  switch (sym->Mode) {
    case T_Undef:
      sym->LastPass = a_.pass.nPass;
      sym->bReadOnly = readOnly;
      store();
      break;
    case T_Integer:
    case T_String:
    case T_Float:
      sym->LastPass = a_.pass.nPass;
      if (sym->bReadOnly) {
        // A constant may be defined again only with the same kind and value.
        bool same = (sym->Mode == T_Integer && result.Sort == erInteger && result.Int == sym->IntValue) ||
                    (sym->Mode == T_String && result.Sort == erString && result.Str == sym->StrValue) ||
                    (sym->Mode == T_Float && result.Sort == erFloat &&
                     static_cast<double>(result.Float) == sym->FltValue);
        if (!same) a_.diag.ReportError(eSyntaxError);
      } else {
        store();
      }
      break;
    default:
      a_.diag.ReportError(eSyntaxError);
      break;
  }
}

void SymbolTable::DefineInternalInteger(std::string_view name, int32_t value) {
  TRec* sym = EnterSymbol(name);
  SetIntegerSymbol(sym, value);
  sym->bInternal = true;
}

void SymbolTable::DefineInternalString(std::string_view name, std::string_view text) {
  TRec* sym = EnterSymbol(name);
  SetStringSymbol(sym, text);
  sym->bInternal = true;
}

}  // namespace krv
