#pragma once
// How the renderer anti-aliases, and the choice between its ways from the GL in use and the frame times the
// window measures.
//
//   Multisampled  every frame drawn into a multisampled target and resolved: the look, at the price of the
//                 samples, which a graphics card pays for nearly nothing.
//   StillLayer    what has not moved for a while (board, rug, rods, resting handles: the still layer) is
//   drawn
//                 multisampled once into a picture kept between frames; a frame copies it, draws what moves
//                 (ropes, carried handles, particles) single-sampled over it, darkens the still layer where
//                 what moves casts its shadow, and smooths the edges of what moves: ropes blend their own
//                 edge by the share of the pixel they cover, other moving meshes get a post-process filter
//                 over their screen rectangles only. For software rasterisers, where every sample and every
//                 full-screen pass costs CPU time.
//
//   QualityChooser q(IsSoftwareRenderer(glRendererName));
//   each frame:  if (q.AddFrame(renderMs, periodMs)) renderer.SetQuality(q.Quality());

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RenderQuality { Multisampled, StillLayer };

const char* QualityName(RenderQuality q);  // "multisampled", "still layer"
// Parses "multisampled"/"msaa" and "still"/"still-layer"; false for anything else.
bool ParseQuality(std::string_view text, RenderQuality& out);

// Mesa's software rasterisers (llvmpipe, softpipe, swrast) and other CPU renderers by their GL_RENDERER.
bool IsSoftwareRenderer(std::string_view glRenderer);

class QualityChooser {
  public:
    // Frames judged at a time, and the share of the frame period a multisampled frame may take before the
    // still layer is chosen instead.
    static constexpr size_t kWindow = 60;
    static constexpr double kBudgetShare = 0.8;

    explicit QualityChooser(bool softwareGl);
    RenderQuality Quality() const { return mQuality; }
    // One rendered frame: its time and the period the loop paces frames to, both in milliseconds (a period of
    // 0 or less counts as 60 frames a second). True when the choice changed with this frame.
    bool AddFrame(double renderMs, double periodMs);
    // The median frame of the last window judged, 0 before the first.
    double MedianMs() const { return mLastMedian; }
    // Why the quality is what it is, for the debug panel.
    const std::string& Reason() const { return mReason; }

  private:
    RenderQuality mQuality;
    std::string mReason;
    std::vector<double> mTimes;  // this window's frames
    std::vector<double> mScratch;
    double mLastMedian = 0;
};

}  // namespace platform
