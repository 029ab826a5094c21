// The version text the build defines for this library.
#include "platform/Version.h"

#ifndef KESTROVA_VERSION
#define KESTROVA_VERSION "0.0.0"
#endif

const char* GetProgramVersion()
{
    return KESTROVA_VERSION;
}
