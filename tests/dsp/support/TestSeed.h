#pragma once
// Seed for randomised tests: random each run and printed, or fixed by VNT_SEED to repeat one.

unsigned TestSeed();
