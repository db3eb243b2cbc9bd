// The raw binary writer: the bytes of the range, nothing else.
#include <string>

#include "output/writers.h"

namespace krv {

bool WriteBinary(const WriterInputs& a, const OutputRequest& def, std::string& bytes) {
  bytes.assign(RequestedBytes(a, def));
  return true;
}

}  // namespace krv
