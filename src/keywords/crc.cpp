#include "keywords/crc.h"

namespace krv {

static_assert(NameCRC("abc") == 0xC89D0064u);
static_assert(NameCRC("ABC") == 0x5E3A42EEu);
static_assert(NameCRC("") == 0xFFFFFFFFu);

}  // namespace krv
