// A memory card in a temporary folder for the print-order tests: DCIM/100TEST holds three
// small image files, and the order goes to MISC/AUTPRINT.MRK (or anywhere on the card).
#pragma once

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifndef KESTROVA_FIXTURES
#define KESTROVA_FIXTURES "tests/fixtures"
#endif

inline std::string ReadDpofFixture(const std::string& name)
{
    std::ifstream in(std::string(KESTROVA_FIXTURES) + "/dpof/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DpofTestCard
{
  public:
    // The card's folder inside the temporary folder, so that "outside the card" exists too.
    DpofTestCard()
    {
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"})
            Write(std::string("DCIM/100TEST/") + name, std::string("\xFF\xD8\xFF\xE0", 4) + name);
        temp_.Write("outside/hostname", "not on the card\n");
    }
    // The card's root with a trailing '/'.
    std::string Root() const { return temp_.Path() + "card/"; }
    std::string Outside() const { return temp_.Path() + "outside/"; }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        return temp_.Write("card/" + name, bytes);
    }
    std::string WriteOrder(const std::string& bytes,
                           const std::string& name = "MISC/AUTPRINT.MRK") const
    {
        return Write(name, bytes);
    }
    // A path on the card the way the reader resolves it.
    std::string Image(int n) const
    {
        return Root() + "DCIM/100TEST/IMG_000" + std::to_string(n) + ".JPG";
    }
    void Link(const std::string& name, const std::string& target) const
    {
        std::filesystem::path p = Root() + name;
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::create_symlink(target, p);
    }

  private:
    TempDir temp_;
};
