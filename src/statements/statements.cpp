#include "statements/statements.h"

#include <cctype>
#include <string>
#include <vector>

#include "driver/assembler.h"
#include "statements/handlers.h"
#include "statements/keyword_roles.h"

namespace krv {

Statements::Statements(Assembler& a) : a_(a) { BuildDispatch(); }

void Statements::BeginPass() {
  SourceTable& src = a_.sources;
  Lexer& lex = a_.lex;
  a_.image.ClearImage();
  src.ResetParserState();
  src.substitutions = 0;
  src.Activate(0, 0);
  lex.position.activeSource = 0;
  lex.position.item = I_Null;
  lex.StartSource();
  src.includeStack[0].SourceSlot = 0;
  lex.Save(src.includeStack[0].ReturnPos);
  a_.branches.branchIndex = 0;
  a_.pass.branchChanged = false;
  a_.pass.errors = a_.pass.undefinedLabels = a_.pass.movedLabels = 0;
  a_.diag.lastErrorLine = -1;
  lex.scope.segment = 0;
  a_.segments.ResetPass();
  // The item counter restarts after the first item, like every other pass.
  lex.position.itemCount = 0;
  a_.pass.statements = 0;
  lex.scope.labelPrefix = {};
  a_.output.ResetRequests();
  a_.lines.BeginPass(a_.pass.outputPass);
  a_.data.ResetPass();
  blocks.ResetPass();
  expansions = 0;
  pendingLabel = nullptr;
  colonLabelLine_ = colonLabelSrc_ = -1;
  a_.cpu.PassSetup();
  lex.parenDepth = 0;
  a_.data.DbxStep = 0;
  a_.image.ClearWatch();
  a_.random.Seed(a_.pass.RunSeed);
  a_.data.IoDirection.fill(0);
}

void Statements::AssemblePass() {
  BeginPass();
  Lexer& lex = a_.lex;
  SourceTable& src = a_.sources;
  for (;;) {
    lex.parenDepth = 0;
    a_.pass.aborted = false;
    endOfText = false;
    while (lex.Item() != I_Null && !endOfText && !a_.pass.aborted) {
      ++a_.pass.statements;
      a_.segments.StatementStart(lex.scope.segment);
      a_.diag.SetStatement(lex.position.itemLine, lex.position.activeSource);
      // A keyword goes to its handler at once; an empty line with no label
      // pending, the most common statement, is nothing to do.
      if (lex.Item() == I_Keyword) {
        if (a_.lines.On()) a_.lines.BeginStatement();
        Keyword();
      } else if (lex.Item() != I_EOL || pendingLabel) {
        if (a_.lines.On()) a_.lines.BeginStatement();
        Statement();
      }
      lex.AcceptItem();
    }
    // A name alone on the last line of a text is no statement either.
    if (pendingLabel && lex.Item() == I_Null) {
      a_.diag.ReportError(eSyntaxError);
      NoteUnknownStatement(pendingText_);
      pendingLabel = nullptr;
    }
    if (src.includeDepth <= 0) break;
    // The included file has ended: continue after its INCLUDE.
    IncludeEntry& top = src.includeStack[src.includeDepth];
    CheckProcClosed(top.ReturnPos.scope.labelPrefix);
    lex.Restore(top.ReturnPos, kKeepArgumentDepth);
    top.ReturnPos = SavedPlace{};
    --src.includeDepth;
    lex.AcceptItem();
    if (a_.pass.aborted) break;
  }
  // Repetition blocks left open; at most the first is counted.
  if (blocks.forDepth > 0) a_.diag.ReportError(eUnclosedFor);
  if (blocks.loopDepth > 0) a_.diag.ReportError(eUnclosedLoop);
  if (blocks.repeatDepth > 0) a_.diag.ReportError(eUnclosedRepeat);
  if (blocks.whileDepth > 0) a_.diag.ReportError(eUnclosedWhile);
  ReportUnclosedBlocks();
  src.ResetParser();
}

TOpener Statements::Here() const {
  const Diagnostics& d = a_.diag;
  return TOpener{d.statementLine, d.statementSource >= 0 ? d.statementSource : a_.lex.position.activeSource};
}

// A procedure whose PEND never came would make every later label local to it
// without a word; a procedure's prefix is part of the scope that the end of an
// included file restores, so the end of the source it was opened in is where
// it must have been closed.
void Statements::CheckProcClosed(std::string_view outerPrefix) {
  TOpener& p = blocks.procOpener;
  if (p.Line < 0 || a_.lex.scope.activeMacro != 0 || a_.lex.scope.labelPrefix == outerPrefix) return;
  a_.diag.ReportErrorAt(eUnclosedProc, p.Line, p.Source);
  p = TOpener{};
}

// Blocks still open when the pass ends have swallowed or changed the meaning
// of everything after their opening line: each kind is an error against the
// line that opened it, so that the assembly fails instead of writing a
// program with the rest of the text missing.
void Statements::ReportUnclosedBlocks() {
  Diagnostics& d = a_.diag;
  if (blocks.ifDepth > 0) d.ReportErrorAt(eUnclosedIf, blocks.ifOpener.Line, blocks.ifOpener.Source);
  if (blocks.switchDepth > 0)
    d.ReportErrorAt(eUnclosedSwitch, blocks.switchOpener.Line, blocks.switchOpener.Source);
  CheckProcClosed({});
  if (a_.data.inStruct) d.ReportErrorAt(eUnclosedStruct, blocks.structOpener.Line, blocks.structOpener.Source);
}

void Statements::DefineLabelNow() {
  a_.symbols.DefineLabel(pendingLabel, a_.CurrentSegment().PC);
  if (a_.relax.Recording()) a_.relax.LabelDefined(pendingLabel);
  if (a_.lines.On()) a_.lines.Labelled(pendingLabel, a_.lex.scope.segment);
  pendingLabel = nullptr;
}

void Statements::Statement() {
  Lexer& lex = a_.lex;
  switch (lex.Item()) {
    case I_EOL:
      // A name alone on a line is not a statement.
      if (pendingLabel) {
        a_.diag.ReportError(eSyntaxError);
        NoteUnknownStatement(pendingText_);
      }
      pendingLabel = nullptr;
      return;
    case I_Ident: {
      std::string_view name = lex.ItemText();
      const uint32_t crc = lex.ItemHash();
      lex.PeekItem();
      if (lex.IsChar("(")) {
        if (a_.relax.Recording()) a_.relax.Doubt();
        DefinePendingLabel();
        HandleMacroCall(a_, name);
        pendingLabel = nullptr;
        return;
      }
      if (pendingLabel) {
        a_.diag.ReportError(eSyntaxError);
        NoteUnknownStatement(pendingText_);
        return;
      }
      pendingText_ = name;
      if (lex.scope.labelPrefix.empty()) {
        pendingLabel = a_.symbols.EnterSourceSymbol(name, crc);
      } else {
        labelName_.assign(lex.scope.labelPrefix);
        labelName_ += name;
        pendingLabel = a_.symbols.EnterSymbol(labelName_);
      }
      return;
    }
    case I_Keyword:
      Keyword();
      return;
    case I_Char:
      Punctuation();
      return;
    default:
      a_.diag.ReportError(eSyntaxError);
      if (pendingLabel) NoteUnknownStatement(pendingText_);
      return;
  }
}

void Statements::Keyword() {
  const Lexer& lex = a_.lex;
  const TToken t = lex.ItemToken();
  const KeywordAction& action = actions_[t];
  labelOnLine = pendingLabel != nullptr ||
                 (colonLabelLine_ == a_.diag.statementLine && colonLabelSrc_ == lex.position.activeSource);
  const bool afterName = pendingLabel != nullptr;
  if (action.label != LabelUse::OwnsLabel) DefinePendingLabel();
  // Kept for the note of an error, which the handler may report after the
  // reading has moved on.
  const std::string_view word = lex.ItemText(), line = lex.position.lineText;
  const int32_t at = lex.position.itemColumn, errors = a_.pass.errors;
  if (action.label == LabelUse::NoStatement || !action.handler) {
    a_.diag.ReportError(eSyntaxError);
    if (afterName) {
      NoteUnknownStatement(pendingText_);
    } else if (a_.diag.NoteWanted()) {
      NoteKeywordAsName(t, word, line, at);
    }
    return;
  }
  const bool recording = a_.relax.Recording();
  if (recording) a_.relax.Keyword(t);
  action.handler(a_);
  if (recording) a_.relax.EndKeyword();
  if (a_.pass.errors != errors && a_.diag.NoteWanted()) NoteKeywordAsName(t, word, line, at);
}

void Statements::NoteKeywordAsName(TToken t, std::string_view word, std::string_view line, int32_t at) {
  if (at < 1 || static_cast<size_t>(at - 1) + word.size() > line.size() ||
      line.substr(static_cast<size_t>(at - 1), word.size()) != word) {
    return;  // the keyword came from elsewhere (a macro argument, a paste)
  }
  size_t next = static_cast<size_t>(at - 1) + word.size();
  while (next < line.size() && (line[next] == ' ' || line[next] == '\t')) ++next;
  const char c = next < line.size() ? line[next] : '\0';
  const char c2 = next + 1 < line.size() ? line[next + 1] : '\0';
  const char* what = nullptr;
  if (c == ':' && c2 != ':' && c2 != '=') {
    what = "a label";
  } else if (!actions_[t].handler && (c == '=' || (c == ':' && c2 == '='))) {
    // Only for keywords that start no statement: some directives take "=".
    what = "a variable";
  } else if (at == 1) {
    // In the label's column and followed by a statement keyword: "loop EQU 3".
    size_t end = next;
    while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) ++end;
    const TToken following = a_.keywords.KeywordCode(line.substr(next, end - next));
    if (following != tNil && actions_[following].handler) what = "a name";
  }
  if (what) a_.diag.Note(KeywordAsNameNote(t, word, what));
}

