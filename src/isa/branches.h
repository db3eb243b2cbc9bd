// Jumps, calls and branches: relative, absolute and automatic jumps and calls,
// the status-bit branches and the sixteen conditional branches, which extend
// themselves into an inverted branch over a relative jump when their target is
// out of reach.
#pragma once
#include <cstdint>
#include <vector>

namespace krv {

struct Isa;

// The form each conditional branch had when it was last assembled. The table
// lives for the whole run, so a pass can tell that a branch changed form (or
// that its slot now belongs to another statement) since the previous pass; the
// index numbers the conditional branches of the current pass in source order.
class BranchForms {
 public:
  static constexpr int32_t kLastIndex = 65536;  // shared by every branch beyond

  struct TEntry {
    bool extended = false;
    int32_t StatementNumber = 0;
  };

  // The table grows with the index (up to kLastIndex + 1 entries), so that a
  // source with few branches does not clear half a megabyte at start-up.
  BranchForms() : table(1) {}

  // Records the form of the branch at the current index, reports whether it
  // differs from the record of the previous pass, and advances the index.
  bool Record(bool extended, int32_t statementNumber);
  // Advances the index without recording; false when the table is full.
  bool Advance();

  std::vector<TEntry> table;
  int32_t branchIndex = 0;   // reset at the start of every pass
};

// The keyword handlers; each chooses its opcode by the keyword just accepted.
void HandleRelativeJump(Isa& a);       // RJMP, RJP, RCALL
void HandleAbsoluteJump(Isa& a);       // JMP, CALL
void HandleAutoJump(Isa& a);           // JP, BRA, BSR
void HandleStatusBranch(Isa& a);       // BBS (BRBS), BBC (BRBC)
void HandleConditionalBranch(Isa& a);  // BEQ, BNE, ... in all spellings

}  // namespace krv
