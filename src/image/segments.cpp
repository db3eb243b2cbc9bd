/*
 * Returns the default segment to its initial state.
 */
#include "image/segments.h"

namespace krv {

// Named segments and count carry over untouched.
void Segments::ResetPass() { table[0] = TSegment{}; }

}  // namespace krv
