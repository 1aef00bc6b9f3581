/*
 * Defaults the content box to the whole page, from its origin.
 */
#include "PageSource.h"

PageRect PageSource::pageSource_contentRect() {
    PageRect page;
    pageSource_getWidth(page.width, page.height);
    return page;
}
