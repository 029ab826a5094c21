// Fuzz target of the definition-line tokenizers: any bytes, walked line by line as the print
// order and layout readers do, must end and stay inside their buffers.
#include "photos/DefinitionTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const char* cursor = text.data();
    const char* end = text.data() + size;
    char line[kDefLineBytes];
    char group[4], key[4], value[kDefLineBytes], quoted[kDefLineBytes];
    int numbers[8];
    while (cursor < end) {
        const char* before = cursor;
        DefNextToken(line, &cursor, end);
        if (cursor == before) {
            __builtin_trap(); // the walk must always move on
        }
        DefCutComment(line);
        DefParseLine(group, key, value, line);
        DefParseSection(group, line, 3);
        DefQuotedString(quoted, sizeof quoted, line);
        DefParseIntList(numbers, line, 8);
        if (char* p = DefSkipBlanks(line)) {
            DefCutAtBlank(p);
        }
    }
    return 0;
}
