// Ini-style reading of the definition file, in file order, within the reader's limits.
#include "ui/UiDefFile.h"

#include <cctype>
#include <fstream>
#include <sstream>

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

namespace
{
std::string Trim(const std::string& s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

// Cuts to at most max - 1 bytes (the reader's buffers hold the terminator too).
std::string Cut(const std::string& s, size_t max)
{
    return s.size() < max ? s : s.substr(0, max - 1);
}
} // namespace

bool UiDefFile::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    Parse(all.str());
    return true;
}

void UiDefFile::Parse(const std::string& text)
{
    sections_.clear();
    size_t pos = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    Section* current = nullptr;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = Trim(Cut(text.substr(pos, end - pos), kMaxLine));
        pos = end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            const std::string name = Cut(
                Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)),
                kMaxSection);
            current = nullptr;
            for (auto& s : sections_)
                if (UiEqualNoCase(s.name, name))
                    current = &s;
            if (current == nullptr) {
                sections_.push_back({name, {}});
                current = &sections_.back();
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (current == nullptr || eq == std::string::npos)
            continue;
        const std::string key = Cut(Trim(line.substr(0, eq)), kMaxKey);
        const std::string value = Cut(Trim(line.substr(eq + 1)), kMaxValue);
        if (key.empty())
            continue;
        bool replaced = false;
        for (auto& e : current->entries)
            if (UiEqualNoCase(e.first, key)) {
                // a repeated key keeps its first value, as lookups find the first entry
                replaced = true;
                break;
            }
        if (!replaced)
            current->entries.emplace_back(key, value);
    }
}

const UiDefFile::Section* UiDefFile::Find(const std::string& section) const
{
    for (const auto& s : sections_)
        if (UiEqualNoCase(s.name, section))
            return &s;
    return nullptr;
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
