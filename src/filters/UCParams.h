// Reading a filter's parameter block into its typed record: the one place that checks a
// block's presence and size before its bytes are copied.
#pragma once

#include <cstring>
#include <type_traits>

// How a parameter block must measure against the record read from its start.
enum class UCParamFit {
    Exact,   // the block is the record
    AtLeast, // the record leads a block that may be longer (the correction filter shares its
             // block with its inner filters)
};

// Copies the record P from the start of a parameter block; false without a block or when the
// block's size does not fit P.
template <class P>
inline bool UCReadParams(int paramSize, const void* params, P* out,
                         UCParamFit fit = UCParamFit::Exact)
{
    static_assert(std::is_trivially_copyable_v<P>, "parameter records are plain bytes");
    const int need = static_cast<int>(sizeof(P));
    if (!params || (fit == UCParamFit::Exact ? paramSize != need : paramSize < need))
        return false;
    std::memcpy(out, params, sizeof(P));
    return true;
}
