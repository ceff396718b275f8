#pragma once
// Processor features that decide the vector level. Tests replace the source to force any
// combination of feature bits.

namespace vnt
{
struct CpuFeatures
{
    unsigned cpuid1Ecx = 0;  // CPUID leaf 1, ECX
    unsigned cpuid1Edx = 0;  // CPUID leaf 1, EDX
    unsigned long long xcr0 = 0; // XGETBV(0); 0 when OSXSAVE is clear
};

using CpuFeatureSource = CpuFeatures (*)();

// Reads CPUID and XGETBV of this machine.
CpuFeatures ReadCpuFeatures() noexcept;

// Replaces the feature source (null restores the real one). For tests; not thread-safe.
void SetCpuFeatureSource(CpuFeatureSource source) noexcept;

// The best level the features allow, capped at cap (0, 3, 4, 5 or 6).
int SelectLevel(const CpuFeatures& features, int cap) noexcept;
} // namespace vnt
