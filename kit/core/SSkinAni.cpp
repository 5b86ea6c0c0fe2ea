/*
 * Sums the frame delays for one pass; no frames give 0.
 */
#include "kit/core/SSkinAni.h"

namespace SOUI {

int SSkinAni::GetDuration() const
{
    int total = 0;
    for (int i = 0; i < GetFrameCount(); ++i) total += GetFrameDelay(i);
    return total;
}

}  // namespace SOUI
