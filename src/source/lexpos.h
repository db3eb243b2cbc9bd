// Where the lexer reads, the scope that reading carries with it, and the kinds
// of items it delivers. Both are plain values: their texts are views into
// loaded lines or into the run's text pool, so saving and restoring them never
// allocates.
#pragma once
#include <cstdint>
#include <string_view>

#include "keywords/tokens.h"
#include "source/item_cache.h"

namespace krv {

enum TItem : uint8_t {
  I_Null = 0,     // end of the active source after its last end of line
  I_EOL = 1,      // end of line
  I_Keyword = 2,  // keyword
  I_Ident = 3,    // identifier
  I_Char = 4,     // operator or punctuation of one or two characters
  I_Integer = 5,  // integer number or character constant
  I_String = 6,   // string constant (text without the quotes)
  I_Float = 7,    // floating-point number
  I_Unknown = 8,  // malformed number
};

// The order keeps the fields that every item read loads (line, column, lineLength)
// apart from each other and from the ones it stores just before: a wide load
// over two recent narrow stores would wait for both to complete.
struct ReadingPosition {
  int32_t line = 0;            // lines consumed from the active source
  int32_t activeSource = 0;    // active-source index
  std::string_view lineText;   // text of the current line
  int32_t column = 1;          // next character to examine, from 1
  TItem item = I_Null;
  std::string_view itemText;   // text of the current item
  int32_t itemNumber = 0;
  TToken itemToken = tNil;
  bool peeked = false;         // current item read by look-ahead, not yet accepted
  int32_t itemLine = 0;        // line number of the current item
  int32_t lineLength = 0;      // length of lineText
  int32_t itemColumn = 1;      // column when the current item began
  // lineText when the current item began, kept by ends of lines only: no other
  // item leaves the line it began on (itemLine is its line number).
  std::string_view itemLineText;
  uint32_t itemHash = 0;       // name hash of itemText when item is I_Ident
  // Items read in this pass. Not beside itemLine, which every item sets too:
  // the two would be stored as one vector, which costs more than two stores.
  int32_t itemCount = 0;
  // The recorded item expected next on this line: a record of the current
  // line, the free slot after its last record, a barrier or kNoRecord.
  const TLexItem* expectedRecord = &kNoRecord;
};

// The scope that reading runs in: the label prefix and the segment that
// statements use, and the macro call whose parameters the lexer substitutes
// with the depth of the argument texts it has entered. It is kept apart from
// the position because the jumps of reading differ in what of it they take
// back with them.
struct Scope {
  std::string_view labelPrefix;  // label prefix of the procedure or expansion
  int32_t segment = 0;           // the selected segment
  int32_t activeMacro = 0;       // macro-call entry whose parameters are substituted
  int32_t argumentDepth = 0;     // depth of the argument-text stack
};

// The parts of the scope that a jump of the reading position keeps from before
// the jump; the other parts come with the saved place.
enum ScopeKeep : uint8_t {
  kKeepNothing = 0,
  kKeepSegment = 1,
  kKeepArgumentDepth = 2,
};

// A place that reading returns to: the position and the scope that held there.
struct SavedPlace {
  ReadingPosition position;
  Scope scope;
};

}  // namespace krv
