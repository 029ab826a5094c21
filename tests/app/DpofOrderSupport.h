// Real print orders for the window's tests: an order of jobs parsed from a card in a temporary
// folder and handed to the application state as the DPOF start leaves it.
#pragma once

#include <string>
#include <vector>

#include "app/AppState.h"
#include "photos/DpofTestCard.h"
#include "photos/UtilDPOF.h"

struct DpofJobSpec {
    const char* type;                // STD, IDX
    int quantity;                    // 0: no PRT QTY line
    std::vector<std::string> images; // file names in DCIM/100TEST
};

inline std::string DpofOrderText(const std::vector<DpofJobSpec>& jobs)
{
    std::string t = "[HDR]\r\nGEN REV = 01.10\r\n";
    int pid = 1;
    for (const DpofJobSpec& j : jobs) {
        t += "[JOB]\r\nPRT PID = " + std::to_string(pid++) + "\r\nPRT TYP = " + j.type + "\r\n";
        if (j.quantity > 0)
            t += "PRT QTY = " + std::to_string(j.quantity) + "\r\n";
        t += "IMG FMT = EXIF2 -J\r\n";
        for (const std::string& image : j.images)
            t += "<IMG SRC = \"../DCIM/100TEST/" + image + "\">\r\n";
    }
    return t;
}

// Parses the order on `card` into state.dpof and state.dpofResult; false when it is refused.
inline bool HandDpofOrder(AppState& state, const DpofTestCard& card,
                          const std::vector<DpofJobSpec>& jobs)
{
    const std::string path = card.WriteOrder(DpofOrderText(jobs));
    auto* reader = new UtilDPOF(path.c_str());
    DpofResult* result = nullptr;
    if (reader->Parse(&result) != 1 || result == nullptr) {
        delete reader;
        return false;
    }
    delete state.dpof;
    state.dpof = reader;
    state.dpofResult = result;
    return true;
}

// An order of `count` standard jobs of one image each.
inline bool HandDpofOrderOfJobs(AppState& state, const DpofTestCard& card, int count)
{
    return HandDpofOrder(state, card,
                         std::vector<DpofJobSpec>(static_cast<size_t>(count), {"STD", 0, {"IMG_0001.JPG"}}));
}
