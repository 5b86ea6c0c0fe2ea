// The machine code: the m_id by which the web services know this computer.
#pragma once

#include <cstdint>
#include <string>

// Four groups of eight lower-case hexadecimal digits joined by "-", from
// the system disk's serial number and the processor signature; computed
// once per process.
std::wstring GetMachineCode();

// The code for a given CPUID leaf 1 (EDX, EAX) and disk serial number.
std::wstring MakeMachineCode(uint32_t cpuidEdx, uint32_t cpuidEax, const std::wstring& diskSerial);

// The trimmed serial number of the system disk, else of the first disk that
// can be read; empty when none can.
std::wstring ReadSystemDiskSerial();
