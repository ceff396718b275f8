#include "buffers/CTBuffer.h"

// The sample and counter buffers are built here once, so the library checks the template.
template class CTBuffer<float>;
template class CTBuffer<int>;
