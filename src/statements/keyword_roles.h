// What each keyword is (an instruction, a directive, a register, a function,
// an operator word), for the notes that explain a keyword used as a name and
// offer the nearest keyword to a misspelt one, and for the editor keyword
// lists, which are generated from the same answers.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "keywords/tokens.h"

namespace krv {

class KeywordTable;

struct KeywordRoles {
  bool instruction = false;  // a mnemonic
  bool directive = false;    // starts a statement and is no instruction
  bool reg = false;          // r0 to r31, X, Y, Z
  bool function = false;     // a built-in function
  bool op = false;           // an operator word (AND, MOD, SHL, ...)
};

// Defined with the dispatch table, which knows the statement keywords.
KeywordRoles RolesOf(TToken t);
// RolesOf(t).instruction alone, without the look-ups of the other roles.
bool IsInstructionKeyword(TToken t);

// "SEND ends a STRUCT", "SUB is an instruction": what the keyword does, in a
// few words, with its upper-case spelling `name`.
std::string KeywordRole(TToken t, std::string_view name);

// The note for keyword `t`, written `written`, used where `what` (a label, a
// macro parameter, ...) was meant: "'send' is a keyword (SEND ends a STRUCT)
// and cannot be a label; rename it".
std::string KeywordAsNameNote(TToken t, std::string_view written, std::string_view what);

// The instructions and directives whose spelling is nearest to `word` (case
// is ignored), nearest first, when one is near enough to be a misspelling;
// at most three, in upper case.
std::vector<std::string> NearestStatementKeywords(const KeywordTable& keywords, std::string_view word);

}  // namespace krv
