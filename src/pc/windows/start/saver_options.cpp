/*
 * Turns the command line Windows gives a screensaver into a mode and a window, and keeps the
 * saver's settings as two strings under one key of the current user. Loading never fails: a
 * missing key or value leaves that setting empty. Saving reports whether both strings were
 * written.
 */
#include "pc/windows/start/saver_options.h"

#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

constexpr wchar_t saver_key[] = L"Software\\talvex\\Screensaver";

// A window's handle written in decimal, as Windows writes it.
bool parse_handle(const char* text, HWND& out)
{
    // Null is accepted because an option may come without a handle. Zero and trailing characters
    // are refused, so "1234" parses but "0" and "12x" do not, and out is then left as it was.
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (*end != '\0' || n == 0)
        return false;
    out = reinterpret_cast<HWND>(static_cast<uintptr_t>(n));
    return true;
}

std::wstring read_string(HKEY key, const wchar_t* name)
{
    wchar_t value[1024] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    // A missing value, one of another type and one too long for the buffer all read as empty.
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"";
    return value;
}

bool write_string(HKEY key, const wchar_t* name, const std::wstring& value)
{
    // The size is in bytes and includes the terminating null: "42" takes (2 + 1) * 2 = 6.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          DWORD((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

bool read_saver_command(int argc, char** argv, SaverCommand& out, std::string& why)
{
    out = SaverCommand{};
    if (argc < 2)
        return true;
    const char* a = argv[1];
    if ((a[0] != '/' && a[0] != '-') || a[1] == '\0') {
        why = std::string("not a screensaver's option: ") + a + " (/s, /p HWND, /c)";
        return false;
    }
    // Setting bit 0x20 folds capitals to small letters: 'S' (0x53) becomes 's' (0x73).
    const char letter = char(a[1] | 0x20);
    // The handle may be joined to the option or follow it: "/p:1234", "/p1234" and "/p 1234" all
    // leave rest at "1234". Only the bare option looks at the next argument.
    const char* rest = a[2] == ':' ? a + 3 : a[2] == '\0' ? nullptr : a + 2;
    if (!rest && argc > 2)
        rest = argv[2];
    switch (letter) {
    case 's':
        out.mode = SaverCommand::Mode::run;
        return true;
    case 'c':
        out.mode = SaverCommand::Mode::configure;
        // The owner is optional here, so a handle that does not parse is ignored, whereas the
        // preview cannot do without one.
        if (rest)
            parse_handle(rest, out.window);
        return true;
    case 'a':
        out.mode = SaverCommand::Mode::password;
        return true;
    case 'p':
        out.mode = SaverCommand::Mode::preview;
        if (!parse_handle(rest, out.window)) {
            why = "/p takes the preview window's handle, in decimal";
            return false;
        }
        return true;
    default:
        why = std::string("not a screensaver's option: ") + a + " (/s, /p HWND, /c)";
        return false;
    }
}

SaverSettings load_saver_settings()
{
    SaverSettings s;
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, saver_key, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return s;
    const std::wstring seed = read_string(key, L"AutopilotSeed");
    // Characters outside ASCII are dropped, so each one kept fits a single char unchanged.
    for (wchar_t c : seed)
        if (c < 128)
            s.seed += char(c);
    s.catalogue_folder = read_string(key, L"CatalogueFolder");
    RegCloseKey(key);
    return s;
}

bool save_saver_settings(const SaverSettings& settings)
{
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, saver_key, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The folder is written only if the seed was; the key is closed either way.
    const bool ok = write_string(key, L"AutopilotSeed", std::wstring(settings.seed.begin(), settings.seed.end())) &&
                    write_string(key, L"CatalogueFolder", settings.catalogue_folder);
    RegCloseKey(key);
    return ok;
}

}  // namespace pc
