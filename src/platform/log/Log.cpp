/*
 * Sends a log line to stderr, an optional file, the active capture and a listener, in that order.
 * The setters change one shared LogState, which Write reads for each line. LogCapture objects link
 * themselves into that same state, so they nest like a stack.
 */
#include "platform/log/Log.h"

#include <cstdio>
#include <fstream>
#include <memory>

namespace platform {
namespace {

struct LogState {
    bool console = true;
    std::unique_ptr<std::ofstream> file;
    std::function<void(const LogLine&)> listener;
    LogCapture* capture = nullptr;
};

LogState& State() {
    static LogState state;
    return state;
}

void Write(LogLevel level, std::string_view text) {
    LogState& s = State();
    LogLine line{level, std::string(text)};
    if (s.console) {
        std::fprintf(stderr, "%s%.*s\n", level == LogLevel::Error ? "ERROR: " : "",
                     static_cast<int>(text.size()), text.data());
    }
    if (s.file) {
        *s.file << (level == LogLevel::Error ? "ERROR: " : "") << text << '\n';
        // Flushed after each line so that the text has left the stream's buffer even if the
        // process dies right after.
        s.file->flush();
    }
    if (s.capture) s.capture->Add(line);
    if (s.listener) s.listener(line);
}

}  // namespace

void Log::Info(std::string_view text) {
    Write(LogLevel::Normal, text);
}
void Log::Error(std::string_view text) {
    Write(LogLevel::Error, text);
}

bool Log::SetOutputFile(const std::string& path) {
    LogState& s = State();
    // The old file is closed before the new one is tried, so a failed open leaves no file output.
    s.file.reset();
    if (path.empty()) return true;
    auto f = std::make_unique<std::ofstream>(path, std::ios::app);
    if (!*f) return false;
    s.file = std::move(f);
    return true;
}

void Log::SetConsole(bool on) {
    State().console = on;
}
void Log::SetListener(std::function<void(const LogLine&)> listener) {
    State().listener = std::move(listener);
}

LogCapture::LogCapture() {
    mPrevious = State().capture;
    State().capture = this;
}

LogCapture::~LogCapture() {
    // Restoring the saved pointer is right only when captures are destroyed in the reverse order
    // of their creation.
    State().capture = mPrevious;
}

bool LogCapture::Contains(std::string_view fragment) const {
    return Count(fragment) > 0;
}

bool LogCapture::ContainsError(std::string_view fragment) const {
    for (const LogLine& l : mLines)
        if (l.level == LogLevel::Error && l.text.find(fragment) != std::string::npos) return true;
    return false;
}

int LogCapture::Count(std::string_view fragment) const {
    int n = 0;
    // Counts matching lines, not occurrences: "ab" in the line "ab ab" adds 1.
    for (const LogLine& l : mLines)
        if (l.text.find(fragment) != std::string::npos) ++n;
    return n;
}

}  // namespace platform
