// The box conversion of culling and the math module, which fills the binomial
// table at start-up.
#include "Engine/Math/MathUtil.h"

#include "Engine/Math/Matrix.h"
#include "Engine/System/Module.h"

namespace Math {

int binomTriangle[kBinomRows * (kBinomRows + 1) / 2];

void ConvertOBBToAABB(Vector& outMin, Vector& outMax, const Vector& boxMin, const Vector& boxMax, const Matrix43& m)
{
    Vector centre, half;
    Add(centre, boxMin, boxMax);
    Mul(centre, centre, 0.5f);
    Sub(half, boxMax, boxMin);
    Mul(half, half, 0.5f);

    Vector worldCentre;
    Mul(worldCentre, centre, m);
    // Half extent along world axis j: the box's half extents projected with the
    // absolute values of the j components of the three axes.
    Vector worldHalf;
    for (int j = 0; j < 3; ++j)
    {
        const float* row = m.v[j].data;
        worldHalf.data[j] =
            std::fabs(row[0]) * half.data[0] + std::fabs(row[1]) * half.data[1] + std::fabs(row[2]) * half.data[2];
    }
    worldHalf.data[3] = 0.0f;
    Sub(outMin, worldCentre, worldHalf);
    Add(outMax, worldCentre, worldHalf);
}

void StartupMathUtil()
{
    int* row = binomTriangle;
    const int* prev = nullptr;
    for (int n = 0; n < kBinomRows; ++n)
    {
        row[0] = 1;
        row[n] = 1;
        for (int k = 1; k < n; ++k)
            row[k] = prev[k - 1] + prev[k];
        prev = row;
        row += n + 1;
    }
}

namespace {

class MathModule : public System::Module
{
public:
    MathModule() { events.stage[0] = EB_STARTUP; }
    void Startup(int) override { StartupMathUtil(); }
};

MathModule s_mathModule;
System::ModuleRegistrator s_mathRegistrator(&s_mathModule, "MathModule");

} // namespace

} // namespace Math
