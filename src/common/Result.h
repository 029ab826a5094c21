// The one family of result codes of the program: 0 is success, failures are negative.
// Parsers, tests and queries answer 1 or 0 instead.
#pragma once

constexpr int ERR_OK = 0;
constexpr int ERR_FAILED = -1;
constexpr int ERR_NOMEMORY = -10000;
constexpr int ERR_BADFILE = -10001;
constexpr int ERR_UNSUPPORTED = -10002;
constexpr int ERR_OPEN = -10100;
constexpr int ERR_READ = -10101;
constexpr int ERR_WRITE = -10102;
constexpr int ERR_SEEK = -10103;
constexpr int ERR_COPY = -10110;
constexpr int ERR_MOVE = -10111;
constexpr int ERR_DELETE = -10112;
constexpr int ERR_CREATE = -10113;
constexpr int ERR_DISKQUERY = -10120;
constexpr int ERR_NODISKSPACE = -10130;
constexpr int ERR_WAVEFORMAT = -10200;
constexpr int ERR_WAVEDEVICE = -10201;
constexpr int ERR_PRINTER = -10300;
constexpr int ERR_PRINTERSETTING = -10301;
constexpr int ERR_PRINTDC = -10310;
constexpr int ERR_PRINTCANCELLED = -10320;
constexpr int ERR_ABORTED = -10330;
constexpr int ERR_EMPTYPAGE = -10400;
