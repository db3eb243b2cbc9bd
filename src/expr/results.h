// Small helpers that give an expression result a new kind and value; shared
// by the operator levels and the built-in functions.
#pragma once
#include "expr/evaluator.h"

namespace krv {

inline void SetInt(TExpRes& r, int32_t v) {
  r.Sort = erInteger;
  r.Int = v;
  r.Str.clear();
}

inline void SetFloat(TExpRes& r, long double v) {
  r.Sort = erFloat;
  r.Float = v;
  r.Str.clear();
}

}  // namespace krv
