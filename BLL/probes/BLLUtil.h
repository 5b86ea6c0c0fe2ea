// Business-logic helpers of the reinstall flows.
#pragma once

namespace BLLUtil {

// Partition style of the disk that holds the drive letter: 0 MBR, 1 GPT, 2
// on every failure and for a disk without a usable partition (logged).
int GetPartitionFromDiskLetter(char letter);

}  // namespace BLLUtil
