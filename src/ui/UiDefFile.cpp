// The definition file over the program's ini reader: sections fetched once and kept.
#include "ui/UiDefFile.h"

#include <cctype>

#include "common/Memory.h"
#include "common/UtilIniFile.h"

// Sections are fetched from the ini reader on first request and kept under their lower-case name;
// Has and Get then search the entries Find returns, ignoring case. Find gives null until a Load
// has succeeded. Each Load empties the kept sections, so pointers from an earlier Find are no
// longer valid after it.
bool UiEqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

UiDefFile::UiDefFile() = default;
// Defined here because destroying ini_ needs the complete UtilIniFile, which the header only
// declares.
UiDefFile::~UiDefFile() = default;

bool UiDefFile::Load(const std::string& path)
{
    // Sections kept from the previous file would otherwise answer for the new one.
    sections_.clear();
    ini_.reset();
    problem_.clear();
    auto ini = std::make_unique<UtilIniFile>(UtilIniFile::FullPath{}, path.c_str());
    switch (ini->LoadResult()) {
    case FsInputResult::Read:
        ini_ = std::move(ini);
        return true;
    case FsInputResult::Missing:
        problem_ = "the definition file " + path + " is missing";
        return false;
    default:
        problem_ = ini->Problem();
        return false;
    }
}

const UiDefFile::Section* UiDefFile::Find(const std::string& section) const
{
    if (!ini_)
        return nullptr;
    std::string folded = section;
    for (auto& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = sections_.find(folded);
    if (it == sections_.end()) {
        auto s = std::make_unique<Section>();
        s->name = section;
        IniKeyValue* items = nullptr;
        int count = 0;
        // The reader hands over the items array, so it is freed below once the strings are copied.
        if (ini_->GetSection(&items, &count, section.c_str()) == 0 && items != nullptr) {
            for (int i = 0; i < count; ++i)
                s->entries.emplace_back(items[i].key, items[i].value);
        }
        if (items != nullptr)
            FreeMemory(items);
        // A missing section is kept too, with no entries, so the reader is asked for it only once.
        it = sections_.emplace(folded, std::move(s)).first;
    }
    return it->second->entries.empty() ? nullptr : it->second.get();
}

bool UiDefFile::Has(const std::string& section, const std::string& key) const
{
    const Section* s = Find(section);
    if (s == nullptr)
        return false;
    for (const auto& e : s->entries)
        if (UiEqualNoCase(e.first, key))
            return true;
    return false;
}

std::string UiDefFile::Get(const std::string& section, const std::string& key,
                           const std::string& fallback) const
{
    const Section* s = Find(section);
    if (s == nullptr)
        return fallback;
    for (const auto& e : s->entries)
        if (UiEqualNoCase(e.first, key))
            return e.second;
    return fallback;
}
