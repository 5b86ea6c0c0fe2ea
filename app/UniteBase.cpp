/*
 * Keeps one error text and one info text for derived classes, each read and cleared on its own.
 * The Last and Reset methods forward to the Get and Clear ones, so both sets of names work on the
 * same two buffers.
 */
#include "app/UniteBase.h"

namespace {
constexpr uint32_t kInitialTextCapacity = 260;
}

CUniteBase::CUniteBase() : errorText_(kInitialTextCapacity), infoText_(kInitialTextCapacity)
{
}

CUniteBase::~CUniteBase() = default;

void CUniteBase::Init()
{
}

const wchar_t* CUniteBase::GetErrorText()
{
    return errorText_.c_str();
}

void CUniteBase::ClearError()
{
    errorText_.Clear();
}

const wchar_t* CUniteBase::GetInfoText()
{
    return infoText_.c_str();
}

void CUniteBase::ClearInfo()
{
    infoText_.Clear();
}

const wchar_t* CUniteBase::LastErrorText()
{
    return GetErrorText();
}

void CUniteBase::ResetError()
{
    ClearError();
}

const wchar_t* CUniteBase::LastInfoText()
{
    return GetInfoText();
}

void CUniteBase::ResetInfo()
{
    ClearInfo();
}
