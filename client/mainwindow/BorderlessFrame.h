#pragma once
#include <cstdint>

// The frame the window draws for itself: which edge zone a point on its surface lies in, the pointer shape
// there, and the geometry of a move or resize that the window carries out itself when the window manager
// will not. Plain arithmetic, no Qt.
namespace velquist {

// Hit-test codes as the system's non-client area names them.
enum class HitCode : std::int32_t {
    Caption = 2,
    Left = 10,
    Right = 11,
    Top = 12,
    TopLeft = 13,
    TopRight = 14,
    Bottom = 15,
    BottomLeft = 16,
    BottomRight = 17,
};

enum class PointerShape { Arrow, SizeNWSE, SizeNESW, SizeWE, SizeNS };

// Width of the sizing strip along each edge, in twips.
inline constexpr double kFrameZone = 75;

// What a press at (x, y) of a W x H window starts, all in twips. After the corners, left comes before top
// and top before right.
HitCode hitTestAt(double x, double y, double W, double H);

// Pointer shape at (x, y) of a W x H window: the shape of the zone hitTestAt finds there.
PointerShape pointerShapeAt(double x, double y, double W, double H);

// The window edges a press with code moves: one for a side, two for a corner, none for the caption.
struct FrameEdges {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    bool operator==(const FrameEdges&) const = default;
};
FrameEdges edgesOf(HitCode code);

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The window's geometry after the pointer moved by (dx, dy) pixels since a press with code on a window
// that then had geometry start. Sizes stay within [min, max]; the opposite edge stays where it was.
PixelRect dragGeometry(HitCode code, const PixelRect& start, int dx, int dy, int minWidth, int minHeight,
                       int maxWidth, int maxHeight);

}  // namespace velquist
