// A place source's projection parameters "procs": the ellipsoid "CS" (a name or [a, 1/f]), the
// central meridian "CL" (degrees as a decimal or "d:m[:s]" text), false easting "FE" and false
// northing "FN"; the scale factor is always 1.
#pragma once
#include "nkfcu/NkGeoCoordSys.h"
#include "nkfcu/NkJson.h"
#include "nkfcu/NkString.h"

namespace nkquery {

// Degrees of a "d", "d:m" or "d:m:s" text (minutes and seconds are added, also to negative
// degrees); a text starting with ":" gives 9999, which no range check accepts.
double ParseDegreesText(const NkWChar* text);

// Sets the projection, or answers false with the reason in errorText (first failing member).
bool ReadProjectionParams(CMyJsonObj& procs, CNkProCoordinateSystem& projection,
                          CNkString& errorText);

}  // namespace nkquery
