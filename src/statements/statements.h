// The statement loop: one call of AssemblePass is one pass over the program.
// It resets the per-pass state, reads statements item by item, gives pending
// labels their values and dispatches keywords to their handlers.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "keywords/tokens.h"
#include "statements/blocks.h"

namespace krv {

class Assembler;
struct Symbol;

using KeywordHandler = void (*)(Assembler&);

// How a keyword treats a label pending at the start of its statement.
enum class LabelUse : uint8_t {
  DefineFirst,  // the label takes the PC before the keyword acts
  OwnsLabel,    // the handler takes the pending label over
  NoStatement,  // the keyword cannot start a statement: error 201
};

struct KeywordAction {
  LabelUse label = LabelUse::NoStatement;
  KeywordHandler handler = nullptr;
};

class Statements {
 public:
  explicit Statements(Assembler& a);

  void AssemblePass();
  // The per-pass initialisation, on its own for tests that read a source
  // without running the loop.
  void BeginPass();

  Symbol* pendingLabel = nullptr;
  bool endOfText = false;
  Blocks blocks;
  // Macro expansions begun in this pass: the number of each one makes the
  // prefix of its local labels. No restored reading position touches it,
  // so an expansion in a repeated body gets a new prefix every time.
  int32_t expansions = 0;
  // The statement carried a label that was defined before its keyword ran;
  // the block keywords refuse one.
  bool labelOnLine = false;

  // The current statement, as the opener of a block.
  TOpener Here() const;

  // Gives the pending label the current PC and clears it. Inline: most
  // statements have no label, and the call alone would cost them more than
  // the test.
  void DefinePendingLabel() {
    if (pendingLabel) DefineLabelNow();
  }

 private:
  void BuildDispatch();
  void DefineLabelNow();
  void Statement();
  void Keyword();
  void Punctuation();
  // Reports the procedure opened in the source that is ending, if any.
  void CheckProcClosed(std::string_view outerPrefix);
  void ReportUnclosedBlocks();
  // Notes for an error of the statement: a keyword at its start that was
  // meant as a name (written as `word` from column `at` of `line`), or a
  // name without ":" before it that was meant as an instruction.
  void NoteKeywordAsName(TToken t, std::string_view word, std::string_view line, int32_t at);
  void NoteUnknownStatement(std::string_view name);

  Assembler& a_;
  std::array<KeywordAction, kTokenCount> actions_{};
  std::string labelName_;  // reused buffer for prefixed label names
  // The name of the pending label as written, when it had no ":" and could be
  // a misspelt instruction; empty otherwise.
  std::string_view pendingText_;
  // Where the last label was completed by ":", to tell that a later keyword
  // on the same line carries a label too.
  int32_t colonLabelLine_ = -1, colonLabelSrc_ = -1;
};

}  // namespace krv
