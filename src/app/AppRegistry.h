// The registry calls of the settings code: keys of DWORD and string values under a current-user
// and a local-machine root (read-only), answered 1 or 0. Key paths compare without regard to
// case; KESTROVA_REGISTRY_ROOT moves both roots (tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class RegistryRoot { CurrentUser, LocalMachine };

// The folder of a root, ending in '/'.
std::string GetRegistryRootFolder(RegistryRoot root);

// 1 when the key exists (has been written).
int RegistryKeyExists(RegistryRoot root, const char* keyPath);
// 1 and the value when present and of that type; 0 otherwise.
int RegistryReadDword(RegistryRoot root, const char* keyPath, const char* name, uint32_t* value);
// Copies at most outSize - 1 bytes (cut at the end); 1 when present.
int RegistryReadString(RegistryRoot root, const char* keyPath, const char* name, char* out,
                       size_t outSize);
// 1 on success, 0 when it cannot be written (always for the local machine).
int RegistryWriteDword(RegistryRoot root, const char* keyPath, const char* name, uint32_t value);
int RegistryWriteString(RegistryRoot root, const char* keyPath, const char* name,
                        const char* value);
