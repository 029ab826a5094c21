// The shipped help pages: one per help topic, readable offline (nothing fetched from outside,
// every link to a page that is there) and narrow enough for the program's own window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{
const fs::path kManual = fs::path(KESTROVA_SOURCE_DIR) / "data" / "MANUAL";

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Well-formed UTF-8: every lead byte followed by the continuation bytes it announces.
bool IsUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const size_t n = b < 0x80         ? 1
                         : (b >> 5) == 6  ? 2
                         : (b >> 4) == 14 ? 3
                         : (b >> 3) == 30 ? 4
                                          : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
                return false;
        i += n;
    }
    return true;
}
} // namespace

TEST(HelpPages, EveryTopicHasAPageThatNeedsNothingFromOutside)
{
    for (int n = 1; n <= 13; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.HTM", n);
        SCOPED_TRACE(name);
        const fs::path page = kManual / name;
        ASSERT_TRUE(fs::is_regular_file(page));
        const std::string text = Read(page);
        EXPECT_TRUE(IsUtf8(text));
        EXPECT_NE(std::string::npos, text.find("<meta charset=\"utf-8\">"));
        EXPECT_TRUE(std::regex_search(text, std::regex("<title>[^<]+</title>")));
        EXPECT_TRUE(std::regex_search(text, std::regex("<h1>[^<]+</h1>")));
        // A page of its own, not a few words: what the panel is for and its controls.
        EXPECT_GT(text.size(), 1500u);
        // Nothing is loaded from elsewhere: no scripts, style sheets, pictures or frames.
        for (const char* outside : {"<script", "<link", "<img", "<iframe", "@import", "url("})
            EXPECT_EQ(std::string::npos, text.find(outside)) << outside;
        // Links lead to pages of this folder.
        const std::regex link("(href|src)=\"([^\"]*)\"");
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
            const std::string target = (*it)[2];
            EXPECT_EQ(std::string::npos, target.find_first_of(":/\\")) << target;
            EXPECT_TRUE(fs::is_regular_file(kManual / target)) << target;
        }
        // No width fixed in pixels that the 780-pixel window would have to scroll past.
        const std::regex fixed("(^|[^-])width\\s*:\\s*([0-9]+)px");
        for (std::sregex_iterator it(text.begin(), text.end(), fixed), end; it != end; ++it)
            EXPECT_LE(std::stoi((*it)[2]), 700) << (*it)[0];
    }
}
