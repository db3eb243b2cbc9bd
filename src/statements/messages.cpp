// The print directives DIZURIVAVI, DIZURIVAVIHEX and DIZURIVAVIROMAN, and the
// user error directives KARVOERROR and KARVOERRORHEX.
#include <cstdint>
#include <cstdio>
#include <string>

#include "codec/float_text.h"
#include "codec/roman.h"
#include "driver/assembler.h"
#include "statements/handlers.h"

namespace krv {

namespace {

enum class IntegerForm { Decimal, Hex, Roman };

std::string IntegerText(int32_t v, IntegerForm form) {
  switch (form) {
    case IntegerForm::Hex: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(static_cast<uint32_t>(v)));
      return buf;
    }
    case IntegerForm::Roman:
      return codec::IntToRoman(v);
    case IntegerForm::Decimal:
      break;
  }
  return std::to_string(v);
}

// The text of the expression list: numbers each followed by a blank, strings
// as they are. The list ends at the end of the statement, at an element that
// fails, or where no "," follows an element.
std::string CollectText(Assembler& a, IntegerForm form) {
  Lexer& lex = a.lex;
  std::string text;
  for (;;) {
    lex.PeekItem();
    if (lex.Item() == I_EOL || lex.Item() == I_Null) break;
    TSegment& seg = a.CurrentSegment();
    seg.ElementPC = seg.PC;
    ExprValue r;
    a.eval.EvalExpression(r);
    if (r.kind == kIntValue) {
      text += IntegerText(r.Int, form);
      text += ' ';
    } else if (r.kind == kStringValue) {
      text += r.Str;
    } else if (r.kind == kFloatValue) {
      text += codec::FloatText(r.Float);
      text += ' ';
    } else {
      break;
    }
    lex.PeekItem();
    if (!lex.IsChar(",")) break;
    lex.AcceptItem();
  }
  return text;
}

}  // namespace

void HandlePrint(Assembler& a) {
  const TToken t = a.lex.ItemToken();
  const IntegerForm form = t == tDIZURIVAVIHEX     ? IntegerForm::Hex
                           : t == tDIZURIVAVIROMAN ? IntegerForm::Roman
                                                   : IntegerForm::Decimal;
  const std::string text = CollectText(a, form);
  if (a.pass.outputPass) a.diag.WriteErr(text);
}

void HandleUserError(Assembler& a) {
  const IntegerForm form = a.lex.ItemToken() == tKARVOERRORHEX ? IntegerForm::Hex : IntegerForm::Decimal;
  const std::string text = CollectText(a, form);
  a.diag.ReportErrorText(eUserError, text);
}

}  // namespace krv
