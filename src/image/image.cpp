#include "image/image.h"

#include <algorithm>

#include "driver/assembler.h"

namespace krv {

Image::Image(Assembler& a) : a_(a), code_(kCodeSize, 0xFF), second_(0x10000, 0xFF) {}

void Image::ClearImage() {
  std::fill(code_.begin(), code_.end(), 0xFF);
  std::fill(second_.begin(), second_.end(), 0xFF);
  std::fill(std::begin(third_), std::end(third_), 0);
  std::fill(std::begin(fourth_), std::end(fourth_), 0);
}

}  // namespace krv
