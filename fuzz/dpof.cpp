// Fuzz target of the print-order reader: any bytes as a card's MISC/AUTPRINT.MRK must parse to
// an end, every image path must stay on the card (the card also holds a link leading off it),
// nothing off the card may be opened, and every quantity must be one a print can ask for.
#include "photos/UtilDPOF.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

struct Card {
    std::string base;
    std::string root;
    std::string realRoot;
    std::string order;
    Card()
    {
        namespace fs = std::filesystem;
        base = "/tmp/kestrova-fuzz-dpof-" + std::to_string(::getpid());
        root = base + "/card/";
        std::error_code ec;
        fs::create_directories(root + "MISC", ec);
        fs::create_directories(root + "DCIM/100TEST", ec);
        fs::create_directories(base + "/outside", ec);
        for (const std::string& f :
             {root + "DCIM/100TEST/IMG_0001.JPG", base + "/outside/hostname"})
            if (std::FILE* file = std::fopen(f.c_str(), "wb"))
                std::fclose(file);
        fs::create_directory_symlink(base + "/outside", root + "DCIM/OUT", ec);
        realRoot = DpofRealFolder(root.c_str());
        order = root + "MISC/AUTPRINT.MRK";
        SetDpofOpenHook([this](const std::string& opened) {
            if (opened.compare(0, realRoot.size() + 1, realRoot + "/") != 0)
                __builtin_trap();
        });
    }
    ~Card()
    {
        SetDpofOpenHook(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Card card;
    if (std::FILE* f = std::fopen(card.order.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    UtilDPOF reader(card.order.c_str());
    DpofResult* result = nullptr;
    reader.Parse(&result);
    if (!result)
        return 0;
    for (int j = 0; j < result->jobCount; ++j) {
        const DpofJob& job = result->jobs[j];
        if (job.quantity < kDpofMinQuantity || job.quantity > kDpofMaxQuantity)
            __builtin_trap();
        for (int i = 0; i < job.imageCount; ++i) {
            const char* path = job.images[i].path;
            if (std::string(path).compare(0, card.root.size(), card.root) != 0 ||
                !DpofPathStaysInside(card.realRoot, path))
                __builtin_trap();
            CanReadDpofImage(path, card.realRoot);
        }
    }
    reader.Destroy();
    return 0;
}
