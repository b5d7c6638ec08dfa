/*
 * Shows the saver's two settings in a modal dialog and stores them on OK. The dialog procedure
 * fills the fields from the registry when the dialog opens; on OK both fields are checked before
 * either is written, and a refusal leaves the dialog open with what was typed. Cancel writes
 * nothing.
 */
#include "pc/windows/start/saver_dialog.h"

#include <shlobj.h>

#include <string>

#include "pc/config/settings.h"
#include "pc/windows/resources/saver_dialog.h"
#include "pc/windows/start/saver_options.h"
#include "pc/windows/window/win_text.h"

namespace pc {

namespace {

// The seed is checked by the rule of TALVEX_AUTOPILOT_SEED itself.
bool seed_usable(const std::string& seed, std::string& why)
{
    // An empty seed is a valid choice and skips the rule; any other text goes to the setting's own
    // check, which supplies the reason shown to the user.
    if (seed.empty())
        return true;
    for (int i = 0; i < setting_count; i++)
        if (std::string(settings[i].name) == "TALVEX_AUTOPILOT_SEED")
            return settings[i].usable(seed.c_str(), why);
    return true;
}

std::wstring item_text(HWND dialog, int item)
{
    // Text beyond 1023 characters is cut, as the last place is for the terminating null.
    wchar_t text[1024] = {};
    GetDlgItemTextW(dialog, item, text, 1024);
    return text;
}

void browse(HWND dialog)
{
    BROWSEINFOW info = {};
    info.hwndOwner = dialog;
    info.lpszTitle = L"The folder that holds talvex.dat";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    // Null means the user cancelled, and the field keeps its text. The item list returned belongs
    // to the caller, so it is freed even when it has no file system path.
    if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info)) {
        wchar_t path[MAX_PATH];
        if (SHGetPathFromIDListW(chosen, path))
            SetDlgItemTextW(dialog, saver_folder, path);
        CoTaskMemFree(chosen);
    }
}

// Returns true only once the settings are stored; on false the user has already been told why, and
// the caller must not close the dialog. An empty folder is accepted without looking for a
// catalogue.
bool keep(HWND dialog)
{
    SaverSettings s;
    s.seed = utf8_of(item_text(dialog, saver_seed));
    s.catalogue_folder = item_text(dialog, saver_folder);
    std::string why;
    if (!seed_usable(s.seed, why)) {
        MessageBoxW(dialog, wide("The autopilot's seed: " + why).c_str(), L"talvex screensaver", MB_ICONWARNING);
        return false;
    }
    if (!s.catalogue_folder.empty()) {
        const DWORD a = GetFileAttributesW((s.catalogue_folder + L"\\talvex.dat").c_str());
        if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) {
            MessageBoxW(dialog, L"That folder holds no talvex.dat.", L"talvex screensaver", MB_ICONWARNING);
            return false;
        }
    }
    if (!save_saver_settings(s)) {
        MessageBoxW(dialog, L"The settings could not be kept in the registry.", L"talvex screensaver", MB_ICONERROR);
        return false;
    }
    return true;
}

INT_PTR CALLBACK dialog_procedure(HWND dialog, UINT msg, WPARAM w, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: {
        const SaverSettings s = load_saver_settings();
        SetDlgItemTextW(dialog, saver_seed, wide(s.seed).c_str());
        SetDlgItemTextW(dialog, saver_folder, s.catalogue_folder.c_str());
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(w)) {
        case IDOK:
            if (keep(dialog))
                EndDialog(dialog, 0);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case saver_browse:
            browse(dialog);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

}  // namespace

int run_saver_dialog(HWND owner)
{
    // The folder browser's new dialog style needs COM initialized on this thread in a
    // single-threaded apartment, so this comes before the dialog and is undone after it.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const INT_PTR r =
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(saver_dialog), owner, dialog_procedure, 0);
    CoUninitialize();
    // DialogBoxParamW gives -1 when the dialog cannot be created; OK and Cancel both end it with
    // 0.
    return r == -1 ? 1 : 0;
}

}  // namespace pc
