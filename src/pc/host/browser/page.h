#pragma once

#include <cstdint>

// What the page does for the browser host (page.js, linked in as a JavaScript library).
extern "C" {
// The canvas takes the screen's size; the pointer on it is reported to `host` (a BrowserHost)
// through vellmora_browser_pointer. The page shows the program running at its first frame.
void vellmora_page_open(int width, int height, void* host);
// Shows the screen: width x height RGBA pixels.
void vellmora_page_present(const std::uint32_t* rgba, int width, int height);
void vellmora_page_cursor(int visible);
// Gives the browser its event loop back for up to `ms`, or until vellmora_page_wake().
void vellmora_page_wait(double ms);
// Ends a wait early (input has arrived); called from the page's event handlers.
void vellmora_page_wake();
// The speaker: a square wave at `hz`, or silence for 0, from `at_ms` on the page's clock
// (performance.now()).
void vellmora_page_tone(int hz, double at_ms);
// A key or a click has come: a resting sound output wakes, for the tone likely to follow.
void vellmora_page_wake_speaker();
void vellmora_page_fullscreen();
// The page's sound control, as if clicked.
void vellmora_page_toggle_sound();
// The program has ended: the page says so and offers to start again.
void vellmora_page_ended(int status);
}
