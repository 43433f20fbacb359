#pragma once

// The graphics library, as the program calls it. Arguments are int, but like everything on the
// PC they are taken as 16-bit values; no value can make the library draw off the screen.

#include <cstdint>

namespace pc {

// Device drivers and stroked fonts that the program links in and registers from memory.
struct DriverObject;
struct FontObject;
extern const DriverObject EGAVGA_driver_far;
extern const DriverObject CGA_driver_far;
extern const DriverObject Herc_driver_far;
extern const DriverObject ATT_driver_far;
extern const DriverObject PC3270_driver_far;
extern const DriverObject IBM8514_driver_far;
extern const FontObject triplex_font_far;
extern const FontObject sansserif_font_far;

// Both give the driver or font number, or a negative error code.
int registerfarbgidriver(const DriverObject& driver);
int registerfarbgifont(const FontObject& font);

// With *graphdriver 0 the adapter is detected and its best mode chosen; both are written back.
// On failure *graphdriver gets the error code and graphresult() tells it.
void initgraph(std::int16_t* graphdriver, std::int16_t* graphmode, const char* pathtodriver);
// The result of the last operation that can fail; reading it clears it.
std::int16_t graphresult();
const char* grapherrormsg(int errorcode);
void closegraph();
void restorecrtmode();

std::int16_t getmaxx();
std::int16_t getmaxy();

void setcolor(int color);
void rectangle(int left, int top, int right, int bottom);
void circle(int x, int y, int radius);
void setfillstyle(int pattern, int color);
void floodfill(int x, int y, int border);
void settextstyle(int font, int direction, int charsize);
void outtextxy(int x, int y, const char* textstring);

}  // namespace pc
