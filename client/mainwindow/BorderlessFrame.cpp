#include "BorderlessFrame.h"

#include <algorithm>

namespace velquist {

HitCode hitTestAt(double x, double y, double W, double H) {
    const bool left = x < kFrameZone;
    const bool right = x > W - kFrameZone;
    const bool top = y < kFrameZone;
    const bool bottom = y > H - kFrameZone;
    if (left && top) return HitCode::TopLeft;
    if (right && top) return HitCode::TopRight;
    if (left && bottom) return HitCode::BottomLeft;
    if (right && bottom) return HitCode::BottomRight;
    if (left) return HitCode::Left;
    if (top) return HitCode::Top;
    if (right) return HitCode::Right;
    if (bottom) return HitCode::Bottom;
    return HitCode::Caption;
}

PointerShape pointerShapeAt(double x, double y, double W, double H) {
    switch (hitTestAt(x, y, W, H)) {
        case HitCode::TopLeft:
        case HitCode::BottomRight:
            return PointerShape::SizeNWSE;
        case HitCode::TopRight:
        case HitCode::BottomLeft:
            return PointerShape::SizeNESW;
        case HitCode::Left:
        case HitCode::Right:
            return PointerShape::SizeWE;
        case HitCode::Top:
        case HitCode::Bottom:
            return PointerShape::SizeNS;
        case HitCode::Caption:
            break;
    }
    return PointerShape::Arrow;
}

FrameEdges edgesOf(HitCode code) {
    switch (code) {
        case HitCode::Left:
            return {true, false, false, false};
        case HitCode::Right:
            return {false, false, true, false};
        case HitCode::Top:
            return {false, true, false, false};
        case HitCode::Bottom:
            return {false, false, false, true};
        case HitCode::TopLeft:
            return {true, true, false, false};
        case HitCode::TopRight:
            return {false, true, true, false};
        case HitCode::BottomLeft:
            return {true, false, false, true};
        case HitCode::BottomRight:
            return {false, false, true, true};
        case HitCode::Caption:
            break;
    }
    return {};
}

namespace {

// New extent of one axis: the dragged edge follows the pointer, the opposite edge stays.
void ResizeAxis(bool lowEdge, bool highEdge, int start, int size, int delta, int minSize, int maxSize,
                int& outStart, int& outSize) {
    outStart = start;
    outSize = size;
    if (highEdge) outSize = std::clamp(size + delta, minSize, maxSize);
    if (lowEdge) {
        outSize = std::clamp(size - delta, minSize, maxSize);
        outStart = start + size - outSize;
    }
}

}  // namespace

PixelRect dragGeometry(HitCode code, const PixelRect& start, int dx, int dy, int minWidth, int minHeight,
                       int maxWidth, int maxHeight) {
    if (code == HitCode::Caption) return {start.left + dx, start.top + dy, start.width, start.height};
    maxWidth = std::max(maxWidth, minWidth);
    maxHeight = std::max(maxHeight, minHeight);
    const FrameEdges e = edgesOf(code);
    PixelRect r;
    ResizeAxis(e.left, e.right, start.left, start.width, dx, minWidth, maxWidth, r.left, r.width);
    ResizeAxis(e.top, e.bottom, start.top, start.height, dy, minHeight, maxHeight, r.top, r.height);
    return r;
}

}  // namespace velquist
