// The definition file as the engine reads it: sections with their entries in file order and
// values by key, over the program's ini reader and within its limits.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class UtilIniFile;

class UiDefFile
{
  public:
    // The reader's limits, terminator included.
    static constexpr size_t kMaxSection = 34;
    static constexpr size_t kMaxKey = 130;
    static constexpr size_t kMaxValue = 258;
    static constexpr size_t kMaxLine = 512;

    using Entry = std::pair<std::string, std::string>;
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    UiDefFile();
    ~UiDefFile();
    UiDefFile(const UiDefFile&) = delete;
    UiDefFile& operator=(const UiDefFile&) = delete;

    // False when the file cannot be read, with the reason in Problem().
    bool Load(const std::string& path);
    // Why the last Load failed, in one line naming the file; empty after a good one.
    const std::string& Problem() const { return problem_; }

    // The section's entries in file order, or null when it has none.
    const Section* Find(const std::string& section) const;
    // The value (the first of repeated keys), or `fallback` when the key is missing.
    std::string Get(const std::string& section, const std::string& key,
                    const std::string& fallback = std::string()) const;
    bool Has(const std::string& section, const std::string& key) const;

  private:
    std::unique_ptr<UtilIniFile> ini_;
    std::string problem_;
    mutable std::map<std::string, std::unique_ptr<Section>> sections_;
};

bool UiEqualNoCase(const std::string& a, const std::string& b);
