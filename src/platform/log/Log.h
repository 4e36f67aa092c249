#pragma once
// The debug log: normal and error lines, printed to stderr, optionally copied to a file, and captured for
// tests.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { Normal, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
  public:
    static void Info(std::string_view text);
    static void Error(std::string_view text);

    // Copies every line to this file (appending); empty closes it. Returns false when the file cannot be
    // opened.
    static bool SetOutputFile(const std::string& path);
    // Stops or restarts printing to stderr (tests keep the console quiet).
    static void SetConsole(bool on);
    // A listener sees every line as it is written.
    static void SetListener(std::function<void(const LogLine&)> listener);
};

// Collects every line written while it lives. Tests assert on what the game logged.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogLine>& Lines() const { return mLines; }
    bool Contains(std::string_view fragment) const;
    bool ContainsError(std::string_view fragment) const;
    int Count(std::string_view fragment) const;
    void Clear() { mLines.clear(); }
    void Add(const LogLine& line) { mLines.push_back(line); }

  private:
    std::vector<LogLine> mLines;
    LogCapture* mPrevious = nullptr;
};

}  // namespace platform
