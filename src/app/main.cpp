#include "platform/log/Log.h"

int main() {
    platform::Log::Info("knotless");
    return 0;
}
