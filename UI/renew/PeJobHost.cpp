/*
 * Gathers the installation's paths and handles from the program environment; only installRoot is
 * derived, as the parent of the program folder.
 */
#include "UI/renew/PeJobHost.h"

#include "UI/startup/ProgramEnvironment.h"
#include "app/PathUtil.h"

PeInstallation CurrentPeInstallation()
{
    const ProgramEnvironment& env = CurrentProgramEnvironment();
    PeInstallation installation;
    installation.programFolder = env.programFolder;
    installation.installRoot = GetParentDir(env.programFolder);
    installation.dataFolder = env.dataFolder;
    installation.currentUser = env.currentUser;
    installation.resources = env.module;
    return installation;
}
