// Output requests recorded by the output directives in the output pass, and
// the writing of the requested files after the final pass.
#pragma once
#include <cstdint>
#include <string>

namespace krv {

class Assembler;

class Output {
 public:
  explicit Output(Assembler& a) : a_(a) {}
  void ResetRequests();
  // Writes every recorded request; false when a file could not be written.
  bool WriteRequests();

 private:
  Assembler& a_;
};

}  // namespace krv
