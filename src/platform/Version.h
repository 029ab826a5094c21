// The program's version text, compiled in.
#pragma once

// "3.1.0" style, from the build.
const char* GetProgramVersion();
