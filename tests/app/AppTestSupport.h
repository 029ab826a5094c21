// Helpers of the application tests: a private set of folders (install, registry, cache) that
// the environment points at for one test, and small configuration files written in code.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class TestFolders
{
  public:
    // withData: the install folder's Config and MANUAL are the project's own data files.
    explicit TestFolders(bool withData);
    ~TestFolders();
    TestFolders(const TestFolders&) = delete;
    TestFolders& operator=(const TestFolders&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Install() const { return root_ / "install"; }
    std::filesystem::path Config() const { return Install() / "Config"; }
    std::filesystem::path Registry() const { return root_ / "registry"; }
    std::filesystem::path Cache() const { return root_ / "cache"; }
    std::filesystem::path Temps() const { return Cache() / "kestrova" / "Temps"; }

    // Writes Config/VRKS3.CFG (a real folder, not the project's).
    void WriteConfig(const std::string& text);
    // Writes the local-machine settings file (read-only for the program).
    void WriteMachineRegistry(const std::string& text);

  private:
    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::string>> saved_;
    void SetEnv(const char* name, const std::string& value);
};

// A complete small VRKS3.CFG; `extra` lines are put first so their keys win over the rest.
std::string SmallConfig(const std::string& extra = "");
void WriteTextFile(const std::filesystem::path& path, const std::string& text);
std::string ReadTextFile(const std::filesystem::path& path);
