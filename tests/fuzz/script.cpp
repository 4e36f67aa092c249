// The scenario script (--script): every line the parser accepts is due at a time a run reaches.

#include "app/Script.h"

#include <cmath>
#include <string>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Script script;
    std::string error;
    if (!ParseScript(std::string(fuzz::Text(data, size)), script, error)) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (error.rfind("script:", 0) != 0 || error.find('\n') != std::string::npos)
            fuzz::Broken("a refused script is not one line naming its line", error);
        fuzz::Refused(error);
        return 0;
    }
    // Starting at 0 requires the first number to be at least 1. Numbers 1, 3, 4 pass; 3, 3 aborts.
    int previous = 0;
    for (const ScriptLine& line : script.lines) {
        // The finite test is needed for NaN, which would pass both comparisons.
        if (!std::isfinite(line.seconds) || line.seconds < 0 || line.seconds > kMaxScriptSeconds)
            fuzz::Broken("an accepted line is never due", std::to_string(line.seconds));
        if (line.lineNumber <= previous) fuzz::Broken("line numbers do not rise");
        previous = line.lineNumber;
    }
    return 0;
}
