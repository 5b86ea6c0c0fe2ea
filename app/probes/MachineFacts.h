// What the program reads of the processor and of the running Windows,
// behind one seam, so that the rules judging them (the feature map, the
// Windows 7 processor rule, the local system profile) can be tested against
// any machine.
//
// Each empty member means "ask this machine". The probes of SystemProbes.h
// (GetCpuFeatureMap, NormalizeCpuName, GetOsCaption, GetOsDisplayVersion,
// GetOsBuildNumber, GetMachineOsBitness, GetMachineOsMajorVersion,
// GetNativeMachine, IsAppleComputer, IsRunningAsAdministrator,
// GetInstalledMemoryGiB, GetProcessorCores) answer from the facts in force,
// so every caller sees the same machine. Start-up installs the environment's
// facts for the run; product code never installs any of its own.
#pragma once

#include "app/probes/SystemProbes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct MachineFacts {
    std::function<InstructionSet()> cpu;             // CpuSnapshot()
    std::function<std::string()> cpuBrand;           // the raw CPUID brand text, "" without one; may throw
    std::function<std::wstring()> osCaption;         // WMI Win32_OperatingSystem.Caption, "Microsoft" cut
    std::function<std::wstring()> osDisplayVersion;  // "DisplayVersion" of CurrentVersion
    std::function<int64_t()> osBuild;                // the build number, 0 when unknown
    std::function<int()> osBitness;                  // 64 or 32 (the native processor's)
    std::function<int()> osMajorVersion;             // RtlGetVersion's major version, 0 when unknown
    // IsWow64Process2's native machine (IMAGE_FILE_MACHINE_*); 0 when it
    // cannot be asked.
    std::function<USHORT()> nativeMachine;
    // The (Manufacturer, Model) rows of WMI Win32_ComputerSystem; none when
    // WMI does not answer.
    std::function<std::vector<std::pair<std::wstring, std::wstring>>()> computerSystems;
    std::function<bool()> administrator;    // IsUserAnAdmin
    std::function<double()> memoryGiB;      // the physical memory in GiB
    std::function<ProcessorCores()> cores;  // GetCpuCoreInfo's three values
};

// Installs the facts for the whole process; returns the facts in force
// before. Members left empty keep asking the machine.
MachineFacts SetMachineFacts(const MachineFacts& facts);
// The facts in force, as installed (empty members included).
MachineFacts InstalledMachineFacts();
