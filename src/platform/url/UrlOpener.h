#pragma once
// Opens a web address with the system (the app's store page after a good rating).
//
// Only plain https:// addresses are opened: no other scheme, no blanks, quotes or control characters. On the
// desktop the system opener (xdg-open) is started directly with the address as its one argument, never
// through a shell, and the game does not wait for it. Headless runs and tests only log the address.
//   UrlOpener::Instance().Open("https://example.com/app");

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether `url` is an address the opener accepts.
bool IsOpenableUrl(std::string_view url);

class UrlOpener {
  public:
    static UrlOpener& Instance();

    // True: start the system opener; false (the default): log the address only.
    void SetLaunch(bool launch) { mLaunch = launch; }
    bool Launches() const { return mLaunch; }
    // False when the address is refused (logged) or the opener could not be started.
    bool Open(std::string_view url);
    // Every address accepted so far, in order (tests read it).
    const std::vector<std::string>& Opened() const { return mOpened; }
    void ClearOpened() { mOpened.clear(); }

  private:
    bool mLaunch = false;
    std::vector<std::string> mOpened;
};

}  // namespace platform
