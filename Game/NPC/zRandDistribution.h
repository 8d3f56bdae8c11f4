// Random numbers with a shape: gamma variates drawn from the older engine's
// random generator, which the swarms use to space their spawns (a gamma
// interval of shape 4 is rarely much shorter or longer than its mean).
#pragma once

// A gamma variate of shape `shape` scaled to the mean `mean`, kept within
// [mean / spread, mean * spread]. A shape of 0 or less gives the mean.
float zRandDist_Gamma(float shape, float mean, float spread);
// A gamma variate of integer shape n (mean n): -ln of a product of n uniform
// numbers for n below 12 (1e38 when the product is exactly 0), else the
// large-shape method.
float zRandDist_Gamma_Int(unsigned int n);
// A gamma variate of shape a in (0, 1) by rejection.
float zRandDist_Gamma_Frac(float a);
// A gamma variate of shape a > 1 by rejection against a Cauchy envelope.
float zRandDist_Gamma_Large(float a);
