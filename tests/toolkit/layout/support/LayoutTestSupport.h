#pragma once

#include "toolkit/layout/LayoutDiagnostics.h"

#include <string>
#include <vector>

namespace vantor::Layout::test
{
// Collects the layout engine's debug lines while it lives, instead of writing them out.
class CapturedLines
{
public:
    CapturedLines();
    ~CapturedLines();

    const std::vector<std::string>& lines() const { return captured; }
    void clear() { captured.clear(); }
    // The lines joined by "\n", for readable assertion failures.
    std::string text() const;

private:
    std::vector<std::string> captured;
    DebugSink previous;
};
} // namespace vantor::Layout::test
