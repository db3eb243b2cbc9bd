// The built-in functions of the expression language, called by the operand
// level when it meets a function keyword.
#include <algorithm>
#include <array>

#include "driver/assembler.h"
#include "expr/evaluator.h"

namespace krv {

namespace {

// Every keyword that names a built-in function.
constexpr std::array kFunctionKeywords = {
    // mathematics and conversions
    tSIN, tCOS, tTAN, tASIN, tACOS, tATAN, tLOG, tLN, tEXP, tSQRT,
    tINT, tFRAC, tFLT, tROUND, tABS, tLENGTH,
    // prefix functions without parentheses
    tLOW, tHIGH, tWORD,
    // symbol queries
    tDEF, tENABLED, tREFERENCED,
    // random numbers, flash checksums, bitmaps, text encoders
    tRAND, tSUM_FLASH, tXOR_FLASH, tBITMAP, tINVBITMAP,
    tMORSE, tROMAN, tINTTOPMID, tPMIDTOINT,
};

}  // namespace

bool Evaluator::IsFunctionKeyword(TToken t) {
  return std::find(kFunctionKeywords.begin(), kFunctionKeywords.end(), t) != kFunctionKeywords.end();
}

void Evaluator::EvalFunction(TExpRes& r) {
  // The built-in functions are added here; until then a function keyword is
  // a syntax error and the operand stays the integer 0.
  (void)r;
  Fail(eSyntaxError);
}

}  // namespace krv
