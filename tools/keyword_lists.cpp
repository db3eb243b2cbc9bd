// krv-keywords: prints every keyword spelling of the keyword table in upper
// case with its roles, one per line ("SUB instruction", "AND instruction
// operator"), for tools/gen_editors.py, which writes the editor keyword lists
// from it so that they follow the table.
#include <iostream>
#include <string>

#include "keywords/keywords.h"
#include "statements/keyword_roles.h"

int main() {
  krv::KeywordTable table;
  table.Build();
  table.ForEachSpelling([](std::string_view spelling, krv::TToken code) {
    if (spelling.empty() || spelling[0] < 'A' || spelling[0] > 'Z') return;  // the lower-case twin
    const krv::KeywordRoles r = krv::RolesOf(code);
    std::string line(spelling);
    if (r.reg) line += " register";
    if (r.instruction) line += " instruction";
    if (r.directive) line += " directive";
    if (r.function) line += " function";
    if (r.op) line += " operator";
    if (!r.reg && !r.instruction && !r.directive && !r.function && !r.op) line += " other";
    std::cout << line << '\n';
  });
  return 0;
}
