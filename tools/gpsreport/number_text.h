// Numbers as the report prints them.
#pragma once

#include <string>

namespace gpsreport {

// `value` with `decimals` places; a value that rounds to zero has no minus sign ("0.00", not
// "-0.00").
std::string Fixed(double value, int decimals);

}  // namespace gpsreport
