// The device directives: SETCPU, SETINSTSET and SETIOOFFSET.
#include <string>

#include "driver/assembler.h"
#include "statements/handlers.h"

namespace krv {

// SETCPU "name": the operand must be a string; EvalString reports anything
// else as a syntax error and yields the empty name, which no device has.
void HandleSetCpu(Assembler& a) {
  const std::string name = a.eval.EvalString();
  if (a.cpu.SelectDevice(name)) return;
  a.diag.ReportError(eCpuNotSupported);
  if (!a.diag.NoteWanted()) return;
  a.diag.Note("no device is named \"" + name + "\"; the devices are " + Cpu::DeviceNames());
  a.diag.Note(
      "each device also takes its longer names, such as tiny13 or attiny13 for t13, in upper or lower case");
}

// SETINSTSET n: the encoders use n as the feature set from here on; CPU_FLAGS
// keeps showing the selected device's flags.
void HandleSetInstSet(Assembler& a) { a.cpu.state.Flags = static_cast<uint32_t>(a.eval.EvalInteger()); }

// SETIOOFFSET n: a new I/O base for port operands, published as AVR_IO_BASE.
void HandleSetIoOffset(Assembler& a) {
  a.cpu.state.IoBase = a.eval.EvalInteger();
  a.symbols.DefineInternalInteger("AVR_IO_BASE", a.cpu.state.IoBase);
}

}  // namespace krv
