/*
 * Runs the program inside a machine built from the caller's ports plus a clock and captures made
 * here. The machine is handed to run_on before the program starts and withdrawn before it is
 * destroyed. A run that ends with status 0 and no talvex.dat in the current directory adds a hint
 * on standard error, for which the likely folders are searched in order.
 */
#include "pc/windows/start/run_pc.h"

#include <windows.h>

#include <cstdio>

#include "pc/core/machine.h"
#include "pc/dos/pc.h"
#include "pc/dos/pc_calls.h"
#include "pc/windows/ports/win_ports.h"
#include "pc/windows/window/win_text.h"

int talvex_program_main();

namespace pc {

namespace {

bool holds_catalogue(const std::wstring& folder)
{
    const DWORD a = GetFileAttributesW((folder + L"\\talvex.dat").c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder the installer wrote down (HKLM\Software\talvex, InstallDir).
std::wstring installed_folder()
{
    wchar_t path[MAX_PATH] = {};
    DWORD size = sizeof path;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"Software\\talvex", L"InstallDir", RRF_RT_REG_SZ, nullptr, path, &size) !=
        ERROR_SUCCESS)
        return L"";
    return path;
}

}  // namespace

std::string bundled_catalogue_folder()
{
    const std::wstring here = program_directory();
    const std::wstring installed = installed_folder();
    for (const std::wstring& folder : {here + L"\\data", here, installed + L"\\data"}) {
        // With nothing in the registry, installed is empty and the third candidate becomes
        // "\data", at the root of the current drive; the test of the first character drops it.
        if (!folder.empty() && folder[0] != L'\\' && holds_catalogue(folder))
            return file_path_of(folder);
    }
    return "";
}

int run_program_on(const HostSettings& settings, Console& console, KeySource& keys, Screens& screens)
{
    // Declared outside the inner block, so both outlive the machine that is given them.
    WinClock clock;
    WinCaptures captures;
    int status;
    {
        Machine machine(settings, Ports{console, keys, clock, screens, captures}, vmem);
        run_on(&machine);
        status = talvex_program_main();
        // Flushed before anything goes to standard error, or the hint could appear ahead of the
        // program's last words.
        console.flush();
        // No catalogue here: after the program's own words, where to find one.
        if (status == 0 && GetFileAttributesW(L"talvex.dat") == INVALID_FILE_ATTRIBUTES) {
            const std::string bundled = bundled_catalogue_folder();
            if (!bundled.empty())
                std::fprintf(stderr, "talvex: no talvex.dat here; the bundled catalogue is in %s: cd /d \"%s\" and start talvex again\n",
                             bundled.c_str(), bundled.c_str());
            else
                std::fprintf(stderr, "talvex: no talvex.dat in the current folder\n");
            std::fflush(stderr);
        }
        machine.linger();
        run_on(nullptr);
    }
    return status;
}

}  // namespace pc
