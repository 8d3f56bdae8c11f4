// The hose's jet drawn as a line strip while no arc effect in the scene draws
// it: the curve's rows of the jet, as far as its cut, through an immediate
// geometry of the level ("QX_HoseJet_Ref", a prototype whose first geometry
// takes ImmediateVertex), one strip a frame.
#pragma once

namespace World {
class ImmediatePrototypeEntity;
}

class zQXPlayerHoseMode;

class zQXPlayerHoseJet
{
public:
    // The level's jet prototype; without one nothing is drawn.
    void Init();
    // This frame's strip through the jet's rows as `hose` last laid them out.
    void Draw(const zQXPlayerHoseMode& hose) const;
    // The curve's rows (0, then 4k - 1) that lie before the first hidden row
    // `cut`, in order, into `rows`; their count.
    static int VisibleCurveRows(int cut, int* rows);

    World::ImmediatePrototypeEntity* proto = nullptr;
};
