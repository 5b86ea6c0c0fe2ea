/*
 * Each method is one atomic operation on the flag word; a HasState followed by AddState is two.
 */
#include "app/StateUtil.h"

void CStateUtil::SetState(uint32_t state)
{
    state_ = state;
}
void CStateUtil::AddState(uint32_t bits)
{
    state_ |= bits;
}
void CStateUtil::RemoveState(uint32_t bits)
{
    state_ &= ~bits;
}
bool CStateUtil::HasState(uint32_t bits) const
{
    return (state_.load() & bits) == bits;
}
uint32_t CStateUtil::GetState() const
{
    return state_.load();
}
