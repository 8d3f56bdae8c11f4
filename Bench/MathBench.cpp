// The math library's hot operations against a plain scalar implementation of
// the same arithmetic, over the same batch of inputs: matrix product, general
// inverse and quaternion slerp of the newer engine, and the older engine's
// matrix product.
#include "Core/x/xMath3.h"
#include "Engine/Math/Matrix.h"
#include "Engine/Math/Quaternion.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// One benchmark iteration handles this many items, and the item counts below multiply by it.
constexpr int kBatch = 256;

// A plain affine matrix: four logical rows of three floats, row vectors.
struct PlainMatrix
{
    // Rows 0 to 2 are the 3x3 part and row 3 is the translation; the fourth column is taken as 0,
    // 0, 0, 1 and not stored.
    float m[4][3];
};

struct PlainQuat
{
    float x, y, z, w;
};

// The output is written while the inputs are still being read, so out must be neither a nor b.
// Only row 3 adds b's translation: a moving by 1 in x, then b moving by 5 with no rotation, gives
// 1 * 1 + 5 = 6.
void PlainMul(PlainMatrix& out, const PlainMatrix& a, const PlainMatrix& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
        {
            float sum = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
            if (i == 3)
                sum += b.m[3][j];
            out.m[i][j] = sum;
        }
}

