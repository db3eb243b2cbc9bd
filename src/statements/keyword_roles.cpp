/*
 * Builds the wording for notes about keywords that clash with names, and picks keywords close to a
 * misspelt word. A role is looked up first in a table of specific phrases, then falls back to the
 * general flags from RolesOf, so every token gets some text. The rename note wraps that phrase.
 * Suggestions take a separate path: the upper-cased word is compared by edit distance with the
 * table's instruction and directive spellings, and only the closest ones are returned. Nothing is
 * kept between calls.
 */
#include "statements/keyword_roles.h"

#include <algorithm>

#include "expr/evaluator.h"
#include "keywords/keywords.h"

namespace krv {

namespace {

// The keywords that most often meet a name by accident, with what they do.
struct Role {
  TToken token;
  std::string_view text;  // follows the keyword's name
};

constexpr Role kRoles[] = {
    {tSEND, "ends a STRUCT"},
    {tSTRUCT, "starts a structure"},
    {tNEXT, "ends a FOR loop"},
    {tFEND, "ends a FOR loop"},
    {tFOR, "starts a FOR loop"},
    {tTO, "belongs to FOR"},
    {tSTEP, "belongs to FOR"},
    {tEND, "ends the source text"},
    {tLOOP, "starts a LOOP block"},
    {tLEND, "ends a LOOP block"},
    {tREPEAT, "starts a REPEAT block"},
    {tUNTIL, "ends a REPEAT block"},
    {tWHILE, "starts a WHILE block"},
    {tWEND, "ends a WHILE block"},
    {tIF, "starts conditional assembly"},
    {tELSE, "belongs to IF"},
    {tELSEIF, "belongs to IF"},
    {tELIF, "belongs to IF"},
    {tENDIF, "ends an IF block"},
    {tSWITCH, "starts a SWITCH"},
    {tCASE, "is a branch of a SWITCH"},
    {tDEFAULT, "is the last branch of a SWITCH"},
    {tENDCASE, "ends a CASE of a SWITCH"},
    {tENDSWITCH, "ends a SWITCH"},
    {tMACRO, "defines a macro"},
    {tMEND, "ends a macro"},
    {tPROC, "starts a procedure"},
    {tPEND, "ends a procedure"},
    {tSPACE, "reserves bytes"},
    {tDS, "reserves bytes"},
    {tDB, "plants bytes"},
    {tDW, "plants words"},
    {tDL, "plants long words"},
    {tDISP, "moves the program counter"},
    {tORG, "sets the program counter"},
    {tALIGN, "aligns the program counter"},
    {tSEGMENT, "selects a segment"},
    {tINCLUDE, "includes a source file"},
    {tX, "is the pointer register r27:r26"},
    {tY, "is the pointer register r29:r28"},
    {tZ, "is the pointer register r31:r30"},
    {tLOW, "is a function: the low byte"},
    {tHIGH, "is a function: the high byte"},
    {tWORD, "is a function: the low word"},
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Edits (insert, delete, replace, swap of neighbours) that turn a into b.
size_t Distance(std::string_view a, std::string_view b) {
  // Three rows of the distance table are enough: `row` is being filled for the first i characters
  // of a, `prev` holds i - 1 and `before` holds i - 2, which only the swap case reads.
  std::vector<size_t> before(b.size() + 1), prev(b.size() + 1), row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + cost});
      // Swapped neighbours cost one edit instead of two: for SWPA against SWAP the last cell takes
      // before[2] + 1 = 1, where replacing both letters would give 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // After both swaps `before` holds row i - 1 and `prev` row i; `row` gets the oldest buffer,
    // whose cells are all overwritten in the next round.
    before.swap(prev);
    prev.swap(row);
  }
  // The rotation has left the last finished row in `prev`; for an empty a it is still the starting
  // row, giving b.size() insertions.
  return prev[b.size()];
}

}  // namespace

std::string KeywordRole(TToken t, std::string_view name) {
  std::string text(name);
  text += ' ';
  for (const Role& r : kRoles) {
    if (r.token == t) return text += r.text;
  }
  const KeywordRoles roles = RolesOf(t);
  // The order decides the wording when several flags are set: the pairs must be tested before
  // their single roles, or the second role would be lost.
  if (roles.reg) return text += "is a register";
  if (roles.instruction && roles.op) return text += "is an instruction and an operator";
  if (roles.instruction) return text += "is an instruction";
  if (roles.function && roles.directive) return text += "is a function and a directive";
  if (roles.function) return text += "is a function";
  if (roles.op) return text += "is an operator";
  if (roles.directive) return text += "is a directive";
  return text += "is a keyword";
}

std::string KeywordAsNameNote(TToken t, std::string_view written, std::string_view what) {
  std::string name(written);
  // Registers read best as written in the manual (r16), the rest in upper case.
  if (!(t >= tR0 && t <= tR31)) {
    for (char& c : name) c = Upper(c);
  }
  std::string text = "'" + std::string(written) + "' is a keyword (" + KeywordRole(t, name) + ") and cannot be ";
  text += what;
  return text += "; rename it";
}

std::vector<std::string> NearestStatementKeywords(const KeywordTable& keywords, std::string_view word) {
  std::string upper(word);
  for (char& c : upper) c = Upper(c);
  // One edit in a short word, two in a longer one: beyond that the offer is
  // more often another word than the one meant.
  if (upper.size() < 3) return {};  // too short to tell a misspelling from another word
  const size_t reach = upper.size() <= 4 ? 1 : 2;
  struct Candidate {
    size_t distance;
    std::string_view spelling;
  };
  std::vector<Candidate> found;
  keywords.ForEachSpelling([&](std::string_view spelling, TToken code) {
    if (spelling.empty() || spelling[0] < 'A' || spelling[0] > 'Z') return;  // the lower-case twin
    const KeywordRoles roles = RolesOf(code);
    if (!roles.instruction && !roles.directive) return;
    // The difference in length is the least number of edits possible, so hopeless spellings are
    // dropped before the costlier Distance; subtracting the smaller size keeps the unsigned result
    // from wrapping.
    const size_t gap = spelling.size() > upper.size() ? spelling.size() - upper.size() : upper.size() - spelling.size();
    if (gap > reach) return;
    const size_t d = Distance(upper, spelling);
    // Distance 0 is the word itself, which is no correction.
    if (d > 0 && d <= reach) found.push_back({d, spelling});
  });
  // Stable, so equally near spellings stay in the order the table delivered them.
  std::stable_sort(found.begin(), found.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  std::vector<std::string> names;
  for (const Candidate& c : found) {
    // Only ties for the best distance are offered: distances 1, 1, 2 yield two names.
    if (names.size() == 3 || c.distance > found[0].distance) break;
    names.emplace_back(c.spelling);
  }
  return names;
}

}  // namespace krv
