#pragma once
// Marker interface of the library's equaliser sections; the operations live on CEQ.

namespace vCANTUS
{
class CEqIf
{
public:
    virtual ~CEqIf() = default;
};
} // namespace vCANTUS
