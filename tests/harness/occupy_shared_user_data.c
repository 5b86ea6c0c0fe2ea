/* Preloaded into Wine by the emulator's host test: a start of Wine's loader
 * finds the page that Wine maps for the shared user data already taken, as a
 * start with address-space randomisation does now and then when the loader's
 * heap lands there, and Wine ends it with code 1 before any program code
 * runs. OV_OCCUPY_DIR names a folder with one file per start to fail; each
 * such start removes one. OV_OCCUPY_MATCH, when set, keeps that to the
 * starts whose loader's command line holds it (a process that the program
 * starts). Built with the host's compiler, not the MinGW one. */
#define _GNU_SOURCE
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

/* Wine's fixed address of the page, the same in every process. */
#define SHARED_USER_DATA ((void*)0x7ffe0000)

/* Wine's loader runs twice: it starts again at once with WINELOADERNOEXEC
 * set, and only that second run maps the Windows areas. */
static int IsWineLoader(void)
{
    char exe[4096] = {0};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 && strstr(exe, "/wine64") != NULL && getenv("WINELOADERNOEXEC") != NULL;
}

static int CommandLineMatches(void)
{
    const char* match = getenv("OV_OCCUPY_MATCH");
    char line[8192] = {0};
    size_t n = 0;
    FILE* file;
    if (match == NULL) return 1;
    file = fopen("/proc/self/cmdline", "rb");
    if (file == NULL) return 0;
    n = fread(line, 1, sizeof line - 1, file);
    fclose(file);
    for (size_t i = 0; i < n; ++i) {
        if (line[i] == '\0') line[i] = ' ';
    }
    return strstr(line, match) != NULL;
}

/* Takes one file of the folder, 1 when there was one to take. */
static int TakeOneStart(const char* folder)
{
    DIR* dir = opendir(folder);
    struct dirent* entry;
    int taken = 0;
    if (dir == NULL) return 0;
    while (!taken && (entry = readdir(dir)) != NULL) {
        char path[4096];
        if (entry->d_name[0] == '.') continue;
        snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
        taken = unlink(path) == 0;
    }
    closedir(dir);
    return taken;
}

__attribute__((constructor)) static void OccupySharedUserData(void)
{
    const char* folder = getenv("OV_OCCUPY_DIR");
    if (folder == NULL || !IsWineLoader() || !CommandLineMatches() || !TakeOneStart(folder)) return;
    if (mmap(SHARED_USER_DATA, 0x10000, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0) ==
        MAP_FAILED)
        perror("occupy_shared_user_data: mmap");
}
