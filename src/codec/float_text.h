// The general decimal text of a float, as the print directives and the symbol
// file write it.
#pragma once
#include <string>

namespace krv::codec {

// Up to 15 significant digits with trailing zeros and an unneeded decimal
// point dropped; "." as the decimal separator. Scientific form ("1.5E20",
// "2E-6") when the decimal exponent is 15 or more or the magnitude is below
// 0.00001. Infinities and NaN give "INF", "-INF" and "NAN".
std::string FloatText(long double value);

}  // namespace krv::codec
