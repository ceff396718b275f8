/*
 * Declares a create and destroy pair for each processor level. Each destroy frees only objects of
 * exactly its own class, so an object must be released through the level that created it.
 */
#pragma once
// Create and destroy functions of each level's FFT class: table entries 36 and 37.

class CvntfFFT_If;

int vntfCreateFFTGen(CvntfFFT_If** out, int frameSize, int zeroPadFactor, int windowType);
int vntfDestroyFFTGen(CvntfFFT_If** p);
int vntfCreateFFTSSE2(CvntfFFT_If** out, int frameSize, int zeroPadFactor, int windowType);
int vntfDestroyFFTSSE2(CvntfFFT_If** p);
int vntfCreateFFTSSE3(CvntfFFT_If** out, int frameSize, int zeroPadFactor, int windowType);
int vntfDestroyFFTSSE3(CvntfFFT_If** p);
int vntfCreateFFTSSE4(CvntfFFT_If** out, int frameSize, int zeroPadFactor, int windowType);
int vntfDestroyFFTSSE4(CvntfFFT_If** p);
int vntfCreateFFTAVX(CvntfFFT_If** out, int frameSize, int zeroPadFactor, int windowType);
int vntfDestroyFFTAVX(CvntfFFT_If** p);
