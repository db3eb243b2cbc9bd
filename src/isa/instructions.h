// The handlers of the instructions that are not jumps or branches (those are
// in isa/branches.h). Each takes the instruction's collaborators; its keyword
// is the current, accepted item.
#pragma once
#include <array>
#include <cstdint>

namespace krv {

struct Isa;

using IsaHandler = void (*)(Isa&);

// Data transfer instructions (isa/transfer.cpp).
void HandleLd(Isa& a);
void HandleLdw(Isa& a);
void HandleMovw(Isa& a);
void HandleLpm(Isa& a);
void HandleElpm(Isa& a);
void HandlePush(Isa& a);
void HandlePop(Isa& a);

// Arithmetic, logic, bit and I/O instructions (isa/encoders.cpp): every
// keyword of their encoder table.
void HandleInstruction(Isa& a);
// The families of the encoder table. HandleInstruction passes a keyword on to
// the handler of its family; the statement loop calls that handler directly.
inline constexpr int kInstructionFamilies = 22;
// The family of `token`, or -1 when the token is not in the encoder table.
int InstructionFamily(int32_t token);
extern const std::array<IsaHandler, kInstructionFamilies> kFamilyHandlers;

// The opcode of RET, which RETP plants as well.
inline constexpr int32_t kRetOpcode = 0x9508;

}  // namespace krv
