// The application's registry calls over the platform's registry store.
#include "app/AppRegistry.h"

#include <algorithm>
#include <cstring>

#include "platform/Registry.h"

namespace
{
// Maps the application's root names to the platform's and passes each call on, turning its bool
// into 1 or 0. Only the string read adds work: it copies the platform's string into the caller's
// fixed buffer.
RegRoot Root(RegistryRoot root)
{
    return root == RegistryRoot::CurrentUser ? RegRoot::CurrentUser : RegRoot::LocalMachine;
}
} // namespace

std::string GetRegistryRootFolder(RegistryRoot root)
{
    // Root() returns the platform's type, which selects the platform's overload; passing root
    // itself would call this function again.
    return GetRegistryRootFolder(Root(root));
}

int RegistryKeyExists(RegistryRoot root, const char* keyPath)
{
    return RegKeyExists(Root(root), keyPath) ? 1 : 0;
}

int RegistryReadDword(RegistryRoot root, const char* keyPath, const char* name, uint32_t* value)
{
    return RegReadDword(Root(root), keyPath, name, value) ? 1 : 0;
}

int RegistryReadString(RegistryRoot root, const char* keyPath, const char* name, char* out,
                       size_t outSize)
{
    std::string text;
    if (out == nullptr || outSize == 0 || !RegReadString(Root(root), keyPath, name, &text))
        return 0;
    // One byte is kept for the terminator: with an outSize of 4, "Photos" becomes "Pho" and the
    // call still returns 1.
    const size_t n = std::min(text.size(), outSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
    return 1;
}

int RegistryWriteDword(RegistryRoot root, const char* keyPath, const char* name, uint32_t value)
{
    return RegWriteDword(Root(root), keyPath, name, value) ? 1 : 0;
}

int RegistryWriteString(RegistryRoot root, const char* keyPath, const char* name, const char* value)
{
    return RegWriteString(Root(root), keyPath, name, value) ? 1 : 0;
}
