#include "statements/statements.h"

#include "driver/assembler.h"
#include "statements/handlers.h"

namespace krv {

Statements::Statements(Assembler& a) : a_(a) { BuildDispatch(); }

void Statements::BeginPass() {
  SourceTable& src = a_.sources;
  Lexer& lex = a_.lex;
  a_.image.ClearImage();
  src.ResetParserState();
  src.nSubstitutions = 0;
  src.Activate(0, 0);
  lex.S.cSourceListPos = 0;
  lex.S.Item = I_Null;
  lex.StartSource();
  src.includeStack[0].RefListIndex = 0;
  lex.SavePos(src.includeStack[0].ReturnLexPos);
  a_.branches.nBranchIndex = 0;
  a_.pass.bBranchChanged = false;
  a_.pass.nErrors = a_.pass.nUndef = a_.pass.nRedef = 0;
  a_.diag.nLastErrorLine = -1;
  lex.S.pCurrSegment = 0;
  a_.segments.ResetPass();
  // The item counter restarts after the first item, like every other pass.
  lex.S.cItem = 0;
  a_.pass.nStatements = 0;
  lex.S.ProcPrefix = {};
  a_.output.ResetRequests();
  a_.lines.BeginPass(a_.pass.bOutputPass);
  a_.data.ResetPass();
  blocks.ResetPass();
  pPendingLabel = nullptr;
  colonLabelLine_ = colonLabelSrc_ = -1;
  a_.cpu.PassSetup();
  lex.nParenDepth = 0;
  a_.data.DbxStep = 0;
  a_.image.WatchLo = 2147483647;
  a_.image.WatchHi = 0;
  a_.random.Seed(a_.pass.RunSeed);
  a_.data.IoDirection.fill(0);
}

void Statements::AssemblePass() {
  BeginPass();
  Lexer& lex = a_.lex;
  SourceTable& src = a_.sources;
  for (;;) {
    lex.nParenDepth = 0;
    a_.pass.bAbort = false;
    bEndOfText = false;
    while (lex.Item() != I_Null && !bEndOfText && !a_.pass.bAbort) {
      ++a_.pass.nStatements;
      a_.segments.StatementStart(lex.S.pCurrSegment);
      a_.diag.nStatementLine = lex.S.ILine;
      // A keyword goes to its handler at once; an empty line with no label
      // pending, the most common statement, is nothing to do.
      if (lex.Item() == I_TokenN) {
        if (a_.lines.On()) a_.lines.BeginStatement();
        Keyword();
      } else if (lex.Item() != I_EOL || pPendingLabel) {
        if (a_.lines.On()) a_.lines.BeginStatement();
        Statement();
      }
      lex.AcceptItem();
    }
    // A name alone on the last line of a text is no statement either.
    if (pPendingLabel && lex.Item() == I_Null) {
      a_.diag.ReportError(eSyntaxError);
      pPendingLabel = nullptr;
    }
    if (src.nIncludeTop <= 0) break;
    // The included file has ended: continue after its INCLUDE.
    TSourceRef& top = src.includeStack[src.nIncludeTop];
    CheckProcClosed(top.ReturnLexPos.ProcPrefix);
    lex.RestorePos(top.ReturnLexPos, false);
    top.ReturnLexPos = TLexPos{};
    --src.nIncludeTop;
    lex.AcceptItem();
    if (a_.pass.bAbort) break;
  }
  // Repetition blocks left open; at most the first is counted.
  if (blocks.nForTop > 0) a_.diag.ReportError(eUnclosedFor);
  if (blocks.nLoopTop > 0) a_.diag.ReportError(eUnclosedLoop);
  if (blocks.nRepeatTop > 0) a_.diag.ReportError(eUnclosedRepeat);
  if (blocks.nWhileTop > 0) a_.diag.ReportError(eUnclosedWhile);
  ReportUnclosedBlocks();
  src.ResetParser();
}

TOpener Statements::Here() const { return TOpener{a_.diag.nStatementLine, a_.lex.S.cSourceListPos}; }

// A procedure whose PEND never came would make every later label local to it
// without a word; a procedure's prefix is part of the reading position, so the
// end of the source it was opened in is where it must have been closed.
void Statements::CheckProcClosed(std::string_view outerPrefix) {
  TOpener& p = blocks.procOpener;
  if (p.Line < 0 || a_.lex.S.pActiveMacro != 0 || a_.lex.S.ProcPrefix == outerPrefix) return;
  a_.diag.ReportErrorAt(eUnclosedProc, p.Line, p.Src);
  p = TOpener{};
}

// Blocks still open when the pass ends have swallowed or changed the meaning
// of everything after their opening line: each kind is an error against the
// line that opened it, so that the assembly fails instead of writing a
// program with the rest of the text missing.
void Statements::ReportUnclosedBlocks() {
  Diagnostics& d = a_.diag;
  if (blocks.nIfDepth > 0) d.ReportErrorAt(eUnclosedIf, blocks.ifOpener.Line, blocks.ifOpener.Src);
  if (blocks.nSwitchDepth > 0) d.ReportErrorAt(eUnclosedSwitch, blocks.switchOpener.Line, blocks.switchOpener.Src);
  CheckProcClosed({});
  if (a_.data.bInStruct) d.ReportErrorAt(eUnclosedStruct, blocks.structOpener.Line, blocks.structOpener.Src);
}

int32_t Statements::StatementNumber() const { return a_.pass.nStatements % 100000; }

void Statements::DefinePendingLabel() {
  if (!pPendingLabel) return;
  a_.symbols.DefineLabel(pPendingLabel, a_.segments.table[a_.lex.S.pCurrSegment].PC);
  pPendingLabel = nullptr;
}

void Statements::Statement() {
  Lexer& lex = a_.lex;
  switch (lex.Item()) {
    case I_EOL:
      // A name alone on a line is not a statement.
      if (pPendingLabel) a_.diag.ReportError(eSyntaxError);
      pPendingLabel = nullptr;
      return;
    case I_Ident: {
      std::string_view name = lex.ITxt();
      const uint32_t crc = lex.IdentCRC();
      lex.PeekItem();
      if (lex.IsChar("(")) {
        DefinePendingLabel();
        HandleMacroCall(a_, name);
        pPendingLabel = nullptr;
        return;
      }
      if (pPendingLabel) {
        a_.diag.ReportError(eSyntaxError);
        return;
      }
      if (lex.S.ProcPrefix.empty()) {
        pPendingLabel = a_.symbols.EnterSourceSymbol(name, crc);
      } else {
        labelName_.assign(lex.S.ProcPrefix);
        labelName_ += name;
        pPendingLabel = a_.symbols.EnterSymbol(labelName_);
      }
      return;
    }
    case I_TokenN:
      Keyword();
      return;
    case I_Char:
      Punctuation();
      return;
    default:
      a_.diag.ReportError(eSyntaxError);
      return;
  }
}

void Statements::Keyword() {
  const KeywordAction& action = actions_[a_.lex.ITokVal()];
  bLabelOnLine = pPendingLabel != nullptr ||
                 (colonLabelLine_ == a_.diag.nStatementLine && colonLabelSrc_ == a_.lex.S.cSourceListPos);
  if (action.label != LabelUse::OwnsLabel) DefinePendingLabel();
  if (action.label == LabelUse::NoStatement || !action.handler) {
    a_.diag.ReportError(eSyntaxError);
    return;
  }
  action.handler(a_);
}

void Statements::Punctuation() {
  Lexer& lex = a_.lex;
  const std::string_view t = lex.ITxt();
  if (t == ":") {
    if (pPendingLabel) {
      colonLabelLine_ = a_.diag.nStatementLine;
      colonLabelSrc_ = lex.S.cSourceListPos;
    }
    DefinePendingLabel();
  } else if (t == "=" || t == ":=") {
    HandleAssignment(a_);
  } else if (t == "(*" || t == "/*") {
    HandleBlockComment(a_);
  } else if (t == "{" || t == "}") {
    // Braces group statements visually and assemble nothing.
  } else if (t == "[") {
    a_.eval.EvalInteger();
    lex.AcceptItem();
    if (!lex.IsChar("]")) a_.diag.ReportError(eSyntaxError);
  } else if (t == "::") {
    lex.AcceptItem();
    if (lex.Item() == I_Ident && !pPendingLabel) {
      pPendingLabel = a_.symbols.EnterSymbol(lex.ITxt());
    } else {
      a_.diag.ReportError(eSyntaxError);
    }
  } else {
    a_.diag.ReportError(eSyntaxError);
  }
}

void HandleEnd(Assembler& a) { a.stmts.bEndOfText = true; }

}  // namespace krv
