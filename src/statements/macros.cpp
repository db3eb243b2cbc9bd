// Macros and procedures. A macro body is not stored: its definition remembers
// where the body starts, and a call moves reading there with a return position
// on the macro-call stack. Labels are made local by the procedure prefix.
#include <algorithm>
#include <cstdio>
#include <string>

#include "driver/assembler.h"
#include "isa/instructions.h"
#include "statements/handlers.h"
#include "statements/keyword_roles.h"

namespace krv {

namespace {

constexpr int32_t kMaxExpansions = 250;  // open at once
// Each expansion adds the macro's name and a mark to the label prefix, and
// every prefix is kept for the run. Expansions nested as deep as they may go
// stay far below this length; a repetition that keeps re-entering a call
// from inside its own expansion would grow it, and the memory it holds, without end.
constexpr size_t kMaxPrefix = 16384;

bool IsMend(const Lexer& lex) { return lex.IsToken(tMEND); }

// Takes the current item, but never the end of the line that an error has
// skipped to: the definition would otherwise go on reading the next line.
void TakeUnlessLineEnd(Lexer& lex) {
  if (lex.Item() != I_EOL && lex.Item() != I_Null) lex.AcceptItem();
}

// Scans one argument; the separator before it is pending. Returns false when
// the call fails; `last` gets the terminating item ("," or ")", or none).
bool ScanArgument(Assembler& a, MacroParameter& p, char& last) {
  Lexer& lex = a.lex;
  lex.Save(p.Pos);
  p.Pos.position.peeked = false;  // reading resumed there starts with the argument's first item
  lex.AcceptItem();
  lex.PeekItem();
  int parens = 0, braces = 0, items = 0;
  for (;;) {
    if (lex.Item() == I_Null) {
      last = 0;
      break;
    }
    if (lex.IsChar(",") && parens == 0 && braces == 0) {
      last = ',';
      break;
    }
    if (lex.IsChar(")") && parens == 0) {
      last = ')';
      break;
    }
    if (lex.IsChar("(")) ++parens;
    else if (lex.IsChar(")")) --parens;
    else if (lex.IsChar("{")) ++braces;
    else if (lex.IsChar("}") && braces > 0) --braces;
    ++items;
    lex.AcceptItem();
    lex.PeekItem();
  }
  p.ArgumentEndLine = lex.TerminatorLine;
  p.ArgumentEndColumn = lex.TerminatorColumn;
  p.ArgumentEndSource = lex.TerminatorSource;
  return items > 0;
}

// Under 224 and 225: what the definition asks for.
void NoteParameters(Assembler& a, const std::vector<MacroParameter>& params) {
  if (!a.diag.NoteWanted()) return;
  if (params.empty()) return a.diag.Note("the macro takes no arguments: call it with ()");
  std::string text = "the macro takes " + std::to_string(params.size()) +
                     (params.size() == 1 ? " argument, for (" : " arguments, for (");
  for (size_t i = 0; i < params.size(); ++i) text += (i ? ", " : "") + params[i].Name;
  a.diag.Note(text + ")");
}

// Reads the arguments of a call into macro-call entry `index`.
bool ReadArguments(Assembler& a, const Symbol& macro, MacroExpansion& e) {
  Lexer& lex = a.lex;
  if (!lex.IsChar("(")) return false;
  const std::vector<MacroParameter>& params = macro.Macro()->MacroParams;
  const size_t formals = params.size();
  e.paramCount = 0;
  e.Definition = macro.Macro();
  if (formals == 0) {
    lex.AcceptItem();
    lex.PeekItem();
    if (!lex.IsChar(")")) {
      a.diag.ReportError(eTooManyParameters);
      NoteParameters(a, params);
    }
    if (lex.IsChar(")")) lex.AcceptItem();
    return true;
  }
  if (e.Arguments.size() < formals) e.Arguments.resize(formals);
  for (size_t i = 0; i < formals; ++i) {
    MacroParameter& p = e.Arguments[i];
    p.Name = params[i].Name;
    e.paramCount = static_cast<int32_t>(i + 1);
    char last = 0;
    if (!ScanArgument(a, p, last)) return false;
    const bool more = i + 1 < formals;
    if (last == ',' && !more) {
      a.diag.ReportError(eTooManyParameters);
      NoteParameters(a, params);
      return false;
    }
    if (last == ')' && more) {
      a.diag.ReportError(eNotEnoughParameters);
      NoteParameters(a, params);
      return false;
    }
    if (last == 0) return false;
  }
  lex.AcceptItem();  // the final ")"
  return true;
}

// Passes over the argument list of a name that is not (yet) a macro.
bool SkipArguments(Assembler& a) {
  Lexer& lex = a.lex;
  lex.AcceptItem();  // "("
  lex.PeekItem();
  if (lex.IsChar(")")) {
    lex.AcceptItem();
    return true;
  }
  int parens = 0, braces = 0;
  for (;;) {
    lex.PeekItem();
    if (lex.Item() == I_Null) return false;
    lex.AcceptItem();
    if (lex.IsChar(")") && parens == 0 && braces == 0) return true;
    if (lex.IsChar("(")) ++parens;
    else if (lex.IsChar(")")) --parens;
    else if (lex.IsChar("{")) ++braces;
    else if (lex.IsChar("}") && braces > 0) --braces;
  }
}

// The formal parameters of a MACRO line, up to ")", into `defn`.
void ReadFormalParameters(Assembler& a, MacroDefinition& defn) {
  Lexer& lex = a.lex;
  for (;;) {
    lex.PeekItem();
    if (lex.IsChar(")") || lex.Item() == I_EOL || lex.Item() == I_Null) break;
    if (lex.Item() != I_Ident) {
      // Taken before the error, which skips the rest of the line.
      const bool keyword = lex.Item() == I_Keyword;
      const TToken t = lex.ItemToken();
      const std::string written(lex.ItemText());
      a.diag.ReportError(eNotImplementedSorry);
      a.diag.Note(keyword ? KeywordAsNameNote(t, written, "a macro parameter") : "a macro parameter is a name");
      TakeUnlessLineEnd(lex);
      break;
    }
    lex.AcceptItem();
    std::vector<MacroParameter>& formals = defn.MacroParams;
    if (!defn.ParamIndex.try_emplace(std::string(lex.ItemText()), static_cast<int32_t>(formals.size())).second) {
      a.diag.ReportError(eParameterDuplicated);
      break;
    }
    formals.emplace_back().Name = std::string(lex.ItemText());
    // Anything written after a parameter name is ignored.
    for (;;) {
      lex.PeekItem();
      if (lex.IsChar(",") || lex.IsChar(")") || lex.Item() == I_EOL || lex.Item() == I_Null) break;
      lex.AcceptItem();
    }
    if (lex.IsChar(",")) lex.AcceptItem();
  }
}

// Reads on past the body of a definition to its MEND, over nested
// definitions; false when the source ends first.
bool SkipMacroBody(Lexer& lex) {
  int depth = 1;
  while (depth > 0) {
    lex.PeekItem();
    if (lex.Item() == I_Null) return false;
    lex.AcceptItem();
    if (lex.IsToken(tMACRO)) ++depth;
    else if (IsMend(lex)) --depth;
  }
  return true;
}

}  // namespace

void HandleMacro(Assembler& a) {
  Lexer& lex = a.lex;
  Statements& st = a.stmts;
  const int32_t src = lex.position.activeSource, line = lex.position.itemLine, col = lex.position.itemColumn;
  if (!lex.scope.labelPrefix.empty()) {
    a.diag.ReportError(eNestingError);
    return;
  }
  lex.PeekItem();
  if (!lex.IsChar("(")) a.diag.ReportError(eSyntaxError);
  TakeUnlessLineEnd(lex);
  Symbol* sym = st.pendingLabel;
  if (!sym) {
    a.diag.ReportError(eSyntaxError);
    return;
  }
  if (sym->Mode == T_Undef) sym->definitionItem = lex.position.itemCount;
  if (sym->Mode == T_Macro) {
    // The same definition is met at its own place in every pass.
    const MacroDefinition& d = *sym->Macro();
    if (d.DefinitionSource != src || d.DefinitionLine != line || d.DefinitionColumn != col)
      a.diag.ReportError(eLabelRedefined);
  } else {
    a.symbols.DefineLabel(sym, a.CurrentSegment().PC);
    sym->Mode = T_Macro;
    MacroDefinition& defn = sym->MakeMacro();
    defn.DefinitionSource = src;
    defn.DefinitionLine = line;
    defn.DefinitionColumn = col;
  }
  a.symbols.FreeMacroParams(sym);

  ReadFormalParameters(a, *sym->Macro());
  lex.PeekItem();
  if (!lex.IsChar(")")) a.diag.ReportError(eSyntaxError);
  lex.AcceptItem();
  lex.SavePosition(sym->Macro()->BodyStart);

  // The body is assembled only when the macro is called.
  // A body cannot go on past the end of its source: without its MEND the
  // definition has taken in the rest of the file.
  if (!SkipMacroBody(lex)) a.diag.ReportErrorAt(eUnclosedMacro, st.Here().Line, src);
  st.pendingLabel = nullptr;
}

void HandleMacroCall(Assembler& a, std::string_view name) {
  Lexer& lex = a.lex;
  SourceTable& src = a.sources;
  Symbol* sym = a.symbols.FindSymbol(name, true);
  if (!sym || sym->Mode == T_Undef) {
    a.symbols.EnterSymbol(name);
    if (!SkipArguments(a)) a.diag.ReportError(eSyntaxError);
    else if (a.pass.outputPass) {
      // Only the output pass finds the definition missing.
      a.runAhead.Leave();
      if (a.pass.outputPass) a.diag.ReportError(eMissingMacro);
    }
    return;
  }
  if (sym->Mode != T_Macro) {
    a.diag.ReportError(eSyntaxError);
    return;
  }
  const Blocks& blocks = a.stmts.blocks;
  if (src.macroDepth + 1 > kMaxExpansions || a.stmts.expansions >= blocks.maxExpansions ||
      a.pass.statements > blocks.maxStatements) {
    a.diag.ReportFatal(eOutOfResources);
    return;
  }
  ++src.macroDepth;
  src.macroHigh = std::max(src.macroHigh, src.macroDepth);
  MacroExpansion& e = src.macroStack[src.macroDepth];
  if (!ReadArguments(a, *sym, e)) {
    a.diag.ReportError(eSyntaxError);
    src.ReleaseMacroEntry(src.macroDepth);
    --src.macroDepth;
    return;
  }
  lex.Save(e.ReturnPos);
  e.Name = name;
  char mark[16];
  std::snprintf(mark, sizeof mark, "[%06X].", static_cast<unsigned>(++a.stmts.expansions));
  std::string prefix(lex.scope.labelPrefix);
  prefix += name;
  prefix += mark;
  if (prefix.size() > kMaxPrefix) {
    src.ReleaseMacroEntry(src.macroDepth);
    --src.macroDepth;
    a.diag.ReportFatal(eOutOfResources);
    return;
  }
  lex.RestorePosition(sym->Macro()->BodyStart);
  lex.scope.activeMacro = src.macroDepth;
  lex.scope.labelPrefix = a.texts.Intern(prefix);
}

void HandleMend(Assembler& a) {
  SourceTable& src = a.sources;
  if (src.macroDepth <= 0) {
    a.diag.ReportError(eSyntaxError);
    return;
  }
  a.lex.Restore(src.macroStack[src.macroDepth].ReturnPos, kKeepNothing);
  src.ReleaseMacroEntry(src.macroDepth);
  --src.macroDepth;
}

void HandleProc(Assembler& a) {
  Lexer& lex = a.lex;
  Statements& st = a.stmts;
  if (!lex.scope.labelPrefix.empty()) {
    a.diag.ReportError(eNestingError);
    return;
  }
  if (!st.pendingLabel) {
    a.diag.ReportError(eSyntaxError);
    return;
  }
  lex.scope.labelPrefix = a.texts.Intern(std::string(st.pendingLabel->Name()) + ".");
  st.blocks.procOpener = st.Here();
  st.DefinePendingLabel();
}

void HandlePend(Assembler& a) {
  Statements& st = a.stmts;
  a.lex.scope.labelPrefix = {};
  if (st.pendingLabel || a.CurrentSegment().Flows())
    a.diag.ReportWarning(a.diag.statementLine, "- endp doesn't include a RET instruction");
  st.pendingLabel = nullptr;
}

void HandleRetp(Assembler& a) {
  a.lex.scope.labelPrefix = {};
  a.image.PlantWordNoFlow(kRetOpcode);
}

}  // namespace krv