void Statements::NoteUnknownStatement(std::string_view name) {
  if (name.empty() || !a_.diag.NoteWanted()) return;
  std::string text = "'" + std::string(name) + "' is no instruction or directive";
  const std::vector<std::string> near = NearestStatementKeywords(a_.keywords, name);
  for (size_t i = 0; i < near.size(); ++i) {
    text += i == 0 ? "; did you mean " : i + 1 == near.size() ? " or " : ", ";
    text += near[i];
  }
  if (!near.empty()) text += '?';
  a_.diag.Note(text);
}

void Statements::Punctuation() {
  Lexer& lex = a_.lex;
  const std::string_view t = lex.ItemText();
  if (t == ":") {
    if (pendingLabel) {
      colonLabelLine_ = a_.diag.statementLine;
      colonLabelSrc_ = lex.position.activeSource;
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
    if (lex.Item() == I_Ident && !pendingLabel) {
      pendingText_ = {};  // written as a label, not a misspelt instruction
      pendingLabel = a_.symbols.EnterSymbol(lex.ItemText());
    } else {
      a_.diag.ReportError(eSyntaxError);
    }
  } else {
    a_.diag.ReportError(eSyntaxError);
    if (pendingLabel) NoteUnknownStatement(pendingText_);
  }
}

// END stops the text; "end:" meant a label and loses the rest of the program
// without a word, so that form is warned about.
void HandleEnd(Assembler& a) {
  a.stmts.endOfText = true;
  if (!a.diag.PrintCondition()) return;
  const std::string written(a.lex.ItemText());
  a.lex.PeekItem();
  if (!a.lex.IsChar(":")) return;
  a.diag.ReportWarning(a.diag.statementLine,
                       "END ends the source text here: the lines after it are not assembled");
  a.diag.Note(KeywordAsNameNote(tEND, written, "a label"));
}

}  // namespace krv
