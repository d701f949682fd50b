#pragma once

namespace velquist {

class WebBrowser;

// The keys a member expects of a browser, while the focus is in the control (the page or its find bar):
// Ctrl+F opens the find bar; Ctrl+= and Ctrl++ zoom in, Ctrl+- zooms out and Ctrl+0 goes back to 100 %
// (the keypad's +, - and 0 as well), by the steps of Ctrl+wheel; Alt+Left and Alt+Right go back and forward.
// The mouse's back and forward buttons are the page's own: the engine goes back and forward on them unless
// the page keeps them for itself.
void addBrowserKeys(WebBrowser& web);

// The zoom step of one key press or one notch of the wheel.
constexpr double kZoomStep = 1.1;

}  // namespace velquist
