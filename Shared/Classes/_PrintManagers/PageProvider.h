#pragma once

#include <cstdint>

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"

// A printable content source. One use is always start(), then any number of
// pageCountInRect() and drawPage() calls, then finish(). Rectangles and sizes are in page
// pixels (120 to the inch); pages are numbered from 1.
class PageProvider : public platform::Object {
public:
    // Undoes what start() prepared.
    virtual void finish() = 0;
    // Draws that page into the current graphics context, inside the printable rectangle.
    virtual void drawPage(int32_t page, platform::Rect inRect) = 0;
    // The number of pages the content needs when each page's printable area is `rect`.
    virtual int32_t pageCountInRect(platform::Rect rect) = 0;
    // Prepares a use (fonts, layout).
    virtual void start() = 0;
    // The margin for every side, in tenths of a millimetre; may be asked outside start/finish.
    virtual int32_t marginForPageSize(platform::Size pageSize) = 0;
};
