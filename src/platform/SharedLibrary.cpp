// dlopen wrapper restricted to absolute paths.
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

bool SharedLibrary::Load(const char* absolutePath)
{
    // The old library is dropped even if the new load then fails, so pointers from Symbol must not
    // be used afterwards.
    Unload();
    if (!absolutePath || absolutePath[0] != '/') {
        error_ = "library path is not absolute";
        return false;
    }
    // RTLD_NOW makes an unresolved function fail here, not at its first call.
    handle_ = ::dlopen(absolutePath, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = ::dlerror();
        error_ = e ? e : "cannot load library";
        return false;
    }
    error_.clear();
    return true;
}

void SharedLibrary::Unload()
{
    if (handle_)
        ::dlclose(handle_);
    // Null keeps the destructor from closing it again.
    handle_ = nullptr;
}

void* SharedLibrary::Symbol(const char* name) const
{
    return (handle_ && name) ? ::dlsym(handle_, name) : nullptr;
}
