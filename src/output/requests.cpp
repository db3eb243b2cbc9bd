#include "output/requests.h"

#include "driver/assembler.h"

namespace krv {

void Output::ResetRequests() {}
bool Output::WriteRequests() { return true; }

}  // namespace krv
