#include "PhotoPageProvider.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "PrintManager.h"
#include "Profile.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageContext.h"
#include "platform/photos/PhotoDecoder.h"

using platform::ImageOrientation;

void PhotoPageProvider::setImage(std::shared_ptr<platform::Image> image, std::string file) {
    image_ = std::move(image);
    file_ = std::move(file);
    askedSide_ = image_ ? std::max(image_->pixelWidth(), image_->pixelHeight()) : 0;
}

void PhotoPageProvider::decodeFor(const Layout& l) {
    // The picker decodes for the paper chosen when it opened; a larger paper chosen since
    // would print that picture enlarged and blurred. Decoded again for this page, the photo
    // keeps at least one of its pixels per page pixel, and no more than the page needs.
    if (file_.empty() || image_->scale() >= 1) return;
    int need = static_cast<int>(std::ceil(l.s * std::max(l.iw, l.ih)));
    int have = std::max(image_->pixelWidth(), image_->pixelHeight());
    if (need <= have || need <= askedSide_) return;
    askedSide_ = need;
    std::string error;
    if (auto image = platform::PhotoDecoder::photo(file_, need, error))
        image_ = std::move(image);
    else
        platform::log("Photo not decoded again, {}: {}", error, file_);
}

int32_t PhotoPageProvider::marginForPageSize(platform::Size) {
    return profile ? profile->margin() : 200;
}

bool PhotoPageProvider::layout(platform::Rect r, Layout& out) const {
    if (!image_) return false;
    platform::Size upright = image_->size();
    out.W = upright.width;
    out.H = upright.height;
    ImageOrientation o = image_->orientation();
    bool across = o == ImageOrientation::Left || o == ImageOrientation::Right;
    // The stored bitmap lies across the upright picture for left and right; the mirrored
    // forms are laid out as up, with the upright size as the stored one.
    out.iw = across ? out.H : out.W;
    out.ih = across ? out.W : out.H;
    if (out.iw <= 0 || out.ih <= 0) return false;
    auto [bw, bh] = profile ? profile->photoSize() : std::pair<double, double>{1016, 1524};
    // The box turned to the photo's own orientation; a square picture or box is never turned.
    if ((out.iw < out.ih && bw > bh) || (out.iw > out.ih && bw < bh)) std::swap(bw, bh);
    double dpi = printManager ? printManager->dpi() : 120.0;
    float dw = bw != 0 ? static_cast<float>(bw / 254 * dpi) : out.iw;
    float dh = bh != 0 ? static_cast<float>(bh / 254 * dpi) : out.ih;
    // For left and right the stored width becomes the height on the page: each is capped by
    // the printable side it ends up along, so that these photos stay inside the rectangle too.
    dw = std::min(dw, across ? r.height() : r.width());
    dh = std::min(dh, across ? r.width() : r.height());
    if (dw <= 0 || dh <= 0) return false;
    out.s = out.iw / out.ih > dw / dh ? dw / out.iw : dh / out.ih;
    return out.s > 0;
}

void PhotoPageProvider::drawPage(int32_t, platform::Rect r) {
    int code = image_ ? static_cast<int>(image_->orientation()) : 0;
    platform::log("orientation {}", code);
    Layout l;
    platform::Context* ctx = platform::ImageContext::current();
    if (!ctx || !layout(r, l)) return;
    decodeFor(l);
    if (!layout(r, l)) return;
    float s = l.s, x = r.x(), y = r.y();
    const float quarter = static_cast<float>(std::numbers::pi / 2);
    ctx->save();
    // The bitmap is drawn bottom-up into (ox, oy, iw, ih) after turning the context so that
    // the upright picture's top-left corner lands on the printable origin.
    switch (image_->orientation()) {
        case ImageOrientation::Up:
            ctx->scale(s, -s);
            ctx->translate(0, -l.H);
            ctx->drawImageBottomUp(*image_, {x / s, -y / s, l.iw, l.ih});
            break;
        case ImageOrientation::Down:
            ctx->scale(-s, s);
            ctx->translate(-l.W, 0);
            ctx->drawImageBottomUp(*image_, {-x / s, y / s, l.iw, l.ih});
            break;
        case ImageOrientation::Left:
            ctx->scale(-s, s);
            ctx->translate(-l.W, 0);
            ctx->rotate(-quarter);
            ctx->translate(-l.H, 0);
            ctx->drawImageBottomUp(*image_, {-x / s, -y / s, l.iw, l.ih});
            break;
        case ImageOrientation::Right:
            ctx->scale(s, -s);
            ctx->rotate(-quarter);
            ctx->drawImageBottomUp(*image_, {x / s, y / s, l.iw, l.ih});
            break;
        default:
            // Mirrored: drawn upright and unmirrored over the area the up case covers.
            ctx->drawImage(*image_, {x, y, s * l.W, s * l.H});
            break;
    }
    ctx->restore();
}
