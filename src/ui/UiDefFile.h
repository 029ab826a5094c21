// The reader of the ini-style definition file: sections and their entries in file order, keys
// looked up without regard to case, each part cut to the reader's limits.
#pragma once

#include <string>
#include <utility>
#include <vector>

class UiDefFile
{
  public:
    static constexpr size_t kMaxSection = 33;
    static constexpr size_t kMaxKey = 129;
    static constexpr size_t kMaxValue = 257;
    static constexpr size_t kMaxLine = 511;

    using Entry = std::pair<std::string, std::string>;
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    // False when the file cannot be read.
    bool Load(const std::string& path);
    // Parses text held in memory (a leading BOM is skipped).
    void Parse(const std::string& text);

    const Section* Find(const std::string& section) const;
    // The value, or `fallback` when the section or key is missing.
    std::string Get(const std::string& section, const std::string& key,
                    const std::string& fallback = std::string()) const;
    bool Has(const std::string& section, const std::string& key) const;

  private:
    std::vector<Section> sections_;
};

bool UiEqualNoCase(const std::string& a, const std::string& b);
