// The choice of anti-aliasing from the GL's name and the measured frame times.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/RenderQuality.h"

using namespace platform;

namespace {

// Case must not matter, and "LLVM" alone must not decide: the radeonsi name contains it yet is a
// hardware card. An empty name counts as hardware.
TEST(RenderQualityTest, SoftwareRenderersAreKnownByName) {
    const struct {
        const char* name;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 swrast", true},
        {"Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"LLVMPIPE (upper case)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSoftwareRenderer(c.name), c.software) << c.name;
}

TEST(RenderQualityTest, QualityNamesParseBack) {
    for (RenderQuality q : {RenderQuality::Multisampled, RenderQuality::StillLayer}) {
        // Starts as the opposite value, so a parse that returns true without writing its result
        // fails the comparison.
        RenderQuality parsed =
            q == RenderQuality::Multisampled ? RenderQuality::StillLayer : RenderQuality::Multisampled;
        ASSERT_TRUE(ParseQuality(QualityName(q), parsed)) << QualityName(q);
        EXPECT_EQ(parsed, q);
    }
    RenderQuality q = RenderQuality::StillLayer;
    EXPECT_TRUE(ParseQuality("msaa", q));
    EXPECT_EQ(q, RenderQuality::Multisampled);
    EXPECT_FALSE(ParseQuality("fast", q));
    EXPECT_EQ(q, RenderQuality::Multisampled) << "a refused name leaves the value alone";
}

// Frames are fed one by one; the choice is judged once per window of frames.
TEST(RenderQualityTest, SlowMultisampledFramesTurnToTheStillLayerOnceAndForGood) {
    const double period = 1000.0 / 60;  // 16.7 ms
    // The budget is a share of the period, so the same time can pass on one display and fail on
    // another: at 144 Hz the period is about 6.9 ms, and 8 ms overruns all of it. A period of 0
    // falls back to 16.7 ms, where 15 ms is already over the budget.
    const struct {
        const char* what;
        bool software;
        double ms;        // every frame's time
        double periodMs;  // the paced period
        size_t frames;
        RenderQuality expect;
        int changes;  // how many frames reported a change
    } cases[] = {
        {"software GL starts on the still layer", true, 30, period, QualityChooser::kWindow * 2,
         RenderQuality::StillLayer, 0},
        {"a card fast enough keeps its samples", false, 5, period, QualityChooser::kWindow * 3,
         RenderQuality::Multisampled, 0},
        {"just inside the budget keeps its samples", false, period * QualityChooser::kBudgetShare - 0.1,
         period, QualityChooser::kWindow * 2, RenderQuality::Multisampled, 0},
        {"a slow card turns to the still layer", false, 25, period, QualityChooser::kWindow * 3,
         RenderQuality::StillLayer, 1},
        {"no period counts as sixty frames a second", false, 15, 0, QualityChooser::kWindow,
         RenderQuality::StillLayer, 1},
        {"a short run is not judged", false, 40, period, QualityChooser::kWindow - 1,
         RenderQuality::Multisampled, 0},
        {"a 144 Hz display asks more of the card", false, 8, 1000.0 / 144, QualityChooser::kWindow,
         RenderQuality::StillLayer, 1},
    };
    for (const auto& c : cases) {
        QualityChooser q(c.software);
        int changes = 0;
        // AddFrame returns true only on a frame that changes the choice. The slow card runs for
        // three windows but must report one change; software GL starts on the still layer and
        // reports none.
        for (size_t i = 0; i < c.frames; ++i) changes += q.AddFrame(c.ms, c.periodMs) ? 1 : 0;
        EXPECT_EQ(q.Quality(), c.expect) << c.what;
        EXPECT_EQ(changes, c.changes) << c.what;
        // A reason must be there even when no window has been filled, as in the short run.
        EXPECT_FALSE(q.Reason().empty()) << c.what;
    }
}

// The median, not the mean, decides: a few stalls (a level load, a swap that waited) do not cost the samples,
// and a few quick frames do not keep them.
TEST(RenderQualityTest, TheMedianFrameDecides) {
    const size_t n = QualityChooser::kWindow;
    QualityChooser stalls(false);
    // One frame in ten takes 200 ms and the others 6 ms: the mean is near 25.4 ms, over the 16.7
    // ms period, while the median stays at 6.
    for (size_t i = 0; i < n; ++i) stalls.AddFrame(i % 10 == 0 ? 200.0 : 6.0, 1000.0 / 60);
    EXPECT_EQ(stalls.Quality(), RenderQuality::Multisampled);
    EXPECT_DOUBLE_EQ(stalls.MedianMs(), 6.0);

    QualityChooser mostlySlow(false);
    for (size_t i = 0; i < n; ++i) mostlySlow.AddFrame(i % 10 == 0 ? 2.0 : 30.0, 1000.0 / 60);
    EXPECT_EQ(mostlySlow.Quality(), RenderQuality::StillLayer);
    // The mean here would be near 27.2 ms, so finding 30.0 in the text shows that the reason
    // quotes the median.
    EXPECT_NE(mostlySlow.Reason().find("30.0 ms"), std::string::npos) << mostlySlow.Reason();
}

}  // namespace
