// Small helpers that give an expression result a new kind and value; shared
// by the operator levels and the built-in functions.
#pragma once
#include "expr/evaluator.h"

namespace krv {

inline void SetInt(ExprValue& r, int32_t v) {
  r.kind = kIntValue;
  r.Int = v;
  r.Str.clear();
}

inline void SetFloat(ExprValue& r, long double v) {
  r.kind = kFloatValue;
  r.Float = v;
  r.Str.clear();
}

}  // namespace krv
