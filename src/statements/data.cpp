// The data and storage directives: byte, word and long lists, the same lists
// as store-instruction pairs, keyed byte lists, single floats, bit pictures,
// reserved and filled space, sized variables, port-direction registers and
// structure layouts.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "driver/assembler.h"
#include "expr/numbers.h"
#include "statements/handlers.h"

namespace krv {

namespace {

// IEEE single precision, nearest representable value. Values beyond the
// largest finite single are rounded by hand: the plain conversion is not
// defined for them.
uint32_t SingleBits(long double v) {
  float f;
  if (std::isnan(v)) {
    f = std::numeric_limits<float>::quiet_NaN();
  } else if (std::fabs(v) > FLT_MAX) {
    // Half a unit in the last place above the largest finite single still
    // rounds down to it; from there on the result is infinite.
    const long double halfUlp = std::ldexp(1.0L, FLT_MAX_EXP - FLT_MANT_DIG - 1);
    const float big = std::fabs(v) >= static_cast<long double>(FLT_MAX) + halfUlp
                          ? std::numeric_limits<float>::infinity()
                          : FLT_MAX;
    f = v < 0 ? -big : big;
  } else {
    f = static_cast<float>(v);
  }
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Reads one element of a list at the address where it starts ("." and "*").
// False when the expression delivered no value. An element whose expression
// reported an error is still planted with the value computed so far: leaving
// it out would move every later address, and for a name that is undefined
// only in the last pass the move would come too late for the labels.
bool ReadElement(Assembler& a, ExprValue& r) {
  TSegment& seg = a.CurrentSegment();
  seg.ElementPC = seg.PC;
  a.eval.EvalExpression(r);
  return r.kind != kErrorValue;
}

// The element list shared by every list directive. `element` takes one
// evaluated value and returns false when it is not acceptable, which ends the
// list. An empty list, a list ending in "," or one ended by a bad element is
// error 201.
template <class Element>
void ReadList(Assembler& a, Element element) {
  Lexer& lex = a.lex;
  for (;;) {
    ExprValue r;
    if (!ReadElement(a, r) || !element(r)) break;
    lex.PeekItem();
    if (!lex.IsChar(",")) return;
    lex.AcceptItem();
  }
  a.diag.ReportError(eSyntaxError);
}

// The integer list: an integer is one value, every character of a string is
// one value (an empty string none), a float is rounded to the nearest integer.
template <class Emit>
void ReadIntegerList(Assembler& a, Emit emit) {
  ReadList(a, [&](const ExprValue& r) {
    switch (r.kind) {
      case kIntValue:
        emit(r.Int);
        return true;
      case kStringValue:
        for (char c : r.Str) emit(static_cast<unsigned char>(c));
        return true;
      case kFloatValue:
        emit(FloatToInt32(r.Float));
        return true;
      default:
        return false;
    }
  });
}

// LDI r16, b and ST X+, r16: one data byte stored through X at run time.
void PlantStoreByte(Assembler& a, int32_t b) {
  a.image.PlantWord(0xE000 | ((b & 0xF0) << 4) | (b & 0x0F));
  a.image.PlantWord(0x930D);
}

// The P forms plant instructions, so only the skip check applies.
void SkipCheck(Assembler& a) {
  if (a.CurrentSegment().afterSkip) a.image.WarnAfterSkip();
}

void StoreList(Assembler& a, int width) {
  SkipCheck(a);
  ReadIntegerList(a, [&](int32_t v) {
    for (int i = 0; i < width; ++i) PlantStoreByte(a, (v >> (8 * i)) & 0xFF);
  });
}

bool EndsStatement(const Lexer& lex) {
  return lex.Item() == I_EOL || lex.Item() == I_Null || lex.IsChar(":");
}

// DS, DEFS and DV after the flow check: count [, fill]. Returns the count.
int32_t Space(Assembler& a) {
  Lexer& lex = a.lex;
  const int32_t count = a.eval.EvalInteger();
  lex.PeekItem();
  bool hasFill = false;
  int32_t fill = 0;
  if (lex.IsChar(",")) {
    lex.AcceptItem();
    fill = a.eval.EvalByte();
    hasFill = true;
  }
  if (count <= 0) return count;
  TSegment& seg = a.CurrentSegment();
  if (!hasFill) {
    seg.PC = Wrap32(static_cast<int64_t>(seg.PC) + count);
  } else if (a.data.inStruct) {
    a.diag.ReportError(eNoBytesInStructure);
  } else {
    // The end of the filled room may be the end of the segment itself.
    const int64_t end = static_cast<int64_t>(seg.PC) + count;
    const int64_t segEnd = static_cast<uint32_t>(seg.Start + seg.Length);
    if (end < static_cast<int64_t>(seg.Start) || end > segEnd) {
      a.diag.ReportError(eAddressError);
    } else {
      for (int32_t i = 0; i < count; ++i) a.image.PlantDataByte(fill);
    }
  }
  return count;
}

void IoRegister(Assembler& a, uint8_t direction) {
  a.image.FlowCheck();
  TSegment& seg = a.CurrentSegment();
  if (a.relax.Recording()) a.relax.PcRead();
  const int64_t r = static_cast<int64_t>(seg.PC) - a.cpu.state.IoBase;
  if (r >= 0 && r < static_cast<int64_t>(a.data.IoDirection.size())) a.data.IoDirection[r] = direction;
  seg.PC = Wrap32(static_cast<int64_t>(seg.PC) + 1);
}

}  // namespace

void HandleDb(Assembler& a) {
  a.image.FlowCheck();
  ReadIntegerList(a, [&](int32_t v) { a.image.PlantDataByte(v); });
}

void HandleDw(Assembler& a) {
  a.image.FlowCheck();
  ReadIntegerList(a, [&](int32_t v) { a.image.PlantDataWord(v); });
}

void HandleDl(Assembler& a) {
  a.image.FlowCheck();
  ReadIntegerList(a, [&](int32_t v) {
    a.image.PlantDataWord(v);
    a.image.PlantDataWord(v >> 16);
  });
}

void HandlePb(Assembler& a) { StoreList(a, 1); }
void HandlePw(Assembler& a) { StoreList(a, 2); }
void HandlePl(Assembler& a) { StoreList(a, 4); }

void HandleDbx(Assembler& a) {
  a.image.FlowCheck();
  DataState& d = a.data;
  d.DbxKey = static_cast<uint8_t>(a.eval.EvalInteger());
  a.lex.PeekItem();
  if (!a.lex.IsChar(",")) {
    a.diag.ReportError(eSyntaxError);
    return;
  }
  a.lex.AcceptItem();
  ReadIntegerList(a, [&](int32_t v) {
    a.image.PlantDataByte((v ^ d.DbxKey) & 0xFF);
    d.DbxKey = static_cast<uint8_t>(d.DbxKey + d.DbxStep);
  });
}

void HandleDbxo(Assembler& a) { a.data.DbxStep = static_cast<uint8_t>(a.eval.EvalInteger()); }

void HandleDf(Assembler& a) {
  a.image.FlowCheck();
  ReadList(a, [&](const ExprValue& r) {
    long double v;
    if (r.kind == kIntValue) v = r.Int;
    else if (r.kind == kFloatValue) v = r.Float;
    else return false;
    const uint32_t bits = SingleBits(v);
    for (int i = 0; i < 4; ++i) a.image.PlantDataByte(static_cast<int32_t>((bits >> (8 * i)) & 0xFF));
    return true;
  });
}

void HandleDg(Assembler& a) {
  TSegment& seg = a.CurrentSegment();
  if (seg.Flows()) a.image.WarnDataInFlow();
  seg.flow = false;
  // The picture is the item texts of the rest of the line, joined: blanks
  // between items do not count.
  Lexer& lex = a.lex;
  std::string picture;
  lex.PeekItem();
  while (lex.Item() != I_EOL && lex.Item() != I_Null) {
    picture += lex.ItemText();
    lex.AcceptItem();
    lex.PeekItem();
  }
  size_t bytes = 0;
  for (; (bytes + 1) * 8 <= picture.size(); ++bytes) {
    int32_t b = 0;
    for (size_t i = bytes * 8; i < bytes * 8 + 8; ++i) {
      const char c = picture[i];
      b = (b << 1) | (c == '-' || c == '.' || c == '_' ? 0 : 1);
    }
    a.image.PlantDataByte(b);
  }
  if (bytes == 0 || picture.size() % 8 != 0) a.diag.ReportError(eSyntaxError);
}

void HandleDs(Assembler& a) {
  a.image.FlowCheck();
  Space(a);
}

void HandleDv(Assembler& a) {
  Symbol* sym = a.stmts.pendingLabel;
  if (!sym) {
    a.diag.ReportError(eSyntaxError);
    return;
  }
  const TSegment& seg = a.CurrentSegment();
  a.symbols.DefineVariable(sym, seg.PC);
  a.stmts.pendingLabel = nullptr;
  // A name that is something else keeps its own fields.
  const bool isVariable = sym->Mode == T_Var;
  if (isVariable) sym->AddressSpace = seg.AddressSpace;
  a.image.FlowCheck();
  const int32_t count = Space(a);
  if (isVariable) sym->SetVarSize(count);
}

void HandleDsIn(Assembler& a) { IoRegister(a, 1); }
void HandleDsOut(Assembler& a) { IoRegister(a, 2); }

void HandleStruct(Assembler& a) {
  DataState& d = a.data;
  TSegment& seg = a.CurrentSegment();
  if (!d.inStruct) a.stmts.blocks.structOpener = a.stmts.Here();
  d.inStruct = true;
  if (d.structDepth >= DataState::kStructLevels) {
    // Deeper nesting has nowhere to save the segment: the level is refused.
    a.diag.ReportError(eOutOfResources);
    return;
  }
  d.StructStack[d.structDepth] = TStructSave{seg.PC, seg.AddressSpace, seg.StatementPC, seg.ElementPC,
                                              seg.flow, seg.afterSkip};
  seg.flow = seg.afterSkip = false;
  ++d.structDepth;
  a.lex.PeekItem();
  const int32_t origin = EndsStatement(a.lex) ? 0 : a.eval.EvalInteger();
  seg.PC = seg.StatementPC = seg.ElementPC = origin;
}

void HandleSend(Assembler& a) {
  DataState& d = a.data;
  if (!d.inStruct) {
    a.diag.ReportError(eSyntaxError);
    return;
  }
  --d.structDepth;
  d.inStruct = d.structDepth > 0;
  const TStructSave& s = d.StructStack[d.structDepth];
  TSegment& seg = a.CurrentSegment();
  seg.PC = s.PC;
  seg.AddressSpace = s.AddressSpace;
  seg.StatementPC = s.StatementPC;
  seg.ElementPC = s.ElementPC;
  seg.flow = s.flow;
  seg.afterSkip = s.afterSkip;
}

}  // namespace krv
