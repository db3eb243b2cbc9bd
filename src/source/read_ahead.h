// Reading a source's lines into item records before the first pass comes to
// them. The records of a line depend on nothing but its characters, so they
// can be made in one tight loop (and, for a large source, on several threads
// at once) instead of item by item while the first pass parses: the first
// pass then takes its items back like the later ones do.
#pragma once

namespace krv {

class KeywordTable;
class SymbolTable;
class TextPool;
struct TSource;

// Records every line of `src` whose items all are of the kinds the lexer
// records, exactly as the lexer would record them; lines with another item
// are left for the lexer to record when it reads them. With `threads`, a
// large text is read in parts on several threads. Needs the keyword table
// built and the symbol table's name hash fixed.
void ReadAhead(const TSource& src, const KeywordTable& keywords, const SymbolTable& symbols, TextPool& texts,
               bool threads);

}  // namespace krv
