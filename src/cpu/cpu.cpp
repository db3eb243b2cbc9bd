#include "cpu/cpu.h"

#include "driver/assembler.h"

namespace krv {

void Cpu::PassSetup() {}

}  // namespace krv
