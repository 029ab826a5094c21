// kestrova-dpof-dump ORDER|CARD: prints what the program reads from a print order (the header,
// the jobs and each image's resolved path with whether it can be read), or the number of the
// line the reader refused.
#include "photos/UtilDPOF.h"

#include <cstdio>

namespace
{

// Two values are tested by name and whatever else the job holds prints as MUL/SIZ, so that label
// doesn't tell one remaining type from another.
const char* TypeName(int type)
{
    return type == DPOF_TYPE_STD ? "STD" : type == DPOF_TYPE_IDX ? "IDX" : "MUL/SIZ";
}

// A dash stands for a fall-back that is neither ABO nor DFL.
const char* FallbackName(int fallback)
{
    return fallback == DPOF_FAL_ABO ? "ABO" : fallback == DPOF_FAL_DFL ? "DFL" : "-";
}

void PrintHeader(const DpofHeader& h)
{
    // The rows hold pointers rather than copies of the text, so the table is good only while h is.
    const struct {
        const char* name;
        const char* value;
    } rows[] = {{"revision", h.revision},
                {"creator", h.creatorName},
                {"creator version", h.creatorVersion},
                {"date", h.dateTime},
                {"user 1", h.userName1},
                {"user 2", h.userName2},
                {"user 3", h.userName3},
                {"address 1", h.address1},
                {"address 2", h.address2},
                {"address 3", h.address3},
                {"address 4", h.address4},
                {"address 5", h.address5},
                {"phone 1", h.phone1},
                {"phone 2", h.phone2},
                {"phone 3", h.phone3}};
    // A field whose first character is the terminator is left out, so a sparse header prints only
    // the rows it has.
    for (const auto& r : rows)
        if (r.value[0])
            std::printf("%-16s %s\n", r.name, r.value);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestrova-dpof-dump ORDER|CARD\n");
        return 2;
    }
    char orderPath[512];
    // The argument may name the order or the card's folder; the path found goes into orderPath,
    // and the reader is built from that, not from the argument.
    if (!FindDpofOrderFile(argv[1], orderPath, sizeof orderPath)) {
        std::fprintf(stderr, "%s: no MISC/AUTPRINT.MRK in this folder\n", argv[1]);
        return 1;
    }
    UtilDPOF reader(orderPath);
    DpofResult* result = nullptr;
    const int parsed = reader.Parse(&result);
    std::printf("order            %s\ncard             %s\n", reader.OrderPath(),
                reader.CardRoot());
    // The result is tested before the parse code because the two differ: without a result there is
    // nothing to print, while a refused order can still carry the header and the jobs read up to
    // the bad line.
    if (!result) {
        std::fprintf(stderr, "%s: cannot be read (missing, not a plain file, or over %llu bytes)\n",
                     reader.OrderPath(), static_cast<unsigned long long>(kDpofMaxOrderBytes));
        return 1;
    }
    PrintHeader(result->header);
    // The card's real folder is worked out once here, then every image path is checked against the
    // same root.
    const std::string realRoot = DpofRealFolder(reader.CardRoot());
    for (int j = 0; j < result->jobCount; ++j) {
        const DpofJob& job = result->jobs[j];
        std::printf("job %d: pid %d, %s, quantity %d, fall-back %s, %d image(s)\n", j, job.pid,
                    TypeName(job.type), job.quantity, FallbackName(job.fallback), job.imageCount);
        for (int i = 0; i < job.imageCount; ++i)
            std::printf("  [format %2d] %s  %s\n", job.images[i].format, job.images[i].path,
                        CanReadDpofImage(job.images[i].path, realRoot) ? "readable"
                                                                       : "NOT READABLE");
    }
    // A refusal is reported after the jobs, so the output shows how far the reader came; the exit
    // code is still 1.
    if (parsed != 1) {
        std::printf("refused at line %d (the jobs above were read before it)\n",
                    reader.RejectedLine());
        return 1;
    }
    return 0;
}
