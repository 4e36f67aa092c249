#pragma once
// Scenario scripts: one command per line, "SECONDS COMMAND ARGS", run when the game clock reaches SECONDS.
//   0.5 tap-rod 0
//   7 set "Level Options.Level" 5
//   9 quit
// Blank lines and lines starting with # are skipped. Arguments may be double-quoted.
// Commands live in a registry so each subsystem adds its own.

#include <functional>
#include <map>
#include <string>
#include <vector>

class GameApp;

struct ScriptLine {
    double seconds = 0;
    std::string command;
    std::vector<std::string> args;
    int lineNumber = 0;
};

struct Script {
    std::vector<ScriptLine> lines;
    size_t next = 0;
};

// The latest time a script line may name, in seconds of game time: scenarios are minutes long, and a line
// beyond reach would keep a headless run going for ever.
inline constexpr double kMaxScriptSeconds = 3600.0;

// Parses script text; false with "script:LINE: what" on the first bad line. Times are finite, 0 or more and
// at most kMaxScriptSeconds.
bool ParseScript(const std::string& text, Script& out, std::string& error);

class ScriptCommands {
  public:
    // Returns false with a message when the arguments are wrong; the front end logs it and goes on.
    using Handler = std::function<bool(GameApp&, const std::vector<std::string>& args, std::string& error)>;
    static ScriptCommands& Instance();
    void Register(const std::string& name, Handler handler) { mHandlers[name] = std::move(handler); }
    bool Has(const std::string& name) const { return mHandlers.count(name) != 0; }
    bool Run(GameApp& app, const ScriptLine& line, std::string& error) const;

  private:
    std::map<std::string, Handler> mHandlers;
};

// A word of a script as an error line shows it: control bytes written as \xHH, so a stray escape sequence in
// a script cannot rewrite the terminal or the log, and at most 60 bytes of it.
std::string ShownWord(const std::string& word);

// Splits a line at blanks, keeping double-quoted parts together (quotes removed).
std::vector<std::string> SplitScriptWords(const std::string& line, bool& ok);
