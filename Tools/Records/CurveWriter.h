// Baking a curve through points into a Curve record: a Catmull-Rom cubic per
// pair of neighbouring points in the form Math::CubicSpline reads
// (P(u) = 0.5 (c0 + u c1 + u^2 c2 + u^3 c3)), the cumulative length at each
// segment's end, the curve parameter (the fraction of the whole length) at
// each joint, and the curve's bounds.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <vector>

namespace Tools {

struct CurveDesc
{
    std::vector<std::array<float, 3>> points;
    // A loop: a last segment joins the last point to the first, and every
    // segment takes its tangents from its neighbours round the loop. An open
    // curve's end tangents come from the points mirrored about its ends.
    bool closed = false;
};

// The Curve record in its JSON form (Tools::WriteRecord). Throws naming
// `where` for fewer than two points (three for a loop), a coordinate that is
// not finite, and two neighbouring points at one place (a segment without
// length; a loop's first point is not repeated at its end).
nlohmann::json CurveRecord(const CurveDesc& desc, const std::string& where);

} // namespace Tools
