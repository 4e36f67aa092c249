/*
 * Picks the anti-aliasing mode, first from the kind of GL and then from measured frame times.
 * IsSoftwareRenderer supplies the flag that sets QualityChooser's starting mode. AddFrame gathers
 * full windows of frame times and may then switch from multisampling to the still layer, recording
 * the reason.
 */
#include "platform/render/RenderQuality.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace platform {

namespace {
bool ContainsNoCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) return false;
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        // The casts matter because tolower is undefined for negative char values.
        while (k < word.size() && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                                      std::tolower(static_cast<unsigned char>(word[k])))
            ++k;
        if (k == word.size()) return true;
    }
    return false;
}
}  // namespace

const char* QualityName(RenderQuality q) {
    return q == RenderQuality::Multisampled ? "multisampled" : "still layer";
}

// Matching is exact and case-sensitive, and out keeps its value when the text is unknown.
bool ParseQuality(std::string_view text, RenderQuality& out) {
    if (text == "multisampled" || text == "msaa") {
        out = RenderQuality::Multisampled;
        return true;
    }
    if (text == "still" || text == "still-layer" || text == "still layer") {
        out = RenderQuality::StillLayer;
        return true;
    }
    return false;
}

bool IsSoftwareRenderer(std::string_view glRenderer) {
    for (std::string_view w : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"})
        if (ContainsNoCase(glRenderer, w)) return true;
    return false;
}

QualityChooser::QualityChooser(bool softwareGl)
    : mQuality(softwareGl ? RenderQuality::StillLayer : RenderQuality::Multisampled),
      mReason(softwareGl ? "software GL: samples cost CPU time" : "graphics card: multisampling") {
    mTimes.reserve(kWindow);
    mScratch.reserve(kWindow);
}

bool QualityChooser::AddFrame(double renderMs, double periodMs) {
    const double period = periodMs > 0 ? periodMs : 1000.0 / 60;
    mTimes.push_back(renderMs);
    if (mTimes.size() < kWindow) return false;
    mScratch.assign(mTimes.begin(), mTimes.end());
    // The median ignores a few slow frames that would distort a mean. With 60 frames this takes
    // index 30, the upper of the two middle values.
    std::nth_element(mScratch.begin(), mScratch.begin() + mScratch.size() / 2, mScratch.end());
    const double median = mLastMedian = mScratch[mScratch.size() / 2];
    // Windows do not overlap, so a verdict comes once per 60 frames. At a 16.7 ms period the limit
    // is about 13.3 ms, taken from the last frame's period.
    mTimes.clear();
    // Only ever from samples to the still layer: a choice that flips back and forth would show as a
    // flicker of the edges, and the still layer's frames are cheap on any GL.
    if (mQuality != RenderQuality::Multisampled || median <= period * kBudgetShare) return false;
    mQuality = RenderQuality::StillLayer;
    char text[128];
    std::snprintf(text, sizeof text, "multisampled frames took %.1f ms of a %.1f ms frame", median, period);
    mReason = text;
    return true;
}

}  // namespace platform
