// A pick prompt beside the mouse pointer, for when AutoCAD's history pane is
// not on the screen (AutoCAD 2015 and later keep it in the hidden text
// window while the command line is docked): a small window of Tarvel's own,
// as AutoCAD's dynamic input shows its prompts. Black on the light red of
// the prompts painted on the pane, in the user's UI font at the monitor's
// dpi; topmost, never activated, clicks and the wheel go through it to the
// drawing, no task-bar button.
//
// The window lives on a thread of its own, which follows the pointer with a
// low-level mouse hook only while the window shows: the dimension run's
// thread sleeps between its polls of AutoCAD and could neither answer the
// hook in time nor move the window smoothly. While the pointer rests the
// thread waits in GetMessage and costs nothing.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace tarvel {

class PointerPrompt {
public:
    PointerPrompt();
    // The window goes and its thread ends.
    ~PointerPrompt();
    PointerPrompt(const PointerPrompt&) = delete;
    PointerPrompt& operator=(const PointerPrompt&) = delete;

    // Shows the 8-bit text (code page of the calling thread) beside the
    // pointer, replacing what showed; the window and its thread are made on
    // first use. False, with nothing shown, when they could not be made.
    bool Show(const std::string& message);
    // Hides the window; returns once it is hidden.
    void Hide() noexcept;

    // The window, or null before the first Show (for the tests).
    HWND Window() const;

    // Where the window goes for a pointer at `pointer` with the window's
    // `size`, on a monitor whose work area is `work` and whose dpi is `dpi`:
    // below and right of the pointer, clear of the arrow, else left of it or
    // above it where the work area ends.
    static POINT PlaceBeside(POINT pointer, SIZE size, const RECT& work, UINT dpi);

    // What the window's thread keeps (pointer_prompt.cpp).
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvel
