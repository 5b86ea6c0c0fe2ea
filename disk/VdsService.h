#pragma once
// The Virtual Disk Service part of the USB wipe: finding a drive's disk
// among the service's providers, packs and disks, deleting every partition
// of it, and making the service look at the disks again. The service's
// objects live only inside one call; log lines go to the disk log.

struct IVdsAdvancedDisk;

// True with a null `disk` when the service answered but the drive was not
// among its disks; false when the service could not be reached or the last
// call of the search failed.
bool FindVdsDisk(int driveIndex, IVdsAdvancedDisk** disk);
bool DeleteAllPartitions(int driveIndex);
bool RefreshVdsService();
