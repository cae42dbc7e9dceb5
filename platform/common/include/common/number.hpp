// The one number writer every JSON document of the program uses: the shortest
// digits that read back to the same value, whole numbers with a fraction
// ("120.0"), and the exponent form ("1e16", "1.5e-7") only when the decimal
// exponent is below -5 or at least 16. Zero is "0.0", negative zero "-0.0".
// Numbers that are not finite have no JSON form; they are written "NaN",
// "inf" and "-inf", and JSON writers put null in their place.
#pragma once

#include <string>

namespace common {

std::string format_f64(double value);
void append_f64(std::string& out, double value);

// The same layout with the shortest digits that read back to the same float.
std::string format_f32(float value);
void append_f32(std::string& out, float value);

}  // namespace common
