/*
 * Turns scenario text into timed commands and hands each one to a handler found by name.
 * ParseScript cuts a line into words, checks its time and appends it to the Script; Run later
 * looks the command up in the registry shared through Instance and passes on its arguments.
 * Parsing stops at the first bad line, but an unknown command comes to light only when its line is
 * run.
 */
#include "app/Script.h"

#include <cmath>
#include <sstream>

// `have` marks that a word has begun even while `cur` is empty, so "" gives an empty argument. A
// quote does not end a word: a"b c"d comes out as the one word ab cd.
std::vector<std::string> SplitScriptWords(const std::string& line, bool& ok) {
    std::vector<std::string> words;
    std::string cur;
    bool inQuote = false, have = false;
    for (char c : line) {
        if (c == '"') {
            inQuote = !inQuote;
            have = true;
        } else if (!inQuote && (c == ' ' || c == '\t' || c == '\r')) {
            if (have) words.push_back(cur);
            cur.clear();
            have = false;
        } else {
            cur += c;
            have = true;
        }
    }
    if (have) words.push_back(cur);
    ok = !inQuote;
    return words;
}

std::string ShownWord(const std::string& word) {
    constexpr size_t kMaxShown = 60;
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        if (i == kMaxShown) {
            out += "...";
            break;
        }
        // Unsigned, so bytes from 0x80 up are not taken for control bytes. Byte 0x1b is written
        // \x1b: 1 from the high half, b from the low.
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (c < 0x20 || c == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool ParseScript(const std::string& text, Script& out, std::string& error) {
    out = Script{};
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Counts skipped lines too, so messages give the line's place in the file.
        ++n;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        bool ok = true;
        std::vector<std::string> words = SplitScriptWords(line, ok);
        if (!ok) {
            error = "script:" + std::to_string(n) + ": unclosed quote";
            return false;
        }
        if (words.size() < 2) {
            error = "script:" + std::to_string(n) + ": expected SECONDS COMMAND [ARGS]";
            return false;
        }
        ScriptLine sl;
        try {
            size_t used = 0;
            sl.seconds = std::stod(words[0], &used);
            // stod stops at the first character it cannot use: "5s" gives 5 with one of two
            // characters used, and is refused through the catch below.
            if (used != words[0].size()) throw std::invalid_argument("bad");
        } catch (...) {
            error =
                "script:" + std::to_string(n) + ": '" + ShownWord(words[0]) + "' is not a time in seconds";
            return false;
        }
        // "nan" and "inf" read as numbers, and a line that is never due would hold back every line after it
        // and keep the run going for ever.
        if (!std::isfinite(sl.seconds) || sl.seconds < 0 || sl.seconds > kMaxScriptSeconds) {
            error = "script:" + std::to_string(n) + ": '" + ShownWord(words[0]) +
                    "' is not a time from 0 to " + std::to_string(static_cast<int>(kMaxScriptSeconds)) +
                    " seconds";
            return false;
        }
        sl.command = words[1];
        sl.args.assign(words.begin() + 2, words.end());
        sl.lineNumber = n;
        out.lines.push_back(std::move(sl));
    }
    return true;
}

ScriptCommands& ScriptCommands::Instance() {
    static ScriptCommands c;
    return c;
}

bool ScriptCommands::Run(GameApp& app, const ScriptLine& line, std::string& error) const {
    auto it = mHandlers.find(line.command);
    if (it == mHandlers.end()) {
        error = "unknown command '" + ShownWord(line.command) + "'";
        return false;
    }
    return it->second(app, line.args, error);
}
