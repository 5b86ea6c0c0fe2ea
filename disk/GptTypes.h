#pragma once
#include <windows.h>

// Display name of a GPT partition type for the layout log, or null when the
// type is not in the table.
const char* GptTypeName(const GUID& type);
// Number of rows in the table (for tests).
int GptTypeCount();

extern const GUID kGptTypeMsReserved;   // {E3C9E316-0B5C-4DB8-817D-F92DF00215AE}
extern const GUID kGptTypeEfiSystem;    // {C12A7328-F81F-11D2-BA4B-00A0C93EC93B}
extern const GUID kGptTypeMsBasicData;  // {EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}
extern const GUID kGptTypeLenovoBoot;   // {BFBFAFE7-A34F-448A-9A5B-6213EB736C22}
extern const GUID kGptTypeSonyBoot;     // {F4019732-066E-4E12-8273-346C5641494F}