// Cofactors over the determinant; translation through the new 3x3 part.
void PlainInvert(PlainMatrix& out, const PlainMatrix& a)
{
    const float(*m)[3] = a.m;
    // The cofactors are named by their place in the inverse, already transposed: c01 is built from
    // rows 0 and 2 of the input. They can therefore go straight into r.
    const float c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float c01 = m[0][2] * m[2][1] - m[0][1] * m[2][2];
    const float c02 = m[0][1] * m[1][2] - m[0][2] * m[1][1];
    const float c10 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float c11 = m[0][0] * m[2][2] - m[0][2] * m[2][0];
    const float c12 = m[0][2] * m[1][0] - m[0][0] * m[1][2];
    const float c20 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const float c21 = m[0][1] * m[2][0] - m[0][0] * m[2][1];
    const float c22 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    // The determinant, expanded along row 0 with the cofactors already at hand. It must not be
    // zero, as there is no test before the division.
    const float inv = 1.0f / (m[0][0] * c00 + m[0][1] * c10 + m[0][2] * c20);
    const float r[3][3] = {{c00 * inv, c01 * inv, c02 * inv}, {c10 * inv, c11 * inv, c12 * inv},
                           {c20 * inv, c21 * inv, c22 * inv}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = r[i][j];
    // Undoes the translation after the 3x3 part is inverted: a scale of 2 with a move of 4 in x
    // gives a scale of 0.5 and a move of -(4 * 0.5) = -2, which takes 6 back to 1.
    for (int j = 0; j < 3; ++j)
        out.m[3][j] = -(m[3][0] * r[0][j] + m[3][1] * r[1][j] + m[3][2] * r[2][j]);
}

// The older engine's product written out: o = a*b, pos through b.
void PlainXMul(xMat4x3& o, const xMat4x3& a, const xMat4x3& b)
{
    const xVec3* ar[4] = {&a.left, &a.up, &a.at, &a.pos};
    xVec3* orow[4] = {&o.left, &o.up, &o.at, &o.pos};
    // All four rows are computed here before o is written, so o may be the same matrix as a or b.
    xVec3 r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = {ar[i]->x * b.left.x + ar[i]->y * b.up.x + ar[i]->z * b.at.x,
                ar[i]->x * b.left.y + ar[i]->y * b.up.y + ar[i]->z * b.at.y,
                ar[i]->x * b.left.z + ar[i]->y * b.up.z + ar[i]->z * b.at.z};
    r[3] += b.pos;
    for (int i = 0; i < 4; ++i)
        *orow[i] = r[i];
    o.flags = 0;
}

// Expects unit quaternions, so that the dot product is the cosine of the angle between them. b is
// taken by value because it may be negated.
void PlainSlerp(PlainQuat& out, const PlainQuat& a, PlainQuat b, float t)
{
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative are the same rotation; flipping b takes the shorter way round.
    if (d < 0.0f)
    {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa = 1.0f - t, wb = t;
    // Close to 1 the sine nears zero and the division loses precision, and rounding could even
    // push d past 1, where acos has no answer; the linear weights stay there. For d = 0.5 and t =
    // 0.3 the angle is 60 degrees and the weights are about 0.773 and 0.357.
    if (d < 0.9995f)
    {
        const float theta = std::acos(d);
        const float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    out = {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
    // The linear weights cut across the arc and give a length slightly below 1; after the sine
    // weights this only takes up rounding.
    const float n = 1.0f / std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w);
    out = {out.x * n, out.y * n, out.z * n, out.w * n};
}

// The same random inputs in both forms.
struct Inputs
{
    Inputs()
    {
        // The fixed seed repeats the same inputs from run to run with the same standard library.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> u(-2.0f, 2.0f);
        for (int i = 0; i < kBatch; ++i)
        {
            // k is 0 for the first operand and 1 for the second; the inverse benchmarks read only
            // the first.
            for (int k = 0; k < 2; ++k)
            {
                PlainMatrix p;
                for (auto& row : p.m)
                    for (float& f : row)
                        f = u(rng);
                p.m[0][0] += 4.0f; // keep it well away from singular
                p.m[1][1] += 4.0f;
                p.m[2][2] += 4.0f;
                plain[k].push_back(p);
                // The braces zero the fields that are not assigned below, flags among them.
                xMat4x3 x{};
                x.left = {p.m[0][0], p.m[0][1], p.m[0][2]};
                x.up = {p.m[1][0], p.m[1][1], p.m[1][2]};
                x.at = {p.m[2][0], p.m[2][1], p.m[2][2]};
                x.pos = {p.m[3][0], p.m[3][1], p.m[3][2]};
                older[k].push_back(x);
                engine[k].emplace_back(p.m[0][0], p.m[0][1], p.m[0][2], p.m[1][0], p.m[1][1], p.m[1][2], p.m[2][0],
                                       p.m[2][1], p.m[2][2], p.m[3][0], p.m[3][1], p.m[3][2]);
                // The order in which the four arguments are drawn is up to the compiler, so the
                // plain form is copied from the finished q instead of being drawn again.
                Math::Quaternion q(u(rng), u(rng), u(rng), u(rng));
                q.v.Normalize();
                quat[k].push_back(q);
                plainQuat[k].push_back({q.v.x(), q.v.y(), q.v.z(), q.v.w()});
            }
        }
    }

    // Slot [k][i] holds the same values in plain, engine and older, and likewise in plainQuat and
    // quat; the pushes above must stay in step.
    std::vector<PlainMatrix> plain[2];
    std::vector<Math::Matrix43> engine[2];
    std::vector<xMat4x3> older[2];
    std::vector<PlainQuat> plainQuat[2];
    std::vector<Math::Quaternion> quat[2];
};

const Inputs& GetInputs()
{
    // Built on the first call and shared by the benchmarks, which fetch it before their timed
    // loops so that its cost is not measured.
    static const Inputs inputs;
    return inputs;
}

void MatMul_baseline(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    std::vector<PlainMatrix> out(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            PlainMul(out[i], in.plain[0][i], in.plain[1][i]);
        // Makes the results count as used and memory as read, or the compiler could drop the
        // stores and the arithmetic behind them.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Turns the rate into single products: 1,000 iterations count as 256,000 items.
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void MatMul_qx(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    std::vector<Math::Matrix43> out(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            Math::Mul(out[i], in.engine[0][i], in.engine[1][i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void Invert_baseline(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    std::vector<PlainMatrix> out(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            PlainInvert(out[i], in.plain[0][i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void Invert_qx(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    std::vector<Math::Matrix43> out(kBatch);
    for (auto _ : state)
    {
        // PlainInvert does not test for a singular matrix either.
        for (int i = 0; i < kBatch; ++i)
            Math::Invert(out[i], in.engine[0][i], Math::HintInvertible);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void Slerp_baseline(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    std::vector<PlainQuat> out(kBatch);
    for (auto _ : state)
    {
        // The random pairs can have a dot product of either sign, so the flip of b is part of what
        // is timed.
        for (int i = 0; i < kBatch; ++i)
            PlainSlerp(out[i], in.plainQuat[0][i], in.plainQuat[1][i], 0.3f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void Slerp_qx(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    std::vector<Math::Quaternion> out(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            Math::Slerp(out[i], in.quat[0][i], in.quat[1][i], 0.3f);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void xMatMul_baseline(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    std::vector<xMat4x3> out(kBatch);
    for (auto _ : state)
    {
        // The output is separate from both operands here, though PlainXMul would allow sharing.
        for (int i = 0; i < kBatch; ++i)
            PlainXMul(out[i], in.older[0][i], in.older[1][i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void xMatMul_qx(benchmark::State& state)
{
    const Inputs& in = GetInputs();
    std::vector<xMat4x3> out(kBatch);
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            xMat4x3Mul(&out[i], &in.older[0][i], &in.older[1][i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The two halves of each name pair a baseline with its counterpart, and registering them side by
// side puts them next to each other in the report.
BENCHMARK(MatMul_baseline)->Name("MatMul/baseline");
BENCHMARK(MatMul_qx)->Name("MatMul/qx");
BENCHMARK(Invert_baseline)->Name("Invert/baseline");
BENCHMARK(Invert_qx)->Name("Invert/qx");
BENCHMARK(Slerp_baseline)->Name("Slerp/baseline");
BENCHMARK(Slerp_qx)->Name("Slerp/qx");
BENCHMARK(xMatMul_baseline)->Name("xMatMul/baseline");
BENCHMARK(xMatMul_qx)->Name("xMatMul/qx");

} // namespace
