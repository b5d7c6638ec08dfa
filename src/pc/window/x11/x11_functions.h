// Functions of Xlib and of its extensions' library, taken from the copies
// SDL's X11 video loaded itself: nothing more is loaded or linked for them,
// and SDL keeps them loaded while its video runs.
#pragma once

#include <dlfcn.h>

namespace pc {

// The function of that name in the library (a soname such as
// "libX11.so.6"), or nullptr when that library is not loaded.
template <class Function>
Function* loaded_x11_function(const char* library, const char* name)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    void* function = dlsym(handle, name);
    dlclose(handle);
    return reinterpret_cast<Function*>(function);
}

}  // namespace pc
