// A stand-in for the Screen Saver settings' preview: a window of its own
// (320 x 240, titled "talvex preview host") in which it starts the
// screensaver named on its command line with /p and the window's handle.
// A key in the window closes it; the screensaver must then end by itself.
// On its standard output it says which child window the screensaver made
// ("preview child: CLASS WxH", or "preview child: none"). Exit status: the
// screensaver's, or 3 when it did not start or end.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring child_class;
RECT child_size = {};

BOOL CALLBACK note_child(HWND child, LPARAM)
{
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    child_class = name;
    GetClientRect(child, &child_size);
    return FALSE;
}

LRESULT CALLBACK host_procedure(HWND hwnd, UINT msg, WPARAM w, LPARAM l)
{
    switch (msg) {
    case WM_TIMER:
        EnumChildWindows(hwnd, note_child, 0);
        return 0;
    case WM_KEYDOWN:
    case WM_CLOSE:
        EnumChildWindows(hwnd, note_child, 0);
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, w, l);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: preview_host SCREENSAVER.scr\n");
        return 3;
    }
    WNDCLASSW c = {};
    c.lpfnWndProc = host_procedure;
    c.hInstance = GetModuleHandleW(nullptr);
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    c.lpszClassName = L"preview_host";
    RegisterClassW(&c);
    RECT r = {0, 0, 320, 240};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    HWND host = CreateWindowW(L"preview_host", L"talvex preview host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr, c.hInstance, nullptr);
    if (!host)
        return 3;
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\" /p " +
                           std::to_wstring(reinterpret_cast<uintptr_t>(host));
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "preview_host: cannot start the screensaver (%lu)\n", GetLastError());
        return 3;
    }
    SetTimer(host, 1, 100, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (child_class.empty())
        std::printf("preview child: none\n");
    else
        std::printf("preview child: %ls %ldx%ld\n", child_class.c_str(), child_size.right, child_size.bottom);
    std::fflush(stdout);
    DWORD status = 3;
    if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &status);
    else
        TerminateProcess(pi.hProcess, 3);
    return int(status);
}
